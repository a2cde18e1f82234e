// The word sizes of the process and of the operating system.
#pragma once

#include "wincompat/windows.h"

namespace Tembra::internal {

// IsWow64Process of the loaded "kernel32" module, looked up by name on every call, for the current
// process: false when the module or the function is missing or the call fails.
bool QueryIsWow64();

// True when this process runs as a 32-bit program, on 32-bit Windows or under WOW64 (GetSystemInfo's
// processor as the process sees it).
bool IsThirtyTwoBitProcess();

// The platform value of the operating system's word size: 1 for 64-bit Windows, 0 for 32-bit Windows,
// whatever the width of this process (GetNativeSystemInfo's processor).
DWORD OperatingSystemBitness();

} // namespace Tembra::internal
