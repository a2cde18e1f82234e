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

// The texts that both remove list forms log.
constexpr const wchar_t* removeNotAccepted =
    L"Failed to parse remove properties response. Error code: %ls(%lu)";
constexpr const wchar_t* removeUnreadable = L"Failed to parse statuses from remove properties response.";
constexpr const wchar_t* removeFailed = L"Settings Manager failed to remove property. Property Name: %ls";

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
    constexpr const wchar_t* function = L"Ostrel::SettingsManagerClient::getProperties";
    PropertyStatusMap statuses = allFalse(names);
    std::vector<JSONFormatter> responses;
    if (!m_impl->requestList(
            SettingsMessageKeys::getPropertiesRequest, listRequest(names, false),
            {.function = function, .refused = L"Failed to make get properties request. Error code: %ls(%lu)"},
            responses, timeoutMs))
        return statuses;
    Impl::collect(responses, {function, L"Received an unexpected setting property. Name: %ls."}, statuses,
                  [&](const std::wstring& name, const JSONFormatter& response) {
                      bool succeeded = false;
                      if (response.getBool(SettingsMessageKeys::status, succeeded) && !succeeded)
                          return false;
                      std::wstring value;
                      if (!Impl::getPropertyValue(response, value))
                          return false;
                      values[name] = std::move(value);
                      return true;
                  });
    return statuses;
}

bool SettingsManagerClient::getPropertiesByPrefix(const PropertyNameList& prefixes, PropertyValueMap& values,
                                                  const std::uint64_t& timeoutMs) {
    std::vector<JSONFormatter> responses;
    if (!m_impl->requestList(SettingsMessageKeys::getPropertiesRequest, listRequest(prefixes, true),
                             {.function = L"Ostrel::SettingsManagerClient::getPropertiesByPrefix",
                              .refused = L"Failed to make get properties request. Error code: %ls(%lu)"},
                             responses, timeoutMs))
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
    constexpr const wchar_t* function = L"Ostrel::SettingsManagerClient::removeProperties";
    PropertyStatusMap statuses = allFalse(names);
    std::vector<JSONFormatter> responses;
    if (!m_impl->requestList(SettingsMessageKeys::removePropertiesRequest, listRequest(names, false),
                             {.function = function,
                              .refused = L"Failed to make remove properties request. Error code: %ls(%lu)",
                              .notAccepted = removeNotAccepted,
                              .unreadable = removeUnreadable},
                             responses, timeoutMs))
        return statuses;
    Impl::collect(responses, {function, L"Received unexpected setting property. Name: %ls."}, statuses,
                  [&](const std::wstring& name, const JSONFormatter& response) {
                      return Impl::elementSucceeded(response, name, function, removeFailed);
                  });
    return statuses;
}

PropertyStatusMap SettingsManagerClient::removePropertiesByPrefix(const PropertyNameList& prefixes,
                                                                  const std::uint64_t& timeoutMs) {
    constexpr const wchar_t* function = L"Ostrel::SettingsManagerClient::removePropertiesByPrefix";
    PropertyStatusMap statuses = allFalse(prefixes);
    std::vector<JSONFormatter> responses;
    if (!m_impl->requestList(
            SettingsMessageKeys::removePropertiesRequest, listRequest(prefixes, true),
            {.function = function,
             .refused = L"Failed to make remove properties by prefix request. Error code: %ls(%lu)",
             .notAccepted = removeNotAccepted,
             .unreadable = removeUnreadable},
            responses, timeoutMs))
        return statuses;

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
        bool succeeded = Impl::elementSucceeded(response, name, function, removeFailed);
        if (succeeded)
            removed[name] = true;
        for (std::size_t i = 0; i < prefixes.size(); ++i) {
            if (name.starts_with(prefixes[i])) {
                if (succeeded)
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
