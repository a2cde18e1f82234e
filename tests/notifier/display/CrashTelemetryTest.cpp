// The notifier's crash telemetry event.
#include "toast/DisplayFakes.h"

#include "messaging/message/Message.h"

#include "logging/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::StrictMock;
using tova::test::FakeHandlerFactory;
using tova::test::LogCapture;
using tova::test::MockAnalytics;
using tova::test::MockMessageBus;
using tova::test::MockSettings;
using tova::test::MockShim;

const std::wstring kRequest =
    LR"({"viewer_type":"windows-action-center","viewer_payload":{"xml":"<toast/>","target_product":"P","tag":"t",)"
    LR"("group":"g","suppressed":false},"tracking":{"Pyx.Session.ID":"S-1"}})";

class CrashTelemetryTest : public ::testing::Test {
protected:
    void SetUp() override { capture.take(); }

    LogCapture& capture = LogCapture::install();
    std::shared_ptr<StrictMock<MockAnalytics>> analytics = std::make_shared<StrictMock<MockAnalytics>>();
    std::shared_ptr<NiceMock<MockMessageBus>> bus = std::make_shared<NiceMock<MockMessageBus>>();
    Ostrel::ToastManager manager{bus,
                                 analytics,
                                 std::make_shared<FakeHandlerFactory>(nullptr, nullptr, nullptr),
                                 std::make_shared<NiceMock<MockShim>>(),
                                 std::make_shared<Ostrel::ProcessAPI>(),
                                 std::make_shared<Ostrel::WTSAPI>()};
};

TEST_F(CrashTelemetryTest, SendsTheCrashEventWithTheRequest) {
    const Ostrel::AnalyticsWrapper::Dimensions dimensions{{L"Event.Action", L"TovaNotification crashed"},
                                                          {L"Event.Category", L"Messaging"},
                                                          {L"Hit.Label.1", L"TOVA"},
                                                          {L"Hit.Label.2", L"TOVA"},
                                                          {L"Hit.Feature", L"TOVA"}};
    EXPECT_CALL(*analytics,
                reportTelemetry(std::wstring(L"AlertManager.TovaModule.Crashed"), kRequest, dimensions))
        .WillOnce(Return(true));

    EXPECT_EQ(manager.LogExceptionTelemetry(Ostrel::Message::create(L"", L"", kRequest)),
              MODULE_STATUS_SUCCESS);
    EXPECT_TRUE(LogCapture::contains(capture.take(), ETWLogging::LOG_LEVEL_NORMAL,
                                     L"Crash Telemetry successfully posted"));
}

TEST_F(CrashTelemetryTest, AFailedTelemetryCallIsUnsuccessful) {
    EXPECT_CALL(*analytics, reportTelemetry(_, _, _)).WillOnce(Return(false));
    EXPECT_EQ(manager.LogExceptionTelemetry(Ostrel::Message::create(L"", L"", kRequest)),
              MODULE_STATUS_UNSUCCESSFUL);
    EXPECT_FALSE(LogCapture::contains(capture.take(), ETWLogging::LOG_LEVEL_NORMAL,
                                      L"Crash Telemetry successfully posted"));
}

TEST_F(CrashTelemetryTest, AnUnreadableRequestSendsNothing) {
    EXPECT_EQ(manager.LogExceptionTelemetry(Ostrel::Message::create(L"", L"", L"{}")),
              MODULE_STATUS_DATA_ERROR);
    EXPECT_TRUE(LogCapture::contains(capture.take(), ETWLogging::LOG_LEVEL_ERROR,
                                     L"Unable to get proper user data from message"));
    EXPECT_EQ(manager.LogExceptionTelemetry(nullptr), MODULE_STATUS_SUCCESS);
}

} // namespace
