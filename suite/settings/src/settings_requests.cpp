#include "settingsmgr/settings_requests.h"

#include "settings_json.h"

#include <exception>
#include <functional>
#include <utility>

namespace settingsmgr {

namespace {

const std::wstring kGetProperty = L"SETTINGS_MANAGER_GET_PROPERTY";
const std::wstring kSetProperty = L"SETTINGS_MANAGER_SET_PROPERTY";
const std::wstring kRemoveProperty = L"SETTINGS_MANAGER_REMOVE_PROPERTY";
const std::wstring kGetProperties = L"SettingsManager.GetProperties.Request";
const std::wstring kSetProperties = L"SettingsManager.SetProperties.Request";
const std::wstring kRemoveProperties = L"SettingsManager.RemoveProperties.Request";

// One answer element: {"name","status"} or {"name","status","value"}.
struct Element {
    Element(std::wstring name, bool status, std::optional<std::wstring> value = std::nullopt)
        : name(std::move(name)), status(status), value(std::move(value)) {}

    std::wstring name;
    bool status;
    std::optional<std::wstring> value;
};

void write(JsonText& out, const Element& element) {
    out.beginObject();
    out.member(L"name", element.name);
    out.member(L"status", element.status);
    if (element.value)
        out.member(L"value", *element.value);
    out.endObject();
}

std::wstring single(const Element& element) {
    JsonText out;
    write(out, element);
    return out.text();
}

std::wstring responses(const std::vector<Element>& elements) {
    JsonText out;
    out.beginObject();
    out.beginArray(L"responses");
    for (const Element& element : elements)
        write(out, element);
    out.endArray();
    out.endObject();
    return out.text();
}

std::wstring nameOnly(const std::wstring& name) {
    JsonText out;
    out.beginObject();
    out.member(L"name", name);
    out.endObject();
    return out.text();
}

// The change notifications of one set or one removal.
void notifySet(std::vector<Notification>& out, const std::wstring& name, const std::wstring& value) {
    JsonText withValue;
    withValue.beginObject();
    withValue.member(L"name", name);
    withValue.member(L"value", value);
    withValue.endObject();
    out.push_back({L"SETTINGS_MANAGER_PROPERTY_SET", nameOnly(name)});
    out.push_back({L"SettingsManager.Notify.Set." + name, withValue.text()});
}

void notifyRemoved(std::vector<Notification>& out, const std::wstring& name) {
    out.push_back({L"SETTINGS_MANAGER_PROPERTY_REMOVED", nameOnly(name)});
    out.push_back({L"SettingsManager.Notify.Delete." + name, nameOnly(name)});
}

// Runs a store operation; a database failure reads as a failed operation.
bool guarded(const std::function<bool()>& operation) {
    try {
        return operation();
    } catch (const std::exception&) {
        return false;
    }
}

std::wstring nameOf(const JsonValue& request) {
    return stringMember(request, L"name").value_or(std::wstring());
}

// One property, in the forms of the single requests and of the list elements.
Element getOne(PropertyStore& store, const JsonValue& request) {
    Element element(nameOf(request), false);
    guarded([&] {
        element.value = store.get(element.name);
        return true;
    });
    element.status = element.value.has_value();
    return element;
}

Element setOne(PropertyStore& store, const JsonValue& request, std::vector<Notification>& notifications) {
    std::optional<std::wstring> name = stringMember(request, L"name");
    std::optional<std::wstring> value = name ? stringMember(request, L"value") : std::nullopt;
    bool isVolatile = isTrue(request, L"volatile");
    bool done = value && guarded([&] {
                    store.set(*name, *value, isVolatile);
                    return true;
                });
    if (done)
        notifySet(notifications, *name, *value);
    return {name.value_or(std::wstring()), done};
}

Element removeOne(PropertyStore& store, const JsonValue& request, std::vector<Notification>& notifications) {
    std::optional<std::wstring> name = stringMember(request, L"name");
    bool done = name && guarded([&] { return store.remove(*name); });
    if (done)
        notifyRemoved(notifications, *name);
    return {name.value_or(std::wstring()), done};
}

void getByPrefix(PropertyStore& store, const std::wstring& prefix, std::vector<Element>& out) {
    std::vector<PropertyStore::Entry> found;
    guarded([&] {
        found = store.getByPrefix(prefix);
        return true;
    });
    for (auto& [name, value] : found)
        out.emplace_back(std::move(name), true, std::move(value));
}

void removeByPrefix(PropertyStore& store, const std::wstring& prefix, std::vector<Element>& out,
                    std::vector<Notification>& notifications) {
    std::vector<std::wstring> removed;
    guarded([&] {
        removed = store.removeByPrefix(prefix);
        return true;
    });
    for (const std::wstring& name : removed) {
        out.emplace_back(name, true);
        notifyRemoved(notifications, name);
    }
    if (removed.empty())
        out.emplace_back(prefix, false);
}

} // namespace

SettingsRequests::SettingsRequests(std::shared_ptr<PropertyStore> store) : m_store(std::move(store)) {}

const std::vector<std::wstring>& SettingsRequests::requestNames() {
    static const std::vector<std::wstring> names = {kGetProperty,   kSetProperty,   kRemoveProperty,
                                                    kGetProperties, kSetProperties, kRemoveProperties};
    return names;
}

std::optional<Answer> SettingsRequests::handle(const std::wstring& requestName, const std::wstring& data) {
    bool isList =
        requestName == kGetProperties || requestName == kSetProperties || requestName == kRemoveProperties;
    if (!isList && requestName != kGetProperty && requestName != kSetProperty &&
        requestName != kRemoveProperty)
        return std::nullopt;

    JsonRequest request(data);
    const JsonValue& root = request.root();
    Answer answer;
    answer.replyName = requestName + L".Reply";
    PropertyStore& store = *m_store;

    if (requestName == kGetProperty) {
        answer.data = single(getOne(store, root));
    } else if (requestName == kSetProperty) {
        answer.data = single(setOne(store, root, answer.notifications));
    } else if (requestName == kRemoveProperty) {
        answer.data = single(removeOne(store, root, answer.notifications));
    } else {
        std::vector<Element> elements;
        for (const JsonValue* item : objectElements(root, L"properties")) {
            if (requestName == kSetProperties)
                elements.push_back(setOne(store, *item, answer.notifications));
            else if (!isTrue(*item, L"isPrefix"))
                elements.push_back(requestName == kGetProperties
                                       ? getOne(store, *item)
                                       : removeOne(store, *item, answer.notifications));
            else if (requestName == kGetProperties)
                getByPrefix(store, nameOf(*item), elements);
            else
                removeByPrefix(store, nameOf(*item), elements, answer.notifications);
        }
        answer.data = responses(elements);
    }
    return answer;
}

} // namespace settingsmgr
