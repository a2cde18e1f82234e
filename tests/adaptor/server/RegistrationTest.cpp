// The adaptor's registration switches and the registry content they write and remove.
#include "ServerMachine.h"
#include "test_machine.h"

#include <gtest/gtest.h>

namespace {

using namespace tova::test;

class RegistrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        forgetRegistrations();
        program = installAdaptor();
        quoted = L"\"" + program + L"\"";
    }
    DWORD run(const std::wstring& arguments) { return runProgram(quoted + L" " + arguments); }

    // The class's registration as the script writes it, under root (HKCR, or the user's classes).
    void expectRegistered(HKEY root, const std::wstring& prefix) {
        const std::wstring key = prefix + kClassKey;
        EXPECT_EQ(readText(root, key), L"NotificationActivationCallback Class");
        EXPECT_TRUE(keyExists(root, key + L"\\Programmable"));
        EXPECT_EQ(readText(root, key + L"\\LocalServer32"), quoted);
        EXPECT_EQ(readText(root, key + L"\\LocalServer32", L"ServerExecutable"), program);
        EXPECT_EQ(readText(root, key + L"\\TypeLib"), L"{C4D314A6-5B3B-46DD-9169-FB34B7595C8D}");
        EXPECT_EQ(readText(root, key + L"\\Version"), L"1.0");
        EXPECT_EQ(subKeyCount(root, key), 4u);

        const std::wstring library = prefix + kTypeLibKey + std::wstring(L"\\1.0");
        EXPECT_EQ(readText(root, library), L"AvTovaToastActionAdaptorLib");
        EXPECT_EQ(readText(root, library + L"\\409\\win64"), program);
        EXPECT_EQ(readText(root, library + L"\\FLAGS"), L"0");
        EXPECT_EQ(readText(root, library + L"\\HELPDIR"), tova::machine::moduleFolder());
        EXPECT_FALSE(keyExists(root, prefix + kInterfaceKey)); // the system's interface
    }
    void expectUnregistered(HKEY root, const std::wstring& prefix) {
        EXPECT_FALSE(keyExists(root, prefix + kClassKey));
        EXPECT_FALSE(keyExists(root, prefix + kTypeLibKey));
        EXPECT_FALSE(keyExists(root, prefix + kInterfaceKey));
        EXPECT_TRUE(keyExists(root, prefix + L"CLSID")); // the CLSID key itself stays
    }

    std::wstring program;
    std::wstring quoted;
};

TEST_F(RegistrationTest, RegServerAfterADashOrASlashInAnyCaseRegisters) {
    for (const wchar_t* form : {L"/RegServer", L"-regserver", L"/REGSERVER", L"-RegServer"}) {
        SCOPED_TRACE(testing::Message() << std::string(form, form + std::wcslen(form)));
        ASSERT_EQ(run(form), 0u);
        expectRegistered(HKEY_CLASSES_ROOT, L"");
        ASSERT_EQ(run(L"/UnregServer"), 0u);
        expectUnregistered(HKEY_CLASSES_ROOT, L"");
    }
}

TEST_F(RegistrationTest, RegisteringTwiceLeavesOneCopyAndRebuildsTheClassKey) {
    ASSERT_EQ(run(L"/RegServer"), 0u);
    // Something left under the class key goes with the next registration (ForceRemove).
    HKEY stray = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, (std::wstring(kClassKey) + L"\\Stray").c_str(), 0, nullptr,
                              0, KEY_WRITE, nullptr, &stray, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(stray);
    ASSERT_EQ(run(L"/RegServer"), 0u);
    expectRegistered(HKEY_CLASSES_ROOT, L"");
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, std::wstring(kClassKey) + L"\\Stray"));
    EXPECT_EQ(subKeyCount(HKEY_CLASSES_ROOT, std::wstring(kTypeLibKey)), 1u);
}

TEST_F(RegistrationTest, PerUserSwitchesWriteAndRemoveTheUsersClasses) {
    ASSERT_EQ(run(L"-RegServerPerUser"), 0u);
    expectRegistered(HKEY_CURRENT_USER, L"Software\\Classes\\");
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, std::wstring(L"SOFTWARE\\Classes\\") + kClassKey));
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, std::wstring(L"SOFTWARE\\Classes\\") + kTypeLibKey));

    ASSERT_EQ(run(L"/unregserverperuser"), 0u);
    expectUnregistered(HKEY_CURRENT_USER, L"Software\\Classes\\");
}

TEST_F(RegistrationTest, UnregisteringWhatWasNeverRegisteredFailsOnTheTypeLibrary) {
    // The class script removes nothing that is not there; the type library is not registered.
    EXPECT_EQ(run(L"/UnregServer"), static_cast<DWORD>(TYPE_E_REGISTRYACCESS));
}

} // namespace
