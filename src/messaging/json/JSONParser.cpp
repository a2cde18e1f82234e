#include "messaging/json/JSONParser.h"

namespace Ostrel {

bool JSONParser::parse(const std::wstring& text) {
    return parseText(text);
}

std::wstring JSONParser::toString() const {
    return serialize();
}

bool JSONParser::removeMember(const std::wstring& parent, const std::wstring& key) {
    Value* object = findMember(root(), parent);
    return object != nullptr && removeFirstMember(*object, key);
}

bool JSONParser::getString(const std::wstring& key, std::wstring& value) const {
    const Value* member = findMember(root(), key);
    if (member == nullptr || !member->IsString()) {
        return false;
    }
    value = textOf(*member);
    return true;
}

bool JSONParser::getNestedString(const std::wstring& parent, const std::wstring& key,
                                 std::wstring& value) const {
    const Value* member = nullptr;
    if (!getNestedValue(parent, key, member) || !member->IsString()) {
        return false;
    }
    value = textOf(*member);
    return true;
}

bool JSONParser::getNestedInt(const std::wstring& parent, const std::wstring& key,
                              std::int32_t& value) const {
    const Value* member = nullptr;
    if (!getNestedValue(parent, key, member) || !member->IsInt()) {
        return false;
    }
    value = member->GetInt();
    return true;
}

bool JSONParser::getNestedBool(const std::wstring& parent, const std::wstring& key, bool& value) const {
    const Value* member = nullptr;
    if (!getNestedValue(parent, key, member) || !member->IsBool()) {
        return false;
    }
    value = member->GetBool();
    return true;
}

void JSONParser::setString(const std::wstring& key, const std::wstring& value) {
    Value name = makeText(key);
    Value text = makeText(value);
    Value& object = objectRoot();
    removeFirstMember(object, key);
    appendMember(object, name, text);
}

void JSONParser::setNestedString(const std::wstring& parent, const std::wstring& key,
                                 const std::wstring& value) {
    Value text = makeText(value);
    setNestedValue(parent, key, text);
}

void JSONParser::setNestedBool(const std::wstring& parent, const std::wstring& key, bool value) {
    Value flag(value);
    setNestedValue(parent, key, flag);
}

void JSONParser::setNestedInt(const std::wstring& parent, const std::wstring& key, std::int32_t value) {
    Value number(value);
    setNestedValue(parent, key, number);
}

void JSONParser::addObject(const std::wstring& key, const JSONParser& other) {
    Value name = makeText(key);
    Value copy = copyOf(other.root());
    appendMember(objectRoot(), name, copy);
}

bool JSONParser::getMemberTexts(const std::wstring& key,
                                std::unordered_map<std::wstring, std::wstring>& texts) const {
    const Value* object = findMember(root(), key);
    if (object == nullptr || !object->IsObject()) {
        return false;
    }
    for (const auto& member : object->GetObject()) {
        const Value& value = member.value;
        if (value.IsString()) {
            texts[textOf(member.name)] = textOf(value);
        } else if (value.IsBool()) {
            texts[textOf(member.name)] = value.GetBool() ? L"1" : L"0";
        } else if (value.IsInt()) {
            texts[textOf(member.name)] = std::to_wstring(value.GetInt());
        }
    }
    return true;
}

bool JSONParser::getObjectArray(const std::wstring& key, std::vector<JSONParser>& out) const {
    return readObjectArray(key, out);
}

bool JSONParser::getNestedValue(const std::wstring& parent, const std::wstring& key,
                                const Value*& value) const {
    const Value* object = findMember(root(), parent);
    if (object == nullptr) {
        return false;
    }
    value = findMember(*object, key);
    return value != nullptr;
}

void JSONParser::setNestedValue(const std::wstring& parent, const std::wstring& key, Value& value) {
    Value& object = objectRoot();
    Value* member = findMember(object, parent);
    if (member == nullptr) {
        Value name = makeText(parent);
        Value empty(rapidjson::kObjectType);
        appendMember(object, name, empty);
        member = &(object.MemberEnd() - 1)->value;
    }
    if (!member->IsObject()) {
        return;
    }
    Value name = makeText(key);
    removeFirstMember(*member, key);
    appendMember(*member, name, value);
}

} // namespace Ostrel
