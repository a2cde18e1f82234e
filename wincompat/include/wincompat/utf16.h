// WCHAR text in UTF-16, for the formats the system defines in UTF-16 (log files, stored records, the bus
// library's texts, event fields). On Windows a WCHAR text is UTF-16 already (wchar_t is 16 bits, and the
// text forms below copy it unchanged); here wchar_t holds one code point (UTF-32), so such a format
// converts at its edge with these functions. As a WCHAR text on Windows
// carries them, a lone surrogate passes through unchanged both ways; a value beyond U+10FFFF, which no
// UTF-16 text can hold, becomes U+FFFD, never a surrogate. The text forms are inline, for libraries built
// without wincompat (a bus library); the byte forms are in wincompat.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace wincompat {

// The UTF-16 units of one character: units[0] alone, or a surrogate pair beyond U+FFFF.
struct Utf16Units {
    char16_t units[2];
    std::size_t count;
};

constexpr Utf16Units utf16Units(wchar_t c) noexcept {
    const auto code = static_cast<char32_t>(c);
    if (code > 0x10FFFF)
        return {{u'\uFFFD', 0}, 1};
    if (code > 0xFFFF)
        return {{static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)),
                 static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF))},
                2};
    return {{static_cast<char16_t>(code), 0}, 1};
}

// UTF-16 units of the text, without terminator.
inline std::size_t utf16Length(std::wstring_view text) noexcept {
    std::size_t units = 0;
    for (wchar_t c : text)
        units += utf16Units(c).count;
    return units;
}

inline std::u16string wideToUtf16(std::wstring_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        const Utf16Units encoded = utf16Units(c);
        out.append(encoded.units, encoded.count);
    }
    return out;
}

// The UTF-16 of the text as little-endian bytes, two a unit.
std::string wideToUtf16Le(std::wstring_view text);

// A surrogate pair becomes one character where wchar_t holds one (32 bits).
inline std::wstring utf16ToWide(std::u16string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t unit = text[i];
        if (sizeof(wchar_t) >= 4 && unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() &&
            text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            unit = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        out += static_cast<wchar_t>(unit);
    }
    return out;
}

// The same on bytes, as stored records and the registry keep wide text: `bytes` bytes of WCHAR data as
// UTF-16LE bytes, and back. A trailing piece of a character (1 to 3 bytes of WCHAR data, 1 byte of UTF-16)
// is kept as one byte, as the registry keeps it.
std::string wideBytesToUtf16Le(const void* data, std::size_t bytes);
std::string utf16LeToWideBytes(const void* data, std::size_t bytes);

} // namespace wincompat
