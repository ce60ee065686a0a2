// Calendar conversions and formatting.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <ctime>
#include <string>

#include "tz_guard.h"
#include "vyra_os_time.h"

namespace {

// The readings before and after bracket both calls, so the test holds even when a second rolls
// over between them. Because timegm reads the fields as UTC, a result given in a local zone with
// an offset would fall outside the bracket.
TEST(UtcNow, TimeAndExtendedTimeDescribeTheSameMoment)
{
    struct tm tm {};
    OsTimeEx ex{};
    int64_t before = OsGetSysTimeSec();
    ASSERT_EQ(OsGetTime(&tm), &tm);
    OsGetTimeEx(&ex);
    int64_t after = OsGetSysTimeSec();

    // timegm may normalise the record it is given, so it works on a copy.
    struct tm probe = tm;
    int64_t got = static_cast<int64_t>(timegm(&probe));
    EXPECT_GE(got, before);
    EXPECT_LE(got, after);
    // Clearing first keeps fields of the earlier conversion out of this one. tm_mon and tm_year
    // are copied unchanged, so the extended record has to count months from 0 and years from 1900,
    // as struct tm does.
    probe = {};
    probe.tm_sec = ex.tm_sec;
    probe.tm_min = ex.tm_min;
    probe.tm_hour = ex.tm_hour;
    probe.tm_mday = ex.tm_mday;
    probe.tm_mon = ex.tm_mon;
    probe.tm_year = ex.tm_year;
    int64_t gotEx = static_cast<int64_t>(timegm(&probe));
    EXPECT_GE(gotEx, before);
    EXPECT_LE(gotEx, after);
    EXPECT_GE(ex.tm_msec, 0);
    EXPECT_LT(ex.tm_msec, 1000);
    EXPECT_EQ(OsGetTime(nullptr), nullptr);
    OsGetTimeEx(nullptr); /* must not fault */
}

// The fields follow struct tm: months count from 0 and weekdays from Sunday as 0. The row 125, 2,
// 12, 10, 3 therefore means Wednesday 12 March 2025, hour 10.
struct BrokenDownCase {
    int64_t seconds;
    int year; /* since 1900 */
    int mon;
    int mday;
    int hour;
    int wday;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of its
// type; the same goes for the other PrintTo overloads.
void PrintTo(const BrokenDownCase &c, std::ostream *os)
{
    *os << c.seconds << "s";
}


class UtcConversion : public ::testing::TestWithParam<BrokenDownCase> {};

TEST_P(UtcConversion, GmTimeAndLocalTimeInUtcZoneGiveTheDate)
{
    const BrokenDownCase &c = GetParam();
    // With a zero offset, local time equals UTC and one row of expected fields serves all three
    // conversions. The guard must live until OsMkTime below, which turns local fields back into
    // seconds.
    TzGuard zone("UTC0");
    struct tm gm {};
    struct tm local {};
    ASSERT_EQ(OsGmTimeS(&gm, &c.seconds), &gm);
    ASSERT_EQ(OsLocalTimeS(&local, &c.seconds), &local);
    const struct tm *shared = OsGmTime(&c.seconds);
    for (const struct tm *t : {static_cast<const struct tm *>(&gm), static_cast<const struct tm *>(&local), shared}) {
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->tm_year, c.year);
        EXPECT_EQ(t->tm_mon, c.mon);
        EXPECT_EQ(t->tm_mday, c.mday);
        EXPECT_EQ(t->tm_hour, c.hour);
        EXPECT_EQ(t->tm_wday, c.wday);
    }
    EXPECT_EQ(OsMkTime(&local), c.seconds);
}

// 2147483648 is one more than a signed 32-bit integer can hold, so the last two rows fail if the
// seconds pass through such a type on the way.
INSTANTIATE_TEST_SUITE_P(
    Dates, UtcConversion,
    ::testing::Values(BrokenDownCase{0, 70, 0, 1, 0, 4},
                      BrokenDownCase{1741774830, 125, 2, 12, 10, 3},   /* 2025-03-12 */
                      BrokenDownCase{2147483648LL, 138, 0, 19, 3, 2},  /* past 2038 */
                      BrokenDownCase{4102444800LL, 200, 0, 1, 0, 5})); /* 2100-01-01 */

TEST(LocalConversion, FollowsTheZone)
{
    // A POSIX TZ string gives the hours to add to local time to reach UTC, so the minus sign means
    // east: 10:20:30 UTC becomes 18:20:30 here.
    TzGuard zone("CST-8");
    int64_t secs = 1741774830; /* 10:20:30 UTC */
    struct tm local {};
    ASSERT_NE(OsLocalTimeS(&local, &secs), nullptr);
    EXPECT_EQ(local.tm_hour, 18);
    struct tm *shared = OsLocalTime(&secs);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->tm_hour, 18);
    EXPECT_EQ(OsMkTime(&local), secs);
}

// Each call has one null argument at a time, so every check is exercised by itself. Note that
// OsMkTime answers 0 for null, the same value it gives for the epoch.
TEST(NullArguments, GiveTheFixedResults)
{
    struct tm tm {};
    int64_t secs = 0;
    char buf[64];
    EXPECT_EQ(OsLocalTime(nullptr), nullptr);
    EXPECT_EQ(OsGmTime(nullptr), nullptr);
    EXPECT_EQ(OsLocalTimeS(nullptr, &secs), nullptr);
    EXPECT_EQ(OsLocalTimeS(&tm, nullptr), nullptr);
    EXPECT_EQ(OsGmTimeS(nullptr, &secs), nullptr);
    EXPECT_EQ(OsGmTimeS(&tm, nullptr), nullptr);
    EXPECT_EQ(OsMkTime(nullptr), 0);
    EXPECT_EQ(OsAscTime(nullptr), nullptr);
    EXPECT_EQ(OsCTime(nullptr), nullptr);
    EXPECT_EQ(OsAscTimeS(nullptr, buf, sizeof(buf)), -1);
    EXPECT_EQ(OsAscTimeS(&tm, nullptr, sizeof(buf)), -1);
    EXPECT_EQ(OsCTimeS(nullptr, buf, sizeof(buf)), -1);
    EXPECT_EQ(OsCTimeS(&secs, nullptr, sizeof(buf)), -1);
}

// result is the length without the terminator, or the fixed value for a refusal. A null text skips
// the check of the buffer.
struct FormatCase {
    bool nullBuf;
    size_t size;
    const char *format;
    int result;
    const char *text;
};

void PrintTo(const FormatCase &c, std::ostream *os)
{
    *os << "result_" << c.result << "_size_" << c.size;
}


class StrFtime : public ::testing::TestWithParam<FormatCase> {};

TEST_P(StrFtime, FormatsOrGivesTheFixedResult)
{
    const FormatCase &c = GetParam();
    int64_t secs = 1741774830;
    struct tm tm {};
    ASSERT_NE(OsGmTimeS(&tm, &secs), nullptr);
    // The known content shows whether a refused format leaves the buffer alone, as the empty and
    // null format rows expect.
    char buf[64] = "untouched";
    int got = OsStrFtime(c.nullBuf ? nullptr : buf, c.size, c.format, &tm);
    EXPECT_EQ(got, c.result);
    if (c.text != nullptr) {
        EXPECT_STREQ(buf, c.text);
    }
}

// The last row needs 8 bytes, "2025-03" and its terminator, but offers 5. strftime leaves the
// buffer contents unspecified when the text does not fit, so that row compares only the result.
INSTANTIATE_TEST_SUITE_P(
    Formats, StrFtime,
    ::testing::Values(FormatCase{false, 64, "%Y-%m-%d_%H_%M_%S", 19, "2025-03-12_10_20_30"},
                      FormatCase{false, 64, "config_err_%Y%m%d%H%M%S", 25,
                                 "config_err_20250312102030"},
                      FormatCase{false, 64, "", -1, "untouched"},
                      FormatCase{false, 64, nullptr, -1, "untouched"},
                      FormatCase{true, 64, "%Y", 0, nullptr},
                      FormatCase{false, 5, "%Y-%m", 0, nullptr})); /* does not fit */

TEST(StrFtime, NullRecordGivesZero)
{
    char buf[16];
    EXPECT_EQ(OsStrFtime(buf, sizeof(buf), "%Y", nullptr), 0);
}

// size is the capacity told to the functions; the real buffer in the test has 64 bytes for each
// row.
struct AscCase {
    size_t size;
    int result;
    const char *text;
};

void PrintTo(const AscCase &c, std::ostream *os)
{
    *os << "size_" << c.size;
}


class AscTimeS : public ::testing::TestWithParam<AscCase> {};

TEST_P(AscTimeS, WritesTheTextOrEmptiesTheBuffer)
{
    const AscCase &c = GetParam();
    // OsCTimeS shows local time while the record below is in UTC, so only a zero offset lets both
    // calls share one expected text.
    TzGuard zone("UTC0");
    int64_t secs = 0;
    struct tm tm {};
    ASSERT_NE(OsGmTimeS(&tm, &secs), nullptr);
    char buf[64];
    // The fill has no terminator, so an empty string can come only from the call itself writing
    // one at the start.
    memset(buf, 'x', sizeof(buf));
    EXPECT_EQ(OsAscTimeS(&tm, buf, c.size), c.result);
    EXPECT_STREQ(buf, c.text);
    // Filling again keeps the second call from passing on text left by the first.
    memset(buf, 'x', sizeof(buf));
    EXPECT_EQ(OsCTimeS(&secs, buf, c.size), c.result);
    EXPECT_STREQ(buf, c.text);
}

// The text has 25 characters with its newline and needs 26 bytes with the terminator, so 26 is the
// smallest size that works and 25 fails by one. Size 1 still has room for the empty string.
INSTANTIATE_TEST_SUITE_P(Sizes, AscTimeS,
                         ::testing::Values(AscCase{64, 0, "Thu Jan  1 00:00:00 1970\n"},
                                           AscCase{26, 0, "Thu Jan  1 00:00:00 1970\n"},
                                           AscCase{25, ERANGE, ""}, AscCase{1, ERANGE, ""}));

TEST(AscTime, SharedTextMatchesTheBufferedForm)
{
    TzGuard zone("UTC0");
    int64_t secs = 1741774830;
    char buf[32];
    ASSERT_EQ(OsCTimeS(&secs, buf, sizeof(buf)), 0);
    const char *shared = OsCTime(&secs);
    ASSERT_NE(shared, nullptr);
    // buf is the caller's own copy, so it stays a valid reference for the OsAscTime checks below
    // even if that call reuses the library's shared storage.
    EXPECT_STREQ(shared, buf);
    EXPECT_STREQ(buf, "Wed Mar 12 10:20:30 2025\n");
    struct tm tm {};
    ASSERT_NE(OsGmTimeS(&tm, &secs), nullptr);
    ASSERT_NE(OsAscTime(&tm), nullptr);
    EXPECT_STREQ(OsAscTime(&tm), buf);
}

TEST(AscTimeS, RecordThatCannotBeShownIsEinval)
{
    struct tm tm {};
    // Adding 1900 to this value no longer fits an int. The buffer is large enough, so the error
    // must be EINVAL and not the ERANGE of a short buffer.
    tm.tm_year = 2147483647; /* a year asctime cannot print */
    char buf[64] = "full";
    EXPECT_EQ(OsAscTimeS(&tm, buf, sizeof(buf)), EINVAL);
    EXPECT_STREQ(buf, "");
}

}  // namespace
