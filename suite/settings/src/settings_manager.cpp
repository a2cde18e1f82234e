#include "settingsmgr/settings_manager.h"

#include "settingsmgr/property_store.h"
#include "settingsmgr/settings_service.h"

#include "ombrel/host_bus.h"
#include "ombrel/status_codes.h"

#include <stdexcept>
#include <utility>

namespace settingsmgr {

// Destroyed in reverse order: the service first, the bus handle last.
struct SettingsManager::Parts {
    const ombrel::HostBusFunctions* bus = nullptr;
    void* handle = nullptr;
    std::unique_ptr<SettingsService> service;

    ~Parts() {
        service.reset();
        if (handle != nullptr)
            bus->releaseHandle(handle);
    }
};

std::unique_ptr<SettingsManager> SettingsManager::start(const std::filesystem::path& databaseFile) {
    auto store =
        std::make_shared<PropertyStore>(databaseFile.empty() ? PropertyStore::defaultFile() : databaseFile);
    auto parts = std::make_unique<Parts>();
    // The table that the bus library hands out for interface version 2001000.
    parts->bus = ombrel::hostBusFunctions();
    ombrel::Status status = parts->bus->createHandle(&parts->handle);
    if (status != ombrel::kStatusSuccess || parts->handle == nullptr) {
        parts->handle = nullptr;
        throw std::runtime_error("settings manager: the bus broker cannot be reached");
    }
    parts->service = std::make_unique<SettingsService>(*parts->bus, parts->handle, std::move(store));
    return std::unique_ptr<SettingsManager>(new SettingsManager(std::move(parts)));
}

SettingsManager::SettingsManager(std::unique_ptr<Parts> parts) : m_parts(std::move(parts)) {}

SettingsManager::~SettingsManager() = default;

} // namespace settingsmgr
