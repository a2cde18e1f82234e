#include "notifications_support.h"

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

namespace tova::test {
namespace {
[[maybe_unused]] const bool scaled =
    (setenv("WINCOMPAT_TOAST_TIME_SCALE", std::to_string(kTimeScale).c_str(), 1), true);
constexpr auto kDeadline = std::chrono::seconds(20);
} // namespace

void registerApplicationId(const std::wstring& id, const std::wstring& activator) {
    const std::wstring path = L"Software\\Classes\\AppUserModelId\\" + id;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("cannot register the application id");
    RegSetValueExW(key, L"CustomActivator", 0, REG_SZ, reinterpret_cast<const BYTE*>(activator.c_str()),
                   static_cast<DWORD>((activator.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

void setUserDword(const std::wstring& keyPath, const wchar_t* name, DWORD value) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("cannot make the key");
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

Notifications::ToastNotification makeToast(const std::wstring& xml) {
    Dom::XmlDocument document;
    document.LoadXml(xml);
    return Notifications::ToastNotification(document);
}

std::vector<ToastTesting::ShownToast> toastsTagged(const std::wstring& tag) {
    std::vector<ToastTesting::ShownToast> found;
    for (auto& toast : ToastTesting::listToasts())
        if (toast.tag == tag)
            found.push_back(std::move(toast));
    return found;
}

bool waitForToasts(const std::wstring& tag, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
        if (toastsTagged(tag).size() == count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

Notifications::ToastNotification::DismissedHandler EventLog::dismissedHandler() {
    return
        [this](const Notifications::ToastNotification&, const Notifications::ToastDismissedEventArgs& args) {
            std::lock_guard lock(m_mutex);
            m_entries.push_back(
                {"dismissed", static_cast<std::int64_t>(args.Reason()), std::this_thread::get_id()});
            m_changed.notify_all();
        };
}

Notifications::ToastNotification::FailedHandler EventLog::failedHandler() {
    return [this](const Notifications::ToastNotification&, const Notifications::ToastFailedEventArgs& args) {
        std::lock_guard lock(m_mutex);
        m_entries.push_back(
            {"failed", static_cast<std::int64_t>(args.ErrorCode().value), std::this_thread::get_id()});
        m_changed.notify_all();
    };
}

std::vector<EventLog::Entry> EventLog::waitFor(std::size_t count) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, kDeadline, [&] { return m_entries.size() >= count; });
    return m_entries;
}

std::vector<EventLog::Entry> EventLog::entries() {
    std::lock_guard lock(m_mutex);
    return m_entries;
}

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments) {
    std::string command = "'" + program + "'";
    for (const std::string& argument : arguments)
        command += " '" + argument + "'";
    command += " 2>&1";
    ProgramResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        result.output += buffer;
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace tova::test
