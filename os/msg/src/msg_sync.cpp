/*
 * Synchronous requests: sending and waiting, answering into the requester's response slot,
 * freeing the response, and the direct path of a task that asks itself.
 */
#include <cerrno>
#include <ctime>
#include <mutex>

#include "msg_internal.h"

namespace {

/* The longest single condition wait, so that its time in microseconds fits 32 bits. */
constexpr uint32_t kMaxWaitSliceMs = 4000000u;

/* The synchronous request whose handler runs on this thread (MsgHandlingScope). */
struct Handling {
    uint32_t gen;
    uint32_t msgId;
    char requester[OS_MSG_NAME_LEN];
};
thread_local Handling t_handling = {MSG_GEN_NONE, 0u, {0}};

/* The generation handed to the loop-back transport on this thread (MsgGenCarry). */
thread_local uint32_t t_carriedGen = MSG_GEN_NONE;

/* Records whose answer is out with its requester. An answer is handed out as a pointer into
 * the requester's record, so the record must outlive the pointer: a requester may still read
 * the answer or free it while its task is deleted, or while another thread takes the whole bus
 * down. Each lent record holds one reference until the answer is freed (or the free is tried
 * on a bus or task that is gone); a requester that never frees its answer keeps the record,
 * still reachable from this list. */
std::mutex g_lentLock;
SimpleQueue *g_lent = nullptr;

/* Notes that the slot's answer goes out to its requester. The slot lock is held. */
void LendResp(SimpleQueue *q)
{
    std::lock_guard<std::mutex> guard(g_lentLock);
    if (q->respLent) {
        return; /* an earlier answer was never freed: its reference covers this one */
    }
    q->refs.fetch_add(1);
    q->respLent = true;
    q->lentPrev = nullptr;
    q->lentNext = g_lent;
    if (g_lent != nullptr) {
        g_lent->lentPrev = q;
    }
    g_lent = q;
}

/* The requester is done with the answer at resp: the record it lies in gives up the reference
 * it kept for it (and goes, when that was the last). Anything else at resp is left alone. */
void ReturnLentResp(const TagMsgBlock *resp)
{
    SimpleQueue *found = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_lentLock);
        for (SimpleQueue *r = g_lent; r != nullptr; r = r->lentNext) {
            if (&r->respHeader == resp) {
                found = r;
                break;
            }
        }
        if (found == nullptr) {
            return;
        }
        if (found->lentPrev != nullptr) {
            found->lentPrev->lentNext = found->lentNext;
        } else {
            g_lent = found->lentNext;
        }
        if (found->lentNext != nullptr) {
            found->lentNext->lentPrev = found->lentPrev;
        }
        found->lentPrev = nullptr;
        found->lentNext = nullptr;
        found->respLent = false;
    }
    MsgQueueUnpin(found);
}

}  // namespace

bool MsgRespLent(SimpleQueue *queue)
{
    std::lock_guard<std::mutex> guard(g_lentLock);
    return queue->respLent;
}

namespace {

/* Drops a response that its requester never freed before asking again. Slot lock held. */
void DiscardHeldResp(SimpleQueue *q)
{
    if (q->enRespStatus == MSG_RESP_ARRIVED) {
        if (q->respHeader.data != nullptr) {
            SimpleMsgReleaseBuffer(q->respHeader.data, q->respHeader.dataLen);
        }
        std::memset(&q->respHeader, 0, sizeof(q->respHeader));
        q->enRespStatus = MSG_RESP_IDLE;
    }
}

/* Arms the slot for a new request and returns the request's generation. Slot lock held. */
uint32_t ArmSlot(SimpleQueue *q, uint32_t msgId)
{
    DiscardHeldResp(q);
    uint32_t gen = ++q->nextGen;
    if (gen == MSG_GEN_NONE) {
        gen = ++q->nextGen;
    }
    q->awaitedMsgId = msgId;
    q->awaitedGen = gen;
    return gen;
}

/* Waits for the answer. The slot lock is held on entry and released on return. */
uint32_t WaitResp(SimpleQueue *q, uint32_t timeoutMs, TagMsgBlock **respOut)
{
    q->enRespStatus = MSG_RESP_WAITING;
    q->respReady.store(0u, std::memory_order_relaxed);
    /* An answer usually follows within microseconds: poll for it (with the slot open to the
     * answer) before sleeping on the condition. */
    uint32_t spinNs = q->respSpin.Ns();
    if (spinNs != 0u) {
        (void)OsMutexUnLock(&q->slotLock);
        (void)MsgSpinAdapt(q->respSpin, [q] { return q->respReady.load(std::memory_order_acquire) != 0u; });
        MsgLockBrief(&q->slotLock);
    } else {
        q->respSpin.Probe();
    }
    uint32_t budget = timeoutMs;
    int r = 0;
    bool timeUp = false;
    for (;;) {
        if (q->enRespStatus == MSG_RESP_ARRIVED || q->slotClosed) {
            break;
        }
        uint32_t slice = budget > kMaxWaitSliceMs ? kMaxWaitSliceMs : budget;
        uint32_t t0 = OsGetSysRunTime();
        r = OsPthreadCondTimedWaitClock(&q->slotCond, &q->slotLock.mutex, slice * 1000u);
        int err = errno;
        uint32_t spent = OsGetSysRunTime() - t0;
        MSG_LOG(MSG_LOG_DEBUG, "pthread cond wait was interrupt. lRet=%d, errno=%d, waittime = %d, enRespStatus = %d.",
                r, err, (int)(spent >= budget ? 0u : budget - spent), (int)q->enRespStatus);
        if (q->enRespStatus == MSG_RESP_ARRIVED || q->slotClosed) {
            break;
        }
        if (r != 0 && r != ETIMEDOUT) {
            MSG_LOG(MSG_LOG_ERROR, "pthread cond wait error. lRet=%d, errno=%d.", r, err);
            break;
        }
        if ((r == ETIMEDOUT && slice == budget) || spent >= budget) {
            timeUp = true;
            break;
        }
        budget -= spent;
    }
    if (q->enRespStatus == MSG_RESP_ARRIVED) {
        LendResp(q);
        *respOut = &q->respHeader;
        (void)OsMutexUnLock(&q->slotLock);
        return OS_MSG_OK;
    }
    bool closed = q->slotClosed;
    q->enRespStatus = MSG_RESP_IDLE;
    (void)OsMutexUnLock(&q->slotLock);
    if (closed) {
        return OS_MSG_ERR_WAIT;
    }
    if (timeUp || r == 0 || r == ETIMEDOUT) {
        return OS_MSG_ERR_TIMEOUT;
    }
    return OS_MSG_ERR_WAIT;
}

/* Tries the slot lock for one interval at a time, never blocking longer than that. */
int TryLockSlot(SimpleQueue *q, uint32_t *tries)
{
    /* The requester holds the slot only while it queues the request and arms its wait. */
    for (uint32_t i = 0; i < 200u; ++i) {
        if (pthread_mutex_trylock(&q->slotLock.mutex) == 0) {
            *tries = 1;
            return 0;
        }
        MsgCpuRelax();
    }
    int ret = -1;
    for (uint32_t i = 1; i <= MSG_RESP_LOCK_TRIES; ++i) {
        *tries = i;
        struct timespec deadline;
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_nsec += static_cast<long>(MSG_RESP_LOCK_INTERVAL_MS) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        ret = pthread_mutex_timedlock(&q->slotLock.mutex, &deadline);
        if (ret == 0) {
            break;
        }
    }
    return ret;
}

uint32_t LocalRequest(TagMsgBlock *msg, const char *self, uint32_t timeoutMs, TagMsgBlock **respOut)
{
    void *copy = nullptr;
    uint32_t len = 0;
    if (msg->dataLen != 0u && msg->data != nullptr) {
        copy = SimpleMsgAllocBuffer(msg->dataLen);
        if (copy == nullptr) {
            MSG_LOG_REFUSAL(MSG_LOG_ERROR, "malloc failed.");
            return OS_MSG_ERR_NOMEM;
        }
        std::memcpy(copy, msg->data, msg->dataLen);
        len = msg->dataLen;
    }
    SimpleQueue *q = MsgQueuePin(self);
    if (q == nullptr) {
        if (copy != nullptr) {
            SimpleMsgReleaseBuffer(copy, len);
        }
        MSG_LOG(MSG_LOG_ERROR, "wait syn thread msg error.");
        return OS_MSG_ERR_NO_TASK;
    }
    (void)OsMutexLock(&q->slotLock);
    uint32_t gen = ArmSlot(q, msg->msgId);
    MsgNameText rt(msg->recvTaskName);
    uint32_t ret = MsgPushBuffer(rt.text, msg, copy, len, gen);
    if (ret != OS_MSG_OK) {
        if (copy != nullptr) {
            SimpleMsgReleaseBuffer(copy, len);
        }
        (void)OsMutexUnLock(&q->slotLock);
        MsgQueueUnpin(q);
        return ret;
    }
    ret = WaitResp(q, timeoutMs, respOut);
    MsgQueueUnpin(q);
    return ret;
}

uint32_t TransportRequest(TagMsgBlock *msg, const char *self, uint32_t timeoutMs, uint32_t cross,
                          TagMsgBlock **respOut)
{
    SimpleQueue *q = MsgQueuePin(self);
    if (q == nullptr) {
        MSG_LOG(MSG_LOG_ERROR, "wait syn thread msg error.");
        return OS_MSG_ERR_NO_TASK;
    }
    (void)OsMutexLock(&q->slotLock);
    uint32_t gen = ArmSlot(q, msg->msgId);
    bool delivered = true;
    uint32_t ret;
    {
        MsgGenCarry carry(gen);
        ret = MsgAdpSynSend(msg, cross, &delivered);
    }
    if (ret != OS_MSG_OK) {
        (void)OsMutexUnLock(&q->slotLock);
        MsgQueueUnpin(q);
        MSG_LOG(MSG_LOG_ERROR, "SYN write data error. lRet = 0x%x.", ret);
        return ret;
    }
    if (!delivered) {
        /* The request was dropped on the way: no answer can come. */
        (void)OsMutexUnLock(&q->slotLock);
        MsgQueueUnpin(q);
        MsgNameText rt(msg->recvTaskName);
        MSG_LOG_REFUSAL(MSG_LOG_ERROR, "SYN msg 0x%x to [%s] not delivered.", msg->msgId, rt.text);
        return OS_MSG_ERR_TRANS_TIMEOUT;
    }
    ret = WaitResp(q, timeoutMs, respOut);
    MsgQueueUnpin(q);
    if (ret == OS_MSG_ERR_TIMEOUT) {
        return OS_MSG_ERR_TRANS_TIMEOUT;
    }
    if (ret == OS_MSG_OK && *respOut == nullptr) {
        MSG_LOG(MSG_LOG_ERROR, "GetRespBuffer - enRespStatus is fail [%d].", 0);
        return OS_MSG_ERR_TRANS_TIMEOUT;
    }
    return ret;
}

/* A task asking itself: its handler runs at once on the calling thread. */
uint32_t DirectRequest(TagMsgBlock *msg, TagMsgBlock **respOut)
{
    MsgNameText rt(msg->recvTaskName);
    SimpleQueue *q = MsgQueuePin(rt.text);
    if (q == nullptr) {
        MSG_LOG(MSG_LOG_ERROR, "SimpleMsgGetQueue NULL[%.8s].", rt.text);
        return OS_MSG_ERR_NO_TASK;
    }
    (void)OsMutexLock(&q->queueLock);
    OsMsgHandler handler = q->handler;
    (void)OsMutexUnLock(&q->queueLock);
    if (handler == nullptr) {
        MsgQueueUnpin(q);
        return OS_MSG_ERR_SELF_NO_HANDLER;
    }
    (void)OsMutexLock(&q->slotLock);
    uint32_t gen = ArmSlot(q, msg->msgId);
    q->enRespStatus = MSG_RESP_WAITING;
    (void)OsMutexUnLock(&q->slotLock);
    {
        MsgHandlingScope handling(*msg, gen);
        (void)handler(msg);
    }
    uint32_t ret = OS_MSG_OK;
    (void)OsMutexLock(&q->slotLock);
    if (q->enRespStatus == MSG_RESP_ARRIVED) {
        LendResp(q);
        *respOut = &q->respHeader;
    } else {
        /* The handler did not answer: report it instead of handing out an empty slot. */
        q->enRespStatus = MSG_RESP_IDLE;
        ret = OS_MSG_ERR_TIMEOUT;
    }
    (void)OsMutexUnLock(&q->slotLock);
    MsgQueueUnpin(q);
    return ret;
}

/* The direct answer: the handler runs on the requester's own thread. */
uint32_t DirectResp(const TagMsgBlock *request, const void *respData, uint32_t len)
{
    MsgNameText st(request->sendTaskName);
    SimpleQueue *q = MsgQueuePin(st.text);
    if (q == nullptr) {
        MSG_LOG(MSG_LOG_ERROR, "SimpleMsgGetQueue NULL[%.8s].", st.text);
        return OS_MSG_ERR_NO_TASK;
    }
    uint32_t ret = OS_MSG_OK;
    (void)OsMutexLock(&q->slotLock);
    if (q->enRespStatus != MSG_RESP_WAITING) {
        MSG_LOG_REFUSAL(MSG_LOG_ERROR, "resp buffer stat wrong[%u], msgid = [%d].", q->enRespStatus,
                        (int)request->msgId);
        ret = OS_MSG_ERR_RESP_STATE;
    } else {
        void *copy = nullptr;
        if (len != 0u) {
            copy = SimpleMsgAllocBuffer(len);
            if (copy == nullptr) {
                MSG_LOG(MSG_LOG_ERROR, "SimpleMsgAllocBuffer failed.");
                ret = OS_MSG_ERR_NOMEM;
            } else {
                std::memcpy(copy, respData, len);
            }
        }
        if (ret == OS_MSG_OK) {
            std::memcpy(&q->respHeader, request, sizeof(TagMsgBlock));
            q->respHeader.data = copy;
            q->respHeader.dataLen = copy != nullptr ? len : 0u;
            q->enRespStatus = MSG_RESP_ARRIVED;
        }
    }
    (void)OsMutexUnLock(&q->slotLock);
    MsgQueueUnpin(q);
    return ret;
}

}  // namespace

MsgHandlingScope::MsgHandlingScope(const TagMsgBlock &request, uint32_t gen)
    : savedGen_(t_handling.gen), savedMsgId_(t_handling.msgId)
{
    std::memcpy(savedRequester_, t_handling.requester, OS_MSG_NAME_LEN);
    t_handling.gen = gen;
    t_handling.msgId = request.msgId;
    std::memcpy(t_handling.requester, request.sendTaskName, OS_MSG_NAME_LEN);
}

MsgHandlingScope::~MsgHandlingScope()
{
    t_handling.gen = savedGen_;
    t_handling.msgId = savedMsgId_;
    std::memcpy(t_handling.requester, savedRequester_, OS_MSG_NAME_LEN);
}

uint32_t MsgHandlingGen(const TagMsgBlock *answer)
{
    if (t_handling.gen == MSG_GEN_NONE || answer->msgId != t_handling.msgId ||
        !MsgNameEq(answer->sendTaskName, t_handling.requester)) {
        return MSG_GEN_NONE;
    }
    return t_handling.gen;
}

MsgGenCarry::MsgGenCarry(uint32_t gen) : saved_(t_carriedGen) { t_carriedGen = gen; }
MsgGenCarry::~MsgGenCarry() { t_carriedGen = saved_; }
uint32_t MsgCarriedGen(void) { return t_carriedGen; }

uint32_t MsgDeliverResp(const TagMsgBlock *resp, void *dataCopy, uint32_t len, uint32_t gen)
{
    MsgNameText st(resp->sendTaskName);
    /* Pin the requester's record and leave the table lock before waiting for its slot. */
    SimpleQueue *q = MsgQueuePin(st.text);
    if (q == nullptr) {
        MSG_LOG_REFUSAL(MSG_LOG_ERROR, "SimpleMsgGetQueue NULL[%.8s].", st.text);
        return OS_MSG_ERR_NO_TASK;
    }
    uint32_t tries = 0;
    int lockRet = TryLockSlot(q, &tries);
    MSG_LOG(MSG_LOG_DEBUG, "[%.8s]push resp msgid=0x%x, count = %d, lockRet = %d.", st.text, resp->msgId, (int)tries,
            lockRet);
    if (lockRet != 0) {
        MsgQueueUnpin(q);
        MSG_LOG_REFUSAL(MSG_LOG_ERROR, "resp buffer wrong stat[%u].", 0xFFFFFFFFu);
        return OS_MSG_ERR_RESP_STATE;
    }
    uint32_t ret = OS_MSG_OK;
    if (q->awaitedMsgId != resp->msgId || (gen != MSG_GEN_NONE && gen != q->awaitedGen)) {
        MSG_LOG(MSG_LOG_DEBUG, "sync request msg has been released, msgid = %d.", (int)resp->msgId);
        ret = OS_MSG_ERR_RESP_RELEASED;
    } else if (q->enRespStatus != MSG_RESP_WAITING) {
        MSG_LOG_REFUSAL(MSG_LOG_ERROR, "resp buffer wrong stat[%u].", q->enRespStatus);
        ret = OS_MSG_ERR_RESP_STATE;
    } else {
        std::memcpy(&q->respHeader, resp, sizeof(TagMsgBlock));
        q->respHeader.data = (dataCopy != nullptr && len != 0u) ? dataCopy : nullptr;
        q->respHeader.dataLen = q->respHeader.data != nullptr ? len : 0u;
        q->enRespStatus = MSG_RESP_ARRIVED;
        q->respReady.store(1u, std::memory_order_release);
        MSG_LOG(MSG_LOG_DEBUG, "resp buffer post signal.");
        (void)OsPthreadCondSignal(&q->slotCond);
    }
    (void)OsMutexUnLock(&q->slotLock);
    MsgQueueUnpin(q);
    return ret;
}

extern "C" uint32_t OsMsgSynSend(TagMsgBlock *msg, TagMsgBlock **respOut, uint32_t timeoutMs)
{
    if (msg == nullptr || respOut == nullptr) {
        MSG_LOG(MSG_LOG_ERROR, "invalid param");
        return OS_MSG_ERR_PARAM;
    }
    if (msg->dataLen > OS_MSG_MAX_DATA_LEN) {
        MSG_LOG(MSG_LOG_ERROR, "invalid data size");
        return OS_MSG_ERR_TOO_LARGE;
    }
    if (msg->recvTaskName[0] == '\0') {
        MSG_LOG(MSG_LOG_ERROR, "recv task id and task name invlaid.");
        return OS_MSG_ERR_PARAM;
    }
    if (!g_msgBus.inited) {
        MSG_LOG(MSG_LOG_ERROR, "msg not init");
        return OS_MSG_ERR_NOT_INIT;
    }
    *respOut = nullptr;
    uint32_t timeout = timeoutMs != 0u ? timeoutMs : MsgSeamSyncDefaultTimeout();
    /* A request always names the calling thread's task. */
    std::memset(msg->sendTaskName, 0, OS_MSG_NAME_LEN);
    uint32_t owns = MsgForceSetSendName(msg);
    /* ... and this process as its sender, also on the system bus, where an asynchronous
     * notice keeps what its sender filled in: services key their state on a requester's pid. */
    msg->uid = OsGetUId();
    msg->pid = MsgOwnPid();
    uint32_t temporary = (owns == 0u && !MsgIsSysProcName(g_msgBus.procName)) ? 1u : 0u;
    MsgNameText self(msg->sendTaskName);
    uint32_t ret = SimpleMsgRegTask(self.text, 1u, nullptr, temporary);
    bool madeTemporary = false;
    if (ret == OS_MSG_OK) {
        madeTemporary = temporary != 0u;
    } else if (ret != OS_MSG_ERR_TASK_EXIST) {
        MSG_LOG(MSG_LOG_ERROR, "can not send syn msg, ret:0x%x", ret);
        return ret;
    }
    uint32_t path = MsgGetInnerType(msg);
    msg->msgType = OS_MSG_TYPE_SYN;
    {
        MsgNameText sp(msg->sendProcName), rp(msg->recvProcName), rt(msg->recvTaskName);
        MSG_LOG(MSG_LOG_DEBUG, "msg(type:%d) Syn send 0x%x [%d][%s][%s]->[%d][%s][%s].", (int)path, msg->msgId,
                (int)msg->sendCpuId, sp.text, self.text, (int)msg->recvCpuId, rp.text, rt.text);
    }
    switch (path) {
        case MSG_PATH_DIRECT:
            ret = DirectRequest(msg, respOut);
            break;
        case MSG_PATH_LOCAL:
            ret = LocalRequest(msg, self.text, timeout, respOut);
            break;
        default:
            ret = TransportRequest(msg, self.text, timeout, path == MSG_PATH_CROSS_CPU ? 1u : 0u, respOut);
            break;
    }
    if (madeTemporary && *respOut == nullptr) {
        (void)SimpleMsgUnregTask(self.text);
    }
    return ret;
}

extern "C" uint32_t OsMsgSynSendResp(TagMsgBlock *request, const void *respData, uint32_t respLen)
{
    if (request == nullptr) {
        MSG_LOG(MSG_LOG_ERROR, "invalid param");
        return OS_MSG_ERR_PARAM;
    }
    if (respData != nullptr && respLen > OS_MSG_MAX_DATA_LEN) {
        MSG_LOG(MSG_LOG_ERROR, "msg oversize");
        return OS_MSG_ERR_TOO_LARGE;
    }
    if (request->sendTaskName[0] == '\0') {
        MSG_LOG(MSG_LOG_ERROR, "invalid param");
        return OS_MSG_ERR_PARAM;
    }
    if (!g_msgBus.inited) {
        MSG_LOG(MSG_LOG_ERROR, "msg not init");
        return OS_MSG_ERR_NOT_INIT;
    }
    request->sendCpuId = MsgGetLocalCpuID();
    request->recvCpuId = MsgGetLocalCpuID();
    uint32_t path = MsgGetInnerType(request);
    request->msgType = OS_MSG_TYPE_RESP;
    {
        MsgNameText sp(request->sendProcName), st(request->sendTaskName), rp(request->recvProcName),
            rt(request->recvTaskName);
        MSG_LOG(MSG_LOG_DEBUG, "msg(type:%d) Syn Rsp 0x%x [%d][%s][%s]->[%d][%s][%s].", (int)path, request->msgId,
                (int)request->sendCpuId, sp.text, st.text, (int)request->recvCpuId, rp.text, rt.text);
    }
    uint32_t len = (respData != nullptr && respLen != 0u) ? respLen : 0u;
    uint32_t gen = MsgHandlingGen(request);
    switch (path) {
        case MSG_PATH_LOCAL: {
            void *copy = nullptr;
            if (len != 0u) {
                copy = SimpleMsgAllocBuffer(len);
                if (copy == nullptr) {
                    MSG_LOG_REFUSAL(MSG_LOG_ERROR, "simple msg alloc buffer error.");
                    return OS_MSG_ERR_NOMEM;
                }
                std::memcpy(copy, respData, len);
            }
            uint32_t ret = MsgDeliverResp(request, copy, len, gen);
            if (ret != OS_MSG_OK && copy != nullptr) {
                SimpleMsgReleaseBuffer(copy, len);
            }
            return ret;
        }
        case MSG_PATH_DIRECT:
            return DirectResp(request, respData, len);
        default: {
            MsgGenCarry carry(gen);
            uint32_t ret = PMsgSendResp(request, len != 0u ? respData : nullptr, len);
            return ret == OS_MSG_ERR_NOT_INIT ? ret : OS_MSG_OK;
        }
    }
}

extern "C" uint32_t OsMsgSynRespFree(TagMsgBlock *resp)
{
    if (resp == nullptr || resp->sendTaskName[0] == '\0') {
        MSG_LOG(MSG_LOG_ERROR, "invalid param");
        return OS_MSG_ERR_PARAM;
    }
    if (!g_msgBus.inited) {
        /* The bus went down while the answer was out: its record goes with the answer. */
        ReturnLentResp(resp);
        MSG_LOG(MSG_LOG_ERROR, "msg not init");
        return OS_MSG_ERR_NOT_INIT;
    }
    char caller[OS_MSG_NAME_LEN] = {0};
    (void)SimpleMsgGetTaskInfoByTid(caller, sizeof(caller));
    MsgNameText owner(resp->sendTaskName);
    if (!MsgNameEq(caller, owner.text)) {
        MSG_LOG(MSG_LOG_ERROR, "Spoofing caller.[%s]-[%s] [%x]-[%x]", caller, owner.text, (unsigned)OsGetTId(),
                resp->pid);
        return OS_MSG_ERR_PERM;
    }
    uint32_t path = MsgGetInnerType(resp);
    if (path == MSG_PATH_CROSS_CPU) {
        ReturnLentResp(resp);
        MSG_LOG(MSG_LOG_ERROR, "invalid free resp.");
        return OS_MSG_ERR_NO_PATH;
    }
    MsgNameText name(path == MSG_PATH_DIRECT ? resp->recvTaskName : resp->sendTaskName);
    SimpleQueue *q = MsgQueuePin(name.text);
    if (q == nullptr) {
        /* The task was deleted while the answer was out (which dropped the answer's data). */
        ReturnLentResp(resp);
        MSG_LOG(MSG_LOG_ERROR, "SimpleMsgGetQueue NULL[%s].", name.text);
        return OS_MSG_ERR_NO_TASK;
    }
    void *data = nullptr;
    uint32_t len = 0;
    (void)OsMutexLock(&q->slotLock);
    if (q->enRespStatus == MSG_RESP_ARRIVED) {
        data = q->respHeader.data;
        len = q->respHeader.dataLen;
        q->enRespStatus = MSG_RESP_IDLE;
        std::memset(&q->respHeader, 0, sizeof(q->respHeader));
    } else {
        if (path == MSG_PATH_DIRECT) {
            MSG_LOG(MSG_LOG_WARN, "resp buffer null.");
        } else {
            MSG_LOG(MSG_LOG_WARN, "no resp buffer.");
        }
    }
    (void)OsMutexUnLock(&q->slotLock);
    if (data != nullptr) {
        SimpleMsgReleaseBuffer(data, len);
    }
    bool temporary = q->isTemporary != 0u;
    MsgQueueUnpin(q);
    ReturnLentResp(resp);
    if (temporary) {
        (void)SimpleMsgUnregTask(name.text);
    }
    MSG_LOG(MSG_LOG_DEBUG, "resp buffer free ok.");
    return OS_MSG_OK;
}

extern "C" void SimpleMsgAbortSyncMsg(uint32_t on)
{
    g_msgBus.abortSync = on != 0u;
    if (on == 0u) {
        return;
    }
    /* Pin every task under the table lock, then visit the slots without it. */
    SimpleQueue **all = nullptr;
    uint32_t count = 0;
    g_msgBus.tableLock.Lock();
    if (g_msgBus.taskTable != nullptr && VOS_HashSize(g_msgBus.taskTable) != 0u) {
        all = static_cast<SimpleQueue **>(MSG_ALLOC(sizeof(SimpleQueue *) * VOS_HashSize(g_msgBus.taskTable)));
        for (VosHashIterator it = VOS_HashIterBegin(g_msgBus.taskTable);
             all != nullptr && it != VOS_HashIterEnd(g_msgBus.taskTable); it = VOS_HashIterNext(g_msgBus.taskTable, it)) {
            auto *q = reinterpret_cast<SimpleQueue *>(VOS_HashIterValue(it));
            q->refs.fetch_add(1);
            all[count++] = q;
        }
    }
    g_msgBus.tableLock.Unlock();
    for (uint32_t i = 0; i < count; ++i) {
        SimpleQueue *q = all[i];
        (void)OsMutexLock(&q->slotLock);
        if (q->enRespStatus == MSG_RESP_WAITING) {
            q->enRespStatus = MSG_RESP_IDLE;
            (void)OsPthreadCondSignal(&q->slotCond);
        } else {
            DiscardHeldResp(q);
        }
        (void)OsMutexUnLock(&q->slotLock);
        MsgQueueUnpin(q);
    }
    if (all != nullptr) {
        MSG_FREE(all);
    }
}
