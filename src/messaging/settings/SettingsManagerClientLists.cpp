// The list and prefix operations: one request for any number of properties.
#include "foundation/Logging/Log.h"
#include "messaging/settings/SettingsManagerClient.h"
#include "messaging/settings/SettingsManagerClientImpl.h"
#include "messaging/settings/SettingsMessageKeys.h"

#include <string>
#include <utility>
#include <vector>

namespace Ostrel {

namespace {

// A request with one element per name: "name", and "isPrefix" true when the names are prefixes.
JSONFormatter listRequest(const PropertyNameList& names, bool arePrefixes) {
    JSONFormatter request;
    for (const std::wstring& name : names) {
        JSONFormatter element;
        element.setString(SettingsMessageKeys::name, name);
        if (arePrefixes)
            element.setBool(SettingsMessageKeys::isPrefix, true);
        request.appendObject(SettingsMessageKeys::properties, element);
    }
    return request;
}

PropertyStatusMap allFalse(const PropertyNameList& names) {
    PropertyStatusMap statuses;
    for (const std::wstring& name : names)
        statuses[name] = false;
    return statuses;
}

} // namespace

PropertyStatusMap SettingsManagerClient::getProperties(const PropertyNameList& names,
                                                       PropertyValueMap& values,
                                                       const std::uint64_t& timeoutMs) {
    PropertyStatusMap statuses = allFalse(names);
    std::shared_ptr<Reply> reply;
    ModuleStatus status = m_impl->sendRequest(SettingsMessageKeys::getPropertiesRequest,
                                              listRequest(names, false), reply, timeoutMs);
    if (status != MODULE_STATUS_SUCCESS) {
        TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_WARNING,
                    L"Failed to make get properties request. Error code: %ls(%lu)",
                    moduleStatusToString(status), status);
        return statuses;
    }
    JSONFormatter replyObject;
    std::vector<JSONFormatter> responses;
    if (!Impl::getSettingPropertyResponseList(reply, replyObject) ||
        !Impl::parseResponseList(replyObject, responses))
        return statuses;

    for (const JSONFormatter& response : responses) {
        std::wstring name;
        if (!response.getString(SettingsMessageKeys::name, name)) {
            TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_WARNING,
                        L"Failed to read settings property response name.");
            continue;
        }
        auto entry = statuses.find(name);
        if (entry == statuses.end()) {
            TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_WARNING,
                        L"Received an unexpected setting property. Name: %ls.", name.c_str());
            continue;
        }
        bool succeeded = false;
        if (response.getBool(SettingsMessageKeys::status, succeeded) && !succeeded)
            continue;
        std::wstring value;
        if (!Impl::getPropertyValue(response, value))
            continue;
        entry->second = true;
        values[name] = std::move(value);
    }
    return statuses;
}

bool SettingsManagerClient::getPropertiesByPrefix(const PropertyNameList& prefixes, PropertyValueMap& values,
                                                  const std::uint64_t& timeoutMs) {
    std::shared_ptr<Reply> reply;
    ModuleStatus status = m_impl->sendRequest(SettingsMessageKeys::getPropertiesRequest,
                                              listRequest(prefixes, true), reply, timeoutMs);
    if (status != MODULE_STATUS_SUCCESS) {
        TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_WARNING,
                    L"Failed to make get properties request. Error code: %ls(%lu)",
                    moduleStatusToString(status), status);
        return false;
    }
    JSONFormatter replyObject;
    std::vector<JSONFormatter> responses;
    if (!Impl::getSettingPropertyResponseList(reply, replyObject) ||
        !Impl::parseResponseList(replyObject, responses))
        return false;

    for (const JSONFormatter& response : responses) {
        std::wstring name;
        if (!response.getString(SettingsMessageKeys::name, name)) {
            TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_WARNING,
                        L"Failed to read settings property response name. Skipping");
            continue;
        }
        std::wstring value;
        if (Impl::getPropertyValue(response, value))
            values[name] = std::move(value);
    }
    return true;
}

bool SettingsManagerClient::getPropertiesBySinglePrefix(const std::wstring& prefix, PropertyValueMap& values,
                                                        const std::uint64_t& timeoutMs) {
    return getPropertiesByPrefix(PropertyNameList{prefix}, values, timeoutMs);
}

PropertyStatusMap SettingsManagerClient::setProperties(const PropertyValueMap& values,
                                                       const std::uint64_t& timeoutMs) {
    return m_impl->setProperties(values, false, timeoutMs);
}

PropertyStatusMap SettingsManagerClient::setVolatileProperties(const PropertyValueMap& values,
                                                               const std::uint64_t& timeoutMs) {
    return m_impl->setProperties(values, true, timeoutMs);
}

PropertyStatusMap SettingsManagerClient::removeProperties(const PropertyNameList& names,
                                                          const std::uint64_t& timeoutMs) {
    PropertyStatusMap statuses = allFalse(names);
    std::shared_ptr<Reply> reply;
    ModuleStatus status = m_impl->sendRequest(SettingsMessageKeys::removePropertiesRequest,
                                              listRequest(names, false), reply, timeoutMs);
    if (status != MODULE_STATUS_SUCCESS) {
        TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_WARNING,
                    L"Failed to make remove properties request. Error code: %ls(%lu)",
                    moduleStatusToString(status), status);
        return statuses;
    }
    JSONFormatter replyObject;
    if (!Impl::getSettingPropertyResponseList(reply, replyObject)) {
        TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_WARNING,
                    L"Failed to parse remove properties response. Error code: %ls(%lu)",
                    moduleStatusToString(status), status);
        return statuses;
    }
    std::vector<JSONFormatter> responses;
    if (!Impl::parseResponseList(replyObject, responses)) {
        TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_ERROR,
                    L"Failed to parse statuses from remove properties response.");
        return statuses;
    }

    for (const JSONFormatter& response : responses) {
        std::wstring name;
        if (!response.getString(SettingsMessageKeys::name, name)) {
            TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_WARNING,
                        L"Failed to read settings property response name.");
            continue;
        }
        auto entry = statuses.find(name);
        if (entry == statuses.end()) {
            TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_WARNING,
                        L"Received unexpected setting property. Name: %ls.", name.c_str());
            continue;
        }
        bool succeeded = false;
        if (!response.getBool(SettingsMessageKeys::status, succeeded)) {
            TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_WARNING,
                        L"Failed to read settings manager response status. Property Name: %ls", name.c_str());
            continue;
        }
        if (!succeeded) {
            TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_WARNING,
                        L"Settings Manager failed to remove property. Property Name: %ls", name.c_str());
            continue;
        }
        entry->second = true;
    }
    return statuses;
}

PropertyStatusMap SettingsManagerClient::removePropertiesByPrefix(const PropertyNameList& prefixes,
                                                                  const std::uint64_t& timeoutMs) {
    PropertyStatusMap statuses = allFalse(prefixes);
    std::shared_ptr<Reply> reply;
    ModuleStatus status = m_impl->sendRequest(SettingsMessageKeys::removePropertiesRequest,
                                              listRequest(prefixes, true), reply, timeoutMs);
    if (status != MODULE_STATUS_SUCCESS) {
        TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_WARNING,
                    L"Failed to make remove properties by prefix request. Error code: %ls(%lu)",
                    moduleStatusToString(status), status);
        return statuses;
    }
    JSONFormatter replyObject;
    if (!Impl::getSettingPropertyResponseList(reply, replyObject)) {
        TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_WARNING,
                    L"Failed to parse remove properties response. Error code: %ls(%lu)",
                    moduleStatusToString(status), status);
        return statuses;
    }
    std::vector<JSONFormatter> responses;
    if (!Impl::parseResponseList(replyObject, responses)) {
        TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_ERROR,
                    L"Failed to parse statuses from remove properties response.");
        return statuses;
    }

    // What the reply says of the names under each prefix: how many were removed, and whether any was not.
    struct Outcome {
        bool removedOne = false;
        bool failedOne = false;
    };
    std::vector<Outcome> underPrefix(prefixes.size());
    PropertyStatusMap removed;
    for (const JSONFormatter& response : responses) {
        std::wstring name;
        if (!response.getString(SettingsMessageKeys::name, name)) {
            TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_WARNING,
                        L"Failed to read settings property response name.");
            continue;
        }
        bool succeeded = false;
        bool readable = response.getBool(SettingsMessageKeys::status, succeeded);
        if (!readable) {
            TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_WARNING,
                        L"Failed to read settings manager response status. Property Name: %ls", name.c_str());
        } else if (!succeeded) {
            TOVA_LOG_AS(L"SettingsManagerClient", ETWLogging::LOG_LEVEL_WARNING,
                        L"Settings Manager failed to remove property. Property Name: %ls", name.c_str());
        } else {
            removed[name] = true;
        }
        for (std::size_t i = 0; i < prefixes.size(); ++i) {
            if (name.starts_with(prefixes[i])) {
                if (readable && succeeded)
                    underPrefix[i].removedOne = true;
                else
                    underPrefix[i].failedOne = true;
            }
        }
    }
    for (std::size_t i = 0; i < prefixes.size(); ++i) {
        if (underPrefix[i].removedOne && !underPrefix[i].failedOne)
            statuses[prefixes[i]] = true;
    }
    for (const auto& [name, succeeded] : removed)
        statuses[name] = succeeded;
    return statuses;
}

bool SettingsManagerClient::removePropertiesBySinglePrefix(const std::wstring& prefix,
                                                           const std::uint64_t& timeoutMs) {
    PropertyStatusMap statuses = removePropertiesByPrefix(PropertyNameList{prefix}, timeoutMs);
    auto entry = statuses.find(prefix);
    return entry != statuses.end() && entry->second;
}

} // namespace Ostrel
