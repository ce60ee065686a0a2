// Time in the log lines: the date text of a record's second and the epoch time read back from
// a line's date when a file's lines are counted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "plog_test_env.h"

namespace {

std::string Formatted(uint32_t seconds)
{
    char out[64] = "stale";
    PlogFormatDate(seconds, out, sizeof(out), "no local time");
    return out;
}

TEST(DateText, EachSecondGetsItsOwnTextAcrossBoundaries)
{
    // Back and forth across second, minute, day and year boundaries: a text kept from the
    // previous line must never stand for another second.
    const uint32_t seconds[] = {1765791005u, 1765791005u, 1765791006u, 1765791005u, 1767225599u,
                                1767225600u, 1767225599u, 1767225600u, 1765791059u, 1765791060u};
    for (uint32_t s : seconds) {
        EXPECT_EQ(Formatted(s), plogtest::LocalStamp(s)) << s;
    }
}

TEST(DateText, ATooSmallBufferGetsNothingOfTheText)
{
    (void)Formatted(1765791005u);
    char small[8] = "stale";
    PlogFormatDate(1765791005u, small, sizeof(small), "no local time");
    EXPECT_EQ(std::string(small).find("stale"), std::string::npos);
    EXPECT_LT(std::string(small).size(), sizeof(small));
}

int64_t ByMktime(int y, int mo, int d, int h, int mi, int s)
{
    struct tm tmv = {};
    tmv.tm_year = y - 1900;
    tmv.tm_mon = mo - 1;
    tmv.tm_mday = d;
    tmv.tm_hour = h;
    tmv.tm_min = mi;
    tmv.tm_sec = s;
    tmv.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&tmv));
}

struct Stamp {
    int y, mo, d, h, mi, s;
};

// Every stamp through the log's conversion and through mktime, in order (the cache of the
// zone offset carries from one to the next), and through the line parser.
void ExpectSameAsMktime(const Stamp *stamps, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const Stamp &st = stamps[i];
        struct tm tmv = {};
        tmv.tm_year = st.y - 1900;
        tmv.tm_mon = st.mo - 1;
        tmv.tm_mday = st.d;
        tmv.tm_hour = st.h;
        tmv.tm_min = st.mi;
        tmv.tm_sec = st.s;
        tmv.tm_isdst = -1;
        const int64_t want = ByMktime(st.y, st.mo, st.d, st.h, st.mi, st.s);
        EXPECT_EQ(PlogLocalToEpoch(&tmv), want) << st.y << "-" << st.mo << "-" << st.d << " " << st.h << ":" << st.mi;

        char line[128];
        (void)snprintf(line, sizeof(line), "[%04d-%02d-%02d %02d:%02d:%02d.123][info][Debug][m][1:2][a.c:1][t]\n",
                       st.y, st.mo, st.d, st.h, st.mi, st.s);
        int64_t when = 0;
        char module[PLOG_MODULE_FIELD_LEN] = {0};
        ASSERT_EQ(LogParseStringEx(line, nullptr, nullptr, &when, module, sizeof(module)), 0u) << line;
        EXPECT_EQ(when, want) << line;
    }
}

const Stamp kStamps[] = {
    {2025, 1, 3, 14, 15, 30},  {2025, 1, 3, 14, 15, 31}, {2025, 1, 3, 14, 59, 59}, {2025, 1, 3, 15, 0, 0},
    {2025, 3, 30, 1, 59, 59},  {2025, 3, 30, 3, 0, 0},   {2025, 3, 30, 3, 30, 0},  {2025, 10, 26, 1, 59, 59},
    {2025, 10, 26, 3, 0, 1},   {2025, 10, 26, 4, 0, 0},  {2024, 2, 29, 23, 59, 59}, {2024, 3, 1, 0, 0, 0},
    {1970, 1, 1, 0, 0, 0},     {1969, 12, 31, 22, 0, 0}, {1900, 1, 1, 0, 0, 0},    {2099, 12, 31, 23, 59, 59},
    {2025, 1, 3, 14, 15, 30},
};

TEST(LineTime, LocalDatesConvertAsMktimeDoesInTheProcessZone)
{
    ExpectSameAsMktime(kStamps, sizeof(kStamps) / sizeof(kStamps[0]));
}

// In zones with summer time and with half-hour offsets, on a thread of its own (each thread
// keeps its own cached offset), the zone restored afterwards.
TEST(LineTime, LocalDatesConvertAsMktimeDoesInZonesThatChangeTheirOffset)
{
    const char *old = std::getenv("TZ");
    const std::string saved = old != nullptr ? old : "";
    for (const char *zone : {"Europe/Berlin", "Australia/Lord_Howe", "Asia/Kolkata", "America/St_Johns"}) {
        setenv("TZ", zone, 1);
        tzset();
        std::thread([] { ExpectSameAsMktime(kStamps, sizeof(kStamps) / sizeof(kStamps[0])); }).join();
    }
    if (old != nullptr) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

}  // namespace
