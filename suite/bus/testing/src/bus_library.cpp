#include "ombrel/testing/bus_library.h"

#include <dlfcn.h>
#include <stdexcept>
#include <string>

namespace ombrel::testing {
namespace {

template <class Function>
Function symbol(void* library, const char* name) {
    void* address = dlsym(library, name);
    if (address == nullptr)
        throw std::runtime_error(std::string("missing export ") + name);
    return reinterpret_cast<Function>(address);
}

} // namespace

BusLibrary::BusLibrary(const std::filesystem::path& file) {
    m_library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_library == nullptr)
        throw std::runtime_error(std::string("cannot load ") + file.string() + ": " + dlerror());
    try {
        createObject = symbol<void* (*)(std::uint32_t)>(m_library, "CreateObject");
        releaseObject = symbol<void (*)(void*)>(m_library, "ReleaseObject");
        getVersionStr = symbol<const char* (*)()>(m_library, "GetVersionStr");
        getVersionNum = symbol<std::uint32_t (*)()>(m_library, "GetVersionNum");
    } catch (...) {
        dlclose(m_library);
        throw;
    }
}

BusLibrary::~BusLibrary() {
    dlclose(m_library);
}

const HostBusFunctions& BusLibrary::table() const {
    auto* table = static_cast<const HostBusFunctions*>(createObject(kBusInterfaceVersion));
    if (table == nullptr)
        throw std::runtime_error("CreateObject gave no table");
    return *table;
}

} // namespace ombrel::testing
