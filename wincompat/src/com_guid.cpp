// The braced text form of GUIDs: StringFromGUID2, CLSIDFromString, IIDFromString.
#include "wincompat/combaseapi.h"

#include <cstdio>
#include <cwchar>

namespace {

int hexDigit(OLECHAR c) {
    if (c >= L'0' && c <= L'9')
        return static_cast<int>(c - L'0');
    if (c >= L'a' && c <= L'f')
        return static_cast<int>(c - L'a' + 10);
    if (c >= L'A' && c <= L'F')
        return static_cast<int>(c - L'A' + 10);
    return -1;
}

// The value of count hexadecimal digits at text, or -1.
long long hexValue(LPCOLESTR text, int count) {
    long long value = 0;
    for (int i = 0; i < count; ++i) {
        int digit = hexDigit(text[i]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

bool parseBracedGuid(LPCOLESTR text, GUID& guid) {
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}: 38 characters.
    if (text == nullptr || std::wcslen(text) != 38 || text[0] != L'{' || text[37] != L'}' ||
        text[9] != L'-' || text[14] != L'-' || text[19] != L'-' || text[24] != L'-')
        return false;
    long long data1 = hexValue(text + 1, 8);
    long long data2 = hexValue(text + 10, 4);
    long long data3 = hexValue(text + 15, 4);
    if (data1 < 0 || data2 < 0 || data3 < 0)
        return false;
    static constexpr int kBytePositions[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    GUID result{};
    for (int i = 0; i < 8; ++i) {
        long long byte = hexValue(text + kBytePositions[i], 2);
        if (byte < 0)
            return false;
        result.Data4[i] = static_cast<std::uint8_t>(byte);
    }
    result.Data1 = static_cast<std::uint32_t>(data1);
    result.Data2 = static_cast<std::uint16_t>(data2);
    result.Data3 = static_cast<std::uint16_t>(data3);
    guid = result;
    return true;
}

} // namespace

int WINAPI StringFromGUID2(REFGUID guid, LPOLESTR text, int chars) {
    constexpr int kChars = 39;
    if (text == nullptr || chars < kChars)
        return 0;
    char narrow[kChars + 1];
    std::snprintf(narrow, sizeof(narrow), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(guid.Data1), static_cast<unsigned>(guid.Data2),
                  static_cast<unsigned>(guid.Data3), guid.Data4[0], guid.Data4[1], guid.Data4[2],
                  guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    for (int i = 0; i < kChars; ++i)
        text[i] = static_cast<OLECHAR>(narrow[i]);
    return kChars;
}

HRESULT WINAPI CLSIDFromString(LPCOLESTR text, LPCLSID clsid) {
    if (clsid == nullptr)
        return E_INVALIDARG;
    return parseBracedGuid(text, *clsid) ? S_OK : CO_E_CLASSSTRING;
}

HRESULT WINAPI IIDFromString(LPCOLESTR text, LPIID iid) {
    if (iid == nullptr)
        return E_INVALIDARG;
    if (text == nullptr) { // no text: the null interface id
        *iid = GUID{};
        return S_OK;
    }
    return parseBracedGuid(text, *iid) ? S_OK : E_INVALIDARG;
}
