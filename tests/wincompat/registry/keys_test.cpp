// Keys: creating, opening, enumerating, querying, deleting, with the Windows results.
#include "registry_helpers.h"

namespace {

using namespace tova::test;

TEST(RegCreateKeyExW, CreatesThePathAndReportsTheDisposition) {
    ScratchKey key;
    HKEY created = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(key.get(), L"One\\Two\\Three", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(created);
    ASSERT_EQ(RegCreateKeyExW(key.get(), L"one\\TWO\\three\\", 0, nullptr, 0, KEY_READ, nullptr, &created,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(created);
    EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, key.sub(L"One\\Two")));
}

TEST(RegOpenKeyExW, MissingKeyGivesFileNotFoundAndNoHandle) {
    ScratchKey key;
    HKEY opened = reinterpret_cast<HKEY>(0x55);
    EXPECT_EQ(RegOpenKeyExW(key.get(), L"Nope", 0, KEY_READ, &opened), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(opened, nullptr);
    EXPECT_EQ(RegOpenKeyExW(key.get(), L"\\Lead", 0, KEY_READ, &opened), ERROR_BAD_PATHNAME);
    EXPECT_EQ(RegOpenKeyExW(key.get(), L"a\\\\b", 0, KEY_READ, &opened), ERROR_BAD_PATHNAME);
    EXPECT_EQ(RegOpenKeyExW(reinterpret_cast<HKEY>(0x77), L"x", 0, KEY_READ, &opened), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyExW(key.get(), L"x", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
}

TEST(RegOpenKeyExW, EmptySubkeyGivesThePredefinedKeyOrANewHandle) {
    ScratchKey key;
    HKEY opened = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, nullptr, 0, KEY_READ, &opened), ERROR_SUCCESS);
    EXPECT_EQ(opened, HKEY_LOCAL_MACHINE);
    EXPECT_EQ(RegOpenKeyExW(key.get(), L"", 0, KEY_READ, &opened), ERROR_SUCCESS);
    EXPECT_NE(opened, key.get());
    EXPECT_EQ(RegCloseKey(opened), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(opened), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
}

TEST(RegEnumKeyExW, NamesIgnoreCaseInOrderAndKeepTheirSpelling) {
    ScratchKey key;
    for (const wchar_t* name : {L"beta", L"Alpha", L"GAMMA"}) {
        HKEY sub = nullptr;
        ASSERT_EQ(RegCreateKeyExW(key.get(), name, 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(sub);
    }
    EXPECT_EQ(subkeyNames(key.get()), (std::vector<std::wstring>{L"Alpha", L"beta", L"GAMMA"}));
    EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, key.sub(L"alpha")));

    wchar_t name[8];
    DWORD chars = 5; // "Alpha" needs 6 with its terminator
    EXPECT_EQ(RegEnumKeyExW(key.get(), 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    EXPECT_EQ(chars, 5u);
    chars = 6;
    FILETIME written{};
    EXPECT_EQ(RegEnumKeyExW(key.get(), 0, name, &chars, nullptr, nullptr, nullptr, &written), ERROR_SUCCESS);
    EXPECT_EQ(chars, 5u);
    EXPECT_NE(written.dwHighDateTime, 0u);
    EXPECT_EQ(RegEnumKeyExW(key.get(), 3, name, &chars, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);

    HKEY noEnumerate = openKey(HKEY_LOCAL_MACHINE, key.path(), KEY_QUERY_VALUE);
    chars = 6;
    EXPECT_EQ(RegEnumKeyExW(noEnumerate, 0, name, &chars, nullptr, nullptr, nullptr, nullptr),
              ERROR_ACCESS_DENIED);
    RegCloseKey(noEnumerate);
}

// Names of any length: ones that agree in their first several hundred bytes are still separate keys, found
// and enumerated in name order, and deleting one leaves the others.
TEST(RegEnumKeyExW, LongNamesThatBeginAlikeStaySeparateAndInOrder) {
    ScratchKey key;
    const std::wstring alike(300, L'\u00e9'); // 600 bytes of UTF-8
    for (const std::wstring& name : {alike + L"b", std::wstring(L"z"), alike + L"A", alike + L"c"}) {
        HKEY sub = nullptr;
        ASSERT_EQ(RegCreateKeyExW(key.get(), name.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(sub);
    }
    auto names = [&] { return subkeyNames(key.get(), 400); };
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"z", alike + L"A", alike + L"b", alike + L"c"}));
    EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, key.sub(alike + L"B")));
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, key.sub(alike)));

    EXPECT_EQ(RegDeleteKeyW(key.get(), (alike + L"B").c_str()), ERROR_SUCCESS);
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"z", alike + L"A", alike + L"c"}));
    EXPECT_EQ(RegDeleteTreeW(key.get(), nullptr), ERROR_SUCCESS);
    EXPECT_TRUE(names().empty());
}

TEST(RegQueryInfoKeyW, CountsAndLongestNamesAndData) {
    ScratchKey key;
    HKEY sub = nullptr;
    wchar_t keyClass[] = L"MyClass";
    ASSERT_EQ(RegCreateKeyExW(key.get(), L"Longer Name", 0, keyClass, 0, KEY_READ, nullptr, &sub, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(sub);
    ASSERT_EQ(RegCreateKeyExW(key.get(), L"Short", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(sub);
    ASSERT_EQ(setString(key.get(), L"Text", L"12345"), ERROR_SUCCESS);
    ASSERT_EQ(setDword(key.get(), L"A Long Value Name", 1), ERROR_SUCCESS);

    DWORD subKeys = 0, maxSubKey = 0, maxClass = 0, values = 0, maxValueName = 0, maxValue = 0, security = 0;
    FILETIME written{};
    ASSERT_EQ(RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subKeys, &maxSubKey, &maxClass, &values,
                               &maxValueName, &maxValue, &security, &written),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 2u);
    EXPECT_EQ(maxSubKey, 11u);
    EXPECT_EQ(maxClass, 7u);
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(maxValueName, 17u);
    EXPECT_EQ(maxValue, 6 * sizeof(wchar_t));
    EXPECT_GT(security, 0u);

    HKEY classed = openKey(HKEY_LOCAL_MACHINE, key.sub(L"Longer Name"), KEY_READ);
    wchar_t buffer[16];
    DWORD chars = 16;
    ASSERT_EQ(RegQueryInfoKeyW(classed, buffer, &chars, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(buffer, chars), L"MyClass");
    RegCloseKey(classed);
}

TEST(RegDeleteKeyW, RefusesAKeyWithSubkeys) {
    ScratchKey key;
    HKEY sub = nullptr;
    ASSERT_EQ(RegCreateKeyExW(key.get(), L"Parent\\Child", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(sub);
    EXPECT_EQ(RegDeleteKeyW(key.get(), L"Parent"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyW(key.get(), L"Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyW(key.get(), L"PARENT\\child"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(key.get(), L"Parent"), ERROR_SUCCESS);
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, key.sub(L"Parent")));
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, L""), ERROR_ACCESS_DENIED);
}

TEST(RegDeleteTreeW, DeletesASubtreeOrTheContentOfTheKey) {
    ScratchKey key;
    HKEY sub = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(key.get(), L"Tree\\A\\B", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(setDword(sub, L"Deep", 1), ERROR_SUCCESS);
    RegCloseKey(sub);
    ASSERT_EQ(setDword(key.get(), L"Own", 1), ERROR_SUCCESS);

    EXPECT_EQ(RegDeleteTreeW(key.get(), L"Tree"), ERROR_SUCCESS);
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, key.sub(L"Tree")));
    EXPECT_EQ(RegDeleteTreeW(key.get(), L"Tree"), ERROR_FILE_NOT_FOUND);

    ASSERT_EQ(RegCreateKeyExW(key.get(), L"Again", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(sub);
    EXPECT_EQ(RegDeleteTreeW(key.get(), nullptr), ERROR_SUCCESS);
    EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, key.path()));
    EXPECT_TRUE(subkeyNames(key.get()).empty());
    EXPECT_EQ(readValue(key.get(), L"Own").status, ERROR_FILE_NOT_FOUND);
}

TEST(SHDeleteKeyW, EmptySubkeyDeletesTheKeyItselfWithItsTree) {
    ScratchKey key;
    HKEY target = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(key.get(), L"Doomed\\Inner", 0, nullptr, 0, KEY_READ, nullptr, &target, nullptr),
        ERROR_SUCCESS);
    RegCloseKey(target);
    target = openKey(HKEY_LOCAL_MACHINE, key.sub(L"Doomed"));
    EXPECT_EQ(SHDeleteKeyW(target, L""), ERROR_SUCCESS);
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, key.sub(L"Doomed")));
    // The handle outlives its key: operations on it report the deletion.
    EXPECT_EQ(setDword(target, L"x", 1), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(target), ERROR_SUCCESS);
}

TEST(RegCreateKeyExW, ParentNeedsTheRightToCreateSubkeys) {
    ScratchKey key;
    HKEY readOnly = openKey(HKEY_LOCAL_MACHINE, key.path(), KEY_READ);
    HKEY created = nullptr;
    EXPECT_EQ(RegCreateKeyExW(readOnly, L"New", 0, nullptr, 0, KEY_READ, nullptr, &created, nullptr),
              ERROR_ACCESS_DENIED);
    RegCloseKey(readOnly);
}

TEST(RegCreateKeyExA, AnsiNamesReachTheSameKeys) {
    ScratchKey key;
    HKEY created = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(
        RegCreateKeyExA(key.get(), "Caf\xE9", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created, &disposition),
        ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(created);
    EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, key.sub(L"CAF\u00c9")));
    HKEY opened = nullptr;
    EXPECT_EQ(RegOpenKeyExA(key.get(), "caf\xE9", 0, KEY_READ, &opened), ERROR_SUCCESS);
    RegCloseKey(opened);
    EXPECT_EQ(RegDeleteKeyA(key.get(), "Caf\xE9"), ERROR_SUCCESS);
}

} // namespace
