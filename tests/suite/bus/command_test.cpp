// The bus command: publish, request (and its time-out) and listen with replies, run as a person runs it.
#include "bus/bus_test_helpers.h"

#include "ombrel/bus_endpoint.h"
#include "test_machine.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>
#include <sys/wait.h>
#include <thread>

namespace {

using namespace tova::test;
using ombrel::testing::BusClient;
using ombrel::testing::Inbox;
using ombrel::testing::Received;

struct CommandRun {
    int exitCode = -1;
    std::string output;
};

// Runs the command through the shell with `arguments` (already quoted for it), standard output captured.
CommandRun run(const std::string& arguments, const std::string& environment = "") {
    std::string line = environment + " '" + OMBREL_BUS_COMMAND_PATH + "' " + arguments;
    CommandRun result;
    FILE* pipe = popen(line.c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[4096];
    std::size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        result.output.append(buffer, got);
    int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

using BusCommand = BusTest;

TEST_F(BusCommand, PublishesAMessage) {
    Inbox inbox;
    BusClient test;
    ASSERT_NE(test.collect(u"cmd.note", inbox), 0u);
    CommandRun result = run("publish cmd.note '{\"a\":\"\\u00e9\"}' --publisher me");
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_TRUE(inbox.waitForCount(1));
    EXPECT_EQ(inbox.all()[0].data, u"{\"a\":\"\\u00e9\"}");
    EXPECT_EQ(inbox.all()[0].publisher, u"me");
}

TEST_F(BusCommand, PrintsTheReplyToARequest) {
    BusClient responder;
    ASSERT_NE(responder.subscribe(u"cmd.ask",
                                  [&](const Received& r) { return responder.reply(r, u"pong " + r.data); }),
              0u);
    CommandRun result = run("request cmd.ask hi");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.output.find("\"data\":\"pong hi\""), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("\"flags\":1"), std::string::npos) << result.output;
}

TEST_F(BusCommand, EndsWith2WhenTheRequestTimesOut) {
    CommandRun result = run("request cmd.nobody x --timeout 200 2>/dev/null");
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.output, "");
}

TEST_F(BusCommand, ListensAndAnswersRequests) {
    auto ready = testMachineRoot() / "listen.err";
    CommandRun result;
    std::thread listener([&] {
        result = run("listen 'cmd\\..*' --pattern --count 1 --reply answer 2>'" + ready.string() + "'");
    });
    bool listening = false;
    for (int i = 0; i < 3000 && !listening; ++i) {
        std::ifstream in(ready);
        std::stringstream text;
        text << in.rdbuf();
        listening = text.str().find("listening") != std::string::npos;
        if (!listening)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(listening);
    // Once it listens, this request is its one message and ends it.
    BusClient requester;
    auto reply = requester.request(u"cmd.question", u"q", 10000);
    EXPECT_EQ(reply.wait_for(ombrel::testing::kPatience), std::future_status::ready);
    auto outcome = reply.get();
    EXPECT_EQ(outcome.status, MODULE_STATUS_SUCCESS);
    EXPECT_EQ(outcome.message.data, u"answer");
    listener.join();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.output.find("\"name\":\"cmd.question\""), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("\"flags\":2"), std::string::npos) << result.output;
}

TEST(BusCommandAlone, ReportsBadUsageAndAMissingBroker) {
    EXPECT_EQ(run("frobnicate x 2>/dev/null").exitCode, 1);
    EXPECT_EQ(run("publish 2>/dev/null").exitCode, 1);
    EXPECT_EQ(run("request a b c 2>/dev/null").exitCode, 1);
    EXPECT_EQ(run("request a --timeout soon 2>/dev/null").exitCode, 1);
    CommandRun noBroker = run("publish x y 2>&1", std::string(ombrel::kEnvConnectTimeout) + "=200");
    // (The setting on the command line wins over any the test process has.)
    EXPECT_EQ(noBroker.exitCode, 1);
    EXPECT_NE(noBroker.output.find("MODULE_STATUS_UNSUCCESSFUL"), std::string::npos) << noBroker.output;
}

} // namespace
