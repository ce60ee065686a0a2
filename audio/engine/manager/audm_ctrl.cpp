/*
 * The engine manager task AUDMCTRL (see audm_ctrl.h): its start-up, its bus handler, the
 * dispatch of requests by id range (handled here, forwarded to the codec CPU's AUDCTRL,
 * broadcast to every slave's AUDCTRL or passed to the local AUDCTRL) and the engine's start.
 */
#include "aud_msg_ids.h"
#include "audm_ctrl.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "aud_clock.h"
#include "aud_engine_msg.h"
#include "aud_task_parse.h"
#include "aud_ser_comm.h"
#include "audio_device.h"
#include "audm_conf.h"
#include "audm_cpures.h"
#include "audm_dev_caps.h"
#include "audm_dynlib.h"
#include "audm_heartbeat.h"
#include "audm_log.h"
#include "audm_mic.h"
#include "audm_msg_record.h"
#include "audm_notify.h"
#include "audm_ready.h"
#include "audm_xml_cfg.h"
#include "vyra_os_thread.h"

namespace {

// The task runs its start steps, then serves the bus until its loop ends, and cleans up
// afterwards. Each message is parsed and recorded; a synchronous one goes to its own handler, the
// others are routed by sending task, and requests further by message id. Request handlers return 0
// or an error code, which is logged in one place and does not reach the bus. The engine start is
// triggered separately, by the CPU table: it notifies the client, queues two set-up requests to
// this task and marks the engine ready.
constexpr char kTaskName[] = "AUDMCTRL";
constexpr uint32_t kRetryMs = 1000;

// Written on the AUDMCTRL thread only.
uint32_t g_waveOutMute = 0;
uint32_t g_localMicMute = 0;

// Both bounds belong to the range.
bool In(uint32_t id, uint32_t lo, uint32_t hi)
{
    return id >= lo && id <= hi;
}

// To AUDCTRL of every slave: a data message to every CPU of the resource table, any other as a
// simple message to every slave.
uint32_t Broadcast(AudSerMsg *msg)
{
    return AudIsDataMsg(msg->uwMsgID) ? AudmMscBroadcastDataMsg(msg) : AudmMscBroadcastSimpMsg(msg, TASKIDX_AUDCTRL);
}

// The id alone decides whether the parameters are taken as a block or as two numbers.
// AudmCtrlMsgHandler therefore drops data ids that arrive from a requester without a block.
uint32_t ToCodecCpu(AudSerMsg *msg)
{
    return AudIsDataMsg(msg->uwMsgID) ? AudmMscTransferDataMsg2CodecCpu(msg) : AudmMscTransferSimpleMsg2CodecCpu(msg);
}

// Sends in simple form without asking AudIsDataMsg, so it suits only ids whose parameters are
// plain numbers.
uint32_t BroadcastSimple(AudSerMsg *msg)
{
    const uint32_t ret = AudmMscBroadcastSimpMsg(msg, TASKIDX_AUDCTRL);
    if (ret != 0u) {
        AUDM_LOGE("[%s]Audm Transfermsg Failed ! ret[0x%x]", __FUNCTION__, ret);
    }
    return ret;
}

uint32_t ProSysMsg(AudSerMsg *msg)
{
    const uint32_t id = msg->uwMsgID;
    if (id == AUD_MSG_QUIT) {
        // A failed broadcast is only logged; the quit goes on and reports success.
        if (AudmMscBroadcastSimpMsg(msg, TASKIDX_AUDCTRL) != 0u) {
            AUDM_LOGE("[%s]Msc Broadcast SimpMsg fail.", "AudmCtrlProQuitMsg");
        }
        // AUDMCTRL itself serves on until the bus ends its loop.
        (void)AudSerQuitTaskMsgLoop(TASKIDX_AUDMCTRL);
        return 0u;
    }
    if (id == AUD_MSG_FLASH_DATA) {
        const int32_t ret = AudmLoadFlash(msg);
        if (ret != 0) {
            AUDM_LOGE("[%s]Audm LoadFlash Failed ! ret[0x%x]", "AudmCtrlProSysMsg", static_cast<unsigned>(ret));
        }
        return static_cast<uint32_t>(ret);
    }
    // These ids go out in simple form whatever AudIsDataMsg says of them; the remaining system ids
    // take the form that their id calls for.
    if (id == AUD_MSG_TERMINAL_SLEEP || id == AUD_MSG_SET_INPUT_GAIN || id == AUD_MSG_SET_OUTPUT_GAIN ||
        In(id, 1018u, 1022u)) {
        return BroadcastSimple(msg);
    }
    return Broadcast(msg);
}

// Message 1212: param1 a scale index 0..3; the slaves get (mute, prompt-tone gain in dB).
uint32_t ProCompoundGain(AudSerMsg *msg)
{
    static const int32_t kGainDb[4] = {-32, -12, -9, -6};
    const int32_t index = AudSerMsgParam1I32(msg);
    AUDM_LOGI("[%s]param 1 [%d] param 2 [%d]", "AudmProCompoundGainMsg", static_cast<int>(index),
              static_cast<int>(msg->sdwParam2));
    // The index comes from the message and selects from a four-entry table, so it is checked
    // before use.
    if (index < 0 || index > 3) {
        AUDM_LOGE("[%s]Audm Pro Compound Gain Msg param invalid scaleVal[%d]", "AudmProCompoundGainMsg",
                  static_cast<int>(index));
        return 1u;
    }
    // The message is rewritten in place, which works because the index was already saved. Index 0
    // goes out as (1, -32) and index 2 as (0, -9).
    msg->sdwParam1 = index == 0 ? 1 : 0;
    msg->sdwParam2 = kGainDb[index];
    return AudmMscBroadcastSimpMsg(msg, TASKIDX_AUDCTRL);
}

// 1285: the output device of port param1 as its capability record, event type 13.
uint32_t ProMainOutputInfo(const AudSerMsg *msg)
{
    AudmDevCapacity dev;
    // Fills a local record, so the answer can be built without holding the tables' lock. A result
    // of 0 means no such port, and no event is sent.
    if (AudmCopyOutDevCapByPortId(static_cast<uint32_t>(msg->sdwParam1), &dev) == 0u) {
        return 1u;
    }
    VyraAudioOutDevCaps caps;
    // Cleared first, so a field left unset by the conversion goes out as zero instead of stack
    // contents.
    std::memset(&caps, 0, sizeof(caps));
    if (AudmFillOutDevCapRsp(&dev, &caps) != 0u) {
        return 1u;
    }
    AudmSendIAEEvent(AUDM_EVENT_TYPE_OUT_CAPS, &caps, sizeof(caps));
    return 0u;
}

// 1296: the main output's (port 0) volume (param1) and mute (param2 != 0) bytes.
uint32_t ProMainOutVolume(const AudSerMsg *msg)
{
    const uint8_t volume = static_cast<uint8_t>(msg->sdwParam1);
    const uint8_t mute = msg->sdwParam2 != 0 ? 1u : 0u;
    // The lookup takes the tables' lock itself; the entry's slot stays where it is.
    AudmDevCapacity *dev = AudmGetOutDevCapByPortId(0u);
    if (dev == nullptr) {
        return 1u;
    }
    // Volume and mute change under one lock, so a reader holding it does not see the new volume
    // with the old mute.
    AudmDevCapsLock();
    dev->volume = volume;
    dev->isMuted = mute;
    AudmDevCapsUnlock();
    AUDM_LOGW("set mainOut Volume: %d, mute:%u", static_cast<int>(volume), static_cast<unsigned>(mute));
    return 0u;
}

// Decides between every slave and the codec CPU alone for device ids without a case of their own
// in ProDevicesMsg. An id missing from both the list and the ranges goes to the codec CPU.
bool IsDeviceBroadcast(uint32_t id)
{
    static const uint32_t kIds[] = {AUD_MSG_INPUT_GAIN,       AUD_MSG_MOTOR_STATUS,    AUD_MSG_LINEIN_MODE,
                                    AUD_MSG_VOL_INFO_SWITCH,  AUD_MSG_OPS_PERM_SWITCH, AUD_MSG_SET_USB_MIC_STATUS,
                                    AUD_MSG_OPS_INSERT,       AUD_MSG_SET_AUX_RESULT,  AUD_MSG_SET_CONTEXT,
                                    AUD_MSG_SET_AIO_CALLBACK, AUD_MSG_SOFTMIC_GAIN,    AUD_MSG_SOFTMIC_GAIN_ENABLE,
                                    AUD_MSG_GET_SOFTTYPE,     AUD_MSG_SET_MIC_GAIN_ODM};
    for (uint32_t v : kIds) {
        if (v == id) {
            return true;
        }
    }
    return In(id, 1204u, 1209u) || In(id, 1222u, 1224u) || In(id, 1235u, 1237u) || In(id, 1277u, 1280u);
}

uint32_t ProDevicesMsg(AudSerMsg *msg)
{
    const uint32_t id = msg->uwMsgID;
    switch (id) {
    case AUD_MSG_LOCAL_MIC_MUTE:
        // The state is kept and handed to the mute key handling before the broadcast, so both are
        // updated even when the broadcast fails.
        g_localMicMute = static_cast<uint32_t>(msg->sdwParam1);
        AudmCtrlMicMuteKey(g_localMicMute);
        return Broadcast(msg);
    case AUD_MSG_COMPOUND_GAIN:
        return ProCompoundGain(msg);
    // Both ids count as served: they return success and nothing is forwarded.
    case AUD_MSG_SET_OUTPUT_DEVICES:
    case AUD_MSG_SET_INPUT_DEVICES:
        return 0u;
    case AUD_MSG_SYNC_MAIN_OUTPUT_INFO:
        return ProMainOutputInfo(msg);
    case AUD_MSG_SCO_PAUSE: {
        // The parameter is as wide as a pointer, so it is narrowed to a 32-bit value first and the
        // event carries exactly four bytes.
        uint32_t pause = static_cast<uint32_t>(msg->sdwParam1);
        AudmSendIAEEvent(AUDM_EVENT_TYPE_SCO_PAUSE, &pause, sizeof(pause));
        return 0u;
    }
    case AUD_MSG_MAIN_OUT_VOLUME:
        return ProMainOutVolume(msg);
    case AUD_MSG_MIC_ARRAY_MODE: // microphone-array mode
        return AudmCtrlSetMicArrayMode(msg) == 0 ? 0u : 1u;
    default:
        return IsDeviceBroadcast(id) ? Broadcast(msg) : ToCodecCpu(msg);
    }
}

uint32_t ProVolumeMsg(AudSerMsg *msg)
{
    const uint32_t id = msg->uwMsgID;
    if (id == AUD_MSG_SET_WAVEOUT_MUTE) {
        AUDM_LOGI("[%s] AudmCtrlProVolumeContrlMsg got msgptr of waveout", __FUNCTION__);
        // Keeps the parameter as it came, not reduced to 0 or 1, and the message is still
        // broadcast below.
        g_waveOutMute = static_cast<uint32_t>(msg->sdwParam1);
        AUDM_LOGI("[%s]audm set g_audioDevInfo.waveOutMute [%d]", __FUNCTION__, static_cast<int>(g_waveOutMute));
    }
    if (id == AUD_MSG_SET_MIC_VOLUME_SCALE || id == AUD_MSG_SET_SPEAKER_VOLUME_SCALE ||
        id == AUD_MSG_SET_WAVEOUT_MUTE) {
        return BroadcastSimple(msg);
    }
    return ToCodecCpu(msg);
}

// Must name the same tasks as the first group of cases in Dispatch, since those are the senders
// whose messages are handled as requests.
bool IsRequestSender(uint32_t task)
{
    return task == TASKIDX_CLIENT_TASK || task == TASKIDX_AUDMCTRL || task == TASKIDX_CFG || task == TASKIDX_API;
}

// The sending task chooses the path, not the id, so one id can be treated differently depending on
// who sent it. Messages from a task not listed are dropped without a log line.
void Dispatch(AudSerMsg *msg)
{
    switch (msg->udwTaskID) {
    case TASKIDX_CLIENT_TASK:
    case TASKIDX_AUDMCTRL:
    case TASKIDX_CFG:
    case TASKIDX_API:
        (void)AudmCtrlProAudmMsg(msg);
        break;
    case TASKIDX_AUDTIMER:
        AudmCtrlProTimerMsg(msg);
        break;
    case TASKIDX_AUDSWH:
        AUDM_LOGE("[%s][AudmCtrlProSlaveMsg] UnSupport Msg, MsgID[%d], SendTaskId[%d]", "AudmCtrlProAudSwhMsg",
                  static_cast<int>(msg->uwMsgID), static_cast<int>(msg->udwTaskID));
        break;
    case TASKIDX_AUDCTRL:
    case TASKIDX_MSC:
        (void)AudmCtrlProSlaveMsg(msg);
        break;
    default:
        break;
    }
}

// Does not return and does not run the failed step again: it logs the same error once a second,
// and the task never reaches its message loop.
void RetryForEver(const char *format, uint32_t code)
{
    for (;;) {
        AUDM_LOGE(format, "AudmInitCtrlTask", code);
        AudClockSleepMs(kRetryMs);
    }
}

void SendXmlInfo()
{
    const AudmCpuCfg *local = AudmGetLocalCpuCfg();
    if (local == nullptr || local->sdlocn == 0) {
        return;
    }
    AudSerMsg msg = {};
    msg.uwMsgID = AUD_MSG_ENABLE_SDLOCN;
    // AudmInitCpuRes has already stopped the start when there is no configuration, so the pointer
    // is used directly here.
    msg.sdwParam1 = AudmGetXmlCfg()->micCheck.enable;
    const uint32_t ret = AudmMscBroadcastSimpMsg(&msg, TASKIDX_AUDCTRL);
    if (ret != 0u) {
        AUDM_LOGE("[%s]Set Terminal Type Failed, ret[0x%x]", "AudmSendSdlocnXmlInfo", ret);
        AUDM_LOGE("[%s]AudmSendXmlInfo Failed[0x%x].", "AudmInitCtrlTask", 1u);
    }
}

// Queues the request instead of calling its handler, so it is served by a later pass of this
// task's own loop. The sender is AUDMCTRL, which Dispatch accepts as a requester.
uint32_t PostToSelf(uint32_t msgId, int32_t param1)
{
    AudSerMsg msg = {};
    msg.uwMsgID = static_cast<uint16_t>(msgId);
    msg.sdwParam1 = param1;
    return AudmTransferMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDMCTRL, &msg, 0u);
}

}  // namespace

extern "C" uint32_t AudmGetWaveOutMute(void)
{
    return g_waveOutMute;
}

extern "C" uint32_t AudmGetLocalMicMute(void)
{
    return g_localMicMute;
}

extern "C" uint32_t AudmCtrlProAudmMsg(AudSerMsg *msg)
{
    if (msg == nullptr) {
        AUDM_CHECK_PTR_LOG("msgPtr");
        return 1u;
    }
    const uint32_t id = msg->uwMsgID;
    uint32_t ret = 0;
    // The heartbeat id is tested by name before the ranges, so it reaches the timer handling
    // whatever its number.
    if (id == AUDS_MSG_HEART_BEAT_TIMER) {
        AudmCtrlProTimerMsg(msg);
    } else if (In(id, 1001u, 1199u) || id == AUD_MSG_GET_DEBUG_INFO) {
        ret = ProSysMsg(msg);
    } else if (In(id, 1202u, 1499u)) {
        ret = ProDevicesMsg(msg);
    } else if (In(id, 1502u, 1799u)) {
        ret = ToCodecCpu(msg);
    } else if (In(id, 1802u, 1999u)) {
        // The range is wider than the ids the conference module knows; for the others it returns
        // AUD_CONF_ERR_NOT_SERVED, which is logged below as a failure.
        ret = AudmCtrlProConfChannelMsg(msg);
    } else if (In(id, 2001u, 2499u)) {
        ret = Broadcast(msg);
    } else if (In(id, 2501u, 2599u)) {
        AUDM_LOGW("ai pre process ret: %d, terminated: %d, msg: %d", 0, 0, static_cast<int>(id));
        ret = Broadcast(msg);
    } else if (In(id, 2601u, 2699u)) {
        ret = AudmTransferMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, msg, AudIsDataMsg(id) ? 1u : 0u);
    } else if (In(id, 3501u, 3599u)) {
        ret = ProVolumeMsg(msg);
    } else {
        // The ranges leave out numbers between them, such as 1500 and 2000. Such an id ends here
        // unless it is one of those tested by name above.
        AUDM_LOGE("[%s]Unsupport Msg,  ID[%d]  ", __FUNCTION__, static_cast<int>(id));
        ret = 1u;
    }
    if (ret != 0u) {
        AUDM_LOGE("[%s]Msg[%d] Send Failed,  ret = %d", __FUNCTION__, static_cast<int>(id), static_cast<int>(ret));
    }
    return ret;
}

extern "C" int AudmCtrlMsgHandler(TagMsgBlock *osMsg)
{
    if (osMsg == nullptr) {
        AUDM_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", "AudmCtrlMsgHandler", "osMsg");
        return 1;
    }
    AudSerMsg msg = {};
    const uint32_t check = AudParseTaskMsg(osMsg, &msg, __FUNCTION__, 0u);
    // A message that fails to parse is neither recorded nor dispatched, and the parser's code goes
    // back to the bus.
    if (check != 0u) {
        return static_cast<int>(check);
    }
    // Recorded before the checks that follow, so a message dropped for lack of its block still
    // appears in the record.
    AudmCtrlRecMsg(TASKIDX_AUDMCTRL, &msg);
    // Synchronous messages leave here, before the test for a missing block, and their handler gets
    // the bus message as well as the parsed one.
    if (osMsg->msgType == OS_MSG_TYPE_SYN) {
        return AudmCtrlProSynMsg(osMsg, &msg);
    }
    if (osMsg->dataLen == 0u && AudIsDataMsg(msg.uwMsgID) && IsRequestSender(msg.udwTaskID)) {
        // Its parameters are two numbers, not a block: handled or sent on as data they would be
        // read as an address and a length.
        AUDM_LOGE("[%s]msg[%u] without its data block dropped", __FUNCTION__, static_cast<unsigned>(msg.uwMsgID));
        // A dropped message returns 0, so the bus sees it as handled.
        return 0;
    }
    Dispatch(&msg);
    return 0;
}

extern "C" int AudmCtrlTaskEntry(OsTaskInfo *self)
{
    (void)self;
    (void)OsPthreadSetName(kTaskName);
    // The conference tables are this thread's alone from now on.
    AudConfSetOwnerThread();
    const uint32_t syn = AudmInitSynCfgInfo();
    if (syn != 0u) {
        RetryForEver("[%s]Init Syn Cfg Failed[0x%x].", syn);
    }
    // The table has to be filled before the message loop starts, because the start reports
    // received there are matched against its entries.
    const uint32_t res = AudmInitCpuRes();
    if (res != 0u) {
        RetryForEver("[%s]Init Cpu Res Failed[0x%x].", res);
    }
    AudmCtrlInstallCpuReaders();
    // Unlike the two steps above, a failure here ends the task instead of holding it in an endless
    // wait.
    const uint32_t hb = AudmCtrlInitHeartbeat();
    if (hb != 0u) {
        AUDM_LOGE("[%s]Init Heartbeat Failed[0x%x].", "AudmInitCtrlTask", hb);
        return 0;
    }
    SendXmlInfo();
    (void)OsMsgTaskRoutineByName(kTaskName);
    // Reached once the message loop has ended.
    AudmCtrlCepUnInit(AudmGetHeartBeatInfo());
    AudmDelCpuRes();
    AudmDynLibUnloadAll();
    AUDM_LOGW("Audm Unint Auds Que!");
    AudmSetEngineReady(0u);
    return 0;
}

// Returns 1 for a type out of range and -1 when a post fails; the highest type itself is accepted.
// The terminal type is queued ahead of the 3A work mode, so it is handled first. If the second
// post fails, the first stays queued.
extern "C" int32_t AudmCtrlHandleTerminalType(uint32_t terminalType)
{
    if (terminalType > AUDM_MAX_TERMINAL_TYPE) {
        AUDM_LOGE("[%s]terminalType[%d] is out of range. ", __FUNCTION__, static_cast<int>(terminalType));
        return 1;
    }
    uint32_t ret = PostToSelf(AUD_MSG_TERMINAL_TYPE, static_cast<int32_t>(terminalType));
    if (ret != 0u) {
        AUDM_LOGE("[%s]Set Terminal Type Failed, lRet[0x%x]", __FUNCTION__, ret);
        return -1;
    }
    ret = PostToSelf(AUD_MSG_3A_WORK_MODE, 0);
    if (ret != 0u) {
        AUDM_LOGE("[%s]Set 3A Work Mode Failed, lRet[0x%x]", __FUNCTION__, ret);
        return -1;
    }
    return 0;
}

extern "C" void AudServiceStart(void)
{
    AudmNotifyClientEvent(AUDM_NOTIFY_ENGINE_STARTED, nullptr, 0u);
    const int32_t ret = AudmCtrlHandleTerminalType(AudmGetSysCfgInfo()->terminalType);
    // The engine is marked ready whatever the result above, which is only logged. The two requests
    // are merely queued: when the last CPU's report leads here on AUDMCTRL, they are served after
    // that report's handler returns.
    AudmSetEngineReady(1u);
    AUDM_LOGI("[%s]AudmCtrlHandleTerminalType return: %d", "AudServiceStart", static_cast<int>(ret));
}

extern "C" void AudmTracePrintf(const char *format, ...)
{
    if (format == nullptr) {
        return;
    }
    char text[512];
    va_list args;
    va_start(args, format);
    // Text longer than 511 characters is cut to fit and still logged; only a negative result, a
    // formatting error, drops it.
    const int n = vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n < 0) {
        return;
    }
    // The finished text is passed as an argument, so percent signs in it are not read as a format
    // again.
    AUDM_LOGI("[%s]%s", __FUNCTION__, text);
}
