// The keyed byte-stream cipher of scrambled values: an RC4 generator whose bytes are mixed with a running
// feedback byte over one or more rounds. A context is made afresh for every value.
#pragma once

#include "wincompat/windows.h"

#include <array>
#include <vector>

namespace Tembra {

class CValueCipher {
public:
    // keyText of keyLength bytes (no terminator); a null text or a length of 0 or less takes the default key
    // text. rounds below 1 count as 1.
    CValueCipher(const char* keyText, int keyLength, int rounds);
    CValueCipher(const CValueCipher&) = delete;
    CValueCipher& operator=(const CValueCipher&) = delete;

    // length bytes of input into output (the two may be the same buffer). False when a pointer is null or
    // the length is 0.
    bool Encrypt(const BYTE* input, BYTE* output, DWORD length);
    bool Decrypt(const BYTE* input, BYTE* output, DWORD length);

private:
    BYTE NextByte();

    std::array<BYTE, 256> m_s{};
    BYTE m_i = 0;
    BYTE m_j = 0;
    bool m_keyed = false;
    int m_rounds = 1;
    std::vector<BYTE> m_xorBytes; // one per round, drawn while unscrambling
    std::vector<BYTE> m_addBytes;
    BYTE m_feedback = 0;
};

} // namespace Tembra
