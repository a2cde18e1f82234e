// The operating-system version test of the platform behind a replaceable object.
#pragma once

#include "wincompat/windows.h"

namespace Tembra {

// The version test is its only operation; the OS probe holds it by value.
class WinOSVersionAPI {
public:
    virtual BOOL VerifyVersionInfo(LPOSVERSIONINFOEXW versionInfo, DWORD typeMask, DWORDLONG conditionMask);
};

} // namespace Tembra
