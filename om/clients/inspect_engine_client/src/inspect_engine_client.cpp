/*
 * The inspection engine client: the process's client task, the item handler registry, the
 * notification callbacks and the transport of requests to the inspection service.
 */
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "boundsafe.h"
#include "inspect_internal.h"
#include "vyra_om_inspect_engine_client.h"
#include "vyra_om_log_client.h"
#include "vyra_os_msg.h"
#include "vyra_os_thread.h"

namespace {

constexpr uint32_t kLogError = VYRA_OM_LOG_LEVEL_ERROR;
constexpr uint32_t kLogInfo = VYRA_OM_LOG_LEVEL_INFO;
constexpr uint32_t kUidRoot = 0u;
constexpr uint32_t kUidSystem = 1000u;
constexpr char kUnknownItemDetail[] = "unknown item";

#define ENGINE_LOG(level, ...) VYRA_OM_LIB_LOG(InspectCurrentLogTap(), VYRA_OM_LOG_TYPE_DEBUG, (level), __VA_ARGS__)

// Atomic because a test may swap the tap while the client task's thread is logging; ENGINE_LOG
// loads it afresh for each line.
std::atomic<InspectLogTap> g_logTap{nullptr};
// Read once per synchronous send, so a change applies from the next request on and leaves a wait
// already running alone.
std::atomic<uint32_t> g_syncTimeoutMs{INSPECT_SYNC_TIMEOUT_MS};

/* ---- Client task state ---- */

char g_inspectClientMsgName[] = INSPECT_CLIENT_TASK_NAME;
// Held across the whole of a start or stop, so two libraries starting at once cannot both register
// the task.
std::mutex g_initLock;
bool g_inited = false;
pthread_t g_routineThread;

/* ---- Handler registry ----
 * A chain of cells, each holding one entry or nothing. Unregistering empties a cell without
 * unlinking it, so a walk never meets a freed cell; only entries are freed. */
struct HandlerEntry {
    char itemName[INSPECT_NAME_LEN];
    InspectItemHandler handler;
    uint32_t timeout;
};

// Registration fills only the last cell. With a and b registered, removing a and then adding c
// finds b's cell full, so a third cell is appended and the first stays empty.
struct RegistryCell {
    HandlerEntry *entry;
    RegistryCell *next;
};

// Guards the chain, g_lastCell and the entries. Item handlers run after it is released.
std::mutex g_registryLock;
// The first cell is static, so the chain has at least one cell and g_lastCell is valid before
// anything is registered.
RegistryCell g_firstCell = {nullptr, nullptr};
RegistryCell *g_lastCell = &g_firstCell;

/* ---- Notification callbacks ---- */

std::mutex g_notifyLock;
// Slots below g_customMsgNum are filled once and not changed afterwards, which is what lets
// NotifyAll read them without g_notifyLock.
InspectNotifyFunc g_customMsgDeal[INSPECT_NOTIFY_MAX];
std::atomic<uint32_t> g_customMsgNum{0};

// A name of 31 characters fits, since its NUL is the 32nd byte; 32 characters without a NUL do
// not. At most INSPECT_NAME_LEN bytes are read.
bool NameFits(const char *name)
{
    return strnlen(name, INSPECT_NAME_LEN) < INSPECT_NAME_LEN;
}

/* The first entry of that name (exact, case-sensitive), under the registry lock. */
RegistryCell *FindCell(const char *name)
{
    for (RegistryCell *cell = &g_firstCell; cell != nullptr; cell = cell->next) {
        // Chain order is registration order, so of two entries with one name the older answers.
        // Unregistering that name once removes the older and brings the newer into use.
        if (cell->entry != nullptr && strncmp(cell->entry->itemName, name, INSPECT_NAME_LEN) == 0) {
            return cell;
        }
    }
    return nullptr;
}

/* A header for the service carrying the item name (with its NUL) as data. */
TagMsgBlock NameMessage(uint32_t msgId, const char *name)
{
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgId = msgId;
    // The message borrows the name, so the caller's buffer must stay valid until the send call has
    // returned.
    msg.data = const_cast<char *>(name);
    // Capping the scan at 31 keeps the length within the 32-byte field: "abc" gives 4, and a
    // 31-character name gives 32.
    msg.dataLen = static_cast<uint32_t>(strnlen(name, INSPECT_NAME_LEN - 1u)) + 1u;
    return msg;
}

/* Names the client task in words 12..15 and addresses the service; 14 when the receiver
 * cannot be written. */
int PrepareHeader(TagMsgBlock *msg)
{
    char task[INSPECT_PARAM_TASK_WORDS * sizeof(uint32_t)] = {0};
    // strcpy_s refuses an over-long name instead of cutting it. That failure is only logged and
    // leaves the words as the caller had them; only a failed receiver copy stops the send.
    int r = strcpy_s(task, sizeof(task), g_inspectClientMsgName);
    if (r != 0) {
        ENGINE_LOG(kLogError, "SetTaskName fail, ret = %d ", r);
    } else {
        std::memcpy(&msg->params[INSPECT_PARAM_TASK_WORD], task, sizeof(task));
    }
    r = strcpy_s(msg->recvProcName, sizeof(msg->recvProcName), INSPECT_SERVER_PROC_NAME);
    if (r == 0) {
        r = strcpy_s(msg->recvTaskName, sizeof(msg->recvTaskName), INSPECT_SERVER_TASK_NAME);
    }
    return r == 0 ? INSPECT_OK : INSPECT_ERR_COPY;
}

// A failed release is logged and goes no further, so the caller's own result still describes the
// exchange.
void FreeResponse(TagMsgBlock *resp)
{
    uint32_t ret = OsMsgSynRespFree(resp);
    if (ret != 0u) {
        ENGINE_LOG(kLogError, "OsMsgSynRespFree fail, ret = %u ", ret);
    }
}

void NotifyAll(const TagMsgBlock *msg)
{
    // The count is read again after each call, so a callback added during a delivery is
    // called in that same delivery.
    for (uint32_t i = 0; i < g_customMsgNum.load(std::memory_order_acquire); ++i) {
        InspectNotifyFunc fn = g_customMsgDeal[i];
        // A null callback can be registered and takes up a slot; it is passed over here.
        if (fn != nullptr) {
            fn(msg->msgId, 0u, 0u, msg->data);
        }
    }
}

}  // namespace

/* ---- Log and test seams ---------------------------------------------------------------------- */

extern "C" void InspectSeamSetLogTap(InspectLogTap tap)
{
    g_logTap.store(tap);
}

extern "C" void InspectSeamSetSyncTimeout(uint32_t ms)
{
    // Zero selects the default, so a stored time-out of 0 cannot come about through this call.
    g_syncTimeoutMs.store(ms != 0u ? ms : INSPECT_SYNC_TIMEOUT_MS);
}

extern "C" InspectLogTap InspectCurrentLogTap(void)
{
    return g_logTap.load();
}

/* ---- Client task ------------------------------------------------------------------------------- */

extern "C" void *InspectRoutineThread(void *taskName)
{
    (void)OsPthreadDetach(OsPthreadSelf());
    // The name is used by pointer for as long as the routine runs, so it must outlive the thread;
    // InspectClientInit passes the static task name.
    const char *name = taskName != nullptr ? static_cast<const char *>(taskName) : g_inspectClientMsgName;
    OsMsgSubscribeInfo entries[2];
    const uint32_t events[2] = {INSPECT_EVENT_ITEM_RESULT, INSPECT_EVENT_RUN_FINISHED};
    for (uint32_t i = 0; i < 2u; ++i) {
        std::memset(&entries[i], 0, sizeof(entries[i]));
        entries[i].eventId = events[i];
        entries[i].pubCpuId = 0u;
        int r = strcpy_s(entries[i].pubProcName, sizeof(entries[i].pubProcName), INSPECT_SERVER_PROC_NAME);
        // The three results are OR-ed, so r only tells whether some copy failed, not which one or
        // with what code.
        r |= strcpy_s(entries[i].pubTaskName, sizeof(entries[i].pubTaskName), INSPECT_SERVER_TASK_NAME);
        r |= strcpy_s(entries[i].subTaskName, sizeof(entries[i].subTaskName), name);
        if (r != 0) {
            ENGINE_LOG(kLogError, "MsgSubscribe cpy Err");
        }
    }
    // Subscribing comes before the routine call, which this thread does not leave while the
    // routine runs. A failed subscription is only logged, and the routine is entered all the same.
    uint32_t ret = OsMsgSubscribeEvent(entries, 2u);
    if (ret != 0u) {
        ENGINE_LOG(kLogError, "OsMsgSubscribeEvent fail, ret = %u ", ret);
    }
    (void)OsMsgTaskRoutineByName(name);
    return nullptr;
}

// Starts the process's client task once, however many libraries ask. The name is only checked for
// null; the task is registered under g_inspectClientMsgName whatever the caller passes.
extern "C" int InspectClientInit(const char *name)
{
    if (name == nullptr) {
        return INSPECT_ERR_PARAM;
    }
    std::lock_guard<std::mutex> lock(g_initLock);
    if (g_inited) {
        ENGINE_LOG(kLogInfo, "already init return");
        return INSPECT_OK;
    }
    // The task is registered before its thread exists, because the thread looks it up by name to
    // run it.
    uint32_t ret = OsMsgRegTask(g_inspectClientMsgName, INSPECT_CLIENT_TASK_DEPTH, InspectClientMsgHandler);
    if (ret != 0u) {
        ENGINE_LOG(kLogError, "[ Inspect Log ] OsMsgRegTask Err, ret = %u ", ret);
        return INSPECT_ERR_BUS;
    }
    int r = OsPthreadCreate(&g_routineThread, nullptr, InspectRoutineThread, g_inspectClientMsgName);
    if (r != 0) {
        ENGINE_LOG(kLogError, "[ Inspect Log ] OsPthreadCreate failed: %u\n", static_cast<uint32_t>(r));
        // A task without a loop would swallow run requests; take it away so a later start
        // begins cleanly.
        (void)OsMsgUnregTask(nullptr, 0u, g_inspectClientMsgName);
        return INSPECT_ERR_BUS;
    }
    // Set only after both steps have worked, so a failed start leaves it false and the next call
    // tries again in full.
    g_inited = true;
    return INSPECT_OK;
}

// Stops the client task but leaves the registered handlers and notification callbacks in place, so
// they serve again after the next InspectClientInit.
extern "C" int InspectClientUnInit(void)
{
    std::lock_guard<std::mutex> lock(g_initLock);
    uint32_t ret = OsMsgUnregTask(nullptr, 0u, g_inspectClientMsgName);
    // Cleared whatever the bus returned, so the next start registers the task again instead of
    // reporting that it is already running.
    g_inited = false;
    if (ret != 0u) {
        ENGINE_LOG(kLogError, "OsMsgUnregTask fail, ret = %u ", ret);
        return INSPECT_ERR_BUS;
    }
    return INSPECT_OK;
}

extern "C" int InspectClientMsgHandler(TagMsgBlock *msg)
{
    if (msg == nullptr) {
        ENGINE_LOG(kLogError, "the parameter is null");
        return INSPECT_ERR_MSG_NULL;
    }
    // This check comes before NotifyAll, so a message from any uid other than 0 or 1000 reaches
    // neither a callback nor an item handler.
    if (msg->uid != kUidRoot && msg->uid != kUidSystem) {
        ENGINE_LOG(kLogError, "Recv uid is invalid, uid: %u.", msg->uid);
        return INSPECT_ERR_MSG_NULL;
    }
    // Callbacks see each accepted message, run requests included, before the item handler runs.
    NotifyAll(msg);
    if (msg->msgId == INSPECT_MSG_RUN_ITEM) {
        RunInspectHandler(msg);
        return INSPECT_OK;
    }
    // Reached by events and other messages that only the callbacks deal with.
    return 1;
}

// Adds a callback and returns the new count: 1 for the first, 64 for the one that fills the table.
// A call on a full table stores nothing and returns 64 as well.
extern "C" uint32_t InspectNotifyCallback(InspectNotifyFunc callback)
{
    std::lock_guard<std::mutex> lock(g_notifyLock);
    uint32_t n = g_customMsgNum.load(std::memory_order_relaxed);
    if (n >= INSPECT_NOTIFY_MAX) {
        return INSPECT_NOTIFY_MAX;
    }
    g_customMsgDeal[n] = callback;
    // The slot is written first and the count published after it; in the other order a delivery
    // could read a slot that is not yet filled.
    g_customMsgNum.store(n + 1u, std::memory_order_release);
    return n + 1u;
}

/* ---- Handler registry ---------------------------------------------------------------------------- */

extern "C" int InspectRegHandler(const InspectItemInfo *items, uint32_t count)
{
    if (items == nullptr || count == 0u) {
        return INSPECT_ERR_PARAM;
    }
    // Held for the whole batch, sends included, so a run request that arrives meanwhile waits in
    // RunInspectHandler until the batch ends.
    std::lock_guard<std::mutex> lock(g_registryLock);
    for (uint32_t i = 0; i < count; ++i) {
        const InspectItemInfo &item = items[i];
        // A new cell is needed only when the last one is in use. A cell left empty by an
        // unregistration or by a failed attempt is taken first.
        if (g_lastCell->entry != nullptr) {
            auto *cell = new (std::nothrow) RegistryCell{nullptr, nullptr};
            if (cell == nullptr) {
                return INSPECT_ERR_NOMEM;
            }
            g_lastCell->next = cell;
            g_lastCell = cell;  // empty until an entry is put into it
        }
        auto *entry = new (std::nothrow) HandlerEntry{};
        if (entry == nullptr) {
            return INSPECT_ERR_NOMEM;
        }
        entry->handler = item.handler;
        entry->timeout = item.timeout;
        // The name must end inside its 32 bytes; the copy never reads past the record.
        int r = NameFits(item.itemName) ? strcpy_s(entry->itemName, sizeof(entry->itemName), item.itemName)
                                        : ERANGE;
        // The first failure ends the batch, and items handled before it stay registered. The new
        // entry is not yet in a cell, so it is deleted here.
        if (r != 0) {
            ENGINE_LOG(kLogError, "strcpy_s fail, ret = %d ", r);
            delete entry;
            return INSPECT_ERR_COPY;
        }
        // From here the cell owns the entry. It stays there even if the send below fails.
        g_lastCell->entry = entry;
        // The message points into the entry itself; the registry lock keeps InspectUnRegHandler
        // from freeing it during the send.
        TagMsgBlock msg = NameMessage(INSPECT_MSG_REG_ITEM, entry->itemName);
        msg.params[INSPECT_PARAM_VALUE_WORD] = entry->timeout;
        int sent = SendASyncMsgToInspectServer(&msg);
        if (sent != INSPECT_OK) {
            return INSPECT_ERR_BUS;
        }
    }
    return INSPECT_OK;
}

// Removes each named item and tells the service. Null and unknown names are skipped without a
// message, and a count of 0 succeeds.
extern "C" int InspectUnRegHandler(const char *const *names, uint32_t count)
{
    if (names == nullptr) {
        return INSPECT_ERR_PARAM;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const char *name = names[i];
        if (name == nullptr) {
            continue;
        }
        char copy[INSPECT_NAME_LEN] = {0};
        {
            std::lock_guard<std::mutex> lock(g_registryLock);
            RegistryCell *cell = FindCell(name);
            if (cell == nullptr) {
                continue;
            }
            // The name is copied out because the entry is freed before the log line and the
            // message need it.
            std::memcpy(copy, cell->entry->itemName, sizeof(copy));
            delete cell->entry;
            cell->entry = nullptr;
        }
        ENGINE_LOG(kLogInfo, "unreg inspection [%s] ", copy);
        TagMsgBlock msg = NameMessage(INSPECT_MSG_UNREG_ITEM, copy);
        (void)SendASyncMsgToInspectServer(&msg);
    }
    return INSPECT_OK;
}

// Answers one run request: takes the name and text out of the raw data, finds the handler, lets it
// fill a zeroed result and sends that back as the response.
extern "C" void RunInspectHandler(TagMsgBlock *msg)
{
    if (msg == nullptr) {
        ENGINE_LOG(kLogError, "%s null msg here ", "RunInspectHandler");
        return;
    }
    if (msg->data == nullptr || msg->dataLen == 0u) {
        ENGINE_LOG(kLogError, "%s null msg data here ", "RunInspectHandler");
        return;
    }
    InspectItemResult result;
    std::memset(&result, 0, sizeof(result));

    // The request comes from another task: read only what its length covers.
    const auto *data = static_cast<const char *>(msg->data);
    char name[INSPECT_NAME_LEN] = {0};
    // A request shorter than the name field leaves the rest of name zero; one without a NUL in the
    // field is cut to 31 characters by the next line.
    std::memcpy(name, data, msg->dataLen < INSPECT_NAME_LEN ? msg->dataLen : INSPECT_NAME_LEN);
    name[INSPECT_NAME_LEN - 1u] = '\0';
    uint32_t paramLen = 0;
    if (msg->dataLen >= INSPECT_RUN_REQUEST_HEAD_LEN) {
        std::memcpy(&paramLen, data + offsetof(InspectRunRequest, paramLen), sizeof(paramLen));
        // Cannot wrap, as the branch requires at least the head length. With 5 bytes after the
        // head and a stated length of 100, room is 5 and paramLen becomes 5.
        uint32_t room = msg->dataLen - INSPECT_RUN_REQUEST_HEAD_LEN;
        if (paramLen > room) {
            ENGINE_LOG(kLogError, "run request [%s] text length %u beyond its data, cut to %u", name, paramLen, room);
            paramLen = room;
        }
    } else {
        ENGINE_LOG(kLogError, "run request of %u bytes has no parameter length", msg->dataLen);
    }

    // The pointer is copied under the lock and called after its release. The mutex is not
    // recursive, so a handler that registers or unregisters items would otherwise block on itself.
    InspectItemHandler handler = nullptr;
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(g_registryLock);
        RegistryCell *cell = FindCell(name);
        if (cell != nullptr) {
            found = true;
            handler = cell->entry->handler;
        }
    }
    int r = strcpy_s(result.itemName, sizeof(result.itemName), name);
    if (!found) {
        // An unanswered item would be neither passed nor failed at the service.
        ENGINE_LOG(kLogError, "inspection item [%s] is not registered", name);
        (void)strcpy_s(result.result, sizeof(result.result), INSPECT_RESULT_FAIL);
        (void)strcpy_s(result.detail, sizeof(result.detail), kUnknownItemDetail);
    } else if (r != 0) {
        ENGINE_LOG(kLogError, "[ Insepct Client OsMsgSynSendResp ] strcpy_s err, ret = %d ", r);
    } else if (handler != nullptr) {
        // The handler gets its text NUL-terminated even when the sender did not end it.
        char *text = new (std::nothrow) char[paramLen + 1u];
        if (text == nullptr) {
            ENGINE_LOG(kLogError, "run request [%s]: no memory for its text", name);
            (void)strcpy_s(result.result, sizeof(result.result), INSPECT_RESULT_FAIL);
        } else {
            if (paramLen != 0u) {
                std::memcpy(text, data + INSPECT_RUN_REQUEST_HEAD_LEN, paramLen);
            }
            text[paramLen] = '\0';
            // The length passed excludes the added NUL: 5 bytes of text mean a 6-byte buffer,
            // text[5] zero and a length of 5. The text is freed on return, so a handler must copy
            // what it wants to keep.
            handler(text, paramLen, &result);
            delete[] text;
        }
    }
    // Unknown item, failed allocation and null handler all end here too, so the sender gets a
    // full-size result in each case. For a null handler only the name is filled in.
    uint32_t ret = OsMsgSynSendResp(msg, &result, sizeof(result));
    if (ret != 0u) {
        ENGINE_LOG(kLogError, "[ Insepct Client OsMsgSynSendResp ] OsMsgSynSendResp err, ret = %d ",
                   static_cast<int>(ret));
    }
}

/* ---- Transport ----------------------------------------------------------------------------------- */

extern "C" int SendSyncMsgToInspectServer(TagMsgBlock *msg, InspectRespBuffer *reply)
{
    if (msg == nullptr) {
        return INSPECT_ERR_PARAM;
    }
    int r = PrepareHeader(msg);
    if (r != INSPECT_OK) {
        return r;
    }
    TagMsgBlock *resp = nullptr;
    uint32_t ret = OsMsgSynSend(msg, &resp, g_syncTimeoutMs.load());
    // Success without a response block also counts as a bus error, since the code below reads
    // resp.
    if (ret != 0u || resp == nullptr) {
        ENGINE_LOG(kLogError, "OsMsgSynSend fail, ret = %d ", static_cast<int>(ret));
        return INSPECT_ERR_BUS;
    }
    if (resp->data != nullptr && resp->dataLen != 0u && reply != nullptr) {
        // A reply larger than the buffer is refused whole, not truncated, and reply->len is left
        // as it was.
        if (reply->buf == nullptr || resp->dataLen > reply->capacity) {
            ENGINE_LOG(kLogError, "reply of %u bytes does not fit %u", resp->dataLen, reply->capacity);
            FreeResponse(resp);
            return INSPECT_ERR_COPY;
        }
        // The data belongs to the response block, so it has to be copied before FreeResponse.
        std::memcpy(reply->buf, resp->data, resp->dataLen);
        reply->len = resp->dataLen;
        FreeResponse(resp);
        return INSPECT_OK;
    }
    if (resp->data == nullptr || resp->dataLen == 0u) {
        ENGINE_LOG(kLogError, "[%s]: resp data is null", "SendSyncMsgToInspectServer");
    }
    FreeResponse(resp);
    // An empty response is an error only for a caller that asked for data; with a null reply the
    // completed exchange is enough.
    return reply != nullptr ? INSPECT_ERR_NO_DATA : INSPECT_OK;
}

// Fills in the header and hands the message to the bus. INSPECT_OK means the bus took it, not that
// the service has acted on it.
extern "C" int SendASyncMsgToInspectServer(TagMsgBlock *msg)
{
    if (msg == nullptr) {
        return INSPECT_ERR_PARAM;
    }
    int r = PrepareHeader(msg);
    if (r != INSPECT_OK) {
        return r;
    }
    uint32_t ret = OsMsgAsynSend(msg);
    if (ret != 0u) {
        ENGINE_LOG(kLogError, "OsMsgAsynSend fail, ret = %d ", static_cast<int>(ret));
        return INSPECT_ERR_BUS;
    }
    return INSPECT_OK;
}

extern "C" int InspectSyncRequest(const InspectItemInfo *item, InspectItemResult *result)
{
    if (item == nullptr || result == nullptr) {
        return INSPECT_ERR_PARAM;
    }
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgId = INSPECT_MSG_SYNC_REQUEST;
    msg.data = const_cast<char *>(item->param);
    // A null param is sent with length 0, whatever paramLen says.
    msg.dataLen = item->param != nullptr ? item->paramLen : 0u;
    // The response is copied straight into *result, with the struct's size as the limit; a longer
    // one fails with INSPECT_ERR_COPY.
    InspectRespBuffer reply = {result, 0u, static_cast<uint32_t>(sizeof(*result))};
    int r = SendSyncMsgToInspectServer(&msg, &reply);
    if (r != INSPECT_OK) {
        ENGINE_LOG(kLogError, "SyncRequest err, ret = %u ", static_cast<uint32_t>(r));
    }
    return r;
}

extern "C" int InspectClientTaskMain(void)
{
    return OsMsgTaskRoutineByName(INSPECT_CLIENT_MAIN_TASK_NAME) != 0u ? INSPECT_ERR_BUS : INSPECT_OK;
}

extern "C" int InspectBinderThread(void)
{
    return OsMsgMain() != 0u ? INSPECT_ERR_BUS : INSPECT_OK;
}

extern "C" int InspectGetGroupItemNum(void) { return INSPECT_OK; }
extern "C" int InspectGetGroupList(void) { return INSPECT_OK; }
extern "C" int InspectFreeGroupList(void) { return INSPECT_OK; }
