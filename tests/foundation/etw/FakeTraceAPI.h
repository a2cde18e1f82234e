// A stand-in for the platform's trace calls: records registrations and events, and answers the enable
// queries with what the test set. Safe to use from several threads.
#pragma once

#include "foundation/Logging/ETWTraceAPI.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace tova::test {

constexpr TRACEHANDLE kInvalidTraceHandle = ~TRACEHANDLE{0};

// What the fake's control callbacks receive as their buffer: the session's logger handle.
struct FakeControlBuffer {
    TRACEHANDLE logger = 0;
};

struct CapturedEvent {
    TRACEHANDLE session = 0;
    EVENT_TRACE_HEADER header{};
    MOF_FIELD fields[2]{};
    std::vector<BYTE> record;  // the bytes of MOF field 1
    std::vector<BYTE> message; // the bytes of MOF field 2
};

struct CapturedRegistration {
    WMIDPREQUEST callback = nullptr;
    PVOID context = nullptr;
    GUID control{};
    ULONG guidCount = 0;
    GUID eventClass{};
    bool mofArgumentsNull = false;
};

class FakeTraceAPI : public ETWLogging::ETWTraceAPI {
public:
    ULONG registerTraceGuids(WMIDPREQUEST callback, PVOID context, LPCGUID controlGuid, ULONG guidCount,
                             PTRACE_GUID_REGISTRATION registrations, LPCWSTR mofImagePath,
                             LPCWSTR mofResourceName, PTRACEHANDLE registrationHandle) override {
        std::lock_guard lock(m_mutex);
        CapturedRegistration captured{callback,
                                      context,
                                      *controlGuid,
                                      guidCount,
                                      *registrations[0].Guid,
                                      mofImagePath == nullptr && mofResourceName == nullptr};
        m_registrations.push_back(captured);
        *registrationHandle = registerResult == 0 ? ++m_nextHandle : 0;
        return registerResult;
    }
    ULONG unregisterTraceGuids(TRACEHANDLE registrationHandle) override {
        std::lock_guard lock(m_mutex);
        m_unregistered.push_back(registrationHandle);
        return unregisterResult;
    }
    TRACEHANDLE getTraceLoggerHandle(PVOID buffer) override {
        if (buffer == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return kInvalidTraceHandle;
        }
        const TRACEHANDLE logger = static_cast<FakeControlBuffer*>(buffer)->logger;
        if (logger == kInvalidTraceHandle)
            SetLastError(ERROR_INVALID_HANDLE);
        return logger;
    }
    UCHAR getTraceEnableLevel(TRACEHANDLE) override {
        if (level == 0 && levelError != 0)
            SetLastError(levelError);
        return level;
    }
    ULONG getTraceEnableFlags(TRACEHANDLE) override { return flags; }
    ULONG traceEvent(TRACEHANDLE session, PEVENT_TRACE_HEADER event) override {
        CapturedEvent captured;
        captured.session = session;
        std::memcpy(&captured.header, event, sizeof captured.header);
        std::memcpy(captured.fields, reinterpret_cast<const BYTE*>(event) + sizeof(EVENT_TRACE_HEADER),
                    sizeof captured.fields);
        const auto* record = reinterpret_cast<const BYTE*>(captured.fields[0].DataPtr);
        const auto* message = reinterpret_cast<const BYTE*>(captured.fields[1].DataPtr);
        captured.record.assign(record, record + captured.fields[0].Length);
        if (captured.fields[1].Length > 0)
            captured.message.assign(message, message + captured.fields[1].Length);
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(captured));
        return session == 0 ? ERROR_INVALID_HANDLE : ERROR_SUCCESS;
    }

    std::vector<CapturedRegistration> registrations() const {
        std::lock_guard lock(m_mutex);
        return m_registrations;
    }
    std::vector<TRACEHANDLE> unregistered() const {
        std::lock_guard lock(m_mutex);
        return m_unregistered;
    }
    std::vector<CapturedEvent> events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

    // Set before the back end uses the fake.
    ULONG registerResult = ERROR_SUCCESS;
    ULONG unregisterResult = ERROR_SUCCESS;
    std::atomic<UCHAR> level{4};
    std::atomic<DWORD> levelError{0};
    std::atomic<ULONG> flags{0};

private:
    mutable std::mutex m_mutex;
    TRACEHANDLE m_nextHandle = 100;
    std::vector<CapturedRegistration> m_registrations;
    std::vector<TRACEHANDLE> m_unregistered;
    std::vector<CapturedEvent> m_events;
};

} // namespace tova::test
