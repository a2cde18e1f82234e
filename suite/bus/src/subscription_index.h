// The broker's subscriptions: exact names and ECMAScript patterns, each owned by a handle (its token) and
// known by the id that the handle chose. Names arrive in UTF-8 (as on the wire). A pattern is matched over
// the name's characters and must match the whole name (full match), as the client's local dispatch does.
#pragma once

#include <cstdint>
#include <regex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ombrel {

struct SubscriptionTarget {
    std::uint64_t token;
    std::uint32_t id;
};

class SubscriptionIndex {
public:
    void addName(std::uint64_t token, std::uint32_t id, std::string_view name);
    // False when the pattern does not compile; nothing is stored then.
    bool addPattern(std::uint64_t token, std::uint32_t id, std::u16string_view pattern);
    void remove(std::uint64_t token, std::uint32_t id);
    void removeAll(std::uint64_t token);

    // The subscriptions that `name` reaches, grouped by token (each group in order of subscription), into
    // `found` (cleared first).
    void match(std::string_view name, std::vector<SubscriptionTarget>& found) const;

private:
    struct Pattern {
        SubscriptionTarget target;
        std::wregex expression;
    };
    struct Owned {
        bool pattern;
        std::string name; // the exact name of a name subscription
    };

    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
    };

    std::unordered_map<std::string, std::vector<SubscriptionTarget>, NameHash, std::equal_to<>> m_names;
    std::vector<Pattern> m_patterns;
    std::unordered_map<std::uint64_t, std::unordered_map<std::uint32_t, Owned>> m_byToken;
};

} // namespace ombrel
