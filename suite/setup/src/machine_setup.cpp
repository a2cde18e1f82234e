// Installing the built files and writing the registry values of the machine's layout.
#include "machine_setup/machine_setup.h"

#include "internal/root.h"
#include "internal/text.h"

#include "wincompat/errors.h"
#include "wincompat/windows.h"
#include "wincompat/winreg.h"

#include <fstream>
#include <set>
#include <system_error>

namespace tova::machine {

namespace fs = std::filesystem;

namespace {

struct FolderName {
    std::wstring_view token;
    std::wstring_view bits64;
    std::wstring_view bits32;
};

// The program folders of 64-bit and of 32-bit Windows.
constexpr FolderName kFolders[] = {
    {L"%ProgramFilesX86%", L"C:\\Program Files (x86)", L"C:\\Program Files"},
    {L"%CommonFilesX86%", L"C:\\Program Files (x86)\\Common Files", L"C:\\Program Files\\Common Files"},
    {L"%ProgramFiles%", L"C:\\Program Files", L"C:\\Program Files"},
    {L"%CommonFiles%", L"C:\\Program Files\\Common Files", L"C:\\Program Files\\Common Files"},
};

constexpr DWORD kRegistrationPatienceMs = 60000;
// The toast activator of the products' toasts (TovaToastActionAdaptor.exe).
constexpr wchar_t kToastActivatorClass[] = L"{1091E03B-4449-452B-888F-3320936C3B30}";

std::string narrow(std::wstring_view text) {
    return wincompat::toUtf8(text);
}

void install(const fs::path& source, const std::wstring& destination) {
    const auto host = wincompat::toHostPath(destination);
    if (!host)
        throw SetupError("no place on the machine for " + narrow(destination));
    std::error_code error;
    fs::create_directories(host->parent_path(), error);
    if (error)
        throw SetupError("cannot make the folder of " + narrow(destination) + ": " + error.message());
    // A new file replaces the old one by a rename, never by writing over it: a library that a process of
    // the machine has loaded stays mapped, and a program that runs keeps its file, so neither may change
    // under them.
    fs::path fresh = *host;
    fresh += ".installing";
    fs::copy_file(source, fresh, fs::copy_options::overwrite_existing, error);
    if (!error)
        fs::permissions(fresh,
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec,
                        error);
    if (!error)
        fs::rename(fresh, *host, error);
    if (error)
        throw SetupError("cannot install " + source.string() + " as " + narrow(destination) + ": " +
                         error.message());
}

std::wstring describe(const RegistryValue& value) {
    std::wstring text = L"HKLM\\" + std::wstring(value.key) + L"\\" + std::wstring(value.name);
    if (value.view == RegistryView::Bits32)
        text += L" (32-bit)";
    return text;
}

void write(const RegistryValue& value) {
    const REGSAM view = value.view == RegistryView::Bits32 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    HKEY key = nullptr;
    const std::wstring path(value.key);
    LSTATUS result = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_SET_VALUE | view, nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS)
        throw SetupError("cannot make the key of " + narrow(describe(value)) + " (error " +
                         std::to_string(result) + ")");
    const std::wstring name(value.name);
    if (value.type == REG_DWORD) {
        result = RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value.number),
                                sizeof(value.number));
    } else {
        const std::wstring text = resolveFolders(value.text);
        result = RegSetValueExW(key, name.c_str(), 0, value.type, reinterpret_cast<const BYTE*>(text.c_str()),
                                static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    RegCloseKey(key);
    if (result != ERROR_SUCCESS)
        throw SetupError("cannot write " + narrow(describe(value)) + " (error " + std::to_string(result) +
                         ")");
}

// Runs the installed program with its registration arguments and waits for it; the command line run.
std::wstring runRegistration(const SelfRegistration& registration) {
    std::wstring commandLine =
        L"\"" + resolveFolders(registration.program) + L"\" " + std::wstring(registration.arguments);
    const std::string described = narrow(commandLine);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        throw SetupError("cannot run " + described + " (error " + std::to_string(GetLastError()) + ")");
    DWORD exitCode = 1;
    const DWORD waited = WaitForSingleObject(process.hProcess, kRegistrationPatienceMs);
    if (waited == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (waited != WAIT_OBJECT_0)
        throw SetupError(described + " did not end");
    if (exitCode != 0)
        throw SetupError(described + " ended with " + std::to_string(exitCode));
    return commandLine;
}

} // namespace

void setWindowsWidth(WindowsWidth width) {
    wincompat::MachineDescription description = wincompat::machineDescription();
    description.is64Bit = width == WindowsWidth::Bits64;
    wincompat::writeMachineDescription(description);
}

std::wstring resolveFolders(std::wstring_view path) {
    const bool bits64 = wincompat::machineDescription().is64Bit;
    std::wstring result(path);
    for (const FolderName& folder : kFolders) {
        for (auto at = result.find(folder.token); at != std::wstring::npos;
             at = result.find(folder.token, at))
            result.replace(at, folder.token.size(), bits64 ? folder.bits64 : folder.bits32);
    }
    return result;
}

Manifest readManifest(const fs::path& path) {
    std::ifstream stream(path);
    if (!stream)
        throw SetupError("cannot read the manifest " + path.string());
    Manifest manifest;
    std::string line;
    while (std::getline(stream, line)) {
        const auto equals = line.find('=');
        if (line.empty() || equals == std::string::npos)
            continue;
        manifest[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return manifest;
}

fs::path defaultManifestPath() {
    return TOVA_MACHINE_MANIFEST;
}

std::wstring installComponent(const Manifest& manifest, std::string_view component) {
    wincompat::machineRoot(); // makes the machine when it is new
    const auto built = manifest.find(std::string(component));
    if (built == manifest.end())
        throw SetupError("the manifest does not list " + std::string(component));
    for (const InstalledFile& file : installedFiles()) {
        if (file.component != component)
            continue;
        const std::wstring destination = resolveFolders(file.destination);
        install(built->second, destination);
        return destination;
    }
    throw SetupError("no file of the machine's layout is " + std::string(component));
}

namespace {

bool isChosen(const std::set<std::string>& only, std::string_view component) {
    return only.empty() || only.count(std::string(component)) != 0;
}

} // namespace

void checkComponents(const Manifest& manifest, const std::set<std::string>& only) {
    // A set-up that left a component out would pass for a whole machine: nothing is changed unless every
    // chosen component was built.
    std::string missing;
    for (const InstalledFile& file : installedFiles()) {
        if (!isChosen(only, file.component))
            continue;
        const auto built = manifest.find(std::string(file.component));
        std::error_code error;
        if (built != manifest.end() && fs::is_regular_file(built->second, error))
            continue;
        missing += (missing.empty() ? "" : ", ") + std::string(file.component) +
                   (built == manifest.end() ? " (the manifest lists no file)"
                                            : " (no file " + built->second.string() + ")");
    }
    if (!missing.empty())
        throw SetupError("not built: " + missing);
}

SetupReport setUpMachine(const Manifest& manifest, const std::set<std::string>& only) {
    checkComponents(manifest, only);
    wincompat::machineRoot(); // makes the machine when it is new
    const auto chosen = [&](std::string_view component) { return isChosen(only, component); };

    SetupReport report;
    std::set<std::string> installed;
    for (const InstalledFile& file : installedFiles()) {
        if (!chosen(file.component))
            continue;
        const auto built = manifest.find(std::string(file.component));
        const std::wstring destination = resolveFolders(file.destination);
        install(built->second, destination);
        report.files.push_back(destination);
        installed.insert(built->first);
    }
    for (const RegistryValue& value : registryValues()) {
        if (!value.component.empty() && installed.count(std::string(value.component)) == 0)
            continue;
        write(value);
        report.registryValues.push_back(describe(value));
    }
    for (const SelfRegistration& registration : selfRegistrations()) {
        if (installed.count(std::string(registration.component)) == 0)
            continue;
        report.registrations.push_back(runRegistration(registration));
    }
    return report;
}

void registerApplicationId(std::wstring_view applicationId) {
    if (applicationId.empty() || applicationId.find(L'\\') != std::wstring_view::npos)
        throw SetupError("not an application id: " + narrow(applicationId));
    const std::wstring keyName = L"Software\\Classes\\AppUserModelId\\" + std::wstring(applicationId);
    HKEY key = nullptr;
    LSTATUS result = RegCreateKeyExW(HKEY_CURRENT_USER, keyName.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                     nullptr, &key, nullptr);
    if (result == ERROR_SUCCESS) {
        const std::wstring activator = kToastActivatorClass;
        result = RegSetValueExW(key, L"CustomActivator", 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(activator.c_str()),
                                static_cast<DWORD>((activator.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    if (result != ERROR_SUCCESS)
        throw SetupError("cannot register the application id " + narrow(applicationId) + " (error " +
                         std::to_string(result) + ")");
}

} // namespace tova::machine
