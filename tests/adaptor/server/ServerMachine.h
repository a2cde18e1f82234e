// What the adaptor's server tests share: the built program installed into the test machine (by the
// machine set-up), runs of it with a command line, and registry reads.
#pragma once

#include "machine_setup/machine_setup.h"
#include "test_machine.h"

#include "wincompat/oletypelib.h"
#include "wincompat/windows.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <optional>
#include <string>
#include <utility>

namespace tova::test {

inline const wchar_t* kClassKey = L"CLSID\\{1091E03B-4449-452B-888F-3320936C3B30}";
inline const wchar_t* kTypeLibKey = L"TypeLib\\{C4D314A6-5B3B-46DD-9169-FB34B7595C8D}";
inline const wchar_t* kInterfaceKey = L"Interface\\{53E31837-6600-4A81-9395-75CFFE746F94}";

// Installs the built adaptor into the module's folder of the test machine, unregistered; its Windows path.
inline std::wstring installAdaptor() {
    return tova::machine::installComponent(tova::machine::readManifest(tova::machine::defaultManifestPath()),
                                           "TovaToastActionAdaptor");
}

// Removes what a registration of the adaptor wrote, for the machine and for the user, so that a test
// starts from a machine where nothing is registered even when an earlier test of the same process (they
// share one machine) left a registration behind.
inline void forgetRegistrations() {
    for (const auto& [root, prefix] : {std::pair{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\"},
                                       std::pair{HKEY_CURRENT_USER, L"Software\\Classes\\"}})
        for (const wchar_t* key : {kClassKey, kTypeLibKey, kInterfaceKey})
            RegDeleteTreeW(root, (std::wstring(prefix) + key).c_str());
}

// Runs a command line and gives its exit code (0xFFFFFFFF when it did not end within a minute).
inline DWORD runProgram(const std::wstring& commandLine) {
    std::wstring line = commandLine;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return 0xFFFFFFFE;
    DWORD code = 0xFFFFFFFF;
    if (WaitForSingleObject(info.hProcess, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(info.hProcess, &code);
    else
        TerminateProcess(info.hProcess, 99);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return code;
}

// The REG_SZ value of a key (nothing when the key or value is missing).
inline std::optional<std::wstring> readText(HKEY root, const std::wstring& subKey,
                                            const wchar_t* name = nullptr) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return std::nullopt;
    wchar_t buffer[2048] = {};
    DWORD bytes = sizeof buffer - sizeof(wchar_t);
    DWORD type = 0;
    LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &bytes);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ)
        return std::nullopt;
    return std::wstring(buffer);
}

inline bool keyExists(HKEY root, const std::wstring& subKey) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// The number of subkeys of a key (0 when missing).
inline DWORD subKeyCount(HKEY root, const std::wstring& subKey) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    DWORD count = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr);
    RegCloseKey(key);
    return count;
}

} // namespace tova::test
