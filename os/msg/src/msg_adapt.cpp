/*
 * Transport adapter, loop-back transport, processor map and local service table.
 *
 * Everything that leaves its sender's process name is carried through the adapter table.
 * This platform has no transport between processes or processors: the live operations
 * loop the header back into the bus's own task table, the others return fixed results.
 */
#include <cstdio>
#include <new>
#include <unistd.h>

#include "msg_internal.h"

namespace {

/* Written while the bus starts, read by every send without a lock. */
std::atomic<MsgAdpFunc> g_adpTable[MSG_ADP_FUNC_NUM];

/* Transport server state: made on the first server start, kept for the process. */
struct ServerState {
    int32_t first;
    char procName[OS_MSG_NAME_LEN];
    std::atomic<bool> running;
};
// Stays null until IPCMsgStartServer has a fully filled state, so a failed first start publishes
// nothing and IPCMsgJoinServer returns at once.
ServerState *g_serverState = nullptr;

/* What the last receive step on this thread did with a looped-back header. The loop-back
 * send reports success to its caller whatever happened; a synchronous request reads this
 * to fail at once instead of waiting for an answer that cannot come. */
constexpr uint32_t kDeliveryUnknown = 0xFFFFFFFFu;
// Thread-local because the loop-back runs on the sender's own thread: IPCMsgSendData writes it and
// MsgAdpSynSend reads it back on that thread, so concurrent senders do not see each other's
// results.
thread_local uint32_t t_lastDelivery = kDeliveryUnknown;

// One slot of the local service table. A slot is free while its name is empty and its handle is 0;
// uid and pid stay 0 until MsgUpdateUidPidForLocalService fills them.
struct LocalService {
    char name[OS_MSG_NAME_LEN];
    uint32_t handle;
    uint32_t uid;
    uint32_t pid;
};
// Array of MSG_LOCAL_SERVICE_NUM slots, null before MsgLocalServiceInit and again after
// MsgLocalServiceDestroy. It is read and changed only under g_localLock.
LocalService *g_localServices = nullptr;
OsMutex g_localLock;
// Set once and not cleared when the table is destroyed: the lock outlives the table, so a late
// caller can still take it and then find the table pointer null.
bool g_localLockMade = false;
MsgPackagePermissionFunc g_packageChecker = nullptr;

// Runs an operation that takes no arguments. An empty slot counts as success, which is why the
// client operations that PMsgRegAdpFunc does not register still return OS_MSG_OK. The id indexes
// the table unchecked and must be below MSG_ADP_FUNC_NUM.
uint32_t CallSlot(uint32_t id)
{
    MsgAdpFunc fn = g_adpTable[id].load();
    return fn != nullptr ? reinterpret_cast<MsgAdpPlainFunc>(fn)() : OS_MSG_OK;
}

uint32_t IPCMsgStopServer() { return OS_MSG_OK; }

/* Blocks its caller while the server runs; nothing on this platform stops it. */
uint32_t IPCMsgJoinServer()
{
    // Polls the flag once a second, so a cleared flag would be noticed up to about a second late.
    while (g_serverState != nullptr && g_serverState->running) {
        OsSleepMs(1000u);
    }
    return OS_MSG_OK;
}

void WriteText(int fd, const char *text)
{
    size_t len = std::strlen(text);
    // A short write counts as an error too: it is logged and the rest of the text is not retried.
    if (write(fd, text, len) != static_cast<ssize_t>(len)) {
        MSG_LOG(MSG_LOG_ERROR, "wtite file error.");
    }
}

}  // namespace

/* ---- Adapter table ---------------------------------------------------------------------------- */

extern "C" void MsgAdpPrepareTrans(void)
{
    MSG_LOG(MSG_LOG_DEBUG, "prepare adapt func.");
    // Empties each slot, so registrations made earlier through MsgAdpRegFunc are lost. Until a
    // send slot is filled again, PMsgAsynSend answers OS_MSG_ERR_NOT_INIT.
    for (auto &slot : g_adpTable) {
        slot.store(nullptr);
    }
    MsgAdpInstallDeliver(MsgEventDeliver);
}

extern "C" uint32_t MsgAdpRegFunc(const MsgAdpFuncEntry *entry)
{
    if (entry == nullptr) {
        MSG_LOG(MSG_LOG_ERROR, "regFun is nullptr.");
        return OS_MSG_ERR_PARAM;
    }
    // The id becomes an array index below, so the highest accepted value is MSG_ADP_FUNC_NUM - 1.
    if (entry->funId >= MSG_ADP_FUNC_NUM) {
        MSG_LOG(MSG_LOG_ERROR, "funId invalid:%d ", (int)entry->funId);
        return OS_MSG_ERR_PARAM;
    }
    MSG_LOG(MSG_LOG_DEBUG, "reg func [%u].", entry->funId);
    // A later registration for the same id replaces the earlier one, and a null function empties
    // the slot.
    g_adpTable[entry->funId].store(entry->func);
    return OS_MSG_OK;
}

extern "C" uint32_t PMsgRegAdpFunc(void)
{
    // Must come before the registrations, because it clears the whole table.
    MsgAdpPrepareTrans();
    // Both send slots get the same function, so here a cross-processor send takes the same
    // loop-back path as an ordinary one. Each function is stored under the common pointer type and
    // must be cast back to its real signature before it is called.
    const MsgAdpFuncEntry entries[] = {
        {MSG_ADP_START_SERVER, reinterpret_cast<MsgAdpFunc>(IPCMsgStartServer)},
        {MSG_ADP_STOP_SERVER, reinterpret_cast<MsgAdpFunc>(IPCMsgStopServer)},
        {MSG_ADP_JOIN_SERVER, reinterpret_cast<MsgAdpFunc>(IPCMsgJoinServer)},
        {MSG_ADP_SEND, reinterpret_cast<MsgAdpFunc>(IPCMsgSendData)},
        {MSG_ADP_SEND_CPU, reinterpret_cast<MsgAdpFunc>(IPCMsgSendData)},
    };
    for (const auto &e : entries) {
        (void)MsgAdpRegFunc(&e);
    }
    return OS_MSG_OK;
}

extern "C" uint32_t PMsgStartServer(const char *procName)
{
    MsgAdpFunc fn = g_adpTable[MSG_ADP_START_SERVER].load();
    return fn != nullptr ? reinterpret_cast<MsgAdpStartFunc>(fn)(procName) : OS_MSG_OK;
}
extern "C" uint32_t PMsgStopServer(void) { return CallSlot(MSG_ADP_STOP_SERVER); }
extern "C" uint32_t PMsgJoinServer(void) { return CallSlot(MSG_ADP_JOIN_SERVER); }
extern "C" uint32_t PMsgInitClient(void) { return CallSlot(MSG_ADP_INIT_CLIENT); }
extern "C" uint32_t PMsgUninitClient(void) { return CallSlot(MSG_ADP_UNINIT_CLIENT); }
extern "C" uint32_t PMsgSetClientHandle(void) { return CallSlot(MSG_ADP_SET_CLIENT_HANDLE); }
extern "C" uint32_t PMsgGetServerHandle(void) { return CallSlot(MSG_ADP_GET_SERVER_HANDLE); }
extern "C" uint32_t PMsgGetRemoteServerHandle(void) { return CallSlot(MSG_ADP_GET_REMOTE_SERVER_HANDLE); }

// Common exit for asynchronous and synchronous sends: kind goes through unchanged to the
// transport, and crossProcessor only chooses the slot. Unlike CallSlot, an empty slot is an error
// here, since the message would otherwise vanish while its sender saw success.
extern "C" uint32_t PMsgAsynSend(TagMsgBlock *msg, uint32_t kind, uint32_t crossProcessor)
{
    MsgAdpFunc fn = g_adpTable[crossProcessor != 0u ? MSG_ADP_SEND_CPU : MSG_ADP_SEND].load();
    if (fn == nullptr) {
        MSG_LOG(MSG_LOG_ERROR, "client not init.");
        return OS_MSG_ERR_NOT_INIT;
    }
    return reinterpret_cast<MsgAdpSendFunc>(fn)(0u, kind, msg);
}

extern "C" uint32_t PMsgSynSend(TagMsgBlock *msg, uint32_t crossProcessor)
{
    return PMsgAsynSend(msg, MSG_SEND_KIND_SYN, crossProcessor);
}

// Sends a synchronous request and also reports whether the receive step took it. The two results
// are separate: if the transport fails before any receive step, for example with
// OS_MSG_ERR_NOT_INIT, the marker stays unknown and *delivered is true, so the caller has to test
// the return value as well.
uint32_t MsgAdpSynSend(TagMsgBlock *msg, uint32_t crossProcessor, bool *delivered)
{
    // Reset first, or the result of an earlier send on this thread could be taken for this one's.
    t_lastDelivery = kDeliveryUnknown;
    uint32_t ret = PMsgSynSend(msg, crossProcessor);
    *delivered = (t_lastDelivery == kDeliveryUnknown || t_lastDelivery == OS_MSG_OK);
    return ret;
}

// Sends an answer using the request's header as the template. The header is copied, so the
// caller's request keeps its own type, data pointer and length.
extern "C" uint32_t PMsgSendResp(const TagMsgBlock *request, const void *data, uint32_t len)
{
    if (request == nullptr) {
        return OS_MSG_ERR_PARAM;
    }
    TagMsgBlock copy;
    std::memcpy(&copy, request, sizeof(copy));
    copy.dataLen = len;
    // The cast only fits the field's type; IPCMsgSendData copies the payload from this pointer and
    // does not write through it.
    copy.data = const_cast<void *>(data);
    // Differing processor ids mark a request that crossed processors. Requests that came in
    // through MsgAdpProc had both ids set to the same value, so their answers take the ordinary
    // slot.
    uint32_t cross = copy.sendCpuId != copy.recvCpuId ? 1u : 0u;
    if (cross != 0u) {
        copy.msgType = OS_MSG_TYPE_RESP;
    }
    MsgAdpFunc fn = g_adpTable[cross != 0u ? MSG_ADP_SEND_CPU : MSG_ADP_SEND].load();
    // The ordinary send slot must be filled even when the answer goes through the cross-processor
    // slot; either one being empty refuses the answer.
    if (g_adpTable[MSG_ADP_SEND].load() == nullptr || fn == nullptr) {
        MSG_LOG(MSG_LOG_ERROR, "client not init.");
        return OS_MSG_ERR_NOT_INIT;
    }
    return reinterpret_cast<MsgAdpSendFunc>(fn)(0u, MSG_SEND_KIND_RESP, &copy);
}

// The name is only checked for being present and non-empty; it is not passed on to the slot.
extern "C" uint32_t MsgAdpSetClientHandle(const char *name)
{
    if (name == nullptr) {
        MSG_LOG(MSG_LOG_ERROR, "input name null.");
        return OS_MSG_ERR_PARAM;
    }
    if (name[0] == '\0') {
        MSG_LOG(MSG_LOG_ERROR, "input name empty.");
        return OS_MSG_ERR_PARAM;
    }
    if (!g_msgBus.inited) {
        MSG_LOG(MSG_LOG_ERROR, "msg not init");
        return OS_MSG_ERR_NOT_INIT;
    }
    return PMsgSetClientHandle();
}

extern "C" uint32_t MsgAdpGetServerHandle(void)
{
    // Returns 0 as the handle, not an error code, because the result is read as a handle.
    if (!g_msgBus.inited) {
        MSG_LOG(MSG_LOG_ERROR, "msg not init");
        return 0;
    }
    return PMsgGetServerHandle();
}

extern "C" uint32_t MsgAdpGetRemoteServerHandle(void)
{
    if (!g_msgBus.inited) {
        MSG_LOG(MSG_LOG_ERROR, "msg not init");
        return 0;
    }
    return PMsgGetRemoteServerHandle();
}

/* ---- Loop-back transport ----------------------------------------------------------------------- */

extern "C" uint32_t IPCMsgStartServer(const char *procName)
{
    // Only the first start allocates. Later starts reuse the state, so procName keeps the name
    // given the first time even if the bus is started again under another one.
    if (g_serverState == nullptr) {
        void *mem = OSMemTypeMallocMon(sizeof(ServerState), OS_MEM_TYPE_DYN, 0u, __LINE__, "ipcmsg_adapt");
        if (mem == nullptr) {
            return OS_MSG_ERR_NOMEM;
        }
        std::memset(mem, 0, sizeof(ServerState));
        auto *state = new (mem) ServerState();
        // A null name is stored as an empty one. If the copy fails, the object built by placement
        // new is destroyed before its raw memory is freed, and g_serverState remains null so that
        // the next start tries again.
        if (strcpy_s(state->procName, sizeof(state->procName), procName != nullptr ? procName : "") != EOK) {
            state->~ServerState();
            (void)OSMemTypeFreeMon(mem, OS_MEM_TYPE_DYN, 0u, __LINE__, "ipcmsg_adapt");
            return OS_MSG_ERR_PERM;
        }
        state->first = -1;
        g_serverState = state;
    }
    // Set on each start, before the broadcast thread is asked for.
    g_serverState->running = true;
    std::printf("create pmsgBro\n");
    std::fflush(stdout);
    MsgBroStartThread();
    return OS_MSG_OK;
}

// Loop-back send: copies the payload into a pool buffer and hands header and buffer straight to
// the receive step on the calling thread. It returns OS_MSG_OK even when that step refuses the
// message; only a failed allocation is reported directly. The msg pointer must not be null.
extern "C" uint32_t IPCMsgSendData(uint32_t target, uint32_t kind, TagMsgBlock *msg)
{
    (void)target;
    // Writes into the caller's own header, before the copy is taken, so both name this process as
    // the receiver.
    std::memset(msg->recvProcName, 0, OS_MSG_NAME_LEN);
    std::memcpy(msg->recvProcName, g_msgBus.procName, OS_MSG_NAME_LEN);
    TagMsgBlock copy;
    std::memcpy(&copy, msg, sizeof(copy));
    void *buffer = nullptr;
    uint32_t len = 0;
    // Without both a length and a pointer the message travels with no payload: buffer stays null
    // and len 0, whatever dataLen says in the header.
    if (msg->dataLen != 0u && msg->data != nullptr) {
        buffer = SimpleMsgAllocBuffer(msg->dataLen);
        if (buffer == nullptr) {
            MSG_LOG_REFUSAL(MSG_LOG_ERROR, "alloc failed.");
            // Leaves before t_lastDelivery is written, so for a synchronous send this failure
            // shows only in the return value.
            return OS_MSG_ERR_NOMEM;
        }
        std::memcpy(buffer, msg->data, msg->dataLen);
        len = msg->dataLen;
    }
    uint32_t ret = MsgAdpTransact(kind, &copy, OS_MSG_HEAD_LEN, buffer, len, MsgOwnPid(), 0u);
    // Keeps the real outcome, which the return value below hides.
    t_lastDelivery = ret;
    // The buffer changes hands only on success, when the receive side has it. After a refusal it
    // still belongs to this function and must go back with the same length it was allocated with.
    if (ret != OS_MSG_OK && buffer != nullptr) {
        SimpleMsgReleaseBuffer(buffer, len);
    }
    return OS_MSG_OK;
}

extern "C" uint32_t IPCMsgRecvThread(void) { return OS_MSG_OK; }

// Receive step: checks the header size, takes a private copy, stamps the sender's identity on it
// and passes it to MsgAdpProc. It does not free data on failure; the caller keeps the buffer
// whenever the result is not OS_MSG_OK.
extern "C" uint32_t MsgAdpTransact(uint32_t kind, const TagMsgBlock *header, uint32_t headLen, void *data,
                                   uint32_t len, uint32_t pid, uint32_t uid)
{
    // A longer header is accepted, but only its first OS_MSG_HEAD_LEN bytes are used.
    if (header == nullptr || headLen < OS_MSG_HEAD_LEN) {
        MSG_LOG(MSG_LOG_ERROR, "headLen[%u] error.", headLen);
        return OS_MSG_ERR_PARAM;
    }
    TagMsgBlock hdr;
    if (memcpy_s(&hdr, sizeof(hdr), header, OS_MSG_HEAD_LEN) != EOK) {
        MSG_LOG(MSG_LOG_ERROR, "memcpy error.");
        return OS_MSG_ERR_PERM;
    }
    // The pointer in the header belongs to the sender; the payload comes only through the data and
    // len arguments.
    hdr.data = nullptr;
    // 0xFFFFFFFF means the caller does not know the value, and the one in the header stays.
    // IPCMsgSendData passes its own pid and uid 0, so for looped-back messages both are
    // overwritten.
    if (pid != 0xFFFFFFFFu) {
        hdr.pid = pid;
    }
    if (uid != 0xFFFFFFFFu) {
        hdr.uid = uid;
    }
    {
        MsgNameText sp(hdr.sendProcName), st(hdr.sendTaskName), rp(hdr.recvProcName), rt(hdr.recvTaskName);
        MSG_LOG(MSG_LOG_DEBUG, "msg BinderAdpTransact[id:%u from pid:%d uid:%d] [%d][%s][%s]->[%d][%s][%s].",
                hdr.msgId, (int)hdr.pid, (int)hdr.uid, (int)hdr.sendCpuId, sp.text, st.text, (int)hdr.recvCpuId,
                rp.text, rt.text);
    }
    uint32_t ret = MsgAdpProc(kind, &hdr, data, len);
    if (ret != OS_MSG_OK) {
        MSG_LOG_REFUSAL(MSG_LOG_ERROR, "MsgAdpTransact transcat ret=0x%x", ret);
    }
    return ret;
}

// Routes a received header by send kind: requests and asynchronous messages to the receiver task's
// queue, answers to the waiting requester, broadcasts to the simple queue. It may change the
// header it is given.
extern "C" uint32_t MsgAdpProc(uint32_t kind, TagMsgBlock *header, void *data, uint32_t len)
{
    if (header == nullptr) {
        return OS_MSG_ERR_PARAM;
    }
    MsgNameText rt(header->recvTaskName);
    switch (kind) {
        case MSG_SEND_KIND_ASYN:
        case MSG_SEND_KIND_SYN: {
            // Preset so that a usable id remains even if the look-up leaves it alone.
            uint32_t virt = MSG_VIRTUAL_CPU;
            (void)MsgCpuGetVirtualCpuID(header->recvCpuId, &virt);
            // Both ids become the same virtual id, so the receiver sees a message from its own
            // processor, and an answer built from this header in PMsgSendResp is not treated as
            // crossing processors.
            header->sendCpuId = virt;
            header->recvCpuId = virt;
            /* A request looped back on its sender's thread keeps its generation. */
            uint32_t gen = kind == MSG_SEND_KIND_SYN ? MsgCarriedGen() : MSG_GEN_NONE;
            // A zero length drops the pointer too, so the queue is not given data without a size.
            return MsgPushBuffer(rt.text, header, len != 0u ? data : nullptr, len, gen);
        }
        case MSG_SEND_KIND_RESP:
            // Pointer and length are passed only as a pair: if either is missing, the answer is
            // delivered with neither.
            return MsgDeliverResp(header, (data != nullptr && len != 0u) ? data : nullptr,
                                  (data != nullptr && len != 0u) ? len : 0u, MsgCarriedGen());
        case MSG_SEND_KIND_BRO:
            return SimpleMsgPushBuffer(rt.text, header, len != 0u ? data : nullptr, len);
        default:
            MSG_LOG(MSG_LOG_ERROR, "MsgAdpProc unknow type:%d.", (int)kind);
            return OS_MSG_ERR_PARAM;
    }
}

extern "C" uint32_t MsgAdpCheckMscSend(const TagMsgBlock *msg)
{
    if (msg == nullptr) {
        return 0;
    }
    const char *bsp = MsgGetBspProcName();
    // The test for an empty name matters because two empty names compare equal, and procName is
    // empty while the bus is stopped.
    bool isBsp = bsp[0] != '\0' && MsgNameEq(g_msgBus.procName, bsp);
    return (msg->sendCpuId != msg->recvCpuId && !isBsp) ? 1u : 0u;
}

// Returns the first byte of a tail that must be exactly 24 bytes long. The byte is returned as it
// is, not reduced to 0 or 1, and a bad tail gives 0 just like a tail whose first byte is 0.
extern "C" uint32_t MsgAdpCheckIsSlice(const uint8_t *tail, uint32_t tailLen)
{
    if (tail == nullptr || tailLen != 24u) {
        MSG_LOG(MSG_LOG_ERROR, "tailLen[%u] error.", tailLen);
        return 0;
    }
    MSG_LOG(MSG_LOG_DEBUG, "isSplit = %u.", (unsigned)tail[0]);
    return tail[0];
}

extern "C" uint32_t MsgGetRebuildInfo(const MsgRebuildInfo *info, uint64_t *out64, uint32_t *out1, uint32_t *out2)
{
    // Checked together up front, so on failure none of the outputs has been written.
    if (info == nullptr || out64 == nullptr || out1 == nullptr || out2 == nullptr) {
        return OS_MSG_ERR_PARAM;
    }
    *out64 = info->msgKey;
    *out1 = info->sliceIndex;
    *out2 = info->sliceNum;
    return OS_MSG_OK;
}

/* ---- Processor map -------------------------------------------------------------------------------- */

extern "C" uint32_t MsgGetLocalCpuID(void) { return MSG_LOCAL_CPU; }
// The same answer for each id; a null out is allowed and still returns OS_MSG_OK.
extern "C" uint32_t MsgCpuGetRealCpuID(uint32_t id, uint32_t *out)
{
    (void)id;
    if (out != nullptr) {
        *out = MSG_LOCAL_CPU;
    }
    return OS_MSG_OK;
}
extern "C" uint32_t MsgCpuGetVirtualCpuID(uint32_t id, uint32_t *out)
{
    (void)id;
    if (out != nullptr) {
        *out = MSG_VIRTUAL_CPU;
    }
    return OS_MSG_OK;
}
extern "C" const char *MsgGetBspProcName(void) { return ""; }
extern "C" const char *MsgGetBspTaskName(void) { return ""; }
extern "C" uint32_t MsgMscGetDefaultChanType(void) { return 2u; }
extern "C" uint32_t MsgMscGetSyncStatus(void) { return 1u; }
extern "C" uint32_t MsgMscInit(void) { return OS_MSG_OK; }
extern "C" uint32_t MsgMscUninit(void) { return OS_MSG_OK; }
extern "C" uint32_t MsgMscInitHidl(void) { return OS_MSG_OK; }
extern "C" uint32_t MsgSetSendMscBlock(void) { return OS_MSG_OK; }
extern "C" uint32_t MsgSetRecvMscBlock(void) { return OS_MSG_OK; }
extern "C" uint32_t MsgMscSetSyncStatusCallBack(OsMscSyncStatusCallback callback)
{
    (void)callback;
    return OS_MSG_OK;
}
extern "C" uint32_t MsgCpuCfgInit(void) { return OS_MSG_OK; }

/* ---- Local service table ------------------------------------------------------------------------- */

uint32_t MsgLocalServiceInit(void)
{
    // This test is not itself protected by a lock. MsgInit calls here with its init lock held,
    // which keeps two threads from making the mutex at once.
    if (!g_localLockMade) {
        if (OsMutexInitRecursive(&g_localLock) != 0) {
            return OS_MSG_ERR_NOMEM;
        }
        g_localLockMade = true;
    }
    (void)OsMutexLock(&g_localLock);
    // A table that already exists is kept with its entries, so a repeated call does not lose
    // services.
    if (g_localServices == nullptr) {
        g_localServices = static_cast<LocalService *>(MSG_ALLOC(sizeof(LocalService) * MSG_LOCAL_SERVICE_NUM));
        if (g_localServices != nullptr) {
            // All-zero slots are what EntryFree recognises as free.
            std::memset(g_localServices, 0, sizeof(LocalService) * MSG_LOCAL_SERVICE_NUM);
        }
    }
    uint32_t ret = g_localServices != nullptr ? OS_MSG_OK : OS_MSG_ERR_NOMEM;
    (void)OsMutexUnLock(&g_localLock);
    return ret;
}

void MsgLocalServiceDestroy(void)
{
    if (!g_localLockMade) {
        return;
    }
    (void)OsMutexLock(&g_localLock);
    if (g_localServices != nullptr) {
        // Freed and nulled under the lock, so a caller in WithLocalTable sees either the whole
        // table or none.
        MSG_FREE(g_localServices);
        g_localServices = nullptr;
    }
    (void)OsMutexUnLock(&g_localLock);
}

namespace {
// Both fields must be clear: a named service with handle 0 still occupies its slot.
bool EntryFree(const LocalService &e) { return e.name[0] == '\0' && e.handle == 0u; }

/* Runs fn under the table lock; false when the table does not exist. */
template <typename Fn>
bool WithLocalTable(Fn fn)
{
    if (!g_localLockMade) {
        return false;
    }
    (void)OsMutexLock(&g_localLock);
    bool ok = g_localServices != nullptr;
    if (ok) {
        // fn works with the lock held. A return inside it ends only the callback, so the unlock
        // below still runs.
        fn(g_localServices);
    }
    (void)OsMutexUnLock(&g_localLock);
    return ok;
}
}  // namespace

// Adds a service under a name that must not be in the table yet. The result starts as
// OS_MSG_ERR_NOT_INIT and keeps that value when the table does not exist and the callback never
// runs.
extern "C" uint32_t MsgAddLocalService(const char *name, uint32_t handle)
{
    if (name == nullptr) {
        MSG_LOG(MSG_LOG_ERROR, "invalid param");
        return OS_MSG_ERR_PARAM;
    }
    uint32_t ret = OS_MSG_ERR_NOT_INIT;
    bool made = WithLocalTable([&](LocalService *t) {
        MSG_LOG(MSG_LOG_DEBUG, "MsgAddLocalService in. name=%s.", name);
        // The whole table is searched for the name before a slot is chosen, because deletions
        // leave holes. With slots "a", free, "b", adding "b" must find slot 2 rather than settle
        // in slot 1.
        for (uint32_t i = 0; i < MSG_LOCAL_SERVICE_NUM; ++i) {
            if (!EntryFree(t[i]) && std::strncmp(t[i].name, name, OS_MSG_NAME_LEN) == 0) {
                MSG_LOG(MSG_LOG_ERROR, "[%s] exist.", name);
                ret = OS_MSG_ERR_EXIST;
                return;
            }
        }
        for (uint32_t i = 0; i < MSG_LOCAL_SERVICE_NUM; ++i) {
            if (EntryFree(t[i])) {
                if (strcpy_s(t[i].name, sizeof(t[i].name), name) != EOK) {
                    MSG_LOG(MSG_LOG_ERROR, "[%s] strcpy_s error.", name);
                    ret = OS_MSG_ERR_PERM;
                    return;
                }
                // Written after the name is in place; if the copy fails, the handle of the slot is
                // still 0.
                t[i].handle = handle;
                MSG_LOG(MSG_LOG_DEBUG, "[%s] added.", name);
                ret = OS_MSG_OK;
                return;
            }
        }
        MSG_LOG(MSG_LOG_ERROR, "full! [%s] not added.", name);
        ret = OS_MSG_ERR_FULL;
    });
    if (!made) {
        MSG_LOG(MSG_LOG_ERROR, "g_msgManager not init.");
    }
    return ret;
}

// Removes at most one service, the first slot that matches by name or by handle. With slot 0 =
// "b"/7 and slot 1 = "a"/9, a call with "a" and 7 removes slot 0.
extern "C" void MsgDelLocalService(const char *name, uint32_t handle)
{
    MSG_LOG(MSG_LOG_DEBUG, "MsgDelLocalService in.");
    // An empty name or a zero handle means that key is not given; with neither there is nothing to
    // look for.
    bool byName = name != nullptr && name[0] != '\0';
    if (!byName && handle == 0u) {
        return;
    }
    (void)WithLocalTable([&](LocalService *t) {
        for (uint32_t i = 0; i < MSG_LOCAL_SERVICE_NUM; ++i) {
            if (EntryFree(t[i])) {
                continue;
            }
            if ((byName && std::strncmp(t[i].name, name, OS_MSG_NAME_LEN) == 0) ||
                (handle != 0u && t[i].handle == handle)) {
                // The name is saved for the log line before the slot is wiped.
                char old[OS_MSG_NAME_LEN];
                std::memcpy(old, t[i].name, sizeof(old));
                // Wiping the whole slot frees it and also clears uid and pid, so the next service
                // placed here does not inherit them.
                std::memset(&t[i], 0, sizeof(t[i]));
                MSG_LOG(MSG_LOG_DEBUG, "[%s] delete.", old);
                return;
            }
        }
    });
}

// Returns 0 for a null name, a missing table and an unknown service alike.
extern "C" uint32_t MsgGetLocalService(const char *name)
{
    uint32_t handle = 0;
    if (name == nullptr) {
        return 0;
    }
    (void)WithLocalTable([&](LocalService *t) {
        for (uint32_t i = 0; i < MSG_LOCAL_SERVICE_NUM; ++i) {
            if (!EntryFree(t[i]) && std::strncmp(t[i].name, name, OS_MSG_NAME_LEN) == 0) {
                handle = t[i].handle;
                MSG_LOG(MSG_LOG_DEBUG, "[%s] got.", name);
                return;
            }
        }
    });
    return handle;
}

// Reverse look-up, from handle to name. nameOut must hold the name and its terminator; a size too
// small gives OS_MSG_ERR_PERM, while an unknown handle or a missing table gives
// OS_MSG_ERR_NO_TASK.
extern "C" uint32_t MsgGetLocalBinderName(uint32_t handle, char *nameOut, uint32_t size)
{
    if (nameOut == nullptr) {
        MSG_LOG(MSG_LOG_ERROR, "BinderName is null.");
        return OS_MSG_ERR_PARAM;
    }
    // 0 is what MsgGetLocalService returns for an unknown service, so it is not accepted as a key.
    if (handle == 0u) {
        return OS_MSG_ERR_PARAM;
    }
    uint32_t ret = OS_MSG_ERR_NO_TASK;
    (void)WithLocalTable([&](LocalService *t) {
        for (uint32_t i = 0; i < MSG_LOCAL_SERVICE_NUM; ++i) {
            if (!EntryFree(t[i]) && t[i].handle == handle) {
                if (strcpy_s(nameOut, size, t[i].name) != EOK) {
                    MSG_LOG(MSG_LOG_ERROR, "strcpy_s fail.");
                    ret = OS_MSG_ERR_PERM;
                    return;
                }
                MSG_LOG(MSG_LOG_DEBUG, "find binder name [%s].", nameOut);
                ret = OS_MSG_OK;
                return;
            }
        }
    });
    return ret;
}

// Records the identity that MsgCheckBinderPermission later compares. The service must have been
// added first, otherwise the result is OS_MSG_ERR_NO_TASK.
extern "C" uint32_t MsgUpdateUidPidForLocalService(const char *name, uint32_t uid, uint32_t pid)
{
    if (name == nullptr) {
        return OS_MSG_ERR_PARAM;
    }
    uint32_t ret = OS_MSG_ERR_NO_TASK;
    (void)WithLocalTable([&](LocalService *t) {
        for (uint32_t i = 0; i < MSG_LOCAL_SERVICE_NUM; ++i) {
            if (!EntryFree(t[i]) && std::strncmp(t[i].name, name, OS_MSG_NAME_LEN) == 0) {
                t[i].uid = uid;
                t[i].pid = pid;
                MSG_LOG(MSG_LOG_DEBUG, "add pid & uid success.");
                ret = OS_MSG_OK;
                return;
            }
        }
    });
    return ret;
}

extern "C" uint32_t MsgCheckBinderPermission(uint32_t uid, uint32_t pid)
{
    uint32_t ok = 0;
    (void)WithLocalTable([&](LocalService *t) {
        for (uint32_t i = 0; i < MSG_LOCAL_SERVICE_NUM; ++i) {
            // Both numbers have to match in the same slot; a uid from one service and a pid from
            // another do not add up to a match.
            if (!EntryFree(t[i]) && t[i].uid == uid && t[i].pid == pid) {
                ok = 1;
                return;
            }
        }
    });
    return ok;
}

extern "C" void MsgDumpLocalRefNames(int fd)
{
    WriteText(fd, " --------------   localRefBinder   ---------------- \n");
    (void)WithLocalTable([&](LocalService *t) {
        for (uint32_t i = 0; i < MSG_LOCAL_SERVICE_NUM && !EntryFree(t[i]); ++i) {
            // Two bytes more than a name field: one for the newline appended below and one for the
            // terminator, even when the name has no terminator inside its field.
            char name[OS_MSG_NAME_LEN + 2] = {0};
            if (strncpy_s(name, sizeof(name), t[i].name, OS_MSG_NAME_LEN) != EOK) {
                MSG_LOG(MSG_LOG_ERROR, "strcpy_s procName fail.");
                continue;
            }
            std::strcat(name, "\n");
            // The write happens with the table lock held, so a slow descriptor holds up other
            // users of the table.
            WriteText(fd, name);
        }
    });
    WriteText(fd, " ----------- local RefBinder end ------------- \n");
}

extern "C" void MsgSetChckPackagePermissionHandle(MsgPackagePermissionFunc fn) { g_packageChecker = fn; }

extern "C" int MsgCheckPackagePermission(void)
{
    // Copied to a local so that the test and the call use the same pointer; with no checker set
    // the result is 0.
    MsgPackagePermissionFunc fn = g_packageChecker;
    return fn != nullptr ? fn() : 0;
}
