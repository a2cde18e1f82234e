// The file back end: where its files go, its codes, what a line looks like on disk, and its settings.
#include "FileLogFixture.h"

#include "wincompat/testing.h"

#include <regex>

namespace {

using ETWLogging::CLogging;
using tova::test::FileLogTest;
using tova::test::logBaseFolder;
using tova::test::programName;
using tova::test::readLogLines;

// A line with the default options and no process name: time, level, two blanks, the text.
const std::wregex kDefaultLine(LR"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d [AP]M\$ -- \((\w+)\)\$  (.*)\r\n)");

TEST_F(FileLogTest, FilesAreNamedAfterGroupModuleAndHost) {
    {
        auto backEnd = makeBackEnd(ownModule(), L"_no_host");
        EXPECT_EQ(backEnd->LogText(L"a.cpp", L"f", 1, 4, L"with host"), 0u);
        EXPECT_TRUE(std::filesystem::exists(logFile(0, L"_no_host")));
    }
    {
        CLogging backEnd;
        ASSERT_EQ(backEnd.Initialize(nullptr, nullptr, nullptr, nullptr), 0u);
        EXPECT_EQ(backEnd.LogText(L"a.cpp", L"f", 1, 4, L"without group"), 0u);
        const auto file = logBaseFolder() / wincompat::toUtf8(programName()) /
                          (wincompat::toUtf8(programName()) + "000.log");
        ASSERT_TRUE(std::filesystem::exists(file));
        // Named after the process: the process name part is there (cut to 15 characters).
        const auto lines = readLogLines(file);
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find(L"[" + programName().substr(0, 15) + L"]$ without group\r\n"),
                  std::wstring::npos)
            << wincompat::toUtf8(lines.back());
        std::filesystem::remove_all(file.parent_path());
    }
}

TEST_F(FileLogTest, InitializeAndUninitializeCodes) {
    CLogging backEnd;
    EXPECT_EQ(backEnd.Uninitialize(), 20002u);
    EXPECT_EQ(backEnd.Initialize(L"", nullptr, nullptr, nullptr), 87u);
    EXPECT_EQ(backEnd.Initialize(group().c_str(), nullptr, L"", nullptr), 87u);
    // A failed Initialize leaves the back end as it was made.
    ASSERT_EQ(backEnd.Initialize(group().c_str(), ownModule(), nullptr, nullptr), 0u);
    EXPECT_EQ(backEnd.Initialize(group().c_str(), ownModule(), nullptr, nullptr), 20001u);
    EXPECT_EQ(backEnd.EnsureStarted(), 0u);
    std::wstring name = L"untouched";
    backEnd.GetComponentName(name);
    backEnd.GetGroupName(name);
    EXPECT_EQ(name, L"untouched");
    EXPECT_EQ(backEnd.Uninitialize(), 0u);
    EXPECT_EQ(backEnd.Uninitialize(), 20002u);
    // Not initialised: there is no log folder.
    EXPECT_EQ(backEnd.LogText(L"a.cpp", L"f", 1, 4, L"text"), 87u);
}

TEST_F(FileLogTest, LinesAreUtf16WithByteOrderMarkAndAppended) {
    auto backEnd = makeBackEnd();
    EXPECT_EQ(backEnd->LogText(L"a.cpp", L"f", 1, 4, L"first \u0416\U0001F600"), 0u);
    EXPECT_EQ(backEnd->LogText(L"a.cpp", L"f", 2, 5, L"second"), 0u);
    EXPECT_EQ(backEnd->LogText(L"a.cpp", L"f", 3, 1, L"third ends with a line feed\n"), 0u);
    const auto lines = readLogLines(logFile(0));
    ASSERT_EQ(lines.size(), 3u);
    std::wsmatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, kDefaultLine)) << wincompat::toUtf8(lines[0]);
    EXPECT_EQ(match[1].str(), L"Error");
    EXPECT_EQ(match[2].str(), L"first \u0416\U0001F600");
    ASSERT_TRUE(std::regex_match(lines[1], match, kDefaultLine));
    EXPECT_EQ(match[1].str(), L"Critical");
    EXPECT_TRUE(lines[2].ends_with(L"(Normal)$  third ends with a line feed\n"))
        << wincompat::toUtf8(lines[2]);
}

TEST_F(FileLogTest, TextAndLevelErrorsWriteNoLine) {
    auto backEnd = makeBackEnd();
    EXPECT_EQ(backEnd->LogText(L"a.cpp", L"f", 1, 4, L""), 87u);
    EXPECT_EQ(backEnd->LogText(L"a.cpp", L"f", 1, 4, nullptr), 87u);
    EXPECT_EQ(backEnd->LogText(L"a.cpp", L"f", 1, 0, L"level 0"), 87u);
    EXPECT_EQ(backEnd->LogText(L"a.cpp", L"f", 1, 7, L"level 7"), 87u);
    EXPECT_TRUE(readLogLines(logFile(0)).empty());
}

TEST_F(FileLogTest, LogFormatsAndHonoursEnableAndSeverityLogTextIgnoresEnable) {
    auto backEnd = makeBackEnd();
    EXPECT_EQ(backEnd->GetSeverity(), 3u);
    backEnd->Log(2, L"a.cpp", L"f", 1, L"below the threshold");
    backEnd->Log(3, L"a.cpp", L"f", 1, L"number %lu, text %s, narrow %hs", 7u, L"wide", "narrow");
    backEnd->SetEnabled(false);
    EXPECT_FALSE(backEnd->IsEnabled());
    backEnd->Log(5, L"a.cpp", L"f", 1, L"switched off");
    EXPECT_EQ(backEnd->LogText(L"a.cpp", L"f", 1, 5, L"through LogText"), 0u);
    backEnd->LogError(L"a.cpp", L"f", 1, L"fixed %s", L"level");
    const auto lines = readLogLines(logFile(0));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].ends_with(L"(Information)$  number 7, text wide, narrow narrow\r\n"));
    EXPECT_TRUE(lines[1].ends_with(L"(Critical)$  through LogText\r\n"));
    EXPECT_TRUE(lines[2].ends_with(L"(Error)$  fixed level\r\n"));
}

TEST_F(FileLogTest, LimitsAreClamped) {
    CLogging backEnd;
    EXPECT_EQ(backEnd.GetMaxSize(), 0x40000u);
    EXPECT_EQ(backEnd.GetMaxEntries(), 3u);
    backEnd.SetMaxSize(100);
    EXPECT_EQ(backEnd.GetMaxSize(), 0x40000u);
    backEnd.SetMaxSize(0xA00001);
    EXPECT_EQ(backEnd.GetMaxSize(), 0xA00000u);
    backEnd.SetMaxEntries(1);
    EXPECT_EQ(backEnd.GetMaxEntries(), 2u);
    backEnd.SetMaxEntries(101);
    EXPECT_EQ(backEnd.GetMaxEntries(), 100u);
    backEnd.SetSeverity(0);
    EXPECT_EQ(backEnd.GetSeverity(), 1u);
    backEnd.SetSeverity(9);
    EXPECT_EQ(backEnd.GetSeverity(), 6u);
    EXPECT_TRUE(backEnd.IsLevelEnabled(6));
    EXPECT_FALSE(backEnd.IsLevelEnabled(5));
}

// Settings in the two "log.ini" files and what the back end makes of them.
struct SettingsCase {
    const char* name;
    std::vector<std::pair<std::wstring, int>> application;
    std::vector<std::pair<std::wstring, int>> global;
    DWORD maxSize, maxEntries, severity;
    bool enabled;
    // Values the files hold afterwards (key, application value or none, global value or none).
    std::vector<std::tuple<std::wstring, std::optional<int>, std::optional<int>>> after;
};

const SettingsCase kSettings[] = {
    {"no files", {}, {}, 0x40000, 3, 3, true, {{L"Severity", std::nullopt, std::nullopt}}},
    {"application wins",
     {{L"MaxEntries", 7}},
     {{L"MaxEntries", 9}, {L"Severity", 5}},
     0x40000,
     7,
     5,
     true,
     {}},
    {"invalid application value rewritten, global used",
     {{L"MaxSize", 100}},
     {{L"MaxSize", 0x80000}},
     0x80000,
     3,
     3,
     true,
     {{L"MaxSize", 262144, 0x80000}}},
    {"both invalid: both rewritten, default",
     {{L"MaxEntries", 1}},
     {{L"MaxEntries", 101}},
     0x40000,
     3,
     3,
     true,
     {{L"MaxEntries", 3, 3}}},
    {"severity 0 unclamped", {{L"Severity", 0}}, {}, 0x40000, 3, 0, true, {{L"Severity", 0, std::nullopt}}},
    {"severity 7 invalid", {{L"Severity", 7}}, {}, 0x40000, 3, 3, true, {{L"Severity", 3, std::nullopt}}},
    {"severity -1 invalid", {}, {{L"Severity", -1}}, 0x40000, 3, 3, true, {{L"Severity", std::nullopt, 3}}},
    {"enable 0", {}, {{L"Enable", 0}}, 0x40000, 3, 3, false, {}},
    {"largest values",
     {{L"MaxSize", 0xA00000}, {L"MaxEntries", 100}, {L"Severity", 6}},
     {},
     0xA00000,
     100,
     6,
     true,
     {}},
};

TEST_F(FileLogTest, SettingsFromLogIni) {
    for (const SettingsCase& c : kSettings) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(logFolder());
        std::filesystem::remove(logBaseFolder() / "log.ini");
        if (!c.application.empty())
            writeSettings(applicationIni(), c.application);
        if (!c.global.empty())
            writeSettings(globalIni(), c.global);
        auto backEnd = makeBackEnd();
        EXPECT_EQ(backEnd->GetMaxSize(), c.maxSize);
        EXPECT_EQ(backEnd->GetMaxEntries(), c.maxEntries);
        EXPECT_EQ(backEnd->GetSeverity(), c.severity);
        EXPECT_EQ(backEnd->IsEnabled(), c.enabled);
        for (const auto& [key, application, global] : c.after) {
            EXPECT_EQ(readSetting(applicationIni(), key), application) << wincompat::toUtf8(key);
            EXPECT_EQ(readSetting(globalIni(), key), global) << wincompat::toUtf8(key);
        }
    }
}

TEST_F(FileLogTest, SeverityZeroFromLogIniLetsEveryLevelThrough) {
    writeSettings(applicationIni(), {{L"Severity", 0}});
    auto backEnd = makeBackEnd();
    for (unsigned level = 0; level <= 6; ++level)
        EXPECT_TRUE(backEnd->IsLevelEnabled(level)) << level;
    backEnd->Log(1, L"a.cpp", L"f", 1, L"normal");
    EXPECT_EQ(readLogLines(logFile(0)).size(), 1u);
}

TEST_F(FileLogTest, EnableZeroStopsLogButNotLogText) {
    writeSettings(applicationIni(), {{L"Enable", 0}});
    auto backEnd = makeBackEnd();
    backEnd->Log(4, L"a.cpp", L"f", 1, L"not written");
    EXPECT_FALSE(std::filesystem::exists(logFile(0)));
    EXPECT_EQ(backEnd->LogText(L"a.cpp", L"f", 1, 4, L"written"), 0u);
    EXPECT_EQ(readLogLines(logFile(0)).size(), 1u);
}

TEST_F(FileLogTest, OptionsFromLogIniShapeTheLine) {
    writeSettings(applicationIni(), {{L"Options", 0x01 | 0x04 | 0x08 | 0x10 | 0x20}});
    CLogging backEnd;
    ASSERT_EQ(backEnd.Initialize(group().c_str(), nullptr, nullptr, nullptr), 0u);
    wincompat::testing::takeDebugOutput();
    ASSERT_EQ(backEnd.LogText(L"src\\Thread\\AsyncJob.cpp", L"Tembra::AsyncJob::_execute", 77, 4, L"done"),
              0u);
    const auto lines = readLogLines(logFile(0));
    ASSERT_EQ(lines.size(), 1u);
    const std::wstring expected =
        L" [" + programName().substr(0, 15) + L"]$ [PID:" +
        std::wstring(5 - std::min<size_t>(5, std::to_wstring(GetCurrentProcessId()).size()), L' ') +
        std::to_wstring(GetCurrentProcessId()) + L" TID:";
    EXPECT_NE(lines[0].find(L"(Error)$" + expected), std::wstring::npos) << wincompat::toUtf8(lines[0]);
    EXPECT_TRUE(lines[0].ends_with(L"]$ [        AsyncJob.cpp:   77]$ [" + std::wstring(14, L' ') +
                                   L"Tembra::AsyncJob::_execute()]$ done\r\n"))
        << wincompat::toUtf8(lines[0]);
    // Option 0x01: the same line goes to the debug output.
    EXPECT_EQ(wincompat::testing::takeDebugOutput(), std::vector<std::wstring>{lines[0]});
}

TEST_F(FileLogTest, AFolderThatCannotBeMadeSwitchesTheBackEndOffForGood) {
    // A file where the group's folder should be.
    std::filesystem::create_directories(logBaseFolder());
    std::ofstream(logBaseFolder() / wincompat::toUtf8(group())) << "in the way";
    auto backEnd = makeBackEnd();
    EXPECT_EQ(backEnd->LogText(L"a.cpp", L"f", 1, 4, L"text"), 87u);
    EXPECT_FALSE(backEnd->IsEnabled());
    EXPECT_EQ(backEnd->GetSeverity(), 10000u);
    EXPECT_FALSE(backEnd->IsLevelEnabled(6));
    // Even once the folder could be made, later lines never touch the disk.
    std::filesystem::remove(logBaseFolder() / wincompat::toUtf8(group()));
    EXPECT_EQ(backEnd->LogText(L"a.cpp", L"f", 1, 4, L"text"), 87u);
    EXPECT_FALSE(std::filesystem::exists(logBaseFolder() / wincompat::toUtf8(group())));
}

TEST_F(FileLogTest, ProgramDataFolder) {
    CLogging backEnd;
    wchar_t buffer[MAX_PATH];
    EXPECT_EQ(backEnd.GetProgramDataFolder(buffer, MAX_PATH), 0u);
    EXPECT_EQ(std::wstring(buffer), L"C:\\ProgramData");
    EXPECT_EQ(backEnd.GetProgramDataFolder(buffer, 5), 122u);
    EXPECT_EQ(backEnd.GetProgramDataFolder(nullptr, MAX_PATH), 87u);
}

TEST_F(FileLogTest, ReferenceCount) {
    CLogging backEnd;
    EXPECT_EQ(backEnd.AddRef(), 1u);
    EXPECT_EQ(backEnd.AddRef(), 2u);
    EXPECT_EQ(backEnd.Release(), 1u);
    EXPECT_EQ(backEnd.Release(), 0u); // the owner destroys it, not Release
}

} // namespace
