#include "messaging/message/Utf16Text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    std::wstring wide;
    std::u16string utf16;
};

TEST(Utf16Text, ConvertsBothWaysWithSurrogatePairsBeyondTheBasicPlane) {
    const Case cases[] = {
        {L"", u""},
        {L"tova.activated", u"tova.activated"},
        {L"\u00e9\u4e2d", u"\u00e9\u4e2d"},
        {L"a\U0001F600b", u"a\U0001F600b"},
        {L"\U0010FFFF", u"\U0010FFFF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ostrel::toUtf16(c.wide), c.utf16);
        EXPECT_EQ(Ostrel::fromUtf16(c.utf16.c_str()), c.wide);
        EXPECT_EQ(Ostrel::utf16Length(c.wide), c.utf16.size());
    }
}

TEST(Utf16Text, KeepsLoneSurrogatesAndReplacesValuesNoUtf16TextCanHold) {
    const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
    std::wstring wide = Ostrel::fromUtf16(lone);
    EXPECT_EQ(wide, (std::wstring{L'a', static_cast<wchar_t>(0xD800), L'b', static_cast<wchar_t>(0xDC00)}));
    EXPECT_EQ(Ostrel::toUtf16(wide), std::u16string(lone));

    std::wstring outside{static_cast<wchar_t>(0x110000)};
    EXPECT_EQ(Ostrel::toUtf16(outside), u"\uFFFD");
    EXPECT_EQ(Ostrel::utf16Length(outside), 1u);
}

TEST(Utf16Text, NoTextIsTheEmptyText) {
    EXPECT_EQ(Ostrel::fromUtf16(nullptr), L"");
}

} // namespace
