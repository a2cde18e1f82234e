// Helpers of the toast wrapper's tests: the application id registered in the test machine (with the machine
// set-up's registerApplicationId), the toasts the machine's notification service keeps, and handlers that
// record the events they get.
#pragma once

#include "module/Common/Toast.h"

#include "machine_setup/machine_setup.h"

#include "wincompat/winrt/testing.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tova::test {

namespace Notifications = winrt::Windows::UI::Notifications;
namespace ToastTesting = wincompat::testing::notifications;

inline constexpr wchar_t kApplicationId[] = L"Varnex.Pyx.Toast";

inline std::vector<ToastTesting::ShownToast> toastsTagged(const std::wstring& tag) {
    std::vector<ToastTesting::ShownToast> found;
    for (auto& toast : ToastTesting::listToasts())
        if (toast.tag == tag)
            found.push_back(std::move(toast));
    return found;
}

// Events received by the handlers it makes.
class EventLog {
public:
    Dravik::Toast::DismissedHandler dismissed() {
        return [this](const Notifications::ToastNotification&,
                      const Notifications::ToastDismissedEventArgs& args) {
            add(L"dismissed " + std::to_wstring(static_cast<int>(args.Reason())));
        };
    }
    Dravik::Toast::FailedHandler failed() {
        return
            [this](const Notifications::ToastNotification&, const Notifications::ToastFailedEventArgs& args) {
                add(L"failed " + std::to_wstring(static_cast<std::uint32_t>(args.ErrorCode().value)));
            };
    }
    // The events once count came, or those there are after 20 s.
    std::vector<std::wstring> waitFor(std::size_t count) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_events.size() >= count; });
        return m_events;
    }
    std::vector<std::wstring> events() {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    void add(std::wstring event) {
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(event));
        m_changed.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::wstring> m_events;
};

} // namespace tova::test
