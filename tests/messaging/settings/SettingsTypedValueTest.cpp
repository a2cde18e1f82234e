// The typed setters write their values as text; the typed getters read the text back with the widths of
// the Windows types.
#include "SettingsFakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using Ostrel::SettingsManagerClient;
using tova::test::SettingsClientTest;

// The time-out for every call here; no test in this file varies it.
constexpr std::uint64_t timeoutMs = 5000;

struct SetterCase {
    const char* label;
    // Makes one typed set on the client passed in and gives back its result.
    std::function<bool(SettingsManagerClient&)> call;
    // The text expected in the request's "value" member.
    std::wstring value;
    // The "volatile" flag the request must carry.
    bool isVolatile;
};

// One accepting reply for name "n" serves every case; sent is cleared before each, so exactly that
// case's request is checked.
TEST_F(SettingsClientTest, TypedSettersWriteTheirText) {
    replyWith(LR"({"name":"n","status":true})");
    // Non-volatile doubles use the shortest text that reads back (0.1 gives "0.1", 1/3 gives 16
    // digits, 1e15 is written in full while 1e16 and 0.00001 switch to exponent form); volatile
    // doubles use six fixed decimals, so 4e-7 gives "0.000000", -4e-7 keeps its sign, and 1e16
    // gets ".000000" after seventeen digits.
    const std::vector<SetterCase> cases = {
        {"Int", [](auto& c) { return c.setPropertyInt(L"n", -42, timeoutMs); }, L"-42", false},
        {"Int min", [](auto& c) { return c.setPropertyInt(L"n", INT32_MIN, timeoutMs); }, L"-2147483648",
         false},
        {"UInt", [](auto& c) { return c.setPropertyUInt(L"n", UINT32_MAX, timeoutMs); }, L"4294967295",
         false},
        {"ULong", [](auto& c) { return c.setPropertyULong(L"n", 7, timeoutMs); }, L"7", false},
        {"Int64", [](auto& c) { return c.setPropertyInt64(L"n", INT64_MIN, timeoutMs); },
         L"-9223372036854775808", false},
        {"UInt64", [](auto& c) { return c.setPropertyUInt64(L"n", UINT64_MAX, timeoutMs); },
         L"18446744073709551615", false},
        {"Bool true", [](auto& c) { return c.setPropertyBool(L"n", true, timeoutMs); }, L"1", false},
        {"Bool false", [](auto& c) { return c.setPropertyBool(L"n", false, timeoutMs); }, L"0", false},
        {"Cstr", [](auto& c) { return c.setPropertyCstr(L"n", L"text", timeoutMs); }, L"text", false},
        {"Double 0.1", [](auto& c) { return c.setPropertyDouble(L"n", 0.1, timeoutMs); }, L"0.1", false},
        {"Double 100", [](auto& c) { return c.setPropertyDouble(L"n", 100.0, timeoutMs); }, L"100", false},
        {"Double 1e16", [](auto& c) { return c.setPropertyDouble(L"n", 1e16, timeoutMs); }, L"1e+16", false},
        {"Double 1e15", [](auto& c) { return c.setPropertyDouble(L"n", 1e15, timeoutMs); },
         L"1000000000000000", false},
        {"Double 0.00001", [](auto& c) { return c.setPropertyDouble(L"n", 0.00001, timeoutMs); }, L"1e-05",
         false},
        {"Double 0.0001", [](auto& c) { return c.setPropertyDouble(L"n", 0.0001, timeoutMs); }, L"0.0001",
         false},
        {"Double 1/3", [](auto& c) { return c.setPropertyDouble(L"n", 1.0 / 3, timeoutMs); },
         L"0.3333333333333333", false},
        {"Double -2.5", [](auto& c) { return c.setPropertyDouble(L"n", -2.5, timeoutMs); }, L"-2.5", false},
        {"volatile Int", [](auto& c) { return c.setVolatilePropertyInt(L"n", -1, timeoutMs); }, L"-1", true},
        {"volatile UInt", [](auto& c) { return c.setVolatilePropertyUInt(L"n", 1, timeoutMs); }, L"1", true},
        {"volatile ULong", [](auto& c) { return c.setVolatilePropertyULong(L"n", 2, timeoutMs); }, L"2",
         true},
        {"volatile Int64", [](auto& c) { return c.setVolatilePropertyInt64(L"n", -3, timeoutMs); }, L"-3",
         true},
        {"volatile UInt64", [](auto& c) { return c.setVolatilePropertyUInt64(L"n", 4, timeoutMs); }, L"4",
         true},
        {"volatile Bool", [](auto& c) { return c.setVolatilePropertyBool(L"n", true, timeoutMs); }, L"1",
         true},
        {"volatile Cstr", [](auto& c) { return c.setVolatilePropertyCstr(L"n", L"", timeoutMs); }, L"", true},
        {"volatile Double 0.1", [](auto& c) { return c.setVolatilePropertyDouble(L"n", 0.1, timeoutMs); },
         L"0.100000", true},
        {"volatile Double 2.5", [](auto& c) { return c.setVolatilePropertyDouble(L"n", 2.5, timeoutMs); },
         L"2.500000", true},
        {"volatile Double tiny", [](auto& c) { return c.setVolatilePropertyDouble(L"n", 4e-7, timeoutMs); },
         L"0.000000", true},
        {"volatile Double tiny negative",
         [](auto& c) { return c.setVolatilePropertyDouble(L"n", -4e-7, timeoutMs); }, L"-0.000000", true},
        {"volatile Double 1e16", [](auto& c) { return c.setVolatilePropertyDouble(L"n", 1e16, timeoutMs); },
         L"10000000000000000.000000", true},
    };
    for (const SetterCase& c : cases) {
        SCOPED_TRACE(c.label);
        sent.clear();
        EXPECT_TRUE(c.call(client));
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].name, L"SETTINGS_MANAGER_SET_PROPERTY");
        // The expected body is rebuilt in the fixed member order: name, value, then volatile.
        EXPECT_EQ(sent[0].data, L"{\"name\":\"n\",\"value\":\"" + c.value + L"\",\"volatile\":" +
                                    (c.isVolatile ? L"true" : L"false") + L"}");
    }
}

// A null text makes both Cstr setters fail before anything is sent, even though the reply would
// accept.
TEST_F(SettingsClientTest, ANullTextIsRefusedWithoutARequest) {
    replyWith(LR"({"name":"n","status":true})");
    EXPECT_FALSE(client.setPropertyCstr(L"n", nullptr, timeoutMs));
    EXPECT_FALSE(client.setVolatilePropertyCstr(L"n", nullptr, timeoutMs));
    EXPECT_TRUE(sent.empty());
}

// A typed setter returns the set's outcome: a reply with status false makes both calls false.
TEST_F(SettingsClientTest, ATypedSetterGivesTheSetResult) {
    replyWith(LR"({"name":"n","status":false})");
    EXPECT_FALSE(client.setPropertyBool(L"n", true, timeoutMs));
    EXPECT_FALSE(client.setVolatilePropertyInt(L"n", 1, timeoutMs));
}

// A getter's outcome for one stored text: its success, the value written (or the sentinel left alone),
// and the conversion's log line.
struct GetterCase {
    // The text placed in the reply's "value" member.
    std::wstring stored;
    bool result;
    // The expected output, held as long double and cast to the getter's type for the comparison.
    long double value;
    // The one log line expected, or empty when nothing may be logged.
    std::wstring logged;
};

// Written into the output before each call; a failing case expects it back unchanged.
constexpr long double untouched = 12345;
const std::wstring invalid = L"Conversion failed due to invalid arguments.";
const std::wstring outOfRange = L"Conversion failed, out of range for destination type.";

// Makes the fixture's protected reply, client and log helpers reachable from the free function
// checkGetter.
class TypedGetterTest : public SettingsClientTest {
public:
    void setReply(const std::wstring& data) { replyWith(data); }
    SettingsManagerClient& settings() { return client; }
    std::vector<std::wstring> texts() { return loggedTexts(); }
};

// For each case: build a reply with the stored text as value, fill the output with the sentinel,
// call the getter through its member pointer, then compare the result, the output and the log
// lines.
template <typename T>
void checkGetter(TypedGetterTest& test, const char* getterName,
                 bool (SettingsManagerClient::*getter)(const std::wstring&, T&, const std::uint64_t&),
                 const std::vector<GetterCase>& cases) {
    for (const GetterCase& c : cases) {
        // The wide text is narrowed one unit at a time for the trace label; every stored text here
        // is ASCII.
        SCOPED_TRACE(std::string(getterName) + " of text '" + std::string(c.stored.begin(), c.stored.end()) +
                     "'");
        test.setReply(L"{\"name\":\"n\",\"status\":true,\"value\":\"" + c.stored + L"\"}");
        T value = static_cast<T>(untouched);
        EXPECT_EQ((test.settings().*getter)(L"n", value, timeoutMs), c.result);
        EXPECT_EQ(value, static_cast<T>(c.value));
        auto texts = test.texts();
        if (c.logged.empty())
            EXPECT_TRUE(texts.empty());
        else
            EXPECT_EQ(texts, std::vector<std::wstring>{c.logged});
    }
}

// Leading spaces and a sign are accepted, trailing text is ignored ("12abc" gives 12), and only
// base ten is read, so "0x10" succeeds with 0; 2147483648 is one past the top and is refused.
TEST_F(TypedGetterTest, IntReadsSigned32BitDecimalText) {
    checkGetter<std::int32_t>(*this, "getPropertyInt", &SettingsManagerClient::getPropertyInt,
                              {
                                  {L"12abc", true, 12, L""},
                                  {L"  -7", true, -7, L""},
                                  {L"+8", true, 8, L""},
                                  {L"-2147483648", true, -2147483648.0L, L""},
                                  {L"2147483647", true, 2147483647, L""},
                                  {L"2147483648", false, untouched, outOfRange},
                                  {L"4294967296", false, untouched, outOfRange},
                                  {L"abc", false, untouched, invalid},
                                  {L"", false, untouched, invalid},
                                  {L"0x10", true, 0, L""},
                              });
}

// Negative text wraps modulo 2^32: "-1" gives 4294967295 and "-4294967295" gives 4294967296 -
// 4294967295 = 1, but "-4294967296" is out of range; a space after the sign or a doubled sign is
// invalid.
TEST_F(TypedGetterTest, UIntAndULongReadUnsigned32BitDecimalText) {
    // Both getters share one signature, so one loop runs the same cases through each member
    // pointer.
    for (auto getter : {&SettingsManagerClient::getPropertyUInt, &SettingsManagerClient::getPropertyULong}) {
        checkGetter<std::uint32_t>(*this, "unsigned 32-bit getter", getter,
                                   {
                                       {L"4294967295", true, 4294967295.0L, L""},
                                       {L"4294967296", false, untouched, outOfRange},
                                       {L"99999999999999999999", false, untouched, outOfRange},
                                       {L"-1", true, 4294967295.0L, L""},
                                       {L"-4294967295", true, 1, L""},
                                       {L"-4294967296", false, untouched, outOfRange},
                                       {L" 17 apples", true, 17, L""},
                                       {L"+3", true, 3, L""},
                                       {L"- 1", false, untouched, invalid},
                                       {L"--1", false, untouched, invalid},
                                       {L"x", false, untouched, invalid},
                                   });
    }
}

// The 64-bit signed getter takes its full range, including 4294967296, which the 32-bit getters
// refuse; the unsigned one wraps "-1" to its maximum like the 32-bit unsigned getters.
TEST_F(TypedGetterTest, Int64AndUInt64ReadTheir64BitRange) {
    checkGetter<std::int64_t>(*this, "getPropertyInt64", &SettingsManagerClient::getPropertyInt64,
                              {
                                  {L"-9223372036854775808", true, -9223372036854775807.0L - 1, L""},
                                  {L"9223372036854775808", false, untouched, outOfRange},
                                  {L"4294967296", true, 4294967296.0L, L""},
                                  {L"none", false, untouched, invalid},
                              });
    checkGetter<std::uint64_t>(*this, "getPropertyUInt64", &SettingsManagerClient::getPropertyUInt64,
                               {
                                   {L"18446744073709551615", true, 18446744073709551615.0L, L""},
                                   {L"18446744073709551616", false, untouched, outOfRange},
                                   {L"-1", true, 18446744073709551615.0L, L""},
                                   {L"", false, untouched, invalid},
                               });
}

// The text is read as a signed 32-bit number and any nonzero value is true, so "2" and "-1" give
// true and "0x1" reads as 0, false; the failing cases expect 1 because the sentinel cast to bool
// is true.
TEST_F(TypedGetterTest, BoolReadsASigned32BitNumber) {
    checkGetter<bool>(*this, "getPropertyBool", &SettingsManagerClient::getPropertyBool,
                      {
                          {L"1", true, 1, L""},
                          {L"2", true, 1, L""},
                          {L"-1", true, 1, L""},
                          {L"0", true, 0, L""},
                          {L"0x1", true, 0, L""},
                          {L"true", false, 1, invalid},
                          {L"4294967296", false, 1, outOfRange},
                      });
}

// Both the shortest and the six-decimal setter texts read back as 0.1, trailing text is ignored,
// "0x1p3" reads as 8, and 1e400 is beyond a double's range.
TEST_F(TypedGetterTest, DoubleReadsTheStandardForms) {
    checkGetter<double>(*this, "getPropertyDouble", &SettingsManagerClient::getPropertyDouble,
                        {
                            {L"0.1", true, 0.1L, L""},
                            {L"0.100000", true, 0.1L, L""},
                            {L"1e+16", true, 1e16L, L""},
                            {L"-2.5kg", true, -2.5L, L""},
                            {L"0x1p3", true, 8, L""},
                            {L"1e400", false, untouched, outOfRange},
                            {L"kg", false, untouched, invalid},
                        });
    // "inf" is accepted and gives infinity, checked with isinf outside the case list.
    setReply(LR"({"name":"n","status":true,"value":"inf"})");
    double value = 0;
    EXPECT_TRUE(settings().getPropertyDouble(L"n", value, timeoutMs));
    EXPECT_TRUE(std::isinf(value));
}

// A reply with status false fails the get before any conversion, so the output keeps 5 and no
// conversion line is logged.
TEST_F(TypedGetterTest, AFailedGetLeavesTheOutputAloneWithoutAConversion) {
    setReply(LR"({"name":"n","status":false})");
    std::int32_t value = 5;
    EXPECT_FALSE(settings().getPropertyInt(L"n", value, timeoutMs));
    EXPECT_EQ(value, 5);
    EXPECT_TRUE(texts().empty());
}

} // namespace
