// What the client computes itself: output sizes, the irreversible transformation, random
// bytes and the key-pair calls.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <string>
#include <vector>

#include "keym_test_util.h"
#include "vyra_om_keym_client.h"

namespace {

using keymtest::Logged;
using keymtest::StartLogCapture;

struct LenCase {
    uint32_t plainLen;
    uint32_t expectRet;
};

TEST(KeymOutputSizes, SecretSizeCoversPlainTextsUpTo22528)
{
    const LenCase cases[] = {{0, 0}, {1, 0}, {22528, 0}, {22529, 1}, {0xFFFFFFFFu, 1}};
    for (const LenCase &c : cases) {
        uint32_t out = 7;
        EXPECT_EQ(VyraOmKeymGetSecretDataLen(c.plainLen, &out), c.expectRet) << c.plainLen;
        EXPECT_EQ(out, c.expectRet == 0u ? 32768u : 7u) << c.plainLen;
    }
    StartLogCapture();
    EXPECT_EQ(VyraOmKeymGetSecretDataLen(10, nullptr), 1u);
    EXPECT_TRUE(Logged("[keymClient] get secret failed, keyId is null"));
}

TEST(KeymOutputSizes, IrreversibleSizeCoversPlainTextsUpTo128)
{
    const LenCase cases[] = {{1, 0}, {128, 0}, {129, 1}};
    for (const LenCase &c : cases) {
        uint32_t out = 7;
        EXPECT_EQ(VyraOmKeymGetIrrEncryptDataLen(nullptr, c.plainLen, &out), c.expectRet) << c.plainLen;
        EXPECT_EQ(out, c.expectRet == 0u ? 640u : 7u) << c.plainLen;
    }
    StartLogCapture();
    EXPECT_EQ(VyraOmKeymGetIrrEncryptDataLen("ignored", 10, nullptr), 1u);
    EXPECT_TRUE(Logged("[keymClient] get irr len failed, keyId is null"));
}

std::string Upper64(const unsigned char *b)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string s;
    for (int i = 0; i < 32; ++i) {
        s += kHex[b[i] >> 4];
        s += kHex[b[i] & 15];
    }
    return s;
}

TEST(KeymIrrEncrypt, MatchesThePublishedPbkdf2Sha256Vector)
{
    // "Password" / "NaCl", 80000 iterations: the published PBKDF2-HMAC-SHA-256 test vector
    // (its first 32 bytes).
    const std::string pwd = "Password";
    const std::string salt = "NaCl";
    KeymIrrParam p{0u, reinterpret_cast<const uint8_t *>(salt.data()), 4u, 80000u};
    char out[65];
    std::memset(out, 'x', sizeof(out));
    ASSERT_EQ(VyraOmKeymIrrEncrypt(reinterpret_cast<const uint8_t *>(pwd.data()), 8u, out, sizeof(out), &p), 0u);
    EXPECT_STREQ(out, "4DDCD8F60B98BE21830CEE5EF22701F9641A4418D04C0414AEFF08876B34AB56");
}

TEST(KeymIrrEncrypt, HighBytesComeOutAsTwoUpperCaseDigitsEach)
{
    // Passwords and salts of every byte value; the output must equal the raw derivation in
    // upper-case hexadecimal (no sign extension of bytes 0x80 and above).
    std::vector<uint8_t> plain(128);
    std::vector<uint8_t> salt(16);
    for (size_t i = 0; i < plain.size(); ++i) {
        plain[i] = static_cast<uint8_t>(0x80u + i);
    }
    for (size_t i = 0; i < salt.size(); ++i) {
        salt[i] = static_cast<uint8_t>(0xF0u + i);
    }
    unsigned char raw[32];
    ASSERT_EQ(PKCS5_PBKDF2_HMAC(reinterpret_cast<const char *>(plain.data()), 128, salt.data(), 16, 10000,
                                EVP_sha256(), 32, raw),
              1);
    KeymIrrParam p{0u, salt.data(), 16u, 10000u};
    char out[80];
    ASSERT_EQ(VyraOmKeymIrrEncrypt(plain.data(), 128u, out, sizeof(out), &p), 0u);
    EXPECT_EQ(std::string(out), Upper64(raw));
    EXPECT_EQ(std::strlen(out), 64u);
}

TEST(KeymIrrEncrypt, RefusesWeakOrIncompleteParameters)
{
    const uint8_t pwd[] = {'a', 'b'};
    const uint8_t salt[] = {1, 2, 3, 4};
    struct Case {
        const char *what;
        const uint8_t *plain;
        uint32_t outSize;
        KeymIrrParam param;
        bool nullParam;
        const char *log;
    } cases[] = {
        {"9999 iterations", pwd, 65, {0, salt, 4, 9999}, false, "[keymClient] irrEncrypt failed, iterNam = 9999"},
        {"no salt", pwd, 65, {0, nullptr, 4, 10000}, false, "[keymClient] irrEncrypt failed, salt is NULL"},
        {"other algorithm", pwd, 65, {1, salt, 4, 10000}, false, "[keymClient] irrEncrypt failed, algo = 1"},
        {"no plain text", nullptr, 65, {0, salt, 4, 10000}, false, "[keymClient] irrEncrypt failed, plainText is null"},
        {"no room", pwd, 0, {0, salt, 4, 10000}, false, "[keymClient] irrEncrypt failed, plainText is null"},
        {"no parameters", pwd, 65, {0, salt, 4, 10000}, true, "[keymClient] irrEncrypt failed, plainText is null"},
        {"64 bytes cannot hold the text", pwd, 64, {0, salt, 4, 10000}, false, "[keymClient] copy str failed"},
    };
    for (const Case &c : cases) {
        StartLogCapture();
        char out[80] = {0};
        EXPECT_EQ(VyraOmKeymIrrEncrypt(c.plain, 2u, out, c.outSize, c.nullParam ? nullptr : &c.param), 1u) << c.what;
        EXPECT_TRUE(Logged(c.log)) << c.what;
        EXPECT_EQ(std::strlen(out), 0u) << c.what;
    }
    KeymIrrParam ok{0, salt, 4, 10000};
    char out[65];
    EXPECT_EQ(VyraOmKeymIrrEncrypt(pwd, 2u, out, sizeof(out), &ok), 0u);
}

TEST(KeymRandom, HonoursLengthAndCapacityLimits)
{
    uint8_t data[256];
    struct Case {
        uint32_t len;
        uint8_t *data;
        uint32_t size;
        uint32_t expect;
    } cases[] = {
        {129, data, 256, 1}, {16, data, 8, 1}, {16, nullptr, 16, 1}, {16, data, 0, 1},
        {128, data, 128, 0}, {16, data, 16, 0},
    };
    for (const Case &c : cases) {
        StartLogCapture();
        KeymBuffer buf{c.data, c.size};
        EXPECT_EQ(VyraOmKeymGenRealRandom(c.len, &buf), c.expect) << c.len << "/" << c.size;
        EXPECT_EQ(Logged("[keymClient] param is invalid"), c.expect == 1u) << c.len << "/" << c.size;
    }
    EXPECT_EQ(VyraOmKeymGenRealRandom(4, nullptr), 1u);
}

TEST(KeymRandom, FillsExactlyTheAskedBytesWithFreshValues)
{
    uint8_t a[64];
    uint8_t b[64];
    std::memset(a, 0, sizeof(a));
    std::memset(b, 0, sizeof(b));
    KeymBuffer ba{a, sizeof(a)};
    KeymBuffer bb{b, sizeof(b)};
    ASSERT_EQ(VyraOmKeymGenRealRandom(32, &ba), 0u);
    ASSERT_EQ(VyraOmKeymGenRealRandom(32, &bb), 0u);
    EXPECT_NE(std::memcmp(a, b, 32), 0);
    for (int i = 32; i < 64; ++i) {
        EXPECT_EQ(a[i], 0u) << i;
    }
}

TEST(KeymKeyPair, PublicKeyIsTheTenLetterPlaceholder)
{
    char key[KEYM_PUBKEY_BUF_LEN];
    std::memset(key, 'Z', sizeof(key));
    uint32_t keyLen = 0;
    ASSERT_EQ(VyraOmKeymGetPubKey(7, key, &keyLen), 0u);
    EXPECT_EQ(keyLen, 10u);
    EXPECT_STREQ(key, KEYM_PUBKEY_PLACEHOLDER);
    for (uint32_t i = 0; i < keyLen; ++i) {
        EXPECT_TRUE(key[i] >= 'a' && key[i] <= 'z') << i;
    }
    StartLogCapture();
    keyLen = 99;
    EXPECT_EQ(VyraOmKeymGetPubKey(1, nullptr, &keyLen), 1u);
    EXPECT_EQ(VyraOmKeymGetPubKey(1, key, nullptr), 1u);
    EXPECT_EQ(keyLen, 99u);
    EXPECT_EQ(keymtest::LoggedCount("[keymClient] GetPubKey failed, input param is null"), 2u);
}

TEST(KeymKeyPair, CallsCheckTheirArgumentsAndNeverProduceOutput)
{
    std::vector<uint8_t> in(2049, 0x55);
    uint8_t out[16];
    std::memset(out, 0xEE, sizeof(out));
    uint32_t outLen = 99;
    struct Case {
        const char *what;
        uint32_t ret;
        const char *log;
    };
    StartLogCapture();
    const Case cases[] = {
        {"enc pub 1024", VyraOmKeymEncryptByPubKey(in.data(), 1024, out, &outLen), nullptr},
        {"enc pub 1025", VyraOmKeymEncryptByPubKey(in.data(), 1025, out, &outLen),
         "[keymClient] EncryptByPubKey failed, plen:1025 exceed max len"},
        {"enc pri 1025", VyraOmKeymEncryptByPriKey(in.data(), 1025, out, &outLen),
         "[keymClient] EncryptByPriKey failed, plen:1025 exceed max len"},
        {"dec pub 2049", VyraOmKeymDecryptByPubKey(1, in.data(), 2049, out, &outLen),
         "[keymClient] DecryptByPubKey failed, secLen:2049 exceed max len"},
        {"dec pri 2049", VyraOmKeymDecryptByPriKey(1, in.data(), 2049, out, &outLen),
         "[keymClient] DecryptByPriKey failed, secLen:2049 exceed max len"},
        {"dec pri 2048", VyraOmKeymDecryptByPriKey(1, in.data(), 2048, out, &outLen), nullptr},
        {"dec pub flag 0", VyraOmKeymDecryptByPubKey(0, in.data(), 16, out, &outLen),
         "[keymClient] DecryptByPubKey failed, input param is null"},
        {"enc pub len 0", VyraOmKeymEncryptByPubKey(in.data(), 0, out, &outLen),
         "[keymClient] EncryptByPubKey failed, input param is null"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.ret, 1u) << c.what;
        if (c.log != nullptr) {
            EXPECT_TRUE(Logged(c.log)) << c.what;
        }
    }
    EXPECT_EQ(outLen, 99u);
    for (uint8_t b : out) {
        EXPECT_EQ(b, 0xEEu);
    }
    char key[KEYM_PUBKEY_BUF_LEN];
    uint32_t keyLen = 0;
    EXPECT_EQ(VyraOmKeymGetPubKey(0, key, &keyLen), 1u);
    EXPECT_TRUE(Logged("[keymClient] GetPubKey failed, input param is null"));
    EXPECT_EQ(VyraOmKeymUpdate(), 0u);
}

}  // namespace
