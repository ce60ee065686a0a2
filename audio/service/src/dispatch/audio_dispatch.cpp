// The control task's message handler: the sender check, the recorder, the choice by sending
// task and message id, transparent forwarding to the engine and the answers relayed back.
#include <atomic>
#include <cstring>

#include "audio_service_internal.h"
#include "control/audio_engine_events.h"
#include "registry/audio_layer_registry.h"
#include "streams/audio_stream.h"

namespace {

typedef void (*MsgHandler)(TagMsgBlock *msg);

struct MsgRow {
    uint32_t id;
    MsgHandler handler;
};

void Forward(TagMsgBlock *msg)
{
    AudTransparentMsgPro(msg);
}

void RecoverySsh(TagMsgBlock *)
{
    AudioRecoverySsh();
}

// Requests of the audio client library (sender API) handled here rather than forwarded; every
// other id goes to the engine unchanged.
const MsgRow kApiRows[] = {
    {85u, AudMsgProRcvCodecCap},
    {156u, AudMsgProSetCodec},
    {157u, AudMsgProSetCodec},
    {161u, AudMsgProGetEncCodec},
    {82u, AudSwhRespEncReportParam},
    {162u, AudMsgProGetDecCodec},
    {83u, AudSwhRespDecReportParam},
    {158u, AudStreamOtherMsg},
    {159u, AudStreamOtherMsg},
    {146u, AudMsgProCreateChannel},
    {149u, AudMsgProCreateChannel},
    {150u, AudMsgProDeleteChannel},
    {151u, AudMsgProDeleteChannel},
    {160u, AudMsgProShmServerName},
    {147u, AudStreamSetQueId},
    {148u, AudStreamSetQueId},
    {152u, AudMsgProQueCreate},
    {155u, AudMsgProQueDestroy},
    {153u, AudMsgProQueActivateOn},
    {154u, AudMsgProQueActivateOff},
    {25u, AudMsgProEncSendGain},
    {75u, AudMsgProStreamStart},
    {76u, AudMsgProStreamStart},
    {132u, AudMsgProUltraProjectionInfo},
    {22u, AudMsgProDevStreamConnect},
    {23u, AudMsgProDevStreamConnect},
    {61u, AudEnableBt},
    {63u, AudGetOutPutModeNum},
    {64u, AudGetOutPutModeList},
    {179u, AudMsgProGetStatistics},
    {180u, AudSwhRespSendStatiticsParam},
    {181u, AudSwhRespRcvStatiticsParam},
    {138u, AudMsgProStopTTS},
    {62u, AudMsgProSetOutputMode},
    {37u, AudMsgProSetOutDeviceGain},
    {40u, AudGetDeviceCaps},
    {45u, AudGetAlgorithmCaps},
    {2u, AudMsgProFlashData},
    {14u, AudMsgProPlayCompound},
};

// Messages the service posts to itself.
const MsgRow kLocalRows[] = {
    {AUD_SER_MSG_IAE_EVENT, AudIAEEventPro},
    {AUD_SER_QUIT, AudMsgProQuit},
    {40u, AudGetDeviceCaps},
    {85u, Forward},
    {AUD_SER_MSG_SLAVE_SSH_RECOVERY, RecoverySsh},
    {AUD_SER_MSG_RETRY_SETUP_ENGINE, AudMsgProRetrySetupEngine},
    {AUD_SVC_MSG_DEINIT_TIMER, AudMsgProDeinitTimer},
    {AUD_SVC_MSG_STREAM_REOPEN, AudMsgProStreamReopen},
};

template <size_t N>
MsgHandler Find(const MsgRow (&rows)[N], uint32_t id)
{
    for (const MsgRow &r : rows) {
        if (r.id == id) {
            return r.handler;
        }
    }
    return nullptr;
}

std::atomic<bool> g_quit{false};
std::atomic<AudSvcEventObserver> g_eventObserver{nullptr};

void LogRefused(const TagMsgBlock *msg)
{
    char proc[OS_MSG_NAME_LEN + 1] = {0};
    char task[OS_MSG_NAME_LEN + 1] = {0};
    memcpy(proc, msg->sendProcName, OS_MSG_NAME_LEN);
    memcpy(task, msg->sendTaskName, OS_MSG_NAME_LEN);
    AUD_LOGE("Permission deny! check uid[%u] failed for msgid[%u] sender[%s %s]", msg->uid, msg->msgId, proc, task);
}

}  // namespace

int AudioCtrlMsgHandler(TagMsgBlock *msg)
{
    if (msg == nullptr) {
        return 1;
    }
    AudioProcessSubscribeMsg(msg);
    AudSerMsg m;
    memset(&m, 0, sizeof(m));
    const uint32_t check = AudSerParseOsMsgBlockSafety(msg, &m);
    if (check != 0u) {
        LogRefused(msg);
        return static_cast<int>(check);
    }
    if (AudioCtrlRecorderAddMsg(&m) != 0u) {
        AUD_TRACE(0u, "[%s] add msg[%d] to recorder failed", "AudioCtrlMsgHandler", static_cast<int>(m.uwMsgID));
    }
    const uint32_t start = AudSvcNow();
    switch (m.udwTaskID) {
        case TASKIDX_AUDTIMER:
            AudioCtrlProTick(&m);
            break;
        case TASKIDX_AIANDROID:
            if (AudioIsConfigMsg(m.uwMsgID)) {
                AUD_TRACE(2u, "[%s] AudioApplyConfig %d", "AudioCtrlMsgHandler", static_cast<int>(AudioApplyConfig(&m)));
            }
            break;
        case TASKIDX_API:
            AudioProcApiMsg(msg);
            break;
        case TASKIDX_AUDLAYER:
            AudmCtrlProLayerMsg(&m);
            break;
        case TASKIDX_AUDIOCTRL:
        case TASKIDX_AUDIORECOVERY: {
            MsgHandler h = Find(kLocalRows, m.uwMsgID);
            (h != nullptr ? h : Forward)(msg);
            break;
        }
        default:
            break;
    }
    AudioCtrlSlowMsgMonitor(m.uwMsgID, start);
    return 0;
}

AudSvcMsgHandler AudioFindApiHandler(uint32_t msgId)
{
    return Find(kApiRows, msgId);
}

void AudioProcApiMsg(TagMsgBlock *msg)
{
    AudSerMsg m;
    memset(&m, 0, sizeof(m));
    if (AudSerParseOsMsgBlockSafety(msg, &m) != 0u) {
        LogRefused(msg);
        return;
    }
    if (AudioIsConfigMsg(m.uwMsgID)) {
        AUD_TRACE(2u, "[%s] AudioApplyConfig %d", "AudioProcApiMsg", static_cast<int>(AudioApplyConfig(&m)));
    }
    MsgHandler h = Find(kApiRows, m.uwMsgID);
    (h != nullptr ? h : Forward)(msg);
}

void AudTransparentMsgPro(TagMsgBlock *msg)
{
    AudSerMsg m;
    memset(&m, 0, sizeof(m));
    const uint32_t parsed = AudSerParseOsMsgBlock(msg, &m);
    if (parsed != 0u) {
        AUD_LOGE("transparent, parse failed, ret:0x%x", parsed);
        return;
    }
    IAEControlInfo info;
    memset(&info, 0, sizeof(info));
    info.cmd = AudSerMsg2IAEMsg(m.uwMsgID);
    info.subCmd = m.uwSubMsgID;
    if (IsApiDataMsg(m.uwMsgID)) {
        // Only a block the bus carried is handed on: the parameters of a message sent inline
        // are no address.
        if (msg->dataLen != 0u && msg->data != nullptr) {
            info.extargs = msg->data;
            info.extLen = msg->dataLen;
        }
    } else {
        info.arg1 = static_cast<uint32_t>(m.sdwParam1);
        info.arg2 = static_cast<uint32_t>(m.sdwParam2);
    }
    info.context = msg;
    info.resultCallback = AudTransparentMsgResp;
    const int32_t ret = AudEngineControl(&info);
    if (ret != 0) {
        AUD_LOGE("transparent msg[id:%u uwSubMsgID:%u sdwParam1:0x%x, sdwParam2:0x%x], IAEControl[cmd:%d subCmd:%d "
                 "arg1:0x%x arg2:0x%x] failed, ret:0x%x",
                 static_cast<unsigned>(m.uwMsgID), static_cast<unsigned>(m.uwSubMsgID),
                 static_cast<unsigned>(m.sdwParam1), static_cast<unsigned>(m.sdwParam2), static_cast<int>(info.cmd),
                 static_cast<int>(info.subCmd), info.arg1, info.arg2, static_cast<unsigned>(ret));
        AUD_TRACE_EX(15701u, "[%s] IAEControl Failed!! ret = 0x%x\r\n", "AudTransparentMsgPro",
                     static_cast<unsigned>(ret));
    }
}

void AudTransparentMsgResp(void *context, uint32_t value1, uint32_t value2, const void *data, uint32_t dataLen)
{
    auto *msg = static_cast<TagMsgBlock *>(context);
    if (msg == nullptr) {
        return;
    }
    const uint32_t id = msg->msgId & 0xFFFFu;
    if (!IsApiResponseMsg(id)) {
        return;
    }
    uint32_t ret;
    if (data != nullptr && dataLen != 0u) {
        ret = OsMsgSynSendResp(msg, data, dataLen);
    } else {
        ret = OsMsgSynSendResp(msg, &value1, sizeof(value1));
    }
    if (ret != 0u) {
        AUD_LOGE("transparent msg, send resp[value1:%d, value2:0x%x, dataLen:%d] for msg[0x%x] failed, ret:0x%x",
                 static_cast<int>(value1), value2, static_cast<int>(dataLen), id, ret);
    }
}

// The loop of the control task ends after this handler returns, and the thread leaves its
// entry normally: the task's bus registration goes with it.
void AudMsgProQuit(TagMsgBlock *msg)
{
    AudSerMsg m;
    if (AudSerParseOsMsgBlock(msg, &m) != 0u) {
        return;
    }
    char task[OS_MSG_NAME_LEN + 1] = {0};
    memcpy(task, msg->recvTaskName, OS_MSG_NAME_LEN);
    const int ret = AudIAEProProxyQuitMsg(task[0] != '\0' ? task : "AUDIOCTRL");
    AUD_LOGI("Os Pthread Cancel task[%s] ret:%d\r\n", task, ret);
}

int AudIAEProProxyQuitMsg(const char *taskName)
{
    if (taskName == nullptr) {
        AUD_LOGE("taskName is null\r\n");
        return 1;
    }
    if (strncmp(taskName, "AUDIOCTRL", OS_MSG_NAME_LEN) == 0) {
        g_quit.store(true);
    }
    return static_cast<int>(OsMsgUnregTask(nullptr, 0, taskName));
}

bool AudSvcQuitRequested(void)
{
    return g_quit.load();
}

void AudMsgProRetrySetupEngine(TagMsgBlock *msg)
{
    (void)msg;
    AUD_LOGI("[%s] enter", "AudMsgProRetrySetupEngine");
    AudSetupEngine();
}

void AudSvcSetEventObserver(AudSvcEventObserver observer)
{
    g_eventObserver.store(observer);
}

// One engine event: the copy is read only when the block has its exact size; its data copy is
// freed here whatever the event's type.
void AudIAEEventPro(TagMsgBlock *msg)
{
    AudSerMsg m;
    if (AudSerParseOsMsgBlock(msg, &m) != 0u) {
        return;
    }
    auto *event = static_cast<AudIaeEventCopy *>(AudSerMsgGetData(&m, sizeof(AudIaeEventCopy)));
    if (event == nullptr) {
        AUD_LOGE("engine event without its record, len:%d", static_cast<int>(m.sdwParam2));
        return;
    }
    AudSvcEventObserver observer = g_eventObserver.load();
    if (observer != nullptr) {
        observer(event);
    }
    AudOnIAEEvent(event);
    AudioMemFree(event->data, __FILE__, __LINE__);
    event->data = nullptr;
}
