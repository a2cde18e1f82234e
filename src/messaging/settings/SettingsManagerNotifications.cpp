// The notification operations: subscriptions to the settings manager's change messages and their
// deliveries. A subscription's handler holds copies of the caller's callback (and property name), never
// the client, so it may outlive the client's own use of the bus.
#include "foundation/Logging/Log.h"
#include "messaging/json/JSONFormatter.h"
#include "messaging/settings/SettingsManagerClient.h"
#include "messaging/settings/SettingsManagerClientImpl.h"
#include "messaging/settings/SettingsMessageKeys.h"

#include <string>
#include <utility>

namespace Ostrel {

namespace {

// "^" + the notification's fixed part + the prefix as given (not escaped: it is part of the expression)
// + ".*".
std::wstring prefixPattern(const std::wstring& notifyPrefix, const std::wstring& prefix) {
    return L"^" + notifyPrefix + prefix + L".*";
}

PropertyNameFilter anyName() {
    return [](const std::wstring&) { return true; };
}

PropertyNameFilter exactName(std::wstring expected) {
    return [expected = std::move(expected)](const std::wstring& name) { return name == expected; };
}

} // namespace

bool SettingsManagerClient::subscribePropertySet(PropertyNameCallback callback, const std::wstring& name) {
    MessageHandler handler = [callback = std::move(callback), name](std::shared_ptr<Message> message) {
        return onPropertyNotify(std::move(message), callback, exactName(name));
    };
    return m_impl->bus->subscribeNoAlias(SettingsMessageKeys::propertySetNotification, std::move(handler)) ==
           MODULE_STATUS_SUCCESS;
}

bool SettingsManagerClient::subscribeAnyPropertySet(PropertyNameCallback callback) {
    MessageHandler handler = [callback = std::move(callback)](std::shared_ptr<Message> message) {
        return onPropertyNotify(std::move(message), callback, anyName());
    };
    return m_impl->bus->subscribeNoAlias(SettingsMessageKeys::propertySetNotification, std::move(handler)) ==
           MODULE_STATUS_SUCCESS;
}

bool SettingsManagerClient::subscribePropertyRemoved(PropertyNameCallback callback,
                                                     const std::wstring& name) {
    MessageHandler handler = [callback = std::move(callback), name](std::shared_ptr<Message> message) {
        return onPropertyNotify(std::move(message), callback, exactName(name));
    };
    return m_impl->bus->subscribeNoAlias(SettingsMessageKeys::propertyRemovedNotification,
                                         std::move(handler)) == MODULE_STATUS_SUCCESS;
}

bool SettingsManagerClient::subscribeAnyPropertyRemoved(PropertyNameCallback callback) {
    MessageHandler handler = [callback = std::move(callback)](std::shared_ptr<Message> message) {
        return onPropertyNotify(std::move(message), callback, anyName());
    };
    return m_impl->bus->subscribeNoAlias(SettingsMessageKeys::propertyRemovedNotification,
                                         std::move(handler)) == MODULE_STATUS_SUCCESS;
}

bool SettingsManagerClient::subscribePropertiesSetByPrefix(PropertyValueCallback callback,
                                                           const std::wstring& prefix) {
    if (prefix.empty())
        return true;
    MessageHandler handler = [callback = std::move(callback)](std::shared_ptr<Message> message) {
        return onPropertyNotifySet(std::move(message), callback);
    };
    return m_impl->bus->subscribeFilterNoAlias(prefixPattern(SettingsMessageKeys::notifySetPrefix, prefix),
                                               std::move(handler)) == MODULE_STATUS_SUCCESS;
}

bool SettingsManagerClient::unsubscribePropertiesSetByPrefix(const std::wstring& prefix) {
    if (prefix.empty())
        return true;
    return m_impl->bus->unsubscribe(prefixPattern(SettingsMessageKeys::notifySetPrefix, prefix)) ==
           MODULE_STATUS_SUCCESS;
}

bool SettingsManagerClient::subscribePropertiesRemovedByPrefix(PropertyNameCallback callback,
                                                               const std::wstring& prefix) {
    if (prefix.empty())
        return true;
    MessageHandler handler = [callback = std::move(callback)](std::shared_ptr<Message> message) {
        return onPropertyNotifyDelete(std::move(message), callback);
    };
    return m_impl->bus->subscribeFilterNoAlias(prefixPattern(SettingsMessageKeys::notifyDeletePrefix, prefix),
                                               std::move(handler)) == MODULE_STATUS_SUCCESS;
}

bool SettingsManagerClient::unsubscribePropertiesRemovedByPrefix(const std::wstring& prefix) {
    if (prefix.empty())
        return true;
    return m_impl->bus->unsubscribe(prefixPattern(SettingsMessageKeys::notifyDeletePrefix, prefix)) ==
           MODULE_STATUS_SUCCESS;
}

namespace {

// The data of a notification and its "name"; a failure is logged under the handler that reads it.
bool readNotifiedName(const std::shared_ptr<Message>& message, JSONFormatter& data, std::wstring& name,
                      const wchar_t* function) {
    if (!message || !data.parse(message->getData())) {
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_WARNING, settingsLogSource, function,
                    L"Failed to parse setting property data.");
        return false;
    }
    if (!data.getString(SettingsMessageKeys::name, name)) {
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_WARNING, settingsLogSource, function,
                    L"Failed to read setting property name.");
        return false;
    }
    return true;
}

} // namespace

ModuleStatus SettingsManagerClient::onPropertyNotify(std::shared_ptr<Message> message,
                                                     PropertyNameCallback callback,
                                                     PropertyNameFilter filter) {
    if (!callback)
        return MODULE_STATUS_SUCCESS;
    JSONFormatter data;
    std::wstring name;
    if (!readNotifiedName(message, data, name, L"Ostrel::SettingsManagerClient::onPropertyNotify"))
        return MODULE_STATUS_DATA_ERROR;
    if (filter && filter(name))
        callback(name);
    return MODULE_STATUS_SUCCESS;
}

ModuleStatus SettingsManagerClient::onPropertyNotifySet(std::shared_ptr<Message> message,
                                                        PropertyValueCallback callback) {
    if (!callback)
        return MODULE_STATUS_SUCCESS;
    JSONFormatter data;
    std::wstring name;
    if (!readNotifiedName(message, data, name, L"Ostrel::SettingsManagerClient::onPropertyNotifySet"))
        return MODULE_STATUS_DATA_ERROR;
    std::wstring value;
    if (!data.getString(SettingsMessageKeys::value, value)) {
        TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_WARNING,
                    L"Failed to read setting value.");
        return MODULE_STATUS_DATA_ERROR;
    }
    callback(name, value);
    return MODULE_STATUS_SUCCESS;
}

ModuleStatus SettingsManagerClient::onPropertyNotifyDelete(std::shared_ptr<Message> message,
                                                           PropertyNameCallback callback) {
    if (!callback)
        return MODULE_STATUS_SUCCESS;
    JSONFormatter data;
    std::wstring name;
    if (!readNotifiedName(message, data, name, L"Ostrel::SettingsManagerClient::onPropertyNotifyDelete"))
        return MODULE_STATUS_DATA_ERROR;
    callback(name);
    return MODULE_STATUS_SUCCESS;
}

} // namespace Ostrel
