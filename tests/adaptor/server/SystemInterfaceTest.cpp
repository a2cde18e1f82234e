// The adaptor's registration leaves the system's own registration of the activation interface alone.
#include "ServerMachine.h"
#include "test_machine.h"

#include <gtest/gtest.h>

namespace {

using namespace tova::test;

const std::wstring kMachineInterface = std::wstring(L"SOFTWARE\\Classes\\") + kInterfaceKey;

void writeText(const std::wstring& subKey, const wchar_t* name, const wchar_t* text) {
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                             static_cast<DWORD>((std::wcslen(text) + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST(SystemInterfaceRegistration, RegServerAndUnregServerLeaveIt) {
    // What Windows registers for the interface, with a type library and proxy of its own.
    writeText(kMachineInterface, nullptr, L"INotificationActivationCallback");
    writeText(kMachineInterface + L"\\ProxyStubClsid32", nullptr, L"{A4E3C3F8-0B6D-4F3A-9C4E-52C1E08F7D11}");
    writeText(kMachineInterface + L"\\TypeLib", nullptr, L"{6C2F8B43-7E1D-4B9A-8E55-3F0A9D2C4B77}");
    writeText(kMachineInterface + L"\\TypeLib", L"Version", L"1.0");
    const auto expectUntouched = [] {
        EXPECT_EQ(readText(HKEY_LOCAL_MACHINE, kMachineInterface), L"INotificationActivationCallback");
        EXPECT_EQ(readText(HKEY_LOCAL_MACHINE, kMachineInterface + L"\\ProxyStubClsid32"),
                  L"{A4E3C3F8-0B6D-4F3A-9C4E-52C1E08F7D11}");
        EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, kMachineInterface + L"\\ProxyStubClsid"));
        EXPECT_EQ(readText(HKEY_LOCAL_MACHINE, kMachineInterface + L"\\TypeLib"),
                  L"{6C2F8B43-7E1D-4B9A-8E55-3F0A9D2C4B77}");
        EXPECT_EQ(readText(HKEY_LOCAL_MACHINE, kMachineInterface + L"\\TypeLib", L"Version"), L"1.0");
        EXPECT_EQ(subKeyCount(HKEY_LOCAL_MACHINE, kMachineInterface), 2u);
    };

    const std::wstring program = installAdaptor();
    const std::wstring quoted = L"\"" + program + L"\"";
    ASSERT_EQ(runProgram(quoted + L" /RegServer"), 0u);
    EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, kClassKey));
    expectUntouched();
    ASSERT_EQ(runProgram(quoted + L" /UnregServer"), 0u);
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, kClassKey));
    expectUntouched();
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kMachineInterface.c_str()); // for the other tests of this program
}

} // namespace
