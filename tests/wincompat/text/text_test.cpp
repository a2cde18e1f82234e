// UTF conversions and name comparison.
#include "internal/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace wincompat;

TEST(Utf8, RoundTripsEveryPlane) {
    std::wstring text = L"A\u00E9\u20AC\U0001F600\uFFFD\u0000z";
    text += L'\0';
    EXPECT_EQ(toUtf8(L"A\u00E9\u20AC\U0001F600"), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(fromUtf8(toUtf8(text)), text);
}

struct BadUtf8 {
    std::string input;
    std::wstring expected;
};

TEST(Utf8, IllFormedInputBecomesReplacementCharacters) {
    const BadUtf8 cases[] = {
        {"a\xFF"
         "b",
         L"a\uFFFDb"},       // never a lead byte
        {"\x80", L"\uFFFD"}, // lone continuation
        {"\xC3", L"\uFFFD"}, // cut at the end
        {"\xE2\x82"
         "x",
         L"\uFFFDx"},                                      // cut inside: one replacement for the valid prefix
        {"\xC0\xAF", L"\uFFFD\uFFFD"},                     // overlong
        {"\xE0\x80\xAF", L"\uFFFD\uFFFD\uFFFD"},           // overlong three-byte
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},           // encoded surrogate
        {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
    };
    for (const auto& c : cases)
        EXPECT_EQ(fromUtf8(c.input), c.expected) << c.input;
}

TEST(Utf8, UnencodableCodePointsBecomeReplacementCharacters) {
    std::wstring text;
    text += static_cast<wchar_t>(0xD800);
    text += static_cast<wchar_t>(0x110000);
    text += static_cast<wchar_t>(-1);
    EXPECT_EQ(toUtf8(text), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf16, SurrogatePairsAndLoneSurrogates) {
    EXPECT_EQ(toUtf16(L"a\U0001F600"), u"a\U0001F600");
    EXPECT_EQ(toUtf16(L"a\U0001F600").size(), 3u);
    EXPECT_EQ(fromUtf16(u"x\U00010437y"), L"x\U00010437y");
    const char16_t lone[] = {u'a', 0xD801, u'b', 0xDC37, 0xD801};
    EXPECT_EQ(fromUtf16(std::u16string_view(lone, 5)), L"a\uFFFDb\uFFFD\uFFFD");
    std::wstring surrogate(1, static_cast<wchar_t>(0xDC00));
    EXPECT_EQ(toUtf16(surrogate), u"\uFFFD");
}

TEST(CaseFolding, MatchesNamesInAnyCase) {
    EXPECT_TRUE(equalsIgnoreCase(L"Program Files", L"PROGRAM files"));
    EXPECT_TRUE(equalsIgnoreCase(L"\u00C9t\u00C9", L"\u00E9T\u00E9"));
    EXPECT_TRUE(equalsIgnoreCase(L"\u0100\u0139\u017D", L"\u0101\u013A\u017E"));
    EXPECT_TRUE(equalsIgnoreCase(L"\u0394\u0416\u0401", L"\u03B4\u0436\u0451"));
    EXPECT_FALSE(equalsIgnoreCase(L"abc", L"abd"));
    EXPECT_FALSE(equalsIgnoreCase(L"abc", L"abcd"));
    EXPECT_FALSE(equalsIgnoreCase(L"\u00D7", L"\u00F7")); // multiplication and division signs
    EXPECT_EQ(foldCase(L"SOFTWARE\\Classes"), foldCase(L"software\\CLASSES"));
    EXPECT_EQ(foldCase(L"Key_1.\u20AC"), L"key_1.\u20AC");
}

} // namespace
