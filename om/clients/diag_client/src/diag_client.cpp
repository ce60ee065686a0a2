/*
 * The diagnostics client: its task, the callback table, event delivery and the requests to
 * the diagnostics service.
 */
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "boundsafe.h"
#include "diag_internal.h"
#include "vyra_om_diag_client.h"
#include "vyra_om_log_client.h"
#include "vyra_os_mem.h"
#include "vyra_os_msg.h"
#include "vyra_os_thread.h"

namespace {

constexpr char kSourceFile[] = "diag_client.cpp";
constexpr uint32_t kLogError = VYRA_OM_LOG_LEVEL_ERROR;
constexpr uint32_t kLogInfo = VYRA_OM_LOG_LEVEL_INFO;
constexpr uint32_t kLogDebug = VYRA_OM_LOG_LEVEL_DEBUG;
constexpr uint32_t kUidRoot = 0u;
constexpr uint32_t kUidSystem = 1000u;

std::atomic<bool> g_inited{false};
std::atomic<DiagLogTap> g_logTap{nullptr};

struct NotifyEntry {
    uint32_t threadId;
    DiagNotifyCallback callback;
};
std::mutex g_notifyLock;
NotifyEntry g_notifyHandler[DIAG_NOTIFY_MAX];

const uint32_t kEvents[] = {DIAG_EVENT_1, DIAG_EVENT_5, DIAG_EVENT_7, DIAG_EVENT_LOCAL_RESULT};

uint32_t CurrentThreadId()
{
    return static_cast<uint32_t>(OsPthreadSelf());
}

/* Calls every registered callback in table order, outside the table lock. */
void NotifyAll(uint32_t cbId, uint32_t v1, uint32_t v2, const void *data)
{
    NotifyEntry copy[DIAG_NOTIFY_MAX];
    {
        std::lock_guard<std::mutex> lock(g_notifyLock);
        std::memcpy(copy, g_notifyHandler, sizeof(copy));
    }
    for (const NotifyEntry &e : copy) {
        if (e.callback != nullptr) {
            e.callback(cbId, v1, v2, data);
        }
    }
}

/* Monitoring of the allocator can only be switched on before the process's first
 * allocation, so one probe tells for the rest of the process whether blocks can be checked. */
bool AllocatorMonitored()
{
    static const bool monitored = [] {
        void *probe = OSMemTypeMallocMon(1u, OS_MEM_TYPE_DYN, 0u, __LINE__, kSourceFile);
        if (probe == nullptr) {
            return false;
        }
        bool on = SysMemCheckUserAddr(probe, nullptr) >= 0;
        (void)OSMemTypeFreeMon(probe, OS_MEM_TYPE_DYN, 0u, __LINE__, kSourceFile);
        return on;
    }();
    return monitored;
}

bool IsServicePublisher(const TagMsgBlock *msg)
{
    return strncmp(msg->sendTaskName, DIAG_DIAGNOSIS_TASK_NAME, OS_MSG_NAME_LEN) == 0 ||
           strncmp(msg->sendTaskName, DIAG_NETD_TASK_NAME, OS_MSG_NAME_LEN) == 0;
}

/* Frees the result block that an event handed over, once it is known to be one. */
void FreeResultBlock(const TagMsgBlock *msg, void *block)
{
    if (!IsServicePublisher(msg)) {
        DIAG_LOG(kLogError, "[DiagClientMsgHandler] result block from %.16s not freed", msg->sendTaskName);
        return;
    }
    if (AllocatorMonitored()) {
        // Only a live, intact block of the monitored allocator is released.
        int32_t status = SysMemCheckUserAddr(block, nullptr);
        if (status != static_cast<int32_t>(OS_MEM_STATUS_GOOD)) {
            DIAG_LOG(kLogError, "[DiagClientMsgHandler] result block is not a live allocation (%d), not freed",
                     static_cast<int>(status));
            return;
        }
    }
    (void)OSMemTypeFreeMon(block, OS_MEM_TYPE_DYN, 0u, __LINE__, kSourceFile);
}

int HandleLocalResult(TagMsgBlock *msg)
{
    LocalDiagResult copy;
    int r = msg->dataLen < sizeof(copy) ? ERANGE : memcpy_s(&copy, sizeof(copy), msg->data, sizeof(copy));
    if (r != 0) {
        DIAG_LOG(kLogError, "[DiagClientMsgHandler] memcpy_s failed, err = %d!", r);
        return 1;
    }
    NotifyAll(DIAG_CB_LOCAL_RESULT, msg->params[0], msg->params[1], &copy);
    DIAG_LOG(kLogInfo, "[DiagClientMsgHandler] free local diag result data");
    auto *data = static_cast<LocalDiagResult *>(msg->data);
    void *block = nullptr;
    std::memcpy(&block, &data->result, sizeof(block));
    if (block != nullptr) {
        FreeResultBlock(msg, block);
        std::memset(&data->result, 0, sizeof(data->result));
    }
    return 0;
}

void FillRequest(TagMsgBlock *msg, uint32_t msgId, const char *task, void *data, uint32_t len)
{
    std::memset(msg, 0, sizeof(*msg));
    (void)OsMsgGetProcName(msg->sendProcName, sizeof(msg->sendProcName));
    int r = strcpy_s(msg->sendTaskName, sizeof(msg->sendTaskName), DIAG_CLIENT_TASK_NAME);
    r |= strcpy_s(msg->recvProcName, sizeof(msg->recvProcName), DIAG_SERVER_PROC_NAME);
    r |= strcpy_s(msg->recvTaskName, sizeof(msg->recvTaskName), task);
    if (r != 0) {
        DIAG_LOG(kLogError, "strcpy failed");
    }
    msg->msgId = msgId;
    msg->data = data;
    msg->dataLen = data != nullptr ? len : 0u;
}

/* Sends a request; on success the reply's first u32 in *result and the reply in *respOut
 * (to be freed with DiagOsMsgSynRespFree), else false with the response freed. */
bool Request(TagMsgBlock *msg, TagMsgBlock **respOut, uint32_t *result)
{
    *respOut = nullptr;
    uint32_t ret = OsMsgSynSend(msg, respOut, DIAG_SYNC_TIMEOUT_MS);
    TagMsgBlock *resp = *respOut;
    if (ret != 0u || resp == nullptr || resp->data == nullptr || resp->dataLen < sizeof(uint32_t)) {
        DIAG_LOG(kLogError, "send msg 0x%x fail, ret = 0x%x", msg->msgId, ret);
        if (resp != nullptr) {
            DiagOsMsgSynRespFree(resp);
        }
        *respOut = nullptr;
        return false;
    }
    std::memcpy(result, resp->data, sizeof(*result));
    return true;
}

/* A request to "diagnosisTask" whose reply is a result code: that code, or 1. */
int ResultRequest(uint32_t msgId, void *data, uint32_t len)
{
    TagMsgBlock msg;
    FillRequest(&msg, msgId, DIAG_DIAGNOSIS_TASK_NAME, data, len);
    TagMsgBlock *resp = nullptr;
    uint32_t result = 0;
    if (!Request(&msg, &resp, &result)) {
        return 1;
    }
    DiagOsMsgSynRespFree(resp);
    return static_cast<int>(result);
}

}  // namespace

/* ---- Log ------------------------------------------------------------------------------------ */

extern "C" void DiagTestSetLogTap(DiagLogTap tap)
{
    g_logTap.store(tap);
}

extern "C" void DiagLog(uint32_t level, uint32_t line, const char *format, ...)
{
    char text[PLOG_FORMAT_BUF_LEN];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    if (n < 0) {
        return;
    }
    DiagLogTap tap = g_logTap.load();
    if (tap != nullptr) {
        tap(level, text);
    }
    VyraOmLogStormLogRecord(static_cast<uint8_t>(level), VYRA_OM_LOG_TYPE_DEBUG, kSourceFile,
                            static_cast<uint8_t>(sizeof(kSourceFile) - 1u), line, "%s", text);
}

/* ---- Subscriptions ----------------------------------------------------------------------------- */

extern "C" uint32_t DiagConstructSubscribeEvent(uint32_t eventId, OsMsgSubscribeInfo *entry, const char *publisherTask)
{
    if (entry == nullptr || publisherTask == nullptr) {
        return 1u;
    }
    std::memset(entry, 0, sizeof(*entry));
    entry->eventId = eventId;
    entry->pubCpuId = 0u;
    int r = strcpy_s(entry->pubProcName, sizeof(entry->pubProcName), DIAG_SERVER_PROC_NAME);
    if (r == 0) {
        r = strcpy_s(entry->pubTaskName, sizeof(entry->pubTaskName), publisherTask);
    }
    if (r == 0) {
        r = strcpy_s(entry->subTaskName, sizeof(entry->subTaskName), DIAG_CLIENT_TASK_NAME);
    }
    if (r != 0) {
        DIAG_LOG(kLogError, "secure func failed, err = %d!", r);
        return 1u;
    }
    return 0u;
}

extern "C" uint32_t DiagSubscribeEvent(uint32_t eventId)
{
    OsMsgSubscribeInfo entries[2];
    if (DiagConstructSubscribeEvent(eventId, &entries[0], DIAG_NETD_TASK_NAME) != 0u ||
        DiagConstructSubscribeEvent(eventId, &entries[1], DIAG_DIAGNOSIS_TASK_NAME) != 0u) {
        DIAG_LOG(kLogError, "DiagConstructSubscribeEvent fail!");
        return 1u;
    }
    uint32_t ret = OsMsgSubscribeEvent(entries, 2u);
    if (ret != 0u) {
        DIAG_LOG(kLogError, "OsMsgSubscribeEvent fail: %u", ret);
        return 1u;
    }
    return 0u;
}

extern "C" uint32_t DiagSubscribeAllEvent(void)
{
    for (uint32_t eventId : kEvents) {
        if (DiagSubscribeEvent(eventId) != 0u) {
            DIAG_LOG(kLogError, "subscrie msgID: %d fail, ret: %u", static_cast<int>(eventId), 1u);
            return 1u;
        }
    }
    DIAG_LOG(kLogInfo, "Subscrie all msg succ");
    return 0u;
}

extern "C" uint32_t DiagFindEventCbMsgId(uint32_t eventId)
{
    switch (eventId) {
        case DIAG_EVENT_1:
            return DIAG_CB_EVENT_1;
        case DIAG_EVENT_5:
            return DIAG_CB_EVENT_5;
        case DIAG_EVENT_7:
            return DIAG_CB_EVENT_7;
        case DIAG_EVENT_LOCAL_RESULT:
            return DIAG_CB_LOCAL_RESULT;
        default:
            DIAG_LOG(kLogError, "[DiagClient]No found, msgId: %d", static_cast<int>(eventId));
            return DIAG_CB_OTHER;
    }
}

/* ---- Task ----------------------------------------------------------------------------------------- */

extern "C" int DiagClientMsgHandler(TagMsgBlock *msg)
{
    if (msg == nullptr) {
        DIAG_LOG(kLogError, "msg is NULL");
        return 1;
    }
    DIAG_LOG(kLogDebug, "[DiagClientMsgHandler] in");
    if (msg->uid != kUidRoot && msg->uid != kUidSystem) {
        DIAG_LOG(kLogError, "[DiagClientMsgHandler]Recv uid is invalid, uid: %d.", static_cast<int>(msg->uid));
        return 1;
    }
    if (msg->msgId == DIAG_EVENT_LOCAL_RESULT && msg->data != nullptr && msg->dataLen != 0u) {
        return HandleLocalResult(msg);
    }
    NotifyAll(DiagFindEventCbMsgId(msg->msgId), msg->params[0], msg->params[1], msg->data);
    return 0;
}

extern "C" void *DiagClientThread(void *taskName)
{
    int r = OsPthreadDetach(OsPthreadSelf());
    if (r != 0) {
        DIAG_LOG(kLogError, "OsPthreadDetach failed, ret = %d", r);
    }
    (void)DiagSubscribeAllEvent();
    const char *name = taskName != nullptr ? static_cast<const char *>(taskName) : DIAG_CLIENT_TASK_NAME;
    (void)OsMsgTaskRoutineByName(name);
    return nullptr;
}

extern "C" int VyraOmDiagClientInit(void)
{
    if (g_inited.load()) {
        DIAG_LOG(kLogInfo, "diagClient already init");
        return 0;
    }
    uint32_t ret = OsMsgRegTask(DIAG_CLIENT_TASK_NAME, DIAG_CLIENT_TASK_DEPTH, DiagClientMsgHandler);
    if (ret != 0u) {
        DIAG_LOG(kLogError, "[diagClient] os msg register failed, ret is %d", static_cast<int>(ret));
        return 1;
    }
    DIAG_LOG(kLogInfo, "diagClient Init begin");
    static char taskName[] = DIAG_CLIENT_TASK_NAME;
    pthread_t tid;
    int r = OsPthreadCreate(&tid, nullptr, DiagClientThread, taskName);
    if (r != 0) {
        DIAG_LOG(kLogError, "diagClient OsPthreadCreate failed: %d", r);
        (void)OsMsgUnregTask(nullptr, 0u, DIAG_CLIENT_TASK_NAME);
        return 1;
    }
    DIAG_LOG(kLogInfo, "diagClient Init success!");
    g_inited.store(true);
    return 0;
}

extern "C" void VyraOmDiagClientUnInit(void)
{
    uint32_t ret = OsMsgUnregTask(nullptr, 0u, DIAG_CLIENT_TASK_NAME);
    if (ret != 0u) {
        DIAG_LOG(kLogError, "OsMsgUnregTask fail, ret is %d", static_cast<int>(ret));
        return;
    }
    DIAG_LOG(kLogInfo, "uninit success");
    g_inited.store(false);
}

extern "C" void VyraOmDiagNotifyCallback(DiagNotifyCallback callback)
{
    DIAG_LOG(kLogInfo, "VyraOmDiagNotifyCallback");
    if (callback == nullptr) {
        return;  // an entry without a callback would stay taken for good
    }
    std::lock_guard<std::mutex> lock(g_notifyLock);
    NotifyEntry *slot = nullptr;
    for (NotifyEntry &e : g_notifyHandler) {
        if (e.callback == callback) {
            slot = &e;
            break;
        }
    }
    if (slot == nullptr) {
        for (NotifyEntry &e : g_notifyHandler) {
            if (e.threadId == 0u && e.callback == nullptr) {
                slot = &e;
                break;
            }
        }
        if (slot == nullptr) {
            // A full table keeps the callbacks it has: replacing one would silently cut a
            // registered user off its results.
            DIAG_LOG(kLogError, "VyraOmDiagNotifyCallback table is full, callback refused");
            return;
        }
        slot->callback = callback;
    }
    slot->threadId = CurrentThreadId();
}

/* ---- Requests ---------------------------------------------------------------------------------- */

extern "C" void DiagOsMsgSynRespFree(TagMsgBlock *resp)
{
    if (resp == nullptr) {
        DIAG_LOG(kLogError, "ptr is NULL");
        return;
    }
    uint32_t ret = OsMsgSynRespFree(resp);
    if (ret != 0u) {
        DIAG_LOG(kLogError, "OsMsgSynRespFree fail: %d", static_cast<int>(ret));
    }
}

extern "C" int VyraOmDiagNetDiag(uint8_t operation, NetDiagRecord *record)
{
    if (record == nullptr) {
        return 1;
    }
    TagMsgBlock msg;
    FillRequest(&msg, DIAG_MSG_NET_DIAG, DIAG_NETD_TASK_NAME, record, sizeof(*record));
    msg.paramNum = DIAG_PING_TASK_WORD + DIAG_PING_TASK_WORDS;
    msg.params[DIAG_PING_OP_WORD] = operation;
    char task[DIAG_PING_TASK_WORDS * sizeof(uint32_t)] = {0};
    if (strcpy_s(task, sizeof(task), DIAG_CLIENT_TASK_NAME) != 0) {
        DIAG_LOG(kLogError, "strcpy failed");
    }
    std::memcpy(&msg.params[DIAG_PING_TASK_WORD], task, sizeof(task));
    TagMsgBlock *resp = nullptr;
    uint32_t result = 0;
    if (!Request(&msg, &resp, &result)) {
        return 1;
    }
    if (resp->dataLen > sizeof(uint32_t)) {
        record->state = static_cast<const uint8_t *>(resp->data)[sizeof(uint32_t)];
    }
    DiagOsMsgSynRespFree(resp);
    return static_cast<int>(result);
}

extern "C" int VyraOmDiagLocalDiagnose(const LocalDiagParam *param)
{
    DIAG_LOG(kLogInfo, "VyraOmDiagLocalDiagnose start.");
    if (param == nullptr) {
        return 1;
    }
    if (param->paramLen >= DIAG_PARAM_LEN_MAX) {
        DIAG_LOG(kLogError, "paramLen is too long");
        return 1;
    }
    if ((param->diagType & DIAG_TYPE_MASK) == 0u) {
        DIAG_LOG(kLogError, "diagType is invalid %u", param->diagType);
        return 1;
    }
    LocalDiagParam copy = *param;
    return ResultRequest(DIAG_MSG_START_LOCAL, &copy, sizeof(copy));
}

extern "C" int VyraOmDiagStopLocalDiagnose(void)
{
    DIAG_LOG(kLogInfo, "VyraOmDiagStopLocalDiagnose start.");
    return ResultRequest(DIAG_MSG_STOP_LOCAL, nullptr, 0u);
}

extern "C" int VyraOmDiagGetLocalDiagnoseItemList(uint32_t diagType, uint8_t *itemList)
{
    DIAG_LOG(kLogInfo, "VyraOmDiagGetLocalDiagnoseItemList start.");
    if (itemList == nullptr) {
        DIAG_LOG(kLogError, "itemList is null");
        return 1;
    }
    if ((diagType & DIAG_TYPE_MASK) == 0u) {
        DIAG_LOG(kLogError, "diagType is invalid %u", diagType);
        return 1;
    }
    TagMsgBlock msg;
    FillRequest(&msg, DIAG_MSG_ITEM_LIST, DIAG_DIAGNOSIS_TASK_NAME, &diagType, sizeof(diagType));
    TagMsgBlock *resp = nullptr;
    uint32_t ret = OsMsgSynSend(&msg, &resp, DIAG_SYNC_TIMEOUT_MS);
    if (ret != 0u || resp == nullptr) {
        DIAG_LOG(kLogError, "send msg fail");
        return 1;
    }
    if (resp->data == nullptr || resp->dataLen != DIAG_ITEM_LIST_LEN) {
        DIAG_LOG(kLogError, "recv data is null");
        DiagOsMsgSynRespFree(resp);
        return 1;
    }
    int r = memcpy_s(itemList, DIAG_ITEM_LIST_LEN, resp->data, resp->dataLen);
    if (r != 0) {
        DIAG_LOG(kLogError, "memcpy_s failed");
        DiagOsMsgSynRespFree(resp);
        return 1;
    }
    uint32_t count = 0;
    std::memcpy(&count, itemList, sizeof(count));
    DIAG_LOG(kLogInfo, "itemList count = %u", count);
    DiagOsMsgSynRespFree(resp);
    return 0;
}

extern "C" int VyraOmDiagRouteTracert(void) { return 0; }
extern "C" int VyraOmDiagGetRouteTraceState(void) { return 0; }
extern "C" int VyraOmDiagBluetoothSignaling(void) { return 0; }
extern "C" int VyraOmDiagTimedSystemStatus(void) { return 0; }
