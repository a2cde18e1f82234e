// The module (program or library) that holds the logging code.
#pragma once

#include "wincompat/windows.h"

namespace ETWLogging {

// GetModuleHandleExW on an own address, without changing the module's reference count; null on failure.
HMODULE getOwnModuleHandle();

} // namespace ETWLogging
