// The exports of the built-in advapi32.dll (see builtin_modules.h): the registry and security functions
// that callers resolve by name with GetProcAddress.
#pragma once

#include "internal/builtin_modules.h"

#include <cstddef>

namespace wincompat {

extern const BuiltinExport kAdvapi32Exports[];
extern const size_t kAdvapi32ExportCount;

} // namespace wincompat
