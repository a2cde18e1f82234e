// Test helper: registry work in a process of its own. Its exit code is the status of the first call that
// failed, 0 when all succeeded.
//   set <hive> <path> <name> <text>          writes a REG_SZ value (creating the key)
//   open <hive> <path>                       opens the key for reading
//   fill <hive> <path> <prefix> <count>      writes values <prefix>0.. as REG_DWORD 0.., each through a
//                                            handle of its own, and a subkey <prefix>N for every tenth
// hive: HKLM or HKCU.
#include "wincompat/windows.h"

#include <cwchar>
#include <string>

namespace {

HKEY hive(const std::wstring& name) {
    return name == L"HKCU" ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

LSTATUS set(HKEY root, const wchar_t* path, const wchar_t* name, const std::wstring& text) {
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return status;
}

LSTATUS fill(HKEY root, const std::wstring& path, const std::wstring& prefix, DWORD count) {
    for (DWORD i = 0; i < count; ++i) {
        HKEY key = nullptr;
        LSTATUS status =
            RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
        if (status != ERROR_SUCCESS)
            return status;
        std::wstring name = prefix + std::to_wstring(i);
        status = RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), sizeof i);
        if (status == ERROR_SUCCESS && i % 10 == 0) {
            HKEY sub = nullptr;
            status = RegCreateKeyExW(key, name.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr);
            RegCloseKey(sub);
        }
        RegCloseKey(key);
        if (status != ERROR_SUCCESS)
            return status;
    }
    return ERROR_SUCCESS;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4)
        return ERROR_INVALID_PARAMETER;
    std::wstring verb = argv[1];
    HKEY root = hive(argv[2]);
    if (verb == L"set" && argc == 6)
        return set(root, argv[3], argv[4], argv[5]);
    if (verb == L"open" && argc == 4) {
        HKEY key = nullptr;
        LSTATUS status = RegOpenKeyExW(root, argv[3], 0, KEY_READ, &key);
        RegCloseKey(key);
        return status;
    }
    if (verb == L"fill" && argc == 6)
        return fill(root, argv[3], argv[4], static_cast<DWORD>(std::wcstoul(argv[5], nullptr, 10)));
    return ERROR_INVALID_PARAMETER;
}
