/*
 * The adaptive buffer's delay estimator: the histogram's quantile target and forgetting factor,
 * the two peak layers' thresholds, periods and pattern, the recent delay spread.
 */
#include <gtest/gtest.h>

#include "jbx_jb_delay_est.h"

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kPacket = 960; /* 20 ms */

struct Feeder {
    Feeder() { JBX_JB_DelayEstimate_Reset(&est); }
    /* The next packet in sequence, arriving gap ms after the previous one, with this delay. */
    void Packet(int32_t delay, int32_t gap = 20)
    {
        ASSERT_EQ(JBX_JB_DelayEstimate(&est, delay, gap, seq, seq * kPacket, kRate), 0);
        ++seq;
    }
    int64_t Sum() const
    {
        int64_t sum = 0;
        for (int32_t bin : est.iatHist) {
            sum += bin;
        }
        return sum;
    }
    JbxDelayEstimator est{};
    uint16_t seq = 100;
};

TEST(AjbDelayEst, ResetValues)
{
    Feeder f;
    EXPECT_EQ(f.est.baseTarget, 2);
    EXPECT_EQ(f.est.packetMs, 20);
    EXPECT_EQ(f.est.iatFactor, 0);
    int32_t found = -1, spread = -1, peak = -1;
    JBX_JB_DelayEstimate_GetPeak(&f.est, &found, &spread, &peak);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(spread, JBX_JB_DELAY_SPREAD_INIT);
    EXPECT_EQ(f.est.layers[0].maxPeriodMs, 10000);
    EXPECT_EQ(f.est.layers[1].maxPeriodMs, 40000);
    EXPECT_EQ(f.est.layers[0].elapsedMs, -1);
    EXPECT_EQ(JBX_JB_DelayEstimate(nullptr, 0, 0, 0, 0, kRate), -1);
    EXPECT_EQ(JBX_JB_DelayEstimate(&f.est, 0, 0, 0, 0, 999), -1);
}

TEST(AjbDelayEst, ForgettingFactorSettlesAtItsValue)
{
    Feeder f;
    for (int i = 0; i < 100; ++i) {
        f.Packet(40);
    }
    EXPECT_EQ(f.est.iatFactor, JBX_JB_IAT_FACTOR_Q15);
    EXPECT_NEAR(static_cast<double>(f.Sum()), static_cast<double>(1 << 30), 64.0);
}

/* The target is the smallest count whose tail probability is at most 1/20. */
TEST(AjbDelayEst, BaseTargetIsTheQuantile)
{
    struct Case {
        int32_t gapMs;
        int32_t target;
    } cases[] = {{0, 1}, {20, 1}, {60, 3}, {140, 7}, {5000, 64}};
    for (const Case &c : cases) {
        Feeder f;
        f.Packet(40);
        f.Packet(40, c.gapMs); /* a fresh histogram takes the first count whole */
        EXPECT_EQ(f.est.baseTarget, c.target) << c.gapMs;
    }
    /* 1 in 10 arrivals at 3 packet times puts the 95th percentile at 3; 1 in 40 leaves it at 1. */
    for (int32_t every : {10, 40}) {
        Feeder f;
        f.Packet(40);
        for (int i = 0; i < 4000; ++i) {
            f.Packet(40, i % every == 0 ? 60 : 20);
        }
        EXPECT_EQ(f.est.baseTarget, every == 10 ? 3 : 1) << every;
        EXPECT_NEAR(static_cast<double>(f.Sum()), static_cast<double>(1 << 30), 64.0);
    }
    /* A jump forward takes the missing packets off the count; a late packet adds its distance. */
    Feeder f;
    f.Packet(40);
    f.seq += 2;
    f.Packet(40, 60);
    EXPECT_EQ(f.est.baseTarget, 1);
}

/* With 20 ms packets and a base target of 5 (P0 = 100 ms): the rise thresholds of the layers. */
TEST(AjbDelayEst, PeakRisesByLayer)
{
    struct Case {
        int32_t rise;
        int32_t layer0, layer1;
    } cases[] = {{150, 0, 1}, {200, 1, 1}, {300, 1, 0}, {130, 0, 0}, {177, 0, 1}, {178, 1, 1}, {139, 0, 0}};
    for (const Case &c : cases) {
        Feeder f;
        f.Packet(50, 100);
        f.Packet(50, 100);
        ASSERT_EQ(f.est.baseTarget, 5);
        f.Packet(50 + c.rise / 2, 100); /* a rise over two packets adds up */
        f.Packet(50 + c.rise, 100);
        EXPECT_EQ(f.est.layers[0].count, 0) << c.rise;
        f.Packet(40, 100); /* the fall ends the rise */
        EXPECT_EQ(f.est.layers[0].count, c.layer0) << c.rise;
        EXPECT_EQ(f.est.layers[1].count, c.layer1) << c.rise;
        if (c.layer0 != 0) {
            EXPECT_EQ(f.est.layers[0].peaks[0].height, c.rise);
            EXPECT_EQ(f.est.layers[0].peaks[0].delay, 50 + c.rise);
        }
    }
}

void Spike(Feeder &f, int32_t height)
{
    f.Packet(40);
    f.Packet(40 + height);
    f.Packet(40);
}

TEST(AjbDelayEst, PeakPatternNeedsTwoPeaksWithinTwicePeriod)
{
    Feeder f;
    f.Packet(40);
    Spike(f, 400);
    int32_t found = -1, spread = 0, peak = 0;
    JBX_JB_DelayEstimate_GetPeak(&f.est, &found, &spread, &peak);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(spread, 400);
    JBX_JB_DelayEstimate_Tick(&f.est, 5000);
    Spike(f, 300);
    JBX_JB_DelayEstimate_GetPeak(&f.est, &found, &spread, &peak);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(peak, 440);
    EXPECT_EQ(f.est.layers[0].peaks[1].period, 5000);
    JBX_JB_DelayEstimate_Tick(&f.est, 10000);
    JBX_JB_DelayEstimate_GetPeak(&f.est, &found, &spread, &peak);
    EXPECT_EQ(found, 1);
    JBX_JB_DelayEstimate_Tick(&f.est, 10);
    JBX_JB_DelayEstimate_GetPeak(&f.est, &found, &spread, &peak);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(peak, 0);
}

TEST(AjbDelayEst, LongPeriodRestartsAndVeryLongClears)
{
    Feeder f;
    f.Packet(40);
    Spike(f, 400);
    JBX_JB_DelayEstimate_Tick(&f.est, 3000);
    Spike(f, 400);
    ASSERT_EQ(f.est.layers[0].count, 2);
    JBX_JB_DelayEstimate_Tick(&f.est, 10001); /* over the period: timing restarts, nothing stored */
    Spike(f, 400);
    EXPECT_EQ(f.est.layers[0].count, 2);
    EXPECT_EQ(f.est.layers[0].elapsedMs, 0);
    JBX_JB_DelayEstimate_Tick(&f.est, 20001); /* over twice the period: the layer is cleared */
    Spike(f, 400);
    EXPECT_EQ(f.est.layers[0].count, 0);
    EXPECT_EQ(f.est.layers[0].elapsedMs, 0);
    /* A layer keeps its 8 newest peaks. */
    for (int i = 0; i < 12; ++i) {
        JBX_JB_DelayEstimate_Tick(&f.est, 1000 + i);
        Spike(f, 400);
    }
    EXPECT_EQ(f.est.layers[0].count, JBX_JB_PEAK_NUM);
    EXPECT_EQ(f.est.layers[0].peaks[JBX_JB_PEAK_NUM - 1].period, 1011);
    EXPECT_EQ(JBX_JB_DelayEstimate_SetMaxPeriod(&f.est, 0, 5000), 0);
    EXPECT_EQ(f.est.layers[0].maxPeriodMs, 5000);
    EXPECT_EQ(JBX_JB_DelayEstimate_SetMaxPeriod(&f.est, 1, 5000), -1);
    EXPECT_EQ(JBX_JB_DelayEstimate_SetMaxPeriod(&f.est, 0, 0), -1);
}

TEST(AjbDelayEst, DelayListIsAFiftyEntryWindow)
{
    Feeder f;
    for (int32_t d = 0; d < 120; ++d) {
        f.Packet(d);
    }
    int32_t spread = 0;
    JBX_JB_DelayEstimate_GetPeak(&f.est, nullptr, &spread, nullptr);
    EXPECT_EQ(spread, JBX_JB_DELAY_LIST_NUM - 1);
    EXPECT_EQ(f.est.listCount, JBX_JB_DELAY_LIST_NUM);
    /* Each entry's spread is taken when it enters: the jump leaves the window only after two
     * windows' worth of packets. */
    for (int i = 0; i < 60; ++i) {
        f.Packet(500);
    }
    JBX_JB_DelayEstimate_GetPeak(&f.est, nullptr, &spread, nullptr);
    EXPECT_GT(spread, 0);
    for (int i = 0; i < 39; ++i) {
        f.Packet(500);
    }
    JBX_JB_DelayEstimate_GetPeak(&f.est, nullptr, &spread, nullptr);
    EXPECT_EQ(spread, 0);
}

}  // namespace
