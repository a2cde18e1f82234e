// The MD5 digest against the test suite of RFC 1321, and the argument rules of computeMD5 / verifyMD5.
#include "foundation/config/MD5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string hex(const BYTE* digest) {
    std::string text;
    char pair[3];
    for (DWORD k = 0; k < Tembra::kMD5DigestSize; ++k) {
        std::snprintf(pair, sizeof pair, "%02x", digest[k]);
        text += pair;
    }
    return text;
}

struct SuiteCase {
    std::string message;
    std::string digest;
};

const SuiteCase kRfcSuite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(MD5, RfcSuite) {
    for (const auto& c : kRfcSuite) {
        Tembra::internal::MD5 md5;
        md5.Update(c.message.data(), c.message.size());
        const auto digest = md5.Final();
        EXPECT_EQ(hex(digest.data()), c.digest) << '"' << c.message << '"';

        if (!c.message.empty()) {
            BYTE out[16] = {};
            ASSERT_EQ(Tembra::computeMD5(reinterpret_cast<const BYTE*>(c.message.data()),
                                         static_cast<DWORD>(c.message.size()), out, 16),
                      0);
            EXPECT_EQ(hex(out), c.digest);
            EXPECT_EQ(Tembra::verifyMD5(reinterpret_cast<const BYTE*>(c.message.data()),
                                        static_cast<DWORD>(c.message.size()), out, 16),
                      0);
        }
    }
}

// Messages around the padding boundaries (55, 56, 63, 64, 65 bytes) give the same digest whether they are
// given at once or byte by byte.
TEST(MD5, PiecesAndBlockBoundaries) {
    for (std::size_t length : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u}) {
        std::string message(length, '\0');
        for (std::size_t k = 0; k < length; ++k)
            message[k] = static_cast<char>('a' + k % 26);
        Tembra::internal::MD5 whole;
        whole.Update(message.data(), message.size());
        Tembra::internal::MD5 pieces;
        for (char c : message)
            pieces.Update(&c, 1);
        EXPECT_EQ(whole.Final(), pieces.Final()) << length;
    }
    // A known digest past one block.
    const std::string million_a(1000000, 'a');
    Tembra::internal::MD5 md5;
    md5.Update(million_a.data(), million_a.size());
    EXPECT_EQ(hex(md5.Final().data()), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(MD5, ArgumentErrors) {
    const BYTE data[] = {'a', 'b', 'c'};
    BYTE digest[16] = {};
    EXPECT_EQ(Tembra::computeMD5(nullptr, 3, digest, 16), -1);
    EXPECT_EQ(Tembra::computeMD5(data, 0, digest, 16), -1);
    EXPECT_EQ(Tembra::computeMD5(data, 3, nullptr, 16), -1);
    EXPECT_EQ(Tembra::computeMD5(data, 3, digest, 15), -1);
    EXPECT_EQ(Tembra::computeMD5(data, 3, digest, 20), -1);

    ASSERT_EQ(Tembra::computeMD5(data, 3, digest, 16), 0);
    EXPECT_EQ(Tembra::verifyMD5(data, 3, digest, 16), 0);
    EXPECT_EQ(Tembra::verifyMD5(data, 3, nullptr, 16), -1);
    EXPECT_EQ(Tembra::verifyMD5(data, 0, digest, 16), -1);
    EXPECT_EQ(Tembra::verifyMD5(data, 3, digest, 8), -1);
    digest[15] ^= 1;
    EXPECT_EQ(Tembra::verifyMD5(data, 3, digest, 16), -1);
}

} // namespace
