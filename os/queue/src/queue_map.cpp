// The queue map: 512 named slots in shared memory that give pools queue ids, count the
// modules attached to each queue, and let buffers travel between queues as handles.
//
// Each process keeps a local table of the pools it has mapped. A queue id works in a
// process only while both its slot and the local entry hold it, so ids of destroyed or
// recreated queues are refused everywhere.

#include "queue_internal.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

#include "boundsafe.h"

OsShmQueueMap *g_stQueueMap = nullptr;
OsShmInfo g_shmInfo;
OsShmLocalQueue g_map[OS_SHM_MAP_SLOTS];

using vyra_queue::PoolOf;
using vyra_queue::PoolView;
using vyra_queue::RingPos;

namespace {

constexpr uint32_t kSlotMask = 0x1FFu;
constexpr uint32_t kSeqShift = 12;
constexpr uint32_t kDetachWaits = 10;
constexpr uint32_t kDetachWaitMs = 5;

// Guards this process's view of the map (attach and stop), never held across a wait.
std::mutex g_stateLock;
void ForkPrepare() { g_stateLock.lock(); }
void ForkRelease() { g_stateLock.unlock(); }

// The map logs while it holds the state lock, and the local logger holds its own lock across
// a fork. Handlers registered later run first before a fork, so these are registered once
// the logger exists (an empty line makes it without writing anything): the state lock is
// then taken before the logger's at a fork too, never the other way round.
std::once_flag g_forkHandlersOnce;
void RegisterForkHandlers()
{
    std::call_once(g_forkHandlersOnce, [] {
        OsLogPrintf(QLOG_PROGRESS, OS_QUEUE_MODULE, "%s", "");
        pthread_atfork(ForkPrepare, ForkRelease, ForkRelease);
    });
}

// Pools whose queue went while some of their buffers were still held: the mapping stays
// until the map is stopped, so no holder is left with an unmapped buffer.
OsShmPoolHandle g_retired[OS_SHM_MAP_SLOTS];

// The map mutex; a map whose mutex is taken over from a dead holder is logged as recovered.
class MapLock {
public:
    explicit MapLock(OsShmQueueMap *map) : map_(map), locked_(false)
    {
        uint32_t deadHolder = 0;
        locked_ = map != nullptr && vyra_queue::LockTakingOver(&map->lock, &deadHolder) == 0;
        if (locked_ && deadHolder != 0) {
            QLOG(QLOG_ERROR, "queue map %s recovered: the holder of its lock (tid %u) died holding it\r\n",
                 g_shmInfo.name, deadHolder);
        }
    }
    ~MapLock()
    {
        if (locked_) {
            OsProcessMutexUnlock(&map_->lock);
        }
    }
    MapLock(const MapLock &) = delete;
    MapLock &operator=(const MapLock &) = delete;
    bool Locked() const { return locked_; }

private:
    OsShmQueueMap *map_;
    bool locked_;
};

OsShmQueueMap *Map() { return __atomic_load_n(&g_stQueueMap, __ATOMIC_ACQUIRE); }

void ReleasePool(OsShmPoolHandle *pool)
{
    if (pool->addr != nullptr) {
        OsShmDesotryPool(pool);
    }
    memset(pool, 0, sizeof(*pool));
}

void Retire(OsShmPoolHandle *pool)
{
    if (pool->addr == nullptr) {
        return;
    }
    for (OsShmPoolHandle &r : g_retired) {
        if (r.addr == nullptr) {
            r = *pool;
            memset(pool, 0, sizeof(*pool));
            return;
        }
    }
    // No room to remember it: keep it mapped for the life of the process.
    memset(pool, 0, sizeof(*pool));
}

uint32_t FreeBuffers(const OsShmPoolHandle *pool)
{
    return __atomic_load_n(&PoolOf(pool->addr)->freeQueue.buffNum, __ATOMIC_ACQUIRE);
}

bool BuffersOut(const OsShmPoolHandle *pool) { return FreeBuffers(pool) < pool->count; }

// Modules named in a slot; the count lives in shared memory, the names in eight places.
uint32_t SlotRefs(const OsShmQueueSlot *slot)
{
    return slot->refCount < OS_SHM_MAP_MODULES ? slot->refCount : OS_SHM_MAP_MODULES;
}

// The local pool of a slot when this process holds the slot's current queue; read without
// the map mutex because it is called under a queue's own lock (the lock order is map
// mutex before queue mutex).
OsShmPoolHandle *SlotPoolNoLock(OsShmQueueMap *map, uint32_t slot)
{
    const uint32_t id = __atomic_load_n(&map->slots[slot].queueId, __ATOMIC_ACQUIRE);
    if (id == 0 || __atomic_load_n(&g_map[slot].queueId, __ATOMIC_ACQUIRE) != id) {
        return nullptr;
    }
    return &g_map[slot].pool;
}

void ClearLocal(uint32_t slot)
{
    __atomic_store_n(&g_map[slot].queueId, 0u, __ATOMIC_RELEASE);
    memset(&g_map[slot].pool, 0, sizeof(g_map[slot].pool));
}

// The shared-memory library refuses a region another user could have placed or written
// (errno EACCES); the queue's log says which one, beside the library's own report.
void LogIfRefused(int ret, int err, const char *what, const char *name)
{
    if (ret < 0 && err == EACCES) {
        QLOG(QLOG_ERROR, "%s %.*s refused: not this user's own\r\n", what, static_cast<int>(OS_SHM_NAME_LEN),
             name != nullptr ? name : "");
    }
}

bool AttachMap(OsShmInfo *info, OsShmQueueMap *map)
{
    if (info->size < sizeof(OsShmQueueMap)) {
        OsSharememFree(info);
        return false;
    }
    g_shmInfo = *info;
    __atomic_store_n(&g_stQueueMap, map, __ATOMIC_RELEASE);
    return true;
}

// Names the queue a freshly allocated buffer belongs to. A buffer that goes round the same
// queue keeps the same handle: it is written only when it changes, so the cache line readers
// check it on is not taken from them on every allocation.
void StampHandle(QueueBuffer *buf, uint32_t queueId)
{
    const uint32_t handle = ((queueId << 16) & 0x1FF0000u) | (buf->index & 0xFFFFu);
    if (buf->handle != handle) {
        buf->handle = handle;
    }
    if (buf->queueId != queueId) {
        buf->queueId = queueId;
    }
}

} // namespace

extern "C" const char *OsShmAdvancedQueueServerInit(const char *name)
{
    RegisterForkHandlers();
    std::lock_guard<std::mutex> guard(g_stateLock);
    if (OsShmQueueMap *map = Map()) {
        return map->name;
    }
    OsShmReq req{};
    if (name == nullptr || strcpy_s(req.name, sizeof(req.name), name) != EOK) {
        QLOG(QLOG_ERROR, "strcpy_s error\r\n");
        return nullptr;
    }
    req.size = sizeof(OsShmQueueMap);
    OsShmInfo info{};
    int ret = OsSharememCreate(&req, &info);
    if (ret != 0) {
        QLOG(QLOG_ERROR, "osInitMap OsSharememGetHandle error %d.\r\n", ret);
        return nullptr;
    }
    OsShmQueueMap *map = static_cast<OsShmQueueMap *>(info.addr);
    if (memset_s(map, sizeof(*map), 0, sizeof(*map)) != EOK) {
        QLOG(QLOG_ERROR, "memset_s error\r\n");
    }
    if (OsProcessMutexInitRecursive(&map->lock) != 0) {
        QLOG(QLOG_ERROR, "OsProcessMutexInitRecursive poolLock error\r\n");
    }
    memcpy(map->name, info.name, sizeof(map->name));
    map->seq = OSUtilMsTime();
    if (!AttachMap(&info, map)) {
        return nullptr;
    }
    return map->name;
}

extern "C" int OsShmAdvancedQueueClientInit(const char *name)
{
    RegisterForkHandlers();
    std::lock_guard<std::mutex> guard(g_stateLock);
    if (Map() != nullptr) {
        return 0;
    }
    OsShmInfo info{};
    int ret = OsSharememGetHandle(name, &info);
    const int err = errno;
    if (ret != 0 || !AttachMap(&info, static_cast<OsShmQueueMap *>(info.addr))) {
        QLOG(QLOG_ERROR, "osInitMap OsSharememGetHandle error %d.\r\n", ret);
        LogIfRefused(ret, err, "map", name);
        return -1;
    }
    return 0;
}

extern "C" int osGetRefIndex(const OsShmQueueSlot *slot, const char *module)
{
    if (slot == nullptr || module == nullptr) {
        return -1;
    }
    const uint32_t n = SlotRefs(slot);
    for (uint32_t i = 0; i < n; ++i) {
        if (strncmp(slot->modules[i], module, sizeof(slot->modules[i])) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Resolving an id is on every allocation, free, write and read, by producers and consumers
// at once; it reads the two ids with acquire loads instead of taking the map mutex, so each
// of those operations takes only its queue's own lock. Slots and local entries publish
// their id last (release), after everything the id guards.
extern "C" OsShmPoolHandle *osGetMapQueue(uint32_t queueId)
{
    OsShmQueueMap *map = Map();
    if (map == nullptr) {
        return nullptr;
    }
    const uint32_t slot = queueId & kSlotMask;
    if (queueId != 0 && SlotPoolNoLock(map, slot) != nullptr &&
        __atomic_load_n(&map->slots[slot].queueId, __ATOMIC_ACQUIRE) == queueId) {
        return &g_map[slot].pool;
    }
    QLOG(QLOG_ERROR, "Queue %x not init, name:%s .\r\n", queueId, g_map[slot].pool.name);
    return nullptr;
}

namespace {

// Entries a bulk read takes per hold of the queue's lock.
constexpr uint32_t kReadChunk = 64;

// Takes up to max entries off a queue whose lock the caller holds; returns how many.
uint32_t TakeEntries(BuffQueue *queue, uint32_t *entries, uint32_t max)
{
    const uint32_t queued = vyra_queue::Queued(queue);
    const uint32_t n = queued < max ? queued : max;
    uint32_t pos = queue->readIdx;
    for (uint32_t i = 0; i < n; ++i) {
        entries[i] = queue->entries[RingPos(pos + i)];
    }
    queue->readIdx = RingPos(pos + n);
    vyra_queue::SetQueued(queue, queued - n);
    return n;
}

// osGetMapQueue without a call on every buffer operation: the same two ids checked inline;
// a refused id goes through osGetMapQueue, which logs it.
inline OsShmPoolHandle *MapQueue(uint32_t queueId)
{
    OsShmQueueMap *map = Map();
    const uint32_t slot = queueId & kSlotMask;
    if (map != nullptr && queueId != 0 && __atomic_load_n(&map->slots[slot].queueId, __ATOMIC_ACQUIRE) == queueId &&
        __atomic_load_n(&g_map[slot].queueId, __ATOMIC_ACQUIRE) == queueId) {
        return &g_map[slot].pool;
    }
    return osGetMapQueue(queueId);
}

} // namespace

extern "C" int osCreateQueueId(const OsShmQueueDesc *desc, const OsShmPoolHandle *pool, uint32_t *queueId)
{
    OsShmQueueMap *map = Map();
    if (desc == nullptr || pool == nullptr || queueId == nullptr) {
        return -1;
    }
    MapLock lock(map);
    if (!lock.Locked()) {
        return -1;
    }
    for (uint32_t slot = 0; slot < OS_SHM_MAP_SLOTS; ++slot) {
        OsShmQueueSlot *s = &map->slots[slot];
        if (s->queueId != 0) {
            continue;
        }
        uint32_t id = 0;
        do {
            id = slot | (map->seq << kSeqShift);
            ++map->seq;
        } while (id == 0);
        memset(s, 0, sizeof(*s));
        s->sizeClass = desc->sizeClass;
        s->count = desc->count;
        memcpy(s->name, pool->name, sizeof(s->name));
        __atomic_store_n(&s->queueId, id, __ATOMIC_RELEASE);
        // A pool this process still maps from an earlier queue of the slot.
        if (g_map[slot].pool.addr != nullptr) {
            Retire(&g_map[slot].pool);
        }
        g_map[slot].pool = *pool;
        __atomic_store_n(&g_map[slot].queueId, id, __ATOMIC_RELEASE);
        *queueId = id;
        return 0;
    }
    return -1;
}

extern "C" int OsShmAdvancedBuffCreateQueue(OsShmQueueDesc *desc, uint32_t *queueId)
{
    OsShmQueueMap *map = Map();
    if (desc == nullptr || queueId == nullptr || map == nullptr) {
        QLOG(QLOG_ERROR, "create queue param invalid\r\n");
        return -1;
    }
    // The name this process mapped the map by, not the copy in the region that any process
    // of the map can rewrite.
    const char *mapName = g_shmInfo.name;
    const char *marker = strstr(mapName, OS_SHM_MARKER);
    if (marker == nullptr) {
        QLOG(QLOG_ERROR, "g_stQueueMap service name invalid\r\n");
        return -1;
    }
    if (strncpy_s(desc->name, sizeof(desc->name), mapName, static_cast<size_t>(marker - mapName)) != EOK) {
        QLOG(QLOG_ERROR, "create queue strncpy_s failed\r\n");
        return -1;
    }
    OsShmPoolHandle pool{};
    if (OsShmBuffQueueInit(desc, &pool) != 0) {
        QLOG(QLOG_ERROR, "create queue OsShmBuffQueueInit failed\r\n");
        return -1;
    }
    if (osCreateQueueId(desc, &pool, queueId) != 0) {
        QLOG(QLOG_ERROR, "OsShmAdvancedBuffCreateQueue osCreateQueueId error!\r\n");
        OsShmDesotryPool(&pool);
        return -1;
    }
    return 0;
}

extern "C" int OsShmAdvancedInitQueue(uint32_t queueId, const char *module)
{
    OsShmQueueMap *map = Map();
    if (queueId == 0 || map == nullptr || module == nullptr) {
        return -1;
    }
    MapLock lock(map);
    if (!lock.Locked()) {
        return -1;
    }
    const uint32_t slot = queueId & kSlotMask;
    OsShmQueueSlot *s = &map->slots[slot];
    if (s->queueId != queueId) {
        QLOG(QLOG_ERROR, "invalid queueId:%x\r\n", queueId);
        return -1;
    }
    if (osGetRefIndex(s, module) >= 0) {
        QLOG(QLOG_ERROR, "moudle %s inited.\r\n", module);
        return -1;
    }
    // Eight names fit a slot; a ninth module would write past them.
    if (s->refCount >= OS_SHM_MAP_MODULES) {
        QLOG(QLOG_ERROR, "queue %x has %u modules, moudle %s refused.\r\n", queueId, s->refCount, module);
        return -1;
    }
    if (strlen(module) >= sizeof(s->modules[0])) {
        QLOG(QLOG_ERROR, "strcpy_s error\r\n");
        return -1;
    }
    if (g_map[slot].queueId != queueId) {
        // The class and count are read once, checked against the mapping, and from then on
        // taken from this process's handle only.
        const uint32_t sizeClass = s->sizeClass;
        const uint32_t count = s->count;
        OsShmInfo info{};
        const int ret = OsSharememGetHandle(s->name, &info);
        const int err = errno;
        if (ret != 0) {
            QLOG(QLOG_ERROR, "OsSharememGetHandle error\r\n");
            LogIfRefused(ret, err, "pool", s->name);
            return -1;
        }
        const OsShmBuffPool *p = PoolOf(info.addr);
        if (sizeClass > OS_SHM_SIZE_CLASS_MAX || count > OS_SHM_MAX_BUFFERS ||
            info.size < vyra_queue::PoolBytes(sizeClass, count) || p->count != count) {
            OsSharememFree(&info);
            QLOG(QLOG_ERROR, "OsSharememGetHandle error\r\n");
            return -1;
        }
        OsShmPoolHandle mapped{};
        mapped.addr = static_cast<uint8_t *>(info.addr);
        mapped.sizeClass = sizeClass;
        mapped.count = count;
        memcpy(mapped.name, info.name, sizeof(mapped.name));
        mapped.fd = info.fd;
        if (!vyra_queue::RegisterPool(mapped)) {
            OsSharememFree(&info);
            QLOG(QLOG_ERROR, "OsSharememGetHandle error\r\n");
            return -1;
        }
        if (g_map[slot].pool.addr != nullptr) {
            Retire(&g_map[slot].pool);
        }
        g_map[slot].pool = mapped;
        __atomic_store_n(&g_map[slot].queueId, queueId, __ATOMIC_RELEASE);
    }
    strcpy_s(s->modules[s->refCount], sizeof(s->modules[0]), module);
    ++s->refCount;
    return 0;
}

extern "C" int osDestroyQueueId(uint32_t queueId, const char *module)
{
    OsShmQueueMap *map = Map();
    MapLock lock(map);
    if (!lock.Locked() || queueId == 0 || module == nullptr) {
        return -1;
    }
    const uint32_t slot = queueId & kSlotMask;
    OsShmQueueSlot *s = &map->slots[slot];
    const int idx = s->queueId == queueId ? osGetRefIndex(s, module) : -1;
    if (idx < 0) {
        QLOG(QLOG_ERROR, "osGetRefIndex invalid moduleName %s, queueid:%x\r\n", module, queueId);
        return -1;
    }
    const uint32_t refs = SlotRefs(s);
    if (refs <= 1) {
        __atomic_store_n(&s->queueId, 0u, __ATOMIC_RELEASE);
        s->refCount = 0;
        memset(s->modules, 0, sizeof(s->modules));
        QLOG(QLOG_ERROR, "osDestroyQueueId ref 0 id:%x\r\n", queueId);
        OsShmPoolHandle pool{};
        if (g_map[slot].queueId == queueId) {
            pool = g_map[slot].pool;
            ClearLocal(slot);
        }
        if (pool.addr != nullptr) {
            if (BuffersOut(&pool)) {
                Retire(&pool);
            } else {
                ReleasePool(&pool);
            }
        }
        return 0;
    }
    const uint32_t last = refs - 1;
    if (static_cast<uint32_t>(idx) != last &&
        strcpy_s(s->modules[idx], sizeof(s->modules[idx]), s->modules[last]) != EOK) {
        QLOG(QLOG_ERROR, "strcpy_s error.\r\n");
    }
    memset(s->modules[last], 0, sizeof(s->modules[last]));
    s->refCount = last;
    QLOG(QLOG_ERROR, "osDestroyQueueId ref-- ref:%u, id:%x\r\n", s->refCount, queueId);
    return 0;
}

extern "C" int OsShmAdvancedDestroyQueue(uint32_t queueId, const char *module)
{
    OsShmQueueMap *map = Map();
    if (module == nullptr || map == nullptr) {
        return -1;
    }
    QLOG(QLOG_ERROR, "OsShmAdvancedDestroyQueue moduleName: %s, queueId: %x\r\n", module, queueId);
    OsShmPoolHandle *pool = MapQueue(queueId);
    if (pool == nullptr) {
        QLOG(QLOG_ERROR, "OsShmAdvancedDestroyQueue osGetMapQueue failed.\r\n");
        return -1;
    }
    {
        MapLock lock(map);
        if (osGetRefIndex(&map->slots[queueId & kSlotMask], module) < 0) {
            QLOG(QLOG_ERROR, "osGetRefIndex invalid moduleName %s, queueid:%x\r\n", module, queueId);
            return -1;
        }
    }
    uint32_t waits = 0;
    while (waits < kDetachWaits && BuffersOut(pool)) {
        vyra_queue::Sleep(kDetachWaitMs);
        ++waits;
        QLOG(QLOG_PROGRESS, "destroy queue[id=%x] again. cnt [%d], desotry.cnt [%d], freeQueue.buffNum [%d]\r\n",
             queueId, static_cast<int>(waits), static_cast<int>(pool->count), static_cast<int>(FreeBuffers(pool)));
    }
    if (waits != 0) {
        QLOG(QLOG_ERROR, "destroy queue[id=%x] wait end!. cnt[%d], desotry.cnt[%d], freeQueue.buffNum[%d]\r\n",
             queueId, static_cast<int>(waits), static_cast<int>(pool->count), static_cast<int>(FreeBuffers(pool)));
    }
    return osDestroyQueueId(queueId, module) == 0 ? 0 : -1;
}

extern "C" QueueBuffer *OsShmAdvancedMemAllocBuffer(uint32_t queueId, uint8_t wait)
{
    OsShmPoolHandle *pool = MapQueue(queueId);
    if (pool == nullptr) {
        QLOG(QLOG_ERROR, "GetMapQueue fail, queueid = 0x%08x. pid = %d\r\n", queueId, static_cast<int>(getpid()));
        return nullptr;
    }
    QueueBuffer *buf = vyra_queue::AllocBuffer(vyra_queue::ViewOf(*pool), wait);
    if (buf == nullptr) {
        QLOG(QLOG_ERROR, "alloc Buffer fail, queue_id: 0x%x.\r\n", queueId);
        return nullptr;
    }
    StampHandle(buf, queueId);
    return buf;
}

namespace {

// A buffer of a pool whose last module detached while buffers were still out goes back to the
// pool this process keeps mapped for it; once every buffer of that pool is back, nobody can
// reach the region through this process any more and it is unmapped. False when the buffer is
// no retired pool's.
bool FreeToRetired(QueueBuffer *buf)
{
    MapLock lock(Map());
    if (!lock.Locked()) {
        return false;
    }
    for (OsShmPoolHandle &r : g_retired) {
        if (r.addr == nullptr || vyra_queue::FreeBuffer(vyra_queue::ViewOf(r), buf) != 0) {
            continue;
        }
        if (!BuffersOut(&r)) {
            QLOG(QLOG_PROGRESS, "retired pool %s: every buffer is back, released\r\n", r.name);
            ReleasePool(&r);
        }
        return true;
    }
    return false;
}

} // namespace

extern "C" int OsShmAdvancedMemFreeBuffer(QueueBuffer *buf)
{
    if (buf == nullptr) {
        QLOG(QLOG_ERROR, "free buffer nullptr!\r\n");
        return -1;
    }
    OsShmPoolHandle *pool = MapQueue(buf->queueId);
    if (pool == nullptr && FreeToRetired(buf)) {
        return 0;
    }
    if (pool == nullptr || vyra_queue::FreeBuffer(vyra_queue::ViewOf(*pool), buf) != 0) {
        QLOG(QLOG_ERROR, "free buffer fail, invliad poolId: %x.\r\n", buf->queueId);
        return -1;
    }
    return 0;
}

extern "C" uint32_t OsShmAdvancedMemAllocBulk(uint32_t queueId, uint8_t wait, QueueBuffer **out, uint32_t max)
{
    OsShmPoolHandle *pool = MapQueue(queueId);
    if (pool == nullptr) {
        QLOG(QLOG_ERROR, "GetMapQueue fail, queueid = 0x%08x. pid = %d\r\n", queueId, static_cast<int>(getpid()));
        return 0;
    }
    if (out == nullptr) {
        return 0;
    }
    const uint32_t got = vyra_queue::AllocBuffers(vyra_queue::ViewOf(*pool), wait, out, max);
    if (got == 0 && max != 0) {
        QLOG(QLOG_ERROR, "alloc Buffer fail, queue_id: 0x%x.\r\n", queueId);
    }
    for (uint32_t i = 0; i < got; ++i) {
        StampHandle(out[i], queueId);
    }
    return got;
}

extern "C" uint32_t OsShmAdvancedMemFreeBulk(QueueBuffer **bufs, uint32_t n)
{
    if (bufs == nullptr) {
        return 0;
    }
    uint32_t freed = 0;
    // Each run of buffers of one queue goes back under one hold of its free queue's lock.
    for (uint32_t start = 0; start < n;) {
        if (bufs[start] == nullptr) {
            QLOG(QLOG_ERROR, "free buffer nullptr!\r\n");
            ++start;
            continue;
        }
        const uint32_t queueId = bufs[start]->queueId;
        uint32_t end = start + 1;
        while (end < n && bufs[end] != nullptr && bufs[end]->queueId == queueId) {
            ++end;
        }
        OsShmPoolHandle *pool = MapQueue(queueId);
        uint32_t released = 0;
        if (pool != nullptr) {
            released = vyra_queue::FreeBuffers(vyra_queue::ViewOf(*pool), bufs + start, end - start);
        } else {
            while (start + released < end && FreeToRetired(bufs[start + released])) {
                ++released;
            }
        }
        for (uint32_t i = released; i < end - start; ++i) {
            QLOG(QLOG_ERROR, "free buffer fail, invliad poolId: %x.\r\n", queueId);
        }
        freed += released;
        start = end;
    }
    return freed;
}

extern "C" int OsShmAdvancedWriteBulkQueue(uint32_t queueId, QueueBuffer **bufs, uint32_t n)
{
    OsShmPoolHandle *pool = MapQueue(queueId);
    if (pool == nullptr || (bufs == nullptr && n != 0)) {
        return -1;
    }
    for (uint32_t i = 0; i < n; ++i) {
        if (bufs[i] == nullptr) {
            return -1;
        }
    }
    const PoolView view = vyra_queue::ViewOf(*pool);
    BuffQueue *queue = &view.region->dataQueue;
    if (vyra_queue::LockQueue(view, queue) != 0) {
        return -1;
    }
    if (static_cast<uint64_t>(vyra_queue::Queued(queue)) + n > OS_SHM_QUEUE_DEPTH) {
        const uint32_t queued = vyra_queue::Queued(queue);
        vyra_queue::UnlockQueue(queue);
        QLOG(QLOG_ERROR,
             "writeBulkQueue fail, the buffer was less then max, maxNum: %u, pBuffQueue->buffNum: %u.\r\n",
             OS_SHM_QUEUE_DEPTH, queued);
        return -1;
    }
    if (queue->active == 0) {
        vyra_queue::UnlockQueue(queue);
        QLOG(QLOG_ERROR, "writeBulkQueue fail, pBuffQue was unActivited!, queueId: %x.\r\n", queueId);
        return -1;
    }
    for (uint32_t i = 0; i < n; ++i) {
        queue->entries[RingPos(queue->writeIdx)] = bufs[i]->handle;
        queue->writeIdx = RingPos(queue->writeIdx + 1);
    }
    vyra_queue::SetQueued(queue, vyra_queue::Queued(queue) + n);
    vyra_queue::UnlockAndSignal(queue);
    if (n != 0) {
        vyra_queue::NoteWritten(queueId);
    }
    return 0;
}

extern "C" uint32_t OsShmAdvancedReadBulkQueue(uint32_t queueId, uint8_t wait, QueueBuffer **out, uint32_t max)
{
    OsShmPoolHandle *pool = MapQueue(queueId);
    if (pool == nullptr) {
        QLOG(QLOG_ERROR, "read BulkQueue fail, invliad QueueId: %x\r\n", queueId);
        return 0;
    }
    if (out == nullptr || max == 0) {
        return 0;
    }
    OsShmQueueMap *map = Map();
    const PoolView view = vyra_queue::ViewOf(*pool);
    BuffQueue *queue = &view.region->dataQueue;
    if (wait != 0) {
        vyra_queue::SpinForEntry(queue);
    }
    if (vyra_queue::LockQueue(view, queue) != 0) {
        QLOG(QLOG_ERROR, "readQueue shLck fail.\r\n");
        return 0;
    }
    if (vyra_queue::Queued(queue) == 0 && queue->active != 0 && wait != 0 && vyra_queue::WaitQueue(view, queue) != 0) {
        QLOG(QLOG_ERROR, "readQueue shLck fail.\r\n");
        return 0;
    }
    // Entries are taken under the lock, their buffers resolved after it: a reader owns what
    // it took, and the descriptors, last written by their producer on another core, are
    // fetched without keeping the producer's next write waiting on the lock.
    const uint32_t ownSlot = queueId & kSlotMask;
    uint32_t taken = 0;
    for (;;) {
        uint32_t handles[kReadChunk];
        const uint32_t want = max - taken < kReadChunk ? max - taken : kReadChunk;
        const uint32_t n = TakeEntries(queue, handles, want);
        vyra_queue::UnlockQueue(queue);
        for (uint32_t i = 0; i < n && n > 1; ++i) {
            if ((handles[i] >> 16) == ownSlot) {
                vyra_queue::PrefetchForRead(view, handles[i] & 0xFFFFu);
            }
        }
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t handle = handles[i];
            if (handle > OS_SHM_MAX_HANDLE) {
                continue;
            }
            // Entries of the queue's own pool (nearly all) need no second look-up.
            PoolView ownerView = view;
            if ((handle >> 16) != ownSlot) {
                OsShmPoolHandle *owner = SlotPoolNoLock(map, handle >> 16);
                ownerView = owner != nullptr ? vyra_queue::ViewOf(*owner) : PoolView{};
            }
            QueueBuffer *buf = vyra_queue::BufferAt(ownerView, handle & 0xFFFFu);
            if (buf == nullptr || buf->handle != handle) {
                continue; // a stale entry: consumed and dropped
            }
            buf->data = vyra_queue::DataAt(ownerView, buf);
            out[taken++] = buf;
        }
        // Stale entries do not count: the read goes on while entries are queued.
        if (taken == max || n < want || vyra_queue::LockQueue(view, queue) != 0) {
            return taken;
        }
    }
}

extern "C" int OsShmAdvancedActivateQueue(uint32_t queueId, uint8_t on)
{
    OsShmPoolHandle *pool = MapQueue(queueId);
    if (pool == nullptr) {
        return -1;
    }
    const PoolView view = vyra_queue::ViewOf(*pool);
    BuffQueue *queue = &view.region->dataQueue;
    if (vyra_queue::LockQueue(view, queue) == 0) {
        queue->active = on;
        vyra_queue::UnlockQueue(queue);
    } else {
        queue->active = on;
    }
    if (on != 0) {
        return 0;
    }
    QueueBuffer *bufs[OS_SHM_BULK_DRAIN];
    uint32_t n = 0;
    while ((n = OsShmAdvancedReadBulkQueue(queueId, 0, bufs, OS_SHM_BULK_DRAIN)) != 0) {
        for (uint32_t i = 0; i < n; ++i) {
            OsShmAdvancedMemFreeBuffer(bufs[i]);
        }
    }
    if (vyra_queue::LockQueue(view, queue) == 0) {
        OsProcessCondBroadcast(&queue->notEmpty);
        vyra_queue::UnlockQueue(queue);
    }
    return 0;
}

extern "C" OsShmPoolHandle *OsShmAdvancedGetQueByID(uint32_t handle)
{
    OsShmQueueMap *map = Map();
    if (handle > OS_SHM_MAX_HANDLE || map == nullptr) {
        return nullptr;
    }
    MapLock lock(map);
    return lock.Locked() ? SlotPoolNoLock(map, handle >> 16) : nullptr;
}

extern "C" QueueBuffer *OsShmAdvancedBufferPtr(uint32_t handle, OsShmPoolHandle **pool)
{
    OsShmPoolHandle *owner = OsShmAdvancedGetQueByID(handle);
    if (owner == nullptr) {
        return nullptr;
    }
    QueueBuffer *buf = vyra_queue::BufferAt(vyra_queue::ViewOf(*owner), handle & 0xFFFFu);
    if (buf == nullptr || buf->handle != handle) {
        return nullptr;
    }
    if (pool != nullptr) {
        *pool = owner;
    }
    return buf;
}

extern "C" int OSShmAdvancedGetQueinfoByID(uint32_t queueId, OsShmPoolHandle *dest)
{
    if (dest == nullptr) {
        return -1;
    }
    OsShmPoolHandle *pool = MapQueue(queueId);
    if (pool == nullptr) {
        return -1;
    }
    *dest = *pool;
    return 0;
}

extern "C" int OsShmAdvancedCopyQueue(uint32_t queueId, uint32_t *dest)
{
    if (Map() == nullptr || dest == nullptr) {
        return -1;
    }
    *dest = queueId;
    return 0;
}

extern "C" int OsShmAdvancedPrintBufferPool(uint32_t queueId, char *text, uint32_t size)
{
    OsShmPoolHandle *pool = MapQueue(queueId);
    if (pool == nullptr) {
        return -1;
    }
    return OsShmPrintBufferPool(pool->addr, text, size);
}

extern "C" int32_t OsShmAdvancedBytes(uint32_t sizeClass) { return OSMemByteChoose(sizeClass); }

extern "C" int OsShmAdvancedQueueDeinit(const char *caller)
{
    if (caller != nullptr) {
        QLOG(QLOG_PROGRESS, "uninit [%s].\r\n", caller);
    }
    std::lock_guard<std::mutex> guard(g_stateLock);
    OsShmQueueMap *map = Map();
    if (map == nullptr) {
        return -1;
    }
    {
        MapLock lock(map);
        for (uint32_t slot = 0; slot < OS_SHM_MAP_SLOTS; ++slot) {
            OsShmQueueSlot *s = &map->slots[slot];
            const uint32_t id = s->queueId;
            if (id != 0 && g_map[slot].queueId == id) {
                OsShmAdvancedActivateQueue(id, 0);
                if (s->refCount == 0) {
                    // Created here and never attached: nobody else can hold it.
                    __atomic_store_n(&s->queueId, 0u, __ATOMIC_RELEASE);
                } else {
                    osDestroyQueueId(id, s->modules[0]);
                    for (uint32_t again = 1; s->queueId == id && again <= kDetachWaits; ++again) {
                        QLOG(QLOG_PROGRESS, "destroy queue[id=%x] again. cnt [%d]\r\n", id, static_cast<int>(again));
                        osDestroyQueueId(id, s->modules[0]);
                    }
                }
            }
            // Whatever this process still maps of the slot goes now.
            if (g_map[slot].pool.addr != nullptr) {
                OsShmPoolHandle pool = g_map[slot].pool;
                ClearLocal(slot);
                ReleasePool(&pool);
            }
        }
        for (OsShmPoolHandle &r : g_retired) {
            ReleasePool(&r);
        }
    }
    OsSharememFree(&g_shmInfo);
    memset(&g_shmInfo, 0, sizeof(g_shmInfo));
    __atomic_store_n(&g_stQueueMap, static_cast<OsShmQueueMap *>(nullptr), __ATOMIC_RELEASE);
    return 0;
}
