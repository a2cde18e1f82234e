// The shim object and the show of one toast: notifier, compliance, the toast and its events.
#include "module/Common/ToastManagerShim.h"

#include "foundation/Logging/Log.h"
#include "module/Common/ImageLoader.h"
#include "module/Common/ToastEventHandler.h"

#include "foundation/platform/Util.h"
#include "messaging/settings/SettingsManagerClient.h"

#include <exception>
#include <utility>

namespace Ostrel {

namespace {

constexpr std::uint64_t kSettingsTimeoutMs = 5000;
const std::wstring kViewerType = L"windows-action-center";

// Seconds until the toast expires: 300 for a request that waits without limit (or has no expiration),
// 25 otherwise, so that the toast ends inside the notifier's 30-second wait.
constexpr std::int32_t kLongExpirationSeconds = 300;
constexpr std::int32_t kShortExpirationSeconds = 25;

// Runs one event of the toast on the Windows Runtime's thread. Nothing may leave a delegate: a Windows
// Runtime error (for example while the dismissal reason is read) is logged by executeWRTFunction, any
// other exception here.
template <typename Call>
void containEvent(Call&& call) {
    try {
        (void)Dravik::executeWRTFunction(std::forward<Call>(call));
    } catch (const std::exception& error) {
        TOVA_LOG_AS(L"ToastManagerShim", ETWLogging::LOG_LEVEL_ERROR, L"Toast event handling failed: %hs",
                    error.what());
    } catch (...) {
        TOVA_LOG_AS(L"ToastManagerShim", ETWLogging::LOG_LEVEL_ERROR, L"Toast event handling failed.");
    }
}

} // namespace

ToastManagerShim::ToastManagerShim(std::shared_ptr<Util> util,
                                   std::shared_ptr<SettingsManagerClient> settings,
                                   std::shared_ptr<Dravik::ImageLoader> imageLoader,
                                   std::shared_ptr<Dravik::Toast> toast, SteadyNow now)
    : m_settingsManager(std::move(settings)), m_util(std::move(util)), m_imageLoader(std::move(imageLoader)),
      m_toast(std::move(toast)), m_now(std::move(now)) {
    if (!m_util)
        m_util = std::make_shared<Util>();
    if (!m_settingsManager)
        m_settingsManager = std::make_shared<SettingsManagerClient>(nullptr);
    if (!m_imageLoader)
        m_imageLoader = std::make_shared<Dravik::ImageLoader>();
    if (!m_toast)
        m_toast = std::make_shared<Dravik::Toast>();
}

ToastManagerShim::~ToastManagerShim() {
    // The toast first: it unregisters the delegates from the shown notification.
    m_toast.reset();
    m_notifier = nullptr;
    m_dismissedHandler = nullptr;
    m_failedHandler = nullptr;
    m_imageLoader.reset();
    m_util.reset();
    m_settingsManager.reset();
}

bool ToastManagerShim::displayToast(ToastUserData& userData, std::shared_ptr<ToastEventHandler> handler) {
    TOVA_LOG_AS(L"ToastManagerShim", ETWLogging::LOG_LEVEL_NORMAL, L"ToastManagerShim:displayToast Entering");
    if (!createNotifierWithAppId(m_notifier)) {
        TOVA_LOG_AS(L"ToastManagerShim", ETWLogging::LOG_LEVEL_ERROR, L"Failed to get create notifier");
        return false;
    }
    if (!isToastCompliant(m_notifier, userData))
        return false;
    if (!createToast(userData, std::move(handler))) {
        TOVA_LOG_AS(L"ToastManagerShim", ETWLogging::LOG_LEVEL_ERROR, L"Failed to create toast");
        return false;
    }
    if (!m_toast->show(m_notifier)) {
        TOVA_LOG_AS(L"ToastManagerShim", ETWLogging::LOG_LEVEL_ERROR, L"Failed to show toast");
        return false;
    }
    TOVA_LOG_AS(L"ToastManagerShim", ETWLogging::LOG_LEVEL_NORMAL, L"ToastManagerShim:displayToast Exiting");
    return true;
}

bool ToastManagerShim::createNotifierWithAppId(ToastNotifier& notifier) {
    TOVA_LOG_AS(L"ToastManagerShim", ETWLogging::LOG_LEVEL_NORMAL,
                L"ToastManagerShim:createNotifier Entering");
    if (!m_settingsManager) {
        TOVA_LOG_AS(L"ToastManagerShim", ETWLogging::LOG_LEVEL_ERROR,
                    L"ToastManagerShim::createNotifier: settingsmanager not set.");
        return false;
    }
    const std::wstring key = L"AppUserModelId";
    std::wstring applicationId;
    if (!m_settingsManager->getProperty(key, applicationId, kSettingsTimeoutMs)) {
        TOVA_LOG_AS(
            L"ToastManagerShim", ETWLogging::LOG_LEVEL_ERROR,
            L"ToastManagerShim::createNotifier: unable to get property from settings manager for key %ls.",
            key.c_str());
        return false;
    }
    if (!m_toast->createToastNotifier(notifier, applicationId))
        return false;
    m_applicationId = applicationId;
    TOVA_LOG_AS(L"ToastManagerShim", ETWLogging::LOG_LEVEL_NORMAL,
                L"ToastManagerShim:createNotifierWithAppId Exiting.");
    return true;
}

bool ToastManagerShim::isToastCompliant(const ToastNotifier& notifier, const ToastUserData& userData) {
    TOVA_LOG_AS(L"ToastManagerShim", ETWLogging::LOG_LEVEL_NORMAL,
                L"ToastManagerShim:isToastCompliant Entering");
    // A disabled setting does not stop the toast: it still goes to the Action Center's history.
    if (!m_toast->isNotificationEnabled(notifier))
        TOVA_LOG_AS(L"ToastManagerShim", ETWLogging::LOG_LEVEL_ERROR,
                    L"ToastManagerShim::isToastCompliant: notification setting not enabled.");
    if (userData.viewerType != kViewerType) {
        TOVA_LOG_AS(L"ToastManagerShim", ETWLogging::LOG_LEVEL_ERROR,
                    L"ToastManagerShim::isToastCompliant: viewertype doesn't matches to %ls.",
                    kViewerType.c_str());
        return false;
    }
    TOVA_LOG_AS(L"ToastManagerShim", ETWLogging::LOG_LEVEL_NORMAL,
                L"ToastManagerShim:isToastCompliant Exiting");
    return true;
}

bool ToastManagerShim::createToast(ToastUserData& userData, std::shared_ptr<ToastEventHandler> handler) {
    // The toast is built from the rewritten XML whether or not every image could be downloaded.
    (void)m_imageLoader->getXMLWithLocalImg(userData.xml);
    if (!m_toast->loadXML(userData.xml))
        return false;
    if (!m_toast->setSuppressPopup(userData.suppressed))
        TOVA_LOG_AS(L"ToastManagerShim", ETWLogging::LOG_LEVEL_WARNING, L"Failed to set suppression.");
    if (!m_toast->setGroup(userData.group))
        TOVA_LOG_AS(L"ToastManagerShim", ETWLogging::LOG_LEVEL_WARNING, L"Failed to set the toast group");
    if (!m_toast->setTag(userData.tag))
        TOVA_LOG_AS(L"ToastManagerShim", ETWLogging::LOG_LEVEL_WARNING, L"Failed to set the toast tag");
    (void)m_toast->setExpirationTime(userData.expiration < 0 ? kLongExpirationSeconds
                                                             : kShortExpirationSeconds);

    handler->setSessionId(userData.sessionId);
    // The history gives its toasts back as the platform writes their documents, so the shown toast is
    // recognised by its own document, never by the request's text.
    handler->setShownToast(m_applicationId, m_toast->contentXml());

    const std::pair<std::wstring, std::wstring> dismissedMessage{
        L"AlertManager.Alert." + userData.alertId + L".Dismissed." + userData.instanceId, L""};
    if (!userData.dismissalActions.empty()) {
        ToastActionList actions = userData.dismissalActions;
        actions.push_back(dismissedMessage);
        handler->setDismissalActions(std::move(actions));
    }
    if (!userData.timeoutActions.empty()) {
        ToastActionList actions = userData.timeoutActions;
        actions.push_back(dismissedMessage);
        handler->setTimeoutActions(std::move(actions));
    }

    // The delegates are made once and kept: the notifier shows one toast per process.
    if (!m_dismissedHandler)
        m_dismissedHandler = Dravik::Toast::DismissedHandler(
            [handler](const Dravik::Toast::ToastNotification& sender,
                      const winrt::Windows::UI::Notifications::ToastDismissedEventArgs& args) {
                containEvent([&] { handler->toastDismissed(sender, args); });
            });
    if (!m_failedHandler)
        m_failedHandler = Dravik::Toast::FailedHandler(
            [handler](const Dravik::Toast::ToastNotification& sender,
                      const winrt::Windows::UI::Notifications::ToastFailedEventArgs& args) {
                containEvent([&] { handler->toastFailed(sender, args); });
            });

    if (!m_toast->setToastDismissalHandler(m_dismissedHandler)) {
        TOVA_LOG_AS(L"ToastManagerShim", ETWLogging::LOG_LEVEL_ERROR,
                    L"Failed to set toast dismissal handler");
        return false;
    }
    if (!m_toast->setToastFailureHandler(m_failedHandler)) {
        TOVA_LOG_AS(L"ToastManagerShim", ETWLogging::LOG_LEVEL_ERROR, L"Failed to set toast failure handler");
        return false;
    }
    return true;
}

} // namespace Ostrel
