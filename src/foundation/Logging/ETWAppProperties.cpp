#include "foundation/Logging/ETWAppProperties.h"

#include "foundation/Logging/ETWConstants.h"
#include "foundation/config/CRegKey.h"

namespace ETWLogging::internal {

bool ETWAppProperties::Load(const wchar_t* application) {
    if (m_loaded)
        return false;
    m_applicationName =
        application != nullptr && *application != L'\0' ? application : DEFAULT_APPLICATION_NAME;
    std::wstring programData;
    if (!GetProgramDataFolder(programData))
        return false;
    m_programDataFolder = programData;
    Tembra::CRegKey applicationKey;
    const bool loaded =
        applicationKey.Open(HKEY_LOCAL_MACHINE, GetApplicationKeyPath().c_str(), KEY_READ) == ERROR_SUCCESS
            ? ReadFromRegistry(programData, applicationKey)
            : SetDefaults(programData);
    m_loaded = loaded;
    return loaded;
}

bool ETWAppProperties::GetProgramDataFolder(std::wstring& folder) {
    PWSTR path = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_ProgramData, KF_FLAG_CREATE, nullptr, &path))) {
        CoTaskMemFree(path);
        return false;
    }
    folder = path;
    CoTaskMemFree(path);
    return true;
}

bool ETWAppProperties::SetDefaults(const std::wstring& programDataFolder) {
    if (_wcsicmp(m_applicationName.c_str(), DEFAULT_APPLICATION_NAME) != 0)
        return false;
    m_applicationKeyPath = DEFAULT_APPLICATION_KEY;
    m_configurationKeyPath = DEFAULT_APPLICATION_KEY;
    m_controllerKeyPath = DEFAULT_CONTROLLER_KEY;
    m_providerKeyPath = DEFAULT_PROVIDER_KEY;
    setFolders(programDataFolder, DEFAULT_LOG_FOLDER, DEFAULT_ETL_FOLDER);
    m_ownerMutexName = DEFAULT_OWNER_MUTEX_NAME;
    m_sessionGuid = DEFAULT_SESSION_GUID;
    m_sessionName = DEFAULT_SESSION_NAME;
    m_providerGuid = DEFAULT_PROVIDER_GUID;
    m_controllerPath.clear();
    return true;
}

std::wstring ETWAppProperties::GetEtlFileName() const {
    return ETL_FILE_NAME;
}

std::wstring ETWAppProperties::GetApplicationsRootKey() const {
    return APPLICATIONS_ROOT_KEY;
}

std::wstring ETWAppProperties::GetApplicationKeyPath(const wchar_t* subkey) const {
    std::wstring path = GetApplicationsRootKey() + L"\\" + m_applicationName;
    if (subkey != nullptr)
        path += std::wstring(L"\\") + subkey;
    return path;
}

void ETWAppProperties::setFolders(const std::wstring& programDataFolder, const std::wstring& logFolder,
                                  const std::wstring& etlFolder) {
    m_logFolder = programDataFolder + logFolder;
    m_etlFolder = programDataFolder + etlFolder;
    m_etlFilePath = m_etlFolder + L"\\" + GetEtlFileName();
}

} // namespace ETWLogging::internal
