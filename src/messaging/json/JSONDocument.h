// The JSON document shared by the two wrappers (JSONParser and JSONFormatter): one document over wide
// characters whose root is an object, its memory pool, parsing, compact writing and the member
// helpers both wrappers build on.
#pragma once

#include <rapidjson/allocators.h>
#include <rapidjson/document.h>
#include <rapidjson/encodings.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Ostrel {

class JSONDocument {
public:
    // The text encoding matches wchar_t, so wide strings go in and out unconverted: UTF-16 where wchar_t is
    // 16 bits (Windows), UTF-32 where it is 32.
    using Encoding =
        std::conditional_t<sizeof(wchar_t) == 2, rapidjson::UTF16<wchar_t>, rapidjson::UTF32<wchar_t>>;
    using Allocator = rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>;
    using Value = rapidjson::GenericValue<Encoding, Allocator>;
    using Document = rapidjson::GenericDocument<Encoding, Allocator, rapidjson::CrtAllocator>;

    // Parsed text may nest objects and arrays at most this deep (the root counts as one level). Deeper
    // text is a parse error. Writing and deep copies walk the document recursively; the limit keeps that
    // walk far from the end of any thread's stack.
    static constexpr std::size_t maxParseDepth = 512;

    // Compact JSON text of the document (no blanks, no line breaks).
    std::wstring serialize() const;

protected:
    JSONDocument();
    ~JSONDocument() = default;

    // Deep copy of the other document.
    JSONDocument(const JSONDocument& other);
    JSONDocument& operator=(const JSONDocument& other);

    // Takes over the other document; the other is left holding a new empty object.
    JSONDocument(JSONDocument&& other) noexcept;
    JSONDocument& operator=(JSONDocument&& other) noexcept;

    // Parses the whole text. On success the parsed value replaces the root; on an error the document
    // keeps its content. True only when there was no error and the new root is an object.
    bool parseText(const std::wstring& text);

    Value& root() { return document_; }
    const Value& root() const { return document_; }
    Allocator& allocator() { return document_.GetAllocator(); }

    // The root as an object: a root that a parse left as an array or scalar is replaced by an empty
    // object, so that setters always have somewhere to put their member.
    Value& objectRoot();

    // The first member name of an object, or null when the value is not an object or has no such member.
    static Value* findMember(Value& object, const std::wstring& name);
    static const Value* findMember(const Value& object, const std::wstring& name);

    // Removes the first member name of an object, if any; the object's last member takes its place.
    static bool removeFirstMember(Value& object, const std::wstring& name);

    // Texts copied into the document's pool: up to the first zero character, or with their full length.
    Value makeText(const std::wstring& text);
    Value makeFullText(const std::wstring& text);

    // A string value's text up to its first zero character, or with its full stored length.
    static std::wstring textOf(const Value& value);
    static std::wstring fullTextOf(const Value& value);

    // Deep copy of a value (of any document) into this document's pool.
    Value copyOf(const Value& value);

    // Appends name: value at the end of an object (both moved in).
    void appendMember(Value& object, Value& name, Value& value);

    // The objects of the array member key, each deep-copied into a new wrapper appended to out. A missing
    // key gives true with nothing appended; a member that is not an array gives false; an element that is
    // not an object stops with false, the copies before it staying in out.
    template <typename Wrapper>
    bool readObjectArray(const std::wstring& key, std::vector<Wrapper>& out) const {
        const Value* array = findMember(root(), key);
        if (array == nullptr) {
            return true;
        }
        if (!array->IsArray()) {
            return false;
        }
        for (const Value& element : array->GetArray()) {
            if (!element.IsObject()) {
                return false;
            }
            Wrapper wrapper;
            wrapper.root() = wrapper.copyOf(element);
            out.push_back(std::move(wrapper));
        }
        return true;
    }

private:
    static std::wstring_view upToZero(const std::wstring& text);

    Document document_;
};

} // namespace Ostrel
