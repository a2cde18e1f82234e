// The texts' wire form: every UTF-16 text, lone surrogates included, comes back unchanged, and bytes that
// are not such UTF-8 are refused.
#include "utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string encode(const std::u16string& text) {
    std::string bytes(ombrel::utf8Length(text), '\0');
    char* end = ombrel::writeUtf8(text, bytes.data());
    EXPECT_EQ(end, bytes.data() + bytes.size());
    return bytes;
}

TEST(BusTexts, EveryUtf16TextRoundTrips) {
    const std::vector<std::u16string> texts = {
        u"",
        u"tova.activated",
        u"\u00e9\u07ff\u0800\uffff",
        u"\U00010000\U0010FFFF\U0001D11E",
        {char16_t(0xD800)},
        {char16_t(0xDC00)},
        {char16_t(0xDBFF), u'a', char16_t(0xDFFF)},
        {char16_t(0xDC00), char16_t(0xD800)}, // low before high: two lone surrogates
        {u'\0', u'x', u'\0'},
    };
    for (const auto& text : texts) {
        std::u16string back;
        ASSERT_TRUE(ombrel::appendUtf16(encode(text), back));
        EXPECT_EQ(back, text);
    }
    EXPECT_EQ(encode(u"\u00e9\U0001D11E"), "\xC3\xA9\xF0\x9D\x84\x9E");
}

TEST(BusTexts, RefusesBytesThatAreNotUtf8) {
    const std::vector<std::string> bad = {
        "\x80",             // a follower without a lead
        "\xC3",             // a lead without its follower
        "\xE2\x82",         // cut short
        "\xC3\x28",         // a follower that is not one
        "\xC0\xAF",         // overlong
        "\xE0\x80\xAF",     // overlong
        "\xF4\x90\x80\x80", // beyond U+10FFFF
        "\xF8\x88\x80\x80\x80",
        "\xFF",
    };
    for (const auto& bytes : bad) {
        std::u16string out;
        EXPECT_FALSE(ombrel::appendUtf16(bytes, out)) << testing::PrintToString(bytes);
    }
}

} // namespace
