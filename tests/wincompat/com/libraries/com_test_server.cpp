// A minimal in-process server for the COM tests (see com_test_server.h).
#include "com_test_server.h"

#include "wincompat/class_factory.h"

#include <atomic>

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

} // namespace

#ifndef COM_TEST_SERVER_WITHOUT_ENTRY
namespace {
wincompat::com::SimpleClassFactory<TestValue> factory;
} // namespace

COM_TEST_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    return wincompat::com::getClassObject(factory, comtest::kTestValueClass, clsid, riid, object);
}
#endif

COM_TEST_EXPORT LONG TestServerLiveObjects() {
    return liveObjects.load();
}
