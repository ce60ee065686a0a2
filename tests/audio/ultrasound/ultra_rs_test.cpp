// The ultrasonic code's Reed-Solomon coder against libfec, an independent coder of the same code.
#include "ultra_rs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <cstdio>
#include <random>
#include <vector>

extern "C" {
#include <fec.h>
}

namespace {

constexpr int kN = ULTRA_RS_CODEWORD_LEN;
constexpr int kK = ULTRA_RS_MSG_LEN;

struct LibFec {
    void *rs = init_rs_char(8, 0x11d, 0, 1, 4, 255 - kN);
    ~LibFec() { free_rs_char(rs); }
};

bool IsCodeword(const uint8_t *w)
{
    for (int i = 0; i < ULTRA_RS_NSYM; ++i) {
        if (RsPolyEval(w, kN, RsGfExp(i)) != 0) {
            return false;
        }
    }
    return true;
}

class RsTest : public ::testing::Test {
protected:
    void SetUp() override { RsInitGenerator(&ctx, ULTRA_RS_NSYM); }
    RsCoderCtx ctx;
    LibFec fec;
    std::mt19937 rng{181};
    void RandomMessage(uint8_t *m) {
        for (int i = 0; i < kK; ++i) {
            m[i] = static_cast<uint8_t>(rng());
        }
    }
};

TEST_F(RsTest, GeneratorAndKnownCheckBytes)
{
    const uint8_t g[5] = {1, 0x0F, 0x36, 0x78, 0x40};
    EXPECT_EQ(0, std::memcmp(ctx.generator, g, 5));
    uint8_t msg[kK], cw[kN];
    std::memset(msg, 48, kK);
    EXPECT_EQ(0, RsEncodeBlock(&ctx, msg, cw));
    const uint8_t check[4] = {198, 42, 213, 9};
    EXPECT_EQ(0, std::memcmp(cw + kK, check, 4));
    EXPECT_EQ(0, std::memcmp(cw, msg, kK));
}

TEST_F(RsTest, FieldTablesFollowThePolynomial)
{
    EXPECT_EQ(29, RsGfExp(8));
    EXPECT_EQ(58, RsGfExp(9));
    for (int a = 1; a < 256; ++a) {
        EXPECT_EQ(1, RsGfMul(static_cast<uint8_t>(a), RsGfInv(static_cast<uint8_t>(a))));
        EXPECT_EQ(RsGfMulExp(static_cast<uint8_t>(a), 3), RsGfMul(static_cast<uint8_t>(a), 8));
        EXPECT_EQ(a, RsGfDivExp(RsGfMulExp(static_cast<uint8_t>(a), 77), 77));
    }
}

TEST_F(RsTest, CheckBytesEqualLibfec)
{
    for (int n = 0; n < 10000; ++n) {
        uint8_t msg[kK], cw[kN], parity[4];
        RandomMessage(msg);
        RsEncodeBlock(&ctx, msg, cw);
        encode_rs_char(fec.rs, msg, parity);
        ASSERT_EQ(0, std::memcmp(cw + kK, parity, 4)) << "message " << n;
    }
}

TEST_F(RsTest, IntactWordsUntouched)
{
    for (int n = 0; n < 200; ++n) {
        uint8_t msg[kK], cw[kN], copy[kN];
        RandomMessage(msg);
        RsEncodeBlock(&ctx, msg, cw);
        std::memcpy(copy, cw, kN);
        EXPECT_EQ(0, RsDecodeBlock(&ctx, cw));
        EXPECT_EQ(0, std::memcmp(cw, copy, kN));
    }
}

TEST_F(RsTest, EverySingleAndDoubleErrorPatternCorrected)
{
    for (int p = 0; p < kN; ++p) {
        for (int q = p; q < kN; ++q) {
            uint8_t msg[kK], cw[kN], bad[kN];
            RandomMessage(msg);
            RsEncodeBlock(&ctx, msg, cw);
            std::memcpy(bad, cw, kN);
            bad[p] ^= static_cast<uint8_t>(1 + rng() % 255);
            const int errors = p == q ? 1 : 2;
            if (p != q) {
                bad[q] ^= static_cast<uint8_t>(1 + rng() % 255);
            }
            ASSERT_EQ(errors, RsDecodeBlock(&ctx, bad)) << p << "," << q;
            ASSERT_EQ(0, std::memcmp(bad, cw, kN)) << p << "," << q;
        }
    }
}

// Three wrong bytes are beyond the code: either refused with the word unchanged, or a codeword
// libfec finds too. Never a word that is not a codeword.
TEST_F(RsTest, ThreeErrorsRefusedOrAgreeWithLibfec)
{
    int refused = 0, miscorrected = 0;
    for (int n = 0; n < 20000; ++n) {
        uint8_t msg[kK], cw[kN], bad[kN];
        RandomMessage(msg);
        RsEncodeBlock(&ctx, msg, cw);
        std::memcpy(bad, cw, kN);
        int pos[3];
        pos[0] = static_cast<int>(rng() % kN);
        do { pos[1] = static_cast<int>(rng() % kN); } while (pos[1] == pos[0]);
        do { pos[2] = static_cast<int>(rng() % kN); } while (pos[2] == pos[0] || pos[2] == pos[1]);
        for (int p : pos) {
            bad[p] ^= static_cast<uint8_t>(1 + rng() % 255);
        }
        uint8_t ours[kN], theirs[kN];
        std::memcpy(ours, bad, kN);
        std::memcpy(theirs, bad, kN);
        const int r = RsDecodeBlock(&ctx, ours);
        const int f = decode_rs_char(fec.rs, theirs, nullptr, 0);
        if (r < 0) {
            ++refused;
            ASSERT_EQ(0, std::memcmp(ours, bad, kN));
        } else {
            ++miscorrected;
            ASSERT_TRUE(r == 1 || r == 2);
            ASSERT_TRUE(IsCodeword(ours));
            ASSERT_EQ(r, f);
            ASSERT_EQ(0, std::memcmp(ours, theirs, kN));
        }
    }
    std::printf("three-error words: %d refused, %d miscorrected\n", refused, miscorrected);
    EXPECT_GT(refused, 0);
}

// Four wrong bytes can look like a degree-2 locator with all roots present; a decoder that took a
// locator of any degree would also accept degree 3 and 4 locators. Ours never reports more than 2.
TEST_F(RsTest, NeverMoreThanTwoCorrections)
{
    for (int n = 0; n < 20000; ++n) {
        uint8_t w[kN];
        for (auto &b : w) {
            b = static_cast<uint8_t>(rng());
        }
        uint8_t copy[kN];
        std::memcpy(copy, w, kN);
        const int r = RsDecodeBlock(&ctx, w);
        ASSERT_LE(r, 2);
        if (r < 0) {
            ASSERT_EQ(0, std::memcmp(w, copy, kN));
        } else {
            ASSERT_TRUE(IsCodeword(w));
        }
    }
}

} // namespace
namespace {
// A word of the zero message whose four check bytes give the syndromes S.
bool WordWithSyndromes(const uint8_t *S, uint8_t *w, int n)
{
    // Unknowns c_j at byte 13 + j (power 3 - j): S_k = sum_j c_j alpha^(k (3 - j)).
    uint8_t m[4][5];
    for (int k = 0; k < 4; ++k) {
        for (int j = 0; j < 4; ++j) m[k][j] = RsGfExp(k * (3 - j));
        m[k][4] = S[k];
    }
    for (int c = 0; c < 4; ++c) {
        int piv = c;
        while (piv < 4 && m[piv][c] == 0) ++piv;
        if (piv == 4) return false;
        for (int j = 0; j < 5; ++j) std::swap(m[c][j], m[piv][j]);
        const uint8_t inv = RsGfInv(m[c][c]);
        for (int j = 0; j < 5; ++j) m[c][j] = RsGfMul(m[c][j], inv);
        for (int r = 0; r < 4; ++r) {
            if (r != c && m[r][c] != 0) {
                const uint8_t f = m[r][c];
                for (int j = 0; j < 5; ++j) m[r][j] ^= RsGfMul(f, m[c][j]);
            }
        }
    }
    std::memset(w, 0, n);
    for (int j = 0; j < 4; ++j) w[n - 4 + j] = m[j][4];
    return true;
}
// Syndromes S0, S1 = S0 r, S2 = S0 r^2 and any other S3 drive the locator to degree 3. In a
// full-length word (255 bytes) such a locator often has all its roots, and taking it would
// "correct" three bytes into a wrong codeword. Four check bytes locate at most two errors.
TEST_F(RsTest, LocatorAboveHalfTheCheckBytesRefused)
{
    int tried = 0;
    for (int n = 0; n < 5000; ++n) {
        uint8_t S[4];
        S[0] = static_cast<uint8_t>(1 + rng() % 255);
        const uint8_t r = static_cast<uint8_t>(1 + rng() % 255);
        S[1] = RsGfMul(S[0], r);
        S[2] = RsGfMul(S[1], r);
        do {
            S[3] = static_cast<uint8_t>(rng());
        } while (S[3] == RsGfMul(S[2], r));
        uint8_t w[255], copy[255];
        ASSERT_TRUE(WordWithSyndromes(S, w, 255));
        std::memcpy(copy, w, sizeof(w));
        ASSERT_EQ(-1, RsDecode(&ctx, 251, w, ULTRA_RS_NSYM)) << "trial " << n;
        ASSERT_EQ(0, std::memcmp(w, copy, sizeof(w)));
        ++tried;
    }
    EXPECT_EQ(5000, tried);
}

} // namespace
