#include "registration/ReferenceSet.h"

#include "registration/Utf16LE.h"

#include <cstddef>

namespace Ostrel {

namespace {

// Walks a wide text one UTF-16 code unit at a time.
class Utf16Cursor {
public:
    explicit Utf16Cursor(const std::wstring& text) : m_text(text) { load(); }

    bool atEnd() const { return m_index == m_text.size(); }
    char16_t unit() const { return m_units[m_unit]; }
    void advance() {
        if (++m_unit == m_count) {
            ++m_index;
            load();
        }
    }

private:
    void load() {
        m_unit = 0;
        m_count = atEnd() ? 0 : utf16Units(m_text[m_index], m_units);
    }

    const std::wstring& m_text;
    std::size_t m_index = 0;
    char16_t m_units[2] = {};
    std::size_t m_unit = 0;
    std::size_t m_count = 0;
};

} // namespace

bool Utf16CodeUnitLess::operator()(const std::wstring& left, const std::wstring& right) const {
    Utf16Cursor a(left);
    Utf16Cursor b(right);
    while (!a.atEnd() && !b.atEnd()) {
        if (a.unit() != b.unit())
            return a.unit() < b.unit();
        a.advance();
        b.advance();
    }
    return a.atEnd() && !b.atEnd();
}

} // namespace Ostrel
