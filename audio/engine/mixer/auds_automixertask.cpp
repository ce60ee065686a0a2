// The automixer task AUDAM: context and accessors, start-up with its init retry, the message
// handler (dispatch by sender), the control table of AUDCTRL's messages and the loop message.
#include <cstring>
#include <initializer_list>

#include "acm_queue.h"
#include "acm_resample.h"
#include "aud_clock.h"
#include "aud_dbg.h"
#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "aud_pcm_dev.h"
#include "aud_ser_comm.h"
#include "aud_task_parse.h"
#include "audm_cap_task.h"
#include "audm_xml_cfg.h"
#include "auds_agc.h"
#include "auds_aimix.h"
#include "auds_aitask.h"
#include "auds_am_internal.h"
#include "auds_aoeq.h"
#include "auds_codec_stream.h"
#include "auds_ctrl_cep.h"
#include "auds_ctrltask.h"
#include "auds_enctask.h"
#include "auds_fence.h"
#include "auds_queue.h"
#include "vad_api.h"
#include "vad_internal.h"
#include "vyra_audio_monitor.h"
#include "vyra_os_thread.h"

// Runs the mixer as one message-driven task. AudAMTaskEntry waits for the control task, repeats
// InitOnce until it succeeds or the engine stops, then enters the message routine and tears
// everything down when that returns. AudAMMsgHandler parses a message and picks the path by its
// sender: control messages go through the kCtrl table and then to the encoder, while frame timers
// drive AudAMProData. The handlers mostly just store settings in the shared g_ctx, which the
// extern "C" accessors expose. AudAMInit begins with AudAMDeInit, so a start that failed halfway
// can simply be tried again.
uint32_t AudAIMixSetMixMapCb(uint32_t inPortId, uint32_t outPortId, uint32_t connect);

namespace audam {
namespace {

constexpr char kTaskName[] = "AUDAM";
// These are rate codes, not hertz. SetSampleRateAndFrameLen compares the message value with them
// directly, so a message has to carry 5 for 48 kHz; 48000 would be ignored.
constexpr uint32_t kRate16k = 1u, kRate48k = 5u;

AudAMTaskCtx g_ctx;
std::atomic<AudAMInitHook> g_initHook{nullptr};
std::atomic<AudAMMsgObserver> g_observer{nullptr};
// The table handlers return void, so RecvRtcp leaves its result here and AudAMProCtrlMsg picks it
// up for AUD_MSG_RTCP_STREAM.
uint32_t g_rtcpResult = 0u;
// True only while AudAMMsgHandler works on a message block without data. A direct call of
// AudAMProCtrlMsg finds it false.
bool g_plainOnly = false;

void *MsgData(const AudSerMsg *msg, uint32_t len)
{
    // Handlers fetch their payload through this one gate. For a message without a data block the
    // answer is null whatever length is asked for, so the parameters are never taken for a
    // payload, and callers must test the result.
    return g_plainOnly ? nullptr : AudSerMsgGetData(msg, len);
}

void ResetCtx()
{
    // Puts settings back to their defaults but leaves the resampler and detector handles alone.
    // Those are released by FreeResamplers, which AudAMInit reaches through AudAMDeInit before it
    // resets and creates new ones; without that call the old objects would leak.
    AudAMTaskCtx &c = g_ctx;
    // 25 is one above the largest type SetTerminalType accepts, so once a valid type has been
    // stored no message can bring this value back.
    c.TerminalID.store(25u);
    c.AMWorkMode.store(0u);
    c.EffectMicType = 1u;
    c.LoopType.store(0u);
    c.MicAutoSwitch = 0u;
    c.AgcEnable.store(0u);
    c.micMute.store(0u);
    c.androidRecord.store(0u);
    c.andHdmiInUse.store(0u);
    c.opsInsert = 0u;
    c.isEncoding = 0u;
    c.lineIn3AMode = 0u;
    c.lineInType = 0u;
    c.LineInJoinMix = 1u;
    c.RCAInJoinMix = 1u;
    c.bHasPSTN = 0u;
    c.reserved0 = 0u;
    c.ulMicArrayNum = 0u;
    std::memset(c.maLinkState, 0, sizeof(c.maLinkState));
    c.bChannelLeft = 1u;
    c.CurChannelCnt = 0u;
    std::memset(c.mixOut, 0, sizeof(c.mixOut));
    c.ulAMProCnt.store(0u);
    std::memset(&c.micVol, 0, sizeof(c.micVol));
    c.micVol.frames = AUD_VOL_MAX_FRAMES;
    c.switchMicOutVol.store(0u);
    c.uacOutInsert = c.uacOutSampleRate = c.uacOutSampleNum = 0u;
    c.uacGainLevel = c.omUacGainVal = 0;
    c.opsPermSwitch = 0u;
    // Rate, frame length and sample count describe one frame format. SetSampleRateAndFrameLen
    // replaces all three, deriving the count from the other two, so a new default here needs a
    // matching count.
    c.enSampleRate.store(kRate48k);
    c.enFrameLen.store(0u);
    c.ulSampleNum.store(AUDS_AM_FRAME_SAMPLES);
    c.enableAmVE.store(0u);
    c.veGain = 8192;
    c.videoMirrorMode.store(0u);
    c.isEnableASR = 0u;
    c.isEnableVad = 1u;
    c.sdlocnVideoAngle = c.sdlocnAudioAngle = 0.0f;
    std::memset(&c.lastMsg, 0, sizeof(c.lastMsg));
    c.agcGainSentBits = 0u;
    c.agcGainSent = 0u;
    c.agcGainHeld = 0u;
}

void FreeResamplers()
{
    AudAMTaskCtx &c = g_ctx;
    // The context keeps these handles as untyped pointers, hence the cast back before the delete.
    // Clearing each one makes a second call harmless, which matters because AudAMDeInit also runs
    // before the first init and after partial ones.
    for (void **p : {&c.vadSrcMono, &c.vadSrcStereo, &c.asrSrc}) {
        if (*p != nullptr) {
            AcmSrc_Delete(static_cast<AcmSrc *>(*p));
            *p = nullptr;
        }
    }
    if (c.asrVsd != nullptr) {
        VsdDestroy(c.asrVsd);
        c.asrVsd = nullptr;
    }
}

// The speech detector of the speech-recognition path: created with its resampler and kept for
// the engine's life; nothing in this build runs it.
void AsrVadInit()
{
    g_ctx.asrSrc = AcmSrc_Create(1u, kRate48k, kRate16k, 40u, 2u);
    // A failure here is only logged. The detector below is still created, and AudAMInit carries on
    // because this function reports nothing back.
    if (g_ctx.asrSrc == nullptr) {
        AM_LOGE("init asr vad src handler Failed!");
    }
    g_ctx.asrVsd = VsdCreate(0.04f, 1.0f, 1.0f, 3, 6.0f, 20.0f, -40.0f, 600.0f);
    if (g_ctx.asrVsd == nullptr) {
        AM_LOGE("create asr vsd handler failed");
        // Leaving here keeps VsdSetLimit from being called with a null detector.
        return;
    }
    VsdSetLimit(g_ctx.asrVsd, 400.0f);
}

// ---- Control handlers ---------------------------------------------------------------------------

void SetSampleRateAndFrameLen(AudSerMsg *m)
{
    const auto rate = static_cast<uint32_t>(m->sdwParam1);
    const auto len = static_cast<uint32_t>(m->sdwParam2);
    // Both values must be valid or nothing changes: rate 5 with length 2 is taken, while rate 5
    // with length 3 is dropped without a log and the previous format stays in force.
    if ((rate == kRate16k || rate == kRate48k) && len <= 2u) {
        g_ctx.enSampleRate.store(rate);
        g_ctx.enFrameLen.store(len);
        g_ctx.ulSampleNum.store(AudGetFrameSampleNum(rate, len));
    }
}

void ProQuit(AudSerMsg *)
{
    // The acknowledgement goes out before the loop flag is cleared. If it cannot be sent, that is
    // only logged and the flag is cleared all the same, so a failed send does not keep the task
    // marked as running.
    if (Send(kTaskId, TASKIDX_AUDCTRL, AUD_MSG_QUIT_ACK, static_cast<intptr_t>(kTaskId), 0) != 0u) {
        AM_LOGE("[%s]AM Snd Quit Ack To S_CTRL Failed.", kTaskName);
    }
    AudsGetTaskInfo()->isLoop[kTaskId].store(0u);
}

void SetAgc(AudSerMsg *m)
{
    const auto v = static_cast<uint32_t>(m->sdwParam1);
    AudAMFagcInfo *agc = AudAMGetFagcInfo();
    // One message serves two gain controls. Values 2 and 3 switch the fast AGC off and on and
    // return early; any other value is passed to AudAgcEnable. A 3 without both instances ends as
    // 0, the same as a 2.
    if (v == 2u || v == 3u) {
        // Only fast-AGC instances that exist can take over from the conference AGC.
        const uint32_t now = (v == 3u && agc->fagcMono != nullptr && agc->fagcStereo != nullptr) ? 1u : 0u;
        AM_LOGI("[%s]FAGC Enable Status Changed, Old[%u]->New[%u]", "AudAMSetAGC", agc->fagcActive, now);
        agc->fagcActive = now;
        return;
    }
    const uint32_t r = AudAgcEnable(v);
    // AgcEnable follows the AGC module: a value it rejects is logged and the context keeps the
    // last one it accepted.
    if (r == 0u) {
        g_ctx.AgcEnable.store(v);
    } else {
        AM_LOGE("[%s]Set AGC Enable Failed! lRet[0x%x]", "AudAMSetAGC", r);
    }
}

void SetAmVe(AudSerMsg *m)
{
    g_ctx.enableAmVE.store(static_cast<uint32_t>(m->sdwParam1));
}

void SetWorkMode(AudSerMsg *m)
{
    const auto mode = static_cast<uint32_t>(m->sdwParam1);
    if (mode >= 3u) {
        AM_LOGE("[%s]Invalid Work Mode, Set AM Work Mode Failed! enWorkMode[0x%x]", "AudAMSetWorkMode", mode);
        return;
    }
    if (mode == 2u) {
        AM_LOGE("[%s]Do not Support <%#x>", "AudAMSetWorkMode", mode);
        return;
    }
    // The mode is one less than the channel count: mode 0 sets one channel and mode 1 sets two.
    // The mix and the AGC both have to accept the count.
    const uint32_t r1 = AudAIMixSetWorkChnNum(mode + 1u);
    if (r1 != 0u) {
        AM_LOGE("[%s]Set AI Mix ChnNum Failed! lRet[0x%x]", "AudAMSetWorkMode", r1);
        return;
    }
    const uint32_t r2 = AudAgcSetWorkChnNum(mode + 1u);
    if (r2 != 0u) {
        AM_LOGE("[%s]Set AGC ChnNum Failed! lRet[0x%x]", "AudAMSetWorkMode", r2);
        return;
    }
    // Stored last, so AudAMGetWorkMode reports a mode only after the mix and the AGC have both
    // taken its channel count.
    g_ctx.AMWorkMode.store(mode);
}

void ProLoop(AudSerMsg *m)
{
    const auto type = static_cast<uint32_t>(m->sdwParam1);
    AM_LOGI("[%s]AM Task Rcv Set Loop Msg, enLoopType[0x%x]", "AudAMProLoopMsg", type);
    if (type >= 4u) {
        AM_LOGE("[%s]Invalid Loop Type, AM Set Loop Failed! enLoopType[0x%x]", "AudAMProLoopMsg", type);
        return;
    }
    const uint32_t cur = g_ctx.LoopType.load();
    // One loop cannot replace another directly. With loop 1 running, a request for 2 is refused,
    // and so is a repeated 1; the sender must set 0 first. Type 0 always passes, even when no loop
    // is running.
    if (type != 0u && cur != 0u) {
        AM_LOGE("[%s]AM In Looping, Don't Set New Loop. enLoopType[0x%x], SetLoop[0x%x]", "AudAMProLoopMsg", cur,
                type);
        return;
    }
    // Loop type 1 starts with this queue emptied, so that nodes left from an earlier run do not
    // enter the new one.
    if (type == 1u && cur == 0u) {
        (void)AcmQueClear(AudGetSysQueMgr(), Q_LOOP_AO_MATRIX_F, __FILE__, __LINE__);
    }
    // Starts as null and the for loop tests it, so if no port table is delivered the routing is
    // skipped and the loop type is still stored.
    AudAiMixInPort *ports = nullptr;
    uint32_t count = 0;
    (void)AudAiMixGetInPortInfo(&ports, &count);
    const uint8_t lineIn = AudAiIsLineInToRemoteWithout3A() != 0u ? 1u : 0u;
    for (uint32_t i = 0; ports != nullptr && i < count; ++i) {
        const uint32_t port = ports[i].portId;
        uint8_t v;
        // Decides whether a port feeds the stream output. The TRS1 and RCA ports follow the
        // line-in setting whether or not a loop runs, and DEC01 is kept out in both cases. Every
        // other port is connected while a loop is on, so type 2 gives it 1 and the later type 0
        // gives it 0.
        if (port == AUDIO_INPORT_TRS1 || port == AUDIO_INPORT_RCA) {
            v = lineIn;
        } else if (port == AUDIO_INPORT_DEC01) {
            v = 0u;
        } else {
            v = type != 0u ? 1u : 0u;
        }
        (void)AudAIMixSetMapEntry(port, AUDIO_OUTPORT_STREAM1, v);
        (void)AIAdaptAIMapConctrl(port, 1u, v);
    }
    // Stored after the routes have been set. The next loop message is checked against this value.
    g_ctx.LoopType.store(type);
    AM_LOGI("AM Set Loop Success!!! enLoopType[0x%x]", type);
}

void SetEncodeStatus(AudSerMsg *m) { g_ctx.isEncoding = m->sdwParam1 != 0 ? 1u : 0u; }
void SetAndroidRecord(AudSerMsg *m) { g_ctx.androidRecord.store(static_cast<uint32_t>(m->sdwParam1)); }
void SetAndroidHdmi(AudSerMsg *m) { g_ctx.andHdmiInUse.store(static_cast<uint32_t>(m->sdwParam1)); }

void SetMicMute(AudSerMsg *m)
{
    g_ctx.micMute.store(static_cast<uint32_t>(m->sdwParam1));
    AM_LOGI("AM set mic mute :[%d]!", static_cast<int>(m->sdwParam1));
}

void SetTerminalType(AudSerMsg *m)
{
    const auto t = static_cast<uint32_t>(m->sdwParam1);
    if (t < 25u) {
        g_ctx.TerminalID.store(t);
    } else {
        AM_LOGE("[%s]Invalid Terminal Type <%#x>", "AudAMProTerminalType", t);
    }
}

// The RTCP packet of a site: only a message that carries its data block is read.
void RecvRtcp(AudSerMsg *m)
{
    // The second parameter is the payload length. It must be positive before the cast, because -1
    // would turn into 4294967295 as an unsigned length.
    if (m->sdwParam2 <= 0 || MsgData(m, static_cast<uint32_t>(m->sdwParam2)) == nullptr) {
        AM_CHECK_PTR("AudRecvRtcpMsg", "pstData");
        // The error has to be recorded here too, otherwise AudAMProCtrlMsg would return the result
        // of the previous packet.
        g_rtcpResult = AUD_ENC_ERR_NULL_DATA;
        return;
    }
    g_rtcpResult = AudRecvRtcpMsg(m);
}

void SetUacGain(AudSerMsg *m)
{
    g_ctx.uacGainLevel = static_cast<int32_t>(m->sdwParam1);
    g_ctx.omUacGainVal = m->sdwParam2;
}

void SetOpsPermSwitch(AudSerMsg *m) { g_ctx.opsPermSwitch = static_cast<uint32_t>(m->sdwParam1); }

// The UAC output device's state from the device monitor (its UAC output port type).
void ProMonitEvent(AudSerMsg *m)
{
    const auto *ev = static_cast<const AudMonitEventInfo *>(MsgData(m, sizeof(AudMonitEventInfo)));
    if (ev == nullptr) {
        AM_CHECK_PTR("AudAMProcMonitEventMsg", "rcvData");
        return;
    }
    if (ev->portType != 15u) {
        return;
    }
    // The event type decides which part of the record counts. A non-zero type updates the rate,
    // kept as an index, and the period size; type 0 updates only the insert state. Neither kind
    // touches the other's fields.
    if (ev->eventType != 0u) {
        g_ctx.uacOutSampleRate = AudioGetIdxBySampleRate(ev->pcmConfig.rate);
        g_ctx.uacOutSampleNum = ev->pcmConfig.period_size;
    } else {
        g_ctx.uacOutInsert = ev->insert;
    }
}

void SetOpsInsert(AudSerMsg *m) { g_ctx.opsInsert = static_cast<uint32_t>(m->sdwParam1); }

void EncSiteStreamInfo(AudSerMsg *m)
{
    const auto *info = static_cast<const AudsCodecStreamInfo *>(MsgData(m, sizeof(AudsCodecStreamInfo)));
    if (info == nullptr) {
        AM_LOGE("bad data for update enc site stream info msg");
        return;
    }
    (void)AudsDecStreamOnEncStreamRelease(info, AUDS_CODEC_DIRECT_ENC, m->uwSubMsgID != 0u ? 1u : 0u);
}

void SetLocalVadSwitch(AudSerMsg *m)
{
    // The switch is written before the reset, and the reset runs even when the value repeats the
    // current one.
    AudAMGetVadStatusInfo()->localVadSwitch = static_cast<uint32_t>(m->sdwParam1);
    AudAMLocalVadReset();
}

void SetMaLinkStatus(AudSerMsg *m)
{
    // The payload is four 16-bit values, a count followed by the link states: {2, 1, 1, 0} gives
    // ulMicArrayNum 2 and states 1, 1, 0. The copy below is sized by maLinkState, so that array
    // must not grow past three 16-bit values unless the length requested here grows with it.
    const auto *s = static_cast<const uint16_t *>(MsgData(m, 4u * sizeof(uint16_t)));
    if (s == nullptr) {
        AM_LOGE("[%s]Invalid MA Link Status!", "AudAMSetMALinkStatus");
        return;
    }
    g_ctx.ulMicArrayNum = s[0];
    std::memcpy(g_ctx.maLinkState, &s[1], sizeof(g_ctx.maLinkState));
}

void SetAudioCapMsg(AudSerMsg *m) { AudAMSetAudioCap(m); }
void SetMirror(AudSerMsg *m) { g_ctx.videoMirrorMode.store(static_cast<uint32_t>(m->sdwParam1)); }

void SetSdlocnAngle(AudSerMsg *m)
{
    const auto a = static_cast<int32_t>(m->sdwParam1);
    const int32_t b = m->sdwParam2;
    // The parameters carry the bit patterns of floats, not whole numbers. Copying the bytes turns
    // 0x3F800000 into 1.0f, where a plain cast would give 1065353216. The first parameter is
    // pointer-sized, so it is narrowed to 32 bits before the copy.
    std::memcpy(&g_ctx.sdlocnVideoAngle, &a, sizeof(float));
    std::memcpy(&g_ctx.sdlocnAudioAngle, &b, sizeof(float));
}

void SetLineIn3AMode(AudSerMsg *m) { g_ctx.lineIn3AMode = m->sdwParam1 != 0 ? 1u : 0u; }
void SetLineInType(AudSerMsg *m) { g_ctx.lineInType = m->sdwParam1 != 0 ? 1u : 0u; }

void SetVadEnable(AudSerMsg *m)
{
    g_ctx.isEnableVad = m->sdwParam1 != 0 ? 1u : 0u;
    AM_LOGI("set vad enable:%d", static_cast<int>(g_ctx.isEnableVad));
}

// One control message and its handler. A null handler marks an id that is known but needs no work
// here; the row still matters, because AudAMProCtrlMsg logs an error for an id that is missing
// from the table when the encoder returns non-zero too.
struct CtrlRow {
    uint32_t id;
    void (*fn)(AudSerMsg *);
};

// Searched from the top and the first match ends the search, so an id may appear only once; a
// second row with the same id would never run.
const CtrlRow kCtrl[] = {
    {AUD_MSG_SET_SAMPLERATE_AND_FRAMELEN, SetSampleRateAndFrameLen},
    {AUD_MSG_QUIT, ProQuit},
    {AUD_MSG_AGC_SET, SetAgc},
    {AUD_MSG_AM_VE_SET, SetAmVe},
    {AUD_MSG_3A_WORK_MODE, SetWorkMode},
    {AUD_MSG_SET_LOOP, ProLoop},
    {AUD_MSG_ENCODE_STATUS, SetEncodeStatus},
    {AUD_MSG_ANDROID_RECORDING, SetAndroidRecord},
    {AUD_MSG_HDMI_RECORDING, SetAndroidHdmi},
    {AUD_MSG_SET_EFFECT_MIC, nullptr},
    {AUD_MSG_LOCAL_MIC_MUTE, SetMicMute},
    {AUD_MSG_TERMINAL_TYPE, SetTerminalType},
    {AUD_MSG_RTCP_STREAM, RecvRtcp},
    {AUD_MSG_SET_UAC_GAIN, SetUacGain},
    {AUD_MSG_OPS_PERM_SWITCH, SetOpsPermSwitch},
    {AUD_MSG_MONIT_EVENT_DATA, ProMonitEvent},
    {AUD_MSG_OPS_INSERT, SetOpsInsert},
    {AUD_MSG_ENC_SITE_STREAM_INFO, EncSiteStreamInfo},
    {AUD_E_MSG_SET_LOCAL_VAD_SWITCH, SetLocalVadSwitch},
    {AUD_MSG_MA_LINK_STATUS, SetMaLinkStatus},
    {AUD_MSG_SET_AUDIO_CAP, SetAudioCapMsg},
    {AUD_MSG_DEV_STREAM_CONNECT, nullptr},
    {AUD_MSG_DEV_STREAM_DISCONNECT, nullptr},
    {AUD_MSG_VIDEO_MIRROR_MODE, SetMirror},
    {AUD_MSG_SET_SDLOCN_ANGLE, SetSdlocnAngle},
    {AUD_MSG_LINEIN_MODE, SetLineIn3AMode},
    {AUD_MSG_SET_LINEIN_TYPE, SetLineInType},
    {AUD_MSG_SET_VAD_ENABLE, SetVadEnable},
};

// ---- Senders ------------------------------------------------------------------------------------

void AdjustFenceParam()
{
    float best = 0.0f;
    for (uint32_t mic = 0; mic < 6u; ++mic) {
        // Gains are fixed-point with 8192 standing for 1.0, so 16384 becomes 2.0. The largest of
        // the six goes to the fence, and since the search starts at 0 the value passed on is never
        // negative.
        const float g = static_cast<float>(EquipGainVal(mic)) / 8192.0f;
        best = g > best ? g : best;
    }
    (void)AudFenceSetAgcParam(best);
}

void ProEncData(AudSerMsg *m)
{
    auto *head = static_cast<AcmQueNode *>(MsgData(m, AUDS_AM_NODE_HEAD_LEN));
    if (head == nullptr) {
        AM_CHECK_PTR("AudAMProEncData", "pstQueHead");
        return;
    }
    // The node hand-over of the decoder carries a node address inside a 100-byte header; no
    // decoder in this engine sends one, and an address read from a message is not trusted.
    AM_LOGE("[%s]unsupported node hand-over from the decoder, MsgID[%u]", "AudAMProEncData",
            static_cast<unsigned>(m->uwMsgID));
}

uint32_t AnswerU32(TagMsgBlock *osMsg, uint32_t v)
{
    return OsMsgSynSendResp(osMsg, &v, sizeof(v));
}

void ProAndroid(TagMsgBlock *osMsg, const AudSerMsg &m)
{
    // The answer is sent on the block that brought the request, which is why the handler passes
    // osMsg along with the parsed copy.
    switch (osMsg->msgId) {
    case AUD_MSG_GET_FENCE_VAD:
        (void)AnswerU32(osMsg, AudFenceGetLastVote());
        break;
    case AUD_MSG_GET_FENCE_CAP:
        (void)AnswerU32(osMsg, AudFenceGetActiveType() != 0u ? 1u : 0u);
        break;
    default:
        AM_LOGE("[%s]AudAMProAndroidMsg UnSupport Msg, AM Pro Failed! MsgID[0x%x]", kTaskName,
                static_cast<unsigned>(m.uwMsgID));
        break;
    }
}

uint32_t InitOnce()
{
    // The hook runs ahead of every attempt, and a non-zero result counts as a failed init without
    // AudAMInit being called. A hook that fails twice and then returns 0 sends AudAMTaskEntry
    // through its retry path twice. The pointer is loaded once so that the test and the call use
    // the same value.
    const AudAMInitHook hook = g_initHook.load();
    if (hook != nullptr) {
        const uint32_t r = hook();
        if (r != 0u) {
            return r;
        }
    }
    return AudAMInit();
}

// The engine stops: the service task ended its loop (or never started it).
bool EngineStopping()
{
    return AudsGetTaskInfo()->isLoop[TASKIDX_AUDCTRL].load() == 0u;
}

}  // namespace

AudAMTaskCtx &Ctx()
{
    return g_ctx;
}

uint32_t Send(uint32_t src, uint32_t dst, uint16_t id, intptr_t p1, int32_t p2)
{
    return AudsTransferSimple(src, dst, id, p1, p2);
}

}  // namespace audam

using namespace audam;

// Registered by AudAMTaskEntry as the codec streams' way to switch mixer inputs. It reduces the
// mixer's result to 0 for success and 1 for anything else.
uint32_t AudAIMixSetMixMapCb(uint32_t inPortId, uint32_t outPortId, uint32_t connect)
{
    return AudAIMixSetMixMap(inPortId, outPortId, connect) == 0 ? 0u : 1u;
}

// Hands out the live context, not a copy, so writes through this pointer take effect at once.
extern "C" AudAMTaskCtx *AudAMGetCtx(void) { return &g_ctx; }
// The relaxed loads promise nothing about order between fields. Sample rate and sample count read
// one after the other may belong to different formats if a change arrives in between.
extern "C" uint32_t AudAMGetMixStatus(void) { return g_ctx.switchMicOutVol.load(std::memory_order_relaxed); }
extern "C" float AudAMGetMicLevel(void) { return g_ctx.micVol.level; }
extern "C" uint32_t AudAMGetSampleNum(void) { return g_ctx.ulSampleNum.load(std::memory_order_relaxed); }
extern "C" uint32_t AudAMGetSampleRate(void) { return g_ctx.enSampleRate.load(std::memory_order_relaxed); }
extern "C" uint32_t AudAMGetWorkMode(void) { return g_ctx.AMWorkMode.load(std::memory_order_relaxed); }
extern "C" void AudAMSetInitHook(AudAMInitHook hook) { g_initHook.store(hook); }

extern "C" void AudAMSetMsgObserver(AudAMMsgObserver observer) { g_observer.store(observer); }

extern "C" uint32_t AudAMProCtrlMsg(AudSerMsg *msg)
{
    if (msg == nullptr) {
        AM_CHECK_PTR("AudAMProCtrlMsg", "msgPtr");
        return AUDS_AM_ERR_NULL;
    }
    bool inTable = false;
    for (const CtrlRow &row : kCtrl) {
        if (row.id == msg->uwMsgID) {
            inTable = true;
            if (row.fn != nullptr) {
                row.fn(msg);
            }
            break;
        }
    }
    // The encoder sees every control message, including those handled above: AUD_MSG_QUIT runs
    // ProQuit first and then gets here. An error is logged only when the table lacks the id and
    // the encoder also returns non-zero.
    const uint32_t enc = AudEncProCtrlMsg(msg);
    if (!inTable && enc != 0u) {
        (void)AudsSlaveLog(3, __FILE__, __LINE__,
                           "proc am/enc msg[%u] from audio ctrl failed, amMsgProcRet:0x%x, encMsgProcRet:0x%x",
                           static_cast<unsigned>(msg->uwMsgID), 0xFFFFFFFFu, enc);
    }
    // For RTCP packets the caller gets what RecvRtcp recorded, not the encoder's answer to the
    // same message.
    return msg->uwMsgID == AUD_MSG_RTCP_STREAM ? g_rtcpResult : enc;
}

extern "C" uint32_t AudAMInit(void)
{
    // Releases whatever an earlier attempt left behind. The error returns below free nothing
    // themselves; they rely on this call at the next attempt, or on AudAMTaskEntry when the engine
    // stops.
    AudAMDeInit();
    ResetCtx();
    AudAMInitAudioCap();
    AudEncInit();
    // The encoder glue registers the engine allocator and log with the codecs, the resampler and
    // the FEC library, once per process.
    if (AudAgcInit() != 0u) {
        AM_LOGE("[%s]AudAgcInit failed", "AudAMInit");
        return AUDS_AM_ERR_PROC;
    }
    (void)AudAMLocalVadInit();
    AsrVadInit();
    (void)AudAIMixInit();
    g_ctx.vadSrcMono = AcmSrc_Create(1u, kRate48k, kRate16k, 10u, 2u);
    if (g_ctx.vadSrcMono == nullptr) {
        AM_LOGE("init vad src handler Failed!");
    }
    g_ctx.vadSrcStereo = AcmSrc_Create(2u, kRate48k, kRate16k, 10u, 2u);
    if (g_ctx.vadSrcStereo == nullptr) {
        AM_LOGE("init vad src handler Failed!");
        return AUDS_AM_ERR_PROC;
    }
    (void)AudEncResetSiteArray();
    AM_LOGI("[%s]Init Enc Site Success!!!", "AudAMInit");
    if (AudAmVeInit() != 0u) {
        AM_LOGE("[%s]AM Create VE Failed!", "AudAMInit");
        return AUDS_AM_ERR_PROC;
    }
    // The two callbacks are handed out as the last step, when the AGC they lead to has been
    // initialised and no failure return can follow.
    AudmCapSetAgcSource(AudAgcGetActiveStatus);
    AudDbgSetAmAgcControl(AudAmAgcControl);
    return 0u;
}

extern "C" void AudAMDeInit(void)
{
    // The callbacks are withdrawn first, so the debug and capture sides no longer hold them when
    // the state behind them is freed. Every step must cope with nothing having been created, since
    // AudAMInit starts with this call.
    AudDbgSetAmAgcControl(nullptr);
    AudmCapSetAgcSource(nullptr);
    AudAmVeDeInit();
    FreeResamplers();
    AudAgcDeInit();
    AudAMLocalVadDeInit();
}

extern "C" int AudAMMsgHandler(TagMsgBlock *osMsg)
{
    if (osMsg == nullptr) {
        AM_CHECK_PTR("AudAMMsgHandler", "osMsg");
        return 1;
    }
    AudSerMsg msg = {};
    const uint32_t check = AudParseTaskMsg(osMsg, &msg, "AudAMMsgHandler", 0u);
    if (check != 0u) {
        return static_cast<int>(check);
    }
    AudsRecMsg(kTaskId, &msg);
    g_ctx.lastMsg = msg;
    // Must be set before the dispatch, because the handlers' access to their payload depends on
    // it.
    g_plainOnly = osMsg->dataLen == 0u;
    uint32_t result = 0u;
    switch (msg.udwTaskID) {
    case TASKIDX_AUDCTRL:
        result = AudAMProCtrlMsg(&msg);
        break;
    case TASKIDX_AUDAI:
    case TASKIDX_AUDMAEC:
        if (msg.uwMsgID == AUD_MSG_AM_PRO_DATA_TIMER) {
            // Both senders may trigger a frame, but only steps from AUDAI are counted as queued,
            // so only those are counted off. This happens before the frame is processed, so the
            // check at the end sees what is still waiting.
            if (msg.udwTaskID == TASKIDX_AUDAI) {
                AudAiAmStepTaken();
            }
            AudAMProData();
        } else if (msg.uwMsgID == AUD_MSG_AM_ADJUST_FENCE_PARAM) {
            AdjustFenceParam();
        }
        break;
    case TASKIDX_AUDDEC:
        // These two delay messages from the decoder belong to the encoder and skip the kCtrl
        // table.
        if (msg.uwMsgID == AUD_MSG_TOTAL_DELAY_PACKAPP || msg.uwMsgID == AUD_MSG_TOTAL_DELAY_BITRATE) {
            result = AudEncProCtrlMsg(&msg);
        } else {
            ProEncData(&msg);
        }
        break;
    case TASKIDX_AUDDBG:
        // The encoder's debug setters: the site records are written on this thread only.
        if (msg.uwMsgID == AUD_MSG_ENC_DBG_SET) {
            result = AudEncProDbgMsg(&msg);
        } else {
            AM_LOGE("[%s]recv not match msg. udwTaskID[%u] uwMsgID[%u].", kTaskName, msg.udwTaskID,
                    static_cast<unsigned>(msg.uwMsgID));
        }
        break;
    case TASKIDX_AUDSWH:
    case TASKIDX_MSC:
        // Messages from these two senders are accepted and dropped without the error log that
        // unknown senders get.
        break;
    case TASKIDX_AIANDROID:
        ProAndroid(osMsg, msg);
        break;
    default:
        AM_LOGE("[%s]recv not match msg. udwTaskID[%u] uwMsgID[%u].", kTaskName, msg.udwTaskID,
                static_cast<unsigned>(msg.uwMsgID));
        break;
    }
    g_plainOnly = false;
    // The packets of the frames that came together go to the switch as one run: its reader wakes
    // once for them, not once per packet.
    if (AudAiAmStepsQueued() == 0u) {
        // With three frames queued, the first two leave counts of 2 and 1 and their packets are
        // held; the third leaves 0 and closes the run. Any other message handled while the count
        // is 0 gets here as well.
        AudEncEndRun();
    }
    const AudAMMsgObserver observer = g_observer.load();
    if (observer != nullptr) {
        // The observer runs after the message has been fully handled and is the only one told the
        // handler's result; the function itself returns 0 for every message that was parsed.
        observer(&msg, result);
    }
    return 0;
}

extern "C" int AudAMTaskEntry(OsTaskInfo *self)
{
    (void)self;
    // A count left over from before would keep AudAiAmStepsQueued above zero, and AudAMMsgHandler
    // would then hold back the end of the encoder's run.
    AudAiAmStepsClear();
    AudWaitForCtrlTskInitOk(kTaskName);
    for (;;) {
        const uint32_t r = InitOnce();
        if (r == 0u) {
            break;
        }
        AM_LOGE("[%s]Aud AM Init Failed! lRet[0x%x]", kTaskName, r);
        // Retried once a second until it succeeds, or until the engine stops: a task that never
        // gets its state must not keep the engine's shutdown waiting.
        if (EngineStopping()) {
            AudAMDeInit();
            return 0;
        }
        AudClockSleepMs(AUDS_AM_INIT_RETRY_MS);
        // Asked again after the sleep, so that a stop during the wait does not lead to another
        // init attempt.
        if (EngineStopping()) {
            AudAMDeInit();
            return 0;
        }
    }
    // Registered only once init has succeeded and taken back before AudAMDeInit, so codec streams
    // can reach the mixer only while its state exists. A failure is logged and the task goes on.
    const uint32_t reg = AudsCodecStreamRegMixerInCtrlCb(AudAIMixSetMixMapCb);
    AM_LOGI("mixer input callback reg, ret:0x%x", reg);
    (void)AudSetTaskCpuAffinity(kTaskId);
    (void)OsPthreadSetName(kTaskName);
    AudsAnnounceTaskInit(kTaskId);
    AudsGetTaskInfo()->isLoop[kTaskId].store(1u);
    AM_LOGI("[%s]AM SysNotifyTaskStartup OK!", kTaskName);
    const uint32_t loop = OsMsgTaskRoutineByName(kTaskName);
    if (loop != 0u) {
        AM_LOGE("[%s]MsgTaskRoutineByName Failed !! ret = 0x%x", kTaskName, loop);
    }
    (void)AudsCodecStreamRegMixerInCtrlCb(nullptr);
    AudAMDeInit();
    return 0;
}
