// The registration tool's JSON document: parsing, typed members, arrays, member replacement, and files.
#include "registration/JSONFileParser.h"
#include "registration/RegistrationFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <list>
#include <vector>

namespace {

using Ostrel::JSONFileParser;

TEST(JSONFileParser, StartsNullAndIsEmptyUntilSomethingIsSet) {
    // A new document serializes as "null" and counts as empty; clear on a null root keeps it null,
    // and the first setter makes the root an object.
    JSONFileParser document;
    EXPECT_TRUE(document.isEmpty());
    EXPECT_EQ(document.toString(), L"null");
    document.clear();
    EXPECT_EQ(document.toString(), L"null");
    EXPECT_TRUE(document.setInt(L"a", 1));
    EXPECT_FALSE(document.isEmpty());
    EXPECT_EQ(document.toString(), L"{\"a\":1}");
}

TEST(JSONFileParser, AFailedParseLeavesANullRoot) {
    JSONFileParser document;
    ASSERT_TRUE(document.parse(L"{\"a\":1}"));
    // Cases: truncated text, empty text, trailing text, and a five-unit string with an embedded
    // NUL followed by more JSON.
    for (const std::wstring& text :
         std::vector<std::wstring>{L"{\"a\":", L"", L"{} x", std::wstring(L"{}\0{}", 5)}) {
        // Each bad text follows a good parse, so the check shows a failed parse resets the root to
        // null instead of keeping the earlier object.
        ASSERT_TRUE(document.parse(L"{\"a\":1}"));
        EXPECT_FALSE(document.parse(text));
        EXPECT_EQ(document.toString(), L"null");
    }
}

TEST(JSONFileParser, LimitsTheNesting) {
    JSONFileParser document;
    // depth 2 gives "[[]]"; exactly maxParseDepth levels parse and one more fails.
    const auto nested = [](size_t depth) { return std::wstring(depth, L'[') + std::wstring(depth, L']'); };
    EXPECT_TRUE(document.parse(nested(JSONFileParser::maxParseDepth)));
    EXPECT_FALSE(document.parse(nested(JSONFileParser::maxParseDepth + 1)));
}

// A reader would take the first of two equal names and the next save would drop the rest: an object that
// names a member twice is refused at any depth. Names that differ in letter case are two members.
TEST(JSONFileParser, RefusesAnObjectThatNamesAMemberTwice) {
    JSONFileParser document;
    // Each shared text is converted from UTF-8, must be refused, and leaves the root null.
    for (const std::string& text : tova::test::textsNamingAMemberTwice()) {
        ASSERT_TRUE(document.parse(L"{\"a\":1}"));
        EXPECT_FALSE(document.parse(wincompat::fromUtf8(text))) << text;
        EXPECT_EQ(document.toString(), L"null") << text;
    }
    // A repeated name inside arrays two levels deep is refused as well.
    EXPECT_FALSE(document.parse(LR"([[{"k":1,"k":1}]])"));
    // "appcode"/"AppCode" and "registry"/"Registry" differ only in case, so this parses and the
    // lowercase names read A from the first element and C from the second.
    ASSERT_TRUE(
        document.parse(LR"({"registry":[{"appcode":"A","AppCode":"B"},{"appcode":"C"}],"Registry":[]})"));
    std::list<std::wstring> codes;
    EXPECT_TRUE(document.getStringArray(L"registry", codes, L"appcode"));
    EXPECT_EQ(codes, (std::list<std::wstring>{L"A", L"C"}));
}

TEST(JSONFileParser, TypedGettersTakeOnlyTheirKind) {
    JSONFileParser document;
    ASSERT_TRUE(document.parse(
        LR"({"b":true,"s":"t\u00e9","i":-5,"big":4294967295,"huge":-9000000000,"d":1.5,"n":null})"));
    bool b = false;
    std::wstring s;
    std::int32_t i = 0;
    std::int64_t i64 = 0;
    std::uint32_t u = 0;
    std::uint64_t u64 = 0;
    double d = 0;
    // Each getter checks kind and range: -5 is no unsigned value, 4294967295 exceeds int32 but
    // fits uint32 and uint64, -9000000000 fits only int64, null is no string, and a missing name
    // fails.
    EXPECT_TRUE(document.getBool(L"b", b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(document.getString(L"s", s));
    EXPECT_EQ(s, L"t\u00E9");
    EXPECT_TRUE(document.getInt(L"i", i));
    EXPECT_EQ(i, -5);
    EXPECT_FALSE(document.getUInt(L"i", u));
    EXPECT_FALSE(document.getInt(L"big", i));
    EXPECT_TRUE(document.getUInt(L"big", u));
    EXPECT_EQ(u, 4294967295u);
    EXPECT_TRUE(document.getInt64(L"huge", i64));
    EXPECT_EQ(i64, -9000000000);
    EXPECT_FALSE(document.getUInt64(L"huge", u64));
    EXPECT_TRUE(document.getUInt64(L"big", u64));
    EXPECT_FALSE(document.getDouble(L"i", d)); // an integer is not stored as a double
    EXPECT_TRUE(document.getDouble(L"d", d));
    EXPECT_EQ(d, 1.5);
    EXPECT_FALSE(document.getString(L"n", s));
    EXPECT_FALSE(document.getBool(L"missing", b));

    // On an array root the getters find no member, not even by the index name "0".
    ASSERT_TRUE(document.parse(L"[1]"));
    EXPECT_FALSE(document.getInt(L"0", i));
}

TEST(JSONFileParser, ReplacingAMemberMovesTheLastIntoItsPlaceAndAddsItAtTheEnd) {
    JSONFileParser document;
    ASSERT_TRUE(document.parse(LR"({"a":1,"b":2,"c":3})"));
    // Replacing "a" moves the last member, c, into its slot and appends a, giving c, b, a.
    EXPECT_TRUE(document.setString(L"a", L"x"));
    EXPECT_EQ(document.toString(), LR"({"c":3,"b":2,"a":"x"})");
    EXPECT_TRUE(document.setBool(L"z", false));
    // New names are appended in call order, and the uint64 maximum comes back unchanged in the
    // text.
    EXPECT_TRUE(document.setUInt64(L"u", 18446744073709551615ull));
    EXPECT_TRUE(document.setInt64(L"l", -1));
    EXPECT_TRUE(document.setUInt(L"v", 7));
    EXPECT_TRUE(document.setDouble(L"d", 0.25));
    EXPECT_EQ(document.toString(),
              LR"({"c":3,"b":2,"a":"x","z":false,"u":18446744073709551615,"l":-1,"v":7,"d":0.25})");

    ASSERT_TRUE(document.parse(L"[1,2]"));
    // The array root is discarded, not merged.
    EXPECT_TRUE(document.setInt(L"k", 1)); // a root that is not an object becomes one
    EXPECT_EQ(document.toString(), LR"({"k":1})");
}

TEST(JSONFileParser, AppendsToArraysAndReadsThemBack) {
    JSONFileParser document;
    // Returns the new length; an empty member name appends a plain string, any other name an
    // object holding that member.
    EXPECT_EQ(document.appendToArray(L"list", L"a", L""), 1u);
    EXPECT_EQ(document.appendToArray(L"list", L"b", L""), 2u);
    EXPECT_EQ(document.appendToArray(L"objects", L"c", L"m"), 1u);
    EXPECT_EQ(document.toString(), LR"({"list":["a","b"],"objects":[{"m":"c"}]})");

    std::list<std::wstring> values;
    EXPECT_TRUE(document.getStringArray(L"list", values, L""));
    EXPECT_TRUE(document.getStringArray(L"objects", values, L"m"));
    // getStringArray appends without clearing, so values gathers a and b, then c.
    EXPECT_EQ(values, (std::list<std::wstring>{L"a", L"b", L"c"}));
    // Asking for member m of plain string elements fails, as does a missing array.
    EXPECT_FALSE(document.getStringArray(L"list", values, L"m"));
    EXPECT_FALSE(document.getStringArray(L"missing", values, L""));
}

TEST(JSONFileParser, AppendingToAMemberThatIsNotAnArrayChangesNothing) {
    JSONFileParser document;
    ASSERT_TRUE(document.parse(LR"({"list":{"x":1}})"));
    // Returns 0 and leaves the member as it was.
    EXPECT_EQ(document.appendToArray(L"list", L"a", L""), 0u);
    EXPECT_EQ(document.toString(), LR"({"list":{"x":1}})");
}

TEST(JSONFileParser, AStringArrayKeepsWhatItReadBeforeABadElement) {
    JSONFileParser document;
    ASSERT_TRUE(document.parse(LR"({"list":["a",1,"b"],"empty":[]})"));
    std::list<std::wstring> values;
    // Reading stops at the first non-string and keeps what came before; an empty array reads as
    // success.
    EXPECT_FALSE(document.getStringArray(L"list", values, L""));
    EXPECT_EQ(values, std::list<std::wstring>{L"a"});
    EXPECT_TRUE(document.getStringArray(L"empty", values, L""));
}

TEST(JSONFileParser, ClearRemovesTheMembersOfAnObjectOnly) {
    JSONFileParser document;
    ASSERT_TRUE(document.parse(LR"({"a":1,"b":[2]})"));
    // An object root is emptied to "{}"; an array root below is left as it was.
    document.clear();
    EXPECT_TRUE(document.isEmpty());
    EXPECT_EQ(document.toString(), L"{}");
    ASSERT_TRUE(document.parse(L"[1]"));
    document.clear();
    EXPECT_EQ(document.toString(), L"[1]");
}

// Wrapped with an fclose deleter because writeFile and parseFile take shared_ptr<FILE>; tmpfile
// removes the file once closed.
std::shared_ptr<FILE> temporaryFile() {
    return std::shared_ptr<FILE>(std::tmpfile(), [](FILE* file) { std::fclose(file); });
}

std::vector<unsigned char> contents(FILE* file) {
    std::rewind(file);
    // Bytes are kept as unsigned char, so a 0xFF byte never equals EOF.
    std::vector<unsigned char> bytes;
    for (int c; (c = std::fgetc(file)) != EOF;)
        bytes.push_back(static_cast<unsigned char>(c));
    return bytes;
}

TEST(JSONFileParser, WritesAndReadsUtf16FilesLongerThanOneChunk) {
    JSONFileParser document;
    // 300 letters make the text longer than one chunk, and the emoji lies outside the BMP, so it
    // needs a surrogate pair.
    const std::wstring code = std::wstring(300, L'x') + L"\U0001F600";
    document.appendToArray(L"registry", code, L"appcode");
    auto file = temporaryFile();
    ASSERT_TRUE(document.writeFile(file));
    const auto bytes = contents(file.get());
    ASSERT_GE(bytes.size(), 4u);
    // A UTF-16LE byte-order mark FF FE, then each code unit low byte first, so '{' becomes 7B 00.
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFE);
    EXPECT_EQ(bytes[2], '{');
    EXPECT_EQ(bytes[3], 0);
    // Two bytes of mark plus two per code unit; toString().size() counts the emoji once here,
    // hence the +1.
    EXPECT_EQ(bytes.size(), 2 + 2 * (document.toString().size() + 1)); // the emoji is two code units

    // Rereading the same file from its start must join the surrogate pair back into the emoji.
    std::rewind(file.get());
    JSONFileParser reread;
    ASSERT_TRUE(reread.parseFile(file));
    std::list<std::wstring> codes;
    ASSERT_TRUE(reread.getStringArray(L"registry", codes, L"appcode"));
    EXPECT_EQ(codes, std::list<std::wstring>{code});
}

TEST(JSONFileParser, AWriteThatFailsIsReported) {
    JSONFileParser document;
    // 5000 characters make the output large enough to reach the device despite buffering.
    document.setString(L"k", std::wstring(5000, L'v'));
    // /dev/full opens, but every write to it fails for lack of space.
    std::shared_ptr<FILE> full(std::fopen("/dev/full", "wb"), [](FILE* file) { std::fclose(file); });
    ASSERT_TRUE(full);
    EXPECT_FALSE(document.writeFile(full));
    // A null file fails both writing and parsing.
    EXPECT_FALSE(document.writeFile(nullptr));
    EXPECT_FALSE(document.parseFile(nullptr));
}

} // namespace
