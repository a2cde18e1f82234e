// Key handles, deletion (in the registry view the key was opened in) and key security.
#include "RegistryTestKey.h"

#include "foundation/config/CRegKey.h"
#include "foundation/config/LoadSystemLibrary.h"
#include "foundation/config/SecurityFunctionTable.h"

#include "wincompat/testing_registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using tova::test::RegistryTestKey;

void createKey(HKEY root, const std::wstring& path, REGSAM access = KEY_ALL_ACCESS) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, access, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST(RegKeyTree, DetachAttachAndHandles) {
    RegistryTestKey scratch;
    ASSERT_EQ(scratch.setDword(L"Number", 3), ERROR_SUCCESS);
    Tembra::CRegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, scratch.path().c_str(), KEY_READ), ERROR_SUCCESS);
    HKEY handle = key.Detach();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(key.GetHandle(), nullptr);
    DWORD value = 0;
    EXPECT_EQ(key.QueryDWORDValue(L"Number", value), ERROR_INVALID_PARAMETER);
    // Still open: the object did not close it.
    EXPECT_EQ(RegQueryValueExW(handle, L"Number", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);

    Tembra::CRegKey other;
    other.Attach(handle);
    EXPECT_EQ(other.GetHandle(), handle);
    EXPECT_EQ(other.QueryDWORDValue(L"Number", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 3u);
    EXPECT_EQ(other.Close(), ERROR_SUCCESS);
}

TEST(RegKeyTree, EnumKeyAndFlush) {
    RegistryTestKey scratch;
    createKey(HKEY_LOCAL_MACHINE, scratch.sub(L"Alpha"));
    Tembra::CRegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, scratch.path().c_str(), KEY_READ), ERROR_SUCCESS);
    WCHAR name[256];
    DWORD chars = 256;
    EXPECT_EQ(key.EnumKey(0, name, &chars), ERROR_SUCCESS);
    EXPECT_STREQ(name, L"Alpha");
    FILETIME written{};
    chars = 256;
    EXPECT_EQ(key.EnumKey(0, name, &chars, &written), ERROR_SUCCESS);
    chars = 256;
    EXPECT_EQ(key.EnumKey(1, name, &chars), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(key.Flush(), ERROR_SUCCESS);
}

TEST(RegKeyTree, DeleteSubKeyAndValue) {
    RegistryTestKey scratch;
    createKey(HKEY_LOCAL_MACHINE, scratch.sub(L"Leaf"));
    createKey(HKEY_LOCAL_MACHINE, scratch.sub(L"Branch\\Leaf"));
    ASSERT_EQ(scratch.setDword(L"Number", 1), ERROR_SUCCESS);
    Tembra::CRegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, scratch.path().c_str(), KEY_ALL_ACCESS), ERROR_SUCCESS);

    EXPECT_EQ(key.DeleteSubKey(nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key.DeleteSubKey(L"Leaf"), ERROR_SUCCESS);
    EXPECT_FALSE(scratch.keyExists(scratch.sub(L"Leaf")));
    EXPECT_NE(key.DeleteSubKey(L"Branch"), ERROR_SUCCESS);
    EXPECT_TRUE(scratch.keyExists(scratch.sub(L"Branch\\Leaf")));

    EXPECT_EQ(key.DeleteValue(nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key.DeleteValue(L"Number"), ERROR_SUCCESS);
    EXPECT_EQ(key.DeleteValue(L"Number"), ERROR_FILE_NOT_FOUND);
}

// A tree in the 32-bit view is deleted through a key opened in that view: every open and delete of the walk
// carries the view flag. The same path in the 64-bit view stays.
TEST(RegKeyTree, RecurseDeleteKeyInThe32BitView) {
    const std::wstring parent = L"SOFTWARE\\TovaRegKeyViews";
    const REGSAM view32 = KEY_WOW64_32KEY;
    for (const wchar_t* path : {L"\\Tree\\A\\A1", L"\\Tree\\A\\A2\\Deep", L"\\Tree\\B"})
        createKey(HKEY_LOCAL_MACHINE, parent + path, KEY_ALL_ACCESS | view32);
    createKey(HKEY_LOCAL_MACHINE, parent + L"\\Tree\\Native", KEY_ALL_ACCESS | KEY_WOW64_64KEY);

    Tembra::CRegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, parent.c_str(), KEY_ALL_ACCESS | view32), ERROR_SUCCESS);
    EXPECT_EQ(key.RecurseDeleteKey(L"Tree"), ERROR_SUCCESS);
    key.Close();

    RegistryTestKey scratch;
    EXPECT_FALSE(scratch.keyExists(L"SOFTWARE\\WOW6432Node\\TovaRegKeyViews\\Tree"));
    EXPECT_TRUE(scratch.keyExists(L"SOFTWARE\\WOW6432Node\\TovaRegKeyViews"));
    EXPECT_TRUE(scratch.keyExists(parent + L"\\Tree\\Native", KEY_READ | KEY_WOW64_64KEY));
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\TovaRegKeyViews");
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, parent.c_str());
}

TEST(RegKeyTree, RecurseDeleteKeyStopsAtAChildItCannotOpen) {
    RegistryTestKey scratch;
    createKey(HKEY_LOCAL_MACHINE, scratch.sub(L"Tree\\Open"));
    createKey(HKEY_LOCAL_MACHINE, scratch.sub(L"Tree\\Shut\\Inner"));
    wincompat::testing::denyRegistryKey(HKEY_LOCAL_MACHINE, scratch.sub(L"Tree\\Shut"), KEY_WRITE);
    Tembra::CRegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, scratch.path().c_str(), KEY_ALL_ACCESS), ERROR_SUCCESS);
    EXPECT_EQ(key.RecurseDeleteKey(L"Tree"), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(scratch.keyExists(scratch.sub(L"Tree\\Shut\\Inner")));
    wincompat::testing::allowRegistryKey(HKEY_LOCAL_MACHINE, scratch.sub(L"Tree\\Shut"));

    EXPECT_EQ(key.RecurseDeleteKey(L"Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.RecurseDeleteKey(L"Tree"), ERROR_SUCCESS);
    EXPECT_FALSE(scratch.keyExists(scratch.sub(L"Tree")));
}

TEST(RegKeyTree, DeleteOnCloseRemovesTheKeyTree) {
    RegistryTestKey scratch;
    createKey(HKEY_LOCAL_MACHINE, scratch.sub(L"Temporary\\Child"));
    Tembra::internal::CRegKeyImpl key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, scratch.sub(L"Temporary").c_str(), KEY_ALL_ACCESS), ERROR_SUCCESS);
    key.SetDeleteOnClose(true);
    EXPECT_TRUE(key.GetDeleteOnClose());
    EXPECT_EQ(key.Close(), ERROR_SUCCESS);
    EXPECT_FALSE(key.GetDeleteOnClose());
    EXPECT_FALSE(scratch.keyExists(scratch.sub(L"Temporary")));

    // An open in its place closes the key (so it goes) and starts without the flag.
    createKey(HKEY_LOCAL_MACHINE, scratch.sub(L"Replaced"));
    createKey(HKEY_LOCAL_MACHINE, scratch.sub(L"Kept"));
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, scratch.sub(L"Replaced").c_str(), KEY_ALL_ACCESS), ERROR_SUCCESS);
    key.SetDeleteOnClose(true);
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, scratch.sub(L"Kept").c_str(), KEY_ALL_ACCESS), ERROR_SUCCESS);
    EXPECT_FALSE(scratch.keyExists(scratch.sub(L"Replaced")));
    EXPECT_FALSE(key.GetDeleteOnClose());
    EXPECT_EQ(key.Close(), ERROR_SUCCESS);
    EXPECT_TRUE(scratch.keyExists(scratch.sub(L"Kept")));
}

// Whether the DACL of the key at path holds an allowed entry for Everyone (S-1-1-0) with GENERIC_ALL.
bool everyoneHasFullAccess(const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD bytes = 0;
    RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &bytes);
    std::vector<BYTE> descriptor(bytes);
    const bool read =
        RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor.data(), &bytes) == ERROR_SUCCESS;
    RegCloseKey(key);
    if (!read)
        return false;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor.data(), &present, &dacl, &defaulted) || !present || !dacl)
        return false;
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
    bool found = false;
    for (DWORD index = 0; index < dacl->AceCount && !found; ++index) {
        LPVOID entry = nullptr;
        if (!GetAce(dacl, index, &entry))
            break;
        auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        found = ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE && ace->Mask == GENERIC_ALL &&
                EqualSid(&ace->SidStart, everyone);
    }
    FreeSid(everyone);
    return found;
}

TEST(RegKeyTree, GrantEveryoneFullAccess) {
    RegistryTestKey scratch;
    createKey(HKEY_LOCAL_MACHINE, scratch.sub(L"Top\\Child\\Grandchild"));
    createKey(HKEY_LOCAL_MACHINE, scratch.sub(L"Other\\Child"));
    Tembra::CRegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, scratch.sub(L"Top").c_str(), KEY_ALL_ACCESS), ERROR_SUCCESS);
    EXPECT_EQ(key.GrantEveryoneFullAccess(false), ERROR_SUCCESS);
    EXPECT_TRUE(everyoneHasFullAccess(scratch.sub(L"Top")));
    EXPECT_FALSE(everyoneHasFullAccess(scratch.sub(L"Top\\Child")));

    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, scratch.sub(L"Other").c_str(), KEY_ALL_ACCESS), ERROR_SUCCESS);
    EXPECT_EQ(key.GrantEveryoneFullAccess(true), ERROR_SUCCESS);
    EXPECT_TRUE(everyoneHasFullAccess(scratch.sub(L"Other")));
    EXPECT_TRUE(everyoneHasFullAccess(scratch.sub(L"Other\\Child")));

    // Reading the key's list needs READ_CONTROL; its result comes back unchanged.
    Tembra::CRegKey valuesOnly;
    ASSERT_EQ(valuesOnly.Open(HKEY_LOCAL_MACHINE, scratch.path().c_str(), KEY_QUERY_VALUE), ERROR_SUCCESS);
    EXPECT_EQ(valuesOnly.GrantEveryoneFullAccess(false), ERROR_ACCESS_DENIED);
}

TEST(RegKeyTree, KeySecurityPassesThrough) {
    RegistryTestKey scratch;
    Tembra::CRegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, scratch.path().c_str(), KEY_ALL_ACCESS), ERROR_SUCCESS);
    EXPECT_EQ(key.GetKeySecurity(DACL_SECURITY_INFORMATION, nullptr, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key.SetKeySecurity(DACL_SECURITY_INFORMATION, nullptr), ERROR_INVALID_PARAMETER);
    DWORD bytes = 0;
    EXPECT_EQ(key.GetKeySecurity(DACL_SECURITY_INFORMATION, nullptr, &bytes), ERROR_INSUFFICIENT_BUFFER);
    std::vector<BYTE> descriptor(bytes);
    EXPECT_EQ(key.GetKeySecurity(DACL_SECURITY_INFORMATION, descriptor.data(), &bytes), ERROR_SUCCESS);
    EXPECT_EQ(key.SetKeySecurity(DACL_SECURITY_INFORMATION, descriptor.data()), ERROR_SUCCESS);
}

TEST(SecurityFunctionTable, LoadsEveryFunctionFromTheSystemFolder) {
    Tembra::internal::SecurityFunctionTable table;
    EXPECT_TRUE(table.enabled) << "the emulated machine is Windows NT";
    ASSERT_TRUE(table.Load());
    EXPECT_NE(table.module, nullptr);
    for (std::size_t k = 0; k < table.functions.size(); ++k)
        EXPECT_NE(table.functions[k], nullptr) << Tembra::internal::SecurityFunctionTable::kFunctionNames[k];
    HMODULE module = table.module;
    EXPECT_TRUE(table.Load());
    EXPECT_EQ(table.module, module);

    BYTE descriptor[SECURITY_DESCRIPTOR_MIN_LENGTH] = {};
    EXPECT_TRUE(table.InitializeSecurityDescriptor(descriptor, SECURITY_DESCRIPTOR_REVISION));
}

TEST(SecurityFunctionTable, CallsNothingWhenDisabledOrUnloaded) {
    BYTE descriptor[SECURITY_DESCRIPTOR_MIN_LENGTH] = {};
    BOOL present = FALSE, defaulted = FALSE;
    PACL acl = nullptr;
    PSID sid = nullptr;
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    DWORD bytes = 0;

    Tembra::internal::SecurityFunctionTable unloaded(true);
    Tembra::internal::SecurityFunctionTable disabled(false);
    ASSERT_TRUE(disabled.Load());
    for (auto* table : {&unloaded, &disabled}) {
        EXPECT_EQ(table->RegGetKeySecurity(HKEY_LOCAL_MACHINE, DACL_SECURITY_INFORMATION, nullptr, &bytes),
                  1);
        EXPECT_FALSE(table->InitializeSecurityDescriptor(descriptor, SECURITY_DESCRIPTOR_REVISION));
        EXPECT_FALSE(table->GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted));
        EXPECT_FALSE(table->AllocateAndInitializeSid(&world, 1, 0, 0, 0, 0, 0, 0, 0, 0, &sid));
        EXPECT_EQ(table->SetEntriesInAclW(0, nullptr, nullptr, &acl), 1u);
        EXPECT_FALSE(table->SetSecurityDescriptorDacl(descriptor, TRUE, nullptr, FALSE));
    }
    EXPECT_EQ(sid, nullptr);
}

TEST(LoadSystemLibrary, LoadsFromTheSystemFolderOnly) {
    EXPECT_EQ(Tembra::LoadSystemLibrary(nullptr, 0), nullptr);
    HMODULE advapi = Tembra::LoadSystemLibrary(L"advapi32.dll", LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_NE(advapi, nullptr);
    WCHAR path[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(advapi, path, MAX_PATH), 0u);
    EXPECT_STREQ(path, L"C:\\Windows\\System32\\advapi32.dll");
    FreeLibrary(advapi);
    EXPECT_EQ(Tembra::LoadSystemLibrary(L"TovaNoSuchLibrary.dll", 0), nullptr);
}

} // namespace
