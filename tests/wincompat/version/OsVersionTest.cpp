// VerSetConditionMask, VerifyVersionInfoW and IsWow64Process against machine descriptions.
#include "wincompat/testing.h"

#include "test_machine.h"
#include "wincompat/windows.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const std::string kProgramDirText = TOVA_TEST_PROGRAM_DIR;

// A Windows 7 SP1 machine: every field has values below and above it.
wincompat::MachineDescription windows7() {
    auto d = wincompat::machineDescription();
    d.major = 6;
    d.minor = 1;
    d.build = 7601;
    d.revision = 17514;
    d.platformId = VER_PLATFORM_WIN32_NT;
    d.servicePackMajor = 1;
    d.servicePackMinor = 0;
    return d;
}

struct FieldTest {
    DWORD type;
    BYTE condition;
};

struct Wanted {
    DWORD major = 0, minor = 0, build = 0, platform = 0;
    WORD spMajor = 0, spMinor = 0;
};

BOOL verify(const std::vector<FieldTest>& tests, const Wanted& wanted) {
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof info;
    info.dwMajorVersion = wanted.major;
    info.dwMinorVersion = wanted.minor;
    info.dwBuildNumber = wanted.build;
    info.dwPlatformId = wanted.platform;
    info.wServicePackMajor = wanted.spMajor;
    info.wServicePackMinor = wanted.spMinor;
    DWORD typeMask = 0;
    DWORDLONG conditions = 0;
    for (const auto& t : tests) {
        typeMask |= t.type;
        VER_SET_CONDITION(conditions, t.type, t.condition);
    }
    return VerifyVersionInfoW(&info, typeMask, conditions);
}

TEST(VerSetConditionMask, PutsThreeBitsPerTypeInTheOrderOfTheTypeBits) {
    EXPECT_EQ(VerSetConditionMask(0, VER_MINORVERSION, VER_LESS), 4u);
    EXPECT_EQ(VerSetConditionMask(0, VER_MAJORVERSION, VER_EQUAL), 1u << 3);
    EXPECT_EQ(VerSetConditionMask(0, VER_BUILDNUMBER, VER_GREATER), 2u << 6);
    EXPECT_EQ(VerSetConditionMask(0, VER_PLATFORMID, VER_EQUAL), 1u << 9);
    EXPECT_EQ(VerSetConditionMask(0, VER_SERVICEPACKMINOR, VER_LESS_EQUAL), 5u << 12);
    EXPECT_EQ(VerSetConditionMask(0, VER_SERVICEPACKMAJOR, VER_EQUAL), 1u << 15);
    EXPECT_EQ(VerSetConditionMask(0, VER_SUITENAME, VER_AND), 6u << 18);
    EXPECT_EQ(VerSetConditionMask(0, VER_PRODUCT_TYPE, VER_OR), 7u << 21);
    // Earlier conditions stay; no type or no condition changes nothing.
    EXPECT_EQ(VerSetConditionMask(VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL),
                                  VER_MINORVERSION, VER_GREATER_EQUAL),
              (3u << 3) | 3u);
    EXPECT_EQ(VerSetConditionMask(0x123, 0, VER_EQUAL), 0x123u);
    EXPECT_EQ(VerSetConditionMask(0x123, VER_MAJORVERSION, 0), 0x123u);
}

TEST(VerifyVersionInfo, ComparesEachFieldWithItsCondition) {
    wincompat::writeMachineDescription(windows7());
    struct Case {
        const char* name;
        std::vector<FieldTest> tests;
        Wanted wanted;
        BOOL expected;
    };
    const Case cases[] = {
        {"major == 6", {{VER_MAJORVERSION, VER_EQUAL}}, {.major = 6}, TRUE},
        {"major == 10", {{VER_MAJORVERSION, VER_EQUAL}}, {.major = 10}, FALSE},
        {"major > 5", {{VER_MAJORVERSION, VER_GREATER}}, {.major = 5}, TRUE},
        {"major > 6", {{VER_MAJORVERSION, VER_GREATER}}, {.major = 6}, FALSE},
        {"major >= 6", {{VER_MAJORVERSION, VER_GREATER_EQUAL}}, {.major = 6}, TRUE},
        {"major < 7", {{VER_MAJORVERSION, VER_LESS}}, {.major = 7}, TRUE},
        {"major < 6", {{VER_MAJORVERSION, VER_LESS}}, {.major = 6}, FALSE},
        {"major <= 5", {{VER_MAJORVERSION, VER_LESS_EQUAL}}, {.major = 5}, FALSE},
        {"minor == 1", {{VER_MINORVERSION, VER_EQUAL}}, {.minor = 1}, TRUE},
        {"minor < 1", {{VER_MINORVERSION, VER_LESS}}, {.minor = 1}, FALSE},
        {"minor < 2", {{VER_MINORVERSION, VER_LESS}}, {.minor = 2}, TRUE},
        {"minor > 0", {{VER_MINORVERSION, VER_GREATER}}, {.minor = 0}, TRUE},
        {"sp == 1", {{VER_SERVICEPACKMAJOR, VER_EQUAL}}, {.spMajor = 1}, TRUE},
        {"sp == 2", {{VER_SERVICEPACKMAJOR, VER_EQUAL}}, {.spMajor = 2}, FALSE},
        {"sp >= 2", {{VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL}}, {.spMajor = 2}, FALSE},
        {"sp < 2", {{VER_SERVICEPACKMAJOR, VER_LESS}}, {.spMajor = 2}, TRUE},
        {"sp minor == 0", {{VER_SERVICEPACKMINOR, VER_EQUAL}}, {.spMinor = 0}, TRUE},
        {"build >= 7600", {{VER_BUILDNUMBER, VER_GREATER_EQUAL}}, {.build = 7600}, TRUE},
        {"build > 7601", {{VER_BUILDNUMBER, VER_GREATER}}, {.build = 7601}, FALSE},
        {"platform == 2", {{VER_PLATFORMID, VER_EQUAL}}, {.platform = 2}, TRUE},
        {"platform == 1", {{VER_PLATFORMID, VER_EQUAL}}, {.platform = 1}, FALSE},
        {"platform == 2 and major == 6",
         {{VER_PLATFORMID, VER_EQUAL}, {VER_MAJORVERSION, VER_EQUAL}},
         {.major = 6, .platform = 2},
         TRUE},
        {"platform == 1 and major == 6",
         {{VER_PLATFORMID, VER_EQUAL}, {VER_MAJORVERSION, VER_EQUAL}},
         {.major = 6, .platform = 1},
         FALSE},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(verify(c.tests, c.wanted), c.expected) << c.name;
        if (!c.expected) {
            EXPECT_EQ(GetLastError(), DWORD{ERROR_OLD_WIN_VERSION}) << c.name;
        }
    }
}

TEST(VerifyVersionInfo, ComparesMajorMinorAndServicePackAsOneVersion) {
    wincompat::writeMachineDescription(windows7()); // 6.1 SP 1.0
    const std::vector<FieldTest> atLeast = {{VER_MAJORVERSION, VER_GREATER_EQUAL},
                                            {VER_MINORVERSION, VER_GREATER_EQUAL},
                                            {VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL}};
    const std::vector<FieldTest> equal = {{VER_MAJORVERSION, VER_EQUAL}, {VER_MINORVERSION, VER_EQUAL}};
    const std::vector<FieldTest> greater = {{VER_MAJORVERSION, VER_GREATER}, {VER_MINORVERSION, VER_GREATER}};
    // The condition of the highest field counts even when a lower field is given another one.
    const std::vector<FieldTest> mixed = {{VER_MAJORVERSION, VER_GREATER_EQUAL},
                                          {VER_MINORVERSION, VER_EQUAL}};
    struct Case {
        const char* name;
        const std::vector<FieldTest>& tests;
        Wanted wanted;
        BOOL expected;
    };
    const Case cases[] = {
        {">= 5.2 SP3 (minor and SP below, major above)",
         atLeast,
         {.major = 5, .minor = 2, .spMajor = 3},
         TRUE},
        {">= 6.0 SP2", atLeast, {.major = 6, .minor = 0, .spMajor = 2}, TRUE},
        {">= 6.1 SP1", atLeast, {.major = 6, .minor = 1, .spMajor = 1}, TRUE},
        {">= 6.1 SP2", atLeast, {.major = 6, .minor = 1, .spMajor = 2}, FALSE},
        {">= 6.2", atLeast, {.major = 6, .minor = 2}, FALSE},
        {">= 10.0", atLeast, {.major = 10}, FALSE},
        {"== 6.1", equal, {.major = 6, .minor = 1}, TRUE},
        {"== 6.0", equal, {.major = 6, .minor = 0}, FALSE},
        {"> 6.0", greater, {.major = 6, .minor = 0}, TRUE},
        {"> 6.1", greater, {.major = 6, .minor = 1}, FALSE},
        {"> 5.9", greater, {.major = 5, .minor = 9}, TRUE},
        {">= 6 with minor == 0", mixed, {.major = 6, .minor = 0}, TRUE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(verify(c.tests, c.wanted), c.expected) << c.name;

    const std::vector<FieldTest> minorAndSp = {{VER_MINORVERSION, VER_GREATER_EQUAL},
                                               {VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL}};
    EXPECT_TRUE(verify(minorAndSp, {.minor = 0, .spMajor = 5})); // without the major, the minor leads
    EXPECT_FALSE(verify(minorAndSp, {.minor = 1, .spMajor = 2}));
}

TEST(VerifyVersionInfo, RefusesAnEmptyMaskAndConditionsThatDoNotFit) {
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof info;
    info.dwMajorVersion = 10;
    SetLastError(0);
    EXPECT_FALSE(VerifyVersionInfoW(&info, 0, VerSetConditionMask(0, VER_MAJORVERSION, VER_EQUAL)));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_BAD_ARGUMENTS});

    SetLastError(0);
    EXPECT_FALSE(VerifyVersionInfoW(&info, VER_MAJORVERSION, 0));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_BAD_ARGUMENTS});

    SetLastError(0); // the platform is tested but has no condition
    EXPECT_FALSE(VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_PLATFORMID,
                                    VerSetConditionMask(0, VER_MAJORVERSION, VER_EQUAL)));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_BAD_ARGUMENTS});

    SetLastError(0);
    EXPECT_FALSE(
        VerifyVersionInfoW(&info, VER_MAJORVERSION, VerSetConditionMask(0, VER_MAJORVERSION, VER_AND)));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_BAD_ARGUMENTS});
}

// The minor-version search that a caller runs on the Windows 9x platform: "minor < n" for n = 8, 16, ...
// up to 104, then halving steps of 2 and 1 around n - 4, then one equality test.
std::optional<DWORD> probeNinexMinor() {
    const auto minorTest = [](DWORD minor, BYTE condition) {
        OSVERSIONINFOEXW info{};
        info.dwOSVersionInfoSize = sizeof info;
        info.dwMinorVersion = minor;
        return VerifyVersionInfoW(&info, VER_MINORVERSION,
                                  VerSetConditionMask(0, VER_MINORVERSION, condition)) != 0;
    };
    DWORD n = 8;
    while (n <= 104 && !minorTest(n, VER_LESS))
        n += 8;
    if (n > 104)
        return std::nullopt;
    DWORD minor = n - 4;
    minor = minorTest(minor, VER_LESS) ? minor - 2 : minor + 2;
    minor = minorTest(minor, VER_LESS) ? minor - 1 : minor + 1;
    return minorTest(minor, VER_EQUAL) ? minor : minor - 1;
}

bool isNinexPlatform() {
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof info;
    info.dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
    return VerifyVersionInfoW(&info, VER_PLATFORMID, VerSetConditionMask(0, VER_PLATFORMID, VER_EQUAL)) != 0;
}

TEST(VerifyVersionInfo, AnswersTheNinexMinorVersionSearch) {
    auto machine = wincompat::machineDescription();
    machine.platformId = VER_PLATFORM_WIN32_WINDOWS;
    machine.major = 4;
    machine.minor = 90;
    wincompat::writeMachineDescription(machine);
    EXPECT_TRUE(isNinexPlatform());
    EXPECT_EQ(probeNinexMinor(), std::optional<DWORD>(90));

    for (const DWORD minor : {0u, 1u, 7u, 8u, 10u, 89u, 96u, 103u}) {
        machine.minor = minor;
        wincompat::writeMachineDescription(machine);
        EXPECT_EQ(probeNinexMinor(), std::optional<DWORD>(minor)) << minor;
    }
    for (const DWORD minor : {104u, 200u}) {
        machine.minor = minor;
        wincompat::writeMachineDescription(machine);
        EXPECT_EQ(probeNinexMinor(), std::nullopt) << minor;
    }

    machine.platformId = VER_PLATFORM_WIN32_NT;
    wincompat::writeMachineDescription(machine);
    EXPECT_FALSE(isNinexPlatform());
}

// Runs a helper program with or without the 32-bit mark; its exit code.
int runHelperProgram(const std::string& name, bool mark32Bit) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("WINCOMPAT_WOW64=", 0) != 0)
            environment.emplace_back(*e);
    if (mark32Bit)
        environment.emplace_back("WINCOMPAT_WOW64=1");
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = kProgramDirText + "/" + name;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The wow64 helper's exit code is IsWow64Process's answer.
int runWow64Program(bool mark32Bit) {
    return runHelperProgram("version_wow64_program", mark32Bit);
}

TEST(GetSystemInfo, AThirtyTwoBitProcessSeesAnX86OnEitherWindows) {
    // The system info helper's exit code: 2 when the process sees x86, plus 1 when the machine is x86.
    struct Case {
        bool windows64;
        bool process32;
        int expected;
    };
    const Case cases[] = {
        {true, false, 0},  // a 64-bit process
        {true, true, 2},   // a 32-bit process under WOW64: the native answer is still x64
        {false, true, 3},  // 32-bit Windows
        {false, false, 3}, // 32-bit Windows runs 32-bit processes only
    };
    auto machine = wincompat::machineDescription();
    for (const Case& c : cases) {
        machine.is64Bit = c.windows64;
        wincompat::writeMachineDescription(machine);
        EXPECT_EQ(runHelperProgram("system_info_program", c.process32), c.expected)
            << "64-bit Windows " << c.windows64 << ", 32-bit process " << c.process32;
    }
}

TEST(IsWow64Process, IsTrueOnlyForAThirtyTwoBitProcessOnASixtyFourBitMachine) {
    auto machine = wincompat::machineDescription();
    machine.is64Bit = true;
    wincompat::writeMachineDescription(machine);
    EXPECT_EQ(runWow64Program(true), 1);
    EXPECT_EQ(runWow64Program(false), 0);

    machine.is64Bit = false;
    wincompat::writeMachineDescription(machine);
    EXPECT_EQ(runWow64Program(true), 0);
    EXPECT_EQ(runWow64Program(false), 0);
}

TEST(IsWow64Process, AcceptsTheCurrentProcessAndProcessHandlesOnly) {
    BOOL wow64 = 7;
    ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
    EXPECT_EQ(wow64, FALSE); // the test program itself is a 64-bit process

    HANDLE self = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, GetCurrentProcessId());
    ASSERT_NE(self, nullptr);
    wow64 = 7;
    EXPECT_TRUE(IsWow64Process(self, &wow64));
    EXPECT_EQ(wow64, FALSE);
    CloseHandle(self);

    for (HANDLE bogus : {HANDLE{nullptr}, reinterpret_cast<HANDLE>(0x1234)}) {
        SetLastError(0);
        EXPECT_FALSE(IsWow64Process(bogus, &wow64));
        EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
    }
}

} // namespace
