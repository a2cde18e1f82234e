// "SettingsManager.exe": the settings manager on its own, for a machine whose bus broker runs without it.
// Serves until SIGINT or SIGTERM, then ends with 0; ends with 1 when it cannot start.
#include "ombrel/stop_signals.h"
#include "settingsmgr/settings_manager.h"

#include "wincompat/windows.h"

#include <cstdio>
#include <exception>

int wmain(int, wchar_t**) {
    ombrel::blockStopSignals();
    try {
        auto settings = settingsmgr::SettingsManager::start();
        std::fprintf(stderr, "SettingsManager: serving\n");
        ombrel::waitForStopSignal();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "SettingsManager: %s\n", error.what());
        return 1;
    }
    return 0;
}
