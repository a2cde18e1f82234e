// Type libraries: loading one from a file and writing or removing its registration keys. A type library
// here is a small text record of this machine's own format (docs/wincompat/com.md, "Type libraries"),
// carried as the resource "TYPELIB" of a program's file or as a file of its own.
#pragma once

#include "wincompat/combaseapi.h"
#include "wincompat/oleauto.h"

#define TYPE_E_CANTLOADLIBRARY (static_cast<HRESULT>(0x80029C4Au))
#define TYPE_E_REGISTRYACCESS (static_cast<HRESULT>(0x8002801Cu))
#define TYPE_E_INVALIDSTATE (static_cast<HRESULT>(0x80028029u))

enum SYSKIND { SYS_WIN16 = 0, SYS_WIN32 = 1, SYS_MAC = 2, SYS_WIN64 = 3 };

enum LIBFLAGS {
    LIBFLAG_FRESTRICTED = 0x1,
    LIBFLAG_FCONTROL = 0x2,
    LIBFLAG_FHIDDEN = 0x4,
    LIBFLAG_FHASDISKIMAGE = 0x8
};

struct TLIBATTR {
    GUID guid;
    LCID lcid;
    SYSKIND syskind;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
    WORD wLibFlags;
};
using LPTLIBATTR = TLIBATTR*;

// What this machine offers of a loaded type library: its attributes and its name. (Windows' ITypeLib has
// more methods, in another slot order: type information is not offered.)
struct ITypeLib : IUnknown {
    // A copy of the library's attributes; give it back with ReleaseTLibAttr.
    virtual HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR** attributes) = 0;
    virtual void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR* attributes) = 0;
    // index -1: the library's name, documentation text, help context and help file (each out may be null;
    // the texts are BSTRs, null when the library has none). Other indexes: TYPE_E_ELEMENTNOTFOUND.
    virtual HRESULT STDMETHODCALLTYPE GetDocumentation(INT index, BSTR* name, BSTR* docString,
                                                       DWORD* helpContext, BSTR* helpFile) = 0;
};
inline constexpr IID IID_ITypeLib = {
    0x00020402, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

#define TYPE_E_ELEMENTNOTFOUND (static_cast<HRESULT>(0x8002802Bu))

// Loads the type library of a file: a program or library carrying the resource "TYPELIB" 1, a file
// "<path>\<n>" naming resource n of the file, or a plain type-library file. TYPE_E_CANTLOADLIBRARY when
// the file has no (readable) type library.
HRESULT WINAPI LoadTypeLib(LPCOLESTR file, ITypeLib** library);
// Writes the registration keys of the library under HKEY_CLASSES_ROOT (the ForUser forms under
// HKEY_CURRENT_USER\Software\Classes): TypeLib\{LIBID}\<major>.<minor> and Interface\{IID} of each
// interface marked for registration. path is the file the library was loaded from; helpDir may be null.
HRESULT WINAPI RegisterTypeLib(ITypeLib* library, LPCOLESTR path, LPCOLESTR helpDir);
HRESULT WINAPI RegisterTypeLibForUser(ITypeLib* library, OLECHAR* path, OLECHAR* helpDir);
// Removes what RegisterTypeLib wrote for that version, locale and system; the TypeLib\{LIBID} key goes
// when no version is left. The interfaces' keys are taken from the library registered there; TYPE_E_
// REGISTRYACCESS when the version is not registered.
HRESULT WINAPI UnRegisterTypeLib(REFGUID libId, WORD major, WORD minor, LCID lcid, SYSKIND syskind);
HRESULT WINAPI UnRegisterTypeLibForUser(REFGUID libId, WORD major, WORD minor, LCID lcid, SYSKIND syskind);
