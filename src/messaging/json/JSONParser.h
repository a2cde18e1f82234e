// Typed access to a JSON document by key, at most two levels deep (a member of a member of the root,
// addressed as parent and key), and reading objects out of arrays.
#pragma once

#include "messaging/json/JSONDocument.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace Ostrel {

class JSONParser : public JSONDocument {
public:
    JSONParser() = default;
    virtual ~JSONParser() = default;

    JSONParser(JSONParser&& other) noexcept = default;
    JSONParser& operator=(JSONParser&& other) noexcept = default;
    JSONParser(const JSONParser&) = delete;
    JSONParser& operator=(const JSONParser&) = delete;

    // Parses the whole text; true when it parsed and its root is an object. A parse error keeps the
    // previous content; a valid text with another root leaves that root in the document.
    virtual bool parse(const std::wstring& text);

    // Compact text of the document.
    virtual std::wstring toString() const;

    // Removes member key of the root member parent (the last member of parent takes its place). False
    // when parent is missing or not an object, or key is not in it.
    virtual bool removeMember(const std::wstring& parent, const std::wstring& key);

    virtual bool getString(const std::wstring& key, std::wstring& value) const;
    virtual bool getNestedString(const std::wstring& parent, const std::wstring& key,
                                 std::wstring& value) const;
    virtual bool getNestedInt(const std::wstring& parent, const std::wstring& key, std::int32_t& value) const;
    virtual bool getNestedBool(const std::wstring& parent, const std::wstring& key, bool& value) const;

    virtual void setString(const std::wstring& key, const std::wstring& value);

    // Set member key of the root member parent, adding parent as an empty object when it is missing. A
    // parent that exists but is not an object is left as it is.
    virtual void setNestedString(const std::wstring& parent, const std::wstring& key,
                                 const std::wstring& value);
    virtual void setNestedBool(const std::wstring& parent, const std::wstring& key, bool value);
    virtual void setNestedInt(const std::wstring& parent, const std::wstring& key, std::int32_t value);

    // Appends root member key holding a deep copy of the other document's root, also when a member of
    // that name exists already.
    virtual void addObject(const std::wstring& key, const JSONParser& other);

    // The members of the root object key as texts: strings as they are, booleans as 1 or 0, numbers that
    // fit a 32-bit signed integer in decimal; other members are skipped. False when key is missing or
    // not an object.
    virtual bool getMemberTexts(const std::wstring& key,
                                std::unordered_map<std::wstring, std::wstring>& texts) const;

    // The objects of the array key, each copied into a parser of its own and appended to out.
    virtual bool getObjectArray(const std::wstring& key, std::vector<JSONParser>& out) const;

private:
    bool getNestedValue(const std::wstring& parent, const std::wstring& key, const Value*& value) const;
    void setNestedValue(const std::wstring& parent, const std::wstring& key, Value& value);
};

} // namespace Ostrel
