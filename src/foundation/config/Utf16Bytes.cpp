#include "foundation/config/Utf16Bytes.h"

#include <cstring>

namespace Tembra::internal {
namespace {

void appendUnit(std::string& out, char16_t unit) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
}

char16_t unitAt(const BYTE* data, std::size_t index) {
    return static_cast<char16_t>(data[2 * index] | data[2 * index + 1] << 8);
}

} // namespace

std::string WideBytesToUtf16(const BYTE* data, std::size_t bytes) {
    std::string out;
    const std::size_t chars = bytes / sizeof(WCHAR);
    out.reserve(chars * 2 + 1);
    for (std::size_t k = 0; k < chars; ++k) {
        WCHAR w;
        std::memcpy(&w, data + k * sizeof(WCHAR), sizeof w);
        auto c = static_cast<char32_t>(w);
        if (c > 0x10FFFF)
            c = 0xFFFD;
        if (c >= 0x10000) {
            appendUnit(out, static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            appendUnit(out, static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            appendUnit(out, static_cast<char16_t>(c));
        }
    }
    if (bytes % sizeof(WCHAR) != 0)
        out += static_cast<char>(data[chars * sizeof(WCHAR)]);
    return out;
}

std::string Utf16ToWideBytes(const BYTE* data, std::size_t bytes) {
    std::string out;
    const std::size_t units = bytes / 2;
    out.reserve(units * sizeof(WCHAR) + 1);
    for (std::size_t k = 0; k < units; ++k) {
        char32_t c = unitAt(data, k);
        if (c >= 0xD800 && c <= 0xDBFF && k + 1 < units) {
            const char32_t low = unitAt(data, k + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++k;
            }
        }
        const auto w = static_cast<WCHAR>(c);
        out.append(reinterpret_cast<const char*>(&w), sizeof w);
    }
    if (bytes % 2 != 0)
        out += static_cast<char>(data[bytes - 1]);
    return out;
}

} // namespace Tembra::internal
