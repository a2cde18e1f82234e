// WCHAR text (UTF-32 here) to and from UTF-16LE bytes, the form in which stored records keep wide text.
#pragma once

#include "wincompat/windows.h"

#include <string>

namespace Tembra::internal {

// bytes of WCHAR data as UTF-16LE; a trailing piece of a character (1 to 3 bytes) is kept as one byte, the
// way the registry keeps it.
std::string WideBytesToUtf16(const BYTE* data, std::size_t bytes);
// UTF-16LE bytes as WCHAR data (surrogate pairs joined); a trailing odd byte is kept as one byte.
std::string Utf16ToWideBytes(const BYTE* data, std::size_t bytes);

} // namespace Tembra::internal
