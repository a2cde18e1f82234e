// The event-tracing calls of the ETW back end behind a replaceable object.
#pragma once

#include "wincompat/windows.h"

namespace ETWLogging {

// Each operation forwards its arguments unchanged to one platform call and returns its result.
class ETWTraceAPI {
public:
    ETWTraceAPI() = default;
    ETWTraceAPI(const ETWTraceAPI&) = delete;
    ETWTraceAPI& operator=(const ETWTraceAPI&) = delete;
    virtual ~ETWTraceAPI() = default;

    virtual ULONG registerTraceGuids(WMIDPREQUEST callback, PVOID context, LPCGUID controlGuid,
                                     ULONG guidCount, PTRACE_GUID_REGISTRATION registrations,
                                     LPCWSTR mofImagePath, LPCWSTR mofResourceName,
                                     PTRACEHANDLE registrationHandle);
    virtual ULONG unregisterTraceGuids(TRACEHANDLE registrationHandle);
    virtual TRACEHANDLE getTraceLoggerHandle(PVOID buffer);
    virtual UCHAR getTraceEnableLevel(TRACEHANDLE sessionHandle);
    virtual ULONG getTraceEnableFlags(TRACEHANDLE sessionHandle);
    virtual ULONG traceEvent(TRACEHANDLE sessionHandle, PEVENT_TRACE_HEADER event);
};

} // namespace ETWLogging
