// Parsing and writing, shared by both wrappers.
#include "messaging/json/JSONFormatter.h"
#include "messaging/json/JSONParser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Ostrel::JSONDocument;
using Ostrel::JSONFormatter;
using Ostrel::JSONParser;

template <typename Wrapper>
class JSONText : public ::testing::Test {};

using Wrappers = ::testing::Types<JSONParser, JSONFormatter>;
TYPED_TEST_SUITE(JSONText, Wrappers);

std::wstring repeated(const std::wstring& piece, std::size_t count) {
    std::wstring text;
    text.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

// Arrays nested depth levels deep, innermost empty.
std::wstring nestedArrays(std::size_t depth) {
    return repeated(L"[", depth) + repeated(L"]", depth);
}

// Objects nested depth levels deep: {"a":{"a":...{}...}}.
std::wstring nestedObjects(std::size_t depth) {
    return repeated(LR"({"a":)", depth - 1) + L"{}" + repeated(L"}", depth - 1);
}

TYPED_TEST(JSONText, NewWrapperWritesAnEmptyObject) {
    TypeParam wrapper;
    EXPECT_EQ(wrapper.toString(), L"{}");
    EXPECT_EQ(wrapper.serialize(), L"{}");
}

TYPED_TEST(JSONText, ParsesObjectWithSurroundingWhitespaceAndWritesItCompact) {
    TypeParam wrapper;
    ASSERT_TRUE(wrapper.parse(
        L" \t\r\n{ \"a\" : [ 1 , 2.5 , -3 ] ,\n \"b\" : { \"c\" : null , \"d\" : false } } \n\t"));
    EXPECT_EQ(wrapper.toString(), LR"({"a":[1,2.5,-3],"b":{"c":null,"d":false}})");
}

TYPED_TEST(JSONText, ValidTextWithAnotherRootGivesFalseAndKeepsThatRoot) {
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"[ 1, {\"a\" : true} ]", LR"([1,{"a":true}])"},
        {L" \"text\" ", LR"("text")"},
        {L"42", L"42"},
        {L"null", L"null"},
    };
    for (const auto& [text, written] : cases) {
        TypeParam wrapper;
        EXPECT_FALSE(wrapper.parse(text)) << text;
        EXPECT_EQ(wrapper.toString(), written) << text;
    }
}

TYPED_TEST(JSONText, ParseErrorKeepsThePreviousContent) {
    const std::wstring bad[] = {
        L"",
        L"   ",
        LR"({"a":1} {"b":2})",
        LR"({"a":1}x)",
        LR"({"a":1,})",
        LR"([1,2,])",
        LR"({/* comment */"a":1})",
        LR"({"a":NaN})",
        LR"({"a":Infinity})",
        LR"({'a':1})",
        LR"({"a":"unterminated})",
        LR"({"a":"\x"})",
        LR"({"a":"\uD800"})",
        L"{\"a\":\"raw\x01"
        L"control\"}",
        std::wstring(LR"({"a":1})") + L'\0' + L"{}",
        std::wstring(L"{\"a\":\"x") + L'\0' + L"y\"}",
    };
    for (const std::wstring& text : bad) {
        TypeParam wrapper;
        ASSERT_TRUE(wrapper.parse(LR"({"old":"content"})"));
        EXPECT_FALSE(wrapper.parse(text)) << text;
        EXPECT_EQ(wrapper.toString(), LR"({"old":"content"})") << text;
    }
}

TYPED_TEST(JSONText, ParsingAgainReplacesTheRoot) {
    TypeParam wrapper;
    ASSERT_TRUE(wrapper.parse(LR"({"a":1})"));
    ASSERT_TRUE(wrapper.parse(LR"({"b":2})"));
    EXPECT_EQ(wrapper.toString(), LR"({"b":2})");
}

TYPED_TEST(JSONText, DeeplyNestedTextIsRefusedWithoutCrashing) {
    const std::wstring hostile[] = {
        repeated(L"[", 100000), repeated(L"{\"a\":", 100000),
        nestedArrays(100000),   L"{\"a\":" + nestedArrays(100000) + L"}",
        nestedObjects(100000),
    };
    for (const std::wstring& text : hostile) {
        TypeParam wrapper;
        ASSERT_TRUE(wrapper.parse(LR"({"old":1})"));
        EXPECT_FALSE(wrapper.parse(text));
        EXPECT_EQ(wrapper.toString(), LR"({"old":1})");
    }
}

TYPED_TEST(JSONText, NestingUpToTheLimitIsAcceptedAndOneMoreLevelRefused) {
    const std::size_t limit = JSONDocument::maxParseDepth;
    TypeParam wrapper;
    ASSERT_TRUE(wrapper.parse(nestedObjects(limit)));
    EXPECT_EQ(wrapper.toString(), nestedObjects(limit));
    EXPECT_FALSE(wrapper.parse(nestedObjects(limit + 1)));
    EXPECT_EQ(wrapper.toString(), nestedObjects(limit));

    // Arrays count the same way; the root object is the first level.
    EXPECT_TRUE(wrapper.parse(L"{\"a\":" + nestedArrays(limit - 1) + L"}"));
    EXPECT_FALSE(wrapper.parse(L"{\"a\":" + nestedArrays(limit) + L"}"));
}

TYPED_TEST(JSONText, WritingEscapesQuotesBackslashesAndControlCharactersOnly) {
    TypeParam wrapper;
    wrapper.setString(L"k", L"q\"b\\s/\b\f\n\r\t\x01\x1f\x7f|\u00e9\u4e2d\U0001F600");
    EXPECT_EQ(wrapper.toString(),
              L"{\"k\":\"q\\\"b\\\\s/\\b\\f\\n\\r\\t\\u0001\\u001F\x7f|\u00e9\u4e2d\U0001F600\"}");
}

TYPED_TEST(JSONText, EscapedTextReadsBackAsWideCharacters) {
    TypeParam wrapper;
    ASSERT_TRUE(wrapper.parse(LR"({"k":"\uD83D\uDE00 \u00E9 \u0001 \"\\\/ \n"})"));
    std::wstring value;
    ASSERT_TRUE(wrapper.getString(L"k", value));
    // A surrogate pair escape becomes one character; it is written back as that character.
    EXPECT_EQ(value, L"\U0001F600 \u00e9 \x01 \"\\/ \n");
    EXPECT_EQ(wrapper.toString(), L"{\"k\":\"\U0001F600 \u00e9 \\u0001 \\\"\\\\/ \\n\"}");
}

TYPED_TEST(JSONText, WrittenTextParsesBackToTheSameDocument) {
    TypeParam first;
    ASSERT_TRUE(
        first.parse(LR"({"s":"a\u0002\"b","n":[1,-2,3.25,1e300,18446744073709551615],"o":{"t":true}})"));
    TypeParam second;
    ASSERT_TRUE(second.parse(first.toString()));
    EXPECT_EQ(second.toString(), first.toString());
}

} // namespace
