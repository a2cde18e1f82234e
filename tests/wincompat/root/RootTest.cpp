#include "wincompat/testing.h"

#include "test_machine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

TEST(MachineRoot, IsTheTestRootWithTheStandardFolders) {
    const fs::path& root = wincompat::machineRoot();
    EXPECT_EQ(root, tova::test::testMachineRoot());
    for (const char* folder :
         {"drive_c/Windows/System32", "drive_c/Windows/SysWOW64", "drive_c/Program Files",
          "drive_c/Program Files (x86)", "drive_c/Program Files/Common Files",
          "drive_c/Program Files (x86)/Common Files", "drive_c/ProgramData", "drive_c/Users/user/Desktop",
          "drive_c/Users/user/Documents", "drive_c/Users/user/AppData/Local",
          "drive_c/Users/user/AppData/LocalLow", "drive_c/Users/user/AppData/Roaming", "run"})
        EXPECT_TRUE(fs::is_directory(root / folder)) << folder;
    EXPECT_TRUE(fs::is_regular_file(root / "machine.ini"));
    EXPECT_TRUE(fs::is_regular_file(root / "drive_c/Windows/System32/kernel32.dll"));
    EXPECT_EQ(wincompat::runFolder(), root / "run");
}

TEST(MachineRoot, ManyThreadsMakeItOnce) {
    std::vector<std::thread> threads;
    std::vector<fs::path> seen(8);
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = wincompat::machineRoot(); });
    for (auto& thread : threads)
        thread.join();
    for (const auto& root : seen)
        EXPECT_EQ(root, tova::test::testMachineRoot());
    EXPECT_TRUE(fs::is_regular_file(tova::test::testMachineRoot() / "machine.ini"));
}

// Run as a child of SeveralProcessesMakeOneRootAtOnce: makes the machine named by TOVA_SHARED_ROOT.
TEST(MachineRootChild, MakesTheSharedRoot) {
    const char* shared = std::getenv("TOVA_SHARED_ROOT");
    if (!shared)
        GTEST_SKIP() << "only run as a child process";
    setenv("WINCOMPAT_ROOT", shared, 1);
    ASSERT_EQ(wincompat::machineRoot(), fs::path(shared));
    const auto description = wincompat::machineDescription();
    EXPECT_EQ(description.user, L"user");
    EXPECT_EQ(description.sessions.size(), 2u);
    EXPECT_TRUE(fs::is_directory(fs::path(shared) / "drive_c/Users/user/AppData/Roaming"));
}

TEST(MachineRoot, SeveralProcessesMakeOneRootAtOnce) {
    const fs::path shared = tova::test::testMachineRoot() / "shared-machine";
    std::vector<pid_t> children;
    for (int i = 0; i < 6; ++i) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv("TOVA_SHARED_ROOT", shared.c_str(), 1);
            execl("/proc/self/exe", "/proc/self/exe", "--gtest_filter=MachineRootChild.MakesTheSharedRoot",
                  "--gtest_brief=1", static_cast<char*>(nullptr));
            _exit(127);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    }
    // Nothing half-written was left behind.
    EXPECT_TRUE(fs::is_regular_file(shared / "drive_c/Windows/System32/kernel32.dll"));
    for (const fs::path& folder : {shared, shared / "drive_c/Windows/System32"})
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST(MachineDescription, DefaultsAndRoundTrip) {
    auto description = wincompat::machineDescription();
    EXPECT_EQ(description.major, 10u);
    EXPECT_EQ(description.minor, 0u);
    EXPECT_EQ(description.build, 19045u);
    EXPECT_EQ(description.platformId, 2u);
    EXPECT_TRUE(description.is64Bit);
    EXPECT_EQ(description.user, L"user");
    ASSERT_EQ(description.sessions.size(), 2u);
    EXPECT_EQ(description.sessions[0].id, 0u);
    EXPECT_EQ(description.sessions[0].state, 4);
    EXPECT_EQ(description.sessions[0].winStation, L"Services");
    EXPECT_EQ(description.sessions[0].user, L"");
    EXPECT_EQ(description.sessions[1].id, 1u);
    EXPECT_EQ(description.sessions[1].state, 0);
    EXPECT_EQ(description.sessions[1].winStation, L"Console");
    EXPECT_EQ(description.sessions[1].user, L"user");

    const fs::path kernel32 = wincompat::machineRoot() / "drive_c/Windows/System32/kernel32.dll";
    const auto readAll = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string kernelBefore = readAll(kernel32);
    description.major = 6;
    description.minor = 1;
    description.build = 7601;
    description.revision = 17514;
    description.servicePackMajor = 1;
    description.is64Bit = false;
    description.user = L"J\u00f6rg";
    description.sessions.push_back({2, 0, L"RDP-Tcp#0", L"J\u00f6rg"});
    wincompat::writeMachineDescription(description);

    const auto read = wincompat::machineDescription();
    EXPECT_EQ(read.major, 6u);
    EXPECT_EQ(read.minor, 1u);
    EXPECT_EQ(read.build, 7601u);
    EXPECT_EQ(read.revision, 17514u);
    EXPECT_EQ(read.servicePackMajor, 1);
    EXPECT_FALSE(read.is64Bit);
    EXPECT_EQ(read.user, L"J\u00f6rg");
    ASSERT_EQ(read.sessions.size(), 3u);
    EXPECT_EQ(read.sessions[2].winStation, L"RDP-Tcp#0");
    EXPECT_EQ(read.sessions[2].user, L"J\u00f6rg");
    EXPECT_TRUE(fs::is_directory(wincompat::machineRoot() / "drive_c/Users" / "J\xc3\xb6rg" / "Documents"));
    EXPECT_NE(readAll(kernel32), kernelBefore); // the OS version moved with the description
}

TEST(MachineDescription, EmptySessionListMeansTheDefaultTable) {
    wincompat::MachineDescription description;
    wincompat::writeMachineDescription(description);
    EXPECT_EQ(wincompat::machineDescription().sessions.size(), 2u);
}

class PathMapping : public ::testing::Test {
protected:
    fs::path driveC = wincompat::machineRoot() / "drive_c";
};

TEST_F(PathMapping, MapsWindowsPathsToHostPaths) {
    fs::create_directories(driveC / "Data" / "Sub");
    const struct {
        const wchar_t* windows;
        fs::path host;
    } cases[] = {
        {L"C:\\Windows", driveC / "Windows"},
        {L"c:\\windows\\system32", driveC / "Windows" / "System32"},
        {L"C:/Windows//System32\\", driveC / "Windows" / "System32"},
        {L"\\\\?\\C:\\Windows\\System32", driveC / "Windows" / "System32"},
        {L"C:\\Windows\\.\\System32\\..\\SysWOW64", driveC / "Windows" / "SysWOW64"},
        {L"C:\\..\\..\\Windows", driveC / "Windows"},
        {L"C:\\", driveC},
        {L"C:\\DATA\\sub\\New Folder\\File.TXT", driveC / "Data" / "Sub" / "New Folder" / "File.TXT"},
        {L"Z:\\tmp", "/tmp"},
        {L"z:\\", "/"},
        {L"/tmp", "/tmp"},
    };
    for (const auto& c : cases) {
        const auto host = wincompat::toHostPath(c.windows);
        ASSERT_TRUE(host.has_value()) << fs::path(c.windows);
        EXPECT_EQ(*host, c.host) << fs::path(c.windows);
    }
}

TEST_F(PathMapping, RefusesPathsWithoutAPlace) {
    for (const wchar_t* path :
         {L"", L"D:\\x", L"\\\\server\\share\\x", L"\\\\?\\UNC\\server\\share", L"\\\\.\\pipe\\x"})
        EXPECT_FALSE(wincompat::toHostPath(path).has_value()) << fs::path(path);
}

TEST_F(PathMapping, PrefersTheExactCaseWhenNamesDifferOnlyInCase) {
    fs::create_directories(driveC / "Case" / "abc");
    fs::create_directories(driveC / "Case" / "ABC");
    EXPECT_EQ(*wincompat::toHostPath(L"C:\\Case\\ABC"), driveC / "Case" / "ABC");
    EXPECT_EQ(*wincompat::toHostPath(L"C:\\Case\\abc"), driveC / "Case" / "abc");
    const auto other = *wincompat::toHostPath(L"C:\\Case\\Abc");
    EXPECT_TRUE(other == driveC / "Case" / "ABC" || other == driveC / "Case" / "abc");
}

TEST_F(PathMapping, RelativePathsFollowTheCurrentFolder) {
    fs::create_directories(driveC / "Work" / "Inner");
    const fs::path before = fs::current_path();
    fs::current_path(driveC / "Work");
    EXPECT_EQ(*wincompat::toHostPath(L"inner\\x.txt"), driveC / "Work" / "Inner" / "x.txt");
    EXPECT_EQ(*wincompat::toHostPath(L".\\Inner\\..\\y"), driveC / "Work" / "y");
    EXPECT_EQ(*wincompat::toHostPath(L"\\Windows"), driveC / "Windows"); // the current drive's root
    EXPECT_EQ(*wincompat::toHostPath(L"C:inner"), driveC / "Work" / "Inner");
    fs::current_path("/tmp");
    EXPECT_EQ(*wincompat::toHostPath(L"\\usr"), fs::path("/usr"));
    EXPECT_EQ(*wincompat::toHostPath(L"C:Windows"), driveC / "Windows");
    fs::current_path(before);
}

TEST_F(PathMapping, MapsHostPathsBack) {
    EXPECT_EQ(wincompat::toWindowsPath(driveC), L"C:\\");
    EXPECT_EQ(wincompat::toWindowsPath(driveC / "Windows" / "System32"), L"C:\\Windows\\System32");
    EXPECT_EQ(wincompat::toWindowsPath(driveC / "Windows" / ""), L"C:\\Windows");
    EXPECT_EQ(wincompat::toWindowsPath("/tmp/a b/c"), L"Z:\\tmp\\a b\\c");
    EXPECT_EQ(wincompat::toWindowsPath("/"), L"Z:\\");
    // A folder reached through a link still maps into drive_c.
    const fs::path link =
        tova::test::testMachineRoot().parent_path() / ("tova-link-" + std::to_string(getpid()));
    fs::create_directory_symlink(driveC, link);
    const fs::path before = fs::current_path();
    fs::current_path(link / "Windows");
    EXPECT_EQ(wincompat::toWindowsPath(fs::current_path()), L"C:\\Windows");
    fs::current_path(before);
    fs::remove(link);
}

} // namespace
