// One line of a file log and its form on disk.
#pragma once

#include "wincompat/windows.h"

#include <string>

namespace ETWLogging {

// What a line is made of. Null texts are parts left empty.
struct FileLogLineParts {
    SYSTEMTIME time{};
    unsigned level = 0;
    DWORD options = 0;
    const wchar_t* processName = nullptr;
    DWORD processId = 0;
    DWORD threadId = 0;
    const wchar_t* file = nullptr;
    const wchar_t* function = nullptr;
    int line = 0;
    const wchar_t* text = nullptr;
};

// The level's name in a line; null for a level outside 1..6.
const wchar_t* fileLogLevelName(unsigned level);

// "MM/DD/YYYY hh:mm:ss AM$ -- (Level)$", then for each of the options 0x10 (process name), 0x04 (process
// and thread id), 0x08 (source file and line) and 0x20 (function) that is set, in this order, a blank and
// its part (right-aligned in a fixed width, cut to it), then a blank and the text, then CR LF unless the
// text ends with a line feed. 0, or 87 for a level outside 1..6.
DWORD formatFileLogLine(const FileLogLineParts& parts, std::wstring& line);

// The text as UTF-16LE bytes.
std::string utf16LeBytes(const std::wstring& text);

} // namespace ETWLogging
