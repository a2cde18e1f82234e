#include "settingsmgr/settings_requests.h"

#include "messaging/json/JSONFormatter.h"

#include <exception>
#include <functional>
#include <utility>

namespace settingsmgr {

using Ostrel::JSONFormatter;

namespace {

const std::wstring kGetProperty = L"SETTINGS_MANAGER_GET_PROPERTY";
const std::wstring kSetProperty = L"SETTINGS_MANAGER_SET_PROPERTY";
const std::wstring kRemoveProperty = L"SETTINGS_MANAGER_REMOVE_PROPERTY";
const std::wstring kGetProperties = L"SettingsManager.GetProperties.Request";
const std::wstring kSetProperties = L"SettingsManager.SetProperties.Request";
const std::wstring kRemoveProperties = L"SettingsManager.RemoveProperties.Request";

// The four change notifications of one set or one removal.
void notifySet(std::vector<Notification>& out, const std::wstring& name, const std::wstring& value) {
    JSONFormatter nameOnly;
    nameOnly.setString(L"name", name);
    JSONFormatter withValue;
    withValue.setString(L"name", name);
    withValue.setString(L"value", value);
    out.push_back({L"SETTINGS_MANAGER_PROPERTY_SET", nameOnly.toString()});
    out.push_back({L"SettingsManager.Notify.Set." + name, withValue.toString()});
}

void notifyRemoved(std::vector<Notification>& out, const std::wstring& name) {
    JSONFormatter nameOnly;
    nameOnly.setString(L"name", name);
    out.push_back({L"SETTINGS_MANAGER_PROPERTY_REMOVED", nameOnly.toString()});
    out.push_back({L"SettingsManager.Notify.Delete." + name, nameOnly.toString()});
}

JSONFormatter element(const std::wstring& name, bool status) {
    JSONFormatter out;
    out.setString(L"name", name);
    out.setBool(L"status", status);
    return out;
}

JSONFormatter element(const std::wstring& name, const std::wstring& value) {
    JSONFormatter out = element(name, true);
    out.setString(L"value", value);
    return out;
}

// Runs a store operation; a database failure reads as a failed operation.
bool guarded(const std::function<bool()>& operation) {
    try {
        return operation();
    } catch (const std::exception&) {
        return false;
    }
}

// One property, in the forms of the single requests and of the list elements.
JSONFormatter getOne(PropertyStore& store, const JSONFormatter& request) {
    std::wstring name;
    request.getString(L"name", name);
    std::optional<std::wstring> value;
    guarded([&] {
        value = store.get(name);
        return true;
    });
    return value ? element(name, *value) : element(name, false);
}

JSONFormatter setOne(PropertyStore& store, const JSONFormatter& request,
                     std::vector<Notification>& notifications) {
    std::wstring name, value;
    bool isVolatile = false;
    bool readable = request.getString(L"name", name) && request.getString(L"value", value);
    request.getBool(L"volatile", isVolatile);
    bool done = readable && guarded([&] {
                    store.set(name, value, isVolatile);
                    return true;
                });
    if (done)
        notifySet(notifications, name, value);
    return element(name, done);
}

JSONFormatter removeOne(PropertyStore& store, const JSONFormatter& request,
                        std::vector<Notification>& notifications) {
    std::wstring name;
    bool readable = request.getString(L"name", name);
    bool done = readable && guarded([&] { return store.remove(name); });
    if (done)
        notifyRemoved(notifications, name);
    return element(name, done);
}

bool isPrefix(const JSONFormatter& request) {
    bool flag = false;
    return request.getBool(L"isPrefix", flag) && flag;
}

std::wstring prefixOf(const JSONFormatter& request) {
    std::wstring prefix;
    request.getString(L"name", prefix);
    return prefix;
}

// The elements of "properties" (an unreadable list has none).
std::vector<JSONFormatter> elementsOf(const JSONFormatter& request) {
    std::vector<JSONFormatter> elements;
    if (!request.getObjectArray(L"properties", elements))
        elements.clear();
    return elements;
}

} // namespace

SettingsRequests::SettingsRequests(std::shared_ptr<PropertyStore> store) : m_store(std::move(store)) {}

const std::vector<std::wstring>& SettingsRequests::requestNames() {
    static const std::vector<std::wstring> names = {kGetProperty,   kSetProperty,   kRemoveProperty,
                                                    kGetProperties, kSetProperties, kRemoveProperties};
    return names;
}

std::optional<Answer> SettingsRequests::handle(const std::wstring& requestName, const std::wstring& data) {
    JSONFormatter request;
    request.parse(data); // unparsable text reads as the empty object
    Answer answer;
    answer.replyName = requestName + L".Reply";
    PropertyStore& store = *m_store;

    if (requestName == kGetProperty) {
        answer.data = getOne(store, request).toString();
    } else if (requestName == kSetProperty) {
        answer.data = setOne(store, request, answer.notifications).toString();
    } else if (requestName == kRemoveProperty) {
        answer.data = removeOne(store, request, answer.notifications).toString();
    } else if (requestName == kGetProperties || requestName == kSetProperties ||
               requestName == kRemoveProperties) {
        JSONFormatter reply;
        std::vector<JSONFormatter> responses;
        for (const JSONFormatter& item : elementsOf(request)) {
            if (requestName == kSetProperties) {
                responses.push_back(setOne(store, item, answer.notifications));
            } else if (!isPrefix(item)) {
                responses.push_back(requestName == kGetProperties
                                        ? getOne(store, item)
                                        : removeOne(store, item, answer.notifications));
            } else if (requestName == kGetProperties) {
                std::vector<PropertyStore::Entry> found;
                guarded([&] {
                    found = store.getByPrefix(prefixOf(item));
                    return true;
                });
                for (const auto& [name, value] : found)
                    responses.push_back(element(name, value));
            } else {
                std::vector<std::wstring> removed;
                guarded([&] {
                    removed = store.removeByPrefix(prefixOf(item));
                    return true;
                });
                for (const std::wstring& name : removed) {
                    responses.push_back(element(name, true));
                    notifyRemoved(answer.notifications, name);
                }
                if (removed.empty())
                    responses.push_back(element(prefixOf(item), false));
            }
        }
        reply.setObjectArray(L"responses", responses);
        answer.data = reply.toString();
    } else {
        return std::nullopt;
    }
    return answer;
}

} // namespace settingsmgr
