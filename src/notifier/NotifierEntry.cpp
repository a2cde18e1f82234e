#include "notifier/NotifierEntry.h"

#include "notifier/ShowNotification.h"

#include "foundation/Logging/Log.h"
#include "foundation/dll/SecureDllLoading.h"

#include "wincompat/windows.h"

namespace Dravik {

NotifierEntryCalls NotifierEntryCalls::platform() {
    NotifierEntryCalls calls;
    calls.secureDllLoading = [] { return ::initializeSecureDllLoading(); };
    // The result is not examined: the flow reports any Windows Runtime failure itself.
    calls.initializeRuntime = [] { (void)::RoInitialize(RO_INIT_MULTITHREADED); };
    calls.displayToast = [](const std::wstring& payload) {
        ShowNotification notification;
        notification.displayToast(payload);
    };
    return calls;
}

int runNotifier(int argc, wchar_t** argv, const NotifierEntryCalls& calls) {
    if (!calls.secureDllLoading()) {
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_ERROR, L"TovaNotifications", L"wmain",
                    L"Failed to Initialize Secure DLL Loading.");
        return 1;
    }
    if (argc < 2 || argv == nullptr || argv[1] == nullptr) {
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_ERROR, L"TovaNotifications", L"wmain",
                    L"Proper arguments not passed on command line.");
        return 1;
    }
    // Only the first argument is read; any further ones are ignored.
    const std::wstring payload(argv[1]);
    if (payload.empty())
        return 1;

    calls.initializeRuntime();
    calls.displayToast(payload);
    return 0;
}

} // namespace Dravik
