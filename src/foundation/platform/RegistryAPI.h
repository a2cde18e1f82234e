// String and number reads from HKEY_LOCAL_MACHINE behind a replaceable object.
#pragma once

#include "module/status/ModuleStatus.h"

#include "wincompat/windows.h"

#include <string>

namespace Ostrel {

class RegistryAPI {
public:
    RegistryAPI() = default;
    RegistryAPI(const RegistryAPI&) = delete;
    RegistryAPI& operator=(const RegistryAPI&) = delete;
    virtual ~RegistryAPI() = default;

    // The string value valueName of HKLM\keyPath (at most 260 characters, up to its first NUL).
    // MODULE_STATUS_UNSUCCESSFUL with value unchanged when the key or the value cannot be read.
    virtual ModuleStatus getStringValue(const std::wstring& keyPath, const std::wstring& valueName,
                                        std::wstring& value);
    // The 32-bit value valueName of HKLM\keyPath; MODULE_STATUS_UNSUCCESSFUL with value unchanged when
    // the key or the value cannot be read.
    virtual ModuleStatus getDWORDValue(const std::wstring& keyPath, const std::wstring& valueName,
                                       DWORD& value);
};

} // namespace Ostrel
