// reportTelemetry: one record from the event name, the request's "tracking" members, the category and the
// dimensions; refused data sends nothing; the result says whether the record was delivered.
#include "TelemetryFakes.h"

#include "logging/LogCapture.h"
#include "messaging/AnalyticsWrapper.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Ostrel::AnalyticsWrapper;
using Ostrel::TelemetryRecord;
using tova::test::LogCapture;
using tova::test::RecordingTransport;
using tova::test::TransportListsScope;

// The "viewer_payload" object stays out of the record; from "tracking" the exact expected record
// keeps the strings (with the escaped quote decoded), 12 as "12" and true as "1", while 1.5 and
// null leave no entry.
constexpr wchar_t kRequest[] =
    LR"({"viewer_payload":{"group":"g"},"tracking":{"session":"s-1","Cohort.Id":12,)"
    LR"("Pyx.Message.Name":"Spring \"sale\"","flag":true,"ratio":1.5,"none":null}})";

class AnalyticsWrapperTest : public ::testing::Test {
protected:
    // Drops lines logged before the test, so each test sees only its own.
    void SetUp() override { LogCapture::install().take(); }

    // Every record the transport received, in order.
    std::vector<TelemetryRecord> sent() const { return transport->records(); }
    // The record's entries without the time stamps, whose values change from send to send.
    TelemetryRecord sentWithoutTimes() const {
        auto records = sent();
        EXPECT_EQ(records.size(), 1u);
        // Without this guard, back() would be called on an empty vector; the empty record instead
        // fails the caller's comparison.
        if (records.empty())
            return {};
        TelemetryRecord record = records.back();
        EXPECT_EQ(record.count(L"__record.created"), 1u);
        EXPECT_EQ(record.count(L"__record.created.seconds"), 1u);
        EXPECT_EQ(record.count(L"__caller.name"), 1u);
        record.erase(L"__record.created");
        record.erase(L"__record.created.seconds");
        record.erase(L"__caller.name");
        return record;
    }

    // Named "Recording" with 7, it appears in each record as "__transport.name" = "Recording v7".
    std::shared_ptr<RecordingTransport> transport = std::make_shared<RecordingTransport>(L"Recording", 7);
    // Members are built in declaration order, so the transport exists before this scope takes it
    // and the scope exists before the wrapper is built.
    TransportListsScope lists{{transport}};
    AnalyticsWrapper wrapper;
};

// The exact record: the event name under UniqueIdentifier, the tracking members, category
// "Messaging", the dimensions and the library keys; a delivered record also logs a success line.
TEST_F(AnalyticsWrapperTest, ARecordHoldsTheEventTrackingMembersCategoryDimensionsAndLibraryKeys) {
    EXPECT_TRUE(wrapper.reportTelemetry(L"pyx_tova_toast_display_requested", kRequest,
                                        {{L"Event.Action", L"Shown"}, {L"Hit.Trigger", L"1001"}}));
    EXPECT_EQ(sentWithoutTimes(), (TelemetryRecord{
                                      {L"UniqueIdentifier", L"pyx_tova_toast_display_requested"},
                                      {L"session", L"s-1"},
                                      {L"Cohort.Id", L"12"},
                                      {L"Pyx.Message.Name", L"Spring \"sale\""},
                                      {L"flag", L"1"},
                                      {L"Event.Category", L"Messaging"},
                                      {L"Event.Action", L"Shown"},
                                      {L"Hit.Trigger", L"1001"},
                                      {L"__track.api.version", L"1.2.0"},
                                      {L"Tracker.Type", L"event"},
                                      {L"__transport.name", L"Recording v7"},
                                  }));
    EXPECT_TRUE(LogCapture::contains(LogCapture::install().take(), ETWLogging::LOG_LEVEL_NORMAL,
                                     L"Telemetry posted successfully"));
}

// An empty tracking object is still readable, so the record is sent with only the fixed keys and
// the dimension.
TEST_F(AnalyticsWrapperTest, AnEmptyTrackingObjectStillSends) {
    EXPECT_TRUE(wrapper.reportTelemetry(L"e", LR"({"tracking":{}})", {{L"GUID", L"m"}}));
    EXPECT_EQ(sentWithoutTimes(), (TelemetryRecord{{L"UniqueIdentifier", L"e"},
                                                   {L"Event.Category", L"Messaging"},
                                                   {L"GUID", L"m"},
                                                   {L"__track.api.version", L"1.2.0"},
                                                   {L"Tracker.Type", L"event"},
                                                   {L"__transport.name", L"Recording v7"}}));
}

// A dimension replaces both a tracking member and the category of the same name.
TEST_F(AnalyticsWrapperTest, DimensionsReplaceTheCategoryAndTrackingMembers) {
    EXPECT_TRUE(wrapper.reportTelemetry(L"e",
                                        LR"({"tracking":{"session":"from request","Event.Category":"t"}})",
                                        {{L"Event.Category", L"Other"}, {L"session", L"from caller"}}));
    TelemetryRecord record = sentWithoutTimes();
    EXPECT_EQ(record.at(L"Event.Category"), L"Other");
    EXPECT_EQ(record.at(L"session"), L"from caller");
}

// Tracking cannot replace the event name or the category; the attempt on UniqueIdentifier is
// ignored with a warning and the call still succeeds.
TEST_F(AnalyticsWrapperTest, TheRequestsTrackingCannotSetTheCategoryOrTheEventName) {
    EXPECT_TRUE(wrapper.reportTelemetry(
        L"the event", LR"({"tracking":{"UniqueIdentifier":"forged","Event.Category":"t"}})", {}));
    TelemetryRecord record = sentWithoutTimes();
    EXPECT_EQ(record.at(L"UniqueIdentifier"), L"the event");
    EXPECT_EQ(record.at(L"Event.Category"), L"Messaging");
    EXPECT_TRUE(
        LogCapture::contains(LogCapture::install().take(), ETWLogging::LOG_LEVEL_WARNING,
                             L"Tracking member 'UniqueIdentifier' would replace the event name - Ignored"));
}

// The library keys "__caller.name" and "__transport.name" are refused both as a dimension and as a
// tracking member, each with a warning, while other entries in the same call are kept.
TEST_F(AnalyticsWrapperTest, PrivateNamesAreRefusedFromDimensionsAndTracking) {
    EXPECT_TRUE(wrapper.reportTelemetry(L"e", LR"({"tracking":{"__transport.name":"forged"}})",
                                        {{L"__caller.name", L"forged"}, {L"kept", L"1"}}));
    // Takes the raw record, since this test inspects the library keys that sentWithoutTimes
    // erases.
    TelemetryRecord record = sent().at(0);
    EXPECT_EQ(record.at(L"__transport.name"), L"Recording v7");
    EXPECT_NE(record.at(L"__caller.name"), L"forged");
    EXPECT_EQ(record.at(L"kept"), L"1");
    auto lines = LogCapture::install().take();
    EXPECT_TRUE(LogCapture::contains(
        lines, ETWLogging::LOG_LEVEL_WARNING,
        L"Illegal request to add private dimension ('__caller.name ='forged') - Ignored"));
    EXPECT_TRUE(LogCapture::contains(
        lines, ETWLogging::LOG_LEVEL_WARNING,
        L"Illegal request to add private dimension ('__transport.name ='forged') - Ignored"));
}

// Empty text, non-JSON, an array, an object without "tracking", and a "tracking" that is a string
// or an array all make the call false with two error lines, the first from addCommonData and the
// last from reportTelemetry, and nothing is sent.
TEST_F(AnalyticsWrapperTest, DataWithoutAReadableTrackingObjectSendsNothing) {
    for (const wchar_t* data : {L"", L"not json", L"[1,2]", LR"({"viewer_payload":{}})",
                                LR"({"tracking":"text"})", LR"({"tracking":[1]})"}) {
        EXPECT_FALSE(wrapper.reportTelemetry(L"e", data, {{L"k", L"v"}})) << data;
        auto lines = LogCapture::install().take();
        EXPECT_TRUE(LogCapture::contains(lines, ETWLogging::LOG_LEVEL_ERROR,
                                         L"Failed to report parse data for telemetery."))
            << data;
        EXPECT_TRUE(
            LogCapture::contains(lines, ETWLogging::LOG_LEVEL_ERROR, L"Failed to parse Data for telemetry."))
            << data;
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front().function, L"Ostrel::AnalyticsWrapper::addCommonData");
        EXPECT_EQ(lines.back().function, L"Ostrel::AnalyticsWrapper::reportTelemetry");
    }
    EXPECT_TRUE(sent().empty());
}

// With the transport reporting failure, the record is still handed over once, but the call is
// false and an error line replaces the success line.
TEST_F(AnalyticsWrapperTest, AnUndeliveredRecordIsReportedAsAFailure) {
    transport->setResult(false);
    EXPECT_FALSE(wrapper.reportTelemetry(L"e", LR"({"tracking":{}})", {}));
    EXPECT_EQ(sent().size(), 1u);
    auto lines = LogCapture::install().take();
    EXPECT_TRUE(LogCapture::contains(lines, ETWLogging::LOG_LEVEL_ERROR, L"Failed to post telemetry."));
    EXPECT_FALSE(LogCapture::contains(lines, ETWLogging::LOG_LEVEL_NORMAL, L"Telemetry posted successfully"));
}

} // namespace
