/*
 * Checks the conversions between numbers and text against exact expected results. Refusal takes
 * two forms: KSOP_StrToInt32 returns a code and leaves its output alone, while KSOP_StrToInt and
 * KSOP_StrToFloat give 0, which a caller cannot tell from a real zero. The writers must fit their
 * text and its terminating NUL into the buffer, or refuse.
 */
#include "vyra_common.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// The prefix picks the base: 0x1F is 16 + 15 = 31 and 017 is 8 + 7 = 15. Text after the digits is
// ignored, but text without leading digits is refused.
TEST(CommonNumber, StrToInt32Table)
{
    struct Case {
        const char *text;
        int result;
        int32_t value;
    } cases[] = {
        {"0x1F", 0, 31}, {"017", 0, 15}, {"-42", 0, -42}, {"12abc", 0, 12},
        {"xyz", 1, 0},   {"", 1, 0},     {"99999999999999999999", 1, 0},
        // Within long but past 32 bits: refused, never cut to the low bits.
        {"4294967301", 1, 0}, {"2147483648", 1, 0}, {"-2147483649", 1, 0}, {"0x100000000", 1, 0},
        {"2147483647", 0, INT32_MAX}, {"-2147483648", 0, INT32_MIN}, {"0x7fffffff", 0, INT32_MAX},
    };
    for (const Case &c : cases) {
        // No row expects -7, so finding it afterwards proves that a refused call wrote nothing.
        int32_t v = -7;
        EXPECT_EQ(KSOP_StrToInt32(c.text, &v), c.result) << c.text;
        if (c.result == 0) {
            EXPECT_EQ(v, c.value) << c.text;
        } else {
            EXPECT_EQ(errno, 0) << c.text;
            EXPECT_EQ(v, -7) << c.text << ": a refused text leaves the value as it was";
        }
    }
}

TEST(CommonNumber, IntAndFloatReadersRefuseValuesBeyondTheirRange)
{
    struct IntCase {
        const char *text;
        int value;
    } ints[] = {
        {"42", 42}, {"-42", -42}, {"2147483647", INT_MAX}, {"-2147483648", INT_MIN},
        {"4294967301", 0}, {"2147483648", 0}, {"-2147483649", 0}, {"99999999999999999999", 0},
        {"x", 0},
    };
    for (const IntCase &c : ints) {
        EXPECT_EQ(KSOP_StrToInt(c.text), c.value) << c.text;
    }
    EXPECT_EQ(KSOP_StrToInt(nullptr), 0);
    EXPECT_FLOAT_EQ(KSOP_StrToFloat("1.5"), 1.5f);
    EXPECT_FLOAT_EQ(KSOP_StrToFloat("-3.4e38"), -3.4e38f);
    EXPECT_EQ(KSOP_StrToFloat("1e39"), 0.0f);
    EXPECT_EQ(KSOP_StrToFloat("-1e300"), 0.0f);
    EXPECT_EQ(KSOP_StrToFloat(nullptr), 0.0f);
}

// A range error left by an earlier call must not fail a valid number.
TEST(CommonNumber, StaleRangeErrorDoesNotFailAValidNumber)
{
    // The strtol family sets errno on overflow but does not clear it on success, so a reader that
    // checks errno has to reset it first.
    errno = ERANGE;
    int32_t v = 0;
    EXPECT_EQ(KSOP_StrToInt32("5", &v), 0);
    EXPECT_EQ(v, 5);
}

TEST(CommonNumber, IntAndFloatTextFitTenCharacters)
{
    char buf[KSOP_NUM_TEXT_SIZE + 4];
    std::memset(buf, 'Z', sizeof(buf));
    // INT32_MIN needs 11 characters plus the NUL, one byte more than the buffer has. INT32_MAX
    // needs 10 plus the NUL and just fits.
    EXPECT_EQ(KSOP_IntToStr(INT32_MIN, buf), nullptr);
    EXPECT_EQ(buf[KSOP_NUM_TEXT_SIZE], 'Z') << "wrote past the 11-byte buffer";
    EXPECT_STREQ(KSOP_IntToStr(INT32_MAX, buf), "2147483647");
    EXPECT_STREQ(KSOP_IntToStr(-7, buf), "-7");
    EXPECT_STREQ(KSOP_FloatToStr(999.5f, buf), "999.500000");
    // Six decimals are printed, so 1000.000000 and -100.000000 both take 11 characters, one too
    // many.
    EXPECT_EQ(KSOP_FloatToStr(1000.0f, buf), nullptr);
    EXPECT_EQ(KSOP_FloatToStr(-100.0f, buf), nullptr);
    EXPECT_EQ(buf[KSOP_NUM_TEXT_SIZE], 'Z');
}

TEST(CommonNumber, UltostrTable)
{
    struct Case {
        uint32_t size;
        uint32_t value;
        int base;
        int result;
        const char *text;
    } cases[] = {
        {12, 255, 16, 2, "ff"},
        {12, 8, 8, 2, "10"},
        {12, 4294967295u, 10, 10, "4294967295"},
        {12, 4294967295u, 8, 11, "37777777777"},
        {100, 4294967295u, 8, 11, "37777777777"},
        {11, 4294967295u, 8, -1, nullptr},
        {3, 1000, 10, -1, nullptr},
        {4, 1000, 7, -1, nullptr}, // base 7 prints decimal: 1000 needs 4 characters, room 3
        {5, 1000, 7, 4, "1000"},
        {0, 1, 10, -1, nullptr},
    };
    // The size counts the NUL: 4294967295 in octal has 11 digits, so size 12 works and 11 gives
    // -1.
    for (const Case &c : cases) {
        char buf[128];
        EXPECT_EQ(KSOP_Ultostr(buf, c.size, c.value, c.base), c.result) << c.size << " " << c.value;
        if (c.text != nullptr) {
            EXPECT_STREQ(buf, c.text);
        }
    }
}

TEST(CommonNumber, ThinConversions)
{
    EXPECT_EQ(KSOP_StrToInt("  77x"), 77);
    char *end = nullptr;
    EXPECT_EQ(KSOP_Strtol("0x10 rest", &end, 0), 16);
    EXPECT_STREQ(end, " rest");
    EXPECT_EQ(KSOP_Strtoul("ff", nullptr, 16), 255u);
    EXPECT_FLOAT_EQ(KSOP_StrToFloat("2.5"), 2.5f);
}

} // namespace
