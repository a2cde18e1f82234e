// A text value read from the registry, for wincompat's own lookups.
#include "internal/registry_text.h"

#include "wincompat/errors.h"

namespace wincompat {

std::optional<std::wstring> readRegistryText(HKEY root, const std::wstring& subKey, const wchar_t* name,
                                             bool expandable) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return std::nullopt;
    std::optional<std::wstring> result;
    DWORD type = 0;
    DWORD bytes = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
        (type == REG_SZ || (expandable && type == REG_EXPAND_SZ))) {
        std::wstring value(bytes / sizeof(WCHAR) + 1, L'\0');
        bytes = static_cast<DWORD>(value.size() * sizeof(WCHAR));
        if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(value.data()), &bytes) ==
            ERROR_SUCCESS) {
            value.resize(value.find(L'\0') == std::wstring::npos ? value.size() : value.find(L'\0'));
            result = std::move(value);
        }
    }
    RegCloseKey(key);
    return result;
}

} // namespace wincompat
