// The per-application ETW configuration: the default application's built-in values, and the scrambled
// values of an application's registry key.
#include "ETWTestBackEnd.h"

#include "foundation/Logging/ETWAppProperties.h"
#include "foundation/config/CObfuscatedRegKey.h"

#include <gtest/gtest.h>

namespace {

using ETWLogging::internal::ETWAppProperties;
using tova::test::CleanLoggingKeys;

const GUID kSessionGuid = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
const GUID kProviderGuid = {0xAAAAAAAA, 0xBBBB, 0xCCCC, {0xDD, 0xDD, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}};

class ETWAppPropertiesTest : public CleanLoggingKeys {
protected:
    // A scrambling key object on HKLM\path, made when missing.
    std::unique_ptr<Tembra::CObfuscatedRegKey> key(const std::wstring& path) {
        auto made = std::make_unique<Tembra::CObfuscatedRegKey>();
        EXPECT_EQ(ERROR_SUCCESS, made->Create(HKEY_LOCAL_MACHINE, path.c_str()));
        return made;
    }

    // A complete configuration of the application "App".
    void writeConfiguration() {
        const std::wstring app = L"SOFTWARE\\Varnex.logging\\App";
        key(app)->SetStringValue(L"ETL Path", L"\\Tova\\Traces");
        key(app + L"\\Session")->SetGUIDValue(L"Session ID Guid", kSessionGuid);
        key(app + L"\\Session")->SetStringValue(L"Session Name", L"App session");
        key(app + L"\\Provider")->SetGUIDValue(L"Provider Guid", kProviderGuid);
        key(app + L"\\Controller")->SetStringValue(L"Controller Path", L"C:\\Tools\\controller.exe");
        key(app + L"\\Controller")->SetStringValue(L"Owner Mutex Name", L"Global\\AppOwner");
    }
};

TEST_F(ETWAppPropertiesTest, TheDefaultApplicationHasBuiltInValues) {
    for (const wchar_t* application : {static_cast<const wchar_t*>(nullptr), L"", L"nelo"}) {
        ETWAppProperties properties;
        ASSERT_TRUE(properties.Load(application));
        const GUID provider = {0xE16CA450, 0x55CC, 0x11E0, {0xB8, 0xAF, 0x08, 0x00, 0x20, 0x0C, 0x9A, 0x66}};
        const GUID session = {0x491FB070, 0x54CC, 0x11E0, {0xB8, 0xAF, 0x08, 0x00, 0x20, 0x0C, 0x9A, 0x66}};
        EXPECT_EQ(provider, properties.providerGuid());
        EXPECT_EQ(session, properties.sessionGuid());
        EXPECT_EQ(L"Varnex.{E4367DA7-2B80-47f3-86D2-7626A18FC6F4}", properties.sessionName());
        EXPECT_EQ(L"Global\\Varnex.{0696D115-BE52-46c3-BFEE-D73A305B6581}", properties.ownerMutexName());
        EXPECT_EQ(L"C:\\ProgramData", properties.programDataFolder());
        EXPECT_EQ(L"C:\\ProgramData\\Varnex\\VXLOGS", properties.logFolder());
        EXPECT_EQ(L"C:\\ProgramData\\Varnex\\VXLOGS\\ETW", properties.etlFolder());
        EXPECT_EQ(L"C:\\ProgramData\\Varnex\\VXLOGS\\ETW\\vxlogs.etl", properties.etlFilePath());
        EXPECT_EQ(L"", properties.controllerPath());
        EXPECT_EQ(HKEY_LOCAL_MACHINE, properties.rootKey());
        EXPECT_EQ(L"SOFTWARE\\Varnex\\Logging", properties.applicationKeyPath());
        EXPECT_EQ(L"SOFTWARE\\Varnex\\Logging", properties.configurationKeyPath());
        EXPECT_EQ(L"SOFTWARE\\Varnex\\Logging\\Controller", properties.controllerKeyPath());
        EXPECT_EQ(L"SOFTWARE\\Varnex\\Logging\\Provider", properties.providerKeyPath());
        EXPECT_EQ(L"vxlogs.etl", properties.GetEtlFileName());
        EXPECT_EQ(L"SOFTWARE\\Varnex.logging", properties.GetApplicationsRootKey());
    }
}

TEST_F(ETWAppPropertiesTest, OtherApplicationsNeedTheirKeyAndALoadHappensOnce) {
    ETWAppProperties other;
    EXPECT_FALSE(other.Load(L"App"));
    EXPECT_EQ(L"SOFTWARE\\Varnex.logging\\App\\Provider", other.GetApplicationKeyPath(L"Provider"));
    EXPECT_TRUE(other.Load(nullptr)); // a failed load may be followed by another

    ETWAppProperties loaded;
    ASSERT_TRUE(loaded.Load(nullptr));
    EXPECT_FALSE(loaded.Load(nullptr));
}

TEST_F(ETWAppPropertiesTest, AConfigurationIsReadFromTheApplicationsKey) {
    writeConfiguration();
    ETWAppProperties properties;
    ASSERT_TRUE(properties.Load(L"App"));
    EXPECT_EQ(kSessionGuid, properties.sessionGuid());
    EXPECT_EQ(L"App session", properties.sessionName());
    EXPECT_EQ(kProviderGuid, properties.providerGuid());
    EXPECT_EQ(L"C:\\Tools\\controller.exe", properties.controllerPath());
    EXPECT_EQ(L"Global\\AppOwner", properties.ownerMutexName());
    EXPECT_EQ(L"C:\\ProgramData\\Varnex\\VXLOGS", properties.logFolder()); // no "Log Path"
    EXPECT_EQ(L"C:\\ProgramData\\Tova\\Traces", properties.etlFolder());
    EXPECT_EQ(L"C:\\ProgramData\\Tova\\Traces\\vxlogs.etl", properties.etlFilePath());
    EXPECT_EQ(L"SOFTWARE\\Varnex.logging\\App", properties.applicationKeyPath());
    EXPECT_EQ(L"SOFTWARE\\Varnex.logging\\App", properties.configurationKeyPath());
    EXPECT_EQ(L"SOFTWARE\\Varnex.logging\\App\\Controller", properties.controllerKeyPath());
    EXPECT_EQ(L"SOFTWARE\\Varnex.logging\\App\\Provider", properties.providerKeyPath());
}

TEST_F(ETWAppPropertiesTest, EverySubkeyAndValueMustBePresent) {
    struct Missing {
        const wchar_t* subkey;
        const wchar_t* value; // null: the whole subkey
    };
    for (const Missing& missing :
         {Missing{L"Session", nullptr}, Missing{L"Provider", nullptr}, Missing{L"Controller", nullptr},
          Missing{L"Session", L"Session ID Guid"}, Missing{L"Session", L"Session Name"},
          Missing{L"Provider", L"Provider Guid"}, Missing{L"Controller", L"Controller Path"},
          Missing{L"Controller", L"Owner Mutex Name"}}) {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Varnex.logging");
        writeConfiguration();
        const std::wstring path = std::wstring(L"SOFTWARE\\Varnex.logging\\App\\") + missing.subkey;
        if (missing.value == nullptr)
            RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
        else
            key(path)->DeleteValue(missing.value);
        ETWAppProperties properties;
        EXPECT_FALSE(properties.Load(L"App"))
            << missing.subkey << " " << (missing.value ? missing.value : L"");
    }
}

TEST_F(ETWAppPropertiesTest, PlainValuesAreNotAConfiguration) {
    writeConfiguration();
    HKEY provider = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Varnex.logging\\App\\Provider", 0,
                                           KEY_ALL_ACCESS, &provider));
    const wchar_t text[] = L"{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}";
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(provider, L"Provider Guid", 0, REG_SZ,
                                            reinterpret_cast<const BYTE*>(text), sizeof text));
    RegCloseKey(provider);
    ETWAppProperties properties;
    EXPECT_FALSE(properties.Load(L"App"));
}

TEST_F(ETWAppPropertiesTest, TheDefaultApplicationWithAKeyIsReadFromIt) {
    const std::wstring nelo = L"SOFTWARE\\Varnex.logging\\Nelo";
    key(nelo + L"\\Session")->SetGUIDValue(L"Session ID Guid", kSessionGuid);
    key(nelo + L"\\Session")->SetStringValue(L"Session Name", L"Nelo session");
    key(nelo + L"\\Provider")->SetGUIDValue(L"Provider Guid", kProviderGuid);
    key(nelo + L"\\Controller")->SetStringValue(L"Controller Path", L"");
    key(nelo + L"\\Controller")->SetStringValue(L"Owner Mutex Name", L"Global\\Nelo");
    ETWAppProperties properties;
    ASSERT_TRUE(properties.Load(nullptr));
    EXPECT_EQ(kProviderGuid, properties.providerGuid());
    EXPECT_EQ(L"SOFTWARE\\Varnex.logging\\Nelo\\Provider", properties.providerKeyPath());

    // A damaged configuration is not replaced by the defaults.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, (nelo + L"\\Session").c_str());
    ETWAppProperties damaged;
    EXPECT_FALSE(damaged.Load(L"Nelo"));
}

} // namespace
