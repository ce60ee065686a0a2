// Buffer pools in named shared memory: the region, its free and data queues, and the
// buffer operations.
//
// Every address is computed from a buffer's index and the region's own count and size,
// never taken from a descriptor: descriptors are writable by every attached process.

#include "queue_internal.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "boundsafe.h"
#include "vyra_os_time.h"

using vyra_queue::PoolOf;

namespace {

constexpr int32_t kSizeClasses[] = {1024,   2560,   4096,    8192,    16384,   24576,   65536,   131072,
                                    262144, 524288, 1048576, 2097152, 4194304, 8388608, 33554432};
static_assert(sizeof(kSizeClasses) / sizeof(kSizeClasses[0]) == OS_SHM_SIZE_CLASS_MAX + 1, "classes");

uint8_t *DescBase(OsShmBuffPool *pool) { return reinterpret_cast<uint8_t *>(pool) + OS_SHM_POOL_DESC_OFFSET; }

// Start of block `index` (its guard word); the index must be valid.
uint8_t *BlockOf(OsShmBuffPool *pool, uint32_t index)
{
    return DescBase(pool) + static_cast<size_t>(pool->count) * sizeof(QueueBuffer) +
           static_cast<size_t>(index - 1) * (static_cast<size_t>(pool->size) + 4u);
}

bool ValidIndex(const OsShmBuffPool *pool, uint32_t index) { return index >= 1 && index <= pool->count; }

void LoneChain(QueueBuffer *buf)
{
    buf->chainNext = &buf->chainNext;
    buf->chainPrev = &buf->chainNext;
    buf->chainHead = &buf->chainNext;
    buf->chainCount = 0;
}

// The buffer is this pool's own descriptor.
bool OwnedBy(OsShmBuffPool *pool, const QueueBuffer *buf)
{
    return OSGetBufferByIndex(pool, buf->index) == buf;
}

// Takes one entry out of a queue, waiting once when asked; false when nothing was taken.
bool TakeEntry(BuffQueue *queue, uint8_t wait, uint32_t *entry)
{
    if (OsProcessMutexLock(&queue->lock) != 0) {
        return false;
    }
    if (queue->buffNum == 0 && queue->active != 0 && wait != 0) {
        OsProcessCondWait(&queue->notEmpty, &queue->lock);
    }
    if (queue->buffNum == 0 || queue->active == 0) {
        OsProcessMutexUnlock(&queue->lock);
        return false;
    }
    *entry = queue->entries[queue->readIdx];
    queue->readIdx = (queue->readIdx + 1) % OS_SHM_QUEUE_DEPTH;
    --queue->buffNum;
    OsProcessMutexUnlock(&queue->lock);
    return true;
}

// Appends one entry to a queue whose lock the caller holds; false when it is off or full.
bool AppendLocked(BuffQueue *queue, uint32_t entry)
{
    if (queue->active == 0 || queue->buffNum >= OS_SHM_QUEUE_DEPTH) {
        return false;
    }
    queue->entries[queue->writeIdx] = entry;
    queue->writeIdx = (queue->writeIdx + 1) % OS_SHM_QUEUE_DEPTH;
    ++queue->buffNum;
    OsProcessCondSignal(&queue->notEmpty);
    return true;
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

void InitRegion(OsShmBuffPool *pool, uint32_t count, uint32_t size)
{
    QLOG(QLOG_PROGRESS, "OsShmBuffQueueInitProc begin\r\n");
    // A new shared-memory object reads as zeros throughout; writing the zeros again would
    // only commit every page of the rings and blocks.
    for (BuffQueue *queue : {&pool->dataQueue, &pool->freeQueue}) {
        if (OsProcessMutexInit(&queue->lock) != 0 || OsProcessCondInit(&queue->notEmpty) != 0) {
            QLOG(QLOG_ERROR, "OsMutexInitShared poolLock error\r\n");
        }
    }
    pool->freeQueue.active = 1;
    // Count and size are needed for the block addresses; they are final from here on.
    pool->count = count;
    pool->size = size;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t index = i + 1;
        uint8_t *block = BlockOf(pool, index);
        const uint32_t guard = OS_SHM_GUARD_WORD;
        memcpy(block, &guard, sizeof(guard));
        QueueBuffer *buf = reinterpret_cast<QueueBuffer *>(DescBase(pool)) + i;
        buf->size = size;
        buf->dataOffset = static_cast<uint32_t>(block + 4 - (reinterpret_cast<uint8_t *>(pool) + OS_SHM_POOL_DESC_BASE));
        buf->index = index;
        LoneChain(buf);
        OSWriteBufferQue(&pool->freeQueue, index);
    }
    QLOG(QLOG_PROGRESS, "OsShmBuffQueueInitProc end\r\n");
}

} // namespace

namespace vyra_queue {

uint64_t PoolBytes(uint32_t sizeClass, uint32_t count)
{
    const uint32_t size = static_cast<uint32_t>(OSMemByteChoose(sizeClass));
    return OS_SHM_POOL_BYTES(count, size);
}

} // namespace vyra_queue

extern "C" int32_t OSMemByteChoose(uint32_t sizeClass)
{
    return sizeClass <= OS_SHM_SIZE_CLASS_MAX ? kSizeClasses[sizeClass] : -1;
}

extern "C" uint32_t OSUtilMsTime(void) { return OsGetSysRunTime(); }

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
    OsShmInfo info{};
    bool created = false;
    int ret = OsSharememGetHandle(desc->name, &info);
    if (ret == 0) {
        QLOG(QLOG_PROGRESS, "OsShmBuffQueueInit client\r\n");
        const OsShmBuffPool *pool = static_cast<const OsShmBuffPool *>(info.addr);
        if (info.size < OS_SHM_POOL_DESC_OFFSET || info.size < OS_SHM_POOL_BYTES(pool->count, pool->size)) {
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
    handle->sizeClass = desc->sizeClass;
    handle->count = desc->count;
    memcpy(handle->name, info.name, sizeof(handle->name));
    handle->fd = info.fd;
    if (info.addr == nullptr) {
        QLOG(QLOG_ERROR, "OsShmBuffQueueInit shmMemPool null\r\n");
        return -1;
    }
    if (created) {
        InitRegion(PoolOf(info.addr), desc->count, static_cast<uint32_t>(OSMemByteChoose(desc->sizeClass)));
    }
    handle->addr = static_cast<uint8_t *>(info.addr);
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
    }
    return ret;
}

extern "C" int OSWriteBufferQue(BuffQueue *queue, uint32_t entry)
{
    if (queue == nullptr || OsProcessMutexLock(&queue->lock) != 0) {
        QLOG(QLOG_ERROR, "OSWriteBufferQue fail\r\n");
        return -1;
    }
    const bool appended = AppendLocked(queue, entry);
    OsProcessMutexUnlock(&queue->lock);
    if (!appended) {
        QLOG(QLOG_ERROR, "OSWriteBufferQue VOS_ERROR\r\n");
        return -1;
    }
    return 0;
}

extern "C" QueueBuffer *OSGetBufferByIndex(void *pool, uint32_t index)
{
    if (pool == nullptr || !ValidIndex(PoolOf(pool), index)) {
        return nullptr;
    }
    return reinterpret_cast<QueueBuffer *>(DescBase(PoolOf(pool))) + (index - 1);
}

extern "C" uint8_t *OSGetBufferDataMapAddr(void *pool, QueueBuffer *buf)
{
    if (pool == nullptr || buf == nullptr || !ValidIndex(PoolOf(pool), buf->index)) {
        return nullptr;
    }
    return BlockOf(PoolOf(pool), buf->index) + 4 + buf->offset;
}

extern "C" uint32_t OSTestVaildBuffer(void *pool)
{
    if (pool == nullptr) {
        return 0;
    }
    OsShmBuffPool *p = PoolOf(pool);
    uint32_t intact = 0;
    for (uint32_t index = 1; index <= p->count; ++index) {
        uint32_t guard = 0;
        memcpy(&guard, BlockOf(p, index), sizeof(guard));
        intact += guard == OS_SHM_GUARD_WORD ? 1u : 0u;
    }
    return intact;
}

extern "C" QueueBuffer *OsShmMemAllocBuffer(void *pool, uint8_t wait)
{
    if (pool == nullptr) {
        QLOG(QLOG_ERROR, "OsShmMemAllocBuffer pool null\r\n");
        return nullptr;
    }
    OsShmBuffPool *p = PoolOf(pool);
    BuffQueue *freeQueue = &p->freeQueue;
    if (OsProcessMutexLock(&freeQueue->lock) != 0) {
        QLOG(QLOG_ERROR, "OsShmMemAllocBuffer shLck null\r\n");
        return nullptr;
    }
    if (freeQueue->buffNum == 0) {
        if (freeQueue->active == 0 || wait == 0) {
            __atomic_add_fetch(&p->allocFail, 1, __ATOMIC_RELAXED);
            OsProcessMutexUnlock(&freeQueue->lock);
            return nullptr;
        }
        if (OsProcessCondWait(&freeQueue->notEmpty, &freeQueue->lock) != 0) {
            QLOG(QLOG_ERROR, "OsShmMemAllocBuffer buffNum == 0\r\n");
            return nullptr;
        }
        if (freeQueue->buffNum == 0) {
            __atomic_add_fetch(&p->allocFail, 1, __ATOMIC_RELAXED);
            OsProcessMutexUnlock(&freeQueue->lock);
            return nullptr;
        }
    }
    const uint32_t index = freeQueue->entries[freeQueue->readIdx];
    freeQueue->readIdx = (freeQueue->readIdx + 1) % OS_SHM_QUEUE_DEPTH;
    --freeQueue->buffNum;
    if (!ValidIndex(p, index)) {
        __atomic_add_fetch(&p->allocFail, 1, __ATOMIC_RELAXED);
        OsProcessMutexUnlock(&freeQueue->lock);
        return nullptr;
    }
    OsProcessMutexUnlock(&freeQueue->lock);

    QueueBuffer *buf = OSGetBufferByIndex(pool, index);
    buf->offset = 0;
    buf->refCount = 1;
    buf->reserved = 0;
    buf->extraLen = 0;
    buf->data = BlockOf(p, index) + 4;
    buf->len = p->size;
    buf->allocTimeMs = OSUtilMsTime();
    LoneChain(buf);
    Forward(buf, buf->len < OS_SHM_HEADROOM ? buf->len : OS_SHM_HEADROOM);
    return buf;
}

extern "C" int OSFreeBuffer(void *pool, QueueBuffer *buf)
{
    if (pool == nullptr || buf == nullptr) {
        return -1;
    }
    BuffQueue *freeQueue = &PoolOf(pool)->freeQueue;
    if (OsProcessMutexLock(&freeQueue->lock) != 0) {
        QLOG(QLOG_ERROR, "OSFreeBuffer fail\r\n");
        return -1;
    }
    if (buf->refCount == 0) {
        OsProcessMutexUnlock(&freeQueue->lock);
        return 0;
    }
    if (buf->refCount == 1) {
        buf->refCount = 0;
        // Appended under the same hold of the lock: one lock per release on the hot path.
        const bool appended = AppendLocked(freeQueue, buf->index);
        OsProcessMutexUnlock(&freeQueue->lock);
        if (!appended) {
            QLOG(QLOG_ERROR, "OSWriteBufferQue VOS_ERROR\r\n");
        }
        return 0;
    }
    --buf->refCount;
    OsProcessMutexUnlock(&freeQueue->lock);
    return 0;
}

extern "C" int OsShmMemFreeBuffer(void *pool, QueueBuffer *buf)
{
    if (pool == nullptr || buf == nullptr) {
        return -1;
    }
    // A descriptor of another pool would put a foreign index on this free queue.
    if (!OwnedBy(PoolOf(pool), buf)) {
        return -1;
    }
    return OSFreeBuffer(pool, buf);
}

extern "C" QueueBuffer *OsShmMemCopyBuffer(QueueBuffer *buf)
{
    OsShmPoolHandle *handle = nullptr;
    if (buf == nullptr || OsShmAdvancedBufferPtr(buf->handle, &handle) != buf || handle == nullptr) {
        QLOG(QLOG_ERROR, "buffer copy fail!\r\n");
        return nullptr;
    }
    BuffQueue *freeQueue = &PoolOf(handle->addr)->freeQueue;
    if (OsProcessMutexLock(&freeQueue->lock) != 0) {
        QLOG(QLOG_ERROR, "buffer copy fail!\r\n");
        return nullptr;
    }
    QueueBuffer *result = nullptr;
    // A free buffer has no holder to share it with.
    if (buf->refCount != 0 && buf->refCount < OS_SHM_REF_MAX) {
        ++buf->refCount;
        result = buf;
    }
    OsProcessMutexUnlock(&freeQueue->lock);
    return result;
}

extern "C" int OsShmQueueWrite(void *pool, QueueBuffer *buf)
{
    if (pool == nullptr || buf == nullptr || !OwnedBy(PoolOf(pool), buf)) {
        return -1;
    }
    // Only a buffer without other holders can change hands; anything else stays with the
    // caller, and the caller learns it.
    if (buf->refCount != 1) {
        return -1;
    }
    return OSWriteBufferQue(&PoolOf(pool)->dataQueue, buf->index);
}

extern "C" QueueBuffer *OSReadBufferQue(void *pool, uint8_t wait)
{
    if (pool == nullptr) {
        return nullptr;
    }
    uint32_t index = 0;
    if (!TakeEntry(&PoolOf(pool)->dataQueue, wait, &index)) {
        return nullptr;
    }
    return OSGetBufferByIndex(pool, index);
}

extern "C" QueueBuffer *OsShmQueueRead(void *pool, uint8_t wait)
{
    QueueBuffer *buf = OSReadBufferQue(pool, wait);
    if (buf == nullptr) {
        return nullptr;
    }
    buf->data = BlockOf(PoolOf(pool), buf->index) + 4 + buf->offset;
    LoneChain(buf);
    return buf;
}

extern "C" int OsShmActivateQueue(void *pool, uint8_t on)
{
    if (pool == nullptr) {
        return -1;
    }
    BuffQueue *dataQueue = &PoolOf(pool)->dataQueue;
    if (OsProcessMutexLock(&dataQueue->lock) == 0) {
        dataQueue->active = on;
        OsProcessMutexUnlock(&dataQueue->lock);
    } else {
        dataQueue->active = on;
    }
    if (on != 0) {
        return 0;
    }
    for (;;) {
        if (OsProcessMutexLock(&dataQueue->lock) != 0) {
            break;
        }
        if (dataQueue->buffNum == 0) {
            OsProcessMutexUnlock(&dataQueue->lock);
            break;
        }
        const uint32_t index = dataQueue->entries[dataQueue->readIdx];
        dataQueue->readIdx = (dataQueue->readIdx + 1) % OS_SHM_QUEUE_DEPTH;
        --dataQueue->buffNum;
        OsProcessMutexUnlock(&dataQueue->lock);
        QueueBuffer *buf = OSGetBufferByIndex(pool, index);
        if (buf == nullptr) {
            break;
        }
        OSFreeBuffer(pool, buf);
    }
    if (OsProcessMutexLock(&dataQueue->lock) == 0) {
        OsProcessCondBroadcast(&dataQueue->notEmpty);
        OsProcessMutexUnlock(&dataQueue->lock);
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
