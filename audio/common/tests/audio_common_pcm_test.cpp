// The audio utilities as tables: sums and gains at their saturation edges, Q13 gains, G.711
// against the companding law over every code, counter-log thinning, string checks and the
// 32-bit microsecond clock.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <sys/time.h>

#include "vyra_audio_common.h"

namespace {

// Checks the sample arithmetic, G.711 decoding, log thinning, string, clock, memory and text
// buffer functions against tables of expected values. Decoded G.711 samples are compared with two
// reference functions that compute each value from the bits of its code. Most cases sit where a
// result clamps, wraps, truncates or is refused. The last test switches the whole-text rule on
// through a call that names no buffer, and switches it off again before its final checks.
TEST(AudioCommonPcm, SumsSaturateOrWrap)
{
    struct Case {
        int16_t a, b, sat, wrap;
    };
    const Case cases[] = {
        {30000, 10000, 32767, static_cast<int16_t>(-25536)},
        {-30000, -10000, -32768, 25536},
        {32767, 0, 32767, 32767},
        {-32768, -1, -32768, 32767},
        {100, -300, -200, -200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + "+" + std::to_string(c.b));
        int16_t out = 0;
        AudSum(&out, &c.a, &c.b, 1);
        // 30000 + 10000 is 40000, which clamps to 32767 here but wraps to 40000 - 65536 = -25536
        // in AudSum16.
        EXPECT_EQ(out, c.sat);
        AudSum16(&out, &c.a, &c.b, 1);
        EXPECT_EQ(out, c.wrap);
    }
    const int32_t a32 = INT32_MAX, b32 = 1;
    int32_t o32 = 0;
    AudSum32(&o32, &a32, &b32, 1);
    // The 32-bit sum wraps like AudSum16 and does not clamp like AudSum.
    EXPECT_EQ(o32, INT32_MIN);
    int16_t untouched = 7;
    // A count of zero must leave the output unwritten.
    AudSum(&untouched, &cases[0].a, &cases[0].b, 0);
    EXPECT_EQ(untouched, 7);
}

TEST(AudioCommonPcm, DigitalGainEdges)
{
    struct Case {
        int16_t in;
        int32_t gain;
        int16_t out;
    };
    // Gains are Q13, so 8192 is 1.0. 3 * 4096 / 8192 is 1.5 and gives 1, while -3 gives -1: the
    // result truncates toward zero, where a plain right shift would give -2. The last row comes to
    // 32772 and clamps.
    const Case cases[] = {
        {20000, 16384, 32767}, {-20000, 16384, -32768}, {1234, 8192, 1234}, {3, 4096, 1},
        {-3, 4096, -1},        {1000, 0, 0},            {-32768, -8193, 32767},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.in) + "*" + std::to_string(c.gain));
        int16_t s = c.in;
        AudDigitGain(&s, 1, c.gain);
        EXPECT_EQ(s, c.out);
    }
    int32_t w = 0x40000000;
    AudDigitGain32(&w, 1, 16384 * 2);
    EXPECT_EQ(w, 0);  // 2^32 wraps to zero: not saturated
    // This call doubles each sample and does clamp, unlike AudDigitGain32 above.
    int32_t v[3] = {5, -7, INT32_MAX};
    AudDigitGain32Val(v, 3);
    EXPECT_EQ(v[0], 10);
    EXPECT_EQ(v[1], -14);
    EXPECT_EQ(v[2], INT32_MAX);

    int16_t a[2] = {10000, -20000}, b[2] = {10000, -20000}, o[2] = {0, 0};
    // At unity gain the second pair sums to -40000, which clamps to -32768.
    AudMixAndGain(o, a, b, 2, 8192);
    EXPECT_EQ(o[0], 20000);
    EXPECT_EQ(o[1], -32768);
}

TEST(AudioCommonPcm, ClipAndQ13Gains)
{
    EXPECT_EQ(AudIclipi(40000, 32767), 32767);
    EXPECT_EQ(AudIclipi(-40000, 32767), -32768);
    // The lower bound is -limit - 1, as in a two's complement range, so a limit of 100 allows -101
    // to 100.
    EXPECT_EQ(AudIclipi(-200, 100), -101);
    EXPECT_EQ(AudIclipi(50, 100), 50);
    struct Case {
        float dB;
        int32_t q13, plain;
    };
    // 6 dB is a factor of about 1.9953: times 8192 that is 16345.2, cut to 16345, and the plain
    // gain is cut to 1. 400 dB is a factor of 1e20, which clamps in both forms.
    const Case cases[] = {
        {0.0f, 8192, 1}, {6.0f, 16345, 1}, {-6.0f, 4105, 0}, {20.0f, 81920, 10}, {400.0f, INT32_MAX, INT32_MAX},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dB);
        EXPECT_EQ(AudioGetGainValQ13(c.dB), c.q13);
        EXPECT_EQ(AudioGetGainVal(c.dB), c.plain);
    }
}

// The decoded value of a code from the law's own description: sign, segment and step, at the
// middle of its quantisation interval, scaled to 16 bits.
int ULawReference(uint8_t code)
{
    // Mu-law codes are stored inverted, and the cast drops the high bits that ~ sets after
    // promotion to int. Code 0x00 becomes 0xFF: segment 7, step 15, magnitude ((63 << 7) - 33) * 4
    // = 32124, negative.
    const int c = static_cast<uint8_t>(~code);
    const int segment = (c >> 4) & 7;
    const int step = c & 0x0F;
    const int magnitude = (((2 * step + 33) << segment) - 33) * 4;
    return (c & 0x80) != 0 ? -magnitude : magnitude;
}

int ALawReference(uint8_t code)
{
    // A-law inverts only the alternate bits. Code 0xD5 becomes 0x80: segment 0, step 0, value 8.
    // Here a set sign bit means positive, the reverse of the mu-law case.
    const int c = code ^ 0x55;
    const int segment = (c >> 4) & 7;
    const int step = c & 0x0F;
    // Segment 0 has no implied leading bit. It ends at 31 * 8 = 248, and segment 1 starts one step
    // of 16 higher, at 33 * 8 = 264.
    const int magnitude = segment == 0 ? (2 * step + 1) * 8 : ((2 * step + 33) << (segment - 1)) * 8;
    return (c & 0x80) != 0 ? magnitude : -magnitude;
}

TEST(AudioCommonPcm, G711OverEveryCode)
{
    uint8_t codes[256];
    for (int i = 0; i < 256; ++i) {
        codes[i] = static_cast<uint8_t>(i);
    }
    int16_t mu[256], al[256];
    // The third argument picks the law: 0 for mu-law, 1 for A-law.
    AudConvertG711WavToPCM(codes, 256, 0, mu);
    AudConvertG711WavToPCM(codes, 256, 1, al);
    for (int i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mu[i], ULawReference(static_cast<uint8_t>(i)));
        EXPECT_EQ(al[i], ALawReference(static_cast<uint8_t>(i)));
    }
    EXPECT_EQ(mu[0xFF], 0);
    EXPECT_EQ(mu[0x00], -32124);
    EXPECT_EQ(al[0xD5], 8);
}

TEST(AudioCommonUtil, CounterLogPoints)
{
    const uint32_t logged[] = {1, 100, 200, 300, 400, 500, 30000, 60000, 90000};
    // 600 * 20 = 12000 is a multiple of 2000 but lies past 10000, so it stays quiet.
    const uint32_t quiet[] = {2, 50, 99, 150, 600, 700, 29999, 30001};
    for (uint32_t c : logged) {
        EXPECT_TRUE(AudStreamProCntLog(c, 20)) << c;
    }
    for (uint32_t c : quiet) {
        EXPECT_FALSE(AudStreamProCntLog(c, 20)) << c;
    }
    // A counter near the 32-bit limit: the product is taken wide.
    EXPECT_FALSE(AudStreamProCntLog(214748365u, 20));
}

TEST(AudioCommonUtil, StringChecks)
{
    EXPECT_TRUE(AudioIsIntStr("-12"));
    // strtol finds no digits and leaves its end pointer at the start, which here is already the
    // terminator.
    EXPECT_TRUE(AudioIsIntStr(""));
    EXPECT_FALSE(AudioIsIntStr("12a"));
    EXPECT_FALSE(AudioIsIntStr(nullptr));
    EXPECT_TRUE(AudioIsFloatStr("1.5e3"));
    EXPECT_FALSE(AudioIsFloatStr("1.5x"));
    EXPECT_TRUE(AudioVerifyFloatLimit("0.5", 0.0f, 1.0f));
    EXPECT_FALSE(AudioVerifyFloatLimit("1.5", 0.0f, 1.0f));
    EXPECT_FALSE(AudioVerifyFloatLimit("1e99", -1e30f, 1e30f));
    EXPECT_TRUE(AudioStrEquals("Ab", "Ab"));
    EXPECT_FALSE(AudioStrEquals("Ab", "ab"));
    EXPECT_TRUE(AudioStrEqualsCase("Ab", "aB"));
    EXPECT_FALSE(AudioStrEquals(nullptr, "a"));
    // A writable array, because AudStrim stores a terminator in it.
    char text[] = "  Hello World \t";
    EXPECT_STREQ(AudStrim(text), "Hello World");
    char empty[] = "";
    EXPECT_EQ(AudStrim(empty), nullptr);
    char upper[] = "MiXeD";
    EXPECT_STREQ(AudStrToLower(upper), "mixed");
    // At most eight digits are read. Since -1 also marks a refusal, the result for 0xFFFFFFFF
    // cannot be told from one.
    const struct {
        const char *text;
        int32_t value;
    } hex[] = {{"0x1F", 31}, {"0X1f", 31}, {"0x", -1}, {"12", -1}, {"0x123456789", 0x12345678}, {"0xg1", -1},
               {"0xFFFFFFFF", -1}};
    for (const auto &h : hex) {
        EXPECT_EQ(AudHexStrToInt32(h.text), h.value) << h.text;
    }
}

TEST(AudioCommonUtil, CountAppendAndClock)
{
    AudStrBuff *b = AudStrBuffCreate(64);
    ASSERT_NE(b, nullptr);
    AudStrBuffAppendCnt(b, 0x1A, 1);
    AudStrBuffAppendCnt(b, 0xFF, 3);
    // The value and the repeat count differ in base: 0xFF prints as hex ff, the count as decimal
    // 3.
    EXPECT_STREQ(AudStrBufStr(b), "1a,ff*3,");
    AudStrBuffDestroy(b);

    struct timeval tv;
    EXPECT_EQ(AudioGetSystemTimeval(nullptr), 1);
    ASSERT_EQ(AudioGetSystemTimeval(&tv), 0);
    const uint32_t expect = static_cast<uint32_t>(static_cast<uint64_t>(tv.tv_sec) * 1000000u + tv.tv_usec);
    const uint32_t now = AudioGetCurTimes();
    // Unsigned subtraction stays right when the clock wraps between the two readings. The bound
    // allows 60 seconds.
    EXPECT_LT(now - expect, 60000000u);  // the same clock, taken modulo 2^32
    EXPECT_EQ(AudioGetInterValTimeMs(nullptr), 0u);
    struct timeval past = tv;
    past.tv_sec -= 2;
    EXPECT_GE(AudioGetInterValTimeMs(&past), 2000u);
    // The call moved past forward to the current time, undoing the two seconds taken off above.
    EXPECT_GE(past.tv_sec, tv.tv_sec);
}

TEST(AudioCommonMem, KindsAndReports)
{
    EXPECT_EQ(AudioOpenMemMonitor(), 0);
    auto *z = static_cast<uint8_t *>(AudioMemCalloc(32, __FILE__, __LINE__));
    ASSERT_NE(z, nullptr);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(z[i], 0);
    }
    // Each block goes back through the free function of its own family.
    AudioMemFree(z, __FILE__, __LINE__);
    void *m = AudioMediaMemMalloc(16, __FILE__, __LINE__);
    ASSERT_NE(m, nullptr);
    AudioMediaMemFree(m, __FILE__, __LINE__);
    void *s = AudioSysMalloc(100);
    ASSERT_NE(s, nullptr);
    // Blocks from AudioSysMalloc start on a 128-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s) % 128u, 0u);
    AudioSysFree(s);
    EXPECT_EQ(AudioMemCalloc(0, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(AudioSysMalloc(0), nullptr);
    EXPECT_EQ(AudioMemGetMemStatus(nullptr), 1);
    EXPECT_EQ(AudioMemGetMemRec("x", nullptr), 1);
}

}  // namespace

namespace {

TEST(AudioCommonText, WholeTextRule)
{
    AudStrBuffSetWholeTextRule(1);
    AudStrBuff *b = AudStrBuffCreate(8);
    ASSERT_NE(b, nullptr);
    // Under this rule an empty or null buffer reads as one space, not as an empty string.
    EXPECT_STREQ(AudStrBufStr(b), " ");
    EXPECT_STREQ(AudStrBufStr(nullptr), " ");
    struct Step {
        const char *text;
        const char *after;
    };
    // Seven characters fit a capacity of 8; a text that does not fit is dropped whole.
    const Step steps[] = {{"abcde", "abcde"}, {"123", "abcde"}, {"12", "abcde12"}, {"x", "abcde12"}};
    // After "abcde", "123" would make eight characters and is dropped, "12" makes seven and fits,
    // and "x" is dropped again.
    for (const Step &s : steps) {
        AudStrBuffAppend(b, "%s", s.text);
        EXPECT_STREQ(AudStrBufStr(b), s.after) << s.text;
    }
    EXPECT_EQ(AudStrBufLen(b), 7u);
    AudStrBuffReset(b);
    EXPECT_STREQ(AudStrBufStr(b), " ");
    AudStrBuffDestroy(b);
    // With the rule off, a capacity of 8 holds eight characters and longer text is cut to fit.
    AudStrBuffSetWholeTextRule(0);
    b = AudStrBuffCreate(8);
    AudStrBuffAppend(b, "%s", "abcdefghij");
    EXPECT_STREQ(AudStrBufStr(b), "abcdefgh");
    AudStrBuffDestroy(b);
}

}  // namespace
