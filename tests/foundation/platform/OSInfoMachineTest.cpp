// The OS identification on the emulated machine: its kernel32.dll and its version tests.
#include "foundation/platform/Kernel32Version.h"
#include "foundation/platform/OSInfoProxy.h"
#include "foundation/platform/Util.h"

#include "wincompat/testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Tembra::internal::KernelVersion;
using Tembra::internal::OSVersion;

TEST(ParseKernelVersion, ReadsUpToFourNumbers) {
    struct Case {
        const wchar_t* text;
        bool result;
        KernelVersion version;
    };
    const Case cases[] = {
        {L"10.0.19045.0", true, {10, 0, 19045, 0}},
        {L"6.1", true, {6, 1, 0, 0}},
        {L"10.0.22621.1.7", true, {10, 0, 22621, 1}},
        {L"10.0.19045.3693 (WinBuild)", true, {10, 0, 19045, 3693}},
        {L"10.0a.5", true, {10, 0, 5, 0}},
        {L"4294967295.0", true, {4294967295u, 0, 0, 0}},
        {L"", false, {}},
        {L"v10.0", false, {}},
        {L"10..1", false, {}},
        {L"10.0.", false, {}},
        {L"4294967296.0", false, {}},
    };
    for (const Case& c : cases) {
        KernelVersion version{9, 9, 9, 9};
        EXPECT_EQ(Tembra::internal::ParseKernelVersion(c.text, version), c.result) << c.text;
        EXPECT_EQ(version, (c.result ? c.version : KernelVersion{9, 9, 9, 9})) << c.text;
    }
}

// The tests of the program share one machine: each gives back the machine description it found (and with it
// kernel32.dll's version).
class OSInfoProxyOnTheMachine : public ::testing::Test {
protected:
    void TearDown() override { wincompat::writeMachineDescription(m_found); }

private:
    const wincompat::MachineDescription m_found = wincompat::machineDescription();
};

TEST_F(OSInfoProxyOnTheMachine, IdentifiesAFreshMachineAsWindows10On64Bits) {
    Tembra::internal::OSInfoProxy proxy;
    KernelVersion kernel{};
    ASSERT_TRUE(proxy.GetKernelFileVersion(kernel));
    EXPECT_EQ(kernel, (KernelVersion{10, 0, 19045, 0}));
    EXPECT_EQ(proxy.GetOSId(), 11u);
    EXPECT_EQ(proxy.GetPlatform(), 1u);
    EXPECT_TRUE(proxy.IsWindowsNT());
    EXPECT_FALSE(proxy.IsWow64());
    EXPECT_EQ(Ostrel::Util().getOSVersionId(), 11u);
}

TEST_F(OSInfoProxyOnTheMachine, FindsTheServicePackOfAnOlderRelease) {
    wincompat::MachineDescription machine = wincompat::machineDescription();
    machine.major = 6;
    machine.minor = 1;
    machine.build = 7601;
    machine.servicePackMajor = 1;
    wincompat::writeMachineDescription(machine);

    Tembra::internal::OSInfoProxy proxy;
    EXPECT_EQ(proxy.GetOSId(), 8u);
    OSVersion version{};
    EXPECT_TRUE(proxy.GetVersion(version));
    EXPECT_EQ(version.major, 6u);
    EXPECT_EQ(version.minor, 1u);
    EXPECT_EQ(version.servicePackMajor, 1);
}

// Runs the bitness helper program, marked as a 32-bit process or not; its exit code is 100 for a 32-bit
// process, plus 10 under WOW64, plus the platform value.
int runBitnessProgram(bool mark32Bit) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::string(*entry).rfind(std::string(wincompat::kEnvBits32) + "=", 0) != 0)
            environment.emplace_back(*entry);
    if (mark32Bit)
        environment.emplace_back(std::string(wincompat::kEnvBits32) + "=1");
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = std::string(TOVA_TEST_PROGRAM_DIR) + "/osw_bitness";
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST_F(OSInfoProxyOnTheMachine, ThePlatformOf64BitWindowsIs64BitForBothKindsOfProcess) {
    EXPECT_EQ(runBitnessProgram(false), 1) << "a 64-bit process: not WOW64, platform 1";
    EXPECT_EQ(runBitnessProgram(true), 111) << "a 32-bit process: WOW64, platform 1";
}

TEST_F(OSInfoProxyOnTheMachine, ThePlatformOf32BitWindowsIs32Bit) {
    wincompat::MachineDescription machine = wincompat::machineDescription();
    machine.is64Bit = false;
    wincompat::writeMachineDescription(machine);
    // 32-bit Windows runs 32-bit processes only, none of them under WOW64.
    EXPECT_EQ(runBitnessProgram(true), 100) << "a 32-bit process: not WOW64, platform 0";
    EXPECT_EQ(runBitnessProgram(false), 100) << "any process of 32-bit Windows is a 32-bit one";
}

} // namespace
