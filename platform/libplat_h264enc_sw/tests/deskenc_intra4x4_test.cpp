// The desktop encoder's intra 4x4 prediction against the H.264 decoder's kernels: every mode a
// decoder predicts from its neighbours, with and without the top-right samples, over random
// neighbours and over steep ramps.
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "deskenc/intra4x4.h"
#include "h264d_kernels.h"

namespace desk_intra4_test {

// Holds both of the encoder's forms, one mode at a time and all modes at once, to the decoder's
// kernels sample by sample. DC is not in the table; the test below checks it by its means.
TEST(DeskIntra4, EveryDirectionalModeEqualsTheDecoders)
{
    struct ModeKernel {
        int mode;
        PH264dIntra4x4PredFunc kernel;
    };
    const ModeKernel modes[] = {
        {deskenc::kLuma4V, WelsI4x4LumaPredV_c_ext},
        {deskenc::kLuma4H, WelsI4x4LumaPredH_c_ext},
        {deskenc::kLuma4DiagDownLeft, WelsI4x4LumaPredDDL_c_ext},
        {deskenc::kLuma4DiagDownRight, WelsI4x4LumaPredDDR_c_ext},
        {deskenc::kLuma4VerticalRight, WelsI4x4LumaPredVR_c_ext},
        {deskenc::kLuma4HorizontalDown, WelsI4x4LumaPredHD_c_ext},
        {deskenc::kLuma4VerticalLeft, WelsI4x4LumaPredVL_c_ext},
        {deskenc::kLuma4HorizontalUp, WelsI4x4LumaPredHU_c_ext},
    };
    constexpr int kStride = 24;
    // The fixed seed makes a failing round repeat. The generator runs on from mode to mode, so
    // each mode meets different neighbours.
    std::mt19937 rng(4);
    for (const ModeKernel &m : modes) {
        for (int topRight = 0; topRight < 2; ++topRight) {
            for (int round = 0; round < 400; ++round) {
                std::vector<uint8_t> plane(kStride * 16);
                for (uint8_t &v : plane) {
                    v = static_cast<uint8_t>(rng());
                }
                // Row 8, column 8 of the plane leaves room for the row above, the column to the
                // left and the four samples to the top right.
                uint8_t *block = plane.data() + 8 * kStride + 8;
                if (round % 4 == 0) {
                    // Ramps: the largest differences the filters see.
                    for (int k = -1; k < 8; ++k) {
                        // From k = -1, the top-left corner, to k = 7, the last top-right sample,
                        // the row goes 0 to 240 when round is a multiple of 8, otherwise 255 down
                        // to 15.
                        block[k - kStride] = static_cast<uint8_t>(round % 8 ? 255 - 30 * (k + 1) : 30 * (k + 1));
                    }
                    for (int k = 0; k < 4; ++k) {
                        // The left column starts at the opposite end from the corner: 255, 195,
                        // 135, 75 beside a corner of 0, or 0, 60, 120, 180 beside one of 255.
                        block[k * kStride - 1] = static_cast<uint8_t>(round % 8 ? 60 * k : 255 - 60 * k);
                    }
                }
                deskenc::Neighbours4 n;
                n.left = n.top = n.topLeft = true;
                // The top-right samples stay filled in the plane even when flagged as missing, so
                // a prediction that used them regardless would differ from the kernel's.
                n.topRight = topRight != 0;
                ASSERT_TRUE(deskenc::Luma4ModeUsable(m.mode, n));
                uint8_t ours[16];
                deskenc::PredictLuma4(m.mode, block, kStride, n, ours);
                // Every mode made at once from one reading of the neighbours is the same.
                uint8_t all[9][16];
                // Nine set bits, one per mode: a missing top right rules out no mode.
                ASSERT_EQ(deskenc::PredictLuma4Modes(block, kStride, n, all), 0x1FFu);
                ASSERT_EQ(0, std::memcmp(all[m.mode], ours, sizeof ours)) << "mode " << m.mode << " round " << round;
                // The kernel writes its prediction over the block in the plane, so the rows
                // compared below are kStride apart there but packed four to a row in ours.
                m.kernel(block, kStride, topRight);
                for (int y = 0; y < 4; ++y) {
                    ASSERT_EQ(0, std::memcmp(ours + 4 * y, block + y * kStride, 4))
                        << "mode " << m.mode << " top-right " << topRight << " row " << y << " round " << round;
                }
            }
        }
    }
}

TEST(DeskIntra4, ModesNeedTheirNeighbours)
{
    // Each set switches on only the flags it needs; the expectations rely on the others starting
    // false.
    deskenc::Neighbours4 none, left, top, all;
    left.left = true;
    top.top = true;
    all.left = all.top = all.topLeft = true;
    EXPECT_TRUE(deskenc::Luma4ModeUsable(deskenc::kLuma4Dc, none));
    EXPECT_FALSE(deskenc::Luma4ModeUsable(deskenc::kLuma4V, left));
    EXPECT_TRUE(deskenc::Luma4ModeUsable(deskenc::kLuma4V, top));
    EXPECT_TRUE(deskenc::Luma4ModeUsable(deskenc::kLuma4DiagDownLeft, top));
    EXPECT_FALSE(deskenc::Luma4ModeUsable(deskenc::kLuma4H, top));
    EXPECT_TRUE(deskenc::Luma4ModeUsable(deskenc::kLuma4HorizontalUp, left));
    // These three predict across the corner, so one edge alone is not enough.
    for (int mode : {deskenc::kLuma4DiagDownRight, deskenc::kLuma4VerticalRight, deskenc::kLuma4HorizontalDown}) {
        EXPECT_FALSE(deskenc::Luma4ModeUsable(mode, left)) << mode;
        EXPECT_FALSE(deskenc::Luma4ModeUsable(mode, top)) << mode;
        EXPECT_TRUE(deskenc::Luma4ModeUsable(mode, all)) << mode;
    }
    // DC from what is there: 128 alone, the left column's mean, the top row's.
    std::vector<uint8_t> plane(24 * 16, 0);
    uint8_t *block = plane.data() + 8 * 24 + 8;
    for (int k = 0; k < 4; ++k) {
        // Every sample other than these two edges is 0, so a DC that took in the corner or the top
        // right would miss the means expected below.
        block[k - 24] = 200;
        block[k * 24 - 1] = 100;
    }
    uint8_t pred[16];
    // All modes at once make exactly the usable ones, DC as the single-mode form does.
    for (const deskenc::Neighbours4 &n : {none, left, top, all}) {
        uint8_t preds[9][16];
        unsigned expected = 0;
        for (int mode = 0; mode < 9; ++mode) {
            expected |= deskenc::Luma4ModeUsable(mode, n) ? 1u << mode : 0u;
        }
        EXPECT_EQ(deskenc::PredictLuma4Modes(block, 24, n, preds), expected);
        deskenc::PredictLuma4(deskenc::kLuma4Dc, block, 24, n, pred);
        // Only DC is compared because it is usable with every set; entries of unusable modes may
        // hold nothing meaningful.
        EXPECT_EQ(0, std::memcmp(preds[deskenc::kLuma4Dc], pred, sizeof pred));
    }
    deskenc::PredictLuma4(deskenc::kLuma4Dc, block, 24, none, pred);
    // DC gives the whole block one value, so a single inner sample stands for all sixteen.
    EXPECT_EQ(pred[5], 128);
    deskenc::PredictLuma4(deskenc::kLuma4Dc, block, 24, left, pred);
    EXPECT_EQ(pred[5], 100);
    deskenc::PredictLuma4(deskenc::kLuma4Dc, block, 24, top, pred);
    EXPECT_EQ(pred[5], 200);
    deskenc::PredictLuma4(deskenc::kLuma4Dc, block, 24, all, pred);
    // Both edges count equally: (4 * 200 + 4 * 100 + 4) >> 3 = 150.
    EXPECT_EQ(pred[5], 150);
}

} // namespace desk_intra4_test
