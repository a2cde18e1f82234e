// Shows one toast with the tag given as its argument under "Vendor.Product" and prints the first event of
// that toast ("dismissed <reason>" or "failed <code>"), then ends; "none" after 30 seconds without one.
#include "wincompat/windows.h"
#include "wincompat/winrt/Windows.Data.Xml.Dom.h"
#include "wincompat/winrt/Windows.UI.Notifications.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

namespace Notifications = winrt::Windows::UI::Notifications;

int wmain(int argc, wchar_t** argv) {
    if (argc != 2)
        return 2;
    std::mutex mutex;
    std::condition_variable changed;
    std::string event;
    auto record = [&](std::string text) {
        std::lock_guard lock(mutex);
        if (event.empty())
            event = std::move(text);
        changed.notify_all();
    };
    try {
        winrt::Windows::Data::Xml::Dom::XmlDocument document;
        document.LoadXml(L"<toast launch=\"owner\"><visual/></toast>");
        Notifications::ToastNotification toast(document);
        toast.Tag(argv[1]);
        toast.Dismissed([&](const auto&, const Notifications::ToastDismissedEventArgs& args) {
            record("dismissed " + std::to_string(static_cast<int>(args.Reason())));
        });
        toast.Failed([&](const auto&, const Notifications::ToastFailedEventArgs& args) {
            record("failed " + std::to_string(static_cast<std::uint32_t>(args.ErrorCode().value)));
        });
        Notifications::ToastNotificationManager::CreateToastNotifier(L"Vendor.Product").Show(toast);
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return !event.empty(); });
        std::printf("%s\n", event.empty() ? "none" : event.c_str());
        std::fflush(stdout);
        return 0;
    } catch (const winrt::hresult_error& error) {
        std::printf("error %08X\n", static_cast<unsigned>(error.code().value));
        return 1;
    }
}
