/*
 * Exercises the cipher wrappers with published vectors, text lengths around the block boundary,
 * refused arguments and size queries, and then the hex helpers. The encryption tests decrypt their
 * own output with the same key and IV and compare length and content. The wrappers return 0 for
 * success and 1 for refusal, so the output length is checked separately.
 */
#include "vyra_encrypt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Sizes the result at one byte per two digits. It relies on kxup_cvt_bin, which HexConversions
// checks on its own.
std::vector<unsigned char> FromHex(const char *hex)
{
    std::vector<unsigned char> v(std::strlen(hex) / 2);
    kxup_cvt_bin(hex, static_cast<uint32_t>(std::strlen(hex)), v.data(), static_cast<uint32_t>(v.size()));
    return v;
}

std::string ToHex(const unsigned char *d, size_t n)
{
    // Two digits per byte plus the terminator: 64 bytes need 129 characters. The returned string
    // ends at that terminator.
    std::vector<char> out(2 * n + 1);
    kxup_cvt_hex(d, static_cast<uint32_t>(n), out.data(), static_cast<uint32_t>(out.size()));
    return out.data();
}

// NIST SP 800-38A F.2.1 and F.2.5 (CBC, four blocks) through the wrappers: the cipher text of
// the four blocks is followed by the PKCS#7 block, which the vectors do not show.
TEST(Cipher, Sp80038aCbcVectors)
{
    struct Case {
        uint32_t id;
        const char *key;
        const char *cipher;
    } cases[] = {
        {VYRA_CRYPT_AES128_CBC, "2b7e151628aed2a6abf7158809cf4f3c",
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b273bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
        {VYRA_CRYPT_AES256_CBC, "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
    };
    auto iv = FromHex("000102030405060708090a0b0c0d0e0f");
    auto plain = FromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                         "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    for (const Case &c : cases) {
        auto key = FromHex(c.key);
        unsigned char out[128];
        uint32_t n = 0;
        // The 1s stand where other tests pass key and IV lengths 32 and 16, and the decryption
        // below passes 0. The vectors must match regardless, so these arguments do not set the
        // sizes used.
        ASSERT_EQ(VYRA_CPYPT_EncryptForBinary(c.id, key.data(), 1, iv.data(), 1, plain.data(), 64, out, &n), 0u);
        // The 64 bytes already fill four blocks, so padding adds a whole block of 16.
        ASSERT_EQ(n, 80u);
        EXPECT_EQ(ToHex(out, 64), c.cipher);
        unsigned char back[128];
        uint32_t m = 0;
        ASSERT_EQ(VYRA_CPYPT_DecryptForBinary(c.id, key.data(), 0, iv.data(), 0, out, n, back, &m), 0u);
        ASSERT_EQ(m, 64u);
        EXPECT_EQ(std::memcmp(back, plain.data(), 64), 0);
    }
}

TEST(Cipher, TextEncryptionCountsTheTerminator)
{
    unsigned char key[32] = {1};
    unsigned char iv[16] = {2};
    // The terminator is encrypted with the text. 14 characters make 15 bytes and pad to 16; 15
    // make 16 bytes, which forces a further padding block and gives 32.
    struct Case {
        size_t length;
        uint32_t cipherLength;
    } cases[] = {{0, 16}, {14, 16}, {15, 32}, {16, 32}, {17, 32}, {31, 48}};
    for (const Case &c : cases) {
        std::string text(c.length, 'p');
        unsigned char out[64];
        uint32_t n = 0;
        ASSERT_EQ(VYRA_CPYPT_Encrypt(0, key, 32, iv, 16, text.c_str(), static_cast<uint32_t>(c.length), out, &n), 0u);
        EXPECT_EQ(n, c.cipherLength) << c.length;
        char back[64];
        // Preset to 99 so that the empty text, whose length must come back as 0, shows that the
        // call wrote the value.
        uint32_t m = 99;
        ASSERT_EQ(VYRA_CPYPT_Decrypt(0, key, 32, iv, 16, out, n, back, &m), 0u);
        EXPECT_EQ(m, c.length);
        EXPECT_EQ(std::string(back), text);
    }
}

TEST(Cipher, RefusalsAndSizes)
{
    unsigned char key[32] = {};
    unsigned char iv[16] = {};
    unsigned char out[64];
    uint32_t n = 0;
    EXPECT_EQ(VYRA_CPYPT_EncryptForBinary(2, key, 32, iv, 16, key, 16, out, &n), 1u);
    EXPECT_EQ(VYRA_CPYPT_EncryptForBinary(0, key, 32, iv, 16, nullptr, 16, out, &n), 1u);
    EXPECT_EQ(VYRA_CPYPT_DecryptForBinary(0, key, 32, iv, 16, key, 16, nullptr, &n), 1u);
    // Cipher text that is not a whole padded message fails.
    EXPECT_EQ(VYRA_CPYPT_DecryptForBinary(0, key, 32, iv, 16, key, 15, out, &n), 1u);
    unsigned char bad[16] = {0x55};
    char text[32];
    EXPECT_EQ(VYRA_CPYPT_Decrypt(0, key, 32, iv, 16, bad, 16, text, &n), 1u);

    // The columns are id, key length, IV length and block size. 0x10001 gives the same sizes as 1,
    // so the upper bits do not count; the unsupported id 2 gives zeros.
    const uint32_t sizes[][4] = {{0, 32, 32, 16}, {1, 16, 16, 16}, {0x10001, 16, 16, 16}, {2, 0, 0, 0}};
    for (const auto &s : sizes) {
        EXPECT_EQ(VYRA_CRYPT_GetkeyLen(s[0]), s[1]);
        EXPECT_EQ(VYRA_CRYPT_GetivLen(s[0]), s[2]);
        EXPECT_EQ(VYRA_CRYPT_GetblockSize(s[0]), s[3]);
    }
    EXPECT_EQ(get_evp_cipher_by_id(7), nullptr);
}

TEST(Cipher, HexConversions)
{
    // The 0xAA fill makes an untouched byte visible: six digits write three bytes, and the fourth
    // must survive.
    unsigned char bytes[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    kxup_cvt_bin("00ff7A", 6, bytes, 4); // only as many bytes as the text holds
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(bytes[2], 0x7A);
    EXPECT_EQ(bytes[3], 0xAA);
    char text[5];
    kxup_cvt_hex(bytes, 2, text, sizeof(text));
    EXPECT_STREQ(text, "00ff");
    // Two bytes would need 5 characters with the terminator. Only the first pair fits in 4, and no
    // half pair is written.
    char small[4] = "zzz";
    kxup_cvt_hex(bytes, 2, small, sizeof(small)); // no room: stops, stays terminated
    EXPECT_STREQ(small, "00");
}

} // namespace
