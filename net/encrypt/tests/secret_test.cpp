/*
 * Tests password encryption through the record functions (the Ex pair) and the functions taking
 * separate buffers. The length argument works both ways: it gives the room in the cipher buffer
 * before encryption and the bytes used afterwards, so it must be set again before each call.
 */
#include "vyra_encrypt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string.h>
#include <string>

namespace {

TEST(Secret, EncryptDecryptRoundTripAtEdgeLengths)
{
    for (size_t len : {1u, 15u, 16u, 17u, 100u}) {
        std::string pw(len, 'k');
        pw[0] = 'S';
        unsigned char buf[160];
        VyraCryptSecret s {};
        s.cipher = buf;
        s.cipherLength = sizeof(buf);
        ASSERT_EQ(VYRA_CommonEncryptEx(pw.c_str(), static_cast<uint32_t>(len), &s, sizeof(buf)), 0u) << len;
        // The size corresponds to the text plus one byte, padded up to the next full block. Length
        // 15 gives 16 * (16 / 16 + 1) = 32, length 1 gives 16, and length 100 gives 112, which
        // fits the 160-byte buffer.
        EXPECT_EQ(s.cipherLength, 16 * ((len + 1) / 16 + 1));
        if (len >= 8) { // a shorter text may turn up in random cipher bytes by chance
            EXPECT_EQ(memmem(buf, s.cipherLength, pw.data(), len), nullptr) << "plain text in the record";
        }
        char out[160];
        uint32_t n = 0;
        ASSERT_EQ(VYRA_CommonDecryptEx(&s, out, &n), 0u);
        EXPECT_EQ(n, len);
        EXPECT_EQ(std::string(out, n), pw);
    }
}

TEST(Secret, EveryEncryptionTakesAFreshKeyAndIv)
{
    unsigned char b1[32];
    unsigned char b2[32];
    // Key and IV start as zeros in both records, so they would compare equal if encryption did not
    // fill them.
    VyraCryptSecret a {b1, sizeof(b1), {}, {}};
    VyraCryptSecret b {b2, sizeof(b2), {}, {}};
    ASSERT_EQ(VYRA_CommonEncryptEx("same", 4, &a, sizeof(b1)), 0u);
    ASSERT_EQ(VYRA_CommonEncryptEx("same", 4, &b, sizeof(b2)), 0u);
    EXPECT_NE(std::memcmp(a.key, b.key, 32), 0);
    EXPECT_NE(std::memcmp(a.iv, b.iv, 16), 0);
    // Four characters encrypt to one 16-byte block, so this compares the complete cipher text.
    EXPECT_NE(std::memcmp(b1, b2, 16), 0);
}

TEST(Secret, CapacityMustHoldThePaddedText)
{
    unsigned char key[32];
    unsigned char iv[16];
    unsigned char out[64];
    const char *text = "fifteen chars!!";
    ASSERT_EQ(std::strlen(text), 15u);
    // Fifteen characters need 32 bytes, so 31 is one too few; the refusal also sets n to 0.
    uint32_t n = 31;
    EXPECT_EQ(VYRA_CommonEncrypt(text, 15, key, 32, iv, 16, out, &n, 31), 1u);
    EXPECT_EQ(n, 0u);
    n = 64;
    EXPECT_EQ(VYRA_CommonEncrypt(text, 15, key, 32, iv, 16, out, &n, 32), 0u); // the smaller of the two counts
    EXPECT_EQ(n, 32u);
    n = 32;
    EXPECT_EQ(VYRA_CommonEncrypt(text, 15, key, 32, iv, 16, out, &n, 64), 0u);
    // Key or IV buffers shorter than the cipher reads are refused instead of read past.
    n = 64;
    EXPECT_EQ(VYRA_CommonEncrypt(text, 15, key, 16, iv, 16, out, &n, 64), 1u);
    n = 64;
    EXPECT_EQ(VYRA_CommonEncrypt(text, 15, key, 32, iv, 8, out, &n, 64), 1u);
    n = 0;
    EXPECT_EQ(VYRA_CommonEncrypt(text, 15, key, 32, iv, 16, out, &n, 64), 1u);
}

TEST(Secret, EmptyTextAndEmptyRecord)
{
    unsigned char key[32];
    unsigned char iv[16];
    // The non-zero first byte shows that encrypting an empty text clears it. No padding block is
    // produced: the length is 0, not 16.
    unsigned char out[16] = {0x7F};
    uint32_t n = 16;
    EXPECT_EQ(VYRA_CommonEncrypt("", 0, key, 32, iv, 16, out, &n, 16), 0u);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(out[0], 0);
    char text[4] = "xyz";
    uint32_t m = 9;
    EXPECT_EQ(VYRA_CommonDecrypt(out, 0, key, 32, iv, 16, text, &m), 0u);
    EXPECT_EQ(m, 0u);
    EXPECT_STREQ(text, "");
    VyraCryptSecret s {};
    EXPECT_EQ(VYRA_CommonEncryptEx("x", 1, &s, 32), 1u); // the record's buffer must exist
}

} // namespace
