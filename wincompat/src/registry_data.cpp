// Conversion of string values between the W and A callers and the UTF-16LE bytes of the store.
#include "internal/registry_data.h"

#include "internal/codepage.h"

#include <cstring>

namespace wincompat::registry {
namespace {

void appendUnit(Bytes& out, char16_t unit) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
}

// Walks the UTF-16LE units of stored text, joining surrogate pairs; a lone surrogate is passed on as it is.
template <class Emit>
void decodeStored(const Bytes& stored, Emit&& emit) {
    size_t units = stored.size() / 2;
    auto unitAt = [&](size_t k) {
        return static_cast<char16_t>(static_cast<unsigned char>(stored[2 * k]) |
                                     (static_cast<unsigned char>(stored[2 * k + 1]) << 8));
    };
    for (size_t k = 0; k < units; ++k) {
        char32_t c = unitAt(k);
        if (c >= 0xD800 && c <= 0xDBFF && k + 1 < units) {
            char32_t low = unitAt(k + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++k;
            }
        }
        emit(c);
    }
}

} // namespace

bool isText(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ || type == REG_LINK;
}

Bytes fromWide(DWORD type, const BYTE* data, size_t bytes) {
    if (!isText(type))
        return Bytes(reinterpret_cast<const char*>(data), bytes);
    Bytes out;
    size_t chars = bytes / sizeof(wchar_t);
    out.reserve(chars * 2 + 1);
    for (size_t k = 0; k < chars; ++k) {
        wchar_t w;
        std::memcpy(&w, data + k * sizeof(wchar_t), sizeof w);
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
    if (bytes % sizeof(wchar_t) != 0)
        out += static_cast<char>(data[chars * sizeof(wchar_t)]);
    return out;
}

Bytes toWide(DWORD type, const Bytes& stored) {
    if (!isText(type))
        return stored;
    Bytes out;
    out.reserve(stored.size() * 2);
    decodeStored(stored, [&out](char32_t c) {
        auto w = static_cast<wchar_t>(c);
        out.append(reinterpret_cast<const char*>(&w), sizeof w);
    });
    if (stored.size() % 2 != 0)
        out += stored.back();
    return out;
}

Bytes fromAnsi(DWORD type, const BYTE* data, size_t bytes) {
    if (!isText(type))
        return Bytes(reinterpret_cast<const char*>(data), bytes);
    Bytes out;
    out.reserve(bytes * 2);
    for (size_t k = 0; k < bytes; ++k)
        appendUnit(out, static_cast<char16_t>(ansiToWide(data[k])));
    return out;
}

Bytes toAnsi(DWORD type, const Bytes& stored) {
    if (!isText(type))
        return stored;
    Bytes out;
    out.reserve(stored.size() / 2 + 1);
    decodeStored(stored, [&out](char32_t c) { out += static_cast<char>(wideToAnsi(c).value_or('?')); });
    if (stored.size() % 2 != 0)
        out += stored.back();
    return out;
}

LSTATUS deliver(const Bytes& bytes, LPBYTE data, LPDWORD dataBytes) {
    if (!dataBytes)
        return ERROR_SUCCESS;
    auto needed = static_cast<DWORD>(bytes.size());
    if (data) {
        if (*dataBytes < needed) {
            *dataBytes = needed;
            return ERROR_MORE_DATA;
        }
        std::memcpy(data, bytes.data(), bytes.size());
    }
    *dataBytes = needed;
    return ERROR_SUCCESS;
}

} // namespace wincompat::registry
