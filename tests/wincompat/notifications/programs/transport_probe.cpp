// Reports whether this process maps ZeroMQ, the transport of calls between processes: at start, after an
// event provider was registered, and after a call to the notification service. Prints one line:
// "start=<0|1> provider=<0|1> call=<0|1> result=<ok or the call's HRESULT in hex>".
#include "wincompat/windows.h"
#include "wincompat/winrt/Windows.UI.Notifications.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

bool transportMapped() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("libzmq") != std::string::npos)
            return true;
    return false;
}

constexpr GUID kControlGuid = {0x5a1c3e27, 0x7b2d, 0x4f61, {0x9e, 0x3a, 0x41, 0x0c, 0x6d, 0x22, 0x8b, 0x17}};
GUID eventClass = {0x6b2d4f38, 0x8c3e, 0x4a72, {0xaf, 0x4b, 0x52, 0x1d, 0x7e, 0x33, 0x9c, 0x28}};

ULONG WINAPI control(WMIDPREQUESTCODE, PVOID, ULONG*, PVOID) {
    return 0;
}

} // namespace

int wmain(int, wchar_t**) {
    const bool atStart = transportMapped();
    TRACE_GUID_REGISTRATION entry{&eventClass, nullptr};
    TRACEHANDLE provider = 0;
    if (RegisterTraceGuidsW(control, nullptr, &kControlGuid, 1, &entry, nullptr, nullptr, &provider) != 0)
        return 3;
    const bool afterProvider = transportMapped();
    std::string result = "ok";
    try {
        (void)winrt::Windows::UI::Notifications::ToastNotificationManager::History().GetHistory(
            L"Vendor.Product");
    } catch (const winrt::hresult_error& error) {
        char code[16];
        std::snprintf(code, sizeof code, "%08x", static_cast<unsigned>(error.code().value));
        result = code;
    }
    std::printf("start=%d provider=%d call=%d result=%s\n", atStart ? 1 : 0, afterProvider ? 1 : 0,
                transportMapped() ? 1 : 0, result.c_str());
    UnregisterTraceGuids(provider);
    return 0;
}
