/*
 * Event subscription and broadcast through the bus task "pmsgBro".
 *
 * Subscription changes and publications are ordinary messages to ("pmsg", "pmsgBro"); that
 * task's loop keeps the subscription table and fans each event out to its subscribers, so
 * every change and publication takes effect in the order the messages reached its ring.
 */
#include "msg_internal.h"

namespace {

struct SubEntry {
    uint32_t eventId;
    VosList subs;  /* TagMsgBlock copies: sender = subscriber, receiver = publisher */
};

OsMutex g_subLock;
bool g_subLockMade = false;
VosHashTable *g_subTable = nullptr;
std::atomic<MsgEventDeliverFunc> g_deliver{nullptr};
std::atomic<bool> g_broRegistered{false};

void FreeSubscriber(uintptr_t data)
{
    MSG_FREE(reinterpret_cast<void *>(data));
}

uint32_t ReadU32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

SubEntry *FindEntry(uint32_t eventId)
{
    VosHashIterator it = VOS_IntHashFind(g_subTable, eventId);
    if (it == VOS_HashIterEnd(g_subTable)) {
        return nullptr;
    }
    return reinterpret_cast<SubEntry *>(VOS_HashIterValue(it));
}

uint32_t AddSubscriber(const TagMsgBlock *sub)
{
    (void)OsMutexLock(&g_subLock);
    if (g_subTable == nullptr) {
        (void)OsMutexUnLock(&g_subLock);
        MSG_LOG(MSG_LOG_ERROR, "hash null.");
        return OS_MSG_ERR_NOT_INIT;
    }
    MsgNameText sp(sub->sendProcName), st(sub->sendTaskName), rp(sub->recvProcName), rt(sub->recvTaskName);
    MSG_LOG(MSG_LOG_DEBUG, "add suber=[%d][%s][%s] subee=[%d][%s][%s] msgid=%d.", (int)sub->sendCpuId, sp.text,
            st.text, (int)sub->recvCpuId, rp.text, rt.text, (int)sub->msgId);
    uint32_t ret = OS_MSG_OK;
    SubEntry *entry = FindEntry(sub->msgId);
    bool fresh = false;
    if (entry == nullptr) {
        entry = static_cast<SubEntry *>(MSG_ALLOC(sizeof(SubEntry)));
        if (entry == nullptr) {
            (void)OsMutexUnLock(&g_subLock);
            MSG_LOG(MSG_LOG_ERROR, "malloc error.");
            return OS_MSG_ERR_NOMEM;
        }
        std::memset(entry, 0, sizeof(*entry));
        entry->eventId = sub->msgId;
        VosDupFreeFuncPair ops = {nullptr, FreeSubscriber};
        (void)VOS_ListInit(&entry->subs, &ops);
        fresh = true;
    } else {
        for (VosListIterator it = VOS_ListIterBegin(&entry->subs); it != VOS_ListIterEnd(&entry->subs);
             it = VOS_ListIterNext(&entry->subs, it)) {
            auto *s = reinterpret_cast<const TagMsgBlock *>(VOS_ListIterData(it));
            if (MsgNameEq(s->sendProcName, sub->sendProcName) && MsgNameEq(s->sendTaskName, sub->sendTaskName) &&
                MsgNameEq(s->recvProcName, sub->recvProcName) && MsgNameEq(s->recvTaskName, sub->recvTaskName) &&
                s->msgId == sub->msgId && s->recvCpuId == sub->recvCpuId) {
                (void)OsMutexUnLock(&g_subLock);
                MSG_LOG(MSG_LOG_WARN, "repeate subscribe");
                return OS_MSG_OK;
            }
        }
        if (VOS_ListSize(&entry->subs) >= OS_MSG_MAX_SUBSCRIBERS) {
            (void)OsMutexUnLock(&g_subLock);
            MSG_LOG_REFUSAL(MSG_LOG_ERROR, "msg id[%u] sub num is over maxnum[%u], not push to list", sub->msgId,
                    OS_MSG_MAX_SUBSCRIBERS);
            return OS_MSG_ERR_FULL;
        }
    }
    auto *copy = static_cast<TagMsgBlock *>(MSG_ALLOC(sizeof(TagMsgBlock)));
    if (copy == nullptr || VOS_ListPushBack(&entry->subs, reinterpret_cast<uintptr_t>(copy)) != 0) {
        if (copy != nullptr) {
            MSG_FREE(copy);
        }
        ret = OS_MSG_ERR_NOMEM;
    } else {
        std::memcpy(copy, sub, sizeof(TagMsgBlock));
        copy->data = nullptr;
        copy->dataLen = 0;
        if (fresh) {
            if (VOS_IntHashInsert(g_subTable, entry->eventId, reinterpret_cast<uintptr_t>(entry)) != 0) {
                ret = OS_MSG_ERR_HASH;
            } else {
                MSG_LOG(MSG_LOG_DEBUG, "new list add");
                fresh = false;
            }
        }
    }
    if (fresh) {
        VOS_ListDeinit(&entry->subs);
        MSG_FREE(entry);
    }
    (void)OsMutexUnLock(&g_subLock);
    if (ret != OS_MSG_OK) {
        MSG_LOG(MSG_LOG_ERROR, "malloc error.");
    }
    return ret;
}

uint32_t RemoveSubscriber(const TagMsgBlock *sub)
{
    (void)OsMutexLock(&g_subLock);
    if (g_subTable == nullptr) {
        (void)OsMutexUnLock(&g_subLock);
        MSG_LOG(MSG_LOG_ERROR, "hash null.");
        return OS_MSG_ERR_NOT_INIT;
    }
    SubEntry *entry = FindEntry(sub->msgId);
    if (entry == nullptr) {
        (void)OsMutexUnLock(&g_subLock);
        MSG_LOG(MSG_LOG_WARN, "hash not found [%d].", (int)sub->msgId);
        return OS_MSG_OK;
    }
    for (VosListIterator it = VOS_ListIterBegin(&entry->subs); it != VOS_ListIterEnd(&entry->subs);
         it = VOS_ListIterNext(&entry->subs, it)) {
        auto *s = reinterpret_cast<const TagMsgBlock *>(VOS_ListIterData(it));
        if (s->sendCpuId == sub->sendCpuId && s->recvCpuId == sub->recvCpuId &&
            MsgNameEq(s->sendProcName, sub->sendProcName) && MsgNameEq(s->sendTaskName, sub->sendTaskName) &&
            MsgNameEq(s->recvTaskName, sub->recvTaskName)) {
            MsgNameText sp(s->sendProcName), st(s->sendTaskName);
            MSG_LOG(MSG_LOG_DEBUG, "del [%s][%s]", sp.text, st.text);
            (void)VOS_ListIterErase(&entry->subs, it);
            break;
        }
    }
    if (VOS_ListEmpty(&entry->subs)) {
        (void)VOS_IntHashErase(g_subTable, entry->eventId);
        VOS_ListDeinit(&entry->subs);
        MSG_FREE(entry);
    }
    (void)OsMutexUnLock(&g_subLock);
    return OS_MSG_OK;
}

uint32_t RecvSubscribe(const TagMsgBlock *msg, uint32_t localCpu)
{
    if (msg->dataLen <= 60u) {
        MSG_LOG(MSG_LOG_ERROR, "wrong dataLen = %u.", msg->dataLen);
        return OS_MSG_ERR_PARAM;
    }
    const auto *data = static_cast<const uint8_t *>(msg->data);
    uint32_t count = ReadU32(data + 1);
    if (count == 0u) {
        MSG_LOG(MSG_LOG_ERROR, "wrong dataNum = %u.", count);
        return OS_MSG_ERR_PARAM;
    }
    MSG_LOG(MSG_LOG_DEBUG, "get subscribe Num = %u.", count);
    uint8_t op = data[0];
    for (uint32_t k = 0; k < count && 5u + OS_MSG_SUB_ENTRY_LEN * (k + 1u) <= msg->dataLen; ++k) {
        OsMsgSubscribeInfo e;
        std::memcpy(&e, data + 5u + OS_MSG_SUB_ENTRY_LEN * k, sizeof(e));
        if (e.pubCpuId != localCpu) {
            MSG_LOG(MSG_LOG_ERROR, "cpuid[%d]-[%d] not match, cannot support sub-bro cross cpu.", (int)e.pubCpuId,
                    (int)localCpu);
            continue;
        }
        /* Each entry starts from the message's own sender, so an entry without a subscriber
         * name never inherits the name of the entry before it. */
        TagMsgBlock sub;
        std::memcpy(&sub, msg, sizeof(sub));
        sub.data = nullptr;
        sub.dataLen = 0;
        sub.msgId = e.eventId;
        sub.recvCpuId = localCpu;
        std::memcpy(sub.recvProcName, e.pubProcName, OS_MSG_NAME_LEN);
        std::memcpy(sub.recvTaskName, e.pubTaskName, OS_MSG_NAME_LEN);
        if (e.subTaskName[0] != '\0') {
            std::memcpy(sub.sendTaskName, e.subTaskName, OS_MSG_NAME_LEN);
        }
        (void)(op == 1u ? AddSubscriber(&sub) : RemoveSubscriber(&sub));
    }
    return OS_MSG_OK;
}

uint32_t BroadcastOne(const TagMsgBlock *ev)
{
    (void)OsMutexLock(&g_subLock);
    MsgEventDeliverFunc deliver = g_deliver.load();
    if (g_subTable == nullptr || deliver == nullptr) {
        (void)OsMutexUnLock(&g_subLock);
        MSG_LOG(MSG_LOG_ERROR, "hash or func is null.");
        return OS_MSG_ERR_NOT_INIT;
    }
    SubEntry *entry = FindEntry(ev->msgId);
    if (entry == nullptr) {
        (void)OsMutexUnLock(&g_subLock);
        MSG_LOG(MSG_LOG_WARN, "hash not found [%d].", (int)ev->msgId);
        return OS_MSG_OK;
    }
    TagMsgBlock hdr;
    std::memset(&hdr, 0, sizeof(hdr));
    hdr.uid = ev->uid;
    hdr.pid = ev->pid;
    hdr.sendCpuId = ev->sendCpuId;
    std::memcpy(hdr.sendProcName, ev->sendProcName, OS_MSG_NAME_LEN);
    std::memcpy(hdr.sendTaskName, ev->sendTaskName, OS_MSG_NAME_LEN);
    hdr.msgId = ev->msgId;
    for (VosListIterator it = VOS_ListIterBegin(&entry->subs); it != VOS_ListIterEnd(&entry->subs);
         it = VOS_ListIterNext(&entry->subs, it)) {
        auto *s = reinterpret_cast<const TagMsgBlock *>(VOS_ListIterData(it));
        if (s->recvCpuId == ev->sendCpuId && ev->sendTaskName[0] != '\0' &&
            MsgNameEq(s->recvTaskName, ev->sendTaskName)) {
            std::memcpy(hdr.recvProcName, s->sendProcName, OS_MSG_NAME_LEN);
            std::memcpy(hdr.recvTaskName, s->sendTaskName, OS_MSG_NAME_LEN);
            hdr.recvCpuId = s->sendCpuId;
            hdr.dataLen = ev->dataLen;
            hdr.data = ev->data;
            (void)deliver(&hdr);
        }
    }
    (void)OsMutexUnLock(&g_subLock);
    return OS_MSG_OK;
}

uint32_t RecvBroadcast(const TagMsgBlock *msg)
{
    if (msg->dataLen <= 35u) {
        MSG_LOG(MSG_LOG_ERROR, "wrong dataLen = %u.", msg->dataLen);
        return OS_MSG_ERR_PARAM;
    }
    const auto *data = static_cast<const uint8_t *>(msg->data);
    uint32_t count = ReadU32(data);
    uint32_t block = ReadU32(data + 4);
    if (count == 0u) {
        MSG_LOG(MSG_LOG_ERROR, "wrong dataNum = %u.", count);
        return OS_MSG_ERR_PARAM;
    }
    if (block <= 27u) {
        MSG_LOG(MSG_LOG_ERROR, "wrong blocksize = %u.", block);
        return OS_MSG_ERR_PARAM;
    }
    MSG_LOG(MSG_LOG_DEBUG, "get broadcast Num = %u.", count);
    uint64_t off = 8u;
    uint32_t ret = OS_MSG_OK;
    for (uint32_t i = 0; i < count; ++i) {
        if (off + block > msg->dataLen) {
            MSG_LOG(MSG_LOG_ERROR, "dataLen[%d] not match dataSize[%llu].", (int)msg->dataLen,
                    (unsigned long long)(off + block));
            return OS_MSG_ERR_PARAM;
        }
        const uint8_t *b = data + off;
        int32_t len;
        std::memcpy(&len, b + 20, sizeof(len));
        uint64_t evLen = len > 0 ? static_cast<uint64_t>(len) : 0u;
        if (off + block + evLen > msg->dataLen) {
            MSG_LOG(MSG_LOG_ERROR, "dataLen[%d] not match dataSize[%llu].", (int)msg->dataLen,
                    (unsigned long long)(off + block + evLen));
            return OS_MSG_ERR_PARAM;
        }
        TagMsgBlock ev;
        std::memcpy(&ev, msg, sizeof(ev));
        ev.msgId = ReadU32(b + 16);
        std::memcpy(ev.sendTaskName, b, OS_MSG_NAME_LEN);
        ev.dataLen = static_cast<uint32_t>(evLen);
        ev.data = evLen != 0u ? const_cast<uint8_t *>(b + block) : nullptr;
        ret = BroadcastOne(&ev);
        if (ret != OS_MSG_OK) {
            MSG_LOG_REFUSAL(MSG_LOG_ERROR, "MsgBroadcastEvent error ret = %d.", (int)ret);
        }
        off += block + evLen;
    }
    return ret;
}

int BroHandler(TagMsgBlock *msg)
{
    return static_cast<int>(MsgBroRecv(msg));
}

void *BroThread(void *arg)
{
    (void)arg;
    (void)OsPthreadSetName(MSG_BRO_TASK);
    for (;;) {
        uint32_t ret = SimpleMsgRegTask(MSG_BRO_TASK, 0u, BroHandler, 0u);
        if (ret == OS_MSG_OK) {
            break;
        }
        if (!g_msgBus.inited) {
            return nullptr;
        }
        OsSleepMs(1u);
    }
    g_broRegistered = true;
    (void)OsMsgTaskRoutineByName(MSG_BRO_TASK);
    return nullptr;
}

/* Header of a message to "pmsgBro" from the calling thread. */
void BroHeader(TagMsgBlock *hdr, uint32_t msgId)
{
    std::memset(hdr, 0, sizeof(*hdr));
    hdr->msgId = msgId;
    hdr->sendCpuId = MsgGetLocalCpuID();
    hdr->recvCpuId = MsgGetLocalCpuID();
    (void)MsgForceSetSendName(hdr);
    MsgSetName(hdr->recvProcName, MSG_BRO_PROC);
    MsgSetName(hdr->recvTaskName, MSG_BRO_TASK);
}

/* Builds and sends one subscription change. */
uint32_t SendSubscribe(OsMsgSubscribeInfo *entries, uint32_t n, uint8_t op)
{
    if (entries == nullptr || n == 0u) {
        MSG_LOG(MSG_LOG_ERROR, "invalid param");
        return OS_MSG_ERR_PARAM;
    }
    if (!g_msgBus.inited) {
        MSG_LOG(MSG_LOG_ERROR, "msg not init");
        return OS_MSG_ERR_NOT_INIT;
    }
    uint64_t size = 5u + static_cast<uint64_t>(OS_MSG_SUB_ENTRY_LEN) * n;
    if (size > OS_MSG_MAX_DATA_LEN) {
        MSG_LOG(MSG_LOG_ERROR, "msg oversize");
        return OS_MSG_ERR_TOO_LARGE;
    }
    TagMsgBlock hdr;
    BroHeader(&hdr, OS_MSG_SUBSCRIBE);
    MsgNameText sp(hdr.sendProcName), st(hdr.sendTaskName);
    MSG_LOG(MSG_LOG_DEBUG, "subscribe [%s][%s] num=%u.", sp.text, st.text, n);
    auto *buf = static_cast<uint8_t *>(SimpleMsgAllocBuffer(static_cast<uint32_t>(size)));
    if (buf == nullptr) {
        MSG_LOG(MSG_LOG_ERROR, "malloc error.");
        return OS_MSG_ERR_NOMEM;
    }
    uint32_t local = 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t real = MSG_LOCAL_CPU;
        (void)MsgCpuGetRealCpuID(entries[i].pubCpuId, &real);
        entries[i].pubCpuId = real;
        if (real != MsgGetLocalCpuID()) {
            /* Another processor's subscription task would get its own message; this
             * platform has only the one processor. */
            MSG_LOG(MSG_LOG_DEBUG, "subscribe cpu msg [%s][%s] num=%u.", sp.text, st.text, 1u);
            continue;
        }
        std::memcpy(buf + 5u + OS_MSG_SUB_ENTRY_LEN * local, &entries[i], OS_MSG_SUB_ENTRY_LEN);
        ++local;
    }
    uint32_t ret;
    if (local != 0u) {
        buf[0] = op;
        std::memcpy(buf + 1, &local, sizeof(local));
        hdr.data = buf;
        hdr.dataLen = 5u + OS_MSG_SUB_ENTRY_LEN * local;
        ret = PMsgAsynSend(&hdr, MSG_SEND_KIND_BRO, 0u);
        if (ret != OS_MSG_OK) {
            MSG_LOG(MSG_LOG_ERROR, "send subscribe fail ret = %d.", (int)ret);
        }
    } else {
        MSG_LOG(MSG_LOG_DEBUG, "not need subscribe.");
        ret = OS_MSG_NOTHING_TO_SUBSCRIBE;
    }
    SimpleMsgReleaseBuffer(buf, static_cast<uint32_t>(size));
    return ret;
}

}  // namespace

/* ---- Inner steps ------------------------------------------------------------------------------ */

void MsgAdpInstallDeliver(MsgEventDeliverFunc fn)
{
    g_deliver = fn;
}

uint32_t MsgEventDeliver(TagMsgBlock *msg)
{
    if (msg->sendCpuId != msg->recvCpuId) {
        return OS_MSG_OK;
    }
    return PMsgAsynSend(msg, MSG_SEND_KIND_ASYN, 0u);
}

uint32_t MsgSubscribeTableInit(void)
{
    if (!g_subLockMade) {
        if (OsMutexInitRecursive(&g_subLock) != 0) {
            return OS_MSG_ERR_NOMEM;
        }
        g_subLockMade = true;
    }
    (void)OsMutexLock(&g_subLock);
    uint32_t ret = OS_MSG_OK;
    if (g_subTable != nullptr) {
        MSG_LOG(MSG_LOG_ERROR, "already create subscribe.");
        ret = OS_MSG_ERR_EXIST;
    } else {
        g_subTable = VOS_IntHashCreate(MSG_TABLE_BUCKETS);
        if (g_subTable == nullptr) {
            MSG_LOG(MSG_LOG_ERROR, "subscribe init hash error.");
            ret = OS_MSG_ERR_HASH;
        }
    }
    (void)OsMutexUnLock(&g_subLock);
    return ret;
}

void MsgSubscribeTableDestroy(void)
{
    g_broRegistered = false;
    if (!g_subLockMade) {
        return;
    }
    (void)OsMutexLock(&g_subLock);
    if (g_subTable != nullptr) {
        for (VosHashIterator it = VOS_HashIterBegin(g_subTable); it != VOS_HashIterEnd(g_subTable);
             it = VOS_HashIterNext(g_subTable, it)) {
            auto *entry = reinterpret_cast<SubEntry *>(VOS_HashIterValue(it));
            VOS_ListDeinit(&entry->subs);
            MSG_FREE(entry);
        }
        VOS_HashDestory(g_subTable);
        g_subTable = nullptr;
    }
    (void)OsMutexUnLock(&g_subLock);
}

uint32_t MsgBroRecv(TagMsgBlock *msg)
{
    if (msg->msgId == OS_MSG_BROADCAST) {
        return msg->data != nullptr ? RecvBroadcast(msg) : 0xFFFFFFFFu;
    }
    if (msg->msgId == OS_MSG_SUBSCRIBE) {
        return msg->data != nullptr ? RecvSubscribe(msg, MsgGetLocalCpuID()) : 0xFFFFFFFFu;
    }
    return OS_MSG_OK;
}

void MsgBroStartThread(void)
{
    g_broRegistered = false;
    pthread_t tid;
    if (OsPthreadCreate(&tid, nullptr, BroThread, nullptr) != 0) {
        MSG_LOG(MSG_LOG_ERROR, "thread create error.");
        return;
    }
    (void)OsPthreadDetach(tid);
}

bool MsgBroWaitRegistered(uint32_t ms)
{
    for (uint32_t waited = 0; waited < ms; ++waited) {
        if (g_broRegistered) {
            return true;
        }
        OsSleepMs(1u);
    }
    return g_broRegistered;
}

/* ---- Exported calls ------------------------------------------------------------------------------ */

extern "C" uint32_t OsMsgSubscribeEvent(OsMsgSubscribeInfo *entries, uint32_t n)
{
    return SendSubscribe(entries, n, 1u);
}

extern "C" uint32_t OsMsgUnsubscribeEvent(OsMsgSubscribeInfo *entries, uint32_t n)
{
    return SendSubscribe(entries, n, 0u);
}

extern "C" uint32_t OsMsgBroadcastEvent(const OsMsgBroadcastInfo *events, uint32_t n)
{
    if (events == nullptr || n == 0u) {
        MSG_LOG(MSG_LOG_ERROR, "invalid param");
        return OS_MSG_ERR_PARAM;
    }
    if (!g_msgBus.inited) {
        MSG_LOG(MSG_LOG_ERROR, "msg not init");
        return OS_MSG_ERR_NOT_INIT;
    }
    uint64_t size = 8u;
    for (uint32_t i = 0; i < n; ++i) {
        size += OS_MSG_BRO_BLOCK_LEN;
        if (events[i].dataLen > 0 && events[i].data != nullptr) {
            size += static_cast<uint64_t>(events[i].dataLen);
        }
        if (size > OS_MSG_MAX_DATA_LEN) {
            MSG_LOG(MSG_LOG_ERROR, "msg oversize");
            return OS_MSG_ERR_TOO_LARGE;
        }
    }
    TagMsgBlock hdr;
    BroHeader(&hdr, OS_MSG_BROADCAST);
    MsgNameText sp(hdr.sendProcName), st(hdr.sendTaskName);
    MSG_LOG(MSG_LOG_DEBUG, "broadcast [%s][%s] num=%u.", sp.text, st.text, n);
    auto *buf = static_cast<uint8_t *>(MSG_ALLOC(static_cast<size_t>(size)));
    if (buf == nullptr) {
        MSG_LOG(MSG_LOG_ERROR, "malloc error.");
        return OS_MSG_ERR_NOMEM;
    }
    uint32_t block = OS_MSG_BRO_BLOCK_LEN;
    std::memcpy(buf, &n, sizeof(n));
    std::memcpy(buf + 4, &block, sizeof(block));
    size_t off = 8u;
    for (uint32_t i = 0; i < n; ++i) {
        const OsMsgBroadcastInfo &e = events[i];
        int32_t len = (e.dataLen > 0 && e.data != nullptr) ? e.dataLen : 0;
        uint8_t *b = buf + off;
        std::memset(b, 0, OS_MSG_BRO_BLOCK_LEN);
        if (e.srcTaskName[0] != '\0') {
            std::memcpy(b, e.srcTaskName, OS_MSG_NAME_LEN);
        } else {
            std::memcpy(b, hdr.sendTaskName, OS_MSG_NAME_LEN);
        }
        std::memcpy(b + 16, &e.eventId, sizeof(e.eventId));
        std::memcpy(b + 20, &len, sizeof(len));
        off += OS_MSG_BRO_BLOCK_LEN;
        if (len > 0) {
            std::memcpy(buf + off, e.data, static_cast<size_t>(len));
            off += static_cast<size_t>(len);
        }
    }
    hdr.data = buf;
    hdr.dataLen = static_cast<uint32_t>(size);
    uint32_t ret = PMsgAsynSend(&hdr, MSG_SEND_KIND_BRO, 0u);
    if (ret != OS_MSG_OK) {
        MSG_LOG(MSG_LOG_ERROR, "send broadcast fail ret = %d.", (int)ret);
    }
    MSG_FREE(buf);
    return ret;
}
