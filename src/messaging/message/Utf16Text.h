// Texts at the edge to the host's bus, which speaks zero-terminated UTF-16. Wide strings here hold one
// code point per character (UTF-32).
#pragma once

#include <cstddef>
#include <string>

namespace Ostrel {

// UTF-16 code units of a wide text, without terminator: a character beyond U+FFFF counts two.
std::size_t utf16Length(const std::wstring& text);

// The text in UTF-16. A character beyond U+FFFF becomes a surrogate pair; a lone surrogate is kept as it
// is; a value beyond U+10FFFF, which no UTF-16 text can hold, becomes U+FFFD.
std::u16string toUtf16(const std::wstring& text);

// The zero-terminated UTF-16 text as a wide text; a surrogate pair becomes one character, a lone surrogate
// is kept as it is. A null pointer gives the empty text.
std::wstring fromUtf16(const char16_t* text);

} // namespace Ostrel
