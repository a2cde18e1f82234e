// Conversion of string values between the W and A callers and the UTF-16LE bytes of the store.
#include "internal/registry_data.h"

#include "internal/codepage.h"
#include "wincompat/utf16.h"

#include <cstring>

namespace wincompat::registry {
namespace {

void appendUnit(Bytes& out, char16_t unit) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
}

// Walks the characters of stored text (UTF-16LE, surrogate pairs joined, a lone surrogate passed on as it
// is); a trailing odd byte is left to the caller.
template <class Emit>
void decodeStored(const Bytes& stored, Emit&& emit) {
    const Bytes wide = utf16LeToWideBytes(stored.data(), stored.size() - stored.size() % 2);
    for (size_t k = 0; k < wide.size(); k += sizeof(wchar_t)) {
        wchar_t c;
        std::memcpy(&c, wide.data() + k, sizeof c);
        emit(static_cast<char32_t>(c));
    }
}

} // namespace

bool isText(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ || type == REG_LINK;
}

Bytes fromWide(DWORD type, const BYTE* data, size_t bytes) {
    if (!isText(type))
        return Bytes(reinterpret_cast<const char*>(data), bytes);
    return wideBytesToUtf16Le(data, bytes);
}

Bytes toWide(DWORD type, const Bytes& stored) {
    if (!isText(type))
        return stored;
    return utf16LeToWideBytes(stored.data(), stored.size());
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
