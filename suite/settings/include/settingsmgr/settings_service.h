// The settings manager on a bus handle: subscribes the six request names, answers each request that wants
// a reply with a reply addressed to its sender, then publishes the change notifications. Publisher of
// everything it sends: "SettingsManager".
#pragma once

#include "settingsmgr/settings_requests.h"

#include "ombrel/host_bus.h"
#include "ombrel/status_codes.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace settingsmgr {

class SettingsService {
public:
    // Subscribes on the handle of the bus table (both must outlive the service); throws
    // std::runtime_error when the bus refuses a subscription.
    SettingsService(const ombrel::HostBusFunctions& bus, void* handle, std::shared_ptr<PropertyStore> store);
    // Unsubscribes; no request is handled after it returned.
    ~SettingsService();
    SettingsService(const SettingsService&) = delete;
    SettingsService& operator=(const SettingsService&) = delete;

private:
    static ombrel::Status onMessage(void* context, const ombrel::MessageHeader* header, const char16_t* name,
                                    const char16_t* publisher, const char16_t* data);
    ombrel::Status onRequest(const ombrel::MessageHeader* header, const char16_t* name, const char16_t* data);
    ombrel::Status publish(ombrel::MessageHeader header, const std::wstring& name, const std::wstring& data);
    void publishReply(const ombrel::MessageHeader& request, const std::wstring& name,
                      const std::wstring& data);
    void unsubscribeAll();

    const ombrel::HostBusFunctions& m_bus;
    void* m_handle;
    SettingsRequests m_requests;
    std::vector<std::uint32_t> m_subscriptions;
    std::mutex m_lock; // one request at a time, so notifications follow the order of the changes
};

} // namespace settingsmgr
