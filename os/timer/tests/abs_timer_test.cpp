/* Absolute timers: calendar patterns matched once a second against local time, with an
 * injected wall clock; catching up after clock steps; pattern validation. */
#include <gtest/gtest.h>

#include <time.h>

#include "petimer_fixture.h"

using namespace timer_test;

namespace {

// Wall-clock second that the timer code reads through TestWall. A test moves time by storing here
// and then running a pass, so no test waits for real seconds. It is atomic because the callbacks,
// and with them the matching, run on the OS_TIMER_TASK thread while the test body writes it.
std::atomic<int64_t> g_wall{0};
int64_t TestWall() { return g_wall.load(); }

// Pattern that matches every second: -1 is the wildcard in each of the six calendar fields. The
// remaining fields, such as tm_wday, stay zero from the initialiser.
struct tm AnyTime() {
    struct tm p{};
    p.tm_sec = p.tm_min = p.tm_hour = p.tm_mday = p.tm_mon = p.tm_year = -1;
    return p;
}

class AbsTimerTest : public PetimerTest {
protected:
    void SetUp() override {
        PetimerTest::SetUp();
        // Static, so it keeps growing across the tests of one process: the first starts at
        // 1800100000, the next at 1800200000. No test moves more than 181 s from its start, so
        // their ranges never meet.
        static int64_t base = 1800000000;
        base += 100000;   /* far from whatever the previous test left */
        g_wall = base;
        vyra_timer::PetimerSetWallClockSeam(TestWall);
        // After this pass the starting second counts as examined, which is why a pass at t0 + 1
        // yields one match and not a long catch-up.
        Pass();           /* the hook syncs to the new clock */
    }
    /* One absolute-hook run (100 ticks) at wall-clock second `now`. */
    void PassAt(int64_t now) {
        g_wall = now;
        Pass();
    }
    void Pass() { Step(1, 100); }
};

TEST_F(AbsTimerTest, ForwardStepOfThirtySecondsMatchesEachSecond) {
    Probe p;
    OsAbsTimerHandle h = CreateAbs(OS_RELTIMER_MODE_PERIOD);
    struct tm any = AnyTime();
    ASSERT_EQ(0, OsStartAbsTimer(h, &any, &p));
    int64_t t0 = g_wall.load();
    PassAt(t0 + 1);   /* start tasklet, then the one new second */
    EXPECT_EQ(1u, p.Count());
    // The seconds t0 + 2 to t0 + 31 are new, so 30 calls join the first one.
    PassAt(t0 + 31);
    EXPECT_EQ(31u, p.Count());
    EXPECT_EQ("OS_TIMER_TASK", p.threads[0]);
}

TEST_F(AbsTimerTest, AtMostSixtySecondsAreMadeUpAndAStepBackExaminesOnlyNow) {
    Probe p;
    OsAbsTimerHandle h = CreateAbs(OS_RELTIMER_MODE_PERIOD);
    struct tm any = AnyTime();
    ASSERT_EQ(0, OsStartAbsTimer(h, &any, &p));
    int64_t t0 = g_wall.load();
    PassAt(t0 + 1);
    ASSERT_EQ(1u, p.Count());
    PassAt(t0 + 61);
    EXPECT_EQ(61u, p.Count()) << "a 60 s step is made up whole";
    // The jump of 120 s is over the limit, so only t0 + 181 is examined and the count rises by
    // one, not by 60 or 120.
    PassAt(t0 + 61 + 120);
    EXPECT_EQ(62u, p.Count()) << "a step over a minute examines only the current second";
    PassAt(t0 + 100);
    EXPECT_EQ(63u, p.Count()) << "a step back examines only the current second";
    PassAt(t0 + 100);
    EXPECT_EQ(63u, p.Count()) << "the same second is not examined twice";
}

struct OnceCase {
    uint32_t mode;
    bool handleSurvives;
};

// Adds the parameter to the existing fixture, so the clock setup of AbsTimerTest still runs before
// each case.
class AbsOnceTest : public AbsTimerTest, public ::testing::WithParamInterface<OnceCase> {};

/* A one-shot timer whose pattern matches every second fires once in a 30 s catch-up. */
TEST_P(AbsOnceTest, OneShotMatchingEverySecondFiresOnce) {
    Probe p;
    // Baseline taken before the create, so the later checks hold whatever number of timers is
    // already alive.
    uint32_t live = vyra_timer::AbsTimerLiveCountForTest();
    OsAbsTimerHandle h = OsCreateAbsTimerM(ProbeCallback, GetParam().mode);
    ASSERT_NE(nullptr, h);
    struct tm any = AnyTime();
    ASSERT_EQ(0, OsStartAbsTimer(h, &any, &p));
    int64_t t0 = g_wall.load();
    // Thirty matching seconds fall in this one window, and the pass at t0 + 40 offers ten more;
    // the count must still be 1.
    PassAt(t0 + 30);
    PassAt(t0 + 40);
    EXPECT_EQ(1u, p.Count());
    if (GetParam().handleSurvives) {
        EXPECT_EQ(live + 1, vyra_timer::AbsTimerLiveCountForTest());
        // A plain one-shot keeps its handle after firing and can be armed again; the five seconds
        // up to t0 + 45 then add a single call.
        ASSERT_EQ(0, OsStartAbsTimer(h, &any, &p));
        PassAt(t0 + 45);
        EXPECT_EQ(2u, p.Count());
        ASSERT_EQ(0, OsFreeAbsTimer(h));
        // The live count is compared only after another pass, so the test does not demand that the
        // free completes inside the call.
        Pass();
    } else {
        // The handle went away with its only expiry, so starting it again must be refused.
        EXPECT_EQ(OS_TIMER_EINVAL, OsStartAbsTimer(h, &any, &p));
    }
    EXPECT_EQ(live, vyra_timer::AbsTimerLiveCountForTest());
}

INSTANTIATE_TEST_SUITE_P(Modes, AbsOnceTest,
                         ::testing::Values(OnceCase{OS_RELTIMER_MODE_ONCE, true},
                                           OnceCase{OS_RELTIMER_MODE_ONCE_FREE, false}),
                         [](const ::testing::TestParamInfo<OnceCase> &i) {
                             // gtest needs unique names made of letters, digits and underscores;
                             // the mode number provides that.
                             return "mode" + std::to_string(i.param.mode);
                         });

/* A full pattern (given as day 1..31, month 1..12, full year) matches exactly its local
 * second inside a catch-up window. */
TEST_F(AbsTimerTest, FullPatternMatchesItsOwnLocalSecondOnly) {
    Probe p;
    int64_t t0 = g_wall.load();
    time_t target = (time_t)(t0 + 17);
    struct tm local;
    ASSERT_NE(nullptr, localtime_r(&target, &local));
    struct tm pattern = local;
    // localtime_r gives months from 0 and years since 1900, while patterns use 1..12 and the full
    // year: January 2027 comes as 0 and 127 and must become 1 and 2027.
    pattern.tm_mon += 1;
    pattern.tm_year += 1900;
    OsAbsTimerHandle h = CreateAbs(OS_RELTIMER_MODE_PERIOD);
    ASSERT_EQ(0, OsStartAbsTimer(h, &pattern, &p));
    // Lets the start take effect while the clock still stands at t0, before the window containing
    // t0 + 17 opens.
    Pass();
    PassAt(t0 + 30);
    EXPECT_EQ(1u, p.Count());
    PassAt(t0 + 60);
    EXPECT_EQ(1u, p.Count());
}

TEST_F(AbsTimerTest, StoppedTimerNoLongerMatches) {
    Probe p;
    OsAbsTimerHandle h = CreateAbs(OS_RELTIMER_MODE_PERIOD);
    struct tm any = AnyTime();
    ASSERT_EQ(0, OsStartAbsTimer(h, &any, &p));
    int64_t t0 = g_wall.load();
    PassAt(t0 + 2);
    ASSERT_EQ(2u, p.Count());
    void *data = nullptr;
    ASSERT_EQ(0, OsStopAbsTimerSafeEx(h, nullptr, nullptr, &data));
    // The stop hands back the user pointer given at start, so a caller can release what it owns.
    EXPECT_EQ(&p, data);
    PassAt(t0 + 10);
    EXPECT_EQ(2u, p.Count());
}

// Fields use the pattern's units, not those of struct tm: month 1..12 and full year, with -1 for
// any.
struct PatternCase {
    int sec, min, hour, day, month, year;
    int valid;
};

TEST(AbsPattern, ValidationFollowsFieldRangesAndDaysOfTheMonth) {
    // An open field is judged leniently: 29 February passes with any year, and day 31 passes with
    // any month. With the year given, leap rules decide: 2000 and 2024 pass, 2023 and 2100 do not.
    // The lowest year is 1970, and -2 is refused because only -1 is a wildcard.
    const PatternCase cases[] = {
        {-1, -1, -1, -1, -1, -1, 1},     {0, 0, 0, 31, 4, -1, 0},      {0, 0, 0, 30, 4, -1, 1},
        {0, 0, 0, 29, 2, 2023, 0},       {0, 0, 0, 29, 2, -1, 1},      {0, 0, 0, 29, 2, 2024, 1},
        {0, 0, 0, 29, 2, 2100, 0},       {0, 0, 0, 29, 2, 2000, 1},    {0, 0, 0, 31, -1, 2023, 1},
        {0, 0, 0, 31, 12, 2023, 1},      {0, 0, 24, 1, 1, 2023, 0},    {0, 60, 0, 1, 1, 2023, 0},
        {60, 0, 0, 1, 1, 2023, 0},       {0, 0, 0, 0, 1, 2023, 0},     {0, 0, 0, 32, 1, 2023, 0},
        {0, 0, 0, 1, 0, 2023, 0},        {0, 0, 0, 1, 13, 2023, 0},    {0, 0, 0, 1, 1, 1969, 0},
        {0, 0, 0, 1, 1, 1970, 1},        {-2, 0, 0, 1, 1, 2023, 0},
    };
    for (const auto &c : cases) {
        struct tm p{};
        p.tm_sec = c.sec;
        p.tm_min = c.min;
        p.tm_hour = c.hour;
        p.tm_mday = c.day;
        p.tm_mon = c.month;
        p.tm_year = c.year;
        EXPECT_EQ(c.valid, OsIsSysTimeValid(&p))
            << c.sec << " " << c.min << " " << c.hour << " " << c.day << "/" << c.month << "/" << c.year;
    }
    EXPECT_EQ(0, OsIsSysTimeValid(nullptr));
}

TEST_F(AbsTimerTest, InvalidPatternIsRefusedAtStart) {
    Probe p;
    OsAbsTimerHandle h = CreateAbs(OS_RELTIMER_MODE_PERIOD);
    struct tm bad = AnyTime();
    // April has 30 days, so this date is impossible even with the year left open.
    bad.tm_mday = 31;
    bad.tm_mon = 4;
    EXPECT_EQ(OS_TIMER_EINVAL, OsStartAbsTimer(h, &bad, &p));
    EXPECT_EQ(OS_TIMER_EINVAL, OsStartAbsTimer(h, nullptr, &p));
    struct tm any = AnyTime();
    EXPECT_EQ(OS_TIMER_EINVAL, OsStartAbsTimer(nullptr, &any, &p));
    EXPECT_EQ(nullptr, OsCreateAbsTimerM(ProbeCallback, 3));
    EXPECT_EQ(nullptr, OsCreateAbsTimerM(nullptr, 0));
}

TEST(AbsPattern, DaysOfMonthCountFromZero) {
    // Months count from 0 here, unlike in patterns: 1 is February and 3 is April. An open year
    // gives February 29 days and an open month gives 31, the longest possible, which fits the
    // lenient validation of open fields.
    struct {
        int year, month, days;
    } cases[] = {{2023, 1, 28}, {2024, 1, 29}, {-1, 1, 29}, {1900, 1, 28}, {2000, 1, 29},
                 {2023, 3, 30}, {2023, 5, 30}, {2023, 8, 30}, {2023, 10, 30}, {2023, 0, 31},
                 {2023, 11, 31}, {2023, 12, 31}, {2023, -1, 31}};
    for (const auto &c : cases) {
        EXPECT_EQ(c.days, Max_date(c.year, c.month)) << c.year << "/" << c.month;
    }
}

}  // namespace
