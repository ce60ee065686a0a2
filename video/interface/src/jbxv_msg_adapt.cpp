// The messaging layer of the video client: the north header, the three send forms with their
// time-out and reply checks, the name lookups and the registration of the library's own task.
// Every request builds and frees its own block; nothing here keeps state between calls.

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "video_client_internal.h"

extern "C" {
// The receiver half of the bus address: InitMsgBlock copies this process name and the task name
// below into each message it prepares.
const char NORTH_RECV_PROC_NAME[VYRA_VIDEO_NAME_LEN] = VYRA_VIDEO_SERVICE_PROC;
const char NORTH_RECV_TASK_NAME[VYRA_VIDEO_NAME_LEN] = VYRA_VIDEO_SERVICE_TASK;
}

namespace {

// Written by VyraVideoInit before requests are made; always one of two constant texts.
std::atomic<const char *> g_serviceName{""};
// A lone pointer read by the log macros through VideoCliLogTap.
std::atomic<VyraOmLogTap> g_logTap{nullptr};
// Zero stands for no override, so zero itself can't be forced as a time-out.
std::atomic<uint32_t> g_timeoutOverride{0};
std::atomic<void (*)(uint32_t)> g_sleeper{nullptr};
// Set by the first refused real-time thread and never cleared, so the refusal is logged once per
// process, not once per task.
std::atomic<bool> g_fifoRefusedLogged{false};

// Shared by the one-way and the synchronous sends: the first value is the message type, 0 one-way
// and 1 synchronous, and dataLen counts the header as well as the data.
const char kSendText[] = "send sync msg: type=%d, msgId=%d, dataLen=%d uwSubMsgID=%d, ulParam1=%u, ulParam2=%d\n";

// Copies a name with its terminator into a 16-byte field: false when it does not fit.
bool CopyName(char (&field)[OS_MSG_NAME_LEN], const char *name)
{
    // The scan stops at the field size, so an overlong name is never read further. With 16 bytes,
    // a 15-character name fits with its terminator, while a 16-character one is refused and the
    // field is left untouched.
    size_t len = strnlen(name, OS_MSG_NAME_LEN);
    if (len >= OS_MSG_NAME_LEN) {
        return false;
    }
    std::memcpy(field, name, len + 1u);
    return true;
}

// Addresses the bus header from the client's task to the service's task.
int InitMsgBlock(TagMsgBlock *msg)
{
    // Clears the whole message, so this must run before the caller sets type, id, data and length;
    // fields nobody sets go out as zero.
    std::memset(msg, 0, sizeof(*msg));
    const char *service = VyraVideoGetServiceName();
    if (service == nullptr) {
        VIDEO_CLI_ERR("procName null");
        return VYRA_VIDEO_ERR;
    }
    if (!CopyName(msg->recvTaskName, NORTH_RECV_TASK_NAME) || !CopyName(msg->recvProcName, NORTH_RECV_PROC_NAME) ||
        !CopyName(msg->sendProcName, service) || !CopyName(msg->sendTaskName, VYRA_VIDEO_CLIENT_TASK)) {
        VIDEO_CLI_ERR("memcpy_s failed, recvTaskName[%s] recvProcName[%s] sendProcName[%s] sendTaskName[%s]",
                      NORTH_RECV_TASK_NAME, NORTH_RECV_PROC_NAME, service, VYRA_VIDEO_CLIENT_TASK);
        return VYRA_VIDEO_ERR;
    }
    msg->sendCpuId = 0;
    msg->recvCpuId = 0;
    return VYRA_VIDEO_OK;
}

// One heap block holding the header and, when given, the request data.
uint8_t *BuildBlock(const VyraVideoNorthMsgHeader *header, const void *data, uint32_t dataLen)
{
    // The sum is taken in size_t, so that on a 64-bit target a large dataLen can't wrap to a small
    // allocation.
    size_t total = VYRA_VIDEO_MSG_HEAD_LEN + static_cast<size_t>(dataLen);
    auto *block = static_cast<uint8_t *>(std::malloc(total));
    if (block == nullptr) {
        VIDEO_CLI_ERR("malloc failed, len=%zu", total);
        return nullptr;
    }
    std::memcpy(block, header, VYRA_VIDEO_MSG_HEAD_LEN);
    if (data != nullptr && dataLen != 0u) {
        std::memcpy(block + VYRA_VIDEO_MSG_HEAD_LEN, data, dataLen);
    }
    return block;
}

// Sends a synchronous request and hands back the response (null on failure).
TagMsgBlock *SendAndWait(TagMsgBlock *msg)
{
    TagMsgBlock *resp = nullptr;
    uint32_t ret = OsMsgSynSend(msg, &resp, VideoCliTimeout(VYRA_VIDEO_SYNC_TIMEOUT_MS));
    if (ret != 0u || resp == nullptr) {
        VIDEO_CLI_ERR("send sync msg Fail[0x%x]", ret);
        // The bus may report an error and still have set a response; it is released here because
        // the caller only sees null.
        if (resp != nullptr) {
            (void)OsMsgSynRespFree(resp);
        }
        return nullptr;
    }
    return resp;
}

// Builds the bus message of a synchronous request around its block.
int PrepareSync(TagMsgBlock *msg, const VyraVideoNorthMsgHeader *header, uint8_t *block, uint32_t dataLen)
{
    if (InitMsgBlock(msg) != VYRA_VIDEO_OK) {
        return VYRA_VIDEO_ERR;
    }
    msg->msgType = 1;
    msg->msgId = header->msgId;
    msg->data = block;
    msg->dataLen = VYRA_VIDEO_MSG_HEAD_LEN + dataLen;
    VIDEO_CLI_TRACE(JBXV_TRACE_INFO, kSendText, 1, header->msgId, static_cast<int>(msg->dataLen), header->uwSubMsgID,
                    header->ulParam1, static_cast<int>(header->ulParam2));
    return VYRA_VIDEO_OK;
}

// The service answers with its result code in the header's uwSubMsgID, so results range from 0 to
// 65535. The caller must first have checked that the data is present and at least a header long.
// Copying the header out avoids relying on the alignment of the received buffer.
uint16_t ResultOf(const TagMsgBlock *resp)
{
    VyraVideoNorthMsgHeader head;
    std::memcpy(&head, resp->data, sizeof head);
    return head.uwSubMsgID;
}

} // namespace

VyraOmLogTap VideoCliLogTap()
{
    return g_logTap.load(std::memory_order_relaxed);
}

// The store is relaxed and publishes nothing but the pointer, so whatever the tap itself reads
// must be set up by other means before other threads log.
void VideoCliSeamSetLogTap(VyraOmLogTap tap)
{
    g_logTap.store(tap, std::memory_order_relaxed);
}

// With an override of 50, a request for 3000 yields 50; with an override of 0 it yields 3000.
uint32_t VideoCliTimeout(uint32_t ms)
{
    uint32_t o = g_timeoutOverride.load(std::memory_order_relaxed);
    return o != 0u ? o : ms;
}

void VideoCliSeamSetTimeout(uint32_t ms)
{
    g_timeoutOverride.store(ms, std::memory_order_relaxed);
}

// An installed sleeper replaces the wait entirely: it gets the milliseconds and this returns as
// soon as it does. Otherwise 5 ms becomes a usleep of 5000 microseconds.
void VideoCliSleepMs(uint32_t ms)
{
    void (*fn)(uint32_t) = g_sleeper.load(std::memory_order_relaxed);
    if (fn != nullptr) {
        fn(ms);
        return;
    }
    (void)usleep(static_cast<useconds_t>(ms) * 1000u);
}

void VideoCliSeamSetSleeper(void (*fn)(uint32_t ms))
{
    g_sleeper.store(fn, std::memory_order_relaxed);
}

// GetSelfProcName reports 1 on each call, so this ends with the default service name stored.
void VideoCliAdoptServiceName()
{
    int ret = GetSelfProcName();
    if (ret != 0) {
        VIDEO_CLI_ERR("Get procName faild. ret=%d, len=%zu", ret, static_cast<size_t>(0));
        g_serviceName.store(VYRA_VIDEO_DEFAULT_SERVICE_NAME, std::memory_order_release);
    }
}

void VideoCliClearServiceName()
{
    g_serviceName.store("", std::memory_order_release);
}

extern "C" {

// The text is a constant with static storage: the caller must not free it, and a pointer obtained
// earlier stays readable after the name changes.
const char *VyraVideoGetServiceName(void)
{
    return g_serviceName.load(std::memory_order_acquire);
}

// Nonzero means the name could not be learnt, which sends VideoCliAdoptServiceName to its
// fallback.
int GetSelfProcName(void)
{
    return 1;
}

// Returns the bus's own send code unchanged, or a VYRA_VIDEO_ERR code when the message could not
// be built. No reply is awaited, so a success says nothing about how the service handled the
// request.
int VyraVideoSendAsyncMsg(const VyraVideoNorthMsgHeader *header)
{
    if (header == nullptr) {
        VIDEO_CLI_ERR("input param error, rspBufLen=%d", 0);
        return VYRA_VIDEO_ERR_PARAM;
    }
    TagMsgBlock msg;
    if (InitMsgBlock(&msg) != VYRA_VIDEO_OK) {
        return VYRA_VIDEO_ERR;
    }
    // One-way requests carry the header only, whatever the caller's request holds.
    uint8_t *block = BuildBlock(header, nullptr, 0u);
    if (block == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    msg.msgId = header->msgId;
    msg.msgType = 0;
    msg.data = block;
    msg.dataLen = VYRA_VIDEO_MSG_HEAD_LEN;
    VIDEO_CLI_INFO(kSendText, 0, header->msgId, static_cast<int>(msg.dataLen), header->uwSubMsgID, header->ulParam1,
                   static_cast<int>(header->ulParam2));
    uint32_t ret = OsMsgAsynSend(&msg);
    std::free(block);
    return static_cast<int>(ret);
}

// Despite the name this waits for a reply, but one that is a bare header, whose result code
// becomes the return value. Non-null data with length 0 is refused, whereas null data is accepted
// with any length and sends the header only.
int VyraVideoSendSyncMsgWithoutResponse(const VyraVideoNorthMsgHeader *header, const void *data, uint32_t dataLen)
{
    // The size is checked in 64 bits: a length near 4 GiB must not wrap past the limit.
    if (header == nullptr || (data != nullptr && dataLen == 0u) ||
        (data != nullptr && VYRA_VIDEO_MSG_HEAD_LEN + static_cast<uint64_t>(dataLen) > VYRA_VIDEO_MSG_MAX_LEN)) {
        VIDEO_CLI_ERR("input param error, rspBufLen=%d", static_cast<int>(dataLen));
        return VYRA_VIDEO_ERR_PARAM;
    }
    if (data == nullptr) {
        // Drops a length given without data; otherwise the block would be sized and sent with
        // bytes that were never written.
        dataLen = 0u;
    }
    uint8_t *block = BuildBlock(header, data, dataLen);
    if (block == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    TagMsgBlock msg;
    if (PrepareSync(&msg, header, block, dataLen) != VYRA_VIDEO_OK) {
        std::free(block);
        return VYRA_VIDEO_ERR;
    }
    int result = VYRA_VIDEO_ERR;
    TagMsgBlock *resp = SendAndWait(&msg);
    if (resp != nullptr) {
        // The length must match exactly: a reply carrying anything after the header counts as
        // malformed, and the call then returns VYRA_VIDEO_ERR.
        if (resp->data != nullptr && resp->dataLen == VYRA_VIDEO_MSG_HEAD_LEN) {
            result = ResultOf(resp);
            VIDEO_CLI_TRACE(JBXV_TRACE_INFO, "recv video result success, ret=%d", result);
        } else {
            VIDEO_CLI_ERR("response buf error, jbxvMsgLen=%zu rspBufLen=%d", static_cast<size_t>(VYRA_VIDEO_MSG_HEAD_LEN),
                          static_cast<int>(resp->dataLen));
        }
        (void)OsMsgSynRespFree(resp);
    }
    std::free(block);
    return result;
}

// Fills rsp only when the service reports 0 and the record has exactly rspLen bytes; on any other
// outcome rsp is left unwritten. Unlike the form without a record, it accepts non-null data with
// length 0 and checks the length limit even when data is null.
int VyraVideoSendSyncMsg(const VyraVideoNorthMsgHeader *header, const void *data, uint32_t dataLen, void *rsp,
                         uint32_t rspLen)
{
    if (header == nullptr || rsp == nullptr || rspLen == 0u) {
        VIDEO_CLI_ERR("input param error, rspBufLen=%d", static_cast<int>(rspLen));
        VIDEO_CLI_ERR("input param error, rspBuf rspBufLen=%d", static_cast<int>(rspLen));
        return VYRA_VIDEO_ERR_PARAM;
    }
    uint64_t total = VYRA_VIDEO_MSG_HEAD_LEN + static_cast<uint64_t>(dataLen);
    if (total > VYRA_VIDEO_MSG_MAX_LEN) {
        // The total is capped at INT32_MAX for the log, because a dataLen near 4 GiB would not fit
        // the int that %d expects.
        VIDEO_CLI_ERR("msg data is too long, msgLen=%d totalLen=%d", static_cast<int>(dataLen),
                      static_cast<int>(total > INT32_MAX ? INT32_MAX : total));
        return VYRA_VIDEO_ERR_PARAM;
    }
    if (data == nullptr || dataLen == 0u) {
        dataLen = 0u;
    }
    uint8_t *block = BuildBlock(header, data, dataLen);
    if (block == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    TagMsgBlock msg;
    if (PrepareSync(&msg, header, block, dataLen) != VYRA_VIDEO_OK) {
        std::free(block);
        return VYRA_VIDEO_ERR;
    }
    int result = VYRA_VIDEO_ERR;
    TagMsgBlock *resp = SendAndWait(&msg);
    if (resp != nullptr) {
        // Must be the first check: ResultOf reads a whole header, and the subtraction of the
        // header length further down is unsigned and would wrap on a shorter reply.
        if (resp->data == nullptr || resp->dataLen < VYRA_VIDEO_MSG_HEAD_LEN) {
            VIDEO_CLI_ERR("sync response error, msgId[%d] dataLen[%d]", header->msgId, static_cast<int>(resp->dataLen));
        } else if (ResultOf(resp) != 0u) {
            // The service's refusal is the result; the caller's buffer stays as it was.
            result = ResultOf(resp);
        } else if (resp->dataLen - VYRA_VIDEO_MSG_HEAD_LEN != rspLen) {
            VIDEO_CLI_ERR("response buf error, outBufLen=%d rspBufLen=%d", static_cast<int>(rspLen),
                          static_cast<int>(resp->dataLen - VYRA_VIDEO_MSG_HEAD_LEN));
        } else {
            std::memcpy(rsp, static_cast<const uint8_t *>(resp->data) + VYRA_VIDEO_MSG_HEAD_LEN, rspLen);
            VIDEO_CLI_TRACE(JBXV_TRACE_INFO, "recv response success, dataLen = %d", static_cast<int>(rspLen));
            result = VYRA_VIDEO_OK;
        }
        (void)OsMsgSynRespFree(resp);
    }
    std::free(block);
    return result;
}

int VyraVideoSearchProcName(char *dest, uint32_t procId, uint32_t destSize)
{
    if (dest == nullptr) {
        VIDEO_CLI_ERR("proc name is nullptr");
        return VYRA_VIDEO_ERR;
    }
    // Cleared before the lookup, so an unknown id leaves the buffer all zero. destSize must be the
    // real size of dest, as that many bytes are written.
    std::memset(dest, 0, destSize);
    // Id 0 gives the service's process and id 1 the API process; other ids fail without a log
    // line.
    const char *name = procId == 0u ? VYRA_VIDEO_SERVICE_PROC : procId == 1u ? VYRA_VIDEO_API_PROC : nullptr;
    if (name == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    size_t len = std::strlen(name);
    if (len > destSize) {
        VIDEO_CLI_ERR("search procname fail");
        return VYRA_VIDEO_ERR;
    }
    std::memcpy(dest, name, len);
    return VYRA_VIDEO_OK;
}

int VyraVideoSearchTaskName(char *dest, uint32_t taskId, uint32_t destSize)
{
    if (dest == nullptr) {
        VIDEO_CLI_ERR("task name is nullptr");
        return VYRA_VIDEO_ERR;
    }
    std::memset(dest, 0, destSize);
    // Id 1, the client's own task, is the only one known here.
    if (taskId != 1u) {
        return VYRA_VIDEO_ERR;
    }
    size_t len = std::strlen(VYRA_VIDEO_CLIENT_TASK);
    if (len > destSize) {
        VIDEO_CLI_ERR("search taskname fail");
        return VYRA_VIDEO_ERR;
    }
    std::memcpy(dest, VYRA_VIDEO_CLIENT_TASK, len);
    return VYRA_VIDEO_OK;
}

// Bit n of the mask allows CPU n, for CPUs 0 to 5: mask 0x5 allows CPUs 0 and 2. Higher bits are
// ignored, and a mask with none of the six bits gives an empty set, which the system refuses. The
// all-CPUs value returns early and leaves the thread's affinity as it was.
int SysCtrlTaskSetSchedMask(pthread_t thread, uint32_t mask)
{
    if (mask == VYRA_VIDEO_ALL_CPUS_MASK) {
        return VYRA_VIDEO_OK;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < 6; ++cpu) {
        if ((mask & (1u << cpu)) != 0u) {
            CPU_SET(cpu, &set);
        }
    }
    return pthread_setaffinity_np(thread, sizeof set, &set) == 0 ? VYRA_VIDEO_OK : VYRA_VIDEO_ERR;
}

// Prepares the thread attributes, registers the handler with the bus, then starts the thread if
// the task has an entry; without one only the registration happens. The entry receives the
// descriptor itself, not a copy, and the thread is detached, so the descriptor must stay valid for
// as long as the entry uses it.
int VyraVideoRegOneMsgTask(const VyraVideoMsgTaskInfo *task)
{
    VIDEO_CLI_TRACE(JBXV_TRACE_INFO, "going reg one task");
    if (task == nullptr) {
        VIDEO_CLI_ERR("task is null");
        return VYRA_VIDEO_ERR;
    }
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        VIDEO_CLI_ERR("attr init fail");
        return VYRA_VIDEO_ERR;
    }
    // A stack size of 0 keeps the system default.
    if (task->stackSize != 0u && pthread_attr_setstacksize(&attr, task->stackSize) != 0) {
        VIDEO_CLI_ERR("set stack size fail");
        (void)pthread_attr_destroy(&attr);
        return VYRA_VIDEO_ERR;
    }
    // Priority 0 selects ordinary scheduling, whose only valid static priority is 0; any other
    // value is a SCHED_FIFO priority. The policy is set before the priority, because the valid
    // range depends on the policy.
    const bool realTime = task->priority != 0u;
    if (pthread_attr_setschedpolicy(&attr, realTime ? SCHED_FIFO : SCHED_OTHER) != 0) {
        VIDEO_CLI_ERR("set schedpolicy fail");
        VIDEO_CLI_ERR("VyraVideoSetThreadSchedparam fail");
        (void)pthread_attr_destroy(&attr);
        return VYRA_VIDEO_ERR;
    }
    sched_param param;
    std::memset(&param, 0, sizeof param);
    param.sched_priority = realTime ? static_cast<int>(task->priority) : 0;
    if (pthread_attr_setschedparam(&attr, &param) != 0) {
        VIDEO_CLI_ERR("set schedparam");
        VIDEO_CLI_ERR("VyraVideoSetThreadSchedparam fail");
        (void)pthread_attr_destroy(&attr);
        return VYRA_VIDEO_ERR;
    }
    // By default a new thread inherits its creator's scheduling and the policy and priority in the
    // attributes are ignored; explicit mode makes them count.
    if (realTime) {
        (void)pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
    }
    // Registered before the thread exists, so the entry can already rely on its task being known
    // to the bus.
    if (OsMsgRegTask(task->taskName, VYRA_VIDEO_MSG_TASK_DEPTH, task->handler) != 0u) {
        VIDEO_CLI_ERR("reg msg fail");
        (void)pthread_attr_destroy(&attr);
        return VYRA_VIDEO_ERR;
    }
    if (task->entry != nullptr) {
        pthread_t thread;
        void *arg = const_cast<VyraVideoMsgTaskInfo *>(task);
        int rc = pthread_create(&thread, &attr, task->entry, arg);
        // pthread_create returns its error code directly and doesn't set errno. Only a permission
        // refusal of a real-time task is retried; other errors fall through to the failure below.
        if (rc == EPERM && realTime) {
            // Real-time scheduling needs a privilege the process may not have: the task then
            // runs with ordinary scheduling.
            if (!g_fifoRefusedLogged.exchange(true)) {
                VIDEO_CLI_ERR("real-time scheduling refused, task %s runs with ordinary scheduling", task->taskName);
            }
            (void)pthread_attr_setinheritsched(&attr, PTHREAD_INHERIT_SCHED);
            // With inheritance switched back on, the real-time values still held in the attributes
            // no longer apply, so they need not be reset.
            rc = pthread_create(&thread, &attr, task->entry, arg);
        }
        if (rc != 0) {
            VIDEO_CLI_ERR("create new task fail");
            (void)pthread_attr_destroy(&attr);
            return VYRA_VIDEO_ERR;
        }
        // Done before the detach, while the thread id is sure to be valid: a detached thread may
        // end at any moment and its id with it. A failure is only logged, and the task keeps
        // running on the CPUs it already had.
        if (SysCtrlTaskSetSchedMask(thread, task->cpuMask) != VYRA_VIDEO_OK) {
            VIDEO_CLI_ERR("it is not set mask ok");
        }
        if (pthread_detach(thread) != 0) {
            VIDEO_CLI_ERR("detach not OK\n");
        }
    }
    if (pthread_attr_destroy(&attr) != 0) {
        VIDEO_CLI_ERR("destroy attr fail");
    }
    return VYRA_VIDEO_OK;
}

} // extern "C"
