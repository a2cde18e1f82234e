#include "module/Module/TovaModuleImpl.h"

#include "foundation/Logging/Log.h"
#include "module/Common/ToastManager.h"

#include "messaging/AnalyticsWrapper.h"
#include "messaging/settings/SettingsManagerClient.h"

#include "foundation/platform/Util.h"

#include <array>
#include <exception>
#include <utility>

namespace Ostrel {

namespace {

// The OS id of Windows 10; lower ids are older Windows versions or a failed probe.
constexpr unsigned kWindows10Id = 11;

} // namespace

TovaModuleImpl::TovaModuleImpl(std::shared_ptr<Util> util, std::shared_ptr<SettingsManagerClient> settings,
                               std::shared_ptr<AnalyticsWrapper> analytics,
                               std::shared_ptr<ToastManager> toastManager)
    : BaseModule(nullptr), m_util(std::move(util)), m_settings(std::move(settings)),
      m_analytics(std::move(analytics)), m_toastManager(std::move(toastManager)) {
    if (!m_util)
        m_util = std::make_shared<Util>();
    if (!m_settings)
        m_settings = std::make_shared<SettingsManagerClient>(nullptr);
    if (!m_analytics)
        m_analytics = std::make_shared<AnalyticsWrapper>();
}

TovaModuleImpl::~TovaModuleImpl() {
    if (!m_stop) {
        // The host always stops a started module first; without that the handlers would outlive this
        // object and the job thread would wait for ever.
        for (const auto& entry : m_handlers)
            unsubscribe(entry.first);
        m_stop = true;
        m_jobQueue.close();
    }
    m_job.reset();
}

ModuleStatus TovaModuleImpl::initialize() {
    if (m_util->getOSVersionId() < kWindows10Id) {
        TOVA_LOG_AS(L"TovaModuleImpl", ETWLogging::LOG_LEVEL_ERROR,
                    L"Win 10 or greater is required for TOVA. Module will not be loaded.");
        return MODULE_STATUS_NOT_SUPPORTED;
    }
    if (!m_toastManager)
        m_toastManager = std::make_shared<ToastManager>(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!initializeHandlers())
        return MODULE_STATUS_UNSUCCESSFUL;
    TOVA_LOG_AS(L"TovaModuleImpl", ETWLogging::LOG_LEVEL_NORMAL, L"TOVA Module initialization complete.");
    return MODULE_STATUS_SUCCESS;
}

bool TovaModuleImpl::initializeHandlers() {
    if (!m_toastManager) {
        TOVA_LOG_AS(L"TovaModuleImpl", ETWLogging::LOG_LEVEL_ERROR, L"toastManager is NULL. Returning...");
        return false;
    }

    // The subscriptions, in the order they are made.
    const std::array<std::pair<const wchar_t*, ModuleStatus (TovaModuleImpl::*)(std::shared_ptr<Message>)>, 5>
        subscriptions{{
            {L"messaging.message.processed", &TovaModuleImpl::displayToastEnqueue},
            {L"tova.register.appusermodelid", &TovaModuleImpl::registerAppUserModelId},
            {L"tova.activated", &TovaModuleImpl::tovaActivated},
            {L"tova.removeToast", &TovaModuleImpl::removeToastEnqueue},
            {L"AlertManager.Viewer.TOVA.Show.+", &TovaModuleImpl::showAlertMessageHandler},
        }};
    for (const auto& subscription : subscriptions) {
        const auto operation = subscription.second;
        m_handlers[subscription.first] = [this, operation](std::shared_ptr<Message> message) {
            return (this->*operation)(std::move(message));
        };
    }

    for (const auto& subscription : subscriptions) {
        const std::wstring pattern = subscription.first;
        ModuleStatus status = subscribeFilterNoAlias(pattern, m_handlers[pattern]);
        if (status != MODULE_STATUS_SUCCESS) {
            TOVA_LOG_AS(L"TovaModuleImpl", ETWLogging::LOG_LEVEL_WARNING,
                        L"Unable to subscribe to %ls. Returning %lu.", pattern.c_str(), status);
            return false;
        }
    }
    return true;
}

ModuleStatus TovaModuleImpl::start() {
    if (m_job && !m_stop) {
        // Already running: a second job thread would only take jobs from the same queue, and replacing
        // the first would wait for ever on its join.
        TOVA_LOG_AS(L"TovaModuleImpl", ETWLogging::LOG_LEVEL_NORMAL, L"TOVA Module start complete.");
        return MODULE_STATUS_SUCCESS;
    }
    auto job = std::make_unique<Tembra::AsyncJob>(&TovaModuleImpl::processJobs, this);
    m_job = std::move(job);
    TOVA_LOG_AS(L"TovaModuleImpl", ETWLogging::LOG_LEVEL_NORMAL, L"TOVA Module start complete.");
    return MODULE_STATUS_SUCCESS;
}

ModuleStatus TovaModuleImpl::stop() {
    for (const auto& entry : m_handlers)
        unsubscribe(entry.first);
    m_stop = true;
    m_jobQueue.close();
    if (m_job)
        m_job->join();
    TOVA_LOG_AS(L"TovaModuleImpl", ETWLogging::LOG_LEVEL_NORMAL, L"TOVA Module stop complete.");
    return MODULE_STATUS_SUCCESS;
}

ModuleStatus TovaModuleImpl::uninitialize() {
    TOVA_LOG_AS(L"TovaModuleImpl", ETWLogging::LOG_LEVEL_NORMAL, L"TOVA Module uninitialization complete.");
    return MODULE_STATUS_SUCCESS;
}

void TovaModuleImpl::processJobs() {
    if (!m_util) {
        TOVA_LOG_AS(L"TovaModuleImpl", ETWLogging::LOG_LEVEL_ERROR, L"m_util is NULL. Returning...");
        return;
    }
    m_util->roInitialize();
    while (!m_stop) {
        Job job;
        if (!m_jobQueue.pop(job))
            continue;
        try {
            job();
        } catch (const std::exception& error) {
            TOVA_LOG_AS(L"TovaModuleImpl", ETWLogging::LOG_LEVEL_ERROR,
                        L"Failed to execute job. Exception: %hs.", error.what());
        } catch (...) {
            TOVA_LOG_AS(L"TovaModuleImpl", ETWLogging::LOG_LEVEL_ERROR,
                        L"Failed to execute callback. Unknown exception.");
        }
    }
    m_util->roUninitialize();
}

} // namespace Ostrel
