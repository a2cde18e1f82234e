// TovaModuleReg: registers and unregisters the products that depend on the module, and uninstalls the
// module when the last one goes. Exit code 0 when the requested work succeeded, else 1.
#include "foundation/Logging/Log.h"
#include "foundation/dll/SecureDllLoading.h"
#include "registration/CollectiveRegistrar.h"
#include "registration/ModuleUninstall.h"
#include "registration/RegistrationFiles.h"
#include "registration/RegistryString.h"

#include "wincompat/windows.h"

int wmain(int argc, wchar_t** argv) {
    if (!::initializeSecureDllLoading())
        return 1;
    std::wstring moduleFolder;
    if (!readRegistryString(L"Software\\Varnex\\TovaModule", L"Install Dir", moduleFolder))
        return 1;
    if (moduleFolder.empty()) {
        // The file would land in the root of the current drive.
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_ERROR, L"TovaModuleReg", L"wmain",
                    L"The module's install folder (\"Install Dir\" under Software\\Varnex\\TovaModule) is "
                    L"empty - exiting.");
        return 1;
    }
    const std::wstring path = moduleFolder + L"\\" + Ostrel::kRegistrationFileName;

    Ostrel::CollectiveRegistrar registrar(
        path, [](const std::wstring& file) { return ::uninstallModule(file); }, nullptr, nullptr, nullptr,
        nullptr);
    return registrar.execute(argc, argv) ? 0 : 1;
}
