// The operating-system identification that Tembra::internal::OSInfoProxy runs once: the values it keeps
// and the steps that do not depend on how the version test is reached.
#pragma once

#include "wincompat/windows.h"

#include <array>
#include <functional>

namespace Tembra::internal {

// major, minor, build, revision of the system's kernel32.dll.
using KernelVersion = std::array<DWORD, 4>;

struct OSVersion {
    DWORD major = 0;
    DWORD minor = 0;
    WORD servicePackMajor = 0;
};

// What a probe stores.
struct OSInfoValues {
    DWORD valid = 0; // 1 once a probe has mapped a platform
    OSVersion version;
    KernelVersion kernelVersion{};
    DWORD osId = 0;
    DWORD platform = 0;
};

// OS ids.
enum : DWORD {
    OS_ID_UNKNOWN = 0,
    OS_ID_WINDOWS_95 = 1,
    OS_ID_WINDOWS_98 = 2,
    OS_ID_WINDOWS_NT4 = 3,
    OS_ID_WINDOWS_2000 = 4,
    OS_ID_WINDOWS_ME = 5,
    OS_ID_WINDOWS_XP = 6,
    OS_ID_WINDOWS_VISTA = 7,
    OS_ID_WINDOWS_7 = 8,
    OS_ID_WINDOWS_8 = 9,
    OS_ID_WINDOWS_8_1 = 10,
    OS_ID_WINDOWS_10 = 11,
    OS_ID_NEWER = 12,
};

// Platform values.
enum : DWORD {
    OS_PLATFORM_32BIT = 0,
    OS_PLATFORM_64BIT = 1,
    OS_PLATFORM_UNKNOWN = 2,
};

// VerifyVersionInfoW as the probe reaches it.
using VersionCheck = std::function<BOOL(LPOSVERSIONINFOEXW, DWORD, DWORDLONG)>;

// Identifies the platform from the kernel version already in values and the version tests: sets the
// version record, the OS id, the platform value and the valid flag. False when the platform is neither
// Windows 9x nor NT, or when the Windows 9x minor version cannot be found.
bool ProbeOperatingSystem(OSInfoValues& values, const VersionCheck& verify);

// The exact Windows 9x minor version (0 to 103) by a search over "minor less than" tests; false for 104
// and above.
bool FindWindows9xMinorVersion(const VersionCheck& verify, DWORD& minor);

} // namespace Tembra::internal
