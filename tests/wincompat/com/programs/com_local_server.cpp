// Test helper: a local COM server of the tests' local class, started by COM as
// "com_local_server <mode> -Embedding".
//   serve      registers the class for one use (REGCLS_SINGLEUSE: once an object is made, later creators
//              start another server); ends once the object's last reference is released
//   suspended  the same, with the class registered suspended and then resumed
//   quit       ends with 3 without registering anything
// Ends with 1 when no object was made and released within 30 s.
#include "../local_server_class.h"

#include "com/CallbackObject.h"

#include "wincompat/class_factory.h"
#include "wincompat/notificationactivationcallback.h"
#include "wincompat/windows.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace {

std::mutex mutex;
std::condition_variable changed;
bool released = false;

class Callback final : public tova::test::CallbackObject<Callback> {
public:
    static void onReleased() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    HRESULT STDMETHODCALLTYPE Activate(LPCWSTR, LPCWSTR, const NOTIFICATION_USER_INPUT_DATA*,
                                       ULONG) override {
        return S_OK;
    }
};

} // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"quit")
        return 3;
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)))
        return 1;
    static wincompat::com::SimpleClassFactory<Callback> factory;
    const bool suspended = mode == L"suspended";
    const DWORD flags = suspended ? REGCLS_SINGLEUSE | REGCLS_SUSPENDED : REGCLS_SINGLEUSE;
    DWORD cookie = 0;
    if (FAILED(
            CoRegisterClassObject(comtest::kLocalServerClass, &factory, CLSCTX_LOCAL_SERVER, flags, &cookie)))
        return 1;
    if (suspended && FAILED(CoResumeClassObjects()))
        return 1;
    bool served = false;
    {
        std::unique_lock lock(mutex);
        served = changed.wait_for(lock, std::chrono::seconds(30), [] { return released; });
    }
    CoRevokeClassObject(cookie);
    CoUninitialize();
    return served ? 0 : 1;
}
