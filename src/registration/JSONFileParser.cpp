#include "registration/JSONFileParser.h"

#include "messaging/json/JSONDepthLimitedHandler.h"
#include "registration/Utf16LE.h"

#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace Ostrel {

namespace {

// The parse stack starts at 1024 bytes.
constexpr std::size_t kParseStackSize = 1024;
// Files are read and written in pieces of this many bytes.
constexpr std::size_t kChunkSize = 256;

// Feeds one text to the document through the depth limit; the reader works iteratively, so no input
// recurses while parsing.
class LimitedParse {
public:
    explicit LimitedParse(const std::wstring& text) : m_text(text) {}

    bool operator()(JSONFileParser::Document& document) {
        JSONDepthLimitedHandler<JSONFileParser::Document> handler(document, JSONFileParser::maxParseDepth);
        rapidjson::GenericStringStream<JSONFileParser::Encoding> stream(m_text.c_str());
        rapidjson::GenericReader<JSONFileParser::Encoding, JSONFileParser::Encoding> reader;
        m_succeeded = !reader.Parse<rapidjson::kParseIterativeFlag>(stream, handler).IsError();
        return m_succeeded;
    }

    bool succeeded() const { return m_succeeded; }

private:
    const std::wstring& m_text;
    bool m_succeeded = false;
};

// True when an object anywhere in the value names a member twice (names compare exactly, letter case
// counts). A lookup finds only the first of equal names, so the codes under the others would be lost at
// the next save: such a text is not a registration the tool can read.
bool namesAMemberTwice(const JSONFileParser::Value& root) {
    using Name = std::basic_string_view<JSONFileParser::Encoding::Ch>;
    std::vector<const JSONFileParser::Value*> pending{&root};
    std::vector<Name> names;
    while (!pending.empty()) {
        const JSONFileParser::Value& value = *pending.back();
        pending.pop_back();
        if (value.IsArray()) {
            for (const JSONFileParser::Value& element : value.GetArray())
                pending.push_back(&element);
            continue;
        }
        if (!value.IsObject())
            continue;
        names.clear();
        for (const auto& member : value.GetObject()) {
            names.emplace_back(member.name.GetString(), member.name.GetStringLength());
            pending.push_back(&member.value);
        }
        std::sort(names.begin(), names.end());
        if (std::adjacent_find(names.begin(), names.end()) != names.end())
            return true;
    }
    return false;
}

} // namespace

JSONFileParser::JSONFileParser() : m_document(rapidjson::kNullType, nullptr, kParseStackSize) {}

JSONFileParser::~JSONFileParser() = default;

bool JSONFileParser::parse(const std::wstring& text) {
    // A raw zero character is never valid JSON, and the reader would take it for the end of the text. An
    // object that names a member twice is refused like text that does not parse.
    bool parsed = false;
    if (text.find(L'\0') == std::wstring::npos) {
        LimitedParse limited(text);
        m_document.Populate(limited);
        parsed = limited.succeeded() && !namesAMemberTwice(m_document);
    }
    if (!parsed)
        m_document.SetNull();
    return parsed;
}

bool JSONFileParser::parseFile(const SharedFile& file) {
    if (!file)
        return false;
    std::vector<unsigned char> bytes;
    unsigned char chunk[kChunkSize];
    for (;;) {
        const std::size_t read = ::fread(chunk, 1, sizeof(chunk), file.get());
        bytes.insert(bytes.end(), chunk, chunk + read);
        if (read < sizeof(chunk))
            break;
    }
    if (::ferror(file.get()))
        return false;
    std::size_t start = 0;
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        start = 2;
    std::wstring text;
    if (!decodeUtf16LE(bytes.data() + start, bytes.size() - start, text)) {
        m_document.SetNull();
        return false;
    }
    return parse(text);
}

std::wstring JSONFileParser::toString() {
    rapidjson::GenericStringBuffer<Encoding> buffer;
    rapidjson::Writer<rapidjson::GenericStringBuffer<Encoding>, Encoding, Encoding> writer(buffer);
    m_document.Accept(writer);
    return std::wstring(buffer.GetString(), buffer.GetSize() / sizeof(Encoding::Ch));
}

bool JSONFileParser::writeFile(const SharedFile& file) {
    if (!file)
        return false;
    std::vector<unsigned char> bytes{0xFF, 0xFE};
    const std::vector<unsigned char> text = encodeUtf16LE(toString());
    bytes.insert(bytes.end(), text.begin(), text.end());
    for (std::size_t offset = 0; offset < bytes.size(); offset += kChunkSize) {
        const std::size_t count = std::min(kChunkSize, bytes.size() - offset);
        if (::fwrite(bytes.data() + offset, 1, count, file.get()) != count)
            return false;
    }
    return ::fflush(file.get()) == 0 && !::ferror(file.get());
}

const JSONFileParser::Value* JSONFileParser::memberOf(const std::wstring& key) const {
    if (!m_document.IsObject())
        return nullptr;
    const auto member = m_document.FindMember(Value(rapidjson::StringRef(key.data(), key.size())));
    return member == m_document.MemberEnd() ? nullptr : &member->value;
}

JSONFileParser::Value JSONFileParser::text(const std::wstring& value) {
    return Value(value.data(), static_cast<rapidjson::SizeType>(value.size()), m_document.GetAllocator());
}

bool JSONFileParser::getBool(const std::wstring& key, bool& value) {
    const Value* member = memberOf(key);
    if (member == nullptr || !member->IsBool())
        return false;
    value = member->GetBool();
    return true;
}

bool JSONFileParser::getString(const std::wstring& key, std::wstring& value) {
    const Value* member = memberOf(key);
    if (member == nullptr || !member->IsString())
        return false;
    value.assign(member->GetString(), member->GetStringLength());
    return true;
}

bool JSONFileParser::getInt(const std::wstring& key, std::int32_t& value) {
    const Value* member = memberOf(key);
    if (member == nullptr || !member->IsInt())
        return false;
    value = member->GetInt();
    return true;
}

bool JSONFileParser::getInt64(const std::wstring& key, std::int64_t& value) {
    const Value* member = memberOf(key);
    if (member == nullptr || !member->IsInt64())
        return false;
    value = member->GetInt64();
    return true;
}

bool JSONFileParser::getUInt(const std::wstring& key, std::uint32_t& value) {
    const Value* member = memberOf(key);
    if (member == nullptr || !member->IsUint())
        return false;
    value = member->GetUint();
    return true;
}

bool JSONFileParser::getUInt64(const std::wstring& key, std::uint64_t& value) {
    const Value* member = memberOf(key);
    if (member == nullptr || !member->IsUint64())
        return false;
    value = member->GetUint64();
    return true;
}

bool JSONFileParser::getDouble(const std::wstring& key, double& value) {
    const Value* member = memberOf(key);
    if (member == nullptr || !member->IsDouble())
        return false;
    value = member->GetDouble();
    return true;
}

bool JSONFileParser::getStringArray(const std::wstring& key, std::list<std::wstring>& values,
                                    const std::wstring& member) {
    const Value* array = memberOf(key);
    if (array == nullptr || !array->IsArray())
        return false;
    for (const Value& element : array->GetArray()) {
        const Value* string = &element;
        if (!member.empty()) {
            if (!element.IsObject())
                return false;
            const auto found = element.FindMember(Value(rapidjson::StringRef(member.data(), member.size())));
            if (found == element.MemberEnd())
                return false;
            string = &found->value;
        }
        if (!string->IsString())
            return false;
        values.emplace_back(string->GetString(), string->GetStringLength());
    }
    return true;
}

bool JSONFileParser::setBool(const std::wstring& key, bool value) {
    Value member(value);
    return replaceMember(key, member);
}

bool JSONFileParser::setString(const std::wstring& key, const std::wstring& value) {
    Value member = text(value);
    return replaceMember(key, member);
}

bool JSONFileParser::setInt(const std::wstring& key, std::int32_t value) {
    Value member(value);
    return replaceMember(key, member);
}

bool JSONFileParser::setInt64(const std::wstring& key, std::int64_t value) {
    Value member(value);
    return replaceMember(key, member);
}

bool JSONFileParser::setUInt(const std::wstring& key, std::uint32_t value) {
    Value member(value);
    return replaceMember(key, member);
}

bool JSONFileParser::setUInt64(const std::wstring& key, std::uint64_t value) {
    Value member(value);
    return replaceMember(key, member);
}

bool JSONFileParser::setDouble(const std::wstring& key, double value) {
    Value member(value);
    return replaceMember(key, member);
}

std::size_t JSONFileParser::appendToArray(const std::wstring& key, const std::wstring& value,
                                          const std::wstring& member) {
    if (!m_document.IsObject())
        m_document.SetObject();
    auto& allocator = m_document.GetAllocator();
    auto found = m_document.FindMember(Value(rapidjson::StringRef(key.data(), key.size())));
    // Compared with the const end: two mutable rapidjson iterators compare ambiguously in C++20.
    if (found == std::as_const(m_document).MemberEnd()) {
        Value name = text(key);
        Value array(rapidjson::kArrayType);
        m_document.AddMember(name, array, allocator);
        found = m_document.FindMember(Value(rapidjson::StringRef(key.data(), key.size())));
    }
    Value& array = found->value;
    if (!array.IsArray())
        return 0;
    Value element = text(value);
    if (!member.empty()) {
        Value object(rapidjson::kObjectType);
        Value name = text(member);
        object.AddMember(name, element, allocator);
        array.PushBack(object, allocator);
    } else {
        array.PushBack(element, allocator);
    }
    return array.Size();
}

void JSONFileParser::clear() {
    if (m_document.IsObject())
        m_document.RemoveAllMembers();
}

bool JSONFileParser::isEmpty() {
    return !m_document.IsObject() || m_document.MemberCount() == 0;
}

bool JSONFileParser::replaceMember(const std::wstring& name, Value& value) {
    if (!m_document.IsObject())
        m_document.SetObject();
    m_document.RemoveMember(Value(rapidjson::StringRef(name.data(), name.size())));
    Value key = text(name);
    m_document.AddMember(key, value, m_document.GetAllocator());
    return true;
}

} // namespace Ostrel
