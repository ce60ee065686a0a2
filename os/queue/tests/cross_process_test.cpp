// Queues between processes: a second program attaches to this test's map by its reported
// name, finds queues by id, and exchanges patterned buffers; waits in one process end with
// a write, a free or a switch-off in the other.

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "queue_test_support.h"

namespace {

using queue_test::Peer;

// Each test starts a Peer, waits for its first line so the two processes are in step, then acts on
// the queue and checks the peer's next line. The helpers below look straight into the region
// mapped in this process, so the queue must already be attached here.
class CrossProcessTest : public queue_test::MapTest {
protected:
    static uint32_t FreeCount(uint32_t id)
    {
        // Read without taking the queue's lock, so the number is exact only while the peer is idle
        // or gone; the tests therefore wait for its report or exit first.
        return reinterpret_cast<OsShmBuffPool *>(osGetMapQueue(id)->addr)->freeQueue.buffNum;
    }

    static bool InMapping(uint32_t id, const QueueBuffer *buf)
    {
        // The end comes from this process's own handle, not from the count stored in the shared
        // region. Data that finishes exactly at the end still counts as inside.
        OsShmPoolHandle *pool = osGetMapQueue(id);
        const uint8_t *end = pool->addr + OS_SHM_POOL_BYTES(pool->count, OSMemByteChoose(pool->sizeClass));
        return buf->data >= pool->addr && buf->data + buf->len <= end;
    }
};

TEST_F(CrossProcessTest, BuffersTravelBothWaysWithTheirBytesAndAllComeHome)
{
    const uint32_t p2c = Create(1, 16);
    const uint32_t c2p = Create(1, 16);
    Peer peer({"exchange", name_, std::to_string(p2c), std::to_string(c2p), "10"});
    ASSERT_EQ(peer.ReadLine(), "ready");
    // The low nine bits of an id select its slot. Two references are this process and the peer,
    // which attached second and so sits at modules[1].
    EXPECT_EQ(g_stQueueMap->slots[p2c & 0x1FF].refCount, 2u);
    EXPECT_STREQ(g_stQueueMap->slots[p2c & 0x1FF].modules[1], "peer");

    std::vector<QueueBuffer *> out;
    for (uint32_t i = 0; i < 10; ++i) {
        QueueBuffer *b = OsShmAdvancedMemAllocBuffer(p2c, 1);
        ASSERT_TRUE(queue_test::FillPattern(b, i, 1000 + 100 * i));
        out.push_back(b);
    }
    // Two batches, 4 then 6, go through the same ring and must keep one continuous order.
    ASSERT_EQ(OsShmAdvancedWriteBulkQueue(p2c, out.data(), 4), 0);
    ASSERT_EQ(OsShmAdvancedWriteBulkQueue(p2c, out.data() + 4, 6), 0);

    uint32_t got = 0;
    QueueBuffer *in[10];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (got < 10 && std::chrono::steady_clock::now() < deadline) {
        // A bulk read may return fewer than asked, so each round continues behind what has
        // arrived: after 4, the next asks for 6 at in + 4.
        uint32_t k = OsShmAdvancedReadBulkQueue(c2p, 1, in + got, 10 - got);
        got += k;
    }
    ASSERT_EQ(got, 10u);
    for (uint32_t i = 0; i < 10; ++i) {
        // The peer answers with seeds from 1000 and lengths from 100, so in[3] must carry 1003 and
        // 103 bytes; this checks the order too.
        EXPECT_EQ(queue_test::CheckPattern(in[i]), 1000 + i) << i;
        EXPECT_EQ(in[i]->len, 100 + i);
        EXPECT_TRUE(InMapping(c2p, in[i])) << "data re-based into this process";
        EXPECT_EQ(in[i]->queueId, c2p);
        EXPECT_EQ(OsShmAdvancedMemFreeBuffer(in[i]), 0);
    }
    EXPECT_EQ(peer.ReadLine(), "done 10 0");
    peer.Send("bye");
    // The counts below are settled only after the peer has exited.
    EXPECT_EQ(peer.Wait(), 0);
    EXPECT_EQ(FreeCount(p2c), 16u) << "the peer's frees reached this pool";
    EXPECT_EQ(FreeCount(c2p), 16u);
    EXPECT_EQ(g_stQueueMap->slots[c2p & 0x1FF].refCount, 1u) << "the peer detached";
}

TEST_F(CrossProcessTest, QueueCreatedByThePeerIsFoundByIdHere)
{
    Peer peer({"create", name_, "5"});
    const uint32_t id = peer.ReadQueueId();
    ASSERT_NE(id, 0u);
    OsShmQueueSlot *slot = &g_stQueueMap->slots[id & 0x1FF];
    EXPECT_EQ(slot->queueId, id);
    EXPECT_EQ(slot->count, 5u);
    ASSERT_EQ(OsShmAdvancedInitQueue(id, "parent"), 0) << "attached by the pool name in the slot";
    EXPECT_STREQ(slot->modules[0], "peer");
    EXPECT_STREQ(slot->modules[1], "parent");
    EXPECT_STREQ(osGetMapQueue(id)->name, slot->name);

    QueueBuffer *in[8];
    // Asking for 8 returns the 5 present; in[5] to in[7] stay unset and must not be read.
    ASSERT_EQ(OsShmAdvancedReadBulkQueue(id, 1, in, 8), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(queue_test::CheckPattern(in[i]), 500 + i);
        EXPECT_TRUE(InMapping(id, in[i]));
        EXPECT_EQ(OsShmAdvancedMemFreeBuffer(in[i]), 0);
    }
    EXPECT_EQ(FreeCount(id), 5u);
    peer.Send("detach");
    EXPECT_EQ(peer.ReadLine(), "detached 0");
    EXPECT_EQ(peer.Wait(), 0);
    EXPECT_EQ(slot->refCount, 1u);
    // Names close up when a module leaves: "parent" moves from index 1 to 0.
    EXPECT_STREQ(slot->modules[0], "parent");
    // This drops the last reference, which clears the slot's id.
    ASSERT_EQ(OsShmAdvancedDestroyQueue(id, "parent"), 0);
    EXPECT_EQ(slot->queueId, 0u);
}

TEST_F(CrossProcessTest, ReaderWaitingInThePeerWakesOnAWriteHere)
{
    const uint32_t q = Create(0, 4);
    Peer peer({"waitread", name_, std::to_string(q)});
    ASSERT_EQ(peer.ReadLine(), "ready");
    EXPECT_EQ(peer.ReadLine(50), "") << "the peer waits on the empty queue";
    QueueBuffer *b = OsShmAdvancedMemAllocBuffer(q, 0);
    ASSERT_TRUE(queue_test::FillPattern(b, 77, 300));
    ASSERT_EQ(OsShmAdvancedWriteBulkQueue(q, &b, 1), 0);
    // The fields are the number of buffers read and the pattern's seed.
    EXPECT_EQ(peer.ReadLine(), "got 1 77");
    EXPECT_EQ(peer.Wait(), 0);
    EXPECT_EQ(FreeCount(q), 4u);
}

TEST_F(CrossProcessTest, ReaderWaitingInThePeerWakesEmptyOnSwitchOff)
{
    const uint32_t q = Create(0, 4);
    Peer peer({"waitread", name_, std::to_string(q)});
    ASSERT_EQ(peer.ReadLine(), "ready");
    EXPECT_EQ(peer.ReadLine(50), "");
    ASSERT_EQ(OsShmAdvancedActivateQueue(q, 0), 0);
    // No buffer came, so -1 stands in place of a seed.
    EXPECT_EQ(peer.ReadLine(), "got 0 -1");
    EXPECT_EQ(peer.Wait(), 0);
}

TEST_F(CrossProcessTest, AllocationWaitingInThePeerGetsABufferFreedHere)
{
    const uint32_t q = Create(0, 2);
    // Both buffers are taken before the peer starts; otherwise its allocation would succeed at
    // once.
    QueueBuffer *a = OsShmAdvancedMemAllocBuffer(q, 0);
    QueueBuffer *b = OsShmAdvancedMemAllocBuffer(q, 0);
    ASSERT_TRUE(a && b);
    Peer peer({"waitalloc", name_, std::to_string(q)});
    ASSERT_EQ(peer.ReadLine(), "ready");
    EXPECT_EQ(peer.ReadLine(50), "") << "the pool is exhausted";
    ASSERT_EQ(OsShmAdvancedMemFreeBuffer(a), 0);
    EXPECT_EQ(peer.ReadLine(), "alloc 1");
    EXPECT_EQ(peer.Wait(), 0);
    // One, not two, because b is still held here.
    EXPECT_EQ(FreeCount(q), 1u) << "the peer gave its buffer back";
    ASSERT_EQ(OsShmAdvancedMemFreeBuffer(b), 0);
    EXPECT_EQ(FreeCount(q), 2u);
}

TEST_F(CrossProcessTest, MapMutexExcludesAcrossProcesses)
{
    // The map's recursive mutex guards the slots for every process of the map.
    ASSERT_EQ(OsProcessMutexLock(&g_stQueueMap->lock), 0);
    // The same thread locks again without blocking, so two unlocks are needed before another
    // process can enter.
    ASSERT_EQ(OsProcessMutexLock(&g_stQueueMap->lock), 0);
    // Sampled while the lock is held, before the peer exists, so its creation cannot already be
    // counted.
    const uint32_t before = g_stQueueMap->seq;
    Peer peer({"create", name_, "1"});
    EXPECT_EQ(peer.ReadLine(100), "") << "the peer cannot take a slot while the map is held";
    EXPECT_EQ(g_stQueueMap->seq, before);
    ASSERT_EQ(OsProcessMutexUnlock(&g_stQueueMap->lock), 0);
    EXPECT_EQ(peer.ReadLine(100), "") << "still held once";
    ASSERT_EQ(OsProcessMutexUnlock(&g_stQueueMap->lock), 0);
    const std::string line = peer.ReadLine();
    // Searching backwards from position 0 makes this a prefix test.
    ASSERT_EQ(line.rfind("id ", 0), 0u) << line;
    EXPECT_EQ(g_stQueueMap->seq, before + 1);
    peer.Send("detach");
    EXPECT_EQ(peer.ReadLine(), "detached 0");
    EXPECT_EQ(peer.Wait(), 0);
}

} // namespace
