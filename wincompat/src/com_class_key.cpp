// A class's server, as the registry names it.
#include "internal/com_class_key.h"

#include "wincompat/errors.h"
#include "wincompat/winreg.h"

namespace wincompat::com {

std::optional<std::wstring> classServerValue(REFCLSID clsid, const wchar_t* serverKey) {
    OLECHAR text[39];
    StringFromGUID2(clsid, text, 39);
    std::wstring subKey = std::wstring(L"CLSID\\") + text + L"\\" + serverKey;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return std::nullopt;
    std::optional<std::wstring> result;
    DWORD type = 0;
    DWORD bytes = 0;
    if (RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
        std::wstring value(bytes / sizeof(WCHAR) + 1, L'\0');
        bytes = static_cast<DWORD>(value.size() * sizeof(WCHAR));
        if (RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(value.data()), &bytes) ==
            ERROR_SUCCESS) {
            value.resize(value.find(L'\0') == std::wstring::npos ? value.size() : value.find(L'\0'));
            if (!value.empty())
                result = std::move(value);
        }
    }
    RegCloseKey(key);
    return result;
}

} // namespace wincompat::com
