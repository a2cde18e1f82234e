// The logger and its bridge handler go at exit; later log calls find no logger and write nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string runProgram(const std::string& path) {
    std::string output;
    FILE* pipe = popen(path.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[256];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
        output += buffer;
    EXPECT_EQ(0, pclose(pipe));
    return output;
}

TEST(ExitOrder, LogCallsAfterTheLoggerIsGoneReturnZeroWithoutOutput) {
    std::string output = runProgram(std::string(TOVA_TEST_PROGRAM_DIR) + "/logging_exit_order");
    // Both the guarded call and the core library's message reached the back end while the logger lived.
    EXPECT_NE(std::string::npos, output.find("during: lines=2\n")) << output;
    // Afterwards: no logger (0, not enabled), the core library falls back to its default handler, nothing
    // more reached the back end, and the back end was destroyed once.
    EXPECT_NE(std::string::npos, output.find("after: log=0 enabled=0 core=0 lines=2 destroyed=1\n"))
        << output;
}

} // namespace
