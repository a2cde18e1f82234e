// BSTR allocation. A string is one block: eight header bytes, of which the last four hold the text's size
// in bytes, then the characters and a terminator. The header keeps the text 8-byte aligned.
#include "wincompat/oleauto.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>

namespace {

constexpr std::size_t kHeaderBytes = 8;

std::uint32_t* lengthWord(BSTR text) {
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<unsigned char*>(text) - sizeof(std::uint32_t));
}

} // namespace

BSTR WINAPI SysAllocStringLen(const OLECHAR* text, UINT length) {
    // The byte size must fit the 32-bit length word.
    if (length > (std::numeric_limits<std::uint32_t>::max() - kHeaderBytes) / sizeof(OLECHAR) - 1)
        return nullptr;
    std::size_t bytes = static_cast<std::size_t>(length) * sizeof(OLECHAR);
    auto* block = static_cast<unsigned char*>(std::malloc(kHeaderBytes + bytes + sizeof(OLECHAR)));
    if (block == nullptr)
        return nullptr;
    auto result = reinterpret_cast<BSTR>(block + kHeaderBytes);
    *lengthWord(result) = static_cast<std::uint32_t>(bytes);
    if (text != nullptr)
        std::copy(text, text + length, result);
    else
        std::fill(result, result + length, OLECHAR{0});
    result[length] = OLECHAR{0};
    return result;
}

BSTR WINAPI SysAllocString(const OLECHAR* text) {
    if (text == nullptr)
        return nullptr;
    std::size_t length = std::wcslen(text);
    if (length > std::numeric_limits<UINT>::max())
        return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(length));
}

void WINAPI SysFreeString(BSTR text) {
    if (text != nullptr)
        std::free(reinterpret_cast<unsigned char*>(text) - kHeaderBytes);
}

UINT WINAPI SysStringByteLen(BSTR text) {
    return text == nullptr ? 0 : *lengthWord(text);
}

UINT WINAPI SysStringLen(BSTR text) {
    return SysStringByteLen(text) / sizeof(OLECHAR);
}
