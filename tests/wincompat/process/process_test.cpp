// Starting processes: the exact command line reaches the child, exit codes keep 32 bits, waits time out
// and succeed, failures give the Windows codes, and no child is left a zombie.
#include "internal/process_objects.h"
#include "process_helpers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <iterator>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace tova::test;

// The state letter of a process in /proc ('Z' for a zombie), or 0 when it is gone.
// The process's state letter, or 0 when it is gone (also when it is reaped between the open and the read).
char processState(DWORD pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all;
    try {
        all.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        return 0;
    }
    size_t close = all.rfind(')');
    return close == std::string::npos || close + 2 >= all.size() ? 0 : all[close + 2];
}

DWORD runToEnd(const std::wstring& commandLine) {
    Started started = start(commandLine);
    EXPECT_TRUE(started.created) << "error " << started.error;
    if (!started.created)
        return 0xFFFFFFFF;
    EXPECT_EQ(WaitForSingleObject(started.info.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(started.info.hProcess, &code));
    closeBoth(started.info);
    return code;
}

const std::vector<std::vector<std::wstring>> kArgumentSets = {
    {L"plain", L"two words", L""},
    {LR"(quote"inside)", LR"("quoted")", LR"(")", LR"("")"},
    {LR"(back\slash)", LR"(trailing\)", LR"(trailing two\\)", LR"(\)", LR"(\\)"},
    {LR"(a\"b)", LR"(a\\"b)", LR"(\\\")", LR"(\\\\")"},
    {LR"(C:\Program Files\Common Files\)", L"tab\there", L"a  b"},
    {L"Gr\u00fc\u00dfe \u2713 \U0001D11E"},
    {LR"({"viewer_type":"windows-action-center","xml":"<toast launch=\"a=b&amp;c=\\\"d\\\"\"/>"})"},
};

TEST(CreateProcessW, ChildReceivesTheExactCommandLineAndArguments) {
    int n = 0;
    for (const auto& set : kArgumentSets) {
        fs::path out = scratchFile("echo" + std::to_string(n++) + ".txt");
        std::wstring line = quoted(helperProgram("echo_args")) + L" " + quoted(wincompat::toWindowsPath(out));
        for (const auto& argument : set)
            line += L" " + quoted(argument);
        ASSERT_EQ(runToEnd(line), 0u);
        auto records = readRecords(out);
        ASSERT_EQ(records.size(), set.size() + 3);
        EXPECT_EQ(records[0], line);
        EXPECT_EQ(std::vector<std::wstring>(records.begin() + 3, records.end()), set);
    }
}

TEST(CreateProcessW, ChildsArgumentsFollowTheCRuntimeRules) {
    // Two quotes inside a quoted part are a literal quote that keeps the part open (CommandLineToArgvW
    // would end the part there).
    fs::path out = scratchFile("runtime.txt");
    const std::wstring line = quoted(helperProgram("echo_args")) + L" " +
                              quoted(wincompat::toWindowsPath(out)) + LR"( a"b"" c d" "e""f")";
    ASSERT_EQ(runToEnd(line), 0u);
    auto records = readRecords(out);
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[3], LR"(ab" c d)");
    EXPECT_EQ(records[4], LR"(e"f)");
}

TEST(CreateProcessW, ChildInheritsSessionAndBitness) {
    fs::path out = scratchFile("inherit.txt");
    ASSERT_EQ(runToEnd(quoted(helperProgram("echo_args")) + L" " + quoted(wincompat::toWindowsPath(out))),
              0u);
    auto records = readRecords(out);
    ASSERT_GE(records.size(), 3u);
    DWORD session = 0;
    ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &session));
    EXPECT_EQ(records[1], std::to_wstring(session));
    EXPECT_EQ(records[2], L"64");
}

TEST(CreateProcessW, ExitCodesKeepAll32Bits) {
    const std::wstring program = quoted(helperProgram("exit_with"));
    EXPECT_EQ(runToEnd(program + L" 0x80000002"), 0x80000002u);
    EXPECT_EQ(runToEnd(program + L" 0x80000003 exit"), 0x80000003u);
    EXPECT_EQ(runToEnd(program + L" 256"), 256u);
    EXPECT_EQ(runToEnd(program + L" 0"), 0u);
    EXPECT_EQ(runToEnd(program + L" 7 exit"), 7u);
}

TEST(CreateProcessW, WaitTimesOutWhileTheChildRunsThenSucceeds) {
    fs::path release = scratchFile("release");
    Started started =
        start(quoted(helperProgram("wait_for_file")) + L" " + quoted(wincompat::toWindowsPath(release)));
    ASSERT_TRUE(started.created) << started.error;
    EXPECT_EQ(WaitForSingleObject(started.info.hProcess, 50), static_cast<DWORD>(WAIT_TIMEOUT));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(started.info.hProcess, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_EQ(WaitForSingleObject(started.info.hThread, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    std::ofstream(release).put('x');
    EXPECT_EQ(WaitForSingleObject(started.info.hProcess, 60000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(started.info.hThread, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeProcess(started.info.hProcess, &code));
    EXPECT_EQ(code, 0u);
    closeBoth(started.info);
}

TEST(CreateProcessW, FailuresGiveTheWindowsCodes) {
    fs::path drive = wincompat::machineRoot() / "drive_c";
    std::ofstream(drive / "Windows" / "notes.exe") << "just text\n";
    struct Case {
        std::wstring line;
        DWORD error;
    };
    const Case cases[] = {
        {LR"("C:\Windows\missing.exe" a)", ERROR_FILE_NOT_FOUND},
        {LR"(C:\Windows\missing)", ERROR_FILE_NOT_FOUND},
        {LR"("C:\No Such Folder\x.exe")", ERROR_PATH_NOT_FOUND},
        {LR"("C:\Windows\notes.exe")", ERROR_BAD_EXE_FORMAT},
        {LR"("C:\Windows")", ERROR_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        Started started = start(c.line);
        EXPECT_FALSE(started.created) << wincompat::toUtf8(c.line);
        EXPECT_EQ(started.error, c.error) << wincompat::toUtf8(c.line);
    }
    PROCESS_INFORMATION info{};
    std::wstring line = quoted(helperProgram("exit_with")) + L" 1";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    EXPECT_FALSE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                LR"(C:\No Such Folder)", &startup, &info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
}

// A command line takes at most 32,767 UTF-16 characters with its null; a longer one starts nothing.
TEST(CreateProcessW, ACommandLineLongerThanWindowsTakesIsRefused) {
    const fs::path out = scratchFile("longest.txt");
    const std::wstring head =
        quoted(helperProgram("echo_args")) + L" " + quoted(wincompat::toWindowsPath(out)) + L" ";
    const std::wstring longest = head + std::wstring(32766 - head.size(), L'x');
    ASSERT_EQ(runToEnd(longest), 0u);
    EXPECT_EQ(readRecords(out).at(0), longest);
    // A character beyond the Basic Multilingual Plane is two UTF-16 characters.
    const std::wstring longestWide = longest.substr(0, longest.size() - 2) + L"\U0001D11E";
    ASSERT_EQ(runToEnd(longestWide), 0u);
    EXPECT_EQ(readRecords(out).at(0), longestWide);
    for (const std::wstring& tooLong :
         {longest + L"x", longestWide + L"x", longest.substr(0, longest.size() - 1) + L"\U0001D11E"}) {
        Started started = start(tooLong);
        EXPECT_FALSE(started.created);
        EXPECT_EQ(started.error, static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    }
}

TEST(CreateProcessW, FindsInstalledProgramsIgnoringCaseAndAddsExe) {
    fs::path folder = wincompat::machineRoot() / "drive_c" / "Program Files" / "Test Tools";
    fs::create_directories(folder);
    fs::copy_file(fs::path(TOVA_TEST_PROGRAM_DIR) / "exit_with", folder / "Tool.exe");
    EXPECT_EQ(runToEnd(LR"("C:\program files\test tools\tool" 0x10203)"), 0x10203u);
    EXPECT_EQ(runToEnd(LR"("C:\PROGRAM FILES\Test Tools\TOOL.EXE" 5)"), 5u);

    // The application name names the program; the command line is handed over as it stands.
    std::wstring line = L"anything 9";
    PROCESS_INFORMATION info{};
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    ASSERT_TRUE(CreateProcessW(LR"(C:\Program Files\Test Tools\Tool.exe)", line.data(), nullptr, nullptr,
                               FALSE, 0, nullptr, nullptr, &startup, &info));
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(code, 9u);
    closeBoth(info);
}

TEST(CreateProcessW, LeavesNoZombies) {
    // A child whose handles are closed at once, as a fire-and-forget launch does.
    Started forgotten = start(quoted(helperProgram("exit_with")) + L" 3");
    ASSERT_TRUE(forgotten.created);
    DWORD forgottenPid = forgotten.info.dwProcessId;
    closeBoth(forgotten.info);
    // A child that is waited for.
    Started waited = start(quoted(helperProgram("exit_with")) + L" 4");
    ASSERT_TRUE(waited.created);
    EXPECT_EQ(WaitForSingleObject(waited.info.hProcess, 60000), WAIT_OBJECT_0);
    DWORD waitedPid = waited.info.dwProcessId;
    EXPECT_EQ(processState(waitedPid), 0) << "reaped before the wait returns";
    closeBoth(waited.info);
    EXPECT_TRUE(eventually([&] { return processState(forgottenPid) == 0; }));
}

TEST(ProcessHandles, IdsOpenProcessAndSessions) {
    fs::path release = scratchFile("release-open");
    Started started =
        start(quoted(helperProgram("wait_for_file")) + L" " + quoted(wincompat::toWindowsPath(release)));
    ASSERT_TRUE(started.created);
    DWORD pid = started.info.dwProcessId;
    EXPECT_EQ(GetProcessId(started.info.hProcess), pid);
    EXPECT_EQ(GetProcessId(GetCurrentProcess()), GetCurrentProcessId());
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));

    HANDLE opened = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(GetProcessId(opened), pid);
    DWORD childSession = 99, ownSession = 98;
    EXPECT_TRUE(ProcessIdToSessionId(pid, &childSession));
    EXPECT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &ownSession));
    EXPECT_EQ(childSession, ownSession);

    std::ofstream(release).put('x');
    EXPECT_EQ(WaitForSingleObject(opened, 60000), WAIT_OBJECT_0);
    DWORD code = 1;
    EXPECT_TRUE(GetExitCodeProcess(opened, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(CloseHandle(opened));
    closeBoth(started.info);

    SetLastError(0);
    EXPECT_EQ(GetProcessId(reinterpret_cast<HANDLE>(0x1234)), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(OpenProcess(SYNCHRONIZE, FALSE, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(ProcessHandles, TerminateProcessSetsTheExitCode) {
    Started started = start(quoted(helperProgram("wait_for_file")) + L" " +
                            quoted(wincompat::toWindowsPath(scratchFile("never"))));
    ASSERT_TRUE(started.created);
    EXPECT_TRUE(TerminateProcess(started.info.hProcess, 0xC0DE0001u));
    EXPECT_EQ(WaitForSingleObject(started.info.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(started.info.hProcess, &code));
    EXPECT_EQ(code, 0xC0DE0001u);
    EXPECT_FALSE(TerminateProcess(started.info.hProcess, 1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    closeBoth(started.info);
}

TEST(ProcessHandles, SessionOfAProcessStartedByOtherMeansComesFromItsEnvironment) {
    pid_t pid = 0;
    char program[] = "/bin/sleep";
    char seconds[] = "60";
    char* argv[] = {program, seconds, nullptr};
    char session[] = "WINCOMPAT_SESSION=5";
    char* envp[] = {session, nullptr};
    ASSERT_EQ(posix_spawn(&pid, program, nullptr, nullptr, argv, envp), 0);
    // posix_spawn may return before the new program's environment is in place (it does under
    // ThreadSanitizer), so the answer is awaited.
    DWORD found = 0;
    EXPECT_TRUE(
        eventually([&] { return ProcessIdToSessionId(static_cast<DWORD>(pid), &found) && found == 5; }));
    HANDLE opened = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(WaitForSingleObject(opened, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(WaitForSingleObject(opened, 60000), WAIT_OBJECT_0);
    CloseHandle(opened);
    EXPECT_FALSE(ProcessIdToSessionId(0x7FFFFFF0u, &found));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// A child whose parent stopped listening on its exit channel (the reading end is closed) still ends with its
// own code, both on returning from wmain and through ExitProcess, rather than dying of SIGPIPE.
TEST(ExitChannel, AChildWhoseParentStoppedListeningEndsNormally) {
    const std::string program = (fs::path(TOVA_TEST_PROGRAM_DIR) / "exit_with").string();
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"5"}, std::vector<std::string>{"6", "exit"}}) {
        SCOPED_TRACE(arguments.back());
        int channel[2];
        ASSERT_EQ(pipe(channel), 0);
        close(channel[0]);
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry)
            if (std::string_view(*entry).rfind("WINCOMPAT_EXIT_FD=", 0) != 0)
                environment.emplace_back(*entry);
        environment.push_back("WINCOMPAT_EXIT_FD=" + std::to_string(channel[1]));
        std::vector<char*> envp;
        for (auto& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::vector<std::string> argvText{program};
        argvText.insert(argvText.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& argument : argvText)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
        close(channel[1]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), std::stoi(arguments.front()));
    }
}

TEST(ExitCodeFromStatus, PrefersTheReportedCodeWhenTheStatusAgrees) {
    EXPECT_EQ(wincompat::exitCodeFromStatus(W_EXITCODE(2, 0), 0x80000002u, std::nullopt), 0x80000002u);
    EXPECT_EQ(wincompat::exitCodeFromStatus(W_EXITCODE(3, 0), 0x80000002u, std::nullopt), 3u);
    EXPECT_EQ(wincompat::exitCodeFromStatus(W_EXITCODE(3, 0), std::nullopt, std::nullopt), 3u);
    EXPECT_EQ(wincompat::exitCodeFromStatus(SIGKILL, std::nullopt, 42u), 42u);
    EXPECT_EQ(wincompat::exitCodeFromStatus(SIGSEGV, 0u, std::nullopt), 0xC0000005u);
    EXPECT_EQ(wincompat::exitCodeFromStatus(SIGABRT, std::nullopt, std::nullopt), 3u);
    EXPECT_EQ(wincompat::exitCodeFromStatus(std::nullopt, 0x1234u, std::nullopt), 0x1234u);
}

} // namespace
