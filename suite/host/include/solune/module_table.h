// The module host's view of a module library: its four exports and the eight-entry function table that
// CreateObject hands out, in the order the host indexes it. Handles are opaque to the host.
#pragma once

#include "ombrel/host_bus.h"
#include "ombrel/status_codes.h"

#include <cstdint>

namespace solune {

// The module-manager callback the host offers a module: (context, request, input, output).
using ModuleManagerCallback = ombrel::Status (*)(void* context, std::uint32_t request, void* input,
                                                 void* output);

struct ModuleHandle; // opaque: made by NewModule, freed by DestroyModule

extern "C" {

struct ModuleFunctionTable {
    ombrel::Status (*NewModule)(ModuleHandle** handle, const wchar_t* moduleName);
    ombrel::Status (*DestroyModule)(ModuleHandle* handle);
    ombrel::Status (*InitializeModule)(ModuleHandle* handle, const wchar_t* moduleName,
                                       const wchar_t* secondText, std::uint32_t propertyCount,
                                       const wchar_t* const* propertyKeys,
                                       const wchar_t* const* propertyValues, void* managerContext,
                                       ModuleManagerCallback managerCallback);
    ombrel::Status (*StartModule)(ModuleHandle* handle);
    ombrel::Status (*StopModule)(ModuleHandle* handle);
    ombrel::Status (*UninitializeModule)(ModuleHandle* handle);
    ombrel::Status (*DirectMessage)(ModuleHandle* handle, const ombrel::MessageHeader* header,
                                    const wchar_t* name, const wchar_t* source, const wchar_t* data);
    ombrel::Status (*InitializeModuleV2)(ModuleHandle* handle, const wchar_t* moduleName,
                                         const wchar_t* secondText, std::uint32_t propertyCount,
                                         const wchar_t* const* propertyKeys,
                                         const wchar_t* const* propertyValues, void* managerContext,
                                         ModuleManagerCallback managerCallback, void* busHandle,
                                         const ombrel::HostBusFunctions* busFunctions);
};

} // extern "C"

static_assert(sizeof(ModuleFunctionTable) == 8 * sizeof(void*));

// The exports, looked up by name.
using ModuleCreateObject = const ModuleFunctionTable* (*)(std::uint32_t interfaceVersion);
using ModuleGetVersionNum = std::uint32_t (*)();
using ModuleGetVersionStr = const char* (*)();
using ModuleReleaseObject = void (*)(void* object);

// The module interface version the host asks for.
inline constexpr std::uint32_t kModuleInterfaceVersion = 2001000;

} // namespace solune
