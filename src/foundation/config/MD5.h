// The MD5 message digest of RFC 1321, and the two checks the scrambled values use.
#pragma once

#include "wincompat/windows.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Tembra {

inline constexpr DWORD kMD5DigestSize = 16;

// The digest of length bytes of buffer into digest (digestSize must be 16). 0, or -1 when the buffer or the
// output is null, the length is 0 or the digest size is not 16.
int computeMD5(const BYTE* buffer, DWORD length, BYTE* digest, DWORD digestSize);
// 0 when the digest of the buffer equals the 16 expected bytes; -1 otherwise, also for the argument errors
// of computeMD5.
int verifyMD5(const BYTE* buffer, DWORD length, const BYTE* expected, DWORD digestSize);

namespace internal {

// An MD5 computation over data given in pieces.
class MD5 {
public:
    using Digest = std::array<std::uint8_t, 16>;

    MD5();
    void Update(const void* data, std::size_t length);
    // The digest of everything given; the object is spent afterwards.
    Digest Final();

private:
    void Transform(const std::uint8_t* block);

    std::array<std::uint32_t, 4> m_state;
    std::uint64_t m_length = 0; // bytes given so far
    std::array<std::uint8_t, 64> m_block{};
    std::size_t m_used = 0; // bytes of m_block filled
};

} // namespace internal
} // namespace Tembra
