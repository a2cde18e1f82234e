// Helpers of the notification tests: application ids in the test machine's registry, toasts to show, and
// a record of the events that reach a toast's handlers.
#pragma once

#include "wincompat/windows.h"
#include "wincompat/winrt/Windows.Data.Xml.Dom.h"
#include "wincompat/winrt/Windows.UI.Notifications.h"
#include "wincompat/winrt/testing.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tova::test {

namespace Notifications = winrt::Windows::UI::Notifications;
namespace Dom = winrt::Windows::Data::Xml::Dom;
namespace ToastTesting = wincompat::testing::notifications;

// The service's timers run this many times faster in these tests (set before main).
inline constexpr int kTimeScale = 100;

inline constexpr wchar_t kActivatorClsid[] = L"{6E0C6F1A-94D7-4B0E-A5C2-3B8D1F27E904}";

// Writes HKCU\Software\Classes\AppUserModelId\<id> with "CustomActivator".
void registerApplicationId(const std::wstring& id, const std::wstring& activator = kActivatorClsid);
// Sets a DWORD value under an HKCU key (made when missing).
void setUserDword(const std::wstring& keyPath, const wchar_t* name, DWORD value);

// Deletes an HKCU key with everything below it when it goes: a test that writes keys the other tests of
// the program do not expect removes them however it ends.
class UserKeyRemoval {
public:
    explicit UserKeyRemoval(std::wstring keyPath) : m_keyPath(std::move(keyPath)) {}
    ~UserKeyRemoval() { RegDeleteTreeW(HKEY_CURRENT_USER, m_keyPath.c_str()); }
    UserKeyRemoval(const UserKeyRemoval&) = delete;
    UserKeyRemoval& operator=(const UserKeyRemoval&) = delete;

private:
    std::wstring m_keyPath;
};

Notifications::ToastNotification
makeToast(const std::wstring& xml = L"<toast launch=\"go\"><visual/></toast>");

// The toasts the service keeps with that tag.
std::vector<ToastTesting::ShownToast> toastsTagged(const std::wstring& tag);
// Waits (with a deadline) until the service keeps exactly count toasts with that tag.
bool waitForToasts(const std::wstring& tag, std::size_t count);

// Events received by handlers, with the thread that ran them.
class EventLog {
public:
    struct Entry {
        std::string kind; // "dismissed" or "failed"
        std::int64_t value = 0;
        std::thread::id thread;
    };

    Notifications::ToastNotification::DismissedHandler dismissedHandler();
    Notifications::ToastNotification::FailedHandler failedHandler();

    // Waits until count events came (deadline: 20 s); the events so far.
    std::vector<Entry> waitFor(std::size_t count);
    std::vector<Entry> entries();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Entry> m_entries;
};

// Runs a program with arguments (host path), its standard output and exit code.
struct ProgramResult {
    int exitCode = -1;
    std::string output;
};
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments);

} // namespace tova::test
