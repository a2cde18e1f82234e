// Rotation through the numbered files: the index in "LastLogIdx", the size check before each line, and
// files emptied when the rotation comes back to them.
#include "FileLogFixture.h"

namespace {

using tova::test::FileLogTest;
using tova::test::readLogLines;

constexpr DWORD kMaxSize = 0x40000;

// A log file of exactly `bytes` bytes (the byte-order mark and filler).
void fillLogFile(const std::filesystem::path& file, size_t bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "\xFF\xFE" << std::string(bytes - 2, 'x');
}

TEST_F(FileLogTest, AFullLastFileRotatesToFileZeroWhichIsEmptiedFirst) {
    writeSettings(applicationIni(), {{L"MaxEntries", 3}, {L"LastLogIdx", 2}});
    fillLogFile(logFile(2), kMaxSize);
    fillLogFile(logFile(0), 1000); // an old file 000
    auto backEnd = makeBackEnd();
    ASSERT_EQ(backEnd->LogText(L"a.cpp", L"f", 1, 4, L"after the rotation"), 0u);
    EXPECT_EQ(readSetting(applicationIni(), L"LastLogIdx"), 0);
    const auto lines = readLogLines(logFile(0));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with(L"after the rotation\r\n"));
    EXPECT_EQ(std::filesystem::file_size(logFile(2)), kMaxSize); // left as it was
}

TEST_F(FileLogTest, AFileBelowMaxSizeIsAppendedToAndMayGrowPastItByOneLine) {
    writeSettings(applicationIni(), {{L"LastLogIdx", 1}});
    fillLogFile(logFile(1), kMaxSize - 2);
    auto backEnd = makeBackEnd();
    ASSERT_EQ(backEnd->LogText(L"a.cpp", L"f", 1, 4, L"still in file 001"), 0u);
    EXPECT_GT(std::filesystem::file_size(logFile(1)), kMaxSize);
    EXPECT_EQ(readSetting(applicationIni(), L"LastLogIdx"), 1);
    ASSERT_EQ(backEnd->LogText(L"a.cpp", L"f", 1, 4, L"now in file 002"), 0u);
    EXPECT_EQ(readSetting(applicationIni(), L"LastLogIdx"), 2);
    EXPECT_EQ(readLogLines(logFile(2)).size(), 1u);
}

TEST_F(FileLogTest, AnIndexOutsideTheRotationStartsAgainAtFileZero) {
    writeSettings(applicationIni(), {{L"LastLogIdx", 3}}); // MaxEntries is 3
    fillLogFile(logFile(0), 5000);
    auto backEnd = makeBackEnd();
    ASSERT_EQ(backEnd->LogText(L"a.cpp", L"f", 1, 4, L"line"), 0u);
    EXPECT_EQ(readSetting(applicationIni(), L"LastLogIdx"), 0);
    EXPECT_EQ(readLogLines(logFile(0)).size(), 1u); // emptied first
}

TEST_F(FileLogTest, AMissingCurrentFileIsCreatedAndTheIndexKept) {
    writeSettings(applicationIni(), {{L"LastLogIdx", 1}});
    auto backEnd = makeBackEnd();
    ASSERT_EQ(backEnd->LogText(L"a.cpp", L"f", 1, 4, L"one"), 0u);
    EXPECT_EQ(readLogLines(logFile(1)).size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(logFile(0)));
    // Deleted between two lines: made again.
    std::filesystem::remove(logFile(1));
    ASSERT_EQ(backEnd->LogText(L"a.cpp", L"f", 1, 4, L"two"), 0u);
    EXPECT_EQ(readLogLines(logFile(1)).size(), 1u);
    EXPECT_EQ(readSetting(applicationIni(), L"LastLogIdx"), 1);
}

TEST_F(FileLogTest, LinesRotateThroughEveryFileAndBack) {
    auto backEnd = makeBackEnd(); // MaxEntries 3, MaxSize 0x40000
    const std::wstring text(4000, L'r');
    std::vector<int> indexes; // LastLogIdx after each change
    int last = -1;
    size_t lines = 0;
    while (indexes.size() < 4 && lines < 200) {
        ASSERT_EQ(backEnd->LogText(L"a.cpp", L"f", 1, 4, (std::to_wstring(lines++) + text).c_str()), 0u);
        const int index = readSetting(applicationIni(), L"LastLogIdx").value_or(0);
        if (index != last)
            indexes.push_back(last = index);
    }
    EXPECT_EQ(indexes, (std::vector<int>{0, 1, 2, 0}));
    for (unsigned file = 0; file < 3; ++file) {
        for (const auto& line : readLogLines(logFile(file)))
            EXPECT_TRUE(line.ends_with(text + L"\r\n")) << file;
        EXPECT_LT(std::filesystem::file_size(logFile(file)), kMaxSize + 2 * (text.size() + 100)) << file;
    }
    // File 000 was emptied when the rotation came back to it: it holds the last line only.
    const auto restarted = readLogLines(logFile(0));
    ASSERT_EQ(restarted.size(), 1u);
    EXPECT_NE(restarted[0].find(L"  " + std::to_wstring(lines - 1) + text), std::wstring::npos);
    EXPECT_FALSE(std::filesystem::exists(logFile(3)));
}

} // namespace
