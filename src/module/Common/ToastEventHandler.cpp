// The event handler object, its completion and the notifier's wait on it; the factory.
#include "module/Common/ToastEventHandler.h"

#include "module/Common/Toast.h"
#include "module/Common/ToastEventHandlerLog.h"

#include "messaging/AnalyticsWrapper.h"
#include "messaging/message/MessageBusClient.h"
#include "messaging/settings/SettingsManagerClient.h"

#include <utility>

namespace Ostrel {

ToastEventHandler::ToastEventHandler(const std::wstring& payload, ToastUserData userData,
                                     std::shared_ptr<SettingsManagerClient> settings,
                                     std::shared_ptr<AnalyticsWrapper> analytics,
                                     std::shared_ptr<MessageBus> bus)
    : m_userData(std::move(userData)), m_payload(payload), m_settingsManager(std::move(settings)),
      m_track(std::move(analytics)), m_messageBus(std::move(bus)),
      m_completionFuture(m_completion.get_future()) {
    if (!m_settingsManager)
        m_settingsManager = std::make_shared<SettingsManagerClient>(nullptr);
    if (!m_track)
        m_track = std::make_shared<AnalyticsWrapper>();
    if (!m_messageBus)
        m_messageBus = std::make_shared<MessageBusClient>();
}

ToastEventHandler::~ToastEventHandler() = default;

void ToastEventHandler::setSessionId(const std::wstring& sessionId) {
    m_sessionId = sessionId;
}

void ToastEventHandler::setDismissalActions(ToastActionList actions) {
    m_dismissalActions = std::move(actions);
}

void ToastEventHandler::setTimeoutActions(ToastActionList actions) {
    m_timeoutActions = std::move(actions);
}

bool ToastEventHandler::removeToast() {
    const bool removed = removeFromHistory(m_userData.tag, m_userData.group);
    if (!removed)
        EVENT_HANDLER_LOG(ETWLogging::LOG_LEVEL_ERROR,
                          L"Failed to remove toast from action center after it was dismissed.");
    return removed;
}

bool ToastEventHandler::removeFromHistory(const std::wstring& tag, const std::wstring& group) {
    return Dravik::Toast::removeToast(tag, group);
}

bool ToastEventHandler::complete() {
    // The dismissed and failed events and the activation message race for the completion: the first one
    // wakes the waiter, the others must not raise anything into the platform or the bus.
    std::lock_guard<std::mutex> lock(m_completionLock);
    if (m_completed)
        return false;
    m_completed = true;
    m_completion.set_value(1);
    return true;
}

void ToastEventHandler::waitForCompletion(std::int32_t expiration, std::chrono::milliseconds limit) {
    if (!m_completionFuture.valid())
        return;
    if (expiration == -1)
        m_completionFuture.wait();
    else
        (void)m_completionFuture.wait_for(limit);
}

std::shared_ptr<ToastEventHandler> ToastEventHandlerFactory::create(
    const std::wstring& payload, ToastUserData userData, std::shared_ptr<SettingsManagerClient> settings,
    std::shared_ptr<AnalyticsWrapper> analytics, std::shared_ptr<MessageBus> bus) {
    return std::make_shared<ToastEventHandler>(payload, std::move(userData), std::move(settings),
                                               std::move(analytics), std::move(bus));
}

} // namespace Ostrel
