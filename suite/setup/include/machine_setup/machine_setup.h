// The machine set-up: installs the built deliverables and stand-ins into an emulated machine under their
// Windows names and folders, and writes the registry values they need. The command tova-machine-setup and
// the end-to-end tests use it; docs/machine-setup.md describes the layout.
#pragma once

#include "wincompat/winreg.h"

#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tova::machine {

// Built files by component name ("TovaModuleReg", "Dorvell", ...), as the build lists them in its manifest.
using Manifest = std::map<std::string, std::filesystem::path>;

// One installed file: the component whose built file it is, and its Windows path on the machine. Paths may
// name the machine's program folders as %ProgramFiles%, %ProgramFilesX86%, %CommonFiles% and
// %CommonFilesX86% (the native and the 32-bit folders of the machine's Windows).
struct InstalledFile {
    std::string_view component;
    std::wstring_view destination;
};

enum class RegistryView {
    Native, // the 64-bit view on 64-bit Windows
    Bits32, // what a 32-bit program reads (KEY_WOW64_32KEY)
};

// One registry value, written when its component is installed (an empty component: always). REG_SZ values
// take `text` (folder names as above), REG_DWORD values `number`.
struct RegistryValue {
    std::string_view component;
    RegistryView view;
    std::wstring_view key; // under HKEY_LOCAL_MACHINE
    std::wstring_view name;
    DWORD type;
    std::wstring_view text;
    DWORD number;
};

// A program that registers itself, as an installer runs it once its files are in place: the installed
// program (a Windows path as above) with the given arguments, which must end with exit code 0.
struct SelfRegistration {
    std::string_view component;
    std::wstring_view program;
    std::wstring_view arguments;
};

// The tables (machine_layout.cpp).
const std::vector<InstalledFile>& installedFiles();
const std::vector<RegistryValue>& registryValues();
const std::vector<SelfRegistration>& selfRegistrations();

// Where the folders and components of the machine are; the Windows paths of the tables, resolved.
std::wstring moduleFolder();    // the module's install folder
std::wstring installerFolder(); // Dorvell.exe's folder
std::wstring hostFolder();      // the module host's and bus library's folder

struct SetupError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The manifest the build wrote; SetupError when it cannot be read. Lines are "<component>=<host path>".
Manifest readManifest(const std::filesystem::path& path);
// The manifest of the build this code belongs to.
std::filesystem::path defaultManifestPath();

// The Windows path with its folder names (%ProgramFiles%, ...) replaced for this machine.
std::wstring resolveFolders(std::wstring_view path);

// What a set-up did.
struct SetupReport {
    std::vector<std::wstring> files;          // Windows paths installed
    std::vector<std::wstring> registryValues; // "HKLM\<key>\<name>" written (32-bit view: "(32-bit)" added)
    std::vector<std::wstring> registrations;  // command lines of the self-registrations run
};

// The word size of the machine's Windows.
enum class WindowsWidth {
    Bits64,
    Bits32,
};

// Makes the machine of this process (WINCOMPAT_ROOT; made when missing) 64-bit or 32-bit Windows in its
// description. On 32-bit Windows every process is a 32-bit one and the program folders are the plain ones.
// Call it before setUpMachine: the folders of the tables are resolved for the Windows of the set-up.
void setWindowsWidth(WindowsWidth width);

// Checks that the manifest lists every component (of those `only` names, when it names any) and that each
// one's built file is there; SetupError naming every component that fails either. Reads no machine and
// changes none: a set-up calls it before anything that would (setWindowsWidth included).
void checkComponents(const Manifest& manifest, const std::set<std::string>& only = {});

// Sets up the machine of this process (WINCOMPAT_ROOT; made when missing): installs the table file of each
// component (of those `only` names, when it names any) and the registry values of the installed
// components, then runs the self-registrations of the installed components. SetupError on failure; first
// checkComponents, so a component that was not built fails the set-up before the machine is touched.
SetupReport setUpMachine(const Manifest& manifest, const std::set<std::string>& only = {});

// Installs the built file of one component where the tables put it, as setUpMachine does, but writes none
// of its registry values and runs none of its registrations; the installed file's Windows path. SetupError
// when the manifest or the tables do not list the component, or the file cannot be installed.
std::wstring installComponent(const Manifest& manifest, std::string_view component);

// What a product's installer does for its toasts: registers its application identity for the current user
// (HKCU\Software\Classes\AppUserModelId\<id>) with the toast activator's class as "CustomActivator".
// SetupError for an empty id or one that holds a backslash (it is one key name), or when the key cannot be
// written.
void registerApplicationId(std::wstring_view applicationId);

} // namespace tova::machine
