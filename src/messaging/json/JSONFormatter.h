// Typed reading and writing of the root members of a JSON document: every scalar type, string arrays,
// sub-objects and arrays of sub-objects.
#pragma once

#include "messaging/json/JSONDocument.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ostrel {

class JSONFormatter : public JSONDocument {
public:
    // A new, empty formatter under sole ownership.
    static std::unique_ptr<JSONFormatter> create();

    JSONFormatter() = default;
    virtual ~JSONFormatter() = default;

    // A copy is a deep copy of the document.
    JSONFormatter(const JSONFormatter& other) = default;
    JSONFormatter& operator=(const JSONFormatter& other) = default;
    JSONFormatter(JSONFormatter&& other) noexcept = default;
    JSONFormatter& operator=(JSONFormatter&& other) noexcept = default;

    // As JSONParser::parse and JSONParser::toString.
    virtual bool parse(const std::wstring& text);
    virtual std::wstring toString() const;

    // Getters of root members; each is false, leaving its out-parameter unchanged, when the member is
    // missing or of another type. Numbers must count as the asked type: getDouble takes only a number
    // stored as a double (written with a fraction or exponent, or too large for 64 bits).
    virtual bool getString(const std::wstring& key, std::wstring& value) const;
    virtual bool getBool(const std::wstring& key, bool& value) const;
    virtual bool getInt(const std::wstring& key, std::int32_t& value) const;
    virtual bool getUInt(const std::wstring& key, std::uint32_t& value) const;
    virtual bool getInt64(const std::wstring& key, std::int64_t& value) const;
    virtual bool getUInt64(const std::wstring& key, std::uint64_t& value) const;
    virtual bool getDouble(const std::wstring& key, double& value) const;

    // Appends the strings of the array key to out. A missing key gives true; a member that is not an
    // array gives false; an element that is not a string stops with false, the strings before it staying
    // in out.
    virtual bool getStringArray(const std::wstring& key, std::vector<std::wstring>& out) const;

    // out's root becomes a deep copy of the object key.
    virtual bool getObject(const std::wstring& key, JSONFormatter& out) const;

    // As JSONParser::getObjectArray.
    virtual bool getObjectArray(const std::wstring& key, std::vector<JSONFormatter>& out) const;

    // Setters replace the member key (see replaceMember).
    virtual void setString(const std::wstring& key, const std::wstring& value);
    virtual void setBool(const std::wstring& key, bool value);
    virtual void setInt(const std::wstring& key, std::int32_t value);
    virtual void setUInt(const std::wstring& key, std::uint32_t value);
    virtual void setInt64(const std::wstring& key, std::int64_t value);
    virtual void setUInt64(const std::wstring& key, std::uint64_t value);
    // JSON has no NaN or infinity: such a value is refused (false) and the document stays as it was.
    virtual bool setDouble(const std::wstring& key, double value);
    virtual void setStringArray(const std::wstring& key, const std::vector<std::wstring>& values);

    // Appends to the array key, adding an empty array key first when it is missing. A member key that is
    // not an array is left as it is.
    virtual void appendString(const std::wstring& key, const std::wstring& value);

    virtual void setObject(const std::wstring& key, const JSONFormatter& other);
    virtual void setObjectArray(const std::wstring& key, const std::vector<JSONFormatter>& others);
    virtual void appendObject(const std::wstring& key, const JSONFormatter& other);

    // Removes the first root member named name, if any (the last root member takes its place), then
    // appends name: value at the end. Both values are moved into the document.
    virtual void replaceMember(Value& name, Value& value);

private:
    void replaceNamedMember(const std::wstring& key, Value& value);
    void appendToArray(const std::wstring& key, Value& element);
};

} // namespace Ostrel
