// Intra prediction kernels against the standard's equations for every mode and every
// availability of the neighbours, the DC variants chosen by availability as the macroblock
// layer chooses them; and the SIMD predictions against the portable ones.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "h264d_kernels.h"
#include "kernel_reference.h"

namespace {

using h264dref::Avail;
using h264dref::Plane;

// Every combination of left, top, top-left and top-right.
std::vector<Avail> AllAvail()
{
    std::vector<Avail> v;
    // The four bits of m fill the four flags, from mask 0 with no neighbour to mask 15 with all of
    // them. Combinations that a mode cannot use are dropped later, when the reference predictor
    // returns false.
    for (int m = 0; m < 16; ++m) {
        v.push_back({(m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0});
    }
    return v;
}

std::string Describe(const Avail &a)
{
    return std::string("left ") + (a.left ? "1" : "0") + " top " + (a.top ? "1" : "0") + " topleft " +
           (a.topLeft ? "1" : "0") + " topright " + (a.topRight ? "1" : "0");
}

// Compares the n by n block at (x0, y0) with a row-major prediction. ASSERT_EQ returns from this
// helper alone, so the first mismatch ends this block while the calling test carries on with its
// next case. Samples around the block are not looked at.
void ExpectBlock(Plane &pl, int x0, int y0, int n, const std::vector<int> &pred, const std::string &what)
{
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            ASSERT_EQ(pl.Get(x0 + x, y0 + y), pred[static_cast<size_t>(y * n + x)])
                << what << " at " << x << "," << y;
        }
    }
}

// Indexed by prediction mode for 0, 1 and 3. Mode 2 is DC and goes through DcSlot to slots 4 to 7,
// which hold the top, left, both and none variants.
const PH264dIntraPredFunc kI16[H264D_I16_SLOTS] = {
    WelsI16x16LumaPredV_c_ext,     WelsI16x16LumaPredH_c_ext,      WelsI16x16LumaPredDcNA_c_ext,
    WelsI16x16LumaPredPlane_c_ext, WelsI16x16LumaPredDcTop_c_ext,  WelsI16x16LumaPredDcLeft_c_ext,
    WelsI16x16LumaPredDc_c_ext,    WelsI16x16LumaPredDcNA_c_ext};
// Slot 2 is null because DC has four variants in slots 9 to 12. Mode 2 must therefore be mapped
// through DcSlot before the table is used, or a null pointer would be called.
const PH264dIntra8x8PredFunc kI8[H264D_I8_SLOTS] = {
    WelsI8x8LumaPredV_c_ext,    WelsI8x8LumaPredH_c_ext,      nullptr,
    WelsI8x8LumaPredDDL_c_ext,  WelsI8x8LumaPredDDR_c_ext,    WelsI8x8LumaPredVR_c_ext,
    WelsI8x8LumaPredHD_c_ext,   WelsI8x8LumaPredVL_c_ext,     WelsI8x8LumaPredHU_c_ext,
    WelsI8x8LumaPredDcNA_c_ext, WelsI8x8LumaPredDcLeft_c_ext, WelsI8x8LumaPredDcTop_c_ext,
    WelsI8x8LumaPredDc_c_ext};
// Indexed directly by mode. Slot 2 is null, so a loop over the modes has to leave out mode 2.
const PH264dIntra4x4PredFunc kI4[H264D_I4_SLOTS] = {
    WelsI4x4LumaPredV_c_ext,  WelsI4x4LumaPredH_c_ext,  nullptr,
    WelsI4x4LumaPredDDL_c_ext, WelsI4x4LumaPredDDR_c_ext, WelsI4x4LumaPredVR_c_ext,
    WelsI4x4LumaPredHD_c_ext,  WelsI4x4LumaPredVL_c_ext,  WelsI4x4LumaPredHU_c_ext};
// The order differs from the luma tables: horizontal is slot 1 and vertical slot 2, as in the
// chroma mode numbers.
const PH264dIntraPredFunc kIC[H264D_IC_SLOTS] = {
    WelsIChromaPredDcNA_c_ext,  WelsIChromaPredH_c_ext,      WelsIChromaPredV_c_ext,
    WelsIChromaPredPlane_c_ext, WelsIChromaPredDcTop_c_ext,  WelsIChromaPredDcLeft_c_ext,
    WelsIChromaPredDc_c_ext,    WelsIChromaPredDcNA_c_ext};

// The DC slot for an availability, as the macroblock layer picks it: both, left only, top
// only, none (the intra 16x16 and chroma slots 6, 5, 4, 7; intra 8x8 12, 10, 11, 9).
int DcSlot(const Avail &a, int both, int left, int top, int none)
{
    // Only left and top decide. With the slots 6, 5, 4, 7, a block that has just its top neighbour
    // gets 4, whatever the two corner flags say.
    return a.left && a.top ? both : (a.left ? left : (a.top ? top : none));
}

// At (16, 16) in a 48 by 48 plane there are 16 samples on each side of a 16x16 block, so the edges
// read by the predictors, including the top-right run of an 8x8 block, fall inside the plane.
const int kX0 = 16;
const int kY0 = 16;

TEST(IntraPred, Luma16x16EveryModeAndAvailability)
{
    std::mt19937 rng(31);
    // The kinds are the patterns of Plane::Fill: random, all 0, all 255, a fine checkerboard and a
    // coarser one.
    for (int kind = 0; kind < 5; ++kind) {
        for (const Avail &a : AllAvail()) {
            for (int mode = 0; mode < 4; ++mode) {
                Plane pl(48, 48, 16);
                pl.Fill(kind, rng);
                std::vector<int> pred(256);
                // The reference works from the neighbours before the kernel writes its prediction
                // into the plane. It returns false when the mode needs a missing neighbour, and
                // then the kernel is not called, since it has no availability argument of its own.
                if (!h264dref::Intra16x16(pl, kX0, kY0, mode, a, pred.data())) {
                    continue;
                }
                const int slot = mode == 2 ? DcSlot(a, 6, 5, 4, 7) : mode;
                kI16[slot](pl.At(kX0, kY0), pl.pitch);
                ExpectBlock(pl, kX0, kY0, 16, pred, "16x16 mode " + std::to_string(mode) + " " + Describe(a));
            }
        }
    }
}

TEST(IntraPred, Luma8x8EveryModeWithReferenceFiltering)
{
    std::mt19937 rng(32);
    for (int kind = 0; kind < 5; ++kind) {
        // The repetition matters for kind 0, which draws new samples each time; the other kinds
        // give the same plane in all three rounds.
        for (int round = 0; round < 3; ++round) {
            for (const Avail &a : AllAvail()) {
                for (int mode = 0; mode < 9; ++mode) {
                    Plane pl(48, 48, 16);
                    pl.Fill(kind, rng);
                    std::vector<int> pred(64);
                    if (!h264dref::Intra8x8(pl, kX0, kY0, mode, a, pred.data())) {
                        continue;
                    }
                    const int slot = mode == 2 ? DcSlot(a, 12, 10, 11, 9) : mode;
                    // The corner flags are passed because they change the filtering of the
                    // reference samples, even for modes that do not predict from the corner
                    // directly. The pitch comes last here, whereas the 4x4 kernels take it before
                    // the flag.
                    kI8[slot](pl.At(kX0, kY0), a.topLeft, a.topRight, pl.pitch);
                    ExpectBlock(pl, kX0, kY0, 8, pred, "8x8 mode " + std::to_string(mode) + " " + Describe(a));
                }
            }
        }
    }
}

TEST(IntraPred, Luma4x4EveryDirectionalModeWithTopRightReplication)
{
    std::mt19937 rng(33);
    for (int kind = 0; kind < 5; ++kind) {
        for (int round = 0; round < 3; ++round) {
            for (const Avail &a : AllAvail()) {
                for (int mode = 0; mode < 9; ++mode) {
                    if (mode == 2) {
                        continue;  // the decoder's own DC predictor
                    }
                    Plane pl(48, 48, 16);
                    pl.Fill(kind, rng);
                    std::vector<int> pred(16);
                    if (!h264dref::Intra4x4(pl, kX0, kY0, mode, a, pred.data())) {
                        continue;
                    }
                    // With topRight at 0 the kernel has to act as if the four samples above and to
                    // the right repeated the last sample above the block. The real ones are still
                    // in the plane with other values, so reading them by mistake shows up for
                    // random fills.
                    kI4[mode](pl.At(kX0, kY0), pl.pitch, a.topRight);
                    ExpectBlock(pl, kX0, kY0, 4, pred, "4x4 mode " + std::to_string(mode) + " " + Describe(a));
                }
            }
        }
    }
}

TEST(IntraPred, ChromaEveryModeAndAvailability)
{
    std::mt19937 rng(34);
    for (int kind = 0; kind < 5; ++kind) {
        for (int round = 0; round < 4; ++round) {
            for (const Avail &a : AllAvail()) {
                for (int mode = 0; mode < 4; ++mode) {
                    Plane pl(32, 32, 16);
                    pl.Fill(kind, rng);
                    std::vector<int> pred(64);
                    // The chroma block is 8x8 and starts at (8, 8) of a 32 by 32 plane, which
                    // leaves room for the row above and the column to the left.
                    if (!h264dref::IntraChroma(pl, 8, 8, mode, a, pred.data())) {
                        continue;
                    }
                    // Chroma modes: 0 DC, 1 H, 2 V, 3 Plane; slots 1..3 are H, V, Plane.
                    const int slot = mode == 0 ? DcSlot(a, 6, 5, 4, 7) : mode;
                    kIC[slot](pl.At(8, 8), pl.pitch);
                    ExpectBlock(pl, 8, 8, 8, pred, "chroma mode " + std::to_string(mode) + " " + Describe(a));
                }
            }
        }
    }
}

// The plane predictions clip: the extreme gradients reach both ends.
TEST(IntraPred, PlanePredictionsClipAtBothEnds)
{
    Plane pl(48, 48, 16);
    // Starting at -1 sets the corner as well, which both statements write with 0. By the reference
    // equations H = V = 255 * 36 = 9180, so b = c = 717 and a = 8160. The first sample is (8160 -
    // 14 * 717 + 16) >> 5, below 0, and the last is (8160 + 16 * 717 + 16) >> 5 = 614, above 255.
    for (int i = -1; i < 16; ++i) {
        *pl.At(kX0 + i, kY0 - 1) = i < 8 ? 0 : 255;
        *pl.At(kX0 - 1, kY0 + i) = i < 8 ? 0 : 255;
    }
    WelsI16x16LumaPredPlane_c_ext(pl.At(kX0, kY0), pl.pitch);
    EXPECT_EQ(pl.Get(kX0, kY0), 0);
    EXPECT_EQ(pl.Get(kX0 + 15, kY0 + 15), 255);
}

// ---- SIMD against portable ----

struct PredPair {
    const char *name;
    int n;
    // The two kernels are run on equal planes and have to leave equal planes behind.
    PH264dIntraPredFunc c, simd;
};
const PredPair kPredPairs[] = {
    {"WelsDecoderI16x16LumaPredV_sse2_ext", 16, WelsI16x16LumaPredV_c_ext, WelsDecoderI16x16LumaPredV_sse2_ext},
    {"WelsDecoderI16x16LumaPredH_sse2_ext", 16, WelsI16x16LumaPredH_c_ext, WelsDecoderI16x16LumaPredH_sse2_ext},
    {"WelsDecoderI16x16LumaPredPlane_sse2_ext", 16, WelsI16x16LumaPredPlane_c_ext,
     WelsDecoderI16x16LumaPredPlane_sse2_ext},
    {"WelsDecoderI16x16LumaPredDc_sse2_ext", 16, WelsI16x16LumaPredDc_c_ext, WelsDecoderI16x16LumaPredDc_sse2_ext},
    {"WelsDecoderIChromaPredH_mmx_ext", 8, WelsIChromaPredH_c_ext, WelsDecoderIChromaPredH_mmx_ext},
    {"WelsDecoderIChromaPredV_mmx_ext", 8, WelsIChromaPredV_c_ext, WelsDecoderIChromaPredV_mmx_ext},
    {"WelsDecoderIChromaPredPlane_sse2_ext", 8, WelsIChromaPredPlane_c_ext, WelsDecoderIChromaPredPlane_sse2_ext},
    {"WelsDecoderIChromaPredDcTop_sse2_ext", 8, WelsIChromaPredDcTop_c_ext, WelsDecoderIChromaPredDcTop_sse2_ext},
    {"WelsDecoderIChromaPredDc_sse2_ext", 8, WelsIChromaPredDc_c_ext, WelsDecoderIChromaPredDc_sse2_ext},
};

// The 8x8 kernels need their own pair type because their signature carries the two corner flags.
struct Pred8Pair {
    const char *name;
    PH264dIntra8x8PredFunc c, simd;
};
const Pred8Pair kPred8Pairs[] = {
    {"WelsI8x8LumaPredV_mmx_ext", WelsI8x8LumaPredV_c_ext, WelsI8x8LumaPredV_mmx_ext},
    {"WelsI8x8LumaPredH_mmx_ext", WelsI8x8LumaPredH_c_ext, WelsI8x8LumaPredH_mmx_ext},
    {"WelsI8x8LumaPredHU_mmx_ext", WelsI8x8LumaPredHU_c_ext, WelsI8x8LumaPredHU_mmx_ext},
    {"WelsI8x8LumaPredDcTop_mmx_ext", WelsI8x8LumaPredDcTop_c_ext, WelsI8x8LumaPredDcTop_mmx_ext},
    {"WelsI8x8LumaPredDc_mmx_ext", WelsI8x8LumaPredDc_c_ext, WelsI8x8LumaPredDc_mmx_ext},
    {"WelsI8x8LumaPredDDL_ssse3_ext", WelsI8x8LumaPredDDL_c_ext, WelsI8x8LumaPredDDL_ssse3_ext},
    {"WelsI8x8LumaPredDDR_ssse3_ext", WelsI8x8LumaPredDDR_c_ext, WelsI8x8LumaPredDDR_ssse3_ext},
    {"WelsI8x8LumaPredVR_ssse3_ext", WelsI8x8LumaPredVR_c_ext, WelsI8x8LumaPredVR_ssse3_ext},
    {"WelsI8x8LumaPredHD_ssse3_ext", WelsI8x8LumaPredHD_c_ext, WelsI8x8LumaPredHD_ssse3_ext},
    {"WelsI8x8LumaPredVL_ssse3_ext", WelsI8x8LumaPredVL_c_ext, WelsI8x8LumaPredVL_ssse3_ext},
};

// Also a type of its own, as the 4x4 kernels take the pitch followed by a single top-right flag.
struct Pred4Pair {
    const char *name;
    PH264dIntra4x4PredFunc c, simd;
};
const Pred4Pair kPred4Pairs[] = {
    {"WelsI4x4LumaPredDDL_mmx_ext", WelsI4x4LumaPredDDL_c_ext, WelsI4x4LumaPredDDL_mmx_ext},
    {"WelsI4x4LumaPredDDR_mmx_ext", WelsI4x4LumaPredDDR_c_ext, WelsI4x4LumaPredDDR_mmx_ext},
    {"WelsI4x4LumaPredVR_mmx_ext", WelsI4x4LumaPredVR_c_ext, WelsI4x4LumaPredVR_mmx_ext},
    {"WelsI4x4LumaPredHD_mmx_ext", WelsI4x4LumaPredHD_c_ext, WelsI4x4LumaPredHD_mmx_ext},
    {"WelsI4x4LumaPredVL_mmx_ext", WelsI4x4LumaPredVL_c_ext, WelsI4x4LumaPredVL_mmx_ext},
    {"WelsI4x4LumaPredHU_mmx_ext", WelsI4x4LumaPredHU_c_ext, WelsI4x4LumaPredHU_mmx_ext},
};

TEST(IntraPredSimd, EveryVariantEqualsItsPortableKernel)
{
    std::mt19937 rng(35);
    for (int round = 0; round < 60; ++round) {
        // Rounds 0 to 4 go through each fill pattern once, and the remaining 55 rounds use random
        // samples.
        const int kind = round < 5 ? round : 0;
        for (const PredPair &p : kPredPairs) {
            Plane a(32, 32, 16);
            a.Fill(kind, rng);
            // The copy is made after the fill and before either kernel runs, so both start from
            // the same samples.
            Plane b = a;
            p.c(a.At(8, 8), a.pitch);
            p.simd(b.At(8, 8), b.pitch);
            // The whole planes are compared, not just the block, so a SIMD kernel that stores too
            // wide a register is caught as well.
            ASSERT_EQ(a.data, b.data) << p.name << " round " << round;
        }
        for (const Pred8Pair &p : kPred8Pairs) {
            // Bit 0 is the top-left flag and bit 1 the top-right flag: flags = 2 means no top-left
            // but a top-right. The plane holds samples in all these places either way, so the
            // flags alone decide whether they count.
            for (int flags = 0; flags < 4; ++flags) {
                Plane a(32, 32, 16);
                a.Fill(kind, rng);
                Plane b = a;
                p.c(a.At(8, 8), flags & 1, flags >> 1, a.pitch);
                p.simd(b.At(8, 8), flags & 1, flags >> 1, b.pitch);
                ASSERT_EQ(a.data, b.data) << p.name << " round " << round;
            }
        }
        for (const Pred4Pair &p : kPred4Pairs) {
            // Both values are tried for each direction, including those that do not use the
            // top-right samples and must then ignore the flag.
            for (int topRight = 0; topRight < 2; ++topRight) {
                Plane a(32, 32, 16);
                a.Fill(kind, rng);
                Plane b = a;
                p.c(a.At(8, 8), a.pitch, topRight);
                p.simd(b.At(8, 8), b.pitch, topRight);
                ASSERT_EQ(a.data, b.data) << p.name << " round " << round;
            }
        }
    }
}

} // namespace
