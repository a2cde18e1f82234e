// The module host. It runs as a service does, in session 0, and owns the machine's bus: it serves the
// broker (writing a trace of the routed messages when asked) and the settings manager, loads and drives
// the module library its command line names, and on SIGINT or SIGTERM stops the module, the settings
// manager and the broker, in that order. Exit codes: 0 after a clean stop, 1 when something could not be
// started, 2 for a wrong command line. docs/module-host.md describes it.
#include "internal/process_state.h"
#include "internal/text.h"
#include "ombrel/broker.h"
#include "ombrel/bus_trace.h"
#include "ombrel/stop_signals.h"
#include "settingsmgr/settings_manager.h"
#include "solune/bus_library.h"
#include "solune/host_options.h"
#include "solune/hosted_module.h"
#include "solune/ready_marker.h"

#include "wincompat/windows.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

void report(const std::string& line) {
    std::fprintf(stderr, "Solune: %s\n", line.c_str());
}

// The module with the bus handle it was given; taken down in the reverse order.
struct RunningModule {
    solune::HostBusLibrary library;
    solune::HostBusHandle handle{library.table()};
    solune::HostedModule module;

    explicit RunningModule(const std::wstring& path) : module(path, report) {
        report("bus library " + wincompat::toUtf8(library.path()));
        module.start(solune::moduleNameOf(path), handle.get(), library.table());
    }
};

} // namespace

int wmain(int argc, wchar_t** argv) {
    solune::HostOptions options;
    try {
        options = solune::parseHostOptions(std::vector<std::wstring>(argv + (argc > 0 ? 1 : 0), argv + argc));
    } catch (const std::invalid_argument& error) {
        report(error.what());
        std::fprintf(stderr, "usage: Solune.exe [--module <library>] [--trace <file>]\n");
        return 2;
    }

    // Every copy of the platform layer in this process (each library links its own) reads the session
    // from the environment, so set it there too.
    setenv(wincompat::kEnvSession, "0", 1);
    wincompat::setProcessSessionId(0);
    ombrel::blockStopSignals();
    try {
        std::shared_ptr<ombrel::BusTrace> trace;
        if (options.trace)
            trace = std::make_shared<ombrel::JsonLinesTrace>(*options.trace);
        ombrel::Broker broker({}, trace);
        report("bus broker on " + broker.socketPath().string());
        solune::ReadyMarker ready(broker.socketPath().parent_path());
        auto settings = settingsmgr::SettingsManager::start();
        std::optional<RunningModule> module;
        bool clean = true;
        try {
            if (!options.module.empty()) {
                module.emplace(options.module);
                // StartModule returned: the module's subscriptions are in place (subscribing waits for
                // the broker), so what is published from now on reaches it.
                const std::string name = wincompat::toUtf8(solune::moduleNameOf(options.module));
                if (ready.announce(name))
                    report("module " + name + " ready (" + ready.path().string() + ")");
                else
                    report("could not write " + ready.path().string());
            }
        } catch (const std::exception& error) {
            report(error.what());
            settings.reset();
            broker.stop();
            return 1;
        }
        ombrel::waitForStopSignal();
        ready.withdraw();
        if (module)
            clean = module->module.stop();
        module.reset();
        settings.reset();
        broker.stop();
        if (!clean)
            report("the module did not stop cleanly");
    } catch (const std::exception& error) {
        report(error.what());
        return 1;
    }
    return 0;
}
