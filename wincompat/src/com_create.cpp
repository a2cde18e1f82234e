// CoCreateInstance for in-process servers: HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 names the
// library; it is loaded once per process and kept until the process ends, and its DllGetClassObject hands
// out the class factory. A class without an in-process server goes to its local server when the context
// allows one (com_proxy_create.cpp).
#include "internal/apartment.h"
#include "internal/com_class_key.h"
#include "internal/com_server.h"
#include "internal/text.h"

#include "wincompat/combaseapi.h"
#include "wincompat/errors.h"
#include "wincompat/libloader.h"
#include "wincompat/winreg.h"

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace {

// The DllGetClassObject of every server library this process loaded, by folded path.
class ServerLibraries {
public:
    HRESULT entry(const std::wstring& path, LPFNGETCLASSOBJECT& entry) {
        std::wstring name = wincompat::foldCase(path);
        {
            std::lock_guard lock(m_mutex);
            if (auto found = m_entries.find(name); found != m_entries.end()) {
                entry = found->second;
                return S_OK;
            }
        }
        // Loaded without the lock: the library's initialisation may create objects itself.
        HMODULE module = LoadLibraryExW(path.c_str(), nullptr, 0);
        if (module == nullptr)
            return HRESULT_FROM_WIN32(GetLastError());
        FARPROC proc = GetProcAddress(module, "DllGetClassObject");
        if (proc == nullptr) {
            HRESULT result = HRESULT_FROM_WIN32(GetLastError());
            FreeLibrary(module);
            return result;
        }
        auto loaded = reinterpret_cast<LPFNGETCLASSOBJECT>(reinterpret_cast<void*>(proc));
        std::lock_guard lock(m_mutex);
        auto [place, added] = m_entries.emplace(name, loaded);
        if (!added)
            FreeLibrary(module); // another thread loaded it meanwhile; one reference is kept
        entry = place->second;
        return S_OK;
    }

private:
    std::mutex m_mutex;
    std::unordered_map<std::wstring, LPFNGETCLASSOBJECT> m_entries;
};

ServerLibraries& serverLibraries() {
    static auto* libraries = new ServerLibraries; // the libraries stay loaded until the process ends
    return *libraries;
}

} // namespace

HRESULT WINAPI CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD clsContext, REFIID riid,
                                LPVOID* object) {
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (!wincompat::currentApartment())
        return CO_E_NOTINITIALIZED;
    std::optional<std::wstring> path;
    if ((clsContext & CLSCTX_INPROC_SERVER) != 0)
        path = wincompat::com::classServerValue(clsid, L"InprocServer32");
    if (!path) {
        if ((clsContext & CLSCTX_LOCAL_SERVER) == 0)
            return REGDB_E_CLASSNOTREG;
        if (outer != nullptr)
            return CLASS_E_NOAGGREGATION;
        return wincompat::com::createLocalServerObject(clsid, riid, object);
    }
    LPFNGETCLASSOBJECT getClassObject = nullptr;
    if (HRESULT loaded = serverLibraries().entry(*path, getClassObject); FAILED(loaded))
        return loaded;
    IClassFactory* factory = nullptr;
    HRESULT result = getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(result))
        return result;
    if (factory == nullptr)
        return E_UNEXPECTED;
    result = factory->CreateInstance(outer, riid, object);
    factory->Release();
    if (FAILED(result))
        *object = nullptr;
    return result;
}
