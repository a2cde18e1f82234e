#include "bus_text.h"

namespace settingsmgr {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isHigh(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLow(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

std::u16string toBusText(const std::wstring& text) {
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t wide : text) {
        auto c = static_cast<char32_t>(wide);
        if (c > 0x10FFFF)
            c = kReplacement;
        if (c <= 0xFFFF) {
            out += static_cast<char16_t>(c);
        } else {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        }
    }
    return out;
}

std::wstring fromBusText(const char16_t* text) {
    std::wstring out;
    for (const char16_t* at = text; at != nullptr && *at != 0; ++at) {
        char32_t unit = *at;
        if (isHigh(unit) && isLow(at[1])) {
            char32_t low = *++at;
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        out += static_cast<wchar_t>(unit);
    }
    return out;
}

} // namespace settingsmgr
