// The COM server framework of this machine, the part a program needs to be a local server: the module
// classes (CAtlModule, CAtlModuleT, CAtlExeModuleT), the object map that OBJECT_ENTRY_AUTO fills, and the
// registration helpers. docs/wincompat/com.md describes what it does and what it leaves out.
#pragma once

#ifdef _WIN32
#include <atlbase.h>
#else

#include "wincompat/atl/atlregistrar.h"
#include "wincompat/combaseapi.h"
#include "wincompat/handleapi.h"
#include "wincompat/libloader.h"
#include "wincompat/oletypelib.h"
#include "wincompat/process.h"
#include "wincompat/processthreadsapi.h"
#include "wincompat/synchapi.h"
#include "wincompat/sysinfo.h"
#include "wincompat/winuser.h"

#include <atomic>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

struct IGlobalInterfaceTable;

namespace ATL {

// One replacement of a registration script run: key and text; a map ends with a null key.
struct _ATL_REGMAP_ENTRY {
    LPCOLESTR szKey;
    LPCOLESTR szData;
};

// One class of the server: its CLSID, its registration, and its class object while registered.
struct _ATL_OBJMAP_ENTRY {
    const CLSID* pclsid;
    HRESULT(WINAPI* pfnUpdateRegistry)(BOOL bRegister);
    // A new class object with one reference.
    HRESULT(WINAPI* pfnGetClassObject)(IUnknown** factory);
    DWORD dwRegister;
    IUnknown* pCF;
};

// The classes of the program, in the order their OBJECT_ENTRY_AUTO ran.
inline std::vector<_ATL_OBJMAP_ENTRY*>& _AtlObjectMap() {
    static std::vector<_ATL_OBJMAP_ENTRY*> entries;
    return entries;
}
inline bool _AtlAddObjectMapEntry(_ATL_OBJMAP_ENTRY* entry) {
    _AtlObjectMap().push_back(entry);
    return true;
}

// The program's file as a Windows path.
inline std::wstring _AtlModuleFileName() {
    std::vector<wchar_t> buffer(1024);
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return std::wstring();
        if (length < buffer.size())
            return std::wstring(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

class CAtlModule;
inline CAtlModule* _pAtlModule = nullptr;

class CAtlModule {
public:
    CAtlModule() { _pAtlModule = this; }
    CAtlModule(const CAtlModule&) = delete;
    CAtlModule& operator=(const CAtlModule&) = delete;
    virtual ~CAtlModule() {
        if (_pAtlModule == this)
            _pAtlModule = nullptr;
    }

    virtual LONG Lock() { return ++m_nLockCnt; }
    virtual LONG Unlock() { return --m_nLockCnt; }
    virtual LONG GetLockCount() { return m_nLockCnt; }
    // This machine has no global interface table: E_NOTIMPL (nothing of the system asks for it).
    virtual HRESULT GetGITPtr(IGlobalInterfaceTable** git) {
        if (git != nullptr)
            *git = nullptr;
        return E_NOTIMPL;
    }
    // Adds the replacements every script run of the module gets.
    virtual HRESULT AddCommonRGSReplacements(IRegistrarBase* registrar) = 0;

    // Runs the "REGISTRY" resource id of the program's file with the module's replacements, "Module" (the
    // file's path in double quotes), "Module_Raw" (the path) and those of map.
    HRESULT UpdateRegistryFromResource(UINT id, BOOL doRegister, _ATL_REGMAP_ENTRY* map = nullptr) {
        CRegObject registrar;
        HRESULT result = AddCommonRGSReplacements(&registrar);
        if (FAILED(result))
            return result;
        for (; map != nullptr && map->szKey != nullptr; ++map)
            registrar.AddReplacement(map->szKey, map->szData);
        const std::wstring module = _AtlModuleFileName();
        if (module.empty())
            return HRESULT_FROM_WIN32(GetLastError());
        registrar.AddReplacement(L"Module", (L"\"" + module + L"\"").c_str());
        registrar.AddReplacement(L"Module_Raw", module.c_str());
        return doRegister ? registrar.ResourceRegister(module.c_str(), id, L"REGISTRY")
                          : registrar.ResourceUnregister(module.c_str(), id, L"REGISTRY");
    }

    bool m_bInitFailed = false;
    GUID m_libid = GUID_NULL;

protected:
    std::atomic<LONG> m_nLockCnt{0};
};

// Registers the type library of the program's file ("TYPELIB" 1), per user when per-user registration
// is on; the help folder is the file's folder.
inline HRESULT AtlRegisterTypeLib() {
    std::wstring module = _AtlModuleFileName();
    ITypeLib* library = nullptr;
    HRESULT result = LoadTypeLib(module.c_str(), &library);
    if (FAILED(result))
        return result;
    std::wstring folder =
        module.substr(0, module.find_last_of(L'\\') == std::wstring::npos ? 0 : module.find_last_of(L'\\'));
    bool perUser = false;
    AtlGetPerUserRegistration(&perUser);
    result = perUser ? RegisterTypeLibForUser(library, module.data(), folder.data())
                     : RegisterTypeLib(library, module.c_str(), folder.c_str());
    library->Release();
    return result;
}

inline HRESULT AtlUnRegisterTypeLib() {
    std::wstring module = _AtlModuleFileName();
    ITypeLib* library = nullptr;
    HRESULT result = LoadTypeLib(module.c_str(), &library);
    if (FAILED(result))
        return result;
    TLIBATTR* attributes = nullptr;
    result = library->GetLibAttr(&attributes);
    if (SUCCEEDED(result)) {
        bool perUser = false;
        AtlGetPerUserRegistration(&perUser);
        result = perUser ? UnRegisterTypeLibForUser(attributes->guid, attributes->wMajorVerNum,
                                                    attributes->wMinorVerNum, attributes->lcid,
                                                    attributes->syskind)
                         : UnRegisterTypeLib(attributes->guid, attributes->wMajorVerNum,
                                             attributes->wMinorVerNum, attributes->lcid, attributes->syskind);
        library->ReleaseTLibAttr(attributes);
    }
    library->Release();
    return result;
}

template <class T>
class CAtlModuleT : public CAtlModule {
public:
    CAtlModuleT() { T::InitLibId(); }

    static void InitLibId() {}

    HRESULT AddCommonRGSReplacements(IRegistrarBase* registrar) override {
        return registrar->AddReplacement(L"APPID", T::GetAppId());
    }

    HRESULT RegisterAppId() { return T::UpdateRegistryAppId(TRUE); }
    HRESULT UnregisterAppId() { return T::UpdateRegistryAppId(FALSE); }

    // Each class's script in register mode (its component categories: none here), then the type library.
    HRESULT RegisterServer(BOOL registerTypeLib = FALSE, const CLSID* clsid = nullptr) {
        for (_ATL_OBJMAP_ENTRY* entry : _AtlObjectMap()) {
            if (clsid != nullptr && !IsEqual(*clsid, *entry->pclsid))
                continue;
            HRESULT result = entry->pfnUpdateRegistry(TRUE);
            if (FAILED(result))
                return result;
        }
        return registerTypeLib ? AtlRegisterTypeLib() : S_OK;
    }
    HRESULT UnregisterServer(BOOL unregisterTypeLib = FALSE, const CLSID* clsid = nullptr) {
        for (_ATL_OBJMAP_ENTRY* entry : _AtlObjectMap()) {
            if (clsid != nullptr && !IsEqual(*clsid, *entry->pclsid))
                continue;
            HRESULT result = entry->pfnUpdateRegistry(FALSE);
            if (FAILED(result))
                return result;
        }
        return unregisterTypeLib ? AtlUnRegisterTypeLib() : S_OK;
    }

private:
    static bool IsEqual(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
};

// The module of an executable server. Its main thread is the thread that builds it (static
// initialisation); delayed shutdown waits for the shutdown event that the last Unlock sets.
template <class T>
class CAtlExeModuleT : public CAtlModuleT<T> {
public:
    CAtlExeModuleT() : m_dwMainThreadID(GetCurrentThreadId()) {
        // The platform's module table is made now, so that it outlives the module object: the module's
        // members may free libraries while static objects are destroyed at exit.
        GetModuleHandleW(L"kernel32.dll");
    }

    LONG Lock() override {
        LONG count = static_cast<LONG>(CoAddRefServerProcess());
        this->m_nLockCnt = count;
        return count;
    }
    LONG Unlock() override {
        LONG count = static_cast<LONG>(CoReleaseServerProcess());
        this->m_nLockCnt = count;
        if (count == 0) {
            if (m_bDelayShutdown) {
                m_bActivity = true;
                SetEvent(m_hEventShutdown);
            } else {
                PostThreadMessageW(m_dwMainThreadID, WM_QUIT, 0, 0);
            }
        }
        return count;
    }

    int WinMain(int showCommand) {
        if (this->m_bInitFailed)
            return -1;
        T* self = static_cast<T*>(this);
        HRESULT result = CoInitialize(nullptr);
        bool uninitialize = SUCCEEDED(result);
        if (FAILED(result)) {
            // A process whose .NET runtime already joined another apartment goes on without its own.
            if (result != RPC_E_CHANGED_MODE || GetModuleHandleW(L"mscoree.dll") == nullptr)
                return result;
        }
        result = S_OK;
        if (self->ParseCommandLine(GetCommandLineW(), &result))
            result = self->Run(showCommand);
        if (uninitialize)
            CoUninitialize();
        return result;
    }

    // Looks for the switches after "-" or "/" anywhere in the command line; the first that matches decides.
    bool ParseCommandLine(LPCWSTR commandLine, HRESULT* result) {
        *result = S_OK;
        T* self = static_cast<T*>(this);
        for (LPCWSTR token = FindOneOf(commandLine, L"-/"); token != nullptr;
             token = FindOneOf(token, L"-/")) {
            if (WordCmpI(token, L"UnregServer")) {
                *result = self->UnregisterServer(TRUE);
                if (SUCCEEDED(*result))
                    *result = self->UnregisterAppId();
                return false;
            }
            if (WordCmpI(token, L"RegServer")) {
                *result = self->RegisterAppId();
                if (SUCCEEDED(*result))
                    *result = self->RegisterServer(TRUE);
                return false;
            }
            if (WordCmpI(token, L"UnregServerPerUser")) {
                *result = AtlSetPerUserRegistration(true);
                if (FAILED(*result))
                    return false;
                *result = self->UnregisterServer(TRUE);
                if (SUCCEEDED(*result))
                    *result = self->UnregisterAppId();
                return false;
            }
            if (WordCmpI(token, L"RegServerPerUser")) {
                *result = AtlSetPerUserRegistration(true);
                if (FAILED(*result))
                    return false;
                *result = self->RegisterAppId();
                if (SUCCEEDED(*result))
                    *result = self->RegisterServer(TRUE);
                return false;
            }
        }
        return true;
    }

    HRESULT Run(int showCommand = SW_HIDE) {
        T* self = static_cast<T*>(this);
        HRESULT result = self->PreMessageLoop(showCommand);
        if (result == S_OK)
            self->RunMessageLoop();
        if (SUCCEEDED(result))
            result = self->PostMessageLoop();
        return result;
    }

    HRESULT PreMessageLoop(int) {
        T* self = static_cast<T*>(this);
        HRESULT result =
            self->RegisterClassObjects(CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED);
        if (FAILED(result))
            return result;
        if (result == S_OK) {
            if (m_bDelayShutdown) {
                HANDLE monitor = self->StartMonitor();
                if (monitor == nullptr) {
                    result = E_FAIL;
                } else {
                    result = CoResumeClassObjects();
                    if (FAILED(result)) {
                        SetEvent(m_hEventShutdown);
                        WaitForSingleObject(monitor, m_dwTimeOut * 2);
                    }
                    CloseHandle(monitor);
                }
            } else {
                result = CoResumeClassObjects();
            }
            if (FAILED(result))
                self->RevokeClassObjects();
        } else {
            m_bDelayShutdown = false; // no class to serve
        }
        return result;
    }

    void RunMessageLoop() {
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    HRESULT PostMessageLoop() {
        HRESULT result = static_cast<T*>(this)->RevokeClassObjects();
        if (m_bDelayShutdown)
            Sleep(m_dwPause);
        return result;
    }

    // S_FALSE when the program has no class.
    HRESULT RegisterClassObjects(DWORD context, DWORD flags) {
        HRESULT result = S_FALSE;
        for (_ATL_OBJMAP_ENTRY* entry : _AtlObjectMap()) {
            if (entry->pCF == nullptr) {
                result = entry->pfnGetClassObject(&entry->pCF);
                if (FAILED(result))
                    return result;
            }
            result = CoRegisterClassObject(*entry->pclsid, entry->pCF, context, flags, &entry->dwRegister);
            if (FAILED(result))
                return result;
        }
        return result;
    }
    HRESULT RevokeClassObjects() {
        for (_ATL_OBJMAP_ENTRY* entry : _AtlObjectMap()) {
            if (entry->dwRegister != 0) {
                HRESULT result = CoRevokeClassObject(entry->dwRegister);
                if (FAILED(result))
                    return result;
                entry->dwRegister = 0;
            }
            if (entry->pCF != nullptr) {
                entry->pCF->Release();
                entry->pCF = nullptr;
            }
        }
        return S_OK;
    }

    // The shutdown event and the monitor thread; null (nothing left behind) when either cannot be made.
    HANDLE StartMonitor() {
        m_hEventShutdown = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (m_hEventShutdown == nullptr)
            return nullptr;
        DWORD threadId = 0;
        HANDLE thread = CreateThread(nullptr, 0, MonitorProc, this, 0, &threadId);
        if (thread == nullptr) {
            CloseHandle(m_hEventShutdown);
            m_hEventShutdown = nullptr;
        }
        return thread;
    }
    static DWORD WINAPI MonitorProc(void* module) {
        static_cast<T*>(module)->MonitorShutdown();
        return 0;
    }
    // Waits for the shutdown event, then ends the main thread's message loop.
    void MonitorShutdown() {
        WaitForSingleObject(m_hEventShutdown, INFINITE);
        CloseHandle(m_hEventShutdown);
        m_hEventShutdown = nullptr;
        PostThreadMessageW(m_dwMainThreadID, WM_QUIT, 0, 0);
    }

    DWORD m_dwMainThreadID;
    HANDLE m_hEventShutdown = nullptr;
    DWORD m_dwTimeOut = 5000;
    DWORD m_dwPause = 1000;
    bool m_bDelayShutdown = true;
    bool m_bActivity = false;

private:
    static LPCWSTR FindOneOf(LPCWSTR text, LPCWSTR separators) {
        for (; text != nullptr && *text != L'\0'; ++text)
            if (std::wcschr(separators, *text) != nullptr)
                return text + 1;
        return nullptr;
    }
    // True when the word at text (up to a blank, a tab or the end) is word, without regard to case.
    static bool WordCmpI(LPCWSTR text, LPCWSTR word) {
        for (; *text != L'\0' && *text != L' ' && *text != L'\t'; ++text, ++word) {
            if (*word == L'\0' || std::towlower(*text) != std::towlower(*word))
                return false;
        }
        return *word == L'\0';
    }
};

} // namespace ATL

// The module's type-library id and its AppID script.
#define DECLARE_LIBID(libid)                                                                                 \
    static void InitLibId() {                                                                                \
        ATL::_pAtlModule->m_libid = libid;                                                                   \
    }

#define DECLARE_REGISTRY_APPID_RESOURCEID(resid, appid)                                                      \
    static LPCOLESTR GetAppId() {                                                                            \
        return appid;                                                                                        \
    }                                                                                                        \
    static HRESULT WINAPI UpdateRegistryAppId(BOOL doRegister) {                                             \
        ATL::_ATL_REGMAP_ENTRY map[] = {{L"APPID", GetAppId()}, {nullptr, nullptr}};                         \
        return ATL::_pAtlModule->UpdateRegistryFromResource(resid, doRegister, map);                         \
    }

#endif // _WIN32
