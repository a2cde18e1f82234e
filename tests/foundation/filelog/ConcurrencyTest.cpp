// Several threads logging through one back end at once: every line is written whole, once, and the files
// rotate in order.
#include "FileLogFixture.h"

#include <regex>
#include <set>
#include <thread>

namespace {

using tova::test::FileLogTest;
using tova::test::readLogLines;

TEST_F(FileLogTest, ThreadsLoggingAtOnceWriteWholeLines) {
    writeSettings(applicationIni(), {{L"MaxEntries", 100}, {L"Severity", 1}});
    auto backEnd = makeBackEnd();
    constexpr int kThreads = 6;
    constexpr int kLines = 120;
    const std::wstring padding(500, L'p'); // about 1 KiB a line: the lines fill several files
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&backEnd, &padding, t] {
            for (int k = 0; k < kLines; ++k) {
                const std::wstring text =
                    L"thread " + std::to_wstring(t) + L" line " + std::to_wstring(k) + L" " + padding;
                if (k % 2 == 0)
                    EXPECT_EQ(backEnd->LogText(L"a.cpp", L"f", k, 4, text.c_str()), 0u);
                else if (backEnd->IsLevelEnabled(1))
                    backEnd->Log(1, L"a.cpp", L"f", k, L"%s", text.c_str());
            }
        });
    for (auto& thread : threads)
        thread.join();

    const std::wregex line(
        LR"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d [AP]M\$ -- \((Error|Normal)\)\$  thread (\d+) line (\d+) p{500}\r\n)");
    std::set<std::pair<int, int>> seen;
    size_t total = 0;
    unsigned files = 0;
    for (; std::filesystem::exists(logFile(files)); ++files) {
        for (const auto& text : readLogLines(logFile(files))) {
            std::wsmatch match;
            ASSERT_TRUE(std::regex_match(text, match, line)) << wincompat::toUtf8(text.substr(0, 80));
            seen.emplace(std::stoi(match[2]), std::stoi(match[3]));
            ++total;
        }
    }
    EXPECT_EQ(total, static_cast<size_t>(kThreads * kLines));
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
    EXPECT_GE(files, 3u);
    EXPECT_EQ(readSetting(applicationIni(), L"LastLogIdx"), static_cast<int>(files - 1));
}

} // namespace
