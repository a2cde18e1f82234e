// A toast activator as a local COM server: started by COM with "-Embedding", it registers its class
// (the tests' activator CLSID), takes one Activate call, writes it to <root>/activation.txt
// ("app=...", "launch=...", then one "input key=value" line per input) and ends.
#include "com/CallbackObject.h"

#include "wincompat/class_factory.h"
#include "wincompat/notificationactivationcallback.h"
#include "wincompat/windows.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

namespace {

// {6E0C6F1A-94D7-4B0E-A5C2-3B8D1F27E904}
constexpr CLSID kActivatorClass = {
    0x6E0C6F1A, 0x94D7, 0x4B0E, {0xA5, 0xC2, 0x3B, 0x8D, 0x1F, 0x27, 0xE9, 0x04}};

std::mutex mutex;
std::condition_variable changed;
bool activated = false;
bool released = false;

std::string utf8(LPCWSTR text) {
    if (text == nullptr)
        return "(null)";
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(out.find('\0'));
    return out;
}

class Activator final : public tova::test::CallbackObject<Activator> {
public:
    static void onReleased() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    HRESULT STDMETHODCALLTYPE Activate(LPCWSTR appUserModelId, LPCWSTR invokedArgs,
                                       const NOTIFICATION_USER_INPUT_DATA* data, ULONG count) override {
        const char* root = std::getenv("WINCOMPAT_ROOT");
        std::ofstream out(std::string(root ? root : ".") + "/activation.txt.part");
        out << "app=" << utf8(appUserModelId) << "\n"
            << "launch=" << utf8(invokedArgs) << "\n";
        for (ULONG i = 0; i < count; ++i)
            out << "input " << utf8(data[i].Key) << "=" << utf8(data[i].Value) << "\n";
        out.close();
        std::rename((std::string(root ? root : ".") + "/activation.txt.part").c_str(),
                    (std::string(root ? root : ".") + "/activation.txt").c_str());
        std::lock_guard lock(mutex);
        activated = true;
        changed.notify_all();
        return S_OK;
    }
};

} // namespace

int wmain(int, wchar_t**) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)))
        return 1;
    static wincompat::com::SimpleClassFactory<Activator> factory;
    DWORD cookie = 0;
    if (FAILED(CoRegisterClassObject(kActivatorClass, &factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                     &cookie)))
        return 1;
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(30), [] { return activated; });
        // The caller's release ends the call; the answer to Activate goes out before it.
        changed.wait_for(lock, std::chrono::seconds(5), [] { return released; });
    }
    CoRevokeClassObject(cookie);
    CoUninitialize();
    return activated ? 0 : 1;
}
