// Event tracing for classic providers: registration with a control callback, the enable level and flags a
// trace session hands over, and TraceEvent. Events go to the trace file of the session whose handle is
// given (see docs/wincompat/etw.md); sessions are started and controlled with wincompat/testing_etw.h or
// the etwctl command.
#pragma once

#include "wincompat/types.h"

using TRACEHANDLE = ULONG64;
using PTRACEHANDLE = TRACEHANDLE*;
using LPGUID = GUID*;
using LPCGUID = const GUID*;

// The requests a control callback receives; the trace sessions send WMI_ENABLE_EVENTS and WMI_DISABLE_EVENTS.
enum WMIDPREQUESTCODE {
    WMI_GET_ALL_DATA = 0,
    WMI_GET_SINGLE_INSTANCE = 1,
    WMI_SET_SINGLE_INSTANCE = 2,
    WMI_SET_SINGLE_ITEM = 3,
    WMI_ENABLE_EVENTS = 4,
    WMI_DISABLE_EVENTS = 5,
    WMI_ENABLE_COLLECTION = 6,
    WMI_DISABLE_COLLECTION = 7,
    WMI_REGINFO = 8,
    WMI_EXECUTE_METHOD = 9,
};

// The control callback of a provider. buffer is a WNODE_HEADER whose HistoricalContext is the session's
// logger handle (read it with GetTraceLoggerHandle).
using WMIDPREQUEST = ULONG(WINAPI*)(WMIDPREQUESTCODE requestCode, PVOID requestContext, ULONG* bufferSize,
                                    PVOID buffer);

#define WNODE_FLAG_TRACED_GUID 0x00020000
#define WNODE_FLAG_USE_GUID_PTR 0x00080000
#define WNODE_FLAG_USE_MOF_PTR 0x00100000
#define MAX_MOF_FIELDS 16

struct WNODE_HEADER {
    ULONG BufferSize;
    ULONG ProviderId;
    union {
        ULONG64 HistoricalContext; // the logger handle of the session
        struct {
            ULONG Version;
            ULONG Linkage;
        };
    };
    union {
        ULONG CountLost;
        HANDLE KernelHandle;
        LARGE_INTEGER TimeStamp;
    };
    GUID Guid;
    ULONG ClientContext;
    ULONG Flags;
};
using PWNODE_HEADER = WNODE_HEADER*;
static_assert(sizeof(WNODE_HEADER) == 48);

struct TRACE_GUID_REGISTRATION {
    LPCGUID Guid;     // an event class GUID of the provider
    HANDLE RegHandle; // filled by RegisterTraceGuidsW
};
using PTRACE_GUID_REGISTRATION = TRACE_GUID_REGISTRATION*;

// The header of an event. ThreadId, ProcessId and TimeStamp are filled by TraceEvent in the stored copy.
struct EVENT_TRACE_HEADER {
    USHORT Size; // of the header and what follows it in the caller's block (the MOF_FIELDs with USE_MOF_PTR)
    union {
        USHORT FieldTypeFlags;
        struct {
            UCHAR HeaderType;
            UCHAR MarkerFlags;
        };
    };
    union {
        ULONG Version;
        struct {
            UCHAR Type;
            UCHAR Level;
            USHORT Version;
        } Class;
    };
    ULONG ThreadId;
    ULONG ProcessId;
    LARGE_INTEGER TimeStamp;
    union {
        GUID Guid; // the event class GUID
        ULONGLONG GuidPtr;
    };
    union {
        struct {
            ULONG KernelTime;
            ULONG UserTime;
        };
        ULONG64 ProcessorTime;
        struct {
            ULONG ClientContext;
            ULONG Flags; // WNODE_FLAG_*
        };
    };
};
using PEVENT_TRACE_HEADER = EVENT_TRACE_HEADER*;
static_assert(sizeof(EVENT_TRACE_HEADER) == 48);

// One data item of an event sent with WNODE_FLAG_USE_MOF_PTR: the MOF_FIELDs follow the header directly.
struct MOF_FIELD {
    ULONG64 DataPtr;
    ULONG Length;
    ULONG DataType;
};
using PMOF_FIELD = MOF_FIELD*;
static_assert(sizeof(MOF_FIELD) == 16);

// Registers a provider: its control GUID, its control callback with a context, and its event class GUIDs
// (each entry's RegHandle is filled). When trace sessions have already enabled the control GUID, the
// callback receives WMI_ENABLE_EVENTS for each of them before the call returns; later enable and disable
// requests reach it on a thread of this process. The MOF arguments are ignored. ERROR_INVALID_PARAMETER for
// a missing callback, control GUID, registration array, class GUID or handle out.
ULONG WINAPI RegisterTraceGuidsW(WMIDPREQUEST requestAddress, PVOID requestContext, LPCGUID controlGuid,
                                 ULONG guidCount, PTRACE_GUID_REGISTRATION traceGuidReg, LPCWSTR mofImagePath,
                                 LPCWSTR mofResourceName, PTRACEHANDLE registrationHandle);
// Ends a registration; once it returns no callback of that registration runs any more (a callback that
// unregisters its own registration returns normally). ERROR_INVALID_HANDLE for an unknown handle.
ULONG WINAPI UnregisterTraceGuids(TRACEHANDLE registrationHandle);

// The logger handle of the session in the buffer a control callback received; INVALID_HANDLE_VALUE as a
// TRACEHANDLE (all bits set) with ERROR_INVALID_PARAMETER for a null buffer, ERROR_INVALID_HANDLE when the
// buffer names no session known to this process.
TRACEHANDLE WINAPI GetTraceLoggerHandle(PVOID buffer);
// The level and flags with which the session enabled the provider (inside a callback: those of the request
// being delivered; elsewhere: the session's latest enable request in this process). 0 with
// ERROR_INVALID_HANDLE for an unknown handle; a level or flags of 0 leave the last error unchanged.
UCHAR WINAPI GetTraceEnableLevel(TRACEHANDLE sessionHandle);
ULONG WINAPI GetTraceEnableFlags(TRACEHANDLE sessionHandle);

// Appends the event to the trace file of the session. ERROR_INVALID_PARAMETER for a null event, a Size
// below the header or a USE_MOF_PTR event with more than MAX_MOF_FIELDS fields or a field without data;
// ERROR_INVALID_HANDLE for a session not known to this process (a zero handle included); ERROR_MORE_DATA for
// more than 64 KB of data.
ULONG WINAPI TraceEvent(TRACEHANDLE sessionHandle, PEVENT_TRACE_HEADER eventTrace);
