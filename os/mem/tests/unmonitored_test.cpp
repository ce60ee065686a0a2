// Unmonitored mode (this program never switches monitoring on): the calls forward to the
// C runtime with the argument rules of the monitored allocator.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "vyra_os_mem.h"

namespace {

TEST(Unmonitored, RefusedArgumentsGiveNull)
{
    struct Case {
        const char *name;
        void *result;
    };
    // The calls run while the table is being built, and the loop merely looks at the results. In
    // the overflow row the product of SIZE_MAX / 4 and 8 does not fit in size_t, so it must be
    // refused before reaching the C runtime.
    const Case cases[] = {
        {"malloc size 0", OSMemTypeMallocMon(0, 0, 0, 1, "a.c")},
        {"malloc null file", OSMemTypeMallocMon(8, 0, 0, 1, nullptr)},
        {"malloc fixed type", OSMemTypeMallocMon(8, OS_MEM_TYPE_FIXED, 0, 1, "a.c")},
        {"setchar size 0", OsMemMallocSetCharMon(0, 0, 0, 1, 1, "a.c")},
        {"setchar null file", OsMemMallocSetCharMon(8, 0, 0, 1, 1, nullptr)},
        {"setchar fixed type", OsMemMallocSetCharMon(8, OS_MEM_TYPE_FIXED, 0, 1, 1, "a.c")},
        {"calloc count 0", OSMemCallocMon(0, 8, 0, 0, 1, "a.c")},
        {"calloc size 0", OSMemCallocMon(8, 0, 0, 0, 1, "a.c")},
        {"calloc overflow", OSMemCallocMon(SIZE_MAX / 4, 8, 0, 0, 1, "a.c")},
        {"calloc null file", OSMemCallocMon(1, 8, 0, 0, 1, nullptr)},
        {"calloc fixed type", OSMemCallocMon(1, 8, OS_MEM_TYPE_FIXED, 0, 1, "a.c")},
        {"align size 0", OSMemAlignMon(64, 0, 3, 0, 1, "a.c")},
        {"align null file", OSMemAlignMon(64, 8, 3, 0, 1, nullptr)},
        {"align fixed type", OSMemAlignMon(64, 8, OS_MEM_TYPE_FIXED, 0, 1, "a.c")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.result, nullptr) << c.name;
    }
    // Releasing null is reported as an error, unlike free() in the C runtime, which accepts it
    // silently.
    EXPECT_EQ(OSMemTypeFreeMon(nullptr, 0, 0, 1, "a.c"), -1);
}

TEST(Unmonitored, FixedTypeReleaseLeavesTheBlockAlone)
{
    void *p = OSMemTypeMallocMon(64, 0, 0, 1, "a.c");
    ASSERT_NE(p, nullptr);
    // The release is reported as successful although nothing is freed, so the return value alone
    // cannot tell the two cases apart.
    EXPECT_EQ(OSMemTypeFreeMon(p, OS_MEM_TYPE_FIXED, 0, 1, "a.c"), 0);
    // Had the call released the block, this second release would be a double free that the
    // address sanitizer reports.
    std::memset(p, 0, 64);
    // The ordinary type performs the real release, without which the block would leak.
    EXPECT_EQ(OSMemTypeFreeMon(p, 0, 0, 1, "a.c"), 0);
}

TEST(Unmonitored, AlignmentIsHonouredAndOddAlignmentsMean128)
{
    struct Case {
        size_t asked;
        uintptr_t expected;
    };
    // Powers of two are honoured as given, even below the usual heap alignment. Anything else
    // becomes 128: 0, 3, 96 and 129 are not powers of two, so 96 is neither kept nor rejected.
    const Case cases[] = {{1, 1},     {2, 2},     {4, 4},     {8, 8},     {16, 16}, {64, 64},
                          {256, 256}, {4096, 4096}, {0, 128}, {3, 128},   {96, 128}, {129, 128}};
    for (const Case &c : cases) {
        auto *p = static_cast<unsigned char *>(OSMemAlignMon(c.asked, 100, 3, 0, 1, "a.c"));
        ASSERT_NE(p, nullptr) << c.asked;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.expected, 0u) << c.asked;
        // Writes all 100 bytes, so that a block shortened by the alignment would be noticed under
        // the address sanitizer.
        std::memset(p, 0xEE, 100);
        EXPECT_EQ(OSMemTypeFreeMon(p, 3, 0, 1, "a.c"), 0);
    }
    // Type 3 means 128-byte alignment for every allocation form.
    void *a = OSMemTypeMallocMon(10, OS_MEM_TYPE_ALN, 0, 1, "a.c");
    void *b = OsMemMallocSetCharMon(10, OS_MEM_TYPE_ALN, 0, 7, 1, "a.c");
    void *c = OSMemCallocMon(2, 5, OS_MEM_TYPE_ALN, 0, 1, "a.c");
    for (void *p : {a, b, c}) {
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 128u, 0u);
    }
    // All three blocks hold 10 bytes, the calloc one as 2 * 5. The comparisons show that the
    // forced alignment does not skip the fill or the zeroing.
    EXPECT_EQ(std::memcmp(b, "\7\7\7\7\7\7\7\7\7\7", 10), 0);
    EXPECT_EQ(std::memcmp(c, "\0\0\0\0\0\0\0\0\0\0", 10), 0);
    for (void *p : {a, b, c}) {
        OSMemTypeFreeMon(p, OS_MEM_TYPE_ALN, 0, 1, "a.c");
    }
}

TEST(Unmonitored, FillAndZeroCoverTheWholeBlock)
{
    // The sizes run from a single byte through an odd length and a full 4096 up to a large block,
    // so a fill that works in whole words or stops early would leave wrong bytes.
    for (size_t size : {1u, 15u, 4096u, 100000u}) {
        auto *f = static_cast<unsigned char *>(OsMemMallocSetCharMon(size, 0, 0, 0xA5, 1, "a.c"));
        auto *z = static_cast<unsigned char *>(OSMemCallocMon(size, 1, 0, 0, 1, "a.c"));
        ASSERT_NE(f, nullptr);
        ASSERT_NE(z, nullptr);
        // Wrong bytes are counted and checked once per size. A broken fill then gives one message
        // with the extent of the damage instead of up to 100000.
        size_t badF = 0;
        size_t badZ = 0;
        for (size_t i = 0; i < size; ++i) {
            badF += f[i] != 0xA5 ? 1 : 0;
            badZ += z[i] != 0 ? 1 : 0;
        }
        EXPECT_EQ(badF, 0u) << size;
        EXPECT_EQ(badZ, 0u) << size;
        OSMemTypeFreeMon(f, 0, 0, 1, "a.c");
        OSMemTypeFreeMon(z, 0, 0, 1, "a.c");
    }
}

TEST(Unmonitored, ConvenienceFormsRecordNothingAndWork)
{
    auto *p = static_cast<char *>(OsMemMallocSetNull(32));
    ASSERT_NE(p, nullptr);
    // The last of the 32 bytes is checked, as it is the one a short clear would miss.
    EXPECT_EQ(p[31], 0);
    EXPECT_EQ(OsMemFree(p), 0);
    void *q = OsMemAlign(256, 10);
    ASSERT_NE(q, nullptr);
    // The alignment comes first and the size second: 256 is the boundary and 10 the length.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 256u, 0u);
    EXPECT_EQ(OsMemFree(q), 0);
    EXPECT_EQ(SysMemCheckUserAddr(p, nullptr), -1);
    // No monitored block exists in this program, so the self check has no damage to report.
    EXPECT_EQ(MemSelfCheck(), 0u);
}

}  // namespace
