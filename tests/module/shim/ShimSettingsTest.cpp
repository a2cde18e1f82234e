// What the toast manager shim stores in the settings manager.
#include "toast/ToastFakes.h"

#include "module/Common/ToastManagerShim.h"

#include "logging/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

namespace {

using ::testing::_;
using ::testing::InSequence;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::StrictMock;
using tova::test::LogCapture;
using tova::test::MockImageLoader;
using tova::test::MockSettings;
using tova::test::MockToast;

// The request's "xml" is the last member of "viewer_payload", so its removal keeps the order of the rest.
const std::wstring kRequest =
    LR"({"viewer_type":"windows-action-center","viewer_payload":{"target_product":"P","tag":"t","group":"g",)"
    LR"("suppressed":false,"id":"A","instanceId":"I","expiration_in_seconds":-1,"xml":"<toast launch=\"x\"/>"},)"
    LR"("tracking":{"Pyx.Session.ID":"S-1","Cohort.Id":4,"extra":"kept"},)"
    LR"("dismissalactions":[{"messageName":"m","payload":"p"}],"timeoutactions":[{"messageName":"n","payload":"q"}],)"
    LR"("other":[1,2,{"deep":true}]})";
const std::wstring kStored =
    LR"({"viewer_type":"windows-action-center","viewer_payload":{"target_product":"P","tag":"t","group":"g",)"
    LR"("suppressed":false,"id":"A","instanceId":"I","expiration_in_seconds":-1},)"
    LR"("tracking":{"Pyx.Session.ID":"S-1","Cohort.Id":4,"extra":"kept"},)"
    LR"("dismissalactions":[{"messageName":"m","payload":"p"}],"timeoutactions":[{"messageName":"n","payload":"q"}],)"
    LR"("other":[1,2,{"deep":true}]})";

class ShimSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { capture.take(); }

    // A store attempt that gets no answer: it takes its whole time-out (and the reply's margin) and fails.
    auto unanswered() {
        return [this](const std::wstring&, const std::wstring&, const std::uint64_t& timeoutMs) {
            now += std::chrono::milliseconds(timeoutMs + 1000);
            return false;
        };
    }
    std::size_t retryLines() {
        std::size_t count = 0;
        for (const auto& line : capture.take())
            if (line.level == ETWLogging::LOG_LEVEL_WARNING &&
                line.text == L"The settings manager did not answer within 5000 ms. Trying again.")
                ++count;
        return count;
    }

    LogCapture& capture = LogCapture::install();
    std::chrono::steady_clock::time_point now{};
    std::shared_ptr<StrictMock<MockSettings>> settings = std::make_shared<StrictMock<MockSettings>>();
    Ostrel::ToastManagerShim shim{nullptr, settings, std::make_shared<NiceMock<MockImageLoader>>(),
                                  std::make_shared<NiceMock<MockToast>>(), [this] { return now; }};
};

TEST_F(ShimSettingsTest, StoresTheRequestWithoutItsXmlUnderItsSession) {
    EXPECT_CALL(*settings, setProperty(std::wstring(L"session.S-1"), kStored, 5000u)).WillOnce(Return(true));
    EXPECT_TRUE(shim.saveMessageData(kRequest));
}

// The settings manager answered (or the bus refused the request) before the time-out: trying again would
// give the same.
TEST_F(ShimSettingsTest, AFailureAnsweredInTimeIsTheResult) {
    EXPECT_CALL(*settings, setProperty(std::wstring(L"session.S-1"), _, 5000u)).WillOnce([this] {
        now += std::chrono::milliseconds(4999);
        return false;
    });
    EXPECT_FALSE(shim.saveMessageData(kRequest));
    EXPECT_EQ(retryLines(), 0u);
}

// A stalled host answers nothing until it runs again: the store is sent again, the same each time, until
// it is answered.
TEST_F(ShimSettingsTest, AStoreNotAnsweredInTimeIsTriedAgainUntilItIsAnswered) {
    {
        InSequence order;
        EXPECT_CALL(*settings, setProperty(std::wstring(L"session.S-1"), kStored, 5000u))
            .Times(3)
            .WillRepeatedly(unanswered());
        EXPECT_CALL(*settings, setProperty(std::wstring(L"session.S-1"), kStored, 5000u))
            .WillOnce(Return(true));
    }
    EXPECT_TRUE(shim.saveMessageData(kRequest));
    EXPECT_EQ(retryLines(), 3u);
}

// For as long as the bus waits for a broker that listens (a minute), not longer.
TEST_F(ShimSettingsTest, AStoreNeverAnsweredGivesUpAfterAMinute) {
    const auto start = now;
    EXPECT_CALL(*settings, setProperty(std::wstring(L"session.S-1"), kStored, 5000u))
        .Times(10)
        .WillRepeatedly(unanswered());
    EXPECT_FALSE(shim.saveMessageData(kRequest));
    EXPECT_EQ(now - start, std::chrono::seconds(60));
}

struct Unstorable {
    const char* name;
    const wchar_t* request;
    const wchar_t* logLine;

    friend void PrintTo(const Unstorable& request, std::ostream* out) { *out << request.name; }
};

class UnstorableRequestTest : public ShimSettingsTest, public ::testing::WithParamInterface<Unstorable> {};

TEST_P(UnstorableRequestTest, StoresNothingAndLogsTheCause) {
    // The strict settings fake fails the test on any call.
    EXPECT_FALSE(shim.saveMessageData(GetParam().request));
    EXPECT_TRUE(LogCapture::contains(capture.take(), ETWLogging::LOG_LEVEL_ERROR, GetParam().logLine));
}

INSTANTIATE_TEST_SUITE_P(
    Requests, UnstorableRequestTest,
    ::testing::Values(
        Unstorable{"NotJson", L"not json",
                   L"ToastManagerShim::saveMessageData: unable to parse message data. Returning"},
        Unstorable{
            "NoXml", LR"({"viewer_payload":{"tag":"t"},"tracking":{"Pyx.Session.ID":"S-1"}})",
            L"ToastManagerShim::saveMessageData: unable to remove xml string from message data. Returning"},
        Unstorable{
            "NoSession", LR"({"viewer_payload":{"xml":"<toast/>"},"tracking":{}})",
            L"ToastManagerShim::saveMessageData: unable to parse sessionid from message data. Returning"}));

TEST_F(ShimSettingsTest, SetsBothFlagsOfTheSession) {
    InSequence order;
    EXPECT_CALL(*settings, setPropertyBool(std::wstring(L"TOVA/S-1/Hit.Label.3"), true, 5000u))
        .WillOnce(Return(true));
    EXPECT_CALL(*settings, setPropertyBool(std::wstring(L"TOVA/S-1/Hit.Label.4"), true, 5000u))
        .WillOnce(Return(true));

    shim.storeAlertSettings(L"S-1", true);
    EXPECT_FALSE(LogCapture::contains(capture.take(), ETWLogging::LOG_LEVEL_WARNING, L""));
}

TEST_F(ShimSettingsTest, EachFlagIsAttemptedAndItsFailureLogged) {
    EXPECT_CALL(*settings, setPropertyBool(std::wstring(L"TOVA/S-1/Hit.Label.3"), false, 5000u))
        .WillOnce(Return(false));
    EXPECT_CALL(*settings, setPropertyBool(std::wstring(L"TOVA/S-1/Hit.Label.4"), false, 5000u))
        .WillOnce(Return(false));

    shim.storeAlertSettings(L"S-1", false);

    const auto lines = capture.take();
    EXPECT_TRUE(LogCapture::contains(lines, ETWLogging::LOG_LEVEL_WARNING,
                                     L"Could not set suppressed value in settings."));
    EXPECT_TRUE(LogCapture::contains(lines, ETWLogging::LOG_LEVEL_WARNING,
                                     L"Could not set action center value in settings."));
}

} // namespace
