// GoogleMock substitutes of the collaborators of the path-macro expanders.
#pragma once

#include "foundation/platform/OSInfoProxy.h"
#include "foundation/platform/RegistryAPI.h"
#include "foundation/platform/ShlObjAPI.h"

#include "platform/ShellMock.h"

#include "wincompat/windows.h"

#include <gmock/gmock.h>

#include <cstring>
#include <string>

namespace tova::test {

class OSInfoMock : public Tembra::internal::OSInfoProxy {
public:
    MOCK_METHOD(unsigned, GetPlatform, (), (override));
    MOCK_METHOD(bool, IsWow64, (), (override));
};

class RegistryMock : public Ostrel::RegistryAPI {
public:
    MOCK_METHOD(ModuleStatus, getStringValue, (const std::wstring&, const std::wstring&, std::wstring&),
                (override));
    MOCK_METHOD(ModuleStatus, getDWORDValue, (const std::wstring&, const std::wstring&, DWORD&), (override));
};

// The running program's path as GetModuleFileNameW gives it.
inline std::wstring programPath() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path, length);
}

} // namespace tova::test
