// What applies a trace session's enable requests and the registry's overrides to a back end. The order of
// the virtual operations is part of the interface.
#pragma once

#include "wincompat/windows.h"

#include <string>

namespace ETWLogging {

class CLoggingIf;

class LoggingConfigListenerIf {
public:
    // A session enabled (enable true, with its level and flags) or disabled the provider.
    virtual void OnConfigurationChanged(bool enable, unsigned level, ULONG flags) = 0;
    virtual ~LoggingConfigListenerIf() = default;
    // Ties the listener to its back end (not owned); false when one is attached already or backEnd is null.
    virtual bool Attach(CLoggingIf* backEnd) = 0;
    // Where the overrides are read: the root key and the provider key path.
    virtual void GetRootKey(HKEY& root, std::wstring& keyPath) = 0;
    // Applies the DWORD values "Enable" and "Severity" of the key, when present, to the back end.
    virtual void ApplyRegistrySettings(HKEY root, const std::wstring& keyPath) = 0;
};

} // namespace ETWLogging
