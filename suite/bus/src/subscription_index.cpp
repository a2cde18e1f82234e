#include "subscription_index.h"

#include "internal/text.h"
#include "utf8.h"

#include <utility>

namespace ombrel {
namespace {

std::wstring wide(std::u16string_view text) {
    return wincompat::fromUtf16(text);
}

void eraseTarget(std::vector<SubscriptionTarget>& targets, std::uint64_t token, std::uint32_t id) {
    std::erase_if(targets, [&](const SubscriptionTarget& t) { return t.token == token && t.id == id; });
}

} // namespace

void SubscriptionIndex::addName(std::uint64_t token, std::uint32_t id, std::string_view name) {
    m_names[std::string(name)].push_back({token, id});
    m_byToken[token][id] = Owned{false, std::string(name)};
}

bool SubscriptionIndex::addPattern(std::uint64_t token, std::uint32_t id, std::u16string_view pattern) {
    try {
        std::wregex expression(wide(pattern),
                               std::regex::ECMAScript | std::regex::nosubs | std::regex::optimize);
        m_patterns.push_back({{token, id}, std::move(expression)});
    } catch (const std::regex_error&) {
        return false;
    }
    m_byToken[token][id] = Owned{true, {}};
    return true;
}

void SubscriptionIndex::remove(std::uint64_t token, std::uint32_t id) {
    auto owner = m_byToken.find(token);
    if (owner == m_byToken.end())
        return;
    auto entry = owner->second.find(id);
    if (entry == owner->second.end())
        return;
    if (entry->second.pattern) {
        std::erase_if(m_patterns,
                      [&](const Pattern& p) { return p.target.token == token && p.target.id == id; });
    } else if (auto named = m_names.find(entry->second.name); named != m_names.end()) {
        eraseTarget(named->second, token, id);
        if (named->second.empty())
            m_names.erase(named);
    }
    owner->second.erase(entry);
    if (owner->second.empty())
        m_byToken.erase(owner);
}

void SubscriptionIndex::removeAll(std::uint64_t token) {
    auto owner = m_byToken.find(token);
    if (owner == m_byToken.end())
        return;
    std::vector<std::uint32_t> ids;
    for (const auto& [id, owned] : owner->second)
        ids.push_back(id);
    for (std::uint32_t id : ids)
        remove(token, id);
}

void SubscriptionIndex::match(std::string_view name, std::vector<SubscriptionTarget>& found) const {
    found.clear();
    if (auto named = m_names.find(name); named != m_names.end())
        found = named->second;
    std::u16string utf16;
    if (!m_patterns.empty() && appendUtf16(name, utf16)) {
        std::wstring text = wide(utf16);
        for (const Pattern& pattern : m_patterns)
            if (std::regex_match(text, pattern.expression))
                found.push_back(pattern.target);
    }
    // Group by token, keeping the order within a group (the lists are short).
    for (std::size_t i = 1; i < found.size(); ++i)
        for (std::size_t j = i; j > 0 && found[j - 1].token > found[j].token; --j)
            std::swap(found[j - 1], found[j]);
}

} // namespace ombrel
