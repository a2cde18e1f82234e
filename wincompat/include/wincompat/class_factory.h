// The class factory of a COM server written for this machine (the suite's stand-in servers and the test
// servers): one factory object that lives as long as its library or program, making a new object of one
// class for each CreateInstance. The product's own servers use ATL's factories instead.
#pragma once

#include "wincompat/combaseapi.h"

#include <new>

namespace wincompat::com {

// Object is default-constructible, starts with one reference and answers QueryInterface for the
// interfaces it serves. The factory's count never ends it; aggregation is refused.
template <class Object>
class SimpleClassFactory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (outer != nullptr)
            return CLASS_E_NOAGGREGATION;
        auto* made = new (std::nothrow) Object;
        if (made == nullptr)
            return E_OUTOFMEMORY;
        HRESULT result = made->QueryInterface(riid, object);
        made->Release();
        return result;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

// DllGetClassObject of an in-process server of one class, `served`, made by `factory`.
inline HRESULT getClassObject(IClassFactory& factory, REFCLSID served, REFCLSID clsid, REFIID riid,
                              void** object) {
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (!(clsid == served))
        return CLASS_E_CLASSNOTAVAILABLE;
    return factory.QueryInterface(riid, object);
}

} // namespace wincompat::com
