#include "registration/RegistryString.h"

#include "foundation/config/CRegKey.h"

bool readRegistryString(const std::wstring& keyPath, const std::wstring& valueName, std::wstring& value) {
    Tembra::CRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, keyPath.c_str(), KEY_READ) != ERROR_SUCCESS)
        return false;
    WCHAR buffer[MAX_PATH] = {};
    ULONG chars = MAX_PATH;
    if (key.QueryStringValue(valueName.c_str(), buffer, &chars) != ERROR_SUCCESS)
        return false;
    value = buffer;
    return true;
}
