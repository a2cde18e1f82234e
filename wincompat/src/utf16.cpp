// WCHAR text to and from UTF-16.
#include "wincompat/utf16.h"

#include <cstring>

namespace wincompat {

std::string wideToUtf16Le(std::wstring_view text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t unit : wideToUtf16(text)) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

std::string wideBytesToUtf16Le(const void* data, std::size_t bytes) {
    std::wstring text(bytes / sizeof(wchar_t), L'\0');
    if (!text.empty())
        std::memcpy(text.data(), data, text.size() * sizeof(wchar_t));
    std::string out = wideToUtf16Le(text);
    if (bytes % sizeof(wchar_t) != 0)
        out += static_cast<const char*>(data)[text.size() * sizeof(wchar_t)];
    return out;
}

std::string utf16LeToWideBytes(const void* data, std::size_t bytes) {
    const auto* in = static_cast<const unsigned char*>(data);
    std::u16string units(bytes / 2, u'\0');
    for (std::size_t k = 0; k < units.size(); ++k)
        units[k] = static_cast<char16_t>(in[2 * k] | in[2 * k + 1] << 8);
    const std::wstring text = utf16ToWide(units);
    std::string out(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    if (bytes % 2 != 0)
        out += static_cast<char>(in[bytes - 1]);
    return out;
}

} // namespace wincompat
