// Scrambled registry values: the stored record byte for byte, its checks, and every typed form through a
// scrambling key.
#include "RegistryTestKey.h"

#include "foundation/config/CObfuscatedRegKey.h"
#include "foundation/config/CObfuscatedRegKeyImpl.h"
#include "foundation/config/CValueCipher.h"
#include "foundation/config/MD5.h"
#include "foundation/config/RegistryErrors.h"
#include "foundation/config/ScrambleKeys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using tova::test::RegistryTestKey;
using Bytes = std::vector<BYTE>;

Bytes scramble(const Bytes& plain) {
    const std::string_view key = Tembra::registryScrambleKey();
    Tembra::CValueCipher cipher(key.data(), static_cast<int>(key.size()), 1);
    Bytes out(plain.size());
    EXPECT_TRUE(cipher.Encrypt(plain.data(), out.data(), static_cast<DWORD>(plain.size())));
    return out;
}

Bytes unscramble(const Bytes& scrambled) {
    const std::string_view key = Tembra::registryScrambleKey();
    Tembra::CValueCipher cipher(key.data(), static_cast<int>(key.size()), 1);
    Bytes out(scrambled.size());
    EXPECT_TRUE(cipher.Decrypt(scrambled.data(), out.data(), static_cast<DWORD>(scrambled.size())));
    return out;
}

void putLittle(Bytes& bytes, DWORD value) {
    for (int k = 0; k < 4; ++k)
        bytes.push_back(static_cast<BYTE>(value >> (8 * k)));
}

DWORD getLittle(const Bytes& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<DWORD>(bytes[at + 3]) << 24;
}

// A record put together from its parts: magic, version, length, type, digest over the record with the
// digest zeroed, then the payload as given (already scrambled).
Bytes makeRecord(DWORD version, DWORD type, const Bytes& scrambledPayload) {
    Bytes record = {'V', 'X', 'R', 'G'};
    putLittle(record, version);
    putLittle(record, static_cast<DWORD>(scrambledPayload.size()));
    putLittle(record, type);
    record.resize(32, 0);
    record.insert(record.end(), scrambledPayload.begin(), scrambledPayload.end());
    BYTE digest[16];
    EXPECT_EQ(Tembra::computeMD5(record.data(), static_cast<DWORD>(record.size()), digest, 16), 0);
    std::memcpy(record.data() + 16, digest, 16);
    return record;
}

class ObfuscatedRegKey : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, scratch.path().c_str(), KEY_ALL_ACCESS), ERROR_SUCCESS);
    }
    LSTATUS putRecord(const wchar_t* name, const Bytes& record) {
        return scratch.setRaw(name, REG_BINARY, record.data(), static_cast<DWORD>(record.size()));
    }

    RegistryTestKey scratch;
    Tembra::CObfuscatedRegKey key;
};

TEST_F(ObfuscatedRegKey, StringRecordByteForByte) {
    ASSERT_EQ(key.SetStringValue(L"Platform", L"x64", REG_SZ), ERROR_SUCCESS);
    DWORD type = REG_NONE;
    const Bytes stored = scratch.raw(L"Platform", &type);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    ASSERT_EQ(stored.size(), 36u);
    EXPECT_EQ(stored, makeRecord(1, REG_SZ, scramble({'x', '6', '4', 0})));
    EXPECT_EQ(getLittle(stored, 8), 4u);
    EXPECT_EQ(getLittle(stored, 12), static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(unscramble(Bytes(stored.begin() + 32, stored.end())), (Bytes{'x', '6', '4', 0}));

    WCHAR text[8];
    ULONG chars = 8;
    EXPECT_EQ(key.QueryStringValue(L"Platform", text, &chars), ERROR_SUCCESS);
    EXPECT_EQ(chars, 4u);
    EXPECT_STREQ(text, L"x64");

    // The same value written again gives the same record.
    ASSERT_EQ(key.SetStringValue(L"Again", L"x64", REG_SZ), ERROR_SUCCESS);
    EXPECT_EQ(scratch.raw(L"Again"), stored);
}

TEST_F(ObfuscatedRegKey, AnyChangedByteReadsAsInvalidData) {
    ASSERT_EQ(key.SetStringValue(L"Platform", L"x64", REG_SZ), ERROR_SUCCESS);
    const Bytes stored = scratch.raw(L"Platform");
    ASSERT_EQ(stored.size(), 36u);
    for (std::size_t at = 0; at < stored.size(); ++at) {
        Bytes changed = stored;
        changed[at] ^= 0x01;
        ASSERT_EQ(putRecord(L"Changed", changed), ERROR_SUCCESS);
        WCHAR text[8];
        ULONG chars = 8;
        EXPECT_EQ(key.QueryStringValue(L"Changed", text, &chars), ERROR_INVALID_DATA) << "byte " << at;
        DWORD type = 0;
        ULONG bytes = 0;
        EXPECT_EQ(key.QueryValue(L"Changed", &type, nullptr, &bytes), ERROR_INVALID_DATA) << "byte " << at;
    }
    // Shorter than a header, or longer than the header says.
    ASSERT_EQ(putRecord(L"Short", Bytes(stored.begin(), stored.begin() + 31)), ERROR_SUCCESS);
    DWORD type = 0;
    EXPECT_EQ(key.QueryValue(L"Short", &type, nullptr, nullptr), ERROR_INVALID_DATA);
    Bytes longer = makeRecord(1, REG_SZ, scramble({'x', '6', '4', 0}));
    longer.push_back(0);
    ASSERT_EQ(putRecord(L"Longer", longer), ERROR_SUCCESS);
    EXPECT_EQ(key.QueryValue(L"Longer", &type, nullptr, nullptr), ERROR_INVALID_DATA);
}

TEST_F(ObfuscatedRegKey, VersionIsNotExamined) {
    ASSERT_EQ(putRecord(L"Version7", makeRecord(7, REG_SZ, scramble({'o', 'k', 0}))), ERROR_SUCCESS);
    std::wstring text;
    EXPECT_EQ(key.QueryStringValueToString(L"Version7", text), ERROR_SUCCESS);
    EXPECT_EQ(text, L"ok");
}

TEST_F(ObfuscatedRegKey, DwordRoundTrip) {
    ASSERT_EQ(key.SetDWORDValue(L"Logging Mechanism", 0xA1B2C3D4), ERROR_SUCCESS);
    const Bytes stored = scratch.raw(L"Logging Mechanism");
    ASSERT_EQ(stored.size(), 36u);
    EXPECT_EQ(getLittle(stored, 8), 4u);
    EXPECT_EQ(getLittle(stored, 12), static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(unscramble(Bytes(stored.begin() + 32, stored.end())), (Bytes{0xD4, 0xC3, 0xB2, 0xA1}));
    DWORD value = 0;
    EXPECT_EQ(key.QueryDWORDValue(L"Logging Mechanism", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 0xA1B2C3D4u);

    ULONGLONG big = 0;
    ASSERT_EQ(key.SetQWORDValue(L"Big", 0x1122334455667788ull), ERROR_SUCCESS);
    EXPECT_EQ(key.QueryQWORDValue(L"Big", big), ERROR_SUCCESS);
    EXPECT_EQ(big, 0x1122334455667788ull);
}

TEST_F(ObfuscatedRegKey, DecodedTypeDecides) {
    const BYTE four[4] = {1, 0, 0, 0};
    ASSERT_EQ(key.SetBinaryValue(L"Blob", four, sizeof four), ERROR_SUCCESS);
    DWORD value = 0;
    EXPECT_EQ(key.QueryDWORDValue(L"Blob", value), ERROR_INVALID_DATA);
    BYTE read[4] = {};
    ULONG bytes = sizeof read;
    EXPECT_EQ(key.QueryBinaryValue(L"Blob", read, &bytes), ERROR_SUCCESS);
    EXPECT_EQ(std::memcmp(read, four, 4), 0);

    // Plain values are not records.
    ASSERT_EQ(scratch.setDword(L"Plain", 1), ERROR_SUCCESS);
    ASSERT_EQ(scratch.setString(L"PlainText", L"x64"), ERROR_SUCCESS);
    EXPECT_EQ(key.QueryDWORDValue(L"Plain", value), ERROR_INVALID_DATA);
    std::wstring text;
    EXPECT_EQ(key.QueryStringValueToString(L"PlainText", text), ERROR_INVALID_DATA);
    EXPECT_EQ(key.QueryDWORDValue(L"Missing", value), ERROR_FILE_NOT_FOUND);
}

TEST_F(ObfuscatedRegKey, QueryValueSizes) {
    ASSERT_EQ(key.SetStringValue(L"Platform", L"x64", REG_SZ), ERROR_SUCCESS);
    EXPECT_EQ(key.QueryValue(L"Platform", nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
    DWORD type = REG_NONE;
    ULONG bytes = 0;
    EXPECT_EQ(key.QueryValue(L"Platform", &type, nullptr, &bytes), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(bytes, 4 * sizeof(WCHAR));
    type = REG_NONE;
    EXPECT_EQ(key.QueryValue(L"Platform", &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));

    WCHAR text[4] = {};
    bytes = 3 * sizeof(WCHAR);
    EXPECT_EQ(key.QueryValue(L"Platform", &type, text, &bytes), ERROR_MORE_DATA);
    EXPECT_EQ(bytes, 4 * sizeof(WCHAR));
    ULONG chars = 3;
    EXPECT_EQ(key.QueryStringValue(L"Platform", text, &chars), ERROR_MORE_DATA);

    const BYTE blob[3] = {1, 2, 3};
    ASSERT_EQ(key.SetBinaryValue(L"Blob", blob, 3), ERROR_SUCCESS);
    BYTE read[3] = {};
    bytes = 2;
    EXPECT_EQ(key.QueryValue(L"Blob", &type, read, &bytes), ERROR_MORE_DATA);
    EXPECT_EQ(bytes, 3u);
}

TEST_F(ObfuscatedRegKey, EmptyPayloadCannotBeUnscrambled) {
    ASSERT_EQ(putRecord(L"Empty", makeRecord(1, REG_SZ, {})), ERROR_SUCCESS);
    DWORD type = REG_NONE;
    ULONG bytes = 0;
    EXPECT_EQ(key.QueryValue(L"Empty", &type, nullptr, &bytes), ERROR_DECRYPTION_FAILED);
    EXPECT_EQ(key.QueryValue(L"Empty", &type, nullptr, nullptr), ERROR_SUCCESS);
    std::wstring text;
    EXPECT_EQ(key.QueryStringValueToString(L"Empty", text), ERROR_DECRYPTION_FAILED);
    const BYTE nothing = 0;
    EXPECT_EQ(key.SetValue(L"Nothing", REG_BINARY, &nothing, 0), ERROR_INVALID_PARAMETER);
}

TEST_F(ObfuscatedRegKey, MultiStrings) {
    const wchar_t list[] = L"alpha\0b\0\0";
    ASSERT_EQ(key.SetMultiStringValue(L"List", list), ERROR_SUCCESS);
    const Bytes stored = scratch.raw(L"List");
    EXPECT_EQ(unscramble(Bytes(stored.begin() + 32, stored.end())),
              (Bytes{'a', 'l', 'p', 'h', 'a', 0, 'b', 0, 0}));

    ULONG chars = 0;
    EXPECT_EQ(key.QueryMultiStringValue(L"List", nullptr, &chars), ERROR_SUCCESS);
    EXPECT_EQ(chars, 9u);
    WCHAR buffer[9];
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    chars = 8;
    EXPECT_EQ(key.QueryMultiStringValue(L"List", buffer, &chars), ERROR_MORE_DATA);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(buffer[k], L'\0') << "the whole buffer is zeroed";
    EXPECT_EQ(buffer[8], L'#');
    chars = 9;
    EXPECT_EQ(key.QueryMultiStringValue(L"List", buffer, &chars), ERROR_SUCCESS);
    EXPECT_EQ(chars, 9u);
    EXPECT_EQ(std::memcmp(buffer, list, sizeof buffer), 0);

    ASSERT_EQ(key.SetMultiStringValue(L"None", L"\0"), ERROR_SUCCESS);
    chars = 9;
    EXPECT_EQ(key.QueryMultiStringValue(L"None", buffer, &chars), ERROR_SUCCESS);
    EXPECT_EQ(chars, 1u);
}

TEST_F(ObfuscatedRegKey, TextsBeyondOneByteAndLongValues) {
    const std::wstring text = L"Gr\u00FC\u00DFe \u2713 \U0001F600";
    ASSERT_EQ(key.SetStringValue(L"Gr\u00F6\u00DFe", text.c_str(), REG_SZ), ERROR_SUCCESS);
    std::wstring read;
    EXPECT_EQ(key.QueryStringValueToString(L"Gr\u00F6\u00DFe", read), ERROR_SUCCESS);
    EXPECT_EQ(read, text);
    // The payload is UTF-8; the value name is kept in the ANSI code page and seen as the same name.
    const Bytes stored = scratch.raw(L"Gr\u00F6\u00DFe");
    ASSERT_GT(stored.size(), 32u);
    const Bytes payload = unscramble(Bytes(stored.begin() + 32, stored.end()));
    EXPECT_EQ(std::string(payload.begin(), payload.end()), std::string("Gr\xC3\xBC\xC3\x9F"
                                                                       "e \xE2\x9C\x93 \xF0\x9F\x98\x80",
                                                                       16) +
                                                               '\0');

    // Past the first read of 256 bytes and the stack buffer of 1008 bytes.
    const std::wstring longText(3000, L'z');
    ASSERT_EQ(key.SetStringValue(L"Long", longText.c_str(), REG_SZ), ERROR_SUCCESS);
    EXPECT_EQ(scratch.raw(L"Long").size(), 3001u + 32u);
    EXPECT_EQ(key.QueryStringValueToString(L"Long", read), ERROR_SUCCESS);
    EXPECT_EQ(read, longText);
}

// An expandable text is the caller's data, kept in the record as UTF-16.
TEST_F(ObfuscatedRegKey, ExpandableTextsKeepUtf16) {
    ASSERT_EQ(key.SetStringValue(L"Path", L"%X%", REG_EXPAND_SZ), ERROR_SUCCESS);
    const Bytes stored = scratch.raw(L"Path");
    EXPECT_EQ(getLittle(stored, 12), static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_EQ(unscramble(Bytes(stored.begin() + 32, stored.end())), (Bytes{'%', 0, 'X', 0, '%', 0, 0, 0}));
    WCHAR text[8];
    ULONG chars = 8;
    EXPECT_EQ(key.QueryStringValue(L"Path", text, &chars), ERROR_SUCCESS);
    EXPECT_EQ(chars, 4u);
    EXPECT_STREQ(text, L"%X%");
}

TEST_F(ObfuscatedRegKey, GuidValues) {
    const GUID guid = {0xDEADBEEF, 0x0102, 0x0304, {5, 6, 7, 8, 9, 10, 11, 12}};
    ASSERT_EQ(key.SetGUIDValue(L"Provider Guid", guid), ERROR_SUCCESS);
    GUID read{};
    EXPECT_EQ(key.QueryGUIDValue(L"Provider Guid", read), ERROR_SUCCESS);
    EXPECT_TRUE(read == guid);
    DWORD type = REG_NONE;
    scratch.raw(L"Provider Guid", &type);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
}

TEST(ObfuscatedRecord, EncodeAndDecodeLimits) {
    const BYTE payload[4] = {1, 2, 3, 4};
    BYTE record[36] = {};
    EXPECT_EQ(Tembra::CObfuscatedRegKeyImpl::encodeValue(payload, 4, REG_BINARY, record, 35),
              ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(Tembra::CObfuscatedRegKeyImpl::encodeValue(payload, 0, REG_BINARY, record, 36),
              ERROR_ENCRYPTION_FAILED);
    ASSERT_EQ(Tembra::CObfuscatedRegKeyImpl::encodeValue(payload, 4, REG_BINARY, record, 36), ERROR_SUCCESS);

    BYTE copy[36];
    DWORD type = 0;
    std::memcpy(copy, record, 36);
    EXPECT_EQ(Tembra::CObfuscatedRegKeyImpl::decodeValue(copy, 36, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    BYTE data[4] = {};
    DWORD size = 3;
    std::memcpy(copy, record, 36);
    EXPECT_EQ(Tembra::CObfuscatedRegKeyImpl::decodeValue(copy, 36, nullptr, data, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    std::memcpy(copy, record, 36);
    EXPECT_EQ(Tembra::CObfuscatedRegKeyImpl::decodeValue(copy, 36, nullptr, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::memcmp(data, payload, 4), 0);
    std::memcpy(copy, record, 36);
    EXPECT_EQ(Tembra::CObfuscatedRegKeyImpl::decodeValue(copy, 31, &type, nullptr, nullptr),
              ERROR_INVALID_DATA);
}

} // namespace
