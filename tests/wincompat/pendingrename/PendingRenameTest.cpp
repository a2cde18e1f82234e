// MoveFileExW with MOVEFILE_DELAY_UNTIL_REBOOT: recorded in PendingFileRenameOperations as Windows does,
// the file itself left alone.
#include "test_machine.h"

#include "wincompat/errors.h"
#include "wincompat/fileapi.h"
#include "wincompat/testing_registry.h"
#include "wincompat/winreg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kSessionManager[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";

// The value's strings as stored (every string, the closing empty one included).
std::vector<std::wstring> storedStrings(DWORD* typeOut = nullptr) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return {};
    DWORD type = 0;
    DWORD bytes = 0;
    std::vector<WCHAR> data;
    if (RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, &type, nullptr, &bytes) ==
        ERROR_SUCCESS) {
        data.resize(bytes / sizeof(WCHAR));
        RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, &type,
                         reinterpret_cast<BYTE*>(data.data()), &bytes);
    }
    RegCloseKey(key);
    if (typeOut)
        *typeOut = type;
    std::vector<std::wstring> strings;
    std::wstring current;
    for (WCHAR c : data) {
        if (c == L'\0') {
            strings.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    return strings;
}

TEST(PendingRenames, RecordsDeletionsAndMovesInOrderWithFullPaths) {
    std::filesystem::create_directories(tova::test::testMachineRoot() / "drive_c" / "Work");
    std::ofstream(tova::test::testMachineRoot() / "drive_c" / "Work" / "a.txt") << "a";
    ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\Work"));

    EXPECT_TRUE(MoveFileExW(L"a.txt", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    EXPECT_TRUE(MoveFileExW(L"C:\\Work\\b.txt", L"C:\\Work\\c.txt", MOVEFILE_DELAY_UNTIL_REBOOT));
    EXPECT_TRUE(MoveFileExW(L"C:\\Work\\d.txt", L"C:\\Work\\e.txt",
                            MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING));
    EXPECT_TRUE(MoveFileExW(L"C:\\Work", L"", MOVEFILE_DELAY_UNTIL_REBOOT));

    DWORD type = 0;
    EXPECT_EQ(storedStrings(&type), (std::vector<std::wstring>{
                                        L"\\??\\C:\\Work\\a.txt",
                                        L"",
                                        L"\\??\\C:\\Work\\b.txt",
                                        L"\\??\\C:\\Work\\c.txt",
                                        L"\\??\\C:\\Work\\d.txt",
                                        L"!\\??\\C:\\Work\\e.txt",
                                        L"\\??\\C:\\Work",
                                        L"",
                                        L"",
                                    }));
    EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
    // Nothing moves before the restart.
    EXPECT_TRUE(std::filesystem::exists(tova::test::testMachineRoot() / "drive_c" / "Work" / "a.txt"));
}

TEST(PendingRenames, RefusesWhatWindowsRefuses) {
    const auto before = storedStrings();
    EXPECT_FALSE(MoveFileExW(L"C:\\x", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_COPY_ALLOWED));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(MoveFileExW(L"", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // Only those who may write the machine's key record anything.
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    RegCloseKey(key);
    wincompat::testing::denyRegistryKey(HKEY_LOCAL_MACHINE, kSessionManager);
    EXPECT_FALSE(MoveFileExW(L"C:\\x", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    wincompat::testing::allowRegistryKey(HKEY_LOCAL_MACHINE, kSessionManager);
    EXPECT_EQ(storedStrings(), before);
}

} // namespace
