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
#include "vyra_os_msg.h"
#include "vyra_os_thread.h"

namespace {

// Carries traffic between this process and the diagnostics service in both directions. For events,
// VyraOmDiagClientInit registers a bus task and starts a thread that subscribes and then serves
// it; messages go through DiagClientMsgHandler to the callback table. For requests, the public
// calls fill a message and block on their own thread until the reply or the time-out. The two
// directions share little: the table has its own lock, and the init flag is consulted only by
// VyraOmDiagClientInit, so callbacks may be added before the client starts.
constexpr uint32_t kLogError = VYRA_OM_LOG_LEVEL_ERROR;
constexpr uint32_t kLogInfo = VYRA_OM_LOG_LEVEL_INFO;
constexpr uint32_t kLogDebug = VYRA_OM_LOG_LEVEL_DEBUG;
// The two sender uids DiagClientMsgHandler accepts.
constexpr uint32_t kUidRoot = 0u;
constexpr uint32_t kUidSystem = 1000u;

// Set only once both the task and its thread exist, so a failed start can be tried again.
std::atomic<bool> g_inited{false};
std::atomic<DiagLogTap> g_logTap{nullptr};

// A slot is free while both fields are zero, which is how the static table starts. Dispatch looks
// at the callback alone; threadId only records who registered last.
struct NotifyEntry {
    uint32_t threadId;
    DiagNotifyCallback callback;
};
std::mutex g_notifyLock;
// No slot is ever cleared here, so callbacks survive VyraOmDiagClientUnInit and serve again after
// a new start.
NotifyEntry g_notifyHandler[DIAG_NOTIFY_MAX];

// Each event is subscribed at both service tasks, which makes eight subscriptions for these four
// ids.
const uint32_t kEvents[] = {DIAG_EVENT_1, DIAG_EVENT_5, DIAG_EVENT_7, DIAG_EVENT_LOCAL_RESULT};

uint32_t CurrentThreadId()
{
    // The narrowed value is just a mark for the table and cannot be used as a thread handle.
    return static_cast<uint32_t>(OsPthreadSelf());
}

/* Calls every registered callback in table order, outside the table lock. */
void NotifyAll(uint32_t cbId, uint32_t v1, uint32_t v2, const void *data)
{
    // Calling from a copy lets a callback register another one without deadlocking on the
    // non-recursive mutex. The newcomer is first called for the next message.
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

/* Results travel by value in the event's data: they are checked for a whole head and
 * exactly the entries it announces, shown to the callbacks and left to the bus, which owns
 * the copy. Nothing in the message is trusted to point anywhere. */
int HandleLocalResult(const TagMsgBlock *msg)
{
    LocalDiagResult head;
    // Missing data, or data shorter than the 16-byte head, takes the same error path as a failed
    // copy, and nothing is read from it.
    int r = (msg->data == nullptr || msg->dataLen < sizeof(head)) ? ERANGE
                                                                   : memcpy_s(&head, sizeof(head), msg->data, sizeof(head));
    if (r != 0) {
        DIAG_LOG(kLogError, "[DiagClientMsgHandler] memcpy_s failed, err = %d!", r);
        return 1;
    }
    // Added in 64 bits so that a huge resultLen cannot wrap round. With resultLen 1024 the data
    // must be exactly 1040 bytes; a head announcing 0 bytes needs exactly 16.
    if (static_cast<uint64_t>(sizeof(head)) + head.resultLen != msg->dataLen) {
        DIAG_LOG(kLogError, "[DiagClientMsgHandler] result length %u does not match data length %u", head.resultLen,
                 msg->dataLen);
        return 1;
    }
    NotifyAll(DIAG_CB_LOCAL_RESULT, msg->params[0], msg->params[1], msg->data);
    return 0;
}

// The message borrows data without copying it, so the buffer must live until the send returns.
// Fields not set here stay zero, including paramNum, which callers with header words set
// afterwards.
void FillRequest(TagMsgBlock *msg, uint32_t msgId, const char *task, void *data, uint32_t len)
{
    std::memset(msg, 0, sizeof(*msg));
    (void)OsMsgGetProcName(msg->sendProcName, sizeof(msg->sendProcName));
    // The three copy results are OR-ed so that one check covers them all.
    int r = strcpy_s(msg->sendTaskName, sizeof(msg->sendTaskName), DIAG_CLIENT_TASK_NAME);
    r |= strcpy_s(msg->recvProcName, sizeof(msg->recvProcName), DIAG_SERVER_PROC_NAME);
    r |= strcpy_s(msg->recvTaskName, sizeof(msg->recvTaskName), task);
    if (r != 0) {
        DIAG_LOG(kLogError, "strcpy failed");
    }
    msg->msgId = msgId;
    msg->data = data;
    // Null data forces length 0, so the pair cannot contradict each other.
    msg->dataLen = data != nullptr ? len : 0u;
}

/* Sends a request; on success the reply's first u32 in *result and the reply in *respOut
 * (to be freed with DiagOsMsgSynRespFree), else false with the response freed. */
bool Request(TagMsgBlock *msg, TagMsgBlock **respOut, uint32_t *result)
{
    *respOut = nullptr;
    // Blocks the calling thread for up to 15 seconds.
    uint32_t ret = OsMsgSynSend(msg, respOut, DIAG_SYNC_TIMEOUT_MS);
    TagMsgBlock *resp = *respOut;
    // The reply must hold at least the 4 bytes of the result code; a shorter one counts as a
    // failed request even if the bus reported success.
    if (ret != 0u || resp == nullptr || resp->data == nullptr || resp->dataLen < sizeof(uint32_t)) {
        DIAG_LOG(kLogError, "send msg 0x%x fail, ret = 0x%x", msg->msgId, ret);
        // A reply can be present although the request failed. It is released here and the caller's
        // pointer reset, so the caller must not free it again.
        if (resp != nullptr) {
            DiagOsMsgSynRespFree(resp);
        }
        *respOut = nullptr;
        return false;
    }
    // Copied bytewise because the reply data carries no promise of u32 alignment.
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
    // A returned 1 may be the service's own code or a failed exchange; the caller cannot tell
    // which, only the log can.
    return static_cast<int>(result);
}

}  // namespace

/* ---- Log ------------------------------------------------------------------------------------ */

extern "C" void DiagSeamSetLogTap(DiagLogTap tap)
{
    g_logTap.store(tap);
}

extern "C" DiagLogTap DiagCurrentLogTap(void)
{
    // This is a snapshot, and the tap may change right after the load. Test and call the same
    // returned pointer instead of fetching it twice.
    return g_logTap.load();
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
    // The copies stop at the first failure, so r keeps that error for the log. The entry is then
    // only partly filled and must not be used.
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
    // Both entries are built before the bus is called, so a failure here subscribes to neither
    // task.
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
    // Stops at the first failure and keeps what was already subscribed: if event 7 fails, 1 and 5
    // stay active and 10 is not attempted.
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
            // An unknown id is logged but not dropped: message 6, for instance, still reaches the
            // callbacks, with id 4.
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
    // The sender is checked before the message id or data is used. A message from uid 1001 returns
    // 1 and no callback runs.
    if (msg->uid != kUidRoot && msg->uid != kUidSystem) {
        DIAG_LOG(kLogError, "[DiagClientMsgHandler]Recv uid is invalid, uid: %d.", static_cast<int>(msg->uid));
        return 1;
    }
    // Local results need their length verified first. The other messages are forwarded with
    // whatever data they carry, so their callbacks must be ready for a null pointer.
    if (msg->msgId == DIAG_EVENT_LOCAL_RESULT) {
        return HandleLocalResult(msg);
    }
    NotifyAll(DiagFindEventCbMsgId(msg->msgId), msg->params[0], msg->params[1], msg->data);
    return 0;
}

extern "C" void *DiagClientThread(void *taskName)
{
    // The thread detaches itself because VyraOmDiagClientInit does not keep its id and nobody
    // joins it. A failure is only logged, and the task is served all the same.
    int r = OsPthreadDetach(OsPthreadSelf());
    if (r != 0) {
        DIAG_LOG(kLogError, "OsPthreadDetach failed, ret = %d", r);
    }
    (void)DiagSubscribeAllEvent();
    // The name is used for as long as the task routine needs it, so a caller must pass storage
    // that outlives this thread's start.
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
    // Registration comes before the thread, which subscribes under this task name and then enters
    // the routine by looking the name up.
    uint32_t ret = OsMsgRegTask(DIAG_CLIENT_TASK_NAME, DIAG_CLIENT_TASK_DEPTH, DiagClientMsgHandler);
    if (ret != 0u) {
        DIAG_LOG(kLogError, "[diagClient] os msg register failed, ret is %d", static_cast<int>(ret));
        return 1;
    }
    DIAG_LOG(kLogInfo, "diagClient Init begin");
    // Static because the new thread may read it after this function has returned.
    static char taskName[] = DIAG_CLIENT_TASK_NAME;
    pthread_t tid;
    int r = OsPthreadCreate(&tid, nullptr, DiagClientThread, taskName);
    // Without the thread nobody would serve the task, so its registration is withdrawn and a later
    // call can begin afresh.
    if (r != 0) {
        DIAG_LOG(kLogError, "diagClient OsPthreadCreate failed: %d", r);
        (void)OsMsgUnregTask(nullptr, 0u, DIAG_CLIENT_TASK_NAME);
        return 1;
    }
    DIAG_LOG(kLogInfo, "diagClient Init success!");
    // Success means the thread was created; its subscriptions may still be under way when the
    // caller continues.
    g_inited.store(true);
    return 0;
}

extern "C" void VyraOmDiagClientUnInit(void)
{
    // If the bus refuses, the flag stays set and a later VyraOmDiagClientInit still reports the
    // client as running.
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
    // The whole table is searched for the callback before a free slot is taken, so no callback is
    // entered twice and a known one is accepted even when all 20 slots are in use.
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
    // Runs for new and known callbacks alike, so registering again from another thread updates the
    // mark.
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

// The operation and requester task travel in the header words, the record as data. The return
// value is the service's result code, or 1 if the exchange failed; only the state byte of the
// record is written.
extern "C" int VyraOmDiagNetDiag(uint8_t operation, NetDiagRecord *record)
{
    if (record == nullptr) {
        return 1;
    }
    TagMsgBlock msg;
    FillRequest(&msg, DIAG_MSG_NET_DIAG, DIAG_NETD_TASK_NAME, record, sizeof(*record));
    // 1 + 4 = 5 words: the operation, then the 16 bytes of the task name.
    msg.paramNum = DIAG_PING_TASK_WORD + DIAG_PING_TASK_WORDS;
    msg.params[DIAG_PING_OP_WORD] = operation;
    // Zero-filled so that the bytes after "diag_client" are defined when all four words are
    // copied.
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
    // The state is the fifth byte of the reply. A reply of just 4 bytes leaves record->state as it
    // was.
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
    // A length of 511 passes, 512 is refused.
    if (param->paramLen >= DIAG_PARAM_LEN_MAX) {
        DIAG_LOG(kLogError, "paramLen is too long");
        return 1;
    }
    // One known bit is enough and higher bits are passed on: type 8 is refused, while 9 goes
    // through because bit 0 is set.
    if ((param->diagType & DIAG_TYPE_MASK) == 0u) {
        DIAG_LOG(kLogError, "diagType is invalid %u", param->diagType);
        return 1;
    }
    // The message needs a writable pointer, so the const record is copied. The copy still points
    // at the caller's text and lives until the synchronous request ends.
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
    // The request points at this function's own parameter, which stays valid because the send
    // below waits for the reply.
    FillRequest(&msg, DIAG_MSG_ITEM_LIST, DIAG_DIAGNOSIS_TASK_NAME, &diagType, sizeof(diagType));
    TagMsgBlock *resp = nullptr;
    // Request is not used here because this reply starts with the item count, not with a result
    // code.
    uint32_t ret = OsMsgSynSend(&msg, &resp, DIAG_SYNC_TIMEOUT_MS);
    if (ret != 0u || resp == nullptr) {
        DIAG_LOG(kLogError, "send msg fail");
        return 1;
    }
    // Only the full list is accepted: 4 bytes of count plus 64 slots of 512 bytes make 32772. Any
    // other length leaves the caller's buffer untouched.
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
    // Read bytewise since itemList is a plain byte buffer that may be unaligned; the value is used
    // only for the log.
    std::memcpy(&count, itemList, sizeof(count));
    DIAG_LOG(kLogInfo, "itemList count = %u", count);
    DiagOsMsgSynRespFree(resp);
    return 0;
}

extern "C" int VyraOmDiagRouteTracert(void) { return 0; }
extern "C" int VyraOmDiagGetRouteTraceState(void) { return 0; }
extern "C" int VyraOmDiagBluetoothSignaling(void) { return 0; }
extern "C" int VyraOmDiagTimedSystemStatus(void) { return 0; }
