// The registrar of the COM server framework: runs a registration script (the "REGISTRY" resource of a
// program, or a text) in register or unregister mode. docs/wincompat/com.md lists the script subset:
//
//   script   := { root '{' { entry } '}' }          root: HKCR, HKCU, HKLM, HKU or their HKEY_ names
//   entry    := [NoRemove | ForceRemove] name [ '=' value ] [ '{' { entry } '}' ]
//             | 'val' name '=' value
//   value    := s '<text>' | d '<number>'           ('' inside a text is one quote)
//
// Names are words ({GUID}s included) or quoted texts. %NAME% inside a name or a text is replaced by the
// replacement of that name (names compare without case; %% is one %); the replacement is taken as text,
// so quotes or braces in it never change the script's structure.
#pragma once

#include "wincompat/combaseapi.h"

#include <string>
#include <utility>
#include <vector>

namespace ATL {

struct IRegistrarBase {
    virtual HRESULT STDMETHODCALLTYPE AddReplacement(LPCOLESTR key, LPCOLESTR item) = 0;
    virtual HRESULT STDMETHODCALLTYPE ClearReplacements() = 0;

protected:
    ~IRegistrarBase() = default;
};

class CRegObject : public IRegistrarBase {
public:
    HRESULT STDMETHODCALLTYPE AddReplacement(LPCOLESTR key, LPCOLESTR item) override;
    HRESULT STDMETHODCALLTYPE ClearReplacements() override;

    // Runs the resource (type, id) of the file named by a Windows path.
    HRESULT ResourceRegister(LPCOLESTR fileName, UINT id, LPCOLESTR type);
    HRESULT ResourceUnregister(LPCOLESTR fileName, UINT id, LPCOLESTR type);
    // Runs the script text.
    HRESULT StringRegister(LPCOLESTR script);
    HRESULT StringUnregister(LPCOLESTR script);

private:
    HRESULT runResource(LPCOLESTR fileName, UINT id, LPCOLESTR type, bool doRegister);
    HRESULT run(const std::wstring& script, bool doRegister);
    std::vector<std::pair<std::wstring, std::wstring>> m_replacements;
};

// Per-user registration for the process: HKCR in scripts then means HKEY_CURRENT_USER\Software\Classes,
// and the framework registers type libraries with the ForUser functions.
HRESULT WINAPI AtlSetPerUserRegistration(bool perUser);
HRESULT WINAPI AtlGetPerUserRegistration(bool* perUser);

} // namespace ATL
