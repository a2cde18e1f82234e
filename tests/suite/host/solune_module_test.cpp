// The module host with a module: installed with its bus library, it loads the module named on its command
// line, drives it through its table in the order modules rely on, hands it a working bus, traces the bus
// traffic when asked, and takes it down on a stop signal.
#include "bus/bus_test_helpers.h"
#include "host_process.h"
#include "machine_setup/machine_setup.h"
#include "ombrel/testing/bus_client.h"
#include "solune/ready_marker.h"
#include "test_machine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ombrel::testing::BusClient;
using ombrel::testing::Inbox;
using tova::test::HostProcess;
using tova::test::readText;
using tova::test::waitForText;

class SoluneModuleTest : public ::testing::Test {
protected:
    tova::test::ConnectTimeout patience{tova::test::kGenerousConnect};
    fs::path calls = tova::test::testMachineRoot() / "host-test-module" / "calls.log";
    fs::path trace = tova::test::testMachineRoot() / "bus-trace.jsonl";
    fs::path readyFile = ombrel::busSocketPath().parent_path() / solune::kReadyFileName;
    std::wstring host;

    void SetUp() override {
        unsetenv("HOST_TEST_MODULE_FAIL");
        // Tests may share one machine when the program runs them all in one process.
        fs::remove(calls);
        fs::remove(trace);
        tova::machine::setUpMachine(tova::machine::readManifest(tova::machine::defaultManifestPath()),
                                    {"Solune", "Ombrel"});
        host = tova::machine::hostFolder() + L"\\Solune.exe";
    }
    void TearDown() override { unsetenv("HOST_TEST_MODULE_FAIL"); }

    std::wstring moduleArguments() const {
        return L"--module \"" + wincompat::toWindowsPath(SOLUNE_TEST_MODULE_PATH) + L"\" --trace \"" +
               wincompat::toWindowsPath(trace) + L"\"";
    }

    std::vector<std::string> callLines() const {
        std::vector<std::string> lines;
        std::istringstream in(readText(calls));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};

TEST_F(SoluneModuleTest, DrivesTheModuleAndGivesItTheBus) {
    HostProcess solune(host, moduleArguments());
    ASSERT_TRUE(solune.started);
    // The module announces itself on the bus once it subscribed.
    ASSERT_TRUE(waitForText(trace, R"("name":"hosttest.started")")) << readText(trace);
    // The host's own word comes once StartModule returned: the module's name and the host's process.
    ASSERT_TRUE(waitForText(readyFile, "HostTestModule " + std::to_string(solune.info.dwProcessId) + "\n"))
        << readText(readyFile);
    EXPECT_EQ(callLines().back(), "StartModule");

    {
        BusClient client;
        ASSERT_EQ(client.status(), MODULE_STATUS_SUCCESS);
        Inbox pongs;
        ASSERT_NE(client.collect(u"hosttest.pong", pongs), 0u);
        ASSERT_EQ(client.publish(u"hosttest.ping", u"hello \"module\""), MODULE_STATUS_SUCCESS);
        ASSERT_TRUE(pongs.waitForCount(1));
        EXPECT_EQ(pongs.all()[0].data, u"hello \"module\"");
        EXPECT_EQ(pongs.all()[0].publisher, u"HostTestModule");
    }

    ASSERT_TRUE(solune.signal(SIGTERM));
    EXPECT_EQ(solune.exitCode(), 0u);
    EXPECT_FALSE(fs::exists(readyFile));
    EXPECT_EQ(callLines(), (std::vector<std::string>{
                               "CreateObject 2001000",
                               "NewModule HostTestModule",
                               "InitializeModuleV2 HostTestModule properties=0 manager=yes bus=yes table=yes",
                               "StartModule",
                               "ping hello \"module\"",
                               "StopModule",
                               "UninitializeModule",
                               "DestroyModule",
                           }));

    // One JSON line per routed message, in routing order.
    const std::string lines = readText(trace);
    const std::vector<std::string> inOrder = {
        R"("kind":"publish","name":"hosttest.started","source":"HostTestModule")",
        R"("kind":"publish","name":"hosttest.ping","source":"test")",
        R"("kind":"publish","name":"hosttest.pong","source":"HostTestModule")",
        R"("kind":"publish","name":"hosttest.stopping","source":"HostTestModule")",
    };
    std::size_t at = 0;
    for (const std::string& expected : inOrder) {
        at = lines.find(expected, at);
        ASSERT_NE(at, std::string::npos) << expected << "\n" << lines;
    }
    EXPECT_NE(lines.find(R"("data":"hello \"module\""})"), std::string::npos) << lines;
    // The host's module runs in session 0.
    EXPECT_NE(lines.find(R"("name":"hosttest.started","source":"HostTestModule","flags":0,"session":0,)"),
              std::string::npos)
        << lines;
}

TEST_F(SoluneModuleTest, AModuleThatFailsToInitializeIsDestroyedAndTheHostEnds) {
    setenv("HOST_TEST_MODULE_FAIL", "InitializeModuleV2", 1);
    HostProcess solune(host, moduleArguments());
    ASSERT_TRUE(solune.started);
    EXPECT_EQ(solune.exitCode(), 1u);
    EXPECT_EQ(callLines(), (std::vector<std::string>{
                               "CreateObject 2001000",
                               "NewModule HostTestModule",
                               "InitializeModuleV2 HostTestModule properties=0 manager=yes bus=yes table=yes",
                               "DestroyModule",
                           }));
    EXPECT_FALSE(fs::exists(ombrel::busSocketPath()));
}

TEST_F(SoluneModuleTest, AModuleThatFailsToStartIsStoppedAndDestroyed) {
    setenv("HOST_TEST_MODULE_FAIL", "StartModule", 1);
    HostProcess solune(host, moduleArguments());
    ASSERT_TRUE(solune.started);
    EXPECT_EQ(solune.exitCode(), 1u);
    const auto lines = callLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
              (std::vector<std::string>{"StartModule", "StopModule", "UninitializeModule", "DestroyModule"}));
    EXPECT_FALSE(fs::exists(readyFile));
}

TEST_F(SoluneModuleTest, AMissingModuleLibraryEndsTheHost) {
    HostProcess solune(host, L"--module \"C:\\Program Files\\Varnex\\Nothing.dll\"");
    ASSERT_TRUE(solune.started);
    EXPECT_EQ(solune.exitCode(), 1u);
    EXPECT_FALSE(fs::exists(ombrel::busSocketPath()));
}

TEST_F(SoluneModuleTest, AWrongCommandLineIsRefused) {
    for (const std::wstring arguments :
         {L"--module", L"--bogus x", L"--trace a --trace b", L"--module \"\""}) {
        HostProcess solune(host, arguments);
        ASSERT_TRUE(solune.started);
        EXPECT_EQ(solune.exitCode(), 2u);
    }
}

} // namespace
