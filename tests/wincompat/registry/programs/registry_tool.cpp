// Test helper: registry work in a process of its own. Its exit code is the status of the first call that
// failed, 0 when all succeeded; it also writes that status to standard output (in full, for a caller that
// started it from the host and sees only the low byte of an exit code).
//   set <hive> <path> <name> <text>          writes a REG_SZ value (creating the key)
//   open <hive> <path>                       opens the key for reading
//   fill <hive> <path> <prefix> <count>      writes values <prefix>0.. as REG_DWORD 0.., each through a
//                                            handle of its own, and a subkey <prefix>N for every tenth
//   each <hive> <path>                       makes one call of each kind (open, create, query, set,
//                                            enumerate, notify) on the key; its exit code is the status
//                                            they all gave, or 0x10000 + the number (from 1) of the first
//                                            call whose status differs from the first one's
// hive: HKLM or HKCU.
#include "wincompat/windows.h"

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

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

LSTATUS each(HKEY root, const wchar_t* path) {
    HKEY key = nullptr;
    std::vector<LSTATUS> statuses;
    statuses.push_back(RegOpenKeyExW(root, path, 0, KEY_READ, &key));
    RegCloseKey(key);
    statuses.push_back(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
    RegCloseKey(key);
    DWORD size = 0;
    statuses.push_back(RegQueryValueExW(root, L"Name", nullptr, nullptr, nullptr, &size));
    DWORD value = 1;
    statuses.push_back(
        RegSetValueExW(root, L"Name", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value));
    wchar_t name[64];
    DWORD chars = 64;
    statuses.push_back(RegEnumKeyExW(root, 0, name, &chars, nullptr, nullptr, nullptr, nullptr));
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    statuses.push_back(RegNotifyChangeKeyValue(root, TRUE, REG_NOTIFY_CHANGE_LAST_SET, event, TRUE));
    CloseHandle(event);
    for (size_t i = 1; i < statuses.size(); ++i)
        if (statuses[i] != statuses[0])
            return static_cast<LSTATUS>(0x10000 + i + 1);
    return statuses[0];
}

DWORD run(int argc, wchar_t** argv) {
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
    if (verb == L"each" && argc == 4)
        return each(root, argv[3]);
    if (verb == L"fill" && argc == 6)
        return fill(root, argv[3], argv[4], static_cast<DWORD>(std::wcstoul(argv[5], nullptr, 10)));
    return ERROR_INVALID_PARAMETER;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const DWORD status = run(argc, argv);
    std::printf("%lu\n", static_cast<unsigned long>(status));
    return static_cast<int>(status);
}
