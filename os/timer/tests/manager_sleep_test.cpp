/* The tick thread sleeps to the next tick with something to do. Driven by a fake clock:
 * the test moves the clock to the tick the thread sleeps for (as passing time would) and
 * checks that every timer still fires on its tick, that timers created or deleted while
 * the thread sleeps are honoured, and that the counter shows the ticks slept through. */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "manager_fixture.h"
#include "timer_seam.h"
#include "vyra_os_timer.h"

namespace {

using timer_test::CountingCallback;
using timer_test::Recorder;
using timer_test::RecordingCallback;

constexpr uint64_t kPeriodUs = 10000;
std::atomic<uint64_t> g_fakeNowUs{1000000};
uint64_t FakeNow() { return g_fakeNowUs.load(); }

class SleepingTickTest : public timer_test::ManagerTest {
protected:
    void SetUp() override {
        vyra_timer::ManagerSetClockSeam(FakeNow);
        ManagerTest::SetUp();
        /* A tick left over from the last test: with no timer it stops the platform timer,
         * so each test starts the tick thread afresh with its first timer. */
        vyra_timer::ManagerTickOnce();
        vyra_timer::ManagerSetManualTickForTest(false);
    }
    void TearDown() override {
        ManagerTest::TearDown();
        vyra_timer::ManagerSetManualTickForTest(true);
    }

    /* Lets `ticks` ticks of time pass without waking the thread, as in a long sleep. */
    static void PassQuietly(uint32_t ticks) { g_fakeNowUs += ticks * kPeriodUs; }

    /* Lets `ticks` ticks pass, each stretch ending where the thread sleeps to, and waits
     * until the thread sleeps again with every dispatch run. */
    static void Pass(uint32_t ticks) {
        while (ticks > 0) {
            ASSERT_TRUE(vyra_timer::ManagerWaitSleepingForTest());
            uint32_t step = std::min(ticks, vyra_timer::ManagerSleepTicksForTest());
            ASSERT_GT(step, 0u);
            g_fakeNowUs += step * kPeriodUs;
            vyra_timer::ManagerClockMovedForTest();
            ticks -= step;
            /* Callbacks read the counter: they run before the clock moves on. */
            ASSERT_TRUE(vyra_timer::ManagerWaitSleepingForTest());
            Settle();
        }
    }

    /* The counter once the thread sleeps. */
    static uint32_t Now() {
        if (vyra_timer::ManagerPlatformTimerRunningForTest()) {
            EXPECT_TRUE(vyra_timer::ManagerWaitSleepingForTest());
        }
        return vyra_timer::ManagerCurTimeForTest();
    }
};

struct DueCase {
    const char *what;
    uint32_t interval;
};

const DueCase kDueCases[] = {
    {"next tick", 1},
    {"heartbeat", 2},
    {"within level one", 77},
    {"last level-one slot", 255},
    {"first level-two slot", 256},
    {"past a wrap", 700},
};

class SleepToDueTest : public SleepingTickTest, public ::testing::WithParamInterface<DueCase> {};

TEST_P(SleepToDueTest, SleepsTowardTheExpiryAndFiresOnItsTick) {
    const DueCase &c = GetParam();
    Recorder rec;
    uint32_t created = Now();
    Create(c.interval, OS_TMR_TYPE_ONCE, RecordingCallback, &rec);
    ASSERT_TRUE(vyra_timer::ManagerWaitSleepingForTest());
    /* Never further than the expiry, and straight to it when no wrap comes first. */
    uint32_t sleep = vyra_timer::ManagerSleepTicksForTest();
    EXPECT_LE(sleep, c.interval) << c.what;
    uint32_t toWrap = 256 - created % 256;
    EXPECT_EQ(std::min(c.interval, toWrap), sleep) << c.what;

    uint64_t wakesBefore = vyra_timer::ManagerTickWakeCountForTest();
    Pass(c.interval - 1);
    EXPECT_EQ(0u, rec.Count()) << c.what;
    Pass(1);
    ASSERT_EQ(std::vector<uint32_t>{created + c.interval}, rec.Ticks()) << c.what;
    EXPECT_EQ(created + c.interval, vyra_timer::ManagerCurTimeForTest());
    /* At most one wake-up per stretch: the expiry, wraps and the stretch the test split. */
    uint64_t wakes = vyra_timer::ManagerTickWakeCountForTest() - wakesBefore;
    EXPECT_LE(wakes, 2u + 2u * (c.interval / 256 + 1)) << c.what;
    handles_.clear();
}

INSTANTIATE_TEST_SUITE_P(Intervals, SleepToDueTest, ::testing::ValuesIn(kDueCases),
                         [](const auto &info) {
                             std::string n = info.param.what;
                             for (char &ch : n) {
                                 if (!isalnum((unsigned char)ch)) {
                                     ch = '_';
                                 }
                             }
                             return n;
                         });

TEST_F(SleepingTickTest, TimerCreatedDuringALongSleepCountsFromTheTicksThatPassed) {
    Recorder far;
    Recorder near;
    uint32_t created = Now();
    Create(600, OS_TMR_TYPE_ONCE, RecordingCallback, &far);
    ASSERT_TRUE(vyra_timer::ManagerWaitSleepingForTest());
    uint32_t toWrap = vyra_timer::ManagerSleepTicksForTest();
    if (toWrap < 130) {
        Pass(toWrap);   /* past the wrap: the next sleep is a long one */
    }
    /* The consumer starts with the process and takes the time keeping over when it comes
     * up; that hand-over recomputes the sleep without a wake-up, so count from after it. */
    ASSERT_TRUE(timer_test::WaitFor([] { return vyra_timer::ManagerKeeperIsConsumerForTest(); }));
    uint32_t start = vyra_timer::ManagerCurTimeForTest();
    ASSERT_GE(vyra_timer::ManagerSleepTicksForTest(), 130u);
    uint64_t wakes = vyra_timer::ManagerTickWakeCountForTest();
    PassQuietly(120);
    Create(5, OS_TMR_TYPE_ONCE, RecordingCallback, &near);
    /* Callers see the ticks that passed although the thread had not woken. */
    EXPECT_EQ(start + 120, vyra_timer::ManagerCurTimeForTest());
    ASSERT_TRUE(vyra_timer::ManagerWaitSleepingForTest());
    EXPECT_GE(vyra_timer::ManagerTickWakeCountForTest(), wakes + 1) << "the new timer woke the thread";
    EXPECT_EQ(5u, vyra_timer::ManagerSleepTicksForTest());
    Pass(5);
    EXPECT_EQ(std::vector<uint32_t>{start + 125}, near.Ticks());
    EXPECT_EQ(0u, far.Count());
    Pass(created + 600 - (start + 125));
    EXPECT_EQ(std::vector<uint32_t>{created + 600}, far.Ticks());
    handles_.clear();
}

TEST_F(SleepingTickTest, PeriodicTimersKeepTheirPeriodsSideBySide) {
    Recorder heartbeat;
    Recorder slow;
    uint32_t created = Now();
    Create(2, OS_TMR_TYPE_PERIOD, RecordingCallback, &heartbeat);
    Create(37, OS_TMR_TYPE_PERIOD, RecordingCallback, &slow);
    Pass(300);
    std::vector<uint32_t> wantHeartbeat;
    for (uint32_t t = 2; t <= 300; t += 2) {
        wantHeartbeat.push_back(created + t);
    }
    std::vector<uint32_t> wantSlow;
    for (uint32_t t = 37; t <= 300; t += 37) {
        wantSlow.push_back(created + t);
    }
    EXPECT_EQ(wantHeartbeat, heartbeat.Ticks());
    EXPECT_EQ(wantSlow, slow.Ticks());
    EXPECT_EQ(created + 300, vyra_timer::ManagerCurTimeForTest());
}

/* The thread that keeps time wakes late (a busy machine): the ticks due meanwhile run at once,
 * in order, and the grid keeps its phase, so no periodic timer loses or gains periods over the
 * following seconds and every one-shot due in the delay fires once, by the first tick after it. */
struct LateCase {
    const char *what;
    uint32_t tenthsOfAPeriod;   /* how late the thread wakes */
};

const LateCase kLateCases[] = {
    {"one and a half periods", 15},
    {"three periods", 30},
    {"fifty periods", 500},
};

void PrintTo(const LateCase &c, std::ostream *os) { *os << c.what; }

class LateTickTest : public SleepingTickTest, public ::testing::WithParamInterface<LateCase> {};

TEST_P(LateTickTest, PeriodicTimersKeepTheirCountsAndOneShotsFireOnce) {
    const LateCase &c = GetParam();
    const uint32_t periods[] = {1, 2, 3, 7, 13};
    std::atomic<uint32_t> fired[5] = {};
    uint32_t created = Now();
    const uint64_t startUs = g_fakeNowUs.load();
    for (size_t i = 0; i < 5; ++i) {
        Create(periods[i], OS_TMR_TYPE_PERIOD, CountingCallback, &fired[i]);
    }
    /* One-shots due from just before the delay to just after it. */
    const uint32_t lateTicks = (c.tenthsOfAPeriod + 9) / 10;
    std::vector<std::unique_ptr<Recorder>> once;
    for (uint32_t due = 5; due <= 7 + lateTicks; ++due) {
        once.push_back(std::make_unique<Recorder>());
        Create(due, OS_TMR_TYPE_ONCE, RecordingCallback, once.back().get());
    }
    Pass(5);

    /* The thread sleeps for the next tick; the clock passes it and then the delay. */
    ASSERT_TRUE(vyra_timer::ManagerWaitSleepingForTest());
    g_fakeNowUs += vyra_timer::ManagerSleepTicksForTest() * kPeriodUs + c.tenthsOfAPeriod * kPeriodUs / 10;
    vyra_timer::ManagerClockMovedForTest();
    ASSERT_TRUE(vyra_timer::ManagerWaitSleepingForTest());
    Settle();
    const uint32_t afterDelay = created + (uint32_t)((g_fakeNowUs.load() - startUs) / kPeriodUs);

    /* Two seconds of time from the start, passed tick by tick as they come. */
    const uint64_t windowUs = 2000000;
    Pass((uint32_t)((startUs + windowUs - g_fakeNowUs.load()) / kPeriodUs));
    const uint32_t ticks = (uint32_t)((g_fakeNowUs.load() - startUs) / kPeriodUs);
    EXPECT_EQ(created + ticks, vyra_timer::ManagerCurTimeForTest()) << c.what;
    for (size_t i = 0; i < 5; ++i) {
        const uint32_t want = ticks / periods[i];
        EXPECT_LE(fired[i].load(), want + 1) << c.what << ", period " << periods[i];
        EXPECT_GE(fired[i].load() + 1, want) << c.what << ", period " << periods[i];
    }
    uint32_t previous = 0;
    for (size_t i = 0; i < once.size(); ++i) {
        const uint32_t due = created + 5 + (uint32_t)i;
        std::vector<uint32_t> at = once[i]->Ticks();
        ASSERT_EQ(1u, at.size()) << c.what << ", one-shot due at " << due;
        EXPECT_GE(at[0], due) << c.what;
        EXPECT_LE(at[0], std::max(due, afterDelay)) << c.what << ", one-shot due at " << due;
        EXPECT_GE(at[0], previous) << c.what << ": one-shots out of order";
        previous = at[0];
    }
}

INSTANTIATE_TEST_SUITE_P(Delays, LateTickTest, ::testing::ValuesIn(kLateCases),
                         [](const auto &info) {
                             std::string n = info.param.what;
                             for (char &ch : n) {
                                 if (!isalnum((unsigned char)ch)) {
                                     ch = '_';
                                 }
                             }
                             return n;
                         });

TEST_F(SleepingTickTest, TimerDeletedDuringTheSleepNeverFiresAndTheLastOneStopsTheTick) {
    std::atomic<uint32_t> fired{0};
    uint32_t created = Now();
    void *h = Create(100, OS_TMR_TYPE_ONCE, CountingCallback, &fired);
    ASSERT_TRUE(vyra_timer::ManagerWaitSleepingForTest());
    PassQuietly(40);
    ASSERT_EQ(0, OsTmrDelete(h));
    handles_.clear();
    /* With no timer left the thread no longer sleeps for the deleted expiry: the next
     * tick finds no timer and stops the platform timer. */
    ASSERT_TRUE(vyra_timer::ManagerWaitSleepingForTest());
    EXPECT_EQ(1u, vyra_timer::ManagerSleepTicksForTest());
    g_fakeNowUs += kPeriodUs;
    vyra_timer::ManagerClockMovedForTest();
    ASSERT_TRUE(timer_test::WaitFor([] { return !vyra_timer::ManagerPlatformTimerRunningForTest(); }));
    Settle();
    EXPECT_EQ(0u, fired.load());
    EXPECT_GE(vyra_timer::ManagerCurTimeForTest(), created + 40);
}

TEST_F(SleepingTickTest, PausedTicksAreLostAndCountingGoesOnAfterResume) {
    Recorder rec;
    uint32_t created = Now();
    Create(50, OS_TMR_TYPE_ONCE, RecordingCallback, &rec);
    Pass(10);
    IKARST_NEWTIME_Pause();
    Pass(30);
    EXPECT_EQ(created + 10, vyra_timer::ManagerCurTimeForTest()) << "paused ticks do not count";
    IKARST_NEWTIME_Resume();
    Pass(39);
    EXPECT_EQ(0u, rec.Count());
    Pass(1);
    EXPECT_EQ(std::vector<uint32_t>{created + 50}, rec.Ticks());
    handles_.clear();
}

}  // namespace
