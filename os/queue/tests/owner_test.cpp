// Pools belong to this user and are addressed by what this process checked: a block that
// another user put at a pool's name is never used, pools and maps open to others are not
// attached, and counts and indices forged inside a region never move an address out of
// the pool.

#include <csignal>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <grp.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "queue_test_support.h"
#include "vyra_test_files.h"
#include "vyra_test_wait.h"

namespace {

using queue_test::Peer;

constexpr uid_t kOtherUid = 65534; // "nobody" on Debian
constexpr gid_t kOtherGid = 65534;

// Runs work in a forked child (it shares the map and the pools) and tells whether it ended
// well within ten seconds; a child still busy then is killed.
bool CompletesInChild(const std::function<bool()> &work)
{
    pid_t child = fork();
    if (child == 0) {
        _exit(work() ? 0 : 1);
    }
    if (child < 0) {
        return false;
    }
    int status = 0;
    const bool ended = vyra::test::WaitFor([&] { return waitpid(child, &status, WNOHANG) == child; }, 10000);
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class OwnerTest : public queue_test::MapTest {
protected:
    static OsShmBuffPool *Region(uint32_t id) { return reinterpret_cast<OsShmBuffPool *>(osGetMapQueue(id)->addr); }

    // The buffer is one of the pool's descriptors and its data lies inside its block.
    static bool InsidePool(uint32_t id, const QueueBuffer *buf)
    {
        const OsShmPoolHandle *pool = osGetMapQueue(id);
        const uint8_t *begin = pool->addr;
        const uint8_t *end = begin + OS_SHM_POOL_BYTES(pool->count, OSMemByteChoose(pool->sizeClass));
        const uint8_t *desc = reinterpret_cast<const uint8_t *>(buf);
        const uint8_t *firstDesc = begin + OS_SHM_POOL_DESC_OFFSET;
        return desc >= firstDesc && desc < firstDesc + pool->count * sizeof(QueueBuffer) &&
               (desc - firstDesc) % sizeof(QueueBuffer) == 0 && buf->data >= begin && buf->data + buf->len <= end;
    }

    // Puts an entry on a ring as a writer in another process would.
    static void Push(BuffQueue *queue, uint32_t entry)
    {
        queue->entries[queue->writeIdx % OS_SHM_QUEUE_DEPTH] = entry;
        queue->writeIdx = (queue->writeIdx + 1) % OS_SHM_QUEUE_DEPTH;
        ++queue->buffNum;
    }
};

// Another user creates a complete block, open to everybody, at the very name the map's
// pools are made under (the map's name up to the marker) before we make a queue.
TEST_F(OwnerTest, QueueIsNeverMadeOnABlockSquattedAtItsName)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "acting as another user needs root";
    }
    const std::string bare = queue_test::Prefix();
    const uint64_t bytes = OS_SHM_POOL_BYTES(4, 1024);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kOtherGid) != 0 || setuid(kOtherUid) != 0) {
            _exit(10);
        }
        // A block as our own library makes it (so that a lookup by name would accept it),
        // then given the name and opened to all.
        OsShmReq req{};
        snprintf(req.name, sizeof(req.name), "%ssq", bare.c_str());
        req.size = static_cast<uint32_t>(bytes);
        OsShmInfo info{};
        if (OsSharememCreate(&req, &info) != 0) {
            _exit(11);
        }
        auto *pool = static_cast<OsShmBuffPool *>(info.addr);
        pool->count = 4;
        pool->size = 1024;
        pool->freeQueue.active = 1;
        Push(&pool->freeQueue, 60000); // a buffer far beyond the block
        const std::string from = std::string("/dev/shm/") + info.name;
        if (chmod(from.c_str(), 0666) != 0 || rename(from.c_str(), ("/dev/shm/" + bare).c_str()) != 0) {
            _exit(12);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the squatter could not set up";
    struct stat st;
    ASSERT_EQ(stat(("/dev/shm/" + bare).c_str(), &st), 0);
    ASSERT_EQ(st.st_uid, kOtherUid);
    const std::string before = vyra::test::ReadFile("/dev/shm/" + bare);

    queue_test::LogWatch log;
    const uint32_t q = Create(0, 4);
    ASSERT_NE(osGetMapQueue(q), nullptr);
    const std::string poolName = osGetMapQueue(q)->name;
    EXPECT_NE(poolName, bare) << "the queue's pool is a block of our own";
    EXPECT_EQ(poolName.rfind(bare + OS_SHM_MARKER, 0), 0u) << poolName;
    EXPECT_FALSE(log.Contains("OsShmBuffQueueInit client")) << "nothing was attached by the bare name";
    QueueBuffer *bufs[4];
    for (QueueBuffer *&b : bufs) {
        b = OsShmAdvancedMemAllocBuffer(q, 0);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(InsidePool(q, b));
    }
    EXPECT_EQ(OsShmAdvancedMemAllocBuffer(q, 0), nullptr) << "four buffers, as made";
    ASSERT_EQ(OsShmAdvancedWriteBulkQueue(q, bufs, 4), 0);
    QueueBuffer *in[4];
    ASSERT_EQ(OsShmAdvancedReadBulkQueue(q, 0, in, 4), 4u);
    for (QueueBuffer *b : in) {
        EXPECT_EQ(OsShmAdvancedMemFreeBuffer(b), 0);
    }
    EXPECT_TRUE(vyra::test::ReadFile("/dev/shm/" + bare) == before) << "not a byte of the squatter's block changed";
    shm_unlink(("/" + bare).c_str());
}

// A process attaching to a queue or to the map by name refuses regions that others could
// have written: a pool or a map open to group or others.
TEST_F(OwnerTest, PeerRefusesPoolsAndMapsOpenToOthers)
{
    const uint32_t q = Create(0, 2);
    const std::string pool = std::string("/dev/shm/") + osGetMapQueue(q)->name;
    const std::string map = std::string("/dev/shm/") + name_;
    struct Case {
        const char *what;
        const std::string *path;
        mode_t mode;
        const char *expected;
    } const cases[] = {
        {"pool open to all", &pool, 0666, "attach -1"},
        {"pool readable by the group", &pool, 0640, "attach -1"},
        {"pool of this user only", &pool, 0600, "attach 0"},
        {"map writable by others", &map, 0602, "no map"},
        {"map of this user only", &map, 0600, "attach 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(chmod(c.path->c_str(), c.mode), 0);
        Peer peer({"attach", name_, std::to_string(q)});
        EXPECT_EQ(peer.ReadLine(), c.expected);
        peer.Wait();
        ASSERT_EQ(chmod(c.path->c_str(), 0600), 0);
    }
    EXPECT_EQ(g_stQueueMap->slots[q & 0x1FF].refCount, 1u) << "only this process is attached";
}

// The queue was made by another process of the map; its pool was then opened to others.
TEST_F(OwnerTest, PoolOpenToOthersIsNotAttachedHereAndTheRefusalIsLogged)
{
    Peer peer({"create", name_, "2"});
    const uint32_t id = peer.ReadQueueId();
    ASSERT_NE(id, 0u);
    const std::string pool = g_stQueueMap->slots[id & 0x1FF].name;
    ASSERT_EQ(chmod(("/dev/shm/" + pool).c_str(), 0606), 0);
    queue_test::LogWatch log;
    EXPECT_EQ(OsShmAdvancedInitQueue(id, "owner"), -1);
    EXPECT_TRUE(log.Contains("pool " + pool + " refused: not this user's own"));
    EXPECT_EQ(osGetMapQueue(id), nullptr) << "nothing of it is used here";
    EXPECT_EQ(g_stQueueMap->slots[id & 0x1FF].refCount, 1u) << "only the peer is attached";
    ASSERT_EQ(chmod(("/dev/shm/" + pool).c_str(), 0600), 0);
    EXPECT_EQ(OsShmAdvancedInitQueue(id, "owner"), 0) << "once it is the owner's only again";
    EXPECT_EQ(OsShmAdvancedDestroyQueue(id, "owner"), 0);
    peer.Send("detach");
    EXPECT_EQ(peer.ReadLine(), "detached 0");
    EXPECT_EQ(peer.Wait(), 0);
}

TEST_F(OwnerTest, IndicesForgedIntoTheFreeQueueAreRefused)
{
    const uint32_t q = Create(0, 4);
    OsShmBuffPool *region = Region(q);
    QueueBuffer *held[4];
    for (QueueBuffer *&b : held) {
        b = OsShmAdvancedMemAllocBuffer(q, 0);
        ASSERT_NE(b, nullptr);
    }
    // Whoever can write the region raises its count and size first, as in an attack.
    region->count = 65535;
    region->size = 0x7FFFFFFF;
    struct Case {
        const char *what;
        uint32_t entry;
    } const cases[] = {
        {"index 0", 0},
        {"one past the pool", 5},
        {"far beyond the mapping", 60000},
        {"beyond any handle", 0xFFFFFFFFu},
        {"a buffer that is held", 2},
    };
    queue_test::LogWatch log;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t failures = region->allocFail;
        Push(&region->freeQueue, c.entry);
        EXPECT_EQ(OsShmAdvancedMemAllocBuffer(q, 0), nullptr);
        EXPECT_EQ(region->allocFail, failures + 1) << "counted as a failed allocation";
        EXPECT_TRUE(log.Contains("OsShmMemAllocBuffer index " + std::to_string(c.entry) + " refused"));
        EXPECT_EQ(region->freeQueue.buffNum, 0u) << "the forged entry was consumed";
    }
    // Ring positions out of range are taken modulo the ring.
    region->freeQueue.readIdx = 0xFFFFFFF0u;
    region->freeQueue.writeIdx = 0xFFFFFFF0u;
    for (QueueBuffer *b : held) {
        ASSERT_EQ(OsShmAdvancedMemFreeBuffer(b), 0);
    }
    EXPECT_EQ(region->freeQueue.buffNum, 4u);
    for (int i = 0; i < 4; ++i) {
        QueueBuffer *b = OsShmAdvancedMemAllocBuffer(q, 0);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(InsidePool(q, b));
        EXPECT_EQ(OsShmAdvancedMemFreeBuffer(b), 0);
    }
    char text[1024] = "";
    ASSERT_GT(OsShmAdvancedPrintBufferPool(q, text, sizeof(text)), 0);
    EXPECT_NE(std::string(text).find("Total = 4 "), std::string::npos) << text;
}

// A ring never holds more than its 65536 entries, whatever count is written beside it: a
// reader or a switch-off looks at one ring's worth at most, not at four billion.
TEST_F(OwnerTest, ForgedCountOfQueuedEntriesCostsOneRingAtMost)
{
    const uint32_t q = Create(0, 4);
    OsShmBuffPool *region = Region(q);
    OsShmPoolHandle pool{};
    ASSERT_EQ(OSShmAdvancedGetQueinfoByID(q, &pool), 0);
    QueueBuffer *real = nullptr;
    struct Case {
        const char *what;
        std::function<bool()> work;
        bool emptied; // reads until nothing is left (the pool's own switch-off stops at a bad entry)
    } const cases[] = {
        {"a bulk read",
         [&] {
             QueueBuffer *in[8];
             return OsShmAdvancedReadBulkQueue(q, 0, in, 8) == 1 && in[0] == real &&
                    OsShmAdvancedMemFreeBuffer(real) == 0;
         },
         true},
        {"a switch-off that drains the queue", [&] { return OsShmAdvancedActivateQueue(q, 0) == 0; }, true},
        {"the pool's own switch-off", [&] { return OsShmActivateQueue(pool.addr, 0) == 0; }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(OsShmAdvancedActivateQueue(q, 1), 0);
        real = OsShmAdvancedMemAllocBuffer(q, 0);
        ASSERT_NE(real, nullptr);
        ASSERT_EQ(OsShmAdvancedWriteBulkQueue(q, &real, 1), 0);
        region->dataQueue.buffNum = 0xFFFFFFFFu;
        // The child works on the very regions of this process: they are shared.
        EXPECT_TRUE(CompletesInChild(c.work));
        if (c.emptied) {
            EXPECT_EQ(region->dataQueue.buffNum, 0u);
        }
        EXPECT_LE(region->dataQueue.buffNum, OS_SHM_QUEUE_DEPTH);
        EXPECT_EQ(region->freeQueue.buffNum, 4u) << "the real buffer came home";
        region->dataQueue.buffNum = 0;
    }
}

TEST_F(OwnerTest, HandlesForgedIntoTheDataQueueAreDropped)
{
    const uint32_t q = Create(0, 4);
    const uint32_t other = Create(0, 2);
    OsShmBuffPool *region = Region(q);
    const uint32_t slot = q & 0x1FF;
    QueueBuffer *real = OsShmAdvancedMemAllocBuffer(q, 0);
    ASSERT_NE(real, nullptr);
    region->count = 65535;
    // Whoever can write the region can also dress the bytes behind the last descriptor up
    // as a fifth one that carries its own handle.
    const uint32_t fifth = (slot << 16) | 5;
    uint8_t *behind = reinterpret_cast<uint8_t *>(region) + OS_SHM_POOL_DESC_OFFSET + 4 * sizeof(QueueBuffer);
    memcpy(behind + offsetof(QueueBuffer, handle), &fifth, sizeof(fifth));
    const uint32_t forged[] = {
        (slot << 16) | 60000,         // far beyond the mapping
        (slot << 16) | 5,             // one past the pool
        (slot << 16) | 0,             // no index
        (511u << 16) | 1,             // a slot with no queue
        ((other & 0x1FF) << 16) | 1,  // a buffer of another queue that nobody allocated
        0x02000000u | 1,              // beyond any handle
    };
    for (uint32_t entry : forged) {
        Push(&region->dataQueue, entry);
    }
    ASSERT_EQ(OsShmAdvancedWriteBulkQueue(q, &real, 1), 0);
    QueueBuffer *in[8] = {};
    ASSERT_EQ(OsShmAdvancedReadBulkQueue(q, 0, in, 8), 1u) << "only the real buffer comes out";
    EXPECT_EQ(in[0], real);
    EXPECT_TRUE(InsidePool(q, in[0]));
    EXPECT_EQ(region->dataQueue.buffNum, 0u) << "forged entries are consumed and dropped";
    EXPECT_EQ(OsShmAdvancedBufferPtr((slot << 16) | 60000, nullptr), nullptr);
    EXPECT_EQ(OsShmAdvancedMemFreeBuffer(in[0]), 0);
}

} // namespace
