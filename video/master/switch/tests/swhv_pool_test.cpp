// The switch's address rings and its six buffer pools: creation in order with failures
// injected at every allocation, hand-out order, the return rules, a failed lock wait, the
// FEC/conversion buffer functions and two threads sharing one pool.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "master_test_support.h"
#include "swhv_internal.h"

namespace {

using video_master_test::Lines;

// Tests the ring functions alone, then the pools built on them, mostly by comparing the number of
// free buffers around a call. A handle is an integer holding the address of a ring or pool record,
// so the tests cast it back to look inside. A pool starts with all its buffers in its ring; a get
// takes one from the head and a return puts it at the tail. Pools and failure hooks outlive a
// test, so the fixture resets them on both sides. The count is read here without the pool's lock,
// so it is used only while no other thread works on the pool.
uint32_t FreeCount(SwhvHandle pool)
{
    return static_cast<uint32_t>(reinterpret_cast<SwhBufPool *>(pool)->QueHandle->count);
}

class SwhvPoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        video_master_test::CaptureLines();
        SwhvSeamResetPools();
        SwhvSeamFailAllocAfter(-1);
        SwhvSeamSetSemWait(nullptr);
        SwhvSeamResetLogRing();
        // The log ring starts empty for every test, which lets the lock wait test find its error
        // in record 0.
        SWHV_InitialLogRecord();
    }
    void TearDown() override
    {
        // The hooks are cleared first, so the resets below do not run under an injected failure.
        SwhvSeamSetSemWait(nullptr);
        SwhvSeamFailAllocAfter(-1);
        SwhvSeamResetPools();
        SwhvSeamResetLogRing();
        video_master_test::StopCapture();
    }
};

// Create answers 0 when it refuses, while send, receive and delete answer 0 for success and 1 for
// a refusal.
TEST(SwhvRingTest, BoundsWrapAndOrder)
{
    EXPECT_EQ(CreateBiDirQueue(0), 0u);
    EXPECT_EQ(CreateBiDirQueue(-3), 0u);
    EXPECT_EQ(DeleteBiDirQueue(0), 1);
    SwhvHandle v = 0;
    EXPECT_EQ(BqSendToTail(0, 1, 1), 1);
    EXPECT_EQ(BqRecvFromHead(0, &v, 1), 1);

    // Capacity 1: one value in, the second refused, out again, then empty.
    const SwhvHandle one = CreateBiDirQueue(1);
    ASSERT_NE(one, 0u);
    EXPECT_EQ(BqSendToTail(one, 11, 0), 1);  // wrap 0 writes nothing
    EXPECT_EQ(BqSendToTail(one, 11, 2), 1);  // a wrap past the slots would overrun them
    EXPECT_EQ(BqSendToTail(one, 11, 1), 0);
    EXPECT_EQ(BqSendToTail(one, 12, 1), 1);
    // A null destination must not consume the value: the next receive still gets 11.
    EXPECT_EQ(BqRecvFromHead(one, nullptr, 1), 1);
    EXPECT_EQ(BqRecvFromHead(one, &v, 1), 0);
    EXPECT_EQ(v, 11u);
    EXPECT_EQ(BqRecvFromHead(one, &v, 1), 1);
    EXPECT_EQ(DeleteBiDirQueue(one), 0);

    // Values wider than 32 bits come out whole and in order across many wraps.
    const SwhvHandle q = CreateBiDirQueue(3);
    SwhvHandle next = 0;
    for (SwhvHandle i = 0; i < 20; ++i) {
        // Bit 40 is set in each value, so a slot or a copy of 32 bits would lose it and the
        // comparison would fail.
        const SwhvHandle big = (SwhvHandle{1} << 40) + i;
        ASSERT_EQ(BqSendToTail(q, big, 3), 0);
        // Two values go in for each one taken here, so the ring fills up: from i = 4 on, every
        // even i ends with three values and enters the branch below, which takes one out. The
        // variable next counts the values received and so gives the one expected.
        if (i % 2 == 1) {
            ASSERT_EQ(BqRecvFromHead(q, &v, 3), 0);
            EXPECT_EQ(v, (SwhvHandle{1} << 40) + next++);
        }
        if (reinterpret_cast<BiDirQueue *>(q)->count == 3) {
            EXPECT_EQ(BqSendToTail(q, 0, 3), 1);
            ASSERT_EQ(BqRecvFromHead(q, &v, 3), 0);
            EXPECT_EQ(v, (SwhvHandle{1} << 40) + next++);
        }
    }
    // Two values are still in the ring here; delete does not ask for an empty one.
    EXPECT_EQ(DeleteBiDirQueue(q), 0);
}

TEST_F(SwhvPoolTest, CreateRefusesBadFigures)
{
    struct Row {
        int count;
        uint32_t size;
        bool ok;
    };
    // The refused sizes 2000 and 129 are not multiples of 128, while the accepted 128 and 2048
    // are. Zero and negative counts are refused too.
    const Row rows[] = {{0, 2048, false}, {5, 0, false}, {5, 2000, false}, {-1, 128, false}, {5, 129, false},
                        {5, 128, true},   {1, 2048, true}};
    for (const Row &r : rows) {
        Lines().Clear();
        SwhvHandle block = 0;
        const SwhvHandle h = SWHV_CreateQueue(r.count, r.size, &block);
        EXPECT_EQ(h != 0u, r.ok) << r.count << " x " << r.size;
        if (!r.ok) {
            EXPECT_TRUE(Lines().Contains("Input params error"));
            EXPECT_EQ(block, 0u);
            continue;
        }
        auto *pool = reinterpret_cast<SwhBufPool *>(h);
        // A new pool has every buffer free, so its count equals its capacity.
        EXPECT_EQ(pool->QueHandle->count, r.count);
        EXPECT_EQ(pool->QueHandle->capacity, static_cast<uint32_t>(r.count));
        // Ring, record and block are three separate allocations, and the block is reached here
        // through the address that creation stored in the out parameter.
        std::free(pool->QueHandle);
        std::free(pool);
        std::free(reinterpret_cast<void *>(block));
    }
}

// The allocations of the six pools in order: record, ring and block of each, the dirty buffer
// before the video-to-switch pool's. A failure at any of them stops the start-up there.
TEST_F(SwhvPoolTest, StartUpStopsAtTheFirstFailedPool)
{
    // Entry p is the number of allocations made before pool p. Pool 1 has four, numbers 3 to 6,
    // because of the dirty buffer. The last entry, 19, is the total and ends the search loop below
    // for the last pool.
    const int firstAllocOfPool[] = {0, 3, 7, 10, 13, 16, 19};
    auto handles = [] {
        return std::vector<SwhvHandle>{SwhGetSwhToVidBufPoolHandle(), SwhGetVidToSwhBufPoolHandle(),
                                       SwhGetSecBufPoolHandle(), SwhvGetSecEncBufPoolHandle(),
                                       SwhGetSecDecBufPoolHandle(), SwhGetH263PlusVsH263BufPoolHandle()};
    };
    for (int k = 0; k < 19; ++k) {
        SwhvSeamResetPools();
        Lines().Clear();
        // With k set, k allocations succeed and the next one fails, so the loop hits each of the
        // 19 once.
        SwhvSeamFailAllocAfter(k);
        EXPECT_EQ(SwhInitAllBufPools(), 1) << k;
        SwhvSeamFailAllocAfter(-1);
        int failed = 0;
        // For k = 8 the entries 3 and 7 are passed and 10 is not, so failed is 2: pools 0 and 1
        // must exist and pools 2 to 5 must not.
        while (firstAllocOfPool[failed + 1] <= k) {
            ++failed;
        }
        const std::vector<SwhvHandle> h = handles();
        for (int p = 0; p < 6; ++p) {
            // Pools finished before the failure keep their handles; start-up does not take them
            // down again.
            EXPECT_EQ(h[static_cast<size_t>(p)] != 0u, p < failed) << "failure at " << k << ", pool " << p;
        }
        EXPECT_EQ(Lines().Count(k == 3 ? "Dirty Buffer is not created!" : "Buffer Pool is not created!"), 1u) << k;
    }
    SwhvSeamResetPools();
    Lines().Clear();
    ASSERT_EQ(SwhInitAllBufPools(), 0);
    EXPECT_TRUE(Lines().Contains("SwhInitSwhToVidBufPool Successful!"));
    EXPECT_EQ(Lines().Count("SwhInitSECBufPool Successful!!!"), 2u);
    const uint32_t counts[] = {2000, 2000, 600, 45, 102, 2};
    const uint32_t sizes[] = {2048, 2048, 2048, 11264, 204800, 270080};
    const std::vector<SwhvHandle> h = handles();
    uint64_t total = SWHV_PACKET_BUF_SIZE;  // the dirty buffer
    for (size_t p = 0; p < 6; ++p) {
        EXPECT_EQ(FreeCount(h[p]), counts[p]);
        EXPECT_NE(SwhGetBufPoolSemIdByHandle(h[p]), nullptr);
        total += uint64_t{counts[p]} * sizes[p];
    }
    // The six products add up to 31357440 bytes, and the dirty buffer brings the last 2048. A
    // change to a pool's figures has to be carried into both tables and this sum.
    EXPECT_EQ(total, 31359488u);
    EXPECT_NE(SWHV_GetVidToSwhDirtyBuf(), nullptr);
}

TEST_F(SwhvPoolTest, CreatingAPoolAgainKeepsTheFirst)
{
    ASSERT_EQ(SwhInitH263PlusH263BufPool(), 0);
    const SwhvHandle h = SwhGetH263PlusVsH263BufPoolHandle();
    int size = 0;
    // One buffer stays out during the second creation. A rebuilt pool would show two free buffers
    // instead of one, and the held buffer would belong to a block no longer in use.
    void *held = SWHV_GetBufForH263PlusVsH263Chan(&size);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(size, 270080);
    ASSERT_EQ(SwhInitH263PlusH263BufPool(), 0);
    EXPECT_EQ(SwhGetH263PlusVsH263BufPoolHandle(), h);
    EXPECT_EQ(FreeCount(h), 1u);
    EXPECT_EQ(SWHV_ReturnBufForH263PlusVsH263Chan(held), 0);
    EXPECT_EQ(FreeCount(h), 2u);
}

// Buffers come out in address order, all above 4 GiB in this process, and go back whole.
TEST_F(SwhvPoolTest, FreshPoolHandsOutInAddressOrder)
{
    ASSERT_EQ(SwhInitSECBufPool(), 0);
    const SwhvHandle h = SwhGetSecBufPoolHandle();
    std::vector<void *> out;
    for (uint32_t i = 0; i < 600; ++i) {
        void *b = SwhGetEmptyBufFromBufPool(h);
        ASSERT_NE(b, nullptr);
        if (!out.empty()) {
            // The block is cut into 2048-byte buffers that enter the ring from the lowest address
            // up, so neighbours in hand-out order are neighbours in memory.
            EXPECT_EQ(static_cast<char *>(b), static_cast<char *>(out.back()) + 2048);
        }
        out.push_back(b);
    }
    // An address above 32 bits would come back damaged if any step on the way kept it in a 32-bit
    // integer.
    EXPECT_GT(reinterpret_cast<uintptr_t>(out.front()), uintptr_t{0xFFFFFFFFu});
    Lines().Clear();
    EXPECT_EQ(SwhGetEmptyBufFromBufPool(h), nullptr);
    EXPECT_TRUE(Lines().Contains("Queue is empty!"));
    for (void *b : out) {
        ASSERT_EQ(SwhReturnBufToBufPool(h, b), 0u);
    }
    Lines().Clear();
    // All 600 places are taken again, so the ring has no room for one more value and the count
    // stays as it is.
    EXPECT_EQ(SwhReturnBufToBufPool(h, out[0]), 1u);
    EXPECT_TRUE(Lines().Contains("return to buf pool failed!"));
    EXPECT_EQ(FreeCount(h), 600u);
    // The ring is first in, first out: the returned order comes back.
    EXPECT_EQ(SwhGetEmptyBufFromBufPool(h), out[0]);
    EXPECT_EQ(SwhGetEmptyBufFromBufPool(h), out[1]);
}

TEST_F(SwhvPoolTest, ReturnRules)
{
    ASSERT_EQ(SwhInitAllBufPools(), 0);
    const SwhvHandle v2s = SwhGetVidToSwhBufPoolHandle();
    void *dirty = SWHV_GetVidToSwhDirtyBuf();
    void *real = SwhGetEmptyBufFromBufPool(v2s);
    ASSERT_NE(real, nullptr);
    // A record of the test's own that points at a real ring. It is refused because its address is
    // not one of the known pool handles, even though its content would work.
    SwhBufPool stranger{reinterpret_cast<SwhBufPool *>(v2s)->QueHandle};
    struct Row {
        SwhvHandle handle;
        void *buffer;
        uint32_t result;
        const char *line;
    };
    // Missing arguments give 0x8000007, other refusals 1. The dirty buffer is answered with 0 but
    // does not enter the ring. In the last row a buffer of one pool is offered to another that is
    // full.
    const Row rows[] = {
        {0, real, 0x8000007u, "Buffer Pool Handle is NULL!"},
        {v2s, nullptr, 0x8000007u, "is Error!"},
        {v2s, dirty, 0u, "Buffer is Dirty Buffer"},
        {reinterpret_cast<SwhvHandle>(&stranger), real, 1u, "is invalid"},
        {SwhGetSwhToVidBufPoolHandle(), real, 1u, "return to buf pool failed!"},
    };
    for (const Row &r : rows) {
        Lines().Clear();
        EXPECT_EQ(SwhReturnBufToBufPool(r.handle, r.buffer), r.result) << r.line;
        EXPECT_TRUE(Lines().Contains(r.line)) << r.line;
        // One buffer is out during all rows, so any row that let something into the ring would
        // make this 2000.
        EXPECT_EQ(FreeCount(v2s), 1999u) << r.line;
    }
    EXPECT_EQ(SwhGetEmptyBufFromBufPool(reinterpret_cast<SwhvHandle>(&stranger)), nullptr);
    EXPECT_EQ(SwhGetBufPoolSemIdByHandle(reinterpret_cast<SwhvHandle>(&stranger)), nullptr);
    EXPECT_EQ(SwhGetBufPoolSemIdByHandle(0), nullptr);
    EXPECT_TRUE(Lines().Contains("Input params invalid"));
    EXPECT_EQ(SwhReturnBufToBufPool(v2s, real), 0u);
    EXPECT_EQ(FreeCount(v2s), 2000u);
}

// Reports a failed wait at once without touching the semaphore, so the caller does not hold the
// lock.
int FailingWait(OsSem *)
{
    return -1;
}

// After a failed lock wait nothing touches the ring: the get hands out nothing, the return
// keeps the buffer with the caller.
TEST_F(SwhvPoolTest, FailedLockWaitTouchesNothing)
{
    ASSERT_EQ(SwhInitSwhToVidBufPool(), 0);
    const SwhvHandle h = SwhGetSwhToVidBufPoolHandle();
    void *held = SwhGetEmptyBufFromBufPool(h);
    ASSERT_NE(held, nullptr);
    // Copied by value: a pointer would show the later state on both sides of the comparison.
    const BiDirQueue before = *reinterpret_cast<SwhBufPool *>(h)->QueHandle;
    SwhvSeamSetSemWait(FailingWait);
    EXPECT_EQ(SwhGetEmptyBufFromBufPool(h), nullptr);
    // The answer 1 means the caller still owns the buffer, which is why it can be returned once
    // the hook is gone.
    EXPECT_EQ(SwhReturnBufToBufPool(h, held), 1u);
    SwhvSeamSetSemWait(nullptr);
    const BiDirQueue after = *reinterpret_cast<SwhBufPool *>(h)->QueHandle;
    EXPECT_EQ(after.head, before.head);
    EXPECT_EQ(after.tail, before.tail);
    EXPECT_EQ(after.count, before.count);
    EXPECT_EQ(Lines().Count("err to wait pstSemID."), 2u);
    EXPECT_STREQ(SWHV_GetVidLogPTR()[0].szMsg, "ERROR: err to wait pstSemID.");
    EXPECT_EQ(SwhReturnBufToBufPool(h, held), 0u);
    EXPECT_EQ(FreeCount(h), 2000u);
}

TEST_F(SwhvPoolTest, ObjectBufferFunctions)
{
    ASSERT_EQ(SwhInitAllBufPools(), 0);
    const SwhvHandle sec = SwhGetSecBufPoolHandle();
    int size = 0;
    void *buf = nullptr;
    // Without a place for the size the call is refused before a buffer leaves the pool, as the
    // unchanged count shows; the next call does the same with the decoder pool.
    EXPECT_EQ(SWHV_SECGetEmptyBufForSECD(40, &buf, nullptr), 1);
    EXPECT_EQ(FreeCount(sec), 600u);
    EXPECT_EQ(SWHV_GetBufForSECDChan(nullptr), nullptr);
    EXPECT_EQ(FreeCount(SwhGetSecDecBufPoolHandle()), 102u);

    // One get and its matching return in a common shape, so a single loop can run them all.
    // Lambdas without captures convert to these plain pointers and supply the channel number,
    // length or out parameter that some functions also take.
    struct GetRow {
        void *(*get)(int *);
        int (*put)(void *);
        int size;
        SwhvHandle pool;
    };
    // The last four rows draw on the same pool of 2048-byte buffers, including the H263 functions
    // without Chan in their names; those with Chan use the pool of 270080-byte buffers.
    const GetRow rows[] = {
        {SWHV_GetBufForSECEChan, SWHV_ReturnBufForSECEChan, 11264, SwhvGetSecEncBufPoolHandle()},
        {SWHV_GetBufForSECDChan, SWHV_ReturnBufForSECDChan, 204800, SwhGetSecDecBufPoolHandle()},
        {SWHV_GetBufForH263PlusVsH263Chan, SWHV_ReturnBufForH263PlusVsH263Chan, 270080,
         SwhGetH263PlusVsH263BufPoolHandle()},
        {[](int *s) { return SWHV_SWHGetEmptyBufForSECD(7, s); },
         [](void *b) { return SWHV_ReturnBufForSECD(7, b, 100); }, 2048, sec},
        {[](int *s) { return SWHV_SWHGetEmptyBufForH263PlusVsH263(7, s); },
         [](void *b) { return SWHV_SWHReturnBufForH263PlusVsH263(7, b); }, 2048, sec},
        {[](int *s) {
             void *b = nullptr;
             return SWHV_SECGetEmptyBufForSECD(7, &b, s) == 0 ? b : nullptr;
         },
         [](void *b) {
             int len = 0;
             return SWHV_ReturnEmptyBufForSECR(7, b, &len);
         },
         2048, sec},
        {[](int *s) {
             void *b = nullptr;
             return SWHV_GetEmptyBufForH263PlusVsH263(7, &b, s) == 0 ? b : nullptr;
         },
         [](void *b) { return SWHV_ReturnBufForH263PlusVsH263(7, b); }, 2048, sec},
    };
    for (const GetRow &r : rows) {
        const uint32_t start = FreeCount(r.pool);
        size = 0;
        void *b = r.get(&size);
        ASSERT_NE(b, nullptr) << r.size;
        EXPECT_EQ(size, r.size);
        EXPECT_EQ(FreeCount(r.pool), start - 1u);
        EXPECT_EQ(r.put(b), 0);
        EXPECT_EQ(FreeCount(r.pool), start);
        // A refused return (the pool is full) is traced and still answered with success.
        Lines().Clear();
        EXPECT_EQ(r.put(b), 0) << r.size;
        // As the result is 0 either way, this trace is what tells a refused return from an
        // accepted one.
        EXPECT_TRUE(Lines().Contains("Return buf fail.")) << r.size;
        EXPECT_EQ(r.put(nullptr), 1) << r.size;
    }
    // The last two conversion buffers out: the pool is empty.
    void *a = SWHV_GetBufForH263PlusVsH263Chan(&size);
    void *b = SWHV_GetBufForH263PlusVsH263Chan(&size);
    EXPECT_EQ(SWHV_GetBufForH263PlusVsH263Chan(&size), nullptr);
    EXPECT_EQ(SWHV_ReturnBufForH263PlusVsH263Chan(a), 0);
    EXPECT_EQ(SWHV_ReturnBufForH263PlusVsH263Chan(b), 0);
}

// Two threads take and give back on one pool, a million operations in all. A buffer handed out while it is in another
// hand would trip the ownership flags; afterwards every buffer is back exactly once.
TEST_F(SwhvPoolTest, TwoThreadsShareOnePool)
{
    ASSERT_EQ(SwhInitSwhToVidBufPool(), 0);
    const SwhvHandle h = SwhGetSwhToVidBufPoolHandle();
    // A new pool hands out its lowest address first. All indexes below are distances from it, so
    // they hold in whatever order the buffers come later.
    auto *base = static_cast<char *>(SwhGetEmptyBufFromBufPool(h));
    ASSERT_NE(base, nullptr);  // buffer 0 is the start of the block
    ASSERT_EQ(SwhReturnBufToBufPool(h, base), 0u);
    std::vector<std::atomic<int>> owned(2000);
    std::atomic<int> faults{0};
    auto worker = [&](unsigned seed) {
        std::vector<void *> hand;
        // Fixed seeds give each thread the same numbers in every run; only the interleaving of the
        // two differs.
        unsigned x = seed;
        for (int i = 0; i < 500000; ++i) {
            x = x * 1103515245u + 12345u;
            // Takes in about two of three turns. An empty hand has to take, or the modulo below
            // would divide by zero. With at most 600 per hand, the two threads hold no more than
            // 1200 of the 2000 buffers.
            const bool take = hand.size() < 600 && ((x >> 16) % 3u != 0u || hand.empty());
            if (take) {
                void *b = SwhGetEmptyBufFromBufPool(h);
                if (b == nullptr) {
                    continue;
                }
                const size_t idx = static_cast<size_t>(static_cast<char *>(b) - base) / 2048u;
                // The range check comes first and keeps a bad index away from the array. The
                // exchange sets the flag and reads the old value in one step, so if both threads
                // get the same buffer, the second one sees 1.
                if (idx >= 2000u || owned[idx].exchange(1) != 0) {
                    ++faults;
                }
                hand.push_back(b);
            } else {
                const size_t at = (x >> 8) % hand.size();
                void *b = hand[at];
                // The last entry fills the gap, which removes from the middle without shifting the
                // rest.
                hand[at] = hand.back();
                hand.pop_back();
                // The flag is cleared before the return. The other way round, the other thread
                // could take the buffer and find the flag still set, which would count as a false
                // fault.
                owned[static_cast<size_t>(static_cast<char *>(b) - base) / 2048u].store(0);
                if (SwhReturnBufToBufPool(h, b) != 0u) {
                    ++faults;
                }
            }
        }
        // Whatever is still in hand goes back, or the final count could not reach 2000.
        for (void *b : hand) {
            owned[static_cast<size_t>(static_cast<char *>(b) - base) / 2048u].store(0);
            if (SwhReturnBufToBufPool(h, b) != 0u) {
                ++faults;
            }
        }
    };
    std::thread t1(worker, 1u);
    std::thread t2(worker, 2u);
    t1.join();
    t2.join();
    EXPECT_EQ(faults.load(), 0);
    // The count alone would not show one buffer stored twice and another lost, so the pool is
    // drained: 2000 different addresses, each on a buffer boundary.
    ASSERT_EQ(FreeCount(h), 2000u);
    std::set<void *> seen;
    std::vector<void *> all;
    for (int i = 0; i < 2000; ++i) {
        void *b = SwhGetEmptyBufFromBufPool(h);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ((static_cast<char *>(b) - base) % 2048, 0);
        EXPECT_TRUE(seen.insert(b).second);
        all.push_back(b);
    }
    for (void *b : all) {
        ASSERT_EQ(SwhReturnBufToBufPool(h, b), 0u);
    }
}

}  // namespace
