// Facts about the running process that a parent hands to its child (or that apply by default to a
// program started from a shell): the exact command line, the session and the bitness.
#pragma once

#include "wincompat/types.h"

#include <string>

namespace wincompat {

// Environment variables a wincompat parent sets for its child.
inline constexpr const char* kEnvCommandLine = "WINCOMPAT_CMDLINE"; // UTF-8
inline constexpr const char* kEnvSession = "WINCOMPAT_SESSION";     // decimal session id
inline constexpr const char* kEnvBits32 = "WINCOMPAT_WOW64";        // "1": a 32-bit process

// The process's Windows command line: WINCOMPAT_CMDLINE, else built from argv with the Windows quoting
// rules (program path as a Windows path).
const std::wstring& processCommandLine();
// WINCOMPAT_SESSION, else the console session (the first active session of the table, 1 by default).
DWORD processSessionId();
// WINCOMPAT_WOW64=1 marks a 32-bit process.
bool processIs32Bit();

} // namespace wincompat
