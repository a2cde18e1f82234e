// The machine's ANSI code page (Windows-1252), shared by the code-page functions and the A forms of the
// registry.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wincompat {

inline constexpr unsigned kAnsiCodePage = 1252;

// The character of a 1252 byte (the five bytes 1252 leaves undefined map to the C1 controls of the same
// value, as Windows maps them).
wchar_t ansiToWide(unsigned char byte);
// The 1252 byte of a character; nothing when 1252 lacks it.
std::optional<unsigned char> wideToAnsi(char32_t c);

std::wstring ansiToWide(std::string_view text);
// Characters that 1252 lacks become '?'.
std::string wideToAnsi(std::wstring_view text);

} // namespace wincompat
