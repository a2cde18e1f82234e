// A minimal in-process server for the COM tests (see com_test_server.h).
#include "com_test_server.h"

#include <atomic>
#include <new>

#define COM_TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::atomic<LONG> liveObjects{0};

class TestValue final : public comtest::ITestValue {
public:
    TestValue() { ++liveObjects; }
    ~TestValue() { --liveObjects; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == comtest::IID_ITestValue) {
            *object = static_cast<comtest::ITestValue*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetValue(LONG* value) override {
        if (value == nullptr)
            return E_POINTER;
        *value = 42;
        return S_OK;
    }

private:
    std::atomic<ULONG> m_references{1};
};

// One factory for the library's lifetime; its count never ends it.
class Factory final : public IClassFactory {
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
        auto* value = new (std::nothrow) TestValue;
        if (value == nullptr)
            return E_OUTOFMEMORY;
        HRESULT result = value->QueryInterface(riid, object);
        value->Release();
        return result;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory factory;

} // namespace

#ifndef COM_TEST_SERVER_WITHOUT_ENTRY
COM_TEST_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (!(clsid == comtest::kTestValueClass))
        return CLASS_E_CLASSNOTAVAILABLE;
    return factory.QueryInterface(riid, object);
}
#endif

COM_TEST_EXPORT LONG TestServerLiveObjects() {
    return liveObjects.load();
}
