// Ostrel::RegistryAPI reads through a plain key wrapper: texts of up to 260 characters and numbers from HKLM.
#include "RegistryTestKey.h"

#include "foundation/platform/RegistryAPI.h"

#include <gtest/gtest.h>

namespace {

using tova::test::RegistryTestKey;

TEST(RegistryAPI, ReadsStrings) {
    RegistryTestKey scratch;
    ASSERT_EQ(scratch.setString(L"Install Dir", L"C:\\Program Files\\Varnex"), ERROR_SUCCESS);
    ASSERT_EQ(scratch.setString(L"Longest", std::wstring(259, L'a')), ERROR_SUCCESS);
    ASSERT_EQ(scratch.setString(L"TooLong", std::wstring(260, L'a')), ERROR_SUCCESS);
    ASSERT_EQ(scratch.setDword(L"Number", 5), ERROR_SUCCESS);
    Ostrel::RegistryAPI registry;

    std::wstring value = L"unchanged";
    EXPECT_EQ(registry.getStringValue(scratch.path(), L"Install Dir", value), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(value, L"C:\\Program Files\\Varnex");
    EXPECT_EQ(registry.getStringValue(scratch.path(), L"Longest", value), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(value, std::wstring(259, L'a'));

    value = L"unchanged";
    for (const wchar_t* name : {L"TooLong", L"Number", L"Missing"}) {
        EXPECT_EQ(registry.getStringValue(scratch.path(), name, value), MODULE_STATUS_UNSUCCESSFUL) << name;
        EXPECT_EQ(value, L"unchanged");
    }
    EXPECT_EQ(registry.getStringValue(scratch.sub(L"Missing"), L"Install Dir", value),
              MODULE_STATUS_UNSUCCESSFUL);
    EXPECT_EQ(value, L"unchanged");
}

TEST(RegistryAPI, ReadsNumbers) {
    RegistryTestKey scratch;
    ASSERT_EQ(scratch.setDword(L"Number", 0xFEEDu), ERROR_SUCCESS);
    ASSERT_EQ(scratch.setString(L"Text", L"5"), ERROR_SUCCESS);
    Ostrel::RegistryAPI registry;

    DWORD value = 7;
    EXPECT_EQ(registry.getDWORDValue(scratch.path(), L"Number", value), MODULE_STATUS_SUCCESS);
    EXPECT_EQ(value, 0xFEEDu);
    value = 7;
    for (const wchar_t* name : {L"Text", L"Missing"}) {
        EXPECT_EQ(registry.getDWORDValue(scratch.path(), name, value), MODULE_STATUS_UNSUCCESSFUL) << name;
        EXPECT_EQ(value, 7u);
    }
    EXPECT_EQ(registry.getDWORDValue(scratch.sub(L"Missing"), L"Number", value), MODULE_STATUS_UNSUCCESSFUL);
}

} // namespace
