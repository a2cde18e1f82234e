// One JSON document of the registration tool, read from and written to UTF-16LE files. The document works
// on wide characters in wchar_t's own encoding (UTF-16 where it is 16 bits, UTF-32 where it is 32), so
// wide strings go in and out unconverted; the file's UTF-16 is converted when a file is read or written. The
// root is null until something is parsed or set.
#pragma once

#include "registration/FileIO.h"

#include <rapidjson/allocators.h>
#include <rapidjson/document.h>
#include <rapidjson/encodings.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <type_traits>

namespace Ostrel {

class JSONFileParser {
public:
    using Encoding =
        std::conditional_t<sizeof(wchar_t) == 2, rapidjson::UTF16<wchar_t>, rapidjson::UTF32<wchar_t>>;
    using Allocator = rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>;
    using Value = rapidjson::GenericValue<Encoding, Allocator>;
    using Document = rapidjson::GenericDocument<Encoding, Allocator, rapidjson::CrtAllocator>;

    // Parsed text may nest objects and arrays at most this deep (the root counts as one level); deeper text
    // is a parse error, so that writing the document back never recurses far.
    static constexpr std::size_t maxParseDepth = 512;

    JSONFileParser();
    JSONFileParser(const JSONFileParser&) = delete;
    JSONFileParser& operator=(const JSONFileParser&) = delete;
    virtual ~JSONFileParser();

    // True when the text parsed without error; the root is null after an error.
    virtual bool parse(const std::wstring& text);
    // Reads the rest of the open file as UTF-16LE (a leading FF FE is skipped) and parses it. False when
    // the file cannot be read, holds an odd number of bytes, or does not parse.
    virtual bool parseFile(const SharedFile& file);
    // Compact JSON text of the document (no blank, no line break).
    virtual std::wstring toString();
    // Writes FF FE and the compact text as UTF-16LE, then flushes. True only when every write and the flush
    // succeeded.
    virtual bool writeFile(const SharedFile& file);

    // True when the root is an object holding the key with a value of the kind asked for.
    virtual bool getBool(const std::wstring& key, bool& value);
    virtual bool getString(const std::wstring& key, std::wstring& value);
    virtual bool getInt(const std::wstring& key, std::int32_t& value);
    virtual bool getInt64(const std::wstring& key, std::int64_t& value);
    virtual bool getUInt(const std::wstring& key, std::uint32_t& value);
    virtual bool getUInt64(const std::wstring& key, std::uint64_t& value);
    virtual bool getDouble(const std::wstring& key, double& value);
    // Appends the strings of the array under key: each element a string (empty member name) or an object
    // whose member of that name is a string. False when the root is not an object, the key is missing or
    // not an array, or an element does not fit; the strings appended before such an element stay.
    virtual bool getStringArray(const std::wstring& key, std::list<std::wstring>& values,
                                const std::wstring& member);

    // Each sets the key through replaceMember and returns its result.
    virtual bool setBool(const std::wstring& key, bool value);
    virtual bool setString(const std::wstring& key, const std::wstring& value);
    virtual bool setInt(const std::wstring& key, std::int32_t value);
    virtual bool setInt64(const std::wstring& key, std::int64_t value);
    virtual bool setUInt(const std::wstring& key, std::uint32_t value);
    virtual bool setUInt64(const std::wstring& key, std::uint64_t value);
    virtual bool setDouble(const std::wstring& key, double value);

    // Appends the value to the array under key (made when missing; the root becomes an object when it is
    // not one): as a string with an empty member name, else as an object with that one member. Returns the
    // array's new number of elements. A key that holds something other than an array is left as it is,
    // and the result is 0.
    virtual std::size_t appendToArray(const std::wstring& key, const std::wstring& value,
                                      const std::wstring& member);
    // Removes every member of an object root; anything else is left as it is.
    virtual void clear();
    // True when the root is not an object or has no members.
    virtual bool isEmpty();
    // Makes the root an empty object when it is not one, removes a member of that name (the last member
    // moves into its place) and adds the new member at the end.
    virtual bool replaceMember(const std::wstring& name, Value& value);

private:
    const Value* memberOf(const std::wstring& key) const;
    Value text(const std::wstring& value);

    Document m_document;
};

} // namespace Ostrel
