// The notifier's crash telemetry: sent when the display flow threw.
#include "module/Common/ToastManager.h"

#include "foundation/Logging/Log.h"

#include "messaging/AnalyticsWrapper.h"
#include "messaging/message/Message.h"

namespace Ostrel {

ModuleStatus ToastManager::LogExceptionTelemetry(std::shared_ptr<Message> message) {
    TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_NORMAL,
                L"ToastManager: Entering LogExceptionTelemetry for %ls", L"ToastManager");
    if (!message || !m_handlerFactory || !m_shim || !m_bus || !m_analytics)
        return MODULE_STATUS_SUCCESS;

    ToastUserData userData;
    if (!getUserData(message, userData)) {
        TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_ERROR,
                    L"Unable to get proper user data from message");
        return MODULE_STATUS_DATA_ERROR;
    }

    AnalyticsWrapper::Dimensions dimensions{
        {L"Event.Action", L"TovaNotification crashed"},
        {L"Event.Category", L"Messaging"},
        {L"Hit.Label.1", L"TOVA"},
        {L"Hit.Label.2", L"TOVA"},
        {L"Hit.Feature", L"TOVA"},
    };
    if (!m_analytics->reportTelemetry(L"AlertManager.TovaModule.Crashed", message->getData(),
                                      std::move(dimensions)))
        return MODULE_STATUS_UNSUCCESSFUL;
    TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_NORMAL, L"Crash Telemetry successfully posted");
    return MODULE_STATUS_SUCCESS;
}

} // namespace Ostrel
