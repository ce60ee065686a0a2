// The decoder's own kernels: the 4x4 DC predictor by availability, the block copy and fill of
// whole 8-byte units against the bounded copy and fill, and the 16-bit 4x4 transform against
// the portable one over random blocks of every magnitude.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "boundsafe.h"
#include "kernels/h264d_arch.h"

namespace {

TEST(DecoderKernels, Intra4x4DcByAvailability)
{
    std::mt19937 rng(5);
    constexpr int kPitch = 16;
    for (int round = 0; round < 200; ++round) {
        for (int avail = 0; avail < 4; ++avail) {
            std::vector<uint8_t> pic(kPitch * 8);
            for (auto &v : pic) {
                v = static_cast<uint8_t>(round < 2 ? 255 * round : rng());
            }
            uint8_t *blk = &pic[2 * kPitch + 4];
            int top = 0, left = 0;
            for (int k = 0; k < 4; ++k) {
                top += blk[k - kPitch];
                left += blk[k * kPitch - 1];
            }
            const int expect = avail == 3 ? (top + left + 4) >> 3
                                          : (avail == 1 ? (left + 2) >> 2 : (avail == 2 ? (top + 2) >> 2 : 128));
            const std::vector<uint8_t> before = pic;
            qvdec_intra_4x4_pred_dc(blk, kPitch, avail);
            for (int i = 0; i < kPitch * 8; ++i) {
                const int x = i % kPitch - 4, y = i / kPitch - 2;
                const bool inside = x >= 0 && x < 4 && y >= 0 && y < 4;
                ASSERT_EQ(pic[static_cast<size_t>(i)], inside ? expect : before[static_cast<size_t>(i)])
                    << "avail " << avail << " at " << x << "," << y;
            }
        }
    }
}

// Whole 8-byte units: a count below 8 does nothing, a remainder is left as it was, the result is
// 0; on multiples of 8 they equal the bounded copy and fill.
TEST(DecoderKernels, BlockCopyAndFillOnWholeEightByteUnits)
{
    std::vector<uint8_t> src(64);
    for (size_t i = 0; i < src.size(); ++i) {
        src[i] = static_cast<uint8_t>(i + 1);
    }
    for (size_t count = 0; count <= 40; ++count) {
        const size_t whole = count / 8 * 8;
        std::vector<uint8_t> dst(64, 0xEE);
        EXPECT_EQ(H264D_memcpy_mul_8_ssse3(dst.data(), dst.size(), src.data(), count), 0);
        for (size_t i = 0; i < dst.size(); ++i) {
            ASSERT_EQ(dst[i], i < whole ? src[i] : 0xEE) << "copy of " << count << " at " << i;
        }
        std::vector<uint8_t> fill(64, 0xEE);
        EXPECT_EQ(H264D_memset_mul_8_ssse3(fill.data(), fill.size(), 0x11, count), 0);
        for (size_t i = 0; i < fill.size(); ++i) {
            ASSERT_EQ(fill[i], i < whole ? 0x11 : 0xEE) << "fill of " << count << " at " << i;
        }
        if (count % 8 == 0) {
            std::vector<uint8_t> bounded(64, 0xEE);
            ASSERT_EQ(memcpy_s(bounded.data(), bounded.size(), src.data(), count), 0);
            EXPECT_EQ(bounded, dst);
            std::vector<uint8_t> boundedFill(64, 0xEE);
            ASSERT_EQ(memset_s(boundedFill.data(), boundedFill.size(), 0x11, count), 0);
            EXPECT_EQ(boundedFill, fill);
        }
    }
}

// Random blocks whose coefficients reach a given magnitude (the 16-bit lanes' limit and one
// beyond it among them, a lone DC, the 16-bit extremes), over random predictions: the samples
// equal the portable kernel's, and the neighbours of the block stay as they were.
TEST(DecoderKernels, NarrowTransformEqualsThePortableOne)
{
    if (!(QV264D_CpuDetect() & QV264D_CPU_AVX2)) {
        GTEST_SKIP() << "the wide fallback needs AVX2";
    }
    std::mt19937 rng(11);
    constexpr int kPitch = 24;
    struct Case {
        int magnitude;
        int nonZero;  // coefficients set, from the DC on in raster order; 16 for all
        bool narrow;  // every coefficient within the 16-bit lanes' limit
    };
    const Case cases[] = {
        {1, 1, true},       {40, 1, true},     {2048, 1, true},    {2049, 1, false},  {5, 3, true},
        {300, 16, true},    {2048, 16, true},  {2049, 16, false},  {4096, 16, false}, {32767, 16, false},
    };
    for (const Case &c : cases) {
        for (int round = 0; round < 2000; ++round) {
            int16_t coef[16] = {};
            for (int i = 0; i < c.nonZero; ++i) {
                const int v = static_cast<int>(rng() % static_cast<uint32_t>(2 * c.magnitude + 1)) - c.magnitude;
                coef[i] = static_cast<int16_t>(v);
            }
            if (round < 4) {
                // The corners of the range: all at the limit, with each sign.
                for (int i = 0; i < c.nonZero; ++i) {
                    coef[i] = static_cast<int16_t>((round & 1 ? -1 : 1) * (i % 2 == (round >> 1) ? c.magnitude : -c.magnitude));
                }
            }
            bool narrow = true;
            for (int16_t v : coef) {
                narrow = narrow && v >= -2048 && v <= 2048;
            }
            if (c.narrow) {
                ASSERT_TRUE(narrow);
            }
            EXPECT_EQ(IdctFitsNarrowLanes(coef), narrow);
            std::vector<uint8_t> a(kPitch * 8);
            for (auto &v : a) {
                v = static_cast<uint8_t>(round == 0 ? 0 : (round == 1 ? 255 : rng()));
            }
            std::vector<uint8_t> b = a;
            IdctResAddPred_c_ext(&a[2 * kPitch + 4], coef, kPitch);
            IdctResAdd4x4_sse2(&b[2 * kPitch + 4], coef, kPitch);
            ASSERT_EQ(a, b) << "magnitude " << c.magnitude << " with " << c.nonZero << " coefficients, round " << round;
        }
    }
}

// The two-block form against the portable kernel run on each block: both blocks narrow, one
// or both beyond the 16-bit lanes' limit (the 4x4 kernel then), on prediction at the sample
// range's ends and random, next to samples either side that must stay as they were.
TEST(DecoderKernels, IdctPairEqualsThePortableKernelOnEachBlock)
{
    if (!(QV264D_CpuDetect() & QV264D_CPU_AVX2)) {
        GTEST_SKIP() << "a block beyond the lanes' limit needs the AVX2 kernel";
    }
    std::mt19937 rng(23);
    constexpr int kPitch = 24;
    struct Case {
        int left, right;  // coefficient magnitude of each block
        int nonZero;      // coefficients set in each block, from the DC on in raster order
    };
    const Case cases[] = {
        {1, 1, 1},       {40, 300, 16},    {2048, 2048, 16}, {2048, 5, 3},     {2049, 40, 16},
        {40, 2049, 16},  {4096, 4096, 16}, {32767, 1, 16},   {0, 2048, 16},    {600, 0, 16},
    };
    for (const Case &c : cases) {
        for (int round = 0; round < 2000; ++round) {
            int16_t coef[32] = {};
            for (int half = 0; half < 2; ++half) {
                const int magnitude = half == 0 ? c.left : c.right;
                for (int i = 0; i < c.nonZero; ++i) {
                    const int v = static_cast<int>(rng() % static_cast<uint32_t>(2 * magnitude + 1)) - magnitude;
                    coef[16 * half + i] = static_cast<int16_t>(round < 2 ? (round == 0 ? magnitude : -magnitude) : v);
                }
            }
            std::vector<uint8_t> a(kPitch * 8);
            for (auto &v : a) {
                v = static_cast<uint8_t>(round == 0 ? 0 : (round == 1 ? 255 : rng()));
            }
            std::vector<uint8_t> b = a;
            IdctResAddPred_c_ext(&a[2 * kPitch + 4], coef, kPitch);
            IdctResAddPred_c_ext(&a[2 * kPitch + 8], coef + 16, kPitch);
            IdctResAdd4x4Pair_sse2(&b[2 * kPitch + 4], coef, kPitch);
            ASSERT_EQ(a, b) << "magnitudes " << c.left << " and " << c.right << " with " << c.nonZero
                            << " coefficients, round " << round;
        }
    }
}

// The four-block form against the portable kernel run on each block of the 8x8 square: every
// combination of the blocks' kinds (none coded, a lone DC, a lone DC at the steps that saturate
// and the 16-bit range's ends, AC within the 16-bit lanes' limit, one beyond it) over
// prediction at the sample range's ends and random, next to samples on every side that must
// stay as they were.
TEST(DecoderKernels, IdctQuadEqualsThePortableKernelOnEachBlock)
{
    if (!(QV264D_CpuDetect() & QV264D_CPU_AVX2)) {
        GTEST_SKIP() << "needs AVX2";
    }
    std::mt19937 rng(57);
    constexpr int kPitch = 32;
    constexpr int kOrigin = 3 * kPitch + 9;  // no alignment the kernel could lean on
    enum Kind { kZero, kDc, kDcEdge, kAc, kAcWide, kKinds };
    const int edges[] = {1, -1, 31, 32, -32, -33, 95, 96, 16351, 16352, 16353, -16352, -16353, 32767, -32768};
    auto fill = [&](int16_t *blk, int kind) {
        for (int i = 0; i < 16; ++i) {
            blk[i] = 0;
        }
        switch (kind) {
        case kDc: blk[0] = static_cast<int16_t>(static_cast<int>(rng() % 8001) - 4000); break;
        case kDcEdge: blk[0] = static_cast<int16_t>(edges[rng() % (sizeof edges / sizeof edges[0])]); break;
        case kAc:
            for (int i = 0; i < 16; ++i) {
                blk[i] = static_cast<int16_t>(rng() % 3 == 0 ? static_cast<int>(rng() % 4097) - 2048 : 0);
            }
            blk[1 + rng() % 15] = static_cast<int16_t>(rng() & 1 ? 2048 : -2048);
            break;
        case kAcWide:
            blk[rng() % 16] = static_cast<int16_t>(rng() & 1 ? 2049 : -2049);
            blk[rng() % 16] = static_cast<int16_t>(static_cast<int>(rng() % 401) - 200);
            break;
        default: break;
        }
    };
    for (int kinds = 0; kinds < kKinds * kKinds * kKinds * kKinds; ++kinds) {
        for (int round = 0; round < 30; ++round) {
            int16_t coef[64];
            for (int b = 0, k = kinds; b < 4; ++b, k /= kKinds) {
                fill(coef + 16 * b, k % kKinds);
            }
            std::vector<uint8_t> a(kPitch * 14);
            for (auto &v : a) {
                v = static_cast<uint8_t>(round == 0 ? 0 : (round == 1 ? 255 : rng()));
            }
            std::vector<uint8_t> b = a;
            // Decoding order: top-left, top-right, bottom-left, bottom-right.
            const int at[4] = {0, 4, 4 * kPitch, 4 * kPitch + 4};
            for (int k = 0; k < 4; ++k) {
                IdctResAddPred_c_ext(&a[kOrigin + at[k]], coef + 16 * k, kPitch);
            }
            IdctResAdd4x4Quad_avx2(&b[kOrigin], coef, kPitch);
            ASSERT_EQ(a, b) << "kinds " << kinds << ", round " << round;
        }
    }
}

// Blocks with only a DC (the one-step form) beside blocks with AC coefficients, as single
// blocks and as pairs in every combination, the DC over the whole 16-bit range (its ends, the
// steps that saturate at either end of the sample range, zero): the samples equal the
// portable kernel's on each block, and the neighbours stay as they were.
TEST(DecoderKernels, DcOnlyBlocksEqualThePortableKernel)
{
    if (!(QV264D_CpuDetect() & QV264D_CPU_AVX2)) {
        GTEST_SKIP() << "a block beyond the lanes' limit needs the AVX2 kernel";
    }
    std::mt19937 rng(41);
    constexpr int kPitch = 24;
    const int dcs[] = {0, 1, -1, 31, 32, -32, -33, 95, 96, 16351, 16352, 16353, -16352, -16353, 32767, -32768};
    enum Kind { kDc, kDcRandom, kAc, kAcWide };
    auto fill = [&](int16_t *blk, Kind kind, int dc) {
        for (int i = 0; i < 16; ++i) {
            blk[i] = 0;
        }
        switch (kind) {
        case kDc: blk[0] = static_cast<int16_t>(dc); break;
        case kDcRandom: blk[0] = static_cast<int16_t>(static_cast<int>(rng() % 65536) - 32768); break;
        case kAc:
            blk[0] = static_cast<int16_t>(dc / 16);
            blk[1 + rng() % 15] = static_cast<int16_t>(static_cast<int>(rng() % 401) - 200);
            break;
        case kAcWide:
            blk[0] = static_cast<int16_t>(dc);
            blk[15] = 3000;
            break;
        }
    };
    for (int dc : dcs) {
        for (int left = kDc; left <= kAcWide; ++left) {
            for (int right = kDc; right <= kAcWide; ++right) {
                for (int round = 0; round < 50; ++round) {
                    int16_t coef[32];
                    fill(coef, static_cast<Kind>(left), dc);
                    fill(coef + 16, static_cast<Kind>(right), -dc - 1 < -32768 ? 32767 : -dc - 1);
                    std::vector<uint8_t> a(kPitch * 8);
                    for (auto &v : a) {
                        v = static_cast<uint8_t>(round == 0 ? 0 : (round == 1 ? 255 : rng()));
                    }
                    std::vector<uint8_t> b = a, c = a;
                    IdctResAddPred_c_ext(&a[2 * kPitch + 4], coef, kPitch);
                    IdctResAddPred_c_ext(&a[2 * kPitch + 8], coef + 16, kPitch);
                    IdctResAdd4x4Pair_sse2(&b[2 * kPitch + 4], coef, kPitch);
                    ASSERT_EQ(a, b) << "pair, DC " << dc << ", kinds " << left << " and " << right << ", round " << round;
                    IdctResAdd4x4_sse2(&c[2 * kPitch + 4], coef, kPitch);
                    IdctResAdd4x4_sse2(&c[2 * kPitch + 8], coef + 16, kPitch);
                    ASSERT_EQ(a, c) << "single, DC " << dc << ", kinds " << left << " and " << right << ", round " << round;
                }
            }
        }
    }
    // The two-DC kernel reads nothing but the DCs.
    for (int dc : dcs) {
        int16_t coef[32];
        for (int i = 0; i < 32; ++i) {
            coef[i] = static_cast<int16_t>(i == 0 ? dc : (i == 16 ? -dc / 3 : 0));
        }
        std::vector<uint8_t> a(kPitch * 8);
        for (auto &v : a) {
            v = static_cast<uint8_t>(rng());
        }
        std::vector<uint8_t> b = a;
        IdctResAddPred_c_ext(&a[2 * kPitch + 4], coef, kPitch);
        IdctResAddPred_c_ext(&a[2 * kPitch + 8], coef + 16, kPitch);
        for (int i = 1; i < 32; ++i) {
            if (i != 16) {
                coef[i] = 999;
            }
        }
        IdctDcAdd4x4Pair_sse2(&b[2 * kPitch + 4], coef, kPitch);
        ASSERT_EQ(a, b) << "two DCs " << dc << " and " << -dc / 3;
    }
}

// The SSSE3 chroma interpolation against the portable kernel at every eighth-sample offset
// (the one-way and half-sample forms among them), every height from 1 to 9 and both widths, on
// random samples and the sample range's ends: the block equals the portable one and every
// sample around it stays as it was.
TEST(DecoderKernels, ChromaInterpolationEqualsThePortableKernelAtEveryOffset)
{
    if (!(QV264D_CpuDetect() & QV264D_CPU_SSSE3)) {
        GTEST_SKIP() << "needs SSSE3";
    }
    std::mt19937 rng(31);
    constexpr int kPitch = 32;
    struct Width {
        int width;
        void (*portable)(uint8_t *, const uint8_t *, int32_t, int32_t, int32_t, int32_t);
        void (*simd)(uint8_t *, const uint8_t *, int32_t, int32_t, int32_t, int32_t);
    };
    const Width widths[] = {{8, McDec_chroma_mc8_c, McDecChromaMc8_ssse3}, {4, McDec_chroma_mc4_c, McDecChromaMc4_ssse3}};
    for (const Width &w : widths) {
        for (int round = 0; round < 40; ++round) {
            std::vector<uint8_t> src(kPitch * 16), out(kPitch * 16);
            for (size_t i = 0; i < src.size(); ++i) {
                src[i] = static_cast<uint8_t>(round == 0 ? 255 : (round == 1 ? (i & 1) * 255 : rng()));
                out[i] = static_cast<uint8_t>(rng());
            }
            for (int height = 1; height <= 9; ++height) {
                for (int dxy = 0; dxy < 64; ++dxy) {
                    const int dx = dxy & 7, dy = dxy >> 3;
                    std::vector<uint8_t> a = out, b = out;
                    w.portable(&a[2 * kPitch + 4], &src[3 * kPitch + 5], kPitch, height, dx, dy);
                    w.simd(&b[2 * kPitch + 4], &src[3 * kPitch + 5], kPitch, height, dx, dy);
                    ASSERT_EQ(a, b) << w.width << " wide, height " << height << " at " << dx << "," << dy << ", round "
                                    << round;
                }
            }
        }
    }
}

// The two-plane AVX2 interpolation against the portable 8-wide kernel run on each plane, with
// different samples in the two planes: every eighth-sample offset, every height from 1 to 9, on
// random samples and the sample range's ends; each plane's block equals the portable one and
// every sample around either block stays as it was.
TEST(DecoderKernels, ChromaPairInterpolationEqualsThePortableKernelOnEachPlane)
{
    if (!(QV264D_CpuDetect() & QV264D_CPU_AVX2)) {
        GTEST_SKIP() << "needs AVX2";
    }
    std::mt19937 rng(67);
    constexpr int kPitch = 32;
    constexpr int kDst = 2 * kPitch + 4, kSrc = 3 * kPitch + 5;
    for (int round = 0; round < 40; ++round) {
        std::vector<uint8_t> srcCb(kPitch * 16), srcCr(kPitch * 16), out(kPitch * 16);
        for (size_t i = 0; i < srcCb.size(); ++i) {
            srcCb[i] = static_cast<uint8_t>(round == 0 ? 255 : (round == 1 ? (i & 1) * 255 : rng()));
            srcCr[i] = static_cast<uint8_t>(round == 0 ? 0 : (round == 1 ? 255 - (i & 1) * 255 : rng()));
            out[i] = static_cast<uint8_t>(rng());
        }
        for (int height = 1; height <= 9; ++height) {
            for (int dxy = 0; dxy < 64; ++dxy) {
                const int dx = dxy & 7, dy = dxy >> 3;
                std::vector<uint8_t> cb = out, cr = out, pairCb = out, pairCr = out;
                McDec_chroma_mc8_c(&cb[kDst], &srcCb[kSrc], kPitch, height, dx, dy);
                McDec_chroma_mc8_c(&cr[kDst], &srcCr[kSrc], kPitch, height, dx, dy);
                McDecChromaMc8Pair_avx2(&pairCb[kDst], &pairCr[kDst], &srcCb[kSrc], &srcCr[kSrc], kPitch, height, dx,
                                        dy);
                ASSERT_EQ(cb, pairCb) << "Cb, height " << height << " at " << dx << "," << dy << ", round " << round;
                ASSERT_EQ(cr, pairCr) << "Cr, height " << height << " at " << dx << "," << dy << ", round " << round;
            }
        }
    }
}

} // namespace
