// The input path's arithmetic: the measured rate, the limiter's drop pattern and the stall
// watchdog, on time stamps the test makes.
#include <gtest/gtest.h>

#include "h264he_harness.h"
#include "input_pacing.h"

namespace {

struct LimitCase {
    uint32_t inFps;
    uint32_t target;
    uint32_t steadyPeriod; // in steady state every steadyPeriod-th input is kept/dropped (0: none dropped)
};

TEST(H264HeInputPacing, LimiterDropsEvenlyAboveTheConfiguredRate)
{
    const LimitCase cases[] = {{60, 30, 2}, {40, 30, 4}, {25, 30, 0}, {30, 30, 0}, {24, 24, 0}};
    for (const LimitCase &c : cases) {
        FrameRateRecorder recorder("FrameRateRecorder", 200);
        const uint64_t stepNs = 1000000000ull / c.inFps;
        uint32_t dropped = 0, steadyDropped = 0;
        std::vector<uint32_t> steadyDrops;
        for (uint32_t n = 1; n <= 600; ++n) {
            recorder.Add(n * stepNs);
            bool drop = FrameRateLimitDrops(recorder.Rate(), c.target, n);
            dropped += drop ? 1 : 0;
            if (n > 200 && drop) {
                ++steadyDropped;
                steadyDrops.push_back(n);
            }
        }
        if (c.steadyPeriod == 0) {
            EXPECT_EQ(dropped, 0u) << c.inFps;
            continue;
        }
        // Inputs 201..600 with a full recorder: exactly one in steadyPeriod dropped, evenly.
        EXPECT_EQ(steadyDropped, 400u / c.steadyPeriod) << c.inFps;
        for (size_t i = 1; i < steadyDrops.size(); ++i) {
            EXPECT_EQ(steadyDrops[i] - steadyDrops[i - 1], c.steadyPeriod) << c.inFps;
        }
        EXPECT_EQ(recorder.Count(), 200u);
    }
}

TEST(H264HeInputPacing, RecorderEstimatesAndLimits)
{
    FrameRateRecorder r("FrameRateRecorder", 3);
    EXPECT_EQ(r.Rate(), 0u);
    r.Add(1000000);
    EXPECT_EQ(r.Rate(), 0u); // one stamp
    r.Add(1500000);
    EXPECT_EQ(r.Rate(), 0u); // span under 1 ms
    r.Add(51000000);
    EXPECT_EQ(r.Rate(), 40u); // 2 intervals x 1000 / 50 ms
    r.Add(101000000);         // the oldest goes: 3 stamps over 99 ms
    EXPECT_EQ(r.Count(), 3u);
    EXPECT_EQ(r.Rate(), 20u);
    r.Add(50000000); // a clock stepping back
    EXPECT_EQ(r.Rate(), 0u);
    r.Close();
    r.Add(200000000);
    EXPECT_EQ(r.Count(), 0u);
    // The limiter's u32 arithmetic at the edges.
    EXPECT_FALSE(FrameRateLimitDrops(0, 30, 5));
    EXPECT_FALSE(FrameRateLimitDrops(30, 30, 5));
    EXPECT_TRUE(FrameRateLimitDrops(60, 30, 1));
    EXPECT_FALSE(FrameRateLimitDrops(60, 30, 2));
}

TEST(H264HeInputPacing, WatchdogAsksOncePerStallAfterMoreThanFiveSeconds)
{
    CodecSeamSetLogTap(&HeardLog::Tap);
    HeardLog::Get().Clear();
    StallWatchdog w;
    uint32_t inputs = 0;
    std::vector<uint64_t> fired;
    auto feed = [&](uint64_t from, uint64_t to, bool outputs) {
        for (uint64_t t = from; t < to; t += 33) {
            if (w.OnInput(t, inputs)) {
                fired.push_back(t);
                continue; // refused
            }
            ++inputs;
            if (outputs) {
                w.OnOutput(t + 5);
            }
        }
    };
    const uint64_t t0 = 100000;
    feed(t0, t0 + 10000, true);
    EXPECT_TRUE(fired.empty());
    const uint64_t lastOut = w.LastOutputMs();
    feed(t0 + 10000, t0 + 40000, false); // the core stalls, inputs go on
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_GT(fired[0] - lastOut, StallWatchdog::kStallMs);
    EXPECT_LE(fired[0] - lastOut, StallWatchdog::kStallMs + 33);
    EXPECT_EQ(w.LastOutputMs(), 0u);
    EXPECT_EQ(HeardLog::Get().Count("Recreate enc! curTime["), 1u);
    // Another output arms it again.
    w.OnOutput(t0 + 40000);
    feed(t0 + 40000, t0 + 50000, false);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_GT(fired[1] - (t0 + 40000), StallWatchdog::kStallMs);
    CodecSeamSetLogTap(nullptr);
}

TEST(H264HeInputPacing, WatchdogNeedsInputsInTheLastWholeSecond)
{
    StallWatchdog w;
    // The first input starts the stall count; no output ever comes.
    EXPECT_FALSE(w.OnInput(1000, 0));
    EXPECT_EQ(w.LastOutputMs(), 1000u);
    // A lone input much later: the last window was more than two seconds ago, nothing counted.
    EXPECT_FALSE(w.OnInput(9000, 1));
    EXPECT_EQ(w.LastSecondInputs(), 0u);
    // Inputs go on through a whole second: now it fires.
    uint32_t n = 2;
    bool fired = false;
    for (uint64_t t = 9100; t < 10200 && !fired; t += 100) {
        fired = w.OnInput(t, n++);
    }
    EXPECT_TRUE(fired);
}

} // namespace
