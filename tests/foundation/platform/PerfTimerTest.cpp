#include "foundation/platform/performance/PerfTimer.h"

#include "foundation/Logging/Log.h"
#include "logging/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tova::test::LogCapture;
using tova::test::LogRecord;

class PerfTimerTest : public testing::Test {
protected:
    void SetUp() override {
        capture.setSeverity(ETWLogging::LOG_LEVEL_NORMAL);
        capture.take();
    }
    LogCapture& capture = LogCapture::install();
};

void expectTimerLine(const LogRecord& line, const std::wstring& name) {
    EXPECT_EQ(line.level, ETWLogging::LOG_LEVEL_NORMAL);
    EXPECT_EQ(line.file, L"performance\\PerfTimer");
    EXPECT_EQ(line.function, L"Ostrel::internal::PerfTimer::stop");
    const std::wstring prefix = L"M12NPerfTimer|" + name + L"|";
    ASSERT_EQ(line.text.rfind(prefix, 0), 0u) << line.text;
    long long start = -1, end = -1, elapsed = -1;
    ASSERT_EQ(swscanf(line.text.c_str() + prefix.size(), L"%lld|%lld|%lld", &start, &end, &elapsed), 3)
        << line.text;
    EXPECT_LE(start, end);
    EXPECT_EQ(elapsed, end - start);
}

TEST_F(PerfTimerTest, StopWritesOneLineAndLaterStopsNone) {
    {
        Ostrel::internal::PerfTimer timer(L"MessageBusLib::MessageBusLib");
        timer.stop();
        timer.stop();
    }
    const std::vector<LogRecord> lines = capture.take();
    ASSERT_EQ(lines.size(), 1u);
    expectTimerLine(lines[0], L"MessageBusLib::MessageBusLib");
}

TEST_F(PerfTimerTest, ATimerNeverStoppedWritesItsLineWhenDestroyed) {
    { Ostrel::internal::PerfTimer timer(L"scope"); }
    const std::vector<LogRecord> lines = capture.take();
    ASSERT_EQ(lines.size(), 1u);
    expectTimerLine(lines[0], L"scope");
}

TEST_F(PerfTimerTest, WritesNothingWhenLevelNormalIsOffAndStaysStopped) {
    capture.setSeverity(ETWLogging::LOG_LEVEL_INFORMATION);
    {
        Ostrel::internal::PerfTimer timer(L"quiet");
        timer.stop();
        capture.setSeverity(ETWLogging::LOG_LEVEL_NORMAL);
    }
    EXPECT_TRUE(capture.take().empty());
}

} // namespace
