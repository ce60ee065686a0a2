// The registry of client layers. Every process using the audio client library runs a layer task
// "AUDLAYER" that asks for the master, connects, subscribes to client events and is sent
// heartbeats; a layer whose heartbeats cannot be sent six times in a row is marked offline but
// keeps its identity, so a reconnection under the same processor id and name gets its old
// session index and subscriptions back.
//
// The control task handles the layer messages and the heartbeat round, but notifications also
// come from stream threads (the end of speech synthesis), so the nodes and the capability cache
// are kept under one mutex.
#include "registry/audio_layer_registry.h"

#include <cstring>
#include <mutex>

#include "audio_service_internal.h"
#include "streams/audio_stream.h"
#include "vyra_audio_common.h"

namespace {

// Tracks connected layers in a growable node array and sends them acknowledgements, heartbeats and
// events. Incoming messages enter through AudmCtrlProLayerMsg, which takes g_mu and picks a
// handler; notifications enter through AudioNotifyEvent, which walks the same nodes and sends to
// those subscribed. AudmCtrlInitLayerEventManage has to run first, because without a node array no
// layer can be registered. A node is free while inUse is 0, and a non-zero index means it still
// carries an identity. The lookup and send functions take no lock themselves, so their callers
// must hold g_mu.
AudmCtrlEventManage g_manage{};
// Recursive because AudmCtrlProLayerMsg calls AudmCtrlProLayerHeartbeat with the lock held, and
// that function locks again.
std::recursive_mutex g_mu;
uint8_t g_cap[AUD_LAYER_CAP_LEN];
uint32_t g_capValid = 0;
// An atomic outside g_mu, so AudioNotifyEvent can fetch and run the observer without holding the
// registry.
std::atomic<AudLayerEventObserver> g_observer{nullptr};

constexpr char kStartText[] = "AUDIO START OK.";
static_assert(sizeof(kStartText) == 16, "the start text travels with its NUL");

void CheckFailed(const char *fn, const char *what)
{
    AUD_TRACE(0u, "[%s] Check pointer Failed ! %s is NULL ~!", fn, what);
}

// Copies a process name out of a record field of fieldLen bytes, always terminated inside dst.
void CopyName(char (&dst)[AUD_LAYER_PROC_NAME_LEN], const char *src, size_t fieldLen)
{
    memset(dst, 0, sizeof(dst));
    // The source field may lack a NUL, so the search is bounded: a 16-byte field yields up to 16
    // characters, a 64-byte one at most 63, which leaves the last zero of dst in place.
    const size_t n = strnlen(src, fieldLen < sizeof(dst) ? fieldLen : sizeof(dst) - 1u);
    memcpy(dst, src, n < sizeof(dst) - 1u ? n : sizeof(dst) - 1u);
}

// Common path of the two transfer functions. dataFlag 1 goes with messages whose sdwParam1 is an
// address and sdwParam2 a byte count, 0 with messages that carry plain values. A bus error is
// traced here and reduced to 1.
uint32_t Send(const char *fn, uint32_t cpuId, const char *procName, AudSerMsg *msg, uint32_t dataFlag)
{
    if (procName == nullptr) {
        CheckFailed(fn, "dstProcName");
        return 1u;
    }
    if (msg == nullptr) {
        CheckFailed(fn, "msgPtr");
        return 1u;
    }
    const uint32_t ret = AudsSendMsgToCpu(cpuId, TASKIDX_AUDMCTRL, TASKIDX_AUDLAYER, procName, msg, dataFlag);
    if (ret != 0u) {
        AUD_TRACE(0u, "[%s] Send Msg[0x%x] To Layer Failed! Ret[0x%x]", fn, static_cast<unsigned>(msg->uwMsgID), ret);
        return 1u;
    }
    return 0u;
}

// The index of an offline layer is not found here, so such a layer must connect again before it
// can subscribe, cancel or disconnect.
AudmCtrlLayerNode *NodeInUse(uint32_t index)
{
    AudmCtrlLayerNode *node = AudmCtrlGetNodeByClientId(&g_manage, index);
    if (node == nullptr) {
        AUD_LOGE("Get Node By Session[0x%x] Failed.", index);
    }
    return node;
}

// Answers with a zero-filled block and touches no node, so the asker need not be connected. The
// request holds a 4-byte processor id followed by a 16-byte name field.
void ProFindMaster(const AudSerMsg *msg)
{
    const auto *rec = static_cast<const uint8_t *>(AudSerMsgGetData(msg, AUD_LAYER_WHOIS_DATA_LEN));
    if (rec == nullptr) {
        CheckFailed("AudmCtrlProLayerFindMaster", "msgPtr->sdwParam1");
        return;
    }
    uint32_t cpuId = 0;
    memcpy(&cpuId, rec, 4);
    char name[AUD_LAYER_PROC_NAME_LEN];
    CopyName(name, reinterpret_cast<const char *>(rec + 4), 16u);
    AUD_LOGI("Send LayerFindMaster Msg, cpuId[%d], procName[%s]", static_cast<int>(cpuId), name);
    uint8_t master[AUD_LAYER_IAMMASTER_DATA_LEN] = {0};
    AudSerMsg out;
    memset(&out, 0, sizeof(out));
    out.uwMsgID = AUD_LYAER_E_MSG_IAMMASTER;
    out.sdwParam1 = reinterpret_cast<intptr_t>(master);
    out.sdwParam2 = static_cast<int32_t>(sizeof(master));
    const uint32_t ret = AudmCtrlTransferDataMsg2Layer(cpuId, name, &out);
    if (ret != 0u) {
        AUD_LOGE("AudmCtrlProLayerFindMaster, Send AUD_LYAER_E_MSG_IAMMASTER Failed, ret[%d]", static_cast<int>(ret));
    }
}

// Looks for the processor id and name first, so connecting twice returns the same index instead of
// taking a second node. The index goes back in the acknowledgement; if that cannot be sent, the
// node stays registered.
void ProConnect(const AudSerMsg *msg)
{
    const auto *rec = static_cast<const uint8_t *>(AudSerMsgGetData(msg, AUD_LAYER_CONNECT_DATA_LEN));
    if (rec == nullptr) {
        CheckFailed("AudmCtrlProLayerConnect", "procInfoPtr");
        return;
    }
    uint32_t cpuId = 0;
    memcpy(&cpuId, rec, 4);
    char name[AUD_LAYER_PROC_NAME_LEN];
    // A 64-character name fills the field without its NUL: it is cut to 63 inside the node.
    CopyName(name, reinterpret_cast<const char *>(rec + 4), AUD_LAYER_PROC_NAME_LEN);
    AUD_LOGI("procInfoPtr->layerProcName=%s", name);
    AudmCtrlLayerNode *node = AudmCtrlGetExistEventNode(&g_manage, cpuId, name);
    if (node != nullptr) {
        AUD_LOGI("Layer[%s] Has Connect Before.", name);
        node->inUse = 1u;
        // A layer that went offline comes back with a failure run of 6; without this reset a
        // single failed heartbeat would put it offline again.
        node->sndFailInRow = 0u;
    } else {
        node = AudmCtrlGetEmptyEventNode(&g_manage);
        if (node == nullptr) {
            AUD_LOGE("Get Node Err, Layer[%s] Connect Failed.", name);
            return;
        }
        node->inUse = 1u;
        node->layerCpuId = cpuId;
        node->timeoutThrd = AUD_LAYER_TIMEOUT_THRD;
        // Counting up before use makes the first index 1, which leaves 0 to mark a node without
        // identity.
        node->index = ++g_manage.historyConnectCnt;
        node->sndFailInRow = 0u;
        memcpy(node->layerProcName, name, sizeof(name));
        AUD_LOGI("AudmCtrlProLayerConnect, Layer Request Connect, ProcName[%s]", name);
    }
    if (AudmCtrlSendConnectAck2Layer(cpuId, name, node->index) != 0u) {
        AUD_LOGE("Send Connect Ack [0x%x:%s]Failed.", cpuId, name);
    }
}

// The data holds three 32-bit words: session index, event id and the subscription value, where 0
// means not subscribed. Two events are answered at once from stored state, so a layer that
// subscribes late still gets them.
void ProSubscribe(const AudSerMsg *msg)
{
    const auto *rec = static_cast<const uint8_t *>(AudSerMsgGetData(msg, AUD_LAYER_SUBSCRIBE_DATA_LEN));
    if (rec == nullptr) {
        CheckFailed("AudmCtrlProLayerSubscribeEvent", "msgPtr->sdwParam1");
        return;
    }
    uint32_t w[3];
    memcpy(w, rec, sizeof(w));
    const uint32_t index = w[0];
    const uint32_t eventId = w[1];
    // eventId indexes subscribe, which has 24 entries, so 23 is the highest accepted.
    if (eventId >= AUD_LAYER_EVENT_COUNT) {
        AUD_LOGE("Invalid Event ID[0X%x], Subscribe Failed.", eventId);
        return;
    }
    AudmCtrlLayerNode *node = NodeInUse(index);
    if (node == nullptr) {
        return;
    }
    node->subscribe[eventId] = w[2];
    AUD_LOGI("Event ok. Proc[%s] ID[0x%x] sub[%d]", node->layerProcName, eventId, static_cast<int>(w[2]));
    // The server is already up, so the start text goes to this node alone instead of through
    // AudioNotifyEvent.
    if (eventId == 5u && AudGetServerInitStatus() == 1u) {
        auto *cont = static_cast<char *>(AudioMemMalloc(sizeof(kStartText), __FILE__, __LINE__));
        if (cont == nullptr) {
            CheckFailed("AudmCtrlProLayerSubscribeEvent", "cont");
            return;
        }
        memcpy(cont, kStartText, sizeof(kStartText));
        (void)AudmCtrlSendDataEvent2Layer(node, cont, static_cast<int32_t>(sizeof(kStartText)), eventId);
        AudioMemFree(cont, __FILE__, __LINE__);
    } else if (eventId == AUD_LAYER_EVENT_AUDIO_CAP && g_capValid != 0u) {
        AudSerMsg out;
        memset(&out, 0, sizeof(out));
        out.uwMsgID = AUD_LYAER_E_MSG_EVENT;
        out.uwSubMsgID = static_cast<uint16_t>(eventId);
        // Points straight at the cache; the caller holds g_mu, so no notification can rewrite the
        // bytes during the call.
        out.sdwParam1 = reinterpret_cast<intptr_t>(g_cap);
        out.sdwParam2 = static_cast<int32_t>(sizeof(g_cap));
        const uint32_t ret = AudmCtrlTransferDataMsg2Layer(node->layerCpuId, node->layerProcName, &out);
        if (ret != 0u) {
            AUD_LOGE("Send Msg ERR[0X%X]", ret);
        }
    }
}

// Wiping the whole node drops the index too, so a later connection counts as new, with another
// index and no subscriptions. This differs from going offline, which clears inUse alone.
void ProDisconnect(const AudSerMsg *msg)
{
    AudmCtrlLayerNode *node = NodeInUse(static_cast<uint32_t>(msg->sdwParam1));
    if (node == nullptr) {
        return;
    }
    memset(node, 0, sizeof(*node));
    AUD_LOGI("Layer Disconnect Success.");
}

// Clears the subscriptions but leaves the session connected, so heartbeats go on.
void ProCancelAll(const AudSerMsg *msg)
{
    AUD_LOGI("Cancel All Event, index=%d", static_cast<int>(msg->sdwParam1));
    AudmCtrlLayerNode *node = NodeInUse(static_cast<uint32_t>(msg->sdwParam1));
    if (node == nullptr) {
        return;
    }
    memset(node->subscribe, 0, sizeof(node->subscribe));
    AUD_LOGI("layer cancel all event success.");
}

}  // namespace

// The new array is obtained before anything is changed, so a failed allocation returns 1 with the
// previous registry intact. On success the connection count restarts and indexes begin at 1 again.
uint32_t AudmCtrlInitLayerEventManage(void)
{
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    AudmCtrlLayerNode *nodes = AudmCtrlAllocEventNode(AUD_LAYER_NODE_STEP);
    if (nodes == nullptr) {
        AUD_LOGE("Malloc ERR, Alloc Event Node Failed.");
        AUD_LOGE("Alloc Event Node Err, Init Layer Failed.");
        return 1u;
    }
    // A second set-up (a test's fresh start) does not leak the first array.
    if (g_manage.nodes != nullptr) {
        AudioMemFree(g_manage.nodes, __FILE__, __LINE__);
    }
    g_manage.historyConnectCnt = 0u;
    g_manage.timerDriverTimes.store(0u);
    g_manage.nodes = nodes;
    g_manage.layerCnt = AUD_LAYER_NODE_STEP;
    memset(g_cap, 0, sizeof(g_cap));
    g_capValid = 0u;
    AUD_TRACE(2u, "[%s] Layer Event Manage Init Ok.", "AudmCtrlInitLayerEventManage");
    return 0u;
}

// Hands out the registry without locking; AudmCtrlVisitLayers is the way to read nodes that other
// threads may change.
AudmCtrlEventManage *AudmGetEventManage(void)
{
    return &g_manage;
}

// The zero filling matters: a node of zeros is free, has no identity and subscribes to nothing.
AudmCtrlLayerNode *AudmCtrlAllocEventNode(uint32_t count)
{
    if (count == 0u) {
        return nullptr;
    }
    const size_t size = sizeof(AudmCtrlLayerNode) * count;
    auto *nodes = static_cast<AudmCtrlLayerNode *>(AudioMemMalloc(size, __FILE__, __LINE__));
    if (nodes != nullptr) {
        memset(nodes, 0, size);
    }
    return nodes;
}

// inUse is not looked at, so offline nodes match too; that is how a returning layer finds its old
// session. The index test skips blank nodes, which would otherwise match processor id 0 with an
// empty name.
AudmCtrlLayerNode *AudmCtrlGetExistEventNode(AudmCtrlEventManage *manage, uint32_t cpuId, const char *procName)
{
    if (manage == nullptr || manage->nodes == nullptr || procName == nullptr) {
        return nullptr;
    }
    for (uint32_t i = 0; i < manage->layerCnt; ++i) {
        AudmCtrlLayerNode &n = manage->nodes[i];
        if (n.index != 0u && n.layerCpuId == cpuId &&
            strncmp(n.layerProcName, procName, AUD_LAYER_PROC_NAME_LEN) == 0) {
            return &n;
        }
    }
    return nullptr;
}

AudmCtrlLayerNode *AudmCtrlGetNodeByClientId(AudmCtrlEventManage *manage, uint32_t index)
{
    if (manage == nullptr || manage->nodes == nullptr) {
        return nullptr;
    }
    for (uint32_t i = 0; i < manage->layerCnt; ++i) {
        if (manage->nodes[i].inUse != 0u && manage->nodes[i].index == index) {
            return &manage->nodes[i];
        }
    }
    return nullptr;
}

// Takes the first node not in use, even one that still holds an offline layer's identity, and
// wipes it; that layer then connects as new. The result is still marked free, so the caller must
// set inUse before asking for another.
AudmCtrlLayerNode *AudmCtrlGetEmptyEventNode(AudmCtrlEventManage *manage)
{
    if (manage == nullptr) {
        CheckFailed("AudmCtrlGetEmptyEventNode", "eventManagePtr");
        return nullptr;
    }
    if (manage->nodes == nullptr) {
        CheckFailed("AudmCtrlGetEmptyEventNode", "nodeListPtr");
        return nullptr;
    }
    for (uint32_t i = 0; i < manage->layerCnt; ++i) {
        if (manage->nodes[i].inUse == 0u) {
            memset(&manage->nodes[i], 0, sizeof(AudmCtrlLayerNode));
            return &manage->nodes[i];
        }
    }
    AudmCtrlLayerNode *grown = AudmCtrlAllocEventNode(manage->layerCnt + AUD_LAYER_NODE_STEP);
    if (grown == nullptr) {
        AUD_LOGE("Malloc ERR, Alloc Event Node Failed.");
        AUD_LOGE("Alloc Event Node Err, Get Node Failed.");
        return nullptr;
    }
    // Growing moves the nodes: with 3 in use, a block of 6 is filled from the old one and its
    // fourth node returned. Node pointers obtained earlier are dead once the old block is freed.
    memcpy(grown, manage->nodes, sizeof(AudmCtrlLayerNode) * manage->layerCnt);
    AudioMemFree(manage->nodes, __FILE__, __LINE__);
    manage->nodes = grown;
    AudmCtrlLayerNode *first = &grown[manage->layerCnt];
    manage->layerCnt += AUD_LAYER_NODE_STEP;
    return first;
}

uint32_t AudmCtrlTransferMsg2Layer(uint32_t cpuId, const char *procName, AudSerMsg *msg)
{
    return Send("AudmCtrlTransferMsg2Layer", cpuId, procName, msg, 0u);
}

uint32_t AudmCtrlTransferDataMsg2Layer(uint32_t cpuId, const char *procName, AudSerMsg *msg)
{
    return Send("AudmCtrlTransferDataMsg2Layer", cpuId, procName, msg, 1u);
}

// Null data or a length of 0 or less is refused before a message is built. The callers here keep
// eventId below AUD_LAYER_EVENT_COUNT, so narrowing it to 16 bits loses nothing.
uint32_t AudmCtrlSendDataEvent2Layer(AudmCtrlLayerNode *node, const void *data, int32_t len, uint32_t eventId)
{
    if (node == nullptr) {
        CheckFailed("AudmCtrlSendDataEvent2Layer", "nodePtr");
        return 1u;
    }
    if (data == nullptr) {
        CheckFailed("AudmCtrlSendDataEvent2Layer", "DataBuf");
        return 1u;
    }
    if (len <= 0) {
        AUD_LOGE("Invalid Event BufLen[%d]", static_cast<int>(len));
        return 1u;
    }
    AudSerMsg out;
    memset(&out, 0, sizeof(out));
    out.uwMsgID = AUD_LYAER_E_MSG_EVENT;
    out.uwSubMsgID = static_cast<uint16_t>(eventId);
    out.sdwParam1 = reinterpret_cast<intptr_t>(data);
    out.sdwParam2 = len;
    return AudmCtrlTransferDataMsg2Layer(node->layerCpuId, node->layerProcName, &out);
}

// The value travels inside the message itself, with no data block, and the sub id stays 0 from the
// memset.
uint32_t AudmCtrlSendSimpleEvent2Layer(AudmCtrlLayerNode *node, uint32_t value)
{
    if (node == nullptr) {
        CheckFailed("AudmCtrlSendSimpleEvent2Layer", "nodePtr");
        return 1u;
    }
    AudSerMsg out;
    memset(&out, 0, sizeof(out));
    out.uwMsgID = AUD_LYAER_E_MSG_EVENT;
    out.sdwParam1 = static_cast<intptr_t>(value);
    return AudmCtrlTransferMsg2Layer(node->layerCpuId, node->layerProcName, &out);
}

// The index sent here is what the handlers expect back in the layer's heartbeats, subscriptions
// and disconnect.
uint32_t AudmCtrlSendConnectAck2Layer(uint32_t cpuId, const char *procName, uint32_t index)
{
    AudSerMsg out;
    memset(&out, 0, sizeof(out));
    out.uwMsgID = AUD_LYAER_E_MSG_CONNECT_ACK;
    out.sdwParam1 = static_cast<intptr_t>(index);
    return AudmCtrlTransferMsg2Layer(cpuId, procName, &out);
}

// A success ends the failure run and a failure lengthens it, while sndHeartbeatFailCnt keeps the
// total across runs.
uint32_t AudmCtrlSndHeartbeat2Layer(AudmCtrlLayerNode *node)
{
    if (node == nullptr) {
        CheckFailed("AudmCtrlSndHeartbeat2Layer", "nodePtr");
        return 1u;
    }
    AudSerMsg out;
    memset(&out, 0, sizeof(out));
    out.uwMsgID = AUD_LYAER_E_MSG_HEARTBEAT;
    out.sdwParam1 = static_cast<intptr_t>(node->index);
    if (AudmCtrlTransferMsg2Layer(node->layerCpuId, node->layerProcName, &out) == 0u) {
        node->sndFailInRow = 0u;
        node->sndHeartbeatCnt++;
        return 0u;
    }
    AUD_LOGE("Snd HeartBeat To Layer[0x%x : %s] Failed!", node->layerCpuId, node->layerProcName);
    node->sndFailInRow++;
    node->sndHeartbeatFailCnt++;
    // The limit is 5 and the test is greater-than: failures one to five leave the layer connected,
    // the sixth marks it offline while its index, name and subscriptions stay in the node.
    if (node->sndFailInRow > AUD_LAYER_MAX_SEND_FAILS) {
        AUD_LOGE("Multiple connection attempts fail. The client[0x%x : %s] is offline!", node->layerCpuId,
                 node->layerProcName);
        node->inUse = 0u;
    }
    return 1u;
}

// Marks connected layers offline whether or not the quit message could be sent. The nodes are
// neither wiped nor released, so their identities remain.
void AudmCtrlDisconnectLayer(void)
{
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    if (g_manage.nodes == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < g_manage.layerCnt; ++i) {
        AudmCtrlLayerNode &n = g_manage.nodes[i];
        if (n.inUse != 0u) {
            AudSerMsg out;
            memset(&out, 0, sizeof(out));
            out.uwMsgID = AUD_LYAER_E_MSG_MASTER_QUIT;
            (void)AudmCtrlTransferMsg2Layer(n.layerCpuId, n.layerProcName, &out);
            n.inUse = 0u;
        }
    }
}

// An answer for an unknown or offline index is ignored without a log and does not bring the layer
// back.
void AudmCtrlProLayerHeartbeat(const AudSerMsg *msg)
{
    if (msg == nullptr) {
        CheckFailed("AudmCtrlProLayerHeartbeat", "msgPtr");
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    AudmCtrlLayerNode *node = AudmCtrlGetNodeByClientId(&g_manage, static_cast<uint32_t>(msg->sdwParam1));
    if (node == nullptr) {
        return;
    }
    node->rcvHeartbeatCnt++;
    // Notes how many heartbeats had gone out when this answer came: if that is 7 and the sent
    // count later reaches 10, three have passed without an answer.
    node->lastRcvHeartbeat = node->sndHeartbeatCnt;
}

void AudmCtrlProLayerMsg(const AudSerMsg *msg)
{
    if (msg == nullptr) {
        CheckFailed("AudmCtrlProLayerMsg", "msgPtr");
        return;
    }
    // Held across the handler; apart from the heartbeat one, the handlers rely on this lock and
    // take none.
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    switch (msg->uwMsgID) {
        case AUD_SER_MSG_LAYER_WHOIS_MASTER:
            ProFindMaster(msg);
            break;
        case AUD_SER_MSG_LAYER_CONNECT:
            ProConnect(msg);
            break;
        case AUD_SER_MSG_LAYER_HEARTBEAT:
            AudmCtrlProLayerHeartbeat(msg);
            break;
        case AUD_SER_MSG_LAYER_SUBSCRIBE_EVENT:
            ProSubscribe(msg);
            break;
        case AUD_SER_MSG_LAYER_DISCONNECT:
            ProDisconnect(msg);
            break;
        case AUD_SER_MSG_LAYER_CANCEL_ALL_EVENT:
            ProCancelAll(msg);
            break;
        default:
            AUD_LOGE("UnSupport Msg. MsgID<%u> TaskID<%u>", static_cast<unsigned>(msg->uwMsgID),
                     static_cast<unsigned>(msg->udwTaskID));
            break;
    }
}

// Runs one heartbeat round. A layer may go offline during the walk, but sending neither moves nor
// removes nodes, so the loop stays valid.
void AudmCtrlProLayerTimer(const AudSerMsg *msg)
{
    if (msg == nullptr) {
        CheckFailed("AudmCtrlProLayerTimer", "msgPtr");
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    if (g_manage.nodes == nullptr) {
        AUD_TRACE(0u, "[%s] null event Node List", "AudmCtrlProLayerTimer");
        return;
    }
    for (uint32_t i = 0; i < g_manage.layerCnt; ++i) {
        if (g_manage.nodes[i].inUse != 0u) {
            (void)AudmCtrlSndHeartbeat2Layer(&g_manage.nodes[i]);
        }
    }
}

// Leaves out as it was when nothing is cached. out is not tested, so it must point to 64 writable
// bytes.
uint32_t AudmCtrlGetCapCache(uint8_t out[AUD_LAYER_CAP_LEN])
{
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    if (g_capValid == 0u) {
        return 0u;
    }
    memcpy(out, g_cap, AUD_LAYER_CAP_LEN);
    return 1u;
}

void AudLayerSetEventObserver(AudLayerEventObserver observer)
{
    g_observer.store(observer);
}

// The id is checked first because it indexes subscribe and sentCnt. The observer runs before g_mu
// is taken and sees events that have no subscriber too, whereas the sends happen with the lock
// held.
void AudioNotifyEvent(uint32_t eventId, const void *data, int32_t len)
{
    if (eventId >= AUD_LAYER_EVENT_COUNT) {
        AUD_LOGE("Invalid Event[0X%x] ID", eventId);
        return;
    }
    AudLayerEventObserver observer = g_observer.load();
    if (observer != nullptr) {
        observer(eventId, data, len);
    }
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    // Cached before the node check, so capabilities announced while no layer exists still reach
    // later subscribers. A block of another length is passed on but not cached.
    if (eventId == AUD_LAYER_EVENT_AUDIO_CAP && data != nullptr && len == static_cast<int32_t>(AUD_LAYER_CAP_LEN)) {
        memcpy(g_cap, data, AUD_LAYER_CAP_LEN);
        g_capValid = 1u;
    }
    if (g_manage.nodes == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < g_manage.layerCnt; ++i) {
        AudmCtrlLayerNode &n = g_manage.nodes[i];
        if (n.inUse == 0u || n.subscribe[eventId] == 0u) {
            continue;
        }
        // A failed event send is logged and does not count towards going offline; failed
        // heartbeats do that.
        const uint32_t ret = AudmCtrlSendDataEvent2Layer(&n, data, len, eventId);
        if (ret == 0u) {
            n.sentCnt[eventId]++;
        } else {
            AUD_LOGE("Send Event[0X%x] To Layer Failed[0X%x]", eventId, ret);
        }
    }
}

// The visitor must not keep node pointers after it returns, as the array can move. It may call
// functions that lock g_mu, because the mutex is recursive.
void AudmCtrlVisitLayers(void (*visit)(const AudmCtrlEventManage *manage, void *context), void *context)
{
    if (visit == nullptr) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    visit(AudmGetEventManage(), context);
}
