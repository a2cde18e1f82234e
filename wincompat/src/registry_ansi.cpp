// The A forms of the registry functions: names, classes and string data in the ANSI code page (1252).
#include "internal/codepage.h"
#include "internal/registry_data.h"
#include "internal/registry_keys.h"
#include "internal/registry_values.h"

#include "wincompat/errors.h"
#include "wincompat/winreg.h"

#include <optional>
#include <string>

using namespace wincompat::registry;

namespace {

// A narrow text as wide text; nothing for a null pointer.
std::optional<std::wstring> widen(LPCSTR text) {
    if (!text)
        return std::nullopt;
    return wincompat::ansiToWide(std::string_view(text));
}

LPCWSTR pointer(const std::optional<std::wstring>& text) {
    return text ? text->c_str() : nullptr;
}

} // namespace

LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result) {
    return guarded([&] { return RegOpenKeyExW(key, pointer(widen(subKey)), options, desired, result); });
}

LSTATUS WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
                               REGSAM desired, const SECURITY_ATTRIBUTES* securityAttributes, PHKEY result,
                               LPDWORD disposition) {
    return guarded([&] {
        auto wideSubKey = widen(subKey);
        auto wideClass = widen(keyClass);
        return RegCreateKeyExW(key, pointer(wideSubKey), reserved, wideClass ? wideClass->data() : nullptr,
                               options, desired, securityAttributes, result, disposition);
    });
}

LSTATUS WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey) {
    return guarded([&] { return RegDeleteKeyW(key, pointer(widen(subKey))); });
}

LSTATUS WINAPI RegDeleteValueA(HKEY key, LPCSTR valueName) {
    return guarded([&] { return RegDeleteValueW(key, pointer(widen(valueName))); });
}

LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD dataBytes) {
    if (reserved || (data && !dataBytes))
        return ERROR_INVALID_PARAMETER;
    return guarded([&]() -> LSTATUS {
        DWORD storedType = REG_NONE;
        Bytes stored;
        if (auto status = queryValue(key, widen(valueName).value_or(L""), storedType, stored))
            return status;
        if (type)
            *type = storedType;
        return deliver(toAnsi(storedType, stored), data, dataBytes);
    });
}

LSTATUS WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                              DWORD dataBytes) {
    if (reserved)
        return ERROR_INVALID_PARAMETER;
    if (!data && dataBytes)
        return ERROR_NOACCESS;
    return guarded(
        [&] { return setValue(key, widen(valueName).value_or(L""), type, fromAnsi(type, data, dataBytes)); });
}
