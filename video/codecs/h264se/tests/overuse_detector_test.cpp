// The overuse detector driven by hand on the plug-in's clock: its check thread is held in its
// first wait, and the test takes the decisions one check at a time.
#include <gtest/gtest.h>

#include "h264se_harness.h"
#include "overuse_detector.h"

namespace {

// A clock whose sleeps wait until the test lets them go; time is set by the test.
struct HeldClock {
    static HeldClock &Get()
    {
        static HeldClock c;
        return c;
    }
    void Install()
    {
        open = false;
        sleeps = 0;
        static const CodecClock table = {
            [] { return Get().ms.load() * 1000000u; }, [] { return Get().ms.load(); }, [] { return Get().ms.load(); },
            [](uint32_t) {
                std::unique_lock<std::mutex> lock(Get().mutex);
                ++Get().sleeps;
                Get().cond.notify_all();
                Get().cond.wait(lock, [] { return Get().open; });
            }};
        CodecClockSeamSet(&table);
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        cond.notify_all();
    }
    std::atomic<uint64_t> ms{1000};
    std::mutex mutex;
    std::condition_variable cond;
    bool open = false;
    int sleeps = 0;
    // The check thread has taken its first check and waits.
    bool WaitHeld()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cond.wait_for(lock, std::chrono::seconds(30), [this] { return sleeps > 0; });
    }
};

class Overuse : public ::testing::Test {
protected:
    void SetUp() override
    {
        HeldClock::Get().Install();
        m_det.reset(new OveruseDetector(4));
        OveruseDetector *det = m_det.get();
        m_det->SetCallback([this, det](unsigned enc, unsigned what) {
            std::lock_guard<std::mutex> lock(m_decisionMutex);
            m_decisions.push_back({enc, what});
            // A callback may call the detector again: it is not called under the detector's lock.
            det->OnTargetFramerateUpdated(25);
            det->OnTargetFramerateUpdated(30);
        });
        m_det->StartCheckForOveruse();
        m_det->OnTargetFramerateUpdated(30);
        ASSERT_TRUE(HeldClock::Get().WaitHeld());
        for (int i = 0; i < 2; ++i) {
            m_det->CheckForOveruse(); // with the thread's own, the three checks that only count
        }
    }
    void TearDown() override
    {
        HeldClock::Get().Release();
        m_det->StopCheckForOveruse();
        m_det.reset();
        CodecClockSeamSet(nullptr);
    }
    // Pictures every 33 ms that take encodeMs each.
    void Frames(int n, uint64_t encodeMs)
    {
        for (int i = 0; i < n; ++i) {
            m_t += 33;
            m_det->FrameCaptured(m_t);
            m_det->FrameSent(m_t + encodeMs);
        }
    }
    // One check at time nowMs; the decisions it took.
    std::vector<std::pair<unsigned, unsigned>> CheckAt(uint64_t nowMs)
    {
        HeldClock::Get().ms = nowMs;
        {
            std::lock_guard<std::mutex> lock(m_decisionMutex);
            m_decisions.clear();
        }
        m_det->CheckForOveruse();
        std::lock_guard<std::mutex> lock(m_decisionMutex);
        return m_decisions;
    }
    void AdaptUpAt(uint64_t nowMs)
    {
        for (int i = 0; i < 14; ++i) {
            ASSERT_TRUE(CheckAt(nowMs).empty()) << i << " at " << nowMs;
        }
        ASSERT_EQ(CheckAt(nowMs), (std::vector<std::pair<unsigned, unsigned>>{{4, 2}}));
    }
    void AdaptDownAt(uint64_t nowMs)
    {
        for (int i = 0; i < 16; ++i) {
            m_det->AddFrameDropNum();
        }
        ASSERT_EQ(CheckAt(nowMs), (std::vector<std::pair<unsigned, unsigned>>{{4, 1}}));
    }

    std::unique_ptr<OveruseDetector> m_det;
    std::mutex m_decisionMutex;
    std::vector<std::pair<unsigned, unsigned>> m_decisions;
    uint64_t m_t = 100000;
};

TEST(OveruseTarget, FrameRateClampsAndDerivedLimits)
{
    const struct {
        unsigned fps, target, dropThr, lowThr;
        float maxDiff;
    } cases[] = {{60, 30, 15, 42, 45.0f}, {30, 30, 15, 42, 45.0f}, {15, 15, 7, 20, 90.0f}, {5, 7, 3, 7, 192.857f}};
    for (const auto &c : cases) {
        OveruseDetector d(1);
        d.OnTargetFramerateUpdated(c.fps);
        OveruseDetector::State s = d.GetState();
        EXPECT_EQ(s.targetFps, c.target) << c.fps;
        EXPECT_EQ(s.dropThr, c.dropThr) << c.fps;
        EXPECT_EQ(s.lowThr, c.lowThr) << c.fps;
        EXPECT_NEAR(s.maxSampleDiffMs, c.maxDiff, 0.01) << c.fps;
    }
}

TEST_F(Overuse, MidpointUsageAndNoDecisionBefore120Frames)
{
    Frames(119, 32);
    EXPECT_EQ(m_det->GetState().usage, 64u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(CheckAt(200000).empty());
    }
    Frames(1, 32);
    EXPECT_GT(m_det->GetState().usage, 85u);
}

TEST_F(Overuse, SixteenDropsAdaptDownEvenAtLowUsage)
{
    Frames(130, 5);
    EXPECT_LT(m_det->GetState().usage, 42u);
    for (int i = 0; i < 15; ++i) {
        m_det->AddFrameDropNum();
    }
    EXPECT_TRUE(CheckAt(200000).empty()); // 15 is not more than the threshold of 15
    AdaptDownAt(200000);
    EXPECT_EQ(m_det->GetState().dropCount, 0u);
}

TEST_F(Overuse, TenHighChecksInARowAdaptDown)
{
    Frames(130, 31);
    EXPECT_GE(m_det->GetState().usage, 85u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_TRUE(CheckAt(200000).empty()) << i;
    }
    EXPECT_EQ(CheckAt(200000), (std::vector<std::pair<unsigned, unsigned>>{{4, 1}}));
}

// Adapt-ups with overuses 20 s or 60 s after them: the delay stays 0 from 0, becomes 40 s after
// a late overuse, doubles after an early one.
TEST_F(Overuse, RampUpDelayGrowsWhenDecisionsFlip)
{
    Frames(130, 5);
    uint64_t t = 1000000;
    AdaptUpAt(t);
    EXPECT_TRUE(m_det->GetState().quickRampUp);
    AdaptDownAt(t + 20000);
    EXPECT_EQ(m_det->GetState().rampUpDelayMs, 0u);
    EXPECT_FALSE(m_det->GetState().quickRampUp);

    t += 100000;
    AdaptUpAt(t);
    AdaptDownAt(t + 60000);
    EXPECT_EQ(m_det->GetState().rampUpDelayMs, 40000u);

    t += 200000;
    AdaptUpAt(t);
    AdaptDownAt(t + 20000);
    EXPECT_EQ(m_det->GetState().rampUpDelayMs, 80000u);

    // No ramp-up before the delay has passed since the last one.
    t += 20000;
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(CheckAt(t + 50000).empty());
    }
    t += 300000;
    AdaptUpAt(t);
    AdaptDownAt(t + 60000);
    EXPECT_EQ(m_det->GetState().rampUpDelayMs, 40000u);
}

TEST(OveruseThread, StopReturnsWhileTheCheckThreadWaits)
{
    CodecClockSeamSet(nullptr);
    OveruseDetector d(2);
    d.StartCheckForOveruse();
    d.StartCheckForOveruse(); // a second start is refused
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        d.StopCheckForOveruse();
        stopped = true;
    });
    stopper.join();
    EXPECT_TRUE(stopped);
}

} // namespace
