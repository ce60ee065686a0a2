/* Who waits for the next tick. An idle consumer keeps time itself, so an expiry wakes one
 * thread, which ticks and runs the callback; the tick thread stays asleep. When a callback
 * runs past a period the tick thread keeps time meanwhile, so later expiries are pushed
 * on their ticks while the consumer is busy. */
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "manager_fixture.h"
#include "timer_seam.h"
#include "vyra_os_timer.h"

namespace {

using timer_test::CountingCallback;
using timer_test::Recorder;
using timer_test::RecordingCallback;

constexpr uint64_t kPeriodUs = 10000;
std::atomic<uint64_t> g_fakeNowUs{5000000};
uint64_t FakeNow() { return g_fakeNowUs.load(); }

class KeeperTest : public timer_test::ManagerTest {
protected:
    void SetUp() override {
        vyra_timer::ManagerSetClockSeam(FakeNow);
        ManagerTest::SetUp();
        vyra_timer::ManagerTickOnce();   /* no timer left: the platform timer stops */
        vyra_timer::ManagerSetManualTickForTest(false);
    }
    void TearDown() override {
        ManagerTest::TearDown();
        vyra_timer::ManagerSetManualTickForTest(true);
        vyra_timer::ManagerSetClockSeam(nullptr);
    }
};

TEST_F(KeeperTest, AnIdleConsumerWaitsForTheTickAndRunsWhatItPushed) {
    Recorder rec;
    Create(2, OS_TMR_TYPE_PERIOD, RecordingCallback, &rec);
    /* Until a consumer just started has come to its first wait, the tick thread keeps time. */
    ASSERT_TRUE(timer_test::WaitFor([] { return vyra_timer::ManagerKeeperIsConsumerForTest(); }));
    const uint64_t takeOvers = vyra_timer::ManagerTakeOverCountForTest();
    uint32_t keptByConsumer = 0;
    uint32_t stretches = 0;
    for (uint32_t passed = 0; passed < 20;) {
        ASSERT_TRUE(vyra_timer::ManagerWaitSleepingForTest());
        keptByConsumer += vyra_timer::ManagerKeeperIsConsumerForTest() ? 1u : 0u;
        ++stretches;
        uint32_t step = std::min(20u - passed, vyra_timer::ManagerSleepTicksForTest());
        ASSERT_GT(step, 0u);
        g_fakeNowUs += step * kPeriodUs;
        vyra_timer::ManagerClockMovedForTest();
        passed += step;
        ASSERT_TRUE(vyra_timer::ManagerWaitSleepingForTest());
        Settle();
    }
    ASSERT_EQ(10u, rec.Count());
    for (const timer_test::Firing &f : rec.firings) {
        EXPECT_EQ(std::string("OS_TIMER_CONSUMER").substr(0, 15), f.thread);
    }
    /* Only a callback preempted for a whole period (a loaded machine) hands the time to the
     * tick thread for a while. */
    if (vyra_timer::ManagerTakeOverCountForTest() == takeOvers) {
        EXPECT_EQ(stretches, keptByConsumer) << "the tick thread waited for a tick the consumer could wait for";
    }
}

/* A callback that holds the consumer until the test lets it go. */
struct Hold {
    std::mutex lock;
    std::condition_variable cv;
    bool entered = false;
    bool open = false;
};

int32_t HoldingCallback(OsTmrInfo *info) {
    auto *h = reinterpret_cast<Hold *>(info->para[0]);
    std::unique_lock<std::mutex> lk(h->lock);
    h->entered = true;
    h->cv.notify_all();
    h->cv.wait(lk, [h] { return h->open; });
    timer_test::g_callbacksDone++;
    return 0;
}

TEST_F(KeeperTest, WhileACallbackRunsPastAPeriodTheTickThreadPushesLaterExpiries) {
    vyra_timer::ManagerSetClockSeam(nullptr);   /* real periods pass while the callback holds */
    Hold hold;
    std::atomic<uint32_t> counter{0};
    Create(1, OS_TMR_TYPE_ONCE, HoldingCallback, &hold);
    Create(1, OS_TMR_TYPE_PERIOD, CountingCallback, &counter);
    {
        std::unique_lock<std::mutex> lk(hold.lock);
        ASSERT_TRUE(hold.cv.wait_for(lk, std::chrono::seconds(10), [&hold] { return hold.entered; }));
    }
    const uint32_t pushed = vyra_timer::ManagerPushCountForTest();
    EXPECT_TRUE(timer_test::WaitFor([pushed] { return vyra_timer::ManagerPushCountForTest() >= pushed + 3; }))
        << "no tick while the consumer was held";
    EXPECT_GE(vyra_timer::ManagerTakeOverCountForTest(), 1u);
    {
        std::lock_guard<std::mutex> lk(hold.lock);
        hold.open = true;
        hold.cv.notify_all();
    }
    for (void *h : handles_) {
        OsTmrDelete(h);
    }
    handles_.clear();
    Settle();
    EXPECT_GE(counter.load(), 3u);
}

}  // namespace
