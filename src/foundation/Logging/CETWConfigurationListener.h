// The ETW back end's listener: an enable request sets the back end's switch and threshold, then the
// registry's "Enable" and "Severity" apply from three keys in this order, a later one overriding an earlier
// one: the provider key, the provider key's subkey named for the group, and its subkey named for the module.
#pragma once

#include "foundation/Logging/ETWAppProperties.h"
#include "foundation/Logging/LoggingConfigListenerIf.h"

namespace ETWLogging {

class CETWConfigurationListener : public LoggingConfigListenerIf {
public:
    explicit CETWConfigurationListener(const internal::ETWAppProperties& properties);

    // The flags are not used. Nothing without an attached back end.
    void OnConfigurationChanged(bool enable, unsigned level, ULONG flags) override;
    bool Attach(CLoggingIf* backEnd) override;
    void GetRootKey(HKEY& root, std::wstring& keyPath) override;
    void ApplyRegistrySettings(HKEY root, const std::wstring& keyPath) override;

private:
    internal::ETWAppProperties m_properties;
    CLoggingIf* m_backEnd = nullptr;
};

} // namespace ETWLogging
