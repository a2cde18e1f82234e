// The telemetry server: an in-process COM server of one class. Submit appends its record to the machine's
// record file, unless the machine's failure switch names a result; then it answers that result and keeps
// the record only when the result is not negative. A call whose first or last text is not empty, or whose
// record is empty, is refused with E_INVALIDARG.
#include "failure_setting.h"
#include "record_file.h"
#include "telemetry/telemetry_interface.h"
#include "wincompat/class_factory.h"

#include <atomic>
#include <string_view>

namespace tova::telemetry {
namespace {

std::wstring_view textOf(BSTR text) {
    return text == nullptr ? std::wstring_view() : std::wstring_view(text, SysStringLen(text));
}

class TelemetrySink final : public ITelemetrySink {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == kServerInterface) {
            *object = static_cast<ITelemetrySink*>(this);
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

    HRESULT STDMETHODCALLTYPE Submit(BSTR first, BSTR record, BSTR last) override {
        std::wstring_view json = textOf(record);
        if (!textOf(first).empty() || !textOf(last).empty() || json.empty())
            return E_INVALIDARG;
        HRESULT result = configuredResult().value_or(S_OK);
        if (FAILED(result))
            return result;
        return appendRecord(json) ? result : E_FAIL;
    }

private:
    std::atomic<ULONG> m_references{1};
};

wincompat::com::SimpleClassFactory<TelemetrySink> factory;

} // namespace
} // namespace tova::telemetry

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid,
                                                                            void** object) {
    return wincompat::com::getClassObject(tova::telemetry::factory, tova::telemetry::kServerClass, clsid,
                                          riid, object);
}
