// The formatting engine behind the printf-style functions of crt.h: it renders a format with the Windows
// C runtime's rules into a string, and the public functions apply the Windows buffer and return rules.
#pragma once

#include <cstdarg>
#include <optional>
#include <string>

namespace wincompat {

// Renders a wide format ("%s" wide, "%hs" narrow, "%l" on integers 32-bit, ...). Narrow texts inserted
// into it are read as UTF-8. Nothing for an invalid format (an unknown conversion, "%n", a lone "%").
std::optional<std::wstring> renderWide(const wchar_t* format, va_list args);
// Renders a narrow format ("%s" narrow, "%ls" and "%S" wide). Wide texts are written as UTF-8.
std::optional<std::string> renderNarrow(const char* format, va_list args);

} // namespace wincompat
