// WCHAR text to and from UTF-16 at the edge of the formats defined in UTF-16.
#include "wincompat/utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring wide(std::initializer_list<char32_t> codes) {
    std::wstring out;
    for (char32_t code : codes)
        out += static_cast<wchar_t>(code);
    return out;
}

struct Case {
    const char* what;
    std::wstring wide;
    std::u16string utf16;
};

TEST(Utf16Edge, EncodesEveryKindOfCharacter) {
    const Case cases[] = {
        {"empty", L"", u""},
        {"basic plane", L"a\u00e9\u4e2d\uFFFF", u"a\u00e9\u4e2d\uFFFF"},
        {"first and last beyond U+FFFF", L"\U00010000\U0010FFFF", {0xD800, 0xDC00, 0xDBFF, 0xDFFF}},
        {"lone surrogates kept", wide({0xD800, 'x', 0xDFFF}), {0xD800, u'x', 0xDFFF}},
        {"beyond U+10FFFF", wide({0x110000, 'y', 0xFFFFFFFF}), u"\uFFFDy\uFFFD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wincompat::wideToUtf16(c.wide), c.utf16) << c.what;
        EXPECT_EQ(wincompat::utf16Length(c.wide), c.utf16.size()) << c.what;
        std::string bytes;
        for (char16_t unit : c.utf16)
            bytes += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        EXPECT_EQ(wincompat::wideToUtf16Le(c.wide), bytes) << c.what;
    }
}

TEST(Utf16Edge, DecodesPairsAndKeepsLoneSurrogates) {
    const Case cases[] = {
        {"pair", L"x\U00010437y", u"x\U00010437y"},
        {"high at the end", wide({'a', 0xD801}), {u'a', 0xD801}},
        {"low first", wide({0xDC37, 0xD801}), {0xDC37, 0xD801}},
        {"high before a non-surrogate", wide({0xD801, 'b'}), {0xD801, u'b'}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wincompat::utf16ToWide(c.utf16), c.wide) << c.what;
}

TEST(Utf16Edge, StoredBytesKeepATrailingPieceAsOneByte) {
    const std::wstring text = wide({'a', 0x1F600, 0x110000});
    const std::string data(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    const std::string utf16 = wincompat::wideToUtf16Le(text);
    EXPECT_EQ(utf16, std::string("a\0\x3D\xD8\x00\xDE\xFD\xFF", 8));
    EXPECT_EQ(wincompat::wideBytesToUtf16Le(data.data(), data.size()), utf16);
    const std::string piece = data + "xyz";
    EXPECT_EQ(wincompat::wideBytesToUtf16Le(piece.data(), piece.size()), utf16 + 'x');
    EXPECT_EQ(wincompat::wideBytesToUtf16Le(nullptr, 0), "");

    const std::wstring decoded = wide({'a', 0x1F600, 0xFFFD});
    const std::string decodedBytes(reinterpret_cast<const char*>(decoded.data()),
                                   decoded.size() * sizeof(wchar_t));
    EXPECT_EQ(wincompat::utf16LeToWideBytes(utf16.data(), utf16.size()), decodedBytes);
    const std::string odd = utf16 + 'x';
    EXPECT_EQ(wincompat::utf16LeToWideBytes(odd.data(), odd.size()), decodedBytes + 'x');
}

} // namespace
