// Provider registration and the delivery of enable and disable requests to control callbacks.
//
// Every registration of the process sits in one table guarded by a recursive lock that is also held while a
// callback runs and until the answer to the controller is sent: deliveries to one process happen one at a
// time and in order, UnregisterTraceGuids waits for a running delivery, and a callback may call the provider
// functions itself.
#include "internal/etw_process.h"
#include "internal/etw_state.h"

#include "wincompat/errors.h"

#include <algorithm>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace wincompat::etw {
namespace {

constexpr TRACEHANDLE kInvalidTraceHandle = ~TRACEHANDLE{0};

struct Registration {
    WMIDPREQUEST callback = nullptr;
    PVOID context = nullptr;
    GUID control{};
    std::vector<GUID> eventClasses;
    std::set<USHORT> enabledBy; // logger ids of the sessions that enabled this registration
};

struct KnownSession {
    UCHAR level = 0;
    ULONG flags = 0;
    std::filesystem::path traceFile;
};

struct ProcessProviders {
    // Registrations and deliveries.
    std::recursive_mutex deliveryMutex;
    std::map<TRACEHANDLE, Registration> registrations;
    TRACEHANDLE nextHandle = 1;

    // What TraceEvent and the enable queries read; never held while a callback runs.
    std::mutex sessionsMutex;
    std::map<USHORT, KnownSession> sessions;
    std::multimap<std::pair<std::uint64_t, std::uint64_t>, GUID> classOwners; // event class -> control GUID
};

ProcessProviders& providers() {
    // Never destroyed: providers may unregister during the process's exit.
    static ProcessProviders* instance = new ProcessProviders;
    return *instance;
}

// The enable request being delivered on this thread, if any.
struct CurrentDelivery {
    TRACEHANDLE session = 0;
    UCHAR level = 0;
    ULONG flags = 0;
};
thread_local const CurrentDelivery* t_delivery = nullptr;

std::pair<std::uint64_t, std::uint64_t> guidKey(const GUID& guid) {
    std::uint64_t high = (std::uint64_t(guid.Data1) << 32) | (std::uint64_t(guid.Data2) << 16) | guid.Data3;
    std::uint64_t low = 0;
    for (BYTE b : guid.Data4)
        low = (low << 8) | b;
    return {high, low};
}

void rememberSession(const ControlRequest& request) {
    ProcessProviders& process = providers();
    std::lock_guard lock(process.sessionsMutex);
    KnownSession& session = process.sessions[request.loggerId];
    session.traceFile = request.traceFile;
    if (request.enable) {
        session.level = request.level;
        session.flags = request.flags;
    }
}

// Runs one callback. Called with the delivery lock held.
void runCallback(Registration& registration, const ControlRequest& request) {
    WNODE_HEADER buffer{};
    buffer.BufferSize = sizeof buffer;
    buffer.HistoricalContext = request.loggerId;
    buffer.Guid = registration.control;
    buffer.Flags = WNODE_FLAG_TRACED_GUID;
    ULONG size = sizeof buffer;
    const CurrentDelivery delivery{request.loggerId, request.level, request.flags};
    const CurrentDelivery* outer = t_delivery;
    t_delivery = request.enable ? &delivery : nullptr;
    if (request.enable)
        registration.enabledBy.insert(request.loggerId);
    else
        registration.enabledBy.erase(request.loggerId);
    registration.callback(request.enable ? WMI_ENABLE_EVENTS : WMI_DISABLE_EVENTS, registration.context,
                          &size, &buffer);
    t_delivery = outer;
}

// Delivers to the registrations of the provider; with only, to that one registration.
unsigned deliver(const ControlRequest& request, std::optional<TRACEHANDLE> only) {
    ProcessProviders& process = providers();
    std::lock_guard lock(process.deliveryMutex);
    rememberSession(request);
    std::vector<TRACEHANDLE> targets;
    for (auto& [handle, registration] : process.registrations) {
        if (only && handle != *only)
            continue;
        if (!(registration.control == request.provider))
            continue;
        if (!request.enable && registration.enabledBy.count(request.loggerId) == 0)
            continue;
        targets.push_back(handle);
    }
    unsigned reached = 0;
    for (TRACEHANDLE handle : targets) {
        // A callback may have unregistered another registration (or its own) meanwhile.
        auto found = process.registrations.find(handle);
        if (found == process.registrations.end())
            continue;
        runCallback(found->second, request);
        ++reached;
    }
    return reached;
}

} // namespace

void deliverControlRequest(const ControlRequest& request, const std::function<void(unsigned)>& answer) {
    ProcessProviders& process = providers();
    std::lock_guard lock(process.deliveryMutex);
    answer(deliver(request, std::nullopt));
}

std::optional<TraceTarget> traceTargetOf(TRACEHANDLE session, const GUID& eventClass) {
    if (session == 0 || session > 0xFFFF)
        return std::nullopt;
    ProcessProviders& process = providers();
    std::lock_guard lock(process.sessionsMutex);
    auto found = process.sessions.find(static_cast<USHORT>(session));
    if (found == process.sessions.end())
        return std::nullopt;
    TraceTarget target{found->second.traceFile, GUID{}};
    if (auto owner = process.classOwners.find(guidKey(eventClass)); owner != process.classOwners.end())
        target.provider = owner->second;
    return target;
}

} // namespace wincompat::etw

using namespace wincompat::etw;

ULONG WINAPI RegisterTraceGuidsW(WMIDPREQUEST requestAddress, PVOID requestContext, LPCGUID controlGuid,
                                 ULONG guidCount, PTRACE_GUID_REGISTRATION traceGuidReg, LPCWSTR, LPCWSTR,
                                 PTRACEHANDLE registrationHandle) {
    if (requestAddress == nullptr || controlGuid == nullptr || registrationHandle == nullptr ||
        (guidCount > 0 && traceGuidReg == nullptr))
        return ERROR_INVALID_PARAMETER;
    for (ULONG i = 0; i < guidCount; ++i)
        if (traceGuidReg[i].Guid == nullptr)
            return ERROR_INVALID_PARAMETER;
    if (const ULONG error = ensureControlEndpoint(); error != ERROR_SUCCESS)
        return error;

    ProcessProviders& process = providers();
    std::lock_guard lock(process.deliveryMutex);
    const TRACEHANDLE handle = process.nextHandle++;
    Registration registration;
    registration.callback = requestAddress;
    registration.context = requestContext;
    registration.control = *controlGuid;
    for (ULONG i = 0; i < guidCount; ++i) {
        registration.eventClasses.push_back(*traceGuidReg[i].Guid);
        traceGuidReg[i].RegHandle = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>((handle << 8) | (i + 1)));
    }
    {
        std::lock_guard sessions(process.sessionsMutex);
        for (const GUID& eventClass : registration.eventClasses)
            process.classOwners.emplace(guidKey(eventClass), *controlGuid);
    }
    process.registrations.emplace(handle, std::move(registration));
    *registrationHandle = handle;

    // Sessions that enabled the provider before it registered. The endpoint was bound first, so a
    // controller that changes the state from now on also reaches this registration through it; the
    // delivery lock keeps its requests behind these.
    MachineTraceState state;
    try {
        state = readMachineTraceState();
    } catch (const std::exception&) {
        // The machine's sessions cannot be read: the provider waits for requests to come.
    }
    for (const TraceEnablement& entry : state.enablements) {
        const TraceSession* session = state.findSession(entry.loggerId);
        if (session == nullptr || !(entry.provider == *controlGuid))
            continue;
        ControlRequest request;
        request.enable = true;
        request.provider = entry.provider;
        request.loggerId = entry.loggerId;
        request.level = entry.level;
        request.flags = entry.flags;
        request.traceFile = traceFileOf(session->name);
        deliver(request, handle);
    }
    return ERROR_SUCCESS;
}

ULONG WINAPI UnregisterTraceGuids(TRACEHANDLE registrationHandle) {
    ProcessProviders& process = providers();
    std::lock_guard lock(process.deliveryMutex);
    auto found = process.registrations.find(registrationHandle);
    if (found == process.registrations.end())
        return ERROR_INVALID_HANDLE;
    {
        std::lock_guard sessions(process.sessionsMutex);
        for (const GUID& eventClass : found->second.eventClasses) {
            auto [first, last] = process.classOwners.equal_range(guidKey(eventClass));
            for (auto owner = first; owner != last; ++owner)
                if (owner->second == found->second.control) {
                    process.classOwners.erase(owner);
                    break;
                }
        }
    }
    process.registrations.erase(found);
    return ERROR_SUCCESS;
}

TRACEHANDLE WINAPI GetTraceLoggerHandle(PVOID buffer) {
    if (buffer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return kInvalidTraceHandle;
    }
    const TRACEHANDLE session = static_cast<const WNODE_HEADER*>(buffer)->HistoricalContext;
    ProcessProviders& process = providers();
    std::lock_guard lock(process.sessionsMutex);
    if (session == 0 || session > 0xFFFF || process.sessions.count(static_cast<USHORT>(session)) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return kInvalidTraceHandle;
    }
    return session;
}

namespace {

// The level and flags of the session: those of the enable request being delivered on this thread, else the
// session's latest enable request in this process.
bool enableOf(TRACEHANDLE session, UCHAR& level, ULONG& flags) {
    if (t_delivery != nullptr && t_delivery->session == session) {
        level = t_delivery->level;
        flags = t_delivery->flags;
        return true;
    }
    if (session == 0 || session > 0xFFFF)
        return false;
    ProcessProviders& process = providers();
    std::lock_guard lock(process.sessionsMutex);
    auto found = process.sessions.find(static_cast<USHORT>(session));
    if (found == process.sessions.end())
        return false;
    level = found->second.level;
    flags = found->second.flags;
    return true;
}

} // namespace

UCHAR WINAPI GetTraceEnableLevel(TRACEHANDLE sessionHandle) {
    UCHAR level = 0;
    ULONG flags = 0;
    if (!enableOf(sessionHandle, level, flags))
        SetLastError(ERROR_INVALID_HANDLE);
    return level;
}

ULONG WINAPI GetTraceEnableFlags(TRACEHANDLE sessionHandle) {
    UCHAR level = 0;
    ULONG flags = 0;
    if (!enableOf(sessionHandle, level, flags))
        SetLastError(ERROR_INVALID_HANDLE);
    return flags;
}
