/* The timer thread parks while no tick would do anything, sleeps through the ticks on which
 * nothing is due, and wakes for work. */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "petimer_fixture.h"

namespace {

using timer_test::PetimerTest;
using timer_test::Probe;
using timer_test::WaitFor;

/* Real 10 ms rounds, with no hook of the test registered. */
class IdleParkTest : public PetimerTest {
protected:
    void SetUp() override {
        PetimerTest::SetUp();
        PetimerDeregisterTickhook(timer_test::CountTicks);
        vyra_timer::PetimerSetManualTicksForTest(false);
    }
    void TearDown() override {
        PetimerDeregisterTickhook(CountHookCalls);
        vyra_timer::PetimerSetManualTicksForTest(true);
        Step(1);   /* back in step: the thread has left its real rounds */
        PetimerTest::TearDown();
    }
    static void CountHookCalls(uint32_t ticks) { hookTicks_ += ticks; }
    /* Parked, after at least `parks` parks in all. */
    static uint64_t WaitParked(uint64_t parks = 0) {
        EXPECT_TRUE(vyra_timer::PetimerWaitParkedForTest(parks));
        return vyra_timer::PetimerParkCountForTest();
    }
    static inline std::atomic<uint32_t> hookTicks_{0};
};

TEST_F(IdleParkTest, NothingDueParksWithoutWakeUps) {
    uint64_t parks = WaitParked();
    uint64_t rounds = vyra_timer::PetimerRoundCountForTest();
    /* A running tick would leave the park well within this bound. */
    EXPECT_FALSE(WaitFor([] { return !vyra_timer::PetimerParkedForTest(); }, std::chrono::milliseconds(300)));
    EXPECT_EQ(rounds, vyra_timer::PetimerRoundCountForTest());
    EXPECT_EQ(parks, vyra_timer::PetimerParkCountForTest());
}

struct FireNote {
    std::atomic<uint32_t> index{0};
    std::atomic<uint64_t> round{0};
    std::atomic<uint32_t> calls{0};
};

void NoteFire(void *userData) {
    auto *n = static_cast<FireNote *>(userData);
    n->index = vyra_timer::RelTickIndexForTest();
    n->round = vyra_timer::PetimerRoundCountForTest();
    n->calls++;
}

/* The request wakes the thread; the timer counts its ticks from the round that places it,
 * not from when the thread parked, and the thread parks again once it has fired. */
TEST_F(IdleParkTest, TimerStartedWhileParkedFiresAfterItsTicks) {
    uint64_t parks = WaitParked();
    uint32_t index = vyra_timer::RelTickIndexForTest();   /* stable while parked */
    uint64_t rounds = vyra_timer::PetimerRoundCountForTest();
    FireNote note;
    OsRelTimerHandle h = CreateRel(OS_RELTIMER_MODE_ONCE, NoteFire);
    ASSERT_EQ(0, OsStartRelTimer(h, 50, &note));
    ASSERT_TRUE(WaitFor([&note] { return note.calls.load() == 1u; }, std::chrono::milliseconds(5000)));
    EXPECT_EQ(index + vyra_timer::RelTimerTicks(50), note.index.load());
    /* fired by a tick round, not by the start call; a late thread may place and fire it in the
     * same catching-up round, so only "after the park" is certain */
    EXPECT_GT(note.round.load(), rounds);
    WaitParked(parks + 1);
    EXPECT_EQ(1u, note.calls.load());
}

struct FireLog {
    std::mutex lock;
    std::vector<uint32_t> index;
    std::vector<uint64_t> round;
    size_t Count() {
        std::lock_guard<std::mutex> lk(lock);
        return index.size();
    }
};

void LogFire(void *userData) {
    auto *log = static_cast<FireLog *>(userData);
    std::lock_guard<std::mutex> lk(log->lock);
    log->index.push_back(vyra_timer::RelTickIndexForTest());
    log->round.push_back(vyra_timer::PetimerRoundCountForTest());
}

/* Two expiries of a periodic timer (500 ms unless said): one period and the tick that re-places it. The
 * re-placing runs at the start of the next round, so a thread that comes late and catches up
 * several ticks in the round that fires the timer re-places it that many ticks later, as the
 * rounding thread always did; a loaded machine may show such a round, never an early expiry. */
void ExpectOnePeriodApart(uint32_t earlier, uint32_t later, size_t at, uint32_t periodMs = 500) {
    const uint32_t period = vyra_timer::RelTimerTicks(periodMs) + 1u;
    EXPECT_GE(later - earlier, period) << at;
    EXPECT_LE(later - earlier, period + 10u) << at;
}

/* A periodic timer of 500 ms: between two expiries the thread sleeps through the ticks with
 * nothing due (a few timed rounds, where rounding every 10 ms takes 51), and every expiry comes
 * on its tick, exactly as the rounding thread gave it (one period and the tick that re-places
 * it). A shorter timer started while the thread sleeps wakes it and fires on its own ticks. */
TEST_F(IdleParkTest, SleepsToTheNextDueTickAndARequestEndsTheSleep) {
    WaitParked();
    FireLog log;
    OsRelTimerHandle h = CreateRel(OS_RELTIMER_MODE_PERIOD, LogFire);
    ASSERT_EQ(0, OsStartRelTimer(h, 500, &log));
    ASSERT_TRUE(WaitFor([&log] { return log.Count() >= 4u; }, std::chrono::milliseconds(20000)));
    {
        std::lock_guard<std::mutex> lk(log.lock);
        for (size_t i = 1; i < log.index.size(); ++i) {
            ExpectOnePeriodApart(log.index[i - 1], log.index[i], i);
            EXPECT_LE(log.round[i] - log.round[i - 1], 5u) << i;
        }
    }
    /* In a long sleep, a request comes: the thread places it at once and fires it on its tick. */
    ASSERT_TRUE(vyra_timer::PetimerWaitSleepingForTest(20));
    FireNote note;
    size_t before = log.Count();
    OsRelTimerHandle s = CreateRel(OS_RELTIMER_MODE_ONCE, NoteFire);
    ASSERT_EQ(0, OsStartRelTimer(s, 50, &note));
    ASSERT_TRUE(WaitFor([&note] { return note.calls.load() == 1u; }, std::chrono::milliseconds(5000)));
    ASSERT_TRUE(WaitFor([&log, before] { return log.Count() >= before + 2u; }, std::chrono::milliseconds(20000)));
    {
        std::lock_guard<std::mutex> lk(log.lock);
        size_t n = log.index.size();
        ExpectOnePeriodApart(log.index[n - 2], log.index[n - 1], n - 1);
    }
    ASSERT_EQ(0, OsStopRelTimerSafe(h, nullptr, nullptr));
    WaitParked();
}

/* A periodic timer's expiry costs the thread one round: its re-arm runs in the round that fired
 * it, on the index the next tick would have run it on, so the periods are as before and no
 * round comes a tick later only to re-place the timer. */
TEST_F(IdleParkTest, APeriodicTimersExpiryCostsOneRound) {
    WaitParked();
    FireLog log;
    OsRelTimerHandle h = CreateRel(OS_RELTIMER_MODE_PERIOD, LogFire);
    ASSERT_EQ(0, OsStartRelTimer(h, 100, &log));
    ASSERT_TRUE(WaitFor([&log] { return log.Count() >= 10u; }, std::chrono::milliseconds(30000)));
    ASSERT_EQ(0, OsStopRelTimerSafe(h, nullptr, nullptr));
    std::lock_guard<std::mutex> lk(log.lock);
    const size_t intervals = 8;
    uint64_t rounds = 0;
    for (size_t i = 1; i <= intervals; ++i) {
        ExpectOnePeriodApart(log.index[i - 1], log.index[i], i, 100);
        rounds += log.round[i] - log.round[i - 1];
    }
    /* One a period; a sleep the clock reads a millisecond short may add a round. */
    EXPECT_LE(rounds, intervals + intervals / 2) << "rounds for " << intervals << " periods";
}

/* A hook of its own keeps the tick running and sees every tick; without it the thread
 * parks again. */
TEST_F(IdleParkTest, RegisteredHookKeepsTheTickRunning) {
    uint64_t parks = WaitParked();
    hookTicks_ = 0;
    ASSERT_EQ(0, PetimerRegisterTickhook(CountHookCalls, 2));
    ASSERT_TRUE(WaitFor([] { return hookTicks_.load() >= 20u; }, std::chrono::milliseconds(5000)));
    EXPECT_EQ(parks, vyra_timer::PetimerParkCountForTest());
    ASSERT_EQ(0, PetimerDeregisterTickhook(CountHookCalls));
    WaitParked(parks + 1);
}

/* An active absolute timer needs the once-a-second scan: no park while it is active. */
TEST_F(IdleParkTest, ActiveAbsoluteTimerKeepsTheTickRunning) {
    uint64_t parks = WaitParked();
    Probe p;
    OsAbsTimerHandle h = CreateAbs(OS_RELTIMER_MODE_PERIOD);
    struct tm every;
    every.tm_sec = every.tm_min = every.tm_hour = every.tm_mday = every.tm_mon = every.tm_year = -1;
    every.tm_wday = every.tm_yday = every.tm_isdst = -1;
    ASSERT_EQ(0, OsStartAbsTimer(h, &every, &p));
    ASSERT_TRUE(WaitFor([&p] { return p.Count() >= 2; }, std::chrono::milliseconds(10000)));
    EXPECT_EQ(parks, vyra_timer::PetimerParkCountForTest());
    ASSERT_EQ(0, OsFreeAbsTimer(h));
    abs_.clear();
    WaitParked(parks + 1);
}

}  // namespace
