// End to end along the whole road: notifiers clicked the moment their toast appears, several notifiers
// waiting at once, and notifiers whose module host dies while their toast is shown.
#include "RoadMachine.h"

#include <gtest/gtest.h>

#include <future>

namespace {

using namespace tova::test;
using namespace std::chrono_literals;
using winrt::Windows::UI::Notifications::ToastDismissalReason;
namespace notifications = wincompat::testing::notifications;

const std::wstring kAction = kProductGroup + L".action";

class ClickRoad : public RoadMachine {
protected:
    void SetUp() override {
        // Real time: toasts without expiration live 300 s; time-outs are the user's hand.
        setUpRoad("1");
        listen({kAction, L"S-B.closed", L"S-C.late", L"AlertManager.Alert.S-A.Dismissed.I",
                L"AlertManager.Alert.S-B.Dismissed.I", L"AlertManager.Alert.S-C.Dismissed.I"});
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    }
    void TearDown() override {
        RoadMachine::TearDown();
        CoUninitialize();
    }

    // The user clicks the toast: the adaptor publishes the activation, the module the product's message.
    void click(const notifications::ShownToast& toast) {
        const auto result = notifications::clickToast(toast.id, {});
        EXPECT_EQ(result.result, S_OK) << std::string(result.message.begin(), result.message.end());
    }
};

// The request is stored before the toast is shown, so a click the moment the toast is listed finds it:
// every click reaches the product, and each notifier ends on its own toast's activation. 50 repetitions:
// ten runs (each on a machine of its own, so a loaded machine spreads them) of five toasts, one after the
// other, each clicked as soon as it is listed.
class QuickClickRoad : public ClickRoad, public ::testing::WithParamInterface<int> {};

TEST_P(QuickClickRoad, AClickTheMomentTheToastAppearsAlwaysReachesTheProduct) {
    constexpr int kPerRun = 5;
    for (int i = 0; i < kPerRun; ++i) {
        const std::wstring session = L"S-" + std::to_wstring(GetParam() * kPerRun + i);
        const std::size_t index = startRoadNotifier(roadRequest(session, L"tag-" + session, L"-1"));
        const auto toast = toastTagged(L"tag-" + session);
        ASSERT_NE(toast.id, 0u) << "no toast for " << session;
        click(toast);

        ASSERT_TRUE(received.waitFor(kAction, static_cast<std::size_t>(i) + 1)) << session << ": click lost";
        EXPECT_EQ(countOf(kAction, L"\"Pyx.Session.ID\":\"" + session + L"\""), 1u) << session;
        EXPECT_EQ(exitCodeOf(index), 0u) << session;
        std::wstring stored;
        EXPECT_FALSE(settings->getProperty(L"session." + session, stored, 5000)) << "left: " << session;
    }
}

INSTANTIATE_TEST_SUITE_P(FiftyClicks, QuickClickRoad, ::testing::Range(0, 10));

// One toast clicked among three waiting: only its notifier ends. The others still handle their own end
// later: B's user dismissal publishes its list, C's time-out its list and its flag.
TEST_F(ClickRoad, AClickEndsOnlyTheNotifierOfItsOwnToast) {
    const std::size_t a = startRoadNotifier(roadRequest(L"S-A", L"tag-A", L"-1"));
    const std::size_t b = startRoadNotifier(roadRequest(L"S-B", L"tag-B", L"-1"));
    const auto toastA = toastTagged(L"tag-A");
    const auto toastB = toastTagged(L"tag-B");
    ASSERT_NE(toastA.id, 0u);
    ASSERT_NE(toastB.id, 0u);
    const std::size_t c = startRoadNotifier(roadRequest(L"S-C", L"tag-C", L"-1"));
    const auto toastC = toastTagged(L"tag-C");
    ASSERT_NE(toastC.id, 0u);

    click(toastA);
    ASSERT_TRUE(received.waitFor(kAction));
    EXPECT_EQ(exitCodeOf(a), 0u);
    EXPECT_TRUE(received.waitFor(L"AlertManager.Alert.S-A.Dismissed.I"));

    ASSERT_EQ(notifications::dismissToast(toastB.id, ToastDismissalReason::UserCanceled), S_OK);
    ASSERT_EQ(notifications::dismissToast(toastC.id, ToastDismissalReason::TimedOut), S_OK);
    EXPECT_EQ(exitCodeOf(b), 0u);
    EXPECT_EQ(exitCodeOf(c), 0u);
    // Each list ends with the alert's ".Dismissed." (from "TOVA"); the end of the wait adds one more.
    EXPECT_TRUE(received.waitFor(L"S-B.closed"));
    EXPECT_TRUE(received.waitFor(L"AlertManager.Alert.S-B.Dismissed.I", 2));
    EXPECT_TRUE(received.waitFor(L"S-C.late"));
    EXPECT_TRUE(received.waitFor(L"AlertManager.Alert.S-C.Dismissed.I", 2));
    bool timedOut = false;
    ASSERT_TRUE(settings->getPropertyBool(L"TOVA/S-C/Hit.Label.4", timedOut, 5000));
    EXPECT_TRUE(timedOut);
    EXPECT_EQ(countOf(kAction), 1u);
}

// The module host (bus broker and settings manager) killed while a toast waits: whatever then ends the
// toast, its notifier ends soon after. The history is checked every 100 ms.
class HostLossRoad : public RoadMachine {
protected:
    // The notification service's time scale: real time (toasts without expiration live 300 s).
    virtual const char* scale() const { return "1"; }

    void SetUp() override {
        setUpRoad(scale(), 100);
        index = startRoadNotifier(roadRequest(L"S-1", L"tag-1", L"-1"));
        toast = toastTagged(L"tag-1");
        ASSERT_NE(toast.id, 0u);
        // Shown and stored: the flow has reached its wait.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        for (std::wstring stored; !settings->getProperty(L"session.S-1", stored, 1000);)
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        settings.reset();
        client.reset();
        TerminateProcess(hostProcess.hProcess, 9);
        ASSERT_EQ(WaitForSingleObject(hostProcess.hProcess, 60000), WAIT_OBJECT_0);
    }

    // The notifier ended (with 0) within a minute: far inside the wait's own bound, 360 s for a toast
    // without expiration.
    void expectTheNotifierEnds() { EXPECT_EQ(exitCodeOf(index, 60000), 0u); }

    std::size_t index = 0;
    notifications::ShownToast toast;
};

// Toasts without expiration live 15 s here.
class HostLossTimeOutRoad : public HostLossRoad {
protected:
    const char* scale() const override { return "20"; }
};

TEST_F(HostLossTimeOutRoad, TheToastTimesOut) {
    expectTheNotifierEnds(); // the toast times out by itself
}

TEST_F(HostLossRoad, TheUserDismissesTheToast) {
    ASSERT_EQ(notifications::dismissToast(toast.id, ToastDismissalReason::UserCanceled), S_OK);
    expectTheNotifierEnds();
}

TEST_F(HostLossRoad, AnotherToastWithTheSameTagReplacesIt) {
    showReplacement(L"tag-1");

    expectTheNotifierEnds();
    const auto left = notifications::listToasts();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].xml, L"<toast><visual><text>newer</text></visual></toast>");
}

TEST_F(HostLossRoad, TheUserClicksTheToast) {
    // The click's activator finds no bus; it runs on its own thread, the test follows the notifier.
    auto clicking = std::async(std::launch::async, [id = toast.id] {
        (void)CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        const auto result = notifications::clickToast(id, {});
        CoUninitialize();
        return result.result;
    });
    expectTheNotifierEnds();
    EXPECT_TRUE(notifications::listToasts().empty());
}

} // namespace
