// The plain registry key wrapper on the emulated registry: open and close, the typed queries with their
// exact results, deletion in the view the key was opened in, and key security.
#include "RegistryTestKey.h"

#include "foundation/config/CRegKey.h"

#include "wincompat/testing_registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using tova::test::RegistryTestKey;

TEST(RegKey, FailedOpenKeepsTheKeyThatWasOpen) {
    RegistryTestKey scratch;
    ASSERT_EQ(scratch.setDword(L"Number", 7), ERROR_SUCCESS);
    Tembra::CRegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, scratch.path().c_str(), KEY_READ), ERROR_SUCCESS);
    HKEY before = key.GetHandle();
    ASSERT_NE(before, nullptr);

    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, scratch.sub(L"Missing").c_str(), KEY_READ), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.GetHandle(), before);
    DWORD value = 0;
    EXPECT_EQ(key.QueryDWORDValue(L"Number", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 7u);

    // A successful open replaces the key.
    HKEY sub = nullptr;
    ASSERT_EQ(RegCreateKeyExW(scratch.get(), L"Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(sub);
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, scratch.sub(L"Sub").c_str(), KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(key.QueryDWORDValue(L"Number", value), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.Close(), ERROR_SUCCESS);
    EXPECT_EQ(key.GetHandle(), nullptr);
    EXPECT_EQ(key.Close(), ERROR_SUCCESS);
}

TEST(RegKey, CreateReportsDispositionAndViewFlags) {
    RegistryTestKey scratch;
    Tembra::internal::CRegKeyImpl key;
    DWORD disposition = 0;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, scratch.sub(L"New").c_str(), nullptr, 0,
                         KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    EXPECT_EQ(key.GetViewFlags(), static_cast<REGSAM>(KEY_WOW64_64KEY));
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, scratch.sub(L"New").c_str(), nullptr, 0, KEY_ALL_ACCESS, nullptr,
                         &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    EXPECT_EQ(key.GetViewFlags(), 0u);
}

TEST(RegKey, TypedQueriesCheckTheType) {
    RegistryTestKey scratch;
    ASSERT_EQ(scratch.setString(L"Text", L"abcd"), ERROR_SUCCESS);
    ASSERT_EQ(scratch.setDword(L"Number", 0x01020304), ERROR_SUCCESS);
    const ULONGLONG big = 0x0102030405060708ull;
    ASSERT_EQ(scratch.setRaw(L"Big", REG_QWORD, &big, sizeof big), ERROR_SUCCESS);
    const BYTE blob[] = {1, 2, 3};
    ASSERT_EQ(scratch.setRaw(L"Blob", REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);

    Tembra::CRegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, scratch.path().c_str(), KEY_READ), ERROR_SUCCESS);
    DWORD number = 99;
    EXPECT_EQ(key.QueryDWORDValue(L"Text", number), ERROR_INVALID_DATA);
    EXPECT_EQ(number, 99u);
    EXPECT_EQ(key.QueryDWORDValue(L"Missing", number), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.QueryDWORDValue(L"Number", number), ERROR_SUCCESS);
    EXPECT_EQ(number, 0x01020304u);

    ULONGLONG qword = 0;
    EXPECT_EQ(key.QueryQWORDValue(L"Number", qword), ERROR_INVALID_DATA);
    EXPECT_EQ(key.QueryQWORDValue(L"Text", qword), ERROR_INVALID_DATA);
    EXPECT_EQ(key.QueryQWORDValue(L"Big", qword), ERROR_SUCCESS);
    EXPECT_EQ(qword, big);

    BYTE read[8] = {};
    ULONG bytes = sizeof read;
    EXPECT_EQ(key.QueryBinaryValue(L"Blob", read, &bytes), ERROR_SUCCESS);
    EXPECT_EQ(bytes, 3u);
    EXPECT_EQ(std::memcmp(read, blob, 3), 0);
    bytes = sizeof read;
    EXPECT_EQ(key.QueryBinaryValue(L"Number", read, &bytes), ERROR_INVALID_DATA);
    bytes = 2;
    EXPECT_EQ(key.QueryBinaryValue(L"Blob", read, &bytes), ERROR_MORE_DATA);
}

TEST(RegKey, StringQueryCountsCharactersWithTerminator) {
    RegistryTestKey scratch;
    ASSERT_EQ(scratch.setString(L"Text", L"abcd"), ERROR_SUCCESS);
    ASSERT_EQ(scratch.setString(L"Expand", L"%TEMP%", REG_EXPAND_SZ), ERROR_SUCCESS);
    Tembra::CRegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, scratch.path().c_str(), KEY_READ), ERROR_SUCCESS);

    ULONG chars = 0;
    EXPECT_EQ(key.QueryStringValue(L"Text", nullptr, &chars), ERROR_SUCCESS);
    EXPECT_EQ(chars, 5u);

    WCHAR buffer[8];
    chars = 4;
    EXPECT_EQ(key.QueryStringValue(L"Text", buffer, &chars), ERROR_MORE_DATA);
    EXPECT_EQ(chars, 0u);
    chars = 5;
    EXPECT_EQ(key.QueryStringValue(L"Text", buffer, &chars), ERROR_SUCCESS);
    EXPECT_EQ(chars, 5u);
    EXPECT_STREQ(buffer, L"abcd");

    chars = 8;
    EXPECT_EQ(key.QueryStringValue(L"Expand", buffer, &chars), ERROR_SUCCESS);
    EXPECT_STREQ(buffer, L"%TEMP%");

    std::wstring text;
    EXPECT_EQ(key.QueryStringValueToString(L"Text", text), ERROR_SUCCESS);
    EXPECT_EQ(text, L"abcd");
    EXPECT_EQ(key.QueryStringValueToString(L"Missing", text), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(text, L"abcd");
}

// Data that is not a whole number of characters, or not terminated, is not a text.
TEST(RegKey, StringQueryRejectsMalformedData) {
    RegistryTestKey scratch;
    const wchar_t unterminated[] = {L'a', L'b', L'c'};
    ASSERT_EQ(scratch.setRaw(L"Unterminated", REG_SZ, unterminated, sizeof unterminated), ERROR_SUCCESS);
    const wchar_t odd[] = {L'a', L'\0'};
    ASSERT_EQ(scratch.setRaw(L"Odd", REG_SZ, odd, sizeof odd + 1 - sizeof(wchar_t)), ERROR_SUCCESS);
    ASSERT_EQ(scratch.setDword(L"Number", 1), ERROR_SUCCESS);
    Tembra::CRegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, scratch.path().c_str(), KEY_READ), ERROR_SUCCESS);

    // The growable form sizes its buffer in whole characters from the probe, so the odd size no longer fits.
    const struct {
        const wchar_t* name;
        LONG toString;
    } cases[] = {
        {L"Unterminated", ERROR_INVALID_DATA}, {L"Odd", ERROR_MORE_DATA}, {L"Number", ERROR_INVALID_DATA}};
    for (const auto& c : cases) {
        WCHAR buffer[16];
        ULONG chars = 16;
        EXPECT_EQ(key.QueryStringValue(c.name, buffer, &chars), ERROR_INVALID_DATA) << c.name;
        EXPECT_EQ(chars, 0u);
        std::wstring text = L"kept";
        EXPECT_EQ(key.QueryStringValueToString(c.name, text), c.toString) << c.name;
        EXPECT_EQ(text, L"kept");
    }
}

// An empty REG_SZ (no data at all, or only its terminator) reads as the empty text, and nothing is written
// past a buffer sized from the probe (AddressSanitizer watches the heap buffer).
TEST(RegKey, EmptyStringValueStaysInItsBuffer) {
    RegistryTestKey scratch;
    const wchar_t nothing = L'\0';
    ASSERT_EQ(scratch.setRaw(L"NoData", REG_SZ, &nothing, 0), ERROR_SUCCESS);
    ASSERT_EQ(scratch.setString(L"Terminator", L""), ERROR_SUCCESS);
    Tembra::CRegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, scratch.path().c_str(), KEY_READ), ERROR_SUCCESS);

    ULONG chars = 7;
    EXPECT_EQ(key.QueryStringValue(L"NoData", nullptr, &chars), ERROR_SUCCESS);
    EXPECT_EQ(chars, 0u);

    for (const wchar_t* name : {L"NoData", L"Terminator"}) {
        std::wstring text = L"previous";
        EXPECT_EQ(key.QueryStringValueToString(name, text), ERROR_SUCCESS) << name;
        EXPECT_EQ(text, L"") << name;
    }

    // A caller's buffer of no characters is left alone; one of one character gets the empty text.
    auto none = std::make_unique<WCHAR[]>(0);
    chars = 0;
    EXPECT_EQ(key.QueryStringValue(L"NoData", none.get(), &chars), ERROR_SUCCESS);
    WCHAR one[1] = {L'x'};
    chars = 1;
    EXPECT_EQ(key.QueryStringValue(L"NoData", one, &chars), ERROR_SUCCESS);
    EXPECT_EQ(one[0], L'\0');
    EXPECT_EQ(chars, 0u);
}

TEST(RegKey, MultiStrings) {
    RegistryTestKey scratch;
    Tembra::CRegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, scratch.path().c_str(), KEY_ALL_ACCESS), ERROR_SUCCESS);
    const wchar_t list[] = L"one\0two\0\0";
    ASSERT_EQ(key.SetMultiStringValue(L"List", list), ERROR_SUCCESS);
    DWORD type = 0;
    EXPECT_EQ(scratch.raw(L"List", &type).size(), 9 * sizeof(wchar_t));
    EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));

    ULONG chars = 0;
    EXPECT_EQ(key.QueryMultiStringValue(L"List", nullptr, &chars), ERROR_SUCCESS);
    EXPECT_EQ(chars, 9u);
    WCHAR buffer[16];
    chars = 1;
    EXPECT_EQ(key.QueryMultiStringValue(L"List", buffer, &chars), ERROR_INSUFFICIENT_BUFFER);
    chars = 8;
    EXPECT_EQ(key.QueryMultiStringValue(L"List", buffer, &chars), ERROR_MORE_DATA);
    chars = 16;
    EXPECT_EQ(key.QueryMultiStringValue(L"List", buffer, &chars), ERROR_SUCCESS);
    EXPECT_EQ(chars, 9u);
    EXPECT_EQ(std::memcmp(buffer, list, 9 * sizeof(wchar_t)), 0);

    // A text, or a list whose last text is not followed by the empty one, is not a multi-string.
    ASSERT_EQ(scratch.setString(L"Text", L"one"), ERROR_SUCCESS);
    chars = 16;
    EXPECT_EQ(key.QueryMultiStringValue(L"Text", buffer, &chars), ERROR_INVALID_DATA);
    const wchar_t single[] = {L'o', L'n', L'e', L'\0'};
    ASSERT_EQ(scratch.setRaw(L"Single", REG_MULTI_SZ, single, sizeof single), ERROR_SUCCESS);
    chars = 16;
    EXPECT_EQ(key.QueryMultiStringValue(L"Single", buffer, &chars), ERROR_INVALID_DATA);
    EXPECT_EQ(key.SetMultiStringValue(L"List", nullptr), ERROR_INVALID_DATA);
}

TEST(RegKey, SetFormsStoreTheirTypes) {
    RegistryTestKey scratch;
    Tembra::CRegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, scratch.path().c_str(), KEY_ALL_ACCESS), ERROR_SUCCESS);
    EXPECT_EQ(key.SetStringValue(L"Text", nullptr), ERROR_INVALID_DATA);
    const BYTE one = 1;
    EXPECT_EQ(key.SetValue(L"Empty", REG_BINARY, &one, 0), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key.SetValue(L"Empty", REG_BINARY, nullptr, 1), ERROR_INVALID_PARAMETER);

    ASSERT_EQ(key.SetStringValue(L"Text", L"abc"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetStringValue(L"Expand", L"%X%", REG_EXPAND_SZ), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDWORDValue(L"Number", 5), ERROR_SUCCESS);
    ASSERT_EQ(key.SetQWORDValue(L"Big", 6), ERROR_SUCCESS);
    ASSERT_EQ(key.SetBinaryValue(L"Blob", &one, 1), ERROR_SUCCESS);
    const struct {
        const wchar_t* name;
        DWORD type;
        std::size_t bytes;
    } cases[] = {{L"Text", REG_SZ, 4 * sizeof(wchar_t)},
                 {L"Expand", REG_EXPAND_SZ, 4 * sizeof(wchar_t)},
                 {L"Number", REG_DWORD, 4},
                 {L"Big", REG_QWORD, 8},
                 {L"Blob", REG_BINARY, 1}};
    for (const auto& c : cases) {
        DWORD type = REG_NONE;
        EXPECT_EQ(scratch.raw(c.name, &type).size(), c.bytes) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
    }
}

TEST(RegKey, GuidValues) {
    RegistryTestKey scratch;
    Tembra::CRegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, scratch.path().c_str(), KEY_ALL_ACCESS), ERROR_SUCCESS);
    const GUID guid = {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
    ASSERT_EQ(key.SetGUIDValue(L"Id", guid), ERROR_SUCCESS);
    std::wstring text;
    EXPECT_EQ(key.QueryStringValueToString(L"Id", text), ERROR_SUCCESS);
    EXPECT_EQ(text, L"{01234567-89AB-CDEF-0123-456789ABCDEF}");
    GUID read{};
    EXPECT_EQ(key.QueryGUIDValue(L"Id", read), ERROR_SUCCESS);
    EXPECT_TRUE(read == guid);

    ASSERT_EQ(scratch.setString(L"Lower", L"{01234567-89ab-cdef-0123-456789abcdef}"), ERROR_SUCCESS);
    EXPECT_EQ(key.QueryGUIDValue(L"Lower", read), ERROR_SUCCESS);
    EXPECT_TRUE(read == guid);

    const GUID zero{};
    for (const wchar_t* bad :
         {L"01234567-89AB-CDEF-0123-456789ABCDEF}", L"{01234567-89AB-CDEF-0123-456789ABCDEG}",
          L"{01234567-89AB-CDEF-0123-456789ABCDEF", L"{not a guid}"}) {
        ASSERT_EQ(scratch.setString(L"Bad", bad), ERROR_SUCCESS);
        read = guid;
        EXPECT_EQ(key.QueryGUIDValue(L"Bad", read), ERROR_INVALID_DATA) << bad;
        EXPECT_TRUE(read == zero) << bad;
    }
    read = guid;
    EXPECT_EQ(key.QueryGUIDValue(L"Missing", read), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(read == zero);
}

// Without a key, every operation that tests for one says 87; those that go straight to the registry get its
// answer for the missing handle.
TEST(RegKey, OperationsWithoutAKey) {
    Tembra::internal::CRegKeyImpl key;
    DWORD number = 0;
    ULONGLONG qword = 0;
    BYTE blob[4];
    ULONG size = sizeof blob;
    WCHAR text[4];
    ULONG chars = 4;
    std::wstring string;
    DWORD securityBytes = 0;
    BYTE descriptor[64] = {};
    EXPECT_EQ(key.QueryDWORDValue(L"x", number), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key.QueryQWORDValue(L"x", qword), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key.QueryBinaryValue(L"x", blob, &size), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key.QueryStringValue(L"x", text, &chars), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key.QueryStringValueToString(L"x", string), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key.GetKeySecurity(DACL_SECURITY_INFORMATION, descriptor, &securityBytes),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key.SetKeySecurity(DACL_SECURITY_INFORMATION, descriptor), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key.Flush(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key.EnumKey(0, text, &chars, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key.NotifyChangeKeyValue(FALSE, REG_NOTIFY_CHANGE_LAST_SET, nullptr, FALSE),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key.DeleteSubKey(L"x"), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key.RecurseDeleteKey(L"x"), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key.DeleteValue(L"x"), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key.GrantEveryoneFullAccess(false), ERROR_INVALID_PARAMETER);

    const LONG registryAnswer = RegQueryValueExW(nullptr, L"x", nullptr, nullptr, nullptr, &size);
    EXPECT_NE(registryAnswer, ERROR_SUCCESS);
    EXPECT_EQ(key.QueryValue(L"x", nullptr, nullptr, &size), registryAnswer);
    EXPECT_EQ(key.SetDWORDValue(L"x", 1), RegSetValueExW(nullptr, L"x", 0, REG_DWORD, blob, 4));
    chars = 4;
    EXPECT_EQ(key.QueryMultiStringValue(L"x", text, &chars), registryAnswer);
}

} // namespace
