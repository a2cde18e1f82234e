// Windows.UI.Notifications: the toast notifier of a registered application id, showing a toast through the
// machine's notification service, and the notification history.
#include "internal/registry_text.h"
#include "internal/text.h"
#include "internal/winrt_notifications.h"

#include "wincompat/winreg.h"

#include <string>

#include <unistd.h>

namespace winrt::Windows::UI::Notifications {
namespace {

using namespace wincompat::notifications;

// These are per-user registry paths; the application id key and the settings key are used as
// prefixes, with the application id appended.
const std::wstring kApplicationIdKey = L"Software\\Classes\\AppUserModelId\\";
const std::wstring kSettingsKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Notifications\\Settings\\";
const std::wstring kPushNotificationsKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\PushNotifications";

std::optional<std::wstring> readString(const std::wstring& keyPath, const wchar_t* name) {
    return wincompat::readRegistryText(HKEY_CURRENT_USER, keyPath, name, false);
}

// Gives nullopt when the key cannot be opened, the query fails or the value is not REG_DWORD; the
// four-byte buffer makes a longer value fail the query.
std::optional<DWORD> readDword(const std::wstring& keyPath, const wchar_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    const LSTATUS status =
        RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_DWORD)
        return std::nullopt;
    return value;
}

std::string narrow(const std::wstring& text) {
    return wincompat::toUtf8(text);
}

} // namespace

// A missing value counts as enabled, since a nullopt never equals DWORD{0}; the application's own
// switch is checked first, so with both at 0 the result is DisabledForApplication.
NotificationSetting ToastNotifier::Setting() const {
    if (!m_state)
        winrt::impl::throw_null_object();
    if (readDword(kSettingsKey + m_state->applicationId, L"Enabled") == DWORD{0})
        return NotificationSetting::DisabledForApplication;
    if (readDword(kPushNotificationsKey, L"ToastEnabled") == DWORD{0})
        return NotificationSetting::DisabledForUser;
    return NotificationSetting::Enabled;
}

// The toast's fields are copied under its mutex, then the owner channel is made ready before the
// route is added, so a failure there leaves no route behind; the route holds the toast weakly so
// the event thread can raise its dismissed or failed event, and a failed request drops the route
// again.
void ToastNotifier::Show(const ToastNotification& toast) const {
    if (!m_state || !toast)
        winrt::impl::throw_null_object();
    const auto& state = toast.state();
    ToastRecord record;
    {
        std::lock_guard lock(state->mutex);
        record.xml = state->xml;
        record.tag = state->tag;
        record.group = state->group;
        record.suppressPopup = state->suppressPopup;
        if (state->expiration)
            record.expiration = state->expiration.Value().time_since_epoch().count();
    }
    record.applicationId = m_state->applicationId;
    record.owner = ownerChannel();
    record.ownerPid = static_cast<std::uint32_t>(getpid());
    record.ownerKey = routeEvents(state);
    Frames frames{"show"};
    appendRecord(frames, record);
    try {
        request(frames);
    } catch (...) {
        dropRoute(record.ownerKey);
        throw;
    }
}

void ToastNotificationHistory::Remove(const hstring& tag, const hstring& group,
                                      const hstring& applicationId) const {
    // The service erases every toast whose tag, group and application id all match; the count it
    // answers is not used.
    request({"remove", narrow(tag), narrow(group), narrow(applicationId)});
}

// The service lists the toasts of every application, so only exact application id matches are
// kept; each gets a fresh state with no event route.
std::vector<ToastNotification> ToastNotificationHistory::GetHistory(const hstring& applicationId) const {
    std::vector<ToastNotification> toasts;
    for (ToastRecord& record : replyRecords(request({"list"}))) {
        if (record.applicationId != applicationId)
            continue;
        auto state = std::make_shared<impl::ToastNotificationState>();
        state->xml = std::move(record.xml);
        state->tag = record.tag;
        state->group = record.group;
        state->suppressPopup = record.suppressPopup;
        if (record.expiration)
            state->expiration = Foundation::IReference<Foundation::DateTime>(
                Foundation::DateTime(Foundation::TimeSpan(*record.expiration)));
        toasts.emplace_back(std::move(state));
    }
    return toasts;
}

// An application id needs a non-empty CustomActivator value under its registry key; an empty id
// fails with E_INVALIDARG before the registry is read.
ToastNotifier ToastNotificationManager::CreateToastNotifier(const hstring& applicationId) {
    if (applicationId.empty())
        throw hresult_error(E_INVALIDARG);
    const auto activator = customActivator(applicationId);
    if (!activator)
        throw hresult_error(kElementNotFound, L"Element not found.");
    auto state = std::make_shared<impl::ToastNotifierState>();
    state->applicationId = applicationId;
    return ToastNotifier(std::move(state));
}

ToastNotificationHistory ToastNotificationManager::History() {
    return ToastNotificationHistory();
}

} // namespace winrt::Windows::UI::Notifications

// An empty value is treated the same as a missing one.
std::optional<std::wstring> wincompat::notifications::customActivator(const std::wstring& applicationId) {
    auto activator = winrt::Windows::UI::Notifications::readString(
        winrt::Windows::UI::Notifications::kApplicationIdKey + applicationId, L"CustomActivator");
    if (!activator || activator->empty())
        return std::nullopt;
    return activator;
}
