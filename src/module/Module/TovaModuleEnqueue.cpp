// The handlers that hand their message to the job thread: showing and removing a toast.
#include "foundation/Logging/Log.h"
#include "module/Common/ToastManager.h"
#include "module/Module/TovaModuleImpl.h"

#include <utility>

namespace Ostrel {

ModuleStatus TovaModuleImpl::displayToastEnqueue(std::shared_ptr<Message> message) {
    if (!m_toastManager) {
        TOVA_LOG_AS(L"TovaModuleImpl", ETWLogging::LOG_LEVEL_ERROR, L"m_toastManager is NULL. Returning...");
        return MODULE_STATUS_DATA_ERROR;
    }
    m_jobQueue.push([manager = m_toastManager, message = std::move(message)] {
        manager->launchNotificationProcess(message);
    });
    return MODULE_STATUS_SUCCESS;
}

ModuleStatus TovaModuleImpl::removeToastEnqueue(std::shared_ptr<Message> message) {
    m_jobQueue.push([manager = m_toastManager, message = std::move(message)] {
        if (manager)
            manager->removeToast(message);
    });
    return MODULE_STATUS_SUCCESS;
}

} // namespace Ostrel
