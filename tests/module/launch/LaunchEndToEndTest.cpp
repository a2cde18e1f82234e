// The notifier launch through the platform's own session and process calls: the program at the
// notifier's installed path starts in the user's session and receives the request text unchanged as its
// first argument.
#include "LaunchFakes.h"

#include "foundation/config/PathHelpers.h"
#include "test_machine.h"
#include "wincompat/testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool waitForFile(const fs::path& path) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(LaunchEndToEnd, TheNotifierReceivesTheRequestUnchangedInTheUserSession) {
    // The module runs in the host's process, in session 0 like a service.
    setenv(wincompat::kEnvSession, "0", 1);
    wincompat::setProcessSessionId(0);

    std::wstring notifier = L"$(FOLDERID_ProgramFilesCommon)\\Varnex\\TovaModule\\TovaNotifications.exe";
    Ostrel::PathHelpers().expand(notifier);
    auto installed = wincompat::toHostPath(notifier);
    ASSERT_TRUE(installed);
    fs::create_directories(installed->parent_path());
    fs::copy_file(fs::path(TOVA_TEST_PROGRAM_DIR) / "launch_echo", *installed);

    tova::test::IdleCollaborators idle;
    auto manager =
        idle.makeManager(std::make_shared<Ostrel::ProcessAPI>(), std::make_shared<Ostrel::WTSAPI>());
    const std::wstring request =
        LR"({"viewer_type":"windows-action-center","viewer_payload":{"xml":"<toast launch=\"{\\\"sessionid\\\":\\\"s\\\"}\"> )"
        LR"(<text>a \\\" b\\</text></toast>","tag":"t\\","group":"\"g\""},"tracking":{"Pyx.Session.ID":")"
        L"\u00e9\U0001F600 "
        LR"("}})";
    ASSERT_TRUE(manager->launchNotificationProcess(tova::test::messageWithData(request)));

    const fs::path folder = tova::test::testMachineRoot() / "launch-echo";
    ASSERT_TRUE(waitForFile(folder / "facts.txt"));
    // The machine's console session, where its user is logged on; one argument after the program name.
    EXPECT_EQ(readFile(folder / "facts.txt"), "argc=2 session=1\n");
    const std::string expected(reinterpret_cast<const char*>(request.data()),
                               request.size() * sizeof(wchar_t));
    EXPECT_EQ(readFile(folder / "argument.bin"), expected);
}

} // namespace
