// Registry hooks for tests and tools of this project; the system's own code never includes this header.
#pragma once

#include "wincompat/winreg.h"

#include <string_view>

namespace wincompat::testing {

// From now on, in every process of the machine, an open of root\path (RegOpenKeyEx, RegCreateKeyEx of the
// existing key, and the delete functions, which open with DELETE) that asks for any of the rights in
// `access` fails with ERROR_ACCESS_DENIED; the default refuses every open. root is HKEY_LOCAL_MACHINE,
// HKEY_USERS, HKEY_CURRENT_USER or HKEY_CLASSES_ROOT (its machine side); path names the key as it is stored
// (no 32-bit redirection: name WOW6432Node yourself). The key need not exist yet.
void denyRegistryKey(HKEY root, std::wstring_view path, REGSAM access = 0xFFFFFFFFu);
// Lifts the denial.
void allowRegistryKey(HKEY root, std::wstring_view path);

} // namespace wincompat::testing
