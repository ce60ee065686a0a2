// The client task "nms_client_task": start, event subscription, the two callback tables and
// the dispatch of the service's result events.
#include <atomic>
#include <cstring>
#include <mutex>

#include "boundsafe.h"
#include "nms_client_internal.h"
#include "vyra_os_lock.h"
#include "vyra_os_mem.h"
#include "vyra_os_thread.h"

namespace {

OsMutex g_initLock = OS_MUTEX_INITIALIZER;
bool g_inited = false;

// A table that only grows. Slots are published before the count, so a dispatch that reads
// the count sees filled slots; registrations are serialised so that two never take one slot.
struct CallbackTable {
    std::mutex addLock;
    std::atomic<VyraOmNmsNotifyFunc> slots[NMS_CALLBACK_MAX]{};
    std::atomic<uint32_t> count{0};

    bool Add(VyraOmNmsNotifyFunc fn)
    {
        std::lock_guard<std::mutex> guard(addLock);
        const uint32_t n = count.load(std::memory_order_acquire);
        if (n >= NMS_CALLBACK_MAX) {
            return false;
        }
        slots[n].store(fn, std::memory_order_relaxed);
        count.store(n + 1u, std::memory_order_release);
        return true;
    }

    // Calls slots 0 up to the count, reading the count again after each call so that a
    // callback registered during the dispatch is called in it. False when empty.
    bool Dispatch(uint32_t eventId, uint32_t v1, uint32_t v2, void *data)
    {
        if (count.load(std::memory_order_acquire) == 0u) {
            return false;
        }
        for (uint32_t i = 0; i < count.load(std::memory_order_acquire) && i < NMS_CALLBACK_MAX; ++i) {
            VyraOmNmsNotifyFunc fn = slots[i].load(std::memory_order_relaxed);
            if (fn != nullptr) {
                fn(eventId, v1, v2, data);
            }
        }
        return true;
    }

    void Clear()
    {
        std::lock_guard<std::mutex> guard(addLock);
        count.store(0u, std::memory_order_release);
        for (auto &slot : slots) {
            slot.store(nullptr, std::memory_order_relaxed);
        }
    }
};

CallbackTable g_general;
CallbackTable g_websocket;

// The result events the task subscribes to at start, in this order.
constexpr uint32_t kStartEvents[] = {NMS_EVENT_CERT_VERSION, NMS_EVENT_CERT_DOWNLOAD, NMS_EVENT_UPGRADE_INFO,
                                     NMS_EVENT_LOG_UPLOAD,   NMS_EVENT_WS_CONNECTED,  NMS_EVENT_WS_CLOSED,
                                     NMS_EVENT_VERIFY_CODE,  NMS_EVENT_ARDENHALL_UPLOAD_LOG,
                                     NMS_EVENT_ARDENHALL_UPDATE_CERT};

uint32_t FirstWord(const void *data)
{
    uint32_t v = 0;
    std::memcpy(&v, data, sizeof(v));
    return v;
}

// A fixed-length event: checks data and length, logs it, hands it to the general table.
int FixedEvent(const TagMsgBlock *msg, uint32_t expected)
{
    if (msg->data == nullptr) {
        NMS_LOG_ERR("[NmsClientMsgHandler]message is NULL\r\n");
        return 1;
    }
    if (msg->dataLen != expected) {
        NMS_LOG_ERR("[NmsClientMsgHandler]dataLen %u not same as %u", msg->dataLen, expected);
        return 1;
    }
    const auto *d = static_cast<const uint8_t *>(msg->data);
    // Texts of the events are bounded by their fields; the copies make them terminated.
    auto text = [d](char *out, size_t outLen, size_t off, size_t len) {
        size_t n = strnlen(reinterpret_cast<const char *>(d + off), len);
        if (n >= outLen) {
            n = outLen - 1u;
        }
        std::memcpy(out, d + off, n);
        out[n] = '\0';
    };
    switch (msg->msgId) {
        case NMS_EVENT_CERT_VERSION: {
            char ca[16], server[16], gm[16], crl[16];
            text(ca, sizeof(ca), 4, 15);
            text(server, sizeof(server), 19, 15);
            text(gm, sizeof(gm), 34, 15);
            text(crl, sizeof(crl), 49, 15);
            NMS_LOG_INFO("reason:%u ca:%s server:%s gm:%s crl:%s", FirstWord(d), ca, server, gm, crl);
            break;
        }
        case NMS_EVENT_CERT_DOWNLOAD:
            NMS_LOG_INFO("reason:%u", FirstWord(d));
            break;
        case NMS_EVENT_UPGRADE_INFO: {
            char pc[33], ios[33], android[33], akPc[33];
            text(pc, sizeof(pc), 36, 32);
            text(ios, sizeof(ios), 68, 32);
            text(android, sizeof(android), 100, 32);
            text(akPc, sizeof(akPc), 132, 32);
            NMS_LOG_INFO("reason:%u, pc: %s, ios: %s, android: %s, akPc: %s", FirstWord(d), pc, ios, android, akPc);
            break;
        }
        case NMS_EVENT_LIST_UPDATE:
            NMS_LOG_INFO("updateType:%u", FirstWord(d));
            break;
        default:
            NMS_LOG_INFO("NmsClientArdenhallUpdateCert start");
            break;
    }
    (void)NmsDispatchGeneral(msg->msgId, FirstWord(d), 0u, const_cast<uint8_t *>(d) + sizeof(uint32_t));
    return 0;
}

int WebsocketState(const TagMsgBlock *msg)
{
    NMS_LOG_INFO(msg->msgId == NMS_EVENT_WS_CONNECTED ? "NmsClientWebSocketConnected start"
                                                     : "NmsClientWebSocketClose start");
    if (msg->data == nullptr || msg->dataLen < NMS_EVENT_WS_STATE_LEN) {
        NMS_LOG_ERR("[NmsClientMsgHandler]dataLen %u not same as %u", msg->dataLen, NMS_EVENT_WS_STATE_LEN);
        return 1;
    }
    const auto *d = static_cast<const uint8_t *>(msg->data);
    if (!g_websocket.Dispatch(msg->msgId, FirstWord(d), FirstWord(d + 4), nullptr)) {
        NMS_LOG_ERR("g_wsNotifyHandlerNum is 0\r\n");
    }
    return 0;
}

int WebsocketMessage(const TagMsgBlock *msg)
{
    NMS_LOG_INFO("NmsClientWebSocketRecvMessage start");
    uint32_t linkId = 0;
    uint32_t businessType = 0;
    uint8_t *message = nullptr;
    if (DeserializePacket(static_cast<const uint8_t *>(msg->data), msg->dataLen, &linkId, &businessType, &message) !=
        0) {
        NMS_LOG_ERR("DeserializePacket fail");
        return 1;
    }
    if (!g_websocket.Dispatch(NMS_EVENT_WS_MESSAGE, linkId, businessType, message)) {
        NMS_LOG_ERR("g_wsNotifyHandlerNum is 0\r\n");
    }
    OsMemFree(message);
    return 0;
}

}  // namespace

std::atomic<uint8_t> g_verifyCodeRsp{0};

extern "C" int NmsDispatchGeneral(uint32_t eventId, uint32_t value1, uint32_t value2, void *data)
{
    if (!g_general.Dispatch(eventId, value1, value2, data)) {
        NMS_LOG_ERR("[NmsClientMsgHandler]g_callBackPtr is NULL\r\n");
        return 0;
    }
    return 1;
}

extern "C" int VyraOmNmsRegisterEvent(uint32_t eventId)
{
    OsMsgSubscribeInfo entry;
    std::memset(&entry, 0, sizeof(entry));
    entry.eventId = eventId;
    entry.pubCpuId = 1u;
    errno_t e = strcpy_s(entry.pubProcName, sizeof(entry.pubProcName), NMS_SERVER_PROC_NAME);
    if (e == EOK) {
        e = strcpy_s(entry.pubTaskName, sizeof(entry.pubTaskName), NMS_SERVER_TASK_NAME);
    }
    if (e == EOK) {
        e = strcpy_s(entry.subTaskName, sizeof(entry.subTaskName), NMS_CLIENT_TASK_NAME);
    }
    if (e != EOK) {
        NMS_LOG_ERR("secure func failed, err = %d!", e);
        return 1;
    }
    if (OsMsgSubscribeEvent(&entry, 1u) != OS_MSG_OK) {
        NMS_LOG_ERR("[NmsClientMsgHandler]OsMsgSubscribeEvent[%u] failed", eventId);
        return 1;
    }
    return 0;
}

extern "C" void *NmsClientTaskMain(void *arg)
{
    (void)arg;
    for (uint32_t eventId : kStartEvents) {
        (void)VyraOmNmsRegisterEvent(eventId);
    }
    (void)OsMsgTaskRoutineByName(NMS_CLIENT_TASK_NAME);
    return nullptr;
}

extern "C" int VyraOmNmsInit(void)
{
    (void)OsMutexLock(&g_initLock);
    if (g_inited) {
        (void)OsMutexUnLock(&g_initLock);
        return 0;
    }
    int ret = 1;
    if (OsMsgRegTask(NMS_CLIENT_TASK_NAME, NMS_CLIENT_TASK_DEPTH, NmsClientMsgHandler) != OS_MSG_OK) {
        NMS_LOG_ERR("OsMsgRegTask %s failed", NMS_CLIENT_TASK_NAME);
    } else {
        pthread_t tid;
        if (OsPthreadCreate(&tid, nullptr, NmsClientTaskMain, nullptr) == 0) {
            (void)OsPthreadDetach(tid);
            g_inited = true;
            ret = 0;
        } else {
            NMS_LOG_ERR("OsPthreadCreate NmsClientTaskMain failed");
            // Without a loop the registered task would only fill up; take it back.
            (void)OsMsgUnregTask(nullptr, 0u, NMS_CLIENT_TASK_NAME);
        }
    }
    (void)OsMutexUnLock(&g_initLock);
    return ret;
}

extern "C" int VyraOmNmsUnInit(void)
{
    return 0;
}

extern "C" void VyraOmNmsNotifyCallback(VyraOmNmsNotifyFunc callback)
{
    NMS_LOG_INFO("register cert call back");
    if (!g_general.Add(callback)) {
        NMS_LOG_ERR("register cert call back failed");
    }
}

extern "C" void VyraOmNmsWebsocketNotifyCallback(VyraOmNmsNotifyFunc callback)
{
    NMS_LOG_INFO("register websocket call back");
    if (callback == nullptr) {
        NMS_LOG_ERR("VyraOmNmsWebsocketNotifyCallback, pfNotify is null");
        return;
    }
    if (g_websocket.count.load(std::memory_order_acquire) >= NMS_CALLBACK_MAX) {
        NMS_LOG_ERR("register websocket call back failed");
        return;
    }
    (void)VyraOmNmsRegisterEvent(NMS_EVENT_WS_MESSAGE);
    if (!g_websocket.Add(callback)) {
        NMS_LOG_ERR("register websocket call back failed");
    }
}

extern "C" int NmsClientMsgHandler(TagMsgBlock *msg)
{
    if (msg == nullptr) {
        NMS_LOG_ERR("[NmsClientMsgHandler]pMessage is null");
        return 1;
    }
    NMS_LOG_INFO("[NmsClientMsgHandler]msgid[%d]", static_cast<int>(msg->msgId));
    switch (msg->msgId) {
        case NMS_EVENT_CERT_VERSION:
            return FixedEvent(msg, NMS_EVENT_CERT_VERSION_LEN);
        case NMS_EVENT_CERT_DOWNLOAD:
            return FixedEvent(msg, NMS_EVENT_CERT_DOWNLOAD_LEN);
        case NMS_EVENT_UPGRADE_INFO:
            return FixedEvent(msg, NMS_EVENT_UPGRADE_INFO_LEN);
        case NMS_EVENT_LIST_UPDATE:
            return FixedEvent(msg, NMS_EVENT_LIST_UPDATE_LEN);
        case NMS_EVENT_ARDENHALL_UPDATE_CERT:
            return FixedEvent(msg, NMS_EVENT_ARDENHALL_UPDATE_CERT_LEN);
        case NMS_EVENT_LOG_UPLOAD:
            if (msg->data == nullptr || msg->dataLen != NMS_EVENT_LOG_UPLOAD_LEN) {
                NMS_LOG_ERR("[NmsClientMsgHandler]dataLen %u not same as %u", msg->dataLen, NMS_EVENT_LOG_UPLOAD_LEN);
                return 1;
            }
            (void)NmsDispatchGeneral(NMS_EVENT_LOG_UPLOAD, FirstWord(msg->data), 0u, nullptr);
            return 0;
        case NMS_EVENT_WS_CONNECTED:
        case NMS_EVENT_WS_CLOSED:
            return WebsocketState(msg);
        case NMS_EVENT_WS_MESSAGE:
            return WebsocketMessage(msg);
        case NMS_EVENT_VERIFY_CODE: {
            NMS_LOG_INFO("[NmsClientVerifyCodeResult] start, g_verifyCodeRsp:%d",
                         static_cast<int>(g_verifyCodeRsp.load()));
            // Whoever sets the flag first delivers the request's one result.
            if (g_verifyCodeRsp.exchange(1u) == 1u) {
                return 0;
            }
            if (msg->data == nullptr || msg->dataLen < sizeof(uint32_t)) {
                NMS_LOG_ERR("[NmsClientVerifyCodeResult]message is NULL!");
                return 1;
            }
            auto *d = static_cast<uint8_t *>(msg->data);
            (void)NmsDispatchGeneral(NMS_EVENT_VERIFY_CODE, FirstWord(d), 0u, d + sizeof(uint32_t));
            return 0;
        }
        case NMS_EVENT_ARDENHALL_UPLOAD_LOG:
            NMS_LOG_INFO("NmsClientArdenhallUploadLog start");
            if (msg->data == nullptr || msg->dataLen < sizeof(uint32_t)) {
                NMS_LOG_ERR("[NmsClientMsgHandler]message is NULL\r\n");
                return 1;
            }
            (void)NmsDispatchGeneral(NMS_EVENT_ARDENHALL_UPLOAD_LOG, FirstWord(msg->data), 0u, nullptr);
            return 0;
        default:
            return 0;
    }
}

extern "C" void NmsClientSeamClearCallbacks(void)
{
    g_general.Clear();
    g_websocket.Clear();
}

extern "C" uint8_t NmsClientSeamVerifyCodeRsp(void)
{
    return g_verifyCodeRsp.load();
}
