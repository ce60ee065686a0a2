// The debug log ring written from several threads, its cuts and time parts, and the layer's
// clock seam.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "osv_util.h"

namespace {

// Drives the debug log ring, the timestamp helpers and the semaphore wrappers through their own
// calls and compares exact results. The static clock values defined here replace the layer's clock
// while a guard object lives, so a case stores a value, makes the call and knows the answer. The
// ring belongs to the process and no case here takes it down, so the case that needs it absent
// comes first and the later ones start from whatever slot it has reached. The values are atomics
// because several writer threads read the clock at once.
struct TestClock {
    static inline std::atomic<int64_t> monoSec{0};
    static inline std::atomic<long> monoNsec{0};
    static inline std::atomic<int32_t> wallPart{5};

    static void Monotonic(struct timespec *now)
    {
        now->tv_sec = static_cast<time_t>(monoSec.load());
        now->tv_nsec = monoNsec.load();
    }
    static void TimeOfDay(OsTimeEx *now)
    {
        int32_t v = wallPart.load();
        *now = OsTimeEx{v, v, v, v, v, v, v};
    }
    static void Sleep(uint32_t) {}
    static inline const OsvClock clock{Monotonic, TimeOfDay, Sleep};
};

// As a scope object it puts the default clock back even when an ASSERT leaves the case early. It
// restores the default and not the clock found on entry, so guards must not be nested.
class ClockGuard {
public:
    ClockGuard() { OsvClockSeam().store(&TestClock::clock); }
    ~ClockGuard() { OsvClockSeam().store(&OsvDefaultClock()); }
};

// Runs first in the program: before the ring exists, writes vanish without a trace.
TEST(OsvDebugLog, UninitialisedRingDropsSilently)
{
    if (OSV_GetInitFlag() != 0) {
        GTEST_SKIP() << "the ring was made by an earlier case of this process";
    }
    OSV_DebugLog(__func__, __LINE__, "dropped %d", 1);
    EXPECT_EQ(OSV_GetLogCnt(), 0u);
    EXPECT_EQ(OSV_GetVidLogPTR(), nullptr);
    EXPECT_EQ(OSV_GetLogSem(), nullptr);
}

TEST(OsvDebugLog, TenThousandAndOneWritesFromFourThreadsWrapOnce)
{
    OSV_InitialLogRecord();
    ASSERT_EQ(OSV_GetInitFlag(), 1u);
    ClockGuard clock;
    // Bring the ring to slot 0 of a fresh lap, whatever earlier cases wrote.
    while (OSV_GetLogCnt() != 0 || OSV_IsLogFull() == 0) {
        OSV_DebugLog("fill", 0, "fill");
    }
    constexpr unsigned kThreads = 4;
    // The writers return the index to 0 only if the ring size divides evenly by the thread count:
    // 10000 records are 4 times 2500.
    constexpr unsigned kEach = OSV_LOG_RECORD_NUM / kThreads;
    std::vector<std::thread> writers;
    for (unsigned t = 0; t < kThreads; ++t) {
        writers.emplace_back([t] {
            for (unsigned n = 0; n < kEach; ++n) {
                OSV_DebugLog("writer", t * 100000u + n, "t%u n%u", t, n);
            }
        });
    }
    for (auto &w : writers) {
        w.join();
    }
    EXPECT_EQ(OSV_GetLogCnt(), 0u);
    EXPECT_EQ(OSV_IsLogFull(), 1u);
    OSV_DebugLog("last", 7, "the 10001st");
    EXPECT_EQ(OSV_GetLogCnt(), 1u);
    EXPECT_EQ(OSV_IsLogFull(), 1u);

    const OsvDebugLogRecord *ring = OSV_GetVidLogPTR();
    ASSERT_NE(ring, nullptr);
    EXPECT_STREQ(ring[0].szText, "the 10001st");
    EXPECT_EQ(ring[0].ulLine, 7u);
    std::vector<unsigned> seen(kThreads * kEach, 0);
    for (unsigned i = 1; i < OSV_LOG_RECORD_NUM; ++i) {
        unsigned t = 0;
        unsigned n = 0;
        // A leftover "fill" record converts nothing here, so a slot the writers missed fails as
        // well.
        ASSERT_EQ(std::sscanf(ring[i].szText, "t%u n%u", &t, &n), 2) << "slot " << i;
        ASSERT_LT(t, kThreads);
        ASSERT_LT(n, kEach);
        // Text and line written by one writer: no record is torn.
        EXPECT_EQ(ring[i].ulLine, t * 100000u + n) << "slot " << i;
        EXPECT_STREQ(ring[i].szFunction, "writer");
        ++seen[t * kEach + n];
    }
    unsigned kept = 0;
    for (unsigned s : seen) {
        EXPECT_LE(s, 1u);
        kept += s;
    }
    // The extra write took slot 0 and with it one writer record, whichever thread had put it
    // there.
    EXPECT_EQ(kept, OSV_LOG_RECORD_NUM - 1);
}

TEST(OsvDebugLog, CutsTextAndNameAndStoresTimeParts)
{
    OSV_InitialLogRecord();
    ClockGuard clock;
    const std::string text(300, 't');
    const std::string name(80, 'f');
    struct Row {
        int32_t part;
        uint16_t year;
        uint8_t month;
        uint8_t other;
        uint16_t msec;
    };
    // The year counts from 1900 and the month from 0: 300 gives 2200 and 301, which is 45 in 8
    // bits. A negative part is stored as 0.
    const Row rows[] = {
        {5, 1905, 6, 5, 5},
        {-3, 0, 0, 0, 0},
        {300, 2200, 45, 44, 300}, // day to second keep their low 8 bits
    };
    for (const Row &row : rows) {
        TestClock::wallPart.store(row.part);
        // Read before the write, when the count is still the index of the slot about to be filled.
        uint32_t slot = OSV_GetLogCnt();
        OSV_DebugLog(name.c_str(), 42, "%s", text.c_str());
        const OsvDebugLogRecord &r = OSV_GetVidLogPTR()[slot];
        EXPECT_EQ(std::string(r.szText), text.substr(0, 255));
        EXPECT_EQ(std::string(r.szFunction), name.substr(0, 63));
        EXPECT_EQ(r.usYear, row.year) << row.part;
        EXPECT_EQ(r.ucMonth, row.month) << row.part;
        EXPECT_EQ(r.ucDay, row.other);
        EXPECT_EQ(r.ucHour, row.other);
        EXPECT_EQ(r.ucMinute, row.other);
        EXPECT_EQ(r.ucSecond, row.other);
        EXPECT_EQ(r.usMillisecond, row.msec);
        EXPECT_EQ(r.ulLine, 42u);
    }
    // The value is static and outlives this case, so the starting 5 is put back.
    TestClock::wallPart.store(5);
    uint32_t before = OSV_GetLogCnt();
    OSV_DebugLog(nullptr, 1, "no function");
    EXPECT_EQ(OSV_GetLogCnt(), before);
}

TEST(OsvUtil, TimestampsFromTheMonotonicClock)
{
    ClockGuard clock;
    struct Row {
        int64_t sec;
        long nsec;
        uint64_t us;
        uint32_t ms;
    };
    // Fractions are cut, not rounded: 345678999 ns adds 345678 us or 345 ms. In the last row
    // 4294968001 ms less 4294967296 leaves 705.
    const Row rows[] = {
        {0, 0, 0, 0},
        {12, 345678999, 12345678, 12345},
        // 4294968 s is past 2^32 ms: the millisecond stamp wraps, the microsecond one does not.
        {4294968, 1000000, 4294968001000ull, 705},
    };
    for (const Row &row : rows) {
        TestClock::monoSec.store(row.sec);
        TestClock::monoNsec.store(row.nsec);
        EXPECT_EQ(OsvGetTimestampUs(), row.us) << row.sec;
        EXPECT_EQ(OsvGetTimestampMs(), row.ms) << row.sec;
    }
}

TEST(OsvUtil, SemaphoreWrappers)
{
    EXPECT_EQ(OsvSmCreate(nullptr, 0, 1), 1);
    // Neither call has a result to check; the case passes here by returning from both.
    OsvSmP(nullptr);
    OsvSmV(nullptr);
    OsSem sem{};
    ASSERT_EQ(OsvSmCreate(&sem, 0, 1), 0);
    OsvSmP(&sem);
    EXPECT_EQ(OsSemTryWait(&sem), OS_SEM_TIMEOUT);
    OsvSmV(&sem);
    EXPECT_EQ(OsSemTryWait(&sem), 0);
}

} // namespace
