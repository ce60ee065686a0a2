// The quantiser-step model as tables: the step anchors, the rounding of the QP searches, the QP
// corrections, the per-type QPs and the statuses of a re-encode.
#include <vpl/mfxbrc.h>

#include <cmath>

#include <gtest/gtest.h>

#include "brc_math.h"

namespace {

TEST(H264HeBrcMath, StepTableAnchorsAndSearches)
{
    EXPECT_DOUBLE_EQ(QstepAt(0), 0.63);
    EXPECT_DOUBLE_EQ(QstepAt(4), 1.0);
    EXPECT_DOUBLE_EQ(QstepAt(5), 1.122);
    EXPECT_DOUBLE_EQ(QstepAt(87), 14596.485);
    for (int q = 1; q < kQstepCount; ++q) {
        EXPECT_LT(QstepAt(q - 1), QstepAt(q)) << q;
    }
    // QP2Qstep stops at offset + 51.
    EXPECT_DOUBLE_EQ(QP2Qstep(60, 0), QstepAt(51));
    EXPECT_DOUBLE_EQ(QP2Qstep(60, 12), QstepAt(60));
    const double mid45 = (QstepAt(4) + QstepAt(5)) / 2.0;
    struct Case {
        double qstep;
        int32_t offset;
        int32_t round, floor;
    } cases[] = {
        {1.0, 0, 4, 4},
        {mid45, 0, 5, 4},          // the midpoint rounds up
        {mid45 - 1e-9, 0, 4, 4},   // just below it does not
        {1.122, 0, 5, 5},
        {0.1, 0, 0, 0},            // below the table
        {1e9, 0, 51, 50},          // above it: the top of the searched range
        {1e9, 12, 63, 62},         // 10-bit range
        {QstepAt(30) + 1e-9, 0, 30, 30},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Qstep2QP(c.qstep, c.offset), c.round) << c.qstep;
        EXPECT_EQ(QStep2QpFloor(c.qstep, c.offset), c.floor) << c.qstep;
    }
}

TEST(H264HeBrcMath, RawFrameSizeAndIntraDistance)
{
    EXPECT_EQ(GetRawFrameSize(1920 * 1080, 1, 8), 1920u * 1080u * 12u);
    EXPECT_EQ(GetRawFrameSize(1920 * 1080, 2, 8), 1920u * 1080u * 16u);
    EXPECT_EQ(GetRawFrameSize(1920 * 1080, 3, 10), 1920u * 1080u * 30u);
    EXPECT_EQ(GetRawFrameSize(3, 1, 8), 32u);  // 3 + 1 = 4 pixels x 8
    EXPECT_EQ(GetRawFrameSize(5, 0, 3), 8u);   // 15 down to a multiple of 8
    // gop 30, ref distance 1: more than max(27, 22) frames after the intra frame.
    EXPECT_FALSE(isFrameBeforeIntra(127, 100, 30, 1));
    EXPECT_TRUE(isFrameBeforeIntra(128, 100, 30, 1));
    EXPECT_FALSE(isFrameBeforeIntra(99, 100, 30, 1)); // signed: before the intra frame
}

TEST(H264HeBrcMath, NewQpFromSizes)
{
    struct Case {
        double total, target;
        int32_t qp;
        double power;
        bool strict, limited;
        int32_t want;
    } cases[] = {
        {2000, 1000, 26, 1.0, false, false, 32},   // twice the bits: one octave of steps (+6)
        {1000, 2000, 26, 1.0, false, false, 20},
        {1000, 1000, 26, 1.0, false, false, 26},
        {1000, 1000, 26, 1.0, true, false, 27},    // strict moves a step even when equal
        {1010, 1000, 26, 1.0, true, false, 27},
        {990, 1000, 26, 1.0, true, false, 25},
        {64000, 1000, 26, 1.0, false, true, 39},   // limited: half-way to 51
        {1000, 64000, 26, 1.0, false, true, 18},   // half-way to 10
        {64000, 1000, 26, 1.0, false, false, 51},  // clamped to the range
        {4000, 1000, 26, 0.5, false, false, 32},   // power 0.5
        {2000, 1000, 51, 1.0, false, false, 51},   // at the top: unchanged
        {1000, 2000, 10, 1.0, false, false, 10},   // at the bottom: unchanged
    };
    for (const Case &c : cases) {
        EXPECT_EQ(GetNewQP(c.total, c.target, 10, 51, c.qp, 0, c.power, c.strict, c.limited), c.want)
            << c.total << "/" << c.target << " qp " << c.qp;
    }
}

TEST(H264HeBrcMath, NewQpFromTheDeviationStepsByMode)
{
    // With bo 0 the QP is 1/dQP + 1; dQP picks the raw QP.
    auto raw = [](int32_t q) { return 1.0 / (q - 0.5); };
    struct Case {
        int32_t rawQp;
        bool pyramid, scene;
        int32_t want;
    } cases[] = {
        {36, false, false, 34}, {33, false, false, 32}, {32, false, false, 32}, {30, false, false, 30},
        {28, false, false, 28}, {27, false, false, 28}, {26, false, false, 27}, {24, false, false, 26},
        {35, true, false, 33},  {33, true, false, 32},  {32, true, false, 32},  {25, true, false, 27},
        {27, true, false, 28},  {28, true, false, 28},  {40, false, true, 36},  {20, false, true, 24},
        {33, false, true, 33},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(GetNewQPTotal(0.0, raw(c.rawQp), 10, 51, 30, c.pyramid, c.scene), c.want)
            << c.rawQp << " pyr " << c.pyramid << " sc " << c.scene;
    }
    // A full deviation pulls dQP to 1/maxQP: QP 52 before the step rule, so +4 from 30.
    EXPECT_EQ(GetNewQPTotal(1.0, raw(30), 10, 51, 30, false, false), 34);
    EXPECT_EQ(GetNewQPTotal(5.0, raw(30), 10, 51, 30, false, false), 34); // bo clamped to 1
}

TEST(H264HeBrcMath, TypeQpsAndRecodeStatuses)
{
    struct Case {
        BrcFrameType type;
        int32_t level;
        int32_t i, p, b;
    } cases[] = {
        {BrcFrameType::I, 0, 30, 31, 32}, {BrcFrameType::P, 0, 29, 30, 31}, {BrcFrameType::P, 2, 27, 28, 29},
        {BrcFrameType::B, 0, 28, 29, 30}, {BrcFrameType::B, 2, 27, 28, 29},
    };
    for (const Case &c : cases) {
        BrcFrameCtx ctx;
        UpdateQPParams(30, c.type, ctx, 10, 51, c.level);
        EXPECT_EQ(ctx.Quant, 30);
        EXPECT_EQ(ctx.QuantI, c.i);
        EXPECT_EQ(ctx.QuantP, c.p);
        EXPECT_EQ(ctx.QuantB, c.b);
        EXPECT_EQ(ctx.GetCurQP(BrcFrameType::I, 0), c.i);
        EXPECT_EQ(ctx.GetCurQP(BrcFrameType::P, 1), c.p + 1);
        EXPECT_EQ(ctx.GetCurQP(BrcFrameType::B, 2), c.b + 1);
    }
    BrcFrameCtx edge;
    UpdateQPParams(51, BrcFrameType::I, edge, 10, 51, 0);
    EXPECT_EQ(edge.QuantP, 51); // clamped
    EXPECT_EQ(edge.GetCurQP(BrcFrameType::P, 3), 51);

    struct Recode {
        uint16_t status;
        int32_t qp, newQp;
        int rc;
        uint16_t frameStatus;
        int32_t quantMin;
        bool panic;
    } recodes[] = {
        {MFX_BRC_BIG_FRAME, 30, 33, 0, MFX_BRC_BIG_FRAME, 31, false},
        {MFX_BRC_BIG_FRAME, 51, 51, 0, MFX_BRC_PANIC_BIG_FRAME, 10, true}, // top of the range
        {MFX_BRC_PANIC_BIG_FRAME, 30, 33, 0, MFX_BRC_PANIC_BIG_FRAME, 10, true},
        {MFX_BRC_BIG_FRAME, 30, 29, -16, 0, 0, false},
    };
    for (const Recode &r : recodes) {
        BrcFrameCtx ctx;
        uint16_t frameStatus = 0;
        EXPECT_EQ(SetRecodeParams(r.status, r.qp, r.newQp, 10, 51, ctx, &frameStatus), r.rc) << r.qp;
        EXPECT_TRUE(ctx.bToRecode);
        if (r.rc == 0) {
            EXPECT_EQ(ctx.Quant, r.newQp);
            EXPECT_EQ(ctx.QuantMax, 51);
            EXPECT_EQ(ctx.QuantMin, r.quantMin);
            EXPECT_EQ(frameStatus, r.frameStatus);
            EXPECT_EQ(ctx.bPanic, r.panic);
        }
    }
}

} // namespace
