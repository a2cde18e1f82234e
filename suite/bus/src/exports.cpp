// The exports of "Ombrel.dll", its only visible symbols (see exports.map).
#include "ombrel/host_bus.h"

#include <cstdint>

extern "C" {

__attribute__((visibility("default"))) void* CreateObject(std::uint32_t interfaceVersion) {
    if (interfaceVersion != ombrel::kBusInterfaceVersion)
        return nullptr;
    return const_cast<ombrel::HostBusFunctions*>(ombrel::hostBusFunctions());
}

// The table is static: nothing to release.
__attribute__((visibility("default"))) void ReleaseObject(void*) {}

__attribute__((visibility("default"))) const char* GetVersionStr() {
    return "2.1.0";
}

__attribute__((visibility("default"))) std::uint32_t GetVersionNum() {
    return ombrel::kBusInterfaceVersion;
}

} // extern "C"
