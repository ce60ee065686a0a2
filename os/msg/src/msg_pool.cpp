/*
 * Data buffers of the bus (optional fixed-chunk pool, else the monitored allocator), the
 * bus's formatted output and the text dumps of its state.
 */
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <sys/time.h>
#include <unistd.h>

#include "msg_internal.h"

namespace {

/*
 * Every buffer the bus hands out starts with this head, just before the bytes handed out. Its
 * mark says where the buffer came from, so that a release returns a block to where it came
 * from whatever size the caller names: a pool chunk to the pool that made it, any other block
 * to the monitored allocator.
 */
struct BufHead {
    uint32_t mark;
    uint32_t poolId; /* the pool that made a chunk; 0 for an allocator block */
    uint32_t cap;    /* usable bytes */
    uint32_t spare;
};
static_assert(sizeof(BufHead) == MSG_BUF_HEAD_LEN, "keeps the bytes handed out 16-byte aligned");

constexpr uint32_t kHeapMark = 0x48454150u;     /* from the monitored allocator */
constexpr uint32_t kPoolUsedMark = 0x504F4F4Cu; /* a pool chunk handed out */
constexpr uint32_t kPoolFreeMark = 0x46524545u; /* a pool chunk on its free list */
constexpr uint32_t kCachedMark = 0x43414348u;   /* an allocator block waiting for reuse */

/* The free list links its chunks through their first usable bytes (chunks have at least 16). */
struct MsgPool {
    BufHead *freeList;
    uint32_t freeCount;
    uint32_t usedCount;
    uint32_t poolSize;
    uint32_t chunkSize;
    uint32_t chunkCount;
    uint32_t id;
};

OsMutex g_poolLock = OS_MUTEX_INITIALIZER;
MsgPool *g_pool = nullptr;
uint32_t g_lastPoolId = 0; /* guarded by g_poolLock */
/* Read without the lock: the pool is switched on before traffic and off after it. */
std::atomic<bool> g_poolOn{false};
std::atomic<uint32_t> g_chunkSize{0};

/* Processes that may switch the pool on: the whole process name must be one of these. */
const char *const kPoolProcs[] = {"vyra_video_server", "vyra_audio_server", "vyra_audio_proxy"};

constexpr uint32_t kPoolMin = 10240u;
constexpr uint32_t kPoolMax = 1048576u;
constexpr uint32_t kChunkMin = 16u;
constexpr uint32_t kChunkMax = 3072u;

std::atomic<uint32_t> g_logLevel{3u};
std::atomic<OsMsgLogFunc> g_logFunc{nullptr};
const char *const kLevelNames[] = {"DEBUG", "INFO ", "WARN ", "ERROR", "FATAL"};

void *UserOf(BufHead *h) { return reinterpret_cast<uint8_t *>(h) + sizeof(BufHead); }
BufHead *HeadOf(void *user) { return reinterpret_cast<BufHead *>(static_cast<uint8_t *>(user) - sizeof(BufHead)); }
BufHead *&NextFree(BufHead *h) { return *reinterpret_cast<BufHead **>(UserOf(h)); }

/* Whether released blocks are kept for reuse: only while the monitored allocator is off,
 * whose records and guard pages must see every block come and go. Its mode is fixed by the
 * first call that goes through it, so the bus's first block tells: a monitored block has a
 * live record. */
enum : uint32_t { kRecycleUnknown = 0u, kRecycleOn = 1u, kRecycleOff = 2u };
std::atomic<uint32_t> g_recycle{kRecycleUnknown};

uint32_t RecycleMode()
{
    uint32_t mode = g_recycle.load(std::memory_order_relaxed);
    if (mode == kRecycleUnknown) {
        void *probe = MSG_ALLOC(1u);
        mode = probe != nullptr && SysMemCheckUserAddr(probe, nullptr) < 0 ? kRecycleOn : kRecycleOff;
        if (probe != nullptr) {
            MSG_FREE(probe);
            g_recycle.store(mode, std::memory_order_relaxed);
        }
    }
    return mode;
}

void *HeapTake(uint32_t size)
{
    /* A monitored block keeps its exact size, so that its guard page follows the last byte. */
    int cls = RecycleMode() == kRecycleOn ? MsgRecycleClass(size) : -1;
    uint32_t cap = cls >= 0 ? MsgRecycleClassBytes(cls) : size;
    BufHead *h = cls >= 0 ? static_cast<BufHead *>(MsgRecycleTake(cls)) : nullptr;
    if (h == nullptr) {
        h = static_cast<BufHead *>(MSG_ALLOC(sizeof(BufHead) + static_cast<size_t>(cap)));
        if (h == nullptr) {
            return nullptr;
        }
    }
    h->mark = kHeapMark;
    h->poolId = 0;
    h->cap = cap;
    h->spare = 0;
    return UserOf(h);
}

/* The recycling class of an allocator block, or -1 when it goes back to the allocator. */
int RecycleClassOf(const BufHead *h)
{
    if (g_recycle.load(std::memory_order_relaxed) != kRecycleOn || h->mark != kHeapMark) {
        return -1;
    }
    int cls = MsgRecycleClass(h->cap);
    return cls >= 0 && MsgRecycleClassBytes(cls) == h->cap ? cls : -1;
}

void HeadFree(BufHead *h)
{
    int cls = RecycleClassOf(h);
    if (cls >= 0) {
        h->mark = kCachedMark;
        if (MsgRecycleGive(cls, h)) {
            return;
        }
    }
    h->mark = 0;
    MSG_FREE(h);
}

bool PoolProcAllowed()
{
    char name[OS_MEM_PROC_NAME_LEN] = {0};
    if (MsgSeamProcName(name, sizeof(name)) != 0 || name[0] == '\0') {
        return false;
    }
    for (const char *allowed : kPoolProcs) {
        if (std::strncmp(allowed, name, sizeof(name)) == 0) {
            MSG_LOG(MSG_LOG_INFO, "Proc:%s In g_memPoolList", name);
            return true;
        }
    }
    return false;
}

void WriteText(int fd, const char *text, size_t len)
{
    if (write(fd, text, len) != static_cast<ssize_t>(len)) {
        MSG_LOG(MSG_LOG_ERROR, "wtite file error.");
    }
}

/* Appends one formatted line to buf; false when it does not fit. */
bool Append(char *buf, uint32_t cap, uint32_t *used, const char *fmt, ...) __attribute__((format(printf, 4, 5)));
bool Append(char *buf, uint32_t cap, uint32_t *used, const char *fmt, ...)
{
    if (*used >= cap) {
        return false;
    }
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf_s(buf + *used, cap - *used, cap - *used, fmt, ap);
    va_end(ap);
    if (n < 0) {
        buf[*used] = '\0';
        return false;
    }
    *used += static_cast<uint32_t>(n);
    return true;
}

/* One task's waiting messages, oldest first. Returns false when space ran out. */
bool TaskMsgInfo(SimpleQueue *q, char *buf, uint32_t cap, uint32_t *used)
{
    bool ok = true;
    uint32_t lines = 0;
    (void)OsMutexLock(&q->queueLock);
    uint64_t first = q->deqPos.load();
    for (uint32_t i = 0, n = MsgQueuedCount(q); q->ring != nullptr && i < n; ++i) {
        const TagMsgBlock &m = q->ring[(first + i) % q->depth].msg;
        char sp[OS_MSG_NAME_LEN + 1] = {0};
        char rp[OS_MSG_NAME_LEN + 1] = {0};
        std::memcpy(sp, m.sendProcName, OS_MSG_NAME_LEN);
        std::memcpy(rp, m.recvProcName, OS_MSG_NAME_LEN);
        if (!Append(buf, cap, used, "id:%02u sCpuId:%02d sPName:%s rCpuId:%02d rPName:%s dataLen:%u\r\n", m.msgId,
                    (int)m.sendCpuId, sp, (int)m.recvCpuId, rp, m.dataLen)) {
            MSG_LOG(MSG_LOG_ERROR, "[%s]get msg info error.", q->taskName);
            (void)Append(buf, cap, used, "[%s]get msg info error.", q->taskName);
            ok = false;
            break;
        }
        ++lines;
    }
    (void)OsMutexUnLock(&q->queueLock);
    if (!Append(buf, cap, used, "Total:task[%s] has %d msg in list.\r\n", q->taskName, (int)lines)) {
        MSG_LOG(MSG_LOG_ERROR, "[%s]get end info error.", q->taskName);
        ok = false;
    }
    MSG_LOG(MSG_LOG_DEBUG, "[%s]get msg info ok.", q->taskName);
    return ok;
}

}  // namespace

/* ---- Pool ------------------------------------------------------------------------------------ */

extern "C" uint32_t OsMsgMemPoolInit(uint32_t poolSize, uint32_t chunkSize)
{
    if (poolSize < kPoolMin || poolSize > kPoolMax || chunkSize < kChunkMin || chunkSize > kChunkMax) {
        MSG_LOG(MSG_LOG_ERROR, "INVAL Error! maxPoolSize:%u, chunkSize:%u", poolSize, chunkSize);
        return OS_MSG_ERR_PARAM;
    }
    if (!PoolProcAllowed()) {
        return OS_MSG_ERR_PARAM;
    }
    /* The pool-on flag and the chunk size are read without the lock by every send. */
    if (g_msgBus.queuedAny) {
        MSG_LOG(MSG_LOG_ERROR, "MsgMemPoolInit refused: the bus already carries messages.");
        return OS_MSG_ERR_PERM;
    }
    (void)OsMutexLock(&g_poolLock);
    if (g_poolOn) {
        (void)OsMutexUnLock(&g_poolLock);
        MSG_LOG(MSG_LOG_ERROR, "MsgMemPoolInit again");
        return OS_MSG_ERR_EXIST;
    }
    g_pool = static_cast<MsgPool *>(MSG_ALLOC(sizeof(MsgPool)));
    if (g_pool == nullptr) {
        (void)OsMutexUnLock(&g_poolLock);
        MSG_LOG(MSG_LOG_ERROR, "malloc g_pool failed");
        return OS_MSG_ERR_NOMEM;
    }
    std::memset(g_pool, 0, sizeof(*g_pool));
    g_pool->poolSize = poolSize;
    g_pool->chunkSize = chunkSize;
    g_pool->chunkCount = poolSize / chunkSize;
    g_pool->id = ++g_lastPoolId;
    if (g_pool->id == 0u) {
        g_pool->id = ++g_lastPoolId;
    }
    g_chunkSize = chunkSize;
    g_poolOn = true;
    uint32_t ret = OS_MSG_OK;
    for (uint32_t i = 0; i < g_pool->chunkCount; ++i) {
        auto *c = static_cast<BufHead *>(MSG_ALLOC(sizeof(BufHead) + chunkSize));
        if (c == nullptr) {
            MSG_LOG(MSG_LOG_ERROR, "malloc error");
            ret = OS_MSG_ERR_NOMEM;
            break;
        }
        c->mark = kPoolFreeMark;
        c->poolId = g_pool->id;
        c->cap = chunkSize;
        c->spare = 0;
        NextFree(c) = g_pool->freeList;
        g_pool->freeList = c;
        g_pool->freeCount++;
    }
    (void)OsMutexUnLock(&g_poolLock);
    return ret;
}

extern "C" uint32_t OsMsgMemPoolUnInit(void)
{
    (void)OsMutexLock(&g_poolLock);
    if (!g_poolOn || g_pool == nullptr) {
        (void)OsMutexUnLock(&g_poolLock);
        MSG_LOG(MSG_LOG_DEBUG, "MsgMemPool not init.");
        return OS_MSG_OK;
    }
    /* Chunks still handed out are freed when they come back (their pool is gone then). */
    while (g_pool->freeList != nullptr) {
        BufHead *c = g_pool->freeList;
        g_pool->freeList = NextFree(c);
        HeadFree(c);
    }
    MSG_FREE(g_pool);
    g_pool = nullptr;
    g_poolOn = false;
    g_chunkSize = 0;
    (void)OsMutexUnLock(&g_poolLock);
    return OS_MSG_OK;
}

void MsgPoolDestroyOnUninit(void)
{
    (void)OsMsgMemPoolUnInit();
    /* Blocks still out (a stopped task's last message, another thread's stock) come back
     * later and are kept or freed then. */
    MsgRecycleDrain();
}

extern "C" void *SimpleMsgAllocBuffer(uint32_t size)
{
    if (size == 0u) {
        return nullptr;
    }
    if (!g_poolOn || size > g_chunkSize) {
        return HeapTake(size);
    }
    (void)OsMutexLock(&g_poolLock);
    if (g_pool == nullptr || g_pool->freeList == nullptr) {
        uint32_t chunk = g_pool != nullptr ? g_pool->chunkSize : 0u;
        (void)OsMutexUnLock(&g_poolLock);
        if (chunk == 0u) {
            return HeapTake(size); /* switched off meanwhile */
        }
        MSG_LOG_REFUSAL(MSG_LOG_ERROR, "memPoolAlloc failed, no free list, g_pool->chuckSize:%d, mallocSize:%d",
                        (int)chunk, (int)size);
        return nullptr;
    }
    BufHead *c = g_pool->freeList;
    g_pool->freeList = NextFree(c);
    g_pool->freeCount--;
    g_pool->usedCount++;
    c->mark = kPoolUsedMark;
    (void)OsMutexUnLock(&g_poolLock);
    NextFree(c) = nullptr;
    return UserOf(c);
}

extern "C" void SimpleMsgReleaseBuffer(void *buffer, uint32_t size)
{
    if (buffer == nullptr) {
        return;
    }
    BufHead *h = HeadOf(buffer);
    if (h->mark != kHeapMark && h->mark != kPoolUsedMark) {
        /* Released twice, or never handed out by the bus: touching it could corrupt either. */
        MSG_LOG(MSG_LOG_ERROR, "release of a buffer the bus does not hold[%u].", size);
        return;
    }
    /* A block kept for reuse is zeroed whole, so that the next owner finds nothing of this
     * one's, whatever size either names. */
    uint32_t wipe = RecycleClassOf(h) >= 0 ? h->cap : size;
    std::memset(buffer, 0, wipe < h->cap ? wipe : h->cap);
    if (h->mark == kPoolUsedMark) {
        (void)OsMutexLock(&g_poolLock);
        if (g_pool != nullptr && h->poolId == g_pool->id) {
            h->mark = kPoolFreeMark;
            NextFree(h) = g_pool->freeList;
            g_pool->freeList = h;
            g_pool->freeCount++;
            g_pool->usedCount--;
            (void)OsMutexUnLock(&g_poolLock);
            return;
        }
        (void)OsMutexUnLock(&g_poolLock);
    }
    HeadFree(h);
}

extern "C" uint32_t MsgGetBuffByHead(const TagMsgBlock *header, uint32_t headLen, void **bufOut, uint32_t *lenOut)
{
    if (header == nullptr || bufOut == nullptr || lenOut == nullptr) {
        MSG_LOG(MSG_LOG_ERROR, "MsgGetBuffByHead input invalid.");
        return OS_MSG_ERR_PARAM;
    }
    if (headLen < OS_MSG_HEAD_LEN) {
        MSG_LOG(MSG_LOG_ERROR, "headLen[%u] error.", headLen);
        return OS_MSG_ERR_PARAM;
    }
    char sp[OS_MSG_NAME_LEN + 1] = {0}, st[OS_MSG_NAME_LEN + 1] = {0}, rp[OS_MSG_NAME_LEN + 1] = {0},
         rt[OS_MSG_NAME_LEN + 1] = {0};
    std::memcpy(sp, header->sendProcName, OS_MSG_NAME_LEN);
    std::memcpy(st, header->sendTaskName, OS_MSG_NAME_LEN);
    std::memcpy(rp, header->recvProcName, OS_MSG_NAME_LEN);
    std::memcpy(rt, header->recvTaskName, OS_MSG_NAME_LEN);
    MSG_LOG(MSG_LOG_DEBUG, "msgId:%d, dataLen:%d, sendProc[%s][%s], recv[%s][%s].", (int)header->msgId,
            (int)header->dataLen, sp, st, rp, rt);
    if (header->dataLen == 0u || header->dataLen > OS_MSG_MAX_DATA_LEN) {
        *bufOut = nullptr;
        *lenOut = 0;
        return OS_MSG_OK;
    }
    void *buf = SimpleMsgAllocBuffer(header->dataLen);
    if (buf == nullptr) {
        MSG_LOG(MSG_LOG_ERROR, "malloc %u error.", header->dataLen);
        return OS_MSG_ERR_NOMEM;
    }
    *bufOut = buf;
    *lenOut = header->dataLen;
    return OS_MSG_OK;
}

extern "C" void MsgReleaseBuffByHead(const TagMsgBlock *header, uint32_t headLen, void *buffer, uint32_t size)
{
    (void)header;
    if (headLen < OS_MSG_HEAD_LEN) {
        MSG_LOG(MSG_LOG_ERROR, "headLen[%u] error.", headLen);
        return;
    }
    SimpleMsgReleaseBuffer(buffer, size);
}

/* ---- Formatted output ------------------------------------------------------------------------------ */

extern "C" uint32_t OsMsgSetLogLevel(uint32_t level)
{
    if (level <= 4u) {
        g_logLevel = level;
    }
    return level;
}

extern "C" void OsMsgRegLogFunc(OsMsgLogFunc fn)
{
    g_logFunc = fn;
}

extern "C" void MsgOutput(uint32_t level, const char *file, uint32_t line, const char *fmt, ...)
{
    OsMsgLogFunc fn = g_logFunc.load();
    if (fn == nullptr || level > 4u || level < g_logLevel || fmt == nullptr) {
        return;
    }
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    time_t secs = tv.tv_sec;
    struct tm lt;
    localtime_r(&secs, &lt);
    /* The real offset of local time from UTC, as +hh:mm or -hh:mm. */
    long off = lt.tm_gmtoff;
    char sign = off < 0 ? '-' : '+';
    long aoff = off < 0 ? -off : off;
    char timeText[64] = {0};
    (void)snprintf_s(timeText, sizeof(timeText), sizeof(timeText) - 1, "%d-%02d-%02d %02d:%02d:%02d.%03d%c%02ld:%02ld",
                     lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec, (int)tv.tv_usec,
                     sign, aoff / 3600, (aoff % 3600) / 60);
    char text[768] = {0};
    int n = snprintf_s(text, sizeof(text), sizeof(text) - 1, "[%s][%s][P:%d/T:%d][%s:%u]", timeText,
                       kLevelNames[level], OsGetPId(), OsGetTId(), file != nullptr ? file : "", line);
    if (n < 0) {
        std::printf("secure func error.\n");
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    size_t used = static_cast<size_t>(n);
    int m = vsnprintf(text + used, sizeof(text) - used - 1, fmt, ap);
    va_end(ap);
    if (m > 0) {
        used += static_cast<size_t>(m) < sizeof(text) - used - 1 ? static_cast<size_t>(m) : sizeof(text) - used - 2;
    }
    text[used] = '\r';
    text[used + 1] = '\0';
    fn(level, text);
}

/* ---- Dumps ------------------------------------------------------------------------------------------------ */

extern "C" void SimpleMsgDump(int fd)
{
    static const char kBegin[] = " ----------- ---   SimpleMsgDump  Begin ---------------- \n";
    static const char kEnd[] = "\n ----------- SimpleMsgDump  End------------- \n";
    WriteText(fd, kBegin, sizeof(kBegin) - 1);
    char line[256];
    (void)OsMutexLock(&g_msgBus.slowLock);
    if (g_msgBus.slowListMade) {
        for (VosListIterator it = VOS_ListIterBegin(&g_msgBus.slowList); it != VOS_ListIterEnd(&g_msgBus.slowList);
             it = VOS_ListIterNext(&g_msgBus.slowList, it)) {
            auto *r = reinterpret_cast<const SimpleMsgTimeOut *>(VOS_ListIterData(it));
            int n = snprintf_s(line, sizeof(line), sizeof(line) - 1,
                               " acTaskName:%s, sendProcName:%s sendTaskName:%s msgId:%u, intervalTime:%u \n",
                               r->acTaskName, r->sendProcName, r->sendTaskName, r->msgId, r->intervalTime);
            if (n > 0) {
                WriteText(fd, line, static_cast<size_t>(n));
            }
        }
    }
    g_msgBus.tableLock.Lock();
    if (g_msgBus.taskTable != nullptr) {
        for (VosHashIterator it = VOS_HashIterBegin(g_msgBus.taskTable); it != VOS_HashIterEnd(g_msgBus.taskTable);
             it = VOS_HashIterNext(g_msgBus.taskTable, it)) {
            auto *q = reinterpret_cast<SimpleQueue *>(VOS_HashIterValue(it));
            int n = snprintf_s(line, sizeof(line), sizeof(line) - 1, "TaskName: %s  MsgNum: %u\n", q->taskName,
                               MsgQueuedCount(q));
            if (n > 0) {
                WriteText(fd, line, static_cast<size_t>(n));
            }
        }
    }
    g_msgBus.tableLock.Unlock();
    (void)OsMutexUnLock(&g_msgBus.slowLock);
    WriteText(fd, kEnd, sizeof(kEnd) - 1);
}

extern "C" uint32_t SimpleMsgGetAllMsgInfo(const char *taskName, char *buf, uint32_t *sizeInOut)
{
    if (buf == nullptr || sizeInOut == nullptr) {
        MSG_LOG(MSG_LOG_ERROR, "invalid param");
        return OS_MSG_ERR_PARAM;
    }
    uint32_t cap = *sizeInOut;
    uint32_t used = 0;
    if (cap != 0u) {
        buf[0] = '\0';
    }
    if (taskName == nullptr) {
        MSG_LOG(MSG_LOG_ERROR, "invalid taskName.");
    }
    uint32_t ret = OS_MSG_OK;
    g_msgBus.tableLock.Lock();
    SimpleQueue *one = nullptr;
    if (taskName != nullptr && g_msgBus.taskTable != nullptr) {
        VosHashIterator it = VOS_StrHashFind(g_msgBus.taskTable, taskName);
        if (it != VOS_HashIterEnd(g_msgBus.taskTable)) {
            one = reinterpret_cast<SimpleQueue *>(VOS_HashIterValue(it));
        }
    }
    if (one != nullptr) {
        (void)TaskMsgInfo(one, buf, cap, &used);
    } else if (g_msgBus.taskTable != nullptr) {
        for (VosHashIterator it = VOS_HashIterBegin(g_msgBus.taskTable); it != VOS_HashIterEnd(g_msgBus.taskTable);
             it = VOS_HashIterNext(g_msgBus.taskTable, it)) {
            auto *q = reinterpret_cast<SimpleQueue *>(VOS_HashIterValue(it));
            if (q->state != 1u) {
                continue;
            }
            if (!TaskMsgInfo(q, buf, cap, &used)) {
                ret = 1u;
                break;
            }
        }
    }
    g_msgBus.tableLock.Unlock();
    *sizeInOut = used;
    return ret;
}
