// The dismissed and failed events of a shown toast.
#include "module/Common/ToastEventHandler.h"

#include "module/Common/ToastEventHandlerLog.h"

#include "messaging/AnalyticsWrapper.h"
#include "messaging/message/Message.h"
#include "messaging/message/MessageBus.h"
#include "messaging/settings/SettingsManagerClient.h"

namespace Ostrel {

namespace {

constexpr std::uint64_t kSettingsTimeoutMs = 5000;

using winrt::Windows::UI::Notifications::ToastDismissalReason;

} // namespace

void ToastEventHandler::toastDismissed(const ToastNotification&, const ToastDismissedEventArgs& args) {
    EVENT_HANDLER_LOG(ETWLogging::LOG_LEVEL_NORMAL,
                      L"ToastEventHandler::Invoke: Entering for ToastDismissed Message");
    if (!m_messageBus || !m_track) {
        EVENT_HANDLER_LOG(ETWLogging::LOG_LEVEL_ERROR, L"m_messageBus or m_track is NULL. Returning...");
        return;
    }

    const ToastDismissalReason reason = args.Reason();
    switch (reason) {
    case ToastDismissalReason::UserCanceled:
        removeToast();
        reportDismissal(L"pyx_tova_toast_dismissed_by_user", L"User Dismissed Toast", L"1004");
        EVENT_HANDLER_LOG(ETWLogging::LOG_LEVEL_NORMAL,
                          L"ToastEventHandler::Invoke: The user dismissed toast for sessionId: %ls",
                          m_sessionId.c_str());
        publishActions(m_dismissalActions);
        break;
    case ToastDismissalReason::ApplicationHidden:
        removeToast();
        reportDismissal(L"pyx_tova_toast_dismissed_by_app", L"System Dismissed Toast", L"2002");
        EVENT_HANDLER_LOG(
            ETWLogging::LOG_LEVEL_NORMAL,
            L"ToastEventHandler::Invoke: The application hid the toast using ToastNotifier.hide() "
            L"for sessionId: %ls",
            m_sessionId.c_str());
        publishActions(m_dismissalActions);
        break;
    case ToastDismissalReason::TimedOut:
        removeToast();
        reportDismissal(L"pyx_tova_toast_expired", L"Toast Timed Out", L"1003");
        EVENT_HANDLER_LOG(ETWLogging::LOG_LEVEL_NORMAL,
                          L"ToastEventHandler::Invoke: The toast has timed out");
        if (!m_settingsManager ||
            !m_settingsManager->setPropertyBool(L"TOVA/" + m_sessionId + L"/" + L"Hit.Label.4", true,
                                                kSettingsTimeoutMs))
            EVENT_HANDLER_LOG(ETWLogging::LOG_LEVEL_WARNING,
                              L"Could not set action center value in settings.");
        publishActions(m_timeoutActions);
        break;
    default:
        EVENT_HANDLER_LOG(ETWLogging::LOG_LEVEL_NORMAL, L"ToastEventHandler::Invoke: Toast not activated");
        break;
    }

    complete();
    EVENT_HANDLER_LOG(ETWLogging::LOG_LEVEL_NORMAL, L"ToastEventHandler::Invoke: Exiting");
}

void ToastEventHandler::toastFailed(const ToastNotification&, const ToastFailedEventArgs&) {
    if (!m_settingsManager) {
        EVENT_HANDLER_LOG(ETWLogging::LOG_LEVEL_ERROR, L"m_settingsManager is NULL.Returning...");
        return;
    }
    EVENT_HANDLER_LOG(ETWLogging::LOG_LEVEL_NORMAL,
                      L"ToastEventHandler::Invoke: Entering for ToastFailed Message sessionid: %ls",
                      m_sessionId.c_str());
    if (!m_settingsManager->removeProperty(L"session." + m_sessionId, kSettingsTimeoutMs))
        EVENT_HANDLER_LOG(ETWLogging::LOG_LEVEL_WARNING,
                          L"ToastEventHandler::Invoke: Unable to remove the data from settings manager for "
                          L"sessionid: %ls",
                          m_sessionId.c_str());
    complete();
}

void ToastEventHandler::reportDismissal(const std::wstring& eventName, const std::wstring& action,
                                        const std::wstring& trigger) {
    AnalyticsWrapper::Dimensions dimensions{
        {L"Event.Action", action},
        {L"Event.Label", m_userData.messageName},
        {L"Event.Category", L"Messaging"},
        {L"Hit.Label.1", std::to_wstring(m_userData.cohortId)},
        {L"Hit.Label.2", std::to_wstring(m_userData.segmentId)},
        {L"Hit.Label.3", m_userData.suppressed ? L"1" : L"0"},
        {L"Hit.Label.4", L"0"},
        {L"Hit.Label.5", m_userData.clientId},
        {L"Hit.Feature", L"TOVA"},
        {L"Hit.Session.Id", m_userData.sessionId},
        {L"GUID", m_userData.messageId},
        {L"Hit.Source", m_userData.clickSource},
        {L"Hit.Trigger", trigger},
    };
    // The wrapper logs its own failures; the handling goes on either way.
    (void)m_track->reportTelemetry(eventName, m_payload, std::move(dimensions));
}

void ToastEventHandler::publishActions(const ToastActionList& actions) {
    for (const auto& [name, payload] : actions) {
        const std::shared_ptr<Message> message = Message::create(name, L"TOVA", payload);
        if (m_messageBus->publish(message) != MODULE_STATUS_SUCCESS)
            EVENT_HANDLER_LOG(ETWLogging::LOG_LEVEL_WARNING,
                              L"Failed to publish alert dismissal message: %ls", name.c_str());
    }
}

} // namespace Ostrel
