// The machine set-up: files installed under their Windows names, registry values in the view their
// readers use, folders for 64-bit and 32-bit Windows, and the command.
#include "test_machine.h"

#include "machine_setup/machine_setup.h"

#include "wincompat/testing.h"

#include "wincompat/windows.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using tova::machine::Manifest;

// A built file standing in for a component.
fs::path builtFile(const std::string& name) {
    const fs::path folder = tova::test::testMachineRoot() / "built";
    fs::create_directories(folder);
    std::ofstream(folder / name) << "contents of " << name;
    return folder / name;
}

std::optional<std::wstring> readString(const wchar_t* key, const wchar_t* name, REGSAM view) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE | view, &opened) != ERROR_SUCCESS)
        return std::nullopt;
    WCHAR buffer[MAX_PATH] = {};
    DWORD bytes = sizeof(buffer);
    DWORD type = 0;
    const LSTATUS result =
        RegQueryValueExW(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
    RegCloseKey(opened);
    if (result != ERROR_SUCCESS || type != REG_SZ)
        return std::nullopt;
    return std::wstring(buffer);
}

fs::path host(const std::wstring& windowsPath) {
    return wincompat::toHostPath(windowsPath).value_or(fs::path());
}

TEST(MachineSetup, InstallsTheBuiltFilesAndWritesTheirFolders) {
    const Manifest manifest = {{"TovaModuleReg", builtFile("tool")},
                               {"Dorvell", builtFile("installer")},
                               {"Solune", builtFile("host")},
                               {"Ombrel", builtFile("bus")},
                               {"TelemetryServer", builtFile("telemetry")}};
    const auto report = tova::machine::setUpMachine(
        manifest, {"TovaModuleReg", "Dorvell", "Solune", "Ombrel", "TelemetryServer"});
    EXPECT_EQ(report.files.size(), 5u);

    const std::pair<const wchar_t*, const char*> files[] = {
        {L"C:\\Program Files\\Common Files\\Varnex\\TovaModule\\TovaModuleReg.exe", "tool"},
        {L"C:\\Program Files (x86)\\Varnex\\Dorvell\\Dorvell.exe", "installer"},
        {L"C:\\Program Files\\Varnex\\Solune\\Solune.exe", "host"},
        {L"C:\\Program Files\\Varnex\\Solune\\Ombrel.dll", "bus"},
        {L"C:\\Program Files\\Common Files\\Varnex\\Telemetry\\TelemetryServer.dll", "telemetry"},
    };
    for (const auto& [windowsPath, name] : files) {
        std::ifstream in(host(windowsPath));
        std::string text;
        std::getline(in, text);
        EXPECT_EQ(text, std::string("contents of ") + name);
        EXPECT_NE(fs::status(host(windowsPath)).permissions() & fs::perms::owner_exec, fs::perms::none);
    }

    // The 32-bit registration tool reads its folders from the 32-bit view; the host's folder is native.
    EXPECT_EQ(readString(L"SOFTWARE\\Varnex\\TovaModule", L"Install Dir", KEY_WOW64_32KEY),
              L"C:\\Program Files\\Common Files\\Varnex\\TovaModule");
    EXPECT_EQ(readString(L"SOFTWARE\\Varnex\\TovaModule", L"Install Dir", KEY_WOW64_64KEY), std::nullopt);
    EXPECT_EQ(readString(L"SOFTWARE\\Varnex\\Dorvell\\InstallSettings", L"Install Dir", KEY_WOW64_32KEY),
              L"C:\\Program Files (x86)\\Varnex\\Dorvell");
    EXPECT_EQ(readString(L"SOFTWARE\\VARNEX\\SOLUNE", L"Install Dir", KEY_WOW64_64KEY),
              L"C:\\Program Files\\Varnex\\Solune");
    EXPECT_EQ(tova::machine::hostFolder(), L"C:\\Program Files\\Varnex\\Solune");
    // The telemetry server's class names the installed library.
    const wchar_t* serverKey =
        L"SOFTWARE\\Classes\\CLSID\\{E782BE15-9936-4A7F-8DF9-9AB95D229DF1}\\InprocServer32";
    EXPECT_EQ(readString(serverKey, nullptr, KEY_WOW64_64KEY),
              L"C:\\Program Files\\Common Files\\Varnex\\Telemetry\\TelemetryServer.dll");
    EXPECT_EQ(readString(serverKey, L"ThreadingModel", KEY_WOW64_64KEY), L"Both");
}

TEST(MachineSetup, InstallsOnlyTheChosenComponents) {
    fs::remove_all(host(L"C:\\Program Files\\Varnex\\Solune"));
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\VARNEX\\SOLUNE", KEY_WOW64_64KEY, 0);
    const auto report = tova::machine::setUpMachine(
        {{"TovaModuleReg", builtFile("tool")}, {"Solune", builtFile("host")}}, {"TovaModuleReg"});
    EXPECT_EQ(report.files, std::vector<std::wstring>{
                                L"C:\\Program Files\\Common Files\\Varnex\\TovaModule\\TovaModuleReg.exe"});
    EXPECT_FALSE(fs::exists(host(L"C:\\Program Files\\Varnex\\Solune\\Solune.exe")));
    EXPECT_EQ(readString(L"SOFTWARE\\VARNEX\\SOLUNE", L"Install Dir", KEY_WOW64_64KEY), std::nullopt);
}

// A component the manifest does not list, or whose built file is not there, fails the set-up before
// anything is installed, and the failure names each such component.
TEST(MachineSetup, AComponentThatWasNotBuiltFailsTheSetUpBeforeAnythingIsInstalled) {
    fs::remove_all(host(L"C:\\Program Files (x86)\\Varnex\\Dorvell"));
    const Manifest manifest = {{"Dorvell", builtFile("installer")},
                               {"Ombrel", tova::test::testMachineRoot() / "nothing"}};
    try {
        tova::machine::setUpMachine(manifest, {"Dorvell", "Ombrel", "TovaNotifications"});
        ADD_FAILURE() << "the set-up succeeded";
    } catch (const tova::machine::SetupError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("not built: "), std::string::npos) << message;
        EXPECT_NE(message.find("Ombrel (no file "), std::string::npos) << message;
        EXPECT_NE(message.find("TovaNotifications (the manifest lists no file)"), std::string::npos)
            << message;
        EXPECT_EQ(message.find("Dorvell"), std::string::npos) << message;
    }
    EXPECT_FALSE(fs::exists(host(L"C:\\Program Files (x86)\\Varnex\\Dorvell\\Dorvell.exe")));
}

// Gives back, when it goes, the machine description it found: the tests of the program share one machine.
class KeptMachineDescription {
public:
    KeptMachineDescription() : m_found(wincompat::machineDescription()) {}
    ~KeptMachineDescription() { wincompat::writeMachineDescription(m_found); }
    KeptMachineDescription(const KeptMachineDescription&) = delete;
    KeptMachineDescription& operator=(const KeptMachineDescription&) = delete;

private:
    const wincompat::MachineDescription m_found;
};

TEST(MachineSetup, TakesThe32BitWindowsFoldersOn32BitWindows) {
    const KeptMachineDescription kept;
    auto description = wincompat::machineDescription();
    description.is64Bit = false;
    wincompat::writeMachineDescription(description);
    EXPECT_EQ(tova::machine::installerFolder(), L"C:\\Program Files\\Varnex\\Dorvell");
    EXPECT_EQ(tova::machine::moduleFolder(), L"C:\\Program Files\\Common Files\\Varnex\\TovaModule");
    EXPECT_EQ(tova::machine::resolveFolders(L"%CommonFilesX86%\\x"), L"C:\\Program Files\\Common Files\\x");
}

TEST(MachineSetup, ReadsTheManifestTheBuildWrote) {
    const Manifest manifest = tova::machine::readManifest(tova::machine::defaultManifestPath());
    ASSERT_EQ(manifest.count("Dorvell"), 1u);
    EXPECT_EQ(manifest.at("Dorvell"), fs::path(DORVELL_EXE_PATH));
    EXPECT_THROW(tova::machine::readManifest(tova::test::testMachineRoot() / "none.txt"),
                 tova::machine::SetupError);
}

TEST(MachineSetup, RunsTheSelfRegistrationOfTheInstalledActivator) {
    const auto report = tova::machine::setUpMachine(
        tova::machine::readManifest(tova::machine::defaultManifestPath()), {"TovaToastActionAdaptor"});
    const std::wstring program =
        L"C:\\Program Files\\Common Files\\Varnex\\TovaModule\\TovaToastActionAdaptor.exe";
    EXPECT_EQ(report.registrations, std::vector<std::wstring>{L"\"" + program + L"\" /RegServer"});
    EXPECT_EQ(readString(L"SOFTWARE\\Classes\\CLSID\\{1091E03B-4449-452B-888F-3320936C3B30}\\LocalServer32",
                         nullptr, KEY_WOW64_64KEY),
              L"\"" + program + L"\"");
}

TEST(MachineSetup, RegistersAnApplicationIdWithTheToastActivator) {
    tova::machine::registerApplicationId(L"Varnex.Demo");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Classes\\AppUserModelId\\varnex.demo", 0,
                            KEY_QUERY_VALUE, &key),
              ERROR_SUCCESS);
    WCHAR buffer[64] = {};
    DWORD bytes = sizeof(buffer);
    EXPECT_EQ(
        RegQueryValueExW(key, L"CustomActivator", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &bytes),
        ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(std::wstring(buffer), L"{1091E03B-4449-452B-888F-3320936C3B30}");
    for (const wchar_t* bad : {L"", L"a\\b"})
        EXPECT_THROW(tova::machine::registerApplicationId(bad), tova::machine::SetupError);
}

// Runs the set-up command with the arguments, its standard error going to `errors` when one is given; its
// exit code (-1 when it did not end normally).
int runSetupCommand(std::vector<std::string> arguments, const fs::path& errors = {}) {
    const std::string command = TOVA_MACHINE_SETUP_COMMAND;
    arguments.insert(arguments.begin(), command);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!errors.empty())
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, command.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Writes a manifest of every component of the build's, each with the file `fileOf(component, built file)`
// gives (an empty path leaves the component out); its path.
fs::path writeManifest(const std::string& name,
                       const std::function<fs::path(const std::string&, const fs::path&)>& fileOf) {
    const fs::path manifest = tova::test::testMachineRoot() / name;
    std::ofstream out(manifest);
    for (const auto& [component, built] : tova::machine::readManifest(tova::machine::defaultManifestPath())) {
        const fs::path file = fileOf(component, built);
        if (!file.empty())
            out << component << "=" << file.string() << "\n";
    }
    return manifest;
}

// Every component, as small stand-in files but the activator, which the set-up runs to register it.
fs::path wholeMachineManifest() {
    return writeManifest("whole-manifest.txt", [](const std::string& component, const fs::path& built) {
        return component == "TovaToastActionAdaptor" ? built : builtFile(component);
    });
}

TEST(MachineSetupCommand, SetsUpTheMachineNamedByRoot) {
    const fs::path root = tova::test::testMachineRoot() / "other-machine";
    EXPECT_EQ(runSetupCommand({"--root", root.string(), "--manifest", wholeMachineManifest().string()}), 0);
    EXPECT_TRUE(fs::exists(root / "drive_c" / "Program Files (x86)" / "Varnex" / "Dorvell" / "Dorvell.exe"));
    EXPECT_TRUE(fs::exists(root / "machine.ini"));
}

// The text of a file; empty when it cannot be read.
std::string textOf(const fs::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every file and folder under a root, with the files' contents.
std::map<std::string, std::string> treeOf(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        tree[fs::relative(entry.path(), root).string()] =
            entry.is_directory() ? "<folder>" : textOf(entry.path());
    return tree;
}

// The build's manifest without a deliverable, as a build without its fragment would give it, and with
// another whose file is gone: the command fails and names both before it touches the machine, also when it
// was to make its Windows 64-bit or 32-bit. A new machine's root is not even made; an existing machine
// keeps every file as it was, its description included.
TEST(MachineSetupCommand, ExitsWithOneNamingWhatWasNotBuiltAndLeavesTheMachineAsItWas) {
    const fs::path manifest =
        writeManifest("incomplete-manifest.txt", [](const std::string& component, const fs::path& built) {
            if (component == "TovaNotifications")
                return fs::path();
            return component == "TovaToastActionAdaptor" ? tova::test::testMachineRoot() / "gone.exe" : built;
        });
    // An existing machine: a description (this process's machine's, made on first use) and a folder.
    (void)wincompat::machineDescription();
    const fs::path existing = tova::test::testMachineRoot() / "existing-machine";
    fs::create_directories(existing / "drive_c" / "Windows");
    fs::copy_file(tova::test::testMachineRoot() / "machine.ini", existing / "machine.ini",
                  fs::copy_options::overwrite_existing);
    const auto existingTree = treeOf(existing);

    const std::vector<std::string> widths[] = {{}, {"--windows", "64"}, {"--windows", "32"}};
    int run = 0;
    for (const auto& width : widths) {
        SCOPED_TRACE(width.empty() ? std::string("keeping its Windows") : "--windows " + width[1]);
        const fs::path fresh =
            tova::test::testMachineRoot() / ("incomplete-machine-" + std::to_string(run++));
        for (const fs::path& root : {fresh, existing}) {
            const fs::path errors = tova::test::testMachineRoot() / "incomplete-errors.txt";
            std::vector<std::string> arguments = {"--root", root.string(), "--manifest", manifest.string()};
            arguments.insert(arguments.end(), width.begin(), width.end());
            EXPECT_EQ(runSetupCommand(arguments, errors), 1);
            const std::string message = textOf(errors);
            EXPECT_NE(message.find("not built: "), std::string::npos) << message;
            EXPECT_NE(message.find("TovaNotifications"), std::string::npos) << message;
            EXPECT_NE(message.find("TovaToastActionAdaptor"), std::string::npos) << message;
        }
        EXPECT_FALSE(fs::exists(fresh));
        EXPECT_EQ(treeOf(existing), existingTree);
    }
}

TEST(MachineSetupCommand, Makes32BitWindows) {
    const fs::path root = tova::test::testMachineRoot() / "machine-32";
    EXPECT_EQ(runSetupCommand({"--root", root.string(), "--manifest", wholeMachineManifest().string(),
                               "--windows", "32"}),
              0);
    EXPECT_TRUE(fs::exists(root / "drive_c" / "Program Files" / "Varnex" / "Dorvell" / "Dorvell.exe"));
    EXPECT_FALSE(fs::exists(root / "drive_c" / "Program Files (x86)" / "Varnex" / "Dorvell"));
    const std::string text = textOf(root / "machine.ini");
    EXPECT_NE(text.find("os.bits=32"), std::string::npos) << text;

    for (const char* bad : {"16", "x64", ""})
        EXPECT_EQ(runSetupCommand({"--root", root.string(), "--windows", bad}), 2) << bad;
}

TEST(MachineSetup, SetWindowsWidthChangesOnlyTheWidth) {
    const KeptMachineDescription kept;
    auto before = wincompat::machineDescription();
    tova::machine::setWindowsWidth(tova::machine::WindowsWidth::Bits32);
    auto after = wincompat::machineDescription();
    EXPECT_FALSE(after.is64Bit);
    EXPECT_EQ(after.build, before.build);
    EXPECT_EQ(tova::machine::installerFolder(), L"C:\\Program Files\\Varnex\\Dorvell");
    tova::machine::setWindowsWidth(tova::machine::WindowsWidth::Bits64);
    EXPECT_TRUE(wincompat::machineDescription().is64Bit);
    EXPECT_EQ(tova::machine::installerFolder(), L"C:\\Program Files (x86)\\Varnex\\Dorvell");
}

} // namespace
