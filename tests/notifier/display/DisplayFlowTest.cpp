// The notifier's display flow: what it shows, stores, publishes and reports, and its wait.
#include "toast/DisplayFakes.h"

#include "messaging/message/Message.h"

#include "logging/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;
using ::testing::_;
using ::testing::DoAll;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SaveArg;
using ::testing::StrictMock;
using tova::test::FakeHandlerFactory;
using tova::test::LogCapture;
using tova::test::MockAnalytics;
using tova::test::MockMessageBus;
using tova::test::MockSettings;
using tova::test::MockShim;
using tova::test::Published;
using tova::test::PublishRecorder;
using Dimensions = Ostrel::AnalyticsWrapper::Dimensions;

std::wstring request(const std::wstring& expiration = L"-1") {
    return LR"({"viewer_type":"windows-action-center","viewer_payload":{"xml":"<toast launch='{&quot;arguments&quot;:&quot;clientid=C7&amp;clicksrc=tile&quot;}'/>",)"
           LR"("target_product":"P","tag":"t","group":"g","suppressed":true,"id":"A","instanceId":"I",)"
           LR"("expiration_in_seconds":)" +
           expiration +
           LR"(},"tracking":{"Pyx.Session.ID":"S-1","Cohort.Id":4,"Pyx.Target.Segment.ID":5,)"
           LR"("Pyx.Message.ID":"M-9","Pyx.Message.Name":"Spring"}})";
}

Dimensions requestedDimensions(const std::wstring& trigger) {
    return {{L"Event.Action", L"Toast Requested"},
            {L"Event.Label", L"Spring"},
            {L"Event.Category", L"Messaging"},
            {L"Hit.Label.1", L"4"},
            {L"Hit.Label.2", L"5"},
            {L"Hit.Label.3", L"1"},
            {L"Hit.Label.4", L"0"},
            {L"Hit.Label.5", L"C7"},
            {L"Hit.Feature", L"TOVA"},
            {L"Hit.Session.Id", L"S-1"},
            {L"GUID", L"M-9"},
            {L"Hit.Source", L"tile"},
            {L"ToastGroup", L"g"},
            {L"ToastTag", L"t"},
            {L"ToastExpiry", L"-1"},
            {L"Hit.Trigger", trigger}};
}

// Waits (with a deadline) until check holds.
template <typename Check>
bool eventually(Check check) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!check()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class DisplayFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        capture.take();
        recorder.attach(*bus);
        ON_CALL(*bus, subscribeNoAlias(_, _))
            .WillByDefault([this](const std::wstring&, Ostrel::MessageHandler handler) {
                activation = std::move(handler);
                return MODULE_STATUS_SUCCESS;
            });
        ON_CALL(*shim, displayToast(_, _)).WillByDefault(Return(true));
        ON_CALL(*shim, saveMessageData(_)).WillByDefault(Return(true));
        ON_CALL(*analytics, reportTelemetry(_, _, _)).WillByDefault(Return(true));
    }

    ModuleStatus display(const std::wstring& payload) {
        return manager.displayToast(Ostrel::Message::create(L"", L"", payload));
    }

    LogCapture& capture = LogCapture::install();
    std::shared_ptr<NiceMock<MockMessageBus>> bus = std::make_shared<NiceMock<MockMessageBus>>();
    std::shared_ptr<NiceMock<MockAnalytics>> analytics = std::make_shared<NiceMock<MockAnalytics>>();
    std::shared_ptr<NiceMock<MockShim>> shim = std::make_shared<NiceMock<MockShim>>();
    std::shared_ptr<NiceMock<MockSettings>> handlerSettings = std::make_shared<NiceMock<MockSettings>>();
    std::shared_ptr<FakeHandlerFactory> factory = std::make_shared<FakeHandlerFactory>(
        handlerSettings, std::make_shared<NiceMock<MockAnalytics>>(), bus);
    Ostrel::ToastManager manager{bus,
                                 analytics,
                                 factory,
                                 shim,
                                 std::make_shared<Ostrel::ProcessAPI>(),
                                 std::make_shared<Ostrel::WTSAPI>()};
    PublishRecorder recorder;
    Ostrel::MessageHandler activation;
};

TEST_F(DisplayFlowTest, StoresShowsReportsAndWaitsForTheActivationOfItsOwnToast) {
    {
        // The request is stored before the show: a click the moment the toast appears finds it.
        ::testing::InSequence order;
        EXPECT_CALL(*bus, subscribeNoAlias(std::wstring(L"TovaModule.Toast.Activated"), _));
        EXPECT_CALL(*shim, storeAlertSettings(std::wstring(L"S-1"), true));
        EXPECT_CALL(*shim, saveMessageData(request()));
        EXPECT_CALL(*shim, displayToast(_, _));
        EXPECT_CALL(*analytics, reportTelemetry(std::wstring(L"pyx_tova_toast_display_requested"), request(),
                                                requestedDimensions(L"1001")));
    }

    auto flow = std::async(std::launch::async, [this] { return display(request()); });

    // Expiration -1: the flow waits without limit once it reported the toast.
    ASSERT_TRUE(eventually([&] { return recorder.published().size() == 1; }));
    EXPECT_EQ(recorder.published()[0], (Published{L"tova.showToast.Success", L"ToastManager", L"Success"}));
    EXPECT_EQ(flow.wait_for(100ms), std::future_status::timeout);
    EXPECT_EQ(factory->payload, request());
    EXPECT_FALSE(factory->collaboratorsGiven);

    // Activations of other toasts (other notifiers' sessions) are ignored; the toast's own, from any
    // source, ends the wait.
    ASSERT_TRUE(activation);
    for (const wchar_t* other : {L"{}", L"{\"sessionid\":\"S-2\"}", L"garbage"})
        EXPECT_EQ(activation(Ostrel::Message::create(L"TovaModule.Toast.Activated", L"Elsewhere", other)),
                  MODULE_STATUS_SUCCESS);
    EXPECT_EQ(flow.wait_for(100ms), std::future_status::timeout);
    EXPECT_EQ(recorder.published().size(), 1u);
    EXPECT_EQ(activation(Ostrel::Message::create(L"TovaModule.Toast.Activated", L"Elsewhere",
                                                 L"{\"sessionid\":\"S-1\",\"action\":\"open\"}")),
              MODULE_STATUS_SUCCESS);
    ASSERT_EQ(flow.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(flow.get(), MODULE_STATUS_SUCCESS);

    const auto published = recorder.published();
    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(published[1],
              (Published{L"AlertManager.Alert.A.Dismissed.I", Ostrel::Message::defaultPublisher(), L""}));
    EXPECT_TRUE(LogCapture::contains(capture.take(), ETWLogging::LOG_LEVEL_NORMAL,
                                     L"ToastManager: displayToast succeeded."));

    // A later activation finds the handler completed and does no harm.
    EXPECT_EQ(activation(Ostrel::Message::create(L"TovaModule.Toast.Activated", L"", L"")),
              MODULE_STATUS_SUCCESS);
}

TEST_F(DisplayFlowTest, AnUnreadableRequestIsNotShown) {
    EXPECT_CALL(*bus, subscribeNoAlias(_, _)).Times(0);
    EXPECT_CALL(*shim, displayToast(_, _)).Times(0);
    EXPECT_CALL(*analytics, reportTelemetry(_, _, _)).Times(0);

    EXPECT_EQ(display(L"not json"), MODULE_STATUS_DATA_ERROR);

    EXPECT_TRUE(recorder.published().empty());
    EXPECT_TRUE(LogCapture::contains(capture.take(), ETWLogging::LOG_LEVEL_ERROR,
                                     L"Unable to get proper user data from message"));
}

TEST_F(DisplayFlowTest, AToastNotShownIsReportedAsFailedAndItsStoredRequestRemoved) {
    {
        ::testing::InSequence order;
        EXPECT_CALL(*shim, saveMessageData(request())).WillOnce(Return(true));
        EXPECT_CALL(*shim, displayToast(_, _)).WillOnce(Return(false));
        EXPECT_CALL(*shim, removeMessageData(std::wstring(L"S-1"))).WillOnce(Return(true));
    }
    EXPECT_CALL(*analytics, reportTelemetry(std::wstring(L"pyx_tova_toast_display_failed"), request(),
                                            requestedDimensions(L"1005")))
        .WillOnce(Return(true));

    EXPECT_EQ(display(request()), MODULE_STATUS_UNSUCCESSFUL);

    EXPECT_EQ(recorder.published(), (std::vector<Published>{{L"tova.showToast.Failed", L"ToastManager",
                                                             L"Failed to Show Toast."}}));
    EXPECT_TRUE(LogCapture::contains(capture.take(), ETWLogging::LOG_LEVEL_ERROR, L"Failed to Show Toast"));
}

TEST_F(DisplayFlowTest, AFailedPublishOfTheResultIsLoggedAndTheFlowGoesOn) {
    recorder.attach(*bus, MODULE_STATUS_UNSUCCESSFUL);
    EXPECT_CALL(*shim, displayToast(_, _)).WillOnce(Return(false));
    EXPECT_CALL(*analytics, reportTelemetry(std::wstring(L"pyx_tova_toast_display_failed"), _, _));
    EXPECT_EQ(display(request()), MODULE_STATUS_UNSUCCESSFUL);
    EXPECT_TRUE(LogCapture::contains(capture.take(), ETWLogging::LOG_LEVEL_WARNING,
                                     L"Failed to publish displayToast Failure"));

    // The success message too; the flow still reports and waits (here an activation came already).
    EXPECT_CALL(*shim, displayToast(_, _)).WillOnce([](Ostrel::ToastUserData&, auto handler) {
        handler->complete();
        return true;
    });
    EXPECT_CALL(*analytics, reportTelemetry(std::wstring(L"pyx_tova_toast_display_requested"), _, _));
    EXPECT_EQ(display(request()), MODULE_STATUS_SUCCESS);
    const auto lines = capture.take();
    EXPECT_TRUE(LogCapture::contains(lines, ETWLogging::LOG_LEVEL_WARNING,
                                     L"Failed to publish displayToast Success."));
    EXPECT_TRUE(
        LogCapture::contains(lines, ETWLogging::LOG_LEVEL_NORMAL, L"ToastManager: displayToast succeeded."));
}

// The store kept trying for as long as the bus waits (the shim's part): the toast is not shown, and the
// product learns it as for a toast that could not be shown.
TEST_F(DisplayFlowTest, ARequestThatCannotBeStoredIsNotShownAndReportedAsFailedAtOnce) {
    EXPECT_CALL(*shim, saveMessageData(_)).WillOnce(Return(false));
    EXPECT_CALL(*shim, displayToast(_, _)).Times(0);
    EXPECT_CALL(*shim, removeMessageData(_)).Times(0);
    EXPECT_CALL(*analytics, reportTelemetry(_, _, _)).Times(0);

    // Expiration -1: a wait would never end, so returning at all shows there was none.
    EXPECT_EQ(display(request()), MODULE_STATUS_DATA_ERROR);

    EXPECT_EQ(recorder.published(), (std::vector<Published>{{L"tova.showToast.Failed", L"ToastManager",
                                                             L"Failed to Show Toast."}}));
    EXPECT_TRUE(LogCapture::contains(capture.take(), ETWLogging::LOG_LEVEL_ERROR,
                                     L"Unable to save message data to SettingsManager."));
}

TEST_F(DisplayFlowTest, AnEmptyMessageDoesNothing) {
    EXPECT_CALL(*bus, subscribeNoAlias(_, _)).Times(0);
    EXPECT_EQ(manager.displayToast(nullptr), MODULE_STATUS_SUCCESS);
}

// The real shim over a fake Windows toast: a user dismissal publishes the request's list (ending with the
// alert's ".Dismissed." message from "TOVA") and, after the wait, ".Dismissed." once more.
TEST(DisplayFlowWithShimTest, AUserDismissalAnnouncesTheAlertTwice) {
    LogCapture::install().take();
    auto bus = std::make_shared<NiceMock<MockMessageBus>>();
    PublishRecorder recorder;
    recorder.attach(*bus);
    auto settings = std::make_shared<NiceMock<MockSettings>>();
    ON_CALL(*settings, getProperty(_, _, _)).WillByDefault(Return(true));
    ON_CALL(*settings, setProperty(_, _, _)).WillByDefault(Return(true));
    auto toast = std::make_shared<NiceMock<tova::test::MockToast>>();
    Dravik::Toast::DismissedHandler dismissed{nullptr};
    ON_CALL(*toast, createToastNotifier(_, _)).WillByDefault(Return(true));
    ON_CALL(*toast, loadXML(_)).WillByDefault(Return(true));
    ON_CALL(*toast, setToastDismissalHandler(_)).WillByDefault(DoAll(SaveArg<0>(&dismissed), Return(true)));
    ON_CALL(*toast, setToastFailureHandler(_)).WillByDefault(Return(true));
    ON_CALL(*toast, show(_)).WillByDefault(Return(true));
    auto shim = std::make_shared<Ostrel::ToastManagerShim>(
        nullptr, settings, std::make_shared<NiceMock<tova::test::MockImageLoader>>(), toast);
    auto analytics = std::make_shared<NiceMock<MockAnalytics>>();
    auto factory = std::make_shared<FakeHandlerFactory>(settings, analytics, bus);
    Ostrel::ToastManager manager(bus, analytics, factory, shim, std::make_shared<Ostrel::ProcessAPI>(),
                                 std::make_shared<Ostrel::WTSAPI>());
    const std::wstring payload =
        LR"({"viewer_type":"windows-action-center","viewer_payload":{"xml":"<toast/>","target_product":"P",)"
        LR"("tag":"t","group":"g","suppressed":false,"id":"A","instanceId":"I","expiration_in_seconds":-1},)"
        LR"("tracking":{"Pyx.Session.ID":"S-1"},"dismissalactions":[{"messageName":"product.closed","payload":"x"}]})";

    auto flow = std::async(std::launch::async,
                           [&] { return manager.displayToast(Ostrel::Message::create(L"", L"", payload)); });
    ASSERT_TRUE(eventually([&] { return !recorder.published().empty(); }));
    ASSERT_TRUE(dismissed);
    dismissed(winrt::Windows::UI::Notifications::ToastNotification(nullptr),
              winrt::Windows::UI::Notifications::ToastDismissedEventArgs(
                  winrt::Windows::UI::Notifications::ToastDismissalReason::UserCanceled));
    ASSERT_EQ(flow.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(flow.get(), MODULE_STATUS_SUCCESS);

    EXPECT_EQ(recorder.published(),
              (std::vector<Published>{
                  {L"tova.showToast.Success", L"ToastManager", L"Success"},
                  {L"product.closed", L"TOVA", L"x"},
                  {L"AlertManager.Alert.A.Dismissed.I", L"TOVA", L""},
                  {L"AlertManager.Alert.A.Dismissed.I", Ostrel::Message::defaultPublisher(), L""}}));
    EXPECT_EQ(factory->handler->removals, (std::vector<std::pair<std::wstring, std::wstring>>{{L"t", L"g"}}));
}

} // namespace
