// Programs on one broker, each with "Ombrel.dll" loaded: a publish, a request and its reply cross
// between them, each stamped with its sender's session; what a program publishes just before it ends
// is not lost.
#include "bus/bus_test_helpers.h"

#include "wincompat/testing.h"

#include "wincompat/windows.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

using namespace tova::test;
using ombrel::testing::BusClient;
using ombrel::testing::Inbox;
using ombrel::testing::Received;

struct Program {
    PROCESS_INFORMATION info{};
    bool started = false;

    explicit Program(const wchar_t* mode) {
        auto path = wincompat::toWindowsPath(std::filesystem::path(TOVA_TEST_PROGRAM_DIR) / "bus_peer");
        std::wstring line = L"\"" + path + L"\" " + mode;
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                 &info);
    }
    DWORD exitCode() {
        if (WaitForSingleObject(info.hProcess, 120000) != WAIT_OBJECT_0)
            return 0xFFFFFFFF;
        DWORD code = 0;
        GetExitCodeProcess(info.hProcess, &code);
        return code;
    }
    ~Program() {
        if (started) {
            CloseHandle(info.hThread);
            CloseHandle(info.hProcess);
        }
    }
};

using Peers = BusTest;

TEST_F(Peers, ExchangeAPublishARequestAndItsReply) {
    Inbox ready, results;
    BusClient test;
    ASSERT_NE(test.collect(u"peer.ready", ready), 0u);
    ASSERT_NE(test.collect(u"peer.result", results), 0u);

    const DWORD session = wincompat::processSessionId();
    Program responder(L"respond");
    ASSERT_TRUE(responder.started);
    ASSERT_TRUE(ready.waitForCount(1));
    EXPECT_EQ(+ready.all()[0].header.sessionId, session);

    // The requester runs in a session of its own.
    wincompat::setProcessSessionId(session + 1);
    Program requester(L"request");
    wincompat::setProcessSessionId(session);
    ASSERT_TRUE(requester.started);
    EXPECT_EQ(requester.exitCode(), 0u);

    ASSERT_TRUE(results.waitForCount(1));
    Received result = results.all()[0];
    EXPECT_EQ(narrow(result.data), "status=0;reply=pong:hello@" + std::to_string(session + 1) +
                                       ";replyFlag=1;replySession=" + std::to_string(session) + ";echo=n1");
    EXPECT_EQ(+result.header.sessionId, session + 1);

    ASSERT_EQ(test.publish(u"peer.quit", u""), 0u);
    EXPECT_EQ(responder.exitCode(), 0u);
}

// A program that publishes, releases its handle and ends at once: its message still arrives.
TEST_F(Peers, AMessagePublishedJustBeforeTheEndArrives) {
    Inbox said;
    BusClient test;
    ASSERT_NE(test.collect(u"peer.said", said), 0u);
    constexpr std::size_t kPrograms = 12;
    std::vector<std::unique_ptr<Program>> programs;
    for (std::size_t i = 0; i < kPrograms; ++i) {
        programs.push_back(std::make_unique<Program>(L"say"));
        ASSERT_TRUE(programs.back()->started);
    }
    for (auto& program : programs)
        EXPECT_EQ(program->exitCode(), 0u);
    // Forwarding 48 MiB to this process takes a while on a loaded machine (up to 40 s was seen under the
    // address sanitizer): what counts is that nothing is lost.
    EXPECT_TRUE(said.waitForCount(kPrograms, std::chrono::seconds(80)))
        << said.all().size() << " of " << kPrograms << " arrived";
}

} // namespace
