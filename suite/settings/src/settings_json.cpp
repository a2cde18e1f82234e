#include "settings_json.h"

#include <rapidjson/reader.h>

namespace settingsmgr {

JsonRequest::JsonRequest(const std::wstring& text) {
    // A zero character is never valid JSON text (control characters must be escaped), and the reader would
    // take it for the end of the text.
    if (text.find(L'\0') != std::wstring::npos)
        return;
    auto parse = [&](rapidjson::GenericDocument<JsonEncoding>&) {
        rapidjson::GenericStringStream<JsonEncoding> stream(text.c_str());
        rapidjson::GenericReader<JsonEncoding, JsonEncoding> reader;
        return !reader.Parse<rapidjson::kParseIterativeFlag>(stream, m_document).IsError();
    };
    m_document.Populate(parse);
}

std::optional<std::wstring> stringMember(const JsonValue& object, const wchar_t* key) {
    if (!object.IsObject())
        return std::nullopt;
    auto member = object.FindMember(key);
    if (member == object.MemberEnd() || !member->value.IsString())
        return std::nullopt;
    return std::wstring(member->value.GetString(), member->value.GetStringLength());
}

bool isTrue(const JsonValue& object, const wchar_t* key) {
    if (!object.IsObject())
        return false;
    auto member = object.FindMember(key);
    return member != object.MemberEnd() && member->value.IsTrue();
}

std::vector<const JsonValue*> objectElements(const JsonValue& object, const wchar_t* key) {
    std::vector<const JsonValue*> elements;
    if (!object.IsObject())
        return elements;
    auto member = object.FindMember(key);
    if (member == object.MemberEnd() || !member->value.IsArray())
        return elements;
    for (const JsonValue& element : member->value.GetArray()) {
        if (!element.IsObject())
            return {};
        elements.push_back(&element);
    }
    return elements;
}

} // namespace settingsmgr
