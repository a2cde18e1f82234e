// Windows.UI.Notifications: the toast object, its properties and its event registrations.
#include "internal/text.h"
#include "internal/winrt_notifications.h"

#include <atomic>

namespace winrt::Windows::UI::Notifications {
namespace {

constexpr std::size_t kMaxTagLength = 64;

std::atomic<std::int64_t> nextToken{1};

impl::ToastNotificationState& stateOf(const std::shared_ptr<impl::ToastNotificationState>& state) {
    if (!state)
        winrt::impl::throw_null_object();
    return *state;
}

} // namespace

ToastDismissalReason ToastDismissedEventArgs::Reason() const {
    if (!m_reason)
        winrt::impl::throw_null_object();
    return *m_reason;
}

hresult ToastFailedEventArgs::ErrorCode() const {
    if (!m_code)
        winrt::impl::throw_null_object();
    return *m_code;
}

ToastNotification::ToastNotification(const Data::Xml::Dom::XmlDocument& content) {
    if (!content)
        winrt::impl::throw_null_object();
    auto state = std::make_shared<impl::ToastNotificationState>();
    state->xml = wincompat::toUtf8(content.GetXml());
    m_state = std::move(state);
}

Data::Xml::Dom::XmlDocument ToastNotification::Content() const {
    auto& state = stateOf(m_state);
    Data::Xml::Dom::XmlDocument document;
    std::string xml;
    {
        std::lock_guard lock(state.mutex);
        xml = state.xml;
    }
    if (!xml.empty())
        document.LoadXml(wincompat::fromUtf8(xml));
    return document;
}

hstring ToastNotification::Tag() const {
    auto& state = stateOf(m_state);
    std::lock_guard lock(state.mutex);
    return state.tag;
}

void ToastNotification::Tag(const hstring& value) const {
    auto& state = stateOf(m_state);
    if (value.size() > kMaxTagLength)
        throw hresult_error(E_INVALIDARG);
    std::lock_guard lock(state.mutex);
    state.tag = value;
}

hstring ToastNotification::Group() const {
    auto& state = stateOf(m_state);
    std::lock_guard lock(state.mutex);
    return state.group;
}

void ToastNotification::Group(const hstring& value) const {
    auto& state = stateOf(m_state);
    if (value.size() > kMaxTagLength)
        throw hresult_error(E_INVALIDARG);
    std::lock_guard lock(state.mutex);
    state.group = value;
}

bool ToastNotification::SuppressPopup() const {
    auto& state = stateOf(m_state);
    std::lock_guard lock(state.mutex);
    return state.suppressPopup;
}

void ToastNotification::SuppressPopup(bool value) const {
    auto& state = stateOf(m_state);
    std::lock_guard lock(state.mutex);
    state.suppressPopup = value;
}

Foundation::IReference<Foundation::DateTime> ToastNotification::ExpirationTime() const {
    auto& state = stateOf(m_state);
    std::lock_guard lock(state.mutex);
    return state.expiration;
}

void ToastNotification::ExpirationTime(const Foundation::IReference<Foundation::DateTime>& value) const {
    auto& state = stateOf(m_state);
    std::lock_guard lock(state.mutex);
    state.expiration = value;
}

event_token ToastNotification::Dismissed(const DismissedHandler& handler) const {
    auto& state = stateOf(m_state);
    if (!handler)
        throw hresult_error(E_INVALIDARG);
    const std::int64_t token = nextToken++;
    std::lock_guard lock(state.mutex);
    state.dismissed.emplace(token, handler);
    return event_token{token};
}

void ToastNotification::Dismissed(const event_token& token) const noexcept {
    if (!m_state)
        return;
    std::lock_guard lock(m_state->mutex);
    m_state->dismissed.erase(token.value);
}

event_token ToastNotification::Failed(const FailedHandler& handler) const {
    auto& state = stateOf(m_state);
    if (!handler)
        throw hresult_error(E_INVALIDARG);
    const std::int64_t token = nextToken++;
    std::lock_guard lock(state.mutex);
    state.failed.emplace(token, handler);
    return event_token{token};
}

void ToastNotification::Failed(const event_token& token) const noexcept {
    if (!m_state)
        return;
    std::lock_guard lock(m_state->mutex);
    m_state->failed.erase(token.value);
}

namespace impl {

void raiseDismissed(const std::shared_ptr<ToastNotificationState>& toast, ToastDismissalReason reason) {
    std::vector<ToastNotification::DismissedHandler> handlers;
    {
        std::lock_guard lock(toast->mutex);
        for (const auto& [token, handler] : toast->dismissed)
            handlers.push_back(handler);
    }
    const ToastNotification sender(toast);
    const ToastDismissedEventArgs args(reason);
    for (const auto& handler : handlers) {
        try {
            handler(sender, args);
        } catch (...) { // a delegate's error goes back to the platform, which drops it
        }
    }
}

void raiseFailed(const std::shared_ptr<ToastNotificationState>& toast, hresult code) {
    std::vector<ToastNotification::FailedHandler> handlers;
    {
        std::lock_guard lock(toast->mutex);
        for (const auto& [token, handler] : toast->failed)
            handlers.push_back(handler);
    }
    const ToastNotification sender(toast);
    const ToastFailedEventArgs args(code);
    for (const auto& handler : handlers) {
        try {
            handler(sender, args);
        } catch (...) {
        }
    }
}

} // namespace impl

} // namespace winrt::Windows::UI::Notifications
