// Removal of toasts from the notification history, by tag, group and application id.
#include "module/Common/Toast.h"

#include "messaging/settings/SettingsManagerClient.h"
#include "module/status/ModuleException.h"

#include <memory>

namespace Dravik {

namespace {
constexpr std::uint64_t kSettingsTimeoutMs = 5000;
}

bool Toast::removeToast(const std::wstring& tag, const std::wstring& group,
                        const std::wstring& applicationId) {
    return executeWRTFunction([&] {
        winrt::Windows::UI::Notifications::ToastNotificationManager::History().Remove(tag, group,
                                                                                      applicationId);
        TOVA_LOG(ETWLogging::LOG_LEVEL_NORMAL,
                 L"Removed TOVA alert. Tag: %ls, Group: %ls, AppUserModelId: %ls.", tag.c_str(),
                 group.c_str(), applicationId.c_str());
    });
}

bool Toast::removeToast(const std::wstring& tag, const std::wstring& group) {
    std::wstring applicationId;
    bool found = false;
    try {
        auto settings = std::make_shared<Ostrel::SettingsManagerClient>(nullptr);
        found = settings->getProperty(L"AppUserModelId", applicationId, kSettingsTimeoutMs);
    } catch (const Ostrel::ModuleException& error) {
        // The client makes a bus client of its own, which cannot be had once the host's bus is gone.
        TOVA_LOG(ETWLogging::LOG_LEVEL_ERROR, L"Failed to create the settings manager client: %hs",
                 error.what());
    }
    if (!found) {
        TOVA_LOG(ETWLogging::LOG_LEVEL_ERROR, L"Unable to get app user model id from settings manager.");
        return false;
    }
    return removeToast(tag, group, applicationId);
}

} // namespace Dravik
