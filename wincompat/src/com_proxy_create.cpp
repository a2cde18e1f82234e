// CoCreateInstance for local servers: a running instance that announces the class makes the object, or
// the program of LocalServer32 is started with " -Embedding" and waited for until it announces the class
// (woken by the announcement itself, or by the program's end).
#include "internal/com_class_key.h"
#include "internal/com_server.h"

#include "wincompat/errors.h"
#include "wincompat/notificationactivationcallback.h"
#include "wincompat/process.h"
#include "wincompat/sysinfo.h"
#include "wincompat/winreg.h"

#include <chrono>
#include <cstring>
#include <optional>

namespace wincompat::com {
namespace {

// How long a started server has to register and resume its class.
constexpr std::chrono::seconds kServerStartLimit{30};

bool sameGuid(REFGUID a, REFGUID b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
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
    std::optional<std::wstring> command = classServerValue(clsid, L"LocalServer32");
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
    ServerStartWatch watch;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started))
        return CO_E_SERVER_EXEC_FAILURE;
    if (started.hThread != nullptr)
        CloseHandle(started.hThread);
    HRESULT result = CO_E_SERVER_EXEC_FAILURE;
    const auto deadline = std::chrono::steady_clock::now() + kServerStartLimit;
    bool ended = !watch.follow(started.dwProcessId);
    for (;;) {
        if (auto made = createInRunningServer(clsid, riid, object)) {
            result = *made;
            break;
        }
        // Once the server has ended, the look above was the last: it may have handed the class to a
        // running instance before it ended.
        if (ended || std::chrono::steady_clock::now() >= deadline)
            break;
        ended = watch.wait(deadline) || WaitForSingleObject(started.hProcess, 0) == WAIT_OBJECT_0;
    }
    CloseHandle(started.hProcess);
    return result;
}

} // namespace wincompat::com
