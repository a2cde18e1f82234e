// Follows one shown toast to its end. The Windows Runtime calls it when the toast is dismissed (by the
// user, by the application or by timing out) or fails; it then removes the toast from the Action Center,
// sends the matching telemetry event, records a time-out in the settings manager, publishes the request's
// dismissal or time-out messages and completes the promise on which the notifier waits. A failed toast's
// stored request is removed from the settings manager.
#pragma once

#include "module/Common/ToastUserData.h"

#include "wincompat/winrt/Windows.UI.Notifications.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Ostrel {

class AnalyticsWrapper;
class MessageBus;
class SettingsManagerClient;

class ToastEventHandler {
public:
    using ToastNotification = winrt::Windows::UI::Notifications::ToastNotification;
    using ToastDismissedEventArgs = winrt::Windows::UI::Notifications::ToastDismissedEventArgs;
    using ToastFailedEventArgs = winrt::Windows::UI::Notifications::ToastFailedEventArgs;

    // The notifier's wait when the request's expiration is not -1.
    static constexpr std::chrono::milliseconds kWaitLimit{30000};
    // The wait's outer bound when the expiration is -1: the longest life of the toast (300 s) and a minute
    // for its time-out event to be handled.
    static constexpr std::chrono::milliseconds kLongWaitLimit{360000};
    // How often a waiting notifier looks whether its toast is still in the notification history. Each look
    // reads the whole history, so a machine with many waiting notifiers pays for every look of each one.
    static constexpr std::chrono::milliseconds kHistoryCheckInterval{30000};

    // payload is the request text (for telemetry). Each empty collaborator is replaced by a default, in the
    // order settings, analytics, bus; the defaults of the settings client and the bus client make bus
    // clients of their own and throw ModuleException when the bus library cannot be had.
    ToastEventHandler(const std::wstring& payload, ToastUserData userData,
                      std::shared_ptr<SettingsManagerClient> settings,
                      std::shared_ptr<AnalyticsWrapper> analytics, std::shared_ptr<MessageBus> bus);
    ToastEventHandler(const ToastEventHandler&) = delete;
    ToastEventHandler& operator=(const ToastEventHandler&) = delete;
    virtual ~ToastEventHandler();

    void setSessionId(const std::wstring& sessionId);

    // The messages published on a dismissal by the user or the application, and on a time-out, in order.
    void setDismissalActions(ToastActionList actions);
    void setTimeoutActions(ToastActionList actions);
    const ToastActionList& dismissalActions() const { return m_dismissalActions; }
    const ToastActionList& timeoutActions() const { return m_timeoutActions; }

    // The Dismissed event. A Windows Runtime error while the reason is read leaves the call.
    void toastDismissed(const ToastNotification& sender, const ToastDismissedEventArgs& args);
    // The Failed event: removes the stored request and completes.
    void toastFailed(const ToastNotification& sender, const ToastFailedEventArgs& args);

    // The activation message "TovaModule.Toast.Activated" (its data: the toast's launch arguments).
    // Completes only when the arguments name this handler's session ("sessionid"); true when they did.
    bool toastActivated(const std::wstring& arguments);

    // Removes the shown toast by the request's tag and group; false (logged) when that failed.
    bool removeToast();

    // What identifies the shown toast in the notification history: its application id and its document as
    // the platform writes it (Dravik::Toast::contentXml), with tag and group from the request. Set by the
    // shim before the show; while either is empty the history look proves nothing.
    void setShownToast(const std::wstring& applicationId, const std::wstring& xml);

    // Fulfils the completion with 1. Only the first call wakes the waiter; later ones have no effect and
    // give false.
    bool complete();
    // Waits for the completion: at most limit, or kLongWaitLimit when expiration is -1. Every
    // checkInterval it looks whether the toast is still in the notification history; a toast that has left
    // it (clicked, replaced, removed) without an event being handled ends the wait at the next check.
    void waitForCompletion(std::int32_t expiration, std::chrono::milliseconds limit = kWaitLimit,
                           std::chrono::milliseconds checkInterval = kHistoryCheckInterval);

protected:
    // The removal from the notification history by tag and group of the application id stored in the
    // settings manager.
    virtual bool removeFromHistory(const std::wstring& tag, const std::wstring& group);
    // Whether the shown toast is still in the notification history; empty when that cannot be known (not
    // shown, or the history cannot be read).
    virtual std::optional<bool> isInHistory();

private:
    void publishActions(const ToastActionList& actions);
    void handleDismissal(const ToastDismissedEventArgs& args);
    void reportDismissal(const std::wstring& eventName, const std::wstring& action,
                         const std::wstring& trigger);

    ToastUserData m_userData;
    std::wstring m_payload;
    std::shared_ptr<SettingsManagerClient> m_settingsManager;
    std::shared_ptr<AnalyticsWrapper> m_track;
    std::shared_ptr<MessageBus> m_messageBus;
    std::promise<std::int32_t> m_completion;
    std::future<std::int32_t> m_completionFuture;
    std::mutex m_completionLock;
    bool m_completed = false;
    // Set when a dismissed or failed event starts being handled: the handling completes when it ends.
    std::atomic<bool> m_eventCame{false};
    std::wstring m_applicationId;
    std::wstring m_shownXml;
    std::wstring m_sessionId;
    ToastActionList m_dismissalActions;
    ToastActionList m_timeoutActions;
};

// Makes the event handlers.
class ToastEventHandlerFactory {
public:
    virtual ~ToastEventHandlerFactory() = default;

    virtual std::shared_ptr<ToastEventHandler> create(const std::wstring& payload, ToastUserData userData,
                                                      std::shared_ptr<SettingsManagerClient> settings,
                                                      std::shared_ptr<AnalyticsWrapper> analytics,
                                                      std::shared_ptr<MessageBus> bus);
};

} // namespace Ostrel
