// The suite's telemetry COM server as the transport sees it: its class, and the interface whose first
// method (after IUnknown's three) takes three texts (an empty one, the record's JSON text, an empty one)
// and answers an HRESULT; a result that is not negative means delivered. Nothing else of the server is
// used.
#pragma once

#include "wincompat/windows.h"

namespace Ostrel::Analytics {

// {E782BE15-9936-4A7F-8DF9-9AB95D229DF1}
inline constexpr CLSID CLSID_TelemetryServer = {
    0xE782BE15, 0x9936, 0x4A7F, {0x8D, 0xF9, 0x9A, 0xB9, 0x5D, 0x22, 0x9D, 0xF1}};
// {AC29BAF7-7EFF-4A82-8B29-76B1A3E27A6D}
inline constexpr IID IID_ITelemetryServer = {
    0xAC29BAF7, 0x7EFF, 0x4A82, {0x8B, 0x29, 0x76, 0xB1, 0xA3, 0xE2, 0x7A, 0x6D}};

struct ITelemetryServer : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Submit(BSTR first, BSTR record, BSTR last) = 0;
};

} // namespace Ostrel::Analytics
