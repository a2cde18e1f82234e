// The module host. It runs as a service does, in session 0, and owns the machine's bus: it serves the
// broker and the settings manager on it until SIGINT or SIGTERM, then stops them and ends with 0.
#include "internal/process_state.h"
#include "ombrel/broker.h"
#include "ombrel/stop_signals.h"
#include "settingsmgr/settings_manager.h"

#include "wincompat/windows.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

int wmain(int, wchar_t**) {
    // Every copy of the platform layer in this process (each library links its own) reads the session
    // from the environment, so set it there too.
    setenv(wincompat::kEnvSession, "0", 1);
    wincompat::setProcessSessionId(0);
    ombrel::blockStopSignals();
    try {
        ombrel::Broker broker;
        std::fprintf(stderr, "Solune: bus broker on %s\n", broker.socketPath().c_str());
        auto settings = settingsmgr::SettingsManager::start();
        ombrel::waitForStopSignal();
        settings.reset();
        broker.stop();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Solune: %s\n", error.what());
        return 1;
    }
    return 0;
}
