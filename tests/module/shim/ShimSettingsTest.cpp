// What the toast manager shim stores in the settings manager.
#include "toast/ToastFakes.h"

#include "module/Common/ToastManagerShim.h"

#include "logging/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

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

// For as long as the bus waits for a broker that listens (a minute), not longer; then the removal of the
// request follows the unanswered stores.
TEST_F(ShimSettingsTest, AStoreNeverAnsweredGivesUpAfterAMinute) {
    const auto start = now;
    {
        InSequence order;
        EXPECT_CALL(*settings, setProperty(std::wstring(L"session.S-1"), kStored, 5000u))
            .Times(10)
            .WillRepeatedly(unanswered());
        EXPECT_CALL(*settings, removeProperty(std::wstring(L"session.S-1"), 5000u)).WillOnce([this] {
            EXPECT_EQ(now, std::chrono::steady_clock::time_point{} + std::chrono::seconds(60));
            return false;
        });
    }
    EXPECT_FALSE(shim.saveMessageData(kRequest));
    EXPECT_EQ(now - start, std::chrono::seconds(60));
    EXPECT_TRUE(
        LogCapture::contains(capture.take(), ETWLogging::LOG_LEVEL_WARNING,
                             L"ToastManagerShim::saveMessageData: the request of session S-1 was not "
                             L"stored in time. Removing what the unanswered stores may still store."));
}

// The settings manager of a host that stands still until a given time: a request sent before then waits
// in the bus, and its caller gets no answer within its time-out (the clock moves on by the time-out and the
// reply's margin). From then on the host first carries out the waiting requests, in the order they were
// sent, as the bus hands them over, then answers at once.
class StalledHost {
public:
    StalledHost(std::chrono::steady_clock::time_point& now, std::chrono::steady_clock::time_point runsAgain)
        : m_now(now), m_runsAgain(runsAgain) {}

    void serve(MockSettings& settings) {
        ON_CALL(settings, setProperty(_, _, _))
            .WillByDefault(
                [this](const std::wstring& name, const std::wstring& value, std::uint64_t timeoutMs) {
                    return request(timeoutMs, [this, name, value] {
                        properties[name] = value;
                        return true;
                    });
                });
        ON_CALL(settings, removeProperty(_, _))
            .WillByDefault([this](const std::wstring& name, std::uint64_t timeoutMs) {
                return request(timeoutMs, [this, name] { return properties.erase(name) == 1; });
            });
    }
    // The host runs again (if it did not yet) and carries out what waits.
    void runAgain() {
        for (auto& waiting : m_waiting)
            waiting();
        m_waiting.clear();
    }

    std::map<std::wstring, std::wstring> properties;

private:
    bool request(std::uint64_t timeoutMs, std::function<bool()> carryOut) {
        if (m_now < m_runsAgain) {
            m_waiting.push_back(std::move(carryOut));
            m_now += std::chrono::milliseconds(timeoutMs + 1000);
            return false;
        }
        runAgain();
        return carryOut();
    }

    std::chrono::steady_clock::time_point& m_now;
    const std::chrono::steady_clock::time_point m_runsAgain;
    std::vector<std::function<bool()>> m_waiting;
};

// A host that stalls past the store's minute: the product is told that the toast failed, and once the host
// runs again no request of that session is left, whether the host answers the removal at once or the
// removal too waits for it. A host back within the minute keeps the stored request of a toast that is shown.
TEST_F(ShimSettingsTest, AStoreThatGaveUpLeavesNoRequestOnceTheHostRunsAgain) {
    const struct {
        const char* what;
        std::chrono::seconds stall;
        bool stored;
    } stalls[] = {
        {"back within the minute", std::chrono::seconds(30), true},
        {"back as the store gives up: it answers the removal", std::chrono::seconds(60), false},
        {"back long after: the removal waits for it too", std::chrono::minutes(10), false},
    };
    for (const auto& stall : stalls) {
        SCOPED_TRACE(stall.what);
        now = {};
        auto host = std::make_shared<NiceMock<MockSettings>>();
        StalledHost stalled(now, now + stall.stall);
        stalled.serve(*host);
        Ostrel::ToastManagerShim patient{nullptr, host, std::make_shared<NiceMock<MockImageLoader>>(),
                                         std::make_shared<NiceMock<MockToast>>(), [this] { return now; }};

        EXPECT_EQ(patient.saveMessageData(kRequest), stall.stored);
        stalled.runAgain();
        if (stall.stored) {
            EXPECT_EQ(stalled.properties, (std::map<std::wstring, std::wstring>{{L"session.S-1", kStored}}));
        } else {
            EXPECT_TRUE(stalled.properties.empty());
        }
    }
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
