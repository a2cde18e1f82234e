// The test hooks of SetDefaultDllDirectories: in this process, and for a started program through the
// environment.
#include "run_program.h"
#include "test_machine.h"

#include "wincompat/testing.h"

#include "wincompat/errors.h"
#include "wincompat/libloader.h"
#include "wincompat/process.h"
#include "wincompat/testing_dll.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

extern char** environ;

namespace {

FARPROC lookUp() {
    return GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories");
}

TEST(DllHooks, HideAndShowABuiltinExport) {
    ASSERT_NE(lookUp(), nullptr);
    wincompat::testing::hideBuiltinExport(L"KERNEL32", "SetDefaultDllDirectories", true);
    EXPECT_EQ(lookUp(), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_NE(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "IsWow64Process"), nullptr);
    wincompat::testing::hideBuiltinExport(L"kernel32.dll", "SetDefaultDllDirectories", false);
    EXPECT_NE(lookUp(), nullptr);
}

TEST(DllHooks, MakeSetDefaultDllDirectoriesFail) {
    wincompat::testing::failSetDefaultDllDirectories(ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    wincompat::testing::failSetDefaultDllDirectories(0);
    EXPECT_TRUE(SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32));
}

DWORD runProbe(const char* setting) {
    std::wstring block;
    for (char** entry = environ; *entry != nullptr; ++entry)
        block += wincompat::fromUtf8(*entry) + L'\0';
    if (setting != nullptr)
        block +=
            wincompat::fromUtf8(std::string("WINCOMPAT_TEST_SETDEFAULTDLLDIRECTORIES=") + setting) + L'\0';
    block += L'\0';
    std::wstring commandLine =
        L"\"" + wincompat::toWindowsPath(std::filesystem::path(TOVA_TEST_PROGRAM_DIR) / "dll_hook_probe") +
        L"\"";
    return tova::test::runAndWait(std::move(commandLine), &block);
}

TEST(DllHooks, TheEnvironmentSetsAStartedProgramUp) {
    EXPECT_EQ(runProbe(nullptr), 0u);
    EXPECT_EQ(runProbe("missing"), 2u);
    EXPECT_EQ(runProbe("fail"), 3u);
    EXPECT_EQ(runProbe("fail:50"), 3u);
    EXPECT_EQ(runProbe("other"), 0u);
}

} // namespace
