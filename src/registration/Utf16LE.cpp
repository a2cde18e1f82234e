#include "registration/Utf16LE.h"

#include "wincompat/utf16.h"

namespace Ostrel {

std::vector<unsigned char> encodeUtf16LE(const std::wstring& text) {
    const std::string bytes = wincompat::wideToUtf16Le(text);
    return {bytes.begin(), bytes.end()};
}

bool decodeUtf16LE(const unsigned char* bytes, std::size_t count, std::wstring& text) {
    if (count % 2 != 0)
        return false;
    std::u16string units(count / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    text = wincompat::utf16ToWide(units);
    return true;
}

} // namespace Ostrel
