// The registry reads go through a plain registry key wrapper, opened for reading and closed again.
#include "foundation/platform/RegistryAPI.h"

#include "foundation/config/CRegKey.h"

namespace Ostrel {

ModuleStatus RegistryAPI::getStringValue(const std::wstring& keyPath, const std::wstring& valueName,
                                         std::wstring& value) {
    Tembra::CRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, keyPath.c_str(), KEY_READ) != ERROR_SUCCESS)
        return MODULE_STATUS_UNSUCCESSFUL;
    WCHAR buffer[MAX_PATH + 1] = {};
    ULONG chars = MAX_PATH;
    const LONG result = key.QueryStringValue(valueName.c_str(), buffer, &chars);
    key.Close();
    if (result != ERROR_SUCCESS)
        return MODULE_STATUS_UNSUCCESSFUL;
    value = buffer;
    return MODULE_STATUS_SUCCESS;
}

ModuleStatus RegistryAPI::getDWORDValue(const std::wstring& keyPath, const std::wstring& valueName,
                                        DWORD& value) {
    Tembra::CRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, keyPath.c_str(), KEY_READ) != ERROR_SUCCESS)
        return MODULE_STATUS_UNSUCCESSFUL;
    DWORD read = 0;
    const LONG result = key.QueryDWORDValue(valueName.c_str(), read);
    key.Close();
    if (result != ERROR_SUCCESS)
        return MODULE_STATUS_UNSUCCESSFUL;
    value = read;
    return MODULE_STATUS_SUCCESS;
}

} // namespace Ostrel
