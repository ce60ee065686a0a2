// Buffer pools on their own: the region layout, allocation with headroom, exhaustion and
// waiting, the data queue, moving inside a buffer, extra data, chains and bad input.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

#include "queue_test_support.h"

namespace {

// Keeps the handle of every pool a test makes through Make, so that TearDown destroys the regions
// even when an ASSERT ends the test early.
class BufferPoolTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Make appends a handle before it runs the init, so a handle whose init failed passes
        // through here too.
        for (OsShmPoolHandle &h : pools_) {
            OsShmDesotryPool(&h);
        }
        queue_test::UnlinkLeftovers();
    }

    // Creates a pool and returns its handle, which stays owned by pools_. A failed init is only
    // recorded by EXPECT_EQ; the reference comes back all the same. The descriptor carries just
    // the test prefix, and the name the region really got is read from the handle.
    OsShmPoolHandle &Make(uint32_t sizeClass, uint32_t count)
    {
        OsShmQueueDesc desc{};
        snprintf(desc.name, sizeof(desc.name), "%s", queue_test::Prefix().c_str());
        desc.sizeClass = sizeClass;
        desc.count = count;
        pools_.emplace_back();
        EXPECT_EQ(OsShmBuffQueueInit(&desc, &pools_.back()), 0);
        return pools_.back();
    }

    // The pool head lies at the very start of the region, so the mapped address can be read as the
    // head directly.
    static OsShmBuffPool *Region(const OsShmPoolHandle &h) { return reinterpret_cast<OsShmBuffPool *>(h.addr); }

    std::deque<OsShmPoolHandle> pools_; // references stay valid as pools are added
};

TEST_F(BufferPoolTest, SizeClassesEndWith32MiB)
{
    // The steps are not regular: the last one goes from 8 MiB straight to 32 MiB, so a size cannot
    // be computed from its class by doubling.
    const int32_t expected[] = {1024,   2560,   4096,    8192,    16384,   24576,   65536,   131072,
                                262144, 524288, 1048576, 2097152, 4194304, 8388608, 33554432};
    for (uint32_t c = 0; c < 15; ++c) {
        EXPECT_EQ(OSMemByteChoose(c), expected[c]) << c;
        EXPECT_EQ(OsShmAdvancedBytes(c), expected[c]) << c;
    }
    // 15 is the first class past the table. 0xFFFFFFFF would be -1 as a signed number, so a signed
    // comparison against the upper bound alone would let it through.
    EXPECT_EQ(OSMemByteChoose(15), -1);
    EXPECT_EQ(OsShmAdvancedBytes(0xFFFFFFFFu), -1);
}

TEST_F(BufferPoolTest, RegionHoldsHeadDescriptorsAndGuardedBlocks)
{
    constexpr uint32_t kCount = 1500;
    OsShmPoolHandle &h = Make(1, kCount);
    OsShmBuffPool *pool = Region(h);
    const std::string name = h.name;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(name.rfind(queue_test::Prefix() + OS_SHM_MARKER, 0), 0u) << name;
    EXPECT_EQ(h.sizeClass, 1u);
    EXPECT_EQ(h.count, kCount);
    EXPECT_EQ(pool->count, kCount);
    EXPECT_EQ(pool->size, 2560u);
    EXPECT_EQ(pool->freeQueue.buffNum, kCount);
    EXPECT_NE(pool->freeQueue.active, 0);
    EXPECT_EQ(pool->dataQueue.active, 0) << "the data queue starts switched off";
    EXPECT_EQ(pool->allocFail, 0u);
    // Each buffer costs 2560 data bytes, 192 for its descriptor and 4 for its guard word. For 1500
    // buffers that is 4134000 bytes, and with the fixed 0x80044 the region takes 4658356.
    EXPECT_EQ(OS_SHM_POOL_BYTES(kCount, 2560), kCount * (2560ull + 192 + 4) + 0x80044);

    // All descriptors come first, then the blocks, each with its guard word in front of the data.
    // The 4 steps over the first guard, and from there data areas lie 2564 bytes apart.
    uint8_t *firstData = h.addr + OS_SHM_POOL_DESC_OFFSET + kCount * sizeof(QueueBuffer) + 4;
    uint8_t *lastData = firstData + (kCount - 1) * (2560 + 4);
    EXPECT_EQ(lastData + 2560 + 4, h.addr + OS_SHM_POOL_BYTES(kCount, 2560)) << "then the spare word";
    // Indices count from 1, so buffer 1 uses descriptor slot 0 and buffer 1500 the last one. Index
    // 0 and index 1501 name no buffer and give null below.
    for (uint32_t index : {1u, 2u, kCount}) {
        QueueBuffer *buf = OSGetBufferByIndex(h.addr, index);
        ASSERT_NE(buf, nullptr);
        EXPECT_EQ(reinterpret_cast<uint8_t *>(buf), h.addr + OS_SHM_POOL_DESC_OFFSET + (index - 1) * sizeof(QueueBuffer));
        EXPECT_EQ(buf->index, index);
        EXPECT_EQ(buf->size, 2560u);
        EXPECT_EQ(buf->refCount, 0);
        uint8_t *data = firstData + (index - 1) * (2560 + 4);
        // dataOffset counts from OS_SHM_POOL_DESC_BASE, not from the descriptor or the region
        // start. Being an offset, it holds at whatever address a process maps the region.
        EXPECT_EQ(h.addr + OS_SHM_POOL_DESC_BASE + buf->dataOffset, data);
        EXPECT_EQ(OSGetBufferDataMapAddr(h.addr, buf), data);
        uint32_t guard = 0;
        memcpy(&guard, data - 4, 4);
        EXPECT_EQ(guard, OS_SHM_GUARD_WORD);
        // A lone buffer's links point at its own chainNext field. Links hold the address of that
        // field, not of the descriptor's start.
        EXPECT_EQ(buf->chainNext, &buf->chainNext);
        EXPECT_EQ(buf->chainHead, &buf->chainNext);
        EXPECT_EQ(buf->chainCount, 0u);
    }
    EXPECT_EQ(OSGetBufferByIndex(h.addr, 0), nullptr);
    EXPECT_EQ(OSGetBufferByIndex(h.addr, kCount + 1), nullptr);
    EXPECT_EQ(OSTestVaildBuffer(h.addr), kCount);
    // A damaged guard word shows in the count.
    firstData[-4] ^= 0xFF;
    // Index -4 is the first byte of buffer 1's guard word. The exclusive or is certain to change
    // it, so the count drops from 1500 to 1499.
    EXPECT_EQ(OSTestVaildBuffer(h.addr), kCount - 1);
}

TEST_F(BufferPoolTest, FreshBufferHasHeadroomAndOneReference)
{
    OsShmPoolHandle &h = Make(1, 4);
    const uint32_t before = OSUtilMsTime();
    QueueBuffer *buf = OsShmMemAllocBuffer(h.addr, 0);
    ASSERT_NE(buf, nullptr);
    // The 128 bytes of headroom come out of the block itself: 128 + 2432 = 2560.
    EXPECT_EQ(buf->offset, 128);
    EXPECT_EQ(buf->len, 2432u);
    EXPECT_EQ(buf->size, 2560u);
    EXPECT_EQ(buf->refCount, 1);
    EXPECT_EQ(buf->extraLen, 0);
    EXPECT_EQ(buf->data, OSGetBufferDataMapAddr(h.addr, buf));
    // The mapped data address already includes the offset, so taking the offset off gives the
    // block start.
    EXPECT_EQ(buf->data - 128, OSGetBufferDataMapAddr(h.addr, buf) - buf->offset);
    EXPECT_GE(buf->allocTimeMs, before);
    EXPECT_LE(buf->allocTimeMs - before, 1000u);
    EXPECT_EQ(buf->chainPrev, &buf->chainNext);
    EXPECT_EQ(Region(h)->freeQueue.buffNum, 3u);
    EXPECT_EQ(OsShmMemFreeBuffer(h.addr, buf), 0);
    EXPECT_EQ(Region(h)->freeQueue.buffNum, 4u);
    EXPECT_EQ(buf->refCount, 0);
    // The first free brought the reference count to 0. Queueing the buffer again would let two
    // later allocations receive the same memory.
    EXPECT_EQ(OsShmMemFreeBuffer(h.addr, buf), 0) << "a free buffer is left alone";
    EXPECT_EQ(Region(h)->freeQueue.buffNum, 4u) << "and not queued twice";
}

// Allocation times come from a cheaper clock than OSUtilMsTime's, yet a buffer never looks
// allocated before a time OSUtilMsTime handed out before the allocation, nor after one it
// hands out later, whichever thread asked.
TEST_F(BufferPoolTest, AllocationTimeLiesBetweenTheTimesHandedOutAroundIt)
{
    OsShmPoolHandle &h = Make(0, 2);
    std::atomic<bool> stop{false};
    // This thread keeps asking for the time, so the order is also tested while times are handed
    // out elsewhere.
    std::thread other([&] {
        while (!stop.load()) {
            OSUtilMsTime();
        }
    });
    uint32_t before = 0, stamped = 0, after = 0;
    bool inOrder = true;
    // The loop ends at the first wrong order, which leaves the three offending times in the
    // variables for the message below.
    for (int i = 0; i < 20000 && inOrder; ++i) {
        before = OSUtilMsTime();
        QueueBuffer *buf = OsShmMemAllocBuffer(h.addr, 0);
        if (buf == nullptr) {
            // Leaves the loop instead of the test, because the other thread must still be stopped
            // and joined: destroying a joinable std::thread ends the program.
            break;
        }
        stamped = buf->allocTimeMs;
        after = OSUtilMsTime();
        OsShmMemFreeBuffer(h.addr, buf);
        // Taking the unsigned difference as signed keeps the order right when the 32-bit count
        // wraps. With before 0xFFFFFFFF and stamped 1 the difference is -2, so stamped counts as
        // later.
        inOrder = static_cast<int32_t>(before - stamped) <= 0 && static_cast<int32_t>(stamped - after) <= 0;
    }
    stop = true;
    other.join();
    EXPECT_TRUE(inOrder) << "handed out " << before << ", stamped " << stamped << ", handed out " << after;
    EXPECT_EQ(Region(h)->freeQueue.buffNum, 2u) << "every allocation succeeded and was freed";
}

TEST_F(BufferPoolTest, SeekMovesWithinHeadroomAndData)
{
    OsShmPoolHandle &h = Make(1, 1);
    // The cases run in this order on one buffer, and each starts where the one before left it, so
    // adding or moving a case changes the expected values after it. In every row offset and len
    // add up to 2560, since a seek only shifts the border between headroom and data.
    struct Case {
        const char *what;
        bool plainSeek; // OsShmMemSeekBuffer instead of OSBufferSeek
        int32_t distance;
        int32_t moved;
        uint8_t offset;
        uint32_t len;
    } const cases[] = {
        {"back past the block start stops at it", false, -200, -128, 0, 2560},
        {"back at the start moves nothing", false, -1, 0, 0, 2560},
        {"forward", false, 100, 100, 100, 2460},
        {"zero", false, 0, 0, 100, 2460},
        {"plain seek ignores backwards", true, -50, 0, 100, 2460},
        {"plain seek forward", true, 28, 28, 128, 2432},
        {"forward stops where the one-byte offset ends", false, 1000, 127, 255, 2305},
        {"back again", false, -255, -255, 0, 2560},
    };
    QueueBuffer *buf = OsShmMemAllocBuffer(h.addr, 0);
    ASSERT_NE(buf, nullptr);
    // Taken once before any seek. It stays fixed while data and offset move together.
    uint8_t *blockStart = buf->data - buf->offset;
    for (const Case &c : cases) {
        int32_t moved = c.plainSeek ? OsShmMemSeekBuffer(buf, c.distance) : OSBufferSeek(buf, c.distance);
        EXPECT_EQ(moved, c.moved) << c.what;
        EXPECT_EQ(buf->offset, c.offset) << c.what;
        EXPECT_EQ(buf->len, c.len) << c.what;
        EXPECT_EQ(buf->data, blockStart + buf->offset) << c.what;
    }
    // Forward never passes the end of the data.
    buf->len = 10;
    // The last case left the offset at 0, so the one-byte offset would allow all 50. The 10 bytes
    // of data are what limits this move.
    EXPECT_EQ(OSBufferSeek(buf, 50), 10);
    EXPECT_EQ(buf->len, 0u);
    EXPECT_EQ(OSBufferSeek(nullptr, 1), -1);
    EXPECT_EQ(OsShmMemSeekBuffer(nullptr, 1), -1);
}

TEST_F(BufferPoolTest, EmptyPoolFailsWithoutWaitAndCountsIt)
{
    OsShmPoolHandle &h = Make(0, 3);
    QueueBuffer *bufs[3];
    for (QueueBuffer *&b : bufs) {
        b = OsShmMemAllocBuffer(h.addr, 0);
        ASSERT_NE(b, nullptr);
    }
    EXPECT_NE(bufs[0]->index, bufs[1]->index);
    EXPECT_EQ(OsShmMemAllocBuffer(h.addr, 0), nullptr);
    EXPECT_EQ(OsShmMemAllocBuffer(h.addr, 0), nullptr);
    // Each failed call without waiting adds one, so two calls on the empty pool give 2. The later
    // success leaves the count as it is.
    EXPECT_EQ(Region(h)->allocFail, 2u);
    EXPECT_EQ(OsShmMemFreeBuffer(h.addr, bufs[1]), 0);
    QueueBuffer *again = OsShmMemAllocBuffer(h.addr, 0);
    // The buffer freed was the only free one, so the allocation has to return exactly that
    // descriptor.
    EXPECT_EQ(again, bufs[1]) << "the freed buffer comes back";
    EXPECT_EQ(Region(h)->allocFail, 2u);
}

TEST_F(BufferPoolTest, WaitingAllocationGetsTheNextFreedBuffer)
{
    OsShmPoolHandle &h = Make(0, 1);
    QueueBuffer *held = OsShmMemAllocBuffer(h.addr, 0);
    ASSERT_NE(held, nullptr);
    std::atomic<QueueBuffer *> got{nullptr};
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        // The second argument 1 makes the call wait for a buffer instead of returning null.
        got = OsShmMemAllocBuffer(h.addr, 1);
        returned = true;
    });
    // Gives the waiter time to enter its wait. A thread that starts late cannot fail the check
    // below, because returned is then still false.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(returned.load()) << "waits while the pool is empty";
    EXPECT_EQ(OsShmMemFreeBuffer(h.addr, held), 0);
    waiter.join();
    EXPECT_EQ(got.load(), held);
    // An allocation that had to wait and then got its buffer is not counted as a failure.
    EXPECT_EQ(Region(h)->allocFail, 0u);
}

TEST_F(BufferPoolTest, DataQueuePassesBuffersInOrderOnlyWhileOn)
{
    OsShmPoolHandle &h = Make(0, 8);
    QueueBuffer *a = OsShmMemAllocBuffer(h.addr, 0);
    QueueBuffer *b = OsShmMemAllocBuffer(h.addr, 0);
    QueueBuffer *c = OsShmMemAllocBuffer(h.addr, 0);
    ASSERT_TRUE(a && b && c);
    // A refused write leaves the buffer with the caller, which is why the same one can be written
    // again once the queue is on.
    EXPECT_EQ(OsShmQueueWrite(h.addr, a), -1) << "switched off";
    EXPECT_EQ(OsShmActivateQueue(h.addr, 1), 0);
    ASSERT_EQ(OsShmQueueWrite(h.addr, a), 0);
    b->refCount = 2; // shared with another holder
    EXPECT_EQ(OsShmQueueWrite(h.addr, b), -1) << "a shared buffer stays with the caller";
    EXPECT_EQ(Region(h)->dataQueue.buffNum, 1u);
    // Back to a single holder, which is what the queue accepts.
    b->refCount = 1;
    ASSERT_EQ(OsShmQueueWrite(h.addr, b), 0);
    ASSERT_EQ(OsShmQueueWrite(h.addr, c), 0);

    // A reader re-bases the data address from the index and resets the chain.
    b->data = nullptr;
    b->chainNext = nullptr;
    // Moves the offset of a buffer that is already queued, from 128 to 138. The read must keep
    // this offset while it works out the data address anew.
    OSBufferSeek(c, 10);
    EXPECT_EQ(OsShmQueueRead(h.addr, 0), a);
    QueueBuffer *rb = OsShmQueueRead(h.addr, 0);
    EXPECT_EQ(rb, b);
    EXPECT_EQ(rb->data, OSGetBufferDataMapAddr(h.addr, b));
    EXPECT_EQ(rb->chainNext, &rb->chainNext);
    QueueBuffer *rc = OsShmQueueRead(h.addr, 0);
    EXPECT_EQ(rc, c);
    EXPECT_EQ(rc->offset, 138);
    // The three buffers are out, and without waiting an empty queue gives null even while it is
    // on.
    EXPECT_EQ(OsShmQueueRead(h.addr, 0), nullptr);
}

TEST_F(BufferPoolTest, SwitchingOffDrainsToThePoolAndWakesReaders)
{
    OsShmPoolHandle &h = Make(0, 12);
    ASSERT_EQ(OsShmActivateQueue(h.addr, 1), 0);
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(OsShmQueueWrite(h.addr, OsShmMemAllocBuffer(h.addr, 0)), 0);
    }
    // Of 12 buffers 10 are queued, so 2 are left in the pool. Switching off must bring this back
    // to 12 without any reader taking part.
    EXPECT_EQ(Region(h)->freeQueue.buffNum, 2u);
    ASSERT_EQ(OsShmActivateQueue(h.addr, 0), 0);
    EXPECT_EQ(Region(h)->dataQueue.buffNum, 0u);
    EXPECT_EQ(Region(h)->freeQueue.buffNum, 12u) << "every queued buffer is back";

    ASSERT_EQ(OsShmActivateQueue(h.addr, 1), 0);
    std::atomic<bool> returned{false};
    // Starts as a value that is not null, so the null checked at the end can come only from the
    // read. The pointer is not atomic and is looked at only after the join.
    QueueBuffer *got = reinterpret_cast<QueueBuffer *>(1);
    std::thread reader([&] {
        got = OsShmQueueRead(h.addr, 1);
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(returned.load()) << "a reader waits on an empty, active queue";
    // Nothing was written since the queue was switched on again, so it is this call that ends the
    // reader's wait, with null.
    ASSERT_EQ(OsShmActivateQueue(h.addr, 0), 0);
    reader.join();
    EXPECT_EQ(got, nullptr);
}

TEST_F(BufferPoolTest, ExtraDataUpTo111Bytes)
{
    OsShmPoolHandle &h = Make(0, 1);
    QueueBuffer *buf = OsShmMemAllocBuffer(h.addr, 0);
    uint8_t src[112];
    for (int i = 0; i < 112; ++i) {
        // Gives the values 1 to 112. None is zero, so an extra area left zeroed could not pass the
        // comparison.
        src[i] = static_cast<uint8_t>(i + 1);
    }
    ASSERT_EQ(OsMemBufferWriteExtra(buf, src, 111), 0);
    uint8_t *extra = nullptr;
    EXPECT_EQ(OsMemBufferGetExtra(buf, &extra), 111);
    EXPECT_EQ(extra, buf->extra);
    EXPECT_EQ(memcmp(extra, src, 111), 0);
    // New content for the source, so that a refused write that still copied something would show:
    // the first extra byte has to remain 1, not 0xEE.
    memset(src, 0xEE, sizeof(src));
    EXPECT_EQ(OsMemBufferWriteExtra(buf, src, 112), -1);
    EXPECT_EQ(buf->extraLen, 111) << "nothing written";
    EXPECT_EQ(buf->extra[0], 1);
    // Length 0 is a valid write that empties the extra area.
    EXPECT_EQ(OsMemBufferWriteExtra(buf, src, 0), 0);
    EXPECT_EQ(OsMemBufferGetExtra(buf, &extra), 0);
    EXPECT_EQ(OsMemBufferWriteExtra(nullptr, src, 1), -1);
    EXPECT_EQ(OsMemBufferWriteExtra(buf, nullptr, 1), -1);
    EXPECT_EQ(OsMemBufferGetExtra(nullptr, &extra), -1);
    EXPECT_EQ(OsMemBufferGetExtra(buf, nullptr), -1);
}

TEST_F(BufferPoolTest, ChainWalkStopsAtTheFirstBuffer)
{
    OsShmPoolHandle &h = Make(0, 3);
    QueueBuffer *a = OsShmMemAllocBuffer(h.addr, 0);
    QueueBuffer *b = OsShmMemAllocBuffer(h.addr, 0);
    QueueBuffer *c = OsShmMemAllocBuffer(h.addr, 0);
    EXPECT_EQ(OsShmMemGetNextBuffer(a), nullptr) << "alone";
    EXPECT_EQ(OsShmMemGetPrevBuffer(a), nullptr) << "alone";
    // a -> b -> c, closed into a ring, every head at a.
    a->chainNext = &b->chainNext;
    b->chainNext = &c->chainNext;
    c->chainNext = &a->chainNext;
    a->chainPrev = &c->chainNext;
    b->chainPrev = &a->chainNext;
    c->chainPrev = &b->chainNext;
    for (QueueBuffer *x : {a, b, c}) {
        x->chainHead = &a->chainNext;
        x->chainCount = 3;
    }
    EXPECT_EQ(OsShmMemGetNextBuffer(a), b);
    EXPECT_EQ(OsShmMemGetNextBuffer(b), c);
    // The link of c leads to a, which is the head, so the walk ends there instead of going round
    // the ring again.
    EXPECT_EQ(OsShmMemGetNextBuffer(c), nullptr);
    EXPECT_EQ(OsShmMemGetPrevBuffer(c), b);
    // The same rule holds backwards: the buffer before b is the head, so the walk returns null and
    // never yields a itself.
    EXPECT_EQ(OsShmMemGetPrevBuffer(b), nullptr);
    // Going back from the head is different. It reaches c, the last buffer, which is not the head,
    // so this finds the tail of a chain.
    EXPECT_EQ(OsShmMemGetPrevBuffer(a), c);
    // A null link ends the walk as well, although chainHead and chainCount still describe a chain
    // of three.
    b->chainNext = nullptr;
    EXPECT_EQ(OsShmMemGetNextBuffer(b), nullptr);
    EXPECT_EQ(OsShmMemGetNextBuffer(nullptr), nullptr);
    EXPECT_EQ(OsShmMemGetPrevBuffer(nullptr), nullptr);
}

// A buffer comes back from the pool alone, whichever of its chain fields the last holder
// left changed.
TEST_F(BufferPoolTest, ReallocatedBufferIsAloneWhateverChainItLeftWith)
{
    OsShmPoolHandle &h = Make(0, 1);
    // Lies outside the pool. Only the address of its link field is used, as a leftover link.
    QueueBuffer other{};
    // Each entry changes a single field and leaves the other three as for a lone buffer. An
    // allocation that judged the chain by only some of the fields would miss one of the cases.
    const std::vector<std::function<void(QueueBuffer *)>> leftovers = {
        [&](QueueBuffer *b) { b->chainNext = &other.chainNext; },
        [&](QueueBuffer *b) { b->chainPrev = &other.chainNext; },
        [&](QueueBuffer *b) { b->chainHead = &other.chainNext; },
        [](QueueBuffer *b) { b->chainCount = 2; },
    };
    for (size_t i = 0; i < leftovers.size(); ++i) {
        QueueBuffer *buf = OsShmMemAllocBuffer(h.addr, 0);
        ASSERT_NE(buf, nullptr);
        leftovers[i](buf);
        ASSERT_EQ(OsShmMemFreeBuffer(h.addr, buf), 0);
        QueueBuffer *again = OsShmMemAllocBuffer(h.addr, 0);
        ASSERT_EQ(again, buf) << "a pool of one buffer";
        EXPECT_EQ(again->chainNext, &again->chainNext) << "case " << i;
        EXPECT_EQ(again->chainPrev, &again->chainNext) << "case " << i;
        EXPECT_EQ(again->chainHead, &again->chainNext) << "case " << i;
        EXPECT_EQ(again->chainCount, 0u) << "case " << i;
        EXPECT_EQ(OsShmMemGetNextBuffer(again), nullptr) << "case " << i;
        // The next round needs the pool's only buffer back, or its allocation would return null.
        ASSERT_EQ(OsShmMemFreeBuffer(h.addr, again), 0);
    }
}

TEST_F(BufferPoolTest, SecondInitByNameAttachesTheRegionUnchanged)
{
    queue_test::LogWatch log;
    OsShmPoolHandle &h = Make(2, 5);
    QueueBuffer *held = OsShmMemAllocBuffer(h.addr, 0);
    ASSERT_NE(held, nullptr);
    memset(held->data, 0x3C, 16);
    EXPECT_TRUE(log.Contains("OsShmBuffQueueInit shmMemPool success:" + std::string(h.name)));
    EXPECT_TRUE(log.Contains("OsShmBuffQueueInitProc end"));

    OsShmQueueDesc desc{};
    // Uses the name the first region really got, cut to 31 characters, and not the bare prefix.
    // This is what leads the second init to the existing region.
    snprintf(desc.name, sizeof(desc.name), "%.31s", h.name);
    desc.sizeClass = 2;
    desc.count = 5;
    log.Clear();
    pools_.emplace_back();
    OsShmPoolHandle &h2 = pools_.back();
    ASSERT_EQ(OsShmBuffQueueInit(&desc, &h2), 0);
    EXPECT_TRUE(log.Contains("OsShmBuffQueueInit client"));
    EXPECT_FALSE(log.Contains("OsShmBuffQueueInitProc begin")) << "an attacher never initialises";
    // The same region is mapped twice in this process at different addresses. A descriptor pointer
    // from one mapping does not fit the other, so the held buffer is looked up again by its index.
    EXPECT_NE(h2.addr, pools_.front().addr);
    EXPECT_STREQ(h2.name, pools_.front().name);
    // One of the 5 buffers is held. A second initialisation would have put all 5 back on the free
    // queue.
    EXPECT_EQ(Region(h2)->freeQueue.buffNum, 4u);
    QueueBuffer *same = OSGetBufferByIndex(h2.addr, held->index);
    EXPECT_EQ(same->refCount, 1);
    // Byte 15 is the last of the 16 bytes written through the first mapping, read here through the
    // second.
    EXPECT_EQ(OSGetBufferDataMapAddr(h2.addr, same)[15], 0x3C);
}

TEST_F(BufferPoolTest, BadInputIsRefusedWithItsLine)
{
    queue_test::LogWatch log;
    OsShmPoolHandle h{};
    OsShmQueueDesc desc{};
    snprintf(desc.name, sizeof(desc.name), "%s", queue_test::Prefix().c_str());
    // The log is cleared before each case, so a line can only come from the case being checked.
    // Two cases share the same text.
    struct Case {
        uint32_t sizeClass;
        uint32_t count;
        const char *line;
    } const cases[] = {
        {15, 4, "OsShmBuffQueueInit create fail"},
        {14, 64, "Overflow."},             // 64 x 32 MiB does not fit a region
        {0, 65536, "Overflow."},           // indices must fit a handle's 16 bits
    };
    for (const Case &c : cases) {
        desc.sizeClass = c.sizeClass;
        desc.count = c.count;
        log.Clear();
        EXPECT_EQ(OsShmBuffQueueInit(&desc, &h), -1) << c.line;
        EXPECT_TRUE(log.Contains(c.line)) << c.line;
    }
    EXPECT_EQ(OsShmBuffQueueInit(nullptr, &h), -1);
    EXPECT_TRUE(log.Contains("OsShmBuffQueueInit NULL"));
    // Class and count are valid again for this call, so the name with the slash is the only thing
    // left to refuse.
    snprintf(desc.name, sizeof(desc.name), "bad/name");
    desc.sizeClass = 0;
    desc.count = 1;
    EXPECT_EQ(OsShmBuffQueueInit(&desc, &h), -1);

    log.Clear();
    EXPECT_EQ(OsShmMemAllocBuffer(nullptr, 0), nullptr);
    EXPECT_TRUE(log.Contains("OsShmMemAllocBuffer pool null"));
    OsShmPoolHandle &one = Make(0, 2);
    OsShmPoolHandle &two = Make(0, 2);
    // Both pools have the same class and count, so the index of this buffer exists in the other
    // pool too. Only the descriptor's address shows that it belongs elsewhere.
    QueueBuffer *foreign = OsShmMemAllocBuffer(two.addr, 0);
    EXPECT_EQ(OsShmMemFreeBuffer(one.addr, foreign), -1) << "a buffer of another pool";
    EXPECT_EQ(OsShmQueueWrite(one.addr, foreign), -1);
    EXPECT_EQ(Region(one)->freeQueue.buffNum, 2u);
    EXPECT_EQ(OsShmMemFreeBuffer(nullptr, foreign), -1);
    EXPECT_EQ(OsShmMemFreeBuffer(one.addr, nullptr), -1);
    EXPECT_EQ(OsShmQueueWrite(nullptr, foreign), -1);
    EXPECT_EQ(OsShmQueueRead(nullptr, 0), nullptr);
    EXPECT_EQ(OsShmActivateQueue(nullptr, 1), -1);
    EXPECT_EQ(OsShmGetMemSize(nullptr), -1);
    // The words all differ, so the result shows which one is read: the fifth, at index 4.
    const uint32_t words[6] = {1, 2, 3, 4, 0x1234, 6};
    EXPECT_EQ(OsShmGetMemSize(words), 0x1234);
}

// Queue locks are plain, and the queues let go of them with a bare exchange. A lock word that
// another process made recursive still goes the general way, so this thread's records of the
// recursive locks it holds stay right: all of them are free again for other locks.
TEST_F(BufferPoolTest, AQueueLockMadeRecursiveBySomebodyElseIsLetGoOfCleanly)
{
    OsShmPoolHandle &h = Make(0, 4);
    ASSERT_EQ(OsShmActivateQueue(h.addr, 1), 0);
    // Sets both lock words to the recursive kind while nobody holds them, as another process
    // sharing the region could.
    __atomic_store_n(&Region(h)->dataQueue.lock.word, vyra_queue::kLockRecursive, __ATOMIC_RELEASE);
    __atomic_store_n(&Region(h)->freeQueue.lock.word, vyra_queue::kLockRecursive, __ATOMIC_RELEASE);
    // 40 rounds are more than the 16 recursive locks a thread may hold, so a record left behind in
    // each round would use up the places before the mutexes below are locked.
    for (int i = 0; i < 40; ++i) {
        QueueBuffer *buf = OsShmMemAllocBuffer(h.addr, 0);
        ASSERT_NE(buf, nullptr) << i;
        ASSERT_EQ(OsShmQueueWrite(h.addr, buf), 0) << i;
        ASSERT_EQ(OsShmQueueRead(h.addr, 0), buf) << i;
        ASSERT_EQ(OsShmMemFreeBuffer(h.addr, buf), 0) << i;
    }
    // After every unlock the word must return to this value, free but still recursive, and not to
    // that of a plain lock.
    EXPECT_EQ(__atomic_load_n(&Region(h)->dataQueue.lock.word, __ATOMIC_ACQUIRE), vyra_queue::kLockRecursive);
    EXPECT_EQ(__atomic_load_n(&Region(h)->freeQueue.lock.word, __ATOMIC_ACQUIRE), vyra_queue::kLockRecursive);
    // As many recursive locks as a thread may hold at once.
    std::vector<OsProcessMutex> mutexes(16);
    // All 16 are held at once before any is unlocked. Unlocking inside this loop would need just
    // one record at a time and prove nothing.
    for (OsProcessMutex &m : mutexes) {
        ASSERT_EQ(OsProcessMutexInitRecursive(&m), 0);
        EXPECT_EQ(OsProcessMutexLock(&m), 0) << "no depth record left behind by the queues";
    }
    for (OsProcessMutex &m : mutexes) {
        EXPECT_EQ(OsProcessMutexUnlock(&m), 0);
    }
    EXPECT_EQ(Region(h)->freeQueue.buffNum, 4u);
}

} // namespace

namespace {

// The media engine reads bytes 18 and 19 of a descriptor as bit fields; the pool writes
// them as whole bytes. Both views must name the same bits.
TEST(QueueBufferLayoutTest, EngineBitFieldsOverlayTheReservedAndExtraLengthBytes)
{
    // In byte 18 transmitCount takes the low seven bits and dropMark the top one: 5 with the mark
    // gives 0x85. In byte 19 protectedMark is bit 0, forcedMark bit 1 and engineExtraLen the six
    // bits above: 40 shifted by 2 is 0xA0, and with forcedMark 0xA2.
    struct Case {
        uint8_t transmitCount, dropMark, protectedMark, forcedMark, engineExtraLen;
        uint8_t byte18, byte19;
    } const cases[] = {
        {5, 1, 0, 0, 0, 0x85, 0x00},
        {127, 0, 1, 0, 0, 0x7F, 0x01},
        {0, 0, 0, 1, 40, 0x00, 0xA2},
        {0, 0, 1, 1, 63, 0x00, 0xFF},
    };
    for (const Case &c : cases) {
        QueueBuffer buf{};
        buf.transmitCount = c.transmitCount & 0x7F;
        buf.dropMark = c.dropMark & 1;
        buf.protectedMark = c.protectedMark & 1;
        buf.forcedMark = c.forcedMark & 1;
        buf.engineExtraLen = c.engineExtraLen & 0x3F;
        const uint8_t *raw = reinterpret_cast<const uint8_t *>(&buf);
        EXPECT_EQ(raw[18], c.byte18);
        EXPECT_EQ(raw[19], c.byte19);
        EXPECT_EQ(buf.reserved, c.byte18);
        // The same byte means different lengths in the two views: an engine length of 40 with
        // forcedMark reads as 162 through extraLen.
        EXPECT_EQ(buf.extraLen, c.byte19);
    }
}

} // namespace

// A reader's wait spins only while the machine has a core to spare: more runnable threads
// than cores count as busy.
TEST(MachineLoadTest, MoreRunnableThreadsThanCoresCountAsBusy)
{
    std::atomic<bool> stop{false};
    std::vector<std::thread> spinners;
    // On 8 cores this starts 18 threads, clearly more than can run at once. hardware_concurrency
    // may return 0 when the number is unknown, and then one core is assumed.
    const unsigned n = 2u * std::max(1u, std::thread::hardware_concurrency()) + 2u;
    for (unsigned i = 0; i < n; ++i) {
        spinners.emplace_back([&stop] {
            // volatile forces each round to really read and write x, so the thread keeps its core
            // busy.
            volatile uint64_t x = 1;
            while (!stop.load(std::memory_order_relaxed)) {
                x = x * 6364136223846793005ull + 1u;
            }
        });
    }
    bool busy = false;
    // Asks again for up to 2000 x 10 ms, about 20 seconds, since the load may take a while to
    // show. The first busy answer ends the loop and is kept.
    for (int i = 0; i < 2000 && !busy; ++i) {
        busy = vyra_queue::MachineBusy();
        if (!busy) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // The threads are stopped and joined before the result is judged, so they end in the failing
    // case too.
    stop.store(true);
    for (auto &t : spinners) {
        t.join();
    }
    EXPECT_TRUE(busy);
}
