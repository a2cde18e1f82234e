// Texts at the edge to the bus, which carries zero-terminated UTF-16 and hands every text over unchanged.
// Wide strings here hold one code point per character (UTF-32).
#pragma once

#include <cstddef>
#include <string>

namespace settingsmgr {

// The text in UTF-16: a character beyond U+FFFF becomes a surrogate pair, a lone surrogate stays as it is,
// a value beyond U+10FFFF (which UTF-16 cannot hold) becomes U+FFFD.
std::u16string toBusText(const std::wstring& text);

// A zero-terminated UTF-16 text as a wide text: a surrogate pair becomes one character, a lone surrogate
// stays as it is. Null gives the empty text.
std::wstring fromBusText(const char16_t* text);

} // namespace settingsmgr
