// The memory manager: slots, the latch after a failed allocation, the aligned layout.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "syntax/h264d_mb.h"
#include "syntax/h264d_mm.h"
#include "test_callbacks.h"

using h264d_test::TestCallbacks;

namespace {

// Runs a test on a fresh record over counting callbacks. TearDown destroys the record and then
// expects no live block, so a test may leave recorded blocks behind, but a block taken outside the
// record has to be freed in the test itself.
struct MmFixture : ::testing::Test {
    TestCallbacks cb;
    h264d::MmRecord mm{};
    void SetUp() override { h264d::InitMm(&mm, &cb, TestCallbacks::Malloc, TestCallbacks::Free); }
    void TearDown() override
    {
        h264d::MmDestroy(&mm);
        EXPECT_EQ(cb.live, 0);
    }
};

TEST_F(MmFixture, FullTableRefusesWithoutLatchingAndServesAfterAFree)
{
    std::vector<void *> held;
    for (int i = 0; i < h264d::kMmSlots; i++) {
        void *p = h264d::MmMalloc(&mm, 8, 16);
        ASSERT_NE(p, nullptr) << i;
        held.push_back(p);
    }
    // Both entry points are refused for want of a slot, not of memory, so usable has to stay 1.
    // That is what sets a full table apart from a failed callback.
    EXPECT_EQ(h264d::MmMalloc(&mm, 8, 16), nullptr);
    EXPECT_EQ(h264d::MmMallocNotReset(&mm, 8, 16), nullptr);
    EXPECT_EQ(mm.usable, 1);
    EXPECT_EQ(cb.live, h264d::kMmSlots);  // the refused raw blocks went back
    // An entry in the middle is freed, so the next allocation has to find a hole in the table and
    // can't just append at the end.
    h264d::MmFree(&mm, held[100]);
    void *again = h264d::MmMalloc(&mm, 8, 16);
    EXPECT_NE(again, nullptr);
    // count rises with a served allocation. The two refusals did not raise it and the free did not
    // lower it.
    EXPECT_EQ(mm.count, h264d::kMmSlots + 1);
}

TEST_F(MmFixture, OneFailedMallocLatchesEveryLaterAllocation)
{
    ASSERT_NE(h264d::MmMalloc(&mm, 64, 16), nullptr);
    // failAt is the zero-based index of the callback call that fails, so setting it to the calls
    // made so far makes the next one fail.
    cb.failAt = cb.mallocs;
    EXPECT_EQ(h264d::MmMalloc(&mm, 1 << 20, 16), nullptr);
    EXPECT_EQ(mm.usable, 0);
    // Taken after the failing call, so the later comparison covers just the two latched requests.
    const int callsBefore = cb.mallocs;
    EXPECT_EQ(h264d::MmMalloc(&mm, 1, 16), nullptr);
    EXPECT_EQ(h264d::MmMallocNotReset(&mm, 1, 16), nullptr);
    EXPECT_EQ(cb.mallocs, callsBefore);  // the callback is not even asked
}

TEST_F(MmFixture, BlocksAreAlignedZeroedAndFreedBehindTheirPointer)
{
    for (int size : {1, 15, 16, 17, 1000}) {
        auto *p = static_cast<uint8_t *>(h264d::MmMalloc(&mm, size, 16));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        // The byte in front of the block holds the distance back to the raw address. It is at
        // least 1, because that byte itself needs room, and at most the alignment.
        const int back = p[-1];
        EXPECT_GE(back, 1);
        EXPECT_LE(back, 16);
        for (int i = 0; i < size; i++) {
            ASSERT_EQ(p[i], 0);
        }
        EXPECT_TRUE(cb.blocks.count(p - back));
        h264d::MmFree(&mm, p);
        // The distance was read before the free. From here on p serves for address arithmetic
        // only.
        EXPECT_FALSE(cb.blocks.count(p - back));
    }
    h264d::MmFree(&mm, nullptr);
}

TEST_F(MmFixture, FreeOfABlockWithoutASlotStillFreesItAndKeepsTheSlots)
{
    void *recorded = h264d::MmMalloc(&mm, 32, 16);
    // This block bypasses the record, so no slot knows it. MmFree can still find the raw address
    // through the distance byte.
    void *unrecorded = h264d::QV264dAlignMalloc(TestCallbacks::Malloc, &cb, 32, 16);
    ASSERT_NE(unrecorded, nullptr);
    h264d::MmFree(&mm, unrecorded);
    EXPECT_EQ(cb.live, 1);
    int used = 0;
    for (void *slot : mm.slots) {
        used += slot != nullptr;
    }
    EXPECT_EQ(used, 1);
    h264d::MmFree(&mm, recorded);
}

TEST_F(MmFixture, DestroyFreesEveryRecordedBlock)
{
    for (int i = 0; i < 10; i++) {
        ASSERT_NE(h264d::MmMallocNotReset(&mm, 100 + i, 16), nullptr);
    }
    // TearDown destroys the record a second time, so MmDestroy also has to cope with a record that
    // it has already emptied.
    h264d::MmDestroy(&mm);
    EXPECT_EQ(cb.live, 0);
    EXPECT_EQ(mm.count, 10);
    EXPECT_EQ(mm.usable, 1);
}

TEST(AlignMalloc, AnAlignedRawBlockMovesAWholeAlignment)
{
    TestCallbacks cb;
    // The largest shift needs 15 + 64 + 16 = 95 bytes, which fits the 144 of the arena.
    alignas(64) static uint8_t arena[64 + 16 + 64];
    for (int misalign : {0, 1, 15}) {
        uint8_t *raw = arena + misalign;
        // The fill makes the zeros checked below prove that the allocator wrote them.
        std::memset(arena, 0xAA, sizeof arena);
        cb.forcedAddresses = {raw};
        auto *p = static_cast<uint8_t *>(h264d::QV264dAlignMalloc(TestCallbacks::Malloc, &cb, 64, 16));
        ASSERT_NE(p, nullptr);
        // The distances are 16, 15 and 1, so p lands on arena + 16 in all three rounds. An already
        // aligned raw block still moves by 16 to make room for the distance byte.
        const int expected = 16 - misalign;
        EXPECT_EQ(p - raw, expected) << misalign;
        EXPECT_EQ(p[-1], expected);
        EXPECT_EQ(p[0], 0);
        EXPECT_EQ(raw[64 + 15], 0);  // size + align bytes were cleared
        // The arena did not come from the heap and never goes through Free, so the live count is
        // corrected by hand.
        cb.live--;
    }
}

TEST(AlignMalloc, OnlyAlignmentsWhoseDistanceFitsTheByteAreTaken)
{
    TestCallbacks cb;
    h264d::MmRecord mm{};
    h264d::InitMm(&mm, &cb, TestCallbacks::Malloc, TestCallbacks::Free);
    EXPECT_EQ(h264d::MmMalloc(&mm, 16, 64), nullptr);
    EXPECT_EQ(h264d::QV264dAlignMalloc(TestCallbacks::Malloc, &cb, 16, 64), nullptr);
    EXPECT_EQ(h264d::QV264dAlignMalloc(TestCallbacks::Malloc, &cb, 16, 256), nullptr);
    // Alignments 64 and 256 are turned down before the callback is asked, and the refusal does not
    // latch the record.
    EXPECT_EQ(cb.mallocs, 0);
    EXPECT_EQ(mm.usable, 1);
    void *p = h264d::MmMalloc(&mm, 16, 32);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
    h264d::MmDestroy(&mm);
    EXPECT_EQ(cb.live, 0);
}

TEST(MbInit, FailureLogsItsTextAndReturnsTheMemoryCode)
{
    TestCallbacks cb;
    h264d::MmRecord mm{};
    h264d::InitMm(&mm, &cb, TestCallbacks::Malloc, TestCallbacks::Free);
    h264d::MbState state{};
    cb.failAt = 0;
    EXPECT_EQ(h264d::MbInit(&state, &mm, TestCallbacks::Log, &cb), 0xF0201002u);
    EXPECT_TRUE(cb.Logged(0, "MbInit : p_residual malloc failed!\n"));
    EXPECT_EQ(state.coeff, nullptr);

    TestCallbacks ok;
    // Setting the record up again is needed after the failure above, which would otherwise keep it
    // latched and refuse the second MbInit as well.
    h264d::InitMm(&mm, &ok, TestCallbacks::Malloc, TestCallbacks::Free);
    ASSERT_EQ(h264d::MbInit(&state, &mm, TestCallbacks::Log, &ok), 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(state.coeff) % 16, 0u);
    EXPECT_TRUE(ok.lines.empty());
    h264d::MmDestroy(&mm);
    EXPECT_EQ(ok.live, 0);
}

}  // namespace
