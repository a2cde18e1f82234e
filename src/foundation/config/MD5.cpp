// MD5 as RFC 1321 defines it: 64-byte blocks, four rounds of sixteen steps, little-endian words.
#include "foundation/config/MD5.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace Tembra {
namespace internal {
namespace {

// T[i] = floor(abs(sin(i + 1)) * 2^32).
constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Left rotations of each round's four steps.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

std::uint32_t loadLittle(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void storeLittle(std::uint8_t* p, std::uint64_t value, int bytes) {
    for (int k = 0; k < bytes; ++k)
        p[k] = static_cast<std::uint8_t>(value >> (8 * k));
}

} // namespace

MD5::MD5() : m_state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

void MD5::Update(const void* data, std::size_t length) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    m_length += length;
    while (length > 0) {
        const std::size_t take = std::min(length, m_block.size() - m_used);
        std::memcpy(m_block.data() + m_used, bytes, take);
        m_used += take;
        bytes += take;
        length -= take;
        if (m_used == m_block.size()) {
            Transform(m_block.data());
            m_used = 0;
        }
    }
}

MD5::Digest MD5::Final() {
    // Padding: one 1 bit, zeros up to 56 bytes modulo 64, then the length in bits, little-endian.
    const std::uint64_t bits = m_length * 8;
    static constexpr std::uint8_t kPadding[64] = {0x80};
    const std::size_t padding = m_used < 56 ? 56 - m_used : 120 - m_used;
    Update(kPadding, padding);
    std::uint8_t length[8];
    storeLittle(length, bits, 8);
    Update(length, sizeof length);

    Digest digest{};
    for (int k = 0; k < 4; ++k)
        storeLittle(digest.data() + 4 * k, m_state[k], 4);
    return digest;
}

void MD5::Transform(const std::uint8_t* block) {
    std::uint32_t x[16];
    for (int k = 0; k < 16; ++k)
        x[k] = loadLittle(block + 4 * k);

    std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (int step = 0; step < 64; ++step) {
        const int round = step / 16;
        std::uint32_t f;
        int word;
        switch (round) {
        case 0:
            f = (b & c) | (~b & d);
            word = step;
            break;
        case 1:
            f = (b & d) | (c & ~d);
            word = (5 * step + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            word = (3 * step + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            word = (7 * step) % 16;
            break;
        }
        const std::uint32_t rotated = std::rotl(a + f + x[word] + kSine[step], kShift[round][step % 4]);
        a = d;
        d = c;
        c = b;
        b = b + rotated;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

} // namespace internal

int computeMD5(const BYTE* buffer, DWORD length, BYTE* digest, DWORD digestSize) {
    if (buffer == nullptr || digest == nullptr || length == 0 || digestSize != kMD5DigestSize)
        return -1;
    internal::MD5 md5;
    md5.Update(buffer, length);
    const internal::MD5::Digest result = md5.Final();
    std::memcpy(digest, result.data(), result.size());
    return 0;
}

int verifyMD5(const BYTE* buffer, DWORD length, const BYTE* expected, DWORD digestSize) {
    if (expected == nullptr)
        return -1;
    BYTE actual[kMD5DigestSize];
    if (computeMD5(buffer, length, actual, digestSize) != 0)
        return -1;
    return std::memcmp(actual, expected, kMD5DigestSize) == 0 ? 0 : -1;
}

} // namespace Tembra
