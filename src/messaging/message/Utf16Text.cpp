#include "messaging/message/Utf16Text.h"

namespace Ostrel {

namespace {

constexpr char32_t lastBmp = 0xFFFF;
constexpr char32_t lastCodePoint = 0x10FFFF;
constexpr char32_t replacement = 0xFFFD;

bool isHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

std::size_t utf16Length(const std::wstring& text) {
    std::size_t units = 0;
    for (wchar_t c : text) {
        auto code = static_cast<char32_t>(c);
        units += code > lastBmp && code <= lastCodePoint ? 2 : 1;
    }
    return units;
}

std::u16string toUtf16(const std::wstring& text) {
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        auto code = static_cast<char32_t>(c);
        if (code <= lastBmp) {
            out.push_back(static_cast<char16_t>(code));
        } else if (code <= lastCodePoint) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(replacement));
        }
    }
    return out;
}

std::wstring fromUtf16(const char16_t* text) {
    std::wstring out;
    if (text == nullptr)
        return out;
    for (const char16_t* at = text; *at != 0; ++at) {
        char32_t unit = *at;
        if (isHighSurrogate(unit) && isLowSurrogate(at[1])) {
            char32_t low = *++at;
            out.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
        } else {
            out.push_back(static_cast<wchar_t>(unit));
        }
    }
    return out;
}

} // namespace Ostrel
