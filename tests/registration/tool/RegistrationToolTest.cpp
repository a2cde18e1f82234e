// The installed TovaModuleReg.exe on a machine made by the set-up, started as a 32-bit process (like its
// parent, this test): exit codes, the registration file, the installer's run and the deletions it leaves
// for the next restart.
#include "registration/RegistrationFiles.h"
#include "test_machine.h"

#include "dorvell/installer_stand_in.h"
#include "machine_setup/machine_setup.h"

#include "wincompat/testing.h"

#include "wincompat/windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The tool is a 32-bit program: mark this process 32-bit before anything of wincompat runs, so that the
// processes it starts are too.
[[maybe_unused]] const bool markedThirtyTwoBit = (setenv(wincompat::kEnvBits32, "1", 1), true);

using tova::test::Bytes;
using tova::test::readBytes;
using tova::test::registryText;
using tova::test::utf16le;
using tova::test::writeBytes;

const std::wstring kModuleFolder = L"C:\\Program Files\\Common Files\\Varnex\\TovaModule";
const std::wstring kTool = kModuleFolder + L"\\TovaModuleReg.exe";
const std::wstring kFile = kModuleFolder + L"\\appregistry.dat";
const std::wstring kInstallerCommand =
    L"\"C:\\Program Files (x86)\\Varnex\\Dorvell\\Dorvell.exe\" /uninstall "
    L"\"C:\\Program Files\\Common Files\\Varnex\\TovaModule\\tovamodule64.inf\"";

class RegistrationTool : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const auto report = tova::machine::setUpMachine(
            tova::machine::readManifest(tova::machine::defaultManifestPath()), {"TovaModuleReg", "Dorvell"});
        ASSERT_NE(std::find(report.files.begin(), report.files.end(), kTool), report.files.end());
    }

    // Each test starts from the installed machine and leaves it so for the other tests of the program: no
    // registration file, no installer runs or settings, no pending deletions.
    void SetUp() override { clean(); }
    void TearDown() override { clean(); }

    static void clean() {
        for (const std::wstring& file : {kFile, kFile + L".lock", kFile + L".tmp"})
            DeleteFileW(file.c_str());
        std::filesystem::remove(dorvell::commandLogPath(tova::test::testMachineRoot()));
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, dorvell::kConfigKey, KEY_WOW64_64KEY, 0);
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                          KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            RegDeleteValueW(key, L"PendingFileRenameOperations");
            RegCloseKey(key);
        }
    }

    struct Started {
        PROCESS_INFORMATION info{};
        bool created = false;
    };

    // Starts the tool with the arguments; `environment` adds variables to this process's environment.
    static Started start(const std::wstring& arguments,
                         const std::map<std::string, std::string>& environment = {}) {
        std::wstring commandLine = L"\"" + kTool + L"\" " + arguments;
        std::wstring block;
        if (!environment.empty()) {
            for (char** entry = environ; *entry != nullptr; ++entry)
                block += wincompat::fromUtf8(*entry) + L'\0';
            for (const auto& [name, value] : environment)
                block += wincompat::fromUtf8(name + "=" + value) + L'\0';
            block += L'\0';
        }
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        Started started;
        started.created =
            CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                           block.empty() ? nullptr : block.data(), nullptr, &startup, &started.info) != FALSE;
        return started;
    }

    static DWORD finish(const Started& started) {
        if (!started.created)
            return 0xDEADBEEF;
        WaitForSingleObject(started.info.hProcess, INFINITE);
        DWORD code = 0xDEADBEEF;
        GetExitCodeProcess(started.info.hProcess, &code);
        CloseHandle(started.info.hThread);
        CloseHandle(started.info.hProcess);
        return code;
    }

    static DWORD run(const std::wstring& arguments,
                     const std::map<std::string, std::string>& environment = {}) {
        return finish(start(arguments, environment));
    }

    static std::vector<std::string> installerRuns() {
        std::ifstream in(dorvell::commandLogPath(tova::test::testMachineRoot()));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    static void configureInstaller(DWORD exitCode, DWORD delayMs) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, dorvell::kConfigKey, 0, nullptr, 0,
                                  KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, dorvell::kExitCodeValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&exitCode),
                       4);
        RegSetValueExW(key, dorvell::kDelayValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&delayMs), 4);
        RegCloseKey(key);
    }

    // The strings of PendingFileRenameOperations, pairs of source and target.
    static std::vector<std::wstring> pendingRenames() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                          KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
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
        EXPECT_TRUE(data.empty() || type == REG_MULTI_SZ);
        // Pairs: a source and its (possibly empty) target; the list ends with an empty source.
        std::vector<std::wstring> strings;
        size_t position = 0;
        while (position < data.size()) {
            std::wstring text(data.data() + position);
            if (text.empty() && strings.size() % 2 == 0)
                break;
            position += text.size() + 1;
            strings.push_back(std::move(text));
        }
        return strings;
    }
};

TEST_F(RegistrationTool, RegistersAndUnregistersUntilTheModuleIsUninstalled) {
    EXPECT_EQ(run(L"-register=PRODUCT_B"), 0u);
    EXPECT_EQ(run(L"/register=PRODUCT_A"), 0u);
    EXPECT_EQ(readBytes(kFile), utf16le(registryText({"PRODUCT_A", "PRODUCT_B"})));
    EXPECT_EQ(run(L"-unregister=PRODUCT_B"), 0u);
    EXPECT_EQ(readBytes(kFile), utf16le(registryText({"PRODUCT_A"})));
    EXPECT_TRUE(installerRuns().empty());
    EXPECT_TRUE(pendingRenames().empty());

    EXPECT_EQ(run(L"-unregister=PRODUCT_A"), 0u);
    EXPECT_EQ(readBytes(kFile), utf16le("{}"));
    EXPECT_EQ(installerRuns(), std::vector<std::string>{wincompat::toUtf8(kInstallerCommand)});
    EXPECT_EQ(pendingRenames(), (std::vector<std::wstring>{
                                    L"\\??\\" + kTool,
                                    L"",
                                    L"\\??\\" + kFile,
                                    L"",
                                    L"\\??\\" + kFile + L".lock",
                                    L"",
                                    L"\\??\\" + kModuleFolder,
                                    L"",
                                }));
    // The files stay until the restart.
    EXPECT_TRUE(readBytes(kTool).has_value());
}

TEST_F(RegistrationTool, WrongCommandLinesExitWithOneAndLeaveTheFileAlone) {
    const Bytes before = utf16le(registryText({"A"}));
    writeBytes(kFile, before);
    for (const wchar_t* arguments :
         {L"", L"-register=B -register=C", L"-?", L"/?", L"-Register=B", L"-REGISTER=B", L"-install=B", L"B",
          L"-register=", L"-register=A", L"-unregister=a"}) {
        EXPECT_EQ(run(arguments), 1u) << wincompat::toUtf8(arguments);
        EXPECT_EQ(readBytes(kFile), before) << wincompat::toUtf8(arguments);
    }
    EXPECT_TRUE(installerRuns().empty());
}

TEST_F(RegistrationTool, UnregisteringWithoutAFileUninstallsAtOnce) {
    EXPECT_EQ(run(L"-unregister=A"), 0u);
    EXPECT_EQ(installerRuns(), std::vector<std::string>{wincompat::toUtf8(kInstallerCommand)});
    EXPECT_FALSE(readBytes(kFile).has_value());
}

TEST_F(RegistrationTool, WaitsForTheInstaller) {
    writeBytes(kFile, utf16le(registryText({"A"})));
    configureInstaller(0, 1500);
    EXPECT_EQ(run(L"-unregister=A"), 0u);
    // The installer records its run as it ends, after its delay: the tool waited for that.
    EXPECT_EQ(installerRuns().size(), 1u);
    EXPECT_EQ(pendingRenames().size(), 8u);
}

TEST_F(RegistrationTool, AFailedInstallerIsAFailedUninstallAndMarksNothing) {
    writeBytes(kFile, utf16le(registryText({"A"})));
    configureInstaller(1603, 0);
    EXPECT_EQ(run(L"-unregister=A"), 1u);
    EXPECT_EQ(installerRuns().size(), 1u);
    EXPECT_TRUE(pendingRenames().empty());
    EXPECT_EQ(readBytes(kFile), utf16le("{}"));
}

// Damaged files, and files that name a member twice (whose later members a save would drop): both runs
// fail, the file stays byte for byte and the installer never runs.
TEST_F(RegistrationTool, AnUnusableFileIsKeptAndTheModuleStays) {
    std::vector<Bytes> unusable = {Bytes{0xFF}, utf16le("{\"registry\":"), utf16le(R"({"registry":[1]})")};
    for (const std::string& text : tova::test::textsNamingAMemberTwice())
        unusable.push_back(utf16le(text));
    for (const Bytes& bytes : unusable) {
        writeBytes(kFile, bytes);
        EXPECT_EQ(run(L"-register=N"), 1u);
        EXPECT_EQ(run(L"-unregister=A"), 1u);
        EXPECT_EQ(readBytes(kFile), bytes);
    }
    EXPECT_TRUE(installerRuns().empty());
    EXPECT_TRUE(pendingRenames().empty());
}

TEST_F(RegistrationTool, AFileWithoutACharacterIsAnEmptyRegistration) {
    for (const Bytes& bytes : {Bytes{}, Bytes{0xFF, 0xFE}}) {
        writeBytes(kFile, bytes);
        EXPECT_EQ(run(L"-register=B"), 0u) << bytes.size();
        EXPECT_EQ(readBytes(kFile), utf16le(registryText({"B"}))) << bytes.size();
    }
    EXPECT_TRUE(installerRuns().empty());
}

TEST_F(RegistrationTool, ARegistrationAfterTheUninstallFailsUntilTheRestart) {
    writeBytes(kFile, utf16le(registryText({"A"})));
    ASSERT_EQ(run(L"-unregister=A"), 0u);
    ASSERT_EQ(installerRuns().size(), 1u);
    // The module is gone and its folder goes at the restart: a registration now would not survive it.
    EXPECT_EQ(run(L"-register=B"), 1u);
    EXPECT_EQ(readBytes(kFile), utf16le("{}"));
    EXPECT_EQ(pendingRenames().size(), 8u);
}

TEST_F(RegistrationTool, AnEmptyModuleFolderFailsWithoutWritingToTheDriveRoot) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Varnex\\TovaModule", 0,
                            KEY_SET_VALUE | KEY_WOW64_32KEY, &key),
              ERROR_SUCCESS);
    ASSERT_EQ(
        RegSetValueExW(key, L"Install Dir", 0, REG_SZ, reinterpret_cast<const BYTE*>(L""), sizeof(WCHAR)),
        ERROR_SUCCESS);
    RegCloseKey(key);
    // The root of the drive of the current folder, which the tool shares with this process.
    WCHAR rootFile[MAX_PATH] = {};
    ASSERT_GT(GetFullPathNameW(L"\\appregistry.dat", MAX_PATH, rootFile, nullptr), 0u);
    const bool wasThere = readBytes(rootFile).has_value();
    for (const wchar_t* arguments : {L"-register=A", L"-unregister=A"}) {
        EXPECT_EQ(run(arguments), 1u) << wincompat::toUtf8(arguments);
        EXPECT_EQ(readBytes(rootFile).has_value(), wasThere);
        EXPECT_FALSE(readBytes(L"C:\\appregistry.dat").has_value());
    }
    EXPECT_TRUE(installerRuns().empty());
    SetUpTestSuite(); // the value back for later tests of this process
}

TEST_F(RegistrationTool, ToolsRunningAtOnceLoseNoRegistration) {
    constexpr int kRuns = 8;
    std::vector<Started> runs;
    std::vector<std::string> codes;
    for (int i = 0; i < kRuns; ++i) {
        codes.push_back("P" + std::to_string(i));
        runs.push_back(start(L"-register=" + wincompat::fromUtf8(codes.back())));
    }
    for (const Started& started : runs)
        EXPECT_EQ(finish(started), 0u);
    EXPECT_EQ(readBytes(kFile), utf16le(registryText(codes)));
}

TEST_F(RegistrationTool, ExitsWithOneWithoutSecureLibrarySearch) {
    for (const char* setting : {"missing", "fail"}) {
        EXPECT_EQ(run(L"-register=A", {{"WINCOMPAT_TEST_SETDEFAULTDLLDIRECTORIES", setting}}), 1u) << setting;
        EXPECT_FALSE(readBytes(kFile).has_value()) << setting;
    }
}

TEST_F(RegistrationTool, ExitsWithOneWithoutTheModulesFolderInItsRegistryView) {
    // The tool reads the 32-bit view: the same value in the 64-bit view does not count.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Varnex\\TovaModule", 0,
                            KEY_SET_VALUE | KEY_WOW64_32KEY, &key),
              ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValueW(key, L"Install Dir"), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Varnex\\TovaModule", 0, nullptr, 0,
                              KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"Install Dir", 0, REG_SZ, reinterpret_cast<const BYTE*>(kModuleFolder.c_str()),
                   static_cast<DWORD>((kModuleFolder.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(key);

    EXPECT_EQ(run(L"-register=A"), 1u);
    EXPECT_FALSE(readBytes(kFile).has_value());
    SetUpTestSuite(); // the value back for later tests of this process
}

} // namespace
