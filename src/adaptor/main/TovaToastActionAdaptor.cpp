// The toast action adaptor's entry: hardens the library search, sets the logging identity and runs the
// COM server module (registration switches or the server itself).
#include "adaptor/NotificationActivationCallback.h"
#include "adaptor/TovaToastActionAdaptorModule.h"

#include "foundation/Logging/Log.h"
#include "foundation/Logging/LoggingParameters.h"
#include "foundation/dll/SecureDllLoading.h"

#include "wincompat/entry.h"
#include "wincompat/windows.h"

CTovaToastActionAdaptorModule _AtlModule;

// The module's one class; entered here, where the program always links it.
OBJECT_ENTRY_AUTO(CLSID_NotificationActivationCallback, CNotificationActivationCallback)

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int showCommand) {
    if (!initializeSecureDllLoading()) {
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_ERROR, L"TovaToastActionAdaptor", L"wWinMain",
                    L"Failed to Initialize Secure DLL Loading.");
        return 1;
    }
    ETWLogging::setLoggingParameters(nullptr, L"TOVA", nullptr, nullptr, 0);
    return _AtlModule.WinMain(showCommand);
}
