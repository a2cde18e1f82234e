// The system's builder makes the file back end when the file log is forced, and the process-wide logger
// then writes log files.
#include "FileLogFixture.h"

#include "foundation/Logging/CDefaultLogBuilder.h"
#include "foundation/Logging/Log.h"
#include "foundation/Logging/LoggingParameters.h"

namespace {

using tova::test::FileLogTest;
using tova::test::readLogLines;

TEST_F(FileLogTest, TheBuilderMakesAnInitialisedFileBackEnd) {
    ETWLogging::CDefaultLogBuilder builder;
    std::unique_ptr<ETWLogging::CLoggingIf> out;
    ASSERT_TRUE(builder.BuildEx(nullptr, group().c_str(), ownModule(), nullptr, 1, out, nullptr));
    ASSERT_NE(dynamic_cast<ETWLogging::CLogging*>(out.get()), nullptr);
    EXPECT_EQ(out->Initialize(group().c_str(), ownModule(), nullptr, nullptr), 20001u);
    EXPECT_EQ(out->LogText(L"a.cpp", L"f", 1, 4, L"built"), 0u);
    EXPECT_EQ(readLogLines(logFile(0)).size(), 1u);
}

TEST_F(FileLogTest, TheLoggerWritesGuardedCallsAboveTheThreshold) {
    ETWLogging::setLoggingParameters(nullptr, group().c_str(), nullptr, nullptr, 1);
    TOVA_LOG(ETWLogging::LOG_LEVEL_ERROR, L"Cannot open %s(%lu). Returning", L"thing", 5u);
    TOVA_LOG(ETWLogging::LOG_LEVEL_NORMAL, L"not written at the default threshold");
    const auto lines = readLogLines(logFile(0));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with(L"(Error)$  Cannot open thing(5). Returning\r\n"))
        << wincompat::toUtf8(lines[0]);
}

} // namespace
