#include "registration/Utf16LE.h"

namespace Ostrel {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isLeadSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isTrailSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

std::size_t utf16Units(wchar_t character, char16_t (&units)[2]) {
    auto value = static_cast<char32_t>(character);
    if (value > 0x10FFFF)
        value = kReplacement;
    if (value < 0x10000) {
        units[0] = static_cast<char16_t>(value);
        return 1;
    }
    value -= 0x10000;
    units[0] = static_cast<char16_t>(0xD800 + (value >> 10));
    units[1] = static_cast<char16_t>(0xDC00 + (value & 0x3FF));
    return 2;
}

std::vector<unsigned char> encodeUtf16LE(const std::wstring& text) {
    std::vector<unsigned char> bytes;
    bytes.reserve(text.size() * 2);
    for (wchar_t character : text) {
        char16_t units[2];
        const std::size_t count = utf16Units(character, units);
        for (std::size_t i = 0; i < count; ++i) {
            bytes.push_back(static_cast<unsigned char>(units[i] & 0xFF));
            bytes.push_back(static_cast<unsigned char>(units[i] >> 8));
        }
    }
    return bytes;
}

bool decodeUtf16LE(const unsigned char* bytes, std::size_t count, std::wstring& text) {
    if (count % 2 != 0)
        return false;
    std::wstring result;
    result.reserve(count / 2);
    for (std::size_t i = 0; i < count; i += 2) {
        const char32_t unit = static_cast<char32_t>(bytes[i] | (bytes[i + 1] << 8));
        if (isLeadSurrogate(unit) && i + 3 < count) {
            const char32_t next = static_cast<char32_t>(bytes[i + 2] | (bytes[i + 3] << 8));
            if (isTrailSurrogate(next)) {
                result.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00)));
                i += 2;
                continue;
            }
        }
        result.push_back(static_cast<wchar_t>(unit));
    }
    text = std::move(result);
    return true;
}

} // namespace Ostrel
