// The log builder's read of "Logging Mechanism": scrambled, from HKLM "SOFTWARE\Varnex\Logging" or from a
// given key.
#include "RegistryTestKey.h"

#include "foundation/Logging/LogBackEndSource.h"
#include "foundation/config/CObfuscatedRegKey.h"

#include <gtest/gtest.h>

namespace {

using tova::test::RegistryTestKey;

const wchar_t kLoggingKey[] = L"SOFTWARE\\Varnex\\Logging";

class LoggingMechanism : public ::testing::Test {
protected:
    void SetUp() override { RegDeleteTreeW(HKEY_LOCAL_MACHINE, kLoggingKey); }
    void TearDown() override { RegDeleteTreeW(HKEY_LOCAL_MACHINE, kLoggingKey); }

    static void writeScrambled(DWORD value) {
        Tembra::CObfuscatedRegKey key;
        ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kLoggingKey), ERROR_SUCCESS);
        ASSERT_EQ(key.SetDWORDValue(L"Logging Mechanism", value), ERROR_SUCCESS);
    }
};

TEST_F(LoggingMechanism, MissingKeyCannotBeOpened) {
    EXPECT_EQ(ETWLogging::readMachineLoggingMechanism(nullptr), std::nullopt);
}

TEST_F(LoggingMechanism, ScrambledValueIsRead) {
    writeScrambled(1);
    EXPECT_EQ(ETWLogging::readMachineLoggingMechanism(nullptr), std::optional<DWORD>(1));
    writeScrambled(2);
    EXPECT_EQ(ETWLogging::readMachineLoggingMechanism(nullptr), std::optional<DWORD>(2));
}

TEST_F(LoggingMechanism, UnreadableValueCountsAsZero) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kLoggingKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(ETWLogging::readMachineLoggingMechanism(nullptr), std::optional<DWORD>(0));
    // A plain value is not a scrambled record.
    const DWORD one = 1;
    ASSERT_EQ(RegSetValueExW(key, L"Logging Mechanism", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(ETWLogging::readMachineLoggingMechanism(nullptr), std::optional<DWORD>(0));
}

TEST_F(LoggingMechanism, GivenKeyIsAskedAsItIs) {
    RegistryTestKey scratch;
    ASSERT_EQ(scratch.setDword(L"Logging Mechanism", 1), ERROR_SUCCESS);
    Tembra::CRegKey plain;
    ASSERT_EQ(plain.Open(HKEY_LOCAL_MACHINE, scratch.path().c_str(), KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(ETWLogging::readMachineLoggingMechanism(&plain), std::optional<DWORD>(1));

    Tembra::CRegKey closed;
    EXPECT_EQ(ETWLogging::readMachineLoggingMechanism(&closed), std::optional<DWORD>(0));
}

} // namespace
