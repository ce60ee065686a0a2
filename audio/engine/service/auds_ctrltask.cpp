/*
 * The engine service's control task AUDCTRL (see auds_ctrltask.h): start-up, the routing of the
 * control messages as two data tables (the single-owner forwarding set and the control table),
 * the handlers it runs itself and the quit protocol.
 */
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

enum : uint16_t {
    kMsgQuitAck = 1002,
    kMsgTerminalType = 1004,
    kMsgTerminalSleep = 1005,
    kMsgTaskDriveMode = 1006,
    kMsgCpuConfig = 1009,
    kMsgSetRateFrame = 1011,
    kMsgMaSetSleep = 1222,
    kMsgSetUacGain = 1223,
    kMsgDevStreamConnect = 1255,
    kMsgDevStreamDisconnect = 1256,
    kMsgStreamLoop = 1260,
    kMsgAndroidOutDecodeSource = 1259,
    kMsgSetWaterMarkEnable = 1539,
    kMsgAecSet = 2004,
    kMsgSetEffectMic = 2008,
    kMsg3AWorkMode = 2026,
    kMsgQueScan = 2837,
};

AudsCtrlTaskInfo g_info;
AudsTaskInfo g_tasks;
std::mutex g_halMu;
void *g_hal[2] = {nullptr, nullptr}; // {input, output}
std::string g_halDir;
AudmCpuCfg g_localCpu; // the local CPU's XML section
// Whether the message being handled arrived with a data block (AUDCTRL's thread only).
bool g_rxData = false;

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
    uint16_t lo;
    uint16_t hi;
    uint8_t dst;
};
const OwnerRange kForwardSet[] = {
    {1003, 1003, TASKIDX_AUDAO}, {1203, 1203, TASKIDX_AUDAO}, {1205, 1205, TASKIDX_AUDAO},
    {1209, 1209, TASKIDX_AUDAO}, {1211, 1212, TASKIDX_AUDAO}, {1215, 1215, TASKIDX_AUDAO},
    {1228, 1229, TASKIDX_AUDAO}, {1231, 1232, TASKIDX_AUDAO}, {1238, 1238, TASKIDX_AUDAO},
    {2009, 2009, TASKIDX_AUDAO}, {3504, 3504, TASKIDX_AUDAO},
    {1202, 1202, TASKIDX_AUDAI}, {1204, 1204, TASKIDX_AUDAI}, {1206, 1206, TASKIDX_AUDAI},
    {1210, 1210, TASKIDX_AUDAI}, {1218, 1218, TASKIDX_AUDAI}, {1222, 1222, TASKIDX_AUDAI},
    {1224, 1224, TASKIDX_AUDAI}, {1264, 1264, TASKIDX_AUDAI}, {1289, 1289, TASKIDX_AUDAI},
    {1292, 1292, TASKIDX_AUDAI}, {2003, 2003, TASKIDX_AUDAI}, {2828, 2828, TASKIDX_AUDAI},
    {3503, 3503, TASKIDX_AUDAI},
    {1214, 1214, TASKIDX_AUDMAEC}, {2012, 2024, TASKIDX_AUDMAEC}, {2034, 2036, TASKIDX_AUDMAEC},
    {2042, 2045, TASKIDX_AUDMAEC}, {2819, 2819, TASKIDX_AUDMAEC}, {2836, 2836, TASKIDX_AUDMAEC},
    {1225, 1225, TASKIDX_AUDAM}, {1235, 1235, TASKIDX_AUDAM}, {1237, 1237, TASKIDX_AUDAM},
    {1502, 1503, TASKIDX_AUDAM}, {1506, 1507, TASKIDX_AUDAM}, {1529, 1529, TASKIDX_AUDAM},
    {1531, 1531, TASKIDX_AUDAM}, {1815, 1815, TASKIDX_AUDAM}, {2007, 2007, TASKIDX_AUDAM},
    {2809, 2809, TASKIDX_AUDAM}, {2818, 2818, TASKIDX_AUDAM}, {2822, 2822, TASKIDX_AUDAM},
    {1236, 1236, TASKIDX_AUDDEC}, {1504, 1505, TASKIDX_AUDDEC}, {1508, 1508, TASKIDX_AUDDEC},
    {1513, 1514, TASKIDX_AUDDEC}, {1516, 1517, TASKIDX_AUDDEC}, {1530, 1530, TASKIDX_AUDDEC},
    {1532, 1532, TASKIDX_AUDDEC}, {2814, 2814, TASKIDX_AUDDEC}, {2823, 2823, TASKIDX_AUDDEC},
    {2602, 2614, TASKIDX_AUDSL}, {2618, 2618, TASKIDX_AUDSL},
};

const OwnerRange *OwnerOf(uint32_t id)
{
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

struct CtrlRow {
    uint16_t id;
    uint8_t dst[6]; // forwarded to these, in order (0 ends the list)
    Flag flag;
    bool codecCpu;
    OwnHandler own; // run instead of the forward list when set
};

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
    if ((rate != 1u && rate != 5u) || frame > 2u) {
        CTRL_LOGE("[%s]Invalid SampleRate[%u] or FrameLen[%u]", "AudCtrlProSetSampleRate", rate, frame);
        return;
    }
    g_info.sampleRate = rate;
    g_info.frameLen = frame;
    g_info.sampleNum = AudGetFrameSampleNum(rate, frame);
    ForwardList(msg, {TASKIDX_AUDAM, TASKIDX_AUDAI, TASKIDX_AUDMAEC, TASKIDX_AUDAO, TASKIDX_AUDDEC});
}

void ProTerminalType(AudSerMsg *msg)
{
    const uint32_t type = static_cast<uint32_t>(msg->sdwParam1);
    if (type >= AUDS_TERMINAL_UNSET) {
        CTRL_LOGE("[%s]Invalid Terminal Type <%#x>", "AudCtrlProTerminalType", type);
        return;
    }
    g_info.terminalType = type;
    ForwardList(msg, {TASKIDX_AUDMAEC, TASKIDX_AUDAI, TASKIDX_AUDAM, TASKIDX_AUDAO, TASKIDX_AUDSL, TASKIDX_AUDMONIT});
    const AudmXmlCfg *x = AudmGetXmlCfg();
    AudSerMsg rate = {};
    rate.uwMsgID = kMsgSetRateFrame;
    rate.sdwParam1 = x != nullptr ? x->sampleRate : 0;
    rate.sdwParam2 = x != nullptr ? x->frameLen : 0;
    (void)AudsTransferMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, &rate, 0u);
}

void ProDriveMode(AudSerMsg *msg)
{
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
    gain.sdwParam1 = index - 12;
    gain.sdwParam2 = static_cast<int32_t>(index);
    ForwardList(&gain, {TASKIDX_AUDAO, TASKIDX_AUDAM});
}

void AecSet(AudSerMsg *msg)
{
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
    if (g_localCpu.maec != 0) {
        (void)Forward(msg, TASKIDX_AUDMAEC, 0u);
    } else {
        ForwardList(msg, {TASKIDX_AUDAI, TASKIDX_AUDAM, TASKIDX_AUDAO});
    }
}

void Ultrasound(AudSerMsg *msg)
{
    if (g_localCpu.ultraSound != 0) {
        (void)Forward(msg, TASKIDX_AUDULTRASOUND, AudIsDataMsg(msg->uwMsgID) ? 1u : 0u);
    }
}

void WakeUp(AudSerMsg *msg)
{
    if (g_localCpu.wakeUp != 0) {
        (void)Forward(msg, TASKIDX_AUDWAKEUP, AudIsDataMsg(msg->uwMsgID) ? 1u : 0u);
        ForwardList(msg, {TASKIDX_AUDAI, TASKIDX_AUDAO});
    }
}

void MonitBroadcast(AudSerMsg *msg)
{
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
    if (msg->uwMsgID != 1250u) {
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
    for (uint32_t dst : {static_cast<uint32_t>(TASKIDX_AUDMAEC), static_cast<uint32_t>(TASKIDX_AUDSL)}) {
        AudSerMsg m = {};
        m.uwMsgID = AUDS_MSG_RESET_MAEC_BUF;
        const uint32_t ret = AudsTransferMsg(TASKIDX_AUDCTRL, dst, &m, 0u);
        if (ret != 0u) {
            CTRL_LOGE("[%s]msg[0x%x] to task[0x%x] Failed, ret[0x%x]", "AudCtrlProResetRef",
                      static_cast<unsigned>(AUDS_MSG_RESET_MAEC_BUF), dst, ret);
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
constexpr uint16_t kMsgAndroidUpStreamPort = 1252u;
constexpr uint16_t kMsgCloudConfAuxEvent = 1261u;
constexpr uint16_t kMsgCloudConferenceAuxSwitch = 773u;

struct CloudAux {
    uint32_t port = AUDAI_AUX_NONE;      // the current auxiliary port
    uint32_t lastInputDev = kInputDevNone; // the input device shared last
};
CloudAux g_cloudAux; // AUDCTRL's thread only

const char *InputDevName(uint32_t dev)
{
    const char *n = AudsGetInputDevEnumName(static_cast<int32_t>(dev));
    return n != nullptr ? n : "";
}

const char *OutputDevName(uint32_t dev)
{
    const char *n = AudsGetOutputDevEnumName(static_cast<int32_t>(dev));
    return n != nullptr ? n : "";
}

uint32_t CloudConfAuxPortUpdate(uint32_t port)
{
    CTRL_LOGI("Android UpStream auxPortId:%d", static_cast<int>(port));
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
    uint32_t block[3] = {inputDev, portId, outputDev};
    AudSerMsg report = {};
    report.uwMsgID = kMsgCloudConferenceAuxSwitch;
    report.sdwParam1 = reinterpret_cast<intptr_t>(block);
    report.sdwParam2 = static_cast<int32_t>(sizeof(block));
    const uint32_t ret = AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDMCTRL, &report, 1u);
    CTRL_LOGI("send cloud conf aux[%u] connect[%u] msg for event report ret : %d, inputDev:%u[%s], outputDev:%u[%s]",
              portId, connect, static_cast<int>(ret), inputDev, InputDevName(inputDev), outputDev,
              OutputDevName(outputDev));
    if (port == 0u) {
        // The capture task keeps the platform's up-stream port; it is told on its own thread.
        AudSerMsg reset = {};
        reset.uwMsgID = kMsgAndroidUpStreamPort;
        reset.sdwParam1 = 0;
        (void)AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDAI, &reset, 0u);
        CTRL_LOGI("Reset Android UpStream Port DEFAULT");
    }
    return ret;
}

void CloudConfAuxPort(AudSerMsg *msg)
{
    const uint32_t auxPort = msg->uwMsgID == kMsgAndroidUpStreamPort ? static_cast<uint32_t>(msg->sdwParam1)
                                                                      : g_cloudAux.port;
    if (msg->uwMsgID != kMsgAndroidUpStreamPort && msg->uwMsgID != kMsgCloudConfAuxEvent) {
        CTRL_LOGE("unsupported msg[0x%x] for cloud conf aux ctrl", static_cast<unsigned>(msg->uwMsgID));
        return;
    }
    if (CloudConfAuxPortUpdate(auxPort) != 0u) {
        if (msg->uwMsgID == kMsgCloudConfAuxEvent) {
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

const CtrlRow kCtrlTable[] = {
    {1011, {}, Flag::kSimple, false, ProRateFrame},
    {1007, {}, Flag::kSimple, false, MasterHeartbeat},
    {1009, {}, Flag::kSimple, false, ProCpuCfg},
    {2867, {}, Flag::kSimple, false, DelayTestEnable},
    {2866, {}, Flag::kSimple, false, DelayTest},
    {1509, {AM, AO, MAEC}, Flag::kSimple, false, nullptr},
    {2004, {}, Flag::kSimple, false, AecSet},
    {2006, {MAEC}, Flag::kSimple, false, nullptr}, {2032, {MAEC}, Flag::kSimple, false, nullptr},
    {2005, {MAEC}, Flag::kSimple, false, nullptr}, {1242, {MAEC}, Flag::kSimple, false, nullptr},
    {1243, {MAEC}, Flag::kSimple, false, nullptr}, {2029, {MAEC}, Flag::kSimple, false, nullptr},
    {2030, {MAEC}, Flag::kSimple, false, nullptr}, {2047, {MAEC}, Flag::kSimple, false, nullptr},
    {2048, {MAEC}, Flag::kSimple, false, nullptr}, {2010, {MAEC}, Flag::kSimple, false, nullptr},
    {2011, {MAEC}, Flag::kSimple, false, nullptr}, {2054, {MAEC}, Flag::kSimple, false, nullptr},
    {2055, {MAEC}, Flag::kSimple, false, nullptr},
    {1512, {AM, MAEC, AO}, Flag::kSimple, false, nullptr},
    {2842, {}, Flag::kSimple, false, MicArrayPostCmd},
    {2849, {}, Flag::kSimple, false, ResetMsgRec},
    {2008, {}, Flag::kSimple, false, EffectMic},
    {1004, {}, Flag::kSimple, false, ProTerminalType},
    {1006, {}, Flag::kSimple, false, ProDriveMode},
    {1515, {AM, DEC}, Flag::kSimple, false, nullptr},
    {1208, {AI, AM, MAEC}, Flag::kSimple, false, nullptr},
    {2837, {}, Flag::kSimple, false, QueScan},
    {2053, {AO}, Flag::kSimple, false, nullptr}, {2503, {AO}, Flag::kSimple, false, nullptr},
    {2504, {AO}, Flag::kSimple, false, nullptr}, {1207, {AO}, Flag::kSimple, false, nullptr},
    {1220, {AO}, Flag::kSimple, false, nullptr}, {1020, {AO}, Flag::kSimple, false, nullptr},
    {1021, {AO}, Flag::kSimple, false, nullptr}, {1022, {AO}, Flag::kSimple, false, nullptr},
    {1014, {AO}, Flag::kSimple, false, nullptr}, {1216, {AO}, Flag::kSimple, false, nullptr},
    {1551, {AO}, Flag::kSimple, false, nullptr}, {2049, {AO}, Flag::kSimple, false, nullptr},
    {2050, {AO}, Flag::kSimple, false, nullptr}, {2051, {AO}, Flag::kSimple, false, nullptr},
    {2052, {AO}, Flag::kSimple, false, nullptr}, {2037, {AO}, Flag::kSimple, false, nullptr},
    {1265, {AO}, Flag::kSimple, false, nullptr}, {1288, {AO}, Flag::kSimple, false, nullptr},
    {2025, {AO, MAEC}, Flag::kSimple, false, nullptr},
    {2803, {MAEC, AO}, Flag::kSimple, false, nullptr},
    {1221, {AI}, Flag::kSimple, false, nullptr}, {1230, {AI}, Flag::kSimple, false, nullptr},
    {1013, {AI}, Flag::kSimple, false, nullptr}, {1018, {AI}, Flag::kSimple, false, nullptr},
    {1019, {AI}, Flag::kSimple, false, nullptr}, {1246, {AI}, Flag::kSimple, false, nullptr},
    {3505, {AI}, Flag::kSimple, false, nullptr}, {1266, {AI}, Flag::kSimple, false, nullptr},
    {1026, {AI}, Flag::kSimple, false, nullptr},
    {1510, {DEC, AO}, Flag::kData, false, nullptr}, {1540, {DEC, AO}, Flag::kData, false, nullptr},
    {2502, {AI, AM, MAEC}, Flag::kSimple, false, nullptr},
    {2855, {AI, AO}, Flag::kSimple, true, nullptr}, {2002, {AI, AO}, Flag::kSimple, true, nullptr},
    {1213, {AI, AO}, Flag::kSimple, true, nullptr}, {2868, {AI, AO}, Flag::kSimple, true, nullptr},
    {1005, {}, Flag::kSimple, false, ProTerminalSleep},
    {2028, {}, Flag::kSimple, false, CapDataSet},
    {3502, {DEC}, Flag::kApi, false, nullptr}, {1816, {DEC}, Flag::kApi, false, nullptr},
    {1552, {DEC}, Flag::kApi, false, nullptr},
    {1244, {}, Flag::kSimple, false, MonitBroadcast}, {1245, {}, Flag::kSimple, false, MonitBroadcast},
    {1267, {MON}, Flag::kApi, false, nullptr}, {1274, {MON}, Flag::kApi, false, nullptr},
    {1275, {MON}, Flag::kApi, false, nullptr}, {1276, {MON}, Flag::kApi, false, nullptr},
    {1254, {MON}, Flag::kApi, false, nullptr}, {1283, {MON}, Flag::kApi, false, nullptr},
    {1284, {MON}, Flag::kApi, false, nullptr}, {1286, {MON}, Flag::kApi, false, nullptr},
    {1287, {MON}, Flag::kApi, false, nullptr},
    {2046, {AM}, Flag::kApi, false, nullptr}, {1817, {AM}, Flag::kApi, false, nullptr},
    {2038, {AM}, Flag::kApi, false, nullptr}, {2039, {AM}, Flag::kApi, false, nullptr},
    {1537, {AM}, Flag::kApi, false, nullptr}, {1538, {AM}, Flag::kApi, false, nullptr},
    {1546, {AM}, Flag::kApi, false, nullptr}, {1268, {AM}, Flag::kApi, false, nullptr},
    {2621, {AM}, Flag::kApi, false, nullptr}, {1541, {AM}, Flag::kApi, false, nullptr},
    {1548, {AO, MAEC, AI}, Flag::kSimple, false, nullptr},
    {AUD_MSG_QUIT, {}, Flag::kSimple, false, ProQuit},
    {1002, {}, Flag::kSimple, false, ProQuitAck},
    {2615, {MAEC}, Flag::kSimple, false, nullptr}, {2616, {MAEC}, Flag::kSimple, false, nullptr},
    {2622, {MAEC}, Flag::kSimple, false, nullptr}, {2623, {MAEC}, Flag::kSimple, false, nullptr},
    {2831, {AM, SL, MAEC, AI}, Flag::kAlways, false, nullptr},
    {2832, {AI}, Flag::kAlways, false, nullptr},
    {3604, {DBG}, Flag::kAlways, false, nullptr},
    {1223, {}, Flag::kSimple, false, ProUacGain},
    {1226, {AO, AM}, Flag::kSimple, false, nullptr},
    {AUDS_MSG_RESET_REF, {}, Flag::kSimple, false, ResetRef},
    {1247, {AI, AO, MAEC, AM}, Flag::kSimple, true, nullptr},
    {1271, {AI, AO, MAEC, AM}, Flag::kSimple, true, nullptr},
    {1217, {AI, AO, MAEC, AM}, Flag::kSimple, true, nullptr},
    {1290, {AI, AO, MON}, Flag::kSimple, true, nullptr},
    {1248, {AI, MON}, Flag::kSimple, false, nullptr},
    {1249, {AO, MON}, Flag::kSimple, false, nullptr},
    {1270, {AI, MON}, Flag::kSimple, false, nullptr},
    {1250, {}, Flag::kSimple, false, Android}, {1251, {}, Flag::kSimple, false, Android},
    {1294, {}, Flag::kSimple, false, Android},
    {1252, {}, Flag::kSimple, false, CloudConfAuxPort},
    {1255, {}, Flag::kSimple, false, ProStreamConnect}, {1256, {}, Flag::kSimple, false, ProStreamConnect},
    {2026, {}, Flag::kSimple, false, WorkMode3A},
    {1277, {}, Flag::kSimple, false, Ultrasound}, {1278, {}, Flag::kSimple, false, Ultrasound},
    {1279, {}, Flag::kSimple, false, Ultrasound}, {1281, {}, Flag::kSimple, false, Ultrasound},
    {1282, {}, Flag::kSimple, false, Ultrasound},
    {2056, {}, Flag::kSimple, false, WakeUp},
    {2057, {AM, DEC}, Flag::kSimple, false, nullptr},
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
    uint32_t record[6];
    std::memcpy(record, data, sizeof(record));
    if (record[0] != g_info.localCpuId) {
        CTRL_LOGE("[%s]CPUID[0x%x] not match, localCpuId[%#x]", "AudCtrlProCpuCfg", record[0], g_info.localCpuId);
        return;
    }
    record[5] = g_info.localCpuId == g_info.audmCpuId ? 1u : 0u;
    AudSerMsg info = {};
    info.uwMsgID = AUDS_MSG_SLAVE_CPU_INFO;
    info.sdwParam1 = reinterpret_cast<intptr_t>(record);
    info.sdwParam2 = AUDS_CPU_RECORD_LEN;
    if (AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDAI, &info, 1u) != 0u) {
        CTRL_LOGE("[%s]Send AUD_E_MSG_SLAVE_CPU_INFO Msg To AI Failed", "AudCtrlProCpuCfg");
    }
    info.sdwParam1 = reinterpret_cast<intptr_t>(record);
    info.sdwParam2 = AUDS_CPU_RECORD_LEN;
    if (AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDAO, &info, 1u) != 0u) {
        CTRL_LOGE("[%s]Send AUD_E_MSG_SLAVE_CPU_INFO Msg To AO Failed", "AudCtrlProCpuCfg");
    }
    ReportLoop(AUDS_MSG_SLAVE_CFG_OK, "[%s]Send Auds Cfg Ok Msg Failed! Wait For MSC OK[%d]...");
}

void ProTerminalSleep(AudSerMsg *msg)
{
    const uint32_t state = static_cast<uint32_t>(msg->sdwParam1);
    if (state == g_info.sleepState) {
        return;
    }
    AudSerMsg ma = *msg;
    ma.uwMsgID = kMsgMaSetSleep;
    ma.sdwParam1 = (g_info.srEnable == 0u && state != 0u) ? 1 : 0;
    (void)Forward(&ma, TASKIDX_AUDAI, 0u);
    CTRL_LOGI("Send MA_SET_SLEEP Msg TO AI, sleepState[%d]", static_cast<int>(state));
    AudClockSleepMs(kRetryMs);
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
    return p < 2u;
}
bool Index1To39(uint32_t p)
{
    const uint32_t low = p & 0xFFFFu;
    return low >= 1u && low <= 39u;
}

void ProStreamConnect(AudSerMsg *msg)
{
    const uint32_t in = static_cast<uint32_t>(msg->sdwParam1);
    const uint32_t out = static_cast<uint32_t>(msg->sdwParam2);
    const uint32_t connect = msg->uwMsgID == kMsgDevStreamConnect ? 1u : 0u;
    if ((IsAa(in) && Index1To39(in)) || ((in & 0xFFFFu) == 0u && (IsPlain(in) || IsAa(in) || IsBb(in)))) {
        (void)Forward(msg, TASKIDX_AUDDEC, 0u);
        return;
    }
    // An indexed plain or BB input to an indexed AA output is a loop stream; an AA output without
    // an index takes the plain road below.
    if ((IsPlain(in) || IsBb(in)) && Index1To39(in) && IsAa(out) && Index1To39(out)) {
        CTRL_LOGI("recv stream port connect[%u] msg[%u], inPortId[0x%x], outPortId[0x%x]", connect,
                  static_cast<unsigned>(msg->uwMsgID), in, out);
        AudSerMsg loop = *msg;
        loop.uwMsgID = kMsgStreamLoop;
        loop.uwSubMsgID = static_cast<uint16_t>(connect);
        uint32_t ret = AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDAM, &loop, 0u);
        if (ret != 0u) {
            CTRL_LOGE("send connect[%u] loop stream source[port:0x%x] failed, ret:0x%x", connect, in, ret);
        }
        loop = *msg;
        loop.uwMsgID = kMsgStreamLoop;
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
    const bool androidHdmi = AudmCopyOutDevCapByPortId(out, &dev) != 0u && dev.dev == kOutDevAndroidHdmi;
    const bool indexedOut = (IsPlain(out) || IsBb(out)) && Index1To39(out);
    if (!indexedOut && !androidHdmi) {
        (void)Forward(msg, TASKIDX_AUDAO, 0u);
    }
}

// ---- Quit ---------------------------------------------------------------------------------------

void EndService()
{
    AUDS_LOG(AUDM_LOG_LEVEL_WARN, "All Task Quit");
    for (uint32_t i = 0; i < AUDS_TASK_NUM; ++i) {
        if (g_tasks.isInit[i].load() != 0u) {
            g_tasks.quitAck[i].store(0u);
        }
    }
    // The service's own endpoint stays with the process that owns it; this task's loop ends.
    if (OsMsgUnregTask(nullptr, 0, kTaskName) == 0u) {
        g_tasks.isLoop[TASKIDX_AUDCTRL].store(0u);
    }
}

void ProQuitAck(AudSerMsg *msg)
{
    const uint32_t task = static_cast<uint32_t>(msg->sdwParam1);
    if (task >= AUDS_TASK_NUM) {
        CTRL_LOGE("[%s]Invalid TaskId[%d], Pro Quit Ack Failed.", "AudCtrlProQuitAck", static_cast<int>(task));
        return;
    }
    g_tasks.quitAck[task].store(1u);
    for (uint32_t i = 0; i < AUDS_TASK_NUM; ++i) {
        if (g_tasks.present[i].load() != 0u && g_tasks.isInit[i].load() != 0u && g_tasks.quitAck[i].load() == 0u) {
            return;
        }
    }
    EndService();
}

void ProQuit(AudSerMsg *msg)
{
    ForwardList(msg, {TASKIDX_AUDAI, TASKIDX_AUDAO, TASKIDX_AUDMAEC, TASKIDX_AUDDEC, TASKIDX_AUDAM, TASKIDX_AUDSL});
    AudSerMsg ack = {};
    ack.uwMsgID = kMsgQuitAck;
    ack.sdwParam1 = TASKIDX_AUDCTRL;
    if (AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDCTRL, &ack, 0u) != 0u) {
        CTRL_LOGE("[%s]Auds Snd Quit Ack To S_CTRL Failed.", "AudCtrlProQuitMsg");
    }
}

// ---- Dispatch -----------------------------------------------------------------------------------

void ProApiMsg(AudSerMsg *msg)
{
    const uint32_t id = msg->uwMsgID;
    if (const OwnerRange *owner = OwnerOf(id)) {
        (void)Forward(msg, owner->dst, AudIsDataMsg(id) ? 1u : 0u);
        return;
    }
    const CtrlRow *row = RowOf(id);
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

void ProInternalMsg(AudSerMsg *msg)
{
    switch (msg->uwMsgID) {
    case kMsgQuitAck:
        ProQuitAck(msg);
        break;
    case kMsgAndroidOutDecodeSource: {
        const uint32_t ret = Forward(msg, TASKIDX_AUDAI, 0u);
        if (ret == 0u) {
            CTRL_LOGI("forward android mixer inport msg[%d] ok, ret:0x%x", static_cast<int>(msg->uwMsgID), ret);
        } else {
            CTRL_LOGE("forward android mixer inport msg[%d] failed, ret:0x%x", static_cast<int>(msg->uwMsgID), ret);
        }
        break;
    }
    case kMsgSetWaterMarkEnable:
        (void)Forward(msg, TASKIDX_AUDAO, 0u);
        break;
    case 2869u: // the echo canceller's filter coefficients to file
        AudSaveApaParams();
        break;
    case kMsgCloudConfAuxEvent: // a decoder was made: the auxiliary sharing is applied again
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
    if (local->slavectrl == 0) {
        CTRL_LOGE("[%s]Invalid Cpu Info, slaveCtrl[%d].", "AudCtrlCfgCpuInfo", static_cast<int>(local->slavectrl));
        return 1u;
    }
    g_localCpu = *local;
    g_tasks.present[TASKIDX_AUDCTRL].store(1u);
    g_tasks.present[TASKIDX_AUDAI].store(local->ai != 0 ? 1u : 0u);
    g_tasks.present[TASKIDX_AUDAO].store(local->ao != 0 ? 1u : 0u);
    g_tasks.present[TASKIDX_AUDXPU].store(local->xpu != 0 ? 1u : 0u);
    g_tasks.present[TASKIDX_AUDDEC].store(local->dec != 0 ? 1u : 0u);
    g_tasks.present[TASKIDX_AUDAM].store(local->am != 0 ? 1u : 0u);
    g_tasks.present[TASKIDX_AUDMAEC].store(local->maec != 0 ? 1u : 0u);
    g_tasks.present[TASKIDX_AUDSL].store(local->sdlocn != 0 ? 1u : 0u);
    g_info.localCpuId = static_cast<uint32_t>(x->localCpu);
    g_info.audmCpuId = static_cast<uint32_t>(x->masterCpu);
    g_info.slaveCpuId = static_cast<uint32_t>(x->codecCpu);
    g_info.isCodecCpu = local->codec != 0 ? 1u : 0u;
    g_info.is3ACpu = local->preproc != 0 ? 1u : 0u;
    std::strncpy(g_info.uacSendName, x->uacSendName[0] != '\0' ? x->uacSendName : AUD_SER_PROC_NAME,
                 AUDS_UAC_NAME_LEN - 1u);
    std::strncpy(g_info.uacRcvName, x->uacRcvName[0] != '\0' ? x->uacRcvName : AUD_SER_PROC_NAME,
                 AUDS_UAC_NAME_LEN - 1u);
    g_info.uacDriver = static_cast<uint32_t>(x->uacDriver);
    g_info.masterCpuId = static_cast<uint32_t>(x->onCpuId);
    return 0u;
}

void SetDefaults()
{
    g_info.taskDriveMode = 0u;
    g_info.terminalType = AUDS_TERMINAL_UNSET;
    g_info.sampleRate = 5u;
    g_info.frameLen = 0u;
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
    void *pair[2] = {ai, ao};
    (void)AudSetHalLibHandle(pair);
    return true;
}

void ReleaseHal()
{
    void *pair[2] = {nullptr, nullptr};
    (void)AudGetHalLibHandle(pair);
    int ret = 0;
    if (pair[0] != nullptr) {
        ret |= OsDLibraryClose(pair[0]);
    }
    if (pair[1] != nullptr) {
        ret |= OsDLibraryClose(pair[1]);
    }
    void *none[2] = {nullptr, nullptr};
    (void)AudSetHalLibHandle(none);
    if (ret != 0) {
        CTRL_LOGE("release adapt module failed");
    }
}

void WaitOthersInitOk()
{
    for (uint32_t id = 0; id < AUDS_TASK_NUM; ++id) {
        if (g_tasks.present[id].load() == 0u) {
            continue;
        }
        // A task announces its start (AudsAnnounceTaskInit); without the announcement the flag
        // is looked at again every 5 s, the old line's period.
        AudPeriodLogRecord rec = {1, 0, 0, 0};
        int cnt = 0;
        for (;;) {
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

void NoTimeout() {}

}  // namespace

extern "C" {

int AudCtrlTaskEntry(OsTaskInfo *self)
{
    (void)self;
    g_tasks.isInit[TASKIDX_AUDCTRL].store(0u);
    g_tasks.isLoop[TASKIDX_AUDCTRL].store(0u);
    const uint32_t que = AudsInitSysQue();
    if (que != 0u) {
        FailForEver("[%s]Aud Init Sys Que Failed! ret[0x%x]", que);
    }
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
    AudMsgUpdateCpuReaders(&readers);
    SetDefaults();
    const uint32_t cep = AudCtrlCepInit(AUDS_CEP_LIMIT, NoTimeout);
    if (cep != 0u) {
        CTRL_LOGE("[%s]Auds Init Ctrl Heart Beat Failed! lRet[0x%x]", "AudCtrlTaskEntry", cep);
    }
    // The state checks watch the engine API's platform recording and HDMI reads.
    AudCtrlCepBindStreamCounters(IAEGetPrimHalReadCount, IAEGetHdmiReadCount);
    if (g_localCpu.dec != 0) {
        AudmLoadDynLibCodec();
    }
    if (!LoadHal()) {
        AudCtrlCepDeInit();
        (void)AudsUnInitSysQue();
        return 0;
    }
    g_tasks.isInit[TASKIDX_AUDCTRL].store(1u);
    g_tasks.isLoop[TASKIDX_AUDCTRL].store(1u);
    AudClockWakeSleepers();
    (void)OsPthreadSetName(kTaskName);
    CTRL_LOGI("[%s]AudCtrl Task Start OK!", "AudCtrlTaskEntry");
    WaitOthersInitOk();
    ReportLoop(AUDS_MSG_SLAVE_INIT_OK, "[%s]Send Auds Init Ok Msg Failed! Wait For MSC OK[%d]...");
    (void)OsMsgTaskRoutineByName(kTaskName);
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
    if (check != 0u) {
        return static_cast<int>(check);
    }
    AudsRecMsg(TASKIDX_AUDCTRL, &msg);
    g_rxData = osMsg->dataLen != 0u;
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
    g_tasks.isInit[taskId].store(1u);
    AudClockWakeSleepers();
}

uint32_t AudSetTaskCpuAffinity(uint32_t taskId)
{
    if (taskId >= AUDS_TASK_NUM) {
        return 1u;
    }
    const AudmXmlCfg *x = AudmGetXmlCfg();
    if (x == nullptr || x->bindCore == 0) {
        return 0u;
    }
    const int32_t core = taskId < AUDM_TASK_NUM ? x->taskAffinity[taskId] : 255;
    if (core < 0 || core > 255) {
        return 1u;
    }
    if (core >= 63) {
        return 1u;
    }
    const long long mask = 1LL << core;
    return OsSetProcessAffinity(0, &mask) == 0 ? 0u : 1u;
}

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
    return g_info.masterCpuId == g_info.audmCpuId ? 1u : 0u;
}

uint32_t AudGetFrameSampleNum(uint32_t rateIdx, uint32_t frameIdx)
{
    static const uint32_t kRates[8] = {8000, 16000, 22050, 32000, 44100, 48000, 96000, 192000};
    static const uint32_t kFrameMs[3] = {8, 10, 0};
    if (rateIdx > 7u || frameIdx > 2u) {
        return 0u;
    }
    return kRates[rateIdx] * kFrameMs[frameIdx] / 1000u;
}

int32_t AudGetHalLibHandle(void *pair[2])
{
    if (pair == nullptr) {
        return -1;
    }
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
    std::lock_guard<std::mutex> lock(g_halMu);
    g_hal[0] = pair[0];
    g_hal[1] = pair[1];
    return 0;
}

uint32_t AudsSetTraceOn(uint32_t level, uint32_t on)
{
    if (level >= AUDM_LOG_LEVEL_NUM || on > 1u) {
        return AUDS_ERR_TRACE_ARG;
    }
    AudsSetTraceSwitch(level, on);
    return 0u;
}

void AudCtrlSetHalLibDir(const char *dir)
{
    g_halDir = dir != nullptr ? dir : "";
}

}  // extern "C"
