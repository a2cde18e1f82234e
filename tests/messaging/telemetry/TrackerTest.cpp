// Trackers: the entries callers set, the refusal of private and null names, and the library's keys
// stamped on each send.
#include "TelemetryFakes.h"

#include "logging/LogCapture.h"
#include "messaging/AnalyticsAPI/CTrack.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>

namespace {

using Ostrel::TelemetryRecord;
using Ostrel::Analytics::internal::FormatUtcTime;
using Ostrel::Analytics::internal::StampRecord;
using Ostrel::Analytics::v1::CEvent;
using Ostrel::Analytics::v1::CScreen;
using Ostrel::Analytics::v1::CTrack;
using tova::test::LogCapture;
using tova::test::RecordingTransport;
using tova::test::TransportListsScope;

class TrackerTest : public ::testing::Test {
protected:
    void SetUp() override { LogCapture::install().take(); }

    // The one record sent, without the keys the library and the connector add.
    TelemetryRecord sentEntries() {
        auto records = transport->records();
        EXPECT_EQ(records.size(), 1u);
        if (records.empty())
            return {};
        TelemetryRecord entries = records.back();
        for (const wchar_t* key :
             {L"__track.api.version", L"Tracker.Type", L"__record.created", L"__record.created.raw",
              L"__record.created.seconds", L"__caller.name", L"__transport.name"})
            entries.erase(key);
        return entries;
    }

    std::shared_ptr<RecordingTransport> transport = std::make_shared<RecordingTransport>();
    TransportListsScope lists{{transport}};
};

TEST_F(TrackerTest, EventSettersFillTheEventFields) {
    CEvent event;
    event.Category(L"Cat").ActionCstr(L"Act").Label(L"Lab").Value(-1);
    EXPECT_TRUE(event.Post());
    EXPECT_EQ(sentEntries(), (TelemetryRecord{{L"Event.Category", L"Cat"},
                                              {L"Event.Action", L"Act"},
                                              {L"Event.Label", L"Lab"},
                                              {L"Event.Value", L"4294967295"}}));
}

TEST_F(TrackerTest, UniqueEventIsNamedAndLaterValuesReplaceEarlierOnes) {
    CEvent event = CTrack::UniqueEvent(L"pyx_tova_toast_expired");
    event.CategoryCstr(L"First").Add(L"Event.Category", L"Second").Value(7).Value(8);
    event.SendEvent();
    EXPECT_EQ(sentEntries(), (TelemetryRecord{{L"UniqueIdentifier", L"pyx_tova_toast_expired"},
                                              {L"Event.Category", L"Second"},
                                              {L"Event.Value", L"8"}}));
}

TEST_F(TrackerTest, PrivateNamesAreRefusedWithAWarning) {
    CEvent event;
    event.Add(L"__record.created", L"forged").AddCstr(L"__x", L"y").Add(L"_single", L"kept");
    event.Post();
    EXPECT_EQ(sentEntries(), (TelemetryRecord{{L"_single", L"kept"}}));
    auto lines = LogCapture::install().take();
    EXPECT_TRUE(LogCapture::contains(
        lines, ETWLogging::LOG_LEVEL_WARNING,
        L"Illegal request to add private dimension ('__record.created ='forged') - Ignored"));
    EXPECT_TRUE(LogCapture::contains(lines, ETWLogging::LOG_LEVEL_WARNING,
                                     L"Illegal request to add private dimension ('__x ='y')"));
    // The library's own key is its real one, not the caller's.
    EXPECT_NE(transport->records()[0].at(L"__record.created"), L"forged");
}

TEST_F(TrackerTest, NullAndEmptyNamesAreIgnoredAndANullValueIsEmpty) {
    CEvent event;
    event.AddCstr(nullptr, L"v").AddCstr(L"nullValue", nullptr).Add(L"", L"v").LabelCstr(nullptr);
    event.Set(L"", L"v");
    event.Post();
    EXPECT_EQ(sentEntries(), (TelemetryRecord{{L"nullValue", L""}, {L"Event.Label", L""}}));
    EXPECT_TRUE(LogCapture::contains(LogCapture::install().take(), ETWLogging::LOG_LEVEL_WARNING,
                                     L"Adding dimension with a [null] name - ignored."));
}

TEST_F(TrackerTest, SendStampsTheLibraryKeys) {
    CScreen screen;
    screen.Add(L"k", L"v");
    EXPECT_TRUE(screen.Send());
    ASSERT_EQ(transport->records().size(), 1u);
    TelemetryRecord record = transport->records()[0];
    EXPECT_EQ(record.at(L"__track.api.version"), L"1.2.0");
    EXPECT_EQ(record.at(L"Tracker.Type"), L"screen");
    EXPECT_TRUE(
        std::regex_match(record.at(L"__record.created"),
                         std::wregex(L"20[0-9]{2}-[01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9]Z")))
        << record.at(L"__record.created");
    EXPECT_EQ(record.count(L"__record.created.raw"), 0u);
    EXPECT_TRUE(std::regex_match(record.at(L"__record.created.seconds"), std::wregex(L"[0-9]+")));
    EXPECT_EQ(record.at(L"__transport.name"), L"Recording v7");
    EXPECT_EQ(record.size(), 7u);
}

TEST_F(TrackerTest, EventsAreOfTypeEventAndASecondSendStampsAgain) {
    CEvent event;
    event.Post();
    event.Post();
    auto records = transport->records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].at(L"Tracker.Type"), L"event");
    EXPECT_EQ(records[1].size(), 6u);
}

TEST_F(TrackerTest, AFailedDeliveryIsReported) {
    transport->setResult(false);
    CEvent event;
    EXPECT_FALSE(event.Post());
}

TEST_F(TrackerTest, TheFactoryMakesTrackersInPlace) {
    CTrack track;
    std::optional<CEvent> eventPlace;
    track.Event(eventPlace).Action(L"made");
    ASSERT_TRUE(eventPlace.has_value());
    std::optional<CScreen> screenPlace;
    track.Screen(screenPlace).Add(L"k", L"v");
    ASSERT_TRUE(screenPlace.has_value());
    eventPlace->Post();
    EXPECT_EQ(sentEntries(), (TelemetryRecord{{L"Event.Action", L"made"}}));
}

TEST(TelemetryStamp, WritesTheFormattedTimeOrTheRawSeconds) {
    TelemetryRecord record;
    StampRecord(record, L"event", 1565589328, 1234);
    EXPECT_EQ(record, (TelemetryRecord{{L"__track.api.version", L"1.2.0"},
                                       {L"Tracker.Type", L"event"},
                                       {L"__record.created", L"2019-08-12 05:55:28Z"},
                                       {L"__record.created.seconds", L"1234"}}));

    TelemetryRecord unformattable;
    StampRecord(unformattable, L"event", -5, 0);
    EXPECT_EQ(unformattable.at(L"__record.created.raw"), L"-5");
    EXPECT_EQ(unformattable.count(L"__record.created"), 0u);
}

TEST(TelemetryStamp, FormatUtcTime) {
    struct Case {
        std::int64_t seconds;
        const wchar_t* text; // null: formatting fails
    };
    const Case cases[] = {
        {1565589328, L"2019-08-12 05:55:28Z"},
        {0, L"1970-01-01 00:00:00Z"},
        {951782400, L"2000-02-29 00:00:00Z"},
        {1704067199, L"2023-12-31 23:59:59Z"},
        {32535215999, L"3000-12-31 23:59:59Z"},
        {32535216000, nullptr},
        {-1, nullptr},
    };
    for (const Case& c : cases) {
        std::wstring text = L"unchanged";
        EXPECT_EQ(FormatUtcTime(c.seconds, text), c.text != nullptr) << c.seconds;
        EXPECT_EQ(text, c.text ? c.text : L"unchanged") << c.seconds;
    }
}

} // namespace
