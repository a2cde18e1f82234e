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

// Makes an object of an in-process server registered under
// HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 (default value: the library's path). The library is
// loaded once per process and stays loaded; its DllGetClassObject gives the class factory, whose
// CreateInstance makes the object. Results: CO_E_NOTINITIALIZED on a thread in no apartment,
// REGDB_E_CLASSNOTREG when the class has no in-process server (or the context does not allow one), the
// HRESULT of the load failure (HRESULT_FROM_WIN32 of LoadLibraryExW's or GetProcAddress's error), or
// the server's own result. *object is null on failure.
HRESULT WINAPI CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD clsContext, REFIID riid,
                                LPVOID* object);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with upper-case digits into text (chars characters, at least
// 39); the characters written with the terminator, or 0 when the buffer is too small.
int WINAPI StringFromGUID2(REFGUID guid, LPOLESTR text, int chars);
// The GUID of a braced text (digits in either case); CO_E_CLASSSTRING for any other text. (Windows also
// looks up program ids here; this machine has none.)
HRESULT WINAPI CLSIDFromString(LPCOLESTR text, LPCLSID clsid);
HRESULT WINAPI IIDFromString(LPCOLESTR text, LPIID iid);
