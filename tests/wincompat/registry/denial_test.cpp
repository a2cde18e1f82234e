// The test hook that refuses opens of one key, in this process and in others.
#include "registry_helpers.h"

#include "wincompat/testing_registry.h"

namespace {

using namespace tova::test;

TEST(DenyRegistryKey, RefusesOpensOfThatKeyOnly) {
    ScratchKey key;
    HKEY sub = nullptr;
    ASSERT_EQ(RegCreateKeyExW(key.get(), L"Locked\\Inside", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(sub);
    wincompat::testing::denyRegistryKey(HKEY_LOCAL_MACHINE, key.sub(L"LOCKED"));

    HKEY opened = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.sub(L"Locked").c_str(), 0, KEY_READ, &opened),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(opened, nullptr);
    EXPECT_EQ(RegCreateKeyExW(key.get(), L"Locked", 0, nullptr, 0, KEY_READ, nullptr, &opened, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTreeW(key.get(), L"Locked"), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, key.sub(L"Locked\\Inside")));
    EXPECT_EQ(runTool({L"open", L"HKLM", key.sub(L"Locked")}), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    wincompat::testing::allowRegistryKey(HKEY_LOCAL_MACHINE, key.sub(L"Locked"));
    EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, key.sub(L"Locked")));
    EXPECT_EQ(runTool({L"open", L"HKLM", key.sub(L"Locked")}), 0u);
}

TEST(DenyRegistryKey, CanRefuseSomeRightsOnly) {
    ScratchKey key;
    wincompat::testing::denyRegistryKey(HKEY_LOCAL_MACHINE, key.path(), KEY_WRITE & ~READ_CONTROL);
    EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, key.path(), KEY_READ));
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, key.path(), KEY_READ | KEY_WRITE));
    wincompat::testing::allowRegistryKey(HKEY_LOCAL_MACHINE, key.path());
}

TEST(DenyRegistryKey, AppliesToTheCurrentUsersKeys) {
    wincompat::testing::denyRegistryKey(HKEY_CURRENT_USER, L"Software\\Guarded");
    HKEY key = nullptr;
    DWORD disposition = 0;
    // A key that does not exist yet is still created; opening it afterwards is refused.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Guarded", 0, nullptr, 0, KEY_READ, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(key);
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, L"Software\\guarded"));
    wincompat::testing::allowRegistryKey(HKEY_CURRENT_USER, L"Software\\Guarded");
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Guarded"), ERROR_SUCCESS);
}

} // namespace
