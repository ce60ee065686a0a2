/* Timer manager: the dispatch ring between the tick and the consumer thread, a full
 * ring, callbacks that use the manager, stopping the consumer, and the real tick. */
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <thread>

#include "manager_fixture.h"

using namespace timer_test;

namespace {

/* A callback that holds the consumer until the test opens the gate, and can run a
 * task of its own (through the manager) while it holds it. */
struct Gate {
    std::mutex lock;
    std::condition_variable cv;
    bool entered = false;
    bool open = false;
    std::function<void()> whileHeld;

    void WaitEntered() {
        std::unique_lock<std::mutex> lk(lock);
        ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(5), [this] { return entered; }));
    }
    void Open() {
        std::lock_guard<std::mutex> lk(lock);
        open = true;
        cv.notify_all();
    }
};

int32_t GateCallback(OsTmrInfo *info) {
    auto *g = reinterpret_cast<Gate *>(info->para[0]);
    std::unique_lock<std::mutex> lk(g->lock);
    g->entered = true;
    g->cv.notify_all();
    g->cv.wait(lk, [g] { return g->open; });
    lk.unlock();
    if (g->whileHeld) {
        g->whileHeld();
    }
    g_callbacksDone++;
    return 0;
}

constexpr uint32_t kRingCapacity = 255;

class DispatchTest : public ManagerTest {
protected:
    /* A held consumer and `count` periodic timers that expire on every tick. */
    void HoldConsumerWith(Gate &gate, uint32_t count, std::atomic<uint32_t> &counter) {
        Create(1, OS_TMR_TYPE_ONCE, GateCallback, &gate);
        for (uint32_t i = 0; i < count; ++i) {
            Create(1, OS_TMR_TYPE_PERIOD, CountingCallback, &counter);
        }
        vyra_timer::ManagerTickOnce();
        gate.WaitEntered();
    }
};

/* The tick waits for ring room outside the manager's lock: a held callback can still
 * create and delete timers while the ring is full and the tick is waiting. */
TEST_F(DispatchTest, CallbackCreatesAndDeletesWhileTheTickWaitsForRingRoom) {
    Gate gate;
    std::atomic<uint32_t> counter{0};
    HoldConsumerWith(gate, 200, counter);   /* tick 1: 200 pending */
    std::thread ticker([] { vyra_timer::ManagerTickOnce(); });   /* tick 2 waits at 255 */
    ASSERT_TRUE(WaitFor([] { return vyra_timer::ManagerPendingCountForTest() == kRingCapacity; }));
    std::promise<std::pair<int32_t, int32_t>> result;
    gate.whileHeld = [&result] {
        OsTmrInfo info{};
        info.interval10Ms = 1000;
        info.tmrType = OS_TMR_TYPE_PERIOD;
        info.callback = CountingCallback;
        void *h = nullptr;
        int32_t created = OsTmrCreate(&info, &h);
        int32_t deleted = OsTmrDelete(h);
        result.set_value({created, deleted});
    };
    /* The callback runs its work after the gate opens but before the consumer pops
     * again, so the ring is still full and the tick still waits. */
    auto future = result.get_future();
    gate.Open();
    ASSERT_EQ(std::future_status::ready, future.wait_for(std::chrono::seconds(5)))
        << "a callback using the manager while the tick waited for room hung";
    EXPECT_EQ(std::make_pair(0, 0), future.get());
    ticker.join();
    Settle();
    EXPECT_EQ(400u, counter.load()) << "no dispatch lost while waiting without limit";
    EXPECT_EQ(0u, vyra_timer::ManagerPendingCountForTest());
}

TEST_F(DispatchTest, FullRingWithFiniteWaitThrowsTheExpiryAndTheTickCarriesOn) {
    TraceCapture trace;
    KSOP_NewTimeSetWaitTime(1000);
    Gate gate;
    std::atomic<uint32_t> counter{0};
    HoldConsumerWith(gate, 200, counter);
    uint64_t dropped = vyra_timer::ManagerDroppedCountForTest();
    vyra_timer::ManagerTickOnce();   /* 55 fit, 145 are thrown after 1 ms each */
    EXPECT_EQ(kRingCapacity, vyra_timer::ManagerPendingCountForTest());
    EXPECT_EQ(dropped + 145, vyra_timer::ManagerDroppedCountForTest());
    EXPECT_EQ(145u, trace.CountContaining("<WARN> Task queue is full for 1000 us so a task is thrown."));
    gate.Open();
    Settle();
    EXPECT_EQ(255u, counter.load());
    Tick();   /* periodic timers are placed again as usual */
    EXPECT_EQ(455u, counter.load());
    KSOP_NewTimeSetWaitTime(-1);
}

/* After the consumer is stopped nothing waits on the ring: pending and later dispatches
 * are dropped and counted, even when the tick would wait without limit. */
TEST_F(DispatchTest, DeinitWhileDispatchesArePendingDropsThemAndNothingWaits) {
    Gate gate;
    std::atomic<uint32_t> counter{0};
    HoldConsumerWith(gate, 100, counter);
    ASSERT_EQ(100u, vyra_timer::ManagerPendingCountForTest());
    uint64_t dropped = vyra_timer::ManagerDroppedCountForTest();
    std::thread stopper([] { OsTmrManagerDeinit(); });
    ASSERT_TRUE(WaitFor([] { return vyra_timer::ManagerPendingCountForTest() == 0; }));
    EXPECT_EQ(dropped + 100, vyra_timer::ManagerDroppedCountForTest());
    gate.Open();
    stopper.join();   /* returns once the running callback has ended */
    EXPECT_FALSE(vyra_timer::ManagerConsumerRunningForTest());
    for (int i = 0; i < 5; ++i) {
        vyra_timer::ManagerTickOnce();   /* would hang if it waited for room */
    }
    EXPECT_EQ(dropped + 600, vyra_timer::ManagerDroppedCountForTest());
    EXPECT_EQ(0u, counter.load());
    EXPECT_EQ(0u, vyra_timer::ManagerPendingCountForTest());
    /* What was dropped never counts as pushed. */
    g_callbacksDone = vyra_timer::ManagerPushCountForTest();
    ASSERT_EQ(0, OsTmrManagerInit(0, 10000, 0));   /* the consumer comes back */
    EXPECT_TRUE(vyra_timer::ManagerConsumerRunningForTest());
    Tick();
    EXPECT_EQ(100u, counter.load());
}

int32_t DeinitFromCallback(OsTmrInfo *info) {
    OsTmrManagerDeinit();
    reinterpret_cast<std::atomic<uint32_t> *>(info->para[0])->fetch_add(1);
    g_callbacksDone++;
    return 0;
}

TEST_F(DispatchTest, DeinitFromACallbackDoesNotWaitForItself) {
    std::atomic<uint32_t> n{0};
    Create(1, OS_TMR_TYPE_ONCE, DeinitFromCallback, &n);
    vyra_timer::ManagerTickOnce();
    // The consumer's flag drops inside the callback, before the callback's own count: wait for both.
    ASSERT_TRUE(WaitFor([&n] { return n.load() == 1u && !vyra_timer::ManagerConsumerRunningForTest(); }));
    EXPECT_EQ(1u, n.load());
    ASSERT_EQ(0, OsTmrManagerInit(0, 10000, 0));
    Settle();
}

/* Stops the manager and starts it again from inside a callback, as a library that shuts
 * down and comes back would; para[1] receives the start's result. */
int32_t RestartFromCallback(OsTmrInfo *info) {
    OsTmrManagerDeinit();
    *reinterpret_cast<int32_t *>(info->para[1]) = OsTmrManagerInit(0, 10000, 0);
    reinterpret_cast<std::atomic<uint32_t> *>(info->para[0])->fetch_add(1);
    g_callbacksDone++;
    return 0;
}

TEST_F(DispatchTest, DeinitAndInitFromACallbackLeaveAConsumerThatRunsLaterExpiries) {
    std::atomic<uint32_t> restarts{0};
    int32_t result = -2;
    OsTmrInfo info{};
    info.paraNum = 2;
    info.para[0] = reinterpret_cast<uintptr_t>(&restarts);
    info.para[1] = reinterpret_cast<uintptr_t>(&result);
    info.interval10Ms = 1;
    info.tmrType = OS_TMR_TYPE_ONCE;
    info.callback = RestartFromCallback;
    void *h = nullptr;
    ASSERT_EQ(0, OsTmrCreate(&info, &h));
    std::atomic<uint32_t> periodic{0};
    Create(2, OS_TMR_TYPE_PERIOD, CountingCallback, &periodic);
    Tick();   /* the one-shot runs and restarts the manager */
    ASSERT_EQ(1u, restarts.load());
    EXPECT_EQ(0, result);
    EXPECT_TRUE(WaitFor([] { return vyra_timer::ManagerConsumerRunningForTest(); }));
    /* The promise of a successful start: later expiries are run. */
    Tick(10);
    EXPECT_EQ(5u, periodic.load());
    EXPECT_TRUE(vyra_timer::ManagerConsumerRunningForTest());
}

/* A late callback (longer than one tick) is counted. */
int32_t SlowCallback(OsTmrInfo *) {
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    g_callbacksDone++;
    return 0;
}

TEST_F(DispatchTest, CallbackLongerThanATickIsCountedLate) {
    uint32_t late = vyra_timer::ManagerLateCountForTest();
    Create(1, OS_TMR_TYPE_ONCE, SlowCallback, nullptr);
    Tick();
    EXPECT_EQ(late + 1, vyra_timer::ManagerLateCountForTest());
}

/* The real tick: 10 ms periods on the tick thread; it stops when the last timer goes. */
TEST_F(DispatchTest, RealTickFiresPeriodicTimerAndStopsWhenNoTimerIsLeft) {
    vyra_timer::ManagerSetManualTickForTest(false);
    Recorder rec;
    void *h = Create(1, OS_TMR_TYPE_PERIOD, RecordingCallback, &rec);
    EXPECT_TRUE(WaitFor([&rec] { return rec.Count() >= 5; }));
    EXPECT_EQ(0, OsTmrDelete(h));
    handles_.clear();
    EXPECT_TRUE(WaitFor([] { return !vyra_timer::ManagerPlatformTimerRunningForTest(); }));
    vyra_timer::ManagerSetManualTickForTest(true);
    std::lock_guard<std::mutex> lk(rec.lock);
    ASSERT_GE(rec.firings.size(), 5u);
    // The consumer reads the manager's time when it runs a dispatch: a consumer that falls
    // behind a tick runs two dispatches at one reading, so time never goes back but may repeat.
    for (size_t i = 1; i < rec.firings.size(); ++i) {
        EXPECT_GE(rec.firings[i].tick, rec.firings[i - 1].tick);
    }
    EXPECT_EQ(std::string("OS_TIMER_CONSUMER").substr(0, 15), rec.firings[0].thread);
}

}  // namespace
