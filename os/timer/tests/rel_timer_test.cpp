/* Relative timers: rounding to ticks, the near and far lists of the wheel, periodic
 * re-arming, modes, and acting on a timer from its own callback. */
#include <gtest/gtest.h>

#include "petimer_fixture.h"
#include "vyra_os_mem.h"

#include <thread>

using namespace timer_test;

namespace {

// Steps the relative timer service round by round and checks on which round a callback runs, on
// which thread, and what becomes of the handle. Starting or stopping a timer only posts a request,
// which a tasklet carries out in a later round on the timer thread, so the first stepped round
// places a timer and its interval counts from there. Probes record the global round count, which
// runs on across tests; expectations are therefore relative to it. Timers made with CreateRel are
// freed at teardown, while tests that free or lose their handle create it directly.
struct TickCase {
    uint32_t ms;
    uint32_t ticks;
};

class RelTickTest : public PetimerTest, public ::testing::WithParamInterface<TickCase> {};

/* The timer fires `ticks` rounds after the round whose tasklet placed it. */
TEST_P(RelTickTest, IntervalRoundsToTicksAndFiresOnThatTick) {
    const TickCase &tc = GetParam();
    EXPECT_EQ(tc.ticks, vyra_timer::RelTimerTicks(tc.ms));
    Probe p;
    OsRelTimerHandle h = CreateRel(OS_RELTIMER_MODE_ONCE);
    // The start is only posted here, and the next round places the timer. With the count at 2, a
    // 15 ms timer is placed on round 3 and, being 2 ticks long, fires on round 5.
    uint32_t placedOn = g_ticks.load() + 1;
    ASSERT_EQ(0, OsStartRelTimer(h, tc.ms, &p));
    // One round places the timer and tc.ticks rounds bring it due; the two left over would reveal
    // a second firing.
    Step(tc.ticks + 3);
    ASSERT_EQ(1u, p.Count());
    EXPECT_EQ(placedOn + tc.ticks, p.Ticks()[0]);
}

// The pairs 14/15 and 24/25 sit on the points where rounding to the nearest 10 ms turns upwards,
// and 0 and 4 show the minimum of one tick. The long ones give 1023, 1024, 1025 and 2048 ticks,
// around the turn of the wheel where the far list takes over.
INSTANTIATE_TEST_SUITE_P(Rounding, RelTickTest,
                         ::testing::Values(TickCase{0, 1}, TickCase{4, 1}, TickCase{14, 1},
                                           TickCase{15, 2}, TickCase{24, 2}, TickCase{25, 3},
                                           TickCase{100, 10}, TickCase{10234, 1023},
                                           TickCase{10235, 1024}, TickCase{10245, 1025},
                                           TickCase{20480, 2048}),
                         [](const ::testing::TestParamInfo<TickCase> &i) {
                             return std::to_string(i.param.ms) + "ms";
                         });

/* Far-list entries keep rounds relative to the one before; removing one hands its rounds
 * to the next, so the others still fire on time. */
TEST_F(PetimerTest, FarListKeepsTimingWhenAnEntryInTheSameBucketIsStopped) {
    Probe a, b, c;
    OsRelTimerHandle ha = CreateRel(OS_RELTIMER_MODE_ONCE);
    OsRelTimerHandle hb = CreateRel(OS_RELTIMER_MODE_ONCE);
    OsRelTimerHandle hc = CreateRel(OS_RELTIMER_MODE_ONCE);
    uint32_t placedOn = g_ticks.load() + 1;
    // Starting the longest first makes the other two go in ahead of it, one at the front and one
    // in the middle. No round runs between the starts, so all three are placed in the same one.
    ASSERT_EQ(0, OsStartRelTimer(hc, 30720, &c));   /* 3072 ticks, all in one bucket */
    ASSERT_EQ(0, OsStartRelTimer(ha, 10240, &a));   /* 1024 */
    ASSERT_EQ(0, OsStartRelTimer(hb, 20480, &b));   /* 2048 */
    Step(500);
    // At 500 rounds none is due yet, so the middle entry is removed while it still has rounds to
    // hand on. If they were lost, the last timer would fire 1024 ticks early, at placedOn + 2048.
    ASSERT_EQ(0, OsStopRelTimerSafe(hb, nullptr, nullptr));
    Step(3000);
    ASSERT_EQ(1u, a.Count());
    EXPECT_EQ(placedOn + 1024, a.Ticks()[0]);
    EXPECT_EQ(0u, b.Count());
    ASSERT_EQ(1u, c.Count());
    EXPECT_EQ(placedOn + 3072, c.Ticks()[0]);
}

/* A periodic timer is re-armed by a tasklet on the next tick, and its next period counts
 * from there: period p fires every p + 1 ticks, always on the timer thread. */
TEST_F(PetimerTest, PeriodicTimerReArmsFromTheTickItsTaskletRuns) {
    Probe p;
    OsRelTimerHandle h = CreateRel(OS_RELTIMER_MODE_PERIOD);
    uint32_t placedOn = g_ticks.load() + 1;
    ASSERT_EQ(0, OsStartRelTimer(h, 30, &p));
    // One round places the timer and fifteen more reach the fourth firing: 30 ms is 3 ticks, so it
    // fires at placedOn + 3, + 7, + 11 and + 15.
    Step(3 + 4 * 3 + 1);
    auto ticks = p.Ticks();
    ASSERT_EQ(4u, ticks.size());
    for (size_t i = 0; i < ticks.size(); ++i) {
        EXPECT_EQ(placedOn + 3 + 4 * i, ticks[i]) << i;
    }
    EXPECT_EQ("OS_TIMER_TASK", p.threads[0]);
}

// Frees the timer that is calling it. The handle comes from the probe, so it must be stored there
// before the timer is started.
void FreeSelf(void *userData) {
    ProbeCallback(userData);
    auto *p = static_cast<Probe *>(userData);
    EXPECT_EQ(0, OsFreeRelTimer(p->handle));
}

TEST_F(PetimerTest, PeriodicTimerFreedInItsOwnCallbackNeverFiresAgain) {
    Probe p;
    uint32_t live = vyra_timer::RelTimerLiveCountForTest();
    p.handle = OsCreateRelTimerM(FreeSelf, OS_RELTIMER_MODE_PERIOD, __LINE__, __FILE__);
    ASSERT_NE(nullptr, p.handle);
    ASSERT_EQ(0, OsStartRelTimer(p.handle, 10, &p));
    // At one tick, a periodic timer left alive would fire every second round, fifteen times in
    // these thirty. One firing shows that the free wins over the re-arming.
    Step(30);
    EXPECT_EQ(1u, p.Count());
    EXPECT_EQ(live, vyra_timer::RelTimerLiveCountForTest());
    EXPECT_EQ(OS_TIMER_EINVAL, OsStartRelTimer(p.handle, 10, &p));
}

TEST_F(PetimerTest, TimerFreedBeforeItsExpiryIsNotCalled) {
    Probe p;
    OsRelTimerHandle h = OsCreateRelTimerM(ProbeCallback, OS_RELTIMER_MODE_PERIOD, __LINE__, __FILE__);
    ASSERT_EQ(0, OsStartRelTimer(h, 50, &p));
    // The timer is placed but not due: 50 ms is 5 ticks, so it would fire on the sixth round from
    // the start. The twenty rounds after the free go well beyond that.
    Step(2);
    ASSERT_EQ(0, OsFreeRelTimer(h));
    Step(20);
    EXPECT_EQ(0u, p.Count());
}

// Completion callback of a stop. It checks that it runs on the timer thread and counts itself in
// an atomic, which the test thread reads.
void Done(void *arg) {
    auto *p = static_cast<Probe *>(arg);
    EXPECT_EQ("OS_TIMER_TASK", ThreadName());
    p->doneCalls++;
}

// Stops its own timer with a posted request, so the call returns while the callback is still
// running and Done follows later on the same thread.
void StopSelf(void *userData) {
    ProbeCallback(userData);
    auto *p = static_cast<Probe *>(userData);
    EXPECT_EQ(0, OsStopRelTimerSafe(p->handle, Done, p));
}

/* The re-arm tasklet runs first, the stop after it: the timer ends idle and can start
 * again. */
TEST_F(PetimerTest, PeriodicTimerStoppedInItsOwnCallbackStaysIdleAndCanRestart) {
    Probe p;
    p.handle = CreateRel(OS_RELTIMER_MODE_PERIOD, StopSelf);
    ASSERT_EQ(0, OsStartRelTimer(p.handle, 20, &p));
    // With a period of 2 ticks an unstopped timer would fire every third round, so forty rounds
    // leave ample time for a second firing to show.
    Step(40);
    EXPECT_EQ(1u, p.Count());
    EXPECT_EQ(1u, p.doneCalls.load());
    ASSERT_EQ(0, OsStartRelTimer(p.handle, 20, &p));
    Step(5);
    EXPECT_EQ(2u, p.Count());
}

struct ModeCase {
    uint32_t mode;
    // True when the handle outlives the firing and the timer can be started again; false when the
    // firing frees it.
    bool keepsHandle;
};

class RelModeTest : public PetimerTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(RelModeTest, OneShotModesFireOnceAndKeepOrFreeTheirHandle) {
    Probe p;
    uint32_t live = vyra_timer::RelTimerLiveCountForTest();
    OsRelTimerHandle h = OsCreateRelTimerM(ProbeCallback, GetParam().mode, __LINE__, __FILE__);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(live + 1, vyra_timer::RelTimerLiveCountForTest());
    ASSERT_EQ(0, OsStartRelTimer(h, 20, &p));
    Step(20);
    EXPECT_EQ(1u, p.Count());
    // A kept handle still occupies its place in the live count and must be freed by the caller. In
    // the other mode the count has already dropped and the old handle is refused.
    if (GetParam().keepsHandle) {
        EXPECT_EQ(live + 1, vyra_timer::RelTimerLiveCountForTest());
        ASSERT_EQ(0, OsStartRelTimer(h, 20, &p));
        Step(5);
        EXPECT_EQ(2u, p.Count());
        EXPECT_EQ(0, OsFreeRelTimer(h));
    } else {
        EXPECT_EQ(live, vyra_timer::RelTimerLiveCountForTest());
        EXPECT_EQ(OS_TIMER_EINVAL, OsStartRelTimer(h, 20, &p));
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, RelModeTest,
                         ::testing::Values(ModeCase{OS_RELTIMER_MODE_ONCE, true},
                                           ModeCase{OS_RELTIMER_MODE_ONCE_FREE, false}),
                         [](const ::testing::TestParamInfo<ModeCase> &i) {
                             return "mode" + std::to_string(i.param.mode);
                         });

TEST_F(PetimerTest, SimpleTimerFiresOnceAndFreesItself) {
    Probe p;
    uint32_t live = vyra_timer::RelTimerLiveCountForTest();
    ASSERT_EQ(0, OsStartRelTimerSimple(30, ProbeCallback, &p));
    // The caller gets no handle, so the live count is the only sign of this timer. It has already
    // risen before any round has run.
    EXPECT_EQ(live + 1, vyra_timer::RelTimerLiveCountForTest());
    Step(10);
    EXPECT_EQ(1u, p.Count());
    EXPECT_EQ(live, vyra_timer::RelTimerLiveCountForTest());
    EXPECT_EQ(OS_TIMER_EINVAL, OsStartRelTimerSimple(30, nullptr, &p));
}

TEST_F(PetimerTest, BadHandlesAndArgumentsAreRefused) {
    TraceCapture trace;
    Probe p;
    // Readable memory that is not a timer: a pointer into it must be refused because of what it
    // is, not because it is null.
    uintptr_t table[4] = {0};
    EXPECT_EQ(OS_TIMER_EINVAL, OsStartRelTimer(nullptr, 10, &p));
    EXPECT_EQ(OS_TIMER_EINVAL, OsStartRelTimer(&table[1], 10, &p));
    EXPECT_EQ(OS_TIMER_EINVAL, OsStopRelTimerSafe(&table[1], nullptr, nullptr));
    EXPECT_EQ(OS_TIMER_EINVAL, OsFreeRelTimer(nullptr));
    EXPECT_EQ(OS_TIMER_EINVAL, OsFreeRelTimerArgSafe(nullptr));
    EXPECT_EQ(nullptr, OsCreateRelTimerM(ProbeCallback, 3, __LINE__, __FILE__));
    EXPECT_EQ(nullptr, OsCreateRelTimerM(nullptr, 0, __LINE__, __FILE__));
    EXPECT_EQ(1u, trace.CountContaining("<ERROR> timeout null"));
    OsRelTimerHandle h = OsCreateRelTimerM(ProbeCallback, 0, __LINE__, __FILE__);
    ASSERT_EQ(0, OsFreeRelTimer(h));
    // No round runs between the two frees, so the handle loses its validity in the call itself and
    // not in the tasklet that follows.
    EXPECT_EQ(OS_TIMER_EINVAL, OsFreeRelTimer(h)) << "a freed handle is invalid at once";
    EXPECT_EQ(OS_TIMER_EINVAL, OsStartRelTimer(h, 10, &p));
}

TEST_F(PetimerTest, StopSafeExHandsBackTheCurrentUserData) {
    Probe p;
    OsRelTimerHandle h = CreateRel(OS_RELTIMER_MODE_PERIOD);
    ASSERT_EQ(0, OsStartRelTimer(h, 500, &p));
    Step(1);
    void *data = nullptr;
    // The user data comes back from the call itself, before the stop has run. The 60 rounds below
    // then go past the 50 ticks of the timer, so a stop that failed would show as a firing.
    ASSERT_EQ(0, OsStopRelTimerSafeEx(h, Done, &p, &data));
    EXPECT_EQ(&p, data);
    Step(60);
    EXPECT_EQ(1u, p.doneCalls.load());
    EXPECT_EQ(0u, p.Count());
}

void ReadBlock(void *userData) {
    auto *block = static_cast<volatile uint32_t *>(userData);
    block[0] = block[0] + 1;   /* a use after free shows here under ASan */
}

/* The memory a timer uses is freed only after the timer can no longer run. */
TEST_F(PetimerTest, ArgumentFreedSafelyAfterTheTimerGoes) {
    for (int i = 0; i < 20; ++i) {
        auto *block = static_cast<uint32_t *>(OsMemCalloc(4, sizeof(uint32_t)));
        ASSERT_NE(nullptr, block);
        OsRelTimerHandle h = OsCreateRelTimerM(ReadBlock, OS_RELTIMER_MODE_PERIOD, __LINE__, __FILE__);
        ASSERT_EQ(0, OsStartRelTimer(h, 0, block));
        // Varies how far the timer has got when it is freed: after one round it is only placed,
        // after two it has fired and waits for re-arming, after three it is armed again.
        Step((uint32_t)(i % 3) + 1);
        // The timer has to be freed before its block. In the other order the block could be
        // released while the timer might still run and use it.
        ASSERT_EQ(0, OsFreeRelTimer(h));
        ASSERT_EQ(0, OsFreeRelTimerArgSafe(block));
        Step(3);
    }
}

TEST_F(PetimerTest, TwoThousandAndFirstTimerCannotBeCreated) {
    TraceCapture trace;
    std::vector<OsRelTimerHandle> made;
    uint32_t live = vyra_timer::RelTimerLiveCountForTest();
    // Counts from the number already live, so the table is exactly full after the loop whatever
    // exists beforehand.
    for (uint32_t i = live; i < OS_TIMER_MAX_NUM; ++i) {
        OsRelTimerHandle h = OsCreateRelTimerM(ProbeCallback, 1, __LINE__, __FILE__);
        ASSERT_NE(nullptr, h) << i;
        made.push_back(h);
    }
    EXPECT_EQ(nullptr, OsCreateRelTimerM(ProbeCallback, 1, __LINE__, __FILE__));
    EXPECT_EQ(1u, trace.CountContaining("<ERROR> timer full, g_reltmNum: 2000"));
    for (OsRelTimerHandle h : made) {
        ASSERT_EQ(0, OsFreeRelTimer(h));
    }
    // The places are counted as free only after a round has run, although the handles are already
    // invalid.
    Step(1);
    EXPECT_EQ(live, vyra_timer::RelTimerLiveCountForTest());
}

/* The table size can change only while the thread does not run; stopping runs what was
 * posted and releases everything. */
TEST_F(PetimerTest, StopRunsPendingRequestsReleasesTimersAndLimitAppliesOnRestart) {
    Probe p;
    OsRelTimerHandle h = OsCreateRelTimerM(ProbeCallback, 0, __LINE__, __FILE__);
    ASSERT_EQ(0, OsStartRelTimer(h, 10, &p));
    ASSERT_EQ(0, OsStopRelTimerSafe(h, Done, &p));   /* posted, not yet run */
    // The return value is 3 here and again after the stop, so it does not tell whether the limit
    // was applied.
    EXPECT_EQ(3u, OsTmrSetMaxReltmNum(3));           /* running: no effect */
    ASSERT_EQ(0, OsStopTimerTask());
    EXPECT_EQ(1u, p.doneCalls.load());
    EXPECT_EQ(-1, OsStopTimerTask());
    EXPECT_FALSE(vyra_timer::PetimerRunningForTest());
    EXPECT_EQ(0u, vyra_timer::RelTimerLiveCountForTest());
    EXPECT_EQ(OS_TIMER_EINVAL, OsStartRelTimer(h, 10, &p));
    rel_.clear();

    EXPECT_EQ(3u, OsTmrSetMaxReltmNum(3));
    std::vector<OsRelTimerHandle> made;
    for (int i = 0; i < 3; ++i) {
        made.push_back(OsCreateRelTimerM(ProbeCallback, 1, __LINE__, __FILE__));   /* restarts */
        ASSERT_NE(nullptr, made.back());
    }
    EXPECT_TRUE(vyra_timer::PetimerRunningForTest());
    EXPECT_EQ(nullptr, OsCreateRelTimerM(ProbeCallback, 1, __LINE__, __FILE__));
    ASSERT_EQ(0, OsStopTimerTask());
    // The limit has to be restored between the stop and the restart, since a running thread
    // ignores it. Otherwise later tests would be left with room for only three timers.
    EXPECT_EQ(OS_TIMER_MAX_NUM, OsTmrSetMaxReltmNum(OS_TIMER_MAX_NUM));
    ASSERT_EQ(0, OsStartTimerTask(nullptr, nullptr));
}

struct DriftCase {
    uint32_t elapsed;
    int32_t drift;
    uint32_t waitUs;
    int32_t extra;
    int32_t driftAfter;
};

/* One round of the real thread: sleep to the next 10 ms boundary, then count the ticks
 * lost before it and correct by the measured drift. */
TEST(PetimerRound, WaitAndExtraTicksFollowElapsedTimeAndDrift) {
    // Elapsed time is in milliseconds. With 25 elapsed, 5 ms remain to the next boundary and 2
    // whole ticks were missed. Drift is settled in steps of ten, a negative one adding ticks and a
    // positive one taking them away: -25 adds 2 and leaves -5, 12 takes 1 and leaves 2, and -9
    // changes nothing yet.
    const DriftCase cases[] = {
        {0, 0, 10000, 0, 0},   {3, 0, 7000, 0, 0},     {10, 0, 10000, 1, 0},
        {25, 0, 5000, 2, 0},   {0, -25, 10000, 2, -5}, {0, -9, 10000, 0, -9},
        {0, 12, 10000, -1, 2}, {30, -10, 10000, 4, 0}, {7, 9, 3000, 0, 9},
    };
    for (const auto &c : cases) {
        // The function updates the drift in place, so it gets a copy and the table stays constant.
        int32_t drift = c.drift;
        EXPECT_EQ(c.waitUs, vyra_timer::PetimerRoundWaitUs(c.elapsed)) << c.elapsed;
        EXPECT_EQ(c.extra, vyra_timer::PetimerRoundExtraTicks(c.elapsed, &drift)) << c.elapsed << "/" << c.drift;
        EXPECT_EQ(c.driftAfter, drift) << c.elapsed << "/" << c.drift;
    }
}

/* The real 10 ms thread. */
TEST_F(PetimerTest, RealThreadRunsPeriodicTimerEveryFewTicks) {
    vyra_timer::PetimerSetManualTicksForTest(false);
    Probe p;
    OsRelTimerHandle h = CreateRel(OS_RELTIMER_MODE_PERIOD);
    ASSERT_EQ(0, OsStartRelTimer(h, 10, &p));
    EXPECT_TRUE(WaitFor([&p] { return p.Count() >= 5; }, std::chrono::milliseconds(3000)));
    // Manual ticks must be back before the test ends: the periodic timer still holds the address
    // of p, which is gone before teardown frees the timer.
    vyra_timer::PetimerSetManualTicksForTest(true);
    Step(1);   /* back in step: the thread has left its real rounds */
    EXPECT_EQ("OS_TIMER_TASK", p.threads[0]);
}

}  // namespace

namespace {

// Sleeps 120 ms, beyond the 100 ms limit, before noting the firing, so the delay falls inside the
// time measured for the callback.
void SlowCallback(void *userData) {
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    ProbeCallback(userData);
}

/* A callback that holds the timer thread over 100 ms is reported with its creator. */
TEST_F(PetimerTest, SlowCallbackIsReportedWithTheCreatorsFileAndLine) {
    TraceCapture trace;
    Probe p;
    // File and line are handed over at creation and kept for the report, which shows only the last
    // part of the path: app_timer.c:4321.
    OsRelTimerHandle h = OsCreateRelTimerM(SlowCallback, OS_RELTIMER_MODE_ONCE_FREE, 4321, "/src/video/app_timer.c");
    ASSERT_EQ(0, OsStartRelTimer(h, 10, &p));
    Step(3);
    ASSERT_EQ(1u, p.Count());
    auto lines = trace.Snapshot();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(0u, lines[0].find("warning: timer_timeout_proc execution time is too long! timer[app_timer.c:4321] takes time "))
        << lines[0];
    EXPECT_EQ('\n', lines[0].back());
}

}  // namespace
