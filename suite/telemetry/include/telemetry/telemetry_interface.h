// The telemetry server's class and its one interface: after IUnknown's three methods, Submit takes three
// texts (an empty one, the record's JSON text, an empty one) and answers an HRESULT.
//
// The interface's C++ type is the one the system's transport declares. Objects cross from the server
// library to its callers, and the undefined-behaviour checker of the test builds accepts a call through an
// interface only when the caller's type and the object's base have the same name. The class and interface
// ids below are the server's own, so a wrong id on either side still fails the call.
#pragma once

#include "messaging/AnalyticsAPI/TelemetryServer.h"

#include "wincompat/windows.h"

namespace tova::telemetry {

// {E782BE15-9936-4A7F-8DF9-9AB95D229DF1}
inline constexpr CLSID kServerClass = {
    0xE782BE15, 0x9936, 0x4A7F, {0x8D, 0xF9, 0x9A, 0xB9, 0x5D, 0x22, 0x9D, 0xF1}};
// {AC29BAF7-7EFF-4A82-8B29-76B1A3E27A6D}
inline constexpr IID kServerInterface = {
    0xAC29BAF7, 0x7EFF, 0x4A82, {0x8B, 0x29, 0x76, 0xB1, 0xA3, 0xE2, 0x7A, 0x6D}};

using ITelemetrySink = Ostrel::Analytics::ITelemetryServer;

} // namespace tova::telemetry
