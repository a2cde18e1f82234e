// The look-up of a shown toast in the notification history.
#include "module/Common/ToastHistory.h"

#include "foundation/Logging/Log.h"
#include "module/Common/Toast.h"

#include <algorithm>
#include <exception>

namespace Dravik {

namespace {

std::vector<winrt::Windows::UI::Notifications::ToastNotification>
platformHistory(const std::wstring& applicationId) {
    std::vector<winrt::Windows::UI::Notifications::ToastNotification> toasts;
    for (const auto& toast :
         winrt::Windows::UI::Notifications::ToastNotificationManager::History().GetHistory(applicationId))
        toasts.push_back(toast);
    return toasts;
}

} // namespace

std::optional<bool> isInHistory(const std::wstring& applicationId, const std::wstring& tag,
                                const std::wstring& group, const std::wstring& xml,
                                const HistoryReader& read) {
    bool found = false;
    // Windows gives copies of the kept toasts, not the shown object: a toast is recognised by its tag,
    // group and content.
    const auto look = [&] {
        const auto toasts = read ? read(applicationId) : platformHistory(applicationId);
        found = std::any_of(toasts.begin(), toasts.end(), [&](const auto& toast) {
            return toast.Tag() == tag && toast.Group() == group && toast.Content().GetXml() == xml;
        });
    };
    try {
        // A Windows Runtime error (a service that does not answer, or whose answer is damaged) is logged
        // as every other one.
        if (!executeWRTFunction(look))
            return std::nullopt;
    } catch (const std::exception& error) {
        // Not an error the platform documents, but the look is only a look: a history that cannot be read
        // proves nothing, and the wait goes on.
        TOVA_LOG_AS(L"ToastHistory", ETWLogging::LOG_LEVEL_ERROR,
                    L"Could not read the notification history: %hs", error.what());
        return std::nullopt;
    }
    return found;
}

} // namespace Dravik
