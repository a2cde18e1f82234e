// Windows.UI.Notifications of the Windows Runtime projection: toast notifications, the toast notifier of an
// application id, the notification history, and the dismissed and failed events. The toasts live in the
// machine's notification service (docs/wincompat/notifications.md); the events of a toast reach the
// process that showed it, on a worker thread of that process.
#pragma once

#ifdef _WIN32
#include <winrt/Windows.UI.Notifications.h>
#else

#include "wincompat/winrt/Windows.Data.Xml.Dom.h"
#include "wincompat/winrt/Windows.Foundation.h"
#include "wincompat/winrt/base.h"

#include <memory>
#include <vector>

namespace winrt::Windows::UI::Notifications {

namespace impl {
struct ToastNotificationState;
struct ToastNotifierState;
} // namespace impl

enum class NotificationSetting : std::int32_t {
    Enabled = 0,
    DisabledForApplication = 1,
    DisabledForUser = 2,
    DisabledByGroupPolicy = 3,
    DisabledByManifest = 4,
};

enum class ToastDismissalReason : std::int32_t {
    UserCanceled = 0,
    ApplicationHidden = 1,
    TimedOut = 2,
};

// The arguments of the Dismissed event. The stand-in lets any code make one (Windows does not), so that
// the receivers of the event can be driven directly; an empty value throws E_POINTER from Reason().
class ToastDismissedEventArgs {
public:
    ToastDismissedEventArgs(std::nullptr_t) noexcept {}
    explicit ToastDismissedEventArgs(ToastDismissalReason reason)
        : m_reason(std::make_shared<const ToastDismissalReason>(reason)) {}
    explicit operator bool() const noexcept { return m_reason != nullptr; }
    ToastDismissalReason Reason() const;

private:
    std::shared_ptr<const ToastDismissalReason> m_reason;
};

// The arguments of the Failed event (may be made by any code, like ToastDismissedEventArgs).
class ToastFailedEventArgs {
public:
    ToastFailedEventArgs(std::nullptr_t) noexcept {}
    explicit ToastFailedEventArgs(hresult errorCode) : m_code(std::make_shared<const hresult>(errorCode)) {}
    explicit operator bool() const noexcept { return m_code != nullptr; }
    hresult ErrorCode() const;

private:
    std::shared_ptr<const hresult> m_code;
};

class ToastNotification {
public:
    ToastNotification(std::nullptr_t) noexcept {}
    // A toast made from the document's XML (a copy of the text as it is now).
    explicit ToastNotification(const Data::Xml::Dom::XmlDocument& content);
    explicit operator bool() const noexcept { return m_state != nullptr; }
    friend bool operator==(const ToastNotification& left, const ToastNotification& right) noexcept {
        return left.m_state == right.m_state;
    }

    Data::Xml::Dom::XmlDocument Content() const;

    hstring Tag() const;
    void Tag(const hstring& value) const; // at most 64 characters (E_INVALIDARG)
    hstring Group() const;
    void Group(const hstring& value) const; // at most 64 characters (E_INVALIDARG)
    bool SuppressPopup() const;
    void SuppressPopup(bool value) const;
    Foundation::IReference<Foundation::DateTime> ExpirationTime() const;
    void ExpirationTime(const Foundation::IReference<Foundation::DateTime>& value) const;

    using DismissedHandler = Foundation::TypedEventHandler<ToastNotification, ToastDismissedEventArgs>;
    using FailedHandler = Foundation::TypedEventHandler<ToastNotification, ToastFailedEventArgs>;
    // Registers a handler (an empty handler: E_INVALIDARG); the token is never 0.
    event_token Dismissed(const DismissedHandler& handler) const;
    // Unregisters; an unknown token is ignored. A handler that is running finishes.
    void Dismissed(const event_token& token) const noexcept;
    event_token Failed(const FailedHandler& handler) const;
    void Failed(const event_token& token) const noexcept;

    const std::shared_ptr<impl::ToastNotificationState>& state() const noexcept { return m_state; }
    explicit ToastNotification(std::shared_ptr<impl::ToastNotificationState> state) noexcept
        : m_state(std::move(state)) {}

private:
    std::shared_ptr<impl::ToastNotificationState> m_state;
};

class ToastNotifier {
public:
    ToastNotifier(std::nullptr_t) noexcept {}
    explicit operator bool() const noexcept { return m_state != nullptr; }

    // The user's notification setting of the application id: Enabled unless the DWORD "Enabled" = 0 under
    // HKCU\Software\Microsoft\Windows\CurrentVersion\Notifications\Settings\<id>
    // (DisabledForApplication) or "ToastEnabled" = 0 under
    // HKCU\Software\Microsoft\Windows\CurrentVersion\PushNotifications (DisabledForUser).
    NotificationSetting Setting() const;

    // Shows the toast: the service keeps it until it expires, is dismissed, fails, is clicked or removed.
    // A toast with a non-empty tag replaces a kept toast with the same tag, group and application id (the
    // replaced one gets no event). The toast's events reach this process on its event thread.
    void Show(const ToastNotification& toast) const;

    const std::shared_ptr<impl::ToastNotifierState>& state() const noexcept { return m_state; }
    explicit ToastNotifier(std::shared_ptr<impl::ToastNotifierState> state) noexcept
        : m_state(std::move(state)) {}

private:
    std::shared_ptr<impl::ToastNotifierState> m_state;
};

class ToastNotificationHistory {
public:
    ToastNotificationHistory() noexcept = default;
    // Removes the application's toast with that tag and group; no toast matching is not an error. The
    // removed toast's owner gets no event.
    void Remove(const hstring& tag, const hstring& group, const hstring& applicationId) const;
    // Copies of the toasts the application has in the history (oldest first): XML, tag, group,
    // suppress-popup flag and expiration; they carry no events. (Windows returns a vector view.)
    std::vector<ToastNotification> GetHistory(const hstring& applicationId) const;
};

class ToastNotificationManager {
public:
    ToastNotificationManager() = delete;
    // The notifier of an application id registered under HKCU\Software\Classes\AppUserModelId\<id> with a
    // non-empty "CustomActivator"; else hresult_error 0x80070490 (an empty id: E_INVALIDARG).
    static ToastNotifier CreateToastNotifier(const hstring& applicationId);
    static ToastNotificationHistory History();
};

} // namespace winrt::Windows::UI::Notifications

#endif // _WIN32
