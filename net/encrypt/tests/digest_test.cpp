/*
 * Checks the one-shot SHA-256 call, the context calls and the size and lookup helpers. The context
 * runs from init through updates to final, which hands back the digest and releases the context;
 * reset and free are the other ways to abandon hashed data. These calls return 1 for success and 0
 * for failure, the reverse of the cipher wrappers.
 */
#include "vyra_encrypt.h"
#include "vyra_test_hex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {
using vyra::test::HexOf;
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
        // Goes in as the room in the output buffer and comes back as the number of bytes written.
        uint32_t len = sizeof(out);
        ASSERT_EQ(VYRA_CRYPT_digest(0, reinterpret_cast<const unsigned char *>(c.text),
                                    static_cast<uint32_t>(std::strlen(c.text)), out, &len, nullptr),
                  1);
        EXPECT_EQ(len, 32u);
        EXPECT_EQ(HexOf(out, len), c.hex) << c.text;
    }
}

TEST(Digest, OnlyTheLowSixteenBitsOfTheIdCount)
{
    const unsigned char data[] = "abc";
    unsigned char out[32] = {};
    uint32_t len = sizeof(out);
    // Id 1 is refused, and so is 0x10001, whose low half is also 1. 0x10000 has a low half of 0
    // and selects SHA-256. The same len is passed on each time, so a refused call must not lower
    // it below 32.
    EXPECT_EQ(VYRA_CRYPT_digest(1, data, 3, out, &len, nullptr), 0);
    EXPECT_EQ(VYRA_CRYPT_digest(0x10001u, data, 3, out, &len, nullptr), 0);
    ASSERT_EQ(VYRA_CRYPT_digest(0x10000u, data, 3, out, &len, nullptr), 1);
    EXPECT_EQ(HexOf(out, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Digest, RefusesShortOutputAndNulls)
{
    const unsigned char data[] = "abc";
    unsigned char out[32];
    // One byte less than the digest needs, so the call must refuse instead of truncating.
    uint32_t shortLen = 31;
    EXPECT_EQ(VYRA_CRYPT_digest(0, data, 3, out, &shortLen, nullptr), 0);
    uint32_t len = 32;
    EXPECT_EQ(VYRA_CRYPT_digest(0, data, 3, nullptr, &len, nullptr), 0);
    EXPECT_EQ(VYRA_CRYPT_digest(0, nullptr, 3, out, &len, nullptr), 0);
    EXPECT_EQ(VYRA_CRYPT_digest(0, data, 3, out, nullptr, nullptr), 0);
}

TEST(Digest, ContextInPiecesEqualsOneShot)
{
    const std::string text = "The quick brown fox jumps over the lazy dog";
    unsigned char one[32];
    uint32_t oneLen = sizeof(one);
    ASSERT_EQ(VYRA_CRYPT_digest(0, reinterpret_cast<const unsigned char *>(text.data()),
                                static_cast<uint32_t>(text.size()), one, &oneLen, nullptr),
              1);
    void *ctx = nullptr;
    ASSERT_EQ(VYRA_CRYPT_digestInit(&ctx, 0x10000u), 1);
    ASSERT_NE(ctx, nullptr);
    // The text has 43 bytes: six pieces of 7 and a last piece of 1, which is why the length is
    // clamped.
    for (size_t i = 0; i < text.size(); i += 7) {
        size_t n = std::min<size_t>(7, text.size() - i);
        ASSERT_EQ(VYRA_CRYPT_digestUpdate(ctx, text.data() + i, static_cast<uint32_t>(n)), 1);
    }
    unsigned char pieces[32];
    // Final accepts a length of 0 here and sets it to 32, so unlike the one-shot call it does not
    // read the value as available room.
    uint32_t len = 0;
    ASSERT_EQ(VYRA_CRYPT_digestFinal(&ctx, pieces, &len), 1);
    EXPECT_EQ(ctx, nullptr);
    EXPECT_EQ(len, 32u);
    EXPECT_EQ(HexOf(pieces, 32), HexOf(one, 32));
    EXPECT_EQ(HexOf(one, 32), "d7a8fbb307d7809469ca9abcb0082e4f8d5651e46d3cdb762d02d0bf37c9e592");
}

TEST(Digest, ContextRulesAndSizes)
{
    // The junk pointer shows that a failed init stores null itself. The final after it then runs
    // on a null context and must return 0.
    void *ctx = reinterpret_cast<void *>(0x1);
    EXPECT_EQ(VYRA_CRYPT_digestInit(&ctx, 1), 0);
    EXPECT_EQ(ctx, nullptr);
    EXPECT_EQ(VYRA_CRYPT_digestFinal(&ctx, nullptr, nullptr), 0);
    // A failing final still frees the context.
    ASSERT_EQ(VYRA_CRYPT_digestInit(&ctx, 0), 1);
    EXPECT_EQ(VYRA_CRYPT_digestFinal(&ctx, nullptr, nullptr), 0);
    EXPECT_EQ(ctx, nullptr);
    // A reset starts over.
    ASSERT_EQ(VYRA_CRYPT_digestInit(&ctx, 0), 1);
    // These bytes must leave no trace: after the reset, the digest has to equal that of "abc"
    // alone.
    ASSERT_EQ(VYRA_CRYPT_digestUpdate(ctx, "junk", 4), 1);
    ASSERT_EQ(VYRA_CRYPT_digestReset(ctx), 1);
    ASSERT_EQ(VYRA_CRYPT_digestUpdate(ctx, "abc", 3), 1);
    unsigned char out[32];
    uint32_t len = 0;
    ASSERT_EQ(VYRA_CRYPT_digestFinal(&ctx, out, &len), 1);
    EXPECT_EQ(HexOf(out, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Covers dropping a context without a final; the free takes the pointer's address and must
    // null it.
    ASSERT_EQ(VYRA_CRYPT_digestInit(&ctx, 0), 1);
    VYRA_CRYPT_digestFree(&ctx);
    EXPECT_EQ(ctx, nullptr);

    EXPECT_EQ(VYRA_CRYPT_MD_size(0), 32);
    EXPECT_EQ(VYRA_CRYPT_MD_size(0x10000), 32);
    // An unknown id gives -1 as a size, while the lookup below reports it as null.
    EXPECT_EQ(VYRA_CRYPT_MD_size(2), -1);
    EXPECT_NE(get_evp_md_by_id(0), nullptr);
    EXPECT_EQ(get_evp_md_by_id(3), nullptr);
}
