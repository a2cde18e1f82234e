// The toast event handler: what each end of a toast removes, reports, stores and publishes, and its
// completion.
#include "toast/ToastFakes.h"

#include "module/status/ModuleException.h"

#include "logging/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;
using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::StrictMock;
using tova::test::LogCapture;
using tova::test::MockAnalytics;
using tova::test::MockMessageBus;
using tova::test::MockSettings;
using tova::test::Published;
using tova::test::PublishRecorder;
using tova::test::TestEventHandler;
using winrt::Windows::UI::Notifications::ToastDismissalReason;
using winrt::Windows::UI::Notifications::ToastDismissedEventArgs;
using winrt::Windows::UI::Notifications::ToastFailedEventArgs;
using winrt::Windows::UI::Notifications::ToastNotification;
using Dimensions = Ostrel::AnalyticsWrapper::Dimensions;

const std::wstring kPayload = L"{\"tracking\":{\"Pyx.Session.ID\":\"S-1\"}}";

Ostrel::ToastUserData userData() {
    Ostrel::ToastUserData data;
    data.tag = L"tag-1";
    data.group = L"group-1";
    data.sessionId = L"S-1";
    data.suppressed = true;
    data.cohortId = 12;
    data.segmentId = -3;
    data.clientId = L"client-7";
    data.clickSource = L"tile";
    data.messageId = L"msg-9";
    data.messageName = L"Spring campaign";
    return data;
}

Dimensions dismissalDimensions(const std::wstring& action, const std::wstring& trigger) {
    return {{L"Event.Action", action},
            {L"Event.Label", L"Spring campaign"},
            {L"Event.Category", L"Messaging"},
            {L"Hit.Label.1", L"12"},
            {L"Hit.Label.2", L"-3"},
            {L"Hit.Label.3", L"1"},
            {L"Hit.Label.4", L"0"},
            {L"Hit.Label.5", L"client-7"},
            {L"Hit.Feature", L"TOVA"},
            {L"Hit.Session.Id", L"S-1"},
            {L"GUID", L"msg-9"},
            {L"Hit.Source", L"tile"},
            {L"Hit.Trigger", trigger}};
}

class ToastEventHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        capture.take();
        recorder.attach(*bus);
        handler->setSessionId(L"S-1");
        handler->setDismissalActions(
            {{L"product.dismissed", L"{\"a\":1}"}, {L"AlertManager.Alert.A.Dismissed.I", L""}});
        handler->setTimeoutActions(
            {{L"product.timedout", L"late"}, {L"AlertManager.Alert.A.Dismissed.I", L""}});
    }

    // True when a waiter without limit is woken: the handler has completed.
    bool completed() {
        auto waiter = std::async(std::launch::async, [this] { handler->waitForCompletion(-1); });
        if (waiter.wait_for(10s) == std::future_status::ready)
            return true;
        handler->complete(); // release the waiter
        waiter.get();
        return false;
    }

    LogCapture& capture = LogCapture::install();
    std::shared_ptr<StrictMock<MockSettings>> settings = std::make_shared<StrictMock<MockSettings>>();
    std::shared_ptr<StrictMock<MockAnalytics>> analytics = std::make_shared<StrictMock<MockAnalytics>>();
    std::shared_ptr<NiceMock<MockMessageBus>> bus = std::make_shared<NiceMock<MockMessageBus>>();
    PublishRecorder recorder;
    std::shared_ptr<TestEventHandler> handler =
        std::make_shared<TestEventHandler>(kPayload, userData(), settings, analytics, bus);
};

struct DismissalCase {
    ToastDismissalReason reason;
    const wchar_t* eventName;
    const wchar_t* action;
    const wchar_t* trigger;
    const wchar_t* logLine;
    bool timedOut;

    // The test's name in listings (a stable text, not the bytes of the record).
    friend void PrintTo(const DismissalCase& c, std::ostream* out) {
        const std::wstring name(c.eventName);
        *out << std::string(name.begin(), name.end());
    }
};

class DismissalReasonTest : public ToastEventHandlerTest,
                            public ::testing::WithParamInterface<DismissalCase> {};

TEST_P(DismissalReasonTest, RemovesReportsAndPublishesItsListThenCompletes) {
    const DismissalCase& c = GetParam();
    {
        ::testing::InSequence order;
        EXPECT_CALL(*analytics, reportTelemetry(std::wstring(c.eventName), kPayload,
                                                dismissalDimensions(c.action, c.trigger)))
            .WillOnce(Return(true));
        if (c.timedOut)
            EXPECT_CALL(*settings, setPropertyBool(std::wstring(L"TOVA/S-1/Hit.Label.4"), true, 5000u))
                .WillOnce(Return(true));
    }

    handler->toastDismissed(ToastNotification(nullptr), ToastDismissedEventArgs(c.reason));

    EXPECT_EQ(handler->removals,
              (std::vector<std::pair<std::wstring, std::wstring>>{{L"tag-1", L"group-1"}}));
    std::vector<Published> expected;
    if (c.timedOut)
        expected.push_back({L"product.timedout", L"TOVA", L"late"});
    else
        expected.push_back({L"product.dismissed", L"TOVA", L"{\"a\":1}"});
    expected.push_back({L"AlertManager.Alert.A.Dismissed.I", L"TOVA", L""});
    EXPECT_EQ(recorder.published(), expected);
    EXPECT_TRUE(completed());
    const auto lines = capture.take();
    EXPECT_TRUE(LogCapture::contains(lines, ETWLogging::LOG_LEVEL_NORMAL, c.logLine));
    EXPECT_TRUE(
        LogCapture::contains(lines, ETWLogging::LOG_LEVEL_NORMAL, L"ToastEventHandler::Invoke: Exiting"));
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, DismissalReasonTest,
    ::testing::Values(
        DismissalCase{ToastDismissalReason::UserCanceled, L"pyx_tova_toast_dismissed_by_user",
                      L"User Dismissed Toast", L"1004",
                      L"ToastEventHandler::Invoke: The user dismissed toast for sessionId: S-1", false},
        DismissalCase{
            ToastDismissalReason::ApplicationHidden, L"pyx_tova_toast_dismissed_by_app",
            L"System Dismissed Toast", L"2002",
            L"ToastEventHandler::Invoke: The application hid the toast using ToastNotifier.hide() for "
            L"sessionId: S-1",
            false},
        DismissalCase{ToastDismissalReason::TimedOut, L"pyx_tova_toast_expired", L"Toast Timed Out", L"1003",
                      L"ToastEventHandler::Invoke: The toast has timed out", true}));

TEST_F(ToastEventHandlerTest, AnUnknownReasonOnlyCompletes) {
    handler->toastDismissed(ToastNotification(nullptr),
                            ToastDismissedEventArgs(static_cast<ToastDismissalReason>(7)));

    EXPECT_TRUE(handler->removals.empty());
    EXPECT_TRUE(recorder.published().empty());
    EXPECT_TRUE(completed());
    EXPECT_TRUE(LogCapture::contains(capture.take(), ETWLogging::LOG_LEVEL_NORMAL,
                                     L"ToastEventHandler::Invoke: Toast not activated"));
}

TEST_F(ToastEventHandlerTest, AnEmptyListStillRemovesReportsAndCompletes) {
    handler->setDismissalActions({});
    EXPECT_CALL(*analytics, reportTelemetry(std::wstring(L"pyx_tova_toast_dismissed_by_user"), _, _))
        .WillOnce(Return(true));

    handler->toastDismissed(ToastNotification(nullptr),
                            ToastDismissedEventArgs(ToastDismissalReason::UserCanceled));

    EXPECT_EQ(handler->removals.size(), 1u);
    EXPECT_TRUE(recorder.published().empty());
    EXPECT_TRUE(completed());
}

TEST_F(ToastEventHandlerTest, FailuresAreLoggedAndTheHandlingGoesOn) {
    handler->removeResult = false;
    recorder.attach(*bus, MODULE_STATUS_UNSUCCESSFUL);
    EXPECT_CALL(*analytics, reportTelemetry(_, _, _)).WillOnce(Return(false));
    EXPECT_CALL(*settings, setPropertyBool(std::wstring(L"TOVA/S-1/Hit.Label.4"), true, 5000u))
        .WillOnce(Return(false));

    handler->toastDismissed(ToastNotification(nullptr),
                            ToastDismissedEventArgs(ToastDismissalReason::TimedOut));

    // Both entries were tried although the first publish failed.
    EXPECT_EQ(recorder.published().size(), 2u);
    EXPECT_TRUE(completed());
    const auto lines = capture.take();
    EXPECT_TRUE(LogCapture::contains(lines, ETWLogging::LOG_LEVEL_ERROR,
                                     L"Failed to remove toast from action center after it was dismissed."));
    EXPECT_TRUE(LogCapture::contains(lines, ETWLogging::LOG_LEVEL_WARNING,
                                     L"Could not set action center value in settings."));
    EXPECT_TRUE(LogCapture::contains(lines, ETWLogging::LOG_LEVEL_WARNING,
                                     L"Failed to publish alert dismissal message: product.timedout"));
    EXPECT_TRUE(
        LogCapture::contains(lines, ETWLogging::LOG_LEVEL_WARNING,
                             L"Failed to publish alert dismissal message: AlertManager.Alert.A.Dismissed.I"));
}

TEST_F(ToastEventHandlerTest, AFailedToastRemovesTheStoredRequestAndPublishesNothing) {
    EXPECT_CALL(*settings, removeProperty(std::wstring(L"session.S-1"), 5000u)).WillOnce(Return(true));

    handler->toastFailed(ToastNotification(nullptr), ToastFailedEventArgs(winrt::hresult(E_FAIL)));

    EXPECT_TRUE(recorder.published().empty());
    EXPECT_TRUE(handler->removals.empty());
    EXPECT_TRUE(completed());
    EXPECT_TRUE(
        LogCapture::contains(capture.take(), ETWLogging::LOG_LEVEL_NORMAL,
                             L"ToastEventHandler::Invoke: Entering for ToastFailed Message sessionid: S-1"));
}

TEST_F(ToastEventHandlerTest, AFailedRemovalOfTheStoredRequestIsLogged) {
    EXPECT_CALL(*settings, removeProperty(std::wstring(L"session.S-1"), 5000u)).WillOnce(Return(false));

    handler->toastFailed(ToastNotification(nullptr), ToastFailedEventArgs(winrt::hresult(E_FAIL)));

    EXPECT_TRUE(completed());
    EXPECT_TRUE(LogCapture::contains(
        capture.take(), ETWLogging::LOG_LEVEL_WARNING,
        L"ToastEventHandler::Invoke: Unable to remove the data from settings manager for sessionid: S-1"));
}

TEST_F(ToastEventHandlerTest, AnEventAfterCompletionStillDoesItsWorkWithoutError) {
    EXPECT_CALL(*analytics, reportTelemetry(_, _, _)).WillOnce(Return(true));
    EXPECT_CALL(*settings, removeProperty(std::wstring(L"session.S-1"), 5000u)).WillOnce(Return(true));

    EXPECT_TRUE(handler->complete()); // the activation came first
    EXPECT_NO_THROW(handler->toastDismissed(ToastNotification(nullptr),
                                            ToastDismissedEventArgs(ToastDismissalReason::UserCanceled)));
    EXPECT_NO_THROW(
        handler->toastFailed(ToastNotification(nullptr), ToastFailedEventArgs(winrt::hresult(E_FAIL))));

    EXPECT_EQ(recorder.published().size(), 2u);
    EXPECT_FALSE(handler->complete());
}

TEST_F(ToastEventHandlerTest, AnUnreadableReasonLeavesTheCallButTheToastHasEndedSoTheWaitEnds) {
    EXPECT_THROW(handler->toastDismissed(ToastNotification(nullptr), ToastDismissedEventArgs(nullptr)),
                 winrt::hresult_error);

    EXPECT_TRUE(handler->removals.empty());
    EXPECT_TRUE(recorder.published().empty());
    EXPECT_TRUE(completed());
}

// The host's bus gone: every client the handling makes or uses throws. Each step is logged, the others
// are still tried, and the wait is completed.
TEST_F(ToastEventHandlerTest, StepsThatThrowAreLoggedAndTheWaitIsStillCompleted) {
    const Ostrel::ModuleException busGone("Failed to get message bus handle");
    EXPECT_CALL(*analytics, reportTelemetry(_, _, _)).WillOnce(::testing::Throw(busGone));
    EXPECT_CALL(*settings, setPropertyBool(_, _, _)).WillOnce(::testing::Throw(busGone));
    EXPECT_CALL(*bus, publish(_)).Times(2).WillRepeatedly(::testing::Throw(busGone));

    EXPECT_NO_THROW(handler->toastDismissed(ToastNotification(nullptr),
                                            ToastDismissedEventArgs(ToastDismissalReason::TimedOut)));

    EXPECT_EQ(handler->removals.size(), 1u);
    const auto lines = capture.take();
    EXPECT_TRUE(LogCapture::contains(lines, ETWLogging::LOG_LEVEL_WARNING,
                                     L"Failed to publish alert dismissal message: product.timedout"));
    EXPECT_TRUE(
        LogCapture::contains(lines, ETWLogging::LOG_LEVEL_WARNING,
                             L"Failed to publish alert dismissal message: AlertManager.Alert.A.Dismissed.I"));
    EXPECT_TRUE(
        LogCapture::contains(lines, ETWLogging::LOG_LEVEL_ERROR, L"Failed to get message bus handle"));
    EXPECT_TRUE(completed());
}

TEST_F(ToastEventHandlerTest, AFailureWhoseStoredRequestCannotBeRemovedStillCompletes) {
    EXPECT_CALL(*settings, removeProperty(_, _))
        .WillOnce(::testing::Throw(Ostrel::ModuleException("Failed to get message bus handle")));
    EXPECT_NO_THROW(
        handler->toastFailed(ToastNotification(nullptr), ToastFailedEventArgs(winrt::hresult(E_FAIL))));
    EXPECT_TRUE(completed());
}

// Every notifier hears every activation: only its own toast's ends its wait.
TEST_F(ToastEventHandlerTest, OnlyAnActivationOfItsOwnSessionCompletes) {
    for (const wchar_t* arguments : {L"{\"sessionid\":\"S-2\",\"action\":\"open\"}", L"{\"action\":\"open\"}",
                                     L"not json", L"", L"{\"sessionid\":\"s-1\"}"}) {
        EXPECT_FALSE(handler->toastActivated(arguments)) << arguments;
    }
    EXPECT_TRUE(handler->toastActivated(L"{\"sessionid\":\"S-1\",\"action\":\"open\"}"));
    EXPECT_FALSE(handler->complete()); // already completed
}

TEST_F(ToastEventHandlerTest, AToastGoneFromTheHistoryWithoutAnEventEndsTheWait) {
    // Gone (clicked with the bus down, replaced, removed): the second check without it ends the wait,
    // long before the limit.
    handler->inHistory = 0;
    auto waiter = std::async(std::launch::async, [this] { handler->waitForCompletion(-1, 1h, 10ms); });
    EXPECT_EQ(waiter.wait_for(10s), std::future_status::ready);
}

TEST_F(ToastEventHandlerTest, TheWaitGoesOnWhileTheToastIsShownOrAnEventIsHandled) {
    handler->inHistory = 1;
    auto start = std::chrono::steady_clock::now();
    handler->waitForCompletion(60, 100ms, 5ms);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms); // ran to its limit

    // An unreadable history is no proof that the toast is gone.
    handler->inHistory = -1;
    start = std::chrono::steady_clock::now();
    handler->waitForCompletion(60, 100ms, 5ms);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);

    // The toast left the history because its event came: the handling, not the check, ends the wait.
    handler->inHistory = 0;
    std::promise<void> handling;
    std::shared_future<void> handled = handling.get_future().share();
    std::atomic<bool> reporting{false};
    EXPECT_CALL(*analytics, reportTelemetry(_, _, _)).WillOnce([&](auto&&...) {
        reporting = true;
        handled.wait();
        return true;
    });
    std::thread event([this] {
        handler->toastDismissed(ToastNotification(nullptr),
                                ToastDismissedEventArgs(ToastDismissalReason::UserCanceled));
    });
    while (!reporting.load())
        std::this_thread::sleep_for(1ms);
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        handler->waitForCompletion(-1, 1h, 1ms);
        returned = true;
    });
    std::this_thread::sleep_for(100ms); // many checks without the toast
    EXPECT_FALSE(returned.load());
    handling.set_value();
    event.join();
    waiter.join();
    EXPECT_EQ(recorder.published().size(), 2u); // the dismissal list went out before the wait ended
}

TEST_F(ToastEventHandlerTest, TheWaitEndsAtItsLimitUnlessTheExpirationIsMinusOne) {
    // Not completed: a limited wait returns once its limit passed.
    const auto start = std::chrono::steady_clock::now();
    handler->waitForCompletion(60, 50ms);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);

    // Expiration -1 waits until the completion comes, from another thread.
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        handler->waitForCompletion(-1, 1ms);
        returned = true;
    });
    std::this_thread::sleep_for(100ms); // would have passed the 1 ms limit had it applied
    EXPECT_FALSE(returned.load());
    handler->complete();
    waiter.join();
    EXPECT_TRUE(returned.load());
}

TEST_F(ToastEventHandlerTest, OnlyTheFirstOfConcurrentCompletionsCounts) {
    std::atomic<int> firsts{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            if (handler->complete())
                ++firsts;
        });
    handler->waitForCompletion(-1);
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(firsts.load(), 1);
}

TEST_F(ToastEventHandlerTest, TheFactoryMakesAHandlerOverTheGivenCollaborators) {
    Ostrel::ToastEventHandlerFactory factory;
    auto made = factory.create(kPayload, userData(), settings, analytics, bus);
    ASSERT_TRUE(made);
    made->setSessionId(L"S-1");
    EXPECT_CALL(*settings, removeProperty(std::wstring(L"session.S-1"), 5000u)).WillOnce(Return(true));
    made->toastFailed(ToastNotification(nullptr), ToastFailedEventArgs(winrt::hresult(E_FAIL)));
    EXPECT_FALSE(made->complete());
}

TEST_F(ToastEventHandlerTest, WithoutABusLibraryTheDefaultsCannotBeMade) {
    EXPECT_THROW(Ostrel::ToastEventHandler(kPayload, userData(), nullptr, nullptr, nullptr),
                 Ostrel::ModuleException);
}

} // namespace
