// The audio common functions, case by case.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vyra_audio_common.h"

namespace {

// Exercises number parsing, the text buffer and its table layout, mixing, file name extraction and
// monitored memory blocks. The parsers are run from tables that pair valid text with refused text,
// and a refusal shows as the caller's fallback or as -1. The buffer tests expect the whole-text
// rule to be off, so an empty buffer reads as "" and long text is cut.
TEST(AudioCommonNumbers, IntegerParsingNeedsTheWholeText)
{
    // The fallback 99 appears in no valid row, so a 99 can only mean refusal. 99999999999 is
    // refused because it does not fit 32 bits.
    struct Case {
        const char *text;
        int32_t expected;
    } cases[] = {
        {"42", 42}, {"-7", -7}, {"0", 0}, {"42x", 99}, {"4 2", 99}, {"", 99},
        {nullptr, 99}, {"x", 99}, {"99999999999", 99}, {"2147483647", 2147483647},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(AudioStrToInt(c.text, 99), c.expected) << (c.text ? c.text : "(null)");
    }
}

TEST(AudioCommonNumbers, FloatParsingNeedsTheWholeText)
{
    EXPECT_FLOAT_EQ(AudioStrTofloat("1.5", 9.f), 1.5f);
    EXPECT_FLOAT_EQ(AudioStrTofloat("-0.25", 9.f), -0.25f);
    EXPECT_FLOAT_EQ(AudioStrTofloat("1.5dB", 9.f), 9.f);
    EXPECT_FLOAT_EQ(AudioStrTofloat(nullptr, 9.f), 9.f);
    EXPECT_FLOAT_EQ(AudioStrTofloat("", 9.f), 9.f);
}

TEST(AudioCommonNumbers, HexFormsAndRefusals)
{
    // The digits need a 0x or 0X prefix and at least one digit. A bad character counts only within
    // the first eight places, so the zz after 00000007 is ignored.
    struct Case {
        const char *text;
        int32_t expected;
    } cases[] = {
        {"0x1F", 0x1F}, {"0XAbc", 0xABC}, {"0x0", 0}, {"0x7fffffff", 0x7FFFFFFF},
        {"0x", -1}, {"1F", -1}, {"0x1G", -1}, {"x1F", -1}, {nullptr, -1}, {"0y12", -1},
        // Characters after the eighth digit are not read.
        {"0x123456789", 0x12345678}, {"0x00000007zz", 7},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(AudHexStrToInt32(c.text), c.expected) << (c.text ? c.text : "(null)");
    }
}

TEST(AudioCommonNumbers, BoolTextsAndLimits)
{
    EXPECT_TRUE(AudioIsBoolValue("0"));
    EXPECT_TRUE(AudioIsBoolValue("1"));
    EXPECT_FALSE(AudioIsBoolValue("true"));
    EXPECT_FALSE(AudioIsBoolValue("10"));
    EXPECT_FALSE(AudioIsBoolValue(nullptr));
    // Both limits belong to the accepted range.
    EXPECT_TRUE(AudioVerifyIntLimit("5", 1, 5));
    EXPECT_FALSE(AudioVerifyIntLimit("6", 1, 5));
    EXPECT_FALSE(AudioVerifyIntLimit("0", 1, 5));
    EXPECT_FALSE(AudioVerifyIntLimit("3a", 1, 5));
    EXPECT_FALSE(AudioVerifyIntLimit(nullptr, 1, 5));
}

TEST(AudioCommonText, BufferCutsAtItsCapacity)
{
    AudStrBuff *b = AudStrBuffCreate(8);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(AudStrBufStr(b), "");
    AudStrBuffAppend(b, "%s", "abcde");
    // Five characters are already in, so only the first three digits of 12345 fit.
    AudStrBuffAppend(b, "%d", 12345);
    EXPECT_STREQ(AudStrBufStr(b), "abcde123");
    EXPECT_EQ(AudStrBufLen(b), 8u);
    AudStrBuffAppend(b, "more");
    EXPECT_STREQ(AudStrBufStr(b), "abcde123");
    AudStrBuffReset(b);
    EXPECT_EQ(AudStrBufLen(b), 0u);
    AudStrBuffDestroy(b);
    EXPECT_EQ(AudStrBuffCreate(0), nullptr);
    EXPECT_STREQ(AudStrBufStr(nullptr), "");
    EXPECT_EQ(AudStrBufLen(nullptr), 0u);
}

TEST(AudioCommonText, TableCellsAndTitles)
{
    AudStrBuff *b = AudStrBuffCreate(256);
    ASSERT_NE(b, nullptr);
    // Two cells make a row. Each title stands between line breaks, which ends the half-filled row
    // after 4, and it restarts the cell count, so x and y share one row.
    AudioTableRowCells(b, 2);
    AudioTableTitle(b, "Pcm %d", 3);
    for (int i = 0; i < 5; ++i) {
        AudioTableCellAppend(b, "%-4d", i);
    }
    AudioTableTitle(b, "next");
    AudioTableCellAppend(b, "x");
    AudioTableCellAppend(b, "y");
    EXPECT_EQ(std::string(AudStrBufStr(b)),
              "\r\nPcm 3\r\n0   1   \r\n2   3   \r\n4   \r\nnext\r\nxy\r\n");
    AudStrBuffDestroy(b);
}

TEST(AudioCommonMix, SumsScalesAndClamps)
{
    const int16_t a[] = {100, 30000, -30000, 0, 4096};
    const int16_t b[] = {100, 30000, -30000, 0, -4096};
    int16_t out[5] = {};
    // 8192 is unity gain, so 30000 + 30000 = 60000 clamps to 32767.
    AudMixAndGain(out, a, b, 5, 8192);
    EXPECT_EQ(out[0], 200);
    EXPECT_EQ(out[1], 32767);
    EXPECT_EQ(out[2], -32768);
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[4], 0);
    // 4096 is half gain: (100 + 100) / 2 = 100.
    AudMixAndGain(out, a, b, 1, 4096);
    EXPECT_EQ(out[0], 100);
    out[0] = 7;
    // A null input or a zero count leaves the output as it was.
    AudMixAndGain(out, a, nullptr, 1, 8192);
    AudMixAndGain(out, a, b, 0, 8192);
    EXPECT_EQ(out[0], 7);
}

TEST(AudioCommonPath, FileNameAfterEitherSeparator)
{
    EXPECT_STREQ(AudioGetFileName("a/b/c.cpp"), "c.cpp");
    EXPECT_STREQ(AudioGetFileName("C:\\src\\hal\\pcm.cpp"), "pcm.cpp");
    EXPECT_STREQ(AudioGetFileName("mixed/dir\\x.c"), "x.c");
    EXPECT_STREQ(AudioGetFileName("plain.c"), "plain.c");
    // A trailing separator leaves an empty name, not null.
    EXPECT_STREQ(AudioGetFileName("dir/"), "");
    EXPECT_EQ(AudioGetFileName(nullptr), nullptr);
    // 1000 characters is the longest path accepted; one more returns null.
    std::string limit(1000, 'a');
    EXPECT_NE(AudioGetFileName(limit.c_str()), nullptr);
    limit.push_back('a');
    EXPECT_EQ(AudioGetFileName(limit.c_str()), nullptr);
}

TEST(AudioCommonMem, MonitoredBlocks)
{
    EXPECT_EQ(AudioMemMalloc(0, __FILE__, __LINE__), nullptr);
    void *p = AudioMemMalloc(64, __FILE__, __LINE__);
    ASSERT_NE(p, nullptr);
    memset(p, 0x5A, 64);
    AudioMemFree(p, __FILE__, __LINE__);
    // Freeing null must be harmless.
    AudioMemFree(nullptr, __FILE__, __LINE__);
}

}  // namespace
