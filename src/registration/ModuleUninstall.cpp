#include "registration/ModuleUninstall.h"

#include "foundation/Logging/Log.h"
#include "registration/RegistrationFiles.h"
#include "registration/RegistryString.h"

namespace Ostrel {

namespace {

constexpr wchar_t kInstallerKey[] = L"Software\\Varnex\\Dorvell\\InstallSettings";
constexpr wchar_t kModuleKey[] = L"Software\\Varnex\\TovaModule";
constexpr wchar_t kInstallDirValue[] = L"Install Dir";

} // namespace

std::wstring uninstallCommandLine(const std::wstring& installerFolder, const std::wstring& moduleFolder,
                                  bool x64) {
    return L"\"" + installerFolder + L"\\" + L"Dorvell.exe" + L"\" /uninstall " + L"\"" + moduleFolder +
           L"\\" + (x64 ? L"tovamodule64.inf" : L"tovamodule32.inf") + L"\"";
}

bool uninstallModule(const std::wstring& registrationFile, UninstallPlatform& platform) {
    std::wstring installerFolder;
    if (!platform.readRegistryString(kInstallerKey, kInstallDirValue, installerFolder))
        return false;
    std::wstring moduleFolder;
    if (!platform.readRegistryString(kModuleKey, kInstallDirValue, moduleFolder))
        return false;

    const std::wstring commandLine =
        uninstallCommandLine(installerFolder, moduleFolder, platform.isX64Platform());
    DWORD exitCode = 0;
    if (!platform.runProcessAndWait(commandLine, exitCode))
        return false;
    if (exitCode != 0) {
        // The module is not known to be gone: leave everything in place.
        TOVA_LOG(ETWLogging::LOG_LEVEL_ERROR, L"The installer failed with exit code %lu: %ls", exitCode,
                 commandLine.c_str());
        return false;
    }

    if (!moduleFolder.empty()) {
        platform.markForDeletionAtRestart(platform.programPath());
        platform.markForDeletionAtRestart(registrationFile);
        // The lock file too, or the folder, which must be empty by then, would stay.
        platform.markForDeletionAtRestart(registrationLockPath(registrationFile));
        platform.markForDeletionAtRestart(moduleFolder);
    }
    return true;
}

bool SystemUninstallPlatform::readRegistryString(const std::wstring& keyPath, const std::wstring& valueName,
                                                 std::wstring& value) {
    return ::readRegistryString(keyPath, valueName, value);
}

bool SystemUninstallPlatform::runProcessAndWait(const std::wstring& commandLine, DWORD& exitCode) {
    return ::runProcessAndWait(commandLine, exitCode);
}

bool SystemUninstallPlatform::isX64Platform() {
    return ::isX64Platform();
}

std::wstring SystemUninstallPlatform::programPath() {
    WCHAR path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

bool SystemUninstallPlatform::markForDeletionAtRestart(const std::wstring& path) {
    return ::MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
}

} // namespace Ostrel

bool uninstallModule(const std::wstring& registrationFile) {
    Ostrel::SystemUninstallPlatform platform;
    return Ostrel::uninstallModule(registrationFile, platform);
}
