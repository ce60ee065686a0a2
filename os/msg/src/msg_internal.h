/*
 * Inner records and steps of the message bus, shared by its source files.
 */
#ifndef VYRA_OS_MSG_INTERNAL_H
#define VYRA_OS_MSG_INTERNAL_H

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

#include <pthread.h>
#include <time.h>

#include "boundsafe.h"
#include "vos_hash.h"
#include "vos_list.h"
#include "vyra_os_lock.h"
#include "vyra_os_log.h"
#include "vyra_os_mem.h"
#include "vyra_os_msg.h"
#include "vyra_os_sem.h"
#include "vyra_os_thread.h"
#include "vyra_os_time.h"

/* Every bus diagnostic goes to the local log under this module name. */
#define MSG_LOG(level, fmt, ...) \
    OsLogPrintf((level), "OS_MSG", "[%s][%d]:" fmt "\r\n", __FUNCTION__, __LINE__, ##__VA_ARGS__)

/*
 * A refusal that a sender can repeat for every message (a full ring, an unknown receiver, an
 * exhausted pool, a refused answer) is logged once per second per kind (per place in the
 * code); the next line of the kind tells how many were not logged meanwhile, so a flood
 * cannot drown the local log.
 */
#define MSG_LOG_REFUSAL(level, fmt, ...)                                                             \
    do {                                                                                             \
        static MsgLogGate gate_;                                                                     \
        uint32_t held_ = 0;                                                                          \
        if (gate_.Pass(&held_)) {                                                                    \
            if (held_ == 0u) {                                                                       \
                MSG_LOG((level), fmt, ##__VA_ARGS__);                                                \
            } else {                                                                                 \
                MSG_LOG((level), fmt " (%u more like it not logged)", ##__VA_ARGS__, held_);         \
            }                                                                                        \
        }                                                                                            \
    } while (0)

#define MSG_LOG_GATE_MS 1000u

/* Paces the lines of one kind of refusal (MSG_LOG_REFUSAL). */
class MsgLogGate {
public:
    /* True when this refusal is logged; *held then gets the number not logged since the last
     * line of the kind. */
    bool Pass(uint32_t *held);

private:
    std::mutex lock_;
    bool logged_ = false;
    uint32_t lastMs_ = 0;
    uint32_t held_ = 0;
};

#define MSG_LOG_DEBUG 0u
#define MSG_LOG_INFO 1u
#define MSG_LOG_WARN 2u
#define MSG_LOG_ERROR 3u
#define MSG_LOG_FATAL 4u

/* Allocation through the monitored allocator, charged to the bus. */
#define MSG_ALLOC(size) OSMemTypeMallocMon((size), OS_MEM_TYPE_DYN, 0u, (uint32_t)__LINE__, "simple_msg")
#define MSG_FREE(ptr) OSMemTypeFreeMon((ptr), OS_MEM_TYPE_DYN, 0u, (uint32_t)__LINE__, "simple_msg")

#define MSG_TABLE_BUCKETS 128u
#define MSG_SLOW_THRESHOLD_MS 3000u
#define MSG_SLOW_LIST_MAX 101u
#define MSG_UNREG_TRIES 3u
#define MSG_RESP_LOCK_TRIES 200u
#define MSG_RESP_LOCK_INTERVAL_MS 10u
#define MSG_BRO_TASK "pmsgBro"
#define MSG_BRO_PROC "pmsg"
#define MSG_LOCAL_CPU 0u
#define MSG_VIRTUAL_CPU 1u

/* Path of a header (MsgGetInnerType). */
#define MSG_PATH_CROSS_CPU 0u
#define MSG_PATH_TRANSPORT 1u
#define MSG_PATH_LOCAL 2u
#define MSG_PATH_DIRECT 3u

/* Response slot states. */
#define MSG_RESP_IDLE 0u
#define MSG_RESP_WAITING 1u
#define MSG_RESP_ARRIVED 2u

/*
 * Synchronous requests of one response slot are told apart by a generation the slot counts
 * up per request, so that a late answer to an earlier request is not taken for the answer to
 * a newer one that reuses its message id. The generation travels beside the header, never in
 * it (handlers see the sender's real process id): in the ring slot next to the queued
 * header, noted for the handler's thread while the handler runs (MsgHandlingScope), and on
 * the sender's thread while the loop-back transport carries a request or an answer
 * (MsgGenCarry). An answer that comes without one, from another thread than the handler's,
 * is matched by message id alone.
 */
#define MSG_GEN_NONE 0u

/* One place of a task's ring: the queued header and the generation of the synchronous
 * request it carries (MSG_GEN_NONE for any other message). Its sequence number tells whose
 * turn the place is: for the message at ring position p (place p % depth) it is 2p while the
 * place is free for that message, 2p + 1 once the message is in, and 2(p + depth) once the
 * loop has copied it out (free for the message one round later; doubled so that a ring of
 * one place tells a filled place from a free one). */
struct MsgRingSlot {
    std::atomic<uint64_t> seq;
    uint32_t gen;
    TagMsgBlock msg;
};

/*
 * A waiter that expects something within microseconds (a task loop whose ring just ran
 * empty, a requester whose answer is on its way) polls for a short while before it sleeps:
 * a sleep and its wake call cost more than the wait itself. The budget adapts: a poll that
 * found what it waited for restores the whole budget, a poll that found nothing halves it
 * and, below the floor, stops polling, so an idle waiter takes no CPU. After a wake by a
 * sender the waiter tries the floor again, once.
 *
 * On a busy machine polling is worse than useless: with more runnable threads than cores the
 * thread waited for is often not running, and the poller holds a core it may need. So nobody
 * polls while the machine has more runnable threads than cores (the kernel's count of
 * runnable threads, looked at most every 10 ms by whoever polls next); the waiter sleeps on
 * its futex at once. A poll that finds it lost the processor while polling (two looks at the
 * clock much further apart than the poll between them takes) stops at once as well and drops
 * the budget to nothing until a wake brings it back to the floor.
 */
#define MSG_SPIN_MAX_NS 20000u
#define MSG_SPIN_MIN_NS 2000u
/* Two looks at the clock this far apart mean the poller was descheduled in between. */
#define MSG_SPIN_PREEMPTED_NS 30000u

class MsgSpinBudget {
public:
    uint32_t Ns() const { return ns_.load(std::memory_order_relaxed); }
    void Hit() { ns_.store(MSG_SPIN_MAX_NS, std::memory_order_relaxed); }
    void Miss()
    {
        uint32_t half = Ns() / 2u;
        ns_.store(half < MSG_SPIN_MIN_NS ? 0u : half, std::memory_order_relaxed);
    }
    void Drop() { ns_.store(0u, std::memory_order_relaxed); }
    void Probe()
    {
        if (Ns() < MSG_SPIN_MIN_NS) {
            ns_.store(MSG_SPIN_MIN_NS, std::memory_order_relaxed);
        }
    }

private:
    std::atomic<uint32_t> ns_{MSG_SPIN_MAX_NS};
};

inline uint64_t MsgNowNs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

inline void MsgCpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

/* True while the machine runs more threads than it has cores (measured, at most every 10 ms). */
bool MsgMachineBusy();

enum class MsgSpinResult { kReady, kMissed, kPreempted, kSkipped };

/* Polls ready() for at most budgetNs; kReady as soon as it holds, kPreempted when the poller
 * lost the processor meanwhile (then it stops polling at once). */
template <class Ready>
MsgSpinResult MsgSpinWatch(uint32_t budgetNs, Ready ready)
{
    if (ready()) {
        return MsgSpinResult::kReady;
    }
    if (budgetNs == 0u) {
        return MsgSpinResult::kMissed;
    }
    if (MsgMachineBusy()) {
        return MsgSpinResult::kSkipped;
    }
    uint64_t t0 = MsgNowNs();
    uint64_t last = t0;
    for (uint32_t i = 1;; ++i) {
        if (ready()) {
            return MsgSpinResult::kReady;
        }
        MsgCpuRelax();
        if ((i & 31u) == 0u) {
            uint64_t now = MsgNowNs();
            if (ready()) {
                return MsgSpinResult::kReady;
            }
            if (now - last >= MSG_SPIN_PREEMPTED_NS) {
                return MsgSpinResult::kPreempted;
            }
            if (now - t0 >= budgetNs) {
                return MsgSpinResult::kMissed;
            }
            last = now;
        }
    }
}

/* Polls ready() for at most budgetNs; true as soon as it holds. */
template <class Ready>
bool MsgSpinFor(uint32_t budgetNs, Ready ready)
{
    return MsgSpinWatch(budgetNs, ready) == MsgSpinResult::kReady;
}

/* A poll with an adapting budget: found, missed (halved) or preempted (dropped). */
template <class Ready>
bool MsgSpinAdapt(MsgSpinBudget &budget, Ready ready)
{
    switch (MsgSpinWatch(budget.Ns(), ready)) {
        case MsgSpinResult::kReady:
            budget.Hit();
            return true;
        case MsgSpinResult::kPreempted:
            budget.Drop();
            return false;
        case MsgSpinResult::kSkipped:
            return false;   /* not polled: the budget stays for a quieter moment */
        default:
            budget.Miss();
            return false;
    }
}

/* Takes a lock that is usually held only for a few instructions: tries it for a moment
 * before blocking, so that a short hold costs no sleep and wake call. */
inline void MsgLockBrief(OsMutex *lock)
{
    if (OsMutexTryLock(lock) == 0) {
        return; /* free, or already this thread's (the table lock is recursive) */
    }
    /* While it is held, only look at the lock word: a try is an exchange that takes the
     * word's cache line from the holder, and with several senders waiting those exchanges
     * would slow every hand-over. */
    for (uint32_t i = 0; i < 200u; ++i) {
        MsgCpuRelax();
        if (__atomic_load_n(&lock->mutex.__data.__lock, __ATOMIC_RELAXED) == 0 && OsMutexTryLock(lock) == 0) {
            return;
        }
    }
    (void)OsMutexLock(lock);
}

#define MSG_CACHE_LINE 64

/* One registered task. Owned by references: the task table holds one, and so does every
 * thread that uses the record without the table lock (its loop, a waiting requester, a
 * responder storing an answer, a deletion in progress). */
struct SimpleQueue {
    std::atomic<uint32_t> state;        /* 1 active, 0 deleted */
    char taskName[OS_MSG_NAME_LEN];
    OsMsgHandler handler;               /* guarded by queueLock */
    pthread_t loopThread;               /* guarded by the table lock */
    std::atomic<bool> loopRunning;
    /*
     * Senders put messages in under a shared hold of the table lock, several at once: each
     * claims the next ring position (enqPos), fills its place and then marks it filled. The
     * loop takes them out in position order under queueLock (deqPos). Whatever empties the
     * ring or walks it for a report holds the table lock exclusively (no sender is inside)
     * and queueLock. The places stay allocated until the record goes, so the loop may look
     * at a place's sequence number without a lock.
     */
    uint32_t depth;
    MsgRingSlot *ring;
    /* What senders write, what the loop writes and the loop's sleep announcement lie in
     * separate cache lines, so that neither side's writes evict what the other only reads. */
    char padRead[MSG_CACHE_LINE];
    std::atomic<uint64_t> enqPos;
    char padWrite[MSG_CACHE_LINE];
    std::atomic<uint64_t> deqPos;       /* changed under queueLock */
    OsMutex queueLock;
    MsgSpinBudget loopSpin;             /* the loop's poll before it sleeps */
    char padLoop[MSG_CACHE_LINE];
    /* 1 while the loop is about to sleep or sleeps on wakeSem; the sender that takes it back
     * to 0 makes the one wake call, so a loop that is awake or waking gets none. */
    std::atomic<uint32_t> loopSleeping;
    char padSleep[MSG_CACHE_LINE];
    OsSem wakeSem;
    /* response slot, guarded by slotLock */
    uint32_t enRespStatus;
    uint32_t awaitedMsgId;
    uint32_t awaitedGen;
    uint32_t nextGen;
    bool slotClosed;                    /* the task was deleted: a waiter returns at once */
    std::atomic<uint32_t> respReady;    /* an answer arrived or the slot closed: the requester's poll */
    MsgSpinBudget respSpin;             /* the requester's poll before it sleeps */
    TagMsgBlock respHeader;
    OsMutex slotLock;
    pthread_cond_t slotCond;
    uint32_t isTemporary;
    std::atomic<int32_t> refs;
    uint32_t madeParts;                 /* which primitives exist, for teardown */
    /* The answer in respHeader was handed to the requester, who holds a pointer into this
     * record until it frees the answer: the record keeps a reference for that meanwhile, and
     * sits on the list of lent records. Guarded by the list's lock (msg_sync.cpp). */
    bool respLent;
    SimpleQueue *lentPrev;
    SimpleQueue *lentNext;
};

/* Messages waiting in a task's ring (exact while no sender is inside: under the exclusive
 * table lock). */
inline uint32_t MsgQueuedCount(const SimpleQueue *q)
{
    return static_cast<uint32_t>(q->enqPos.load(std::memory_order_acquire) - q->deqPos.load(std::memory_order_acquire));
}

/* A slow-message record. */
struct SimpleMsgTimeOut {
    char acTaskName[OS_MSG_NAME_LEN];
    char sendProcName[OS_MSG_NAME_LEN];
    char sendTaskName[OS_MSG_NAME_LEN];
    uint32_t msgId;
    uint32_t intervalTime;
};

/*
 * The task table's lock. A sender pushing into a ring holds it shared, so that senders to one
 * task fill their ring places side by side; everything else (registration, deletion, pins,
 * reports) holds it exclusively, and a waiting writer keeps new senders out. The exclusive
 * hold is recursive, and a shared hold inside it counts as part of it.
 *
 * Shared holders count themselves in one of several counters, each in a cache line of its
 * own and chosen per thread, so that senders on different processors do not take one line
 * from each other twice per message. A writer announces itself, then waits until every
 * counter is zero; a sender counts itself in, then looks for a writer, and backs out when
 * there is one: one of the two sees the other.
 */
#define MSG_TABLE_LOCK_STRIPES 16u

class MsgTableLock {
public:
    void Lock();
    void Unlock();
    void LockShared();
    void UnlockShared();

private:
    struct alignas(MSG_CACHE_LINE) Stripe {
        std::atomic<uint32_t> readers{0};
    };
    Stripe stripes_[MSG_TABLE_LOCK_STRIPES];
    alignas(MSG_CACHE_LINE) std::atomic<uint32_t> writer_{0};
    std::atomic<pthread_t> owner_{0};
    uint32_t depth_ = 0; /* exclusive holds (and shared ones inside them) of the owner */
    pthread_mutex_t writers_ = PTHREAD_MUTEX_INITIALIZER; /* one writer at a time */
    pthread_mutex_t gateLock_ = PTHREAD_MUTEX_INITIALIZER; /* senders waiting for a writer */
    pthread_cond_t gate_ = PTHREAD_COND_INITIALIZER;
};

/* Bus state shared by the source files. */
struct MsgBusState {
    /* Every send takes the table lock: its line holds nothing that senders read outside it. */
    alignas(MSG_CACHE_LINE) MsgTableLock tableLock;
    alignas(MSG_CACHE_LINE) OsMutex slowLock;  /* recursive */
    bool locksMade;
    std::atomic<bool> inited;
    char procName[OS_MSG_NAME_LEN];
    VosHashTable *taskTable;
    /* Counts every change of the task table (a task added or removed, the table made or
     * dropped), so that a thread may keep what it looked up until the count moves. */
    std::atomic<uint64_t> tableGen;
    VosList slowList;
    bool slowListMade;
    std::atomic<bool> abortSync;
    std::atomic<bool> queuedAny; /* a message was queued since the bus started */
};

extern MsgBusState g_msgBus;

/* Event delivery function installed with the adapter (kind 1 send of one event). */
typedef uint32_t (*MsgEventDeliverFunc)(TagMsgBlock *msg);

extern "C" {

/* Inner steps of the bus; they keep the system's names. */
uint32_t MsgInit(const char *procName);
uint32_t MsgForceSetSendName(TagMsgBlock *msg);
uint32_t MsgGetInnerType(const TagMsgBlock *msg);
uint32_t SimpleMsgRegTask(const char *name, uint32_t depth, OsMsgHandler handler, uint32_t temporary);
uint32_t SimpleMsgUnregTask(const char *name);
uint32_t SimpleMsgPushBuffer(const char *taskName, const TagMsgBlock *header, void *dataCopy, uint32_t length);
uint32_t SimpleTaskLoop(SimpleQueue *queue);
/* The calling thread's task name ("T<tid>" when it owns none); returns 1 when it owns a task. */
uint32_t SimpleMsgGetTaskInfoByTid(char *nameOut, uint32_t size);

}  // extern "C"

/* A NUL-terminated copy of a 16-character name field (the field itself may fill all 16). */
struct MsgNameText {
    char text[OS_MSG_NAME_LEN + 1];
    explicit MsgNameText(const char *field)
    {
        std::memcpy(text, field, OS_MSG_NAME_LEN);
        text[OS_MSG_NAME_LEN] = '\0';
    }
};

/* Table look-up with a reference taken; null when absent. Release with MsgQueueUnpin. */
SimpleQueue *MsgQueuePin(const char *name);
void MsgQueueUnpin(SimpleQueue *queue);
bool MsgIsSysProcName(const char *name);
bool MsgNameEq(const char *a, const char *b);  /* compares up to 16 characters */
void MsgSetName(char dst[OS_MSG_NAME_LEN], const char *src);  /* zero-filled, at most 15 characters */
uint32_t MsgOwnPid(void);  /* the process id, asked of the system once */

/* Steps between the source files. */
/* True while the answer in the record's slot is out with its requester (see LendResp). */
bool MsgRespLent(SimpleQueue *queue);
/* Stores an answer with the bus's copy of its data in the requester's slot. A refused answer
 * leaves the copy with the caller, which releases it. gen: the request's generation, or
 * MSG_GEN_NONE to match by message id alone. */
uint32_t MsgDeliverResp(const TagMsgBlock *resp, void *dataCopy, uint32_t len, uint32_t gen);
/* SimpleMsgPushBuffer with the generation of the synchronous request the header carries. */
uint32_t MsgPushBuffer(const char *taskName, const TagMsgBlock *header, void *dataCopy, uint32_t length, uint32_t gen);

/* Notes, for the length of a handler call on this thread, the synchronous request it handles,
 * so that the handler's answer finds the request's generation. Nested calls restore the
 * outer note. */
class MsgHandlingScope {
public:
    MsgHandlingScope(const TagMsgBlock &request, uint32_t gen);
    ~MsgHandlingScope();
    MsgHandlingScope(const MsgHandlingScope &) = delete;
    MsgHandlingScope &operator=(const MsgHandlingScope &) = delete;

private:
    uint32_t savedGen_;
    uint32_t savedMsgId_;
    char savedRequester_[OS_MSG_NAME_LEN];
};
/* The generation of the request `answer` answers, when that request is the one handled on
 * this thread right now (same requester task and message id); else MSG_GEN_NONE. */
uint32_t MsgHandlingGen(const TagMsgBlock *answer);

/* Hands a generation to the loop-back transport, which runs on the sending thread, for the
 * length of one adapter send. */
class MsgGenCarry {
public:
    explicit MsgGenCarry(uint32_t gen);
    ~MsgGenCarry();
    MsgGenCarry(const MsgGenCarry &) = delete;
    MsgGenCarry &operator=(const MsgGenCarry &) = delete;

private:
    uint32_t saved_;
};
/* The generation handed over on this thread, MSG_GEN_NONE outside a MsgGenCarry. */
uint32_t MsgCarriedGen(void);
uint32_t MsgSubscribeTableInit(void);
void MsgSubscribeTableDestroy(void);
uint32_t MsgBroRecv(TagMsgBlock *msg);  /* the handler of "pmsgBro" */
void MsgBroStartThread(void);
bool MsgBroWaitRegistered(uint32_t ms);
void MsgAdpInstallDeliver(MsgEventDeliverFunc fn);
uint32_t MsgEventDeliver(TagMsgBlock *msg);  /* the bus's own delivery of one event */
uint32_t MsgLocalServiceInit(void);
void MsgLocalServiceDestroy(void);
void MsgPoolDestroyOnUninit(void);
/* Adapter send of a synchronous request; *delivered tells whether the header reached a ring. */
uint32_t MsgAdpSynSend(TagMsgBlock *msg, uint32_t crossProcessor, bool *delivered);

/* Bytes of the head in front of every bus data block (msg_pool.cpp). */
#define MSG_BUF_HEAD_LEN 16u

/* Recycling of small data blocks while the monitored allocator is off (msg_recycle.cpp). A
 * block is a whole allocation, head included; a class holds blocks of one usable size. */
#define MSG_RECYCLE_CLASSES 6
/* The class of blocks with at least `bytes` usable bytes; -1 for sizes never recycled. */
int MsgRecycleClass(uint32_t bytes);
uint32_t MsgRecycleClassBytes(int cls);
/* A waiting block of the class (its usable bytes as they were left), or null. */
void *MsgRecycleTake(int cls);
/* Keeps a released block for reuse; false when the class holds enough (the caller frees). */
bool MsgRecycleGive(int cls, void *block);
/* Frees the blocks waiting on the shared stacks and in the calling thread's stock. */
void MsgRecycleDrain(void);
/* Blocks a class's caches account for. */
int32_t MsgRecycleCountForTest(int cls);

/* Clocks and waits used by the bus, replaceable for tests (msg_seams.h). */
uint32_t MsgSeamRunTime(void);
uint32_t MsgSeamSyncDefaultTimeout(void);
uint32_t MsgSeamQuitWaitMs(void);
int32_t MsgSeamProcName(char *name, uint32_t size);

#endif /* VYRA_OS_MSG_INTERNAL_H */
