// The input task AUDAI: start-up, the binding of the input HAL, the message handler (sender
// dispatch, the drive message, the control table) and the shutdown.
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "apa_d_api.h"
#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "aud_ser_comm.h"
#include "aud_task_parse.h"
#include "audm_conf.h"
#include "audm_ctrl.h"
#include "audm_xml_cfg.h"
#include "auds_ai_ajb.h"
#include "auds_ai_internal.h"
#include "auds_beamform.h"
#include "auds_ctrl_cep.h"
#include "auds_ctrltask.h"
#include "auds_mic.h"
#include "auds_queue.h"
#include "iae_api.h"
#include "vyra_audio_common.h"
#include "vyra_os_thread.h"

namespace audai {
namespace {

constexpr char kTaskName[] = "AUDAI";

AiTaskInfo g_task;
std::atomic<uint32_t (*)(void)> g_aoCounter{nullptr};

// Callback 10: the HAL's log lines (level 1 information, 2 warning, 3 error).
void HalLog(int32_t level, const char *file, int32_t line, const char *format, ...)
{
    if (format == nullptr) {
        return;
    }
    char text[AUDM_LOG_BUF_LEN];
    va_list ap;
    va_start(ap, format);
    (void)vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    const char *name = file != nullptr ? file : "";
    AudsLog(AUDM_LOG_LEVEL_INFO, name, static_cast<uint32_t>(line), "%s", text);
    if (level != 0) {
        const uint32_t idx = level >= 3 ? AUDM_LOG_LEVEL_ERR : (level == 2 ? AUDM_LOG_LEVEL_WARN : AUDM_LOG_LEVEL_INFO);
        AudsLog(idx, name, static_cast<uint32_t>(line), "%s", text);
    }
}

int32_t TransData(const AiTransDataMsg *message, uint32_t cpuId, uint32_t length)
{
    (void)cpuId;
    if (message == nullptr) {
        return 1;
    }
    AudSerMsg msg = {};
    msg.uwMsgID = static_cast<uint16_t>(message->msgId);
    msg.sdwParam1 = reinterpret_cast<intptr_t>(message->buffer);
    msg.sdwParam2 = static_cast<int32_t>(length);
    return static_cast<int32_t>(AudsMscTransferDataMsgGeneric(&msg, 0u, TASKIDX_AUDAI));
}

int32_t PostMicCmd(const void *command, uint32_t length)
{
    return static_cast<int32_t>(AudMicPostCmd(static_cast<const uint8_t *>(command), length));
}

void DebugSend(uint32_t requester, uint32_t request, const char *text, uint32_t length)
{
    (void)length;
    AudioDebugSend(requester, reinterpret_cast<void *>(static_cast<uintptr_t>(request)), text);
}

void DebugText(void)
{
}

// Callback 14: the HAL saw its I2S inputs reset.
void ResetI2sEvent(void)
{
    AI_LOGI("audio ai rcv Reset iis event.");
    (void)Send(TASKIDX_AUDCTRL, TASKIDX_AUDCTRL, AUD_MSG_RESET_IIS, 1, 0);
}

void MicEqAdjust(void)
{
    AudAiMicEqAdjust();
}

void PortStatus(uint32_t port, uint32_t kind, uint32_t value)
{
    AudNotifyUsbMicInsert(port, kind, value);
}

AiAdaptCallbackTable MakeTable()
{
    AiAdaptCallbackTable t = {};
    t.putFrameFunc = AIAdaptPutFrame;
    t.driveAIFunc = AIAdaptDriveAI;
    t.reserved2 = nullptr;
    t.setAIMapFunc = AIAdaptAIMapConctrl;
    // The microphone-array uplink, raw block and acknowledgement hooks are not part of this
    // engine's microphone module: the HAL finds them empty.
    t.micArrayInfoFunc = nullptr;
    t.micArrayDataFunc = nullptr;
    t.transDataFunc = TransData;
    t.getMasterCpuIDFunc = AudsGetAudmCpuId;
    t.reserved8 = nullptr;
    t.postMicCmdFunc = PostMicCmd;
    t.logFunc = HalLog;
    t.portStatusFunc = PortStatus;
    t.setUsbMicCardFunc = AudSetUsbMicCardId;
    t.reserved13 = DebugText;
    t.reserved14 = ResetI2sEvent;
    t.debugSendFunc = DebugSend;
    t.reserved16 = nullptr;
    t.reserved17 = MicEqAdjust;
    t.capDataFunc = AudAiCapRcvData;
    return t;
}

using RegFn = uint32_t (*)(void *, void *, void *, void *, void *, void *, void *, void *, void *, void *, void *,
                           void *, void *, void *, void *, void *, void *, void *, void *);

void *Sym(void *lib, const char *name)
{
    return dlsym(lib, name);
}

}  // namespace
}  // namespace audai

extern "C" int32_t AudAiBindHal(void)
{
    using namespace audai;
    void *pair[2] = {nullptr, nullptr};
    (void)AudGetHalLibHandle(pair);
    void *lib = pair[0];
    // Nothing of an earlier binding stays reachable.
    AudConfBindAiCmdControl(nullptr);
    AudMicBindAiCmdControl(nullptr);
    if (lib == nullptr) {
        return -1;
    }
    auto cmd = reinterpret_cast<AiTaskInfo::CmdFn>(Sym(lib, "AIAdaptCMDControl"));
    if (cmd == nullptr) {
        AI_CHECK_PTR("AudInitAICallAdapt", "pstAIProInfo->aiAdaptCMDControlFunc");
        AI_LOGE("AudInitAICallAdapt Failed!");
        return -1;
    }
    g_task.aiAdaptCMDControlFunc.store(cmd);
    if (cmd(0u, nullptr) != AUDAI_HAL_OK) {
        AI_LOGE("[%s]AIADAPT_E_CMD_INIT failed!!!", "AudInitAICallAdapt");
    }
    // The manager's configuration and the microphone-array module speak to the HAL through it.
    AudConfBindAiCmdControl(cmd);
    AudMicBindAiCmdControl(cmd);
    auto reg = reinterpret_cast<RegFn>(Sym(lib, "AiAdaptRegCallBackFunc"));
    uint32_t regRet = 1u;
    if (reg != nullptr) {
        AiAdaptCallbackTable t = MakeTable();
        void *s[19];
        static_assert(sizeof(s) == sizeof(t), "one argument per callback slot");
        std::memcpy(s, &t, sizeof(s));
        regRet = reg(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9], s[10], s[11], s[12], s[13], s[14],
                     s[15], s[16], s[17], s[18]);
        if (regRet != 0u) {
            AI_LOGE("[%s]reg call back failed, ret[0x%x]", "AudInitAdaptCallAI", regRet);
        }
    }
    if (regRet != 0u) {
        AI_LOGE("AudInitAdaptCallAI Failed!");
        return -1;
    }
    auto sco = reinterpret_cast<AiTaskInfo::ScoFn>(Sym(lib, "AiAdaptSetScoSampleFunc"));
    if (sco == nullptr) {
        AI_CHECK_PTR("AudInitAdaptScoSample", "pstAIProInfo->aiAdaptSetScoSamplePtr");
        AI_LOGE("AudInitAdaptScoSample Failed!");
        return -1;
    }
    g_task.aiAdaptSetScoSamplePtr.store(sco);
    const uint32_t ret = sco(1u);
    if (ret != AUDAI_HAL_OK) {
        AI_LOGE("[%s]aiAdapt Set ScoSample failed, ret:%d", "AudInitAdaptScoSample", static_cast<int>(ret));
        AI_LOGE("AudInitAdaptScoSample Failed!");
        return -1;
    }
    return 0;
}

namespace audai {
namespace {

void ResetState()
{
    g_task.terminalType = AUDS_TERMINAL_UNSET;
    g_task.enAIWorkMode.store(0u, std::memory_order_relaxed);
    g_task.enEffectMicType = 1u;
    g_task.bMicMute.store(0u, std::memory_order_relaxed);
    g_task.sleepStatus = 0u;
    g_task.muteMode = static_cast<uint32_t>(AudmGetMuteMode());
    g_task.bVolInfoSwitch = 0u;
    g_task.bLineInToRemote.store(0u, std::memory_order_relaxed);
    g_task.bLineInToLocalOut.store(0u, std::memory_order_relaxed);
    g_task.bLineIn3A.store(0u, std::memory_order_relaxed);
    g_task.lineInType.store(0u, std::memory_order_relaxed);
    g_task.ulAIProCnt.store(0u, std::memory_order_relaxed);
    g_task.procTimeUs.store(0u, std::memory_order_relaxed);
    g_task.frameTag = 0u;
    g_task.ulMicArrSel = 0u;
    std::memset(g_task.bMicArrLink, 0, sizeof(g_task.bMicArrLink));
    g_task.primHalPlayStatue = 0u;
    g_task.primHalRecordStatue = 0u;
    g_task.upStreamPort = 0u;
    g_task.bIsFirstPlay = 0u;
    g_task.bLineInsert = 0u;
    g_task.enAIInputDev = 5u;
    g_task.format.rateIdx.store(kRate48k);
    g_task.format.frameIdx.store(0u);
    g_task.format.frameLen.store(384u);
    g_task.format.bBeamAlg.store(0u);
    g_task.beamNeedRef = 0u;
    g_task.sndDataCnt.store(0u, std::memory_order_relaxed);
    g_task.rcvCodecCpuRecords.store(0u, std::memory_order_relaxed);
    g_task.ulUacInGetDataCount.store(0u, std::memory_order_relaxed);
    g_task.driveFailures.store(0u);
    g_task.inputLevelStep = 1u;
    g_task.micArrayMode = 0u;
    g_task.maLinkRaw = 0u;
    std::memset(g_task.maVersion, 0, sizeof(g_task.maVersion));
    std::memset(g_task.maVersionText, 0, sizeof(g_task.maVersionText));
    g_task.lastArr1Link = 0u;
    std::memset(g_task.cpuRecord, 0, sizeof(g_task.cpuRecord));
    g_task.auxMuteSaved = 0u;
    g_task.auxMuteQuiet = 0u;
    g_task.auxMuteLevel = 0u;
    g_task.auxStream.store(0u);
    g_task.auxRestart.store(0u);
    g_task.auxSteps = 0u;
    g_task.auxRuns = 0u;
    if (g_task.aux.handle != 0u) {
        (void)AuxDel(g_task.aux.handle);
    }
    std::memset(&g_task.aux, 0, sizeof(g_task.aux));
    g_task.opsPlug = 0u;
    g_task.openUacInDev.store(0u);
    g_task.uacInSampleRate = 0u;
    g_task.uacInSampleNum = 0u;
    g_task.uacInChannels = 0u;
    g_task.opsUacInStreamState = 0u;
    g_task.lastStreamState = 0u;
    g_task.eqAdjusted.store(0u);
    g_task.ultraInfo.scanActive.store(0u, std::memory_order_relaxed);
    g_task.ultraInfo.inspectActive.store(0u, std::memory_order_relaxed);
    g_task.ultraInfo.detectActive.store(0u, std::memory_order_relaxed);
    const int32_t *aux = AudmGetAuxApaEnable();
    g_task.auxapaenable = (aux != nullptr && *aux != 0) ? 1u : 0u;
    g_task.auxairesenable = 0u;
    InitPortTable();
    ReleaseIntake();
    ResetStats();
}

void Init()
{
    (void)AcmSrc_RegMemFunc(AudioMemMalloc, AudioMemFree, AudmTracePrintf);
    (void)AcmSrc_SetTrace(0u, 1u);
    (void)AcmSrc_SetTrace(1u, 0u);
    (void)AcmSrc_SetTrace(2u, 0u);
    ResetState();
    (void)AudInitBeamForm();
    AI_LOGI("Aux ApaEnable%d.", static_cast<int>(g_task.auxapaenable));
    if (g_task.auxapaenable != 0u) {
        const AudmDnnCfg *dnn = AudmGetDnnOptions();
        g_task.auxairesenable = (dnn != nullptr && dnn->support != 0) ? 1u : 0u;
        AI_LOGI("Aux CpuSupportDnn%d SupportDnn %d.", 1, static_cast<int>(g_task.auxairesenable));
    }
}

void ProQuit(AudSerMsg *msg)
{
    (void)msg;
    AI_LOGI("[%s]AI Task Rcv Quit Msg!", kTaskName);
    if (Send(kTaskId, TASKIDX_AUDCTRL, static_cast<uint16_t>(AUD_MSG_QUIT_ACK), static_cast<intptr_t>(kTaskId), 0) !=
        0u) {
        AI_LOGE("[%s]AI Snd Quit Ack To S_CTRL Failed.", kTaskName);
    }
    AudsGetTaskInfo()->isLoop[kTaskId].store(0u);
}

}  // namespace

AiTaskInfo &Task()
{
    return g_task;
}

namespace {
bool g_plainOnly = false;  // the message in hand came from the bus without a data block
}  // namespace

void SetPlainOnly(bool plain)
{
    g_plainOnly = plain;
}

void *MsgData(const AudSerMsg *msg, uint32_t len)
{
    return g_plainOnly ? nullptr : AudSerMsgGetData(msg, len);
}

uint32_t HalCmd(uint32_t cmd, void *data)
{
    const AiTaskInfo::CmdFn fn = g_task.aiAdaptCMDControlFunc.load();
    return fn != nullptr ? fn(cmd, data) : AUDAI_HAL_NULL;
}

uint32_t Send(uint32_t src, uint32_t dst, uint16_t id, intptr_t p1, int32_t p2)
{
    return AudsTransferSimple(src, dst, id, p1, p2);
}

void ClearQueue(uint32_t id)
{
    if (id < AUDAI_NO_QUEUE) {
        (void)AcmQueClear(AudGetSysQueMgr(), id, __FILE__, __LINE__);
    }
}

void RaiseEvent(uint32_t type, uint32_t arg1, uint32_t arg2, void *data, uint32_t length)
{
    IAEEvent ev = {};
    ev.type = type;
    ev.arg1 = arg1;
    ev.arg2 = arg2;
    ev.data = data;
    ev.dataLen = length;
    IAEOnEvent(&ev);
}

uint32_t AoStepCounter()
{
    uint32_t (*reader)(void) = g_aoCounter.load();
    return reader != nullptr ? reader() : 0u;
}

}  // namespace audai

using namespace audai;

extern "C" void AudAiSetAoStepCounterSource(uint32_t (*reader)(void))
{
    g_aoCounter.store(reader);
}

extern "C" void AudAiResetForTest(void)
{
    g_task.aiAdaptCMDControlFunc.store(nullptr);
    g_task.aiAdaptSetScoSamplePtr.store(nullptr);
    ResetAjbForTest();
    ResetBeamForTest();
    ResetPlatformForTest();
    Init();
}

extern "C" void AudAiDbgGetAuxCounters(uint32_t *runs, uint32_t *fifoCount)
{
    if (runs != nullptr) {
        *runs = g_task.aux.runs;
    }
    if (fifoCount != nullptr) {
        *fifoCount = g_task.aux.fifoCount;
    }
}

extern "C" void AudAiRunStep(void)
{
    ProcessStep();
}

extern "C" uint32_t AudAiGetFrameLen(void)
{
    return g_task.format.frameLen;
}

extern "C" uint32_t AudAiGetMicMute(void)
{
    return g_task.bMicMute.load(std::memory_order_relaxed);
}

extern "C" uint32_t AudAiIsLineInToRemoteWithout3A(void)
{
    return (g_task.bLineInToRemote.load(std::memory_order_relaxed) != 0u &&
            g_task.bLineIn3A.load(std::memory_order_relaxed) == 0u)
               ? 1u
               : 0u;
}

extern "C" AudAiUltraSwitch *AudAiGetUltraSwitch(void)
{
    return &g_task.ultraInfo;
}

extern "C" void AudAIProCtrlTaskMsg(AudSerMsg *msg)
{
    if (msg == nullptr) {
        AI_CHECK_PTR(__FUNCTION__, "msgPtr");
        return;
    }
    if (msg->uwMsgID == AUD_MSG_QUIT) {
        ProQuit(msg);
        return;
    }
    if (!DispatchCtrl(msg)) {
        AI_LOGE("[%s]UnSupport Msg, Enc Pro Failed! MsgID[0x%x]", __FUNCTION__, static_cast<unsigned>(msg->uwMsgID));
    }
}

extern "C" int AudAIMsgHandler(TagMsgBlock *osMsg)
{
    if (osMsg == nullptr) {
        AI_CHECK_PTR(__FUNCTION__, "osMsg");
        return 1;
    }
    AudSerMsg msg = {};
    const uint32_t check = AudParseTaskMsg(osMsg, &msg, __FUNCTION__, 1u);
    if (check != 0u) {
        return static_cast<int>(check);
    }
    AudsRecMsg(kTaskId, &msg);
    SetPlainOnly(osMsg->dataLen == 0u);
    switch (msg.udwTaskID) {
        case TASKIDX_MCMSG:
        case TASKIDX_AUDCTRL:
        case TASKIDX_AUDAI:
        case TASKIDX_MSC:
        case TASKIDX_AUDULTRASOUND:
            AudAIProCtrlTaskMsg(&msg);
            break;
        case TASKIDX_AUDHALAI:
            g_task.frameTag = static_cast<uint32_t>(msg.sdwParam2);
            if (msg.uwMsgID == AUD_MSG_AI_WRITE) {
                ProcessStep();
            } else {
                AI_LOGE("[%s]UnSupport Msg, MsgID[0x%x] ", "AudAIProTimerMsg", static_cast<unsigned>(msg.uwMsgID));
            }
            break;
        default:
            AI_LOGE("[%s]error msg. udwTaskID[%u] uwMsgID[%u].", __FUNCTION__, msg.udwTaskID,
                    static_cast<unsigned>(msg.uwMsgID));
            break;
    }
    SetPlainOnly(false);
    return 0;
}

extern "C" int AudAITaskEntry(OsTaskInfo *self)
{
    (void)self;
    AudWaitForCtrlTskInitOk(kTaskName);
    Init();
    (void)OsPthreadSetName(kTaskName);
    AI_LOGI("[%s]AudAITaskEntry Start OK!", kTaskName);
    (void)AudSetTaskCpuAffinity(kTaskId);
    const int32_t bind = AudAiBindHal();
    if (bind != 0) {
        AI_LOGE("[%s]Aud AI Hal Adapt Init Failed! lRet[%x]", kTaskName, static_cast<unsigned>(bind));
    }
    AudsAnnounceTaskInit(kTaskId);
    AudsGetTaskInfo()->isLoop[kTaskId].store(1u);
    AI_LOGI("[%s]AI SysNotifyTaskStartup OK!", kTaskName);
    (void)AudMicInit();
    const int ret = OsMsgTaskRoutineByName(kTaskName);
    if (ret != 0) {
        AI_LOGE("[%s]MsgTaskRoutineByName Failed !! ret = 0x%x", kTaskName, static_cast<unsigned>(ret));
    }
    const AiTaskInfo::CmdFn cmd = g_task.aiAdaptCMDControlFunc.load();
    if (cmd != nullptr) {
        (void)cmd(1u, nullptr);
        AudConfBindAiCmdControl(nullptr);
        AudMicBindAiCmdControl(nullptr);
    } else {
        AI_CHECK_PTR(kTaskName, "g_stAIProInfo.aiAdaptCMDControlFunc");
    }
    // The input-side buffers are released whether or not the HAL was bound; the converters and
    // the shared-content processor too.
    ReleaseIntake();
    AudAiReleaseAllAjb();
    ResetBeamForTest();
    if (g_task.aux.handle != 0u) {
        (void)AuxDel(g_task.aux.handle);
        g_task.aux.handle = 0u;
    }
    return 0;
}
