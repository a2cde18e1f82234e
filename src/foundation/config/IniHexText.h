// Hexadecimal text of the scrambled INI values, read back two digits at a time.
#pragma once

#include "wincompat/windows.h"

#include <string>

namespace Tembra::internal {

// count bytes from text: byte i is read with "%2x" from character 2i on (blanks before the digits are
// skipped, up to two digits are taken, a pair without a digit gives 0). A text that ends early leaves the
// remaining bytes zero. False when a read meets nothing but blanks up to the end of the text.
bool scanHexBytes(const std::wstring& text, BYTE* bytes, size_t count);

} // namespace Tembra::internal
