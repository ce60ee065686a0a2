/*
 * Bus life: init, the server thread, uninit and destroy; the bus's seams; the task table's lock
 * and the name helpers every part of the bus uses.
 */

#include "msg_core_internal.h"

using namespace msg_core;

// The one bus of the process. taskTable is changed under tableLock and the slow list under
// slowLock, while inited and procName are written with the init lock held.
MsgBusState g_msgBus;

namespace {

/* Serialises OsMsgInit and OsMsgUninit. */
OsMutex g_initLock = OS_MUTEX_INITIALIZER;

/* Server flag on which OsMsgMain waits; lives for the whole process so that waiters can
 * leave at any time. */
pthread_mutex_t g_serverMutex = PTHREAD_MUTEX_INITIALIZER;
// Broadcast when g_serverRunning turns false, which is what releases the callers blocked in
// OsMsgMain.
pthread_cond_t g_serverCond = PTHREAD_COND_INITIALIZER;
// Read and written under g_serverMutex.
bool g_serverRunning = false;
// Carries one post from a new server thread to StartServer, saying that the start has succeeded or
// failed.
OsSem g_startSem;
bool g_startSemMade = false;
// True from just before the server thread is created until it ends. StartServer uses it to decide
// between a new thread and a direct start.
std::atomic<bool> g_serverThreadAlive{false};
// Written by the server thread before it posts g_startSem and read by StartServer after the wait;
// the semaphore provides the ordering.
bool g_serverStartOk = false;

// 0 stands for "not set" here and in g_seamQuitWait: the getters then return their defaults.
std::atomic<uint32_t> g_seamSyncDefault{0};
std::atomic<uint32_t> g_seamQuitWait{0};
std::atomic<MsgSeamProcNameFunc> g_seamProcName{nullptr};

// Given to the slow list as its free function, so each record put in that list must come from the
// allocator that MSG_FREE belongs to.
void SlowRecordFree(uintptr_t data)
{
    MSG_FREE(reinterpret_cast<void *>(data));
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
        // Cleared before the post: once StartServer has reported the failure, a new attempt must
        // be able to create a thread again.
        g_serverThreadAlive = false;
        (void)OsSemPost(&g_startSem);
        return nullptr;
    }
    pthread_mutex_lock(&g_serverMutex);
    // Set before the post, so that OsMsgMain called right after a successful OsMsgInit does not
    // find the server down.
    g_serverRunning = true;
    pthread_mutex_unlock(&g_serverMutex);
    g_serverStartOk = true;
    (void)OsSemPost(&g_startSem);
    // Blocks for as long as the server runs. If it does return, the waiters in OsMsgMain are woken
    // as they are by OsMsgDestroy.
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
    // Made on the first start and kept. The plain flag is enough because MsgInit calls this
    // function with the init lock held.
    if (!g_startSemMade) {
        if (OsSemInit(&g_startSem, 0, 0) != 0) {
            return OS_MSG_ERR_SERVER_DOWN;
        }
        g_startSemMade = true;
    }
    // Tests and claims in one step. On the first init it returns false and a thread is made; on an
    // init after OsMsgUninit that thread is still inside PMsgJoinServer, the exchange returns
    // true, and the server is started directly below.
    if (!g_serverThreadAlive.exchange(true)) {
        pthread_t tid;
        g_serverStartOk = false;
        if (OsPthreadCreate(&tid, nullptr, ServerThread, nullptr) != 0) {
            // The claim is given back, or later starts would take the direct path with no thread
            // joined to the server.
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
    // Kept for the last log line, since procName is cleared first.
    char oldName[OS_MSG_NAME_LEN];
    std::memcpy(oldName, g_msgBus.procName, sizeof(oldName));
    std::memset(g_msgBus.procName, 0, sizeof(g_msgBus.procName));
    /* Delete every task, each as OsMsgUnregTask does. */
    for (;;) {
        // One task is taken per round: its name is copied under the table lock and the task is
        // unregistered after the lock is released. The look-up starts afresh each time because
        // unregistering changes the table. The extra byte keeps the name terminated even if it
        // fills its field.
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
    // Null when a failed MsgInit came here before the table was made.
    if (g_msgBus.taskTable != nullptr) {
        VOS_HashDestory(g_msgBus.taskTable);
        g_msgBus.taskTable = nullptr;
        TableChanged();
    }
    g_msgBus.tableLock.Unlock();
    (void)OsMutexLock(&g_msgBus.slowLock);
    // The flag keeps a list that was never initialised from being torn down, as happens when init
    // fails early.
    if (g_msgBus.slowListMade) {
        VOS_ListDeinit(&g_msgBus.slowList);
        g_msgBus.slowListMade = false;
    }
    (void)OsMutexUnLock(&g_msgBus.slowLock);
    g_msgBus.inited = false;
    (void)PMsgUninitClient();
    (void)PMsgStopServer();
    // Wakes OsMsgMain callers that are still waiting, whether or not OsMsgDestroy was called
    // first.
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
    // strnlen stops at the field size, so a result of OS_MSG_NAME_LEN means there is no room for
    // the terminator. Accepted lengths are 1 to OS_MSG_NAME_LEN - 1.
    size_t len = strnlen(name, OS_MSG_NAME_LEN);
    return len >= 1u && len < OS_MSG_NAME_LEN;
}

}  // namespace

/* ---- Seams ------------------------------------------------------------------------------ */

extern "C" void MsgSeamSetClock(MsgSeamClockFunc fn) { g_seamClock = fn; }
// Passing 0 brings the built-in default back.
extern "C" void MsgSeamSetSyncDefaultTimeout(uint32_t ms) { g_seamSyncDefault = ms; }
extern "C" uint32_t MsgSeamGetSyncDefaultTimeout(void) { return MsgSeamSyncDefaultTimeout(); }
extern "C" void MsgSeamSetQuitWait(uint32_t ms) { g_seamQuitWait = ms; }
extern "C" void MsgSeamSetProcNameFunc(MsgSeamProcNameFunc fn) { g_seamProcName = fn; }

// Lets one log line through per MSG_LOG_GATE_MS and counts the rest. If one call passes and two
// more follow within the interval, the next call that passes gets *held = 2. *held is written only
// when the result is true.
bool MsgLogGate::Pass(uint32_t *held)
{
    uint32_t now = MsgSeamRunTime();
    std::lock_guard<std::mutex> guard(lock_);
    // The unsigned difference stays right when the millisecond clock wraps: from 0xFFFFFFF0 to
    // 0x00000010 it gives 32. logged_ lets the first call through whatever the clock says.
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
    // Chosen once per thread and kept, so LockShared and UnlockShared on one thread use the same
    // counter. If there were 4 stripes, the first six threads would get 0, 1, 2, 3, 0, 1.
    thread_local uint32_t stripe = next.fetch_add(1, std::memory_order_relaxed) % MSG_TABLE_LOCK_STRIPES;
    return stripe;
}

}  // namespace

// Takes the table exclusively; the owner may take it again. A thread must not call this while it
// has a shared hold: it would wait for its own counter to reach zero.
void MsgTableLock::Lock()
{
    pthread_t self = pthread_self();
    // Relaxed order is enough, because only this thread ever stores its own id here.
    if (owner_.load(std::memory_order_relaxed) == self) {
        ++depth_;
        return;
    }
    (void)pthread_mutex_lock(&writers_);
    // Pairs with LockShared, which raises its counter and then reads this flag. With both sides
    // sequentially consistent, either the writer sees the counter or the reader sees the flag;
    // weaker ordering could let both in.
    writer_.store(1u, std::memory_order_seq_cst);
    /* Shared holds are a push each: wait them out. */
    for (const Stripe &s : stripes_) {
        for (uint32_t spins = 0; s.readers.load(std::memory_order_seq_cst) != 0u; ++spins) {
            // Short holds are waited out on the processor; after 1000 rounds the thread yields, so
            // that a preempted reader can run.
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
    // Only the outermost release opens the lock; shared holds taken by the owner are counted in
    // the same depth.
    if (--depth_ != 0u) {
        return;
    }
    // Cleared while writers_ is still held; done later, it could wipe out the id of the next
    // owner.
    owner_.store(0, std::memory_order_relaxed);
    (void)pthread_mutex_lock(&gateLock_);
    // Changed under gateLock_, so a reader cannot test the flag, miss the broadcast and then sleep
    // with nobody left to wake it.
    writer_.store(0u, std::memory_order_release);
    (void)pthread_cond_broadcast(&gate_);
    (void)pthread_mutex_unlock(&gateLock_);
    (void)pthread_mutex_unlock(&writers_);
}

// Takes a shared hold. Outside an exclusive hold it must not be nested: if a writer arrives
// between the two calls, the inner one waits for the writer, which waits for the outer one.
void MsgTableLock::LockShared()
{
    if (owner_.load(std::memory_order_relaxed) == pthread_self()) {
        ++depth_;
        return;
    }
    std::atomic<uint32_t> &readers = stripes_[OwnStripe()].readers;
    for (;;) {
        // Announced before the flag is read; the other order would let a writer miss this reader.
        readers.fetch_add(1u, std::memory_order_seq_cst);
        if (writer_.load(std::memory_order_seq_cst) == 0u) {
            return;
        }
        // Withdrawn while waiting, since the writer cannot go on until the counter is zero. The
        // loop then tries again from the start, as another writer may have come in meanwhile.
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
    // A shared hold taken under the exclusive one must be released before the last Unlock;
    // afterwards this test fails and the stripe would be lowered without having been raised.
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
    // The whole field is zeroed and at most OS_MSG_NAME_LEN - 1 characters are copied, so the
    // result is terminated, longer names are cut and a null source gives an empty name.
    std::memset(dst, 0, OS_MSG_NAME_LEN);
    if (src != nullptr) {
        std::strncpy(dst, src, OS_MSG_NAME_LEN - 1);
    }
}

bool MsgNameEq(const char *a, const char *b)
{
    // Bounded by the field size, so names that fill their field without a terminator can be
    // compared.
    return std::strncmp(a, b, OS_MSG_NAME_LEN) == 0;
}

/* ---- Life of the bus ------------------------------------------------------------------------ */

extern "C" uint32_t MsgInit(const char *procName)
{
    (void)OsMutexLock(&g_initLock);
    // A second init succeeds without comparing names; the bus keeps the first one.
    if (g_msgBus.inited) {
        (void)OsMutexUnLock(&g_initLock);
        MSG_LOG(MSG_LOG_INFO, "already inited.");
        return OS_MSG_OK;
    }
    // The mutex is made once and survives uninit, so a later init must not initialise it again.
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
    // Set before the server and the task table exist, so seeing inited alone does not mean that
    // taskTable is non-null.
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
            // No duplicate function, only a free function: the list stores the given values and
            // frees them through SlowRecordFree.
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
            // A missed deadline is only logged; init still returns OS_MSG_OK.
            MSG_LOG(MSG_LOG_ERROR, "task[%s] not registered in time.", MSG_BRO_TASK);
        }
    } else {
        MSG_LOG(MSG_LOG_ERROR, "msg init error ret=%d.", (int)ret);
        // Common way back for a failure at any of the steps above; UninitLocked checks for the
        // parts that may not have been made.
        UninitLocked();
    }
    (void)OsMutexUnLock(&g_initLock);
    return ret;
}

extern "C" uint32_t OsMsgInit(const char *procName)
{
    // The check is made here because MsgInit passes the name on unchecked.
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
    // Done after the tasks have been unregistered and the init lock has been released.
    MsgPoolDestroyOnUninit();
    return OS_MSG_OK;
}

// Blocks its caller until the server flag is cleared by OsMsgDestroy, by an uninit or by the
// server thread ending. If the flag is already clear, it returns OS_MSG_ERR_SERVER_DOWN without
// waiting.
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
    // The flag is tested again after each wake-up, since a condition variable may wake without a
    // broadcast. A failed wait is logged and repeated, and the function returns the result of the
    // last wait.
    while (g_serverRunning) {
        ret = OsPthreadCondWait(&g_serverCond, &g_serverMutex);
        if (ret != 0) {
            MSG_LOG(MSG_LOG_FATAL, "thread cond wait error = %d.", ret);
        }
    }
    pthread_mutex_unlock(&g_serverMutex);
    return static_cast<uint32_t>(ret);
}

// Only releases the callers of OsMsgMain. Tasks, tables and inited stay as they are until
// OsMsgUninit.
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
    // The caller must give the name the bus was started with.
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

// Copies the whole name field, so size must be at least OS_MSG_NAME_LEN even for a short name such
// as "abc".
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
