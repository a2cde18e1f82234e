// COM basics: IUnknown and IClassFactory, apartments (CoInitializeEx, CoUninitialize), in-process class
// creation through the registry (CoCreateInstance), and the text form of GUIDs.
//
// Apartments are per thread and shared with RoInitialize: a thread joins one kind, counts further joins
// of that kind and refuses the other kind with RPC_E_CHANGED_MODE.
#pragma once

#include "wincompat/types.h"

// Result codes of the COM library.
#define RPC_E_CHANGED_MODE (static_cast<HRESULT>(0x80010106u))
#define REGDB_E_CLASSNOTREG (static_cast<HRESULT>(0x80040154u))
#define CLASS_E_NOAGGREGATION (static_cast<HRESULT>(0x80040110u))
#define CLASS_E_CLASSNOTAVAILABLE (static_cast<HRESULT>(0x80040111u))
#define CO_E_NOTINITIALIZED (static_cast<HRESULT>(0x800401F0u))
#define CO_E_CLASSSTRING (static_cast<HRESULT>(0x800401F3u))
#define CO_E_OBJNOTREG (static_cast<HRESULT>(0x800401FBu))
#define CO_E_SERVER_EXEC_FAILURE (static_cast<HRESULT>(0x80080005u))
#define CO_E_SERVER_STOPPING (static_cast<HRESULT>(0x80080008u))
#define RPC_E_DISCONNECTED (static_cast<HRESULT>(0x80010108u))
#define RPC_E_SERVER_DIED_DNE (static_cast<HRESULT>(0x80010012u))

#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE

using OLECHAR = WCHAR;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using LPCLSID = CLSID*;
using LPIID = IID*;

inline constexpr GUID GUID_NULL = {
    0x00000000, 0x0000, 0x0000, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
inline constexpr IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;
};
using LPUNKNOWN = IUnknown*;

struct IClassFactory : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) = 0;
};

// The exported entry of an in-process server: "DllGetClassObject".
using LPFNGETCLASSOBJECT = HRESULT(STDMETHODCALLTYPE*)(REFCLSID clsid, REFIID riid, void** object);

// Apartments.
enum COINIT : DWORD {
    COINIT_MULTITHREADED = 0x0,
    COINIT_APARTMENTTHREADED = 0x2,
    COINIT_DISABLE_OLE1DDE = 0x4,
    COINIT_SPEED_OVER_MEMORY = 0x8,
};
// S_OK for the thread's first join, S_FALSE for another join of the same kind (balance each with
// CoUninitialize), RPC_E_CHANGED_MODE when the thread is in the other kind of apartment (not counted),
// E_INVALIDARG for a non-null reserved pointer.
HRESULT WINAPI CoInitializeEx(LPVOID reserved, DWORD coInit);
// CoInitializeEx(reserved, COINIT_APARTMENTTHREADED).
HRESULT WINAPI CoInitialize(LPVOID reserved);
// Undoes one counted join; does nothing on a thread that is in no apartment.
void WINAPI CoUninitialize();

// Class contexts.
enum CLSCTX : DWORD {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_REMOTE_SERVER = 0x10,
};
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

// Makes an object of the class clsid.
//
// In-process servers: registered under
// HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 (default value: the library's path). The library is
// loaded once per process and stays loaded; its DllGetClassObject gives the class factory, whose
// CreateInstance makes the object. Results: CO_E_NOTINITIALIZED on a thread in no apartment,
// REGDB_E_CLASSNOTREG when the class has no in-process server (or the context does not allow one), the
// HRESULT of the load failure (HRESULT_FROM_WIN32 of LoadLibraryExW's or GetProcAddress's error), or
// the server's own result. *object is null on failure.
//
// Local servers (CLSCTX_LOCAL_SERVER, also the fallback of a context that allows both when the class has
// no in-process server): HKEY_CLASSES_ROOT\CLSID\{clsid}\LocalServer32 (default value: the command line)
// names the program. A running process that registered the class (CoRegisterClassObject) serves the
// request, else the command line with " -Embedding" appended is started and waited for (up to 30 s) until
// it registered and resumed the class. The object stays in the server; the caller gets a proxy. Only
// INotificationActivationCallback (and IUnknown) cross processes: another interface gives E_NOINTERFACE.
// Results: REGDB_E_CLASSNOTREG without LocalServer32, CO_E_SERVER_EXEC_FAILURE when the program cannot be
// started, ends or does not register in time, the server's factory result otherwise.
HRESULT WINAPI CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD clsContext, REFIID riid,
                                LPVOID* object);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with upper-case digits into text (chars characters, at least
// 39); the characters written with the terminator, or 0 when the buffer is too small.
int WINAPI StringFromGUID2(REFGUID guid, LPOLESTR text, int chars);
// The GUID of a braced text (digits in either case); CO_E_CLASSSTRING for any other text. (Windows also
// looks up program ids here; this machine has none.)
HRESULT WINAPI CLSIDFromString(LPCOLESTR text, LPCLSID clsid);
HRESULT WINAPI IIDFromString(LPCOLESTR text, LPIID iid);

// Local servers: class objects that other processes reach through CoCreateInstance.
enum REGCLS : DWORD {
    REGCLS_SINGLEUSE = 0,
    REGCLS_MULTIPLEUSE = 1,
    REGCLS_MULTI_SEPARATE = 2,
    REGCLS_SUSPENDED = 4,
    REGCLS_SURROGATE = 8,
};
// Makes the class object available to other processes (clsContext must hold CLSCTX_LOCAL_SERVER; other
// contexts alone give E_INVALIDARG). Creation requests are run on the calling thread: a single-threaded
// apartment thread must run a message loop (GetMessageW, DispatchMessageW); a multithreaded one gets them
// on COM's own thread. REGCLS_SUSPENDED keeps the class hidden until CoResumeClassObjects; REGCLS_SINGLEUSE
// serves one creation, then hides the class. The factory is held until CoRevokeClassObject.
// CO_E_NOTINITIALIZED on a thread in no apartment.
HRESULT WINAPI CoRegisterClassObject(REFCLSID clsid, LPUNKNOWN factory, DWORD clsContext, DWORD flags,
                                     LPDWORD cookie);
// Withdraws a registration and releases its factory; CO_E_OBJNOTREG for an unknown cookie.
HRESULT WINAPI CoRevokeClassObject(DWORD cookie);
// Makes every suspended class object of the process available.
HRESULT WINAPI CoResumeClassObjects();
// Hides every class object of the process; requests that arrive get CO_E_SERVER_STOPPING.
HRESULT WINAPI CoSuspendClassObjects();
// The server-process reference count: the new count. When CoReleaseServerProcess takes it to zero, the
// class objects are suspended (CoSuspendClassObjects) so that no new object is made while the process
// shuts down.
ULONG WINAPI CoAddRefServerProcess();
ULONG WINAPI CoReleaseServerProcess();
