// One Windows toast notification: built from XML, given its properties and its dismissed and failed
// handlers, shown through a toast notifier; and the removal of toasts from the notification history.
// Every Windows Runtime call runs inside executeWRTFunction, so no Windows Runtime error leaves the class:
// it becomes a logged false result. The caller's thread has initialised the Windows Runtime.
#pragma once

#include "foundation/Logging/Log.h"

#include "wincompat/windows.h"
#include "wincompat/winrt/Windows.Data.Xml.Dom.h"
#include "wincompat/winrt/Windows.Foundation.h"
#include "wincompat/winrt/Windows.UI.Notifications.h"

#include <cstdint>
#include <new>
#include <string>
#include <type_traits>

namespace Dravik {

class Toast {
public:
    using ToastNotifier = winrt::Windows::UI::Notifications::ToastNotifier;
    using ToastNotification = winrt::Windows::UI::Notifications::ToastNotification;
    using DismissedHandler = winrt::Windows::Foundation::TypedEventHandler<
        winrt::Windows::UI::Notifications::ToastNotification,
        winrt::Windows::UI::Notifications::ToastDismissedEventArgs>;
    using FailedHandler = winrt::Windows::Foundation::TypedEventHandler<
        winrt::Windows::UI::Notifications::ToastNotification,
        winrt::Windows::UI::Notifications::ToastFailedEventArgs>;

    Toast();
    Toast(const Toast&) = delete;
    Toast& operator=(const Toast&) = delete;
    // Unregisters the handlers from the notification, then releases it.
    virtual ~Toast();

private:
    // Two slots kept for the layout of the interface; they have no behaviour and nothing calls them.
    virtual void reservedSlot1() {}
    virtual void reservedSlot2() {}

public:
    // The notifier of applicationId replaces notifier.
    virtual bool createToastNotifier(ToastNotifier& notifier, const std::wstring& applicationId);
    // True only when the notifier's setting is Enabled.
    virtual bool isNotificationEnabled(const ToastNotifier& notifier);
    // Makes the notification from the XML text; an empty text is refused without a notification.
    virtual bool loadXML(const std::wstring& xml);
    virtual bool setSuppressPopup(bool suppress);
    // An empty group or tag sets nothing and gives false.
    virtual bool setGroup(const std::wstring& group);
    virtual bool setTag(const std::wstring& tag);
    // The toast expires seconds after this call.
    virtual bool setExpirationTime(std::int32_t seconds);
    virtual bool setToastDismissalHandler(const DismissedHandler& handler);
    virtual bool setToastFailureHandler(const FailedHandler& handler);
    virtual bool show(const ToastNotifier& notifier);
    // The notification's document as the platform writes it (Content().GetXml()), which is how the
    // notification history gives it back: not the text it was loaded from. Empty when there is no
    // notification or its content cannot be read (logged).
    virtual std::wstring contentXml();

    // Removes the toast with tag and group of applicationId from the notification history.
    static bool removeToast(const std::wstring& tag, const std::wstring& group,
                            const std::wstring& applicationId);
    // The same for the application id stored in the settings manager as "AppUserModelId".
    static bool removeToast(const std::wstring& tag, const std::wstring& group);

private:
    ToastNotification m_notification{nullptr};
    std::int64_t m_dismissedToken = 0;
    std::int64_t m_failedToken = 0;
};

// Runs call once. A Windows Runtime error (hresult_error) or an allocation failure is logged and gives
// false; otherwise the call's own bool result, or true for a call that yields nothing. Other exceptions
// pass.
template <typename Call>
bool executeWRTFunction(Call&& call) {
    try {
        if constexpr (std::is_same_v<std::invoke_result_t<Call&>, bool>) {
            return call();
        } else {
            call();
            return true;
        }
    } catch (const winrt::hresult_error& error) {
        const winrt::hstring message = error.message();
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_ERROR, L"Toast", L"Dravik::executeWRTFunction",
                    L"Exception occurred executing wrt function: ErrorCode %ul, Description: %ls",
                    static_cast<std::uint32_t>(error.code().value), message.c_str());
        return false;
    } catch (const std::bad_alloc&) {
        TOVA_LOG_AT(ETWLogging::LOG_LEVEL_ERROR, L"Toast", L"Dravik::executeWRTFunction",
                    L"Bad alloc exception");
        return false;
    }
}

} // namespace Dravik
