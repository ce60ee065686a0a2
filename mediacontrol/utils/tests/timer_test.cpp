// Time texts and the timer thread: one-shot and repeating runs, stopping from outside and from
// the callable.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "media_timer.h"
#include "media_timer_internal.h"
#include "vyra_test_wait.h"

namespace {

OsTimeEx g_fixed{};
void FixedTime(OsTimeEx *t)
{
    *t = g_fixed;
}

TEST(SystemTime, LocalStringHasNoLeadingZeros)
{
    struct Case {
        int h, m, s, ms;
        const char *text;
    } cases[] = {{9, 5, 3, 42, "9:5:3:42"}, {0, 0, 0, 0, "0:0:0:0"}, {23, 59, 59, 999, "23:59:59:999"}};
    for (const Case &c : cases) {
        g_fixed = OsTimeEx{c.ms, c.s, c.m, c.h, 1, 0, 126};
        MediaTimeExSetForTest(FixedTime);
        EXPECT_EQ(MediaSystemTime::GetLocalString(), c.text);
    }
    MediaTimeExSetForTest(nullptr);
    const std::string now = MediaSystemTime::GetLocalString();
    EXPECT_EQ(std::count(now.begin(), now.end(), ':'), 3);
}

TEST(SystemTime, PassedTimesComeFromTheMonotonicClock)
{
    const uint32_t ms = MediaSystemTime::GetPassedTimeMs();
    const uint32_t sec = MediaSystemTime::GetPassedTimeSec();
    EXPECT_LE(sec, ms / 1000 + 1);
    EXPECT_GE(MediaSystemTime::GetPassedTimeSec(), sec);
}

void Bump(std::atomic<int> *counter)
{
    counter->fetch_add(1);
}

TEST(Timer, OneShotCallsOnceAndStaysRunningUntilStopped)
{
    MediaTimer timer;
    std::atomic<int> calls{0};
    timer.Start(20, false, Bump, &calls);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return calls.load() == 1; }));
    EXPECT_TRUE(timer.IsRunning());
    timer.Stop();
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_EQ(calls.load(), 1);
}

// The timer's waiting, counted instead of slept. Nothing else happens in it: a minute is six
// thousand slices, and giving up the processor in each made the count take seconds on a busy
// machine.
std::atomic<long> g_waitedMs{0};
void CountedSleep(int ms)
{
    g_waitedMs.fetch_add(ms);
}

struct Waits {
    std::atomic<int> calls{0};
    long waitedAtCall[3] = {-1, -1, -1};
};

void RecordWait(Waits *waits)
{
    const int n = waits->calls.load();
    if (n < 3) {
        waits->waitedAtCall[n] = g_waitedMs.load();
    }
    waits->calls.fetch_add(1);
}

TEST(Timer, EveryCallComesAfterAWholeInterval)
{
    MediaTimerSleepSetForTest(CountedSleep);
    {
        // A minute, waited on the counting clock.
        g_waitedMs.store(0);
        MediaTimer timer;
        Waits once;
        timer.Start(60000, false, RecordWait, &once);
        ASSERT_TRUE(vyra::test::WaitFor([&] { return once.calls.load() == 1; }));
        timer.Stop();
        EXPECT_EQ(once.waitedAtCall[0], 60000);
        EXPECT_EQ(g_waitedMs.load(), 60000) << "a one-shot waits once";
    }
    {
        g_waitedMs.store(0);
        MediaTimer timer;
        Waits repeating;
        timer.Start(25, true, RecordWait, &repeating);
        ASSERT_TRUE(vyra::test::WaitFor([&] { return repeating.calls.load() >= 3; }));
        timer.Stop();
        EXPECT_EQ(repeating.waitedAtCall[0], 25);
        EXPECT_EQ(repeating.waitedAtCall[1], 50);
        EXPECT_EQ(repeating.waitedAtCall[2], 75);
    }
    MediaTimerSleepSetForTest(nullptr);
}

TEST(Timer, ZeroIntervalRepeatsBackToBackUntilStopped)
{
    MediaTimer timer;
    std::atomic<int> calls{0};
    timer.Start(0, true, Bump, &calls);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return calls.load() >= 100; }));
    timer.Stop();
    const int after = calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(calls.load(), after);
}

TEST(Timer, StopDuringTheIntervalSkipsTheCall)
{
    MediaTimer timer;
    std::atomic<int> calls{0};
    timer.Start(60000, false, Bump, &calls); // a wait that only a stop ends
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    timer.Stop();
    EXPECT_EQ(calls.load(), 0);
    EXPECT_FALSE(timer.IsRunning());
}

struct Worker {
    MediaTimer timer;
    std::atomic<int> calls{0};
    std::atomic<bool> finished{false};
    void Tick(unsigned int step)
    {
        calls.fetch_add(static_cast<int>(step));
        timer.StopLoop();
        finished.store(true);
    }
};

TEST(Timer, CallableStopsItsOwnTimerWithStopLoop)
{
    Worker worker;
    worker.timer.Start(1, true, &Worker::Tick, &worker, 1u);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return worker.finished.load(); }));
    worker.timer.Stop();
    EXPECT_EQ(worker.calls.load(), 1);
    EXPECT_FALSE(worker.timer.IsRunning());
}

TEST(Timer, StartAgainStopsTheEarlierRun)
{
    MediaTimer timer;
    std::atomic<int> first{0};
    std::atomic<int> second{0};
    timer.Start(60000, true, Bump, &first);
    timer.Start(0, false, Bump, &second);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return second.load() == 1; }));
    timer.Stop();
    EXPECT_EQ(first.load(), 0);
}

} // namespace
