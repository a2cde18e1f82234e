// A text value read from the registry through the Reg* functions, for wincompat's own lookups.
#pragma once

#include "wincompat/winreg.h"

#include <optional>
#include <string>

namespace wincompat {

// The value `name` (nullptr: the key's default value) of root\subKey, up to its first null character, when
// it is a REG_SZ (or, with expandable, a REG_EXPAND_SZ, taken as written); nothing when the key or value is
// missing, of another type or unreadable.
std::optional<std::wstring> readRegistryText(HKEY root, const std::wstring& subKey, const wchar_t* name,
                                             bool expandable);

} // namespace wincompat
