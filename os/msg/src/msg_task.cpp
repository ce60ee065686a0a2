/*
 * The task table: the pins of its records, sender identification and paths, and the registration
 * and deletion of tasks with their rings.
 */

#include "msg_core_internal.h"

using namespace msg_core;

namespace {

// Bits of madeParts, one for each synchronisation object of a record. QueueMakeParts sets a bit
// only after the matching init call has succeeded, so QueueDestroy can take a half-built record
// and destroy just what exists. If the semaphore init fails, for example, madeParts is 1 and only
// queueLock is destroyed.
enum : uint32_t {
    PART_QUEUE_LOCK = 1u,
    PART_SEM = 2u,
    PART_SLOT_LOCK = 4u,
    PART_SLOT_COND = 8u,
};

/* Releases the data of every waiting message and counts it out. The caller holds the table
 * lock exclusively and the queue lock, or is the last owner. */
void QueueDropWaiting(SimpleQueue *q)
{
    if (q->ring == nullptr) {
        return;
    }
    // Positions keep counting up and are mapped to a place by the remainder: with depth 4, deqPos
    // 6 and enqPos 9, the places 2, 3 and 0 are emptied.
    uint64_t end = q->enqPos.load(std::memory_order_relaxed);
    for (uint64_t pos = q->deqPos.load(std::memory_order_relaxed); pos != end; ++pos) {
        MsgRingSlot &slot = q->ring[pos % q->depth];
        TagMsgBlock *m = &slot.msg;
        if (m->data != nullptr && m->dataLen != 0u) {
            SimpleMsgReleaseBuffer(m->data, m->dataLen);
        }
        std::memset(m, 0, sizeof(*m));
        // Marks the place free for the message one lap later, in the numbering QueueMakeRing
        // starts with 2 * i. Position 6 at depth 4 stores 20, which is twice position 10, the next
        // one to use place 2. The release order makes the cleared header visible to a thread that
        // acquires this value.
        slot.seq.store(2u * (pos + q->depth), std::memory_order_release);
    }
    // With both positions equal, a later pass, such as the one in QueueFreeRing, does not meet
    // these messages again and cannot release their data twice.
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
    // Depth and ring are set only once all places are initialised, so a failed allocation leaves
    // the record's fields as they were.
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

// Final teardown, reached when MsgQueueUnpin drops the last reference or when SimpleMsgRegTask
// gives up on a new record. It takes no lock because no other thread can reach the record by then.
// An answer still in the slot loses its buffer here, including one that SimpleMsgUnregTask left in
// place because its requester held it.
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
    // The result is kept aside so that the attribute object is destroyed on success and on failure
    // alike.
    int ret = OsPthreadCondInit(&q->slotCond, &attr);
    (void)OsPthreadCondAttrDestroy(&attr);
    if (ret != 0) {
        return false;
    }
    q->madeParts |= PART_SLOT_COND;
    return true;
}

}  // namespace

/* ---- Pins ---------------------------------------------------------------------------- */

SimpleQueue *MsgQueuePin(const char *name)
{
    // The reference must be taken before the table lock is released. SimpleMsgUnregTask removes
    // the record under the same lock before it gives up the table's reference, so a record found
    // here still has an owner.
    g_msgBus.tableLock.Lock();
    SimpleQueue *q = TableFind(name);
    if (q != nullptr) {
        q->refs.fetch_add(1);
    }
    g_msgBus.tableLock.Unlock();
    return q;
}

// Gives back one reference; null is accepted. fetch_sub returns the count before the subtraction,
// so 1 means this was the last one and the record is destroyed on the calling thread. The caller
// must therefore have released the record's locks and must not touch it afterwards.
void MsgQueueUnpin(SimpleQueue *queue)
{
    if (queue != nullptr && queue->refs.fetch_sub(1) == 1) {
        QueueDestroy(queue);
    }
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
        // A remembered miss counts too: found stays 0 and the fallback name is copied below,
        // without the table lock.
        found = memoFound;
        if (found != 0u) {
            (void)strncpy_s(nameOut, size, memoName, OS_MSG_NAME_LEN - 1);
        }
    } else {
        g_msgBus.tableLock.Lock();
        // Read under the table lock, so the remembered generation belongs to the very table that
        // is searched next.
        memo.gen = g_msgBus.tableGen.load(std::memory_order_relaxed);
        memo.loopQueue = t_loopQueue;
        /* The task whose loop runs on this thread, else an active task named like the thread. A
         * thread runs at most one loop at a time, so both are single look-ups. */
        SimpleQueue *q = t_loopQueue;
        // A task deleted while its loop still runs here has state 0 and no longer counts; the
        // look-up by thread name takes over.
        if (q == nullptr || q->state != 1u) {
            q = TableFind(own);
        }
        if (q != nullptr && q->state == 1u) {
            (void)strncpy_s(nameOut, size, q->taskName, OS_MSG_NAME_LEN - 1);
            // The memo keeps a copy of the name, not the record, because it holds no reference and
            // the record may be freed.
            std::memcpy(memoName, q->taskName, OS_MSG_NAME_LEN);
            found = 1;
        }
        memoFound = found;
        memo.valid = true;
        g_msgBus.tableLock.Unlock();
    }
    // No active task was found, so the caller gets "T" and its thread id, such as T4711. The
    // result 0 lets OsMsgSynSend register a temporary task under that name.
    if (found == 0u) {
        (void)strncpy_s(nameOut, size, own, OS_MSG_NAME_LEN - 1);
    }
    return found;
}

// Completes the sender's side of an outgoing message. A process accepted by MsgIsSysProcName fills
// only blank fields, so a sender already named there is kept; in other processes the process name,
// CPU, uid and pid are overwritten, and only a given task name stays. The result is 0 only outside
// such a process, when the task name had to be made from the thread id.
extern "C" uint32_t MsgForceSetSendName(TagMsgBlock *msg)
{
    // The call's result is ignored, so this preset is what remains if it stores nothing.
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

// Picks the path by the first difference, from the widest scope inwards. Tasks with equal names in
// two processes therefore use the transport, and only a task addressing itself gets the direct
// path. The comparison is symmetric, so swapping sender and receiver gives the same path.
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
    // Only temporary tasks are refused during an abort; ordinary registrations go on.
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
        // Checked and set under queueLock, under which DirectRequest reads the handler. A task
        // registered without a handler can be given one later, and an existing handler is not
        // replaced. The ring keeps its first depth.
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
    // This is the table's reference, which SimpleMsgUnregTask later takes over.
    q->refs = 1;
    uint32_t ret = OS_MSG_OK;
    TableChanged();
    // The record enters the table before it is complete. That works because the table lock stays
    // held until it is finished or erased again, so MsgQueuePin cannot return a half-built one.
    if (VOS_StrHashInsert(g_msgBus.taskTable, name, reinterpret_cast<uintptr_t>(q)) != 0) {
        MSG_LOG(MSG_LOG_ERROR, "hash insert error.");
        g_msgBus.tableLock.Unlock();
        QueueDestroy(q);
        return OS_MSG_ERR_HASH;
    }
    q->isTemporary = temporary;
    // A name that does not fit with its terminator is refused, and the registration is undone
    // below.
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
    // The erase happens under the lock held since the insert, so nobody has pinned the record and
    // it can be destroyed without counting down.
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

// Deletes a task in stages: off the table so that no new pin can be taken, queue emptied, slot
// closed, then a wait for a loop on another thread. Threads that pinned the record earlier can
// still use it; its memory goes with the last reference.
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
    // A loop on the calling thread cannot end while this call waits for it, so only another
    // thread's loop is waited for.
    bool otherLoop = q->loopRunning && !pthread_equal(q->loopThread, OsPthreadSelf());
    char taskName[OS_MSG_NAME_LEN];
    std::memcpy(taskName, q->taskName, sizeof(taskName));
    g_msgBus.tableLock.Unlock();

    /* Wake a requester waiting in the slot (it returns at once) and drop a held response,
     * unless the requester was handed it and may be reading it: that one goes when it is
     * freed, or with the record. */
    (void)OsMutexLock(&q->slotLock);
    // MsgRespLent takes the lock of the lent list inside the slot lock, the same order as
    // LendResp; the reverse order elsewhere could deadlock.
    bool lent = q->enRespStatus == MSG_RESP_ARRIVED && MsgRespLent(q);
    if (q->enRespStatus == MSG_RESP_ARRIVED && q->respHeader.data != nullptr && !lent) {
        SimpleMsgReleaseBuffer(q->respHeader.data, q->respHeader.dataLen);
        q->respHeader.data = nullptr;
        q->respHeader.dataLen = 0;
    }
    if (!lent) {
        q->enRespStatus = MSG_RESP_IDLE;
    }
    // WaitResp tests this flag before it sleeps as well as after, so a requester that gets the
    // slot lock only later does not miss the wake-up. respReady ends its polling phase, which runs
    // without the lock.
    q->slotClosed = true;
    q->respReady.store(1u, std::memory_order_release);
    (void)OsPthreadCondBroadcast(&q->slotCond);
    (void)OsMutexUnLock(&q->slotLock);

    if (otherLoop) {
        uint32_t wait = MsgSeamQuitWaitMs();
        // Each round posts the semaphore again and then polls every millisecond for up to wait
        // milliseconds.
        for (uint32_t i = 0; i < MSG_UNREG_TRIES && q->loopRunning; ++i) {
            MSG_LOG(MSG_LOG_ERROR, "[%s]try quit.", taskName);
            (void)OsSemPost(&q->wakeSem);
            uint32_t t0 = OsGetSysRunTime();
            // The unsigned difference survives a wrap of the clock: from 0xFFFFFFF0 to 0x10 it
            // gives 32.
            while (q->loopRunning && OsGetSysRunTime() - t0 < wait) {
                OsSleepMs(1);
            }
        }
        if (q->loopRunning) {
            MSG_LOG(MSG_LOG_ERROR, "[%s]cannot quit.", taskName);
            // The task has already left the table even though an error is returned; only the end
            // of its loop was not seen.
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
    // A null procName skips this check; any other must name the own process.
    if (procName != nullptr && std::strncmp(procName, g_msgBus.procName, OS_MSG_NAME_LEN) != 0) {
        MSG_LOG(MSG_LOG_ERROR, "no permission to execute unregtask!");
        return OS_MSG_ERR_PERM;
    }
    return SimpleMsgUnregTask(taskName);
}
