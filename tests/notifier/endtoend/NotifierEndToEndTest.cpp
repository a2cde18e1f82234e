// End to end: the built TovaNotifications.exe started with a request on a machine with the module host
// (bus and settings manager) and the notification service, driven by the user's hand.
#include "NotifierMachine.h"

#include <gtest/gtest.h>

namespace {

using namespace tova::test;
using winrt::Windows::UI::Notifications::ToastDismissalReason;

// The XML of the requests, as the text of a JSON string: it holds a quote and a backslash, which must reach
// the notifier unchanged.
const std::wstring kRequestXml =
    LR"(<toast launch=\"{&quot;sessionid&quot;:&quot;S-1&quot;}\"><visual><text>C:\\Tova</text></visual></toast>)";

std::wstring request(const std::wstring& expiration, const std::wstring& xml = kRequestXml) {
    return LR"({"viewer_type":"windows-action-center","viewer_payload":{"xml":")" + xml +
           LR"(",)"
           LR"("target_product":"P","tag":"tag-1","group":"group-1","suppressed":false,"id":"A","instanceId":"I",)"
           LR"("expiration_in_seconds":)" +
           expiration +
           LR"(},"tracking":{"Pyx.Session.ID":"S-1"},)"
           LR"("dismissalactions":[{"messageName":"product.closed","payload":"closed"}],)"
           LR"("timeoutactions":[{"messageName":"product.late","payload":"late"}]})";
}

TEST_F(NotifierMachine, AUserDismissalIsPublishedAndTheNotifierExits) {
    ASSERT_TRUE(settings->setProperty(L"AppUserModelId", kAppId, 5000));
    startNotifier(request(L"-1"));

    ASSERT_TRUE(received.waitFor(L"tova.showToast.Success"));
    const auto toast = shownToast();
    ASSERT_NE(toast.id, 0u);
    EXPECT_EQ(toast.applicationId, kAppId);
    EXPECT_EQ(toast.tag, L"tag-1");
    EXPECT_EQ(toast.group, L"group-1");
    EXPECT_EQ(toast.xml,
              L"<toast launch=\"{&quot;sessionid&quot;:&quot;S-1&quot;}\"><visual><text>C:\\Tova</text>"
              L"</visual></toast>");

    // The request is stored without its XML, and both flags with the suppressed value.
    std::wstring stored;
    ASSERT_TRUE(settings->getProperty(L"session.S-1", stored, 5000));
    EXPECT_EQ(stored.find(L"\"xml\""), std::wstring::npos);
    EXPECT_NE(stored.find(L"\"product.closed\""), std::wstring::npos);
    bool flag = true;
    ASSERT_TRUE(settings->getPropertyBool(L"TOVA/S-1/Hit.Label.3", flag, 5000));
    EXPECT_FALSE(flag);

    ASSERT_EQ(wincompat::testing::notifications::dismissToast(toast.id, ToastDismissalReason::UserCanceled),
              S_OK);

    EXPECT_EQ(notifierExitCode(), 0u);
    // The success came before the dismissal; the three messages of the dismissal leave over two bus
    // handles, so they may come in any order.
    EXPECT_TRUE(received.waitForAll({{L"product.closed", L"TOVA", L"closed"},
                                     {L"AlertManager.Alert.A.Dismissed.I", L"TOVA", L""},
                                     {L"AlertManager.Alert.A.Dismissed.I", L"TovaNotifications.exe", L""}}));
    const auto messages = received.all();
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0],
              (std::vector<std::wstring>{L"tova.showToast.Success", L"ToastManager", L"Success"}));
    EXPECT_TRUE(wincompat::testing::notifications::listToasts().empty());
}

TEST_F(NotifierMachine, ATimedOutToastPublishesTheTimeOutListAndSetsItsFlag) {
    ASSERT_TRUE(settings->setProperty(L"AppUserModelId", kAppId, 5000));
    // Expiration 60: the toast expires 25 (scaled) seconds after it was built.
    startNotifier(request(L"60"));

    EXPECT_EQ(notifierExitCode(), 0u);
    EXPECT_TRUE(received.waitForAll({{L"tova.showToast.Success", L"ToastManager", L"Success"},
                                     {L"product.late", L"TOVA", L"late"},
                                     {L"AlertManager.Alert.A.Dismissed.I", L"TOVA", L""},
                                     {L"AlertManager.Alert.A.Dismissed.I", L"TovaNotifications.exe", L""}}));
    EXPECT_EQ(received.all().size(), 4u);
    bool timedOut = false;
    ASSERT_TRUE(settings->getPropertyBool(L"TOVA/S-1/Hit.Label.4", timedOut, 5000));
    EXPECT_TRUE(timedOut);
}

TEST_F(NotifierMachine, WithoutARegisteredApplicationIdTheFailureIsPublished) {
    // Tests run in one process share the machine and its settings: none registered an id for this one.
    (void)settings->removeProperty(L"AppUserModelId", 5000);
    startNotifier(request(L"-1"));

    EXPECT_EQ(notifierExitCode(), 0u);
    ASSERT_TRUE(received.waitFor(L"tova.showToast.Failed"));
    EXPECT_EQ(received.all().front(), (std::vector<std::wstring>{L"tova.showToast.Failed", L"ToastManager",
                                                                 L"Failed to Show Toast."}));
    EXPECT_TRUE(wincompat::testing::notifications::listToasts().empty());
}

// A document nested 4,000 elements deep (about 28 KB, as much as a command line carries) is more than the
// platform reads: the toast cannot be built, so the notifier reports it as any toast it cannot show, removes
// the stored request again and exits normally.
TEST_F(NotifierMachine, ADocumentNestedTooDeeplyIsPublishedAsAFailure) {
    ASSERT_TRUE(settings->setProperty(L"AppUserModelId", kAppId, 5000));
    constexpr int kDepth = 4000; // the toast element and the elements nested in it
    std::wstring xml = L"<toast>";
    for (int level = 1; level < kDepth; ++level)
        xml += L"<a>";
    for (int level = 1; level < kDepth; ++level)
        xml += L"</a>";
    xml += L"</toast>";
    startNotifier(request(L"-1", xml));

    EXPECT_EQ(notifierExitCode(), 0u);
    ASSERT_TRUE(received.waitFor(L"tova.showToast.Failed"));
    EXPECT_EQ(received.all().front(), (std::vector<std::wstring>{L"tova.showToast.Failed", L"ToastManager",
                                                                 L"Failed to Show Toast."}));
    EXPECT_TRUE(wincompat::testing::notifications::listToasts().empty());
    std::wstring stored;
    EXPECT_FALSE(settings->getProperty(L"session.S-1", stored, 5000));
}

TEST_F(NotifierMachine, AMissingOrEmptyArgumentExitsWithOne) {
    startNotifierWithCommandLine(L"\"" + notifier + L"\"");
    EXPECT_EQ(notifierExitCode(), 1u);
    CloseHandle(notifierProcess.hThread);
    CloseHandle(notifierProcess.hProcess);
    notifierProcess = {};

    startNotifierWithCommandLine(L"\"" + notifier + L"\" \"\"");
    EXPECT_EQ(notifierExitCode(), 1u);
}

} // namespace
