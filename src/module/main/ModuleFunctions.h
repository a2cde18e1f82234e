// The module's face to the module host: the function table that CreateObject hands out, the handle of
// one module object, and the library's four exports.
#pragma once

#include "module/Base/Module.h"
#include "module/Base/ModuleManagerShim.h"

#include "messaging/message/HostBusFunctions.h"
#include "messaging/message/MessageHeader.h"

#include "module/status/ModuleStatus.h"

#include <cstdint>
#include <functional>

// The module interface version, "2.1.0" as major x 1,000,000 + minor x 1,000 + patch.
constexpr std::uint32_t kModuleInterfaceVersion = 2001000;

// The opaque handle of one module object: it owns the module, and freeing it destroys the module first.
struct ModuleHandle {
    std::function<void(Ostrel::Module*)> deleter;
    Ostrel::Module* module = nullptr;

    ~ModuleHandle() {
        if (deleter)
            deleter(module);
    }
};

// The entry points, in the order the host indexes them.
struct ModuleFunctions {
    ModuleStatus (*NewModule)(ModuleHandle** handle, const wchar_t* moduleName);
    ModuleStatus (*DestroyModule)(ModuleHandle* handle);
    ModuleStatus (*InitializeModule)(ModuleHandle* handle, const wchar_t* moduleName,
                                     const wchar_t* secondText, std::uint32_t propertyCount,
                                     const wchar_t* const* propertyKeys, const wchar_t* const* propertyValues,
                                     void* managerContext, Ostrel::ModuleManagerCallback managerCallback);
    ModuleStatus (*StartModule)(ModuleHandle* handle);
    ModuleStatus (*StopModule)(ModuleHandle* handle);
    ModuleStatus (*UninitializeModule)(ModuleHandle* handle);
    ModuleStatus (*DirectMessage)(ModuleHandle* handle, const Ostrel::MessageHeader* header,
                                  const wchar_t* name, const wchar_t* source, const wchar_t* data);
    ModuleStatus (*InitializeModuleV2)(ModuleHandle* handle, const wchar_t* moduleName,
                                       const wchar_t* secondText, std::uint32_t propertyCount,
                                       const wchar_t* const* propertyKeys,
                                       const wchar_t* const* propertyValues, void* managerContext,
                                       Ostrel::ModuleManagerCallback managerCallback, void* busHandle,
                                       const Ostrel::HostBusFunctions* busFunctions);
};

// The library's exports, as the host looks them up.
using ModuleCreateObjectFunction = const ModuleFunctions* (*)(std::uint32_t);
using ModuleGetVersionNumFunction = std::uint32_t (*)();
using ModuleGetVersionStrFunction = const char* (*)();
using ModuleReleaseObjectFunction = void (*)(void*);
