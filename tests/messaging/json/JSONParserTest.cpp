#include "messaging/json/JSONParser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using Ostrel::JSONParser;
using Texts = std::unordered_map<std::wstring, std::wstring>;

void load(JSONParser& parser, const std::wstring& text) {
    ASSERT_TRUE(parser.parse(text)) << text;
}

const wchar_t* const sample = LR"({"p":{"s":"text","i":-7,"b":true,"d":1.5,"big":2147483648,"n":null},)"
                              LR"("str":"top","arr":[{"s":"x"}],"num":3})";

TEST(JSONParser, GetsTopLevelStrings) {
    JSONParser parser;
    load(parser, sample);
    std::wstring text = L"keep";
    ASSERT_TRUE(parser.getString(L"str", text));
    EXPECT_EQ(text, L"top");
    text = L"keep";
    EXPECT_FALSE(parser.getString(L"num", text));
    EXPECT_FALSE(parser.getString(L"p", text));
    EXPECT_FALSE(parser.getString(L"missing", text));
    EXPECT_EQ(text, L"keep");
}

TEST(JSONParser, NestedGettersNeedAnObjectParentAndAValueOfTheirType) {
    JSONParser parser;
    load(parser, sample);
    struct Case {
        const wchar_t* parent;
        const wchar_t* key;
        bool isString;
        bool isInt;
        bool isBool;
    };
    const Case cases[] = {
        {L"p", L"s", true, false, false},        {L"p", L"i", false, true, false},
        {L"p", L"b", false, false, true},        {L"p", L"d", false, false, false},
        {L"p", L"big", false, false, false},     {L"p", L"n", false, false, false},
        {L"p", L"missing", false, false, false}, {L"missing", L"s", false, false, false},
        {L"str", L"s", false, false, false},     {L"arr", L"s", false, false, false},
        {L"num", L"s", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::wstring(c.parent) + L"." + c.key);
        std::wstring text = L"keep";
        std::int32_t number = 99;
        bool flag = false;
        EXPECT_EQ(parser.getNestedString(c.parent, c.key, text), c.isString);
        EXPECT_EQ(parser.getNestedInt(c.parent, c.key, number), c.isInt);
        EXPECT_EQ(parser.getNestedBool(c.parent, c.key, flag), c.isBool);
        if (!c.isString) {
            EXPECT_EQ(text, L"keep");
        }
        if (!c.isInt) {
            EXPECT_EQ(number, 99);
        }
        if (!c.isBool) {
            EXPECT_FALSE(flag);
        }
    }
    std::wstring text;
    std::int32_t number = 0;
    bool flag = false;
    ASSERT_TRUE(parser.getNestedString(L"p", L"s", text));
    ASSERT_TRUE(parser.getNestedInt(L"p", L"i", number));
    ASSERT_TRUE(parser.getNestedBool(L"p", L"b", flag));
    EXPECT_EQ(text, L"text");
    EXPECT_EQ(number, -7);
    EXPECT_TRUE(flag);
}

TEST(JSONParser, NestedIntAcceptsOnlyThe32BitSignedRange) {
    JSONParser parser;
    load(parser,
         LR"({"p":{"max":2147483647,"min":-2147483648,"over":2147483648,"under":-2147483649,"f":5.0}})");
    std::int32_t number = 0;
    ASSERT_TRUE(parser.getNestedInt(L"p", L"max", number));
    EXPECT_EQ(number, 2147483647);
    ASSERT_TRUE(parser.getNestedInt(L"p", L"min", number));
    EXPECT_EQ(number, -2147483647 - 1);
    EXPECT_FALSE(parser.getNestedInt(L"p", L"over", number));
    EXPECT_FALSE(parser.getNestedInt(L"p", L"under", number));
    EXPECT_FALSE(parser.getNestedInt(L"p", L"f", number));
}

TEST(JSONParser, SetStringReplacesTheFirstMemberAndAppendsIt) {
    JSONParser parser;
    load(parser, LR"({"a":1,"b":2,"c":3})");
    parser.setString(L"a", L"x");
    parser.setString(L"d", L"y");
    EXPECT_EQ(parser.toString(), LR"({"c":3,"b":2,"a":"x","d":"y"})");
}

TEST(JSONParser, TextsAreStoredAndReadUpToTheFirstZero) {
    JSONParser parser;
    parser.setString(std::wstring(L"k\0ignored", 9), std::wstring(L"v\0ignored", 9));
    parser.setNestedString(L"p", L"k", std::wstring(L"w\0ignored", 9));
    EXPECT_EQ(parser.toString(), LR"({"k":"v","p":{"k":"w"}})");

    load(parser, LR"({"k":"a\u0000b","p":{"k":"c\u0000d"}})");
    std::wstring text;
    ASSERT_TRUE(parser.getString(L"k", text));
    EXPECT_EQ(text, L"a");
    ASSERT_TRUE(parser.getNestedString(L"p", L"k", text));
    EXPECT_EQ(text, L"c");
}

TEST(JSONParser, NestedSettersCreateTheParentWhenMissing) {
    JSONParser parser;
    load(parser, LR"({"x":0})");
    parser.setNestedInt(L"p", L"i", 5);
    EXPECT_EQ(parser.toString(), LR"({"x":0,"p":{"i":5}})");
    parser.setNestedBool(L"q", L"b", false);
    parser.setNestedString(L"p", L"s", L"v");
    EXPECT_EQ(parser.toString(), LR"({"x":0,"p":{"i":5,"s":"v"},"q":{"b":false}})");
}

TEST(JSONParser, NestedSettersReplaceTheKeyMovingTheLastMemberIntoItsPlace) {
    JSONParser parser;
    load(parser, LR"({"p":{"a":1,"b":2,"c":3}})");
    parser.setNestedString(L"p", L"a", L"new");
    EXPECT_EQ(parser.toString(), LR"({"p":{"c":3,"b":2,"a":"new"}})");
    parser.setNestedBool(L"p", L"b", true);
    EXPECT_EQ(parser.toString(), LR"({"p":{"c":3,"a":"new","b":true}})");
}

TEST(JSONParser, NestedSettersLeaveANonObjectParentAsItIs) {
    JSONParser parser;
    load(parser, LR"({"p":"text","q":[1]})");
    parser.setNestedInt(L"p", L"i", 1);
    parser.setNestedString(L"q", L"s", L"v");
    parser.setNestedBool(L"p", L"b", true);
    EXPECT_EQ(parser.toString(), LR"({"p":"text","q":[1]})");
    parser.setNestedInt(L"r", L"i", 2);
    EXPECT_EQ(parser.toString(), LR"({"p":"text","q":[1],"r":{"i":2}})");
}

TEST(JSONParser, RemoveMemberMovesTheLastMemberIntoThePlace) {
    JSONParser parser;
    load(parser, LR"({"p":{"a":1,"b":2,"c":3,"d":4},"s":"x"})");
    EXPECT_TRUE(parser.removeMember(L"p", L"b"));
    EXPECT_EQ(parser.toString(), LR"({"p":{"a":1,"d":4,"c":3},"s":"x"})");
    EXPECT_TRUE(parser.removeMember(L"p", L"c"));
    EXPECT_EQ(parser.toString(), LR"({"p":{"a":1,"d":4},"s":"x"})");

    EXPECT_FALSE(parser.removeMember(L"p", L"missing"));
    EXPECT_FALSE(parser.removeMember(L"missing", L"a"));
    EXPECT_FALSE(parser.removeMember(L"s", L"a"));
    EXPECT_EQ(parser.toString(), LR"({"p":{"a":1,"d":4},"s":"x"})");

    EXPECT_TRUE(parser.removeMember(L"p", L"a"));
    EXPECT_TRUE(parser.removeMember(L"p", L"d"));
    EXPECT_EQ(parser.toString(), LR"({"p":{},"s":"x"})");
}

TEST(JSONParser, AddObjectAppendsADeepCopyEvenUnderAnExistingName) {
    JSONParser other;
    load(other, LR"({"v":"first"})");
    JSONParser parser;
    load(parser, LR"({"k":{"v":"original"}})");
    parser.addObject(L"k", other);
    other.setString(L"v", L"changed");
    EXPECT_EQ(parser.toString(), LR"({"k":{"v":"original"},"k":{"v":"first"}})");
    std::wstring text;
    ASSERT_TRUE(parser.getNestedString(L"k", L"v", text));
    EXPECT_EQ(text, L"original");

    parser.addObject(L"self", parser);
    EXPECT_EQ(parser.toString(),
              LR"({"k":{"v":"original"},"k":{"v":"first"},"self":{"k":{"v":"original"},"k":{"v":"first"}}})");
}

TEST(JSONParser, MemberTextsGiveStringsBooleansAndInts) {
    JSONParser parser;
    load(parser, LR"({"t":{"a":"x","b":true,"c":7,"d":1.5,"e":null,"f":false,"g":-12,)"
                 LR"("h":4294967295,"i":[1],"j":{"k":1}}})");
    Texts texts{{L"a", L"old"}, {L"other", L"kept"}};
    ASSERT_TRUE(parser.getMemberTexts(L"t", texts));
    EXPECT_EQ(
        texts,
        (Texts{{L"a", L"x"}, {L"b", L"1"}, {L"c", L"7"}, {L"f", L"0"}, {L"g", L"-12"}, {L"other", L"kept"}}));
}

TEST(JSONParser, MemberTextsOfARepeatedNameKeepTheLaterText) {
    JSONParser parser;
    load(parser, LR"({"t":{"a":"first","a":"second","b":null}, "u":{}, "s":"x"})");
    Texts texts;
    ASSERT_TRUE(parser.getMemberTexts(L"t", texts));
    EXPECT_EQ(texts, (Texts{{L"a", L"second"}}));

    texts.clear();
    EXPECT_TRUE(parser.getMemberTexts(L"u", texts));
    EXPECT_TRUE(texts.empty());
    EXPECT_FALSE(parser.getMemberTexts(L"s", texts));
    EXPECT_FALSE(parser.getMemberTexts(L"missing", texts));
}

TEST(JSONParser, ObjectArraysGiveIndependentParsers) {
    JSONParser parser;
    load(parser, LR"({"list":[{"messageName":"a","payload":"p"},{"messageName":"b"}]})");
    std::vector<JSONParser> read;
    ASSERT_TRUE(parser.getObjectArray(L"list", read));
    ASSERT_EQ(read.size(), 2u);
    std::wstring text;
    ASSERT_TRUE(read[0].getString(L"payload", text));
    EXPECT_EQ(text, L"p");
    ASSERT_TRUE(read[1].getString(L"messageName", text));
    EXPECT_EQ(text, L"b");
    read[0].setString(L"payload", L"changed");
    EXPECT_EQ(parser.toString(), LR"({"list":[{"messageName":"a","payload":"p"},{"messageName":"b"}]})");
}

TEST(JSONParser, ReadingAnObjectArrayStopsAtTheFirstNonObject) {
    JSONParser parser;
    load(parser, LR"({"mixed":[{"n":1},2,{"n":3}],"o":{"n":1}})");
    std::vector<JSONParser> read;
    EXPECT_TRUE(parser.getObjectArray(L"missing", read));
    EXPECT_TRUE(read.empty());
    EXPECT_FALSE(parser.getObjectArray(L"o", read));
    EXPECT_TRUE(read.empty());
    EXPECT_FALSE(parser.getObjectArray(L"mixed", read));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].toString(), LR"({"n":1})");
}

TEST(JSONParser, MovingTakesOverTheDocumentAndLeavesAnEmptyObject) {
    JSONParser original;
    load(original, LR"({"a":1})");
    JSONParser moved(std::move(original));
    EXPECT_EQ(moved.toString(), LR"({"a":1})");
    EXPECT_EQ(original.toString(), L"{}");
    original.setString(L"b", L"x");
    EXPECT_EQ(original.toString(), LR"({"b":"x"})");

    JSONParser assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.toString(), LR"({"a":1})");

    std::vector<JSONParser> parsers;
    for (int i = 0; i < 50; ++i) {
        parsers.emplace_back();
        parsers.back().setString(L"i", std::to_wstring(i));
    }
    std::wstring text;
    ASSERT_TRUE(parsers.front().getString(L"i", text));
    EXPECT_EQ(text, L"0");
}

TEST(JSONParser, DocumentWithANonObjectRootGetsNothingAndSettersStartAnObject) {
    JSONParser parser;
    EXPECT_FALSE(parser.parse(LR"(["a",{"p":{"s":"x"}}])"));
    std::wstring text;
    Texts texts;
    std::vector<JSONParser> read;
    EXPECT_FALSE(parser.getString(L"a", text));
    EXPECT_FALSE(parser.getNestedString(L"p", L"s", text));
    EXPECT_FALSE(parser.removeMember(L"p", L"s"));
    EXPECT_FALSE(parser.getMemberTexts(L"p", texts));
    EXPECT_TRUE(parser.getObjectArray(L"p", read));
    EXPECT_EQ(parser.toString(), LR"(["a",{"p":{"s":"x"}}])");

    parser.setNestedInt(L"p", L"i", 1);
    EXPECT_EQ(parser.toString(), LR"({"p":{"i":1}})");

    JSONParser scalar;
    EXPECT_FALSE(scalar.parse(L"true"));
    JSONParser holder;
    holder.addObject(L"v", scalar);
    EXPECT_EQ(holder.toString(), LR"({"v":true})");
    scalar.addObject(L"o", holder);
    EXPECT_EQ(scalar.toString(), LR"({"o":{"v":true}})");
}

} // namespace
