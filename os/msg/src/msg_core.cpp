/*
 * Bus life, tasks, rings, task loops and asynchronous sending.
 */
#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "msg_internal.h"
#include "msg_seams.h"

MsgBusState g_msgBus;

namespace {

constexpr uint64_t kBusyLookNs = 10000000u; /* the runnable count is looked at most this often */

std::atomic<uint64_t> g_busyLookedNs{0};
std::atomic<bool> g_busy{false};
std::atomic<int> g_loadFd{-2};
std::atomic<int32_t> g_busyForced{-1};

uint64_t CoarseNowNs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

/* Runnable threads of the machine from the fourth field of /proc/loadavg ("r/total"); -1 when
 * it cannot be read. The file stays open: one read per look. */
long RunnableThreads()
{
    int fd = g_loadFd.load(std::memory_order_acquire);
    if (fd == -2) {
        int opened = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
        int expected = -2;
        if (!g_loadFd.compare_exchange_strong(expected, opened)) {
            if (opened >= 0) {
                (void)close(opened);
            }
        }
        fd = g_loadFd.load(std::memory_order_acquire);
    }
    if (fd < 0) {
        return -1;
    }
    char text[128];
    ssize_t n = pread(fd, text, sizeof(text) - 1u, 0);
    if (n <= 0) {
        return -1;
    }
    text[n] = '\0';
    /* "0.52 0.58 0.59 3/1234 5678": the field after the third space. */
    const char *p = text;
    for (int spaces = 0; spaces < 3 && p != nullptr; ++spaces) {
        p = std::strchr(p, ' ');
        p = p != nullptr ? p + 1 : nullptr;
    }
    if (p == nullptr) {
        return -1;
    }
    char *end = nullptr;
    long r = std::strtol(p, &end, 10);
    return end != p && *end == '/' ? r : -1;
}

}  // namespace

bool MsgMachineBusy()
{
    int32_t forced = g_busyForced.load(std::memory_order_relaxed);
    if (forced >= 0) {
        return forced != 0;
    }
    uint64_t now = CoarseNowNs();
    uint64_t looked = g_busyLookedNs.load(std::memory_order_relaxed);
    if (now - looked >= kBusyLookNs && g_busyLookedNs.compare_exchange_strong(looked, now)) {
        static const long cores = sysconf(_SC_NPROCESSORS_ONLN);
        long runnable = RunnableThreads();
        g_busy.store(runnable >= 0 && cores > 0 && runnable > cores, std::memory_order_relaxed);
    }
    return g_busy.load(std::memory_order_relaxed);
}

extern "C" void MsgSeamSetMachineBusy(int32_t busy)
{
    g_busyForced.store(busy < 0 ? -1 : (busy != 0 ? 1 : 0));
    g_busyLookedNs.store(0u);
}

extern "C" int32_t MsgSeamMachineBusy(void)
{
    return MsgMachineBusy() ? 1 : 0;
}

namespace {

/* Serialises OsMsgInit and OsMsgUninit. */
OsMutex g_initLock = OS_MUTEX_INITIALIZER;

/* Server flag on which OsMsgMain waits; lives for the whole process so that waiters can
 * leave at any time. */
pthread_mutex_t g_serverMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_serverCond = PTHREAD_COND_INITIALIZER;
bool g_serverRunning = false;
OsSem g_startSem;
bool g_startSemMade = false;
std::atomic<bool> g_serverThreadAlive{false};
bool g_serverStartOk = false;

/* Seams. */
std::atomic<MsgSeamClockFunc> g_seamClock{nullptr};
std::atomic<uint32_t> g_seamSyncDefault{0};
std::atomic<uint32_t> g_seamQuitWait{0};
std::atomic<MsgSeamProcNameFunc> g_seamProcName{nullptr};

/* The task whose loop runs on this thread (pinned by that loop), if any. */
thread_local SimpleQueue *t_loopQueue = nullptr;

enum : uint32_t {
    PART_QUEUE_LOCK = 1u,
    PART_SEM = 2u,
    PART_SLOT_LOCK = 4u,
    PART_SLOT_COND = 8u,
};

void SlowRecordFree(uintptr_t data)
{
    MSG_FREE(reinterpret_cast<void *>(data));
}

/* Caller holds the table lock. */
SimpleQueue *TableFind(const char *name)
{
    if (g_msgBus.taskTable == nullptr || name == nullptr) {
        return nullptr;
    }
    VosHashIterator it = VOS_StrHashFind(g_msgBus.taskTable, name);
    if (it == VOS_HashIterEnd(g_msgBus.taskTable)) {
        return nullptr;
    }
    return reinterpret_cast<SimpleQueue *>(VOS_HashIterValue(it));
}

/* Marks a change of the task table. Caller holds the table lock. */
void TableChanged()
{
    g_msgBus.tableGen.fetch_add(1u, std::memory_order_release);
}

/* What this thread last looked up in the task table, kept while the table does not change. */
struct TableMemo {
    uint64_t gen = 0;
    const SimpleQueue *loopQueue = nullptr;
    bool valid = false;
};

/* The receiver this thread last sent to. Caller holds the table lock, so a record found while
 * the table has not changed since is still the table's. */
SimpleQueue *TableFindForSend(const char *name)
{
    thread_local TableMemo memo;
    thread_local SimpleQueue *memoQueue = nullptr;
    uint64_t gen = g_msgBus.tableGen.load(std::memory_order_relaxed);
    if (memo.valid && memo.gen == gen && memoQueue != nullptr && MsgNameEq(memoQueue->taskName, name)) {
        return memoQueue;
    }
    SimpleQueue *q = TableFind(name);
    memo.valid = q != nullptr;
    memo.gen = gen;
    memoQueue = q;
    return q;
}

/* Releases the data of every waiting message and counts it out. The caller holds the table
 * lock exclusively and the queue lock, or is the last owner. */
void QueueDropWaiting(SimpleQueue *q)
{
    if (q->ring == nullptr) {
        return;
    }
    uint64_t end = q->enqPos.load(std::memory_order_relaxed);
    for (uint64_t pos = q->deqPos.load(std::memory_order_relaxed); pos != end; ++pos) {
        MsgRingSlot &slot = q->ring[pos % q->depth];
        TagMsgBlock *m = &slot.msg;
        if (m->data != nullptr && m->dataLen != 0u) {
            SimpleMsgReleaseBuffer(m->data, m->dataLen);
        }
        std::memset(m, 0, sizeof(*m));
        slot.seq.store(2u * (pos + q->depth), std::memory_order_release);
    }
    q->deqPos.store(end, std::memory_order_release);
}

/* Allocates the ring of `depth` places, each free for its first message. */
bool QueueMakeRing(SimpleQueue *q, uint32_t depth)
{
    void *mem = MSG_ALLOC(sizeof(MsgRingSlot) * static_cast<size_t>(depth));
    if (mem == nullptr) {
        return false;
    }
    std::memset(mem, 0, sizeof(MsgRingSlot) * static_cast<size_t>(depth));
    auto *ring = static_cast<MsgRingSlot *>(mem);
    for (uint32_t i = 0; i < depth; ++i) {
        new (&ring[i]) MsgRingSlot();
        ring[i].seq.store(2u * static_cast<uint64_t>(i), std::memory_order_relaxed);
    }
    q->depth = depth;
    q->ring = ring;
    return true;
}

/* Drops what waits, then zeroes and frees the ring. Only the last owner. */
void QueueFreeRing(SimpleQueue *q)
{
    if (q->ring == nullptr) {
        return;
    }
    QueueDropWaiting(q);
    for (uint32_t i = 0; i < q->depth; ++i) {
        q->ring[i].~MsgRingSlot();
    }
    std::memset(static_cast<void *>(q->ring), 0, sizeof(MsgRingSlot) * q->depth);
    MSG_FREE(q->ring);
    q->ring = nullptr;
}

void QueueDestroy(SimpleQueue *q)
{
    QueueFreeRing(q);
    if (q->enRespStatus == MSG_RESP_ARRIVED && q->respHeader.data != nullptr) {
        SimpleMsgReleaseBuffer(q->respHeader.data, q->respHeader.dataLen);
    }
    if ((q->madeParts & PART_QUEUE_LOCK) != 0u) {
        (void)OsMutexDestroy(&q->queueLock);
    }
    if ((q->madeParts & PART_SEM) != 0u) {
        (void)OsSemDestroy(&q->wakeSem);
    }
    if ((q->madeParts & PART_SLOT_LOCK) != 0u) {
        (void)OsMutexDestroy(&q->slotLock);
    }
    if ((q->madeParts & PART_SLOT_COND) != 0u) {
        (void)OsPthreadCondDestroy(&q->slotCond);
    }
    q->~SimpleQueue();
    MSG_FREE(q);
}

/* Creates the record's locks, semaphore and slot condition (monotonic clock). */
bool QueueMakeParts(SimpleQueue *q)
{
    if (OsMutexInit(&q->queueLock, nullptr) != 0) {
        return false;
    }
    q->madeParts |= PART_QUEUE_LOCK;
    if (OsSemInit(&q->wakeSem, 0, 0) != 0) {
        return false;
    }
    q->madeParts |= PART_SEM;
    if (OsMutexInit(&q->slotLock, nullptr) != 0) {
        return false;
    }
    q->madeParts |= PART_SLOT_LOCK;
    pthread_condattr_t attr;
    if (OsPthreadCondInitAttr(&attr) != 0) {
        return false;
    }
    (void)OsPthreadCondAttrSetClockMonotic(&attr);
    int ret = OsPthreadCondInit(&q->slotCond, &attr);
    (void)OsPthreadCondAttrDestroy(&attr);
    if (ret != 0) {
        return false;
    }
    q->madeParts |= PART_SLOT_COND;
    return true;
}

void RecordSlowMessage(const SimpleQueue *q, const TagMsgBlock &msg, uint32_t elapsed)
{
    auto *rec = static_cast<SimpleMsgTimeOut *>(MSG_ALLOC(sizeof(SimpleMsgTimeOut)));
    if (rec == nullptr) {
        MSG_LOG(MSG_LOG_ERROR, "SetSimpleMsgTimeOut failed");
        return;
    }
    std::memset(rec, 0, sizeof(*rec));
    std::memcpy(rec->acTaskName, q->taskName, OS_MSG_NAME_LEN);
    std::memcpy(rec->sendProcName, msg.sendProcName, OS_MSG_NAME_LEN);
    std::memcpy(rec->sendTaskName, msg.sendTaskName, OS_MSG_NAME_LEN);
    rec->acTaskName[OS_MSG_NAME_LEN - 1] = '\0';
    rec->sendProcName[OS_MSG_NAME_LEN - 1] = '\0';
    rec->sendTaskName[OS_MSG_NAME_LEN - 1] = '\0';
    rec->msgId = msg.msgId;
    rec->intervalTime = elapsed;
    (void)OsMutexLock(&g_msgBus.slowLock);
    int ret = 1;
    if (g_msgBus.slowListMade) {
        if (VOS_ListSize(&g_msgBus.slowList) >= MSG_SLOW_LIST_MAX) {
            VOS_ListPopBack(&g_msgBus.slowList);
        }
        ret = VOS_ListPushFront(&g_msgBus.slowList, reinterpret_cast<uintptr_t>(rec));
    }
    (void)OsMutexUnLock(&g_msgBus.slowLock);
    if (ret != 0) {
        MSG_FREE(rec);
        MSG_LOG(MSG_LOG_ERROR, "SetSimpleMsgTimeOut failed");
    }
}

/* The transport server thread: starts the server, reports, then joins it. */
void *ServerThread(void *arg)
{
    (void)arg;
    (void)OsPthreadDetach(OsPthreadSelf());
    uint32_t ret = PMsgStartServer(g_msgBus.procName);
    if (ret != 0u) {
        MSG_LOG(MSG_LOG_ERROR, "start server[%s] error.", g_msgBus.procName);
        g_serverStartOk = false;
        g_serverThreadAlive = false;
        (void)OsSemPost(&g_startSem);
        return nullptr;
    }
    pthread_mutex_lock(&g_serverMutex);
    g_serverRunning = true;
    pthread_mutex_unlock(&g_serverMutex);
    g_serverStartOk = true;
    (void)OsSemPost(&g_startSem);
    if (PMsgJoinServer() == 0u) {
        pthread_mutex_lock(&g_serverMutex);
        g_serverRunning = false;
        pthread_cond_broadcast(&g_serverCond);
        pthread_mutex_unlock(&g_serverMutex);
        MSG_LOG(MSG_LOG_ERROR, "binder server[%s] quit.", g_msgBus.procName);
    }
    g_serverThreadAlive = false;
    return nullptr;
}

/* Starts the transport server: the first time on its own thread (which then stays for the
 * life of the process), after that directly. */
uint32_t StartServer()
{
    if (!g_startSemMade) {
        if (OsSemInit(&g_startSem, 0, 0) != 0) {
            return OS_MSG_ERR_SERVER_DOWN;
        }
        g_startSemMade = true;
    }
    if (!g_serverThreadAlive.exchange(true)) {
        pthread_t tid;
        g_serverStartOk = false;
        if (OsPthreadCreate(&tid, nullptr, ServerThread, nullptr) != 0) {
            g_serverThreadAlive = false;
            MSG_LOG(MSG_LOG_ERROR, "thread create error.");
            return OS_MSG_ERR_THREAD;
        }
        (void)OsSemWait(&g_startSem);
        return g_serverStartOk ? OS_MSG_OK : OS_MSG_ERR_SERVER_DOWN;
    }
    if (PMsgStartServer(g_msgBus.procName) != 0u) {
        MSG_LOG(MSG_LOG_ERROR, "start server[%s] error.", g_msgBus.procName);
        return OS_MSG_ERR_SERVER_DOWN;
    }
    pthread_mutex_lock(&g_serverMutex);
    g_serverRunning = true;
    pthread_mutex_unlock(&g_serverMutex);
    return OS_MSG_OK;
}

/* Shutdown of the bus; the init lock is held. */
void UninitLocked()
{
    char oldName[OS_MSG_NAME_LEN];
    std::memcpy(oldName, g_msgBus.procName, sizeof(oldName));
    std::memset(g_msgBus.procName, 0, sizeof(g_msgBus.procName));
    /* Delete every task, each as OsMsgUnregTask does. */
    for (;;) {
        char name[OS_MSG_NAME_LEN + 1] = {0};
        g_msgBus.tableLock.Lock();
        if (g_msgBus.taskTable != nullptr) {
            VosHashIterator it = VOS_HashIterBegin(g_msgBus.taskTable);
            if (it != VOS_HashIterEnd(g_msgBus.taskTable)) {
                auto *q = reinterpret_cast<SimpleQueue *>(VOS_HashIterValue(it));
                std::memcpy(name, q->taskName, OS_MSG_NAME_LEN);
            }
        }
        g_msgBus.tableLock.Unlock();
        if (name[0] == '\0') {
            break;
        }
        (void)SimpleMsgUnregTask(name);
    }
    MsgSubscribeTableDestroy();
    g_msgBus.tableLock.Lock();
    if (g_msgBus.taskTable != nullptr) {
        VOS_HashDestory(g_msgBus.taskTable);
        g_msgBus.taskTable = nullptr;
        TableChanged();
    }
    g_msgBus.tableLock.Unlock();
    (void)OsMutexLock(&g_msgBus.slowLock);
    if (g_msgBus.slowListMade) {
        VOS_ListDeinit(&g_msgBus.slowList);
        g_msgBus.slowListMade = false;
    }
    (void)OsMutexUnLock(&g_msgBus.slowLock);
    g_msgBus.inited = false;
    (void)PMsgUninitClient();
    (void)PMsgStopServer();
    pthread_mutex_lock(&g_serverMutex);
    g_serverRunning = false;
    pthread_cond_broadcast(&g_serverCond);
    pthread_mutex_unlock(&g_serverMutex);
    MSG_LOG(MSG_LOG_ERROR, "binder server[%s] quit.", oldName);
    MsgLocalServiceDestroy();
}

bool ValidProcName(const char *name)
{
    if (name == nullptr) {
        return false;
    }
    size_t len = strnlen(name, OS_MSG_NAME_LEN);
    return len >= 1u && len < OS_MSG_NAME_LEN;
}

}  // namespace

/* ---- Seams ------------------------------------------------------------------------------ */

extern "C" void MsgSeamSetClock(MsgSeamClockFunc fn) { g_seamClock = fn; }
extern "C" void MsgSeamSetSyncDefaultTimeout(uint32_t ms) { g_seamSyncDefault = ms; }
extern "C" uint32_t MsgSeamGetSyncDefaultTimeout(void) { return MsgSeamSyncDefaultTimeout(); }
extern "C" void MsgSeamSetQuitWait(uint32_t ms) { g_seamQuitWait = ms; }
extern "C" void MsgSeamSetProcNameFunc(MsgSeamProcNameFunc fn) { g_seamProcName = fn; }

bool MsgLogGate::Pass(uint32_t *held)
{
    uint32_t now = MsgSeamRunTime();
    std::lock_guard<std::mutex> guard(lock_);
    if (logged_ && now - lastMs_ < MSG_LOG_GATE_MS) {
        ++held_;
        return false;
    }
    logged_ = true;
    lastMs_ = now;
    *held = held_;
    held_ = 0;
    return true;
}

uint32_t MsgSeamRunTime(void)
{
    MsgSeamClockFunc fn = g_seamClock.load();
    return fn != nullptr ? fn() : OsGetSysRunTime();
}

uint32_t MsgSeamSyncDefaultTimeout(void)
{
    uint32_t v = g_seamSyncDefault.load();
    return v != 0u ? v : OS_MSG_SYNC_DEFAULT_TIMEOUT;
}

uint32_t MsgSeamQuitWaitMs(void)
{
    uint32_t v = g_seamQuitWait.load();
    return v != 0u ? v : 1000u;
}

int32_t MsgSeamProcName(char *name, uint32_t size)
{
    MsgSeamProcNameFunc fn = g_seamProcName.load();
    if (fn != nullptr) {
        return fn(name, size);
    }
    /* No process of this port is one of the media processes that may switch the data pool
     * on: the pool's look-up yields no name, whatever the program is called. */
    if (name != nullptr && size != 0u) {
        name[0] = '\0';
    }
    return 0;
}

/* ---- The table lock ------------------------------------------------------------------------- */

namespace {

/* The shared-hold counter of the calling thread: threads are dealt out to the counters in
 * turn, once. */
uint32_t OwnStripe()
{
    static std::atomic<uint32_t> next{0};
    thread_local uint32_t stripe = next.fetch_add(1, std::memory_order_relaxed) % MSG_TABLE_LOCK_STRIPES;
    return stripe;
}

}  // namespace

void MsgTableLock::Lock()
{
    pthread_t self = pthread_self();
    if (owner_.load(std::memory_order_relaxed) == self) {
        ++depth_;
        return;
    }
    (void)pthread_mutex_lock(&writers_);
    writer_.store(1u, std::memory_order_seq_cst);
    /* Shared holds are a push each: wait them out. */
    for (const Stripe &s : stripes_) {
        for (uint32_t spins = 0; s.readers.load(std::memory_order_seq_cst) != 0u; ++spins) {
            if (spins < 1000u) {
                MsgCpuRelax();
            } else {
                sched_yield();
            }
        }
    }
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
}

void MsgTableLock::Unlock()
{
    if (--depth_ != 0u) {
        return;
    }
    owner_.store(0, std::memory_order_relaxed);
    (void)pthread_mutex_lock(&gateLock_);
    writer_.store(0u, std::memory_order_release);
    (void)pthread_cond_broadcast(&gate_);
    (void)pthread_mutex_unlock(&gateLock_);
    (void)pthread_mutex_unlock(&writers_);
}

void MsgTableLock::LockShared()
{
    if (owner_.load(std::memory_order_relaxed) == pthread_self()) {
        ++depth_;
        return;
    }
    std::atomic<uint32_t> &readers = stripes_[OwnStripe()].readers;
    for (;;) {
        readers.fetch_add(1u, std::memory_order_seq_cst);
        if (writer_.load(std::memory_order_seq_cst) == 0u) {
            return;
        }
        readers.fetch_sub(1u, std::memory_order_release);
        /* A writer is in or waiting: a moment's poll, then sleep until it is done. */
        if (!MsgSpinFor(MSG_SPIN_MIN_NS, [this] { return writer_.load(std::memory_order_acquire) == 0u; })) {
            (void)pthread_mutex_lock(&gateLock_);
            while (writer_.load(std::memory_order_acquire) != 0u) {
                (void)pthread_cond_wait(&gate_, &gateLock_);
            }
            (void)pthread_mutex_unlock(&gateLock_);
        }
    }
}

void MsgTableLock::UnlockShared()
{
    if (owner_.load(std::memory_order_relaxed) == pthread_self()) {
        --depth_;
        return;
    }
    stripes_[OwnStripe()].readers.fetch_sub(1u, std::memory_order_release);
}

/* ---- Helpers ---------------------------------------------------------------------------- */

bool MsgIsSysProcName(const char *name)
{
    return std::strcmp(name, "sysctrl") == 0 || std::strcmp(name, MSG_BRO_PROC) == 0;
}

uint32_t MsgOwnPid(void)
{
    static const uint32_t pid = static_cast<uint32_t>(OsGetPId());
    return pid;
}

void MsgSetName(char dst[OS_MSG_NAME_LEN], const char *src)
{
    std::memset(dst, 0, OS_MSG_NAME_LEN);
    if (src != nullptr) {
        std::strncpy(dst, src, OS_MSG_NAME_LEN - 1);
    }
}

bool MsgNameEq(const char *a, const char *b)
{
    return std::strncmp(a, b, OS_MSG_NAME_LEN) == 0;
}

SimpleQueue *MsgQueuePin(const char *name)
{
    g_msgBus.tableLock.Lock();
    SimpleQueue *q = TableFind(name);
    if (q != nullptr) {
        q->refs.fetch_add(1);
    }
    g_msgBus.tableLock.Unlock();
    return q;
}

void MsgQueueUnpin(SimpleQueue *queue)
{
    if (queue != nullptr && queue->refs.fetch_sub(1) == 1) {
        QueueDestroy(queue);
    }
}

/* ---- Life of the bus ------------------------------------------------------------------------ */

extern "C" uint32_t MsgInit(const char *procName)
{
    (void)OsMutexLock(&g_initLock);
    if (g_msgBus.inited) {
        (void)OsMutexUnLock(&g_initLock);
        MSG_LOG(MSG_LOG_INFO, "already inited.");
        return OS_MSG_OK;
    }
    if (!g_msgBus.locksMade) {
        if (OsMutexInitRecursive(&g_msgBus.slowLock) != 0) {
            (void)OsMutexUnLock(&g_initLock);
            MSG_LOG(MSG_LOG_ERROR, "msg init error ret=%d.", (int)OS_MSG_ERR_NOMEM);
            return OS_MSG_ERR_NOMEM;
        }
        g_msgBus.locksMade = true;
    }
    // The process name is in place before the bus shows itself started: a sender on another
    // thread names its messages with it as soon as it sees the bus started.
    if (strcpy_s(g_msgBus.procName, sizeof(g_msgBus.procName), procName) != EOK) {
        (void)OsMutexUnLock(&g_initLock);
        MSG_LOG(MSG_LOG_ERROR, "msg init error ret=%d.", (int)OS_MSG_ERR_PERM);
        return OS_MSG_ERR_PERM;
    }
    g_msgBus.inited = true;
    g_msgBus.queuedAny = false;
    /* The init lock stays held until the bus is complete, so a second OsMsgInit returns only
     * once the first has finished. */
    (void)PMsgRegAdpFunc();
    uint32_t ret = MsgLocalServiceInit();
    if (ret == OS_MSG_OK) {
        ret = StartServer();
    }
    if (ret == OS_MSG_OK) {
        g_msgBus.tableLock.Lock();
        if (g_msgBus.taskTable != nullptr) {
            ret = OS_MSG_ERR_TASK_EXIST;
        } else {
            g_msgBus.taskTable = VOS_StrHashCreate(MSG_TABLE_BUCKETS);
            TableChanged();
            if (g_msgBus.taskTable == nullptr) {
                ret = OS_MSG_ERR_HASH;
            }
        }
        g_msgBus.tableLock.Unlock();
        if (ret == OS_MSG_OK) {
            (void)OsMutexLock(&g_msgBus.slowLock);
            VosDupFreeFuncPair ops = {nullptr, SlowRecordFree};
            (void)VOS_ListInit(&g_msgBus.slowList, &ops);
            g_msgBus.slowListMade = true;
            (void)OsMutexUnLock(&g_msgBus.slowLock);
        }
    }
    if (ret == OS_MSG_OK) {
        ret = MsgSubscribeTableInit();
    }
    if (ret == OS_MSG_OK) {
        (void)PMsgInitClient();
        (void)MsgMscInit();
        (void)MsgCpuCfgInit();
        /* A subscription or broadcast sent right after OsMsgInit must find "pmsgBro". */
        if (!MsgBroWaitRegistered(10000u)) {
            MSG_LOG(MSG_LOG_ERROR, "task[%s] not registered in time.", MSG_BRO_TASK);
        }
    } else {
        MSG_LOG(MSG_LOG_ERROR, "msg init error ret=%d.", (int)ret);
        UninitLocked();
    }
    (void)OsMutexUnLock(&g_initLock);
    return ret;
}

extern "C" uint32_t OsMsgInit(const char *procName)
{
    if (!ValidProcName(procName)) {
        MSG_LOG(MSG_LOG_ERROR, "invalid param");
        return OS_MSG_ERR_PARAM;
    }
    return MsgInit(procName);
}

extern "C" uint32_t OsMsgUninit(void)
{
    (void)OsMutexLock(&g_initLock);
    if (!g_msgBus.inited) {
        (void)OsMutexUnLock(&g_initLock);
        return OS_MSG_OK;
    }
    UninitLocked();
    (void)OsMutexUnLock(&g_initLock);
    MsgPoolDestroyOnUninit();
    return OS_MSG_OK;
}

extern "C" uint32_t OsMsgMain(void)
{
    if (!g_msgBus.inited) {
        MSG_LOG(MSG_LOG_ERROR, "msg not init");
        return OS_MSG_ERR_NOT_INIT;
    }
    pthread_mutex_lock(&g_serverMutex);
    if (!g_serverRunning) {
        pthread_mutex_unlock(&g_serverMutex);
        return OS_MSG_ERR_SERVER_DOWN;
    }
    int ret = 0;
    while (g_serverRunning) {
        ret = OsPthreadCondWait(&g_serverCond, &g_serverMutex);
        if (ret != 0) {
            MSG_LOG(MSG_LOG_FATAL, "thread cond wait error = %d.", ret);
        }
    }
    pthread_mutex_unlock(&g_serverMutex);
    return static_cast<uint32_t>(ret);
}

extern "C" uint32_t OsMsgDestroy(const char *procName)
{
    if (!ValidProcName(procName)) {
        MSG_LOG(MSG_LOG_ERROR, "invalid param");
        return OS_MSG_ERR_PARAM;
    }
    if (!g_msgBus.inited) {
        MSG_LOG(MSG_LOG_ERROR, "msg not init");
        return OS_MSG_ERR_NOT_INIT;
    }
    if (std::strncmp(procName, g_msgBus.procName, OS_MSG_NAME_LEN) != 0) {
        MSG_LOG(MSG_LOG_ERROR, "no permission to execute msg destory!");
        return OS_MSG_ERR_PERM;
    }
    pthread_mutex_lock(&g_serverMutex);
    g_serverRunning = false;
    pthread_cond_broadcast(&g_serverCond);
    pthread_mutex_unlock(&g_serverMutex);
    return OS_MSG_OK;
}

extern "C" uint32_t OsMsgGetProcName(char *buf, uint32_t size)
{
    if (buf == nullptr) {
        MSG_LOG(MSG_LOG_ERROR, "invalid param");
        return OS_MSG_ERR_PARAM;
    }
    if (g_msgBus.procName[0] == '\0') {
        MSG_LOG(MSG_LOG_ERROR, "proc name not set yet.");
        return OS_MSG_ERR_NOT_INIT;
    }
    if (memcpy_s(buf, size, g_msgBus.procName, OS_MSG_NAME_LEN) != EOK) {
        MSG_LOG(MSG_LOG_ERROR, "memcpy error.");
        return OS_MSG_ERR_PERM;
    }
    return OS_MSG_OK;
}

extern "C" uint32_t OsMsgGetLocalCpuId(void) { return MsgGetLocalCpuID(); }
extern "C" uint32_t OsMscGetSyncStatus(void) { return MsgMscGetSyncStatus(); }
extern "C" uint32_t OsMscSetSyncStatusCallback(OsMscSyncStatusCallback callback)
{
    (void)callback;
    return OS_MSG_OK;
}

/* ---- Sender identification and paths --------------------------------------------------------- */

extern "C" uint32_t SimpleMsgGetTaskInfoByTid(char *nameOut, uint32_t size)
{
    /* A thread's id never changes: its fallback name is made once. */
    thread_local char own[OS_MSG_NAME_LEN] = {0};
    if (own[0] == '\0') {
        (void)snprintf_s(own, sizeof(own), sizeof(own) - 1, "T%d", OsGetTId());
    }
    /* The answer holds while the table is unchanged and the thread runs the same loop: a task
     * leaves the table before it stops being active. */
    thread_local TableMemo memo;
    thread_local uint32_t memoFound = 0;
    thread_local char memoName[OS_MSG_NAME_LEN] = {0};
    uint32_t found = 0;
    if (memo.valid && memo.loopQueue == t_loopQueue &&
        memo.gen == g_msgBus.tableGen.load(std::memory_order_acquire)) {
        found = memoFound;
        if (found != 0u) {
            (void)strncpy_s(nameOut, size, memoName, OS_MSG_NAME_LEN - 1);
        }
    } else {
        g_msgBus.tableLock.Lock();
        memo.gen = g_msgBus.tableGen.load(std::memory_order_relaxed);
        memo.loopQueue = t_loopQueue;
        /* The task whose loop runs on this thread, else an active task named like the thread. A
         * thread runs at most one loop at a time, so both are single look-ups. */
        SimpleQueue *q = t_loopQueue;
        if (q == nullptr || q->state != 1u) {
            q = TableFind(own);
        }
        if (q != nullptr && q->state == 1u) {
            (void)strncpy_s(nameOut, size, q->taskName, OS_MSG_NAME_LEN - 1);
            std::memcpy(memoName, q->taskName, OS_MSG_NAME_LEN);
            found = 1;
        }
        memoFound = found;
        memo.valid = true;
        g_msgBus.tableLock.Unlock();
    }
    if (found == 0u) {
        (void)strncpy_s(nameOut, size, own, OS_MSG_NAME_LEN - 1);
    }
    return found;
}

extern "C" uint32_t MsgForceSetSendName(TagMsgBlock *msg)
{
    uint32_t real = MSG_LOCAL_CPU;
    (void)MsgCpuGetRealCpuID(msg->recvCpuId, &real);
    msg->recvCpuId = real;
    if (MsgIsSysProcName(g_msgBus.procName)) {
        MsgNameText from(msg->sendProcName);
        MSG_LOG(MSG_LOG_DEBUG, "msg from %s not change send info.", from.text);
        if (msg->sendCpuId == 0u) {
            msg->sendCpuId = MsgGetLocalCpuID();
        }
        if (msg->sendProcName[0] == '\0') {
            MsgSetName(msg->sendProcName, g_msgBus.procName);
        }
        if (msg->sendTaskName[0] == '\0') {
            (void)SimpleMsgGetTaskInfoByTid(msg->sendTaskName, OS_MSG_NAME_LEN);
        }
        return 1;
    }
    MsgSetName(msg->sendProcName, g_msgBus.procName);
    msg->sendCpuId = MsgGetLocalCpuID();
    msg->uid = OsGetUId();
    msg->pid = MsgOwnPid();
    if (msg->sendTaskName[0] == '\0') {
        return SimpleMsgGetTaskInfoByTid(msg->sendTaskName, OS_MSG_NAME_LEN);
    }
    return 1;
}

extern "C" uint32_t MsgGetInnerType(const TagMsgBlock *msg)
{
    if (msg->sendCpuId != msg->recvCpuId) {
        return MSG_PATH_CROSS_CPU;
    }
    if (!MsgNameEq(msg->recvProcName, msg->sendProcName)) {
        return MSG_PATH_TRANSPORT;
    }
    if (!MsgNameEq(msg->recvTaskName, msg->sendTaskName)) {
        return MSG_PATH_LOCAL;
    }
    return MSG_PATH_DIRECT;
}

/* ---- Registration and deletion ------------------------------------------------------------------- */

extern "C" uint32_t SimpleMsgRegTask(const char *name, uint32_t depth, OsMsgHandler handler, uint32_t temporary)
{
    if (name == nullptr || name[0] == '\0') {
        MSG_LOG(MSG_LOG_ERROR, "reg invalid param.");
        return OS_MSG_ERR_PARAM;
    }
    if (temporary != 0u && g_msgBus.abortSync) {
        MSG_LOG(MSG_LOG_ERROR, "reg[%s] refused: sync msg aborted.", name);
        return OS_MSG_ERR_ABORTED;
    }
    g_msgBus.tableLock.Lock();
    if (g_msgBus.taskTable == nullptr) {
        g_msgBus.tableLock.Unlock();
        MSG_LOG(MSG_LOG_ERROR, "msg not init");
        return OS_MSG_ERR_NOT_INIT;
    }
    SimpleQueue *old = TableFind(name);
    if (old != nullptr) {
        MSG_LOG(MSG_LOG_INFO, "reg[%s] already exist.", name);
        uint32_t ret = OS_MSG_ERR_TASK_EXIST;
        (void)OsMutexLock(&old->queueLock);
        if (handler != nullptr && old->handler == nullptr) {
            old->handler = handler;
            ret = OS_MSG_OK;
        }
        (void)OsMutexUnLock(&old->queueLock);
        g_msgBus.tableLock.Unlock();
        if (ret == OS_MSG_OK) {
            MSG_LOG(MSG_LOG_INFO, "update func.");
        }
        return ret;
    }
    void *mem = MSG_ALLOC(sizeof(SimpleQueue));
    if (mem == nullptr) {
        g_msgBus.tableLock.Unlock();
        MSG_LOG(MSG_LOG_ERROR, "malloc failed.");
        return OS_MSG_ERR_NOMEM;
    }
    std::memset(mem, 0, sizeof(SimpleQueue));
    auto *q = new (mem) SimpleQueue();
    q->refs = 1;
    uint32_t ret = OS_MSG_OK;
    TableChanged();
    if (VOS_StrHashInsert(g_msgBus.taskTable, name, reinterpret_cast<uintptr_t>(q)) != 0) {
        MSG_LOG(MSG_LOG_ERROR, "hash insert error.");
        g_msgBus.tableLock.Unlock();
        QueueDestroy(q);
        return OS_MSG_ERR_HASH;
    }
    q->isTemporary = temporary;
    if (strcpy_s(q->taskName, sizeof(q->taskName), name) != EOK) {
        MSG_LOG(MSG_LOG_FATAL, "memcpy_s error.");
        ret = OS_MSG_ERR_PERM;
    }
    if (ret == OS_MSG_OK) {
        MSG_LOG(MSG_LOG_DEBUG, "reg[%s] success.", name);
        q->state = 1;
        if (!QueueMakeRing(q, depth == 0u ? OS_MSG_DEFAULT_DEPTH : depth)) {
            MSG_LOG(MSG_LOG_ERROR, "apply memory fail!");
            ret = OS_MSG_ERR_NOMEM;
        }
    }
    if (ret == OS_MSG_OK) {
        q->handler = handler;
        if (!QueueMakeParts(q)) {
            MSG_LOG(MSG_LOG_ERROR, "reg[%s] lock create error.", name);
            ret = OS_MSG_ERR_NOMEM;
        }
    }
    if (ret != OS_MSG_OK) {
        (void)VOS_StrHashErase(g_msgBus.taskTable, name);
        TableChanged();
        g_msgBus.tableLock.Unlock();
        QueueDestroy(q);
        return ret;
    }
    g_msgBus.tableLock.Unlock();
    return OS_MSG_OK;
}

extern "C" uint32_t SimpleMsgUnregTask(const char *name)
{
    g_msgBus.tableLock.Lock();
    SimpleQueue *q = TableFind(name);
    if (q == nullptr) {
        g_msgBus.tableLock.Unlock();
        MSG_LOG(MSG_LOG_ERROR, "unreg[%s] not exist.", name != nullptr ? name : "");
        return OS_MSG_ERR_NO_TASK;
    }
    /* The table's reference passes to this call. */
    (void)VOS_StrHashErase(g_msgBus.taskTable, name);
    TableChanged();
    (void)OsMutexLock(&q->queueLock);
    QueueDropWaiting(q);
    q->state = 0;
    q->handler = nullptr;
    (void)OsMutexUnLock(&q->queueLock);
    (void)OsSemPost(&q->wakeSem);
    bool otherLoop = q->loopRunning && !pthread_equal(q->loopThread, OsPthreadSelf());
    char taskName[OS_MSG_NAME_LEN];
    std::memcpy(taskName, q->taskName, sizeof(taskName));
    g_msgBus.tableLock.Unlock();

    /* Wake a requester waiting in the slot (it returns at once) and drop a held response,
     * unless the requester was handed it and may be reading it: that one goes when it is
     * freed, or with the record. */
    (void)OsMutexLock(&q->slotLock);
    bool lent = q->enRespStatus == MSG_RESP_ARRIVED && MsgRespLent(q);
    if (q->enRespStatus == MSG_RESP_ARRIVED && q->respHeader.data != nullptr && !lent) {
        SimpleMsgReleaseBuffer(q->respHeader.data, q->respHeader.dataLen);
        q->respHeader.data = nullptr;
        q->respHeader.dataLen = 0;
    }
    if (!lent) {
        q->enRespStatus = MSG_RESP_IDLE;
    }
    q->slotClosed = true;
    q->respReady.store(1u, std::memory_order_release);
    (void)OsPthreadCondBroadcast(&q->slotCond);
    (void)OsMutexUnLock(&q->slotLock);

    if (otherLoop) {
        uint32_t wait = MsgSeamQuitWaitMs();
        for (uint32_t i = 0; i < MSG_UNREG_TRIES && q->loopRunning; ++i) {
            MSG_LOG(MSG_LOG_ERROR, "[%s]try quit.", taskName);
            (void)OsSemPost(&q->wakeSem);
            uint32_t t0 = OsGetSysRunTime();
            while (q->loopRunning && OsGetSysRunTime() - t0 < wait) {
                OsSleepMs(1);
            }
        }
        if (q->loopRunning) {
            MSG_LOG(MSG_LOG_ERROR, "[%s]cannot quit.", taskName);
            MsgQueueUnpin(q);
            return OS_MSG_ERR_LOOP_ALIVE;
        }
    }
    MSG_LOG(MSG_LOG_DEBUG, "unreg[%s] finish.", taskName);
    MsgQueueUnpin(q);
    return OS_MSG_OK;
}

extern "C" uint32_t OsMsgRegTask(const char *taskName, uint32_t depth, OsMsgHandler handler)
{
    if (taskName == nullptr || taskName[0] == '\0') {
        MSG_LOG(MSG_LOG_ERROR, "invalid param");
        return OS_MSG_ERR_PARAM;
    }
    if (!g_msgBus.inited) {
        MSG_LOG(MSG_LOG_ERROR, "msg not init");
        return OS_MSG_ERR_NOT_INIT;
    }
    return SimpleMsgRegTask(taskName, depth, handler, 0u);
}

extern "C" uint32_t OsMsgUnregTask(const char *procName, uint32_t reserved, const char *taskName)
{
    (void)reserved;
    if (taskName == nullptr || taskName[0] == '\0') {
        MSG_LOG(MSG_LOG_ERROR, "invalid param");
        return OS_MSG_ERR_PARAM;
    }
    if (!g_msgBus.inited) {
        MSG_LOG(MSG_LOG_ERROR, "msg not init");
        return OS_MSG_ERR_NOT_INIT;
    }
    if (procName != nullptr && std::strncmp(procName, g_msgBus.procName, OS_MSG_NAME_LEN) != 0) {
        MSG_LOG(MSG_LOG_ERROR, "no permission to execute unregtask!");
        return OS_MSG_ERR_PERM;
    }
    return SimpleMsgUnregTask(taskName);
}

/* ---- Rings and loops ------------------------------------------------------------------------------- */

extern "C" uint32_t SimpleMsgPushBuffer(const char *taskName, const TagMsgBlock *header, void *dataCopy,
                                        uint32_t length)
{
    return MsgPushBuffer(taskName, header, dataCopy, length, MSG_GEN_NONE);
}

uint32_t MsgPushBuffer(const char *taskName, const TagMsgBlock *header, void *dataCopy, uint32_t length, uint32_t gen)
{
    g_msgBus.tableLock.LockShared();
    if (g_msgBus.taskTable == nullptr) {
        g_msgBus.tableLock.UnlockShared();
        MSG_LOG_REFUSAL(MSG_LOG_ERROR, "msg queue not init.");
        return OS_MSG_ERR_NO_TASK;
    }
    SimpleQueue *q = TableFindForSend(taskName);
    if (q == nullptr) {
        g_msgBus.tableLock.UnlockShared();
        MSG_LOG_REFUSAL(MSG_LOG_ERROR, "SimpleMsgGetQueue NULL[%.8s].", taskName);
        return OS_MSG_ERR_NO_TASK;
    }
    /* Claims the next position whose place the loop has given back; a place still holding
     * the message one round earlier means the ring is full. */
    MsgRingSlot *slot = nullptr;
    uint64_t pos = q->enqPos.load(std::memory_order_relaxed);
    while (q->ring != nullptr) {
        MsgRingSlot *s = &q->ring[pos % q->depth];
        uint64_t seq = s->seq.load(std::memory_order_acquire);
        if (seq == 2u * pos) {
            if (q->enqPos.compare_exchange_weak(pos, pos + 1u, std::memory_order_relaxed)) {
                slot = s;
                break;
            }
        } else if (static_cast<int64_t>(seq - 2u * pos) < 0) {
            break;
        } else {
            pos = q->enqPos.load(std::memory_order_relaxed);
        }
    }
    if (slot == nullptr) {
        g_msgBus.tableLock.UnlockShared();
        MsgNameText rp(header->recvProcName);
        MsgNameText rt(header->recvTaskName);
        MsgNameText sp(header->sendProcName);
        MsgNameText st(header->sendTaskName);
        MSG_LOG_REFUSAL(MSG_LOG_ERROR, "simple msg full. recvPro=%.8s,recvTask=%s, sendPro=%s,sendTask=%s", rp.text,
                        rt.text, sp.text, st.text);
        return OS_MSG_ERR_FULL;
    }
    slot->gen = gen;
    std::memcpy(&slot->msg, header, sizeof(TagMsgBlock));
    if (dataCopy != nullptr && length != 0u) {
        slot->msg.data = dataCopy;
        slot->msg.dataLen = length;
    } else {
        slot->msg.data = nullptr;
        slot->msg.dataLen = 0;
    }
    /* Hands the filled place to the loop. Ordered before the look at loopSleeping below, as
     * the loop orders its announcement before its look at the place it waits for: one of
     * the two sees the other, so a message never waits beside a sleeping loop. */
    slot->seq.store(2u * pos + 1u, std::memory_order_seq_cst);
    if (!g_msgBus.queuedAny.load(std::memory_order_relaxed)) {
        g_msgBus.queuedAny.store(true, std::memory_order_relaxed);
    }
    /* The message is in the ring under the table lock; the wake call needs no lock. A loop
     * that announced its sleep before the place was marked filled is seen here; one that
     * announces later finds the message itself. */
    bool wake = q->loopSleeping.load() != 0u && q->loopSleeping.exchange(0u) != 0u;
    if (wake) {
        q->refs.fetch_add(1);
    }
    g_msgBus.tableLock.UnlockShared();
    if (wake) {
        (void)OsSemPost(&q->wakeSem);
        MsgQueueUnpin(q);
    }
    return OS_MSG_OK;
}

namespace {

/* The clock a loop times each handler call with, to find calls of seconds: read twice per
 * message, so it is the kernel's tick clock (a few milliseconds fine, a quarter of the cost
 * of the precise one), unless a test has put in its own. */
uint32_t HandlerClockMs()
{
    if (g_seamClock.load(std::memory_order_relaxed) != nullptr) {
        return MsgSeamRunTime();
    }
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

/* Sleeps until a sender wakes the loop; 0, or the failed wait's result. */
int LoopSleep(SimpleQueue *q)
{
    for (;;) {
        int w = OsSemWait(&q->wakeSem);
        if (w == 0 || errno != EINTR) {
            return w;
        }
    }
}

/* True when the message the loop takes next is in its place. Only the loop calls this. */
bool LoopMessageDue(SimpleQueue *q, std::memory_order order)
{
    uint64_t pos = q->deqPos.load(std::memory_order_relaxed);
    return q->ring != nullptr && q->ring[pos % q->depth].seq.load(order) == 2u * pos + 1u;
}

/* Waits for the ring of an active task to hold a message (or for the task's deletion):
 * polls for a while, then announces the sleep and sleeps. 0, or the failed wait's result. */
int LoopWait(SimpleQueue *q)
{
    auto due = [q] { return LoopMessageDue(q, std::memory_order_relaxed) || q->state.load() != 1u; };
    if (MsgSpinAdapt(q->loopSpin, due)) {
        return 0;
    }
    /* The announcement comes before the look at the count, as a sender counts its message in
     * before it looks at the announcement: one of the two sees the other. A deletion posts
     * the semaphore whatever it finds. */
    q->loopSleeping.store(1u, std::memory_order_seq_cst);
    bool idle = !LoopMessageDue(q, std::memory_order_seq_cst) && q->state.load() == 1u;
    if (!idle) {
        /* Something came meanwhile. A sender that took the announcement back is about to
         * post: that post is taken here so that it does not wake a later sleep for nothing. */
        if (q->loopSleeping.exchange(0u) != 0u) {
            return 0;
        }
        return LoopSleep(q);
    }
    int w = LoopSleep(q);
    q->loopSleeping.store(0u);
    q->loopSpin.Probe();
    return w;
}

}  // namespace

extern "C" uint32_t SimpleTaskLoop(SimpleQueue *q)
{
    while (q->state == 1u) {
        MsgLockBrief(&q->queueLock);
        uint64_t pos = q->deqPos.load(std::memory_order_relaxed);
        MsgRingSlot *slot = q->ring != nullptr && q->state.load() == 1u ? &q->ring[pos % q->depth] : nullptr;
        if (slot == nullptr || slot->seq.load(std::memory_order_acquire) != 2u * pos + 1u) {
            (void)OsMutexUnLock(&q->queueLock);
            int w = LoopWait(q);
            if (w != 0) {
                MSG_LOG(MSG_LOG_ERROR, "pthread wait error[%d].", w);
                return OS_MSG_ERR_LOOP_WAIT;
            }
            continue;
        }
        TagMsgBlock local;
        std::memcpy(&local, &slot->msg, sizeof(local));
        uint32_t gen = slot->gen;
        slot->seq.store(2u * (pos + q->depth), std::memory_order_release); /* the place is the senders' again */
        q->deqPos.store(pos + 1u, std::memory_order_relaxed);
        OsMsgHandler handler = q->handler;
        (void)OsMutexUnLock(&q->queueLock);
        /* The handler may change its copy of the header; the bus's data is released by what
         * was queued. */
        void *data = local.data;
        uint32_t dataLen = local.dataLen;
        if (handler != nullptr) {
            TagMsgBlock queued;
            std::memcpy(&queued, &local, sizeof(queued));
            uint32_t t0 = HandlerClockMs();
            {
                MsgHandlingScope handling(queued, gen);
                (void)handler(&local);
            }
            uint32_t elapsed = HandlerClockMs() - t0;
            if (elapsed >= MSG_SLOW_THRESHOLD_MS) {
                RecordSlowMessage(q, queued, elapsed);
            }
        }
        if (dataLen != 0u && data != nullptr) {
            SimpleMsgReleaseBuffer(data, dataLen);
        }
    }
    q->loopRunning = false;
    MSG_LOG(MSG_LOG_DEBUG, "thread[%s] quit.", q->taskName);
    return OS_MSG_OK;
}

extern "C" uint32_t OsMsgTaskRoutineByName(const char *taskName)
{
    if (!g_msgBus.inited) {
        MSG_LOG(MSG_LOG_ERROR, "msg not init");
        return OS_MSG_ERR_NOT_INIT;
    }
    if (taskName == nullptr) {
        MSG_LOG(MSG_LOG_ERROR, "invalid param");
        return OS_MSG_ERR_PARAM;
    }
    g_msgBus.tableLock.Lock();
    SimpleQueue *q = TableFind(taskName);
    if (q == nullptr) {
        g_msgBus.tableLock.Unlock();
        MSG_LOG(MSG_LOG_FATAL, "task[%s] not get queue.", taskName);
        return OS_MSG_ERR_NO_TASK;
    }
    q->refs.fetch_add(1);
    q->loopThread = OsPthreadSelf();
    q->loopRunning = true;
    g_msgBus.tableLock.Unlock();
    SimpleQueue *outer = t_loopQueue;
    t_loopQueue = q;
    uint32_t ret = SimpleTaskLoop(q);
    t_loopQueue = outer;
    q->loopRunning = false;
    MsgQueueUnpin(q);
    return ret;
}

/* ---- Asynchronous send ------------------------------------------------------------------------------- */

extern "C" uint32_t OsMsgAsynSend(TagMsgBlock *msg)
{
    if (msg == nullptr || msg->recvTaskName[0] == '\0') {
        MSG_LOG(MSG_LOG_ERROR, "invalid param");
        return OS_MSG_ERR_PARAM;
    }
    if (msg->dataLen > OS_MSG_MAX_DATA_LEN) {
        MSG_LOG(MSG_LOG_ERROR, "invalid data size");
        return OS_MSG_ERR_TOO_LARGE;
    }
    if (!g_msgBus.inited) {
        MSG_LOG(MSG_LOG_ERROR, "msg not init");
        return OS_MSG_ERR_NOT_INIT;
    }
    (void)MsgForceSetSendName(msg);
    msg->msgType = OS_MSG_TYPE_ASYN;
    uint32_t path = MsgGetInnerType(msg);
    {
        MsgNameText sp(msg->sendProcName), st(msg->sendTaskName), rp(msg->recvProcName), rt(msg->recvTaskName);
        MSG_LOG(MSG_LOG_DEBUG, "msg(type:%d inType:%d) Asyn send 0x%x [%d][%s][%s]->[%d][%s][%s].", 1, (int)path,
                msg->msgId, (int)msg->sendCpuId, sp.text, st.text, (int)msg->recvCpuId, rp.text, rt.text);
    }
    if (path == MSG_PATH_LOCAL || path == MSG_PATH_DIRECT) {
        void *copy = nullptr;
        uint32_t len = 0;
        if (msg->dataLen != 0u && msg->data != nullptr) {
            copy = SimpleMsgAllocBuffer(msg->dataLen);
            if (copy == nullptr) {
                MSG_LOG_REFUSAL(MSG_LOG_ERROR, "alloc failed.");
                return OS_MSG_ERR_NOMEM;
            }
            std::memcpy(copy, msg->data, msg->dataLen);
            len = msg->dataLen;
        }
        MsgNameText rt(msg->recvTaskName);
        uint32_t ret = SimpleMsgPushBuffer(rt.text, msg, copy, len);
        if (ret != OS_MSG_OK && copy != nullptr) {
            SimpleMsgReleaseBuffer(copy, len);
        }
        return ret;
    }
    return PMsgAsynSend(msg, MSG_SEND_KIND_ASYN, path == MSG_PATH_CROSS_CPU ? 1u : 0u);
}
