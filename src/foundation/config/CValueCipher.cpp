#include "foundation/config/CValueCipher.h"

#include "foundation/config/ScrambleKeys.h"

#include <utility>

namespace Tembra {

CValueCipher::CValueCipher(const char* keyText, int keyLength, int rounds)
    : m_rounds(rounds > 1 ? rounds : 1), m_xorBytes(static_cast<std::size_t>(m_rounds)),
      m_addBytes(static_cast<std::size_t>(m_rounds)) {
    if (keyText == nullptr || keyLength <= 0) {
        const std::string_view fallback = defaultScrambleKey();
        keyText = fallback.data();
        keyLength = static_cast<int>(fallback.size());
    }

    // The RC4 key schedule.
    for (int k = 0; k < 256; ++k)
        m_s[k] = static_cast<BYTE>(k);
    BYTE j = 0;
    for (int k = 0; k < 256; ++k) {
        j = static_cast<BYTE>(j + m_s[k] + static_cast<BYTE>(keyText[k % keyLength]));
        std::swap(m_s[k], m_s[j]);
    }
    m_i = 0;
    m_j = 0;
    m_keyed = true;

    m_feedback = NextByte();
}

BYTE CValueCipher::NextByte() {
    if (!m_keyed)
        return 0;
    m_i = static_cast<BYTE>(m_i + 1);
    const BYTE a = m_s[m_i];
    m_j = static_cast<BYTE>(m_j + a);
    const BYTE b = m_s[m_j];
    m_s[m_i] = b;
    m_s[m_j] = a;
    return m_s[static_cast<BYTE>(a + b)];
}

bool CValueCipher::Encrypt(const BYTE* input, BYTE* output, DWORD length) {
    if (input == nullptr || output == nullptr || length == 0)
        return false;
    for (DWORD n = 0; n < length; ++n) {
        m_feedback ^= input[n];
        const BYTE xorByte = NextByte();
        const BYTE addByte = NextByte();
        BYTE c = static_cast<BYTE>((xorByte ^ m_feedback) + addByte);
        for (int round = 1; round < m_rounds; ++round) {
            const BYTE roundXor = NextByte();
            const BYTE roundAdd = NextByte();
            c = static_cast<BYTE>((c ^ roundXor) + roundAdd);
        }
        output[n] = c;
    }
    return true;
}

bool CValueCipher::Decrypt(const BYTE* input, BYTE* output, DWORD length) {
    if (input == nullptr || output == nullptr || length == 0 || m_xorBytes.empty() || m_addBytes.empty())
        return false;
    for (DWORD n = 0; n < length; ++n) {
        for (int round = 0; round < m_rounds; ++round) {
            m_xorBytes[round] = NextByte();
            m_addBytes[round] = NextByte();
        }
        BYTE x = input[n];
        for (int round = m_rounds - 1; round >= 1; --round)
            x = static_cast<BYTE>(static_cast<BYTE>(x - m_addBytes[round]) ^ m_xorBytes[round]);
        x = static_cast<BYTE>(x - m_addBytes[0]);
        const BYTE p = static_cast<BYTE>(x ^ m_xorBytes[0] ^ m_feedback);
        output[n] = p;
        m_feedback ^= p;
    }
    return true;
}

} // namespace Tembra
