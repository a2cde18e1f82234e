// The registration file's text encoding: UTF-16, low byte first. Wide texts hold one code point per
// character (UTF-32 here), so the file's text is converted here, at its edge.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Ostrel {

// The UTF-16 code units of a character: one, or two for a character beyond U+FFFF. A lone surrogate stays
// one unit as it is; a value beyond U+10FFFF, which UTF-16 cannot hold, becomes U+FFFD.
std::size_t utf16Units(wchar_t character, char16_t (&units)[2]);

// The text as UTF-16LE bytes, without terminator or byte-order mark.
std::vector<unsigned char> encodeUtf16LE(const std::wstring& text);

// UTF-16LE bytes as a wide text: surrogate pairs are joined, a lone surrogate is kept as it is. False for
// an odd number of bytes (a file cut inside a code unit).
bool decodeUtf16LE(const unsigned char* bytes, std::size_t count, std::wstring& text);

} // namespace Ostrel
