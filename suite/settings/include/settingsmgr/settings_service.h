// The settings manager on a bus: subscribes the six request names, answers each request that wants a reply
// with a reply addressed to its sender, then publishes the change notifications. Publisher of everything it
// sends: "SettingsManager".
#pragma once

#include "settingsmgr/settings_requests.h"

#include "messaging/message/MessageBus.h"

#include <memory>
#include <mutex>

namespace settingsmgr {

class SettingsService {
public:
    // Subscribes on the bus; throws std::runtime_error when the bus refuses a subscription.
    SettingsService(std::shared_ptr<Ostrel::MessageBus> bus, std::shared_ptr<PropertyStore> store);
    // Unsubscribes; no request is handled after it returned.
    ~SettingsService();
    SettingsService(const SettingsService&) = delete;
    SettingsService& operator=(const SettingsService&) = delete;

private:
    ModuleStatus onRequest(const std::shared_ptr<Ostrel::Message>& request);
    void unsubscribeAll();

    std::shared_ptr<Ostrel::MessageBus> m_bus;
    SettingsRequests m_requests;
    std::mutex m_lock; // one request at a time, so notifications follow the order of the changes
};

} // namespace settingsmgr
