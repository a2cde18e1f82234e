// The set of app codes that depend on the module, ordered the way the registration file lists them:
// ascending by UTF-16 code units, compared one by one, letter case counting.
#pragma once

#include <set>
#include <string>

namespace Ostrel {

// Orders wide texts (UTF-32 here) as their UTF-16 forms compare: a character beyond U+FFFF sorts by its
// surrogate pair, so it comes before U+E000 to U+FFFF. A text that begins a longer one comes first.
struct Utf16CodeUnitLess {
    bool operator()(const std::wstring& left, const std::wstring& right) const;
};

using ReferenceSet = std::set<std::wstring, Utf16CodeUnitLess>;

} // namespace Ostrel
