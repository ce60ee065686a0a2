#include "vyra_common.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

TEST(CommonClock, WallClockAgreesWithTheSystem)
{
    uint64_t before = static_cast<uint64_t>(std::time(nullptr));
    uint64_t ms = KSOP_GetSystemTime();
    uint32_t sec = KSOP_GetSysTimeSec();
    // time() reads the coarse clock, which can lag the precise one by a tick; the upper bound must come
    // from the precise clock or it can lie a second behind the values under test.
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t after = static_cast<uint64_t>(now.tv_sec);
    EXPECT_GE(ms / 1000, before);
    EXPECT_LE(ms / 1000, after);
    EXPECT_GE(sec, before);
    EXPECT_LE(sec, after);
}

TEST(CommonClock, RunTimeIsMonotonicMilliseconds)
{
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint32_t expect = static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + ts.tv_nsec / 1000000);
    uint32_t a = KSOP_GetSysRunTime();
    uint32_t b = KSOP_GetSysRunTime();
    EXPECT_LE(b - a, 1000u); // unsigned difference, as callers compare
    EXPECT_LE(a - expect, 1000u);
    EXPECT_LE(KSOP_GetSysRunTimeSec() - a / 1000u, 1u);
}

TEST(CommonClock, GmTime)
{
    struct tm t {};
    int32_t s = 86400 * 365 + 3661; // 1971-01-01 01:01:01
    EXPECT_EQ(KSOP_GmTime_S(&t, &s), 0);
    EXPECT_EQ(t.tm_year, 71);
    EXPECT_EQ(t.tm_hour, 1);
    EXPECT_EQ(t.tm_min, 1);
    EXPECT_EQ(KSOP_GmTime_S(nullptr, &s), -1);
    EXPECT_EQ(KSOP_GmTime_S(&t, nullptr), -1);
}

TEST(CommonClock, ErrorNumbers)
{
    KSOP_SetLastErr(EPIPE);
    EXPECT_EQ(KSOP_GetLastErr(), EPIPE);
    EXPECT_EQ(KSOP_GetLastSocketErr(), EPIPE);
    char buf[64];
    EXPECT_EQ(KSOP_StrError_S(buf, sizeof(buf), ENOENT), 0);
    EXPECT_STREQ(buf, std::strerror(ENOENT));
    char tiny[4];
    EXPECT_EQ(KSOP_StrError_S(tiny, sizeof(tiny), ENOENT), ERANGE);
    EXPECT_EQ(std::strlen(tiny), 3u);
    EXPECT_EQ(KSOP_StrError_S(nullptr, 4, ENOENT), EINVAL);
}

} // namespace
