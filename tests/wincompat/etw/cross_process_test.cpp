// The controller reaches providers in other processes, and skips processes that ended without unregistering.
#include "etw_recorder.h"

#include "test_machine.h"
#include "wincompat/testing.h"

#include "wincompat/testing_etw.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using namespace tova::test;

class EtwCrossProcess : public FreshTraceSessions {};
using wincompat::testing::disableTraceProvider;
using wincompat::testing::enableTraceProvider;

// A helper program with its standard output read line by line.
class Helper {
public:
    explicit Helper(const char* mode) {
        const std::string command = std::string(TOVA_TEST_PROGRAM_DIR) + "/etw_test_provider " + mode;
        m_pipe = popen(command.c_str(), "r");
    }
    ~Helper() {
        if (m_pipe != nullptr)
            pclose(m_pipe);
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    std::string line() {
        char buffer[256];
        if (m_pipe == nullptr || std::fgets(buffer, sizeof buffer, m_pipe) == nullptr)
            return "";
        return buffer;
    }
    int finish() {
        const int status = pclose(m_pipe);
        m_pipe = nullptr;
        return status;
    }

private:
    FILE* m_pipe = nullptr;
};

// Enables the provider of a helper program, whose callback traces one event, then disables it, after which
// the program unregisters and ends: both requests reach its one registration.
void enableTraceAndDisable(const char* mode) {
    Helper helper(mode);
    ASSERT_EQ("ready\n", helper.line());

    auto enabled = enableTraceProvider(L"Remote", kControlGuid, 4, 0);
    EXPECT_EQ(ERROR_SUCCESS, enabled.error);
    EXPECT_EQ(1u, enabled.reached);
    EXPECT_EQ("traced 0\n", helper.line());
    EXPECT_EQ(1u, disableTraceProvider(L"Remote", kControlGuid).reached);
    EXPECT_EQ("done\n", helper.line());
    EXPECT_EQ(0, helper.finish());
}

TEST_F(EtwCrossProcess, TheControllerReachesTheCallbackInTheProvidersProcess) {
    enableTraceAndDisable("serve");

    std::vector<wincompat::testing::TraceFileEvent> events;
    ASSERT_TRUE(wincompat::testing::readTraceFile(wincompat::testing::traceFilePath(L"Remote"), events));
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(kControlGuid, events[0].provider);
    EXPECT_EQ(4, events[0].header.Class.Level);
    EXPECT_NE(GetCurrentProcessId(), events[0].header.ProcessId);
    const auto& text = events[0].fields.at(0).data;
    EXPECT_EQ("hello from " + std::to_string(events[0].header.ProcessId),
              std::string(text.begin(), text.end()));
}

// The helper holds the disable request's answer back until its main thread waits to unregister: a provider
// process that unregisters and ends as soon as its callback ran must still have answered.
TEST_F(EtwCrossProcess, ACallbackIsCountedWhenItsProcessUnregistersAndEndsRightAfterIt) {
    enableTraceAndDisable("late-answer");
}

TEST_F(EtwCrossProcess, AProcessThatEndedWithoutUnregisteringIsSkipped) {
    Helper helper("abandon");
    ASSERT_EQ("ready\n", helper.line());
    EXPECT_EQ(0, helper.finish());
    const auto endpoints = wincompat::runFolder() / "etw";
    ASSERT_FALSE(std::filesystem::is_empty(endpoints)); // its endpoint was left behind

    RecordedProvider local(kControlGuid, kEventClassGuid);
    auto enabled = enableTraceProvider(L"S", kControlGuid, 3, 0);
    EXPECT_EQ(ERROR_SUCCESS, enabled.error);
    EXPECT_EQ(1u, enabled.reached); // this process only
    EXPECT_EQ(1u, local.recorder.calls().size());
    size_t left = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(endpoints))
        ++left;
    EXPECT_EQ(1u, left); // the stale endpoint is gone, this process's stays
}

} // namespace
