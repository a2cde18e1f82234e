// The COM calls of the telemetry transport, one virtual operation each, forwarded unchanged, so that the
// transport can be tested against a substitute.
#pragma once

#include "wincompat/windows.h"

namespace Ostrel::Analytics {

class ComAPI {
public:
    virtual ~ComAPI() = default;
    virtual HRESULT coInitializeEx(LPVOID reserved, DWORD coInit);
    virtual void coUninitialize();
    virtual HRESULT coCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD clsContext, REFIID riid,
                                     LPVOID* object);
    virtual BSTR sysAllocStringLen(const OLECHAR* text, UINT length);
    virtual void sysFreeString(BSTR text);
};

} // namespace Ostrel::Analytics
