#include "vyra_encrypt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {
std::string Hex(const unsigned char *d, size_t n)
{
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof(b), "%02x", d[i]);
        s += b;
    }
    return s;
}
} // namespace

TEST(Digest, KnownSha256Vectors)
{
    struct {
        const char *text;
        const char *hex;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"A:1B:2", "38723abae8a632968af2057ac0740ee79bfeee555878e9174220a38eafe13c59"},
    };
    for (const auto &c : cases) {
        unsigned char out[32] = {};
        uint32_t len = sizeof(out);
        ASSERT_EQ(VYRA_CRYPT_digest(0, reinterpret_cast<const unsigned char *>(c.text),
                                    static_cast<uint32_t>(std::strlen(c.text)), out, &len),
                  1);
        EXPECT_EQ(len, 32u);
        EXPECT_EQ(Hex(out, len), c.hex) << c.text;
    }
}

TEST(Digest, OnlyTheLowSixteenBitsOfTheIdCount)
{
    const unsigned char data[] = "abc";
    unsigned char out[32] = {};
    uint32_t len = sizeof(out);
    EXPECT_EQ(VYRA_CRYPT_digest(1, data, 3, out, &len), 0);
    EXPECT_EQ(VYRA_CRYPT_digest(0x10001u, data, 3, out, &len), 0);
    ASSERT_EQ(VYRA_CRYPT_digest(0x10000u, data, 3, out, &len), 1);
    EXPECT_EQ(Hex(out, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Digest, RefusesShortOutputAndNulls)
{
    const unsigned char data[] = "abc";
    unsigned char out[32];
    uint32_t shortLen = 31;
    EXPECT_EQ(VYRA_CRYPT_digest(0, data, 3, out, &shortLen), 0);
    uint32_t len = 32;
    EXPECT_EQ(VYRA_CRYPT_digest(0, data, 3, nullptr, &len), 0);
    EXPECT_EQ(VYRA_CRYPT_digest(0, nullptr, 3, out, &len), 0);
    EXPECT_EQ(VYRA_CRYPT_digest(0, data, 3, out, nullptr), 0);
}
