// The queue map in one process: server and client start, queue ids and slot reuse,
// attaching and detaching modules, bulk writes and reads with handles, references, the
// detach wait for outstanding buffers, and stopping the map.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "queue_test_support.h"

namespace {

// Takes the length of every sleep the queue code asks for while CountSleep is installed. Waits
// then pass at once, and a test can compare the whole list. The vector has no lock, so it suits
// code that sleeps on the test's own thread.
std::vector<uint32_t> g_sleeps;
void CountSleep(uint32_t ms) { g_sleeps.push_back(ms); }

// Each test runs on its own map, started as a server under the test prefix, with sleeping replaced
// by recording. Queues made by a test need no clean-up of their own, since stopping the map
// releases them.
class QueueMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_sleeps.clear();
        previousSleep_ = vyra_queue::SetSleepSeam(CountSleep);
        name_ = OsShmAdvancedQueueServerInit(queue_test::Prefix().c_str());
        ASSERT_NE(name_, nullptr);
    }
    void TearDown() override
    {
        // Runs before the real sleep is put back, so that waits during the stop are recorded and
        // not slept. The result is ignored because a test may have stopped the map already, which
        // makes this call give -1.
        OsShmAdvancedQueueDeinit(nullptr);
        vyra_queue::SetSleepSeam(previousSleep_);
        queue_test::UnlinkLeftovers();
    }

    // Makes a queue and attaches it under the given module, or leaves it without any user when
    // module is null. The queue starts switched off: a test must activate it before a bulk write
    // succeeds. The name put in the descriptor is overwritten by the call.
    uint32_t Create(uint32_t sizeClass, uint32_t count, const char *module = "owner")
    {
        OsShmQueueDesc desc{};
        strcpy(desc.name, "ignored");
        desc.sizeClass = sizeClass;
        desc.count = count;
        uint32_t id = 0;
        EXPECT_EQ(OsShmAdvancedBuffCreateQueue(&desc, &id), 0);
        EXPECT_EQ(std::string(desc.name), queue_test::Prefix()) << "the map's name up to the marker";
        if (module != nullptr) {
            EXPECT_EQ(OsShmAdvancedInitQueue(id, module), 0);
        }
        return id;
    }

    // Reads the start of the queue's mapping as the pool's header, so tests can look at its ring
    // counts. Gives null for an id that names no queue; the pointer is good only while the pool
    // stays mapped.
    static OsShmBuffPool *Pool(uint32_t id)
    {
        OsShmPoolHandle *h = osGetMapQueue(id);
        return h != nullptr ? reinterpret_cast<OsShmBuffPool *>(h->addr) : nullptr;
    }

    vyra_queue::SleepFn previousSleep_ = nullptr;
    // Points into the map itself, as the first test shows by comparing it with g_stQueueMap->name.
    // It dangles once the map stops, so a test that needs the name afterwards must copy it first.
    const char *name_ = nullptr;
};

TEST_F(QueueMapTest, ServerStartsOnceAndClientsReuseTheMap)
{
    // A backward search that may start only at position 0 is a test for "begins with".
    EXPECT_EQ(std::string(name_).rfind(queue_test::Prefix() + OS_SHM_MARKER, 0), 0u) << name_;
    EXPECT_EQ(name_, g_stQueueMap->name);
    EXPECT_EQ(OsShmAdvancedQueueServerInit("other"), name_) << "one map per process";
    EXPECT_EQ(OsShmAdvancedQueueClientInit("no_such_map_ashmem#1_1"), 0) << "already has a map";
    EXPECT_STREQ(g_shmInfo.name, name_);
    EXPECT_EQ(g_shmInfo.size, sizeof(OsShmQueueMap));
    const uint32_t now = OSUtilMsTime();
    // The subtraction is unsigned, so it still works when the millisecond clock wraps in between,
    // and a sequence ahead of the clock becomes a huge number and fails. No queue has been made
    // yet, so the sequence still has its seed.
    EXPECT_LE(now - g_stQueueMap->seq, 5000u) << "sequence seeded with the monotonic time";
}

TEST_F(QueueMapTest, FirstQueueTakesSlotZeroAndARecreatedOneGetsANewId)
{
    const uint32_t first = Create(0, 4);
    // An id carries the slot in bits 0 to 8 and the sequence from bit 12 up. With sequence s, the
    // first queue is s << 12 and the second is ((s + 1) << 12) | 1.
    EXPECT_EQ(first & 0x1FFu, 0u);
    EXPECT_EQ(first & 0xE00u, 0u) << "bits 9 to 11 stay clear";
    const uint32_t second = Create(0, 4);
    EXPECT_EQ(second & 0x1FFu, 1u);
    // Twenty bits are left for the sequence, so the mask lets it go from 0xFFFFF back to 0.
    EXPECT_EQ((second >> 12), ((first >> 12) + 1) & 0xFFFFFu) << "the sequence rises by one per queue";
    ASSERT_EQ(OsShmAdvancedDestroyQueue(first, "owner"), 0);
    EXPECT_EQ(g_stQueueMap->slots[0].queueId, 0u);

    queue_test::LogWatch log;
    const uint32_t third = Create(0, 4);
    EXPECT_EQ(third & 0x1FFu, 0u) << "the lowest free slot";
    EXPECT_EQ((third >> 12), ((second >> 12) + 1) & 0xFFFFFu);
    // Both ids have slot 0 and differ in the sequence alone (s against s + 2). That difference is
    // what makes the lookups below refuse the old one.
    EXPECT_NE(third, first);
    // The old id names nothing any more.
    EXPECT_EQ(OsShmAdvancedMemAllocBuffer(first, 0), nullptr);
    EXPECT_TRUE(log.Contains("GetMapQueue fail, queueid = 0x"));
    EXPECT_EQ(OsShmAdvancedInitQueue(first, "late"), -1);
    EXPECT_TRUE(log.Contains("invalid queueId:"));
    EXPECT_EQ(OsShmAdvancedActivateQueue(first, 1), -1);
    // A queueId of 0 marks a free slot, so 0 must never be accepted as an id, even though its slot
    // bits point at slot 0.
    EXPECT_EQ(OsShmAdvancedInitQueue(0, "zero"), -1);
    EXPECT_EQ(osGetMapQueue(0), nullptr);
}

TEST_F(QueueMapTest, ModulesAttachOnceAtMostEightAndDetachByName)
{
    queue_test::LogWatch log;
    const uint32_t id = Create(0, 2, nullptr);
    OsShmQueueSlot *slot = &g_stQueueMap->slots[id & 0x1FF];
    EXPECT_EQ(slot->refCount, 0u) << "creating does not attach";
    const char *names[] = {"m0", "m1", "m2", "m3", "m4", "m5", "m6", "m7"};
    for (const char *n : names) {
        ASSERT_EQ(OsShmAdvancedInitQueue(id, n), 0) << n;
    }
    // The slot is full by now, yet the log names the duplicate and not a lack of room.
    EXPECT_EQ(OsShmAdvancedInitQueue(id, "m3"), -1);
    EXPECT_TRUE(log.Contains("moudle m3 inited."));
    EXPECT_EQ(OsShmAdvancedInitQueue(id, "m8"), -1) << "a ninth module has no place";
    EXPECT_EQ(slot->refCount, 8u);

    EXPECT_EQ(OsShmAdvancedDestroyQueue(id, "stranger"), -1);
    EXPECT_TRUE(log.Contains("osGetRefIndex invalid moduleName stranger, queueid:"));
    ASSERT_EQ(OsShmAdvancedDestroyQueue(id, "m1"), 0);
    EXPECT_TRUE(log.Contains("osDestroyQueueId ref-- ref:7"));
    // Detaching m1 takes index 1 out of eight names, so m7 moves from index 7 to 1 and its old
    // place is cleared. An index from osGetRefIndex is therefore good only until the next detach.
    EXPECT_STREQ(slot->modules[1], "m7") << "the last name fills the gap";
    EXPECT_STREQ(slot->modules[7], "");
    EXPECT_EQ(osGetRefIndex(slot, "m7"), 1);
    EXPECT_EQ(osGetRefIndex(slot, "m1"), -1);
    // Thirty-two characters need 33 bytes with the terminator. Seven modules are attached at this
    // point, so it is the length that is refused, as the next line shows by getting in.
    EXPECT_EQ(OsShmAdvancedInitQueue(id, "a_module_name_of_32_characters__"), -1) << "31 characters at most";
    EXPECT_EQ(OsShmAdvancedInitQueue(id, "m8"), 0) << "room again";
}

TEST_F(QueueMapTest, LastDetachFreesTheSlotAndRemovesThePool)
{
    const uint32_t id = Create(1, 8, "A");
    ASSERT_EQ(OsShmAdvancedInitQueue(id, "B"), 0);
    OsShmPoolHandle info{};
    ASSERT_EQ(OSShmAdvancedGetQueinfoByID(id, &info), 0);
    const std::string poolName = info.name;
    EXPECT_EQ(poolName.rfind(queue_test::Prefix() + OS_SHM_MARKER, 0), 0u);
    EXPECT_STREQ(g_stQueueMap->slots[id & 0x1FF].name, poolName.c_str());
    EXPECT_TRUE(queue_test::ShmObjectExists(poolName.c_str()));

    // Two modules are attached, so this takes the count from 2 to 1 and must leave the pool usable
    // for B.
    ASSERT_EQ(OsShmAdvancedDestroyQueue(id, "A"), 0);
    QueueBuffer *buf = OsShmAdvancedMemAllocBuffer(id, 0);
    ASSERT_NE(buf, nullptr) << "B still uses the queue";
    ASSERT_EQ(OsShmAdvancedMemFreeBuffer(buf), 0);
    EXPECT_TRUE(queue_test::ShmObjectExists(poolName.c_str()));
    EXPECT_TRUE(g_sleeps.empty()) << "nothing outstanding, no wait";

    queue_test::LogWatch log;
    ASSERT_EQ(OsShmAdvancedDestroyQueue(id, "B"), 0);
    EXPECT_TRUE(log.Contains("osDestroyQueueId ref 0 id:"));
    EXPECT_TRUE(log.Contains("OsShmAdvancedDestroyQueue moduleName: B, queueId: "));
    EXPECT_EQ(g_stQueueMap->slots[id & 0x1FF].queueId, 0u);
    // Both tables are indexed by the low nine bits of the id, and both have to drop it; an entry
    // left in one would still name a removed pool.
    EXPECT_EQ(g_map[id & 0x1FF].queueId, 0u);
    EXPECT_FALSE(queue_test::ShmObjectExists(poolName.c_str()));
    EXPECT_EQ(OsShmAdvancedDestroyQueue(id, "B"), -1);
}

TEST_F(QueueMapTest, BulkWriteIsAllOrNothingAtTheRingsCapacity)
{
    queue_test::LogWatch log;
    const uint32_t id = Create(0, 1);
    QueueBuffer *buf = OsShmAdvancedMemAllocBuffer(id, 0);
    ASSERT_NE(buf, nullptr);
    // The ring does not mind the same buffer many times over, so one buffer is enough to fill it.
    // Queuing it this way does not raise its reference count.
    std::vector<QueueBuffer *> same(65530, buf);
    EXPECT_EQ(OsShmAdvancedWriteBulkQueue(id, same.data(), 1), -1);
    EXPECT_TRUE(log.Contains("writeBulkQueue fail, pBuffQue was unActivited!, queueId: "));
    ASSERT_EQ(OsShmAdvancedActivateQueue(id, 1), 0);
    ASSERT_EQ(OsShmAdvancedWriteBulkQueue(id, same.data(), 65530), 0);
    EXPECT_EQ(Pool(id)->dataQueue.buffNum, 65530u);
    // 65530 + 10 = 65540 is more than the 65536 places, and the call refuses the whole batch
    // without filling the six that are free.
    EXPECT_EQ(OsShmAdvancedWriteBulkQueue(id, same.data(), 10), -1);
    EXPECT_TRUE(log.Contains("writeBulkQueue fail, the buffer was less then max, maxNum: 65536, pBuffQueue->buffNum: 65530."));
    EXPECT_EQ(Pool(id)->dataQueue.buffNum, 65530u) << "none of the ten written";
    // The limit is inclusive: 65530 + 6 fills the ring exactly, and the next single write is
    // refused.
    ASSERT_EQ(OsShmAdvancedWriteBulkQueue(id, same.data(), 6), 0);
    EXPECT_EQ(Pool(id)->dataQueue.buffNum, 65536u);
    EXPECT_EQ(OsShmAdvancedWriteBulkQueue(id, same.data(), 1), -1);
    // Switching off drains the ring and gives the one buffer back once.
    ASSERT_EQ(OsShmAdvancedActivateQueue(id, 0), 0);
    EXPECT_EQ(Pool(id)->dataQueue.buffNum, 0u);
    // The pool has one buffer. Draining 65536 entries of it must not put it on the free list more
    // than once, or later allocations would hand the same memory to several users.
    EXPECT_EQ(Pool(id)->freeQueue.buffNum, 1u);
    EXPECT_EQ(OsShmAdvancedWriteBulkQueue(id, nullptr, 1), -1);
}

// A notice is a plain function that gets just the queue id, so what it saw has to go into globals.
// The fixture does not reset them; each test that uses them does so first.
std::atomic<int> g_writtenNotices{0};
std::atomic<uint32_t> g_writtenQueue{0};

void CountWrittenNotice(uint32_t queueId)
{
    g_writtenQueue.store(queueId);
    g_writtenNotices.fetch_add(1);
}

// Added notices come for every successful write after the set one, each once, for good; the same
// notice added twice is called once; a null one and one more than the places are refused.
std::atomic<int> g_addedNotices[2];
void AddedNoticeA(uint32_t) { g_addedNotices[0].fetch_add(1); }
void AddedNoticeB(uint32_t) { g_addedNotices[1].fetch_add(1); }
// Filling the places needs different functions, because adding the same one again does not give it
// a second call. These have nothing to count.
void SpareNotice1(uint32_t) {}
void SpareNotice2(uint32_t) {}
void SpareNotice3(uint32_t) {}

TEST_F(QueueMapTest, AddedWritersNoticesComeBesideTheSetOne)
{
    const uint32_t id = Create(0, 4);
    ASSERT_EQ(OsShmAdvancedActivateQueue(id, 1), 0);
    g_writtenNotices.store(0);
    g_addedNotices[0].store(0);
    g_addedNotices[1].store(0);
    // The set notice has a single place that the next call replaces or, with null, empties. The
    // added ones below are kept apart from it.
    OsQueueSetWrittenWake(CountWrittenNotice);
    EXPECT_EQ(OsQueueAddWrittenWake(nullptr), -1);
    // Nothing here removes an added notice, so A and B stay for the rest of the process and go on
    // counting writes made by later tests.
    ASSERT_EQ(OsQueueAddWrittenWake(AddedNoticeA), 0);
    ASSERT_EQ(OsQueueAddWrittenWake(AddedNoticeB), 0);
    ASSERT_EQ(OsQueueAddWrittenWake(AddedNoticeA), 0);
    QueueBuffer *one = OsShmAdvancedMemAllocBuffer(id, 0);
    ASSERT_NE(one, nullptr);
    ASSERT_EQ(OsShmAdvancedWriteBulkQueue(id, &one, 1), 0);
    EXPECT_EQ(g_writtenNotices.load(), 1);
    // A was added twice and still counts one call for this write.
    EXPECT_EQ(g_addedNotices[0].load(), 1);
    EXPECT_EQ(g_addedNotices[1].load(), 1);
    OsQueueSetWrittenWake(nullptr);
    QueueBuffer *two = OsShmAdvancedMemAllocBuffer(id, 0);
    ASSERT_NE(two, nullptr);
    ASSERT_EQ(OsShmAdvancedWriteBulkQueue(id, &two, 1), 0);
    EXPECT_EQ(g_writtenNotices.load(), 1) << "the set notice is gone";
    EXPECT_EQ(g_addedNotices[0].load(), 2) << "an added one stays";
    EXPECT_EQ(g_addedNotices[1].load(), 2);
    QueueBuffer *read[2] = {};
    ASSERT_EQ(OsShmAdvancedReadBulkQueue(id, 0, read, 2), 2u);
    EXPECT_EQ(OsShmAdvancedMemFreeBulk(read, 2), 2u);
    EXPECT_EQ(g_addedNotices[0].load(), 2) << "a read tells nothing";
    // Two places are left for this process (no other test of this program adds one).
    EXPECT_EQ(OsQueueAddWrittenWake(SpareNotice1), 0);
    EXPECT_EQ(OsQueueAddWrittenWake(SpareNotice2), 0);
    // A, B and two spares fill the four places, so the third spare is the fifth notice and is
    // refused.
    EXPECT_EQ(OsQueueAddWrittenWake(SpareNotice3), -1);
}

// The writer's notice comes once per successful bulk write, with the queue's id, and never for a
// refused one or for a buffer given back.
TEST_F(QueueMapTest, EverySuccessfulWriteCallsTheWritersNotice)
{
    const uint32_t id = Create(0, 4);
    ASSERT_EQ(OsShmAdvancedActivateQueue(id, 1), 0);
    g_writtenNotices.store(0);
    OsQueueSetWrittenWake(CountWrittenNotice);
    QueueBuffer *bufs[2] = {OsShmAdvancedMemAllocBuffer(id, 0), OsShmAdvancedMemAllocBuffer(id, 0)};
    ASSERT_NE(bufs[0], nullptr);
    ASSERT_NE(bufs[1], nullptr);
    ASSERT_EQ(OsShmAdvancedWriteBulkQueue(id, bufs, 2), 0);
    // Two buffers went in with one call, so the notice follows the call and not the number of
    // buffers.
    EXPECT_EQ(g_writtenNotices.load(), 1);
    EXPECT_EQ(g_writtenQueue.load(), id);
    EXPECT_EQ(OsShmAdvancedWriteBulkQueue(id, nullptr, 1), -1);
    // A count of 0 returns success, so a result of 0 alone does not mean that a notice went out.
    EXPECT_EQ(OsShmAdvancedWriteBulkQueue(id, bufs, 0), 0) << "nothing written, nothing to tell";
    EXPECT_EQ(g_writtenNotices.load(), 1);
    QueueBuffer *read[2] = {};
    ASSERT_EQ(OsShmAdvancedReadBulkQueue(id, 0, read, 2), 2u);
    EXPECT_EQ(OsShmAdvancedMemFreeBulk(read, 2), 2u);
    EXPECT_EQ(g_writtenNotices.load(), 1) << "a free is no write";
    QueueBuffer *one = OsShmAdvancedMemAllocBuffer(id, 0);
    ASSERT_NE(one, nullptr);
    ASSERT_EQ(OsShmAdvancedWriteBulkQueue(id, &one, 1), 0);
    EXPECT_EQ(g_writtenNotices.load(), 2);
    ASSERT_EQ(OsShmAdvancedActivateQueue(id, 0), 0);
    QueueBuffer *late = OsShmAdvancedMemAllocBuffer(id, 0);
    if (late != nullptr) {
        // A refused write leaves the buffer with the caller, which is why it is freed right after.
        // The block is skipped when the switched-off queue gives no buffer.
        EXPECT_EQ(OsShmAdvancedWriteBulkQueue(id, &late, 1), -1);
        (void)OsShmAdvancedMemFreeBuffer(late);
    }
    EXPECT_EQ(g_writtenNotices.load(), 2) << "a refused write tells nothing";
    OsQueueSetWrittenWake(nullptr);
    // Switched on again so that the write below succeeds; the count staying at 2 can then come
    // only from the notice being gone.
    ASSERT_EQ(OsShmAdvancedActivateQueue(id, 1), 0);
    QueueBuffer *after = OsShmAdvancedMemAllocBuffer(id, 0);
    ASSERT_NE(after, nullptr);
    ASSERT_EQ(OsShmAdvancedWriteBulkQueue(id, &after, 1), 0);
    EXPECT_EQ(g_writtenNotices.load(), 2) << "removed";
}

TEST_F(QueueMapTest, BulkReadTakesAtMostItsCapacityInOrderAcrossPools)
{
    const uint32_t q = Create(1, 16);
    const uint32_t other = Create(0, 16);
    ASSERT_EQ(OsShmAdvancedActivateQueue(q, 1), 0);
    std::vector<QueueBuffer *> bufs;
    // Buffers 0, 3, 6 and 9 come from the other pool and the remaining six from q, so the order
    // check also covers changes between pools.
    for (uint32_t i = 0; i < 10; ++i) {
        // A queue carries buffers of any pool of the map.
        QueueBuffer *b = OsShmAdvancedMemAllocBuffer(i % 3 == 0 ? other : q, 0);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(queue_test::FillPattern(b, i, 50 + i));
        bufs.push_back(b);
    }
    // A handle is the slot number above sixteen bits of index. Here the other queue sits in slot
    // 1, so its buffer with index 2 would have the handle 0x10002.
    EXPECT_EQ(bufs[0]->handle, ((other & 0x1FF) << 16) | bufs[0]->index);
    EXPECT_EQ(bufs[0]->queueId, other);
    ASSERT_EQ(OsShmAdvancedWriteBulkQueue(q, bufs.data(), 10), 0);
    QueueBuffer *out[10] = {};
    ASSERT_EQ(OsShmAdvancedReadBulkQueue(q, 0, out, 4), 4u);
    EXPECT_EQ(Pool(q)->dataQueue.buffNum, 6u);
    // Ten are asked for but six are left, which fill out[4] to out[9] exactly.
    ASSERT_EQ(OsShmAdvancedReadBulkQueue(q, 1, out + 4, 10), 6u);
    for (uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(out[i], bufs[i]);
        EXPECT_EQ(queue_test::CheckPattern(out[i]), i);
        EXPECT_EQ(OsShmAdvancedMemFreeBuffer(out[i]), 0);
    }
    // Each free went by the buffer's own queueId, so the four borrowed buffers returned to their
    // own pool and not to the queue that carried them.
    EXPECT_EQ(Pool(q)->freeQueue.buffNum, 16u);
    EXPECT_EQ(Pool(other)->freeQueue.buffNum, 16u);
    EXPECT_EQ(OsShmAdvancedReadBulkQueue(q, 0, out, 10), 0u);
    // An unknown id gives 0 just as an empty queue does, so a reader cannot tell the two apart by
    // the result.
    EXPECT_EQ(OsShmAdvancedReadBulkQueue(0x12345, 0, out, 10), 0u);
}

TEST_F(QueueMapTest, StaleHandlesAreDroppedByTheReader)
{
    const uint32_t q = Create(0, 4);
    ASSERT_EQ(OsShmAdvancedActivateQueue(q, 1), 0);
    QueueBuffer *mine = OsShmAdvancedMemAllocBuffer(q, 0);
    QueueBuffer *changed = OsShmAdvancedMemAllocBuffer(q, 0);
    QueueBuffer *batch[] = {changed, mine};
    ASSERT_EQ(OsShmAdvancedWriteBulkQueue(q, batch, 2), 0);
    // Flipping this bit turns slot 0 into slot 1 in the descriptor, while the ring keeps the
    // handle it was given at the write.
    changed->handle ^= 0x10000; // the descriptor no longer carries the queued handle
    QueueBuffer *out[4] = {};
    ASSERT_EQ(OsShmAdvancedReadBulkQueue(q, 0, out, 4), 1u);
    EXPECT_EQ(out[0], mine);
    EXPECT_EQ(Pool(q)->dataQueue.buffNum, 0u) << "the stale entry was consumed";
    EXPECT_EQ(OsShmAdvancedBufferPtr(mine->handle, nullptr), mine);
    // The changed handle now names slot 1, where this map has no queue.
    EXPECT_EQ(OsShmAdvancedBufferPtr(changed->handle, nullptr), nullptr);
    // The slot part is 0x200, one more than nine bits can hold. It has to be refused and not cut
    // down to nine bits, which would make it slot 0 and find a real buffer.
    EXPECT_EQ(OsShmAdvancedBufferPtr(0x2000000, nullptr), nullptr);
    OsShmPoolHandle *owner = nullptr;
    EXPECT_EQ(OsShmAdvancedBufferPtr(mine->handle, &owner), mine);
    // The owner is the map's own entry and not a copy, so it must not be used after the queue is
    // gone.
    EXPECT_EQ(owner, osGetMapQueue(q));
    EXPECT_EQ(OsShmAdvancedGetQueByID(mine->handle), owner);
    EXPECT_EQ(OsShmAdvancedGetQueByID(0x2000000), nullptr);
}

// A bulk read takes entries under the queue's lock and checks their buffers after it, a
// stretch at a time: stale entries anywhere (first, at the end of a stretch, after the last
// one taken) are consumed without counting, and the read goes on while entries are queued.
TEST_F(QueueMapTest, StaleEntriesDoNotCountAgainstABulkRead)
{
    constexpr uint32_t kQueued = 150;
    const uint32_t q = Create(0, kQueued);
    ASSERT_EQ(OsShmAdvancedActivateQueue(q, 1), 0);
    std::vector<QueueBuffer *> bufs(kQueued);
    ASSERT_EQ(OsShmAdvancedMemAllocBulk(q, 0, bufs.data(), kQueued), kQueued);
    ASSERT_EQ(OsShmAdvancedWriteBulkQueue(q, bufs.data(), kQueued), 0);
    // The marks sit at the very front, on both sides of positions 64 and 128, and at 104, directly
    // before the 100th good entry at 105.
    const uint32_t staleAt[] = {0, 1, 63, 64, 65, 127, 128, 104};
    for (const uint32_t i : staleAt) {
        // Done after the write: the ring holds the old handles, and the mismatch with the
        // descriptor is what makes an entry stale.
        bufs[i]->handle ^= 0x10000u;
    }
    std::vector<QueueBuffer *> out(kQueued, nullptr);
    // Positions 0..105 hold 100 good entries and six stale ones (104 the last of them).
    ASSERT_EQ(OsShmAdvancedReadBulkQueue(q, 0, out.data(), 100), 100u);
    std::vector<QueueBuffer *> want;
    for (uint32_t i = 0; i < kQueued; ++i) {
        if (std::find(std::begin(staleAt), std::end(staleAt), i) == std::end(staleAt)) {
            want.push_back(bufs[i]);
        }
    }
    for (uint32_t i = 0; i < 100; ++i) {
        EXPECT_EQ(out[i], want[i]) << i;
    }
    // Positions 0 to 105 are 106 entries, six of them stale (0, 1, 63, 64, 65 and 104), so 150 -
    // 106 = 44 stay queued.
    EXPECT_EQ(Pool(q)->dataQueue.buffNum, kQueued - 106u) << "nothing taken past the 100th good entry";
    // Of the 44 left, 127 and 128 are stale, so 42 come back. They fit in the 50 places behind the
    // first hundred.
    ASSERT_EQ(OsShmAdvancedReadBulkQueue(q, 0, out.data() + 100, kQueued), want.size() - 100u)
        << "the stale entries 127 and 128 consumed on the way";
    for (size_t i = 100; i < want.size(); ++i) {
        EXPECT_EQ(out[i], want[i]) << i;
    }
    EXPECT_EQ(Pool(q)->dataQueue.buffNum, 0u);
    // One at a time, stale entries in front do not make the read come back empty.
    QueueBuffer *batch[] = {want[0], want[1], want[2]};
    ASSERT_EQ(OsShmAdvancedWriteBulkQueue(q, batch, 3), 0);
    // Changed only after the write, as before; a change made earlier would go into the ring too
    // and leave nothing to mismatch.
    want[0]->handle ^= 0x10000u;
    want[1]->handle ^= 0x10000u;
    QueueBuffer *one = nullptr;
    // Room for one buffer does not mean one ring entry: the read uses up two stale entries to
    // deliver the third, and the queue is empty afterwards.
    ASSERT_EQ(OsShmAdvancedReadBulkQueue(q, 0, &one, 1), 1u);
    EXPECT_EQ(one, want[2]);
    EXPECT_EQ(OsShmAdvancedReadBulkQueue(q, 0, &one, 1), 0u);
}

TEST_F(QueueMapTest, CopiesShareOneBufferUntilTheLastFree)
{
    const uint32_t q = Create(0, 2);
    QueueBuffer *buf = OsShmAdvancedMemAllocBuffer(q, 0);
    ASSERT_NE(buf, nullptr);
    // A copy is one more reference to the same memory and the same pointer. No data is duplicated,
    // so every holder sees what another one writes.
    EXPECT_EQ(OsShmMemCopyBuffer(buf), buf);
    EXPECT_EQ(OsShmMemCopyBuffer(buf), buf);
    EXPECT_EQ(buf->refCount, 3);
    EXPECT_EQ(OsShmAdvancedMemFreeBuffer(buf), 0);
    EXPECT_EQ(OsShmAdvancedMemFreeBuffer(buf), 0);
    // The one free buffer is the pool's other one; this buffer still has a holder after two of its
    // three frees.
    EXPECT_EQ(Pool(q)->freeQueue.buffNum, 1u);
    EXPECT_EQ(OsShmAdvancedMemFreeBuffer(buf), 0);
    EXPECT_EQ(Pool(q)->freeQueue.buffNum, 2u) << "back on the third free";
    EXPECT_EQ(OsShmAdvancedMemFreeBuffer(buf), 0);
    // The extra free also returns 0, so the result does not show a double free. What matters is
    // that the buffer is not put on the free list twice.
    EXPECT_EQ(Pool(q)->freeQueue.buffNum, 2u) << "a fourth free changes nothing";
    EXPECT_EQ(OsShmMemCopyBuffer(buf), nullptr) << "a free buffer has no holder to share with";

    QueueBuffer *full = OsShmAdvancedMemAllocBuffer(q, 0);
    // Starts just under the limit: the first copy reaches 255, and the next one is refused because
    // a wrap to 0 would make a held buffer look free.
    full->refCount = 254;
    EXPECT_EQ(OsShmMemCopyBuffer(full), full);
    EXPECT_EQ(OsShmMemCopyBuffer(full), nullptr);
    EXPECT_EQ(full->refCount, 255);

    queue_test::LogWatch log;
    EXPECT_EQ(OsShmAdvancedMemFreeBuffer(nullptr), -1);
    EXPECT_TRUE(log.Contains("free buffer nullptr!"));
    // A free finds the pool through this field, so a wrong id leaves the buffer where it is. This
    // comes last in the test because the buffer can no longer be given back.
    full->queueId = 0x7777;
    EXPECT_EQ(OsShmAdvancedMemFreeBuffer(full), -1);
    EXPECT_TRUE(log.Contains("free buffer fail, invliad poolId: 7777."));
    EXPECT_EQ(OsShmMemCopyBuffer(nullptr), nullptr);
    EXPECT_TRUE(log.Contains("buffer copy fail!"));
}

TEST_F(QueueMapTest, DetachWaitsForOutstandingBuffersAndKeepsTheirMapping)
{
    const uint32_t q = Create(0, 4);
    const uint32_t carrier = Create(0, 4);
    ASSERT_EQ(OsShmAdvancedActivateQueue(carrier, 1), 0);
    QueueBuffer *held = OsShmAdvancedMemAllocBuffer(q, 0);
    QueueBuffer *queued = OsShmAdvancedMemAllocBuffer(q, 0);
    ASSERT_TRUE(held && queued);
    // Queued in a different queue, so detaching q cannot get this buffer back by draining its own
    // ring.
    ASSERT_EQ(OsShmAdvancedWriteBulkQueue(carrier, &queued, 1), 0);
    OsShmPoolHandle info{};
    ASSERT_EQ(OSShmAdvancedGetQueinfoByID(q, &info), 0);

    queue_test::LogWatch log;
    ASSERT_EQ(OsShmAdvancedDestroyQueue(q, "owner"), 0);
    // Two of the four buffers are out and nobody returns them, so the wait runs to its end, 10 * 5
    // = 50 ms, and then the detach goes on and still succeeds.
    EXPECT_EQ(g_sleeps, std::vector<uint32_t>(10, 5)) << "ten waits of 5 ms";
    EXPECT_EQ(log.Count("] again. cnt ["), 10u);
    EXPECT_TRUE(log.Contains("again. cnt [10], desotry.cnt [4], freeQueue.buffNum [2]"));
    EXPECT_TRUE(log.Contains("wait end!. cnt[10], desotry.cnt[4], freeQueue.buffNum[2]"));
    EXPECT_EQ(g_stQueueMap->slots[q & 0x1FF].queueId, 0u) << "the slot is free";

    // The holder's buffer stays mapped: writing it is safe (the sanitizer would see
    // an unmapped page).
    memset(held->data, 0x77, held->len);
    EXPECT_TRUE(queue_test::ShmObjectExists(info.name));
    // A queued handle of the gone queue is dropped by the reader.
    QueueBuffer *out[2];
    // The slot in the queued handle is free now, so the handle leads to no buffer and the entry is
    // thrown away. That drops it from the ring without freeing the buffer.
    EXPECT_EQ(OsShmAdvancedReadBulkQueue(carrier, 0, out, 2), 0u);
    // The queue's id names nothing any more, yet the free still finds the kept pool. Three of its
    // four buffers are home now, and the one dropped by the reader keeps it mapped.
    EXPECT_EQ(OsShmAdvancedMemFreeBuffer(held), 0) << "back to the mapping kept for it";
    EXPECT_TRUE(queue_test::ShmObjectExists(info.name)) << "the dropped queued buffer never came back";
    // Stopped inside the test so that the release can be seen; TearDown then finds no map to stop.
    ASSERT_EQ(OsShmAdvancedQueueDeinit("test"), 0);
    EXPECT_FALSE(queue_test::ShmObjectExists(info.name)) << "released when the map stops";
}

namespace {

// Whether this process maps a region of that name.
bool MappedHere(const std::string &name)
{
    // Linux lists the mappings of the process here, and a region stays listed after its name is
    // unlinked. This can therefore show a mapping that a check for the object's name would miss.
    FILE *maps = fopen("/proc/self/maps", "r");
    // A list that cannot be opened reads as "not mapped". The test below asserts a mapping first,
    // so such a failure cannot pass as a successful unmap.
    if (maps == nullptr) {
        return false;
    }
    char line[4096];
    bool found = false;
    while (!found && fgets(line, sizeof line, maps) != nullptr) {
        found = strstr(line, name.c_str()) != nullptr;
    }
    fclose(maps);
    return found;
}

} // namespace

// A pool detached while buffers were out stays mapped for them; when the last one comes back
// (alone or in a batch) the region is unmapped and its object removed, not kept until the
// map stops.
TEST_F(QueueMapTest, DetachedPoolIsUnmappedWhenItsLastBufferComesBack)
{
    for (const bool bulk : {false, true}) {
        SCOPED_TRACE(bulk ? "bulk free" : "single free");
        const uint32_t q = Create(0, 4);
        QueueBuffer *held[2] = {OsShmAdvancedMemAllocBuffer(q, 0), OsShmAdvancedMemAllocBuffer(q, 0)};
        ASSERT_TRUE(held[0] && held[1]);
        OsShmPoolHandle info{};
        // Taken before the detach, since the id cannot be looked up afterwards and the name is
        // needed for the checks.
        ASSERT_EQ(OSShmAdvancedGetQueinfoByID(q, &info), 0);
        ASSERT_TRUE(MappedHere(info.name)) << info.name;

        ASSERT_EQ(OsShmAdvancedDestroyQueue(q, "owner"), 0);
        EXPECT_EQ(g_stQueueMap->slots[q & 0x1FF].queueId, 0u) << "the slot is free";
        EXPECT_TRUE(MappedHere(info.name)) << "kept for the buffers still out";
        if (bulk) {
            // The pool may go only after the last of the batch is back, and both still have to be
            // counted. The pointers in held must not be used after this.
            EXPECT_EQ(OsShmAdvancedMemFreeBulk(held, 2), 2u);
        } else {
            EXPECT_EQ(OsShmAdvancedMemFreeBuffer(held[0]), 0);
            EXPECT_TRUE(MappedHere(info.name)) << "one buffer is still out";
            // The last buffer takes the mapping with it, its own descriptor included, so neither
            // pointer may be read from here on.
            EXPECT_EQ(OsShmAdvancedMemFreeBuffer(held[1]), 0);
        }
        EXPECT_FALSE(MappedHere(info.name)) << "unmapped with its last buffer";
        EXPECT_FALSE(queue_test::ShmObjectExists(info.name));
    }
}

TEST_F(QueueMapTest, StoppingTheMapDrainsDetachesAndReleasesEverything)
{
    queue_test::LogWatch log;
    const uint32_t a = Create(0, 4, "one");
    ASSERT_EQ(OsShmAdvancedInitQueue(a, "two"), 0);
    // No module is attached, so no detach by name could remove this queue; the stop has to find it
    // through the map.
    const uint32_t b = Create(0, 4, nullptr);
    ASSERT_EQ(OsShmAdvancedActivateQueue(a, 1), 0);
    QueueBuffer *buf = OsShmAdvancedMemAllocBuffer(a, 0);
    ASSERT_EQ(OsShmAdvancedWriteBulkQueue(a, &buf, 1), 0);
    OsShmPoolHandle infoA{}, infoB{};
    ASSERT_EQ(OSShmAdvancedGetQueinfoByID(a, &infoA), 0);
    ASSERT_EQ(OSShmAdvancedGetQueinfoByID(b, &infoB), 0);
    // Copied because name_ points into the map and is no longer readable after the stop.
    const std::string mapName = name_;

    // Two modules are still attached to the first queue and one buffer is still in its ring. The
    // stop has to deal with both without any detach by the modules.
    ASSERT_EQ(OsShmAdvancedQueueDeinit("stopper"), 0);
    EXPECT_TRUE(log.Contains("uninit [stopper]."));
    EXPECT_TRUE(log.Contains("destroy queue[id=" ));
    EXPECT_EQ(g_stQueueMap, nullptr);
    EXPECT_FALSE(queue_test::ShmObjectExists(infoA.name));
    EXPECT_FALSE(queue_test::ShmObjectExists(infoB.name));
    EXPECT_FALSE(queue_test::ShmObjectExists(mapName.c_str()));
    EXPECT_EQ(OsShmAdvancedQueueDeinit(nullptr), -1) << "no map any more";
    OsShmQueueDesc desc{};
    uint32_t id = 0;
    EXPECT_EQ(OsShmAdvancedBuffCreateQueue(&desc, &id), -1);
    EXPECT_TRUE(log.Contains("create queue param invalid"));
    EXPECT_EQ(OsShmAdvancedCopyQueue(5, &id), -1);
    // A client joins a map that exists and does not make one, so the old name is of no use after
    // the object is gone.
    EXPECT_EQ(OsShmAdvancedQueueClientInit(mapName.c_str()), -1) << "the map went with its last mapping";
    EXPECT_TRUE(log.Contains("osInitMap OsSharememGetHandle error 1."));
    // The name alone is 32 characters, so it does not fit with its terminator, and the start fails
    // without leaving a map.
    EXPECT_EQ(OsShmAdvancedQueueServerInit("a_map_name_of_32_characters_____"), nullptr);
    EXPECT_TRUE(log.Contains("strcpy_s error"));
    EXPECT_EQ(OsShmAdvancedQueueServerInit(nullptr), nullptr);
    // A new server start makes a new map.
    name_ = OsShmAdvancedQueueServerInit(queue_test::Prefix().c_str());
    ASSERT_NE(name_, nullptr);
    // The same prefix leads to a different full name, so a client that kept the old name does not
    // land in the new map.
    EXPECT_NE(std::string(name_), mapName);
}

TEST_F(QueueMapTest, AllSlotsTakenRefusesTheNextQueueAndLeavesNoPool)
{
    for (uint32_t i = 0; i < OS_SHM_MAP_SLOTS; ++i) {
        // Any queueId other than 0 makes a slot taken. These have the form of real ids, with the
        // slot number in the low bits, but there is no pool behind them.
        g_stQueueMap->slots[i].queueId = 0xFFFFF000u | i; // taken by somebody else
    }
    queue_test::LogWatch log;
    OsShmQueueDesc desc{};
    desc.count = 1;
    uint32_t id = 0;
    EXPECT_EQ(OsShmAdvancedBuffCreateQueue(&desc, &id), -1);
    EXPECT_TRUE(log.Contains("OsShmAdvancedBuffCreateQueue osCreateQueueId error!"));
    // A failed create leaves the caller's id untouched.
    EXPECT_EQ(id, 0u);
    for (uint32_t i = 0; i < OS_SHM_MAP_SLOTS; ++i) {
        // The invented ids must go before TearDown, or stopping the map would come across queues
        // that have no pool.
        g_stQueueMap->slots[i].queueId = 0;
    }
    // Only the map itself is left.
    size_t objects = 0;
    // The refused call does not hand back the name of the pool it had made, so it is read from the
    // log: the text after "success:", eight characters long, up to the carriage return.
    for (const std::string &line : log.Lines()) {
        if (line.find("shmMemPool success:") != std::string::npos) {
            std::string pool = line.substr(line.find("success:") + 8);
            pool = pool.substr(0, pool.find('\r'));
            EXPECT_FALSE(queue_test::ShmObjectExists(pool.c_str())) << pool;
            ++objects;
        }
    }
    // Exactly one pool was made and then removed. Without this count the loop would also pass if
    // it had found no such line at all.
    EXPECT_EQ(objects, 1u);
}

TEST_F(QueueMapTest, ReportAndQueueInfoById)
{
    const uint32_t q = Create(0, 3);
    char text[512] = "";
    ASSERT_GT(OsShmAdvancedPrintBufferPool(q, text, sizeof(text)), 0);
    EXPECT_NE(std::string(text).find("Total = 3"), std::string::npos) << text;
    // Adding 0x1000 raises the sequence by one and keeps the slot, so the report too must compare
    // the whole id and not just the slot bits.
    EXPECT_EQ(OsShmAdvancedPrintBufferPool(q + 0x1000, text, sizeof(text)), -1);
    uint32_t copy = 0;
    EXPECT_EQ(OsShmAdvancedCopyQueue(q, &copy), 0);
    // Copying gives the same id back and makes no second queue.
    EXPECT_EQ(copy, q);
    EXPECT_EQ(OsShmAdvancedCopyQueue(q, nullptr), -1);
    OsShmPoolHandle info{};
    EXPECT_EQ(OSShmAdvancedGetQueinfoByID(q, nullptr), -1);
    ASSERT_EQ(OSShmAdvancedGetQueinfoByID(q, &info), 0);
    EXPECT_EQ(info.count, 3u);
    EXPECT_EQ(info.sizeClass, 0u);
    // The address is the one the map already uses, so asking for the information does not map the
    // pool again.
    EXPECT_EQ(info.addr, osGetMapQueue(q)->addr);
}

} // namespace
