#include "foundation/Logging/ETWTraceAPI.h"

namespace ETWLogging {

ULONG ETWTraceAPI::registerTraceGuids(WMIDPREQUEST callback, PVOID context, LPCGUID controlGuid,
                                      ULONG guidCount, PTRACE_GUID_REGISTRATION registrations,
                                      LPCWSTR mofImagePath, LPCWSTR mofResourceName,
                                      PTRACEHANDLE registrationHandle) {
    return RegisterTraceGuidsW(callback, context, controlGuid, guidCount, registrations, mofImagePath,
                               mofResourceName, registrationHandle);
}

ULONG ETWTraceAPI::unregisterTraceGuids(TRACEHANDLE registrationHandle) {
    return UnregisterTraceGuids(registrationHandle);
}

TRACEHANDLE ETWTraceAPI::getTraceLoggerHandle(PVOID buffer) {
    return GetTraceLoggerHandle(buffer);
}

UCHAR ETWTraceAPI::getTraceEnableLevel(TRACEHANDLE sessionHandle) {
    return GetTraceEnableLevel(sessionHandle);
}

ULONG ETWTraceAPI::getTraceEnableFlags(TRACEHANDLE sessionHandle) {
    return GetTraceEnableFlags(sessionHandle);
}

ULONG ETWTraceAPI::traceEvent(TRACEHANDLE sessionHandle, PEVENT_TRACE_HEADER event) {
    return TraceEvent(sessionHandle, event);
}

} // namespace ETWLogging
