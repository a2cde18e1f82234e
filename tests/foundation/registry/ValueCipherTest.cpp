// The value cipher: its generator is RC4, scrambling and unscrambling invert each other for any number of
// rounds, and the context's state advances.
#include "foundation/config/CValueCipher.h"
#include "foundation/config/ScrambleKeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

Bytes encrypt(Tembra::CValueCipher& cipher, const Bytes& input) {
    Bytes output(input.size());
    EXPECT_TRUE(cipher.Encrypt(input.data(), output.data(), static_cast<DWORD>(input.size())));
    return output;
}

Bytes decrypt(Tembra::CValueCipher& cipher, const Bytes& input) {
    Bytes output(input.size());
    EXPECT_TRUE(cipher.Decrypt(input.data(), output.data(), static_cast<DWORD>(input.size())));
    return output;
}

// The RC4 key stream of the key "Key" begins EB 9F 77 81 B7 (the common RC4 test vector: "Plaintext"
// scrambles to BB F3 16 E8 D9 ...). The first byte is the feedback byte; each input byte then takes two.
// For zero bytes: F = EB; c1 = (9F ^ EB) + 77 = EB; c2 = (81 ^ EB) + B7 = 21 (mod 256).
TEST(ValueCipher, GeneratorIsRc4) {
    Tembra::CValueCipher cipher("Key", 3, 1);
    EXPECT_EQ(encrypt(cipher, Bytes{0, 0}), (Bytes{0xEB, 0x21}));
}

TEST(ValueCipher, RoundTripsForAnyRounds) {
    const std::string_view key = Tembra::registryScrambleKey();
    Bytes plain;
    for (int k = 0; k < 600; ++k)
        plain.push_back(static_cast<BYTE>(k * 7 + 3));
    for (int rounds : {0, 1, 2, 3, 8}) {
        Tembra::CValueCipher scrambler(key.data(), static_cast<int>(key.size()), rounds);
        const Bytes scrambled = encrypt(scrambler, plain);
        EXPECT_NE(scrambled, plain);
        Tembra::CValueCipher unscrambler(key.data(), static_cast<int>(key.size()), rounds);
        EXPECT_EQ(decrypt(unscrambler, scrambled), plain) << rounds << " rounds";
    }
}

TEST(ValueCipher, StateAdvancesWithinOneContext) {
    const std::string_view key = Tembra::iniScrambleKey();
    const Bytes plain = {'x', '6', '4', 0};
    Tembra::CValueCipher one(key.data(), static_cast<int>(key.size()), 1);
    const Bytes first = encrypt(one, plain);
    EXPECT_NE(encrypt(one, plain), first);
    Tembra::CValueCipher fresh(key.data(), static_cast<int>(key.size()), 1);
    EXPECT_EQ(encrypt(fresh, plain), first);
}

TEST(ValueCipher, KeyTextsAndDefault) {
    const Bytes plain = {1, 2, 3, 4, 5};
    const std::string_view registry = Tembra::registryScrambleKey();
    const std::string_view ini = Tembra::iniScrambleKey();
    const std::string_view fallback = Tembra::defaultScrambleKey();
    for (auto key : {registry, ini, fallback})
        EXPECT_EQ(key.size(), Tembra::kScrambleKeyLength);

    Tembra::CValueCipher withRegistry(registry.data(), static_cast<int>(registry.size()), 1);
    Tembra::CValueCipher withIni(ini.data(), static_cast<int>(ini.size()), 1);
    EXPECT_NE(encrypt(withRegistry, plain), encrypt(withIni, plain));

    // No key text, or an empty one, takes the default key text.
    Tembra::CValueCipher withDefault(fallback.data(), static_cast<int>(fallback.size()), 1);
    const Bytes expected = encrypt(withDefault, plain);
    Tembra::CValueCipher withNull(nullptr, 38, 1);
    EXPECT_EQ(encrypt(withNull, plain), expected);
    Tembra::CValueCipher withEmpty(registry.data(), 0, 1);
    EXPECT_EQ(encrypt(withEmpty, plain), expected);
}

TEST(ValueCipher, RefusesEmptyAndNull) {
    Tembra::CValueCipher cipher("Key", 3, 1);
    BYTE in[1] = {1};
    BYTE out[1] = {};
    EXPECT_FALSE(cipher.Encrypt(in, out, 0));
    EXPECT_FALSE(cipher.Encrypt(nullptr, out, 1));
    EXPECT_FALSE(cipher.Encrypt(in, nullptr, 1));
    EXPECT_FALSE(cipher.Decrypt(in, out, 0));
    EXPECT_FALSE(cipher.Decrypt(nullptr, out, 1));
    EXPECT_FALSE(cipher.Decrypt(in, nullptr, 1));
}

} // namespace
