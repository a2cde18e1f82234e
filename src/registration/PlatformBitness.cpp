// isX64Platform: the platform value of the OS information.
#include "registration/ModuleUninstall.h"

#include "foundation/platform/OSInfoProxy.h"

bool isX64Platform() {
    Tembra::internal::OSInfoProxy proxy;
    unsigned osId = 0;
    unsigned platform = 0;
    return proxy.GetOSIdAndPlatform(osId, platform) && platform == Tembra::internal::OS_PLATFORM_64BIT;
}
