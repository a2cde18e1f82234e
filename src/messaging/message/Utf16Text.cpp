#include "messaging/message/Utf16Text.h"

#include "wincompat/utf16.h"

namespace Ostrel {

std::size_t utf16Length(const std::wstring& text) {
    return wincompat::utf16Length(text);
}

std::u16string toUtf16(const std::wstring& text) {
    return wincompat::wideToUtf16(text);
}

std::wstring fromUtf16(const char16_t* text) {
    return text == nullptr ? std::wstring() : wincompat::utf16ToWide(text);
}

} // namespace Ostrel
