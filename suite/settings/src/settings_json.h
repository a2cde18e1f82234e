// The JSON texts of the settings requests and their answers, over wide (UTF-32) characters: a request
// read as an object and compact text written member by member.
#pragma once

#include <rapidjson/document.h>
#include <rapidjson/encodings.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace settingsmgr {

using JsonEncoding = rapidjson::UTF32<wchar_t>;
using JsonValue = rapidjson::GenericValue<JsonEncoding>;

// A request's text, parsed. A text that is not one JSON object reads as the empty object: unparsable text,
// another kind of value, text holding a zero character, and text nested more than kMaxDepth levels deep
// (the root counts as one), which would otherwise make every later walk of the value recurse as deep.
class JsonRequest {
public:
    static constexpr std::size_t kMaxDepth = 512;

    explicit JsonRequest(const std::wstring& text);

    const JsonValue& root() const { return m_document; }

private:
    // The reader's handler: the document itself, counting the nesting.
    class Document : public rapidjson::GenericDocument<JsonEncoding> {
    public:
        Document() : GenericDocument(rapidjson::kObjectType) {}
        bool StartObject() { return enter() && GenericDocument::StartObject(); }
        bool EndObject(rapidjson::SizeType members) {
            --m_depth;
            return GenericDocument::EndObject(members);
        }
        bool StartArray() { return enter() && GenericDocument::StartArray(); }
        bool EndArray(rapidjson::SizeType elements) {
            --m_depth;
            return GenericDocument::EndArray(elements);
        }

    private:
        bool enter() {
            if (m_depth >= kMaxDepth)
                return false;
            ++m_depth;
            return true;
        }
        std::size_t m_depth = 0;
    };

    Document m_document;
};

// The string member `key` of an object (its full text, zero characters included); nothing when the value
// is no object or the member is missing or no string. The first of equal keys counts.
std::optional<std::wstring> stringMember(const JsonValue& object, const wchar_t* key);

// Whether the member `key` of an object is the value true.
bool isTrue(const JsonValue& object, const wchar_t* key);

// The elements of the array member `key` of an object; none when the member is missing or no array, or
// when any element is not an object.
std::vector<const JsonValue*> objectElements(const JsonValue& object, const wchar_t* key);

// Compact JSON text (no blanks, no line breaks).
class JsonText {
public:
    JsonText() : m_writer(m_buffer) {}

    void beginObject() { m_writer.StartObject(); }
    void endObject() { m_writer.EndObject(); }
    void beginArray(const wchar_t* key) {
        m_writer.Key(key);
        m_writer.StartArray();
    }
    void endArray() { m_writer.EndArray(); }
    void member(const wchar_t* key, const std::wstring& text) {
        m_writer.Key(key);
        m_writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    }
    void member(const wchar_t* key, bool flag) {
        m_writer.Key(key);
        m_writer.Bool(flag);
    }

    std::wstring text() const {
        return std::wstring(m_buffer.GetString(), m_buffer.GetSize() / sizeof(wchar_t));
    }

private:
    using Buffer = rapidjson::GenericStringBuffer<JsonEncoding>;
    Buffer m_buffer;
    rapidjson::Writer<Buffer, JsonEncoding, JsonEncoding> m_writer;
};

} // namespace settingsmgr
