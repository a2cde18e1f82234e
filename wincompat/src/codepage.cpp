// MultiByteToWideChar and WideCharToMultiByte for UTF-8 and the ANSI code page 1252, with the Windows rules
// for sizes, flags and errors. WCHAR is UTF-32 here.
#include "internal/codepage.h"
#include "internal/text.h"

#include "wincompat/errors.h"
#include "wincompat/stringapiset.h"

#include <array>
#include <cstring>
#include <cwchar>
#include <vector>

namespace wincompat {
namespace {

// 1252 bytes 0x80..0x9F; the rest of the code page is Latin-1.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr char32_t kReplacement = 0xFFFD;

enum class Page { Utf8, Ansi, Unknown };

Page pageOf(UINT codePage) {
    switch (codePage) {
    case CP_UTF8:
        return Page::Utf8;
    case CP_ACP:
    case CP_THREAD_ACP:
    case kAnsiCodePage:
        return Page::Ansi;
    default:
        return Page::Unknown;
    }
}

int fail(DWORD code) {
    SetLastError(code);
    return 0;
}

// Copies the converted text into the caller's buffer under the Windows size rules.
template <class Char>
int deliver(const std::basic_string<Char>& converted, Char* buffer, int capacity) {
    auto needed = static_cast<int>(converted.size());
    if (capacity == 0)
        return needed;
    if (needed > capacity) {
        std::memcpy(buffer, converted.data(), static_cast<size_t>(capacity) * sizeof(Char));
        return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, converted.data(), converted.size() * sizeof(Char));
    return needed;
}

} // namespace

wchar_t ansiToWide(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0)
        return static_cast<wchar_t>(kHighControls[byte - 0x80]);
    return static_cast<wchar_t>(byte);
}

std::optional<unsigned char> wideToAnsi(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<unsigned char>(c);
    for (size_t k = 0; k < kHighControls.size(); ++k)
        if (kHighControls[k] == c)
            return static_cast<unsigned char>(0x80 + k);
    return std::nullopt;
}

std::wstring ansiToWide(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (char c : text)
        out += ansiToWide(static_cast<unsigned char>(c));
    return out;
}

std::string wideToAnsi(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text)
        out += static_cast<char>(wideToAnsi(static_cast<char32_t>(c)).value_or('?'));
    return out;
}

} // namespace wincompat

using wincompat::Page;

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteBytes, LPWSTR wide,
                               int wideChars) {
    if (!multiByte || multiByteBytes == 0 || multiByteBytes < -1 || wideChars < 0 ||
        (wideChars > 0 && !wide) || static_cast<const void*>(multiByte) == static_cast<const void*>(wide))
        return wincompat::fail(ERROR_INVALID_PARAMETER);
    Page page = wincompat::pageOf(codePage);
    if (page == Page::Unknown)
        return wincompat::fail(ERROR_INVALID_PARAMETER);
    if (page == Page::Utf8 && (flags & ~MB_ERR_INVALID_CHARS) != 0)
        return wincompat::fail(ERROR_INVALID_FLAGS);
    if (page == Page::Ansi &&
        ((flags & ~(MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS)) != 0 ||
         (flags & (MB_PRECOMPOSED | MB_COMPOSITE)) == (MB_PRECOMPOSED | MB_COMPOSITE)))
        return wincompat::fail(ERROR_INVALID_FLAGS);

    size_t size = multiByteBytes == -1 ? std::strlen(multiByte) + 1 : static_cast<size_t>(multiByteBytes);
    const auto* bytes = reinterpret_cast<const unsigned char*>(multiByte);
    const std::string_view text(multiByte, size);
    std::wstring converted;
    converted.reserve(size);
    if (page == Page::Ansi) {
        for (size_t i = 0; i < size; ++i)
            converted += wincompat::ansiToWide(bytes[i]);
    } else {
        for (size_t i = 0; i < size;) {
            char32_t c;
            if (!wincompat::decodeUtf8(text, i, c)) {
                if (flags & MB_ERR_INVALID_CHARS)
                    return wincompat::fail(ERROR_NO_UNICODE_TRANSLATION);
                c = wincompat::kReplacement;
            }
            converted += static_cast<wchar_t>(c);
        }
    }
    return wincompat::deliver(converted, wide, wideChars);
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideChars, LPSTR multiByte,
                               int multiByteBytes, LPCSTR defaultChar, LPBOOL usedDefaultChar) {
    if (!wide || wideChars == 0 || wideChars < -1 || multiByteBytes < 0 ||
        (multiByteBytes > 0 && !multiByte) ||
        static_cast<const void*>(multiByte) == static_cast<const void*>(wide))
        return wincompat::fail(ERROR_INVALID_PARAMETER);
    Page page = wincompat::pageOf(codePage);
    if (page == Page::Unknown)
        return wincompat::fail(ERROR_INVALID_PARAMETER);
    if (page == Page::Utf8) {
        if (defaultChar || usedDefaultChar)
            return wincompat::fail(ERROR_INVALID_PARAMETER);
        if ((flags & ~WC_ERR_INVALID_CHARS) != 0)
            return wincompat::fail(ERROR_INVALID_FLAGS);
    } else if ((flags & ~(WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR |
                          WC_NO_BEST_FIT_CHARS)) != 0) {
        return wincompat::fail(ERROR_INVALID_FLAGS);
    }

    size_t size = wideChars == -1 ? std::wcslen(wide) + 1 : static_cast<size_t>(wideChars);
    std::string converted;
    converted.reserve(size);
    bool usedDefault = false;
    for (size_t i = 0; i < size; ++i) {
        auto c = static_cast<char32_t>(wide[i]);
        if (page == Page::Utf8) {
            if (!wincompat::isScalarValue(c)) {
                if (flags & WC_ERR_INVALID_CHARS)
                    return wincompat::fail(ERROR_NO_UNICODE_TRANSLATION);
                c = wincompat::kReplacement;
            }
            wincompat::appendUtf8(converted, c);
        } else if (auto byte = wincompat::wideToAnsi(c)) {
            converted += static_cast<char>(*byte);
        } else {
            converted += defaultChar ? *defaultChar : '?';
            usedDefault = true;
        }
    }
    if (usedDefaultChar)
        *usedDefaultChar = usedDefault ? TRUE : FALSE;
    return wincompat::deliver(converted, multiByte, multiByteBytes);
}

UINT WINAPI GetACP() {
    return wincompat::kAnsiCodePage;
}
