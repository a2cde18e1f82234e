// The ETW configuration of one application: read from HKLM "SOFTWARE\Varnex.logging\<application>" (values
// stored scrambled), or the built-in defaults of the default application "Nelo". The back end uses the
// provider GUID, the root key and the provider key path; the other values are loaded and held for outside
// tools.
#pragma once

#include "wincompat/windows.h"

#include <string>

namespace Tembra {
class CRegKey;
}

namespace ETWLogging::internal {

class ETWAppProperties {
public:
    ETWAppProperties() = default;
    ETWAppProperties(const ETWAppProperties&) = default;
    ETWAppProperties& operator=(const ETWAppProperties&) = default;
    virtual ~ETWAppProperties() = default;

    // Loads the configuration of the application (null or empty: "Nelo"): from its registry key when that
    // exists, else the defaults (only for "Nelo"). False when it cannot be loaded, and for a second Load once
    // one succeeded.
    virtual bool Load(const wchar_t* application);
    // The ProgramData folder (made when missing); false when it cannot be had.
    virtual bool GetProgramDataFolder(std::wstring& folder);
    // Reads the configuration from the application's key: its subkeys "Session", "Provider" and "Controller"
    // and their values must be present.
    virtual bool ReadFromRegistry(const std::wstring& programDataFolder, Tembra::CRegKey& applicationKey);
    // The built-in configuration of "Nelo"; false for any other application.
    virtual bool SetDefaults(const std::wstring& programDataFolder);
    virtual std::wstring GetEtlFileName() const;         // "vxlogs.etl"
    virtual std::wstring GetApplicationsRootKey() const; // "SOFTWARE\Varnex.logging"
    // Root key + "\" + application, plus "\" + subkey when one is given.
    virtual std::wstring GetApplicationKeyPath(const wchar_t* subkey = nullptr) const;

    const std::wstring& applicationName() const { return m_applicationName; }
    const std::wstring& programDataFolder() const { return m_programDataFolder; }
    const GUID& sessionGuid() const { return m_sessionGuid; }
    const std::wstring& sessionName() const { return m_sessionName; }
    const GUID& providerGuid() const { return m_providerGuid; }
    const std::wstring& ownerMutexName() const { return m_ownerMutexName; }
    const std::wstring& logFolder() const { return m_logFolder; }
    const std::wstring& etlFolder() const { return m_etlFolder; }
    const std::wstring& etlFilePath() const { return m_etlFilePath; }
    const std::wstring& controllerPath() const { return m_controllerPath; }
    HKEY rootKey() const { return m_rootKey; }
    const std::wstring& applicationKeyPath() const { return m_applicationKeyPath; }
    const std::wstring& controllerKeyPath() const { return m_controllerKeyPath; }
    const std::wstring& providerKeyPath() const { return m_providerKeyPath; }
    const std::wstring& configurationKeyPath() const { return m_configurationKeyPath; }

private:
    void setFolders(const std::wstring& programDataFolder, const std::wstring& logFolder,
                    const std::wstring& etlFolder);

    bool m_loaded = false;
    std::wstring m_applicationName;
    std::wstring m_programDataFolder;
    GUID m_sessionGuid{};
    std::wstring m_sessionName;
    GUID m_providerGuid{};
    std::wstring m_ownerMutexName;
    std::wstring m_logFolder;
    std::wstring m_etlFolder;
    std::wstring m_etlFilePath;
    std::wstring m_controllerPath;
    HKEY m_rootKey = HKEY_LOCAL_MACHINE;
    std::wstring m_applicationKeyPath;
    std::wstring m_controllerKeyPath;
    std::wstring m_providerKeyPath;
    std::wstring m_configurationKeyPath;
};

} // namespace ETWLogging::internal
