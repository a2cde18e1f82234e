// CoCreateInstance for local servers: a running instance that announces the class makes the object, or
// the program of LocalServer32 is started with " -Embedding" and waited for until it announces the class.
#include "internal/com_server.h"

#include "wincompat/errors.h"
#include "wincompat/notificationactivationcallback.h"
#include "wincompat/process.h"
#include "wincompat/sysinfo.h"
#include "wincompat/winreg.h"

#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

namespace wincompat::com {
namespace {

// How long a started server has to register and resume its class.
constexpr std::chrono::seconds kServerStartLimit{30};
constexpr std::chrono::milliseconds kStartPoll{20};

bool sameGuid(REFGUID a, REFGUID b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

// The default value of the class's LocalServer32 key, or nothing when the class has none.
std::optional<std::wstring> localServerCommand(REFCLSID clsid) {
    OLECHAR text[39];
    StringFromGUID2(clsid, text, 39);
    std::wstring subKey = std::wstring(L"CLSID\\") + text + L"\\LocalServer32";
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return std::nullopt;
    std::optional<std::wstring> command;
    DWORD type = 0;
    DWORD bytes = 0;
    if (RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
        std::wstring value(bytes / sizeof(WCHAR) + 1, L'\0');
        bytes = static_cast<DWORD>(value.size() * sizeof(WCHAR));
        if (RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(value.data()), &bytes) ==
            ERROR_SUCCESS) {
            value.resize(value.find(L'\0') == std::wstring::npos ? value.size() : value.find(L'\0'));
            if (!value.empty())
                command = std::move(value);
        }
    }
    RegCloseKey(key);
    return command;
}

// Asks each running instance that announces the class for an object: its result, or nothing when none
// could serve (none runs, or each is gone or stopping).
std::optional<HRESULT> createInRunningServer(REFCLSID clsid, REFIID riid, void** object) {
    const std::string request =
        WireWriter().u8(std::uint8_t(Operation::CreateInstance)).guid(clsid).guid(riid).bytes();
    for (const std::string& instance : instancesServing(clsid)) {
        std::string reply;
        if (FAILED(callInstance(instance, request, reply)))
            continue;
        WireReader reader(reply);
        std::int32_t result = E_UNEXPECTED;
        if (!reader.i32(result))
            continue;
        if (result == CO_E_SERVER_STOPPING || result == REGDB_E_CLASSNOTREG)
            continue;
        if (FAILED(result))
            return result;
        std::uint64_t id = 0;
        std::uint8_t hasActivation = 0;
        if (!reader.u64(id) || !reader.u8(hasActivation))
            return E_UNEXPECTED;
        *object = makeActivationProxy(instance, id, hasActivation != 0);
        return S_OK;
    }
    return std::nullopt;
}

} // namespace

HRESULT createLocalServerObject(REFCLSID clsid, REFIID riid, void** object) {
    std::optional<std::wstring> command = localServerCommand(clsid);
    if (!command)
        return REGDB_E_CLASSNOTREG;
    if (!sameGuid(riid, IID_IUnknown) && !sameGuid(riid, IID_INotificationActivationCallback))
        return E_NOINTERFACE; // no proxy crosses processes for other interfaces
    if (auto made = createInRunningServer(clsid, riid, object))
        return *made;

    std::wstring line = *command + L" -Embedding";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started))
        return CO_E_SERVER_EXEC_FAILURE;
    if (started.hThread != nullptr)
        CloseHandle(started.hThread);
    HRESULT result = CO_E_SERVER_EXEC_FAILURE;
    const auto deadline = std::chrono::steady_clock::now() + kServerStartLimit;
    for (;;) {
        if (auto made = createInRunningServer(clsid, riid, object)) {
            result = *made;
            break;
        }
        if (WaitForSingleObject(started.hProcess, 0) == WAIT_OBJECT_0)
            break; // the server ended without serving the class
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(kStartPoll);
    }
    CloseHandle(started.hProcess);
    return result;
}

} // namespace wincompat::com
