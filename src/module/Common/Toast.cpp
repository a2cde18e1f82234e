// The toast object: the notification made from XML, its properties and handler registrations, showing.
#include "module/Common/Toast.h"

#include "wincompat/sysinfo.h"

namespace Dravik {

namespace Notifications = winrt::Windows::UI::Notifications;
namespace Foundation = winrt::Windows::Foundation;
namespace Dom = winrt::Windows::Data::Xml::Dom;

namespace {
constexpr std::int64_t kTicksPerSecond = 10'000'000;
}

Toast::Toast() = default;

Toast::~Toast() {
    if (!m_notification)
        return;
    if (m_dismissedToken != 0)
        m_notification.Dismissed(winrt::event_token{m_dismissedToken});
    if (m_failedToken != 0)
        m_notification.Failed(winrt::event_token{m_failedToken});
    m_notification = nullptr;
}

bool Toast::createToastNotifier(ToastNotifier& notifier, const std::wstring& applicationId) {
    return executeWRTFunction(
        [&] { notifier = Notifications::ToastNotificationManager::CreateToastNotifier(applicationId); });
}

bool Toast::isNotificationEnabled(const ToastNotifier& notifier) {
    return executeWRTFunction(
        [&] { return notifier.Setting() == Notifications::NotificationSetting::Enabled; });
}

bool Toast::loadXML(const std::wstring& xml) {
    return executeWRTFunction([&] {
        if (xml.empty()) {
            TOVA_LOG(ETWLogging::LOG_LEVEL_ERROR, L"XML string is empty. Failed to create toast.");
            return false;
        }
        Dom::XmlDocument document;
        document.LoadXml(xml);
        m_notification = Notifications::ToastNotification(document);
        return true;
    });
}

bool Toast::setSuppressPopup(bool suppress) {
    return executeWRTFunction([&] { m_notification.SuppressPopup(suppress); });
}

bool Toast::setGroup(const std::wstring& group) {
    return executeWRTFunction([&] {
        if (group.empty())
            return false;
        m_notification.Group(group);
        return true;
    });
}

bool Toast::setTag(const std::wstring& tag) {
    return executeWRTFunction([&] {
        if (tag.empty())
            return false;
        m_notification.Tag(tag);
        return true;
    });
}

bool Toast::setExpirationTime(std::int32_t seconds) {
    return executeWRTFunction([&] {
        FILETIME now{};
        GetSystemTimePreciseAsFileTime(&now);
        const Foundation::DateTime expiration =
            winrt::clock::from_file_time(now) +
            Foundation::TimeSpan{static_cast<std::int64_t>(seconds) * kTicksPerSecond};
        m_notification.ExpirationTime(Foundation::PropertyValue::CreateDateTime(expiration)
                                          .as<Foundation::IReference<Foundation::DateTime>>());
    });
}

bool Toast::setToastDismissalHandler(const DismissedHandler& handler) {
    return executeWRTFunction([&] {
        m_dismissedToken = m_notification.Dismissed(handler).value;
        if (m_dismissedToken == 0) {
            TOVA_LOG(ETWLogging::LOG_LEVEL_ERROR, L"Failed to set toast dismissal handler");
            return false;
        }
        return true;
    });
}

bool Toast::setToastFailureHandler(const FailedHandler& handler) {
    return executeWRTFunction([&] {
        m_failedToken = m_notification.Failed(handler).value;
        if (m_failedToken == 0) {
            TOVA_LOG(ETWLogging::LOG_LEVEL_ERROR, L"Failed to set toast failure handler");
            return false;
        }
        return true;
    });
}

bool Toast::show(const ToastNotifier& notifier) {
    return executeWRTFunction([&] { notifier.Show(m_notification); });
}

std::wstring Toast::contentXml() {
    std::wstring xml;
    if (!executeWRTFunction([&] { xml = m_notification.Content().GetXml(); }))
        xml.clear();
    return xml;
}

} // namespace Dravik
