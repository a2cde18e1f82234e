// The look-up of a shown toast in the notification history.
#include "module/Common/ToastHistory.h"

#include "module/Common/Toast.h"

#include "wincompat/winrt/Windows.UI.Notifications.h"

#include <algorithm>

namespace Dravik {

std::optional<bool> isInHistory(const std::wstring& applicationId, const std::wstring& tag,
                                const std::wstring& group, const std::wstring& xml) {
    bool found = false;
    // Windows gives copies of the kept toasts, not the shown object: a toast is recognised by its tag,
    // group and content.
    const bool read = executeWRTFunction([&] {
        const auto toasts =
            winrt::Windows::UI::Notifications::ToastNotificationManager::History().GetHistory(applicationId);
        found = std::any_of(toasts.begin(), toasts.end(), [&](const auto& toast) {
            return toast.Tag() == tag && toast.Group() == group && toast.Content().GetXml() == xml;
        });
    });
    if (!read)
        return std::nullopt;
    return found;
}

} // namespace Dravik
