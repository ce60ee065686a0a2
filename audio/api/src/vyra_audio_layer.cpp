/*
 * The layer: the session of this process with the audio service, kept by the bus task
 * "AUDLAYER" on its own thread. A 500 ms timer only posts a tick to that task; the tick searches
 * the master, then sends the heartbeat. Callers' subscriptions live in the history list and are
 * sent again after every new connection; the service's events go to the subscribed callbacks.
 */
#include <pthread.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "audio_api_internal.h"
#include "vyra_os_sysctrl.h"
#include "vyra_os_thread.h"
#include "vyra_os_timer.h"

// Builds the session through a chain of messages: a tick posts a whois, the master's answer stores
// its CPU id and triggers the connect request, and the connect answer stores the session id,
// raises isConnectOk and resends saved subscriptions. The handlers run on the layer thread, while
// callers read the atomic flags and post from their own threads. A subscription enters historyList
// at once, and registrationList, which dispatches events, after the layer thread has posted it to
// the service. Callbacks are called with no lock held, so they may call back into this code.
#define AUD_API_MODULE "vyra_audio_layer"

namespace {

AudLayerInfo g_audLayerInfo;
/* Guards the history and registration lists and the caches of the request calls. */
std::mutex g_historyLock;

/* The layer task's life: alive from its creation until its thread has cleaned up. */
/* Never destroyed: the layer thread may still be signalling when the process exits. */
std::mutex &g_taskLock = *new std::mutex;
std::condition_variable &g_taskEnded = *new std::condition_variable;
// Guarded by g_taskLock and set before the task is created, so a second VyraAudioClientInit is
// refused even while isInitOk is still 0.
bool g_taskAlive = false;
std::atomic<pthread_t> g_layerThread{};

std::atomic<void *> g_timerHandle{nullptr};
std::atomic<uint32_t> g_timerTicks{AUD_LAYER_TIMER_TICKS};
// This counter and the next thin out repeated log lines: the 1st occurrence is logged, then the
// 1001st, and so on.
std::atomic<uint32_t> g_noInitLogCount{0};
std::atomic<uint32_t> g_hbFailLogCount{0};
std::atomic<uint32_t> g_audLayerTraceOn{1};
std::atomic<uint32_t> g_audLayerInfoOn{1};

// Indexed by event id, so the order has to follow the event numbers. A slot has 32 bytes;
// "EVENT_OUT_DEVICE_DEFAULT_CHANGE" fills one completely with its 31 characters and the
// terminating zero.
const char g_audLayerEventStrArr[AUD_LAYER_EVENT_NUM][32] = {
    "EVENT_IO_VOL       ", "EVENT_INPUT_STATUS ", "EVENT_OUTPUT_STATUS", "EVENT_ENC_BANDWIDTH",
    "EVENT_DEC_ERR      ", "EVENT_AUD_SER_START", "EVENT_SDLOCN_ANGLE ", "EVENT_ASR_BOS      ",
    "EVENT_ASR_EOS      ", "EVENT_TTS_END      ", "EVENT_STREAM_LINK  ", "EVENT_LOCAL_VAD    ",
    "EVENT_FENCE_VAD    ", "EVENT_AUDIO_CAP    ", "EVENT_HOWLING      ", "EVENT_IN_GAIN_CHANGE",
    "EVENT_OUT_GAIN_CHANGE", "EVENT_IN_DEVICE_DEFAULT_CHANGE", "EVENT_OUT_DEVICE_DEFAULT_CHANGE",
    "EVENT_DEV_LISTS_CHANGE", "EVENT_OUTPUT_MODE    ", "EVENT_PROJECTION_CODE_FIND", "EVENT_BUTT         ", "",
};

/* Release functions of event data, by event id; no event has one. */
typedef void (*AudEventFreeFn)(void *data);
const AudEventFreeFn g_eventFreeMemInfo[AUD_LAYER_EVENT_NUM] = {};

/* The data block of a layer message: only a header that carried data has one. The parameters of
 * a plain message are numbers, never addresses, whatever their values. */
const void *LayerData(const AudSerMsg *msg, const TagMsgBlock *header, uint32_t len)
{
    if (header->dataLen == 0u || header->data == nullptr) {
        return nullptr;
    }
    return AudSerMsgGetData(msg, len);
}

// Runs before the task is created and again when its thread ends. It takes g_historyLock, which is
// not recursive, so the caller must not hold it. The atomics are cleared one by one, not with
// memset, so a new atomic field has to be added here by hand.
void ClearInfo()
{
    AudLayerInfo &l = g_audLayerInfo;
    for (std::atomic<uint32_t> *w :
         {&l.masterCpuId, &l.localCpuId, &l.isInitOk, &l.isConnectOk, &l.isGetMaster, &l.sessionId, &l.hbMissCount,
          &l.hbSendCount, &l.hbSendCountAtAck, &l.hbMissThreshold, &l.isFindMaster, &l.gainRangeMin,
          &l.gainRangeMax}) {
        w->store(0);
    }
    l.codecCapValid.store(0);
    l.gainRangeValid.store(0);
    l.isServiceStarted.store(0);
    std::lock_guard<std::mutex> guard(g_historyLock);
    memset(l.procName, 0, sizeof(l.procName));
    memset(l.registrationList, 0, sizeof(l.registrationList));
    memset(l.historyList, 0, sizeof(l.historyList));
    memset(l.codecCapCache, 0, sizeof(l.codecCapCache));
}

// These are two separate loads, not one snapshot. The session may end right after a true answer,
// so callers still have to check the result of their send.
bool Connected()
{
    return g_audLayerInfo.isInitOk.load() == 1u && g_audLayerInfo.isConnectOk.load() == 1u;
}

// p1 is either a number or the address of p2 bytes. The message does not tell which; the data flag
// given when sending does.
AudSerMsg LayerMsg(uint16_t id, intptr_t p1, int32_t p2)
{
    AudSerMsg m;
    memset(&m, 0, sizeof(m));
    m.udwTaskID = TASKIDX_AUDLAYER;
    m.uwMsgID = id;
    m.sdwParam1 = p1;
    m.sdwParam2 = p2;
    return m;
}

/* Posts a session message to the service; the bus result. */
uint32_t PostToMaster(uint16_t id, intptr_t p1, int32_t p2, bool withData)
{
    const AudSerMsg m = LayerMsg(id, p1, p2);
    // The address is read at each send. In a running task masterCpuId is 0xFFFFFFFF until a master
    // has answered, and AUD_LAYER_MASTER_QUIT_CPU after one has quit.
    return AudApiAsynTransferMasterMsg(g_audLayerInfo.masterCpuId.load(), TASKIDX_AUDLAYER, TASKIDX_AUDIOCTRL, &m,
                                       withData ? 1u : 0u);
}

void PutU32(uint8_t *p, uint32_t v)
{
    memcpy(p, &v, sizeof(v));
}

// Touches no session state, so that this work stays on the layer thread. A tick that cannot be
// posted is lost, and the next period brings another.
int32_t AudioLayerTimerFunc(OsTmrInfo *)
{
    char name[AUD_LAYER_PROC_NAME_LEN] = {0};
    if (AudLayerGetProcName(name, sizeof(name)) != 0u) {
        return 0;
    }
    const AudSerMsg m = LayerMsg(AUD_LYAER_E_MSG_TIMER, 0, 0);
    (void)AudApiAsynTransferLayerMsg(AudApiGetLocalCpuId(), name, TASKIDX_AUDLAYER, &m, 0);
    return 0;
}

/* ---- Search, connection and heartbeat ------------------------------------------------------- */

void AudLayerFindMaster()
{
    AudLayerInfo &l = g_audLayerInfo;
    if (l.isInitOk.load() == 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "layer not init, pro timer failed!");
        return;
    }
    // Both flags are needed to end the search. If the master is known but no connect answer came,
    // the next tick sends the whois again, and its answer leads to a new connect request. This is
    // how a lost connect is retried.
    if (l.isGetMaster.load() == 1u && l.isConnectOk.load() == 1u) {
        return;
    }
    char name[OS_MSG_NAME_LEN] = {0};
    const uint32_t ret = AudLayerGetProcName(name, sizeof(name));
    if (ret != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "OsMsgGetProcName Failed, ret[%d]", static_cast<int>(ret));
        return;
    }
    uint8_t data[AUD_LAYER_WHOIS_DATA_LEN] = {0};
    PutU32(data, l.localCpuId.load());
    // The name buffer has exactly OS_MSG_NAME_LEN bytes, so the copy stays inside it and takes the
    // zeros after the name along.
    memcpy(data + 4, name, OS_MSG_NAME_LEN);
    const uint32_t sent = PostToMaster(AUD_SER_MSG_LAYER_WHOIS_MASTER, reinterpret_cast<intptr_t>(data),
                                       static_cast<int32_t>(sizeof(data)), true);
    if (sent == 0u) {
        AUD_API_LOG(AUD_LOG_INFO, "Layer Send Find Master Msg, ret[%d], layer: %s", 0, name);
    }
}

void AudLayerConnectMasterReq()
{
    AudLayerInfo &l = g_audLayerInfo;
    if (l.isInitOk.load() == 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "layer not init, pro timer failed!");
        return;
    }
    // A further master answer during a live session stops here and requests no second connection.
    if (l.isConnectOk.load() == 1u) {
        return;
    }
    char name[AUD_LAYER_PROC_NAME_LEN] = {0};
    if (AudLayerGetProcName(name, sizeof(name)) != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "OsMsgGetProcName Failed.");
        return;
    }
    AUD_API_LOG(AUD_LOG_INFO, "connect to matster: layerName[%s]", name);
    uint8_t data[AUD_LAYER_CONNECT_DATA_LEN] = {0};
    PutU32(data, l.localCpuId.load());
    memcpy(data + 4, name, sizeof(name));
    const uint32_t ret = PostToMaster(AUD_SER_MSG_LAYER_CONNECT, reinterpret_cast<intptr_t>(data),
                                      static_cast<int32_t>(sizeof(data)), true);
    if (ret != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "Send Msg[%d] To AudLayer Failed! Ret[0x%x]", AUD_SER_MSG_LAYER_CONNECT, ret);
        AUD_API_LOG(AUD_LOG_ERROR, "Send Msg err, Connect Failed.");
    }
}

// Two counts decide when a silent session ends. Starting from counters at 0 and with no answers,
// the n-th heartbeat finds n - 1 outstanding. The 12th finds 11, above the threshold of 10, and
// counts the first miss; the 32nd counts the 21st miss and reaches AUD_LAYER_HB_EXPIRE_COUNT,
// about 16 seconds in at the default period. An outstanding count of 10 or less sets the misses
// back to 0.
void AudLayerSendHeartbeat()
{
    AudLayerInfo &l = g_audLayerInfo;
    if (!Connected()) {
        if (g_noInitLogCount.fetch_add(1) % 1000u == 0u) {
            AUD_API_LOG(AUD_LOG_INFO, "clinet no init[%d] connected[%d]", static_cast<int>(l.isInitOk.load()),
                        static_cast<int>(l.isConnectOk.load()));
        }
        return;
    }
    const uint32_t ret = PostToMaster(AUD_SER_MSG_LAYER_HEARTBEAT, static_cast<int32_t>(l.sessionId.load()), 0, false);
    // A heartbeat that could not be posted returns before the counters, so only posted ones move
    // the session towards its expiry.
    if (ret != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "Send Msg[0x%x] To AudLayer Failed! Ret[0x%x]", AUD_SER_MSG_LAYER_HEARTBEAT, ret);
        if (g_hbFailLogCount.fetch_add(1) % 1000u == 0u) {
            AUD_API_LOG(AUD_LOG_ERROR, "Send Msg err, Send Heartbeat Failed.");
        }
        return;
    }
    // Taken before the current heartbeat is counted. The unsigned difference stays right when the
    // counters wrap.
    const uint32_t outstanding = l.hbSendCount.load() - l.hbSendCountAtAck.load();
    if (outstanding > l.hbMissThreshold.load()) {
        l.hbMissCount.fetch_add(1);
    } else {
        l.hbMissCount.store(0);
    }
    l.hbSendCount.fetch_add(1);
    if (l.hbMissCount.load() >= AUD_LAYER_HB_EXPIRE_COUNT) {
        AUD_API_LOG(AUD_LOG_INFO, "The connection expires. Try to reconnect..");
        l.isConnectOk.store(0);
        l.isServiceStarted.store(0);
        l.isGetMaster.store(0);
        std::lock_guard<std::mutex> guard(g_historyLock);
        // Marks the history entries as not sent, so that the next connect answer subscribes them
        // again. registrationList keeps its callbacks in the meantime.
        for (AudLayerEventNode &n : l.historyList) {
            n.registered = 0;
        }
    }
}

// Reads historyList because the connect handler's resubscriptions are only queued at this point,
// so registrationList may not have the entry yet.
void AudClientNotifyServerStart()
{
    AudLayerInfo &l = g_audLayerInfo;
    AudLayerEventNode entry;
    {
        std::lock_guard<std::mutex> guard(g_historyLock);
        entry = l.historyList[EVENT_AUD_SER_START];
    }
    // With no subscriber isServiceStarted stays 0, so a start event that arrives after a later
    // subscription can still be delivered.
    if (entry.subscribe == 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "No Subscribe, EVENT_AUD_SER_START!");
        return;
    }
    if (l.isServiceStarted.load() == 1u) {
        AUD_API_LOG(AUD_LOG_INFO, "isServiceStart Notify");
        return;
    }
    // Set before the callback. If the service sends the start event as well, AudLayerHandleEvent
    // sees the flag and does not report it a second time.
    l.isServiceStarted.store(1);
    if (entry.callback != nullptr) {
        AUD_API_LOG(AUD_LOG_INFO, "NotifyServerStart succee, Events[EVENT_AUD_SER_START]");
        uint32_t zero = 0;
        // The data address points to a local zero and is valid during the callback only.
        entry.callback(EVENT_AUD_SER_START, entry.privateData, &zero);
    }
}

/* ---- Layer message handlers ------------------------------------------------------------------ */

void AudLayerHandleSubscribeEvent(const AudSerMsg *msg, const TagMsgBlock *header)
{
    const void *data = LayerData(msg, header, sizeof(AudLayerEventNode));
    if (data == nullptr) {
        AudLayerPrintNullPtr(AUD_API_MODULE, __LINE__, "EventNodePtr");
        return;
    }
    AudLayerEventNode node;
    // Copied out because the message bytes need not be aligned for the structure.
    memcpy(&node, data, sizeof(node));
    // VyraAudioSubscribeEvent has checked this already, but the node arrives here as message bytes
    // and its eventId indexes both lists.
    if (node.eventId >= AUD_LAYER_EVENT_NUM) {
        AUD_API_LOG(AUD_LOG_ERROR, "Invalid Event ID, Subscribe Failed!");
        return;
    }
    if (node.subscribe != 0u && node.callback == nullptr) {
        AUD_API_LOG(AUD_LOG_ERROR, "Invalid Event Callback, Subscribe[0x%x] Failed!", node.subscribe);
        return;
    }
    uint8_t body[AUD_LAYER_SUBSCRIBE_DATA_LEN];
    // Read when the request is sent, not when the caller subscribed, so a subscription that waited
    // in the queue across a reconnect carries the new session id.
    PutU32(body, g_audLayerInfo.sessionId.load());
    PutU32(body + 4, node.eventId);
    PutU32(body + 8, node.subscribe);
    const uint32_t ret = PostToMaster(AUD_SER_MSG_LAYER_SUBSCRIBE_EVENT, reinterpret_cast<intptr_t>(body),
                                      static_cast<int32_t>(sizeof(body)), true);
    if (ret != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "Send Msg[%d] To AudLayer Failed! Ret[0x%x]", AUD_SER_MSG_LAYER_SUBSCRIBE_EVENT,
                    ret);
        AUD_API_LOG(AUD_LOG_ERROR, "Send Msg Err, Subscribe[%d] Event[0x%x] Failed.", static_cast<int>(node.subscribe),
                    node.eventId);
        return;
    }
    // Registered means posted to the service, not confirmed by it; a failed post has left both
    // lists as they were. An unsubscribe takes the same path and stores a node with subscribe 0,
    // which makes AudLayerHandleEvent drop later events.
    node.registered = 1;
    {
        std::lock_guard<std::mutex> guard(g_historyLock);
        g_audLayerInfo.historyList[node.eventId].registered = 1;
        g_audLayerInfo.registrationList[node.eventId] = node;
    }
    AUD_API_LOG(AUD_LOG_INFO, "reg[%d] Event[0x%x] ok.", static_cast<int>(node.subscribe), node.eventId);
}

void AudLayerHandleEvent(const AudSerMsg *msg, const TagMsgBlock *header)
{
    const uint32_t eventId = msg->uwSubMsgID;
    if (eventId >= AUD_LAYER_EVENT_NUM) {
        AUD_API_LOG(AUD_LOG_ERROR, "Invalid Event[0x%x], Handle Failed!", eventId);
        return;
    }
    // A copy taken under the lock lets the callback run without it; a callback that subscribes or
    // cancels would otherwise block on g_historyLock.
    AudLayerEventNode reg;
    {
        std::lock_guard<std::mutex> guard(g_historyLock);
        reg = g_audLayerInfo.registrationList[eventId];
    }
    if (reg.subscribe == 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "No Subscribe, Handle Event[0x%x] Failed!", eventId);
        return;
    }
    if (reg.callback == nullptr) {
        AUD_API_LOG(AUD_LOG_ERROR, "Invalid Callback, Handle  Event[0x%x] Failed!", eventId);
        return;
    }
    // Either this branch or AudClientNotifyServerStart reports the start, whichever comes first.
    // The flag falls back to 0 when the session expires or the master quits.
    if (eventId == EVENT_AUD_SER_START) {
        if (g_audLayerInfo.isServiceStarted.load() == 1u) {
            AUD_API_LOG(AUD_LOG_INFO, "isServiceStarted..");
            return;
        }
        AUD_API_LOG(AUD_LOG_INFO, "isServiceStart Notify1");
        g_audLayerInfo.isServiceStarted.store(1);
    }
    /* Only a message that carries data hands an address on; a plain one's parameter is a number. */
    void *data = header->dataLen != 0u ? reinterpret_cast<void *>(msg->sdwParam1) : nullptr;
    // Runs on the layer thread, so a slow callback holds up ticks, heartbeat answers and further
    // events. No length is passed: the callback has to know the data's size from the event id and
    // accept a null pointer.
    reg.callback(eventId, reg.privateData, data);
    if (g_eventFreeMemInfo[eventId] != nullptr && data != nullptr) {
        g_eventFreeMemInfo[eventId](data);
    }
}

void AudLayerHandleTimer(const AudSerMsg *, const TagMsgBlock *)
{
    // The flag controls the search alone; the heartbeat checks the connection itself.
    if (g_audLayerInfo.isFindMaster.load() == 1u) {
        AudLayerFindMaster();
    }
    AudLayerSendHeartbeat();
}

void AudLayerHandleHeartBeat(const AudSerMsg *, const TagMsgBlock *)
{
    // The answer is not matched to one heartbeat but settles everything sent so far: with 7 sent
    // and 5 settled, the outstanding count drops from 2 to 0.
    g_audLayerInfo.hbSendCountAtAck.store(g_audLayerInfo.hbSendCount.load());
}

void AudLayerHandleConnectAck(const AudSerMsg *msg, const TagMsgBlock *)
{
    AudLayerInfo &l = g_audLayerInfo;
    /* The session id first: a caller that sees the session up uses the right one. */
    l.sessionId.store(static_cast<uint32_t>(msg->sdwParam1));
    l.isConnectOk.store(1);
    AUD_API_LOG(AUD_LOG_INFO, "Aud Layer Connect Ok. sId[%d]", static_cast<int>(l.sessionId.load()));
    AudLayerEventNode pending[AUD_LAYER_EVENT_NUM];
    {
        std::lock_guard<std::mutex> guard(g_historyLock);
        // The loop below works on a copy because VyraAudioSubscribeEvent takes g_historyLock
        // itself.
        memcpy(pending, l.historyList, sizeof(pending));
    }
    for (uint32_t id = 0; id < AUD_LAYER_EVENT_NUM; ++id) {
        const AudLayerEventNode &n = pending[id];
        if (n.subscribe != 0u && n.saved == 1u && n.registered == 0u) {
            // isConnectOk has to be set by now, otherwise this call would just save the entry
            // again and post nothing. It puts a message into this task's own queue, which is
            // handled after this handler has returned.
            const uint32_t ret = VyraAudioSubscribeEvent(id, 1, n.callback, n.privateData);
            AUD_API_LOG(AUD_LOG_INFO, "Resubscribe to Events[%s],ret = %d", g_audLayerEventStrArr[id],
                        static_cast<int>(ret));
        }
    }
    AudClientNotifyServerStart();
}

void AudLayerHandleMasterDisconnect(const AudSerMsg *, const TagMsgBlock *)
{
    AudLayerInfo &l = g_audLayerInfo;
    /* The session's words before its flag: whoever sees it down sees them cleared. */
    l.masterCpuId.store(AUD_LAYER_MASTER_QUIT_CPU);
    l.sessionId.store(0);
    // Stops the search by ticks. A new session then starts with an AUD_LYAER_E_MSG_IAMMASTER
    // message, or after a repeated VyraAudioClientInit has set the flag again.
    l.isFindMaster.store(0);
    l.isServiceStarted.store(0);
    l.isGetMaster.store(0);
    l.isConnectOk.store(0);
    if (g_audLayerInfoOn.load() == 1u) {
        printf("\r\nInfo: <AUDLAYER><%s><%u>: ", AUD_API_MODULE, static_cast<unsigned>(__LINE__));
        printf("master quit, disconnect Ok.\n");
    }
}

void AudLayerHandleMasterAck(const AudSerMsg *msg, const TagMsgBlock *header)
{
    const void *data = LayerData(msg, header, AUD_LAYER_IAMMASTER_DATA_LEN);
    if (data == nullptr) {
        AudLayerPrintNullPtr(AUD_API_MODULE, __LINE__, "msg->sdwParam1");
        return;
    }
    uint32_t cpu = 0;
    memcpy(&cpu, data, sizeof(cpu));
    g_audLayerInfo.isGetMaster.store(1);
    // Has to be stored before the connect request below, because PostToMaster takes the
    // destination from it.
    g_audLayerInfo.masterCpuId.store(cpu);
    AUD_API_LOG(AUD_LOG_INFO, "Aud Layer Get Master[0x%x] Ok.", cpu);
    AudLayerConnectMasterReq();
}

typedef void (*AudLayerMsgProc)(const AudSerMsg *msg, const TagMsgBlock *header);
struct AudLayerMsgProcEntry {
    uint32_t id;
    AudLayerMsgProc proc;
};
// AudLayerMsgHandler indexes this table by message id and does not compare the id field, so the
// rows must stand in the order of the ids. An id without a row has a null proc, which the handler
// refuses.
const AudLayerMsgProcEntry g_audLayerMsgProcArr[AUD_LYAER_E_MSG_BUTT] = {
    {AUD_LYAER_E_MSG_SUBSCRIBE, AudLayerHandleSubscribeEvent},
    {AUD_LYAER_E_MSG_EVENT, AudLayerHandleEvent},
    {AUD_LYAER_E_MSG_TIMER, AudLayerHandleTimer},
    {AUD_LYAER_E_MSG_HEARTBEAT, AudLayerHandleHeartBeat},
    {AUD_LYAER_E_MSG_CONNECT_ACK, AudLayerHandleConnectAck},
    {AUD_LYAER_E_MSG_MASTER_QUIT, AudLayerHandleMasterDisconnect},
    {AUD_LYAER_E_MSG_IAMMASTER, AudLayerHandleMasterAck},
};

/* ---- The task ------------------------------------------------------------------------------------- */

int AudLayerTaskEntry(OsTaskInfo *)
{
    AudLayerInfo &l = g_audLayerInfo;
    g_layerThread.store(pthread_self());
    // Set here on the new thread and not in VyraAudioClientInit, so that call may return while
    // isInitOk is still 0.
    l.isInitOk.store(1);
    l.hbMissThreshold.store(AUD_LAYER_HB_MISS_THRESHOLD);
    l.masterCpuId.store(0xFFFFFFFFu);
    l.localCpuId.store(0);
    l.isConnectOk.store(0);
    l.isGetMaster.store(0);
    l.isServiceStarted.store(0);
    l.isFindMaster.store(1);
    const uint32_t tmr = AudLayerInitTimer();
    AUD_API_LOG(AUD_LOG_INFO, "create Timer ret:%#x.", tmr);
    AUD_API_LOG(AUD_LOG_INFO, "Aud Layer Timer init success!");
    (void)OsPthreadSetName(AUD_LAYER_THREAD_NAME);
    const uint32_t ret = OsMsgTaskRoutineByName(AUD_LAYER_TASK_NAME);
    if (ret != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "OsMsgTaskRoutineByName ret: %d", static_cast<int>(ret));
    }
    // The order of the cleanup matters. The timer goes first to stop the ticks, then the state is
    // cleared, and g_taskAlive falls last: from that moment a new VyraAudioClientInit may start a
    // task, and a later ClearInfo would wipe its state.
    AudLayerDelTimer();
    ClearInfo();
    {
        std::lock_guard<std::mutex> guard(g_taskLock);
        g_taskAlive = false;
    }
    g_taskEnded.notify_all();
    return 0;
}

OsTaskInfo g_audLayerTaskInfo[1] = {
    {AUD_LAYER_TASK_NAME, 0, 0, AUD_LAYER_TASK_DEPTH, AudLayerMsgHandler, AudLayerTaskEntry},
};

// Event callbacks run on the layer thread. VyraAudioClientUninit called from one of them would
// otherwise wait for its own thread to end.
bool OnLayerThread()
{
    return pthread_equal(g_layerThread.load(), pthread_self()) != 0;
}

/* Waits until the layer task's thread has cleaned up (not from that thread itself). */
void WaitTaskEnded()
{
    if (OnLayerThread()) {
        return;
    }
    // The predicate also covers a thread that ended before the wait began. After 10 seconds the
    // wait gives up without an error; g_taskAlive is then still true, and VyraAudioClientInit
    // refuses until the thread has ended.
    std::unique_lock<std::mutex> lock(g_taskLock);
    (void)g_taskEnded.wait_for(lock, std::chrono::seconds(10), [] { return !g_taskAlive; });
}

uint32_t AudLayerTaskQuit()
{
    AudLayerInfo &l = g_audLayerInfo;
    // Sent first because the ending thread clears sessionId. A failure is only logged, so the
    // local task can end without a reachable master.
    const uint32_t sent = PostToMaster(AUD_SER_MSG_LAYER_DISCONNECT, static_cast<int32_t>(l.sessionId.load()), 0, false);
    if (sent != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "Send Msg[0x%x] To AudLayer Failed! Ret[0x%x]", AUD_SER_MSG_LAYER_DISCONNECT, sent);
        AUD_API_LOG(AUD_LOG_ERROR, "Send Disconnect Msg To Master Failed!");
    }
    char name[AUD_LAYER_PROC_NAME_LEN] = {0};
    const uint32_t got = AudLayerGetProcName(name, sizeof(name));
    if (got != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "OsMsgGetProcName failed, ret[0x%x]", got);
        return got;
    }
    const uint32_t ret = OsMsgUnregTask(name, 0, AUD_LAYER_TASK_NAME);
    if (ret == 0u) {
        WaitTaskEnded();
    }
    // After a completed wait ClearInfo has already done this. It matters when the wait was skipped
    // or timed out, so that callers see the session down at once.
    l.isInitOk.store(0);
    l.isConnectOk.store(0);
    AUD_API_LOG(AUD_LOG_INFO, "AudLayerTaskQuit ret[0x%x]", ret);
    return ret;
}

}  // namespace

AudLayerInfo *AudGetLayerInfo(void)
{
    return &g_audLayerInfo;
}

// Not recursive: calls that take the lock themselves, such as VyraAudioSubscribeEvent or
// VyraAudioQueryEvent, must not be made while holding it. Each lock needs an AudLayerUnlock on
// every way out.
void AudLayerLock(void)
{
    g_historyLock.lock();
}

void AudLayerUnlock(void)
{
    g_historyLock.unlock();
}

void AudLayerPrintNullPtr(const char *file, uint32_t line, const char *what)
{
    if (g_audLayerTraceOn.load() == 1u) {
        printf("\r\nError: <AUDLAYER><%s><%u>: ", AudioGetFileName(file), static_cast<unsigned>(line));
        printf("Check pointer Failed ! %s is NULL ~!\n", what);
    }
}

uint32_t AudLayerGetProcName(char *buf, uint32_t size)
{
    return OsMsgGetProcName(buf, size);
}

int AudLayerMsgHandler(TagMsgBlock *header)
{
    if (header == nullptr) {
        AudLayerPrintNullPtr(AUD_API_MODULE, __LINE__, "osMsg");
        return static_cast<int>(AUD_SER_ERR_NULL);
    }
    AudSerMsg msg;
    memset(&msg, 0, sizeof(msg));
    const uint32_t check = AudSerParseOsMsgBlockSafety(header, &msg);
    if (check != 0u) {
        return static_cast<int>(check);
    }
    // The range has to be checked before the id is used as an index below.
    if (msg.uwMsgID >= AUD_LYAER_E_MSG_BUTT) {
        AUD_API_LOG(AUD_LOG_ERROR, "Unsupport MSG[0X%x]", msg.uwMsgID);
        return 1;
    }
    const AudLayerMsgProcEntry &e = g_audLayerMsgProcArr[msg.uwMsgID];
    if (e.proc == nullptr) {
        AUD_API_LOG(AUD_LOG_ERROR, "Invalid Callback, Pro Msg[0x%x] Failed", msg.uwMsgID);
        return 1;
    }
    e.proc(&msg, header);
    return 0;
}

/* ---- Timer ------------------------------------------------------------------------------------------ */

uint32_t AudioApiStartTimer(int32_t (*callback)(OsTmrInfo *), uint32_t interval10Ms)
{
    OsTmrInfo info;
    memset(&info, 0, sizeof(info));
    // Counted in units of 10 ms: the default of 50 gives the period of 500 ms.
    info.interval10Ms = interval10Ms;
    info.tmrType = OS_TMR_TYPE_PERIOD;
    info.callback = callback;
    void *handle = nullptr;
    const int32_t ret = OsTmrCreate(&info, &handle);
    if (ret != 0) {
        return static_cast<uint32_t>(ret);
    }
    // There is room for one handle. A second start without AudLayerDelTimer in between would lose
    // the handle of the first timer.
    g_timerHandle.store(handle);
    return 0;
}

uint32_t AudLayerInitTimer(void)
{
    // Read once at each task start, so AudLayerSeamSetTimerTicks has to be called before
    // VyraAudioClientInit to have an effect. A value of 0 counts as success.
    const uint32_t ticks = g_timerTicks.load();
    if (ticks == 0u) {
        return 0;
    }
    return AudioApiStartTimer(AudioLayerTimerFunc, ticks);
}

void AudLayerDelTimer(void)
{
    // The exchange takes the handle away in one step, so two calls cannot delete the same timer.
    void *handle = g_timerHandle.exchange(nullptr);
    if (handle != nullptr) {
        (void)OsTmrDelete(handle);
    }
}

uint32_t AudLayerGetLolcalCpuId(void)
{
    return AUD_LAYER_CPU_ID;
}

void AudLayerSeamSetTimerTicks(uint32_t ticks)
{
    g_timerTicks.store(ticks);
}

/* ---- Calls of the callers ----------------------------------------------------------------------- */

extern "C" {

// A return of 0 means that the task was created, not that a session exists;
// VyraAudioWaitForClientReady waits for that. A failed log setup does not stop the start.
VYRA_AUDIO_API_API uint32_t VyraAudioClientInit(void)
{
    AudLayerInfo &l = g_audLayerInfo;
    AUD_API_LOG(AUD_LOG_INFO, "VyraAudioClientInit enter");
    // Answers and events are taken from this process's user in the audio family's processes.
    AudSerSetSenderCheckMode(AUD_SER_CHECK_PROCESS);
    const uint32_t logRet = AudioApiLogInit();
    if (logRet != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "Init AudioApiLog Failed[0x%x].", logRet);
    } else {
        AUD_API_LOG(AUD_LOG_INFO, "AudioApi.log init success!");
    }
    AUD_API_LOG(AUD_LOG_INFO, "InitComponents end");
    AUD_API_LOG(AUD_LOG_INFO, "layerInfoPtr->isInitOk[%u]", l.isInitOk.load());
    {
        /* A task that is still starting or ending counts as running: clearing the state under it
         * would wipe what its thread is writing. */
        std::lock_guard<std::mutex> guard(g_taskLock);
        if (l.isInitOk.load() == 1u || g_taskAlive) {
            // The call still fails with 1, but it switches the search on again after a master has
            // quit.
            l.isFindMaster.store(1);
            AUD_API_LOG(AUD_LOG_ERROR, "layer Has Init.");
            return 1;
        }
        // Claimed under the same lock as the test above, so of two simultaneous calls only one
        // creates the task.
        g_taskAlive = true;
    }
    // Has to come before OsCreateTask, because the new thread sets its flags as soon as it runs.
    ClearInfo();
    l.localCpuId.store(0);
    const uint32_t ret = OsCreateTask(g_audLayerTaskInfo, 1);
    if (ret != 0u) {
        {
            std::lock_guard<std::mutex> guard(g_taskLock);
            // No thread exists that would clear the flag, and leaving it set would make later
            // calls fail as already running.
            g_taskAlive = false;
        }
        AUD_API_LOG(AUD_LOG_ERROR, "demo_init  RegTask Failed!!, ret[0x%x]", ret);
        return 1;
    }
    AUD_API_LOG(AUD_LOG_INFO, "OsCreateTask success");
    char name[AUD_LAYER_PROC_NAME_LEN] = {0};
    const uint32_t got = AudLayerGetProcName(name, sizeof(name));
    if (got != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "VyraAudioClientInit OsMsgGetProcName failed ret[0x%x]", got);
        return 1;
    }
    {
        std::lock_guard<std::mutex> guard(g_historyLock);
        // Kept for the timeout line of VyraAudioWaitForClientReady.
        memcpy(l.procName, name, sizeof(l.procName));
    }
    return 0;
}

VYRA_AUDIO_API_API uint32_t VyraAudioClientUninit(void)
{
    AUD_API_LOG(AUD_LOG_INFO, "Call VyraAudioClientUninit");
    if (g_audLayerInfo.isInitOk.load() == 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "Audio Layer Not Create.");
        return 1;
    }
    // Cancelling needs the session, so it comes before the quit. It fails when there is no
    // connection; that is logged and the task is ended all the same.
    if (VyraAudioCancelAllEvent() != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "VyraAudioCancelAllEventr Not OK.");
    }
    if (AudLayerTaskQuit() != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "AudLayerTaskQuit Not OK.");
        return 1;
    }
    return 0;
}

// Makes up to 301 checks with a pause of 10 ms after each failed one, about 3 seconds. It must not
// be called from an event callback: the connect answer is handled by the layer thread, which would
// be blocked here.
VYRA_AUDIO_API_API uint32_t VyraAudioWaitForClientReady(void)
{
    AUD_API_LOG(AUD_LOG_INFO, "VyraAudioWaitForClientReady enter");
    for (uint32_t i = 0; i < AUD_LAYER_READY_CHECKS; ++i) {
        if (Connected()) {
            AUD_API_LOG(AUD_LOG_INFO, "VyraAudioWaitForClientReady succeed");
            return 0;
        }
        AudApiSleepMs(AUD_LAYER_READY_PAUSE_MS);
    }
    char name[AUD_LAYER_PROC_NAME_LEN] = {0};
    {
        std::lock_guard<std::mutex> guard(g_historyLock);
        // Leaves out the last byte, which stays zero and ends the string.
        memcpy(name, g_audLayerInfo.procName, sizeof(name) - 1u);
    }
    AUD_API_LOG(AUD_LOG_ERROR, "[%s] client check ready timeout!!, isInitOk[%u], isConnectOk[%u]", name,
                g_audLayerInfo.isInitOk.load(), g_audLayerInfo.isConnectOk.load());
    return 1;
}

VYRA_AUDIO_API_API uint32_t VyraAudioCheckReady(void)
{
    // Here 1 means ready, unlike the other calls of this group, where 0 is success.
    return Connected() ? 1u : 0u;
}

VYRA_AUDIO_API_API uint32_t VyraAudioSubscribeEvent(uint32_t eventId, uint8_t subscribe, VyraAudioEventCallback callback,
                                                    uint32_t privateData)
{
    if (eventId >= AUD_LAYER_EVENT_NUM) {
        AUD_API_LOG(AUD_LOG_ERROR, "Invalid Event ID[0x%x], Subscribe Failed.", eventId);
        return 1;
    }
    if (subscribe != 0u && callback == nullptr) {
        AUD_API_LOG(AUD_LOG_ERROR, "Invalid Event Callback, Subscribe Event[0x%x] Failed.", eventId);
        return 1;
    }
    AudLayerEventNode node;
    {
        std::lock_guard<std::mutex> guard(g_historyLock);
        AudLayerEventNode &h = g_audLayerInfo.historyList[eventId];
        h.eventId = eventId;
        h.subscribe = subscribe;
        h.privateData = privateData;
        h.callback = callback;
        h.saved = 1;
        node = h;
    }
    // The entry is saved before this test so that none is missed. The connect handler raises
    // isConnectOk first and copies the history afterwards, so if the flag is still down here, that
    // later copy contains the entry. The return of 0 then means saved, not sent.
    if (!Connected()) {
        AUD_API_LOG(AUD_LOG_WARN, "save Subscribe Event[%u] to history list, wait audio start.", eventId);
        return 0;
    }
    const AudSerMsg m = LayerMsg(AUD_LYAER_E_MSG_SUBSCRIBE, reinterpret_cast<intptr_t>(&node),
                                 static_cast<int32_t>(sizeof(node)));
    const uint32_t ret = AudLayerTransferDataMsg2Layer(&m);
    // On failure the caller gets 1, yet the entry stays in the history list.
    if (ret != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "Send Msg Failed[0x%x], subscribe Event[0x%x] Failed!", ret, eventId);
        return 1;
    }
    AUD_API_LOG(AUD_LOG_INFO, "Event ID[0x%x],reg ok.", eventId);
    return 0;
}

VYRA_AUDIO_API_API uint32_t VyraAudioQueryEvent(uint32_t eventId, uint8_t *subscribed, uint32_t *privateData)
{
    if (subscribed == nullptr || privateData == nullptr) {
        AudLayerPrintNullPtr(AUD_API_MODULE, __LINE__, subscribed == nullptr ? "subsPtr" : "privateData");
        return 1;
    }
    if (eventId >= AUD_LAYER_EVENT_NUM) {
        AUD_API_LOG(AUD_LOG_ERROR, "Invalid Event ID[0x%x], Subscribe Failed.", eventId);
        return 1;
    }
    if (!Connected()) {
        AUD_API_LOG(AUD_LOG_ERROR, "audio layer not init, Subscribe Event[0x%x] Failed.", eventId);
        return 1;
    }
    // Answers from registrationList, so a subscription made just before may still read as 0 until
    // the layer thread has posted it to the service.
    std::lock_guard<std::mutex> guard(g_historyLock);
    *subscribed = static_cast<uint8_t>(g_audLayerInfo.registrationList[eventId].subscribe);
    *privateData = g_audLayerInfo.registrationList[eventId].privateData;
    return 0;
}

VYRA_AUDIO_API_API uint32_t VyraAudioCancelAllEvent(void)
{
    {
        std::lock_guard<std::mutex> guard(g_historyLock);
        // Cleared even when there is no connection and the call returns 1, so that a later session
        // does not bring the old subscriptions back.
        memset(g_audLayerInfo.historyList, 0, sizeof(g_audLayerInfo.historyList));
    }
    if (!Connected()) {
        AUD_API_LOG(AUD_LOG_ERROR, "audio layer not init, Cancel Event Failed.");
        return 1;
    }
    const uint32_t ret =
        PostToMaster(AUD_SER_MSG_LAYER_CANCEL_ALL_EVENT, static_cast<int32_t>(g_audLayerInfo.sessionId.load()), 0, false);
    if (ret != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "Send Msg[0x%x] To AudLayer Failed! Ret[0x%x]", AUD_SER_MSG_LAYER_CANCEL_ALL_EVENT,
                    ret);
        AUD_API_LOG(AUD_LOG_ERROR, "Send Msg err, Cancel All Event Failed.");
        return 1;
    }
    {
        std::lock_guard<std::mutex> guard(g_historyLock);
        // Follows a successful post; after a failed one the registered callbacks stay and still
        // receive events.
        memset(g_audLayerInfo.registrationList, 0, sizeof(g_audLayerInfo.registrationList));
    }
    AUD_API_LOG(AUD_LOG_INFO, "Cancel All Event Success.");
    return 0;
}

}  // extern "C"
