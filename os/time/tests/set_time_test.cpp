// Validation of settable times and the step that sets the clock (through the seam, so
// the machine's clock is never touched).
#include <gtest/gtest.h>

#include <ctime>
#include <ostream>
#include <vector>

#include "time_seam.h"
#include "tz_guard.h"
#include "vyra_os_time.h"

namespace {

// A field of -1 is left open and matches any value. The weekday is not held against the date:
// Thursday 2024-02-29 and Wednesday 2025-12-31 both pass with weekday 0.
struct ValidCase {
    OsSysTime t; /* second, minute, hour, day, month, year, weekday */
    int valid;
};

void PrintTo(const ValidCase &c, std::ostream *os)
{
    *os << c.t.year << "-" << c.t.month << "-" << c.t.day << "_" << c.t.hour << "h" << c.t.minute
        << "m" << c.t.second << "s";
}


class IsValidSysTime : public ::testing::TestWithParam<ValidCase> {};

TEST_P(IsValidSysTime, AcceptsOrRefuses)
{
    const ValidCase &c = GetParam();
    EXPECT_EQ(OsIsValidSysTime(&c.t), c.valid);
}

// The initialisers start with the second, so 24 in third place is the hour. Only -1 means open; -2
// is refused. Day and month count from 1, and 1970 is the first year accepted.
INSTANTIATE_TEST_SUITE_P(
    Records, IsValidSysTime,
    ::testing::Values(ValidCase{{0, 0, 0, 29, 2, -1, 0}, 1},    /* any year: Feb 29 */
                      ValidCase{{0, 0, 0, 29, 2, 2024, 0}, 1},  /* leap year */
                      ValidCase{{0, 0, 0, 29, 2, 2023, 0}, 0},
                      ValidCase{{0, 0, 0, 29, 2, 2000, 0}, 1},  /* divisible by 400 */
                      ValidCase{{0, 0, 0, 29, 2, 2100, 0}, 0},  /* divisible by 100 */
                      ValidCase{{0, 0, 0, 31, 12, 2025, 0}, 1},
                      ValidCase{{0, 0, 0, 31, 4, 2025, 0}, 0},
                      ValidCase{{0, 0, 0, 30, 4, 2025, 0}, 1},
                      ValidCase{{0, 0, 0, 31, -1, 2025, 0}, 1}, /* any month: 31 */
                      ValidCase{{0, 0, 24, 1, 1, 2025, 0}, 0},  /* hour 24 */
                      ValidCase{{0, 0, 23, 1, 1, 2025, 0}, 1},
                      ValidCase{{-1, -1, -1, -1, -1, -1, 0}, 1},
                      ValidCase{{60, 0, 0, 1, 1, 2025, 0}, 0},
                      ValidCase{{0, 60, 0, 1, 1, 2025, 0}, 0},
                      ValidCase{{-2, 0, 0, 1, 1, 2025, 0}, 0},
                      ValidCase{{0, 0, 0, 0, 1, 2025, 0}, 0},   /* day 0 */
                      ValidCase{{0, 0, 0, 1, 13, 2025, 0}, 0},
                      ValidCase{{0, 0, 0, 1, 0, 2025, 0}, 0},
                      ValidCase{{0, 0, 0, 1, 1, 1969, 0}, 0},
                      ValidCase{{0, 0, 0, 1, 1, 1970, 0}, 1}));

TEST(IsValidSysTime, NullIsInvalid)
{
    EXPECT_EQ(OsIsValidSysTime(nullptr), 0);
}

TEST(MaxDate, DaysOfEveryMonth)
{
    const int common[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int month = 1; month <= 12; ++month) {
        EXPECT_EQ(OsMaxDate(2023, month), common[month - 1]) << month;
        EXPECT_EQ(OsMaxDate(2024, month), month == 2 ? 29 : common[month - 1]) << month;
    }
    // An open year or month yields the longest possibility, which is why the validator accepts 29
    // February without a year and day 31 without a month.
    EXPECT_EQ(OsMaxDate(-1, 2), 29);
    EXPECT_EQ(OsMaxDate(1900, 2), 28);
    EXPECT_EQ(OsMaxDate(2000, 2), 29);
    EXPECT_EQ(OsMaxDate(2025, -1), 31);
}

/* Records what the library asked of the clock. */
std::vector<struct timespec> g_asked;
// What the recorder returns to the library; -1 plays a clock that refuses the change.
int g_answer = 0;

// The seam takes a plain function pointer, which can carry no state, so the recorder works through
// globals. It copies the time, so the pointer need not outlive the call.
int RecordClock(const struct timespec *wall)
{
    g_asked.push_back(*wall);
    return g_answer;
}

class SetSysTime : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The globals outlive each test, so both are reset before the recorder is installed.
        g_asked.clear();
        g_answer = 0;
        previous_ = vyra::os_time::SetClockSeam(RecordClock);
    }
    // GoogleTest runs this even after a fatal assertion in the test body, so the recorder does not
    // stay installed for later tests.
    void TearDown() override { vyra::os_time::SetClockSeam(previous_); }

private:
    vyra::os_time::SetClockFn previous_ = nullptr;
};

TEST_F(SetSysTime, AsksForTheLocalTimeOfTheRecord)
{
    struct Case {
        const char *zone;
        // The sign is opposite to that in the TZ string: CST-8 is +28800. Local 10:20:30 there is
        // 02:20:30 UTC, so the clock must be asked for 1741774830 - 28800 = 1741746030.
        int64_t utcOffset; /* seconds local is ahead of UTC */
    };
    for (const Case &c : {Case{"UTC0", 0}, Case{"CST-8", 8 * 3600}, Case{"<-05>5", -5 * 3600}}) {
        TzGuard zone(c.zone);
        // SetUp clears once per test, not once per zone; without this the size check would see 2
        // entries on the second pass.
        g_asked.clear();
        OsSysTime t{30, 20, 10, 12, 3, 2025, 3};
        ASSERT_EQ(OsSetSysTime(&t), 0) << c.zone;
        ASSERT_EQ(g_asked.size(), 1u);
        /* 2025-03-12 10:20:30 local */
        EXPECT_EQ(static_cast<int64_t>(g_asked[0].tv_sec), 1741774830 - c.utcOffset) << c.zone;
        EXPECT_EQ(g_asked[0].tv_nsec, 0);
    }
}

TEST_F(SetSysTime, InvalidOrOpenRecordsNeverReachTheClock)
{
    // OsIsValidSysTime accepts open fields, so OsSetSysTime has to refuse them itself: a record
    // with a field left open names no single moment.
    const OsSysTime bad[] = {
        {0, 0, 0, 29, 2, 2023, 0},   /* no such day */
        {0, 0, 24, 1, 1, 2025, 0},   /* hour 24 */
        {0, 0, 0, 1, 1, -1, 0},      /* valid, but the year is left open */
        {-1, 0, 0, 1, 1, 2025, 0},   /* second left open */
    };
    for (const OsSysTime &t : bad) {
        EXPECT_EQ(OsSetSysTime(&t), -1);
    }
    EXPECT_EQ(OsSetSysTime(nullptr), -1);
    // Return values alone would not show whether a refusal came before or after the clock step.
    EXPECT_TRUE(g_asked.empty());
}

TEST_F(SetSysTime, RefusedChangeIsMinusOne)
{
    g_answer = -1;
    OsSysTime t{0, 0, 12, 1, 6, 2025, 0};
    EXPECT_EQ(OsSetSysTime(&t), -1);
    // One recorded request proves that the record passed validation, that the -1 came from the
    // clock step, and that the step was not retried.
    EXPECT_EQ(g_asked.size(), 1u);
}

}  // namespace
