// The record as flat JSON text: the entries in the record's order, the escaping rules, the empty record.
#include "messaging/AnalyticsAPI/CJSONFormatter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Ostrel::TelemetryRecord;
using Ostrel::Analytics::CJSONFormatter;

std::wstring format(const TelemetryRecord& record) {
    std::wstring out = L"left over";
    EXPECT_TRUE(CJSONFormatter().Format(record, out));
    return out;
}

TEST(TelemetryJSONFormatter, OneEntryHasNoSpaces) {
    EXPECT_EQ(format({{L"Tracker.Type", L"event"}}), L"{\"Tracker.Type\":\"event\"}");
}

TEST(TelemetryJSONFormatter, EntriesFollowTheRecordsOrder) {
    TelemetryRecord record = {{L"a", L"1"}, {L"b", L"2"}, {L"c", L""}, {L"UniqueIdentifier", L"x"}};
    std::wstring expected = L"{";
    for (const auto& [key, value] : record)
        expected += L"\"" + key + L"\":\"" + value + L"\",";
    expected.back() = L'}';
    EXPECT_EQ(format(record), expected);
}

TEST(TelemetryJSONFormatter, EscapesKeysAndValues) {
    struct Case {
        std::wstring text;
        std::wstring escaped;
    };
    const Case cases[] = {
        {L"a\tb", L"a\\tb"},
        {L"say \"hi\"", L"say \\\"hi\\\""},
        {L"a/b", L"a\\/b"},
        {std::wstring(L"x") + wchar_t(0x85), L"x\\u0085"},
        {L"\b\n\f\r", L"\\b\\n\\f\\r"},
        {L"C:\\\\P\\\\x.exe", L"C:\\\\\\\\P\\\\\\\\x.exe"},
        {std::wstring(1, wchar_t(0)) + wchar_t(0x01) + wchar_t(0x1F), L"\\u0000\\u0001\\u001F"},
        {std::wstring(1, wchar_t(0x7F)) + wchar_t(0x9F), L"\\u007F\\u009F"},
        // Everything else is copied: 0xA0, letters beyond ASCII, characters outside the BMP.
        {std::wstring(1, wchar_t(0xA0)) + L"\u00E9\u4E2D\U0001F600",
         std::wstring(1, wchar_t(0xA0)) + L"\u00E9\u4E2D\U0001F600"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format({{L"k", c.text}}), L"{\"k\":\"" + c.escaped + L"\"}") << c.escaped;
        EXPECT_EQ(format({{c.text, L"v"}}), L"{\"" + c.escaped + L"\":\"v\"}") << c.escaped;
    }
}

TEST(TelemetryJSONFormatter, EmptyRecordGivesFalseAndNoText) {
    std::wstring out = L"left over";
    EXPECT_FALSE(CJSONFormatter().Format({}, out));
    EXPECT_TRUE(out.empty());
}

TEST(TelemetryJSONFormatter, MadeByItsFactory) {
    auto formatter = Ostrel::Analytics::MakeJSONFormatter();
    ASSERT_NE(formatter, nullptr);
    std::wstring out;
    EXPECT_TRUE(formatter->Format({{L"k", L"v"}}, out));
    EXPECT_EQ(out, L"{\"k\":\"v\"}");
}

} // namespace
