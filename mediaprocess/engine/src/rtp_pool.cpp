/*
 * Supplies the engine with packet buffers from a primary shared-memory pool and, once that fails
 * to deliver, from a backup pool made on demand, and wraps the queue calls so that reads and
 * writes are counted. A server must be attached before a backup pool can come into being, because
 * its stored name is what permits the creation. Creation and destruction run under one mutex,
 * while allocation reads the pool ids as atomics and takes the mutex only when no backup exists
 * yet. The counters are relaxed atomics kept apart from the pools: they feed the logs, the reports
 * and the stall check, and decide nothing about a buffer.
 */
#include "rtp_pool.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "rtp_util.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_mediaprocess_toolkit.h"

// Plain copy of the primary pool's id, written under the pool lock together with the atomic; the
// functions here read the atomic instead.
uint32_t g_RtpPoolId = 0;

namespace {

constexpr uint32_t kServerNameLen = 96;
constexpr uint32_t kPrimaryLogEvery = 1000;
constexpr uint32_t kBackupLogEvery = 100;

// Statistics words written from the send, receive and request threads.
using Counter = std::atomic<uint32_t>;

// One slot per masked queue id. The Ok counters count buffers, and lastWrite and lastRead hold
// what the previous stall check saw.
struct QueueCounters {
    Counter writeOk;
    Counter writeErr;
    Counter readOk;
    Counter readErr;
    Counter lastWrite;
    Counter lastRead;
    Counter lastActive;
};

// The two ids are written under the lock but read without it, which is why they are atomic. The
// plain fields (users, size, backup count, server name, released) may be touched only with the
// lock held.
struct Pools {
    // Pool creation, release and the backup's creation on the allocation path.
    std::mutex lock;
    std::atomic<uint32_t> primaryId{0};
    uint32_t primaryUsers = 0;
    uint32_t primarySize = 0;
    std::atomic<uint32_t> backupId{0};
    uint32_t backupCount = 0;
    // Set by the release of the primary pool, cleared by the next create: what still allocates
    // after the release gets nothing instead of a backup pool nobody would release.
    bool released = false;
    char serverName[kServerNameLen] = {0};
    Counter primaryOk{0};
    Counter primaryErr{0};
    Counter backupOk{0};
    Counter backupErr{0};
    Counter totalFree{0};
    Counter totalRead{0};
    Counter totalWrite{0};
    QueueCounters queues[RTP_QUEUE_COUNTERS];
};

Pools g_pools;

QueueCounters &CountersOf(uint32_t queueId)
{
    // The mask works as a modulo only while RTP_QUEUE_COUNTERS is a power of two. Ids with equal
    // low bits share a slot and are counted together: with 256 slots, ids 0x105 and 0x005 would
    // both use slot 5.
    return g_pools.queues[queueId & (RTP_QUEUE_COUNTERS - 1u)];
}

void Add(Counter &c, uint32_t n = 1)
{
    // Relaxed order is enough because no other data is published through a counter; only the sum
    // has to be exact.
    c.fetch_add(n, std::memory_order_relaxed);
}

uint32_t Get(const Counter &c)
{
    return c.load(std::memory_order_relaxed);
}

void LogCounters()
{
    MediaProLog(MEDIAPRO_LOG_ERROR, "MP", __FILE__, __LINE__,
                "outQue read[%u],write[%u]. 1st_ok[%u],1st_err[%u],2nd_ok[%u],2nd_err[%u],total free[%u]",
                Get(g_pools.totalRead), Get(g_pools.totalWrite), Get(g_pools.primaryOk), Get(g_pools.primaryErr),
                Get(g_pools.backupOk), Get(g_pools.backupErr), Get(g_pools.totalFree));
}

// Creates a pool in the attached map and registers the engine on it; 0 when that fails.
uint32_t CreatePool(uint32_t count)
{
    // Both pools are created through here with the same name and size class, so only the id tells
    // them apart. Zeroing first leaves every field not set below at 0.
    OsShmQueueDesc desc;
    std::memset(&desc, 0, sizeof(desc));
    std::memcpy(desc.name, RTP_POOL_NAME, sizeof(RTP_POOL_NAME));
    desc.sizeClass = RTP_POOL_SIZE_CLASS;
    desc.count = count;
    uint32_t id = 0;
    if (OsShmAdvancedBuffCreateQueue(&desc, &id) != 0) {
        return 0;
    }
    (void)OsShmAdvancedInitQueue(id, RTP_POOL_MODULE);
    return id;
}

void DestroyPool(std::atomic<uint32_t> &id)
{
    // The exchange makes the id read 0 before the queue is destroyed, so an allocation that starts
    // afterwards no longer picks this pool. A second call finds 0 and does nothing.
    const uint32_t old = id.exchange(0);
    if (old != 0) {
        (void)OsShmAdvancedDestroyQueue(old, RTP_POOL_MODULE);
    }
}

void DestroyBackupLocked()
{
    DestroyPool(g_pools.backupId);
    g_pools.backupCount = 0;
}

void DestroyPrimaryLocked()
{
    DestroyPool(g_pools.primaryId);
    g_RtpPoolId = 0;
    g_pools.primaryUsers = 0;
}

// The backup pool, created once on the first failed allocation of the primary pool.
uint32_t Backup()
{
    // Checked once without the lock for the usual case and again under it, since two threads whose
    // allocations fail together would otherwise each create a pool. The later one finds the id
    // stored by the first.
    uint32_t id = g_pools.backupId.load();
    if (id != 0) {
        return id;
    }
    std::lock_guard<std::mutex> guard(g_pools.lock);
    id = g_pools.backupId.load();
    // Without an attached server, or after the release, the id returned here is 0 and the caller's
    // allocation fails.
    if (id != 0 || g_pools.serverName[0] == '\0' || g_pools.released) {
        return id;
    }
    // primarySize outlives the destroyed primary pool, so the default applies only when no primary
    // pool has ever been created.
    const uint32_t size = g_pools.primarySize != 0 ? g_pools.primarySize : RTP_POOL_BACKUP_DEFAULT;
    // When this fails the id stays 0, so the next failed primary allocation tries again.
    id = CreatePool(size);
    if (id != 0) {
        g_pools.backupCount = 1;
        g_pools.backupId.store(id);
        LogCounters();
        MediaProLog(MEDIAPRO_LOG_ERROR, "MP", __FILE__, __LINE__, "Use backup pool g_RtpPoolBackup=%#x size=%u", id,
                    size);
    }
    return id;
}

// Seeks by minus the current offset, for example by -12 at offset 12, so that data starts at the
// front of the buffer again.
void GiveBackHeadroom(QueueBuffer *buf)
{
    (void)OSBufferSeek(buf, -static_cast<int32_t>(buf->offset));
}

} // namespace

int RtpPoolAttachServer(const char *serverName)
{
    if (serverName == nullptr) {
        MediaProLog(MEDIAPRO_LOG_ERROR, "MP", __FILE__, __LINE__, "serverName is null");
        return 1;
    }
    const int ret = OsShmAdvancedQueueClientInit(serverName);
    MediaProLog(MEDIAPRO_LOG_INFO, "MP", __FILE__, __LINE__, "OsShmAdvancedQueueClientInit serverName %s, ret %d",
                serverName, ret);
    // The name is stored only after a successful init, so a failed attach leaves the previous name
    // and the released flag as they were.
    if (ret != 0) {
        return ret;
    }
    std::lock_guard<std::mutex> guard(g_pools.lock);
    std::memset(g_pools.serverName, 0, sizeof(g_pools.serverName));
    // One byte less than the array is copied into zeroed memory, so the name stays terminated;
    // anything beyond 95 characters is cut.
    std::strncpy(g_pools.serverName, serverName, sizeof(g_pools.serverName) - 1u);
    g_pools.released = false;
    MediaProLog(MEDIAPRO_LOG_INFO, "MP", __FILE__, __LINE__, "g_serverName %s", g_pools.serverName);
    return 0;
}

void RtpPoolDetachServer()
{
    std::lock_guard<std::mutex> guard(g_pools.lock);
    // The pools go before the deinit because they live in the map that it gives up. The name is
    // cleared last, as the deinit and the log line still need it; from then on Backup creates
    // nothing.
    DestroyPrimaryLocked();
    DestroyBackupLocked();
    if (g_pools.serverName[0] != '\0') {
        (void)OsShmAdvancedQueueDeinit(g_pools.serverName);
        MediaProLog(MEDIAPRO_LOG_INFO, "MP", __FILE__, __LINE__, "OsShmAdvancedQueueDeinit succeed, serverName %s",
                    g_pools.serverName);
    }
    std::memset(g_pools.serverName, 0, sizeof(g_pools.serverName));
}

void RtpPoolCreate(uint32_t count)
{
    std::lock_guard<std::mutex> guard(g_pools.lock);
    // Cleared even when the creation below fails: allocations may then still be served by a backup
    // pool.
    g_pools.released = false;
    // An existing pool keeps its size; the count passed in is ignored.
    if (g_pools.primaryId.load() != 0) {
        return; // the pool is shared: the request only gets its id
    }
    const uint32_t id = CreatePool(count);
    MediaProLog(MEDIAPRO_LOG_INFO, "MP", __FILE__, __LINE__, "OsShmAdvancedBuffCreateQueue count=%u", count);
    if (id == 0) {
        return;
    }
    g_pools.primaryId.store(id);
    g_RtpPoolId = id;
    g_pools.primarySize = count;
    g_pools.primaryUsers = 1;
}

uint32_t RtpPoolGetId()
{
    return g_pools.primaryId.load();
}

uint32_t RtpPoolGetBackupId()
{
    return g_pools.backupId.load();
}

void RtpPoolRelease()
{
    std::lock_guard<std::mutex> guard(g_pools.lock);
    if (g_pools.primaryUsers > 0) {
        g_pools.primaryUsers -= 1;
    }
    // A release that finds no pool also gets here and sets the flag. It is set before the lock is
    // dropped, so a thread waiting in Backup sees it and does not create a pool behind the
    // release. A create or an attach clears it.
    if (g_pools.primaryUsers == 0) {
        DestroyPrimaryLocked();
        g_pools.released = true;
    }
    // The backup pool goes with the first release of the primary pool.
    DestroyBackupLocked();
}

QueueBuffer *RtpApiAllocBuffer()
{
    // No primary pool (released, or never made) is no queue to look up: the look-up would log a
    // line for every packet still arriving.
    const uint32_t primary = g_pools.primaryId.load(std::memory_order_relaxed);
    QueueBuffer *buf = primary != 0 ? OsShmAdvancedMemAllocBuffer(primary, 0) : nullptr;
    if (buf != nullptr) {
        Add(g_pools.primaryOk);
        return buf;
    }
    // fetch_add returns the old value, so adding 1 gives this failure's own number. The remainder
    // test logs failures 1, 1001, 2001 and so on; the backup's counter below does the same for 1,
    // 101, 201.
    const uint32_t failures = g_pools.primaryErr.fetch_add(1, std::memory_order_relaxed) + 1u;
    if (failures % kPrimaryLogEvery == 1u) {
        LogCounters();
    }
    const uint32_t backup = Backup();
    if (backup == 0) {
        return nullptr;
    }
    buf = OsShmAdvancedMemAllocBuffer(backup, 0);
    if (buf != nullptr) {
        Add(g_pools.backupOk);
        return buf;
    }
    const uint32_t backupFailures = g_pools.backupErr.fetch_add(1, std::memory_order_relaxed) + 1u;
    if (backupFailures % kBackupLogEvery == 1u) {
        LogCounters();
    }
    return nullptr;
}

int RtpApiFreeBuffer(QueueBuffer *buf)
{
    // Null is accepted and counts as success, so callers can free without a check.
    if (buf == nullptr) {
        return 0;
    }
    // Another holder (the video switch, a receive cache) may drop its reference at the same time,
    // under the pool's lock: the count is read whole and only feeds the statistic; whether the
    // buffer goes back to the free queue is decided by the pool under its lock.
    if (__atomic_load_n(&buf->refCount, __ATOMIC_RELAXED) == 1) {
        Add(g_pools.totalFree);
    }
    (void)OsShmAdvancedMemFreeBuffer(buf);
    return 0;
}

QueueBuffer *RtpApiAddRef(QueueBuffer *buf)
{
    return OsShmMemCopyBuffer(buf);
}

uint32_t RtpApiDeepCopyBuffer(QueueBuffer *src, QueueBuffer *dst)
{
    if (src == nullptr || dst == nullptr) {
        return 1;
    }
    // The source is read where it stands, headroom included, and never moved: it may be a packet
    // the receive cache still holds and other threads read.
    const uint32_t headroom = src->offset;
    const uint8_t *from = src->data - headroom;
    const uint32_t total = src->len + headroom;
    // With its headroom given back, the destination's len stands for the room it has, and the size
    // check below relies on that. A destination whose len was already shortened accepts only that
    // much.
    GiveBackHeadroom(dst);
    std::memset(dst->data, 0, dst->len);
    // The destination has been zeroed by now, so a refused copy leaves it without its former
    // content.
    if (total > dst->len) {
        return 1;
    }
    std::memcpy(dst->data, from, total);
    // The length covers headroom and payload until the seek below splits them again. A source with
    // offset 12 and len 160 copies 172 bytes from data - 12, and the seek by 12 then puts the
    // start of data back at the payload.
    dst->len = total;
    // Only the "already protected" mark travels with the data.
    dst->protectedMark = src->protectedMark;
    if (headroom != 0) {
        (void)OSBufferSeek(dst, static_cast<int32_t>(headroom < dst->len ? headroom : dst->len));
    }
    return 0;
}

int32_t RtpApiMoveHeadroom(QueueBuffer *buf, int32_t n)
{
    if (buf == nullptr) {
        return 0;
    }
    return OSBufferSeek(buf, n);
}

QueueBuffer *RtpApiResetHeadroom(QueueBuffer *buf)
{
    if (buf != nullptr) {
        GiveBackHeadroom(buf);
    }
    return buf;
}

QueueBuffer *RtpApiNextBuffer(QueueBuffer *buf)
{
    return OsShmMemGetNextBuffer(buf);
}

QueueBuffer *RtpApiPrevBuffer(QueueBuffer *buf)
{
    return OsShmMemGetPrevBuffer(buf);
}

QueueBuffer *RtpApiBufferOfHandle(uint32_t handle)
{
    return OsShmAdvancedBufferPtr(handle, nullptr);
}

uint8_t *RtpApiPayload(QueueBuffer *buf)
{
    if (buf == nullptr) {
        return nullptr;
    }
    // The pool is looked up on each call because the data address is worked out from the pool's
    // mapping, found through the handle. A handle whose pool is not found gives null.
    OsShmPoolHandle *pool = OsShmAdvancedGetQueByID(buf->handle);
    if (pool == nullptr) {
        return nullptr;
    }
    return OSGetBufferDataMapAddr(pool->addr, buf);
}

int RtpQueueWriteOne(uint32_t queueId, QueueBuffer *buf)
{
    QueueBuffer *one[1] = {buf};
    const int ret = OsShmAdvancedWriteBulkQueue(queueId, one, 1);
    QueueCounters &q = CountersOf(queueId);
    if (ret == 0) {
        Add(q.writeOk);
        Add(g_pools.totalWrite);
    } else {
        Add(q.writeErr);
    }
    return ret;
}

QueueBuffer *RtpQueueReadOne(uint32_t queueId, uint8_t wait)
{
    QueueBuffer *one[1] = {nullptr};
    const uint32_t n = OsShmAdvancedReadBulkQueue(queueId, wait, one, 1);
    QueueCounters &q = CountersOf(queueId);
    // Anything but one buffer counts as a read error, so polling an empty queue raises readErr
    // too.
    if (n == 1) {
        Add(q.readOk);
        Add(g_pools.totalRead);
        return one[0];
    }
    Add(q.readErr);
    return nullptr;
}

uint32_t RtpQueueReadBulk(uint32_t queueId, uint8_t wait, QueueBuffer **out, uint32_t max)
{
    const uint32_t n = OsShmAdvancedReadBulkQueue(queueId, wait, out, max);
    QueueCounters &q = CountersOf(queueId);
    // Successes are counted per buffer but failures per call: calls returning 5, 0 and 3 buffers
    // add 8 to readOk and 1 to readErr.
    if (n != 0) {
        Add(q.readOk, n);
        Add(g_pools.totalRead, n);
    } else {
        Add(q.readErr);
    }
    return n;
}

int RtpQueueWriteBulk(uint32_t queueId, QueueBuffer **bufs, uint32_t n)
{
    const int ret = OsShmAdvancedWriteBulkQueue(queueId, bufs, n);
    QueueCounters &q = CountersOf(queueId);
    // A bulk write is counted as all or nothing: a nonzero result books all n buffers as errors.
    if (ret == 0) {
        Add(q.writeOk, n);
        Add(g_pools.totalWrite, n);
    } else {
        Add(q.writeErr, n);
    }
    return ret;
}

// For deliveries made without the write functions here; it changes the queue's own counters and
// leaves totalWrite alone.
void RtpQueueCountDelivery(uint32_t queueId, bool ok)
{
    QueueCounters &q = CountersOf(queueId);
    Add(ok ? q.writeOk : q.writeErr);
}

int RtpQueueFill(uint32_t queueId, RtpQueueFillInfo *out)
{
    OsShmPoolHandle info;
    // The lookup only proves that the queue exists; the info it fills is not used. On -1 the
    // output is left untouched.
    if (out == nullptr || OSShmAdvancedGetQueinfoByID(queueId, &info) != 0) {
        return -1;
    }
    const QueueCounters &q = CountersOf(queueId);
    out->written = Get(q.writeOk);
    out->read = Get(q.readOk);
    // Derived from the counters and not from the queue itself. Unsigned subtraction stays right
    // when written has wrapped: 5 written and 0xFFFFFFFE read give 7.
    out->difference = out->written - out->read;
    return 0;
}

uint32_t RtpQueueStallMarks(uint32_t queueId, char *text, uint32_t size, uint32_t mode)
{
    QueueCounters &q = CountersOf(queueId);
    const uint32_t written = Get(q.writeOk);
    const uint32_t read = Get(q.readOk);
    uint32_t n = 0;
    // Mode 2 checks writes, 1 reads and 3 both. A counter equal to its value at the previous call
    // has stood still: 500 written at two calls in a row appends " wq 500". A queue that was never
    // written also matches, as both values are 0.
    if ((mode == 2 || mode == 3) && written == Get(q.lastWrite)) {
        n += RtpUtilAppendText(text, size, " wq %u", written);
    }
    if ((mode == 1 || mode == 3) && read == Get(q.lastRead)) {
        n += RtpUtilAppendText(text, size, " rq %u", read);
    }
    // Both marks move on in every mode, so each call sets the baseline for the next. Two
    // independent callers on one queue would shorten each other's interval.
    q.lastWrite.store(written, std::memory_order_relaxed);
    q.lastRead.store(read, std::memory_order_relaxed);
    return n;
}

uint32_t RtpPoolReport(char *text, uint32_t size)
{
    if (text == nullptr || size == 0) {
        return 0;
    }
    uint32_t n = RtpUtilAppendText(text, size, "First poolId: %#x  malloc_ok:%u malloc_err:%u total_free:%u\r\n",
                                   g_pools.primaryId.load(), Get(g_pools.primaryOk), Get(g_pools.primaryErr),
                                   Get(g_pools.totalFree));
    // The report is appended, so text must already hold a terminated string on entry. Its length
    // is measured again before each pool print, which writes at a raw position and needs the space
    // that is left.
    size_t used = std::strlen(text);
    if (g_pools.primaryId.load() != 0 && used + 1u < size) {
        const int r = OsShmAdvancedPrintBufferPool(g_pools.primaryId.load(), text + used,
                                                   static_cast<uint32_t>(size - used));
        // A negative result from the print adds nothing to the returned length.
        n += r > 0 ? static_cast<uint32_t>(r) : 0u;
    }
    const uint32_t backup = g_pools.backupId.load();
    if (backup != 0) {
        n += RtpUtilAppendText(text, size, "Second poolId: %#x  malloc_ok:%u malloc_err:%u total_free:%u\r\n", backup,
                               Get(g_pools.backupOk), Get(g_pools.backupErr), Get(g_pools.totalFree));
        used = std::strlen(text);
        if (used + 1u < size) {
            const int r = OsShmAdvancedPrintBufferPool(backup, text + used, static_cast<uint32_t>(size - used));
            n += r > 0 ? static_cast<uint32_t>(r) : 0u;
        }
    }
    return n;
}

uint32_t RtpQueueReport(uint32_t queueId, char *text, uint32_t size)
{
    const QueueCounters &q = CountersOf(queueId);
    return RtpUtilAppendText(text, size,
                             "queue %x, writeSuccess %u, writeErr %u, readSucces %u,readError %u.\r\n total "
                             "read[%u],write[%u],malloc[%u],free[%u]",
                             queueId, Get(q.writeOk), Get(q.writeErr), Get(q.readOk), Get(q.readErr),
                             Get(g_pools.totalRead), Get(g_pools.totalWrite), 0u, Get(g_pools.totalFree));
}

RtpPoolCounters RtpPoolGetCounters()
{
    // Each counter is loaded on its own, so while other threads work the values need not belong to
    // one instant.
    RtpPoolCounters c;
    c.primaryOk = Get(g_pools.primaryOk);
    c.primaryErr = Get(g_pools.primaryErr);
    c.backupOk = Get(g_pools.backupOk);
    c.backupErr = Get(g_pools.backupErr);
    c.totalFree = Get(g_pools.totalFree);
    c.totalRead = Get(g_pools.totalRead);
    c.totalWrite = Get(g_pools.totalWrite);
    return c;
}

void RtpPoolResetCountersForTest()
{
    for (Counter *c : {&g_pools.primaryOk, &g_pools.primaryErr, &g_pools.backupOk, &g_pools.backupErr,
                       &g_pools.totalFree, &g_pools.totalRead, &g_pools.totalWrite}) {
        c->store(0);
    }
    // The stall marks are cleared with the counts, since an old lastWrite would no longer match
    // the restarted writeOk. Pool ids and users are not touched.
    for (QueueCounters &q : g_pools.queues) {
        for (Counter *c : {&q.writeOk, &q.writeErr, &q.readOk, &q.readErr, &q.lastWrite, &q.lastRead, &q.lastActive}) {
            c->store(0);
        }
    }
}
