#include "settingsmgr/settings_manager.h"

#include "settingsmgr/property_store.h"
#include "settingsmgr/settings_service.h"

#include "messaging/message/HostBusFunctions.h"
#include "messaging/message/MessageBusClient.h"
#include "messaging/message/MessageBusShimImpl.h"
#include "ombrel/host_bus.h"

#include <stdexcept>
#include <utility>

namespace settingsmgr {

// Destroyed in reverse order: the service first, the bus handle last.
struct SettingsManager::Parts {
    const Ostrel::HostBusFunctions* table = nullptr;
    void* handle = nullptr;
    std::shared_ptr<Ostrel::MessageBusClient> bus;
    std::unique_ptr<SettingsService> service;

    ~Parts() {
        service.reset();
        bus.reset();
        if (handle != nullptr)
            table->releaseHandle(handle);
    }
};

std::unique_ptr<SettingsManager> SettingsManager::start(const std::filesystem::path& databaseFile) {
    auto store =
        std::make_shared<PropertyStore>(databaseFile.empty() ? PropertyStore::defaultFile() : databaseFile);
    auto parts = std::make_unique<Parts>();
    // The table that the bus library hands out for interface version 2001000, as a module receives it.
    parts->table =
        static_cast<const Ostrel::HostBusFunctions*>(static_cast<const void*>(ombrel::hostBusFunctions()));
    ModuleStatus status = parts->table->createHandle(&parts->handle);
    if (status != MODULE_STATUS_SUCCESS || parts->handle == nullptr) {
        parts->handle = nullptr;
        throw std::runtime_error("settings manager: the bus broker cannot be reached");
    }
    auto shim = std::make_shared<Ostrel::MessageBusShimImpl>(parts->handle, parts->table);
    parts->bus = std::make_shared<Ostrel::MessageBusClient>(shim, nullptr);
    parts->service = std::make_unique<SettingsService>(parts->bus, std::move(store));
    return std::unique_ptr<SettingsManager>(new SettingsManager(std::move(parts)));
}

SettingsManager::SettingsManager(std::unique_ptr<Parts> parts) : m_parts(std::move(parts)) {}

SettingsManager::~SettingsManager() = default;

} // namespace settingsmgr
