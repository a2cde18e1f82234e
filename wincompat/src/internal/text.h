// Text conversions used inside wincompat: wchar_t is UTF-32 here, the host's texts are UTF-8, and the
// formats the system defines in UTF-16 are converted at their edge.
#pragma once

#include <string>
#include <string_view>

namespace wincompat {

std::string toUtf8(std::wstring_view text);
std::wstring fromUtf8(std::string_view text);
std::u16string toUtf16(std::wstring_view text);
std::wstring fromUtf16(std::u16string_view text);
// Case folding as the file system and the registry compare names.
std::wstring foldCase(std::wstring_view text);
bool equalsIgnoreCase(std::wstring_view a, std::wstring_view b);

} // namespace wincompat
