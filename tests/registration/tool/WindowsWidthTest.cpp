// The uninstall on 64-bit and on 32-bit Windows, each machine made by the set-up: the installer gets the
// INF file of the machine's Windows.
#include "run_program.h"
#include "test_machine.h"

#include "dorvell/installer_stand_in.h"
#include "machine_setup/machine_setup.h"

#include "wincompat/testing.h"

#include "wincompat/windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The tool is a 32-bit program, and the processes that this test starts inherit its width.
[[maybe_unused]] const bool widthMarkedThirtyTwoBit = (setenv(wincompat::kEnvBits32, "1", 1), true);

using tova::machine::WindowsWidth;

DWORD runTool(const std::wstring& arguments) {
    return tova::test::runAndWait(L"\"" + tova::machine::moduleFolder() + L"\\TovaModuleReg.exe\" " +
                                  arguments);
}

std::vector<std::string> installerRuns() {
    std::ifstream in(dorvell::commandLogPath(tova::test::testMachineRoot()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void clearRestartOperations() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                      KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, L"PendingFileRenameOperations");
        RegCloseKey(key);
    }
}

TEST(UninstallOnEitherWindows, TheInstallerGetsTheInfFileOfTheMachinesWindows) {
    struct Case {
        WindowsWidth width;
        const wchar_t* command;
    };
    const Case cases[] = {
        {WindowsWidth::Bits32, L"\"C:\\Program Files\\Varnex\\Dorvell\\Dorvell.exe\" /uninstall "
                               L"\"C:\\Program Files\\Common Files\\Varnex\\TovaModule\\tovamodule32.inf\""},
        {WindowsWidth::Bits64, L"\"C:\\Program Files (x86)\\Varnex\\Dorvell\\Dorvell.exe\" /uninstall "
                               L"\"C:\\Program Files\\Common Files\\Varnex\\TovaModule\\tovamodule64.inf\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width == WindowsWidth::Bits32 ? "32-bit Windows" : "64-bit Windows");
        tova::machine::setWindowsWidth(c.width);
        tova::machine::setUpMachine(tova::machine::readManifest(tova::machine::defaultManifestPath()),
                                    {"TovaModuleReg", "Dorvell"});
        std::filesystem::remove(dorvell::commandLogPath(tova::test::testMachineRoot()));
        clearRestartOperations();

        EXPECT_EQ(runTool(L"-register=A"), 0u);
        EXPECT_TRUE(installerRuns().empty());
        EXPECT_EQ(runTool(L"-unregister=A"), 0u);
        EXPECT_EQ(installerRuns(), std::vector<std::string>{wincompat::toUtf8(c.command)});

        DeleteFileW((tova::machine::moduleFolder() + L"\\appregistry.dat").c_str());
        clearRestartOperations();
    }
}

} // namespace
