// The header of a scrambled registry value. The record (header and scrambled payload) is the data of a
// REG_BINARY value; numbers are little-endian.
#pragma once

#include "wincompat/windows.h"

#include <cstddef>

namespace Tembra {

struct ObfuscatedValueHeader {
    BYTE magic[4];   // "VXRG"
    DWORD version;   // written as 1, not examined by readers
    DWORD length;    // of the payload, in bytes
    DWORD type;      // the value's own registry type
    BYTE digest[16]; // MD5 of the whole record, computed while these bytes are zero
};

static_assert(sizeof(ObfuscatedValueHeader) == 32 && offsetof(ObfuscatedValueHeader, digest) == 16,
              "the header is 32 bytes with the digest at offset 16");

inline constexpr BYTE kObfuscatedValueMagic[4] = {'V', 'X', 'R', 'G'};
inline constexpr DWORD kObfuscatedValueVersion = 1;

} // namespace Tembra
