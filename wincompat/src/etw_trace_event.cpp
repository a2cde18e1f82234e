// TraceEvent: one event appended to the trace file of the session whose handle is given.
#include "internal/etw_process.h"
#include "internal/etw_trace_file.h"

#include "wincompat/errors.h"
#include "wincompat/process.h"
#include "wincompat/sysinfo.h"

#include <cstring>

using wincompat::testing::TraceFileEvent;
using wincompat::testing::TraceFileField;

namespace {

constexpr std::size_t kMaxEventData = 64 * 1024 - sizeof(EVENT_TRACE_HEADER);

TraceFileField fieldOf(const void* data, std::size_t length, ULONG dataType) {
    TraceFileField field;
    field.dataType = dataType;
    const BYTE* bytes = static_cast<const BYTE*>(data);
    field.data.assign(bytes, bytes + length);
    return field;
}

} // namespace

ULONG WINAPI TraceEvent(TRACEHANDLE sessionHandle, PEVENT_TRACE_HEADER eventTrace) {
    if (eventTrace == nullptr || eventTrace->Size < sizeof(EVENT_TRACE_HEADER))
        return ERROR_INVALID_PARAMETER;
    // Size counts the header itself. What follows it in memory is either an array of MOF_FIELD
    // descriptors or the event data inline.
    const std::size_t extra = eventTrace->Size - sizeof(EVENT_TRACE_HEADER);
    const BYTE* after = reinterpret_cast<const BYTE*>(eventTrace) + sizeof(EVENT_TRACE_HEADER);

    TraceFileEvent event;
    event.header = *eventTrace;
    // With WNODE_FLAG_USE_GUID_PTR the header holds a pointer to the GUID in GuidPtr. The GUID is
    // copied into the stored header and the flag is cleared, so the written record does not depend
    // on caller memory.
    if (eventTrace->Flags & WNODE_FLAG_USE_GUID_PTR) {
        if (eventTrace->GuidPtr == 0)
            return ERROR_INVALID_PARAMETER;
        std::memcpy(&event.header.Guid, reinterpret_cast<const void*>(eventTrace->GuidPtr), sizeof(GUID));
        event.header.Flags &= ~static_cast<ULONG>(WNODE_FLAG_USE_GUID_PTR);
    }
    // The session handle together with the event's GUID selects the trace target. If there is no
    // target, the handle is refused before any field is read.
    const auto target = wincompat::etw::traceTargetOf(sessionHandle, event.header.Guid);
    if (!target)
        return ERROR_INVALID_HANDLE;
    std::size_t total = 0;
    if (eventTrace->Flags & WNODE_FLAG_USE_MOF_PTR) {
        // In MOF mode, extra must be a whole number of descriptors, at most MAX_MOF_FIELDS. For
        // example, extra equal to 3 * sizeof(MOF_FIELD) yields three fields, while one byte more
        // is rejected.
        if (extra % sizeof(MOF_FIELD) != 0 || extra / sizeof(MOF_FIELD) > MAX_MOF_FIELDS)
            return ERROR_INVALID_PARAMETER;
        for (std::size_t i = 0; i < extra / sizeof(MOF_FIELD); ++i) {
            MOF_FIELD field;
            // The descriptors are copied out with memcpy because they sit at a byte offset after
            // the header that need not suit MOF_FIELD's alignment.
            std::memcpy(&field, after + i * sizeof(MOF_FIELD), sizeof field);
            if (field.Length > 0 && field.DataPtr == 0)
                return ERROR_INVALID_PARAMETER;
            // The running total over all fields is checked against kMaxEventData. The call fails
            // with ERROR_MORE_DATA at the first field that crosses it, before that field is
            // stored.
            total += field.Length;
            if (total > kMaxEventData)
                return ERROR_MORE_DATA;
            event.fields.push_back(
                fieldOf(reinterpret_cast<const void*>(field.DataPtr), field.Length, field.DataType));
        }
    } else {
        if (extra > kMaxEventData)
            return ERROR_MORE_DATA;
        // Inline data becomes one field of type 0. An extra of zero still gives one empty field.
        event.fields.push_back(fieldOf(after, extra, 0));
    }

    event.provider = target->provider;
    // Thread, process and time are stamped here and overwrite whatever the caller put in these
    // header members.
    event.header.ThreadId = GetCurrentThreadId();
    event.header.ProcessId = GetCurrentProcessId();
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    // The two 32-bit FILETIME halves are joined into the 100 ns tick count since 1601.
    event.header.TimeStamp.QuadPart =
        static_cast<LONGLONG>((ULONGLONG(now.dwHighDateTime) << 32) | now.dwLowDateTime);
    return wincompat::etw::appendTraceRecord(target->traceFile, wincompat::etw::encodeTraceRecord(event));
}
