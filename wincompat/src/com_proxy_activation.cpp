// The client's proxy of an object in a local server: IUnknown's three methods answer locally, the last
// Release tells the server to release its object, and Activate is sent to the server's stub.
#include "internal/com_server.h"

#include "wincompat/notificationactivationcallback.h"

#include <atomic>
#include <cstring>

namespace wincompat::com {
namespace {

bool sameGuid(REFGUID a, REFGUID b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

class ActivationProxy final : public INotificationActivationCallback {
public:
    ActivationProxy(std::string instance, std::uint64_t object, bool hasActivation)
        : m_instance(std::move(instance)), m_object(object), m_hasActivation(hasActivation) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (sameGuid(riid, IID_IUnknown) ||
            (m_hasActivation && sameGuid(riid, IID_INotificationActivationCallback))) {
            AddRef();
            *object = static_cast<INotificationActivationCallback*>(this);
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --m_references;
        if (left == 0) {
            std::string reply;
            // A server that is gone has nothing left to release.
            callInstance(m_instance, WireWriter().u8(std::uint8_t(Operation::Release)).u64(m_object).bytes(),
                         reply);
            delete this;
        }
        return left;
    }

    HRESULT STDMETHODCALLTYPE Activate(LPCWSTR appUserModelId, LPCWSTR invokedArgs,
                                       const NOTIFICATION_USER_INPUT_DATA* data, ULONG count) override {
        if (data == nullptr && count != 0)
            return E_INVALIDARG;
        WireWriter request;
        request.u8(std::uint8_t(Operation::Activate)).u64(m_object).text(appUserModelId).text(invokedArgs);
        request.u32(count);
        for (ULONG i = 0; i < count; ++i)
            request.text(data[i].Key).text(data[i].Value);
        std::string reply;
        if (HRESULT sent = callInstance(m_instance, request.bytes(), reply); FAILED(sent))
            return sent;
        WireReader reader(reply);
        std::int32_t result = E_UNEXPECTED;
        return reader.i32(result) ? result : E_UNEXPECTED;
    }

private:
    std::string m_instance;
    std::uint64_t m_object;
    bool m_hasActivation;
    std::atomic<ULONG> m_references{1};
};

} // namespace

IUnknown* makeActivationProxy(const std::string& instance, std::uint64_t object, bool hasActivation) {
    return new ActivationProxy(instance, object, hasActivation);
}

} // namespace wincompat::com
