// The IUnknown half of a test program's INotificationActivationCallback object: it answers for IUnknown
// and the callback interface, counts its references and, at the last release, deletes itself and then
// tells the program through onReleased().
#pragma once

#include "wincompat/notificationactivationcallback.h"
#include "wincompat/windows.h"

#include <atomic>

namespace tova::test {

template <typename Derived>
class CallbackObject : public INotificationActivationCallback {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == IID_INotificationActivationCallback) {
            *object = static_cast<INotificationActivationCallback*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --m_references;
        if (left == 0) {
            delete static_cast<Derived*>(this);
            Derived::onReleased();
        }
        return left;
    }

protected:
    virtual ~CallbackObject() = default;

private:
    std::atomic<ULONG> m_references{1};
};

} // namespace tova::test
