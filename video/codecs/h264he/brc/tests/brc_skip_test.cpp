// The skip extension as tables and a property: page-change thresholds and targets, the skip
// cadence, the fast-motion gate, the QP predictor and the recode sizes.
#include <random>

#include <gtest/gtest.h>

#include "brc_skip.h"

namespace {

BrcSkipModel Model(double fps)
{
    BrcSkipModel m;
    m.frameRate = fps;
    m.bitsPerFrame = 2000000.0 / fps;
    m.m_fastMotionState = false;
    m.encOrder = 5;
    return m;
}

TEST(H264HeBrcSkip, PageThresholdsAndTargets)
{
    struct Case {
        int32_t fr, high, mid1, mid2, low;
    } cases[] = {{30, 22, 15, 7, 3}, {5, 13, 8, 5, 2}, {60, 45, 30, 15, 7}, {1, 3, 2, 1, 0}};
    for (const Case &c : cases) {
        BrcPageThresholds t = BrcPageThresholdsFor(c.fr);
        EXPECT_EQ(t.tHigh, c.high) << c.fr;
        EXPECT_EQ(t.tMid1, c.mid1) << c.fr;
        EXPECT_EQ(t.tMid2, c.mid2) << c.fr;
        EXPECT_EQ(t.tLow, c.low) << c.fr;
    }
    struct Target {
        double budgets;
        int32_t target;
    } targets[] = {{25, 22}, {10, 7}, {5, 3}, {3, 0}};
    for (const Target &t : targets) {
        BrcSkipModel m = Model(30);
        m.noPageCount = 5; // past the first falls
        m.UpdatePageSkipCnt(t.budgets * m.bitsPerFrame, BrcFrameType::P);
        EXPECT_EQ(m.pageSkipTarget, t.target) << t.budgets;
    }
    // An I frame or fast motion ends a budget at once.
    BrcSkipModel m = Model(30);
    m.UpdatePageSkipCnt(25 * m.bitsPerFrame, BrcFrameType::P);
    m.UpdatePageSkipCnt(25 * m.bitsPerFrame, BrcFrameType::I);
    EXPECT_EQ(m.pageSkipTarget, 0);
    m.m_fastMotionState = true;
    m.pageSkipTarget = 7;
    EXPECT_FALSE(m.IsSkipThisFrame() && m.pageSkipTarget != 0);
    EXPECT_EQ(m.pageSkipTarget, 0);
}

TEST(H264HeBrcSkip, TheFirstFiveLowerTargetsOnlyFallToMid1)
{
    BrcSkipModel m = Model(30);
    for (int round = 1; round <= 7; ++round) {
        m.UpdatePageSkipCnt(25 * m.bitsPerFrame, BrcFrameType::P);
        ASSERT_EQ(m.pageSkipTarget, 22);
        m.UpdatePageSkipCnt(1 * m.bitsPerFrame, BrcFrameType::P);
        EXPECT_EQ(m.pageSkipTarget, round <= 5 ? 15 : 0) << round;
        EXPECT_EQ(m.noPageCount, round);
    }
}

TEST(H264HeBrcSkip, CadenceByLevelAndFastMotionGate)
{
    for (uint32_t level = 0; level <= 5; ++level) {
        int skipped = 0;
        for (uint32_t pos = 0; pos < 6; ++pos) {
            skipped += BrcSkipPattern(level, pos) == 0 ? 1 : 0;
        }
        EXPECT_EQ(skipped, static_cast<int>(level));
    }
    // Level 3 held (no buffer deviation): every other frame, positions 1, 3 and 5.
    BrcSkipModel m = Model(30);
    m.SkipLevel = 3;
    std::vector<int64_t> skips;
    for (int i = 0; i < 12; ++i) {
        if (m.IsSkipThisFrame()) {
            skips.push_back(m.m_skipCount % 6);
        }
    }
    // At position 0 the level is re-decided: zero deviation lowers nothing, rises nothing.
    EXPECT_EQ(m.SkipLevel, 3u);
    EXPECT_EQ(skips, (std::vector<int64_t>{1, 3, 5, 1, 3, 5}));

    BrcSkipModel f = Model(30);
    f.m_fastMotionState = true;
    for (int i = 0; i < 59; ++i) {
        f.IsSkipThisFrame();
        f.SetFastMotionState(false);
        ASSERT_TRUE(f.m_fastMotionState) << i; // before max(10, 2 fr) = 60 decisions
    }
    f.IsSkipThisFrame();
    f.SetFastMotionState(false);
    EXPECT_FALSE(f.m_fastMotionState);
}

TEST(H264HeBrcSkip, NextQpAndRecodeSizes)
{
    struct Case {
        int32_t preAverQp;
        double deviationBudgets;
        uint32_t skipLevel;
        int32_t want;
    } cases[] = {
        {24, -20, 0, 23}, // low QP: one down only
        {30, -20, 0, 27}, // up to three down
        {30, 20, 0, 33},
        {30, 0, 0, 30},
        {30, -1, 3, 30},  // -1 with skipping on: unchanged
    };
    for (const Case &c : cases) {
        BrcSkipModel m = Model(30);
        m.preAverQp = c.preAverQp;
        m.SkipLevel = c.skipLevel;
        m.totalDeviation = c.deviationBudgets * m.bitsPerFrame;
        EXPECT_EQ(m.GetNextQP(10, 51), c.want) << c.preAverQp << " " << c.deviationBudgets;
    }
    // After a page-change skip a rise is only one.
    BrcSkipModel p = Model(30);
    p.preAverQp = 30;
    p.totalDeviation = 20 * p.bitsPerFrame;
    p.m_pageSkipFlag = true;
    EXPECT_EQ(p.GetNextQP(10, 51), 31);
    EXPECT_FALSE(p.m_pageSkipFlag);

    BrcSkipModel r = Model(30);
    const double b = r.bitsPerFrame;
    EXPECT_DOUBLE_EQ(r.GetRecodeFrameSize(BrcFrameType::P, b, 0), 30 * b);
    EXPECT_DOUBLE_EQ(r.GetRecodeFrameSize(BrcFrameType::I, b, 0), 24 * b);
    EXPECT_DOUBLE_EQ(r.GetRecodeFrameSize(BrcFrameType::P, b, 1), 40 * b);
    EXPECT_DOUBLE_EQ(r.GetRecodeFrameSize(BrcFrameType::I, b, 1), 32 * b);
    r.totalDeviation = 2 * b;
    EXPECT_DOUBLE_EQ(r.GetRecodeFrameSize(BrcFrameType::P, b, 0), 25 * b);
    r.m_fastMotionState = true;
    EXPECT_DOUBLE_EQ(r.GetRecodeFrameSize(BrcFrameType::P, b, 5), 35 * b); // 10 + 25
}

TEST(H264HeBrcSkip, LevelStaysInRangeOverRandomDeviations)
{
    std::mt19937 rng(105);
    std::uniform_real_distribution<double> dev(-3.0, 12.0);
    BrcSkipModel m = Model(30);
    for (int i = 0; i < 20000; ++i) {
        m.totalDeviation = dev(rng) * m.bitsPerFrame;
        if (i % 3 == 0) {
            m.UpdateBuffRateDiff();
        }
        m.m_fastMotionState = (i / 500) % 2 == 0;
        bool skip = m.IsSkipThisFrame();
        ASSERT_LE(m.SkipLevel, 5u);
        ASSERT_GE(m.BuffRateDiff[0], -2.0);
        if (skip) {
            m.DoSkipThisFrame();
        } else if (i % 7 == 0) {
            m.UpdatePageSkipCnt(dev(rng) * 3 * m.bitsPerFrame, BrcFrameType::P);
        }
        ASSERT_GE(m.pageSkipTarget, 0);
    }
}

} // namespace
