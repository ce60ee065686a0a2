// Wall clock, run time and time-zone readings against the kernel's own clocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <ctime>

#include "tz_guard.h"
#include "vyra_os_time.h"

namespace {

uint64_t KernelMs(clockid_t clock)
{
    struct timespec ts {};
    clock_gettime(clock, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

TEST(WallClock, SecondsMillisecondsAndTimeOfDayAgreeWithTheKernel)
{
    uint64_t before = KernelMs(CLOCK_REALTIME);
    int64_t sec = OsGetSysTimeSec();
    uint64_t ms = OsGetSystemTime();
    OsTimeVal tv{};
    ASSERT_EQ(OsGetTimeOfDay(&tv, nullptr), 0);
    uint64_t after = KernelMs(CLOCK_REALTIME);

    EXPECT_GE(ms, before);
    EXPECT_LE(ms, after);
    EXPECT_GE(sec, static_cast<int64_t>(before / 1000));
    EXPECT_LE(sec, static_cast<int64_t>(after / 1000));
    uint64_t tvMs = static_cast<uint64_t>(tv.tv_sec) * 1000u + tv.tv_usec / 1000u;
    EXPECT_GE(tvMs, before);
    EXPECT_LE(tvMs, after);
    EXPECT_LT(tv.tv_usec, 1000000u);
}

TEST(WallClock, TimeOfDayRefusesANullRecord)
{
    OsTimeZone tz{};
    EXPECT_EQ(OsGetTimeOfDay(nullptr, &tz), -1);
}

TEST(RunTime, IsTheMonotonicMillisecondCountCutTo32Bits)
{
    /* A run time that saturated or used another unit would drift away from this. */
    uint64_t before = KernelMs(CLOCK_MONOTONIC);
    uint32_t run = OsGetSysRunTime();
    uint64_t runSec = OsGetSysRunTimeSec();
    uint64_t after = KernelMs(CLOCK_MONOTONIC);
    EXPECT_LE(static_cast<uint32_t>(run - static_cast<uint32_t>(before)),
              static_cast<uint32_t>(after - before));
    EXPECT_GE(runSec, before / 1000);
    EXPECT_LE(runSec, after / 1000);
}

struct ZoneCase {
    const char *tz;
    int minutesEast; /* standard time */
    int dst;
    int bias;        /* UTC minus local now, daylight included */
};

void PrintTo(const ZoneCase &c, std::ostream *os)
{
    *os << "east_" << c.minutesEast << "_dst_" << c.dst;
}


class TimeZoneReading : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(TimeZoneReading, RecordAndBiasFollowTheZone)
{
    const ZoneCase &c = GetParam();
    TzGuard zone(c.tz);
    int dst = c.dst;
    int bias = c.bias;
    if (c.dst == 1) {
        // The C library evaluates a daylight rule in the UTC year, so its all-year daylight has a
        // gap of a few hours at the turn of the year (local time still in the old year): there
        // the record follows what the library says, standard time.
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        ASSERT_NE(localtime_r(&now, &local), nullptr);
        if (local.tm_isdst == 0) {
            dst = 0;
            bias = -c.minutesEast;
        }
    }
    OsTimeVal tv{};
    OsTimeZone tz{99, 99};
    ASSERT_EQ(OsGetTimeOfDay(&tv, &tz), 0);
    EXPECT_EQ(tz.tz_minuteseast, c.minutesEast);
    EXPECT_EQ(tz.tz_dsttime, dst);
    EXPECT_EQ(OsGetTimezone(), bias);
}

INSTANTIATE_TEST_SUITE_P(
    Zones, TimeZoneReading,
    ::testing::Values(ZoneCase{"UTC0", 0, 0, 0},
                      ZoneCase{"CST-8", 480, 0, -480},         /* 8 hours east */
                      ZoneCase{"<-0330>3:30", -210, 0, 210},   /* 3.5 hours west */
                      /* Daylight time all year: the bias carries the daylight hour,
                         the record keeps the standard offset and says daylight. */
                      ZoneCase{"STD5DST,0/0,J365/25", -300, 1, 240}));

struct SetZoneCase {
    int bias;
    int result;
};

void PrintTo(const SetZoneCase &c, std::ostream *os)
{
    *os << "bias_" << c.bias;
}


class SetTimezone : public ::testing::TestWithParam<SetZoneCase> {};

TEST_P(SetTimezone, ChangesTheProcessZoneOrRefuses)
{
    const SetZoneCase &c = GetParam();
    TzGuard zone("UTC0");
    EXPECT_EQ(OsSetTimezone(c.bias), c.result);
    int expected = c.result == 0 ? c.bias : 0;
    EXPECT_EQ(OsGetTimezone(), expected);
    OsTimeVal tv{};
    OsTimeZone tz{};
    ASSERT_EQ(OsGetTimeOfDay(&tv, &tz), 0);
    EXPECT_EQ(tz.tz_minuteseast, -expected);
    EXPECT_EQ(tz.tz_dsttime, 0);
}

INSTANTIATE_TEST_SUITE_P(Biases, SetTimezone,
                         ::testing::Values(SetZoneCase{-480, 0}, SetZoneCase{300, 0},
                                           SetZoneCase{-345, 0}, SetZoneCase{0, 0},
                                           SetZoneCase{1439, 0}, SetZoneCase{1440, -1},
                                           SetZoneCase{-1440, -1}));

}  // namespace
