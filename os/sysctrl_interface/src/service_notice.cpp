// Headers and records of the service notices and requests addressed to "sysctrl".

#include <atomic>
#include <cstring>

#include "boundsafe.h"
#include "sysctrl_internal.h"
#include "vyra_os_msg.h"
#include "vyra_os_sysctrl.h"
#include "vyra_os_thread.h"

namespace {

// Turns service names into messages for "sysctrl", either one-way notices or requests that wait
// for an answer. Each public call checks its names first, because the record copy cuts long names
// silently. The record and header are then built on the stack and sent before the helper returns.
// An answer is checked for length, copied out and freed in one place. The only state shared
// between calls is this status time-out, atomic because services may call from several threads.
std::atomic<uint32_t> g_serviceStatTimeoutMs{OS_SERVICE_STAT_TIMEOUT};

uint32_t CallerPid()
{
    return static_cast<uint32_t>(OsGetPId());
}

void FillServiceInfo(OsServiceInfo *info, uint32_t pid, const char *name, uint32_t flag)
{
    // Clearing first supplies the NUL: at most 15 characters are copied into each 16-byte name
    // field. It also keeps stale stack bytes out of a record that goes to another task.
    std::memset(info, 0, sizeof(*info));
    info->pid = pid;
    // Callers have checked the name's length, so both copies fit.
    std::memcpy(info->instName, name, strnlen(name, OS_SYSCTRL_NAME_MAX));
    std::memcpy(info->serviceName, name, strnlen(name, OS_SYSCTRL_NAME_MAX));
    info->flag = flag;
}

// Builds the header from fromName to "sysctrl" around a record naming recordName; the header
// carries headerPid.
uint32_t BuildServiceMsg(TagMsgBlock *msg, OsServiceInfo *info, const char *fromName,
                         const char *recordName, uint32_t msgId, uint32_t pid, uint32_t flag,
                         uint32_t headerPid)
{
    FillServiceInfo(info, pid, recordName, flag);
    // This zeroes the whole header, so the pid, length and data pointer can only be set after it.
    uint32_t ret = OsSetMsgBlock(msg, fromName, OS_SYSCTRL_NAME, msgId);
    if (ret != OS_SYSCTRL_OK) {
        SYSCTRL_LOG(OS_LOG_ERROR, "Set MsgBlock Fail! ret = %d", static_cast<int>(ret));
        return ret;
    }
    // Replaces the caller's pid set by OsSetMsgBlock; the two differ only for a monitor event,
    // where the header carries the event value.
    msg->pid = headerPid;
    msg->dataLen = sizeof(*info);
    // The header borrows the record, so both must stay alive until the send has returned.
    msg->data = info;
    return OS_SYSCTRL_OK;
}

// Sends one asynchronous notice to "sysctrl"; the bus copies the record.
uint32_t SendNotice(const char *fromName, const char *recordName, uint32_t msgId, uint32_t pid,
                    uint32_t flag, uint32_t headerPid)
{
    OsServiceInfo info;
    TagMsgBlock msg;
    uint32_t ret = BuildServiceMsg(&msg, &info, fromName, recordName, msgId, pid, flag, headerPid);
    return ret != OS_SYSCTRL_OK ? ret : OsMsgAsynSend(&msg);
}

// Sends a synchronous request to "sysctrl"; on 0 *resp holds the answer until freed.
uint32_t SendRequest(const char *fromName, const char *serviceName, uint32_t msgId, uint32_t pid,
                     uint32_t flag, uint32_t timeoutMs, TagMsgBlock **resp)
{
    OsServiceInfo info;
    TagMsgBlock msg;
    // The header names the real caller even when the record's pid is 0, as in a status request.
    uint32_t ret =
        BuildServiceMsg(&msg, &info, fromName, serviceName, msgId, pid, flag, CallerPid());
    return ret != OS_SYSCTRL_OK ? ret : OsMsgSynSend(&msg, resp, timeoutMs);
}

// Copies the first outLen bytes of the answer's data to out and frees the answer. The answer
// comes from another task: one without that much data gives OS_SYSCTRL_ERR_NO_TABLE.
uint32_t TakeResponse(TagMsgBlock *resp, void *out, uint32_t outLen, const char *serviceName)
{
    // A send that reports success can still leave no answer here, so success alone does not allow
    // reading it.
    if (resp == nullptr) {
        SYSCTRL_LOG(OS_LOG_ERROR, "service[%s] no resp.", serviceName);
        return OS_SYSCTRL_ERR_NO_TABLE;
    }
    uint32_t ret = OS_SYSCTRL_OK;
    // A longer answer is accepted and its tail ignored. A start needs the whole 40-byte record, a
    // status request only 4 bytes.
    if (resp->data == nullptr || resp->dataLen < outLen) {
        SYSCTRL_LOG(OS_LOG_ERROR, "service[%s] resp data len %u too short.", serviceName,
                    resp->dataLen);
        ret = OS_SYSCTRL_ERR_NO_TABLE;
    } else {
        // Must come before the free below, as the data is read through the answer.
        std::memcpy(out, resp->data, outLen);
    }
    (void)OsMsgSynRespFree(resp);
    return ret;
}

}  // namespace

namespace vyra_sysctrl {

// Returns the previous time-out so that a test can put it back; the next status request picks up
// the new value.
uint32_t SetServiceStatTimeoutForTest(uint32_t ms)
{
    return g_serviceStatTimeoutMs.exchange(ms);
}

}  // namespace vyra_sysctrl

using vyra_sysctrl::IsServiceName;

extern "C" uint32_t OsSetMsgBlock(TagMsgBlock *msg, const char *fromName, const char *toName,
                                  uint32_t msgId)
{
    if (msg == nullptr) {
        SYSCTRL_LOG(OS_LOG_ERROR, "invalid param");
        return OS_SYSCTRL_ERR_PARAM;
    }
    std::memset(msg, 0, sizeof(*msg));
    msg->msgId = msgId;
    msg->uid = OsGetUId();
    msg->pid = CallerPid();
    const char *names[2] = {fromName, toName};
    char *targets[2][2] = {{msg->sendProcName, msg->sendTaskName},
                           {msg->recvProcName, msg->recvTaskName}};
    // Sender first, then receiver. A null name leaves its two fields as empty strings from the
    // zeroing above.
    for (int side = 0; side < 2; ++side) {
        if (names[side] == nullptr) {
            continue;
        }
        for (char *target : targets[side]) {
            // A name needs room for its NUL, so 15 characters fit and 16 fail. On failure the
            // header stays partly filled and must not be sent.
            errno_t err = strcpy_s(target, OS_MSG_NAME_LEN, names[side]);
            if (err != EOK) {
                SYSCTRL_LOG(OS_LOG_ERROR, "secure func return fail! ret = %d", err);
                return static_cast<uint32_t>(err);
            }
        }
    }
    return OS_SYSCTRL_OK;
}

extern "C" uint32_t OsCreateServiceNotify(const char *instName, uint32_t isSuccess)
{
    if (!IsServiceName(instName)) {
        SYSCTRL_LOG(OS_LOG_ERROR, "invalid param");
        return OS_SYSCTRL_ERR_PARAM;
    }
    SYSCTRL_LOG(OS_LOG_DEBUG, "OsCreateServiceNotify localInstName:%s, tid:%d, isSuccess:%u",
                instName, OsGetTId(), isSuccess);
    return SendNotice(instName, instName, OS_MSG_SERVICE_CREATED, CallerPid(), isSuccess,
                      CallerPid());
}

extern "C" uint32_t OsExitServiceNotify(const char *instName)
{
    if (!IsServiceName(instName)) {
        SYSCTRL_LOG(OS_LOG_ERROR, "invalid param");
        return OS_SYSCTRL_ERR_PARAM;
    }
    return SendNotice(instName, instName, OS_MSG_SERVICE_EXITED, CallerPid(), 0, CallerPid());
}

// fromName goes into the header as the sender, while serviceName travels in the record as the
// service to stop.
extern "C" uint32_t OsStopService(const char *fromName, const char *serviceName)
{
    if (!IsServiceName(fromName) || !IsServiceName(serviceName)) {
        SYSCTRL_LOG(OS_LOG_ERROR, "invalid param");
        return OS_SYSCTRL_ERR_PARAM;
    }
    return SendNotice(fromName, serviceName, OS_MSG_SERVICE_STOP, CallerPid(), 0, CallerPid());
}

extern "C" uint32_t OsSysMonitorEventNotify(const char *name, uint32_t value)
{
    if (!IsServiceName(name)) {
        SYSCTRL_LOG(OS_LOG_ERROR, "invalid param");
        return OS_SYSCTRL_ERR_PARAM;
    }
    // The event value stands where a notice has the sender's process id.
    return SendNotice(name, name, OS_MSG_MONITOR_EVENT, value, 0, value);
}

extern "C" uint32_t OsStartService(const char *fromName, const char *serviceName, uint32_t *pidOut,
                                   uint32_t timeoutMs)
{
    if (!IsServiceName(fromName) || !IsServiceName(serviceName)) {
        SYSCTRL_LOG(OS_LOG_ERROR, "invalid param");
        return OS_SYSCTRL_ERR_PARAM;
    }
    TagMsgBlock *resp = nullptr;
    // The time-out is used twice: as the record's flag, so the receiver can see it, and as the
    // limit of the wait here.
    uint32_t ret = SendRequest(fromName, serviceName, OS_MSG_SERVICE_START, CallerPid(), timeoutMs,
                               timeoutMs, &resp);
    // A failed or timed-out send does not prove that the request went unseen, so a stop follows
    // it. The stop's own result is dropped, and the caller gets the first error.
    if (ret != OS_MSG_OK) {
        SYSCTRL_LOG(OS_LOG_ERROR, "start service[%s] fail ret = 0x%x", serviceName, ret);
        (void)OsStopService(fromName, serviceName);
        return ret;
    }
    OsServiceInfo answer;
    ret = TakeResponse(resp, &answer, sizeof(answer), serviceName);
    if (ret != OS_SYSCTRL_OK) {
        return ret;
    }
    // Flag 0 means success here, the reverse of the created notice, where 1 does. An answer with
    // flag 0 and pid 812 returns 0 and stores 812; one with flag 5 returns 5 and leaves *pidOut
    // untouched.
    if (answer.flag == OS_SYSCTRL_OK && pidOut != nullptr) {
        *pidOut = answer.pid;
    }
    return answer.flag;
}

extern "C" uint32_t OsGetServiceStat(const char *fromName, const char *serviceName,
                                     uint32_t *statOut)
{
    if (!IsServiceName(fromName) || !IsServiceName(serviceName) || statOut == nullptr) {
        SYSCTRL_LOG(OS_LOG_ERROR, "invalid param");
        return OS_SYSCTRL_ERR_PARAM;
    }
    TagMsgBlock *resp = nullptr;
    // The record's pid and flag are both 0, as the service name is all this request passes on.
    uint32_t ret = SendRequest(fromName, serviceName, OS_MSG_SERVICE_STAT, 0, 0,
                               g_serviceStatTimeoutMs.load(), &resp);
    if (ret != OS_MSG_OK) {
        SYSCTRL_LOG(OS_LOG_ERROR, "get service[%s] stat fail ret = 0x%x", serviceName, ret);
        return ret;
    }
    // The status goes to *statOut and the return value tells only whether it arrived; on failure
    // *statOut keeps its old value.
    return TakeResponse(resp, statOut, sizeof(*statOut), serviceName);
}

extern "C" uint32_t OsGetVersion(char *buf, uint32_t size)
{
    if (buf == nullptr || size < OS_SYSCTRL_VERSION_SIZE) {
        SYSCTRL_LOG(OS_LOG_ERROR, "invalid param");
        return OS_SYSCTRL_ERR_PARAM;
    }
    // sizeof counts the NUL, so 7 characters and the terminator fill exactly the 8 bytes required
    // above.
    std::memcpy(buf, OS_SYSCTRL_VERSION, sizeof(OS_SYSCTRL_VERSION));
    return OS_SYSCTRL_OK;
}
