// The ETW back end: provider registration and the trace sessions' enable and disable requests.
#include "foundation/Logging/CETWLogging.h"

namespace ETWLogging {
namespace {

const TRACEHANDLE INVALID_TRACE_HANDLE = reinterpret_cast<TRACEHANDLE>(INVALID_HANDLE_VALUE);

// Holds a critical section for the life of the object.
class RegistrationLock {
public:
    explicit RegistrationLock(CRITICAL_SECTION& section) : m_section(section) {
        EnterCriticalSection(&m_section);
    }
    ~RegistrationLock() { LeaveCriticalSection(&m_section); }
    RegistrationLock(const RegistrationLock&) = delete;
    RegistrationLock& operator=(const RegistrationLock&) = delete;

private:
    CRITICAL_SECTION& m_section;
};

} // namespace

DWORD CETWLogging::EnsureStarted() {
    if (m_registered)
        return ERROR_SUCCESS;
    RegistrationLock lock(m_registrationLock);
    if (m_registered)
        return ERROR_SUCCESS;
    TRACE_GUID_REGISTRATION registration{&m_eventClassGuid, nullptr};
    TRACEHANDLE handle = 0;
    const ULONG result = m_api->registerTraceGuids(TraceControlCallback, this, &m_properties.providerGuid(),
                                                   1, &registration, nullptr, nullptr, &handle);
    if (m_registrationHandle != 0)
        m_api->unregisterTraceGuids(m_registrationHandle);
    m_registrationHandle = handle;
    // Marked whatever the result: a failed registration is reported by this call only.
    m_registered = true;
    return result;
}

ULONG CETWLogging::UnregisterProvider() {
    RegistrationLock lock(m_registrationLock);
    if (m_registrationHandle == 0)
        return ERROR_SUCCESS;
    const ULONG result = m_api->unregisterTraceGuids(m_registrationHandle);
    m_registrationHandle = 0;
    m_registered = false;
    return result;
}

ULONG WINAPI CETWLogging::TraceControlCallback(WMIDPREQUESTCODE request, PVOID context, ULONG*,
                                               PVOID buffer) {
    if (context == nullptr)
        return ERROR_INVALID_PARAMETER;
    return static_cast<CETWLogging*>(context)->OnTraceControl(request, buffer);
}

bool CETWLogging::IsSameLoggerHandle(TRACEHANDLE handle) {
    return m_sessionHandle == handle;
}

ULONG CETWLogging::OnTraceControl(WMIDPREQUESTCODE request, PVOID buffer) {
    switch (request) {
    case WMI_ENABLE_EVENTS: {
        SetLastError(ERROR_SUCCESS);
        const TRACEHANDLE handle = m_api->getTraceLoggerHandle(buffer);
        if (handle == INVALID_TRACE_HANDLE)
            return GetLastError();
        TRACEHANDLE none = 0;
        // The first session keeps the provider; another session's request is ignored.
        if (!m_sessionHandle.compare_exchange_strong(none, handle) && !IsSameLoggerHandle(handle))
            return ERROR_SUCCESS;
        if (m_listener) {
            const UCHAR level = m_api->getTraceEnableLevel(handle);
            if (level == 0)
                return GetLastError();
            const ULONG flags = m_api->getTraceEnableFlags(handle);
            m_listener->OnConfigurationChanged(true, level, flags);
        }
        return ERROR_SUCCESS;
    }
    case WMI_DISABLE_EVENTS: {
        if (m_listener)
            m_listener->OnConfigurationChanged(false, GetSeverity(), 0);
        const TRACEHANDLE handle = m_api->getTraceLoggerHandle(buffer);
        if (handle != INVALID_TRACE_HANDLE) {
            TRACEHANDLE expected = handle;
            m_sessionHandle.compare_exchange_strong(expected, 0);
        }
        return ERROR_SUCCESS;
    }
    default:
        return ERROR_INVALID_PARAMETER;
    }
}

} // namespace ETWLogging
