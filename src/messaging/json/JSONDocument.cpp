#include "messaging/json/JSONDocument.h"

#include "messaging/json/JSONDepthLimitedHandler.h"

#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <utility>

namespace Ostrel {

namespace {

// The document's pool allocates in its default chunks of 64 KiB; parsing starts with a value stack of
// 1024 bytes.
constexpr std::size_t parseStackSize = 1024;

JSONDocument::Document newDocument() {
    return JSONDocument::Document(rapidjson::kObjectType, nullptr, parseStackSize);
}

// Feeds one text to the document through the depth limit. The reader works iteratively, so the text's
// nesting never turns into recursion while parsing; the limit bounds it for everything afterwards.
class LimitedParse {
public:
    explicit LimitedParse(const std::wstring& text) : text_(text) {}

    bool operator()(JSONDocument::Document& document) {
        JSONDepthLimitedHandler<JSONDocument::Document> handler(document, JSONDocument::maxParseDepth);
        rapidjson::GenericStringStream<JSONDocument::Encoding> stream(text_.c_str());
        rapidjson::GenericReader<JSONDocument::Encoding, JSONDocument::Encoding> reader;
        result_ = reader.Parse<rapidjson::kParseIterativeFlag>(stream, handler);
        return !result_.IsError();
    }

    bool succeeded() const { return !result_.IsError(); }

private:
    const std::wstring& text_;
    rapidjson::ParseResult result_{rapidjson::kParseErrorDocumentEmpty, 0};
};

} // namespace

JSONDocument::JSONDocument() : document_(newDocument()) {}

JSONDocument::JSONDocument(const JSONDocument& other) : document_(newDocument()) {
    root().CopyFrom(other.root(), allocator());
}

JSONDocument& JSONDocument::operator=(const JSONDocument& other) {
    if (this != &other) {
        root() = copyOf(other.root());
    }
    return *this;
}

// Allocating the empty document for the other side can only fail when memory is exhausted, which ends
// the process either way.
JSONDocument::JSONDocument(JSONDocument&& other) noexcept : document_(newDocument()) {
    document_.Swap(other.document_);
}

JSONDocument& JSONDocument::operator=(JSONDocument&& other) noexcept {
    document_.Swap(other.document_);
    return *this;
}

bool JSONDocument::parseText(const std::wstring& text) {
    // A zero character is never valid JSON text (control characters must be escaped), and the reader
    // would take it for the end of the text and ignore the rest.
    if (text.find(L'\0') != std::wstring::npos) {
        return false;
    }
    LimitedParse parse(text);
    document_.Populate(parse);
    return parse.succeeded() && document_.IsObject();
}

std::wstring JSONDocument::serialize() const {
    rapidjson::GenericStringBuffer<Encoding> buffer;
    rapidjson::Writer<rapidjson::GenericStringBuffer<Encoding>, Encoding, Encoding> writer(buffer);
    document_.Accept(writer);
    return std::wstring(buffer.GetString(), buffer.GetSize() / sizeof(Encoding::Ch));
}

JSONDocument::Value& JSONDocument::objectRoot() {
    if (!document_.IsObject()) {
        document_.SetObject();
    }
    return document_;
}

JSONDocument::Value* JSONDocument::findMember(Value& object, const std::wstring& name) {
    if (!object.IsObject()) {
        return nullptr;
    }
    auto member = object.FindMember(name.c_str());
    // Compared with the const end: two mutable rapidjson iterators compare ambiguously in C++20.
    return member == std::as_const(object).MemberEnd() ? nullptr : &member->value;
}

const JSONDocument::Value* JSONDocument::findMember(const Value& object, const std::wstring& name) {
    if (!object.IsObject()) {
        return nullptr;
    }
    auto member = object.FindMember(name.c_str());
    return member == object.MemberEnd() ? nullptr : &member->value;
}

bool JSONDocument::removeFirstMember(Value& object, const std::wstring& name) {
    if (!object.IsObject()) {
        return false;
    }
    auto member = object.FindMember(name.c_str());
    if (member == std::as_const(object).MemberEnd()) {
        return false;
    }
    object.RemoveMember(member);
    return true;
}

JSONDocument::Value JSONDocument::makeText(const std::wstring& text) {
    std::wstring_view cut = upToZero(text);
    return Value(cut.data(), static_cast<rapidjson::SizeType>(cut.size()), allocator());
}

JSONDocument::Value JSONDocument::makeFullText(const std::wstring& text) {
    return Value(text.data(), static_cast<rapidjson::SizeType>(text.size()), allocator());
}

std::wstring JSONDocument::textOf(const Value& value) {
    return std::wstring(value.GetString());
}

std::wstring JSONDocument::fullTextOf(const Value& value) {
    return std::wstring(value.GetString(), value.GetStringLength());
}

JSONDocument::Value JSONDocument::copyOf(const Value& value) {
    return Value(value, allocator());
}

void JSONDocument::appendMember(Value& object, Value& name, Value& value) {
    object.AddMember(name, value, allocator());
}

std::wstring_view JSONDocument::upToZero(const std::wstring& text) {
    return std::wstring_view(text.c_str());
}

} // namespace Ostrel
