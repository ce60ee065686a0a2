// Buffer pools in named shared memory: the region, its free and data queues, and the
// buffer operations.
//
// Every process that maps a pool can write all of it, so nothing used to compute an
// address is read back from the region: the count and the buffer size are those this
// process created or checked the mapping with, buffer addresses come from an index checked
// against that count, ring positions are taken modulo the ring, and descriptors are never
// trusted for where a buffer lies.

#include "queue_internal.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <mutex>
#include <pthread.h>

#include "boundsafe.h"

using vyra_queue::PoolOf;
using vyra_queue::PoolView;
using vyra_queue::Queued;
using vyra_queue::RingPos;
using vyra_queue::SetQueued;

namespace {

using vyra_queue::BlockOf;
using vyra_queue::DescBase;
using vyra_queue::ValidIndex;

void LoneChain(QueueBuffer *buf)
{
    // The chain fields share a cache line with the handle that every reader of the buffer
    // looks at; a buffer that is alone already (nearly every one) keeps the line unwritten,
    // so the line is not taken away from the reader's cache each time the buffer goes round.
    void *self = &buf->chainNext;
    if (buf->chainNext != self || buf->chainPrev != self || buf->chainHead != self || buf->chainCount != 0) {
        buf->chainNext = self;
        buf->chainPrev = self;
        buf->chainHead = self;
        buf->chainCount = 0;
    }
}

// The buffer is this pool's own descriptor.
bool OwnedBy(const PoolView &pool, const QueueBuffer *buf)
{
    return buf != nullptr && vyra_queue::BufferAt(pool, buf->index) == buf;
}

// ---- Allocation times ------------------------------------------------------------------

// Monotonic milliseconds, full width.
uint64_t MonotonicMs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// The latest time OSUtilMsTime handed out in this process.
std::atomic<uint64_t> g_latestMs{0};

// The time stamped on each allocated buffer. The precise clock costs tens of nanoseconds per
// buffer; the coarse one a few, and lags it by at most a tick. So that no buffer looks
// allocated before a time this library already handed out, the latest such time is a floor.
uint32_t AllocTimeMs()
{
    const uint64_t coarse = MonotonicMs(CLOCK_MONOTONIC_COARSE);
    const uint64_t latest = g_latestMs.load(std::memory_order_relaxed);
    return static_cast<uint32_t>(coarse > latest ? coarse : latest);
}

// ---- Pools this process maps ---------------------------------------------------------

// Enough for every slot of a map, the pools kept for late holders and pools of their own.
constexpr size_t kMaxPools = 2 * OS_SHM_MAP_SLOTS + 64;
struct MappedPool {
    OsShmBuffPool *region;
    uint32_t count;
    uint32_t size;
    char name[OS_SHM_NAME_LEN];
};
std::mutex g_poolsLock;
MappedPool g_pools[kMaxPools];
size_t g_poolsUsed; // entries below this may be in use; a free entry has no region

void PoolsForkPrepare() { g_poolsLock.lock(); }
void PoolsForkRelease() { g_poolsLock.unlock(); }
[[maybe_unused]] const int g_poolsAtfork = pthread_atfork(PoolsForkPrepare, PoolsForkRelease, PoolsForkRelease);

// The checked view of a region address that a caller passed in.
bool Lookup(void *pool, PoolView *view) { return pool != nullptr && vyra_queue::FindPool(pool, view); }

// ---- Queues --------------------------------------------------------------------------

// A holder that died between moving a ring position and counting the entry leaves the two
// apart; the positions are what the entries were written by, so the count follows them.
void RepairRing(BuffQueue *queue)
{
    queue->readIdx = RingPos(queue->readIdx);
    queue->writeIdx = RingPos(queue->writeIdx);
    const uint32_t span = RingPos(queue->writeIdx - queue->readIdx);
    const uint32_t queued = Queued(queue);
    if (span != 0 || (queued != 0 && queued != OS_SHM_QUEUE_DEPTH)) {
        SetQueued(queue, span);
    }
}

void Recovered(const PoolView &pool, BuffQueue *queue, uint32_t deadHolder)
{
    RepairRing(queue);
    const bool freeQueue = pool.region != nullptr && queue == &pool.region->freeQueue;
    QLOG(QLOG_ERROR, "queue %s recovered: the holder of its %s queue lock (tid %u) died holding it\r\n",
         pool.name, freeQueue ? "free" : "data", deadHolder);
}

// Every time a queue's lock is taken: a queue taken over from a dead holder is repaired, and
// a count above the ring's size (written by somebody else) is cut to it, so that nobody
// walks more than one ring's worth of entries.
void Held(const PoolView &pool, BuffQueue *queue, uint32_t deadHolder)
{
    if (deadHolder != 0) {
        Recovered(pool, queue, deadHolder);
    }
    if (Queued(queue) > OS_SHM_QUEUE_DEPTH) {
        SetQueued(queue, OS_SHM_QUEUE_DEPTH);
    }
}

// Takes one entry out of a queue, waiting once when asked; false when nothing was taken.
bool TakeEntry(const PoolView &pool, BuffQueue *queue, uint8_t wait, uint32_t *entry)
{
    if (wait != 0) {
        vyra_queue::SpinForEntry(queue);
    }
    if (vyra_queue::LockQueue(pool, queue) != 0) {
        return false;
    }
    if (queue->buffNum == 0 && queue->active != 0 && wait != 0 && vyra_queue::WaitQueue(pool, queue) != 0) {
        return false;
    }
    if (queue->buffNum == 0 || queue->active == 0) {
        vyra_queue::UnlockQueue(queue);
        return false;
    }
    *entry = queue->entries[RingPos(queue->readIdx)];
    queue->readIdx = RingPos(queue->readIdx + 1);
    SetQueued(queue, Queued(queue) - 1);
    vyra_queue::UnlockQueue(queue);
    return true;
}

// Appends one entry to a queue whose lock the caller holds; false when it is off or full.
// The caller signals the queue's condition once it has let go of the lock.
bool AppendLocked(BuffQueue *queue, uint32_t entry)
{
    if (queue->active == 0 || Queued(queue) >= OS_SHM_QUEUE_DEPTH) {
        return false;
    }
    queue->entries[RingPos(queue->writeIdx)] = entry;
    queue->writeIdx = RingPos(queue->writeIdx + 1);
    SetQueued(queue, Queued(queue) + 1);
    return true;
}

int WriteEntry(const PoolView &pool, BuffQueue *queue, uint32_t entry)
{
    if (queue == nullptr || vyra_queue::LockQueue(pool, queue) != 0) {
        QLOG(QLOG_ERROR, "OSWriteBufferQue fail\r\n");
        return -1;
    }
    if (!AppendLocked(queue, entry)) {
        vyra_queue::UnlockQueue(queue);
        QLOG(QLOG_ERROR, "OSWriteBufferQue VOS_ERROR\r\n");
        return -1;
    }
    vyra_queue::UnlockAndSignal(queue);
    return 0;
}

uint32_t ForwardRoom(const QueueBuffer *buf, uint32_t n)
{
    // `offset` is one byte wide: the data position never moves past 255 from the start.
    uint32_t m = n < buf->len ? n : buf->len;
    uint32_t room = 255u - buf->offset;
    return m < room ? m : room;
}

void Forward(QueueBuffer *buf, uint32_t m)
{
    buf->offset = static_cast<uint8_t>(buf->offset + m);
    buf->data += m;
    buf->len -= m;
}

void InitRegion(const PoolView &pool)
{
    QLOG(QLOG_PROGRESS, "OsShmBuffQueueInitProc begin\r\n");
    OsShmBuffPool *region = pool.region;
    // A new shared-memory object reads as zeros throughout; writing the zeros again would
    // only commit every page of the rings and blocks.
    for (BuffQueue *queue : {&region->dataQueue, &region->freeQueue}) {
        if (OsProcessMutexInit(&queue->lock) != 0 || OsProcessCondInit(&queue->notEmpty) != 0) {
            QLOG(QLOG_ERROR, "OsMutexInitShared poolLock error\r\n");
        }
    }
    region->freeQueue.active = 1;
    for (uint32_t i = 0; i < pool.count; ++i) {
        const uint32_t index = i + 1;
        uint8_t *block = BlockOf(pool, index);
        const uint32_t guard = OS_SHM_GUARD_WORD;
        memcpy(block, &guard, sizeof(guard));
        QueueBuffer *buf = reinterpret_cast<QueueBuffer *>(DescBase(region)) + i;
        buf->size = pool.size;
        buf->dataOffset = static_cast<uint32_t>(block + 4 - (reinterpret_cast<uint8_t *>(region) + OS_SHM_POOL_DESC_BASE));
        buf->index = index;
        LoneChain(buf);
        WriteEntry(pool, &region->freeQueue, index);
    }
    // For readers of the region (the report, diagnosis); addressing never reads them back.
    region->count = pool.count;
    region->size = pool.size;
    QLOG(QLOG_PROGRESS, "OsShmBuffQueueInitProc end\r\n");
}

// Fills the handle of a mapped pool and makes its region known to this process.
bool Publish(const OsShmQueueDesc *desc, OsShmInfo *info, OsShmPoolHandle *handle)
{
    handle->sizeClass = desc->sizeClass;
    handle->count = desc->count;
    memcpy(handle->name, info->name, sizeof(handle->name));
    handle->fd = info->fd;
    handle->addr = static_cast<uint8_t *>(info->addr);
    return vyra_queue::RegisterPool(*handle);
}

} // namespace

namespace vyra_queue {

uint64_t PoolBytes(uint32_t sizeClass, uint32_t count)
{
    const uint32_t size = static_cast<uint32_t>(OSMemByteChoose(sizeClass));
    return OS_SHM_POOL_BYTES(count, size);
}

bool RegisterPool(const OsShmPoolHandle &handle)
{
    std::lock_guard<std::mutex> guard(g_poolsLock);
    for (size_t i = 0; i < kMaxPools; ++i) {
        MappedPool &p = g_pools[i];
        if (p.region == nullptr) {
            p.count = handle.count;
            p.size = static_cast<uint32_t>(OSMemByteChoose(handle.sizeClass));
            memcpy(p.name, handle.name, sizeof(p.name));
            p.name[sizeof(p.name) - 1] = '\0';
            p.region = PoolOf(handle.addr);
            if (i >= g_poolsUsed) {
                g_poolsUsed = i + 1;
            }
            return true;
        }
    }
    return false;
}

void UnregisterPool(const void *region)
{
    std::lock_guard<std::mutex> guard(g_poolsLock);
    for (size_t i = 0; i < g_poolsUsed; ++i) {
        if (g_pools[i].region == region) {
            g_pools[i].region = nullptr;
            return;
        }
    }
}

bool FindPool(const void *region, PoolView *view)
{
    std::lock_guard<std::mutex> guard(g_poolsLock);
    for (size_t i = 0; i < g_poolsUsed; ++i) {
        const MappedPool &p = g_pools[i];
        if (p.region != nullptr && p.region == region) {
            view->region = p.region;
            view->count = p.count;
            view->size = p.size;
            view->name = p.name;
            return true;
        }
    }
    return false;
}

int LockQueueSlow(const PoolView &pool, BuffQueue *queue)
{
    uint32_t deadHolder = 0;
    const int rc = LockTakingOver(&queue->lock, &deadHolder);
    if (rc == 0) {
        Held(pool, queue, deadHolder);
    }
    return rc;
}

int WaitQueue(const PoolView &pool, BuffQueue *queue)
{
    uint32_t deadHolder = 0;
    const int rc = CondWaitTakingOver(&queue->notEmpty, &queue->lock, &deadHolder);
    if (rc == 0) {
        Held(pool, queue, deadHolder);
    }
    return rc;
}

void SpinForEntry(const BuffQueue *queue)
{
    // Some tens of microseconds: about what a writer needs to fill and queue a buffer. The
    // count shares its cache line with the lock and the ring positions, so every look pulls
    // the line away from a writer in the middle of its few stores: the looks are spaced a
    // microsecond or two apart, which also lets a writer queue a few entries in a row on a
    // line it keeps, instead of handing the line over for every entry.
    constexpr int kLooks = 32;
    constexpr int kPausesBetweenLooks = 64;
    // The first look asks for the line to write: when an entry is there the lock is taken
    // next, and a plain read would fetch the line once to read and once more to lock it.
    __builtin_prefetch(&queue->buffNum, 1);
    if (Queued(queue) != 0 || MachineBusy()) {
        return;
    }
    for (int look = 0; look < kLooks && Queued(queue) == 0; ++look) {
        for (int i = 0; i < kPausesBetweenLooks; ++i) {
            __builtin_ia32_pause();
        }
    }
}

namespace {

// How many of the buffers next in the free queue an allocation fetches into this core's cache.
constexpr uint32_t kAllocAhead = 32;

// An allocation writes a buffer's first descriptor line, reads the line with its chain and
// handle, and the producer writes its data at the headroom: all three were last touched by
// whoever freed the buffer, usually on another core. Fetched ahead, they no longer stall the
// next allocation while it holds the free queue's lock, nor the producer after it.
void PrefetchForAlloc(const PoolView &pool, uint32_t index)
{
    QueueBuffer *buf = BufferAt(pool, index);
    if (buf == nullptr) {
        return;
    }
    __builtin_prefetch(&buf->refCount, 1);
    __builtin_prefetch(&buf->handle, 0);
    __builtin_prefetch(BlockOf(pool, index) + 4 + OS_SHM_HEADROOM, 1);
}

} // namespace

void PrefetchForRead(const PoolView &pool, uint32_t index)
{
    QueueBuffer *buf = BufferAt(pool, index);
    if (buf == nullptr) {
        return;
    }
    __builtin_prefetch(&buf->data, 1);
    __builtin_prefetch(&buf->handle, 0);
}

uint32_t AllocBuffers(const PoolView &pool, uint8_t wait, QueueBuffer **out, uint32_t max)
{
    if (max == 0) {
        return 0;
    }
    OsShmBuffPool *region = pool.region;
    BuffQueue *freeQueue = &region->freeQueue;
    if (wait != 0) {
        SpinForEntry(freeQueue);
    }
    if (LockQueue(pool, freeQueue) != 0) {
        QLOG(QLOG_ERROR, "OsShmMemAllocBuffer shLck null\r\n");
        return 0;
    }
    if (Queued(freeQueue) == 0) {
        if (freeQueue->active == 0 || wait == 0) {
            __atomic_add_fetch(&region->allocFail, 1, __ATOMIC_RELAXED);
            vyra_queue::UnlockQueue(freeQueue);
            return 0;
        }
        if (WaitQueue(pool, freeQueue) != 0) {
            QLOG(QLOG_ERROR, "OsShmMemAllocBuffer buffNum == 0\r\n");
            return 0;
        }
        if (Queued(freeQueue) == 0) {
            __atomic_add_fetch(&region->allocFail, 1, __ATOMIC_RELAXED);
            vyra_queue::UnlockQueue(freeQueue);
            return 0;
        }
    }
    uint32_t got = 0;
    bool refused = false;
    uint32_t refusedIndex = 0;
    QueueBuffer *refusedBuf = nullptr;
    while (got < max && Queued(freeQueue) != 0) {
        const uint32_t index = freeQueue->entries[RingPos(freeQueue->readIdx)];
        freeQueue->readIdx = RingPos(freeQueue->readIdx + 1);
        SetQueued(freeQueue, Queued(freeQueue) - 1);
        QueueBuffer *buf = BufferAt(pool, index);
        // Only indices of this pool's own buffers that nobody holds come off the free queue;
        // anything else was written there by someone else and is dropped.
        if (buf == nullptr || buf->refCount != 0) {
            __atomic_add_fetch(&region->allocFail, 1, __ATOMIC_RELAXED);
            refused = true;
            refusedIndex = index;
            refusedBuf = buf;
            break;
        }
        StoreRefs(buf, 1);
        out[got++] = buf;
    }
    // The buffers the next allocation of as many will take: their indices are read now, on
    // the ring line this thread holds, and their descriptors fetched once the lock is let go.
    uint32_t ahead[kAllocAhead];
    uint32_t nAhead = got < kAllocAhead ? got : kAllocAhead;
    if (nAhead > Queued(freeQueue)) {
        nAhead = Queued(freeQueue);
    }
    for (uint32_t i = 0; i < nAhead; ++i) {
        ahead[i] = freeQueue->entries[RingPos(freeQueue->readIdx + i)];
    }
    vyra_queue::UnlockQueue(freeQueue);
    for (uint32_t i = 0; i < nAhead; ++i) {
        PrefetchForAlloc(pool, ahead[i]);
    }
    if (refused) {
        QLOG(QLOG_ERROR, "OsShmMemAllocBuffer index %u refused: pool %s has %u buffers%s\r\n", refusedIndex, pool.name,
             pool.count, refusedBuf != nullptr ? " and that one is held" : "");
    }

    const uint32_t now = AllocTimeMs();
    for (uint32_t i = 0; i < got; ++i) {
        QueueBuffer *buf = out[i];
        buf->offset = 0;
        buf->reserved = 0;
        buf->extraLen = 0;
        buf->data = BlockOf(pool, buf->index) + 4;
        buf->len = pool.size;
        buf->allocTimeMs = now;
        LoneChain(buf);
        Forward(buf, buf->len < OS_SHM_HEADROOM ? buf->len : OS_SHM_HEADROOM);
    }
    return got;
}

QueueBuffer *AllocBuffer(const PoolView &pool, uint8_t wait)
{
    QueueBuffer *buf = nullptr;
    return AllocBuffers(pool, wait, &buf, 1) == 1 ? buf : nullptr;
}

uint32_t FreeBuffers(const PoolView &pool, QueueBuffer *const *bufs, uint32_t n)
{
    BuffQueue *freeQueue = &pool.region->freeQueue;
    if (n == 0) {
        return 0;
    }
    // Each release reads and writes a descriptor line that the last holder (usually on
    // another core) has in its cache: fetched all at once before the lock, not one by one
    // under it.
    for (uint32_t i = 0; i < n; ++i) {
        if (bufs[i] != nullptr) {
            __builtin_prefetch(&bufs[i]->refCount, 1);
        }
    }
    if (LockQueue(pool, freeQueue) != 0) {
        QLOG(QLOG_ERROR, "OSFreeBuffer fail\r\n");
        return 0;
    }
    uint32_t released = 0;
    uint32_t appended = 0;
    uint32_t lost = 0;
    for (uint32_t i = 0; i < n; ++i) {
        QueueBuffer *buf = bufs[i];
        // A descriptor of another pool would put a foreign index on this free queue.
        if (!OwnedBy(pool, buf)) {
            continue;
        }
        ++released;
        if (buf->refCount == 0) {
            continue;
        }
        if (buf->refCount == 1) {
            StoreRefs(buf, 0);
            // Appended under the same hold of the lock: one lock per release on the hot path.
            if (AppendLocked(freeQueue, buf->index)) {
                ++appended;
            } else {
                ++lost;
            }
            continue;
        }
        StoreRefs(buf, static_cast<uint8_t>(buf->refCount - 1u));
    }
    if (appended != 0) {
        vyra_queue::UnlockAndSignal(freeQueue);
    } else {
        vyra_queue::UnlockQueue(freeQueue);
    }
    for (uint32_t i = 0; i < lost; ++i) {
        QLOG(QLOG_ERROR, "OSWriteBufferQue VOS_ERROR\r\n");
    }
    return released;
}

int FreeBuffer(const PoolView &pool, QueueBuffer *buf)
{
    if (!OwnedBy(pool, buf)) {
        return -1;
    }
    return FreeBuffers(pool, &buf, 1) == 1 ? 0 : -1;
}

} // namespace vyra_queue

extern "C" int32_t OSMemByteChoose(uint32_t sizeClass)
{
    return vyra_queue::ClassBytes(sizeClass);
}

extern "C" uint32_t OSUtilMsTime(void)
{
    // OsGetSysRunTime's value, kept in full as the floor of allocation times.
    const uint64_t now = MonotonicMs(CLOCK_MONOTONIC);
    uint64_t latest = g_latestMs.load(std::memory_order_relaxed);
    while (now > latest && !g_latestMs.compare_exchange_weak(latest, now, std::memory_order_relaxed)) {
    }
    return static_cast<uint32_t>(now);
}

extern "C" int OsShmBuffQueueInit(OsShmQueueDesc *desc, OsShmPoolHandle *handle)
{
    if (desc == nullptr || handle == nullptr) {
        QLOG(QLOG_ERROR, "OsShmBuffQueueInit NULL\r\n");
        return -1;
    }
    const bool knownClass = desc->sizeClass <= OS_SHM_SIZE_CLASS_MAX;
    if (knownClass) {
        const uint32_t size = static_cast<uint32_t>(OSMemByteChoose(desc->sizeClass));
        const uint32_t per = size + static_cast<uint32_t>(sizeof(QueueBuffer)) + 4u;
        // Buffer indices travel in the low 16 bits of a handle, so at most 65535 buffers.
        if (desc->count >= 0x7FFFFFFFu / per || desc->count > OS_SHM_MAX_BUFFERS) {
            QLOG(QLOG_ERROR, "Overflow.\r\n");
            return -1;
        }
    }
    if (memchr(desc->name, '\0', sizeof(desc->name)) == nullptr) {
        QLOG(QLOG_ERROR, "OsShmBuffQueueInit cpy shmName failed!\r\n");
        return -1;
    }
    // Only names this library made (they carry the marker) are looked up. A bare prefix
    // names no block of ours; whatever sits there was put by somebody else, so a pool under
    // a prefix is always made anew, under a name only this process creates.
    OsShmInfo info{};
    int ret = OS_SHM_NOT_FOUND;
    if (strstr(desc->name, OS_SHM_MARKER) != nullptr) {
        ret = OsSharememGetHandle(desc->name, &info);
    }
    bool created = false;
    if (ret == 0) {
        QLOG(QLOG_PROGRESS, "OsShmBuffQueueInit client\r\n");
        const OsShmBuffPool *pool = static_cast<const OsShmBuffPool *>(info.addr);
        // The description must fit the mapping; the region must agree with it.
        if (!knownClass || info.size < vyra_queue::PoolBytes(desc->sizeClass, desc->count) ||
            pool->count != desc->count || pool->size != static_cast<uint32_t>(OSMemByteChoose(desc->sizeClass))) {
            OsSharememFree(&info);
            QLOG(QLOG_ERROR, "OsShmBuffQueueInit create fail\r\n");
            return -1;
        }
    } else if (ret > 0 && knownClass) {
        QLOG(QLOG_PROGRESS, "OsShmBuffQueueInit  ret : %d   OsSharememCreate begin\r\n", ret);
        OsShmReq req{};
        if (strcpy_s(req.name, sizeof(req.name), desc->name) != EOK) {
            QLOG(QLOG_ERROR, "OsShmBuffQueueInit cpy shmName failed!\r\n");
            return -1;
        }
        req.size = static_cast<uint32_t>(vyra_queue::PoolBytes(desc->sizeClass, desc->count));
        if (OsSharememCreate(&req, &info) != 0) {
            QLOG(QLOG_ERROR, "OsShmBuffQueueInit create fail\r\n");
            return -1;
        }
        created = true;
    } else {
        QLOG(QLOG_ERROR, "OsShmBuffQueueInit create fail\r\n");
        return -1;
    }
    if (info.addr == nullptr) {
        QLOG(QLOG_ERROR, "OsShmBuffQueueInit shmMemPool null\r\n");
        return -1;
    }
    OsShmPoolHandle mapped{};
    if (!Publish(desc, &info, &mapped)) {
        OsSharememFree(&info);
        QLOG(QLOG_ERROR, "OsShmBuffQueueInit create fail\r\n");
        return -1;
    }
    if (created) {
        InitRegion(vyra_queue::ViewOf(mapped));
    }
    *handle = mapped;
    QLOG(QLOG_ERROR, "OsShmBuffQueueInit shmMemPool success:%s\r\n", handle->name);
    return 0;
}

extern "C" int OsShmDesotryPool(OsShmPoolHandle *handle)
{
    if (handle == nullptr) {
        return -1;
    }
    OsShmInfo info{};
    info.addr = handle->addr;
    info.size = static_cast<uint32_t>(vyra_queue::PoolBytes(handle->sizeClass, handle->count));
    if (strncpy_s(info.name, sizeof(info.name), handle->name, sizeof(handle->name) - 1) != EOK) {
        QLOG(QLOG_ERROR, "copy shmName fail\r\n");
    }
    info.fd = handle->fd;
    int ret = OsSharememFree(&info);
    if (ret != 0) {
        QLOG(QLOG_ERROR, "OsSharememFree fail\r\n");
    } else {
        vyra_queue::UnregisterPool(handle->addr);
    }
    return ret;
}

extern "C" int OSWriteBufferQue(BuffQueue *queue, uint32_t entry)
{
    PoolView unknown;
    unknown.name = "(unnamed)";
    return WriteEntry(unknown, queue, entry);
}

extern "C" QueueBuffer *OSGetBufferByIndex(void *pool, uint32_t index)
{
    PoolView view;
    return Lookup(pool, &view) ? vyra_queue::BufferAt(view, index) : nullptr;
}

extern "C" uint8_t *OSGetBufferDataMapAddr(void *pool, QueueBuffer *buf)
{
    PoolView view;
    return Lookup(pool, &view) ? vyra_queue::DataAt(view, buf) : nullptr;
}

extern "C" uint32_t OSTestVaildBuffer(void *pool)
{
    PoolView view;
    if (!Lookup(pool, &view)) {
        return 0;
    }
    uint32_t intact = 0;
    for (uint32_t index = 1; index <= view.count; ++index) {
        uint32_t guard = 0;
        memcpy(&guard, BlockOf(view, index), sizeof(guard));
        intact += guard == OS_SHM_GUARD_WORD ? 1u : 0u;
    }
    return intact;
}

extern "C" QueueBuffer *OsShmMemAllocBuffer(void *pool, uint8_t wait)
{
    PoolView view;
    if (!Lookup(pool, &view)) {
        QLOG(QLOG_ERROR, "OsShmMemAllocBuffer pool null\r\n");
        return nullptr;
    }
    return vyra_queue::AllocBuffer(view, wait);
}

extern "C" int OSFreeBuffer(void *pool, QueueBuffer *buf)
{
    PoolView view;
    if (!Lookup(pool, &view) || buf == nullptr) {
        return -1;
    }
    return vyra_queue::FreeBuffer(view, buf);
}

extern "C" int OsShmMemFreeBuffer(void *pool, QueueBuffer *buf) { return OSFreeBuffer(pool, buf); }

extern "C" QueueBuffer *OsShmMemCopyBuffer(QueueBuffer *buf)
{
    OsShmPoolHandle *handle = nullptr;
    if (buf == nullptr || OsShmAdvancedBufferPtr(buf->handle, &handle) != buf || handle == nullptr) {
        QLOG(QLOG_ERROR, "buffer copy fail!\r\n");
        return nullptr;
    }
    const PoolView view = vyra_queue::ViewOf(*handle);
    BuffQueue *freeQueue = &view.region->freeQueue;
    if (vyra_queue::LockQueue(view, freeQueue) != 0) {
        QLOG(QLOG_ERROR, "buffer copy fail!\r\n");
        return nullptr;
    }
    QueueBuffer *result = nullptr;
    // A free buffer has no holder to share it with.
    if (buf->refCount != 0 && buf->refCount < OS_SHM_REF_MAX) {
        vyra_queue::StoreRefs(buf, static_cast<uint8_t>(buf->refCount + 1u));
        result = buf;
    }
    vyra_queue::UnlockQueue(freeQueue);
    return result;
}

extern "C" int OsShmQueueWrite(void *pool, QueueBuffer *buf)
{
    PoolView view;
    if (!Lookup(pool, &view) || !OwnedBy(view, buf)) {
        return -1;
    }
    // Only a buffer without other holders can change hands; anything else stays with the
    // caller, and the caller learns it.
    if (vyra_queue::LoadRefs(buf) != 1) {
        return -1;
    }
    return WriteEntry(view, &view.region->dataQueue, buf->index);
}

extern "C" QueueBuffer *OSReadBufferQue(void *pool, uint8_t wait)
{
    PoolView view;
    if (!Lookup(pool, &view)) {
        return nullptr;
    }
    uint32_t index = 0;
    if (!TakeEntry(view, &view.region->dataQueue, wait, &index)) {
        return nullptr;
    }
    return vyra_queue::BufferAt(view, index);
}

extern "C" QueueBuffer *OsShmQueueRead(void *pool, uint8_t wait)
{
    QueueBuffer *buf = OSReadBufferQue(pool, wait);
    if (buf == nullptr) {
        return nullptr;
    }
    buf->data = OSGetBufferDataMapAddr(pool, buf);
    LoneChain(buf);
    return buf;
}

extern "C" int OsShmActivateQueue(void *pool, uint8_t on)
{
    PoolView view;
    if (!Lookup(pool, &view)) {
        return -1;
    }
    BuffQueue *dataQueue = &view.region->dataQueue;
    if (vyra_queue::LockQueue(view, dataQueue) == 0) {
        dataQueue->active = on;
        vyra_queue::UnlockQueue(dataQueue);
    } else {
        dataQueue->active = on;
    }
    if (on != 0) {
        return 0;
    }
    for (;;) {
        if (vyra_queue::LockQueue(view, dataQueue) != 0) {
            break;
        }
        if (Queued(dataQueue) == 0) {
            vyra_queue::UnlockQueue(dataQueue);
            break;
        }
        const uint32_t index = dataQueue->entries[RingPos(dataQueue->readIdx)];
        dataQueue->readIdx = RingPos(dataQueue->readIdx + 1);
        SetQueued(dataQueue, Queued(dataQueue) - 1);
        vyra_queue::UnlockQueue(dataQueue);
        QueueBuffer *buf = vyra_queue::BufferAt(view, index);
        if (buf == nullptr) {
            break;
        }
        vyra_queue::FreeBuffer(view, buf);
    }
    if (vyra_queue::LockQueue(view, dataQueue) == 0) {
        OsProcessCondBroadcast(&dataQueue->notEmpty);
        vyra_queue::UnlockQueue(dataQueue);
    }
    return 0;
}

extern "C" int32_t OSBufferSeek(QueueBuffer *buf, int32_t distance)
{
    if (buf == nullptr) {
        return -1;
    }
    if (distance > 0) {
        const uint32_t m = ForwardRoom(buf, static_cast<uint32_t>(distance));
        Forward(buf, m);
        return static_cast<int32_t>(m);
    }
    if (distance < 0) {
        const uint32_t back = static_cast<uint32_t>(-static_cast<int64_t>(distance));
        const uint32_t m = back < buf->offset ? back : buf->offset;
        buf->offset = static_cast<uint8_t>(buf->offset - m);
        buf->data -= m;
        buf->len += m;
        return -static_cast<int32_t>(m);
    }
    return 0;
}

extern "C" int32_t OsShmMemSeekBuffer(QueueBuffer *buf, int32_t distance)
{
    if (buf == nullptr) {
        return -1;
    }
    if (distance <= 0) {
        return 0;
    }
    const uint32_t m = ForwardRoom(buf, static_cast<uint32_t>(distance));
    Forward(buf, m);
    return static_cast<int32_t>(m);
}

extern "C" int OsMemBufferWriteExtra(QueueBuffer *buf, const void *src, uint32_t len)
{
    if (buf == nullptr || (src == nullptr && len != 0)) {
        return -1;
    }
    // Too long for the extra area: nothing is written, and the caller is told so.
    if (len > OS_SHM_EXTRA_MAX) {
        return -1;
    }
    if (len != 0) {
        memcpy(buf->extra, src, len);
    }
    buf->extraLen = static_cast<uint8_t>(len);
    return 0;
}

extern "C" int OsMemBufferGetExtra(QueueBuffer *buf, uint8_t **extra)
{
    if (buf == nullptr || extra == nullptr) {
        return -1;
    }
    *extra = buf->extra;
    return buf->extraLen;
}

namespace {

QueueBuffer *ChainTarget(void *link)
{
    if (link == nullptr) {
        return nullptr;
    }
    QueueBuffer *target =
        reinterpret_cast<QueueBuffer *>(static_cast<uint8_t *>(link) - offsetof(QueueBuffer, chainNext));
    // The chain's first buffer ends a walk in either direction.
    if (target->chainHead == &target->chainNext) {
        return nullptr;
    }
    return target;
}

} // namespace

extern "C" QueueBuffer *OsShmMemGetNextBuffer(QueueBuffer *buf)
{
    return buf == nullptr ? nullptr : ChainTarget(buf->chainNext);
}

extern "C" QueueBuffer *OsShmMemGetPrevBuffer(QueueBuffer *buf)
{
    return buf == nullptr ? nullptr : ChainTarget(buf->chainPrev);
}

extern "C" int32_t OsShmGetMemSize(const void *record)
{
    if (record == nullptr) {
        return -1;
    }
    int32_t word = 0;
    memcpy(&word, static_cast<const uint8_t *>(record) + 4 * sizeof(int32_t), sizeof(word));
    return word;
}
