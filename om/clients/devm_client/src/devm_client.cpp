/*
 * The device-management client task: start and stop, the notification callbacks, the
 * subscriptions to the service's events, the request senders towards the service, the
 * software-language write and the masking of IPv4 addresses for logs.
 */
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "boundsafe.h"
#include "devm_client_internal.h"
#include "vyra_om_config_client.h"
#include "vyra_om_log_client.h"
#include "vyra_os_lock.h"
#include "vyra_os_thread.h"

extern "C" {
// Runs the client end of a message link to the device-management service. A start stores the
// process name and CPU id, registers a message task and launches a thread that subscribes to two
// service events and then enters the message routine. Incoming messages pass DevmClientMsgHandler,
// which checks the sender's uid and maps the event to a callback id, and Dispatch hands them to
// the registered callbacks. Requests travel the other way through FillRequest, which takes the
// sender from the stored name and CPU id, so a start has to come first.
const char *DEVM_CLIENT_TASK_NAME = "devm_client";
}

namespace {

// Written by StartTask and copied by FillRequest into each request as the sending process. No lock
// covers it, so the start has to finish before another thread sends.
char g_devmClientProName[DEVM_CLIENT_PROC_NAME_LEN];
uint32_t g_devmClientCpuId = 0;
// Atomic because the time-out can be changed while another thread is sending; a synchronous
// request reads it once, at the moment it is sent.
std::atomic<uint32_t> g_devmClientMaxWaitTime{DEVM_CLIENT_DEFAULT_WAIT_MS};

// Nonzero while the client counts as started. It changes through UpdateInitFlag and is atomic
// because IsReadyInit reads it without taking g_initLock.
std::atomic<int32_t> g_initCount{0};
// Makes the test of the init count and the work that follows it one step. Without it, two starts
// at once could both see 0 and both register the task.
OsMutex g_initLock = OS_MUTEX_INITIALIZER;

/* The callback table. Registration and dispatch may happen on different threads (the client
 * task, the address watch, callers), so the table is guarded; callbacks are called from a
 * snapshot, outside the lock, so that a callback may register another. */
std::mutex g_cbLock;
// Slots below g_cbCount are filled in order of registration. Slots at or above it may still hold
// old pointers after a reset and must not be called.
VyraOmDevmNotifyFunc g_callbacks[DEVM_CLIENT_MAX_CALLBACKS];
uint32_t g_cbCount = 0;

std::atomic<DevmLogSink> g_logSink{nullptr};

// Ties g_initLock to a scope, so that the early returns of start and stop release it. Copying is
// deleted because a copy would unlock the same mutex a second time.
class InitLockGuard {
public:
    InitLockGuard() { (void)OsMutexLock(&g_initLock); }
    ~InitLockGuard() { (void)OsMutexUnLock(&g_initLock); }
    InitLockGuard(const InitLockGuard &) = delete;
    InitLockGuard &operator=(const InitLockGuard &) = delete;
};

/* The data length of the notice this thread delivers, for callbacks that walk its data. */
thread_local uint32_t t_notifyLen = 0;

// Copies the table under g_cbLock and then calls the copies in order of registration, on the
// calling thread. A callback registered during a delivery therefore first runs with the next one,
// and a slow callback delays those after it.
void Dispatch(uint32_t cbId, uint32_t p1, uint32_t p2, void *data, uint32_t msgIdForLog, uint32_t dataLen = 0u)
{
    // Publishes the data length for the duration of the calls and clears it on every way out, the
    // early return included. With null data the length is forced to 0, so that a callback cannot
    // read a size that has no bytes behind it.
    struct LenScope {
        explicit LenScope(uint32_t len) { t_notifyLen = len; }
        ~LenScope() { t_notifyLen = 0u; }
    } scope(data != nullptr ? dataLen : 0u);
    VyraOmDevmNotifyFunc snapshot[DEVM_CLIENT_MAX_CALLBACKS];
    uint32_t n;
    {
        std::lock_guard<std::mutex> guard(g_cbLock);
        n = g_cbCount;
        for (uint32_t i = 0; i < n; ++i) {
            snapshot[i] = g_callbacks[i];
        }
    }
    // Tested on the copied count, so the warning is written after the lock has been released.
    if (n == 0u) {
        DEVM_LOG(DEVM_LOG_WARN, "Recv MsgId %u to do but g_notifyHandler is NULL", msgIdForLog);
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        snapshot[i](cbId, p1, p2, data);
    }
}

// Body of the client thread. The argument is the task name, whose characters live as long as the
// process, so the thread may go on using them after StartTask has returned.
void *DevmClientThread(void *arg)
{
    const char *taskName = static_cast<const char *>(arg);
    // Detached because no code here joins the thread. A failure is only logged, since the message
    // loop works either way.
    int ret = OsPthreadDetach(pthread_self());
    if (ret != 0) {
        DEVM_LOG(DEVM_LOG_ERROR, "Os Pthread Detach failed: %d", ret);
    }
    // The name is not used afterwards; the call is made for the log line it writes. The buffer
    // starts zeroed because VyraDevmGetNPUInfo leaves it untouched when no device is found.
    char npu[DEVM_NPU_NAME_LEN] = {0};
    (void)VyraDevmGetNPUInfo(npu);
    // The subscriptions are made before the message routine is entered, because that call occupies
    // the thread from then on.
    SubscribeAllDevmEvent();
    (void)OsMsgTaskRoutineByName(taskName);
    return nullptr;
}

/* Steps shared by both starts: name, CPU id, task and thread. */
int StartTask(const char *procName, uint32_t cpuId, bool withMsgReg)
{
    // The CPU id and the name are stored before the task and the thread exist, so that they are in
    // place when the first message is built.
    g_devmClientCpuId = cpuId;
    // The bounded copy fails when the name with its terminator does not fit, and the start then
    // ends before anything has been registered.
    if (strcpy_s(g_devmClientProName, sizeof(g_devmClientProName), procName) != EOK) {
        DEVM_LOG(DEVM_LOG_ERROR, withMsgReg ? "[DevmClient] InitWithMsgReg strcpy_s procName is fail!"
                                            : "[DevmClient] strcpy_s procName is fail!");
        return VYRA_OM_DEVM_FAIL;
    }
    // The task is registered before the thread is created, because the thread subscribes under
    // this task name and enters the routine by it.
    uint32_t reg = OsMsgRegTask(DEVM_CLIENT_TASK_NAME, DEVM_CLIENT_TASK_DEPTH, DevmClientMsgHandler);
    if (reg != 0u) {
        DEVM_LOG(DEVM_LOG_ERROR, withMsgReg ? "[DevmClient]InitWithMsgReg OsMsgRegTask failed : %u\n"
                                            : "[DevmClient]OsMsgRegTask failed : %u\n", reg);
        return VYRA_OM_DEVM_FAIL;
    }
    pthread_t tid;
    // The const_cast only satisfies the thread function's void pointer; DevmClientThread turns the
    // argument back into a const string and does not write to it.
    int ret = OsPthreadCreate(&tid, nullptr, DevmClientThread,
                              const_cast<char *>(DEVM_CLIENT_TASK_NAME));
    if (ret != 0) {
        if (withMsgReg) {
            DEVM_LOG(DEVM_LOG_ERROR, "OsPthreadCreate failed: %u", static_cast<uint32_t>(ret));
        } else {
            DEVM_LOG(DEVM_LOG_ERROR, "[DevmClient]OsPthreadCreate failed: %d\n", ret);
        }
        return VYRA_OM_DEVM_FAIL;
    }
    return VYRA_OM_DEVM_OK;
}

// Accepts a name only if its terminator lies within DEVM_CLIENT_PROC_NAME_LEN bytes, so a name of
// exactly that many characters is refused. The bounded length search does not read past that limit
// in an unterminated buffer.
bool NameUsable(const char *procName)
{
    return procName != nullptr && strnlen(procName, DEVM_CLIENT_PROC_NAME_LEN) < DEVM_CLIENT_PROC_NAME_LEN;
}

/* Logs the processor and graphics adapters once and fetches the adapter list. */
void PrintDeviceINfo()
{
    // One block of DEVM_GPU_MAX_NUM rows on the heap, which keeps the table off the stack. The
    // nothrow form turns an allocation failure into a null pointer that can be logged, so no
    // exception crosses the C interface.
    auto *names = new (std::nothrow) char[DEVM_GPU_MAX_NUM][DEVM_GPU_NAME_LEN];
    if (names == nullptr) {
        DEVM_LOG(DEVM_LOG_ERROR, "Memory allocation gpu info failed.\n");
        return;
    }
    DevmCpuInfo cpu;
    (void)memset_s(&cpu, sizeof(cpu), 0, sizeof(cpu));
    (void)VyraDevmGetCPUInfo(&cpu);
    // The list only borrows the block, so the block is released here after the query. The count
    // starts at 0 and is raised by the query.
    DevmGpuList gpus{names, 0};
    (void)VyraDevmGetGpuInfo(&gpus);
    delete[] names;
}

/* A header for one request to the service; 0 or the error of a bounded copy. */
int FillRequest(TagMsgBlock &msg, uint32_t msgId, void *data, uint32_t len, const char *recvTask)
{
    (void)memset_s(&msg, sizeof(msg), 0, sizeof(msg));
    msg.msgId = msgId;
    // The sender is this client's CPU and process, while the receiver is CPU 0 and the service's
    // process. The receiving task is what differs between the senders below.
    msg.sendCpuId = g_devmClientCpuId;
    msg.recvCpuId = 0;
    msg.data = data;
    msg.dataLen = len;
    // Each copy runs only if the one before it succeeded, so the returned value is the first error
    // and a later success cannot hide it.
    int ret = strcpy_s(msg.sendProcName, sizeof(msg.sendProcName), g_devmClientProName);
    if (ret == EOK) {
        ret = strcpy_s(msg.sendTaskName, sizeof(msg.sendTaskName), DEVM_CLIENT_TASK_NAME);
    }
    if (ret == EOK) {
        ret = strcpy_s(msg.recvProcName, sizeof(msg.recvProcName), DEVM_SERVER_PROC_NAME);
    }
    if (ret == EOK) {
        // A null task name is turned into an empty one, because a bounded copy reports a null
        // source as an error.
        ret = strcpy_s(msg.recvTaskName, sizeof(msg.recvTaskName), recvTask == nullptr ? "" : recvTask);
    }
    return ret;
}

} // namespace

// ---- Logging ----------------------------------------------------------------------------------

namespace devm {

VyraOmLogTap LogTap()
{
    return g_logSink.load();
}

} // namespace devm

// ---- Start, stop, callbacks ------------------------------------------------------------------------

extern "C" int VyraOmDevmClientInit(const char *procName, uint32_t cpuId)
{
    {
        // The inner block ends before the device queries, so the lock is not held while files are
        // read and other starts or stops need not wait for that.
        InitLockGuard guard;
        // The count is not raised on this path: two starts leave it at 1, and a single stop brings
        // it back to 0.
        if (g_initCount.load() != 0) {
            DEVM_LOG(DEVM_LOG_INFO, "DevmClient already init");
            return VYRA_OM_DEVM_OK;
        }
        // Checked after the init count, so a repeated start returns OK whatever name it passes.
        if (!NameUsable(procName)) {
            return VYRA_OM_DEVM_ERR_PARAM;
        }
        int ret = StartTask(procName, cpuId, false);
        if (ret != VYRA_OM_DEVM_OK) {
            return ret;
        }
        // Reached only when the task and thread were started. The count is raised after this call,
        // so IsReadyInit still reports false while it runs.
        ProcMsgLisIpChange();
        DEVM_LOG(DEVM_LOG_INFO, "[DevmClient]Init success: processName[%s]", g_devmClientProName);
        (void)UpdateInitFlag(1);
    }
    PrintDeviceINfo();
    DevmAdapterList list;
    VyraOmDevmNetworkAdapterInfo placeholder;
    // VyraDevmGetNetworkAdapterInfo refuses a null entries pointer, so one dummy entry is lent to
    // it. On success it replaces the pointer with its own table and does not write to the dummy.
    list.entries = &placeholder;
    list.count = 0;
    // A failed query is logged but does not undo the start, which has already succeeded at this
    // point.
    int ret = VyraDevmGetNetworkAdapterInfo(&list);
    if (ret != 0) {
        DEVM_LOG(DEVM_LOG_ERROR, "get network info failed %d", ret);
    }
    return VYRA_OM_DEVM_OK;
}

// Runs the same steps with other log texts, but without the init lock, the address watch, the
// device queries or a change of the init count. IsReadyInit therefore does not report a start made
// this way.
extern "C" int VyraOmDevmClientInitWithMsgReg(const char *procName, uint32_t cpuId)
{
    if (!NameUsable(procName)) {
        return VYRA_OM_DEVM_ERR_PARAM;
    }
    int ret = StartTask(procName, cpuId, true);
    if (ret == VYRA_OM_DEVM_OK) {
        DEVM_LOG(DEVM_LOG_INFO, "[DevmClient]InitWithMsgReg success: processName[%s]", g_devmClientProName);
    }
    return ret;
}

extern "C" int VyraOmDevmClientUnInit(void)
{
    InitLockGuard guard;
    // Stopping a client that is not started succeeds without doing anything, which also keeps the
    // count from going below 0 here.
    if (g_initCount.load() == 0) {
        return VYRA_OM_DEVM_OK;
    }
    (void)UpdateInitFlag(-1);
    if (g_initCount.load() != 0) {
        return VYRA_OM_DEVM_OK;
    }
    // The last stop also ends the address watch, so that a later start registers exactly one.
    devm::CancelIpWatch();
    uint32_t ret = OsMsgUnregTask(nullptr, 0, DEVM_CLIENT_TASK_NAME);
    if (ret != 0u) {
        DEVM_LOG(DEVM_LOG_ERROR, "[DevmClient]OsMsgUnregTask fail, ret is %d", static_cast<int>(ret));
        return VYRA_OM_DEVM_FAIL;
    }
    DEVM_LOG(DEVM_LOG_INFO, "[DevmClient]uninit success");
    return VYRA_OM_DEVM_OK;
}

// Meant to be called from inside a callback, on the thread that runs it. Outside a delivery, or
// for a notice without data, it returns 0.
extern "C" uint32_t VyraOmDevmNotifyDataLen(void)
{
    return t_notifyLen;
}

extern "C" void VyraOmDevmNotifyCallback(VyraOmDevmNotifyFunc callback)
{
    uint32_t index;
    {
        std::lock_guard<std::mutex> guard(g_cbLock);
        // A null pointer and a full table share the failure index 0. The same function registered
        // twice takes two slots and is called twice for each notice.
        if (callback == nullptr || g_cbCount >= DEVM_CLIENT_MAX_CALLBACKS) {
            index = 0;
        } else {
            g_callbacks[g_cbCount++] = callback;
            // Taken after the increment, so the first callback gets index 1 and 0 stays free to
            // mean failure.
            index = g_cbCount;
        }
    }
    if (index == 0u) {
        DEVM_LOG(DEVM_LOG_ERROR, "register devm call back failed");
        return;
    }
    DEVM_LOG(DEVM_LOG_INFO, "register devm call back success, process name:%s, index:%d", g_devmClientProName,
             static_cast<int>(index));
}

// Entry for notices raised inside the client itself. It passes no data length, so
// VyraOmDevmNotifyDataLen returns 0 in the callbacks even when data is given.
extern "C" void NotifyCallBackProcess(uint32_t cbId, uint32_t param1, uint32_t param2, void *data)
{
    if (cbId > VYRA_OM_DEVM_CB_MSG_MAX) {
        DEVM_LOG(DEVM_LOG_ERROR, "cbMsgID invalid, msgid: %d", static_cast<int>(cbId));
        return;
    }
    Dispatch(cbId, param1, param2, data, cbId);
}

extern "C" int DevmClientMsgHandler(TagMsgBlock *msg)
{
    if (msg == nullptr) {
        DEVM_LOG(DEVM_LOG_ERROR, "[DevmClient]msg is NULL\n");
        return VYRA_OM_DEVM_ERR_PARAM;
    }
    // Messages from a uid other than 0 or 1000 are refused before their id or data is looked at.
    if (msg->uid != 0u && msg->uid != 1000u) {
        DEVM_LOG(DEVM_LOG_ERROR, "[DevmClientMsgHandler]Permission deny! Recv uid is invalid, uid:%d.",
                 static_cast<int>(msg->uid));
        return VYRA_OM_DEVM_FAIL;
    }
    // Event ids and callback ids are separate number ranges, so the id is translated first and the
    // range check is made on the result.
    uint32_t cbId = FindEventCbMsgId(msg->msgId);
    if (cbId > VYRA_OM_DEVM_CB_MSG_MAX) {
        DEVM_LOG(DEVM_LOG_ERROR, "[DevmClient]cbMsgId invalid, msgid: %d\n", static_cast<int>(msg->msgId));
        return VYRA_OM_DEVM_FAIL;
    }
    // The data pointer is handed on as it is, without a copy. The original message id goes along
    // for the warning about missing callbacks.
    Dispatch(cbId, msg->params[0], msg->params[1], msg->data, msg->msgId, msg->dataLen);
    return VYRA_OM_DEVM_OK;
}

extern "C" bool IsReadyInit(void)
{
    return g_initCount.load() != 0;
}

// Returns the delta it was given, not the new count; a caller that needs the count has to read it
// separately.
extern "C" int32_t UpdateInitFlag(int32_t delta)
{
    g_initCount.fetch_add(delta);
    return delta;
}

extern "C" void CheckIsNeedSpecialProc(void)
{
}

// ---- Subscriptions -----------------------------------------------------------------------------------

extern "C" uint32_t DevmConstructSubscribeEvent(uint32_t eventId, const char *pubTask, OsMsgSubscribeInfo *entry,
                                                const char *subTask)
{
    if (entry == nullptr || pubTask == nullptr || subTask == nullptr) {
        return VYRA_OM_DEVM_FAIL;
    }
    (void)memset_s(entry, sizeof(*entry), 0, sizeof(*entry));
    entry->eventId = eventId;
    entry->pubCpuId = 0;
    // The copies stop at the first error, and the entry may then be partly filled. Callers must
    // look at the result before they use it.
    int ret = strcpy_s(entry->pubProcName, sizeof(entry->pubProcName), DEVM_SERVER_PROC_NAME);
    if (ret == EOK) {
        ret = strcpy_s(entry->pubTaskName, sizeof(entry->pubTaskName), pubTask);
    }
    if (ret == EOK) {
        ret = strcpy_s(entry->subTaskName, sizeof(entry->subTaskName), subTask);
    }
    if (ret != EOK) {
        DEVM_LOG(DEVM_LOG_ERROR, "[DevmClient]secure func failed, err = %d!", ret);
        return VYRA_OM_DEVM_FAIL;
    }
    return 0;
}

namespace {
// Subscribing and unsubscribing share one way of building the entry, so an unsubscribe names the
// same publisher and subscriber fields as the subscribe it ends.
uint32_t ChangeSubscription(uint32_t eventId, const char *pubTask, const char *subTask, bool subscribe)
{
    OsMsgSubscribeInfo entry;
    if (DevmConstructSubscribeEvent(eventId, pubTask, &entry, subTask) != 0u) {
        DEVM_LOG(DEVM_LOG_ERROR, "[DevmClient]DevmConstructSubscribeEvent fail!");
        return VYRA_OM_DEVM_FAIL;
    }
    return subscribe ? OsMsgSubscribeEvent(&entry, 1) : OsMsgUnsubscribeEvent(&entry, 1);
}
} // namespace

extern "C" uint32_t DevmSubscribeEvent(uint32_t eventId, const char *pubTask, const char *subTask)
{
    return ChangeSubscription(eventId, pubTask, subTask, true);
}

extern "C" uint32_t UnsubscribeEvent(uint32_t eventId, const char *pubTask, const char *subTask)
{
    return ChangeSubscription(eventId, pubTask, subTask, false);
}

// The two subscriptions are independent: if the first fails, the second is still tried. Failures
// are logged and not retried, and the caller is not told.
extern "C" void SubscribeAllDevmEvent(void)
{
    uint32_t ret = DevmSubscribeEvent(DEVM_EVENT_NETWORK_CHANGE, DEVM_SERVER_CONFIG_TASK, DEVM_CLIENT_TASK_NAME);
    if (ret == 0u) {
        DEVM_LOG(DEVM_LOG_INFO, "[DevmClient]Subscrie ConfigClient task all msg succ");
    } else {
        DEVM_LOG(DEVM_LOG_ERROR, "[DevmClient]subscrie ConfigClient msgId: %d fail, ret: %u",
                 static_cast<int>(DEVM_EVENT_NETWORK_CHANGE), ret);
    }
    ret = DevmSubscribeEvent(DEVM_EVENT_DEVM_NOTICE, DEVM_SERVER_MSG_TASK, DEVM_CLIENT_TASK_NAME);
    if (ret == 0u) {
        DEVM_LOG(DEVM_LOG_INFO, "[DevmClient]Subscrie devmmsgtask task all msg succ");
    } else {
        DEVM_LOG(DEVM_LOG_ERROR, "[DevmClient]subscrie devmmsgtask msgId: %d fail, ret: %u",
                 static_cast<int>(DEVM_EVENT_DEVM_NOTICE), ret);
    }
}

// A new event needs a case here as well as a subscription in SubscribeAllDevmEvent; without the
// case it is logged as not found and gets the invalid id.
extern "C" uint32_t FindEventCbMsgId(uint32_t eventId)
{
    switch (eventId) {
        case DEVM_EVENT_DEVM_NOTICE:
            return VYRA_OM_DEVM_CB_MSG_DEVM_NOTICE;
        case DEVM_EVENT_NETWORK_CHANGE:
            return VYRA_OM_DEVM_CB_MSG_NETWORK_CHANGE;
        default:
            DEVM_LOG(DEVM_LOG_ERROR, "[DevmClient]No found, msgId: %d", static_cast<int>(eventId));
            return VYRA_OM_DEVM_CB_MSG_INVALID;
    }
}

// ---- Requests ------------------------------------------------------------------------------------------

extern "C" uint32_t DevmSynSendClientMsgtoDevmServerBasic(uint32_t msgId, void *data, uint32_t dataLen,
                                                          const uint32_t *params, uint32_t paramNum,
                                                          TagMsgBlock **resp, const char *recvTask)
{
    if (DEVM_CLIENT_TASK_NAME == nullptr) {
        return VYRA_OM_DEVM_ERR_PARAM;
    }
    TagMsgBlock msg;
    int ret = FillRequest(msg, msgId, data, dataLen, recvTask);
    // Parameters are optional. With a count of 0 the pointer is ignored and the zeroed fields from
    // FillRequest stay; a count without a pointer is an error.
    if (ret == EOK && paramNum != 0u) {
        if (params == nullptr) {
            ret = EINVAL;
        } else {
            // The size is given in bytes, so 3 parameters copy 12 bytes. A count that exceeds the
            // array makes the bounded copy fail, and the request is not sent.
            ret = memcpy_s(msg.params, sizeof(msg.params), params,
                           static_cast<size_t>(paramNum) * sizeof(uint32_t));
        }
        if (ret == EOK) {
            msg.paramNum = paramNum;
        }
    }
    // A failed copy returns its own error number, so a nonzero result may come from building the
    // request as well as from sending it.
    if (ret != EOK) {
        DEVM_LOG(DEVM_LOG_ERROR, "[DevmClient]secure func failed, err = %d!", ret);
        return static_cast<uint32_t>(ret);
    }
    // Waits for the service's answer for at most the configured time. A reply block received
    // through resp is given back with SynMsgRespFree.
    return OsMsgSynSend(&msg, resp, g_devmClientMaxWaitTime.load());
}

extern "C" uint32_t DevmSynSendMsgtoServerBasic(uint32_t msgId, void *data, uint32_t dataLen, TagMsgBlock **resp,
                                                const char *recvTask)
{
    return DevmSynSendClientMsgtoDevmServerBasic(msgId, data, dataLen, nullptr, 0, resp, recvTask);
}

extern "C" uint32_t DevmSynSendMsgtoServer(uint32_t msgId, void *data, uint32_t dataLen, TagMsgBlock **resp)
{
    return DevmSynSendMsgtoServerBasic(msgId, data, dataLen, resp, DEVM_SERVER_MSG_TASK);
}

extern "C" uint32_t DevmSynSendGcuMsgtoServer(uint32_t msgId, void *data, uint32_t dataLen, TagMsgBlock **resp)
{
    return DevmSynSendMsgtoServerBasic(msgId, data, dataLen, resp, DEVM_SERVER_GCU_TASK);
}

extern "C" uint32_t DevmSynSendLowPwrMsgtoServer(uint32_t msgId, void *data, uint32_t dataLen, TagMsgBlock **resp)
{
    return DevmSynSendMsgtoServerBasic(msgId, data, dataLen, resp, DEVM_SERVER_LOWPWR_TASK);
}

// Sends to the service's message task without waiting, so a result of 0 speaks only for the
// sending and there is no reply to free.
extern "C" uint32_t DevmAsynSendMsgtoServer(uint32_t msgId, void *data, uint32_t dataLen)
{
    if (DEVM_CLIENT_TASK_NAME == nullptr) {
        return VYRA_OM_DEVM_ERR_PARAM;
    }
    TagMsgBlock msg;
    int ret = FillRequest(msg, msgId, data, dataLen, DEVM_SERVER_MSG_TASK);
    if (ret != EOK) {
        DEVM_LOG(DEVM_LOG_ERROR, "[DevmClient]asyn msg secure func failed, err = %d!", ret);
        return static_cast<uint32_t>(ret);
    }
    return OsMsgAsynSend(&msg);
}

extern "C" void SynMsgRespFree(TagMsgBlock *resp)
{
    if (resp == nullptr) {
        DEVM_LOG(DEVM_LOG_ERROR, "[Devm]ptr is NULL.");
        return;
    }
    uint32_t ret = OsMsgSynRespFree(resp);
    if (ret != 0u) {
        DEVM_LOG(DEVM_LOG_ERROR, "[DevmClient]OsMsgSynRespFree fail: %d", static_cast<int>(ret));
    }
}

// ---- Configuration and masking ---------------------------------------------------------------------------

extern "C" uint32_t DevmClientSaveIntConfig(const char *key, int32_t value)
{
    tagVyraOmConfigVal item;
    (void)memset_s(&item, sizeof(item), 0, sizeof(item));
    int ret = VyraOmConfigcopyStr2Key(&item, key);
    // A failure in either step returns before the store call, so an item with a missing key or
    // value does not reach the configuration.
    if (ret != 0) {
        DEVM_LOG(DEVM_LOG_ERROR, "Set item to key of config failed, ret:%d.", ret);
        return static_cast<uint32_t>(ret);
    }
    ret = VyraOmConfigsetIntValue(&item.value, value);
    if (ret != 0) {
        DEVM_LOG(DEVM_LOG_ERROR, "Set item to value of config failed, ret:%d.", ret);
        return static_cast<uint32_t>(ret);
    }
    uint32_t setRet = VyraOmConfigStringSet(item);
    if (setRet != 0u) {
        DEVM_LOG(DEVM_LOG_ERROR, "Set item to config failed, ret:%u.", setRet);
    }
    return setRet;
}

extern "C" uint32_t VyraOmDevmSetSoftwareLanguage(int32_t language)
{
    // DEVM_LANGUAGE_MAX is itself out of range; a value at or above it is refused before anything
    // is written.
    if (language >= DEVM_LANGUAGE_MAX) {
        DEVM_LOG(DEVM_LOG_ERROR, "language %d is not valid", language);
        return VYRA_OM_DEVM_FAIL;
    }
    return DevmClientSaveIntConfig(DEVM_LANGUAGE_KEY, language);
}

extern "C" void MaskIpv4Address(const char *addr, char *out, uint32_t outSize)
{
    if (addr == nullptr || out == nullptr || outSize == 0u) {
        return;
    }
    // At most 41 characters of the address are considered.
    char text[DEVM_ADAPTER_ADDR_LEN];
    // The address is copied because strtok_r writes terminators into the text it splits, and the
    // caller's string is const.
    size_t len = strnlen(addr, DEVM_ADAPTER_ADDR_LEN - 1u);
    std::memcpy(text, addr, len);
    text[len] = '\0';
    const char *fields[4] = {nullptr, nullptr, nullptr, nullptr};
    uint32_t n = 0;
    char *save = nullptr;
    for (char *tok = strtok_r(text, ".", &save); tok != nullptr; tok = strtok_r(nullptr, ".", &save)) {
        // The count goes on past four fields but the array is not written beyond its end. strtok_r
        // skips empty fields, so 1..2.3 counts as three and is reported as invalid.
        if (n < 4u) {
            fields[n] = tok;
        }
        ++n;
    }
    int ret;
    if (n >= 4u) {
        ret = sprintf_s(out, outSize, "%s.**.**.%s", fields[0], fields[3]);
    } else {
        // The bounded print needs room for the whole text and its terminator; a buffer that is too
        // small gives a negative result, which is logged below.
        ret = sprintf_s(out, outSize, "%s", "(invalid IPv4)");
    }
    if (ret < 0) {
        DEVM_LOG(DEVM_LOG_ERROR, "sprintf_s failed, ret:%d", ret);
    }
}

// ---- Test seams ---------------------------------------------------------------------------------------------

extern "C" void DevmSeamSetLogSink(DevmLogSink sink)
{
    g_logSink.store(sink);
}

extern "C" void DevmSeamSetMaxWaitTime(uint32_t ms)
{
    g_devmClientMaxWaitTime.store(ms);
}

extern "C" int32_t DevmSeamInitCount(void)
{
    return g_initCount.load();
}

namespace devm {
void ResetNetworkState();
}

extern "C" void DevmSeamResetState(void)
{
    {
        std::lock_guard<std::mutex> guard(g_cbLock);
        // Lowering the count is enough to empty the table, because a delivery copies only the
        // slots below it.
        g_cbCount = 0;
    }
    // Called after the block has ended, so g_cbLock is not held while the network state is reset.
    devm::ResetNetworkState();
}
