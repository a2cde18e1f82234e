// The once-only creation of the process-wide logger and its end at exit.
#include "foundation/Logging/LogManager.h"

#include "foundation/Logging/LoggingParameters.h"

#include <atomic>
#include <mutex>
#include <new>

namespace ETWLogging {
namespace {

constinit std::atomic<LogManager*> instance{nullptr};
constinit std::once_flag created;
// Set on the thread that is creating the logger: log calls made during the creation (by the builder, the
// back end or the core library's logger) see the published logger instead of waiting for themselves.
constinit thread_local bool creating = false;

// Destroys the logger at exit. It is made before the logger registers its bridge handler (a function-local
// static too), so the handler goes first.
struct InstanceOwner {
    ~InstanceOwner() { delete instance.exchange(nullptr); }
};

void create() {
    static InstanceOwner owner;
    auto* manager = new (std::nothrow) LogManager();
    instance.store(manager);
    if (manager == nullptr)
        return;
    creating = true;
    try {
        LoggingIdentity identity = loggingIdentity();
        manager->initialize(textOrNull(identity.application), textOrNull(identity.group), identity.module,
                            textOrNull(identity.host), identity.override);
    } catch (...) {
        creating = false;
        delete instance.exchange(nullptr);
        throw;
    }
    creating = false;
}

} // namespace

LogManager* LogManager::getInstance() {
    if (creating)
        return instance.load();
    std::call_once(created, create);
    return instance.load();
}

LogManager* LogManager::existingInstance() {
    return instance.load();
}

LogManager* getLogManager() {
    return LogManager::getInstance();
}

} // namespace ETWLogging
