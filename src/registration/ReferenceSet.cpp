#include "registration/ReferenceSet.h"

#include "wincompat/utf16.h"

#include <cstddef>

namespace Ostrel {

namespace {

// Walks a wide text one UTF-16 code unit at a time.
class Utf16Cursor {
public:
    explicit Utf16Cursor(const std::wstring& text) : m_text(text) { load(); }

    bool atEnd() const { return m_index == m_text.size(); }
    char16_t unit() const { return m_units.units[m_unit]; }
    void advance() {
        if (++m_unit == m_units.count) {
            ++m_index;
            load();
        }
    }

private:
    void load() {
        m_unit = 0;
        m_units = atEnd() ? wincompat::Utf16Units{} : wincompat::utf16Units(m_text[m_index]);
    }

    const std::wstring& m_text;
    std::size_t m_index = 0;
    wincompat::Utf16Units m_units{};
    std::size_t m_unit = 0;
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
