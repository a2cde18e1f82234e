// What the settings manager answers to each of its six requests, and which change notifications follow,
// worked out from the request's JSON text and the property store. No bus involved.
//
//   "SETTINGS_MANAGER_GET_PROPERTY"     {"name"}                      -> {"name","status","value"}
//   "SETTINGS_MANAGER_SET_PROPERTY"     {"name","value","volatile"}   -> {"name","status"}
//   "SETTINGS_MANAGER_REMOVE_PROPERTY"  {"name"}                      -> {"name","status"}
//   "SettingsManager.GetProperties.Request"     {"properties":[...]}  -> {"responses":[...]}
//   "SettingsManager.SetProperties.Request"     {"properties":[...]}  -> {"responses":[...]}
//   "SettingsManager.RemoveProperties.Request"  {"properties":[...]}  -> {"responses":[...]}
//
// A missing property gets "status" false (and no "value"). A list element with "isPrefix" true stands for
// every property whose name begins with its "name": a get answers one element per property found; a
// remove answers one element per property removed, or, when none was, one element named as the prefix
// with "status" false.
#pragma once

#include "settingsmgr/property_store.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace settingsmgr {

struct Notification {
    std::wstring name;
    std::wstring data;
};

struct Answer {
    std::wstring replyName; // the request's name + ".Reply"
    std::wstring data;
    std::vector<Notification> notifications; // in the order of the changes
};

class SettingsRequests {
public:
    explicit SettingsRequests(std::shared_ptr<PropertyStore> store);

    // The six request names.
    static const std::vector<std::wstring>& requestNames();

    // The answer to a request; nothing for a name that is not one of the six.
    std::optional<Answer> handle(const std::wstring& requestName, const std::wstring& data);

private:
    std::shared_ptr<PropertyStore> m_store;
};

} // namespace settingsmgr
