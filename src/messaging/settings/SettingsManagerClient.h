// The system's client of the settings manager: every operation is one request on the bus whose data is
// JSON text, one wait for the reply within the caller's time-out (plus the reply's margin of 1000 ms), and
// the checks of the reply. The notification operations subscribe to the manager's change messages. The
// client keeps no state besides its bus, so any thread may call any operation at any time.
#pragma once

#include "messaging/message/Message.h"
#include "messaging/message/MessageBus.h"
#include "messaging/settings/SettingsManager.h"

#include "module/status/ModuleStatus.h"

#include <memory>

namespace Ostrel {

class SettingsManagerClient : public SettingsManager {
public:
    // An empty bus is replaced by a new MessageBusClient of its own (which loads the host's bus library);
    // its ModuleException leaves the constructor.
    explicit SettingsManagerClient(std::shared_ptr<MessageBus> bus);
    SettingsManagerClient(const SettingsManagerClient&) = delete;
    SettingsManagerClient& operator=(const SettingsManagerClient&) = delete;
    ~SettingsManagerClient() override;

    bool setPropertyDouble(const std::wstring& name, double value, const std::uint64_t& timeoutMs) override;
    bool setPropertyULong(const std::wstring& name, std::uint32_t value,
                          const std::uint64_t& timeoutMs) override;
    bool setPropertyUInt64(const std::wstring& name, std::uint64_t value,
                           const std::uint64_t& timeoutMs) override;
    bool setPropertyUInt(const std::wstring& name, std::uint32_t value,
                         const std::uint64_t& timeoutMs) override;
    bool setPropertyInt64(const std::wstring& name, std::int64_t value,
                          const std::uint64_t& timeoutMs) override;
    bool setPropertyInt(const std::wstring& name, std::int32_t value,
                        const std::uint64_t& timeoutMs) override;
    bool setPropertyBool(const std::wstring& name, bool value, const std::uint64_t& timeoutMs) override;
    bool setPropertyCstr(const std::wstring& name, const wchar_t* value,
                         const std::uint64_t& timeoutMs) override;
    bool setProperty(const std::wstring& name, const std::wstring& value,
                     const std::uint64_t& timeoutMs) override;
    PropertyStatusMap setProperties(const PropertyValueMap& values, const std::uint64_t& timeoutMs) override;

    bool setVolatilePropertyDouble(const std::wstring& name, double value,
                                   const std::uint64_t& timeoutMs) override;
    bool setVolatilePropertyULong(const std::wstring& name, std::uint32_t value,
                                  const std::uint64_t& timeoutMs) override;
    bool setVolatilePropertyUInt64(const std::wstring& name, std::uint64_t value,
                                   const std::uint64_t& timeoutMs) override;
    bool setVolatilePropertyUInt(const std::wstring& name, std::uint32_t value,
                                 const std::uint64_t& timeoutMs) override;
    bool setVolatilePropertyInt64(const std::wstring& name, std::int64_t value,
                                  const std::uint64_t& timeoutMs) override;
    bool setVolatilePropertyInt(const std::wstring& name, std::int32_t value,
                                const std::uint64_t& timeoutMs) override;
    bool setVolatilePropertyBool(const std::wstring& name, bool value,
                                 const std::uint64_t& timeoutMs) override;
    bool setVolatilePropertyCstr(const std::wstring& name, const wchar_t* value,
                                 const std::uint64_t& timeoutMs) override;
    bool setVolatileProperty(const std::wstring& name, const std::wstring& value,
                             const std::uint64_t& timeoutMs) override;
    PropertyStatusMap setVolatileProperties(const PropertyValueMap& values,
                                            const std::uint64_t& timeoutMs) override;

    bool getPropertyDouble(const std::wstring& name, double& value, const std::uint64_t& timeoutMs) override;
    bool getPropertyULong(const std::wstring& name, std::uint32_t& value,
                          const std::uint64_t& timeoutMs) override;
    bool getPropertyUInt64(const std::wstring& name, std::uint64_t& value,
                           const std::uint64_t& timeoutMs) override;
    bool getPropertyUInt(const std::wstring& name, std::uint32_t& value,
                         const std::uint64_t& timeoutMs) override;
    bool getPropertyInt64(const std::wstring& name, std::int64_t& value,
                          const std::uint64_t& timeoutMs) override;
    bool getPropertyInt(const std::wstring& name, std::int32_t& value,
                        const std::uint64_t& timeoutMs) override;
    bool getPropertyBool(const std::wstring& name, bool& value, const std::uint64_t& timeoutMs) override;
    bool getProperty(const std::wstring& name, std::wstring& value, const std::uint64_t& timeoutMs) override;
    PropertyStatusMap getProperties(const PropertyNameList& names, PropertyValueMap& values,
                                    const std::uint64_t& timeoutMs) override;
    bool getPropertiesByPrefix(const PropertyNameList& prefixes, PropertyValueMap& values,
                               const std::uint64_t& timeoutMs) override;
    bool getPropertiesBySinglePrefix(const std::wstring& prefix, PropertyValueMap& values,
                                     const std::uint64_t& timeoutMs) override;

    bool removeProperty(const std::wstring& name, const std::uint64_t& timeoutMs) override;
    PropertyStatusMap removeProperties(const PropertyNameList& names,
                                       const std::uint64_t& timeoutMs) override;
    // Besides the entries of the names that the reply reports removed, each prefix's entry is true when
    // the reply shows its removal succeeded: an element named as the prefix reports true, or the elements
    // under the prefix that the reply holds (at least one) all report true.
    PropertyStatusMap removePropertiesByPrefix(const PropertyNameList& prefixes,
                                               const std::uint64_t& timeoutMs) override;
    bool removePropertiesBySinglePrefix(const std::wstring& prefix, const std::uint64_t& timeoutMs) override;

    bool subscribePropertySet(PropertyNameCallback callback, const std::wstring& name) override;
    bool subscribeAnyPropertySet(PropertyNameCallback callback) override;
    bool subscribePropertiesSetByPrefix(PropertyValueCallback callback, const std::wstring& prefix) override;
    bool unsubscribePropertiesSetByPrefix(const std::wstring& prefix) override;
    bool subscribePropertiesRemovedByPrefix(PropertyNameCallback callback,
                                            const std::wstring& prefix) override;
    bool unsubscribePropertiesRemovedByPrefix(const std::wstring& prefix) override;
    bool subscribePropertyRemoved(PropertyNameCallback callback, const std::wstring& name) override;
    bool subscribeAnyPropertyRemoved(PropertyNameCallback callback) override;

    // The deliveries of the notification subscriptions (run on the bus's delivery threads).
    static ModuleStatus onPropertyNotify(std::shared_ptr<Message> message, PropertyNameCallback callback,
                                         PropertyNameFilter filter);
    static ModuleStatus onPropertyNotifySet(std::shared_ptr<Message> message, PropertyValueCallback callback);
    static ModuleStatus onPropertyNotifyDelete(std::shared_ptr<Message> message,
                                               PropertyNameCallback callback);

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace Ostrel
