// The header of a scrambled INI value, stored (as hexadecimal text) under the key name with "_" in front;
// the scrambled data is stored under the key name itself. Numbers are little-endian.
#pragma once

#include "wincompat/windows.h"

#include <cstddef>

namespace Tembra {

struct ObfuscatedIniValueHeader {
    BYTE magic[4];   // "VXRG"
    DWORD version;   // 1
    DWORD length;    // of the scrambled data, in bytes
    DWORD type;      // kIniValueText or kIniValueInteger
    DWORD flag;      // written as 1; a reader requires it to be non-zero
    BYTE digest[16]; // MD5 of the scrambled data (the header is not digested)
};

static_assert(sizeof(ObfuscatedIniValueHeader) == 36 && offsetof(ObfuscatedIniValueHeader, digest) == 20,
              "the header is 36 bytes with the digest at offset 20");

inline constexpr BYTE kObfuscatedIniMagic[4] = {'V', 'X', 'R', 'G'};
inline constexpr DWORD kObfuscatedIniVersion = 1;
inline constexpr DWORD kIniValueText = 1;
inline constexpr DWORD kIniValueInteger = 4;

} // namespace Tembra
