// Allocating and freeing buffers in batches: each buffer of a batch is handed out and taken
// back as the single calls do it, a batch never takes more than the pool has, and a batch
// of buffers of several queues goes back to each buffer's own pool.

#include <set>
#include <vector>

#include "queue_test_support.h"

namespace {

class BulkBufferTest : public queue_test::MapTest {
protected:
    // Finds the pool head of a queue through its id. The id must belong to an existing queue,
    // because the result of the lookup is dereferenced unchecked.
    static OsShmBuffPool *Region(uint32_t id) { return reinterpret_cast<OsShmBuffPool *>(osGetMapQueue(id)->addr); }
};

TEST_F(BulkBufferTest, BatchBuffersAreHandedOutLikeSingleOnes)
{
    const uint32_t q = Create(0, 8);
    QueueBuffer *single = OsShmAdvancedMemAllocBuffer(q, 0);
    ASSERT_NE(single, nullptr);
    std::vector<QueueBuffer *> bufs(5, nullptr);
    ASSERT_EQ(OsShmAdvancedMemAllocBulk(q, 0, bufs.data(), 5), 5u);
    // Starts with the single buffer's index, so the batch is also checked against a buffer that is
    // already out.
    std::set<uint32_t> indices{single->index};
    for (QueueBuffer *b : bufs) {
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(indices.insert(b->index).second) << "buffer " << b->index << " handed out twice";
        EXPECT_EQ(b->refCount, 1u);
        EXPECT_EQ(b->offset, single->offset);
        EXPECT_EQ(b->len, single->len);
        EXPECT_EQ(b->extraLen, 0u);
        EXPECT_EQ(b->queueId, q);
        // The low nine bits of the queue id sit above the 16-bit index: queue 3 with buffer 5
        // gives 0x30005.
        EXPECT_EQ(b->handle, ((q << 16) & 0x1FF0000u) | b->index);
        EXPECT_EQ(OsShmAdvancedBufferPtr(b->handle, nullptr), b);
        EXPECT_EQ(b->data, OSGetBufferDataMapAddr(Region(q), b)) << "data after the headroom";
    }
    // Of 8 buffers one went out alone and 5 in the batch, which leaves 2.
    EXPECT_EQ(Region(q)->freeQueue.buffNum, 2u);
    EXPECT_EQ(OsShmAdvancedMemFreeBulk(bufs.data(), 5), 5u);
    EXPECT_EQ(Region(q)->freeQueue.buffNum, 7u);
    EXPECT_EQ(OsShmAdvancedMemFreeBuffer(single), 0);
    EXPECT_EQ(Region(q)->freeQueue.buffNum, 8u);
}

// Allocation names the buffer's queue again, single or in a batch, whatever the handle and
// queue id the last holder left in the descriptor.
TEST_F(BulkBufferTest, AllocationRestoresTheHandleALastHolderChanged)
{
    const uint32_t q = Create(0, 1);
    const uint32_t want = (q << 16) & 0x1FF0000u;
    for (const bool bulk : {false, true}) {
        for (const bool changeHandle : {false, true}) {
            QueueBuffer *buf = OsShmAdvancedMemAllocBuffer(q, 0);
            ASSERT_NE(buf, nullptr);
            if (changeHandle) {
                // Flips the lowest queue bit inside the handle and leaves queueId right.
                buf->handle ^= 0x10000u;
            } else {
                // Flips a bit above the nine that go into the handle. The handle still looks
                // right, so an allocation that compared only the handle would leave the wrong
                // queueId in place.
                buf->queueId ^= 0x1000u;
            }
            // Names the pool by its region, so the changed id plays no part in finding it.
            ASSERT_EQ(OsShmMemFreeBuffer(Region(q), buf), 0) << "released through the pool itself";
            QueueBuffer *again = nullptr;
            if (bulk) {
                ASSERT_EQ(OsShmAdvancedMemAllocBulk(q, 0, &again, 1), 1u);
            } else {
                again = OsShmAdvancedMemAllocBuffer(q, 0);
            }
            ASSERT_EQ(again, buf) << "a pool of one buffer";
            EXPECT_EQ(again->handle, want | again->index) << "bulk " << bulk << " handle " << changeHandle;
            EXPECT_EQ(again->queueId, q) << "bulk " << bulk << " handle " << changeHandle;
            EXPECT_EQ(OsShmAdvancedBufferPtr(again->handle, nullptr), again);
            ASSERT_EQ(OsShmAdvancedMemFreeBuffer(again), 0);
        }
    }
}

TEST_F(BulkBufferTest, BatchTakesWhatThePoolHasAndCountsAnEmptyPoolAsAFailure)
{
    const uint32_t q = Create(0, 4);
    std::vector<QueueBuffer *> bufs(10, nullptr);
    EXPECT_EQ(OsShmAdvancedMemAllocBulk(q, 0, bufs.data(), 10), 4u);
    EXPECT_EQ(bufs[4], nullptr) << "nothing written past the buffers handed out";
    EXPECT_EQ(Region(q)->allocFail, 0u) << "a short batch is no failure";
    std::vector<QueueBuffer *> more(2, nullptr);
    EXPECT_EQ(OsShmAdvancedMemAllocBulk(q, 0, more.data(), 2), 0u);
    // The failure is counted once for the call, not once for each of the 2 buffers asked for.
    EXPECT_EQ(Region(q)->allocFail, 1u);
    EXPECT_EQ(OsShmAdvancedMemAllocBulk(q, 0, more.data(), 0), 0u);
    EXPECT_EQ(OsShmAdvancedMemAllocBulk(q, 0, nullptr, 2), 0u);
    EXPECT_EQ(OsShmAdvancedMemAllocBulk(0xFFFFu, 0, more.data(), 2), 0u) << "unknown queue";
    EXPECT_EQ(OsShmAdvancedMemFreeBulk(bufs.data(), 4), 4u);
}

TEST_F(BulkBufferTest, BatchFreeDropsOneReferenceAndSkipsWhatIsNoBuffer)
{
    const uint32_t q = Create(0, 4);
    std::vector<QueueBuffer *> bufs(3, nullptr);
    ASSERT_EQ(OsShmAdvancedMemAllocBulk(q, 0, bufs.data(), 3), 3u);
    // The copy is the same descriptor with one more reference, so bufs[1] now has 2 and needs two
    // frees.
    ASSERT_EQ(OsShmMemCopyBuffer(bufs[1]), bufs[1]);
    // Carries a valid queue id and index but lies on the stack, so only its address tells it from
    // the pool's buffer 1.
    QueueBuffer stranger{};
    stranger.queueId = q;
    stranger.index = 1;
    QueueBuffer *batch[] = {bufs[0], nullptr, bufs[1], &stranger, bufs[2]};
    queue_test::LogWatch log;
    // The result counts references dropped, not buffers returned to the pool. bufs[1] counts here
    // although it stays out, so the free queue holds 3: the one never allocated, bufs[0] and
    // bufs[2].
    EXPECT_EQ(OsShmAdvancedMemFreeBulk(batch, 5), 3u) << "the null entry and the stranger are not buffers";
    EXPECT_TRUE(log.Contains("free buffer nullptr!"));
    EXPECT_TRUE(log.Contains("free buffer fail"));
    EXPECT_EQ(bufs[1]->refCount, 1u) << "the copy still holds it";
    EXPECT_EQ(Region(q)->freeQueue.buffNum, 3u);
    EXPECT_EQ(OsShmAdvancedMemFreeBulk(&bufs[1], 1), 1u);
    EXPECT_EQ(Region(q)->freeQueue.buffNum, 4u);
}

TEST_F(BulkBufferTest, MixedBatchGoesBackToEachBuffersOwnPool)
{
    const uint32_t a = Create(0, 4);
    const uint32_t b = Create(1, 4);
    std::vector<QueueBuffer *> fromA(3), fromB(3);
    ASSERT_EQ(OsShmAdvancedMemAllocBulk(a, 0, fromA.data(), 3), 3u);
    ASSERT_EQ(OsShmAdvancedMemAllocBulk(b, 0, fromB.data(), 3), 3u);
    // The owner changes three times along the batch, with runs of one and of two buffers, so a
    // free that looked only at the first entry's queue would go wrong.
    QueueBuffer *batch[] = {fromA[0], fromB[0], fromB[1], fromA[1], fromA[2], fromB[2]};
    EXPECT_EQ(OsShmAdvancedMemFreeBulk(batch, 6), 6u);
    EXPECT_EQ(Region(a)->freeQueue.buffNum, 4u);
    EXPECT_EQ(Region(b)->freeQueue.buffNum, 4u);
    // Counts alone do not settle it: with the two sets of three swapped, both pools would still
    // show 4. Taking all 4 out goes through each free queue completely.
    for (uint32_t id : {a, b}) {
        std::vector<QueueBuffer *> all(4);
        ASSERT_EQ(OsShmAdvancedMemAllocBulk(id, 0, all.data(), 4), 4u);
        for (QueueBuffer *buf : all) {
            EXPECT_EQ(buf->queueId, id) << "only the pool's own buffers on its free queue";
        }
        EXPECT_EQ(OsShmAdvancedMemFreeBulk(all.data(), 4), 4u);
    }
}

} // namespace
