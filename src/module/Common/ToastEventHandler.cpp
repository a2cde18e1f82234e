// The event handler object, its completion and the notifier's wait on it; the factory.
#include "module/Common/ToastEventHandler.h"

#include "foundation/Logging/Log.h"
#include "module/Common/Toast.h"
#include "module/Common/ToastHistory.h"

#include "messaging/AnalyticsWrapper.h"
#include "messaging/json/JSONParser.h"
#include "messaging/message/MessageBusClient.h"
#include "messaging/settings/SettingsManagerClient.h"

#include <algorithm>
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
        TOVA_LOG_AS(L"ToastEventHandler", ETWLogging::LOG_LEVEL_ERROR,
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

void ToastEventHandler::setShownToast(const std::wstring& applicationId, const std::wstring& xml) {
    m_applicationId = applicationId;
    m_shownXml = xml;
}

std::optional<bool> ToastEventHandler::isInHistory() {
    if (m_applicationId.empty() || m_shownXml.empty())
        return std::nullopt;
    return Dravik::isInHistory(m_applicationId, m_userData.tag, m_userData.group, m_shownXml);
}

bool ToastEventHandler::toastActivated(const std::wstring& arguments) {
    // Every notifier of the machine hears every activation: only the one of this toast's session ends the
    // wait.
    JSONParser parser;
    std::wstring sessionId;
    if (!parser.parse(arguments) || !parser.getString(L"sessionid", sessionId) ||
        sessionId != m_userData.sessionId)
        return false;
    complete();
    return true;
}

void ToastEventHandler::waitForCompletion(std::int32_t expiration, std::chrono::milliseconds limit,
                                          std::chrono::milliseconds checkInterval) {
    if (!m_completionFuture.valid())
        return;
    using Clock = std::chrono::steady_clock;
    // Bounded in every case: a toast whose end is never reported (its activation message lost with the
    // bus, a replacement or removal that raises no event) must not keep the notifier for ever.
    const Clock::time_point deadline = Clock::now() + (expiration == -1 ? kLongWaitLimit : limit);
    const auto interval = std::max(checkInterval, std::chrono::milliseconds(1));
    int checksWithoutToast = 0;
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            return;
        const auto step = std::min<Clock::duration>(interval, deadline - now);
        if (m_completionFuture.wait_for(step) == std::future_status::ready)
            return;
        // An event being handled completes when its handling ends. A toast gone from the history at two
        // checks in a row without one (the first leaves time for an event on its way) ended in a way that
        // raises none.
        if (m_eventCame.load()) {
            checksWithoutToast = 0;
            continue;
        }
        const std::optional<bool> inHistory = isInHistory();
        TOVA_LOG_AS(L"ToastEventHandler", ETWLogging::LOG_LEVEL_NORMAL,
                    L"Looked for the toast of session %ls in the notification history: %ls.",
                    m_sessionId.c_str(),
                    !inHistory   ? L"unknown"
                    : *inHistory ? L"there"
                                 : L"gone");
        if (inHistory != false) {
            checksWithoutToast = 0;
            continue;
        }
        if (++checksWithoutToast >= 2) {
            TOVA_LOG_AS(L"ToastEventHandler", ETWLogging::LOG_LEVEL_WARNING,
                        L"The toast of session %ls is no longer in the notification history. Ending "
                        L"the wait.",
                        m_sessionId.c_str());
            return;
        }
    }
}

std::shared_ptr<ToastEventHandler> ToastEventHandlerFactory::create(
    const std::wstring& payload, ToastUserData userData, std::shared_ptr<SettingsManagerClient> settings,
    std::shared_ptr<AnalyticsWrapper> analytics, std::shared_ptr<MessageBus> bus) {
    return std::make_shared<ToastEventHandler>(payload, std::move(userData), std::move(settings),
                                               std::move(analytics), std::move(bus));
}

} // namespace Ostrel
