// "Ombrel.dll" loaded as a program would load it (dlopen, local binding), with its four exports.
#pragma once

#include "ombrel/host_bus.h"

#include <cstdint>
#include <filesystem>

namespace ombrel::testing {

class BusLibrary {
public:
    // Throws std::runtime_error when the library or an export cannot be had.
    explicit BusLibrary(const std::filesystem::path& file = OMBREL_DLL_PATH);
    ~BusLibrary();
    BusLibrary(const BusLibrary&) = delete;
    BusLibrary& operator=(const BusLibrary&) = delete;

    void* (*createObject)(std::uint32_t);
    void (*releaseObject)(void*);
    const char* (*getVersionStr)();
    std::uint32_t (*getVersionNum)();

    // CreateObject(2001000); throws when it gives nothing.
    const HostBusFunctions& table() const;

private:
    void* m_library;
};

} // namespace ombrel::testing
