// The etwctl command: enable, disable, dump and path, and its usage errors.
#include "etw_recorder.h"

#include "wincompat/testing_etw.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace tova::test;

class EtwCommand : public FreshTraceSessions {};

struct CommandRun {
    int code;
    std::string out, err;
};

CommandRun run(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int code = wincompat::testing::runEtwCommand(args, out, err);
    return {code, out.str(), err.str()};
}

const std::string kControl = "{1A2B3C4D-1111-2222-3333-444455556666}";

TEST_F(EtwCommand, EnableTraceDisableAndDump) {
    RecordedProvider provider(kControlGuid, kEventClassGuid);
    CommandRun enabled = run({"enable", "Demo", "1a2b3c4d-1111-2222-3333-444455556666", "5", "0x11"});
    EXPECT_EQ(0, enabled.code) << enabled.err;
    EXPECT_EQ("enabled " + kControl + " in Demo (level 5, flags 0x00000011); 1 registration(s) reached\n",
              enabled.out);
    const auto calls = provider.recorder.calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(5, calls[0].level);
    EXPECT_EQ(0x11u, calls[0].flags);

    const std::string message = "first line\nsecond";
    const char record[] = {7, 8};
    TwoFieldEvent event =
        makeEvent(kEventClassGuid, 5, record, 2, message.data(), static_cast<ULONG>(message.size() + 1));
    ASSERT_EQ(ERROR_SUCCESS, TraceEvent(calls[0].logger, &event.header));

    CommandRun dumped = run({"dump", "Demo"});
    EXPECT_EQ(0, dumped.code) << dumped.err;
    EXPECT_NE(std::string::npos, dumped.out.find(" provider " + kControl +
                                                 " event "
                                                 "{9F8E7D6C-AAAA-BBBB-CCCC-DDDDEEEEFFFF} type 1 level 5 "
                                                 "version 2 flags 0x00120000: first line\\nsecond\n"))
        << dumped.out;
    EXPECT_NE(std::string::npos, dumped.out.find(" pid " + std::to_string(GetCurrentProcessId()) + " tid "));

    CommandRun path = run({"path", "Demo"});
    EXPECT_EQ(0, path.code);
    CommandRun byFile = run({"dump", "--fields", path.out.substr(0, path.out.size() - 1)});
    EXPECT_EQ(0, byFile.code) << byFile.err;
    EXPECT_NE(std::string::npos, byFile.out.find("\n  field 1 (2 bytes, type 0): 07 08\n")) << byFile.out;

    CommandRun disabled = run({"disable", "Demo", kControl});
    EXPECT_EQ(0, disabled.code);
    EXPECT_EQ("disabled " + kControl + " in Demo; 1 registration(s) reached\n", disabled.out);
    CommandRun again = run({"disable", "Demo", kControl});
    EXPECT_EQ(1, again.code);
    EXPECT_NE(std::string::npos, again.err.find("is not enabled in Demo"));
}

TEST_F(EtwCommand, UsageErrors) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {},
             {"start"},
             {"enable", "S", kControl},
             {"enable", "S", "not-a-guid", "3"},
             {"enable", "S", kControl, "256"},
             {"enable", "S", kControl, "3", "0x100000000"},
             {"disable", "S"},
             {"dump"},
             {"dump", "--fields"},
         }) {
        CommandRun result = run(args);
        EXPECT_EQ(2, result.code) << ::testing::PrintToString(args);
        EXPECT_NE(std::string::npos, result.err.find("usage: etwctl"));
    }
    EXPECT_EQ(1, run({"enable", "a/b", kControl, "3"}).code);
    EXPECT_EQ(1, run({"dump", "Never made"}).code);
}

} // namespace
