// The machine's layout: which built file goes where, and which registry values name the folders. A task
// that adds a deliverable or stand-in adds its component to suite/setup/CMakeLists.txt and its rows here.
#include "machine_setup/machine_setup.h"

namespace tova::machine {

namespace {

constexpr wchar_t kModuleFolder[] = L"%CommonFiles%\\Varnex\\TovaModule";
constexpr wchar_t kInstallerFolder[] = L"%ProgramFilesX86%\\Varnex\\Dorvell";
constexpr wchar_t kHostFolder[] = L"%ProgramFiles%\\Varnex\\Solune";
constexpr wchar_t kAdaptor[] = L"%CommonFiles%\\Varnex\\TovaModule\\TovaToastActionAdaptor.exe";
constexpr wchar_t kTelemetryServer[] = L"%CommonFiles%\\Varnex\\Telemetry\\TelemetryServer.dll";
constexpr wchar_t kTelemetryServerKey[] =
    L"SOFTWARE\\Classes\\CLSID\\{E782BE15-9936-4A7F-8DF9-9AB95D229DF1}\\InprocServer32";

} // namespace

std::wstring moduleFolder() {
    return resolveFolders(kModuleFolder);
}

std::wstring installerFolder() {
    return resolveFolders(kInstallerFolder);
}

std::wstring hostFolder() {
    return resolveFolders(kHostFolder);
}

const std::vector<InstalledFile>& installedFiles() {
    static const std::vector<InstalledFile> files = {
        // The registration tool lives in the module's folder (its uninstall removes both).
        {"TovaModuleReg", L"%CommonFiles%\\Varnex\\TovaModule\\TovaModuleReg.exe"},
        {"TovaModule", L"%CommonFiles%\\Varnex\\TovaModule\\TovaModule.dll"},
        {"TovaNotifications", L"%CommonFiles%\\Varnex\\TovaModule\\TovaNotifications.exe"},
        {"TovaToastActionAdaptor", kAdaptor},

        // The suite's stand-ins.
        {"Dorvell", L"%ProgramFilesX86%\\Varnex\\Dorvell\\Dorvell.exe"},
        {"Solune", L"%ProgramFiles%\\Varnex\\Solune\\Solune.exe"},
        {"Ombrel", L"%ProgramFiles%\\Varnex\\Solune\\Ombrel.dll"},
        {"TelemetryServer", kTelemetryServer},
    };
    return files;
}

const std::vector<RegistryValue>& registryValues() {
    static const std::vector<RegistryValue> values = {
        // The module's install folder, read by the 32-bit registration tool.
        {"TovaModuleReg", RegistryView::Bits32, L"SOFTWARE\\Varnex\\TovaModule", L"Install Dir", REG_SZ,
         kModuleFolder, 0},
        // The installer's folder, read by the registration tool's uninstall step.
        {"Dorvell", RegistryView::Bits32, L"SOFTWARE\\Varnex\\Dorvell\\InstallSettings", L"Install Dir",
         REG_SZ, kInstallerFolder, 0},
        // The module host's folder ("$(Solune.InstallDir)"), where 64-bit programs find the bus library.
        {"Solune", RegistryView::Native, L"SOFTWARE\\VARNEX\\SOLUNE", L"Install Dir", REG_SZ, kHostFolder, 0},
        // The telemetry server's in-process COM class, which the system's telemetry transport creates.
        {"TelemetryServer", RegistryView::Native, kTelemetryServerKey, L"", REG_SZ, kTelemetryServer, 0},
        {"TelemetryServer", RegistryView::Native, kTelemetryServerKey, L"ThreadingModel", REG_SZ, L"Both", 0},
    };
    return values;
}

const std::vector<SelfRegistration>& selfRegistrations() {
    static const std::vector<SelfRegistration> registrations = {
        // The toast activator's COM class and type library.
        {"TovaToastActionAdaptor", kAdaptor, L"/RegServer"},
    };
    return registrations;
}

} // namespace tova::machine
