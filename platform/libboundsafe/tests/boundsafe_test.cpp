/*
 * Exercises the bounded memory, string and formatting functions, each with calls that just fit and
 * calls that just do not. A fixture swaps in a counting constraint handler before each of its
 * tests and puts the former one back afterwards, so violations return to the caller and can be
 * checked by return code and buffer content. The last test stays outside the fixture because it
 * checks the handler in force by default and the aborting one.
 */
#include "boundsafe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

int g_violations = 0;
void CountingHandler(const char *, void *, errno_t) { ++g_violations; }

class BoundsafeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_violations = 0;
        // Installing a handler returns the one it replaces, which TearDown needs to restore the
        // process-wide state.
        previous_ = set_constraint_handler_s(CountingHandler);
    }
    void TearDown() override { set_constraint_handler_s(previous_); }
    constraint_handler_t previous_ = nullptr;
};

TEST_F(BoundsafeTest, MemsetFillsAtMostDestMax)
{
    unsigned char buf[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    unsigned char guard = 0x5A;
    EXPECT_EQ(memset_s(buf, 4, 0, 4), EOK);
    EXPECT_EQ(buf[3], 0);
    EXPECT_EQ(buf[4], 1);
    // An oversized count still fills up to destMax: all 8 bytes become 7 although the call reports
    // ERANGE.
    EXPECT_EQ(memset_s(buf, sizeof buf, 7, 100), ERANGE);
    for (unsigned char b : buf) {
        EXPECT_EQ(b, 7);
    }
    EXPECT_EQ(guard, 0x5A);
    EXPECT_EQ(memset_s(nullptr, 4, 0, 4), EINVAL);
    EXPECT_EQ(memset_s(buf, 0, 0, 0), ERANGE);
    // The null destination, the zero destMax and the count of 100 each reach the handler once; the
    // first, valid call does not.
    EXPECT_EQ(g_violations, 3);
}

TEST_F(BoundsafeTest, MemcpyClearsDestinationOnEveryViolation)
{
    struct Case {
        const char *name;
        size_t destMax;
        bool nullSrc;
        size_t count;
        int overlapOffset; // >= 0: source inside destination
        errno_t expected;
    };
    const Case cases[] = {
        {"fits", 8, false, 8, -1, EOK},
        {"too long", 8, false, 9, -1, ERANGE},
        {"null source", 8, true, 4, -1, EINVAL},
        {"overlap", 8, false, 4, 2, EINVAL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        char dest[16];
        std::memset(dest, 'x', sizeof dest);
        const char src[] = "abcdefghijklmnop";
        // The overlap row reads dest[2..5] while writing dest[0..3], so the two ranges share bytes
        // 2 and 3.
        const void *from = c.nullSrc ? nullptr : (c.overlapOffset >= 0 ? dest + c.overlapOffset : src);
        errno_t ret = memcpy_s(dest, c.destMax, from, c.count);
        EXPECT_EQ(ret, c.expected);
        if (c.expected == EOK) {
            EXPECT_EQ(std::memcmp(dest, src, c.count), 0);
        } else {
            // A refused copy zeroes the whole of destMax, not just count bytes.
            for (size_t i = 0; i < c.destMax; ++i) {
                EXPECT_EQ(dest[i], 0) << i;
            }
        }
        EXPECT_EQ(dest[c.destMax], 'x') << "wrote past destMax";
    }
}

TEST_F(BoundsafeTest, MemmoveAllowsOverlap)
{
    char buf[] = "abcdef";
    // From buf + 1, 6 bytes remain including the terminator; moving 5 leaves that terminator in
    // place.
    EXPECT_EQ(memmove_s(buf + 1, 6, buf, 5), EOK);
    EXPECT_STREQ(buf, "aabcde");
}

TEST_F(BoundsafeTest, StringCopiesRefuseWhatDoesNotFit)
{
    char dest[6];
    EXPECT_EQ(strcpy_s(dest, sizeof dest, "hello"), EOK);
    EXPECT_STREQ(dest, "hello");
    // Six characters plus the terminator need 7 bytes, one more than dest holds.
    EXPECT_EQ(strcpy_s(dest, sizeof dest, "hello!"), ERANGE);
    EXPECT_STREQ(dest, "");
    EXPECT_EQ(strncpy_s(dest, sizeof dest, "hello world", 3), EOK);
    EXPECT_STREQ(dest, "hel");
    EXPECT_EQ(strncpy_s(dest, sizeof dest, "hello world", 6), ERANGE);
    EXPECT_STREQ(dest, "");
    EXPECT_EQ(strcpy_s(dest, sizeof dest, nullptr), EINVAL);
    EXPECT_EQ(strcpy_s(dest, sizeof dest, "ab"), EOK);
    EXPECT_EQ(strcat_s(dest, sizeof dest, "cde"), EOK);
    EXPECT_STREQ(dest, "abcde");
    // "abcde" already fills dest, so a failed append also discards the text that was there.
    EXPECT_EQ(strcat_s(dest, sizeof dest, "f"), ERANGE);
    EXPECT_STREQ(dest, "");
}

TEST_F(BoundsafeTest, FormatReportsCutAndOverflowApart)
{
    char dest[8];
    EXPECT_EQ(sprintf_s(dest, sizeof dest, "%d-%s", 12, "ab"), 5);
    EXPECT_STREQ(dest, "12-ab");
    EXPECT_EQ(sprintf_s(dest, sizeof dest, "%s", "12345678"), -1);
    EXPECT_STREQ(dest, "");
    // count below destMax: the text is cut and kept
    EXPECT_EQ(snprintf_s(dest, sizeof dest, 3, "%s", "abcdef"), -1);
    EXPECT_STREQ(dest, "abc");
    EXPECT_EQ(snprintf_s(dest, sizeof dest, 3, "%s", "abc"), 3);
    // count not below destMax: overflow is an error
    EXPECT_EQ(snprintf_s(dest, sizeof dest, sizeof dest, "%s", "abcdefgh"), -1);
    EXPECT_STREQ(dest, "");
    EXPECT_EQ(snprintf_s(dest, sizeof dest, sizeof dest, "%s", "abcdefg"), 7);
    EXPECT_EQ(sprintf_s(dest, sizeof dest, nullptr), -1);
}

TEST(BoundsafeHandler, DefaultIgnoresAndAbortHandlerAborts)
{
    char dest[2];
    EXPECT_EQ(strcpy_s(dest, sizeof dest, "long"), ERANGE);
    // The death test runs its statement in a child process, so the abort handler set there does
    // not stay installed here.
    EXPECT_DEATH(
        {
            set_constraint_handler_s(abort_handler_s);
            strcpy_s(dest, sizeof dest, "long");
        },
        "bounds violation");
}

} // namespace
