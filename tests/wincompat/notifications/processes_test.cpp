// Toasts of several processes, and toastctl, the user's hand: list, click, dismiss, fail.
#include "notifications_support.h"

#include "test_machine.h"
#include "wincompat/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

namespace tova::test {
namespace {

using Reason = Notifications::ToastDismissalReason;

std::string program(const std::string& stem) {
    return std::string(TOVA_TEST_PROGRAM_DIR) + "/" + stem;
}

ProgramResult toastctl(const std::vector<std::string>& arguments) {
    return runProgram(TOASTCTL_PATH, arguments);
}

std::string toastIdTagged(const std::wstring& tag) {
    const auto toasts = toastsTagged(tag);
    return toasts.size() == 1 ? std::to_string(toasts.front().id) : std::string("0");
}

class ToastProcessesTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerApplicationId(L"Vendor.Product");
        notifier = Notifications::ToastNotificationManager::CreateToastNotifier(L"Vendor.Product");
    }

    void show(const std::wstring& tag, const std::wstring& xml) {
        auto toast = makeToast(xml);
        toast.Tag(tag);
        toast.Group(L"g");
        notifier.Show(toast);
        kept.push_back(toast);
    }

    Notifications::ToastNotifier notifier{nullptr};
    std::vector<Notifications::ToastNotification> kept;
};

TEST_F(ToastProcessesTest, EachProcessGetsOnlyTheEventsOfItsOwnToast) {
    auto first = std::async(std::launch::async, [] { return runProgram(program("toast_owner"), {"first"}); });
    auto second =
        std::async(std::launch::async, [] { return runProgram(program("toast_owner"), {"second"}); });
    ASSERT_TRUE(waitForToasts(L"first", 1));
    ASSERT_TRUE(waitForToasts(L"second", 1));
    const auto firstToast = toastsTagged(L"first").front();
    const auto secondToast = toastsTagged(L"second").front();
    EXPECT_NE(firstToast.ownerPid, secondToast.ownerPid);
    EXPECT_NE(static_cast<std::uint32_t>(getpid()), firstToast.ownerPid);

    ASSERT_EQ(S_OK, ToastTesting::failToast(secondToast.id, static_cast<HRESULT>(0x80070005u)));
    ASSERT_EQ(S_OK, ToastTesting::dismissToast(firstToast.id, Reason::ApplicationHidden));
    EXPECT_EQ("dismissed 1\n", first.get().output);
    EXPECT_EQ("failed 2147942405\n", second.get().output);
}

TEST_F(ToastProcessesTest, ToastctlListsTheToasts) {
    show(L"listed", L"<toast launch=\"open=1\"><visual/></toast>");
    const auto result = toastctl({"list"});
    EXPECT_EQ(0, result.exitCode);
    const std::string id = toastIdTagged(L"listed");
    EXPECT_NE(std::string::npos,
              result.output.find(id + "\tapp=Vendor.Product\ttag=listed\tgroup=g\tsuppress=0\t"))
        << result.output;
    EXPECT_NE(std::string::npos, result.output.find("\tlaunch=open=1\n")) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("\tpid=" + std::to_string(getpid()) + "\t"))
        << result.output;
}

TEST_F(ToastProcessesTest, ToastctlDismissesAndFails) {
    EventLog log;
    show(L"one", L"<toast/>");
    show(L"two", L"<toast/>");
    kept[0].Dismissed(log.dismissedHandler());
    kept[1].Failed(log.failedHandler());

    EXPECT_EQ(0, toastctl({"dismiss", toastIdTagged(L"one"), "timeout"}).exitCode);
    ASSERT_EQ(1u, log.waitFor(1).size());
    EXPECT_EQ(0, toastctl({"fail", toastIdTagged(L"two"), "0x80004005"}).exitCode);
    const auto events = log.waitFor(2);
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ("dismissed", events[0].kind);
    EXPECT_EQ(static_cast<std::int64_t>(Reason::TimedOut), events[0].value);
    EXPECT_EQ("failed", events[1].kind);
    EXPECT_EQ(static_cast<std::int32_t>(E_FAIL), events[1].value);
    EXPECT_TRUE(toastsTagged(L"one").empty());
    EXPECT_TRUE(toastsTagged(L"two").empty());
}

TEST_F(ToastProcessesTest, ToastctlRefusesUnknownToastsAndBadCommandLines) {
    const auto unknown = toastctl({"dismiss", "999", "user"});
    EXPECT_EQ(1, unknown.exitCode);
    EXPECT_NE(std::string::npos, unknown.output.find("0x80070490")) << unknown.output;
    EXPECT_EQ(1, toastctl({"click", "999"}).exitCode);
    for (const std::vector<std::string>& bad : {std::vector<std::string>{},
                                                {"dismiss"},
                                                {"dismiss", "x"},
                                                {"dismiss", "1", "sideways"},
                                                {"fail", "1"},
                                                {"fail", "1", "nonsense"},
                                                {"click", "1", "novalue"},
                                                {"frobnicate", "1"}})
        EXPECT_EQ(2, toastctl(bad).exitCode);
}

TEST_F(ToastProcessesTest, ClickWithoutAReachableActivatorReportsItAndStillRemovesTheToast) {
    EventLog log;
    show(L"click-nowhere", L"<toast launch=\"x\"/>");
    kept[0].Dismissed(log.dismissedHandler());
    const auto result = toastctl({"click", toastIdTagged(L"click-nowhere"), "reply=hi"});
    EXPECT_EQ(1, result.exitCode);
    // No LocalServer32 is registered for the activator class.
    EXPECT_NE(std::string::npos, result.output.find("0x80040154")) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("{6E0C6F1A-94D7-4B0E-A5C2-3B8D1F27E904}"))
        << result.output;
    EXPECT_TRUE(toastsTagged(L"click-nowhere").empty());
    EXPECT_TRUE(log.entries().empty()) << "a click is not a dismissal";
}

TEST_F(ToastProcessesTest, ClickActivatesTheApplicationsActivatorWithLaunchTextAndInputs) {
    // The activator's local server: COM starts the program with "-Embedding".
    const std::wstring command = L"\"" + wincompat::toWindowsPath(program("toast_activator")) + L"\"";
    const std::wstring key =
        L"Software\\Classes\\CLSID\\" + std::wstring(kActivatorClsid) + L"\\LocalServer32";
    // The other tests click without a reachable activator.
    const UserKeyRemoval activatorClass(L"Software\\Classes\\CLSID\\" + std::wstring(kActivatorClsid));
    HKEY handle = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &handle, nullptr));
    RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                   static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);

    show(L"click-me", L"<toast launch=\"{&quot;sessionid&quot;:&quot;s1&quot;}\"><visual/></toast>");
    const auto result = toastctl({"click", toastIdTagged(L"click-me"), "reply=hello there", "choice=2"});
    EXPECT_EQ(0, result.exitCode) << result.output;
    EXPECT_TRUE(toastsTagged(L"click-me").empty());

    const auto record = testMachineRoot() / "activation.txt";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(record) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(record);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ("app=Vendor.Product\nlaunch={\"sessionid\":\"s1\"}\ninput reply=hello there\ninput choice=2\n",
              text.str());
}

// ZeroMQ, the transport to the service, is mapped once a call needs it, not at start nor by an event
// provider; without it a call fails with the service's "not active" error instead of ending the process.
TEST(TransportLibrary, IsLoadedOnFirstUseAndItsAbsenceFailsTheCall) {
    const std::string probe = program("transport_probe");
    setenv("WINCOMPAT_ZMQ_LIBRARY", "", 1);
    const ProgramResult loaded = runProgram(probe, {});
    EXPECT_EQ(loaded.exitCode, 0);
    EXPECT_EQ(loaded.output, "start=0 provider=0 call=1 result=ok\n");
    setenv("WINCOMPAT_ZMQ_LIBRARY", "libzmq-missing.so.5", 1);
    const ProgramResult missing = runProgram(probe, {});
    unsetenv("WINCOMPAT_ZMQ_LIBRARY");
    EXPECT_EQ(missing.exitCode, 0);
    EXPECT_EQ(missing.output, "start=0 provider=0 call=0 result=80070426\n"); // ERROR_SERVICE_NOT_ACTIVE
}

} // namespace
} // namespace tova::test
