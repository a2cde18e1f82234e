// The library's exports and the function table through which the host drives one module object. Every
// entry checks its handle, then runs its body behind the exception barrier.
#include "module/main/ModuleFunctions.h"

#include "module/Base/BaseModule.h"
#include "module/Base/ExceptionGuard.h"
#include "module/Module/CreateModule.h"

#include "messaging/message/Message.h"
#include "messaging/message/MessageBusClient.h"
#include "messaging/message/MessageBusShimImpl.h"

#include "foundation/Logging/Log.h"
#include "foundation/Logging/LoggingParameters.h"

#include <memory>
#include <string>

#define TOVA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const wchar_t* const kSource = L"ModuleFunctions";

std::wstring textOf(const wchar_t* text) {
    return text == nullptr ? std::wstring() : std::wstring(text);
}

bool hasModule(const ModuleHandle* handle) {
    return handle != nullptr && handle->module != nullptr;
}

Ostrel::ModuleProperties makeProperties(std::uint32_t count, const wchar_t* const* keys,
                                        const wchar_t* const* values) {
    Ostrel::ModuleProperties properties;
    if (keys == nullptr || values == nullptr)
        return properties;
    for (std::uint32_t i = 0; i < count; ++i)
        properties.emplace(textOf(keys[i]), textOf(values[i])); // a repeated key keeps its first value
    return properties;
}

// The common body of both initialisations once the bus client is made.
ModuleStatus initializeWith(ModuleHandle* handle, const wchar_t* entry, const wchar_t* moduleName,
                            const wchar_t* secondText, std::uint32_t count, const wchar_t* const* keys,
                            const wchar_t* const* values, void* managerContext,
                            Ostrel::ModuleManagerCallback managerCallback, void* busHandle,
                            const Ostrel::HostBusFunctions* busFunctions, bool hostBus) {
    if (auto* base = dynamic_cast<Ostrel::BaseModule*>(handle->module)) {
        Ostrel::ModuleProperties properties = makeProperties(count, keys, values);
        auto manager = std::make_shared<Ostrel::internal::ModuleManagerShim>(managerContext, managerCallback);
        std::shared_ptr<Ostrel::MessageBusClient> bus =
            hostBus ? std::make_shared<Ostrel::MessageBusClient>(
                          std::make_shared<Ostrel::MessageBusShimImpl>(busHandle, busFunctions), nullptr)
                    : std::make_shared<Ostrel::MessageBusClient>();
        ModuleStatus status =
            base->baseInitialize(textOf(moduleName), textOf(secondText), properties, manager, bus);
        if (status != MODULE_STATUS_SUCCESS) {
            TOVA_LOG_AT(ETWLogging::LOG_LEVEL_ERROR, kSource, entry,
                        L"Failed to initialize base module. Error code %lu.", status);
            return status;
        }
    }
    return handle->module->initialize();
}

ModuleStatus NewModule(ModuleHandle** handle, const wchar_t* moduleName) {
    if (handle == nullptr) {
        TOVA_LOG_AS(kSource, ETWLogging::LOG_LEVEL_ERROR, L"Invalid handle address.");
        return MODULE_STATUS_INVALID_PARAMETER;
    }
    if (moduleName != nullptr && moduleName[0] != L'\0')
        ETWLogging::setLoggingParameters(nullptr, moduleName, nullptr, nullptr, 0);
    return Ostrel::callWithExceptionGuard([&]() -> ModuleStatus {
        std::unique_ptr<Ostrel::Module> module(Ostrel::createModule());
        auto created = std::make_unique<ModuleHandle>();
        created->deleter = [](Ostrel::Module* owned) { delete owned; };
        created->module = module.release();
        *handle = created.release();
        return MODULE_STATUS_SUCCESS;
    });
}

ModuleStatus DestroyModule(ModuleHandle* handle) {
    if (handle == nullptr) {
        TOVA_LOG_AS(kSource, ETWLogging::LOG_LEVEL_ERROR, L"Invalid handle.");
        return MODULE_STATUS_INVALID_PARAMETER;
    }
    return Ostrel::callWithExceptionGuard([&]() -> ModuleStatus {
        delete handle;
        return MODULE_STATUS_SUCCESS;
    });
}

ModuleStatus InitializeModule(ModuleHandle* handle, const wchar_t* moduleName, const wchar_t* secondText,
                              std::uint32_t count, const wchar_t* const* keys, const wchar_t* const* values,
                              void* managerContext, Ostrel::ModuleManagerCallback managerCallback) {
    if (!hasModule(handle)) {
        TOVA_LOG_AS(kSource, ETWLogging::LOG_LEVEL_ERROR, L"Invalid handle.");
        return MODULE_STATUS_INVALID_PARAMETER;
    }
    return Ostrel::callWithExceptionGuard([&]() -> ModuleStatus {
        return initializeWith(handle, L"InitializeModule", moduleName, secondText, count, keys, values,
                              managerContext, managerCallback, nullptr, nullptr, false);
    });
}

ModuleStatus InitializeModuleV2(ModuleHandle* handle, const wchar_t* moduleName, const wchar_t* secondText,
                                std::uint32_t count, const wchar_t* const* keys, const wchar_t* const* values,
                                void* managerContext, Ostrel::ModuleManagerCallback managerCallback,
                                void* busHandle, const Ostrel::HostBusFunctions* busFunctions) {
    if (!hasModule(handle)) {
        TOVA_LOG_AS(kSource, ETWLogging::LOG_LEVEL_ERROR, L"Invalid handle.");
        return MODULE_STATUS_INVALID_PARAMETER;
    }
    return Ostrel::callWithExceptionGuard([&]() -> ModuleStatus {
        return initializeWith(handle, L"InitializeModuleV2", moduleName, secondText, count, keys, values,
                              managerContext, managerCallback, busHandle, busFunctions, true);
    });
}

ModuleStatus StartModule(ModuleHandle* handle) {
    if (!hasModule(handle)) {
        TOVA_LOG_AS(kSource, ETWLogging::LOG_LEVEL_ERROR, L"Invalid handle.");
        return MODULE_STATUS_INVALID_PARAMETER;
    }
    return Ostrel::callWithExceptionGuard([&] { return handle->module->start(); });
}

ModuleStatus StopModule(ModuleHandle* handle) {
    if (!hasModule(handle)) {
        TOVA_LOG_AS(kSource, ETWLogging::LOG_LEVEL_ERROR, L"Invalid handle.");
        return MODULE_STATUS_INVALID_PARAMETER;
    }
    return Ostrel::callWithExceptionGuard([&] { return handle->module->stop(); });
}

ModuleStatus UninitializeModule(ModuleHandle* handle) {
    if (!hasModule(handle)) {
        TOVA_LOG_AS(kSource, ETWLogging::LOG_LEVEL_ERROR, L"Invalid handle.");
        return MODULE_STATUS_INVALID_PARAMETER;
    }
    return Ostrel::callWithExceptionGuard([&] { return handle->module->uninitialize(); });
}

ModuleStatus DirectMessage(ModuleHandle* handle, const Ostrel::MessageHeader* header, const wchar_t* name,
                           const wchar_t* source, const wchar_t* data) {
    if (!hasModule(handle)) {
        TOVA_LOG_AS(kSource, ETWLogging::LOG_LEVEL_ERROR, L"Invalid handle.");
        return MODULE_STATUS_INVALID_PARAMETER;
    }
    return Ostrel::callWithExceptionGuard([&]() -> ModuleStatus {
        std::shared_ptr<Ostrel::Message> message =
            Ostrel::Message::create(textOf(name), textOf(source), textOf(data));
        if (!message)
            return MODULE_STATUS_UNSUCCESSFUL;
        if (header != nullptr) // without one the message keeps its new header
            message->getHeader()->assign(header);
        if (auto* base = dynamic_cast<Ostrel::BaseModule*>(handle->module))
            return base->directMessage(message);
        return MODULE_STATUS_SUCCESS;
    });
}

const ModuleFunctions kModuleFunctions = {
    &NewModule,  &DestroyModule,      &InitializeModule, &StartModule,
    &StopModule, &UninitializeModule, &DirectMessage,    &InitializeModuleV2,
};

} // namespace

TOVA_EXPORT const ModuleFunctions* CreateObject(std::uint32_t) {
    return &kModuleFunctions;
}

TOVA_EXPORT std::uint32_t GetVersionNum() {
    return kModuleInterfaceVersion;
}

TOVA_EXPORT const char* GetVersionStr() {
    return "2.1.0";
}

TOVA_EXPORT void ReleaseObject(void*) {}
