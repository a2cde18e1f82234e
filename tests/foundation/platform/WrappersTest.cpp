// The forwarding wrappers reach the platform: a few calls whose answers the machine fixes.
#include "foundation/platform/PathAPI.h"
#include "foundation/platform/ProcessAPI.h"
#include "foundation/platform/ShlObjAPI.h"
#include "foundation/platform/Util.h"
#include "foundation/platform/WTSAPI.h"
#include "foundation/platform/WinOSVersionAPI.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Wrappers, ForwardToThePlatform) {
    Ostrel::ProcessAPI process;
    EXPECT_EQ(process.getCurrentProcessId(), GetCurrentProcessId());
    EXPECT_EQ(process.getCurrentProcess(), GetCurrentProcess());
    SetLastError(ERROR_INVALID_DATA);
    EXPECT_EQ(process.getLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));

    Ostrel::WTSAPI sessions;
    EXPECT_EQ(sessions.wtsGetActiveConsoleSessionId(), WTSGetActiveConsoleSessionId());

    Ostrel::PathAPI paths;
    wchar_t path[] = L"C:\\Windows\\System32\\kernel32.dll";
    EXPECT_EQ(paths.findFileName(path), path + 20);
    EXPECT_TRUE(paths.fileExists(path));
    EXPECT_TRUE(paths.directoryExists(L"C:\\Windows"));

    Tembra::ShlObjAPI shell;
    PWSTR system = nullptr;
    ASSERT_EQ(shell.getKnownFolderPath(FOLDERID_System, 0, nullptr, &system), S_OK);
    EXPECT_EQ(std::wstring(system), L"C:\\Windows\\System32");
    CoTaskMemFree(system);

    Tembra::WinOSVersionAPI version;
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    info.dwPlatformId = VER_PLATFORM_WIN32_NT;
    EXPECT_TRUE(
        version.VerifyVersionInfo(&info, VER_PLATFORMID, VerSetConditionMask(0, VER_PLATFORMID, VER_EQUAL)));

    Ostrel::Util util;
    EXPECT_EQ(util.roInitialize(), S_OK);
    util.roUninitialize();
}

} // namespace
