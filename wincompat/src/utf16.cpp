// WCHAR text to and from UTF-16.
#include "wincompat/utf16.h"

#include <cstring>

namespace wincompat {

std::size_t utf16Length(std::wstring_view text) noexcept {
    std::size_t units = 0;
    for (wchar_t c : text)
        units += utf16Units(c).count;
    return units;
}

std::u16string wideToUtf16(std::wstring_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        const Utf16Units encoded = utf16Units(c);
        out.append(encoded.units, encoded.count);
    }
    return out;
}

std::string wideToUtf16Le(std::wstring_view text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t unit : wideToUtf16(text)) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

std::wstring utf16ToWide(std::u16string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            unit = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        out += static_cast<wchar_t>(unit);
    }
    return out;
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
