// Library hooks for tests and tools of this project; the system's own code never includes this header.
//
// The environment variable WINCOMPAT_TEST_SETDEFAULTDLLDIRECTORIES, read when the process first looks up a
// built-in export or calls SetDefaultDllDirectories, does the same for a program started by a test:
//   missing      kernel32.dll has no "SetDefaultDllDirectories" export
//   fail         SetDefaultDllDirectories fails with ERROR_ACCESS_DENIED
//   fail:<code>  SetDefaultDllDirectories fails with that decimal Win32 code
// A child started with CreateProcessW inherits the variable with the rest of its parent's environment.
#pragma once

#include "wincompat/types.h"

#include <string_view>

namespace wincompat::testing {

// Hides an export of a built-in module ("kernel32.dll" or "kernel32", any case) from GetProcAddress, which
// then fails with ERROR_PROC_NOT_FOUND, or shows it again.
void hideBuiltinExport(std::wstring_view module, std::string_view name, bool hidden);

// From now on SetDefaultDllDirectories fails with this Win32 code and changes nothing; 0 lets it work again.
void failSetDefaultDllDirectories(DWORD error);

} // namespace wincompat::testing
