#include "foundation/config/GuidText.h"

#include <cstdint>
#include <optional>

namespace Tembra::internal {
namespace {

// The COM library's result for a text that names no class.
constexpr HRESULT kClassStringError = static_cast<HRESULT>(0x800401F3u);

constexpr int kGuidTextChars = 38;

// Where the digits of each byte of the GUID stand in the text, in the order Data1 (4 bytes, most
// significant first), Data2 (2), Data3 (2), Data4 (8).
constexpr int kDigitPositions[16] = {1, 3, 5, 7, 10, 12, 15, 17, 20, 22, 25, 27, 29, 31, 33, 35};
constexpr int kHyphenPositions[4] = {9, 14, 19, 24};

std::optional<unsigned> hexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9')
        return static_cast<unsigned>(c - L'0');
    if (c >= L'A' && c <= L'F')
        return static_cast<unsigned>(c - L'A' + 10);
    if (c >= L'a' && c <= L'f')
        return static_cast<unsigned>(c - L'a' + 10);
    return std::nullopt;
}

void guidBytes(REFGUID guid, std::uint8_t (&bytes)[16]) {
    for (int k = 0; k < 4; ++k)
        bytes[k] = static_cast<std::uint8_t>(guid.Data1 >> (24 - 8 * k));
    bytes[4] = static_cast<std::uint8_t>(guid.Data2 >> 8);
    bytes[5] = static_cast<std::uint8_t>(guid.Data2);
    bytes[6] = static_cast<std::uint8_t>(guid.Data3 >> 8);
    bytes[7] = static_cast<std::uint8_t>(guid.Data3);
    for (int k = 0; k < 8; ++k)
        bytes[8 + k] = guid.Data4[k];
}

} // namespace

int GuidToText(REFGUID guid, LPWSTR text, int chars) {
    if (text == nullptr || chars < kGuidTextChars + 1)
        return 0;
    static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    std::uint8_t bytes[16];
    guidBytes(guid, bytes);
    text[0] = L'{';
    for (int position : kHyphenPositions)
        text[position] = L'-';
    for (int k = 0; k < 16; ++k) {
        text[kDigitPositions[k]] = kDigits[bytes[k] >> 4];
        text[kDigitPositions[k] + 1] = kDigits[bytes[k] & 0xF];
    }
    text[kGuidTextChars - 1] = L'}';
    text[kGuidTextChars] = L'\0';
    return kGuidTextChars + 1;
}

HRESULT TextToGuid(LPCWSTR text, GUID* guid) {
    if (text == nullptr || guid == nullptr)
        return E_INVALIDARG;
    for (int k = 0; k < kGuidTextChars; ++k)
        if (text[k] == L'\0')
            return kClassStringError;
    if (text[0] != L'{' || text[kGuidTextChars - 1] != L'}' || text[kGuidTextChars] != L'\0')
        return kClassStringError;
    for (int position : kHyphenPositions)
        if (text[position] != L'-')
            return kClassStringError;
    std::uint8_t bytes[16];
    for (int k = 0; k < 16; ++k) {
        const auto high = hexDigit(text[kDigitPositions[k]]);
        const auto low = hexDigit(text[kDigitPositions[k] + 1]);
        if (!high || !low)
            return kClassStringError;
        bytes[k] = static_cast<std::uint8_t>(*high << 4 | *low);
    }
    guid->Data1 = static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
                  static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
    guid->Data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
    guid->Data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
    for (int k = 0; k < 8; ++k)
        guid->Data4[k] = bytes[8 + k];
    return S_OK;
}

} // namespace Tembra::internal
