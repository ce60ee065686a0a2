// Inverse transforms against the standard's equations: 4x4 and 8x8 residuals added to a
// prediction and clipped, the Intra 16x16 luma DC and the chroma DC transforms with their
// scaling for every qP; and the SIMD transforms against the portable ones.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "h264d_kernels.h"
#include "kernel_reference.h"

namespace {

// The standard's normalisation v[m][0] (position 0) of 8.5.9.
const int kV0[6] = {10, 11, 13, 14, 16, 18};

// Builds n coefficients from the caller's generator, so the values depend on the calls made
// before. Kind 0 covers -2048..2047, kind 1 the whole 16-bit range, kinds 2 and 3 hold one extreme
// throughout, and other kinds pick one of the two extremes per coefficient.
std::vector<int16_t> Coefficients(std::mt19937 &rng, int n, int kind)
{
    std::vector<int16_t> c(static_cast<size_t>(n));
    for (auto &v : c) {
        switch (kind) {
        case 0: v = static_cast<int16_t>(static_cast<int>(rng() % 4096) - 2048); break;
        case 1: v = static_cast<int16_t>(static_cast<int>(rng() % 65536) - 32768); break;
        case 2: v = 32767; break;
        case 3: v = -32768; break;
        default: v = (rng() & 1) ? 32767 : -32768; break;
        }
    }
    // The kind is tested first, so the extra draw is made for kind 0 alone. The first three
    // coefficients in storage order stay as they are, and each later one survives with a chance of
    // one in four.
    if (kind == 0 && rng() % 2 == 0) {  // sparse, as most real blocks are
        for (size_t i = 3; i < c.size(); ++i) {
            c[i] = (rng() % 4 == 0) ? c[i] : 0;
        }
    }
    return c;
}

// One row per kernel under test. n is the side of the block, so a kernel reads n * n coefficients;
// both sizes share one signature, which lets a single loop drive them.
struct Transform {
    const char *name;
    int n;
    PH264dIdctFunc fn;
};

const Transform kTransforms[] = {
    {"IdctResAddPred_c_ext", 4, IdctResAddPred_c_ext},
    {"IdctResAddPred_x86_ext", 4, IdctResAddPred_x86_ext},
    {"IdctResAddPred8x8_c_ext", 8, IdctResAddPred8x8_c_ext},
    {"IdctResAddPred8x8_x86_ext", 8, IdctResAddPred8x8_x86_ext},
};

TEST(Idct, ResidualIsAddedAndClippedAsTheStandard)
{
    // On a machine without AVX2 the test fails here instead of being skipped, before an x86 kernel
    // is called.
    ASSERT_TRUE(__builtin_cpu_supports("avx2"));
    std::mt19937 rng(21);
    // The block is placed at column 2, row 2 of a 24 by 12 picture. Even an 8x8 block ends at row
    // 9 and column 9, which leaves a margin on all four sides where stray writes show up.
    constexpr int kPitch = 24;
    for (const Transform &t : kTransforms) {
        for (int round = 0; round < 2000; ++round) {
            // The first 1500 rounds use ordinary coefficients. After that 1 + round % 4 cycles
            // through the harsher kinds: round 1500 gives kind 1 and round 1503 gives kind 4.
            const int kind = round < 1500 ? 0 : 1 + round % 4;
            const std::vector<int16_t> coef = Coefficients(rng, t.n * t.n, kind);
            std::vector<uint8_t> pic(kPitch * 12);
            for (auto &v : pic) {
                // In one round out of three the prediction holds just 0 and 255, so that small
                // residuals already push the sum past a limit and exercise the clipping.
                v = static_cast<uint8_t>(round % 3 == 0 ? (rng() & 1) * 255 : rng());
            }
            // The kernel adds into the picture in place, so the prediction has to be saved before
            // the call to compute the expected sum.
            const std::vector<uint8_t> before = pic;
            const std::vector<int16_t> kept = coef;
            std::vector<int> d(coef.begin(), coef.end());
            std::vector<int> r(static_cast<size_t>(t.n * t.n));
            if (t.n == 4) {
                h264dref::Residual4x4(d.data(), r.data());
            } else {
                h264dref::Residual8x8(d.data(), r.data());
            }
            t.fn(&pic[2 * kPitch + 2], coef.data(), kPitch);
            // The coefficient buffer is input only: a kernel that clears or reuses it as scratch
            // space fails here.
            EXPECT_EQ(coef, kept) << t.name << " changed its coefficients";
            for (int y = 0; y < 12; ++y) {
                for (int x = 0; x < kPitch; ++x) {
                    const size_t i = static_cast<size_t>(y * kPitch + x);
                    int expect = before[i];
                    // Inside the block the expected value is prediction plus residual, clipped.
                    // Outside it stays the saved sample, so a write beyond the block is caught
                    // too.
                    if (y >= 2 && y < 2 + t.n && x >= 2 && x < 2 + t.n) {
                        const int v = before[i] + r[static_cast<size_t>((y - 2) * t.n + x - 2)];
                        expect = v < 0 ? 0 : (v > 255 ? 255 : v);
                    }
                    ASSERT_EQ(pic[i], expect) << t.name << " round " << round << " at " << x << "," << y;
                }
            }
        }
    }
}

// A lone DC coefficient gives (dc + 32) >> 6 everywhere, whatever the butterflies.
TEST(Idct, LoneDcAddsItsRoundedValueEverywhere)
{
    for (const Transform &t : kTransforms) {
        // The values sit on both sides of the rounding steps: -33 gives -1 and -32 gives 0, 31
        // gives 0 and 32 gives 1, 95 gives 1 and 96 gives 2. The two 16-bit extremes give -512 and
        // 511 or more, which clip to 0 and 255.
        for (int dc : {-32768, -100, -33, -32, 31, 32, 95, 96, 32767}) {
            std::vector<int16_t> coef(static_cast<size_t>(t.n * t.n), 0);
            coef[0] = static_cast<int16_t>(dc);
            std::vector<uint8_t> pic(static_cast<size_t>(8 * t.n), 128);
            t.fn(pic.data(), coef.data(), t.n);
            const int v = 128 + ((dc + 32) >> 6);
            const int expect = v < 0 ? 0 : (v > 255 ? 255 : v);
            for (int i = 0; i < t.n * t.n; ++i) {
                ASSERT_EQ(pic[static_cast<size_t>(i)], expect) << t.name << " dc " << dc;
            }
        }
    }
}

// Decoding-order index of the 4x4 block at column x, row y of a macroblock (6.4.3).
int BlockIndex(int x, int y)
{
    // For example x = 2, y = 0 gives 4, and x = 3, y = 1 gives 4 + 2 + 1 = 7.
    return 8 * (y / 2) + 4 * (x / 2) + 2 * (y % 2) + (x % 2);
}

TEST(LumaDc, HadamardAndScalingForEveryQp)
{
    std::mt19937 rng(22);
    for (int qP = 0; qP <= 51; ++qP) {
        for (int round = 0; round < 200; ++round) {
            // Flat weights first, then scaling-list weights.
            const int weight = round < 100 ? 16 : 1 + static_cast<int>(rng() % 255);
            const int levelScale = weight * kV0[qP % 6];
            // The kernel gets weight, norm and qP folded into one factor. It is 4 * 2^(qP / 6)
            // times levelScale, so the reference result equals the transformed value times level /
            // 256, rounded.
            const int32_t level = levelScale << (qP / 6 + 2);
            // Inputs whose results fit the 16-bit coefficient buffer, as a conforming stream's do.
            const long long limit = (32767LL * 64) / (16LL * levelScale * (1LL << (qP / 6)));
            std::vector<int16_t> buf(256);
            for (auto &v : buf) {
                v = static_cast<int16_t>(rng());
            }
            int c[16];
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 4; ++x) {
                    c[4 * y + x] = static_cast<int>(static_cast<long long>(rng() % (2 * limit + 1)) - limit);
                    // This checkerboard of signs matches the last row and last column pattern of
                    // the Hadamard matrix, so output (3, 3) becomes -16 * limit before scaling and
                    // the other fifteen are 0.
                    if (round % 10 == 0) {  // all the energy in one output
                        c[4 * y + x] = static_cast<int>((x + y) % 2 ? limit : -limit);
                    }
                    // The DC of a 4x4 block is the first of its 16 values, and the blocks lie in
                    // decoding order, while c is in raster order.
                    buf[static_cast<size_t>(16 * BlockIndex(x, y))] = static_cast<int16_t>(c[4 * y + x]);
                }
            }
            int dcY[16];
            h264dref::LumaDc(c, qP, levelScale, dcY);
            const std::vector<int16_t> before = buf;
            WelsLumaDcDequantIdct_ext(buf.data(), level);
            for (int i = 0; i < 256; ++i) {
                const int blk = i / 16;
                if (i % 16 != 0) {
                    ASSERT_EQ(buf[static_cast<size_t>(i)], before[static_cast<size_t>(i)]) << "AC value " << i;
                    continue;
                }
                // BlockIndex is inverted by search. Block 4 is found at x = 2, y = 0, so its DC is
                // compared with dcY[2].
                int x = 0, y = 0;
                for (int yy = 0; yy < 4; ++yy) {
                    for (int xx = 0; xx < 4; ++xx) {
                        if (BlockIndex(xx, yy) == blk) {
                            x = xx;
                            y = yy;
                        }
                    }
                }
                ASSERT_EQ(buf[static_cast<size_t>(i)], dcY[4 * y + x]) << "qP " << qP << " block " << blk;
            }
        }
    }
}

TEST(ChromaDc, TransformAndScalingForEveryQp)
{
    std::mt19937 rng(23);
    for (int qP = 0; qP <= 51; ++qP) {
        for (int round = 0; round < 200; ++round) {
            const int weight = round < 100 ? 16 : 1 + static_cast<int>(rng() % 255);
            const int levelScale = weight * kV0[qP % 6];
            const int32_t level = levelScale << (qP / 6 + 2);
            // Here an output sums four inputs and is shifted by 5. At qP 0 with weight 16 the
            // limit is 1638, and 4 * 1638 * 160 / 32 = 32760 still fits 16 bits.
            const long long limit = (32767LL * 32) / (4LL * levelScale * (1LL << (qP / 6)));
            std::vector<int16_t> buf(64);
            for (auto &v : buf) {
                v = static_cast<int16_t>(rng());
            }
            int c[4];
            for (int k = 0; k < 4; ++k) {
                c[k] = static_cast<int>(static_cast<long long>(rng() % (2 * limit + 1)) - limit);
                buf[static_cast<size_t>(16 * k)] = static_cast<int16_t>(c[k]);
            }
            int dcC[4];
            h264dref::ChromaDc(c, qP, levelScale, dcC);
            const std::vector<int16_t> before = buf;
            WelsChromaDcIdct_ext(buf.data(), level);
            for (int i = 0; i < 64; ++i) {
                // One value in 16 is a DC to be replaced; the others must come back unchanged.
                const int expect = i % 16 == 0 ? dcC[i / 16] : before[static_cast<size_t>(i)];
                ASSERT_EQ(buf[static_cast<size_t>(i)], expect) << "qP " << qP << " value " << i;
            }
        }
    }
}

} // namespace
