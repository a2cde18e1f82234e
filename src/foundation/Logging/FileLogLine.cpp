#include "foundation/Logging/FileLogLine.h"

#include "foundation/platform/FormatString.h"
#include "wincompat/utf16.h"

#include <string_view>

namespace ETWLogging {
namespace {

constexpr size_t PROCESS_NAME_WIDTH = 15;
constexpr size_t SOURCE_FILE_WIDTH = 20;
constexpr size_t FUNCTION_WIDTH = 40;

// The text cut to width characters and padded with blanks on the left to width.
std::wstring fitted(std::wstring_view text, size_t width) {
    text = text.substr(0, width);
    return std::wstring(width - text.size(), L' ') + std::wstring(text);
}

// The file name after its last "\".
std::wstring_view bareFileName(const wchar_t* file) {
    std::wstring_view name(file);
    const size_t separator = name.rfind(L'\\');
    return separator == std::wstring_view::npos ? name : name.substr(separator + 1);
}

std::wstring timePart(const SYSTEMTIME& time) {
    WORD hour = time.wHour % 12;
    if (hour == 0)
        hour = 12;
    std::wstring text;
    Tembra::FormatString(text, L"%02hu/%02hu/%hu %02hu:%02hu:%02hu %s$", time.wMonth, time.wDay, time.wYear,
                         hour, time.wMinute, time.wSecond, time.wHour < 12 ? L"AM" : L"PM");
    return text;
}

std::wstring processNamePart(const FileLogLineParts& parts) {
    if (parts.processName == nullptr)
        return {};
    std::wstring text;
    Tembra::FormatString(text, L"[%s]$", fitted(parts.processName, PROCESS_NAME_WIDTH).c_str());
    return text;
}

std::wstring processThreadPart(const FileLogLineParts& parts) {
    std::wstring text;
    Tembra::FormatString(text, L"[PID:%5lu TID:%5lu]$", parts.processId, parts.threadId);
    return text;
}

std::wstring sourcePart(const FileLogLineParts& parts) {
    if (parts.file == nullptr)
        return {};
    std::wstring text;
    Tembra::FormatString(text, L"[%s:%5d]$", fitted(bareFileName(parts.file), SOURCE_FILE_WIDTH).c_str(),
                         parts.line);
    return text;
}

std::wstring functionPart(const FileLogLineParts& parts) {
    if (parts.function == nullptr)
        return {};
    std::wstring text;
    Tembra::FormatString(text, L"[%s()]$", fitted(parts.function, FUNCTION_WIDTH).c_str());
    return text;
}

} // namespace

const wchar_t* fileLogLevelName(unsigned level) {
    switch (level) {
    case 1:
        return L"Normal";
    case 2:
        return L"Warning";
    case 3:
    case 6:
        return L"Information";
    case 4:
        return L"Error";
    case 5:
        return L"Critical";
    default:
        return nullptr;
    }
}

DWORD formatFileLogLine(const FileLogLineParts& parts, std::wstring& line) {
    const wchar_t* levelName = fileLogLevelName(parts.level);
    if (levelName == nullptr)
        return ERROR_INVALID_PARAMETER;
    Tembra::FormatString(line, L"%s -- (%s)$", timePart(parts.time).c_str(), levelName);
    struct Part {
        DWORD bit;
        std::wstring (*make)(const FileLogLineParts&);
    };
    static constexpr Part ORDER[] = {
        {0x10, processNamePart}, {0x04, processThreadPart}, {0x08, sourcePart}, {0x20, functionPart}};
    for (const Part& part : ORDER) {
        if (parts.options & part.bit)
            line.append(L" ").append(part.make(parts));
    }
    const std::wstring_view text = parts.text != nullptr ? parts.text : L"";
    line.append(L" ").append(text);
    if (text.empty() || text.back() != L'\n')
        line.append(L"\r\n");
    return ERROR_SUCCESS;
}

std::string utf16LeBytes(const std::wstring& text) {
    return wincompat::wideToUtf16Le(text);
}

} // namespace ETWLogging
