// Reading an application's ETW configuration from its registry key. The values are stored scrambled.
#include "foundation/Logging/ETWAppProperties.h"

#include "foundation/Logging/ETWConstants.h"
#include "foundation/config/CObfuscatedRegKey.h"

namespace ETWLogging::internal {
namespace {

constexpr const wchar_t* SESSION_SUBKEY = L"Session";
constexpr const wchar_t* PROVIDER_SUBKEY = L"Provider";
constexpr const wchar_t* CONTROLLER_SUBKEY = L"Controller";

// A folder below ProgramData ("\..."), or the default when the value cannot be read.
std::wstring folderValue(Tembra::CRegKey& key, const wchar_t* name, const wchar_t* defaultFolder) {
    std::wstring folder;
    if (key.QueryStringValueToString(name, folder) != ERROR_SUCCESS)
        return defaultFolder;
    return folder;
}

} // namespace

bool ETWAppProperties::ReadFromRegistry(const std::wstring& programDataFolder,
                                        Tembra::CRegKey& applicationKey) {
    Tembra::CObfuscatedRegKey session, provider, controller;
    if (session.Open(applicationKey.GetHandle(), SESSION_SUBKEY, KEY_READ) != ERROR_SUCCESS ||
        provider.Open(applicationKey.GetHandle(), PROVIDER_SUBKEY, KEY_READ) != ERROR_SUCCESS ||
        controller.Open(applicationKey.GetHandle(), CONTROLLER_SUBKEY, KEY_READ) != ERROR_SUCCESS)
        return false;

    m_applicationKeyPath = GetApplicationKeyPath();
    m_controllerKeyPath = GetApplicationKeyPath(CONTROLLER_SUBKEY);
    m_providerKeyPath = GetApplicationKeyPath(PROVIDER_SUBKEY);
    m_configurationKeyPath = m_applicationKeyPath;

    // The application key's own values, through a scrambling key object on the same key.
    Tembra::CObfuscatedRegKey application;
    if (application.Open(HKEY_LOCAL_MACHINE, m_applicationKeyPath.c_str(), KEY_READ) != ERROR_SUCCESS)
        return false;
    setFolders(programDataFolder, folderValue(application, L"Log Path", DEFAULT_LOG_FOLDER),
               folderValue(application, L"ETL Path", DEFAULT_ETL_FOLDER));

    return controller.QueryStringValueToString(L"Controller Path", m_controllerPath) == ERROR_SUCCESS &&
           controller.QueryStringValueToString(L"Owner Mutex Name", m_ownerMutexName) == ERROR_SUCCESS &&
           session.QueryGUIDValue(L"Session ID Guid", m_sessionGuid) == ERROR_SUCCESS &&
           session.QueryStringValueToString(L"Session Name", m_sessionName) == ERROR_SUCCESS &&
           provider.QueryGUIDValue(L"Provider Guid", m_providerGuid) == ERROR_SUCCESS;
}

} // namespace ETWLogging::internal
