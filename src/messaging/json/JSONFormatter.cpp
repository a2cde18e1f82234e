#include "messaging/json/JSONFormatter.h"

#include <cmath>
#include <utility>

namespace Ostrel {

std::unique_ptr<JSONFormatter> JSONFormatter::create() {
    return std::make_unique<JSONFormatter>();
}

bool JSONFormatter::parse(const std::wstring& text) {
    return parseText(text);
}

std::wstring JSONFormatter::toString() const {
    return serialize();
}

bool JSONFormatter::getString(const std::wstring& key, std::wstring& value) const {
    const Value* member = findMember(root(), key);
    if (member == nullptr || !member->IsString()) {
        return false;
    }
    value = fullTextOf(*member);
    return true;
}

bool JSONFormatter::getBool(const std::wstring& key, bool& value) const {
    const Value* member = findMember(root(), key);
    if (member == nullptr || !member->IsBool()) {
        return false;
    }
    value = member->GetBool();
    return true;
}

bool JSONFormatter::getInt(const std::wstring& key, std::int32_t& value) const {
    const Value* member = findMember(root(), key);
    if (member == nullptr || !member->IsInt()) {
        return false;
    }
    value = member->GetInt();
    return true;
}

bool JSONFormatter::getUInt(const std::wstring& key, std::uint32_t& value) const {
    const Value* member = findMember(root(), key);
    if (member == nullptr || !member->IsUint()) {
        return false;
    }
    value = member->GetUint();
    return true;
}

bool JSONFormatter::getInt64(const std::wstring& key, std::int64_t& value) const {
    const Value* member = findMember(root(), key);
    if (member == nullptr || !member->IsInt64()) {
        return false;
    }
    value = member->GetInt64();
    return true;
}

bool JSONFormatter::getUInt64(const std::wstring& key, std::uint64_t& value) const {
    const Value* member = findMember(root(), key);
    if (member == nullptr || !member->IsUint64()) {
        return false;
    }
    value = member->GetUint64();
    return true;
}

bool JSONFormatter::getDouble(const std::wstring& key, double& value) const {
    const Value* member = findMember(root(), key);
    if (member == nullptr || !member->IsDouble()) {
        return false;
    }
    value = member->GetDouble();
    return true;
}

bool JSONFormatter::getStringArray(const std::wstring& key, std::vector<std::wstring>& out) const {
    const Value* array = findMember(root(), key);
    if (array == nullptr) {
        return true;
    }
    if (!array->IsArray()) {
        return false;
    }
    for (const Value& element : array->GetArray()) {
        if (!element.IsString()) {
            return false;
        }
        out.push_back(textOf(element));
    }
    return true;
}

bool JSONFormatter::getObject(const std::wstring& key, JSONFormatter& out) const {
    const Value* member = findMember(root(), key);
    if (member == nullptr || !member->IsObject()) {
        return false;
    }
    // Copied aside first: out may be this formatter, whose member must not be overwritten while read.
    Value copy = out.copyOf(*member);
    out.root() = copy;
    return true;
}

bool JSONFormatter::getObjectArray(const std::wstring& key, std::vector<JSONFormatter>& out) const {
    return readObjectArray(key, out);
}

void JSONFormatter::setString(const std::wstring& key, const std::wstring& value) {
    Value text = makeFullText(value);
    replaceNamedMember(key, text);
}

void JSONFormatter::setBool(const std::wstring& key, bool value) {
    Value flag(value);
    replaceNamedMember(key, flag);
}

void JSONFormatter::setInt(const std::wstring& key, std::int32_t value) {
    Value number(value);
    replaceNamedMember(key, number);
}

void JSONFormatter::setUInt(const std::wstring& key, std::uint32_t value) {
    Value number(value);
    replaceNamedMember(key, number);
}

void JSONFormatter::setInt64(const std::wstring& key, std::int64_t value) {
    Value number(value);
    replaceNamedMember(key, number);
}

void JSONFormatter::setUInt64(const std::wstring& key, std::uint64_t value) {
    Value number(value);
    replaceNamedMember(key, number);
}

bool JSONFormatter::setDouble(const std::wstring& key, double value) {
    // The writer stops at a value JSON cannot hold and leaves the text cut there.
    if (!std::isfinite(value))
        return false;
    Value number(value);
    replaceNamedMember(key, number);
    return true;
}

void JSONFormatter::setStringArray(const std::wstring& key, const std::vector<std::wstring>& values) {
    Value array(rapidjson::kArrayType);
    for (const std::wstring& text : values) {
        Value element = makeText(text);
        array.PushBack(element, allocator());
    }
    replaceNamedMember(key, array);
}

void JSONFormatter::appendString(const std::wstring& key, const std::wstring& value) {
    Value element = makeText(value);
    appendToArray(key, element);
}

void JSONFormatter::setObject(const std::wstring& key, const JSONFormatter& other) {
    Value copy = copyOf(other.root());
    replaceNamedMember(key, copy);
}

void JSONFormatter::setObjectArray(const std::wstring& key, const std::vector<JSONFormatter>& others) {
    Value array(rapidjson::kArrayType);
    for (const JSONFormatter& other : others) {
        Value copy = copyOf(other.root());
        array.PushBack(copy, allocator());
    }
    replaceNamedMember(key, array);
}

void JSONFormatter::appendObject(const std::wstring& key, const JSONFormatter& other) {
    Value copy = copyOf(other.root());
    appendToArray(key, copy);
}

void JSONFormatter::replaceMember(Value& name, Value& value) {
    Value& object = objectRoot();
    auto member = object.FindMember(name);
    // Compared with the const end: two mutable rapidjson iterators compare ambiguously in C++20.
    if (member != std::as_const(object).MemberEnd()) {
        object.RemoveMember(member);
    }
    appendMember(object, name, value);
}

void JSONFormatter::replaceNamedMember(const std::wstring& key, Value& value) {
    Value name = makeText(key);
    replaceMember(name, value);
}

void JSONFormatter::appendToArray(const std::wstring& key, Value& element) {
    Value& object = objectRoot();
    Value* array = findMember(object, key);
    if (array == nullptr) {
        Value name = makeText(key);
        Value empty(rapidjson::kArrayType);
        appendMember(object, name, empty);
        array = &(object.MemberEnd() - 1)->value;
    }
    if (array->IsArray()) {
        array->PushBack(element, allocator());
    }
}

} // namespace Ostrel
