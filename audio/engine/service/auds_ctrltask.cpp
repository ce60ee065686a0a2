/*
 * The engine service's control task AUDCTRL (see auds_ctrltask.h): start-up, the routing of the
 * control messages as two data tables (the single-owner forwarding set and the control table),
 * the handlers it runs itself and the quit protocol.
 */
#include "aud_msg_ids.h"
#include "auds_ctrltask.h"
#include "audm_cap_task.h"

#include <sys/time.h>

#include <cstring>
#include <mutex>
#include <string>

#include "aud_clock.h"
#include "aud_engine_msg.h"
#include "aud_task_parse.h"
#include "aud_msg_cpus.h"
#include "aud_ser_comm.h"
#include "audm_dev_caps.h"
#include "audm_ctrl.h"
#include "audm_log.h"
#include "audm_xml_cfg.h"
#include "aud_hal_names.h"
#include "auds_ai_platform.h"
#include "auds_aitask.h"
#include "auds_mic.h"
#include "audio_device.h"
#include "auds_apa_coef.h"
#include "auds_apatask.h"
#include "auds_ctrl_cep.h"
#include "auds_queue.h"
#include "iae_stream_data.h"
#include "vyra_os_file.h"
#include "vyra_os_thread.h"

namespace {

// Brings up the engine service's control task and then routes the messages it receives.
// AudCtrlTaskEntry sets up queues, configuration and HAL, announces itself, waits for the tasks
// this CPU runs, reports to the manager and enters the message loop. AudCtrlMsgHandler sorts
// messages by sender; ProApiMsg looks an id up first in kForwardSet, then in kCtrlTable, whose
// rows name either destinations or a handler. g_info and g_tasks are open to other threads, the
// latter through atomics, while g_rxData and g_cloudAux belong to the handling thread. On a quit,
// acknowledgements are gathered until EndService stops the loop, and the entry function releases
// what it took.
constexpr char kTaskName[] = "AUDCTRL";
constexpr char kHalAo[] = "libvyra_audio_halao.so";
constexpr char kHalAi[] = "libvyra_audio_halai.so";
constexpr uint32_t kInitWaitMs = 5000u;
constexpr uint32_t kRetryMs = 100u;
constexpr uint32_t kFailLoopMs = 1000u;
constexpr uint32_t kOutDevAndroidHdmi = 8u;
// A task waiting for AUDCTRL sleeps until AUDCTRL announces it is ready; it looks again (and
// says it still waits) every 10 s in case the flag was set without the announcement.
constexpr uint32_t kReadyWaitMs = 10000u;

AudsCtrlTaskInfo g_info;
// One flag of each kind per task id: present comes from the configuration, isInit from the task's
// announcement, quitAck from its answer to a quit. Several threads touch them, hence the atomic
// loads and stores.
AudsTaskInfo g_tasks;
// Guards g_hal as a pair, so a reader never gets one handle of an old set and one of a new.
std::mutex g_halMu;
void *g_hal[2] = {nullptr, nullptr}; // {input, output}
std::string g_halDir;
// Copied by CfgCpuInfo; its switches decide which optional tasks the handlers forward to.
AudmCpuCfg g_localCpu; // the local CPU's XML section
// Whether the message being handled arrived with a data block (AUDCTRL's thread only).
bool g_rxData = false;

// A UAC name is read back as a C string: it is cut to the field and always ends in its NUL.
void CopyUacName(char (&to)[AUDS_UAC_NAME_LEN], const char *from)
{
    // With a field of 32 bytes, say, at most 31 are copied and the rest is zeroed, so no part of
    // an earlier, longer name stays behind.
    const size_t n = strnlen(from, sizeof(to) - 1u);
    std::memcpy(to, from, n);
    std::memset(to + n, 0, sizeof(to) - n);
}

#define CTRL_LOGE(...) AUDS_LOG(AUDM_LOG_LEVEL_ERR, __VA_ARGS__)
#define CTRL_LOGW(...) AUDS_LOG(AUDM_LOG_LEVEL_WARN, __VA_ARGS__)
#define CTRL_LOGI(...) AUDS_LOG(AUDM_LOG_LEVEL_INFO, __VA_ARGS__)

uint32_t LocalCpu()
{
    return g_info.localCpuId;
}
uint32_t AudmCpu()
{
    return g_info.audmCpuId;
}
// Writes at most max ids and returns how many. The count from the configuration is bounded by the
// table size as well, and a missing configuration or a count of 0 or less gives none.
uint32_t ConfigCpus(uint32_t *ids, uint32_t max)
{
    const AudmXmlCfg *x = AudmGetXmlCfg();
    uint32_t n = 0;
    const int32_t num = x != nullptr ? x->cpuNum : 0;
    for (int32_t i = 0; i < num && static_cast<uint32_t>(i) < AUDM_CPU_CFG_NUM && n < max; ++i) {
        ids[n++] = static_cast<uint32_t>(x->cpuCfg[i].cpuId);
    }
    return n;
}

// One forward: the received 16 bytes with AUDCTRL as source, to dst on this CPU or on the
// codec CPU.
uint32_t Forward(const AudSerMsg *msg, uint32_t dst, uint32_t isData, bool codecCpu = false)
{
    if (isData != 0u && !g_rxData) {
        // Its parameters are two numbers, not a block: sent as data they would be read as an
        // address and a length.
        CTRL_LOGE("[%s]msg[%u] without its data block dropped", "AudCtrlTransferMsg",
                  static_cast<unsigned>(msg->uwMsgID));
        return AUD_MSG_ERR_DATA_LEN;
    }
    // Every send works on its own copy, so nothing a transfer changes in the message reaches the
    // next destination.
    AudSerMsg copy = *msg;
    const uint32_t ret = codecCpu ? AudsTransferMsg2DstCpu(g_info.slaveCpuId, TASKIDX_AUDCTRL, dst, &copy, isData)
                                  : AudsTransferMsg(TASKIDX_AUDCTRL, dst, &copy, isData);
    if (ret != 0u) {
        CTRL_LOGE("[%s]msg[0x%x] to task[0x%x] Failed, ret[0x%x]", "AudCtrlTransferMsg",
                  static_cast<unsigned>(msg->uwMsgID), dst, ret);
    }
    return ret;
}

// ---- The forwarding set: one owner per id ------------------------------------------------------

struct OwnerRange {
    // Both ends are inclusive. A range also covers the ids between its two names, so a new id
    // numbered inside one goes to that owner without a row of its own.
    uint16_t lo;
    uint16_t hi;
    uint8_t dst;
};
// ProApiMsg looks here before kCtrlTable, so a row there for an id covered here would never be
// reached. Each message goes to one task on this CPU, as a data message where AudIsDataMsg says
// so.
const OwnerRange kForwardSet[] = {
    {AUD_MSG_FLASH_DATA, AUD_MSG_FLASH_DATA, TASKIDX_AUDAO},
    {AUD_MSG_OUTPUT_GAIN, AUD_MSG_OUTPUT_GAIN, TASKIDX_AUDAO},
    {AUD_MSG_OUTPUT_SWITCH, AUD_MSG_OUTPUT_SWITCH, TASKIDX_AUDAO},
    {AUD_MSG_LOCAL_SPK_QUIET, AUD_MSG_LOCAL_SPK_QUIET, TASKIDX_AUDAO},
    {AUD_MSG_AUDIO_MAP, AUD_MSG_COMPOUND_GAIN, TASKIDX_AUDAO},
    {AUD_MSG_LINEOUT_MODE, AUD_MSG_LINEOUT_MODE, TASKIDX_AUDAO},
    {AUD_MSG_GAIN_LEVEL_STEP, AUD_MSG_GAIN_STEP_BELOW_ZERO, TASKIDX_AUDAO},
    {AUD_MSG_ENABLE_AO_SPLIT, AUD_MSG_ENABLE_SELECT_SPK, TASKIDX_AUDAO},
    {AUD_MSG_TERM_SHUT_DOWN, AUD_MSG_TERM_SHUT_DOWN, TASKIDX_AUDAO},
    {AUD_MSG_EQ_SET, AUD_MSG_EQ_SET, TASKIDX_AUDAO},
    {AUD_MSG_SET_SPEAKER_VOLUME_SCALE, AUD_MSG_SET_SPEAKER_VOLUME_SCALE, TASKIDX_AUDAO},
    {AUD_MSG_INPUT_GAIN, AUD_MSG_INPUT_GAIN, TASKIDX_AUDAI},
    {AUD_MSG_INPUT_SWITCH, AUD_MSG_INPUT_SWITCH, TASKIDX_AUDAI},
    {AUD_MSG_INPUT_INSERT, AUD_MSG_INPUT_INSERT, TASKIDX_AUDAI},
    {AUD_MSG_AIO_MAP, AUD_MSG_AIO_MAP, TASKIDX_AUDAI},
    {AUD_MSG_VOL_INFO_SWITCH, AUD_MSG_VOL_INFO_SWITCH, TASKIDX_AUDAI},
    {AUD_MSG_MA_SET_SLEEP, AUD_MSG_MA_SET_SLEEP, TASKIDX_AUDAI},
    {AUD_MSG_SYNC_MIC_KEY_CTRL, AUD_MSG_SYNC_MIC_KEY_CTRL, TASKIDX_AUDAI},
    {AUD_MSG_INPUT_KEY_SWITCH, AUD_MSG_INPUT_KEY_SWITCH, TASKIDX_AUDAI},
    {AUD_MSG_SOFTMIC_GAIN, AUD_MSG_SOFTMIC_GAIN, TASKIDX_AUDAI},
    {AUD_MSG_SOFTMIC_GAIN_ENABLE, AUD_MSG_SOFTMIC_GAIN_ENABLE, TASKIDX_AUDAI},
    {AUD_MSG_LINEIN_TO_REMOTE, AUD_MSG_LINEIN_TO_REMOTE, TASKIDX_AUDAI},
    {AUD_MSG_SR_SWITCH, AUD_MSG_SR_SWITCH, TASKIDX_AUDAI},
    {AUD_MSG_SET_MIC_VOLUME_SCALE, AUD_MSG_SET_MIC_VOLUME_SCALE, TASKIDX_AUDAI},
    {AUD_MSG_MOTOR_STATUS, AUD_MSG_MOTOR_STATUS, TASKIDX_AUDMAEC},
    {AUD_MSG_LEAK_THD, AUD_MSG_MIC_RUN_MUTE, TASKIDX_AUDMAEC},
    {AUD_MSG_SET_DEREVERB_PARAM, AUD_MSG_APA_SET_ALL_PARAM, TASKIDX_AUDMAEC},
    {AUD_MSG_SET_FREQ_SHIFT_ENABLE, AUD_MSG_SET_AECKL_ENABLE, TASKIDX_AUDMAEC},
    {AUD_MSG_RESET_MAEC, AUD_MSG_RESET_MAEC, TASKIDX_AUDMAEC},
    {AUD_MSG_UPDATE_MAEC_SR, AUD_MSG_UPDATE_MAEC_SR, TASKIDX_AUDMAEC},
    {AUD_MSG_RTCP_STREAM, AUD_MSG_RTCP_STREAM, TASKIDX_AUDAM},
    {AUD_MSG_INPUT_CHANNEL_GAIN, AUD_MSG_INPUT_CHANNEL_GAIN, TASKIDX_AUDAM},
    {AUD_MSG_CHANNEL_MUTE, AUD_MSG_CHANNEL_MUTE, TASKIDX_AUDAM},
    {AUD_MSG_ADD_ENCODER, AUD_MSG_DEL_ENCODER, TASKIDX_AUDAM},
    {AUD_MSG_AUTH_DTMF_NO, AUD_MSG_CHAN_MIC_MUTE, TASKIDX_AUDAM},
    {AUD_MSG_ENC_HOLD, AUD_MSG_ENC_HOLD, TASKIDX_AUDAM},
    {AUD_MSG_OUT_STREAM_START, AUD_MSG_OUT_STREAM_START, TASKIDX_AUDAM},
    {AUD_MSG_REMOTE_PKT_LOSS, AUD_MSG_REMOTE_PKT_LOSS, TASKIDX_AUDAM},
    {AUD_MSG_AGC_SET, AUD_MSG_AGC_SET, TASKIDX_AUDAM},
    {AUD_MSG_AI_DELAY, AUD_MSG_AI_DELAY, TASKIDX_AUDAM},
    {AUD_MSG_ENC_PACK_TIMELEN, AUD_MSG_ENC_PACK_TIMELEN, TASKIDX_AUDAM},
    {AUD_MSG_FEC_ENC_CTRL, AUD_MSG_FEC_ENC_CTRL, TASKIDX_AUDAM},
    {AUD_MSG_OUTPUT_CHANNEL_GAIN, AUD_MSG_OUTPUT_CHANNEL_GAIN, TASKIDX_AUDDEC},
    {AUD_MSG_ADD_DECODER, AUD_MSG_DEL_DECODER, TASKIDX_AUDDEC},
    {AUD_MSG_CHAN_SPK_QUIET, AUD_MSG_CHAN_SPK_QUIET, TASKIDX_AUDDEC},
    {AUD_MSG_RTP_DATA, AUD_MSG_JITT_CTRL, TASKIDX_AUDDEC},
    {AUD_MSG_ADD_CODEC_CAP, AUD_MSG_DEL_CODEC_CAP, TASKIDX_AUDDEC},
    {AUD_MSG_DEC_HOLD, AUD_MSG_DEC_HOLD, TASKIDX_AUDDEC},
    {AUD_MSG_IN_STREAM_START, AUD_MSG_IN_STREAM_START, TASKIDX_AUDDEC},
    {AUD_MSG_PLC_TEST, AUD_MSG_PLC_TEST, TASKIDX_AUDDEC},
    {AUD_MSG_FEC_DEC_CTRL, AUD_MSG_FEC_DEC_CTRL, TASKIDX_AUDDEC},
    {AUD_MSG_SET_MIC_CHECK, AUD_MSG_CONFIG_PARAM, TASKIDX_AUDSL},
    {AUD_MSG_ENABLE_SDLOCN, AUD_MSG_ENABLE_SDLOCN, TASKIDX_AUDSL},
};

const OwnerRange *OwnerOf(uint32_t id)
{
    // The first range that fits wins; the ranges need no order as long as they do not overlap.
    for (const OwnerRange &r : kForwardSet) {
        if (id >= r.lo && id <= r.hi) {
            return &r;
        }
    }
    return nullptr;
}

// ---- The control table ------------------------------------------------------------------------

enum class Flag : uint8_t {
    kSimple, // forwarded without the data flag
    kData,   // the engine's data-message rule
    kApi,    // the engine API's data-message rule
    kAlways, // always as a data message
};

using OwnHandler = void (*)(AudSerMsg *);

// A row has either a handler and an empty list, or a list of at most six tasks. Since 0 ends the
// list, task 0 cannot be a destination.
struct CtrlRow {
    uint16_t id;
    uint8_t dst[6]; // forwarded to these, in order (0 ends the list)
    Flag flag;
    // When set, the message goes to the destinations on the CPU that g_info.slaveCpuId names
    // instead of on this one.
    bool codecCpu;
    OwnHandler own; // run instead of the forward list when set
};

// Returns the isData argument for Forward. A 1 still needs a block: Forward drops the message if
// none came with it.
uint32_t FlagOf(Flag f, uint32_t id)
{
    switch (f) {
    case Flag::kData:
        return AudIsDataMsg(id) ? 1u : 0u;
    case Flag::kApi:
        return AudIsApiDataMsg(id) ? 1u : 0u;
    case Flag::kAlways:
        return 1u;
    default:
        return 0u;
    }
}

// A failed send is logged by Forward and the remaining destinations still get theirs.
void ForwardList(AudSerMsg *msg, std::initializer_list<uint32_t> dsts, uint32_t isData = 0u, bool codec = false)
{
    for (uint32_t d : dsts) {
        (void)Forward(msg, d, isData, codec);
    }
}

void ProRateFrame(AudSerMsg *msg)
{
    const uint32_t rate = static_cast<uint32_t>(msg->sdwParam1);
    const uint32_t frame = static_cast<uint32_t>(msg->sdwParam2);
    // Both values are indices into the tables of AudGetFrameSampleNum: rates 1 and 5 are 16000 and
    // 48000 Hz. A refused message changes nothing and is not forwarded.
    if ((rate != 1u && rate != 5u) || frame > 2u) {
        CTRL_LOGE("[%s]Invalid SampleRate[%u] or FrameLen[%u]", "AudCtrlProSetSampleRate", rate, frame);
        return;
    }
    g_info.sampleRate = rate;
    g_info.frameLen = frame;
    // Rate 5 with frame 0 gives 48000 * 8 / 1000 = 384 samples, rate 1 with frame 1 gives 160.
    g_info.sampleNum = AudGetFrameSampleNum(rate, frame);
    ForwardList(msg, {TASKIDX_AUDAM, TASKIDX_AUDAI, TASKIDX_AUDMAEC, TASKIDX_AUDAO, TASKIDX_AUDDEC});
}

void ProTerminalType(AudSerMsg *msg)
{
    const uint32_t type = static_cast<uint32_t>(msg->sdwParam1);
    // AUDS_TERMINAL_UNSET is the limit as well as the starting value, so once a type is set this
    // handler cannot take the task back to having none.
    if (type >= AUDS_TERMINAL_UNSET) {
        CTRL_LOGE("[%s]Invalid Terminal Type <%#x>", "AudCtrlProTerminalType", type);
        return;
    }
    g_info.terminalType = type;
    ForwardList(msg, {TASKIDX_AUDMAEC, TASKIDX_AUDAI, TASKIDX_AUDAM, TASKIDX_AUDAO, TASKIDX_AUDSL, TASKIDX_AUDMONIT});
    const AudmXmlCfg *x = AudmGetXmlCfg();
    // The configured rate and frame length follow the new type through AUDCTRL's own queue, sent
    // in AUDMCTRL's name so that the handler routes them to ProRateFrame. Without a configuration
    // both are 0, and ProRateFrame refuses rate 0.
    AudSerMsg rate = {};
    rate.uwMsgID = AUD_MSG_SET_SAMPLERATE_AND_FRAMELEN;
    rate.sdwParam1 = x != nullptr ? x->sampleRate : 0;
    rate.sdwParam2 = x != nullptr ? x->frameLen : 0;
    (void)AudsTransferMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, &rate, 0u);
}

void ProDriveMode(AudSerMsg *msg)
{
    // The mode can only be chosen before the terminal type is known; afterwards the message has no
    // effect.
    if (g_info.terminalType == AUDS_TERMINAL_UNSET) {
        g_info.taskDriveMode = static_cast<uint32_t>(msg->sdwParam1);
    }
}

void ProUacGain(AudSerMsg *msg)
{
    const intptr_t index = msg->sdwParam1;
    if (index < 0 || index > 24) {
        return;
    }
    AudSerMsg gain = *msg;
    // The index 0..24 becomes a gain of -12..12, with 12 giving 0; param2 carries the unshifted
    // index alongside.
    gain.sdwParam1 = index - 12;
    gain.sdwParam2 = static_cast<int32_t>(index);
    ForwardList(&gain, {TASKIDX_AUDAO, TASKIDX_AUDAM});
}

void AecSet(AudSerMsg *msg)
{
    // Kept for readers of g_info, which is why this id has a handler and not a plain row.
    g_info.aecEnable = static_cast<uint32_t>(msg->sdwParam1);
    (void)Forward(msg, TASKIDX_AUDMAEC, 0u);
}

void EffectMic(AudSerMsg *msg)
{
    CTRL_LOGI("[%s]AudCtrl rcv mic type %d", "AudCtrlProSetEffectMic", static_cast<int>(msg->sdwParam1));
    ForwardList(msg, {TASKIDX_AUDMAEC, TASKIDX_AUDAI, TASKIDX_AUDAM, TASKIDX_AUDAO});
}

void WorkMode3A(AudSerMsg *msg)
{
    // Where this CPU runs AUDMAEC, that task alone is told; otherwise the mode goes straight to
    // AUDAI, AUDAM and AUDAO.
    if (g_localCpu.maec != 0) {
        (void)Forward(msg, TASKIDX_AUDMAEC, 0u);
    } else {
        ForwardList(msg, {TASKIDX_AUDAI, TASKIDX_AUDAM, TASKIDX_AUDAO});
    }
}

void Ultrasound(AudSerMsg *msg)
{
    // Without the ultrasound switch in the local section the message is dropped silently. The data
    // rule is applied here, in place of the row's flag.
    if (g_localCpu.ultraSound != 0) {
        (void)Forward(msg, TASKIDX_AUDULTRASOUND, AudIsDataMsg(msg->uwMsgID) ? 1u : 0u);
    }
}

void WakeUp(AudSerMsg *msg)
{
    // AUDWAKEUP gets the message by the data rule; AUDAI and AUDAO get the same one without the
    // data flag.
    if (g_localCpu.wakeUp != 0) {
        (void)Forward(msg, TASKIDX_AUDWAKEUP, AudIsDataMsg(msg->uwMsgID) ? 1u : 0u);
        ForwardList(msg, {TASKIDX_AUDAI, TASKIDX_AUDAO});
    }
}

void MonitBroadcast(AudSerMsg *msg)
{
    // The broadcast below does not go through Forward, so Forward's test for a missing block is
    // repeated here.
    if (!g_rxData) {
        CTRL_LOGE("[%s]msg[%u] without its data block dropped", "AudCtrlTransferMsg",
                  static_cast<unsigned>(msg->uwMsgID));
        return;
    }
    for (uint32_t dst : {TASKIDX_AUDAI, TASKIDX_AUDAO, TASKIDX_AUDAM, TASKIDX_AUDMONIT}) {
        AudSerMsg copy = *msg;
        (void)AudsMscBroadcastMsg(TASKIDX_AUDCTRL, dst, &copy, 1u);
    }
}

void Android(AudSerMsg *msg)
{
    ForwardList(msg, {TASKIDX_AUDMAEC, TASKIDX_AUDAI, TASKIDX_AUDAO});
    // Only the two recording messages go on to AUDAM as well.
    if (msg->uwMsgID != AUD_MSG_ANDROID_PLAYING) {
        (void)Forward(msg, TASKIDX_AUDAM, 0u);
    }
}

void QueScan(AudSerMsg *)
{
    AudQueScan();
}

void ProCpuCfg(AudSerMsg *msg);
void ProTerminalSleep(AudSerMsg *msg);
void ProStreamConnect(AudSerMsg *msg);
void ProQuit(AudSerMsg *msg);
void ProQuitAck(AudSerMsg *msg);
void MasterHeartbeat(AudSerMsg *msg)
{
    AudCtrlProMasterHeartbeat(msg);
}
void ResetMsgRec(AudSerMsg *msg)
{
    AudsProResetMsgRec(msg);
}
void DelayTestEnable(AudSerMsg *msg)
{
    (void)AudCtrlEnableDelayTest(msg);
}
void DelayTest(AudSerMsg *msg)
{
    AudCtrlProDelayTest(msg);
}
// The capture task's switch: kept, and the capture data sequence starts again.
void CapDataSet(AudSerMsg *msg)
{
    AudsCapProCapSetMsg(msg->uwSubMsgID, static_cast<uint32_t>(msg->sdwParam1), static_cast<uint32_t>(msg->sdwParam2));
}
// The output task's watchdog saw the echo reference back up behind the microphone: every queue
// the capture and the reference pass through starts empty, and the voice processing and the
// localisation start their frame pairing again from what arrives next, so the canceller sees
// the echo at the delay it adapts to instead of a backlog's worth later.
void ResetRef(AudSerMsg *)
{
    CTRL_LOGI("audio rcv msg Reset Ref Que.");
    AcmQueMgr *q = AudGetSysQueMgr();
    for (uint32_t port = 0; port < AUDAI_PORT_NUM; ++port) {
        const uint32_t id = AudAiGetInputQueId(port);
        if (id != AUDAI_NO_QUEUE) {
            (void)AcmQueClear(q, id, __FILE__, __LINE__);
        }
    }
    static const uint32_t kQueues[] = {Q_MIC_MAEC_IN_F,       Q_REF_DATA_3A_F,     Q_REF_DATA_AUX_F,
                                       Q_HDMI1_AO_MATRIX_F,   Q_HDMI2_AO_MATRIX_F, Q_UAC_AO_MATRIX_F,
                                       Q_TYPEC_AO_MATRIX_F,   Q_TYPEC3_AO_MATRIX_F, Q_OPS_AO_MATRIX_F,
                                       Q_LOCALIN_TO_AO_MATRIX_F, Q_ANDROID_1_AO_MATRIX_F};
    for (uint32_t id : kQueues) {
        (void)AcmQueClear(q, id, __FILE__, __LINE__);
    }
    // Told only after the queues have been cleared, so that the pairing restarts on new frames and
    // not on the old ones. A failed send is logged and the other task is still told.
    for (uint32_t dst : {static_cast<uint32_t>(TASKIDX_AUDMAEC), static_cast<uint32_t>(TASKIDX_AUDSL)}) {
        AudSerMsg m = {};
        m.uwMsgID = AUD_MSG_RESET_MAEC_BUF;
        const uint32_t ret = AudsTransferMsg(TASKIDX_AUDCTRL, dst, &m, 0u);
        if (ret != 0u) {
            CTRL_LOGE("[%s]msg[0x%x] to task[0x%x] Failed, ret[0x%x]", "AudCtrlProResetRef",
                      static_cast<unsigned>(AUD_MSG_RESET_MAEC_BUF), dst, ret);
        }
    }
}
// A microphone-array command for the output side to send: the 384 bytes of its data block.
void MicArrayPostCmd(AudSerMsg *msg)
{
    const auto *cmd = static_cast<const uint8_t *>(AudSerMsgBlock(msg, 0u));
    if (cmd == nullptr) {
        CTRL_LOGE("[%s]msg[%u] without its command block", "AudCtrlProMicArrayPostCmd",
                  static_cast<unsigned>(msg->uwMsgID));
        return;
    }
    const uint32_t ret = AudMicPostCmd(cmd, static_cast<uint32_t>(msg->sdwParam2));
    if (ret != 0u) {
        CTRL_LOGE("[%s]post mic array cmd failed, ret:0x%x", "AudCtrlProMicArrayPostCmd", ret);
    }
}

// ---- Auxiliary sharing for cloud conferences ----------------------------------------------------
// The platform's up-stream port 1..8 shares one input device with the cloud conference; any other
// port ends the sharing of the device shared last. The manager reports either to the client.
constexpr uint32_t kInputDevNone = 17u;
constexpr uint32_t kOutputDevAndroid = 7u;
constexpr uint32_t kOutputDevNone = 15u;

// Kept between messages because the end of a sharing names no device: both the report and the port
// lookup then use what is stored here.
struct CloudAux {
    uint32_t port = AUDAI_AUX_NONE;      // the current auxiliary port
    uint32_t lastInputDev = kInputDevNone; // the input device shared last
};
CloudAux g_cloudAux; // AUDCTRL's thread only

const char *InputDevName(uint32_t dev)
{
    // The names go into %s, which must not get a null pointer.
    const char *n = AudsGetInputDevEnumName(static_cast<int32_t>(dev));
    return n != nullptr ? n : "";
}

const char *OutputDevName(uint32_t dev)
{
    const char *n = AudsGetOutputDevEnumName(static_cast<int32_t>(dev));
    return n != nullptr ? n : "";
}

// Returns 0 when the report went out or nothing was shared, else 1 or the transfer's code. Port 2
// reports device 1 with output 7; a following port 0 reports device 1 with output 15, looking port
// 2 up again, and a second port 0 finds nothing shared and returns at once.
uint32_t CloudConfAuxPortUpdate(uint32_t port)
{
    CTRL_LOGI("Android UpStream auxPortId:%d", static_cast<int>(port));
    // Indexed by port. Entry 0 only fills the place, since the table is read for ports 1 to 8.
    static const uint32_t kInputDevOfPort[9] = {kInputDevNone, 12u, 1u, 3u, 6u, 10u, 0u, 1u, 1u};
    uint32_t inputDev = 0, outputDev = 0, connect = 0, lookup = 0;
    if (port >= 1u && port <= 8u) {
        inputDev = kInputDevOfPort[port];
        g_cloudAux.lastInputDev = inputDev;
        outputDev = kOutputDevAndroid;
        connect = 1u;
        lookup = port;
        g_cloudAux.port = port;
    } else {
        if (g_cloudAux.lastInputDev == kInputDevNone) {
            CTRL_LOGI("[%s]no aux sharing for cloud conf, invalid last inputDev:%u[%s]", "AudsCtrlProcCloudConfAuxPortUpdate",
                      g_cloudAux.lastInputDev, InputDevName(g_cloudAux.lastInputDev));
            return 0u;
        }
        // The stored values are taken before they are reset; the order matters because the report
        // below needs them.
        inputDev = g_cloudAux.lastInputDev;
        outputDev = kOutputDevNone;
        g_cloudAux.lastInputDev = kInputDevNone;
        lookup = g_cloudAux.port;
        g_cloudAux.port = AUDAI_AUX_NONE;
    }
    uint32_t portId = 0u;
    const uint32_t adapt = AudAiGetAuxPortIdByIndex(lookup);
    if (adapt != AUDIO_INPORT_NONE) {
        const AudmDevCapacity *cap = AudmGetInDevCapByAdaptId(adapt);
        if (cap == nullptr) {
            return 1u;
        }
        portId = cap->portId;
    }
    // Three words sent as a data message: param1 holds their address, param2 their length of 12
    // bytes.
    uint32_t block[3] = {inputDev, portId, outputDev};
    AudSerMsg report = {};
    report.uwMsgID = AUDS_MSG_CLOUD_CONFERENCE_AUX_SWITCH;
    report.sdwParam1 = reinterpret_cast<intptr_t>(block);
    report.sdwParam2 = static_cast<int32_t>(sizeof(block));
    const uint32_t ret = AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDMCTRL, &report, 1u);
    CTRL_LOGI("send cloud conf aux[%u] connect[%u] msg for event report ret : %d, inputDev:%u[%s], outputDev:%u[%s]",
              portId, connect, static_cast<int>(ret), inputDev, InputDevName(inputDev), outputDev,
              OutputDevName(outputDev));
    // Only a port 0 that ended a sharing gets here; other ports outside 1..8 end it without
    // resetting the capture task's port.
    if (port == 0u) {
        // The capture task keeps the platform's up-stream port; it is told on its own thread.
        AudSerMsg reset = {};
        reset.uwMsgID = AUD_MSG_ANDROD_UPSTREAM_PORT;
        reset.sdwParam1 = 0;
        (void)AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDAI, &reset, 0u);
        CTRL_LOGI("Reset Android UpStream Port DEFAULT");
    }
    return ret;
}

void CloudConfAuxPort(AudSerMsg *msg)
{
    // The event brings no port, so the current one is applied again. It arrives through
    // ProInternalMsg, the port message through kCtrlTable.
    const uint32_t auxPort = msg->uwMsgID == AUD_MSG_ANDROD_UPSTREAM_PORT ? static_cast<uint32_t>(msg->sdwParam1)
                                                                      : g_cloudAux.port;
    if (msg->uwMsgID != AUD_MSG_ANDROD_UPSTREAM_PORT && msg->uwMsgID != AUD_MSG_TRIGGER_CLOUD_CONF_AUX_EVENT) {
        CTRL_LOGE("unsupported msg[0x%x] for cloud conf aux ctrl", static_cast<unsigned>(msg->uwMsgID));
        return;
    }
    if (CloudConfAuxPortUpdate(auxPort) != 0u) {
        if (msg->uwMsgID == AUD_MSG_TRIGGER_CLOUD_CONF_AUX_EVENT) {
            CTRL_LOGE("trigger by decoder create, update aux[auxPort:0x%x] sharing for cloud conf, msg[0x%x]", auxPort,
                      static_cast<unsigned>(msg->uwMsgID));
        } else {
            CTRL_LOGE("update aux[auxPort:0x%x] sharing for cloud conf, msg[0x%x]", auxPort,
                      static_cast<unsigned>(msg->uwMsgID));
        }
    }
}

constexpr uint8_t AI = TASKIDX_AUDAI, AO = TASKIDX_AUDAO, DEC = TASKIDX_AUDDEC, MAEC = TASKIDX_AUDMAEC,
                  AM = TASKIDX_AUDAM, SL = TASKIDX_AUDSL, MON = TASKIDX_AUDMONIT, DBG = TASKIDX_AUDDBG;

// Searched by RowOf from the top, and the first row with the id wins. Destinations are served in
// the order written. The flag column counts only for rows with a list, as handlers decide for
// themselves.
const CtrlRow kCtrlTable[] = {
    {AUD_MSG_SET_SAMPLERATE_AND_FRAMELEN, {}, Flag::kSimple, false, ProRateFrame},
    {AUD_MSG_HEART_BEAT_TO_SLAVE, {}, Flag::kSimple, false, MasterHeartbeat},
    {AUD_MSG_CPU_CONFIG, {}, Flag::kSimple, false, ProCpuCfg},
    {AUD_MSG_MSC_DELAY_TEST_ENABLE, {}, Flag::kSimple, false, DelayTestEnable},
    {AUD_MSG_MSC_DELAY_TEST, {}, Flag::kSimple, false, DelayTest},
    {AUD_MSG_SET_LOOP, {AM, AO, MAEC}, Flag::kSimple, false, nullptr},
    {AUD_MSG_AEC_SET, {}, Flag::kSimple, false, AecSet},
    {AUD_MSG_ANS_SET, {MAEC}, Flag::kSimple, false, nullptr},
    {AUD_MSG_BURST_DENOISE_LEVEL, {MAEC}, Flag::kSimple, false, nullptr},
    {AUD_MSG_DNN_RES_SET, {MAEC}, Flag::kSimple, false, nullptr},
    {AUD_MSG_SET_USB_MIC_STATUS, {MAEC}, Flag::kSimple, false, nullptr},
    {AUD_MSG_SET_USB_MIC_CARD_ID, {MAEC}, Flag::kSimple, false, nullptr},
    {AUD_MSG_SET_USB_SPK, {MAEC}, Flag::kSimple, false, nullptr},
    {AUD_MSG_SET_USB_SPK_CARD_ID, {MAEC}, Flag::kSimple, false, nullptr},
    {AUD_MSG_START_SF, {MAEC}, Flag::kSimple, false, nullptr},
    {AUD_MSG_STOP_SF, {MAEC}, Flag::kSimple, false, nullptr},
    {AUD_MSG_MUSIC_MODE, {MAEC}, Flag::kSimple, false, nullptr},
    {AUD_MSG_DNN_DENOISE_SWITCH, {MAEC}, Flag::kSimple, false, nullptr},
    {AUD_MSG_HOWL_DECT_SET, {MAEC}, Flag::kSimple, false, nullptr},
    {AUD_MSG_SET_INPUT_EQ_PARAM, {MAEC}, Flag::kSimple, false, nullptr},
    {AUD_MSG_ENCODE_STATUS, {AM, MAEC, AO}, Flag::kSimple, false, nullptr},
    {AUD_MSG_MIC_ARRAY_POST_CMD, {}, Flag::kSimple, false, MicArrayPostCmd},
    {AUD_MSG_RESET_MSG_REC, {}, Flag::kSimple, false, ResetMsgRec},
    {AUD_MSG_SET_EFFECT_MIC, {}, Flag::kSimple, false, EffectMic},
    {AUD_MSG_TERMINAL_TYPE, {}, Flag::kSimple, false, ProTerminalType},
    {AUD_MSG_TASK_DRIVE_MODE, {}, Flag::kSimple, false, ProDriveMode},
    {AUD_MSG_FEC_SWITCH, {AM, DEC}, Flag::kSimple, false, nullptr},
    {AUD_MSG_LOCAL_MIC_MUTE, {AI, AM, MAEC}, Flag::kSimple, false, nullptr},
    {AUD_MSG_QUE_SCAN, {}, Flag::kSimple, false, QueScan},
    {AUD_OUT_EFFECT_MODE, {AO}, Flag::kSimple, false, nullptr},
    {AUD_MSG_PLAY_PCM, {AO}, Flag::kSimple, false, nullptr},
    {AUD_MSG_STOP_PLAY_PCM, {AO}, Flag::kSimple, false, nullptr},
    {AUD_MSG_OUTPUT_INSERT, {AO}, Flag::kSimple, false, nullptr},
    {AUD_MSG_LINE_OUT_INSERT, {AO}, Flag::kSimple, false, nullptr},
    {AUD_MSG_SYS_SET_SPEAKER_VOLUME, {AO}, Flag::kSimple, false, nullptr},
    {AUD_MSG_SYS_SET_SPEAKER_MUTE, {AO}, Flag::kSimple, false, nullptr},
    {AUD_MSG_SYS_SET_OUTPUT_DEVICES, {AO}, Flag::kSimple, false, nullptr},
    {AUD_MSG_SET_OUTPUT_GAIN, {AO}, Flag::kSimple, false, nullptr},
    {AUD_MSG_OUTPUT_MODE, {AO}, Flag::kSimple, false, nullptr},
    {AUD_MSG_SET_LINEOUT_MODE, {AO}, Flag::kSimple, false, nullptr},
    {AUD_MSG_CONF_STATUS, {AO}, Flag::kSimple, false, nullptr},
    {AUD_MSG_BYOM_CAST_STATUS, {AO}, Flag::kSimple, false, nullptr},
    {AUD_MSG_BYOM_WIRE_STATUS, {AO}, Flag::kSimple, false, nullptr},
    {AUD_MSG_LOW_FREQ_MODE, {AO}, Flag::kSimple, false, nullptr},
    {AUD_MSG_SET_INSTTALL_ATION, {AO}, Flag::kSimple, false, nullptr},
    {AUD_MSG_SET_STREAM_DELAY, {AO}, Flag::kSimple, false, nullptr},
    {AUD_MSG_SET_OUT_HEIGHTEN, {AO}, Flag::kSimple, false, nullptr},
    {AUD_MSG_ENFORCE_INNER_SPK, {AO, MAEC}, Flag::kSimple, false, nullptr},
    {AUD_MSG_SET_EFF_SPK, {MAEC, AO}, Flag::kSimple, false, nullptr},
    {AUD_MSG_LINE_IN_INSERT, {AI}, Flag::kSimple, false, nullptr},
    {AUD_MSG_MIRRA_GAIN_CHANGE, {AI}, Flag::kSimple, false, nullptr},
    {AUD_MSG_SET_INPUT_GAIN, {AI}, Flag::kSimple, false, nullptr},
    {AUD_MSG_SYS_SET_MIC_VOLUME, {AI}, Flag::kSimple, false, nullptr},
    {AUD_MSG_SYS_SET_MIC_MUTE, {AI}, Flag::kSimple, false, nullptr},
    {AUD_MSG_MIC_ARRAY_MODE, {AI}, Flag::kSimple, false, nullptr},
    {AUD_MSG_SET_WAVEOUT_MUTE, {AI}, Flag::kSimple, false, nullptr},
    {AUD_MSG_DEBUG_INPUT_SWITCH, {AI}, Flag::kSimple, false, nullptr},
    {AUD_MSG_SET_INPUT_LEVEL_GAIN, {AI}, Flag::kSimple, false, nullptr},
    {AUD_MSG_SYNC_VIDEO_DELAY, {DEC, AO}, Flag::kData, false, nullptr},
    {AUD_MSG_SET_WATER_MARK_INFO, {DEC, AO}, Flag::kData, false, nullptr},
    {AUD_MSG_AI_SET_INPUT_DEV, {AI, AM, MAEC}, Flag::kSimple, false, nullptr},
    {AUD_MSG_CAP_HDMI_CHECKDATA, {AI, AO}, Flag::kSimple, true, nullptr},
    {AUD_MSG_LINEIN_LOCAL_OUT, {AI, AO}, Flag::kSimple, true, nullptr},
    {AUD_MSG_PLAY_COMPOUND, {AI, AO}, Flag::kSimple, true, nullptr},
    {AUD_MSG_RESET_IIS, {AI, AO}, Flag::kSimple, true, nullptr},
    {AUD_MSG_TERMINAL_SLEEP, {}, Flag::kSimple, false, ProTerminalSleep},
    {AUD_MSG_CAP_DATA_SET, {}, Flag::kSimple, false, CapDataSet},
    {AUD_MSG_SET_MIC_MUTE, {DEC}, Flag::kApi, false, nullptr},
    {AUD_MSG_DEC_SITE_STREAM_INFO, {DEC}, Flag::kApi, false, nullptr},
    {AUD_MSG_RESET_DECFEC_PT, {DEC}, Flag::kApi, false, nullptr},
    {AUD_MSG_MONIT_EVENT_DATA, {}, Flag::kSimple, false, MonitBroadcast},
    {AUD_MSG_MONIT_EVENT_CTRL, {}, Flag::kSimple, false, MonitBroadcast},
    {AUD_MSG_ACTIVATE_DEVICE, {MON}, Flag::kApi, false, nullptr},
    {AUD_MSG_SET_OUT_DEVICE_MUTE, {MON}, Flag::kApi, false, nullptr},
    {AUD_MSG_SET_IN_DEVICE_GAIN, {MON}, Flag::kApi, false, nullptr},
    {AUD_MSG_SET_OUT_DEVICE_GAIN, {MON}, Flag::kApi, false, nullptr},
    {AUD_MSG_CANON_POWER, {MON}, Flag::kApi, false, nullptr},
    {AUD_MSG_SET_AUX_RESULT, {MON}, Flag::kApi, false, nullptr},
    {AUD_MSG_SET_CONTEXT, {MON}, Flag::kApi, false, nullptr},
    {AUD_MSG_SET_AIO_CALLBACK, {MON}, Flag::kApi, false, nullptr},
    {AUD_MSG_SET_HDMI_FORCE_OUT, {MON}, Flag::kApi, false, nullptr},
    {AUD_MSG_AM_VE_SET, {AM}, Flag::kApi, false, nullptr},
    {AUD_MSG_ENC_SITE_STREAM_INFO, {AM}, Flag::kApi, false, nullptr},
    {AUD_E_MSG_SET_LOCAL_VAD_SWITCH, {AM}, Flag::kApi, false, nullptr},
    {AUD_MSG_SET_AUDIO_CAP, {AM}, Flag::kApi, false, nullptr},
    {AUD_MSG_SET_ENC_SEND_GAIN, {AM}, Flag::kApi, false, nullptr},
    {AUD_MSG_VOLUME_ENABLE, {AM}, Flag::kApi, false, nullptr},
    {AUD_MSG_DOA_ENABLE, {AM}, Flag::kApi, false, nullptr},
    {AUD_MSG_VIDEO_MIRROR_MODE, {AM}, Flag::kApi, false, nullptr},
    {AUD_MSG_SET_SDLOCN_ANGLE, {AM}, Flag::kApi, false, nullptr},
    {AUD_MSG_SET_NETATE_MIN_RATE, {AM}, Flag::kApi, false, nullptr},
    {AUD_MSG_SET_OUTPUT_MODE, {AO, MAEC, AI}, Flag::kSimple, false, nullptr},
    {AUD_MSG_QUIT, {}, Flag::kSimple, false, ProQuit},
    {AUD_MSG_QUIT_ACK, {}, Flag::kSimple, false, ProQuitAck},
    {AUD_MSG_SWITCH_FENCE, {MAEC}, Flag::kSimple, false, nullptr},
    {AUD_MSG_SET_FENCE_GRADE, {MAEC}, Flag::kSimple, false, nullptr},
    {AUD_MSG_SET_FENCE_TYPE, {MAEC}, Flag::kSimple, false, nullptr},
    {AUD_MSG_SET_CIR_FENCE_RANGE, {MAEC}, Flag::kSimple, false, nullptr},
    {AUD_MSG_MA_LINK_STATUS, {AM, SL, MAEC, AI}, Flag::kAlways, false, nullptr},
    {AUD_MSG_MA_REPORT_VERSION, {AI}, Flag::kAlways, false, nullptr},
    {AUD_MSG_GET_DEBUG_INFO, {DBG}, Flag::kAlways, false, nullptr},
    {AUD_MSG_SET_UAC_GAIN, {}, Flag::kSimple, false, ProUacGain},
    {AUD_MSG_OPS_PERM_SWITCH, {AO, AM}, Flag::kSimple, false, nullptr},
    {AUD_MSG_RESET_REF, {}, Flag::kSimple, false, ResetRef},
    {AUD_MSG_OPS_INSERT, {AI, AO, MAEC, AM}, Flag::kSimple, true, nullptr},
    {AUD_MSG_SET_LINEIN_TYPE, {AI, AO, MAEC, AM}, Flag::kSimple, true, nullptr},
    {AUD_MSG_LINEIN_MODE, {AI, AO, MAEC, AM}, Flag::kSimple, true, nullptr},
    {AUD_MSG_SCO_SAMPLE_SWITCH, {AI, AO, MON}, Flag::kSimple, true, nullptr},
    {AUD_MSG_IN_DEVICE_SWITCH, {AI, MON}, Flag::kSimple, false, nullptr},
    {AUD_MSG_OUT_DEVICE_SWITCH, {AO, MON}, Flag::kSimple, false, nullptr},
    {AUD_MSG_IN_DEVICE_MUTE, {AI, MON}, Flag::kSimple, false, nullptr},
    {AUD_MSG_ANDROID_PLAYING, {}, Flag::kSimple, false, Android},
    {AUD_MSG_ANDROID_RECORDING, {}, Flag::kSimple, false, Android},
    {AUD_MSG_HDMI_RECORDING, {}, Flag::kSimple, false, Android},
    {AUD_MSG_ANDROD_UPSTREAM_PORT, {}, Flag::kSimple, false, CloudConfAuxPort},
    {AUD_MSG_DEV_STREAM_CONNECT, {}, Flag::kSimple, false, ProStreamConnect},
    {AUD_MSG_DEV_STREAM_DISCONNECT, {}, Flag::kSimple, false, ProStreamConnect},
    {AUD_MSG_3A_WORK_MODE, {}, Flag::kSimple, false, WorkMode3A},
    {AUD_MSG_SET_ULTRA_PROJECTION_INFO, {}, Flag::kSimple, false, Ultrasound},
    {AUD_MSG_SET_ULTRASOUND_SEND, {}, Flag::kSimple, false, Ultrasound},
    {AUD_MSG_SET_ULTRASOUND_FIND, {}, Flag::kSimple, false, Ultrasound},
    {AUD_MSG_GET_ULTRAPROJECTION_DETECT_CODE, {}, Flag::kSimple, false, Ultrasound},
    {AUD_MSG_GET_HIGH_FRE_EXIST, {}, Flag::kSimple, false, Ultrasound},
    {AUD_MSG_WAKE_UP, {}, Flag::kSimple, false, WakeUp},
    {AUD_MSG_SET_STREAM_HEAD_TYPE, {AM, DEC}, Flag::kSimple, false, nullptr},
};

const CtrlRow *RowOf(uint32_t id)
{
    for (const CtrlRow &r : kCtrlTable) {
        if (r.id == id) {
            return &r;
        }
    }
    return nullptr;
}

// ---- Reports to the engine manager ---------------------------------------------------------------

// Sends the report with param1 the local CPU and param2 1, every 100 ms until it goes.
void ReportLoop(uint32_t id, const char *failLine)
{
    // Blocks AUDCTRL until the report is accepted, so no other message is handled meanwhile.
    // failLine is a format that must take a string and then an int.
    for (int attempt = 1;; ++attempt) {
        AudSerMsg m = {};
        m.uwMsgID = static_cast<uint16_t>(id);
        m.sdwParam1 = g_info.localCpuId;
        m.sdwParam2 = 1;
        if (AudsSendSimpleMsgToAudmCtrl(&m) == 0u) {
            return;
        }
        CTRL_LOGE(failLine, "AudSndMsg2MasterLoop", attempt);
        AudClockSleepMs(kRetryMs);
    }
}

void ProCpuCfg(AudSerMsg *msg)
{
    // Only a block that came with the message is read (its parameters are otherwise numbers).
    const void *data = g_rxData ? AudSerMsgGetData(msg, AUDS_CPU_RECORD_LEN) : nullptr;
    if (data == nullptr) {
        CTRL_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", "AudCtrlProCpuCfg", "cpuInfoPtr");
        return;
    }
    // Copied out because the last word is rewritten before the record goes on, and so that the
    // block's alignment does not matter.
    uint32_t record[6];
    std::memcpy(record, data, sizeof(record));
    // The record's first word is the CPU it is meant for; one for another CPU is not passed on.
    if (record[0] != g_info.localCpuId) {
        CTRL_LOGE("[%s]CPUID[0x%x] not match, localCpuId[%#x]", "AudCtrlProCpuCfg", record[0], g_info.localCpuId);
        return;
    }
    // Word 5 tells AUDAI and AUDAO whether the manager runs on this same CPU.
    record[5] = g_info.localCpuId == g_info.audmCpuId ? 1u : 0u;
    AudSerMsg info = {};
    info.uwMsgID = AUD_MSG_SLAVE_CPU_INFO;
    info.sdwParam1 = reinterpret_cast<intptr_t>(record);
    info.sdwParam2 = AUDS_CPU_RECORD_LEN;
    if (AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDAI, &info, 1u) != 0u) {
        CTRL_LOGE("[%s]Send AUD_E_MSG_SLAVE_CPU_INFO Msg To AI Failed", "AudCtrlProCpuCfg");
    }
    // Set again so that the second send does not depend on what the first left in info.
    info.sdwParam1 = reinterpret_cast<intptr_t>(record);
    info.sdwParam2 = AUDS_CPU_RECORD_LEN;
    if (AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDAO, &info, 1u) != 0u) {
        CTRL_LOGE("[%s]Send AUD_E_MSG_SLAVE_CPU_INFO Msg To AO Failed", "AudCtrlProCpuCfg");
    }
    // The manager gets its confirmation even when a forward above failed, as those failures are
    // only logged.
    ReportLoop(AUDS_MSG_SLAVE_CFG_OK, "[%s]Send Auds Cfg Ok Msg Failed! Wait For MSC OK[%d]...");
}

void ProTerminalSleep(AudSerMsg *msg)
{
    const uint32_t state = static_cast<uint32_t>(msg->sdwParam1);
    // A repeated state does nothing, which also spares the pause below.
    if (state == g_info.sleepState) {
        return;
    }
    AudSerMsg ma = *msg;
    ma.uwMsgID = AUD_MSG_MA_SET_SLEEP;
    // The parameter is 1 only when the terminal goes to sleep and srEnable is 0; with srEnable set
    // it stays 0 even for a sleeping terminal.
    ma.sdwParam1 = (g_info.srEnable == 0u && state != 0u) ? 1 : 0;
    (void)Forward(&ma, TASKIDX_AUDAI, 0u);
    CTRL_LOGI("Send MA_SET_SLEEP Msg TO AI, sleepState[%d]", static_cast<int>(state));
    // AUDAI is sent the first message about 100 ms before the sleep message; AUDCTRL handles
    // nothing else in that time.
    AudClockSleepMs(kRetryMs);
    // Goes to the codec CPU's tasks, whereas the message above went to AUDAI on this CPU.
    ForwardList(msg, {TASKIDX_AUDAI, TASKIDX_AUDAO}, 0u, true);
    g_info.sleepState = state;
    CTRL_LOGI("[%s]Send TERMINAL_SLEEP Msg TO AI & AO.", "AudCtrlProTerminalSleep");
}

// Port ids: a class in the top byte (0xAA, 0xBB), an index in the low 16 bits.
bool IsAa(uint32_t p)
{
    return (p >> 24) == 0xAAu;
}
bool IsBb(uint32_t p)
{
    return (p >> 24) == 0xBBu;
}
bool IsPlain(uint32_t p)
{
    // Only 0 and 1 pass, so together with an index of 1..39 just port 1 remains.
    return p < 2u;
}
bool Index1To39(uint32_t p)
{
    // 0xAA000005 has index 5 and passes, 0xAA000028 has 40 and does not. The class byte is not
    // looked at.
    const uint32_t low = p & 0xFFFFu;
    return low >= 1u && low <= 39u;
}

void ProStreamConnect(AudSerMsg *msg)
{
    const uint32_t in = static_cast<uint32_t>(msg->sdwParam1);
    const uint32_t out = static_cast<uint32_t>(msg->sdwParam2);
    const uint32_t connect = msg->uwMsgID == AUD_MSG_DEV_STREAM_CONNECT ? 1u : 0u;
    // An indexed AA input, such as 0xAA000005, or an input without an index, such as 0, 0xAA000000
    // or 0xBB000000, concerns AUDDEC alone, whatever the output is.
    if ((IsAa(in) && Index1To39(in)) || ((in & 0xFFFFu) == 0u && (IsPlain(in) || IsAa(in) || IsBb(in)))) {
        (void)Forward(msg, TASKIDX_AUDDEC, 0u);
        return;
    }
    // An indexed plain or BB input to an indexed AA output is a loop stream; an AA output without
    // an index takes the plain road below.
    if ((IsPlain(in) || IsBb(in)) && Index1To39(in) && IsAa(out) && Index1To39(out)) {
        CTRL_LOGI("recv stream port connect[%u] msg[%u], inPortId[0x%x], outPortId[0x%x]", connect,
                  static_cast<unsigned>(msg->uwMsgID), in, out);
        // AUDAM is told as the source side and AUDDEC as the destination side, with uwSubMsgID 1
        // for connect and 0 for disconnect. For 0xBB000003 to 0xAA000002 both receive the two port
        // ids.
        AudSerMsg loop = *msg;
        loop.uwMsgID = AUD_MSG_STREAM_LOOP;
        loop.uwSubMsgID = static_cast<uint16_t>(connect);
        uint32_t ret = AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDAM, &loop, 0u);
        if (ret != 0u) {
            CTRL_LOGE("send connect[%u] loop stream source[port:0x%x] failed, ret:0x%x", connect, in, ret);
        }
        // Rebuilt from msg, so the first transfer cannot influence the second; a failure of the
        // first does not stop it.
        loop = *msg;
        loop.uwMsgID = AUD_MSG_STREAM_LOOP;
        loop.uwSubMsgID = static_cast<uint16_t>(connect);
        ret = AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDDEC, &loop, 0u);
        if (ret != 0u) {
            CTRL_LOGE("send connect[%u] loop stream dest[port:0x%x] failed, ret:0x%x", connect, out, ret);
        }
        return;
    }
    (void)Forward(msg, TASKIDX_AUDAI, 0u);
    // The entry is copied under the tables' lock: the device monitor may change them meanwhile.
    static thread_local AudmDevCapacity dev;
    // A lookup that finds nothing leaves androidHdmi false: the && keeps dev, which may hold an
    // earlier entry, from being read.
    const bool androidHdmi = AudmCopyOutDevCapByPortId(out, &dev) != 0u && dev.dev == kOutDevAndroidHdmi;
    const bool indexedOut = (IsPlain(out) || IsBb(out)) && Index1To39(out);
    // AUDAO is left out for an indexed plain or BB output and for the Android HDMI device. Output
    // 0xBB000002 is told to AUDAI only; output 0xAA000000 is told to both unless it is that
    // device.
    if (!indexedOut && !androidHdmi) {
        (void)Forward(msg, TASKIDX_AUDAO, 0u);
    }
}

// ---- Quit ---------------------------------------------------------------------------------------

void EndService()
{
    AUDS_LOG(AUDM_LOG_LEVEL_WARN, "All Task Quit");
    for (uint32_t i = 0; i < AUDS_TASK_NUM; ++i) {
        // Acknowledgements are cleared so that a later quit counts from zero.
        if (g_tasks.isInit[i].load() != 0u) {
            g_tasks.quitAck[i].store(0u);
        }
    }
    // The service's own endpoint stays with the process that owns it; this task's loop ends.
    if (OsMsgUnregTask(nullptr, 0, kTaskName) == 0u) {
        // The loop flag falls only if the task could be unregistered. The teardown itself is left
        // to AudCtrlTaskEntry, behind its message routine.
        g_tasks.isLoop[TASKIDX_AUDCTRL].store(0u);
    }
}

void ProQuitAck(AudSerMsg *msg)
{
    const uint32_t task = static_cast<uint32_t>(msg->sdwParam1);
    // Checked before use because the id comes from the message and indexes the arrays.
    if (task >= AUDS_TASK_NUM) {
        CTRL_LOGE("[%s]Invalid TaskId[%d], Pro Quit Ack Failed.", "AudCtrlProQuitAck", static_cast<int>(task));
        return;
    }
    g_tasks.quitAck[task].store(1u);
    for (uint32_t i = 0; i < AUDS_TASK_NUM; ++i) {
        // Waits only for tasks that this CPU runs and that have announced themselves. With just
        // AUDCTRL, AUDAI and AUDAO running, the third acknowledgement ends the service, in
        // whatever order they come.
        if (g_tasks.present[i].load() != 0u && g_tasks.isInit[i].load() != 0u && g_tasks.quitAck[i].load() == 0u) {
            return;
        }
    }
    EndService();
}

void ProQuit(AudSerMsg *msg)
{
    ForwardList(msg, {TASKIDX_AUDAI, TASKIDX_AUDAO, TASKIDX_AUDMAEC, TASKIDX_AUDDEC, TASKIDX_AUDAM, TASKIDX_AUDSL});
    // AUDCTRL acknowledges for itself through its own queue, so ProQuitAck counts it like the
    // others, and a CPU where nothing else runs still reaches EndService.
    AudSerMsg ack = {};
    ack.uwMsgID = AUD_MSG_QUIT_ACK;
    ack.sdwParam1 = TASKIDX_AUDCTRL;
    if (AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDCTRL, &ack, 0u) != 0u) {
        CTRL_LOGE("[%s]Auds Snd Quit Ack To S_CTRL Failed.", "AudCtrlProQuitMsg");
    }
}

// ---- Dispatch -----------------------------------------------------------------------------------

void ProApiMsg(AudSerMsg *msg)
{
    const uint32_t id = msg->uwMsgID;
    // Ids with a single owner are settled here; only the others go on to the control table.
    if (const OwnerRange *owner = OwnerOf(id)) {
        (void)Forward(msg, owner->dst, AudIsDataMsg(id) ? 1u : 0u);
        return;
    }
    const CtrlRow *row = RowOf(id);
    // An id in neither table is dropped without a line, unlike in ProInternalMsg.
    if (row == nullptr) {
        return;
    }
    if (row->own != nullptr) {
        row->own(msg);
        return;
    }
    for (uint8_t dst : row->dst) {
        if (dst == 0u) {
            break;
        }
        (void)Forward(msg, dst, FlagOf(row->flag, id), row->codecCpu);
    }
}

// Messages from the other engine tasks take this road and never see the two tables, so such a task
// can trigger only what is listed here. Quit acknowledgements of those tasks arrive here,
// AUDCTRL's own through kCtrlTable.
void ProInternalMsg(AudSerMsg *msg)
{
    switch (msg->uwMsgID) {
    case AUD_MSG_QUIT_ACK:
        ProQuitAck(msg);
        break;
    case AUD_MSG_ANDROID_OUT_DECODE_SOURCE: {
        const uint32_t ret = Forward(msg, TASKIDX_AUDAI, 0u);
        if (ret == 0u) {
            CTRL_LOGI("forward android mixer inport msg[%d] ok, ret:0x%x", static_cast<int>(msg->uwMsgID), ret);
        } else {
            CTRL_LOGE("forward android mixer inport msg[%d] failed, ret:0x%x", static_cast<int>(msg->uwMsgID), ret);
        }
        break;
    }
    case AUD_MSG_SET_WATER_MARK_ENABLE:
        (void)Forward(msg, TASKIDX_AUDAO, 0u);
        break;
    case AUD_SAVE_FIR_PARAM: // the echo canceller's filter coefficients to file
        AudSaveApaParams();
        break;
    case AUD_MSG_TRIGGER_CLOUD_CONF_AUX_EVENT: // a decoder was made: the auxiliary sharing is applied again
        CloudConfAuxPort(msg);
        break;
    default:
        CTRL_LOGE("[%s]UnSupport Msg. MsgID<%u> TaskID<%u>", "AudCtrlProcInternalMsg",
                  static_cast<unsigned>(msg->uwMsgID), msg->udwTaskID);
        break;
    }
}

// ---- Start-up -----------------------------------------------------------------------------------

[[noreturn]] void FailForEver(const char *format, uint32_t code)
{
    // Never returns, and isInit of AUDCTRL stays 0, so tasks in AudWaitForCtrlTskInitOk go on
    // waiting. The format must take a string and then an unsigned number.
    for (;;) {
        CTRL_LOGE(format, "AudCtrlTaskEntry", code);
        AudClockSleepMs(kFailLoopMs);
    }
}

uint32_t CfgCpuInfo()
{
    const AudmXmlCfg *x = AudmGetXmlCfg();
    if (x == nullptr) {
        return 1u;
    }
    const AudmCpuCfg *local = nullptr;
    // Searches the whole table, not just cpuNum entries; the first section with the local id is
    // used.
    for (uint32_t i = 0; i < AUDM_CPU_CFG_NUM; ++i) {
        if (x->cpuCfg[i].cpuId == x->localCpu) {
            local = &x->cpuCfg[i];
            break;
        }
    }
    if (local == nullptr) {
        CTRL_LOGE("[%s]Get Cpu[0x%x] Info Failed!", "AudCtrlCfgCpuInfo", static_cast<unsigned>(x->localCpu));
        return 1u;
    }
    // A section without the control task's switch is refused, and AudCtrlTaskEntry then stays in
    // FailForEver.
    if (local->slavectrl == 0) {
        CTRL_LOGE("[%s]Invalid Cpu Info, slaveCtrl[%d].", "AudCtrlCfgCpuInfo", static_cast<int>(local->slavectrl));
        return 1u;
    }
    g_localCpu = *local;
    // AUDCTRL is always present. Tasks without a line here keep the 0 from AudCtrlTaskEntry, so
    // neither the start-up wait nor the quit count includes them.
    g_tasks.present[TASKIDX_AUDCTRL].store(1u);
    g_tasks.present[TASKIDX_AUDAI].store(local->ai != 0 ? 1u : 0u);
    g_tasks.present[TASKIDX_AUDAO].store(local->ao != 0 ? 1u : 0u);
    g_tasks.present[TASKIDX_AUDXPU].store(local->xpu != 0 ? 1u : 0u);
    g_tasks.present[TASKIDX_AUDDEC].store(local->dec != 0 ? 1u : 0u);
    g_tasks.present[TASKIDX_AUDAM].store(local->am != 0 ? 1u : 0u);
    g_tasks.present[TASKIDX_AUDMAEC].store(local->maec != 0 ? 1u : 0u);
    g_tasks.present[TASKIDX_AUDSL].store(local->sdlocn != 0 ? 1u : 0u);
    g_info.localCpuId = static_cast<uint32_t>(x->localCpu);
    // The names cross over: audmCpuId comes from the configuration's masterCpu, while masterCpuId
    // below comes from onCpuId.
    g_info.audmCpuId = static_cast<uint32_t>(x->masterCpu);
    g_info.slaveCpuId = static_cast<uint32_t>(x->codecCpu);
    g_info.isCodecCpu = local->codec != 0 ? 1u : 0u;
    g_info.is3ACpu = local->preproc != 0 ? 1u : 0u;
    // An empty name in the configuration falls back to AUD_SER_PROC_NAME.
    CopyUacName(g_info.uacSendName, x->uacSendName[0] != '\0' ? x->uacSendName : AUD_SER_PROC_NAME);
    CopyUacName(g_info.uacRcvName, x->uacRcvName[0] != '\0' ? x->uacRcvName : AUD_SER_PROC_NAME);
    g_info.uacDriver = static_cast<uint32_t>(x->uacDriver);
    g_info.masterCpuId = static_cast<uint32_t>(x->onCpuId);
    return 0u;
}

void SetDefaults()
{
    g_info.taskDriveMode = 0u;
    // Also what lets ProDriveMode accept a mode until a type arrives.
    g_info.terminalType = AUDS_TERMINAL_UNSET;
    g_info.sampleRate = 5u;
    g_info.frameLen = 0u;
    // Must agree with the two indices above: AudGetFrameSampleNum(5, 0) is 384.
    g_info.sampleNum = 384u;
    for (uint32_t &s : g_info.switches) {
        s = 1u;
    }
    g_info.aecEnable = 1u;
    g_info.moreSwitches[0] = 0u;
    g_info.moreSwitches[1] = 1u;
    struct timeval tv = {};
    (void)gettimeofday(&tv, nullptr);
    g_info.startSec = static_cast<uint32_t>(tv.tv_sec);
    g_info.startUsec = static_cast<uint32_t>(tv.tv_usec);
}

std::string HalPath(const char *file)
{
    return g_halDir.empty() ? std::string(file) : g_halDir + "/" + file;
}

// A HAL library is opened by its file name. Where no folder was set, the copy beside the engine
// library comes first (where the program installs them together), then the loader's search
// path: a bare name alone depends on how the process was started and, under some loaders' hooks,
// never reaches the engine's own run path, and without the HAL the engine never becomes ready.
void *OpenHal(const char *file)
{
    if (g_halDir.empty()) {
        char dir[4096];
        // The address of this very function finds the library the code lives in, and so its
        // folder. If the folder or the file cannot be had, the bare name is tried below, since
        // HalPath adds nothing when g_halDir is empty.
        if (OsDLibraryDir(reinterpret_cast<const void *>(&OpenHal), dir, static_cast<int>(sizeof(dir))) == 0) {
            void *h = OsDLibraryOpen((std::string(dir) + "/" + file).c_str());
            if (h != nullptr) {
                return h;
            }
        }
    }
    return OsDLibraryOpen(HalPath(file).c_str());
}

bool LoadHal()
{
    void *ao = OpenHal(kHalAo);
    void *ai = nullptr;
    if (ao == nullptr) {
        CTRL_LOGE("load %s failed, err:%s", kHalAo, OsDLibraryError());
    } else {
        // The input library is opened only when the output one is there, and if it fails the
        // output one is closed again: the two are stored together or not at all.
        ai = OpenHal(kHalAi);
        if (ai == nullptr) {
            CTRL_LOGE("load %s failed, err:%s", kHalAi, OsDLibraryError());
            (void)OsDLibraryClose(ao);
            ao = nullptr;
        }
    }
    if (ao == nullptr || ai == nullptr) {
        CTRL_LOGE("load adapt module failed");
        return false;
    }
    // Input first, the order of g_hal, although the output library is opened first.
    void *pair[2] = {ai, ao};
    (void)AudSetHalLibHandle(pair);
    return true;
}

void ReleaseHal()
{
    // The handles are fetched under the lock but closed outside it. A null handle is skipped, and
    // a failure of the first close does not stop the second.
    void *pair[2] = {nullptr, nullptr};
    (void)AudGetHalLibHandle(pair);
    int ret = 0;
    if (pair[0] != nullptr) {
        ret |= OsDLibraryClose(pair[0]);
    }
    if (pair[1] != nullptr) {
        ret |= OsDLibraryClose(pair[1]);
    }
    // Stored so that later readers get null instead of closed handles.
    void *none[2] = {nullptr, nullptr};
    (void)AudSetHalLibHandle(none);
    if (ret != 0) {
        CTRL_LOGE("release adapt module failed");
    }
}

void WaitOthersInitOk()
{
    // Tasks are awaited one after another in id order. A task not present is skipped, and AUDCTRL
    // passes at once because its flag is set before the call.
    for (uint32_t id = 0; id < AUDS_TASK_NUM; ++id) {
        if (g_tasks.present[id].load() == 0u) {
            continue;
        }
        // A task announces its start (AudsAnnounceTaskInit); without the announcement the flag
        // is looked at again every 5 s, the old line's period.
        AudPeriodLogRecord rec = {1, 0, 0, 0};
        int cnt = 0;
        for (;;) {
            // Taken before the flag is tested: an announcement between the test and the sleep then
            // changes the count, and the sleep need not last its full time.
            const uint32_t seen = AudClockWakeCount();
            if (g_tasks.isInit[id].load() != 0u) {
                break;
            }
            AudsPeriodLog(&rec, AUDM_LOG_LEVEL_INFO, __FILE__, __LINE__, "[%s]Ctrl Wait Oth Task[%d] Ready. cnt[%d]",
                          "AudCtrlWaitOthTskInitOk", static_cast<int>(id), cnt);
            ++cnt;
            (void)AudClockSleepWakeableMs(kInitWaitMs, seen);
        }
        CTRL_LOGI("[%s]Wait [%s] Task InitOk Cnt:%d.", "AudCtrlWaitOthTskInitOk", AudSerGetTaskName(id), cnt);
    }
}

// With nothing to do here, a heartbeat timeout on this task amounts to a log line and a restarted
// count.
void NoTimeout() {}

}  // namespace

extern "C" {

int AudCtrlTaskEntry(OsTaskInfo *self)
{
    (void)self;
    g_tasks.isInit[TASKIDX_AUDCTRL].store(0u);
    g_tasks.isLoop[TASKIDX_AUDCTRL].store(0u);
    // The queues come before everything else the task sets up; on failure the call below does not
    // return.
    const uint32_t que = AudsInitSysQue();
    if (que != 0u) {
        FailForEver("[%s]Aud Init Sys Que Failed! ret[0x%x]", que);
    }
    // Cleared before CfgCpuInfo fills in the CPU ids and presence flags, which a later clearing
    // would wipe out.
    std::memset(&g_info, 0, sizeof(g_info));
    for (uint32_t i = 0; i < AUDS_TASK_NUM; ++i) {
        g_tasks.present[i].store(0u);
        g_tasks.isInit[i].store(0u);
        g_tasks.isLoop[i].store(0u);
        g_tasks.quitAck[i].store(0u);
    }
    const uint32_t cpu = CfgCpuInfo();
    if (cpu != 0u) {
        CTRL_LOGE("[%s]Cfg Cpu Info Failed! ret[0x%x]", "AudCtrlTaskEntry", cpu);
        FailForEver("[%s]Aud Init Ctrl Failed! ret[0x%x]", cpu);
    }
    AudMsgCpuReaders readers = {};
    readers.serviceLocalCpu = LocalCpu;
    readers.audmCpuOfService = AudmCpu;
    readers.configCpus = ConfigCpus;
    // Installed after CfgCpuInfo, so the readers find real CPU ids in g_info; ConfigCpus reads the
    // configuration anew at every call.
    AudMsgUpdateCpuReaders(&readers);
    SetDefaults();
    const uint32_t cep = AudCtrlCepInit(AUDS_CEP_LIMIT, NoTimeout);
    // A failed heartbeat setup is logged and start-up goes on.
    if (cep != 0u) {
        CTRL_LOGE("[%s]Auds Init Ctrl Heart Beat Failed! lRet[0x%x]", "AudCtrlTaskEntry", cep);
    }
    // The state checks watch the engine API's platform recording and HDMI reads.
    AudCtrlCepBindStreamCounters(IAEGetPrimHalReadCount, IAEGetHdmiReadCount);
    if (g_localCpu.dec != 0) {
        AudmLoadDynLibCodec();
    }
    // Without the HAL the task ends before isInit is set, so waiting tasks are not released and
    // the manager gets no report.
    if (!LoadHal()) {
        AudCtrlCepDeInit();
        (void)AudsUnInitSysQue();
        return 0;
    }
    // Set only now that everything above is in place, because tasks waiting in
    // AudWaitForCtrlTskInitOk go on as soon as they see it. The flag has to precede the wake-up,
    // or a sleeper could wake, find 0 and sleep again.
    g_tasks.isInit[TASKIDX_AUDCTRL].store(1u);
    g_tasks.isLoop[TASKIDX_AUDCTRL].store(1u);
    AudClockWakeSleepers();
    (void)OsPthreadSetName(kTaskName);
    CTRL_LOGI("[%s]AudCtrl Task Start OK!", "AudCtrlTaskEntry");
    WaitOthersInitOk();
    // The order is fixed: the tasks of this CPU are ready before the manager hears of it, and the
    // message loop starts after the report has been accepted.
    ReportLoop(AUDS_MSG_SLAVE_INIT_OK, "[%s]Send Auds Init Ok Msg Failed! Wait For MSC OK[%d]...");
    (void)OsMsgTaskRoutineByName(kTaskName);
    // Reached once the message routine returns; the HAL libraries are closed last.
    AudCtrlCepDeInit();
    (void)AudsUnInitSysQue();
    ReleaseHal();
    return 0;
}

int AudCtrlMsgHandler(TagMsgBlock *osMsg)
{
    if (osMsg == nullptr) {
        CTRL_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", "AudCtrlMsgHandler", "osMsg");
        return 1;
    }
    AudSerMsg msg = {};
    const uint32_t check = AudParseTaskMsg(osMsg, &msg, "AudCtrlMsgHandler", 1u);
    // A message that does not parse is neither recorded nor routed; the parser's code is returned.
    if (check != 0u) {
        return static_cast<int>(check);
    }
    AudsRecMsg(TASKIDX_AUDCTRL, &msg);
    // Set before the dispatch for every message, because Forward, ProCpuCfg and MonitBroadcast use
    // it to tell a real block from two plain numbers.
    g_rxData = osMsg->dataLen != 0u;
    // The sender decides the road. AUDCTRL is among the senders for ProApiMsg, so the messages it
    // posts to itself, such as the play and record states and its own quit acknowledgement, go
    // through the tables. An unlisted sender is ignored and 0 is returned.
    switch (msg.udwTaskID) {
    case TASKIDX_AUDTIMER:
        AudCtrlProTimerMsg(&msg);
        break;
    case TASKIDX_AUDMCTRL:
    case TASKIDX_AUDCTRL:
    case TASKIDX_API:
    case TASKIDX_MSC:
        ProApiMsg(&msg);
        break;
    case TASKIDX_AUDMAEC:
    case TASKIDX_AUDDEC:
    case TASKIDX_AUDAM:
    case TASKIDX_AUDAI:
    case TASKIDX_AUDAO:
    case TASKIDX_AUDSL:
        ProInternalMsg(&msg);
        break;
    default:
        break;
    }
    return 0;
}

void AudWaitForCtrlTskInitOk(const char *taskName)
{
    const char *name = taskName != nullptr ? taskName : "";
    // Every wait is a line: the first at once, then one each 10 s.
    AudPeriodLogRecord rec = {1, 0, 0, 0};
    for (;;) {
        // Read before the flag for the same reason as in WaitOthersInitOk.
        const uint32_t seen = AudClockWakeCount();
        if (g_tasks.isInit[TASKIDX_AUDCTRL].load() != 0u) {
            break;
        }
        AudsPeriodLog(&rec, AUDM_LOG_LEVEL_WARN, __FILE__, __LINE__, "[%s][%s] Wait For Ctrl Tsk Init Ok",
                      "AudWaitForCtrlTskInitOk", name);
        AudClockSleepWakeableMs(kReadyWaitMs, seen);
    }
    CTRL_LOGI("[%s][%s] ready Go!", "AudWaitForCtrlTskInitOk", name);
}

void AudsAnnounceTaskInit(uint32_t taskId)
{
    if (taskId >= AUDS_TASK_NUM) {
        return;
    }
    // The flag first, then the wake-up: both waiting loops test the flag again when they wake.
    g_tasks.isInit[taskId].store(1u);
    AudClockWakeSleepers();
}

uint32_t AudSetTaskCpuAffinity(uint32_t taskId)
{
    if (taskId >= AUDS_TASK_NUM) {
        return 1u;
    }
    const AudmXmlCfg *x = AudmGetXmlCfg();
    // Binding switched off, or no configuration, counts as success and leaves the task where it
    // is.
    if (x == nullptr || x->bindCore == 0) {
        return 0u;
    }
    // A task beyond the affinity table gets 255, for which the test against 63 below returns 1
    // without binding.
    const int32_t core = taskId < AUDM_TASK_NUM ? x->taskAffinity[taskId] : 255;
    if (core < 0 || core > 255) {
        return 1u;
    }
    // Up to 62 the bit stays clear of the sign bit of the 64-bit mask; core 3 gives the mask 8.
    if (core >= 63) {
        return 1u;
    }
    const long long mask = 1LL << core;
    return OsSetProcessAffinity(0, &mask) == 0 ? 0u : 1u;
}

// Hands out the live structure, not a copy, so later changes show through the pointer.
AudsCtrlTaskInfo *AudsGetCtrlTaskInfo(void)
{
    return &g_info;
}
AudsTaskInfo *AudsGetTaskInfo(void)
{
    return &g_tasks;
}
uint32_t AudsGetTaskDriveMode(void)
{
    return g_info.taskDriveMode;
}
uint32_t AudsGetAudmCpuId(void)
{
    return g_info.audmCpuId;
}
uint32_t AudsGetSlaveCpuId(void)
{
    return g_info.slaveCpuId;
}
uint32_t AudsGetLocalCpuId(void)
{
    return g_info.localCpuId;
}
uint32_t AudsIsCodecCpu(void)
{
    return g_info.isCodecCpu;
}
uint32_t AudsIs3ACpu(void)
{
    return g_info.is3ACpu;
}
uint32_t AudsGetMasterCpuId(void)
{
    return g_info.masterCpuId;
}
uint32_t AudsIsMasterOnAudmCpu(void)
{
    // Compares the configuration's onCpuId with its masterCpu, the two ids behind these fields.
    return g_info.masterCpuId == g_info.audmCpuId ? 1u : 0u;
}

uint32_t AudGetFrameSampleNum(uint32_t rateIdx, uint32_t frameIdx)
{
    static const uint32_t kRates[8] = {8000, 16000, 22050, 32000, 44100, 48000, 96000, 192000};
    static const uint32_t kFrameMs[3] = {8, 10, 0};
    if (rateIdx > 7u || frameIdx > 2u) {
        return 0u;
    }
    // Integer division drops fractions: 44100 Hz with 8 ms gives 352, not 352.8. An index outside
    // the tables gives 0 above.
    return kRates[rateIdx] * kFrameMs[frameIdx] / 1000u;
}

int32_t AudGetHalLibHandle(void *pair[2])
{
    if (pair == nullptr) {
        return -1;
    }
    // One lock for both handles, so they belong to the same set; it does not keep the libraries
    // open afterwards.
    std::lock_guard<std::mutex> lock(g_halMu);
    pair[0] = g_hal[0];
    pair[1] = g_hal[1];
    return 0;
}

int32_t AudSetHalLibHandle(void *const pair[2])
{
    if (pair == nullptr) {
        return -1;
    }
    // Only replaces the pair: handles stored before are not closed, which is the caller's part.
    std::lock_guard<std::mutex> lock(g_halMu);
    g_hal[0] = pair[0];
    g_hal[1] = pair[1];
    return 0;
}

uint32_t AudsSetTraceOn(uint32_t level, uint32_t on)
{
    // Both arguments are checked before the switch is touched; on takes only 0 or 1.
    if (level >= AUDM_LOG_LEVEL_NUM || on > 1u) {
        return AUDS_ERR_TRACE_ARG;
    }
    AudsSetTraceSwitch(level, on);
    return 0u;
}

void AudCtrlSetHalLibDir(const char *dir)
{
    // Null clears the folder, and OpenHal then looks beside the engine library first. There is no
    // lock, so this belongs before AudCtrlTaskEntry, which opens the libraries.
    g_halDir = dir != nullptr ? dir : "";
}

}  // extern "C"
