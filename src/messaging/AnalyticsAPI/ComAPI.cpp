#include "messaging/AnalyticsAPI/ComAPI.h"

namespace Ostrel::Analytics {

HRESULT ComAPI::coInitializeEx(LPVOID reserved, DWORD coInit) {
    return CoInitializeEx(reserved, coInit);
}

void ComAPI::coUninitialize() {
    CoUninitialize();
}

HRESULT ComAPI::coCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD clsContext, REFIID riid,
                                 LPVOID* object) {
    return CoCreateInstance(clsid, outer, clsContext, riid, object);
}

BSTR ComAPI::sysAllocStringLen(const OLECHAR* text, UINT length) {
    return SysAllocStringLen(text, length);
}

void ComAPI::sysFreeString(BSTR text) {
    SysFreeString(text);
}

} // namespace Ostrel::Analytics
