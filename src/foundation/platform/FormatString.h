// printf-style formatting into a wide string of exactly the needed length.
#pragma once

#include <cstdarg>
#include <string>

namespace Tembra {

// Formats with the wide printf rules ("%s" wide text, "%hs" narrow text, "%lu" 32-bit, ...) into text.
// An invalid format leaves text empty.
void FormatString(std::wstring& text, const wchar_t* format, ...);
// The same with the arguments as a list; args is left for the caller to end.
void FormatStringV(std::wstring& text, const wchar_t* format, va_list args);

} // namespace Tembra
