#include "foundation/Logging/CETWConfigurationListener.h"

#include "foundation/Logging/CLoggingIf.h"
#include "foundation/config/CRegKey.h"

namespace ETWLogging {

CETWConfigurationListener::CETWConfigurationListener(const internal::ETWAppProperties& properties)
    : m_properties(properties) {}

void CETWConfigurationListener::OnConfigurationChanged(bool enable, unsigned level, ULONG) {
    if (m_backEnd == nullptr)
        return;
    m_backEnd->SetEnabled(enable);
    m_backEnd->SetSeverity(level);
    HKEY root = nullptr;
    std::wstring providerKey;
    GetRootKey(root, providerKey);
    std::wstring group, component;
    m_backEnd->GetGroupName(group);
    m_backEnd->GetComponentName(component);
    ApplyRegistrySettings(root, providerKey);
    ApplyRegistrySettings(root, providerKey + L"\\" + group);
    ApplyRegistrySettings(root, providerKey + L"\\" + component);
}

bool CETWConfigurationListener::Attach(CLoggingIf* backEnd) {
    if (m_backEnd != nullptr || backEnd == nullptr)
        return false;
    m_backEnd = backEnd;
    return true;
}

void CETWConfigurationListener::GetRootKey(HKEY& root, std::wstring& keyPath) {
    root = m_properties.rootKey();
    keyPath = m_properties.providerKeyPath();
}

void CETWConfigurationListener::ApplyRegistrySettings(HKEY root, const std::wstring& keyPath) {
    if (m_backEnd == nullptr)
        return;
    Tembra::CRegKey key;
    if (key.Open(root, keyPath.c_str(), KEY_READ) != ERROR_SUCCESS)
        return;
    DWORD value = 0;
    if (key.QueryDWORDValue(L"Enable", value) == ERROR_SUCCESS)
        m_backEnd->SetEnabled(value != 0);
    if (key.QueryDWORDValue(L"Severity", value) == ERROR_SUCCESS)
        m_backEnd->SetSeverity(value);
}

} // namespace ETWLogging
