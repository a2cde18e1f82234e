// COM objects of the server framework: the single-threaded object root with its interface map, the
// object and class-factory wrappers, the coclass base, and the macros that declare them.
#pragma once

#ifdef _WIN32
#include <atlcom.h>
#else

#include "wincompat/atl/atlbase.h"

#include <cstring>
#include <new>

namespace ATL {

// One interface of a class: its IID and the offset of its vtable in the object (null IID ends the map).
struct _ATL_INTMAP_ENTRY {
    const IID* piid;
    DWORD_PTR dw;
};

// Plain (not thread-safe) reference counting: the object lives in a single-threaded apartment.
class CComSingleThreadModel {
public:
    static ULONG Increment(LONG* value) { return static_cast<ULONG>(++*value); }
    static ULONG Decrement(LONG* value) { return static_cast<ULONG>(--*value); }
};

template <class ThreadModel>
class CComObjectRootEx {
public:
    ULONG InternalAddRef() { return ThreadModel::Increment(&m_dwRef); }
    ULONG InternalRelease() { return ThreadModel::Decrement(&m_dwRef); }
    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}

    static HRESULT WINAPI InternalQueryInterface(void* self, const _ATL_INTMAP_ENTRY* entries, REFIID iid,
                                                 void** object) {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        // IUnknown is the first interface of the map.
        if (std::memcmp(&iid, &IID_IUnknown, sizeof(IID)) == 0 && entries->piid != nullptr) {
            auto* unknown = reinterpret_cast<IUnknown*>(reinterpret_cast<DWORD_PTR>(self) + entries->dw);
            unknown->AddRef();
            *object = unknown;
            return S_OK;
        }
        for (; entries->piid != nullptr; ++entries) {
            if (std::memcmp(&iid, entries->piid, sizeof(IID)) == 0) {
                auto* unknown = reinterpret_cast<IUnknown*>(reinterpret_cast<DWORD_PTR>(self) + entries->dw);
                unknown->AddRef();
                *object = unknown;
                return S_OK;
            }
        }
        return E_NOINTERFACE;
    }

protected:
    LONG m_dwRef = 0;
};

// An object of the module: its creation locks the module, its final release unlocks it.
template <class Base>
class CComObject : public Base {
public:
    CComObject() { _pAtlModule->Lock(); }
    virtual ~CComObject() {
        this->FinalRelease();
        _pAtlModule->Unlock();
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return this->InternalAddRef(); }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = this->InternalRelease();
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        return this->_InternalQueryInterface(iid, object);
    }
};

// An object that does not lock the module (class factories of an executable server).
template <class Base>
class CComObjectNoLock : public Base {
public:
    virtual ~CComObjectNoLock() { this->FinalRelease(); }
    ULONG STDMETHODCALLTYPE AddRef() override { return this->InternalAddRef(); }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = this->InternalRelease();
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        return this->_InternalQueryInterface(iid, object);
    }
};

// Makes a T (a CComObject<...>), runs its FinalConstruct and asks it for iid.
template <class T>
class CComCreator {
public:
    static HRESULT WINAPI CreateInstance(void*, REFIID iid, void** object) {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        T* made = new (std::nothrow) T();
        if (made == nullptr)
            return E_OUTOFMEMORY;
        made->InternalAddRef();
        HRESULT result = made->FinalConstruct();
        if (SUCCEEDED(result))
            result = made->QueryInterface(iid, object);
        made->Release(); // the creation reference; the object lives on with the caller's
        return result;
    }
};

using _ATL_CREATORFUNC = HRESULT(WINAPI*)(void* outer, REFIID iid, void** object);

// A standard, non-singleton class factory: a new object for every CreateInstance; no aggregation.
class CComClassFactory : public IClassFactory, public CComObjectRootEx<CComSingleThreadModel> {
public:
    HRESULT _InternalQueryInterface(REFIID iid, void** object) {
        static const _ATL_INTMAP_ENTRY entries[] = {
            {&IID_IClassFactory, 0}, // IClassFactory is the first base
            {nullptr, 0}};
        return InternalQueryInterface(this, entries, iid, object);
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (outer != nullptr)
            return CLASS_E_NOAGGREGATION;
        return m_pfnCreateInstance(nullptr, iid, object);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock)
            _pAtlModule->Lock();
        else
            _pAtlModule->Unlock();
        return S_OK;
    }
    void SetVoid(_ATL_CREATORFUNC creator) { m_pfnCreateInstance = creator; }

    _ATL_CREATORFUNC m_pfnCreateInstance = nullptr;
};

// The class's CLSID, its creator and its class factory.
template <class T, const CLSID* pclsid>
class CComCoClass {
public:
    using _CreatorClass = CComCreator<CComObject<T>>;
    static const CLSID& WINAPI GetObjectCLSID() { return *pclsid; }
    static HRESULT WINAPI _GetClassObject(IUnknown** factory) {
        auto* made = new (std::nothrow) CComObjectNoLock<CComClassFactory>();
        if (made == nullptr)
            return E_OUTOFMEMORY;
        made->SetVoid(T::_CreatorClass::CreateInstance);
        made->AddRef();
        *factory = static_cast<IClassFactory*>(made);
        return S_OK;
    }
};

} // namespace ATL

// offsetofclass(base, derived): where base lies in derived.
#define offsetofclass(base, derived)                                                                         \
    (reinterpret_cast<DWORD_PTR>(static_cast<base*>(reinterpret_cast<derived*>(8))) - 8)

#define BEGIN_COM_MAP(x)                                                                                     \
public:                                                                                                      \
    using _ComMapClass = x;                                                                                  \
    HRESULT _InternalQueryInterface(REFIID iid, void** object) {                                             \
        return this->InternalQueryInterface(this, _GetEntries(), iid, object);                               \
    }                                                                                                        \
    static const ATL::_ATL_INTMAP_ENTRY* WINAPI _GetEntries() {                                              \
        static const ATL::_ATL_INTMAP_ENTRY entries[] = {
#define COM_INTERFACE_ENTRY_IID(iid, x) {&iid, offsetofclass(x, _ComMapClass)},
#define END_COM_MAP()                                                                                        \
    { nullptr, 0 }                                                                                           \
    }                                                                                                        \
    ;                                                                                                        \
    return entries;                                                                                          \
    }

// Objects of the class are never aggregated (the class factory refuses an outer object).
#define DECLARE_NOT_AGGREGATABLE(x)
// The class's registration script: "REGISTRY" resource id of the program's file.
#define DECLARE_REGISTRY_RESOURCEID(id)                                                                      \
    static HRESULT WINAPI UpdateRegistry(BOOL doRegister) {                                                  \
        return ATL::_pAtlModule->UpdateRegistryFromResource(id, doRegister);                                 \
    }

// Enters the class into the program's object map. Put it in a source file that the program always links
// (the module's), since an unreferenced object file of a static library is left out.
#define OBJECT_ENTRY_AUTO(clsid, class)                                                                      \
    static ATL::_ATL_OBJMAP_ENTRY tova_objmap_##class = {&clsid, class ::UpdateRegistry,                     \
                                                         class ::_GetClassObject, 0, nullptr};               \
    [[maybe_unused]] static const bool tova_objmap_added_##class =                                           \
        ATL::_AtlAddObjectMapEntry(&tova_objmap_##class);

#endif // _WIN32
