#include "foundation/platform/Util.h"

#include "foundation/platform/OSInfoProxy.h"

namespace Ostrel {

HRESULT Util::roInitialize() {
    return ::RoInitialize(RO_INIT_MULTITHREADED);
}

void Util::roUninitialize() {
    ::RoUninitialize();
}

unsigned Util::getOSVersionId() {
    Tembra::internal::OSInfoProxy proxy;
    return proxy.GetOSId();
}

} // namespace Ostrel
