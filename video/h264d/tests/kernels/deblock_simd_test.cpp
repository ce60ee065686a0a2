// The SIMD deblocking kernels against the portable ones, sample for sample over a whole
// buffer: every alpha from 0 to 255 with betas up to past the largest the decoder passes,
// every tc0 from "off" (-1) to past the largest, mixed per segment as the strengths of one
// edge mix, on content that sits near the filters' thresholds, random content, and the edge
// contents (flat black and white, alternating, steps, near saturation).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kernels/h264d_arch.h"

namespace {

constexpr int kPitch = 40;
constexpr int kRows = 40;
// The edge's first sample: room for four samples before it and 16 lines after, both ways.
constexpr ptrdiff_t kOrigin = 12 * kPitch + 12;

struct Slot {
    const char *name;
    PH264dDeblockLt4Func lt4Ref, lt4Simd;
    PH264dDeblockEq4Func eq4Ref, eq4Simd;
    bool avx2 = false;
};

const Slot kSlots[] = {
    {"luma H", DeblockLumaLt4H_c, DeblockLumaLt4H_sse2, DeblockLumaEq4H_c, DeblockLumaEq4H_sse2},
    {"luma V", DeblockLumaLt4V_c, DeblockLumaLt4V_sse2, DeblockLumaEq4V_c, DeblockLumaEq4V_sse2},
    {"chroma H", DeblockChromaLt4H_c_ext, DeblockChromaLt4H_sse2, DeblockChromaEq4H_c_ext, DeblockChromaEq4H_sse2},
    {"chroma V", DeblockChromaLt4V_c_ext, DeblockChromaLt4V_sse2, DeblockChromaEq4V_c_ext, DeblockChromaEq4V_sse2},
    {"luma H avx2", DeblockLumaLt4H_c, DeblockLumaLt4H_avx2, DeblockLumaEq4H_c, DeblockLumaEq4H_avx2, true},
    {"luma V avx2", DeblockLumaLt4V_c, DeblockLumaLt4V_avx2, DeblockLumaEq4V_c, DeblockLumaEq4V_avx2, true},
};

// The slots this processor can run (the AVX2 ones need it).
std::vector<Slot> Runnable()
{
    std::vector<Slot> slots;
    for (const Slot &s : kSlots) {
        if (!s.avx2 || __builtin_cpu_supports("avx2")) {
            slots.push_back(s);
        }
    }
    return slots;
}

uint8_t Clamp(int v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Content of one kind: 0 random, 1 smooth within +-spread of a level, 2 a step of height step
// between two smooth sides (the side by the position across both edge directions), 3 black,
// 4 white, 5 alternating black and white, 6 near black, 7 near white.
std::vector<uint8_t> Content(std::mt19937 &rng, int kind, int spread, int step)
{
    std::vector<uint8_t> buf(kPitch * kRows);
    const int level = static_cast<int>(rng() % 256);
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < kPitch; ++x) {
            const int noise = spread > 0 ? static_cast<int>(rng() % (2 * spread + 1)) - spread : 0;
            const bool after = (x >= 12) != (y >= 12);
            int v = 0;
            switch (kind) {
            case 0: v = static_cast<int>(rng() % 256); break;
            case 1: v = level + noise; break;
            case 2: v = level + noise + (after ? step : 0); break;
            case 3: v = 0; break;
            case 4: v = 255; break;
            case 5: v = ((x + y) & 1) ? 255 : 0; break;
            case 6: v = static_cast<int>(rng() % 4); break;
            default: v = 252 + static_cast<int>(rng() % 4); break;
            }
            buf[static_cast<size_t>(y * kPitch + x)] = Clamp(v);
        }
    }
    return buf;
}

void Compare(const Slot &s, const std::vector<uint8_t> &in, int alpha, int beta, const int8_t *tc0,
             const std::string &what)
{
    std::vector<uint8_t> a = in, b = in;
    if (tc0 != nullptr) {
        s.lt4Ref(a.data() + kOrigin, kPitch, alpha, beta, tc0);
        s.lt4Simd(b.data() + kOrigin, kPitch, alpha, beta, tc0);
    } else {
        s.eq4Ref(a.data() + kOrigin, kPitch, alpha, beta);
        s.eq4Simd(b.data() + kOrigin, kPitch, alpha, beta);
    }
    // Equal pictures, the usual case, are told by one comparison; the loop names the first
    // difference (an assertion per byte was most of the program's time).
    if (a == b) {
        return;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i], b[i]) << s.name << (tc0 != nullptr ? " normal" : " strong") << " " << what << " alpha "
                              << alpha << " beta " << beta << " at " << i % kPitch << "," << i / kPitch;
    }
}

TEST(DeblockSimd, EveryThresholdAndStrengthEqualsThePortableKernel)
{
    std::mt19937 rng(2024);
    const int betas[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 32, 64, 255};
    for (const Slot &s : Runnable()) {
        for (int alpha = 0; alpha < 256; ++alpha) {
            for (int beta : betas) {
                // Content that the conditions split: spreads about beta, steps about alpha.
                const int spread = static_cast<int>(rng() % static_cast<unsigned>(beta + 3));
                const int step = static_cast<int>(rng() % static_cast<unsigned>(alpha + 8)) * ((rng() & 1) ? 1 : -1);
                const int kind = static_cast<int>(rng() % 8);
                const std::vector<uint8_t> in = Content(rng, kind, spread, step);
                const std::string what = "content " + std::to_string(kind);
                Compare(s, in, alpha, beta, nullptr, what);
                // One tc0 for the whole edge (bS the same everywhere), then a mix per segment.
                const int8_t same = static_cast<int8_t>(static_cast<int>(rng() % 28) - 1);
                const int8_t flat[4] = {same, same, same, same};
                Compare(s, in, alpha, beta, flat, what);
                int8_t mixed[4];
                for (auto &t : mixed) {
                    t = static_cast<int8_t>(static_cast<int>(rng() % 28) - 1);
                }
                Compare(s, in, alpha, beta, mixed, what + " mixed tc0");
                if (HasFatalFailure()) {
                    return;
                }
            }
        }
    }
}

TEST(DeblockSimd, EveryTc0OnEveryEdgeContent)
{
    std::mt19937 rng(7);
    for (const Slot &s : Runnable()) {
        for (int kind = 0; kind < 8; ++kind) {
            for (int tc = -1; tc <= 26; ++tc) {
                for (int alpha : {0, 4, 40, 128, 255}) {
                    for (int beta : {0, 2, 9, 18, 255}) {
                        const std::vector<uint8_t> in = Content(rng, kind, beta, alpha / 2);
                        const int8_t t = static_cast<int8_t>(tc);
                        const int8_t one[4] = {t, t, t, t};
                        const int8_t offOn[4] = {-1, t, -1, t};
                        Compare(s, in, alpha, beta, one, "content " + std::to_string(kind));
                        Compare(s, in, alpha, beta, offOn, "content " + std::to_string(kind) + " off/on");
                        Compare(s, in, alpha, beta, nullptr, "content " + std::to_string(kind));
                        if (HasFatalFailure()) {
                            return;
                        }
                    }
                }
            }
        }
    }
}

// The Cb and Cr edges of one place filtered together against the portable chroma kernel on
// each plane: both directions, every alpha, betas about the decoder's range, one tc0 and mixed
// ones, the planes' contents of different kinds.
TEST(DeblockSimd, ChromaPairEqualsThePortableKernelOnEachPlane)
{
    if (!__builtin_cpu_supports("avx2")) {
        GTEST_SKIP() << "the chroma pair kernels need AVX2";
    }
    struct PairSlot {
        const char *name;
        PH264dDeblockLt4Func lt4Ref;
        PH264dDeblockEq4Func eq4Ref;
        void (*lt4Pair)(uint8_t *, uint8_t *, int32_t, int32_t, int32_t, const int8_t *);
        void (*eq4Pair)(uint8_t *, uint8_t *, int32_t, int32_t, int32_t);
    };
    const PairSlot slots[] = {
        {"chroma pair H", DeblockChromaLt4H_c_ext, DeblockChromaEq4H_c_ext, DeblockChromaPairLt4H_avx2,
         DeblockChromaPairEq4H_avx2},
        {"chroma pair V", DeblockChromaLt4V_c_ext, DeblockChromaEq4V_c_ext, DeblockChromaPairLt4V_avx2,
         DeblockChromaPairEq4V_avx2},
    };
    std::mt19937 rng(31);
    const int betas[] = {0, 1, 2, 3, 4, 6, 8, 10, 12, 14, 16, 18, 20, 32, 255};
    for (const PairSlot &s : slots) {
        for (int alpha = 0; alpha < 256; ++alpha) {
            for (int beta : betas) {
                const int spread = static_cast<int>(rng() % static_cast<unsigned>(beta + 3));
                const int step = static_cast<int>(rng() % static_cast<unsigned>(alpha + 8)) * ((rng() & 1) ? 1 : -1);
                const int kindCb = static_cast<int>(rng() % 8), kindCr = static_cast<int>(rng() % 8);
                const std::vector<uint8_t> cb = Content(rng, kindCb, spread, step);
                const std::vector<uint8_t> cr = Content(rng, kindCr, spread, -step);
                int8_t mixed[4];
                for (auto &t : mixed) {
                    t = static_cast<int8_t>(static_cast<int>(rng() % 28) - 1);
                }
                const int8_t same = static_cast<int8_t>(static_cast<int>(rng() % 28) - 1);
                const int8_t flat[4] = {same, same, same, same};
                const int8_t *const strengths[] = {nullptr, flat, mixed};
                for (const int8_t *tc0 : strengths) {
                    std::vector<uint8_t> refCb = cb, refCr = cr, pairCb = cb, pairCr = cr;
                    if (tc0 != nullptr) {
                        s.lt4Ref(refCb.data() + kOrigin, kPitch, alpha, beta, tc0);
                        s.lt4Ref(refCr.data() + kOrigin, kPitch, alpha, beta, tc0);
                        s.lt4Pair(pairCb.data() + kOrigin, pairCr.data() + kOrigin, kPitch, alpha, beta, tc0);
                    } else {
                        s.eq4Ref(refCb.data() + kOrigin, kPitch, alpha, beta);
                        s.eq4Ref(refCr.data() + kOrigin, kPitch, alpha, beta);
                        s.eq4Pair(pairCb.data() + kOrigin, pairCr.data() + kOrigin, kPitch, alpha, beta);
                    }
                    ASSERT_EQ(refCb, pairCb) << s.name << (tc0 != nullptr ? " normal" : " strong") << " Cb content "
                                             << kindCb << " alpha " << alpha << " beta " << beta;
                    ASSERT_EQ(refCr, pairCr) << s.name << (tc0 != nullptr ? " normal" : " strong") << " Cr content "
                                             << kindCr << " alpha " << alpha << " beta " << beta;
                }
            }
        }
    }
}

} // namespace
