#include "foundation/config/MacroExpansion.h"

namespace Tembra::internal {

std::wstring PlatformName(unsigned platform) {
    switch (platform) {
    case 0:
        return L"win32";
    case 1:
        return L"x64";
    case 2:
        return L"PlatformUnknown";
    default:
        return std::wstring();
    }
}

} // namespace Tembra::internal
