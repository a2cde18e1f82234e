#include "foundation/platform/WinOSVersionAPI.h"

namespace Tembra {

BOOL WinOSVersionAPI::VerifyVersionInfo(LPOSVERSIONINFOEXW versionInfo, DWORD typeMask,
                                        DWORDLONG conditionMask) {
    return ::VerifyVersionInfoW(versionInfo, typeMask, conditionMask);
}

} // namespace Tembra
