// The toast manager shim: the show of one toast against a fake Windows toast, and what it stores in the
// settings manager.
#include "toast/ToastFakes.h"

#include "module/Common/ToastManagerShim.h"
#include "module/status/ModuleException.h"

#include "logging/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SaveArg;
using ::testing::SetArgReferee;
using ::testing::StrictMock;
using tova::test::LogCapture;
using tova::test::MockAnalytics;
using tova::test::MockImageLoader;
using tova::test::MockMessageBus;
using tova::test::MockSettings;
using tova::test::MockToast;
using tova::test::Published;
using tova::test::PublishRecorder;
using tova::test::TestEventHandler;
using winrt::Windows::UI::Notifications::ToastDismissalReason;
using winrt::Windows::UI::Notifications::ToastDismissedEventArgs;
using winrt::Windows::UI::Notifications::ToastNotification;

const std::wstring kAppId = L"Varnex.Product.Toast";

Ostrel::ToastUserData request() {
    Ostrel::ToastUserData data;
    data.tag = L"tag-1";
    data.group = L"group-1";
    data.xml = L"<toast><visual/></toast>";
    data.suppressed = true;
    data.viewerType = L"windows-action-center";
    data.sessionId = L"S-1";
    data.alertId = L"A";
    data.instanceId = L"I";
    data.expiration = 3600;
    return data;
}

class ToastManagerShimTest : public ::testing::Test {
protected:
    void SetUp() override {
        capture.take();
        recorder.attach(*bus);
        ON_CALL(*settings, getProperty(std::wstring(L"AppUserModelId"), _, 5000u))
            .WillByDefault(DoAll(SetArgReferee<1>(kAppId), Return(true)));
        ON_CALL(*toast, createToastNotifier(_, _)).WillByDefault(Return(true));
        ON_CALL(*toast, isNotificationEnabled(_)).WillByDefault(Return(true));
        ON_CALL(*toast, loadXML(_)).WillByDefault(Return(true));
        ON_CALL(*toast, setSuppressPopup(_)).WillByDefault(Return(true));
        ON_CALL(*toast, setGroup(_)).WillByDefault(Return(true));
        ON_CALL(*toast, setTag(_)).WillByDefault(Return(true));
        ON_CALL(*toast, setExpirationTime(_)).WillByDefault(Return(true));
        ON_CALL(*toast, setToastDismissalHandler(_))
            .WillByDefault(DoAll(SaveArg<0>(&dismissedDelegate), Return(true)));
        ON_CALL(*toast, setToastFailureHandler(_)).WillByDefault(Return(true));
        ON_CALL(*toast, show(_)).WillByDefault(Return(true));
        ON_CALL(*images, getXMLWithLocalImg(_)).WillByDefault([](std::wstring& xml) {
            xml += L"<!-- local -->";
            return false; // a failed download does not stop the toast
        });
    }

    std::shared_ptr<TestEventHandler> makeHandler() {
        return std::make_shared<TestEventHandler>(L"{}", request(), handlerSettings, analytics, bus);
    }

    LogCapture& capture = LogCapture::install();
    std::shared_ptr<NiceMock<MockSettings>> settings = std::make_shared<NiceMock<MockSettings>>();
    std::shared_ptr<NiceMock<MockToast>> toast = std::make_shared<NiceMock<MockToast>>();
    std::shared_ptr<NiceMock<MockImageLoader>> images = std::make_shared<NiceMock<MockImageLoader>>();
    std::shared_ptr<NiceMock<MockSettings>> handlerSettings = std::make_shared<NiceMock<MockSettings>>();
    std::shared_ptr<NiceMock<MockAnalytics>> analytics = std::make_shared<NiceMock<MockAnalytics>>();
    std::shared_ptr<NiceMock<MockMessageBus>> bus = std::make_shared<NiceMock<MockMessageBus>>();
    PublishRecorder recorder;
    Dravik::Toast::DismissedHandler dismissedDelegate{nullptr};
    Ostrel::ToastManagerShim shim{nullptr, settings, images, toast};
};

TEST_F(ToastManagerShimTest, ShowsTheToastWithItsPropertiesInOrder) {
    {
        ::testing::InSequence order;
        EXPECT_CALL(*settings, getProperty(std::wstring(L"AppUserModelId"), _, 5000u));
        EXPECT_CALL(*toast, createToastNotifier(_, kAppId));
        EXPECT_CALL(*toast, isNotificationEnabled(_));
        EXPECT_CALL(*images, getXMLWithLocalImg(::testing::Eq(std::wstring(L"<toast><visual/></toast>"))));
        EXPECT_CALL(*toast, loadXML(std::wstring(L"<toast><visual/></toast><!-- local -->")));
        EXPECT_CALL(*toast, setSuppressPopup(true));
        EXPECT_CALL(*toast, setGroup(std::wstring(L"group-1")));
        EXPECT_CALL(*toast, setTag(std::wstring(L"tag-1")));
        EXPECT_CALL(*toast, setExpirationTime(25));
        EXPECT_CALL(*toast, setToastDismissalHandler(_));
        EXPECT_CALL(*toast, setToastFailureHandler(_));
        EXPECT_CALL(*toast, show(_));
    }
    Ostrel::ToastUserData data = request();

    EXPECT_TRUE(shim.displayToast(data, makeHandler()));

    EXPECT_EQ(data.xml, L"<toast><visual/></toast><!-- local -->");
    const auto lines = capture.take();
    EXPECT_TRUE(
        LogCapture::contains(lines, ETWLogging::LOG_LEVEL_NORMAL, L"ToastManagerShim:displayToast Entering"));
    EXPECT_TRUE(
        LogCapture::contains(lines, ETWLogging::LOG_LEVEL_NORMAL, L"ToastManagerShim:displayToast Exiting"));
}

TEST_F(ToastManagerShimTest, WithoutAnApplicationIdNothingIsShown) {
    EXPECT_CALL(*settings, getProperty(std::wstring(L"AppUserModelId"), _, 5000u)).WillOnce(Return(false));
    EXPECT_CALL(*toast, createToastNotifier(_, _)).Times(0);
    EXPECT_CALL(*toast, show(_)).Times(0);
    Ostrel::ToastUserData data = request();

    EXPECT_FALSE(shim.displayToast(data, makeHandler()));

    const auto lines = capture.take();
    EXPECT_TRUE(LogCapture::contains(lines, ETWLogging::LOG_LEVEL_ERROR,
                                     L"ToastManagerShim::createNotifier: unable to get property from "
                                     L"settings manager for key AppUserModelId."));
    EXPECT_TRUE(LogCapture::contains(lines, ETWLogging::LOG_LEVEL_ERROR, L"Failed to get create notifier"));
}

TEST_F(ToastManagerShimTest, ANotifierThatCannotBeMadeStopsTheShow) {
    EXPECT_CALL(*toast, createToastNotifier(_, kAppId)).WillOnce(Return(false));
    EXPECT_CALL(*toast, loadXML(_)).Times(0);
    Ostrel::ToastUserData data = request();

    EXPECT_FALSE(shim.displayToast(data, makeHandler()));
    EXPECT_TRUE(
        LogCapture::contains(capture.take(), ETWLogging::LOG_LEVEL_ERROR, L"Failed to get create notifier"));
}

TEST_F(ToastManagerShimTest, AnotherViewerTypeIsRefusedAfterTheNotifierWasMade) {
    EXPECT_CALL(*toast, createToastNotifier(_, kAppId));
    EXPECT_CALL(*images, getXMLWithLocalImg(_)).Times(0);
    EXPECT_CALL(*toast, loadXML(_)).Times(0);
    Ostrel::ToastUserData data = request();
    data.viewerType = L"Windows-Action-Center"; // the comparison is exact

    EXPECT_FALSE(shim.displayToast(data, makeHandler()));
    EXPECT_TRUE(LogCapture::contains(capture.take(), ETWLogging::LOG_LEVEL_ERROR,
                                     L"ToastManagerShim::isToastCompliant: viewertype doesn't matches to "
                                     L"windows-action-center."));
}

TEST_F(ToastManagerShimTest, ADisabledSettingOrAFailedPropertyIsLoggedAndTheToastStillShown) {
    EXPECT_CALL(*toast, isNotificationEnabled(_)).WillOnce(Return(false));
    EXPECT_CALL(*toast, setSuppressPopup(_)).WillOnce(Return(false));
    EXPECT_CALL(*toast, setGroup(_)).WillOnce(Return(false));
    EXPECT_CALL(*toast, setTag(_)).WillOnce(Return(false));
    EXPECT_CALL(*toast, setExpirationTime(_)).WillOnce(Return(false));
    EXPECT_CALL(*toast, show(_)).WillOnce(Return(true));
    Ostrel::ToastUserData data = request();

    EXPECT_TRUE(shim.displayToast(data, makeHandler()));

    const auto lines = capture.take();
    EXPECT_TRUE(
        LogCapture::contains(lines, ETWLogging::LOG_LEVEL_ERROR,
                             L"ToastManagerShim::isToastCompliant: notification setting not enabled."));
    EXPECT_TRUE(LogCapture::contains(lines, ETWLogging::LOG_LEVEL_WARNING, L"Failed to set suppression."));
    EXPECT_TRUE(LogCapture::contains(lines, ETWLogging::LOG_LEVEL_WARNING, L"Failed to set the toast group"));
    EXPECT_TRUE(LogCapture::contains(lines, ETWLogging::LOG_LEVEL_WARNING, L"Failed to set the toast tag"));
}

struct ToastFailure {
    const char* step;
    const wchar_t* logLine; // besides "Failed to create toast", when the toast was not built
    bool built;

    friend void PrintTo(const ToastFailure& failure, std::ostream* out) { *out << failure.step; }
};

class ToastFailureTest : public ToastManagerShimTest, public ::testing::WithParamInterface<ToastFailure> {};

TEST_P(ToastFailureTest, AFailedStepStopsTheShowWithItsLogLine) {
    const std::string step = GetParam().step;
    if (step == "loadXML")
        EXPECT_CALL(*toast, loadXML(_)).WillOnce(Return(false));
    if (step == "dismissal")
        EXPECT_CALL(*toast, setToastDismissalHandler(_)).WillOnce(Return(false));
    if (step == "failure")
        EXPECT_CALL(*toast, setToastFailureHandler(_)).WillOnce(Return(false));
    if (step == "show")
        EXPECT_CALL(*toast, show(_)).WillOnce(Return(false));
    else
        EXPECT_CALL(*toast, show(_)).Times(0);
    Ostrel::ToastUserData data = request();

    EXPECT_FALSE(shim.displayToast(data, makeHandler()));

    const auto lines = capture.take();
    EXPECT_TRUE(LogCapture::contains(lines, ETWLogging::LOG_LEVEL_ERROR, GetParam().logLine));
    EXPECT_EQ(LogCapture::contains(lines, ETWLogging::LOG_LEVEL_ERROR, L"Failed to create toast"),
              !GetParam().built);
    EXPECT_FALSE(
        LogCapture::contains(lines, ETWLogging::LOG_LEVEL_NORMAL, L"ToastManagerShim:displayToast Exiting"));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ToastFailureTest,
    ::testing::Values(ToastFailure{"loadXML", L"Failed to create toast", false},
                      ToastFailure{"dismissal", L"Failed to set toast dismissal handler", false},
                      ToastFailure{"failure", L"Failed to set toast failure handler", false},
                      ToastFailure{"show", L"Failed to show toast", true}));

TEST_F(ToastManagerShimTest, TheToastExpiresAfter300SecondsForANegativeExpirationElse25) {
    for (const auto& [expiration, seconds] : std::vector<std::pair<std::int32_t, std::int32_t>>{
             {3600, 25}, {60, 25}, {0, 25}, {-1, 300}, {-2, 300}}) {
        EXPECT_CALL(*toast, setExpirationTime(seconds)).WillOnce(Return(true));
        Ostrel::ToastUserData data = request();
        data.expiration = expiration;
        EXPECT_TRUE(shim.createToast(data, makeHandler())) << expiration;
        ::testing::Mock::VerifyAndClearExpectations(toast.get());
    }
}

TEST_F(ToastManagerShimTest, TheHandlerGetsTheSessionAndTheListsWithTheDismissedMessageAppended) {
    Ostrel::ToastUserData data = request();
    data.dismissalActions = {{L"product.dismissed", L"d"}};
    data.timeoutActions = {{L"product.late", L"t1"}, {L"product.later", L"t2"}};
    auto handler = makeHandler();

    ASSERT_TRUE(shim.createToast(data, handler));

    const Ostrel::ToastActionList dismissal{{L"product.dismissed", L"d"},
                                            {L"AlertManager.Alert.A.Dismissed.I", L""}};
    const Ostrel::ToastActionList timeout{
        {L"product.late", L"t1"}, {L"product.later", L"t2"}, {L"AlertManager.Alert.A.Dismissed.I", L""}};
    EXPECT_EQ(handler->dismissalActions(), dismissal);
    EXPECT_EQ(handler->timeoutActions(), timeout);

    // The session id set on the handler names the flag of a time-out.
    EXPECT_CALL(*handlerSettings, setPropertyBool(std::wstring(L"TOVA/S-1/Hit.Label.4"), true, 5000u))
        .WillOnce(Return(true));
    dismissedDelegate(ToastNotification(nullptr), ToastDismissedEventArgs(ToastDismissalReason::TimedOut));
}

TEST_F(ToastManagerShimTest, ARequestWithoutActionsLeavesTheHandlersListsEmpty) {
    Ostrel::ToastUserData data = request();
    auto handler = makeHandler();

    ASSERT_TRUE(shim.createToast(data, handler));

    EXPECT_TRUE(handler->dismissalActions().empty());
    EXPECT_TRUE(handler->timeoutActions().empty());
}

TEST_F(ToastManagerShimTest, TheDelegatesForwardToTheFirstHandlerAndContainErrors) {
    Ostrel::ToastUserData data = request();
    data.dismissalActions = {{L"product.dismissed", L"d"}};
    auto first = makeHandler();
    ASSERT_TRUE(shim.createToast(data, first));
    auto second = makeHandler();
    ASSERT_TRUE(shim.createToast(data, second)); // the delegates are kept from the first toast
    ASSERT_TRUE(dismissedDelegate);

    // A Windows Runtime error while the reason is read does not leave the delegate.
    EXPECT_NO_THROW(dismissedDelegate(ToastNotification(nullptr), ToastDismissedEventArgs(nullptr)));
    EXPECT_TRUE(LogCapture::contains(capture.take(), ETWLogging::LOG_LEVEL_ERROR,
                                     L"Exception occurred executing wrt function"));

    dismissedDelegate(ToastNotification(nullptr),
                      ToastDismissedEventArgs(ToastDismissalReason::UserCanceled));
    EXPECT_EQ(recorder.published(),
              (std::vector<Published>{{L"product.dismissed", L"TOVA", L"d"},
                                      {L"AlertManager.Alert.A.Dismissed.I", L"TOVA", L""}}));
    EXPECT_EQ(first->removals.size(), 1u);
    EXPECT_FALSE(first->complete());
    EXPECT_TRUE(second->complete());
}

TEST_F(ToastManagerShimTest, WithoutABusLibraryTheDefaultSettingsClientCannotBeMade) {
    EXPECT_THROW(Ostrel::ToastManagerShim(nullptr, nullptr, images, toast), Ostrel::ModuleException);
}

} // namespace
