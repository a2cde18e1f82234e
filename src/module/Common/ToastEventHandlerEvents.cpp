// The dismissed and failed events of a shown toast.
#include "module/Common/ToastEventHandler.h"

#include "foundation/Logging/Log.h"

#include "messaging/AnalyticsWrapper.h"
#include "messaging/message/Message.h"
#include "messaging/message/MessageBus.h"
#include "messaging/settings/SettingsManagerClient.h"

#include <exception>

namespace Ostrel {

namespace {

constexpr std::uint64_t kSettingsTimeoutMs = 5000;

using winrt::Windows::UI::Notifications::ToastDismissalReason;

// Runs one step of an event's handling. A step that throws (for example a settings or bus client that
// cannot be made once the host's bus is gone) is logged and the handling goes on with the next step, so
// that what can still be done is done and the wait is completed.
template <typename Step>
void runStep(const wchar_t* what, Step&& step) {
    try {
        step();
    } catch (const std::exception& error) {
        TOVA_LOG_AS(L"ToastEventHandler", ETWLogging::LOG_LEVEL_ERROR, L"%ls failed: %hs", what,
                    error.what());
    } catch (...) {
        TOVA_LOG_AS(L"ToastEventHandler", ETWLogging::LOG_LEVEL_ERROR, L"%ls failed.", what);
    }
}

// Completes the handler when the handling of an event ends, whatever way it ends.
class CompleteOnExit {
public:
    explicit CompleteOnExit(ToastEventHandler& handler) : m_handler(handler) {}
    CompleteOnExit(const CompleteOnExit&) = delete;
    CompleteOnExit& operator=(const CompleteOnExit&) = delete;
    ~CompleteOnExit() { m_handler.complete(); }

private:
    ToastEventHandler& m_handler;
};

} // namespace

void ToastEventHandler::toastDismissed(const ToastNotification&, const ToastDismissedEventArgs& args) {
    TOVA_LOG_AS(L"ToastEventHandler", ETWLogging::LOG_LEVEL_NORMAL,
                L"ToastEventHandler::Invoke: Entering for ToastDismissed Message");
    if (!m_messageBus || !m_track) {
        TOVA_LOG_AS(L"ToastEventHandler", ETWLogging::LOG_LEVEL_ERROR,
                    L"m_messageBus or m_track is NULL. Returning...");
        return;
    }

    m_eventCame = true;
    {
        // The toast has ended: the wait is completed even when reading the reason or a step throws.
        CompleteOnExit completion(*this);
        handleDismissal(args);
    }
    TOVA_LOG_AS(L"ToastEventHandler", ETWLogging::LOG_LEVEL_NORMAL, L"ToastEventHandler::Invoke: Exiting");
}

void ToastEventHandler::handleDismissal(const ToastDismissedEventArgs& args) {
    const ToastDismissalReason reason = args.Reason();
    switch (reason) {
    case ToastDismissalReason::UserCanceled:
        runStep(L"Removing the toast", [&] { removeToast(); });
        runStep(L"Reporting the dismissal", [&] {
            reportDismissal(L"pyx_tova_toast_dismissed_by_user", L"User Dismissed Toast", L"1004");
        });
        TOVA_LOG_AS(L"ToastEventHandler", ETWLogging::LOG_LEVEL_NORMAL,
                    L"ToastEventHandler::Invoke: The user dismissed toast for sessionId: %ls",
                    m_sessionId.c_str());
        publishActions(m_dismissalActions);
        break;
    case ToastDismissalReason::ApplicationHidden:
        runStep(L"Removing the toast", [&] { removeToast(); });
        runStep(L"Reporting the dismissal", [&] {
            reportDismissal(L"pyx_tova_toast_dismissed_by_app", L"System Dismissed Toast", L"2002");
        });
        TOVA_LOG_AS(L"ToastEventHandler", ETWLogging::LOG_LEVEL_NORMAL,
                    L"ToastEventHandler::Invoke: The application hid the toast using ToastNotifier.hide() "
                    L"for sessionId: %ls",
                    m_sessionId.c_str());
        publishActions(m_dismissalActions);
        break;
    case ToastDismissalReason::TimedOut:
        runStep(L"Removing the toast", [&] { removeToast(); });
        runStep(L"Reporting the time-out",
                [&] { reportDismissal(L"pyx_tova_toast_expired", L"Toast Timed Out", L"1003"); });
        TOVA_LOG_AS(L"ToastEventHandler", ETWLogging::LOG_LEVEL_NORMAL,
                    L"ToastEventHandler::Invoke: The toast has timed out");
        runStep(L"Storing the time-out", [&] {
            if (!m_settingsManager ||
                !m_settingsManager->setPropertyBool(L"TOVA/" + m_sessionId + L"/" + L"Hit.Label.4", true,
                                                    kSettingsTimeoutMs))
                TOVA_LOG_AS(L"ToastEventHandler", ETWLogging::LOG_LEVEL_WARNING,
                            L"Could not set action center value in settings.");
        });
        publishActions(m_timeoutActions);
        break;
    default:
        TOVA_LOG_AS(L"ToastEventHandler", ETWLogging::LOG_LEVEL_NORMAL,
                    L"ToastEventHandler::Invoke: Toast not activated");
        break;
    }
}

void ToastEventHandler::toastFailed(const ToastNotification&, const ToastFailedEventArgs&) {
    if (!m_settingsManager) {
        TOVA_LOG_AS(L"ToastEventHandler", ETWLogging::LOG_LEVEL_ERROR,
                    L"m_settingsManager is NULL.Returning...");
        return;
    }
    m_eventCame = true;
    CompleteOnExit completion(*this);
    TOVA_LOG_AS(L"ToastEventHandler", ETWLogging::LOG_LEVEL_NORMAL,
                L"ToastEventHandler::Invoke: Entering for ToastFailed Message sessionid: %ls",
                m_sessionId.c_str());
    runStep(L"Removing the stored request", [&] {
        if (!m_settingsManager->removeProperty(L"session." + m_sessionId, kSettingsTimeoutMs))
            TOVA_LOG_AS(L"ToastEventHandler", ETWLogging::LOG_LEVEL_WARNING,
                        L"ToastEventHandler::Invoke: Unable to remove the data from settings manager "
                        L"for sessionid: %ls",
                        m_sessionId.c_str());
    });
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
        ModuleStatus status = MODULE_STATUS_UNKNOWN_EXCEPTION;
        runStep(L"Publishing", [&, &name = name, &payload = payload] {
            status = m_messageBus->publish(Message::create(name, L"TOVA", payload));
        });
        if (status != MODULE_STATUS_SUCCESS)
            TOVA_LOG_AS(L"ToastEventHandler", ETWLogging::LOG_LEVEL_WARNING,
                        L"Failed to publish alert dismissal message: %ls", name.c_str());
    }
}

} // namespace Ostrel
