// The system's telemetry path against the installed server: the transport chosen with and without the
// server, the JSON text the server receives, and a failing server.
#include "telemetry_test_helpers.h"

#include "messaging/AnalyticsAPI/CLegacyTransport.h"
#include "messaging/AnalyticsAPI/CSDKConnector.h"
#include "messaging/AnalyticsWrapper.h"
#include "messaging/json/JSONParser.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using Ostrel::AnalyticsWrapper;
using Ostrel::JSONParser;
using Ostrel::TelemetryRecord;
using Ostrel::Analytics::CSDKConnector;
using tova::test::TelemetryServerTest;

std::wstring member(const std::wstring& json, const std::wstring& key) {
    JSONParser parser;
    std::wstring value;
    EXPECT_TRUE(parser.parse(json)) << json;
    EXPECT_TRUE(parser.getString(key, value)) << key;
    return value;
}

std::wstring programPath() {
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path, length);
}

TEST_F(TelemetryServerTest, WithTheServerTheLegacyTransportDeliversTheJSONText) {
    CSDKConnector connector;
    ASSERT_TRUE(connector.Connect());
    TelemetryRecord record = {{L"Tracker.Type", L"event"}};
    EXPECT_TRUE(connector.Send(record));
    connector.Disconnect();
    EXPECT_EQ(record.at(L"__transport.name"), L"Legacy v1");

    auto lines = records();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(member(lines[0], L"__transport.name"), L"Legacy v1");
    EXPECT_EQ(member(lines[0], L"Tracker.Type"), L"event");
    // The caller's path is stored with doubled backslashes, so the text has four per separator.
    std::wstring path = programPath();
    std::wstring doubled = Ostrel::Analytics::ReplaceAll(path, L"\\", L"\\\\");
    EXPECT_EQ(member(lines[0], L"__caller.name"), doubled);
    EXPECT_NE(lines[0].find(Ostrel::Analytics::ReplaceAll(path, L"\\", L"\\\\\\\\")), std::wstring::npos);
}

TEST_F(TelemetryServerTest, WithoutTheServerTheNullTransportTakesEveryEvent) {
    tova::telemetry::unregisterTelemetryServer();
    CSDKConnector connector;
    ASSERT_TRUE(connector.Connect());
    TelemetryRecord record = {{L"Tracker.Type", L"event"}};
    EXPECT_TRUE(connector.Send(record));
    EXPECT_EQ(record.at(L"__transport.name"), L"NULL-Pattern v1");
    EXPECT_TRUE(AnalyticsWrapper().reportTelemetry(L"e", LR"({"tracking":{}})", {}));
    EXPECT_TRUE(records().empty());
}

TEST_F(TelemetryServerTest, AReportedEventArrivesWithItsKeysAndEscapes) {
    std::wstring value = std::wstring(L"tab\there \"quoted\" a/b ") + wchar_t(0x85);
    ASSERT_TRUE(AnalyticsWrapper().reportTelemetry(
        L"pyx_tova_toast_expired", LR"({"tracking":{"session":"s-9","Cohort.Id":3}})",
        {{L"Event.Action", L"Toast Timed Out"}, {L"Hit.Label.5", value}}));
    auto lines = records();
    ASSERT_EQ(lines.size(), 1u);
    const std::wstring& json = lines[0];
    EXPECT_NE(json.find(L"\"Hit.Label.5\":\"tab\\there \\\"quoted\\\" a\\/b \\u0085\""), std::wstring::npos)
        << json;
    EXPECT_EQ(member(json, L"Hit.Label.5"), value);
    EXPECT_EQ(member(json, L"UniqueIdentifier"), L"pyx_tova_toast_expired");
    EXPECT_EQ(member(json, L"session"), L"s-9");
    EXPECT_EQ(member(json, L"Cohort.Id"), L"3");
    EXPECT_EQ(member(json, L"Event.Category"), L"Messaging");
    EXPECT_EQ(member(json, L"Event.Action"), L"Toast Timed Out");
    EXPECT_EQ(member(json, L"Tracker.Type"), L"event");
    EXPECT_EQ(member(json, L"__track.api.version"), L"1.2.0");
    EXPECT_EQ(member(json, L"__transport.name"), L"Legacy v1");
    EXPECT_FALSE(member(json, L"__record.created").empty());
    EXPECT_FALSE(member(json, L"__record.created.seconds").empty());
}

TEST_F(TelemetryServerTest, AFailingServerMakesTheSendFail) {
    tova::telemetry::setTelemetryServerResult(E_FAIL);
    Ostrel::Analytics::CLegacyTransport transport;
    EXPECT_TRUE(transport.IsAvailable());
    EXPECT_FALSE(transport.Send({{L"k", L"v"}}));
    EXPECT_FALSE(AnalyticsWrapper().reportTelemetry(L"e", LR"({"tracking":{}})", {}));
    EXPECT_TRUE(records().empty());

    tova::telemetry::clearTelemetryServerResult();
    EXPECT_TRUE(transport.Send({{L"k", L"v"}}));
    EXPECT_EQ(records().size(), 1u);
}

TEST_F(TelemetryServerTest, ASingleThreadedThreadSendsFromItsOwnApartment) {
    bool reported = false;
    std::thread([&] {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        reported = AnalyticsWrapper().reportTelemetry(L"e", LR"({"tracking":{}})", {});
        // The transport left the thread's apartment as it found it.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
        CoUninitialize();
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        CoUninitialize();
    }).join();
    EXPECT_TRUE(reported);
    EXPECT_EQ(records().size(), 1u);
}

} // namespace
