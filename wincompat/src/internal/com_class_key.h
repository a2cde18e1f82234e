// A class's server, as the registry names it under HKEY_CLASSES_ROOT\CLSID\{clsid}.
#pragma once

#include "wincompat/combaseapi.h"

#include <optional>
#include <string>

namespace wincompat::com {

// The default value (REG_SZ or REG_EXPAND_SZ, taken as written) of the class's server key ("InprocServer32"
// or "LocalServer32"), or nothing when the class has no such key or the value is missing or empty.
std::optional<std::wstring> classServerValue(REFCLSID clsid, const wchar_t* serverKey);

} // namespace wincompat::com
