// Texts travel as UTF-8. The bus carries any UTF-16 text unchanged, so a lone surrogate is written as the
// three bytes of its code point (the generalised UTF-8 that WTF-8 describes) and read back as itself.
// The only public UTF-8 conversion of wincompat is the Windows code-page API, which works on UTF-32 wide
// text and turns a lone surrogate into U+FFFD, so the bus keeps this one of its own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ombrel {

std::size_t utf8Length(std::u16string_view text);
// Writes utf8Length(text) bytes at `out`; returns the end.
char* writeUtf8(std::u16string_view text, char* out);
// Appends the UTF-16 form of `bytes`; false (with `out` in an unspecified state) when they are not such
// UTF-8.
bool appendUtf16(std::string_view bytes, std::u16string& out);

} // namespace ombrel
