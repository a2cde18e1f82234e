// The ETW back end: the level filter and the events.
#include "foundation/Logging/CETWLogging.h"

#include "foundation/Logging/ETWConstants.h"
#include "foundation/Logging/ETWEventRecord.h"
#include "foundation/Logging/LogLevels.h"
#include "foundation/platform/FormatString.h"

#include "wincompat/utf16.h"

#include <cwchar>
#include <memory>
#include <string>

namespace ETWLogging {
namespace {

constexpr ULONG EVENT_FLAGS = WNODE_FLAG_TRACED_GUID | WNODE_FLAG_USE_MOF_PTR;

// The header and its two MOF fields: the caller record and the UTF-8 message.
struct ETWEvent {
    EVENT_TRACE_HEADER header;
    MOF_FIELD fields[2];
};
static_assert(sizeof(ETWEvent) == 80);

// How many characters of text fit in units UTF-16 units (wchar_t holds UTF-32 here).
size_t charactersWithinUnits(const wchar_t* text, size_t length, size_t units) {
    size_t used = 0;
    for (size_t i = 0; i < length; ++i) {
        used += wincompat::utf16Units(text[i]).count;
        if (used > units)
            return i;
    }
    return length;
}

} // namespace

bool CETWLogging::IsLevelEnabled(unsigned level) {
    return level >= m_severity || level == LOG_LEVEL_INFORMATION;
}

unsigned CETWLogging::MapLevel(unsigned level) {
    return level == LOG_LEVEL_INFORMATION_2 ? LOG_LEVEL_INFORMATION : level;
}

void CETWLogging::Log(unsigned level, const wchar_t* file, const wchar_t* function, int line,
                      const wchar_t* format, ...) {
    if (!IsEnabled() || !IsLevelEnabled(level) || format == nullptr || *format == L'\0')
        return;
    std::wstring text;
    va_list args;
    va_start(args, format);
    Tembra::FormatStringV(text, format, args);
    va_end(args);
    LogTextEx(level, file, function, line, text.c_str());
}

DWORD CETWLogging::LogText(const wchar_t* file, const wchar_t* function, int line, unsigned level,
                           const wchar_t* text) {
    LogTextEx(level, file, function, line, text);
    return ERROR_SUCCESS;
}

DWORD CETWLogging::LogTextEx(unsigned level, const wchar_t* file, const wchar_t* function, int line,
                             const wchar_t* text) {
    return LogEx(level, file, function, line, L"%s", text);
}

DWORD CETWLogging::LogEx(unsigned level, const wchar_t* file, const wchar_t* function, int line,
                         const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const DWORD result = LogVEx(level, file, function, line, format, args);
    va_end(args);
    return result;
}

DWORD CETWLogging::LogVEx(unsigned level, const wchar_t* file, const wchar_t* function, int line,
                          const wchar_t* format, va_list args) {
    if (format == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (!IsEnabled() || !IsLevelEnabled(level))
        return ERROR_SUCCESS;

    // The message: at most 2079 UTF-16 units; a cut text is sent with its terminator.
    wchar_t buffer[MESSAGE_BUFFER_UNITS];
    buffer[0] = L'\0';
    const int formatted = _vsnwprintf_s(buffer, MESSAGE_BUFFER_UNITS, _TRUNCATE, format, args);
    size_t length = std::wcslen(buffer);
    bool cut = formatted < 0 && length == MESSAGE_BUFFER_UNITS - 1; // -1 also reports a bad format
    const size_t fitting = charactersWithinUnits(buffer, length, MESSAGE_BUFFER_UNITS - 1);
    if (fitting < length) {
        length = fitting;
        buffer[length] = L'\0';
        cut = true;
    }
    const int converted = static_cast<int>(cut ? length + 1 : length);

    // UTF-8 into the rest of the buffer when it fits there, else on the heap.
    char* utf8 = nullptr;
    std::unique_ptr<char[]> heap;
    int utf8Length = 0;
    if (converted > 0) {
        const int needed = WideCharToMultiByte(CP_UTF8, 0, buffer, converted, nullptr, 0, nullptr, nullptr);
        const size_t rest = (MESSAGE_BUFFER_UNITS - static_cast<size_t>(converted)) * sizeof(wchar_t);
        if (needed > 0 && static_cast<size_t>(needed) <= rest) {
            utf8 = reinterpret_cast<char*>(buffer + converted);
        } else if (needed > 0) {
            heap = std::make_unique<char[]>(static_cast<size_t>(needed));
            utf8 = heap.get();
        }
        if (utf8 != nullptr)
            utf8Length = WideCharToMultiByte(CP_UTF8, 0, buffer, converted, utf8, needed, nullptr, nullptr);
    }

    ETWRecordBuffer record;
    ETWRecordFields fields;
    fields.processId = m_processId;
    fields.threadId = GetCurrentThreadId();
    fields.processName = m_processName;
    fields.file = file;
    fields.function = function;
    fields.line = line;
    fields.moduleFileName = m_moduleFileName;
    fields.moduleVersion = m_moduleVersion;
    fields.group = m_group;
    fields.messageLength = static_cast<std::uint64_t>(utf8Length);
    buildEventRecord(fields, record);

    unsigned mapped = MapLevel(level);
    if (mapped < LOG_LEVEL_NORMAL || mapped > LOG_LEVEL_CRITICAL)
        mapped = LOG_LEVEL_INFORMATION;

    ETWEvent event{};
    event.header.Size = sizeof event;
    event.header.Class.Type = ETW_EVENT_TYPE;
    event.header.Class.Level = static_cast<UCHAR>(mapped);
    event.header.Class.Version = ETW_EVENT_VERSION;
    event.header.Guid = m_eventClassGuid;
    event.header.Flags = EVENT_FLAGS;
    event.fields[0].DataPtr = reinterpret_cast<ULONG64>(record.data());
    event.fields[0].Length = static_cast<ULONG>(record.size());
    event.fields[1].DataPtr =
        reinterpret_cast<ULONG64>(utf8 != nullptr ? utf8 : reinterpret_cast<char*>(buffer));
    event.fields[1].Length = static_cast<ULONG>(utf8Length);
    m_api->traceEvent(m_sessionHandle, &event.header); // a failure changes nothing
    return ERROR_SUCCESS;
}

void CETWLogging::FillEventRecord(const wchar_t* file, const wchar_t* function, int line,
                                  ETWCallerRecord& record) {
    record.processId = m_processId;
    record.threadId = GetCurrentThreadId();
    record.file = file != nullptr ? file : L"";
    record.function = function != nullptr ? function : L"";
    record.line = line;
    record.group = m_group;
    if (record.moduleFileName.empty())
        record.moduleFileName = m_moduleFileName;
    record.moduleVersion = m_moduleVersion;
    record.processName = m_processName;
}

} // namespace ETWLogging
