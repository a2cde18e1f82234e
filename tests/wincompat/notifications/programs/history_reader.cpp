// Reads the notification history of "Vendor.Product" once and prints what the call gave: "toasts <count>
// <tag>...", or "error 0x<HRESULT> <message>" for a Windows Runtime error. Any other exception leaves wmain,
// as it would leave a program of the system, and ends the process abnormally.
#include "wincompat/testing.h"
#include "wincompat/windows.h"
#include "wincompat/winrt/Windows.UI.Notifications.h"

#include <cstdio>
#include <string>

int wmain(int, wchar_t**) {
    try {
        const auto toasts = winrt::Windows::UI::Notifications::ToastNotificationManager::History().GetHistory(
            L"Vendor.Product");
        std::string line = "toasts " + std::to_string(toasts.size());
        for (const auto& toast : toasts)
            line += " " + wincompat::toUtf8(toast.Tag());
        std::printf("%s\n", line.c_str());
    } catch (const winrt::hresult_error& error) {
        std::printf("error 0x%08X %s\n", static_cast<unsigned>(error.code().value),
                    wincompat::toUtf8(error.message()).c_str());
    }
    return 0;
}
