// Whether a shown toast is still in the notification history of its application.
#pragma once

#include "wincompat/winrt/Windows.UI.Notifications.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Dravik {

// The kept toasts of an application id, as the notification history gives them (copies, oldest first).
using HistoryReader = std::function<std::vector<winrt::Windows::UI::Notifications::ToastNotification>(
    const std::wstring& applicationId)>;

// True when the history of applicationId holds a toast with that tag, group and document; xml is the shown
// toast's own document as the platform writes it (Content().GetXml()), which is how the history's copies
// give theirs. Empty when the history cannot be read: whatever the read throws is logged and goes no
// further, so a damaged history never ends the notifier's wait. read reads the history (the platform's,
// ToastNotificationManager::History().GetHistory, when empty).
std::optional<bool> isInHistory(const std::wstring& applicationId, const std::wstring& tag,
                                const std::wstring& group, const std::wstring& xml,
                                const HistoryReader& read = {});

} // namespace Dravik
