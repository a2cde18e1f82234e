// Helpers of the COM tests: the built test servers and their registration in the test machine.
#pragma once

#include "libraries/com_test_server.h"
#include "wincompat/testing.h"

#include "wincompat/windows.h"

#include <filesystem>
#include <string>

namespace tova::test {

// The host path of a built test server: "ComTestServer.dll" or "NoEntry.dll".
inline std::filesystem::path comTestLibrary(const std::string& fileName) {
    return std::filesystem::path(TOVA_TEST_PROGRAM_DIR) / "com-libraries" / fileName;
}

inline std::wstring guidText(REFGUID guid) {
    OLECHAR text[39];
    StringFromGUID2(guid, text, 39);
    return text;
}

// Writes <hive>\Software\Classes\CLSID\{clsid}\<server> (InprocServer32 or LocalServer32) with the
// given default value.
inline LSTATUS registerServerKey(HKEY hive, REFCLSID clsid, const wchar_t* server,
                                 const std::wstring& value) {
    std::wstring subKey = L"Software\\Classes\\CLSID\\" + guidText(clsid) + L"\\" + server;
    HKEY key = nullptr;
    LSTATUS status =
        RegCreateKeyExW(hive, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    status = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return status;
}

// Registers the library at `path` (a Windows path) as the class's in-process server.
inline LSTATUS registerInprocServer(HKEY hive, REFCLSID clsid, const std::wstring& path) {
    return registerServerKey(hive, clsid, L"InprocServer32", path);
}

// Registers `commandLine` as the class's local server.
inline LSTATUS registerLocalServer(HKEY hive, REFCLSID clsid, const std::wstring& commandLine) {
    return registerServerKey(hive, clsid, L"LocalServer32", commandLine);
}

// Removes the class's key from both sides of HKEY_CLASSES_ROOT.
inline void unregisterClass(REFCLSID clsid) {
    std::wstring subKey = L"Software\\Classes\\CLSID\\" + guidText(clsid);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, subKey.c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, subKey.c_str());
    RegDeleteTreeW(HKEY_CURRENT_USER, subKey.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, subKey.c_str());
}

// Joins the thread's apartment for a scope.
class ApartmentScope {
public:
    explicit ApartmentScope(DWORD coInit = COINIT_MULTITHREADED)
        : m_result(CoInitializeEx(nullptr, coInit)) {}
    ~ApartmentScope() {
        if (SUCCEEDED(m_result))
            CoUninitialize();
    }
    ApartmentScope(const ApartmentScope&) = delete;
    ApartmentScope& operator=(const ApartmentScope&) = delete;
    HRESULT result() const { return m_result; }

private:
    HRESULT m_result;
};

} // namespace tova::test
