// printf-style formatting into a wide string of exactly the needed length.
#pragma once

#include <string>

namespace Tembra {

// Formats with the wide printf rules ("%s" wide text, "%hs" narrow text, "%lu" 32-bit, ...) into text.
// An invalid format leaves text empty.
void FormatString(std::wstring& text, const wchar_t* format, ...);

} // namespace Tembra
