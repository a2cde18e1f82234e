// The module object of TovaModule. It refuses Windows versions before 10, subscribes the module's five
// message handlers on the bus and owns the module's one job thread, which shows and removes toasts one
// job at a time, in order. It runs once: after stop its queue stays closed.
#pragma once

#include "module/Base/BaseModule.h"
#include "module/Module/JobQueue.h"

#include "foundation/Thread/AsyncJob.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace Ostrel {

class AnalyticsWrapper;
class SettingsManagerClient;
class ToastManager;
class Util;

class TovaModuleImpl : public BaseModule {
public:
    // A subscription handler (the 32-bit status of the Windows "unsigned long").
    using Handler = MessageHandler;

    // Empty collaborators get defaults: a new Util, a settings client with a bus client of its own (which
    // loads the host's bus library now; its ModuleException leaves the constructor) and a new analytics
    // wrapper. An empty toast manager is made by initialize.
    TovaModuleImpl(std::shared_ptr<Util> util, std::shared_ptr<SettingsManagerClient> settings,
                   std::shared_ptr<AnalyticsWrapper> analytics, std::shared_ptr<ToastManager> toastManager);
    // Stops what stop would have stopped, so that a module destroyed without stop neither hangs nor
    // leaves its handlers subscribed.
    ~TovaModuleImpl() override;

    ModuleStatus initialize() override;
    ModuleStatus start() override;
    ModuleStatus stop() override;
    ModuleStatus uninitialize() override;

    // The message handlers.
    ModuleStatus displayToastEnqueue(std::shared_ptr<Message> message);
    ModuleStatus removeToastEnqueue(std::shared_ptr<Message> message);
    ModuleStatus registerAppUserModelId(std::shared_ptr<Message> message);
    ModuleStatus tovaActivated(std::shared_ptr<Message> message);
    ModuleStatus showAlertMessageHandler(std::shared_ptr<Message> message);

    // The body of the job thread.
    void processJobs();

    // The module's job queue (the handlers push to it).
    JobQueue& jobQueue() { return m_jobQueue; }
    const std::shared_ptr<ToastManager>& toastManager() const { return m_toastManager; }

private:
    // The time-out of every settings-manager request of the handlers.
    static constexpr std::uint64_t settingsTimeoutMs = 5000;

    bool initializeHandlers();

    std::shared_ptr<Util> m_util;
    std::shared_ptr<SettingsManagerClient> m_settings;
    std::shared_ptr<AnalyticsWrapper> m_analytics;
    std::shared_ptr<ToastManager> m_toastManager;
    std::map<std::wstring, Handler> m_handlers;
    JobQueue m_jobQueue;
    std::atomic<bool> m_stop{false};
    std::unique_ptr<Tembra::AsyncJob> m_job;
};

} // namespace Ostrel
