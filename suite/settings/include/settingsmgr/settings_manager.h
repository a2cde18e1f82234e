// The settings manager as the module host runs it (and as "SettingsManager.exe" runs it alone): a handle
// on the machine's bus from the bus client's table, the property store in the machine root, and the
// service on that handle.
//
//     ombrel::Broker broker;                                  // the host's broker must serve first
//     auto settings = settingsmgr::SettingsManager::start();  // answers requests from now on
//     ...
//     settings.reset();                                       // before the broker stops
#pragma once

#include <filesystem>
#include <memory>

namespace settingsmgr {

class SettingsManager {
public:
    // Throws std::runtime_error when the bus cannot be reached or the database cannot be opened.
    static std::unique_ptr<SettingsManager> start(const std::filesystem::path& databaseFile = {});
    ~SettingsManager();
    SettingsManager(const SettingsManager&) = delete;
    SettingsManager& operator=(const SettingsManager&) = delete;

private:
    struct Parts;
    explicit SettingsManager(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> m_parts;
};

} // namespace settingsmgr
