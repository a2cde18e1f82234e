// Values: exact data and types, the Windows size rules of queries, string byte counts (WCHAR of 4 bytes
// at the W functions, UTF-16LE in the database, 1252 at the A functions), names without regard to case.
#include "internal/registry_store.h"
#include "registry_helpers.h"

#include <algorithm>
#include <cstring>

namespace {

using namespace tova::test;

std::vector<BYTE> bytesOf(const std::wstring& text) {
    std::vector<BYTE> bytes((text.size() + 1) * sizeof(wchar_t));
    std::memcpy(bytes.data(), text.c_str(), bytes.size());
    return bytes;
}

// The bytes and type the database holds for a value, read through a connection of its own.
std::pair<DWORD, std::string> storedBytes(const std::wstring& keyPath, const std::wstring& valueName) {
    using wincompat::registry::Store;
    Store store(Store::machineFile());
    Store::Transaction reading(store, false);
    wincompat::registry::KeyId key = store.localMachine();
    for (size_t at = 0; at <= keyPath.size();) {
        size_t end = std::min(keyPath.find(L'\\', at), keyPath.size());
        auto child = store.child(key, keyPath.substr(at, end - at));
        if (!child) {
            ADD_FAILURE() << "key not in the database";
            return {REG_NONE, {}};
        }
        key = *child;
        at = end + 1;
    }
    auto value = store.value(key, valueName);
    if (!value) {
        ADD_FAILURE() << "value not in the database";
        return {REG_NONE, {}};
    }
    return {value->type, value->data};
}

TEST(RegQueryValueExW, StringSizesCountWcharBytesWithTheTerminator) {
    ScratchKey key;
    ASSERT_EQ(setString(key.get(), L"Name", L"abc"), ERROR_SUCCESS);

    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueExW(key.get(), L"Name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 4 * sizeof(wchar_t));

    wchar_t buffer[4] = {L'x', L'x', L'x', L'x'};
    size = 3 * sizeof(wchar_t); // one character short
    type = 0;
    EXPECT_EQ(RegQueryValueExW(key.get(), L"Name", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 4 * sizeof(wchar_t));
    EXPECT_EQ(type, REG_SZ);

    size = sizeof buffer;
    EXPECT_EQ(RegQueryValueExW(key.get(), L"Name", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, 4 * sizeof(wchar_t));
    EXPECT_EQ(std::wstring(buffer), L"abc");
}

TEST(RegQueryValueExW, ReportsMissingValuesAndBadArguments) {
    ScratchKey key;
    DWORD size = 4;
    BYTE data[4];
    EXPECT_EQ(RegQueryValueExW(key.get(), L"Missing", nullptr, nullptr, data, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExW(key.get(), L"Missing", nullptr, nullptr, nullptr, nullptr),
              ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(setDword(key.get(), L"Number", 7), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(key.get(), L"Number", nullptr, nullptr, data, nullptr),
              ERROR_INVALID_PARAMETER);
    DWORD reserved = 0;
    EXPECT_EQ(RegQueryValueExW(key.get(), L"Number", &reserved, nullptr, nullptr, &size),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExW(reinterpret_cast<HKEY>(0x1234), L"Number", nullptr, nullptr, nullptr, &size),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegSetValueExW(key.get(), L"Bad", 0, REG_BINARY, nullptr, 4), ERROR_NOACCESS);
}

TEST(RegQueryValueExW, ChecksNoTypeAndReturnsTheStoredData) {
    // A DWORD-sized query of a string: the API hands back the string's type and bytes; only the caller
    // checks types.
    ScratchKey key;
    ASSERT_EQ(setString(key.get(), L"Text", L""), ERROR_SUCCESS);
    DWORD number = 0xFFFFFFFF, type = 0, size = sizeof number;
    EXPECT_EQ(RegQueryValueExW(key.get(), L"Text", nullptr, &type, reinterpret_cast<BYTE*>(&number), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, sizeof(wchar_t));
    EXPECT_EQ(number, 0u);

    ASSERT_EQ(setString(key.get(), L"Text", L"x"), ERROR_SUCCESS);
    size = sizeof number;
    EXPECT_EQ(RegQueryValueExW(key.get(), L"Text", nullptr, &type, reinterpret_cast<BYTE*>(&number), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 2 * sizeof(wchar_t));
}

TEST(RegSetValueExW, KeepsTheExactBytesAndTypeOfEveryKind) {
    ScratchKey key;
    const std::vector<BYTE> binary = {0, 1, 2, 0xFF, 0x80, 0};
    const ULONGLONG qword = 0x0123456789ABCDEFull;
    const DWORD dword = 0xDEADBEEF;
    const std::vector<BYTE> oddDword = {1, 2, 3}; // the registry keeps sizes as given, whatever the type
    struct Case {
        const wchar_t* name;
        DWORD type;
        std::vector<BYTE> data;
    } cases[] = {
        {L"Binary", REG_BINARY, binary},
        {L"Empty", REG_BINARY, {}},
        {L"Dword", REG_DWORD,
         std::vector<BYTE>(reinterpret_cast<const BYTE*>(&dword), reinterpret_cast<const BYTE*>(&dword) + 4)},
        {L"Qword", REG_QWORD,
         std::vector<BYTE>(reinterpret_cast<const BYTE*>(&qword), reinterpret_cast<const BYTE*>(&qword) + 8)},
        {L"OddDword", REG_DWORD, oddDword},
        {L"None", REG_NONE, {9, 9}},
        {L"Expand", REG_EXPAND_SZ, bytesOf(L"%ProgramData%\\x")},
        {L"Multi", REG_MULTI_SZ, bytesOf(std::wstring(L"one\0two\0", 8))},
    };
    for (const auto& c : cases)
        ASSERT_EQ(RegSetValueExW(key.get(), c.name, 0, c.type, c.data.empty() ? nullptr : c.data.data(),
                                 static_cast<DWORD>(c.data.size())),
                  ERROR_SUCCESS);
    for (const auto& c : cases) {
        Read read = readValue(key.get(), c.name);
        EXPECT_EQ(read.status, ERROR_SUCCESS) << wincompat::toUtf8(c.name);
        EXPECT_EQ(read.type, c.type) << wincompat::toUtf8(c.name);
        EXPECT_EQ(read.data, c.data) << wincompat::toUtf8(c.name);
    }
}

TEST(RegSetValueExW, StoresStringsAsUtf16ForEveryProcess) {
    ScratchKey key;
    ASSERT_EQ(setString(key.get(), L"Latin", L"ab\u00e9"), ERROR_SUCCESS);
    ASSERT_EQ(setString(key.get(), L"Clef", L"\U0001D11E"), ERROR_SUCCESS); // a surrogate pair in UTF-16
    ASSERT_EQ(RegSetValueExW(key.get(), L"Bin", 0, REG_BINARY, reinterpret_cast<const BYTE*>("\x01\x02"), 2),
              ERROR_SUCCESS);
    EXPECT_EQ(storedBytes(key.path(), L"Latin"),
              std::make_pair(DWORD{REG_SZ}, std::string("a\0b\0\xE9\0\0\0", 8)));
    EXPECT_EQ(storedBytes(key.path(), L"Clef"),
              std::make_pair(DWORD{REG_SZ}, std::string("\x34\xD8\x1E\xDD\0\0", 6)));
    EXPECT_EQ(storedBytes(key.path(), L"Bin"), std::make_pair(DWORD{REG_BINARY}, std::string("\x01\x02", 2)));

    // The W side counts whole characters of 4 bytes: the surrogate pair is one character.
    Read clef = readValue(key.get(), L"Clef");
    EXPECT_EQ(clef.data, bytesOf(L"\U0001D11E"));
}

TEST(RegSetValueExW, PartialCharacterStaysAPartialCharacter) {
    // A size that is not a whole number of characters stays one, so readers can tell a malformed string.
    ScratchKey key;
    std::vector<BYTE> data = bytesOf(L"ab");
    ASSERT_EQ(RegSetValueExW(key.get(), L"Odd", 0, REG_SZ, data.data(), 2 * sizeof(wchar_t) + 2),
              ERROR_SUCCESS);
    Read read = readValue(key.get(), L"Odd");
    EXPECT_EQ(read.data.size(), 2 * sizeof(wchar_t) + 1);
    EXPECT_EQ(std::vector<BYTE>(read.data.begin(), read.data.begin() + 8),
              std::vector<BYTE>(data.begin(), data.begin() + 8));

    ASSERT_EQ(RegSetValueExW(key.get(), L"Unterminated", 0, REG_SZ, data.data(), 2 * sizeof(wchar_t)),
              ERROR_SUCCESS);
    EXPECT_EQ(readValue(key.get(), L"Unterminated").data, std::vector<BYTE>(data.begin(), data.begin() + 8));
}

TEST(RegQueryValueExA, ConvertsStringsThroughCodePage1252) {
    ScratchKey key;
    ASSERT_EQ(
        RegSetValueExA(key.get(), "Caf\xE9", 0, REG_SZ, reinterpret_cast<const BYTE*>("caf\xE9 \x80"), 7),
        ERROR_SUCCESS);
    EXPECT_EQ(readString(key.get(), L"Caf\u00e9"), L"caf\u00e9 \u20ac");

    ASSERT_EQ(setString(key.get(), L"Wide", L"\u20ac\u4e2d"), ERROR_SUCCESS);
    char buffer[8] = {};
    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueExA(key.get(), "Wide", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 3u);
    size = 2;
    EXPECT_EQ(RegQueryValueExA(key.get(), "Wide", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 3u);
    size = sizeof buffer;
    EXPECT_EQ(RegQueryValueExA(key.get(), "Wide", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::string(buffer, size), std::string("\x80?\0", 3));
    EXPECT_EQ(type, REG_SZ);

    // Binary data passes both ways unchanged.
    const BYTE record[] = {'V', 'X', 0, 0xFF};
    ASSERT_EQ(RegSetValueExA(key.get(), "Record", 0, REG_BINARY, record, sizeof record), ERROR_SUCCESS);
    BYTE back[4] = {};
    size = sizeof back;
    EXPECT_EQ(RegQueryValueExA(key.get(), "Record", nullptr, &type, back, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::memcmp(back, record, 4), 0);
    EXPECT_EQ(RegDeleteValueA(key.get(), "Record"), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(key.get(), "Record", nullptr, nullptr, nullptr, nullptr),
              ERROR_FILE_NOT_FOUND);
}

TEST(RegSetValueExW, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
    ScratchKey key;
    ASSERT_EQ(setDword(key.get(), L"MyValue", 1), ERROR_SUCCESS);
    ASSERT_EQ(setDword(key.get(), L"MYVALUE", 2), ERROR_SUCCESS);
    Read read = readValue(key.get(), L"myvalue");
    ASSERT_EQ(read.status, ERROR_SUCCESS);
    EXPECT_EQ(read.data, (std::vector<BYTE>{2, 0, 0, 0}));

    wchar_t name[32];
    DWORD chars = 32;
    EXPECT_EQ(RegEnumValueW(key.get(), 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(name, chars), L"MyValue");
    chars = 32;
    EXPECT_EQ(RegEnumValueW(key.get(), 1, name, &chars, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
}

TEST(RegSetValueExW, NullAndEmptyNamesAreTheDefaultValue) {
    ScratchKey key;
    ASSERT_EQ(setString(key.get(), nullptr, L"default"), ERROR_SUCCESS);
    EXPECT_EQ(readString(key.get(), L""), L"default");
    EXPECT_EQ(RegDeleteValueW(key.get(), L""), ERROR_SUCCESS);
    EXPECT_EQ(readValue(key.get(), nullptr).status, ERROR_FILE_NOT_FOUND);
}

TEST(RegDeleteValueW, DeletesOnceThenReportsNotFound) {
    ScratchKey key;
    ASSERT_EQ(setDword(key.get(), L"Gone", 1), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key.get(), L"GONE"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key.get(), L"Gone"), ERROR_FILE_NOT_FOUND);
}

TEST(RegEnumValueW, GivesValuesInTheOrderTheyWereFirstSet) {
    ScratchKey key;
    for (const wchar_t* name : {L"zeta", L"Alpha", L"mid"})
        ASSERT_EQ(setString(key.get(), name, name), ERROR_SUCCESS);
    ASSERT_EQ(setDword(key.get(), L"zeta", 5), ERROR_SUCCESS); // set again: keeps its place

    std::vector<std::wstring> names;
    for (DWORD index = 0;; ++index) {
        wchar_t name[16];
        DWORD chars = 16, type = 0, size = 0;
        LSTATUS status = RegEnumValueW(key.get(), index, name, &chars, nullptr, &type, nullptr, &size);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(status, ERROR_SUCCESS);
        names.emplace_back(name, chars);
    }
    EXPECT_EQ(names, (std::vector<std::wstring>{L"zeta", L"Alpha", L"mid"}));

    wchar_t shortName[4];
    DWORD chars = 4; // "Alpha" needs 6 with its terminator
    EXPECT_EQ(RegEnumValueW(key.get(), 1, shortName, &chars, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);

    wchar_t name[16];
    chars = 16;
    BYTE data[4];
    DWORD type = 0, size = sizeof data; // "Alpha" as WCHAR text needs 24 bytes
    EXPECT_EQ(RegEnumValueW(key.get(), 1, name, &chars, nullptr, &type, data, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 6 * sizeof(wchar_t));
    EXPECT_EQ(type, REG_SZ);
}

// Value names of any length: ones that agree in their first several hundred bytes are still separate
// values, each with its own data, enumerated in the order first set.
TEST(RegEnumValueW, LongNamesThatBeginAlikeStaySeparateAndInTheOrderSet) {
    ScratchKey key;
    const std::wstring alike(500, L'v');
    const std::vector<std::wstring> names = {alike + L"2", alike + L"1", L"short", alike + L"3"};
    for (DWORD i = 0; i < names.size(); ++i)
        ASSERT_EQ(setDword(key.get(), names[i].c_str(), i), ERROR_SUCCESS);
    ASSERT_EQ(setDword(key.get(), (alike + L"2").c_str(), 7), ERROR_SUCCESS); // set again: keeps its place

    auto enumerated = [&] { return valueNamesInOrder(key.get(), 600); };
    EXPECT_EQ(enumerated(), names);
    const DWORD expected[] = {7, 1, 2, 3};
    for (size_t i = 0; i < names.size(); ++i) {
        Read read = readValue(key.get(), names[i].c_str());
        ASSERT_EQ(read.status, ERROR_SUCCESS) << i;
        DWORD value = 0;
        std::memcpy(&value, read.data.data(), sizeof value);
        EXPECT_EQ(value, expected[i]) << i;
    }
    EXPECT_EQ(readValue(key.get(), alike.c_str()).status, ERROR_FILE_NOT_FOUND);

    EXPECT_EQ(RegDeleteValueW(key.get(), (alike + L"1").c_str()), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key.get(), (alike + L"1").c_str()), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(enumerated(), (std::vector<std::wstring>{alike + L"2", L"short", alike + L"3"}));
}

TEST(RegSetValueExW, NeedsARightToSetValues) {
    ScratchKey key;
    HKEY readOnly = openKey(HKEY_LOCAL_MACHINE, key.path(), KEY_READ);
    EXPECT_EQ(setDword(readOnly, L"X", 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueW(readOnly, L"X"), ERROR_ACCESS_DENIED);
    RegCloseKey(readOnly);
    HKEY writeOnly = openKey(HKEY_LOCAL_MACHINE, key.path(), KEY_SET_VALUE);
    EXPECT_EQ(setDword(writeOnly, L"X", 1), ERROR_SUCCESS);
    EXPECT_EQ(readValue(writeOnly, L"X").status, ERROR_ACCESS_DENIED);
    RegCloseKey(writeOnly);
}

} // namespace
