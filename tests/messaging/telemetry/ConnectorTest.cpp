// Choosing a transport from the two process-wide lists, and the keys that name the caller and the
// transport.
#include "TelemetryFakes.h"

#include "messaging/AnalyticsAPI/CLegacyTransport.h"
#include "messaging/AnalyticsAPI/CNullTransport.h"
#include "messaging/AnalyticsAPI/CSDKConnector.h"

#include "wincompat/windows.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

using Ostrel::TelemetryRecord;
using Ostrel::Analytics::CSDKConnector;
using Ostrel::Analytics::ReplaceAll;
using tova::test::RecordingTransport;
using tova::test::TransportListsScope;

std::wstring programPath() {
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path, length);
}

TEST(TelemetryConnector, TheSystemsListsHoldTheServerThenTheNullTransport) {
    EXPECT_TRUE(Ostrel::Analytics::customTransports.empty());
    ASSERT_EQ(Ostrel::Analytics::defaultTransports.size(), 2u);
    EXPECT_NE(
        dynamic_cast<Ostrel::Analytics::CLegacyTransport*>(Ostrel::Analytics::defaultTransports[0].get()),
        nullptr);
    EXPECT_NE(dynamic_cast<Ostrel::Analytics::CNullTransport*>(Ostrel::Analytics::defaultTransports[1].get()),
              nullptr);
}

TEST(TelemetryConnector, CustomTransportsComeFirstAndThoseNotAvailableAreClosed) {
    auto away = std::make_shared<RecordingTransport>(L"Away", 1, false);
    auto custom = std::make_shared<RecordingTransport>(L"Custom", 3);
    auto fallback = std::make_shared<RecordingTransport>(L"Default", 2);
    TransportListsScope lists({away, custom}, {fallback});

    EXPECT_EQ(CSDKConnector().SelectTransport(), custom);
    EXPECT_EQ(away->closes(), 1);
    EXPECT_EQ(custom->closes(), 0);
    EXPECT_EQ(fallback->availabilityTests(), 0);
}

TEST(TelemetryConnector, TheDefaultListFollowsAndANullTransportEndsTheSearch) {
    auto away = std::make_shared<RecordingTransport>(L"Away", 1, false);
    auto fallback = std::make_shared<RecordingTransport>(L"Default", 2);
    {
        TransportListsScope lists({away}, {away, fallback});
        EXPECT_EQ(CSDKConnector().SelectTransport(), fallback);
        EXPECT_EQ(away->closes(), 2);
    }
    {
        TransportListsScope lists({}, {away});
        auto chosen = CSDKConnector().SelectTransport();
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(chosen->GetName(), L"NULL-Pattern");
        EXPECT_TRUE(chosen->IsAvailable());
    }
}

TEST(TelemetryConnector, SendAddsTheCallerAndTransportNames) {
    auto transport = std::make_shared<RecordingTransport>(L"Recording", 7);
    TransportListsScope lists({transport});
    CSDKConnector connector;
    ASSERT_TRUE(connector.Connect());
    TelemetryRecord record = {{L"k", L"v"}, {L"__transport.name", L"stale"}};
    EXPECT_TRUE(connector.Send(record));
    connector.Disconnect();
    EXPECT_EQ(transport->closes(), 1);

    ASSERT_EQ(transport->records().size(), 1u);
    TelemetryRecord sent = transport->records()[0];
    EXPECT_EQ(sent.at(L"__transport.name"), L"Recording v7");
    EXPECT_EQ(sent.at(L"k"), L"v");
    // The program's Windows path with each backslash doubled; the record the caller passed is the one sent.
    std::wstring path = programPath();
    ASSERT_NE(path.find(L'\\'), std::wstring::npos);
    EXPECT_EQ(sent.at(L"__caller.name"), ReplaceAll(path, L"\\", L"\\\\"));
    EXPECT_EQ(record, sent);
}

TEST(TelemetryConnector, TheTransportsResultComesBack) {
    auto transport = std::make_shared<RecordingTransport>();
    transport->setResult(false);
    TransportListsScope lists({transport});
    CSDKConnector connector;
    connector.Connect();
    TelemetryRecord record = {{L"k", L"v"}};
    EXPECT_FALSE(connector.Send(record));
}

TEST(TelemetryConnector, NothingIsSentBeforeConnectOrAfterDisconnect) {
    auto transport = std::make_shared<RecordingTransport>();
    TransportListsScope lists({transport});
    CSDKConnector connector;
    TelemetryRecord record = {{L"k", L"v"}};
    EXPECT_FALSE(connector.Send(record));
    connector.Connect();
    connector.Disconnect();
    EXPECT_FALSE(connector.Send(record));
    EXPECT_TRUE(transport->records().empty());
    EXPECT_EQ(record.size(), 1u);
}

TEST(TelemetryConnector, WithoutTheServerTheNullTransportTakesTheRecord) {
    // The test machine has no telemetry server registered.
    CSDKConnector connector;
    ASSERT_TRUE(connector.Connect());
    TelemetryRecord record = {{L"k", L"v"}};
    EXPECT_TRUE(connector.Send(record));
    EXPECT_EQ(record.at(L"__transport.name"), L"NULL-Pattern v1");
    connector.Disconnect();
}

TEST(TelemetryConnector, ThreadsChooseAndSendAtTheSameTime) {
    auto away = std::make_shared<RecordingTransport>(L"Away", 1, false);
    auto transport = std::make_shared<RecordingTransport>();
    TransportListsScope lists({away, transport});
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([i] {
            CSDKConnector connector;
            connector.Connect();
            TelemetryRecord record = {{L"thread", std::to_wstring(i)}};
            connector.Send(record);
            connector.Disconnect();
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(transport->records().size(), size_t{kThreads});
    EXPECT_EQ(away->closes(), kThreads);
}

TEST(TelemetryReplaceAll, ReplacesEveryExactOccurrenceOnce) {
    EXPECT_EQ(ReplaceAll(L"C:\\P\\x.exe", L"\\", L"\\\\"), L"C:\\\\P\\\\x.exe");
    EXPECT_EQ(ReplaceAll(L"\\\\", L"\\", L"\\\\"), L"\\\\\\\\");
    EXPECT_EQ(ReplaceAll(L"no separators", L"\\", L"\\\\"), L"no separators");
    EXPECT_EQ(ReplaceAll(L"aaa", L"aa", L"b"), L"ba");
    EXPECT_EQ(ReplaceAll(L"", L"\\", L"\\\\"), L"");
}

} // namespace
