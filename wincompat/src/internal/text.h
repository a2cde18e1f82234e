// Text conversions used inside wincompat: wchar_t is UTF-32 here, the host's texts are UTF-8, and the
// formats the system defines in UTF-16 are converted at their edge.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace wincompat {

// A code point UTF-8 and UTF-16 can hold: not a surrogate, not beyond U+10FFFF.
bool isScalarValue(char32_t c);
// Appends the UTF-8 of a scalar value.
void appendUtf8(std::string& out, char32_t c);
// Decodes the UTF-8 sequence at text[i] and advances i past it. An ill-formed sequence consumes its longest
// valid beginning (at least one byte), as the Unicode standard recommends, and gives false.
bool decodeUtf8(std::string_view text, size_t& i, char32_t& out);

// Invalid input becomes U+FFFD (a lone surrogate too, as Windows converts it).
std::string toUtf8(std::wstring_view text);
std::wstring fromUtf8(std::string_view text);
std::u16string toUtf16(std::wstring_view text);
std::wstring fromUtf16(std::u16string_view text);
// Case folding as the file system and the registry compare names.
std::wstring foldCase(std::wstring_view text);
bool equalsIgnoreCase(std::wstring_view a, std::wstring_view b);

} // namespace wincompat
