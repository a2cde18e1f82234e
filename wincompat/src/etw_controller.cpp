// The trace-session controller: records enablements in the machine's state, then tells the running provider
// processes.
#include "internal/etw_control.h"
#include "internal/etw_state.h"
#include "internal/etw_trace_file.h"

#include "wincompat/errors.h"
#include "wincompat/testing_etw.h"

#include <algorithm>
#include <exception>

namespace wincompat::testing {

using namespace wincompat::etw;

// Validates the name, then does the whole state change in one locked read, change and write: it
// finds the session by name or adds it, then adds or updates the enablement and creates the trace
// file. Running providers are told only when all of that succeeds, and the result carries the
// number of callbacks they ran.
TraceControlResult enableTraceProvider(std::wstring_view session, const GUID& provider, UCHAR level,
                                       ULONG flags) {
    if (!validSessionName(session))
        return {ERROR_INVALID_PARAMETER, 0};
    ControlRequest request;
    request.enable = true;
    request.provider = provider;
    request.level = level;
    request.flags = flags;
    ULONG error = ERROR_SUCCESS;
    try {
        updateMachineTraceState([&](MachineTraceState& state) {
            TraceSession* existing = state.findSession(session);
            if (existing == nullptr) {
                // A new logger id is one above the highest in use, starting at 1 because a request
                // with logger id 0 is rejected when decoded. For example, ids 1 and 4 give 5; gaps
                // are never filled.
                unsigned id = 1;
                for (const TraceSession& other : state.sessions)
                    id = std::max(id, other.loggerId + 1u);
                // Returning here leaves the state unchanged, and the unchanged state is still
                // written back.
                if (id > 0xFFFF) { // every logger id is taken
                    error = ERROR_GEN_FAILURE;
                    return;
                }
                state.sessions.push_back({static_cast<USHORT>(id), std::wstring(session)});
                existing = &state.sessions.back();
            }
            request.loggerId = existing->loggerId;
            request.traceFile = traceFileOf(existing->name);
            if (TraceEnablement* entry = state.findEnablement(request.loggerId, provider)) {
                entry->level = level;
                entry->flags = flags;
            } else {
                state.enablements.push_back({request.loggerId, provider, level, flags});
            }
            // The state is written after the lambda returns, whatever this returns, so a failure
            // here only stops the request from being sent.
            error = createTraceFile(request.traceFile);
        });
    } catch (const std::exception&) {
        return {ERROR_GEN_FAILURE, 0};
    }
    if (error != ERROR_SUCCESS)
        return {error, 0};
    // The request is sent after the state lock is released. A provider that registers meanwhile
    // finds the enablement in the state, and providers already serving their endpoint get it by
    // this request.
    return {ERROR_SUCCESS, sendControlRequest(request)};
}

// The session record stays; only its enablement is removed. ERROR_NOT_FOUND covers both an unknown
// session and a provider that this session does not enable.
TraceControlResult disableTraceProvider(std::wstring_view session, const GUID& provider) {
    if (!validSessionName(session))
        return {ERROR_INVALID_PARAMETER, 0};
    ControlRequest request;
    request.enable = false;
    request.provider = provider;
    bool found = false;
    try {
        updateMachineTraceState([&](MachineTraceState& state) {
            const TraceSession* existing = state.findSession(session);
            if (existing == nullptr)
                return;
            request.loggerId = existing->loggerId;
            request.traceFile = traceFileOf(existing->name);
            TraceEnablement* entry = state.findEnablement(request.loggerId, provider);
            if (entry == nullptr)
                return;
            // The disable request carries the removed entry's level and flags.
            request.level = entry->level;
            request.flags = entry->flags;
            // This turns the pointer into an index, and `entry` must not be used after the erase.
            state.enablements.erase(state.enablements.begin() + (entry - state.enablements.data()));
            found = true;
        });
    } catch (const std::exception&) {
        return {ERROR_GEN_FAILURE, 0};
    }
    if (!found)
        return {ERROR_NOT_FOUND, 0};
    return {ERROR_SUCCESS, sendControlRequest(request)};
}

// An invalid name gives an empty path. A known session uses its stored spelling, since
// `findSession` ignores case; an unknown one gives the path it would get.
std::filesystem::path traceFilePath(std::wstring_view session) {
    if (!validSessionName(session))
        return {};
    MachineTraceState state = readMachineTraceState();
    if (const TraceSession* existing = state.findSession(session))
        return traceFileOf(existing->name);
    return traceFileOf(session);
}

} // namespace wincompat::testing
