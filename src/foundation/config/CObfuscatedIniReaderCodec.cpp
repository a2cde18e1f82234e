// Scrambling and checking one INI value: the cipher keyed with the INI key text, one round, and the MD5
// digest of the scrambled bytes in the header.
#include "foundation/config/CObfuscatedIniReader.h"

#include "foundation/config/CValueCipher.h"
#include "foundation/config/MD5.h"
#include "foundation/config/RegistryErrors.h"
#include "foundation/config/ScrambleKeys.h"

#include <cstring>

namespace Tembra {
namespace {

CValueCipher iniCipher() {
    const std::string_view key = iniScrambleKey();
    return CValueCipher(key.data(), static_cast<int>(key.size()), 1);
}

} // namespace

DWORD CObfuscatedIniReader::decodeValue(const BYTE* data, DWORD n, BYTE* output, DWORD size,
                                        ObfuscatedIniValueHeader header) {
    CValueCipher cipher = iniCipher();
    BYTE expected[kMD5DigestSize];
    std::memcpy(expected, header.digest, sizeof expected);
    std::memset(header.digest, 0, sizeof header.digest);
    if (verifyMD5(data, n, expected, kMD5DigestSize) != 0)
        return ERROR_INVALID_DATA;
    if (n != header.length || std::memcmp(header.magic, kObfuscatedIniMagic, sizeof header.magic) != 0)
        return ERROR_INVALID_DATA;
    if (output == nullptr)
        return ERROR_SUCCESS;
    if (size < n)
        return ERROR_MORE_DATA;
    return cipher.Decrypt(data, output, n) ? ERROR_SUCCESS : ERROR_DECRYPTION_FAILED;
}

DWORD CObfuscatedIniReader::encodeValue(const BYTE* plain, DWORD n, DWORD type, BYTE* output, DWORD size,
                                        ObfuscatedIniValueHeader& header) {
    if (size < n)
        return ERROR_INVALID_PARAMETER;
    CValueCipher cipher = iniCipher();
    if (!cipher.Encrypt(plain, output, n))
        return ERROR_ENCRYPTION_FAILED;
    header = ObfuscatedIniValueHeader{};
    std::memcpy(header.magic, kObfuscatedIniMagic, sizeof header.magic);
    header.version = kObfuscatedIniVersion;
    header.length = n;
    header.type = type;
    header.flag = 1;
    if (computeMD5(output, n, header.digest, kMD5DigestSize) != 0)
        return ERROR_ENCRYPTION_FAILED;
    return ERROR_SUCCESS;
}

} // namespace Tembra
