// The rate feedback as the words of the control record after each scripted picture, and the
// precise rate control's QP limits.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "rate_feedback.h"

namespace {

IQV264E_CTRL_PARAM Record(uint32_t width, uint32_t refRate, float fps, uint32_t maxQp)
{
    IQV264E_CTRL_PARAM c;
    std::memset(&c, 0, sizeof(c));
    c.width = width;
    c.frameRate = fps;
    c.maxQp = maxQp;
    SetCtrlWord(c, 244, refRate);
    return c;
}

IQV264E_OUTARGS Out(uint32_t frameType, uint32_t kbit, uint32_t qp)
{
    IQV264E_OUTARGS o;
    std::memset(&o, 0, sizeof(o));
    o.frameType = frameType;
    o.frameSize = kbit * 128; // bytes
    o.qp = qp;
    return o;
}

struct Step {
    uint32_t frameType, kbit, qp;
    // Expected words: over-budget count, level, high-QP run, under state, under step, intra; average.
    uint32_t over, level, run, under, step, intra;
    float average;
};

// 640 wide at a reference of 100 kbit/s and 10 frames/s: a budget of 10 kbit per picture and
// the thresholds {2.0, 2.5, 4.0}.
TEST(RateStatistics, WordsAfterEachPicture)
{
    SwRateFrameCounter().store(0);
    IQV264E_CTRL_PARAM c = Record(640, 100, 10.0f, 40);
    const Step steps[] = {
        {0, 10, 30, 0, 0, 0, 1, 2, 0, 0.0f}, // on budget: under-budget state, a = 0 so step 2
        {3, 50, 45, 1, 6, 1, 0, 2, 1, 0.0f}, // IDR five times the budget: level 6, QP at the max
        {0, 10, 40, 2, 6, 2, 0, 2, 0, 0.0f}, // three-picture ratio 2.33 still over
        {0, 5, 20, 3, 6, 1, 0, 2, 0, 0.0f},  // still over (2.17); QP below the max shortens the run
        {0, 5, 20, 0, 0, 0, 1, 2, 0, 0.0f},  // back under budget: counts cleared
        {0, 10, 20, 0, 0, 0, 1, 2, 0, 0.0f}, // sixth picture: no average yet
        {0, 10, 20, 0, 0, 0, 1, 2, 0, 0.2f}, // from the seventh on the five-ratio average counts
        {0, 10, 20, 0, 0, 0, 1, 2, 0, 0.4f},
        {0, 10, 20, 0, 0, 0, 1, 2, 0, 0.6f},
        {0, 10, 20, 0, 0, 0, 1, 1, 0, 0.8f}, // average 0.8: the smaller step
    };
    int i = 0;
    for (const Step &s : steps) {
        SwRateStatistics(c, Out(s.frameType, s.kbit, s.qp));
        EXPECT_EQ(CtrlWord(c, 180), s.over) << "picture " << i;
        EXPECT_EQ(CtrlWord(c, 184), s.level) << "picture " << i;
        EXPECT_EQ(CtrlWord(c, 176), s.run) << "picture " << i;
        EXPECT_EQ(CtrlWord(c, 196), s.under) << "picture " << i;
        EXPECT_EQ(CtrlWord(c, 200), s.step) << "picture " << i;
        EXPECT_EQ(CtrlWord(c, 192), s.intra) << "picture " << i;
        EXPECT_FLOAT_EQ(CtrlFloat(c, 204), s.average) << "picture " << i;
        EXPECT_EQ(CtrlWord(c, 240), s.qp) << "picture " << i;
        EXPECT_FLOAT_EQ(CtrlFloat(c, 256), static_cast<float>(s.kbit) / 10.0f) << "picture " << i;
        ++i;
    }
    EXPECT_EQ(SwRateFrameCounter().load(), 10u);
}

// Before the precise rate control sets a reference rate it is 0: an infinite ratio is over
// budget, an undefined one (nothing coded) is neither over nor under.
TEST(RateStatistics, ZeroReferenceRate)
{
    SwRateFrameCounter().store(0);
    IQV264E_CTRL_PARAM c = Record(640, 0, 30.0f, 40);
    SwRateStatistics(c, Out(0, 0, 20));
    EXPECT_TRUE(std::isnan(CtrlFloat(c, 256)));
    EXPECT_EQ(CtrlWord(c, 180), 0u);
    EXPECT_EQ(CtrlWord(c, 184), 0u);
    EXPECT_EQ(CtrlWord(c, 196), 0u);
    SwRateStatistics(c, Out(0, 10, 20));
    EXPECT_TRUE(std::isinf(CtrlFloat(c, 256)));
    EXPECT_EQ(CtrlWord(c, 180), 1u);
    EXPECT_EQ(CtrlWord(c, 184), 6u);
}

struct PreciseCase {
    const char *what;
    uint32_t width, bitRate, paramRate;
    bool idr;
    int systemOs;
    uint32_t trouble, level, run, overCount, under, step, lastQp;
    float average;
    bool applied;
    uint32_t maxQp, ceiling, newRate, newLevel;
};

TEST(PreciseRateControl, QpLimitsFromTheStatistics)
{
    const PreciseCase cases[] = {
        {"worked example", 1280, 56, 56, false, 2, 0, 6, 2, 0, 0, 0, 0, 0.9f, true, 47, 47, 56, 5},
        {"wide, 100 to 150 kbit/s", 1920, 100, 100, false, 2, 1, 0, 0, 0, 1, 1, 30, 0.5f, true, 30, 48, 150, 0},
        {"rate at or below 49 raises the ceiling", 640, 40, 40, false, 2, 0, 1, 0, 0, 0, 0, 0, 4.5f, true, 46, 49,
         40, 0},
        {"IDR pending", 640, 60, 60, true, 2, 1, 0, 3, 0, 0, 0, 0, 0.0f, true, 47, 47, 60, 0},
        {"other system kind", 1280, 56, 56, false, 5, 0, 6, 2, 0, 0, 0, 0, 0.9f, false, 40, 0, 56, 6},
        {"no trouble", 1280, 56, 56, false, 2, 0, 0, 0, 0, 0, 0, 0, 0.9f, false, 40, 0, 56, 0},
        {"63 kbit/s narrow is not low", 1280, 63, 63, false, 2, 0, 6, 0, 0, 0, 0, 0, 0.9f, false, 40, 0, 63, 6},
    };
    for (const PreciseCase &t : cases) {
        IQV264E_CTRL_PARAM c = Record(t.width, 0, 30.0f, 40);
        c.bitRate = t.bitRate;
        c.minQp = 10;
        SetCtrlWord(c, 172, t.trouble);
        SetCtrlWord(c, 184, t.level);
        SetCtrlWord(c, 176, t.run);
        SetCtrlWord(c, 180, t.overCount);
        SetCtrlWord(c, 196, t.under);
        SetCtrlWord(c, 200, t.step);
        SetCtrlWord(c, 240, t.lastQp);
        SetCtrlFloat(c, 204, t.average);
        EXPECT_EQ(SwPreciseRateControl(c, t.paramRate, t.idr, t.systemOs, 1), t.applied) << t.what;
        EXPECT_EQ(c.maxQp, t.maxQp) << t.what;
        EXPECT_EQ(CtrlWord(c, 252), t.ceiling) << t.what;
        EXPECT_EQ(c.bitRate, t.newRate) << t.what;
        EXPECT_EQ(CtrlWord(c, 184), t.newLevel) << t.what;
        EXPECT_EQ(c.minQp, t.applied ? 20u : 10u) << t.what;
        EXPECT_EQ(CtrlWord(c, 144), t.applied ? 1u : 0u) << t.what;
        EXPECT_EQ(CtrlWord(c, 244), t.applied ? t.bitRate : 0u) << t.what;
    }
}

} // namespace
