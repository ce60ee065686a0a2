// Clocks through the clock seam, wrap-aware differences, sequence extension, round trips and the
// running statistics.
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>

#include "rtp_util.h"

namespace {

std::atomic<int64_t> g_nowMs{0};

void FixedClock(struct timespec *now)
{
    const int64_t ms = g_nowMs.load();
    now->tv_sec = ms / 1000;
    now->tv_nsec = (ms % 1000) * 1000000 + 123456; // sub-millisecond part is dropped
}

class ClockTest : public ::testing::Test {
protected:
    void SetUp() override { RtpUtilSetClockForTest(FixedClock); }
    void TearDown() override { RtpUtilSetClockForTest(nullptr); }
};

// The compact NTP form of now, as a peer would have echoed the engine's report.
uint32_t CompactNow()
{
    uint32_t sec = 0;
    uint32_t frac = 0;
    RtpUtilGetNtpTime(&sec, &frac);
    return (sec << 16) | (frac >> 16);
}

int64_t Ms(clockid_t id)
{
    struct timespec t {};
    (void)clock_gettime(id, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

TEST(UtilTime, ElapsedTable)
{
    struct Case {
        uint32_t later;
        uint32_t earlier;
        uint32_t ms;
        uint32_t us;
    };
    const Case cases[] = {
        {10, 5, 5, 5},
        {5, 10, 0xFFFFFFFB, 0xFFFFFFFB},
        {0x90000000, 0, 0x6FFFFFFF, 0xEFFFFFFF},
        {0x7FFFFFFE, 0, 0x7FFFFFFE, 0x7FFFFFFE},
        {0x7FFFFFFF, 0, 0x80000000, 0},
        {3, 0xFFFFFFF0, 0x13, 0x13}, // across the wrap
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RtpUtilElapsedMs(c.later, c.earlier), c.ms) << std::hex << c.later << " " << c.earlier;
        EXPECT_EQ(RtpUtilElapsedUs(c.later, c.earlier), c.us) << std::hex << c.later << " " << c.earlier;
    }
}

TEST(UtilTime, ExtendSequenceTable)
{
    struct Case {
        uint32_t reference;
        uint16_t seq;
        uint32_t extended;
    };
    const Case cases[] = {
        {0x0001FFF0, 0x0002, 0x00020002}, // into the next cycle
        {0x00020005, 0xFFF0, 0x0001FFF0}, // back into the previous one
        {0x00000005, 0xFFF0, 0x0000FFF0}, // no cycle before the first
        {0x00011000, 0x1005, 0x00011005},
        {0x0001C000, 0x3FFF, 0x00023FFF}, // more than 0x8000 below: next cycle
        {0x0001C000, 0x4000, 0x00014000}, // exactly 0x8000 below stays
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RtpUtilExtendSeq(c.reference, c.seq), c.extended) << std::hex << c.reference << " " << c.seq;
    }
}

// NTP times follow the engine's clock on the wall clock's epoch: a peer maps them to wall time.
TEST_F(ClockTest, ClocksAndNtpFollowTheMonotonicClockOnTheWallClocksEpoch)
{
    g_nowMs = 5000123;
    EXPECT_EQ(RtpUtilGetMsTime(), 5000123u);
    EXPECT_EQ(RtpUtilGetUsTime(), 5000123123u & 0xFFFFFFFFu);
    uint32_t sec = 0;
    uint32_t frac = 0;
    RtpUtilGetNtpTime(&sec, &frac);
    const int64_t wallMinusMono = Ms(CLOCK_REALTIME) - Ms(CLOCK_MONOTONIC);
    const int64_t ntpMs = (static_cast<int64_t>(sec) - 2208988800LL) * 1000 + frac / 4294967u;
    EXPECT_NEAR(static_cast<double>(ntpMs - 5000123), static_cast<double>(wallMinusMono), 50.0);
    g_nowMs = 5000123 + 1500;
    uint32_t sec2 = 0;
    uint32_t frac2 = 0;
    RtpUtilGetNtpTime(&sec2, &frac2);
    const int64_t ntpMs2 = (static_cast<int64_t>(sec2) - 2208988800LL) * 1000 + frac2 / 4294967u;
    EXPECT_EQ(ntpMs2 - ntpMs, 1500);
    // Milliseconds wrap at 32 bits.
    g_nowMs = 0x100000000LL + 7;
    EXPECT_EQ(RtpUtilGetMsTime(), 7u);
}

TEST_F(ClockTest, RoundTripGuards)
{
    g_nowMs = 100000;
    const uint32_t lsr = CompactNow();
    g_nowMs = 100000 + 250; // 250 ms later, of which the peer held the report 50 ms
    const uint32_t dlsr = (50u << 16) / 1000u;
    uint32_t rtt = 0xABCD;
    RtpUtilCalcRtt(lsr, dlsr, &rtt);
    EXPECT_NEAR(static_cast<double>(rtt), 200.0, 1.0);

    struct Case {
        const char *what;
        uint32_t lsr;
        uint32_t dlsr;
    };
    const uint32_t now = CompactNow();
    const Case untouched[] = {
        {"no sender report yet", 0, 0},
        {"report from the future", now + (1u << 16), 0},
        {"delay longer than the round trip", now - (1u << 16), 2u << 16},
        {"3000 ms or more", now - (3u << 16), 0},
        {"0 ms", now - 10, 10},
    };
    for (const Case &c : untouched) {
        uint32_t out = 0xABCD;
        RtpUtilCalcRtt(c.lsr, c.dlsr, &out);
        EXPECT_EQ(out, 0xABCDu) << c.what;
    }
    uint32_t out = 0xABCD;
    RtpUtilCalcRtt(now - ((2999u << 16) / 1000u), 0, &out);
    EXPECT_EQ(out, 2998u); // just below the limit, rounded down by the 16.16 form
}

TEST(UtilAvg, FullWindowRestartsWithTheOldAverage)
{
    RtpUtilAvg *avg = RtpUtilInitAvg(3);
    ASSERT_NE(avg, nullptr);
    EXPECT_FALSE(RtpUtilAddAvg(avg, 10));
    EXPECT_FALSE(RtpUtilAddAvg(avg, 40));
    EXPECT_TRUE(RtpUtilAddAvg(avg, 4));
    EXPECT_EQ(RtpUtilGetAvgMax(avg), 40u);
    EXPECT_EQ(RtpUtilGetAvgMin(avg), 4u);
    EXPECT_EQ(avg->sum, 54u);
    // Full: restart with max = min = v, sum = v + sum / count, count 2.
    EXPECT_FALSE(RtpUtilAddAvg(avg, 7));
    EXPECT_EQ(avg->count, 2u);
    EXPECT_EQ(avg->sum, 7u + 18u);
    EXPECT_EQ(RtpUtilGetAvgMax(avg), 7u);
    EXPECT_EQ(RtpUtilGetAvgMin(avg), 7u);
    EXPECT_TRUE(RtpUtilAddAvg(avg, 9));
    EXPECT_EQ(RtpUtilGetAvgMax(avg), 9u);
    RtpUtilClearAvg(avg);
    EXPECT_EQ(avg->count, 0u);
    EXPECT_EQ(avg->sum, 0u);
    RtpUtilFreeAvg(&avg);
    EXPECT_EQ(avg, nullptr);
    RtpUtilFreeAvg(&avg);

    // A window of 0 never divides by a count of 0.
    RtpUtilAvg *zero = RtpUtilInitAvg(0);
    ASSERT_NE(zero, nullptr);
    EXPECT_TRUE(RtpUtilAddAvg(zero, 5));
    EXPECT_TRUE(RtpUtilAddAvg(zero, 6));
    EXPECT_EQ(zero->sum, 11u);
    RtpUtilFreeAvg(&zero);
}

TEST(UtilProduct, ModeIsEngineWide)
{
    MediaProcessSetProduct(2);
    EXPECT_EQ(MediaProcessGetProduct(), 2u);
    MediaProcessSetProduct(0);
    EXPECT_EQ(MediaProcessGetProduct(), 0u);
}

TEST(UtilRandom, BothSourcesGiveVaryingWords)
{
    uint32_t orKeym = 0;
    uint32_t orCrypto = 0;
    uint32_t firstKeym = RtpUtilRand();
    uint32_t firstCrypto = RtpUtilCryptoRand();
    bool keymVaries = false;
    bool cryptoVaries = false;
    for (int i = 0; i < 16; ++i) {
        const uint32_t k = RtpUtilRand();
        const uint32_t c = RtpUtilCryptoRand();
        orKeym |= k;
        orCrypto |= c;
        keymVaries = keymVaries || k != firstKeym;
        cryptoVaries = cryptoVaries || c != firstCrypto;
    }
    EXPECT_TRUE(keymVaries);
    EXPECT_TRUE(cryptoVaries);
    EXPECT_NE(orKeym, 0u);
    EXPECT_NE(orCrypto, 0u);
}

} // namespace
