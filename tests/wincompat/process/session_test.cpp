// Sessions and tokens: the session table, user tokens for services, and a child started in a user's
// session.
#include "process_helpers.h"
#include "wincompat/testing.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace tova::test;

// Services (0), a disconnected console of alice (1), an active remote session of bob (2), an active
// session nobody is logged on to (3).
class Sessions : public ::testing::Test {
protected:
    void SetUp() override {
        wincompat::MachineDescription machine = wincompat::machineDescription();
        machine.sessions = {{0, WTSDisconnected, L"Services", L""},
                            {1, WTSDisconnected, L"Console", L"alice"},
                            {2, WTSActive, L"RDP-Tcp#0", L"bob"},
                            {3, WTSActive, L"RDP-Tcp#1", L""}};
        wincompat::writeMachineDescription(machine);
    }
};

TEST_F(Sessions, EnumerationFollowsTheTableInOneBlock) {
    PWTS_SESSION_INFOW sessions = nullptr;
    DWORD count = 0;
    ASSERT_TRUE(WTSEnumerateSessionsW(WTS_CURRENT_SERVER_HANDLE, 0, 1, &sessions, &count));
    ASSERT_EQ(count, 4u);
    const DWORD ids[] = {0, 1, 2, 3};
    const WTS_CONNECTSTATE_CLASS states[] = {WTSDisconnected, WTSDisconnected, WTSActive, WTSActive};
    const wchar_t* stations[] = {L"Services", L"Console", L"RDP-Tcp#0", L"RDP-Tcp#1"};
    for (DWORD i = 0; i < count; ++i) {
        EXPECT_EQ(sessions[i].SessionId, ids[i]);
        EXPECT_EQ(sessions[i].State, states[i]);
        EXPECT_STREQ(sessions[i].pWinStationName, stations[i]);
    }
    WTSFreeMemory(sessions);

    EXPECT_FALSE(WTSEnumerateSessionsW(WTS_CURRENT_SERVER_HANDLE, 0, 2, &sessions, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    HANDLE server = WTSOpenServerW(nullptr);
    ASSERT_NE(server, nullptr);
    EXPECT_TRUE(WTSEnumerateSessionsW(server, 0, 1, &sessions, &count));
    WTSFreeMemory(sessions);
}

TEST_F(Sessions, ConsoleAndDefaultSessions) {
    EXPECT_EQ(WTSGetActiveConsoleSessionId(), 1u);
    // A process that was not told its session runs in the first active one.
    EXPECT_EQ(wincompat::defaultSessionId(), 2u);
}

TEST_F(Sessions, SessionInformation) {
    LPWSTR buffer = nullptr;
    DWORD bytes = 0;
    ASSERT_TRUE(WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, 2, WTSUserName, &buffer, &bytes));
    EXPECT_STREQ(buffer, L"bob");
    EXPECT_EQ(bytes, 4 * sizeof(wchar_t));
    WTSFreeMemory(buffer);
    ASSERT_TRUE(WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, 1, WTSConnectState, &buffer, &bytes));
    EXPECT_EQ(*reinterpret_cast<DWORD*>(buffer), static_cast<DWORD>(WTSDisconnected));
    WTSFreeMemory(buffer);
    wincompat::setProcessSessionId(3);
    ASSERT_TRUE(WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, WTSSessionId,
                                            &buffer, &bytes));
    EXPECT_EQ(*reinterpret_cast<DWORD*>(buffer), 3u);
    EXPECT_EQ(bytes, sizeof(DWORD));
    WTSFreeMemory(buffer);
    EXPECT_FALSE(WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, 9, WTSUserName, &buffer, &bytes));
}

TEST_F(Sessions, UserTokensNeedAServiceAndALoggedOnUser) {
    HANDLE token = nullptr;
    wincompat::setProcessSessionId(2);
    EXPECT_FALSE(WTSQueryUserToken(2, &token));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRIVILEGE_NOT_HELD));

    wincompat::setProcessSessionId(0);
    EXPECT_FALSE(WTSQueryUserToken(3, &token));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_TOKEN));
    EXPECT_FALSE(WTSQueryUserToken(0, &token));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_TOKEN));
    EXPECT_FALSE(WTSQueryUserToken(7, &token));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // A disconnected session still has its user.
    ASSERT_TRUE(WTSQueryUserToken(1, &token));
    EXPECT_TRUE(CloseHandle(token));
}

TEST_F(Sessions, ChildStartsInTheSessionOfTheToken) {
    wincompat::setProcessSessionId(0);
    HANDLE token = nullptr;
    ASSERT_TRUE(WTSQueryUserToken(2, &token));
    fs::path out = scratchFile("as-user.txt");
    std::wstring line =
        quoted(helperProgram("echo_args")) + L" " + quoted(wincompat::toWindowsPath(out)) + L" x";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.lpDesktop = const_cast<LPWSTR>(L"winsta0\\default");
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessAsUserW(token, nullptr, line.data(), nullptr, nullptr, FALSE, 0x09000428,
                                     nullptr, nullptr, &startup, &info));
    DWORD session = 99;
    EXPECT_TRUE(ProcessIdToSessionId(info.dwProcessId, &session));
    EXPECT_EQ(session, 2u);
    ASSERT_EQ(WaitForSingleObject(info.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 1;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(code, 0u);
    auto records = readRecords(out);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0], line);
    EXPECT_EQ(records[1], L"2");
    closeBoth(info);
    CloseHandle(token);

    EXPECT_FALSE(CreateProcessAsUserW(nullptr, nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      nullptr, &startup, &info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Sessions, ProcessTokensAndPrivileges) {
    wincompat::setProcessSessionId(0);
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    ASSERT_TRUE(LookupPrivilegeValueW(nullptr, SE_TCB_NAME, &privileges.Privileges[0].Luid));
    EXPECT_EQ(privileges.Privileges[0].Luid.LowPart, 7u);
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    SetLastError(123);
    EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, &privileges, sizeof(privileges), nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    privileges.Privileges[0].Luid.LowPart = 999;
    EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, &privileges, sizeof(privileges), nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ALL_ASSIGNED));
    LUID luid{};
    EXPECT_TRUE(LookupPrivilegeValueW(nullptr, L"sedebugprivilege", &luid));
    EXPECT_EQ(luid.LowPart, 20u);
    EXPECT_FALSE(LookupPrivilegeValueW(nullptr, L"SeMadeUpPrivilege", &luid));
    EXPECT_TRUE(CloseHandle(token));
}

TEST(ProcessSnapshots, AreNotOffered) {
    EXPECT_EQ(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
}

} // namespace
