// The sliding window's arithmetic: construction, the limit's moves and the frame allowance.
#include <gtest/gtest.h>

#include "avg_bitrate.h"

namespace {

TEST(H264HeAvgBitrate, WindowOfOneFrame)
{
    AVGBitrate w(1, 1000, 600);
    EXPECT_EQ(w.MaxWinBits(), 1000u);
    EXPECT_EQ(w.Step(), 200u);
    EXPECT_EQ(w.BaseLimit(), 800u);
    EXPECT_EQ(w.MaxWinBitsLim(), 800u);
    EXPECT_EQ(w.CurrPos(), 0u);
    // No earlier frames count in a window of one.
    EXPECT_EQ(w.FrameLimit(false, false, 0), 800u);
    EXPECT_EQ(w.FrameLimit(true, false, 0), 900u);
    EXPECT_EQ(w.FrameLimit(false, true, 0), 1000u);
    EXPECT_EQ(w.FrameLimit(false, false, 2), 1000u);
    EXPECT_EQ(w.FrameLimit(false, false, 1), 900u);
    w.UpdateSlidingWindow(500, 0, false, false, 0);
    EXPECT_EQ(w.MaxWinBitsLim(), 800u); // already at the base
    w.UpdateSlidingWindow(900, 1, false, false, 1);
    EXPECT_EQ(w.MaxWinBitsLim(), 1000u); // re-encode: sum + step/2 = 1000
    w.UpdateSlidingWindow(100, 2, false, false, 0);
    EXPECT_EQ(w.MaxWinBitsLim(), 1000u); // not above base + step: it stays
    w.UpdateSlidingWindow(400, 3, false, true, 0);
    EXPECT_EQ(w.MaxWinBitsLim(), 800u); // scene start: (400 + 1000) / 2 = 700, at least the base
}

TEST(H264HeAvgBitrate, WindowOfFourTightensAndCountsRecentFrames)
{
    AVGBitrate w(4, 1000, 600);
    EXPECT_EQ(w.MaxWinBits(), 4000u);
    EXPECT_EQ(w.Step(), 200u);
    EXPECT_EQ(w.BaseLimit(), 3200u);
    EXPECT_EQ(w.CurrPos(), 3u);
    // Three recent entries of 333 (the start value), each at least 600/3.
    EXPECT_EQ(w.FrameLimit(false, false, 0), 3200u - 999u);
    w.UpdateSlidingWindow(3000, 0, true, false, 0); // panic opens the limit
    EXPECT_EQ(w.CurrPos(), 0u);
    EXPECT_EQ(w.MaxWinBitsLim(), (3000u + 999u + 4000u) / 2);
    const uint32_t opened = w.MaxWinBitsLim();
    w.UpdateSlidingWindow(2500, 0, false, false, 0); // the same frame again: overwritten only
    EXPECT_EQ(w.CurrPos(), 0u);
    EXPECT_EQ(w.MaxWinBitsLim(), opened);
    for (uint32_t order = 1; order < 20; ++order) {
        w.UpdateSlidingWindow(100, order, false, false, 0);
    }
    // Small frames take the limit down a step at a time while it is above base + step.
    EXPECT_EQ(opened, 3999u);
    EXPECT_EQ(w.MaxWinBitsLim(), 3399u);
    // Recent frames beyond the whole window: one bit, not a wrapped-around allowance.
    AVGBitrate full(2, 1000, 1000);
    full.UpdateSlidingWindow(5000, 0, false, false, 0);
    EXPECT_EQ(full.FrameLimit(false, false, 0), 1u);
}

} // namespace
