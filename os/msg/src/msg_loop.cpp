/*
 * Task rings and loops: a message pushed into a task's ring, the loop that runs its handler, the
 * machine-busy look the loops' waits take, and asynchronous sending.
 */

#include "machine_load.h"
#include "msg_core_internal.h"

using namespace msg_core;

namespace {

vyra_machine_load::BusyLook g_busyLook;
std::atomic<int32_t> g_busyForced{-1};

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

}  // namespace

bool MsgMachineBusy()
{
    int32_t forced = g_busyForced.load(std::memory_order_relaxed);
    if (forced >= 0) {
        return forced != 0;
    }
    return g_busyLook.Busy();
}

extern "C" void MsgSeamSetMachineBusy(int32_t busy)
{
    g_busyForced.store(busy < 0 ? -1 : (busy != 0 ? 1 : 0));
    g_busyLook.LookNextTime();
}

extern "C" int32_t MsgSeamMachineBusy(void)
{
    return MsgMachineBusy() ? 1 : 0;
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
