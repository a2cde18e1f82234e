// The stored record of a scrambled value: writing and checking it.
#include "foundation/config/CObfuscatedRegKeyImpl.h"

#include "foundation/config/CValueCipher.h"
#include "foundation/config/MD5.h"
#include "foundation/config/RegistryErrors.h"
#include "foundation/config/ScrambleKeys.h"

#include <cstdint>
#include <cstring>

namespace Tembra {
namespace {

constexpr DWORD kHeaderSize = sizeof(ObfuscatedValueHeader);
constexpr DWORD kDigestOffset = offsetof(ObfuscatedValueHeader, digest);

// A context keyed with the registry key text, one round.
CValueCipher registryCipher() {
    const std::string_view key = registryScrambleKey();
    return CValueCipher(key.data(), static_cast<int>(key.size()), 1);
}

} // namespace

LONG CObfuscatedRegKeyImpl::encodeValue(const BYTE* payload, DWORD length, DWORD type, BYTE* record,
                                        DWORD recordSize) {
    CValueCipher cipher = registryCipher();
    if (static_cast<std::uint64_t>(recordSize) < std::uint64_t{length} + kHeaderSize)
        return ERROR_INSUFFICIENT_BUFFER;
    if (record == nullptr || !cipher.Encrypt(payload, record + kHeaderSize, length))
        return ERROR_ENCRYPTION_FAILED;

    ObfuscatedValueHeader header{};
    std::memcpy(header.magic, kObfuscatedValueMagic, sizeof header.magic);
    header.version = kObfuscatedValueVersion;
    header.length = length;
    header.type = type;
    std::memcpy(record, &header, kHeaderSize);

    BYTE digest[kMD5DigestSize];
    if (computeMD5(record, length + kHeaderSize, digest, kMD5DigestSize) != 0)
        return ERROR_ENCRYPTION_FAILED;
    std::memcpy(record + kDigestOffset, digest, kMD5DigestSize);
    return ERROR_SUCCESS;
}

LONG CObfuscatedRegKeyImpl::decodeValue(BYTE* record, DWORD recordSize, DWORD* type, BYTE* data,
                                        DWORD* dataSize) {
    CValueCipher cipher = registryCipher();
    if (record == nullptr || recordSize < kHeaderSize)
        return ERROR_INVALID_DATA;

    BYTE stored[kMD5DigestSize];
    std::memcpy(stored, record + kDigestOffset, kMD5DigestSize);
    std::memset(record + kDigestOffset, 0, kMD5DigestSize);
    if (verifyMD5(record, recordSize, stored, kMD5DigestSize) != 0)
        return ERROR_INVALID_DATA;

    ObfuscatedValueHeader header;
    std::memcpy(&header, record, kHeaderSize);
    if (recordSize != std::uint64_t{header.length} + kHeaderSize)
        return ERROR_INVALID_DATA;
    if (std::memcmp(header.magic, kObfuscatedValueMagic, sizeof header.magic) != 0)
        return ERROR_INVALID_DATA;

    if (type != nullptr)
        *type = header.type;
    if (dataSize == nullptr)
        return ERROR_SUCCESS;
    const DWORD room = *dataSize;
    *dataSize = header.length;
    if (data == nullptr)
        return ERROR_SUCCESS;
    if (header.length > room)
        return ERROR_MORE_DATA;
    if (!cipher.Decrypt(record + kHeaderSize, data, header.length))
        return ERROR_DECRYPTION_FAILED;
    return ERROR_SUCCESS;
}

} // namespace Tembra
