// The file back end's settings from the "log.ini" files: section "Config" of the application's file, then
// of the shared one. Invalid values are replaced by their defaults in the file that held them.
#include "foundation/Logging/CLogging.h"

#include "foundation/config/CObfuscatedIniReader.h"
#include "foundation/platform/FileHelpers.h"

namespace ETWLogging {
namespace {

constexpr wchar_t CONFIG_SECTION[] = L"Config";

} // namespace

void CLogging::loadSettings() {
    if (!Tembra::FileExists(m_applicationIniPath.c_str()) && !Tembra::FileExists(m_globalIniPath.c_str()))
        return;
    Tembra::CObfuscatedIniReader application;
    Tembra::CObfuscatedIniReader global;
    application.Load(m_applicationIniPath);
    global.Load(m_globalIniPath);

    if (const auto value = readSetting(application, global, L"Enable", 1))
        m_enabled = *value != 0;
    if (const auto value = readSetting(application, global, L"MaxSize", DEFAULT_MAX_SIZE))
        SetMaxSize(*value);
    if (const auto value = readSetting(application, global, L"MaxEntries", DEFAULT_MAX_ENTRIES))
        SetMaxEntries(*value);
    // Taken as it is: 0 lets every level through.
    if (const auto value = readSetting(application, global, L"Severity", DEFAULT_SEVERITY))
        m_severity = *value;
    if (const auto value = readSetting(application, global, L"Options", DEFAULT_OPTIONS))
        m_options = *value;
}

std::optional<DWORD> CLogging::readSetting(Tembra::CObfuscatedIniReader& application,
                                           Tembra::CObfuscatedIniReader& global, const std::wstring& key,
                                           DWORD defaultValue) {
    int value = 0;
    if (application.GetInt(CONFIG_SECTION, key, value)) {
        if (isValidSetting(key, static_cast<DWORD>(value)))
            return static_cast<DWORD>(value);
        if (!application.SetInt(CONFIG_SECTION, key, static_cast<int>(defaultValue)))
            return std::nullopt;
    }
    if (global.GetInt(CONFIG_SECTION, key, value)) {
        if (isValidSetting(key, static_cast<DWORD>(value)))
            return static_cast<DWORD>(value);
        if (!global.SetInt(CONFIG_SECTION, key, static_cast<int>(defaultValue)))
            return std::nullopt;
    }
    return defaultValue;
}

bool CLogging::isValidSetting(const std::wstring& key, DWORD value) {
    if (key.empty())
        return false;
    if (_wcsicmp(key.c_str(), L"MaxSize") == 0)
        return value >= MIN_MAX_SIZE && value <= MAX_MAX_SIZE;
    if (_wcsicmp(key.c_str(), L"MaxEntries") == 0)
        return value >= MIN_MAX_ENTRIES && value <= MAX_MAX_ENTRIES;
    if (_wcsicmp(key.c_str(), L"Severity") == 0)
        return value < 7;
    return true;
}

} // namespace ETWLogging
