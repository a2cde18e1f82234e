#include "failure_setting.h"

namespace tova::telemetry {

std::optional<HRESULT> configuredResult() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD type = 0;
    DWORD value = 0;
    DWORD bytes = sizeof(value);
    LSTATUS status =
        RegQueryValueExW(key, kFailWithValue, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &bytes);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_DWORD || bytes != sizeof(value))
        return std::nullopt;
    return static_cast<HRESULT>(value);
}

} // namespace tova::telemetry
