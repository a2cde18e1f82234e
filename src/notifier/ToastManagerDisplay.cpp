// The notifier's display flow: read the request, show the toast, report it and wait for its outcome.
#include "module/Common/ToastManager.h"

#include "foundation/Logging/Log.h"
#include "module/Common/ToastEventHandler.h"
#include "module/Common/ToastManagerShim.h"

#include "foundation/platform/RegistryAPI.h"
#include "messaging/AnalyticsWrapper.h"
#include "messaging/message/Message.h"
#include "messaging/message/MessageBus.h"

namespace Ostrel {

namespace {

const std::wstring kSource = L"ToastManager";

// The dimensions of the display events, without "Hit.Trigger".
AnalyticsWrapper::Dimensions displayDimensions(const ToastUserData& userData) {
    return {
        {L"Event.Action", L"Toast Requested"},
        {L"Event.Label", userData.messageName},
        {L"Event.Category", L"Messaging"},
        {L"Hit.Label.1", std::to_wstring(userData.cohortId)},
        {L"Hit.Label.2", std::to_wstring(userData.segmentId)},
        {L"Hit.Label.3", userData.suppressed ? L"1" : L"0"},
        {L"Hit.Label.4", L"0"},
        {L"Hit.Label.5", userData.clientId},
        {L"Hit.Feature", L"TOVA"},
        {L"Hit.Session.Id", userData.sessionId},
        {L"GUID", userData.messageId},
        {L"Hit.Source", userData.clickSource},
        {L"ToastGroup", userData.group},
        {L"ToastTag", userData.tag},
        {L"ToastExpiry", std::to_wstring(userData.expiration)},
    };
}

// How often the wait looks for the toast in the notification history: HKLM "SOFTWARE\Varnex\TovaModule"
// DWORD "ToastCheckIntervalMs" when it is set and not 0, else the handler's default.
std::chrono::milliseconds historyCheckInterval() {
    RegistryAPI registry;
    DWORD value = 0;
    if (registry.getDWORDValue(L"SOFTWARE\\Varnex\\TovaModule", L"ToastCheckIntervalMs", value) ==
            MODULE_STATUS_SUCCESS &&
        value != 0)
        return std::chrono::milliseconds(value);
    return ToastEventHandler::kHistoryCheckInterval;
}

// "tova.showToast.Failed": the requested toast is not shown.
void publishShowFailure(MessageBus& bus) {
    if (bus.publish(Message::create(L"tova.showToast.Failed", kSource, L"Failed to Show Toast.")) !=
        MODULE_STATUS_SUCCESS)
        TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_WARNING,
                    L"Failed to publish displayToast Failure");
}

} // namespace

ModuleStatus ToastManager::displayToast(std::shared_ptr<Message> message) {
    TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_NORMAL, L"ToastManager: Entering displayToast for %ls",
                kSource.c_str());
    if (!message || !m_handlerFactory || !m_shim || !m_bus || !m_analytics)
        return MODULE_STATUS_SUCCESS;

    ToastUserData userData;
    if (!getUserData(message, userData)) {
        TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_ERROR,
                    L"Unable to get proper user data from message");
        return MODULE_STATUS_DATA_ERROR;
    }
    AnalyticsWrapper::Dimensions dimensions = displayDimensions(userData);

    // The handler makes its own settings client, analytics wrapper and bus client.
    const std::shared_ptr<ToastEventHandler> handler =
        m_handlerFactory->create(message->getData(), userData, nullptr, nullptr, nullptr);

    // Every notifier hears every activation; the handler ends the wait only for its own toast's session.
    // The subscription lasts as long as the bus client.
    (void)m_bus->subscribeNoAlias(L"TovaModule.Toast.Activated",
                                  [handler](std::shared_ptr<Message> activation) {
                                      if (activation)
                                          (void)handler->toastActivated(activation->getData());
                                      return MODULE_STATUS_SUCCESS;
                                  });

    m_shim->storeAlertSettings(userData.sessionId, userData.suppressed);

    // The request is stored before the toast is shown: a click can come the moment the toast appears, and
    // its activation looks the request up.
    // The store tries again while the settings manager does not answer (a stalled host), so a toast is lost
    // only when the host does not come back within a minute; the product is then told, as for a toast that
    // could not be shown. The message leaves once the bus carries messages again.
    if (!m_shim->saveMessageData(message->getData())) {
        TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_ERROR,
                    L"Unable to save message data to SettingsManager.");
        publishShowFailure(*m_bus);
        return MODULE_STATUS_DATA_ERROR;
    }

    if (!m_shim->displayToast(userData, handler)) {
        TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_ERROR, L"Failed to Show Toast");
        // No toast: nothing will ever look the stored request up.
        (void)m_shim->removeMessageData(userData.sessionId);
        publishShowFailure(*m_bus);
        dimensions[L"Hit.Trigger"] = L"1005";
        (void)m_analytics->reportTelemetry(L"pyx_tova_toast_display_failed", message->getData(), dimensions);
        return MODULE_STATUS_UNSUCCESSFUL;
    }

    if (m_bus->publish(Message::create(L"tova.showToast.Success", kSource, L"Success")) !=
        MODULE_STATUS_SUCCESS)
        TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_WARNING,
                    L"Failed to publish displayToast Success.");
    dimensions[L"Hit.Trigger"] = L"1001";
    (void)m_analytics->reportTelemetry(L"pyx_tova_toast_display_requested", message->getData(), dimensions);

    handler->waitForCompletion(userData.expiration, ToastEventHandler::kWaitLimit, historyCheckInterval());

    // Announced after every wait, whatever ended it; the factory's default names the publisher.
    (void)m_bus->publish(Message::create(
        L"AlertManager.Alert." + userData.alertId + L".Dismissed." + userData.instanceId, L"", L""));

    TOVA_LOG_AS(L"ToastManager", ETWLogging::LOG_LEVEL_NORMAL, L"ToastManager: displayToast succeeded.");
    return MODULE_STATUS_SUCCESS;
}

} // namespace Ostrel
