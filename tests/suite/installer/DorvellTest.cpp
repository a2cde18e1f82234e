// The installer stand-in: it records each run's command line and ends with the configured exit code.
#include "run_program.h"
#include "test_machine.h"

#include "dorvell/installer_stand_in.h"

#include "wincompat/testing.h"

#include "wincompat/windows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::wstring program() {
    return wincompat::toWindowsPath(DORVELL_EXE_PATH);
}

DWORD run(const std::wstring& arguments) {
    return tova::test::runAndWait(L"\"" + program() + L"\" " + arguments);
}

std::vector<std::string> recorded() {
    std::ifstream in(dorvell::commandLogPath(tova::test::testMachineRoot()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void configure(const wchar_t* name, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, dorvell::kConfigKey, 0, nullptr, 0,
                              KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
}

// The tests of the program share one machine: the configured exit code and delay are taken back after each.
class Dorvell : public ::testing::Test {
protected:
    void TearDown() override {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, dorvell::kConfigKey, 0, KEY_SET_VALUE | KEY_WOW64_64KEY,
                          &key) != ERROR_SUCCESS)
            return;
        for (const wchar_t* name : {dorvell::kExitCodeValue, dorvell::kDelayValue}) {
            const LSTATUS removed = RegDeleteValueW(key, name);
            EXPECT_TRUE(removed == ERROR_SUCCESS || removed == ERROR_FILE_NOT_FOUND) << removed;
        }
        RegCloseKey(key);
    }
};

TEST_F(Dorvell, RecordsEachCommandLineAsOneLine) {
    std::filesystem::remove(dorvell::commandLogPath(tova::test::testMachineRoot()));
    EXPECT_EQ(run(LR"(/uninstall "C:\Mod\tovamodule64.inf")"), 0u);
    EXPECT_EQ(run(L"/uninstall \"C:\\\u00C9t\u00E9\\x.inf\""), 0u);
    EXPECT_EQ(recorded(),
              (std::vector<std::string>{
                  wincompat::toUtf8(L"\"" + program() + LR"(" /uninstall "C:\Mod\tovamodule64.inf")"),
                  wincompat::toUtf8(L"\"" + program() + L"\" /uninstall \"C:\\\u00C9t\u00E9\\x.inf\""),
              }));
}

TEST_F(Dorvell, EndsWithTheConfiguredCodeAfterTheConfiguredDelay) {
    const size_t before = recorded().size();
    configure(dorvell::kExitCodeValue, 0x80070643);
    configure(dorvell::kDelayValue, 300);
    const DWORD started = GetTickCount();
    EXPECT_EQ(run(L"/uninstall x.inf"), 0x80070643u);
    EXPECT_GE(GetTickCount() - started, 300u);
    EXPECT_EQ(recorded().size(), before + 1);
}

} // namespace
