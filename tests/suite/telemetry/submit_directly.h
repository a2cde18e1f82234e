// The telemetry server reached directly through COM, by the tests and their helper program.
#pragma once

#include "telemetry/telemetry_interface.h"

#include "wincompat/windows.h"

#include <string>

namespace tova::test {

// Calls the server's Submit once, inside the thread's multithreaded apartment.
inline HRESULT submitDirectly(const std::wstring& first, const std::wstring& record,
                              const std::wstring& last) {
    HRESULT joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    tova::telemetry::ITelemetrySink* sink = nullptr;
    HRESULT result = CoCreateInstance(tova::telemetry::kServerClass, nullptr, CLSCTX_ALL,
                                      tova::telemetry::kServerInterface, reinterpret_cast<void**>(&sink));
    if (SUCCEEDED(result)) {
        BSTR texts[3] = {SysAllocStringLen(first.data(), static_cast<UINT>(first.size())),
                         SysAllocStringLen(record.data(), static_cast<UINT>(record.size())),
                         SysAllocStringLen(last.data(), static_cast<UINT>(last.size()))};
        result = sink->Submit(texts[0], texts[1], texts[2]);
        for (BSTR text : texts)
            SysFreeString(text);
        sink->Release();
    }
    if (SUCCEEDED(joined))
        CoUninitialize();
    return result;
}

} // namespace tova::test
