#include "notifier/ShowNotification.h"

#include "module/Common/ToastManager.h"
#include "module/status/ModuleException.h"

#include "foundation/Logging/Log.h"
#include "messaging/message/Message.h"

#include <new>

namespace Dravik {

ShowNotification::ShowNotification(std::shared_ptr<Ostrel::ToastManager> toastManager)
    : m_toastManager(std::move(toastManager)) {}

ShowNotification::~ShowNotification() = default;

void ShowNotification::displayToast(const std::wstring& payload) {
    try {
        if (!m_toastManager)
            m_toastManager =
                std::make_shared<Ostrel::ToastManager>(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        const ModuleStatus status = m_toastManager->displayToast(Ostrel::Message::create(L"", L"", payload));
        if (status != MODULE_STATUS_SUCCESS)
            TOVA_LOG_AS(L"ShowNotification", ETWLogging::LOG_LEVEL_ERROR, L"Failed to show toast.");
        return;
    } catch (const std::bad_alloc&) {
        TOVA_LOG_AS(L"ShowNotification", ETWLogging::LOG_LEVEL_ERROR,
                    L"Failed to create m_toastManager. Caught bad_alloc - Failed to allocate resources.");
    } catch (const Ostrel::ModuleException& error) {
        TOVA_LOG_AS(L"ShowNotification", ETWLogging::LOG_LEVEL_ERROR,
                    L"Failed to create m_toastManager. Caught ModuleException - what: %hs.", error.what());
    } catch (...) {
        TOVA_LOG_AS(L"ShowNotification", ETWLogging::LOG_LEVEL_ERROR,
                    L"Failed to create m_toastManager. Caught unexpected exception.");
    }

    // When the manager itself could not be made there is nobody to send the crash event.
    if (!m_toastManager)
        return;
    try {
        (void)m_toastManager->LogExceptionTelemetry(Ostrel::Message::create(L"", L"", payload));
    } catch (...) {
        // The crash report is best effort: the program still ends normally.
    }
}

} // namespace Dravik
