// The callers' way to fill a tracker: Add and AddCstr refuse names that are private to the library (those
// starting with two underscores) and return the tracker for chaining.
#pragma once

#include <string>

namespace Ostrel::Analytics::internal {

// True when a caller may set the name; logs the refusal of a private name (level 2) otherwise.
bool AcceptDimension(const std::wstring& name, const std::wstring& value);
// Logs the refusal of a null name (level 2).
void RejectNullDimensionName();

template <typename T, typename Base>
class CFluentTracker : public Base {
public:
    using Base::Base;

    // Set(name, value), unless the name starts with two underscores.
    T& Add(const std::wstring& name, const std::wstring& value) {
        if (AcceptDimension(name, value))
            this->Set(name, value);
        return static_cast<T&>(*this);
    }

    // Add with texts; a null name is refused, a null value is the empty text.
    T& AddCstr(const wchar_t* name, const wchar_t* value) {
        if (name == nullptr) {
            RejectNullDimensionName();
            return static_cast<T&>(*this);
        }
        return Add(name, value != nullptr ? std::wstring(value) : std::wstring());
    }
};

} // namespace Ostrel::Analytics::internal
