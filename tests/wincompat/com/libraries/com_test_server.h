// The in-process server that the COM tests create: class kTestValueClass with one interface,
// ITestValue, whose GetValue gives 42. The library also exports "TestServerLiveObjects", the number of its
// objects alive. Built as "ComTestServer.dll", and as "NoEntry.dll" without DllGetClassObject.
#pragma once

#include "wincompat/combaseapi.h"

namespace comtest {

// {5B0D5F3A-2C41-4D8E-9A57-0E7C61B3D2A9}
inline constexpr CLSID kTestValueClass = {
    0x5B0D5F3A, 0x2C41, 0x4D8E, {0x9A, 0x57, 0x0E, 0x7C, 0x61, 0xB3, 0xD2, 0xA9}};
// {C4A1E0B2-7F36-4B58-8D1C-3E92A5F06B17}
inline constexpr IID IID_ITestValue = {
    0xC4A1E0B2, 0x7F36, 0x4B58, {0x8D, 0x1C, 0x3E, 0x92, 0xA5, 0xF0, 0x6B, 0x17}};

struct ITestValue : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetValue(LONG* value) = 0;
};

using LiveObjectsFunction = LONG (*)();

} // namespace comtest
