#include "messaging/json/JSONFormatter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using Ostrel::JSONFormatter;

JSONFormatter parsed(const std::wstring& text) {
    JSONFormatter formatter;
    EXPECT_TRUE(formatter.parse(text)) << text;
    return formatter;
}

TEST(JSONFormatter, CreateGivesAnEmptyFormatter) {
    std::unique_ptr<JSONFormatter> formatter = JSONFormatter::create();
    ASSERT_NE(formatter, nullptr);
    EXPECT_EQ(formatter->toString(), L"{}");
}

TEST(JSONFormatter, ReplacingAMemberMovesTheLastMemberIntoItsPlace) {
    JSONFormatter formatter = parsed(LR"({"a":1,"b":2,"c":3})");
    formatter.setString(L"a", L"x");
    EXPECT_EQ(formatter.toString(), LR"({"c":3,"b":2,"a":"x"})");

    // Replacing the last member keeps the others in place.
    formatter.setBool(L"a", true);
    EXPECT_EQ(formatter.toString(), LR"({"c":3,"b":2,"a":true})");

    // A new member is appended.
    formatter.setInt(L"d", 4);
    EXPECT_EQ(formatter.toString(), LR"({"c":3,"b":2,"a":true,"d":4})");
}

TEST(JSONFormatter, ReplaceMemberRemovesOnlyTheFirstOfDuplicateNames) {
    JSONFormatter formatter = parsed(LR"({"a":1,"b":2,"a":3,"c":4})");
    JSONFormatter::Value name(L"a");
    JSONFormatter::Value value(5);
    formatter.replaceMember(name, value);
    EXPECT_EQ(formatter.toString(), LR"({"c":4,"b":2,"a":3,"a":5})");
    std::int32_t found = 0;
    ASSERT_TRUE(formatter.getInt(L"a", found));
    EXPECT_EQ(found, 3);
}

// What each number getter gives for a member written as text; nullopt where the getter returns false.
struct NumberCase {
    const wchar_t* text;
    std::optional<std::int32_t> asInt;
    std::optional<std::uint32_t> asUInt;
    std::optional<std::int64_t> asInt64;
    std::optional<std::uint64_t> asUInt64;
    std::optional<double> asDouble;
};

TEST(JSONFormatter, NumberGettersFollowTheStoredNumberType) {
    const std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
    const std::uint64_t uint64Max = std::numeric_limits<std::uint64_t>::max();
    const NumberCase cases[] = {
        {L"0", 0, 0u, 0, 0u, {}},
        {L"5", 5, 5u, 5, 5u, {}},
        {L"2147483647", 2147483647, 2147483647u, 2147483647, 2147483647u, {}},
        {L"2147483648", {}, 2147483648u, 2147483648, 2147483648u, {}},
        {L"4294967295", {}, 4294967295u, 4294967295, 4294967295u, {}},
        {L"4294967296", {}, {}, 4294967296, 4294967296u, {}},
        {L"-1", -1, {}, -1, {}, {}},
        {L"-2147483648", -2147483647 - 1, {}, -2147483648LL, {}, {}},
        {L"-2147483649", {}, {}, -2147483649LL, {}, {}},
        {L"9223372036854775807", {}, {}, int64Max, 9223372036854775807u, {}},
        {L"9223372036854775808", {}, {}, {}, 9223372036854775808u, {}},
        {L"18446744073709551615", {}, {}, {}, uint64Max, {}},
        {L"18446744073709551616", {}, {}, {}, {}, 18446744073709551616.0},
        {L"5.0", {}, {}, {}, {}, 5.0},
        {L"-0.5", {}, {}, {}, {}, -0.5},
        {L"1e2", {}, {}, {}, {}, 100.0},
        {L"true", {}, {}, {}, {}, {}},
        {L"\"7\"", {}, {}, {}, {}, {}},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        JSONFormatter formatter = parsed(std::wstring(L"{\"n\":") + c.text + L"}");
        std::int32_t i = 11;
        std::uint32_t u = 12;
        std::int64_t i64 = 13;
        std::uint64_t u64 = 14;
        double d = 15.5;
        EXPECT_EQ(formatter.getInt(L"n", i), c.asInt.has_value());
        EXPECT_EQ(i, c.asInt.value_or(11));
        EXPECT_EQ(formatter.getUInt(L"n", u), c.asUInt.has_value());
        EXPECT_EQ(u, c.asUInt.value_or(12));
        EXPECT_EQ(formatter.getInt64(L"n", i64), c.asInt64.has_value());
        EXPECT_EQ(i64, c.asInt64.value_or(13));
        EXPECT_EQ(formatter.getUInt64(L"n", u64), c.asUInt64.has_value());
        EXPECT_EQ(u64, c.asUInt64.value_or(14));
        EXPECT_EQ(formatter.getDouble(L"n", d), c.asDouble.has_value());
        EXPECT_EQ(d, c.asDouble.value_or(15.5));
    }
}

TEST(JSONFormatter, NotANumberAndInfinityAreRefusedAndTheDocumentStaysWhole) {
    JSONFormatter formatter;
    formatter.setString(L"a", L"x");
    EXPECT_TRUE(formatter.setDouble(L"d", 1.5));
    for (double value : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(formatter.setDouble(L"d", value));
        EXPECT_FALSE(formatter.setDouble(L"n", value));
    }
    formatter.setString(L"z", L"after");
    EXPECT_EQ(formatter.toString(), LR"({"a":"x","d":1.5,"z":"after"})");
}

TEST(JSONFormatter, NumberSettersStoreTheValueWithItsTypeAndWriteIt) {
    JSONFormatter formatter;
    formatter.setInt(L"i", -2147483647 - 1);
    formatter.setUInt(L"u", 4294967295u);
    formatter.setInt64(L"l", -1);
    formatter.setUInt64(L"q", std::numeric_limits<std::uint64_t>::max());
    formatter.setDouble(L"d", 5.0);
    formatter.setDouble(L"f", 0.1);
    EXPECT_EQ(formatter.toString(),
              LR"({"i":-2147483648,"u":4294967295,"l":-1,"q":18446744073709551615,"d":5.0,"f":0.1})");

    std::int32_t i = 0;
    std::uint32_t u = 0;
    double d = 0;
    EXPECT_FALSE(formatter.getInt(L"u", i));
    EXPECT_TRUE(formatter.getUInt(L"u", u));
    EXPECT_EQ(u, 4294967295u);
    EXPECT_TRUE(formatter.getInt(L"l", i)); // a 64-bit value that fits counts as an int
    EXPECT_EQ(i, -1);
    EXPECT_FALSE(formatter.getInt(L"d", i));
    EXPECT_TRUE(formatter.getDouble(L"d", d));
    EXPECT_EQ(d, 5.0);
}

TEST(JSONFormatter, GettersOnMissingOrOtherTypedMembersLeaveTheOutputAlone) {
    JSONFormatter formatter = parsed(LR"({"s":"text","b":true,"n":1,"o":{},"a":[],"z":null})");
    std::wstring text = L"keep";
    bool flag = false;
    EXPECT_FALSE(formatter.getString(L"missing", text));
    EXPECT_FALSE(formatter.getString(L"n", text));
    EXPECT_FALSE(formatter.getString(L"z", text));
    EXPECT_EQ(text, L"keep");
    EXPECT_FALSE(formatter.getBool(L"n", flag));
    EXPECT_FALSE(formatter.getBool(L"s", flag));
    EXPECT_FALSE(flag);
    ASSERT_TRUE(formatter.getBool(L"b", flag));
    EXPECT_TRUE(flag);
    ASSERT_TRUE(formatter.getString(L"s", text));
    EXPECT_EQ(text, L"text");
}

TEST(JSONFormatter, StringKeepsItsFullLengthButOtherTextsStopAtZero) {
    const std::wstring withZero(L"a\0b", 3);
    JSONFormatter formatter;
    formatter.setString(L"s", withZero);
    formatter.setStringArray(L"a", {withZero});
    EXPECT_EQ(formatter.toString(), LR"({"s":"a\u0000b","a":["a"]})");
    std::wstring text;
    ASSERT_TRUE(formatter.getString(L"s", text));
    EXPECT_EQ(text, withZero);

    ASSERT_TRUE(formatter.parse(LR"({"s":"x\u0000y","a":["x\u0000y"]})"));
    ASSERT_TRUE(formatter.getString(L"s", text));
    EXPECT_EQ(text, std::wstring(L"x\0y", 3));
    std::vector<std::wstring> texts;
    ASSERT_TRUE(formatter.getStringArray(L"a", texts));
    EXPECT_EQ(texts, std::vector<std::wstring>{L"x"});
}

TEST(JSONFormatter, StringArraysAreSetAppendedAndRead) {
    JSONFormatter formatter;
    formatter.appendString(L"list", L"first"); // a missing array is added
    formatter.appendString(L"list", L"second");
    formatter.setStringArray(L"other", {L"x", L"y"});
    EXPECT_EQ(formatter.toString(), LR"({"list":["first","second"],"other":["x","y"]})");

    std::vector<std::wstring> texts{L"already"};
    ASSERT_TRUE(formatter.getStringArray(L"list", texts));
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"already", L"first", L"second"}));

    formatter.setStringArray(L"list", {});
    EXPECT_EQ(formatter.toString(), LR"({"other":["x","y"],"list":[]})");
}

TEST(JSONFormatter, ReadingAStringArrayStopsAtTheFirstNonString) {
    JSONFormatter formatter = parsed(LR"({"mixed":["a",1,"b"],"text":"a","empty":[]})");
    std::vector<std::wstring> texts;
    EXPECT_FALSE(formatter.getStringArray(L"mixed", texts));
    EXPECT_EQ(texts, std::vector<std::wstring>{L"a"});

    texts.clear();
    EXPECT_FALSE(formatter.getStringArray(L"text", texts));
    EXPECT_TRUE(formatter.getStringArray(L"missing", texts));
    EXPECT_TRUE(formatter.getStringArray(L"empty", texts));
    EXPECT_TRUE(texts.empty());
}

TEST(JSONFormatter, AppendingToAMemberThatIsNotAnArrayLeavesTheDocumentUsable) {
    JSONFormatter formatter = parsed(LR"({"s":"text"})");
    formatter.appendString(L"s", L"more");
    formatter.appendObject(L"s", JSONFormatter());
    EXPECT_EQ(formatter.toString(), LR"({"s":"text"})");
    formatter.setInt(L"n", 1);
    EXPECT_EQ(formatter.toString(), LR"({"s":"text","n":1})");
}

TEST(JSONFormatter, ObjectsAreDeepCopiesInBothDirections) {
    JSONFormatter inner = parsed(LR"({"x":1})");
    JSONFormatter outer;
    outer.setObject(L"o", inner);
    inner.setInt(L"x", 2);
    EXPECT_EQ(outer.toString(), LR"({"o":{"x":1}})");

    JSONFormatter read = parsed(LR"({"old":true})");
    ASSERT_TRUE(outer.getObject(L"o", read));
    EXPECT_EQ(read.toString(), LR"({"x":1})");
    read.setInt(L"x", 3);
    EXPECT_EQ(outer.toString(), LR"({"o":{"x":1}})");
}

TEST(JSONFormatter, GetObjectGivesFalseForMissingOrNonObjectMembers) {
    JSONFormatter formatter = parsed(LR"({"a":[],"s":"x"})");
    JSONFormatter out = parsed(LR"({"keep":1})");
    EXPECT_FALSE(formatter.getObject(L"missing", out));
    EXPECT_FALSE(formatter.getObject(L"a", out));
    EXPECT_FALSE(formatter.getObject(L"s", out));
    EXPECT_EQ(out.toString(), LR"({"keep":1})");
}

TEST(JSONFormatter, GetObjectIntoItselfReplacesTheRootWithTheMember) {
    JSONFormatter formatter = parsed(LR"({"o":{"x":{"y":[1,2]}},"z":0})");
    ASSERT_TRUE(formatter.getObject(L"o", formatter));
    EXPECT_EQ(formatter.toString(), LR"({"x":{"y":[1,2]}})");
}

TEST(JSONFormatter, SettingItselfAsAMemberCopiesTheFormerRoot) {
    JSONFormatter formatter = parsed(LR"({"a":1})");
    formatter.setObject(L"self", formatter);
    formatter.appendObject(L"list", formatter);
    EXPECT_EQ(formatter.toString(), LR"({"a":1,"self":{"a":1},"list":[{"a":1,"self":{"a":1}}]})");
}

TEST(JSONFormatter, ObjectArraysAreSetAppendedAndRead) {
    JSONFormatter first = parsed(LR"({"n":1})");
    JSONFormatter second = parsed(LR"({"n":2})");
    JSONFormatter formatter;
    formatter.setObjectArray(L"objects", {first, second});
    formatter.appendObject(L"added", first);
    formatter.appendObject(L"objects", parsed(LR"({"n":3})"));
    first.setInt(L"n", 9);
    EXPECT_EQ(formatter.toString(), LR"({"objects":[{"n":1},{"n":2},{"n":3}],"added":[{"n":1}]})");

    std::vector<JSONFormatter> read;
    ASSERT_TRUE(formatter.getObjectArray(L"objects", read));
    ASSERT_EQ(read.size(), 3u);
    for (std::int32_t i = 0; i < 3; ++i) {
        std::int32_t n = 0;
        ASSERT_TRUE(read[i].getInt(L"n", n));
        EXPECT_EQ(n, i + 1);
    }
    read[0].setInt(L"n", 7);
    EXPECT_EQ(formatter.toString(), LR"({"objects":[{"n":1},{"n":2},{"n":3}],"added":[{"n":1}]})");
}

TEST(JSONFormatter, ReadingAnObjectArrayStopsAtTheFirstNonObject) {
    JSONFormatter formatter = parsed(LR"({"mixed":[{"n":1},2,{"n":3}],"o":{}})");
    std::vector<JSONFormatter> read;
    EXPECT_TRUE(formatter.getObjectArray(L"missing", read));
    EXPECT_TRUE(read.empty());
    EXPECT_FALSE(formatter.getObjectArray(L"o", read));
    EXPECT_TRUE(read.empty());
    EXPECT_FALSE(formatter.getObjectArray(L"mixed", read));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].toString(), LR"({"n":1})");
}

TEST(JSONFormatter, CopiesAreDeepAndIndependent) {
    JSONFormatter original = parsed(LR"({"a":{"b":[1]}})");
    JSONFormatter copy(original);
    original.setInt(L"c", 1);
    EXPECT_EQ(copy.toString(), LR"({"a":{"b":[1]}})");

    JSONFormatter assigned = parsed(LR"({"z":0})");
    assigned = original;
    original.setInt(L"c", 2);
    EXPECT_EQ(assigned.toString(), LR"({"a":{"b":[1]},"c":1})");
    // Self-assignment through a reference, as it happens in real code (and without a compiler warning).
    const JSONFormatter& self = assigned;
    assigned = self;
    EXPECT_EQ(assigned.toString(), LR"({"a":{"b":[1]},"c":1})");
}

TEST(JSONFormatter, AMovedFromFormatterIsAnEmptyObject) {
    JSONFormatter original = parsed(LR"({"a":1})");
    JSONFormatter moved(std::move(original));
    EXPECT_EQ(moved.toString(), LR"({"a":1})");
    EXPECT_EQ(original.toString(), L"{}");
    original.setInt(L"b", 2);
    EXPECT_EQ(original.toString(), LR"({"b":2})");
}

TEST(JSONFormatter, DocumentWithANonObjectRootGetsNothingAndSettersStartAnObject) {
    JSONFormatter formatter;
    EXPECT_FALSE(formatter.parse(LR"([{"a":1}])"));
    std::int32_t n = 0;
    std::vector<std::wstring> texts;
    std::vector<JSONFormatter> objects;
    EXPECT_FALSE(formatter.getInt(L"a", n));
    EXPECT_TRUE(formatter.getStringArray(L"a", texts));
    EXPECT_TRUE(formatter.getObjectArray(L"a", objects));
    EXPECT_TRUE(objects.empty());

    formatter.setInt(L"a", 1);
    EXPECT_EQ(formatter.toString(), LR"({"a":1})");
    EXPECT_FALSE(formatter.parse(L"7"));
    formatter.appendString(L"list", L"x");
    EXPECT_EQ(formatter.toString(), LR"({"list":["x"]})");
}

TEST(JSONFormatter, DocumentsAtTheNestingLimitCopyAndNestOnceMore) {
    std::wstring deep;
    for (std::size_t i = 1; i < Ostrel::JSONDocument::maxParseDepth; ++i) {
        deep += LR"({"a":)";
    }
    deep += L"{}" + std::wstring(Ostrel::JSONDocument::maxParseDepth - 1, L'}');
    JSONFormatter formatter = parsed(deep);
    JSONFormatter copy(formatter);
    JSONFormatter outer;
    outer.setObject(L"a", copy);
    EXPECT_EQ(outer.toString(), LR"({"a":)" + deep + L"}");
}

} // namespace
