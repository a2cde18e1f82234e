// The registration file's text encoding: UTF-16, low byte first. Wide texts hold one code point per
// character (UTF-32 here), so the file's text is converted at its edge, by wincompat's UTF-16 conversion:
// a lone surrogate stays one unit as it is, a value beyond U+10FFFF becomes U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Ostrel {

// The text as UTF-16LE bytes, without terminator or byte-order mark.
std::vector<unsigned char> encodeUtf16LE(const std::wstring& text);

// UTF-16LE bytes as a wide text: surrogate pairs are joined, a lone surrogate is kept as it is. False for
// an odd number of bytes (a file cut inside a code unit).
bool decodeUtf16LE(const unsigned char* bytes, std::size_t count, std::wstring& text);

} // namespace Ostrel
