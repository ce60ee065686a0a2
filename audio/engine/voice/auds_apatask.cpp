// The voice-processing task AUDMAEC: start-up, message dispatch, the slave enhancer path, the
// slave-processor hand-off and the camera motor's notification.
#include "aud_msg_ids.h"
#include "auds_apatask.h"
#include "aud_task_parse.h"
#include "auds_fence.h"
#include "auds_apa_dbg.h"
#include "auds_aitask.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "acm_queue.h"
#include "acm_resample.h"
#include "apa_d_api.h"
#include "aud_engine_msg.h"
#include "aud_ser_comm.h"
#include "audm_log.h"
#include "audm_xml_apa.h"
#include "audm_xml_cfg.h"
#include "auds_apa.h"
#include "auds_apa_coef.h"
#include "auds_apa_internal.h"
#include "auds_ctrltask.h"
#include "auds_queue.h"
#include "auds_sf.h"
#include "aud_clock.h"
#include "vyra_audio_common.h"
#include "vyra_audio_dev_monitor.h"
#include "vyra_om_devm_client.h"
#include "vyra_os_sem.h"
#include "vyra_os_thread.h"

namespace {

// Shared by the thread name, the message loop lookup and the log lines, so OsMsgTaskRoutineByName
// has to find the task under exactly this name.
constexpr const char *kTaskName = "AUDMAEC";
constexpr uint32_t kMinDnnCores = 4;
constexpr uint32_t kAudioCapDnn = 6;
constexpr uint32_t kAudioCapDnnSecond = 7;
constexpr uint32_t kXpuAlgBeam = 4;
constexpr uint32_t kXpuAlgSecond = 3;
// Band centres in Hz, paired by index with the gains from AudApaGetInputEqGains. The array length
// is tied to AUDS_APA_INPUT_EQ_BANDS: if the constant grew without new entries here, the extra
// bands would silently get a frequency of 0.
constexpr int32_t kInputEqFreqs[AUDS_APA_INPUT_EQ_BANDS] = {125, 250, 500, 1000, 2000, 4000, 8000, 16000};

AudSerMsg g_lastMsg;
std::atomic<uint32_t> g_xpuPresent{0};
std::atomic<uint32_t> g_xpuReqCnt{0};
std::atomic<uint32_t> g_sentInitFinish{0};
OsSem g_xpuSem;
bool g_xpuSemMade = false;

// The three outputs are written only on success. After a -1 the caller's variables keep their old
// values, so the return code has to be checked first.
int32_t DefaultCpuInfo(uint32_t *cores, uint32_t *logical, uint32_t *khz)
{
    DevmCpuInfo info;
    std::memset(&info, 0, sizeof(info));
    if (VyraDevmGetCPUInfo(&info) != 0) {
        return -1;
    }
    *cores = info.physicalCores;
    *logical = info.logicalProcessors;
    *khz = info.frequency;
    return 0;
}
// Holds a callable function at all times, because AudApaSetCpuInfoSource stores DefaultCpuInfo
// when it is given null. That is why SupportDnnJudge calls through it without a check.
std::atomic<AudApaCpuInfoFunc> g_cpuInfo{DefaultCpuInfo};

// The library's log lines go to the manager as slave log lines.
void SlaveLog(uint32_t level, const char *file, uint32_t line, const char *format, ...)
{
    // A longer line is cut to 511 characters plus the terminator. The finished text is then passed
    // on as an argument of "%s", so a percent sign that came in with the data is not read as a
    // format a second time.
    char text[512];
    va_list ap;
    va_start(ap, format);
    (void)vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    (void)AudsSlaveLog(static_cast<int32_t>(level), file != nullptr ? file : "apa", line, "%s", text);
}

// Registered together with SrcFree in AudApaInit, so the resampler's blocks go back to the same
// allocator they came from. Changing one of the two means changing the other.
void *SrcMalloc(size_t size, const char *file, uint32_t line)
{
    return AudsMemMalloc(static_cast<uint32_t>(size), file, line);
}
void SrcFree(void *block, const char *file, uint32_t line) { AudsMemFree(block, file, line); }
void SrcPrint(const char *format, ...)
{
    char text[512];
    va_list ap;
    va_start(ap, format);
    (void)vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "%s", text);
}

// The enhancer and fence instances are made by their own module; nothing is set up here until
// one exists on this platform (no model-backed stage runs here).
void SetupCallback(void)
{
    AudsFenceSetupCallback();
}

// Seconds and nanoseconds are subtracted separately, and a negative nanosecond part corrects
// itself. From 10 s 999999000 ns to 11 s 1000 ns gives 1000000 - 999998 = 2 us.
uint64_t ElapsedUs(const timespec &a, const timespec &b)
{
    const int64_t us = (static_cast<int64_t>(b.tv_sec) - a.tv_sec) * 1000000 + (b.tv_nsec - a.tv_nsec) / 1000;
    // The callers take both times from CLOCK_REALTIME, which can be set back between the two
    // readings. A negative difference becomes 0 here instead of a huge unsigned value.
    return us < 0 ? 0u : static_cast<uint64_t>(us);
}

// Looks for the first DSP item with both ana and hp set and hooks the library up to AUDXPU.
// Without such an item the library gets no callback and g_xpuPresent stays as it was. The scan
// stops at the first match, so the callback is registered once per call.
void XpuDetect()
{
    const AudmDspItemCfg *dsp = AudmGetDspItemCfg();
    if (dsp == nullptr || dsp->dspItemNum <= 0) {
        AUDS_LOG(AUDM_LOG_LEVEL_WARN, "apa get dsp info Failed, null pointer");
        return;
    }
    for (int32_t i = 0; i < dsp->dspItemNum && i < static_cast<int32_t>(AUDM_DSP_ITEM_NUM); ++i) {
        if (dsp->dspItems[i].ana == 0u || dsp->dspItems[i].hp == 0u) {
            continue;
        }
        g_xpuPresent.store(1u);
        AudSerMsg m = {};
        m.uwMsgID = AUD_MSG_XPU_TIMER;
        const uint32_t ret = AudsTransferMsg(TASKIDX_AUDAI, TASKIDX_AUDXPU, &m, 0u);
        if (ret != 0u) {
            AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Post Timer Msg To XPU Failed! ret[0x%x]", "AudAPADriveXpu", ret);
        }
        // A repeated start-up keeps the existing semaphore instead of initialising it again. The
        // callback is registered only after this point because AudApaXpuProc blocks on the
        // semaphore; if making it fails, the function returns with no callback registered.
        if (!g_xpuSemMade) {
            if (OsSemInit(&g_xpuSem, 0, 0) != 0) {
                AUDS_LOG(AUDM_LOG_LEVEL_ERR, "g_apaXpuInfo dsp info semOut init Failed");
                return;
            }
            g_xpuSemMade = true;
        }
        ApaRegXpuCallBack(AudApaXpuProc);
        return;
    }
}

// Decides whether the DNN stages may run and tells the control task. Both the processor and the
// configuration must agree: 4 physical cores with dnn.support set gives 1, while 2 cores give 0
// whatever the configuration says. A failed processor query counts as not supported.
void SupportDnnJudge(AudApaInfo &info)
{
    uint32_t cores = 0;
    uint32_t logical = 0;
    uint32_t khz = 0;
    uint8_t cpuOk = 0;
    if (g_cpuInfo.load()(&cores, &logical, &khz) != 0) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "VyraDevmGetCPUInfo failed!");
    } else {
        AUDS_LOG(AUDM_LOG_LEVEL_INFO, "VyraDevmGetCPUInfo cpunum:%d logicCount:%d. clockFrequency:%dkhz",
                 static_cast<int>(cores), static_cast<int>(logical), static_cast<int>(khz));
        // Physical cores are compared, not logical ones, so a processor with 2 cores and 4 threads
        // does not qualify.
        cpuOk = cores >= kMinDnnCores ? 1u : 0u;
    }
    const AudmDnnCfg &dnn = AudmGetXmlCfg()->dnn;
    info.bSupportDnn = (cpuOk != 0u && dnn.support != 0) ? 1u : 0u;
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Apa CpuSupportDnn%d SupportDnn %d.", cpuOk, info.bSupportDnn);
    // Both capabilities are reported even when the answer is 0, so the control task is told about
    // "off" as well as "on". A message that cannot be sent is logged and does not stop the
    // start-up.
    for (uint32_t cap : {kAudioCapDnn, kAudioCapDnnSecond}) {
        AudSerMsg m = {};
        m.uwMsgID = AUD_MSG_SET_AUDIO_CAP;
        m.sdwParam1 = static_cast<intptr_t>(cap);
        m.sdwParam2 = info.bSupportDnn;
        const uint32_t ret = AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDCTRL, &m, 0u);
        if (ret != 0u) {
            AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]set audio dnn cap Failed! ret[0x%x]", __FUNCTION__, ret);
        }
    }
    // The two stage switches depend on bSupportDnn, so they must be set after it. A configuration
    // that asks for dnnres or dnndenoise on an unsupported machine ends up with 0 in both.
    AudApaStoreFlag(&info.bDnnRes, info.bSupportDnn != 0u && dnn.dnnres != 0 ? 1u : 0u);
    info.bDnnDenoise = info.bSupportDnn != 0u && dnn.dnndenoise != 0 ? 1u : 0u;
}

// Allocates two pointer arrays with one slot per configured item; 3 items take 3 pointers in each
// array. A missing configuration and an empty one both count as 0 items, which is an error and
// makes AudApaInit fail.
uint32_t InitEchoList()
{
    AudApaChnInfo &chn = *AudApaGetChnCtx();
    const AudmApaCfg *apa = AudmGetApaCfg();
    const uint32_t num = apa != nullptr ? apa->itemCount : 0u;
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "[%s]AudApaInitEchoList echoNum = %d", __FUNCTION__, static_cast<int>(num));
    if (num == 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]AudApaInitEchoList Failed! lRet[%d]", __FUNCTION__, -1);
        return AUDS_APA_ERR_INIT;
    }
    const uint32_t bytes = num * static_cast<uint32_t>(sizeof(AudmApaItem *));
    chn.echoList = static_cast<AudmApaItem **>(AudsMemMalloc(bytes, __FILE__, __LINE__));
    chn.newEchoList = static_cast<AudmApaItem **>(AudsMemMalloc(bytes, __FILE__, __LINE__));
    if (chn.echoList == nullptr || chn.newEchoList == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]AudApaInitEchoList Failed! lRet[%d]", __FUNCTION__, -2);
        return AUDS_APA_ERR_INIT;
    }
    // The slots start as null so that an entry nobody has filled yet can be told from a real item.
    std::memset(chn.echoList, 0, bytes);
    std::memset(chn.newEchoList, 0, bytes);
    return 0u;
}

// Each list is checked on its own, so this also works when only one of the two allocations
// succeeded. Clearing the pointers makes a second call do nothing. Only the arrays are released
// here, not the items their slots point at.
void FreeEchoLists()
{
    AudApaChnInfo &chn = *AudApaGetChnCtx();
    if (chn.echoList != nullptr) {
        AudsMemFree(chn.echoList, __FILE__, __LINE__);
        chn.echoList = nullptr;
    }
    if (chn.newEchoList != nullptr) {
        AudsMemFree(chn.newEchoList, __FILE__, __LINE__);
        chn.newEchoList = nullptr;
    }
}


// Makes the enhancer instance and fills the parameter record that AudApaSendDataToSlaveCpu passes
// to the library with the blocks that follow. If ApaPreCreate fails, the handle stays 0 and the
// next block tries again.
void CreateSlaveInstance()
{
    AudApaChnInfo &chn = *AudApaGetChnCtx();
    AudApaParamRecord &p = *AudApaGetParam();
    const AudmApaCfg *apa = AudmGetApaCfg();
    // A negative configured length is taken as 0; cast directly, it would turn into a huge channel
    // count.
    const uint32_t inLen = apa->mcseInLen > 0 ? static_cast<uint32_t>(apa->mcseInLen) : 0u;
    p.echoChnNum = inLen;
    p.refChnNum = 1u;
    chn.apaHandle = ApaPreCreate(inLen, 1u, AudApaSlaveOutDataProc);
    if (chn.apaHandle == 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]ApaPreCreate fail ", __FUNCTION__);
        return;
    }
    p.workModeWord = 1u;
    chn.mcseMode = 1u;
    // Three limits apply at once: the channels in use, the configured items, and the slots in the
    // record. With 8 inputs but 6 items, channels 6 and 7 keep whatever mode and equaliser the
    // record already had.
    for (uint32_t k = 0; k < inLen && k < apa->itemCount && k < APA_PARAM_CHN_NUM; ++k) {
        p.aecMode[k] = apa->items[k].aecmode;
        AudmEqGainMap map = {};
        AudmEqGetGainMap(static_cast<uint32_t>(apa->items[k].mcseEq), &map);
        p.eqMap[k].gain24k = map.gain24k;
        p.eqMap[k].bandCount = map.bandCount;
        p.eqMap[k].freqs = map.freqs;
        p.eqMap[k].gains = map.gains;
    }
    p.vadPostProcess = reinterpret_cast<ApaRecordCallback>(AudApaSlaveVadPostProcess);
    p.extProcFlag = 1u;
    p.extProc = AudsMcseSlaveProcess;
    p.inEqBandNum = AUDS_APA_INPUT_EQ_BANDS;
    // The record keeps a pointer to the table, not a copy. The const_cast only fits the field's
    // type: the table is constant, so nothing may write through this pointer.
    p.inEqFreqs = const_cast<int32_t *>(kInputEqFreqs);
    p.inEqGains = AudApaGetInputEqGains();
    AudApaApplyAiParams();
}

// The ids whose handlers read a data block.
bool CarriesData(uint32_t id)
{
    return id == AUD_MSG_SLAVE_BLOCK || id == AUD_MSG_SLAVE_OUT || id == AUD_MSG_SLAVE_VAD ||
           id == AUD_MSG_MOTOR_STATUS || id == AUD_MSG_MA_LINK_STATUS || id == AUD_MSG_APA_DBG_PARAM;
}

// A debug command's change of the parameter record, written here on the task that owns it.
void DebugParamChange(const AudSerMsg &msg)
{
    const auto *change =
        static_cast<const AudApaDbgParamChange *>(AudSerMsgGetData(&msg, sizeof(AudApaDbgParamChange)));
    if (change == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Check pointer Failed ! %s is NULL ~!", "AudApaDbgParamChange", "change");
        return;
    }
    // Only fields the debug commands are allowed to change are accepted. For any other offset the
    // result is non-zero and the request is just logged.
    if (AudApaDbgApplyParamChange(AudApaGetParam(), change) != 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]field at %u is not one the debug commands change", "AudApaDbgParamChange",
                 change->offset);
    }
}

AudApaCaptureOps g_capOps = {};
std::atomic<const AudApaCaptureOps *> g_capOpsPtr{nullptr};

}  // namespace

extern "C" {

const int32_t *AudApaInputEqFreqTable(void) { return kInputEqFreqs; }

void AudApaSetCpuInfoSource(AudApaCpuInfoFunc fn) { g_cpuInfo.store(fn != nullptr ? fn : DefaultCpuInfo); }

// The table is copied into g_capOps before the pointer is published, so the caller's structure
// need not outlive the call. Null brings back the built-in answers. Single entries may be null
// too, since the AudApaCapture getters check their own entry and fall back one by one.
void AudApaSetCaptureOps(const AudApaCaptureOps *ops)
{
    if (ops == nullptr) {
        g_capOpsPtr.store(nullptr);
        return;
    }
    g_capOps = *ops;
    g_capOpsPtr.store(&g_capOps);
}

// Sources are tried in order: the installed hook, the input task's frame, then the fixed block
// size. A hook must not return 0, because AudAiSendDataToSlaveCpu divides by this length.
uint32_t AudApaCaptureFrameLen(void)
{
    const AudApaCaptureOps *ops = g_capOpsPtr.load();
    if (ops != nullptr && ops->frameLen != nullptr) {
        return ops->frameLen();
    }
    // The input task's working frame, once it has one.
    const uint32_t f = AudAiGetFrameLen();
    return f != 0u ? f : AUDS_APA_BLOCK_SAMPLES;
}

int32_t AudApaCaptureInputGain(uint32_t index)
{
    const AudApaCaptureOps *ops = g_capOpsPtr.load();
    // 8192 stands for a gain of 1.0: AudApaSendDataToSlaveCpu divides by 8192, so 4096 would halve
    // the signal. Without a hook the input gain therefore has no effect.
    return ops != nullptr && ops->inputGain != nullptr ? ops->inputGain(index) : 8192;
}
uint32_t AudApaCaptureMcseCap(void)
{
    const AudApaCaptureOps *ops = g_capOpsPtr.load();
    return ops != nullptr && ops->amMcseCap != nullptr ? ops->amMcseCap() : 0u;
}
uint32_t AudApaCaptureSdLocnSwitch(void)
{
    const AudApaCaptureOps *ops = g_capOpsPtr.load();
    return ops != nullptr && ops->sdLocnSwitch != nullptr ? ops->sdLocnSwitch() : 0u;
}
uint32_t AudApaCaptureMicMute(void)
{
    const AudApaCaptureOps *ops = g_capOpsPtr.load();
    return ops != nullptr && ops->micMute != nullptr ? ops->micMute() : AudAiGetMicMute();
}
uint32_t AudApaCaptureSpkQuiet(void)
{
    const AudApaCaptureOps *ops = g_capOpsPtr.load();
    return ops != nullptr && ops->spkQuiet != nullptr ? ops->spkQuiet() : 0u;
}

uint32_t AudApaGetBlockSamples(void) { return AUDS_APA_BLOCK_SAMPLES; }

// Each output may be null, so a caller can ask for just the values it needs.
uint32_t AudApaGetSnrThresholds(float *first, float *second, float *third)
{
    if (first != nullptr) {
        *first = 0.05f;
    }
    if (second != nullptr) {
        *second = 0.01f;
    }
    if (third != nullptr) {
        *third = 0.002f;
    }
    return 0u;
}

// The state number is the index into the table, so the names must stay in the order of the states.
// There are nine of them: 8 gives "echo ref check data", and 9 or more gives "error".
const char *AudSfStateName(uint32_t state)
{
    static const char *const kNames[] = {"idle",          "start",           "save data",
                                         "echo check",    "echo shif check", "echo ref check",
                                         "echo check data", "echo shif check data", "echo ref check data"};
    return state < sizeof(kNames) / sizeof(kNames[0]) ? kNames[state] : "error";
}

// Clearing g_sentInitFinish lets the next output block announce the slave again. The XPU semaphore
// and its made flag are left alone on purpose of reuse: XpuDetect would otherwise initialise the
// semaphore a second time.
void AudApaTaskReset(void)
{
    g_sentInitFinish.store(0u);
    g_xpuReqCnt.store(0u);
    std::memset(&g_lastMsg, 0, sizeof(g_lastMsg));
    AudApaProcResetState();
}

// Builds the task's state in a fixed order. The channel, the stored parameters, the echo lists and
// the camera are required, and a failure in any of them ends the start-up with AUDS_APA_ERR_INIT,
// the detailed code going only to the log. A failed camera callback or AudSfInit does not stop it.
uint32_t AudApaInit(void)
{
    (void)AcmSrc_RegMemFunc(SrcMalloc, SrcFree, SrcPrint);
    for (uint32_t level = 0; level < 3u; ++level) {
        (void)AcmSrc_SetTrace(level, 0u);
    }
    AudApaInitProInfo();
    AudsFenceInfoInit();
    AudApaInfo &info = *AudApaGetState();
    // The initial values set the switches; the start-up's own fields follow.
    info.frameSamples = AUDS_APA_BLOCK_SAMPLES;
    info.enSampleRate = 5u;
    info.isEncoding = 0u;
    info.beamGain = AudioApaGetBeamGain();
    XpuDetect();
    const char *models[APA_D_MODEL_FILE_NUM];
    for (uint32_t i = 0; i < APA_D_MODEL_FILE_NUM; ++i) {
        models[i] = AudmGetMaecModelFile(i);
    }
    (void)ApaComInit(SlaveLog, AudSysMalloc, AudSysFree, SetupCallback, models);
    AudApaParamRecord &p = *AudApaGetParam();
    ApaStatusReset(&p);
    const AudmApaCfg *apa = AudmGetApaCfg();
    // Configuration can only switch computing off here. A non-zero computeSupport leaves the value
    // that ApaStatusReset put in the record, so this has to come after the reset.
    if (apa != nullptr && apa->computeSupport == 0u) {
        p.computeSwitch = 0u;
    }
    if (apa != nullptr) {
        // The configured start of the delay estimator and of the noise suppressor's mode: a PC's
        // loudspeaker and capture chain put the echo far beyond a fixed filter's reach.
        info.bEnableDelayEstimtor = apa->delayEst;
        // The noise mode is kept in both the task state and the parameter record, and the two are
        // set together so that they agree.
        info.NoiseMode = apa->nsMode;
        p.nsMode = apa->nsMode;
    }
    uint32_t ret = AudApaCreateChn();
    if (ret != 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "Aud Maec Init Chn Failed! ret[0x%x]", ret);
        return AUDS_APA_ERR_INIT;
    }
    ret = AudReadApaParams();
    if (ret != 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "Aud Create Maec Coef Chn Failed! ret[0x%x]", ret);
        return AUDS_APA_ERR_INIT;
    }
    if (InitEchoList() != 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Aud Apa Init Failed! lRet[%d]", "AudApaInit", -1);
        return AUDS_APA_ERR_INIT;
    }
    // Needs the state from AudApaInitProInfo, since it overwrites the DNN switches there with what
    // this machine can really run.
    SupportDnnJudge(info);
    const int32_t cam = BspCamInit();
    if (cam != 0) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "AudApaInitProInfo Failed! ret[%d]", static_cast<int>(cam));
        return AUDS_APA_ERR_INIT;
    }
    const int32_t cb = BspCamSetCallback(reinterpret_cast<void *>(AudMotorRunCallback));
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "AudApa Motro run callback set! ret[%d]", static_cast<int>(cb));
    (void)AudSfInit();
    return 0u;
}

void AudApaDeInit(void)
{
    // FreeEchoLists goes through the channel context after this call, so AudApaFreeChn must leave
    // the context itself reachable and its two echo list pointers intact.
    AudApaFreeChn();
    FreeEchoLists();
    AudSfDeinit();
}

int AudApaTaskEntry(OsTaskInfo *self)
{
    (void)self;
    // The start-up reads configuration and sends messages to the control task, so it waits until
    // that task is ready.
    AudWaitForCtrlTskInitOk(kTaskName);
    const uint32_t ret = AudApaInit();
    if (ret != 0u) {
        // The task never serves messages without its 3A state; it idles for the process's life.
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Aud APA Init Failed! ret[%x]", kTaskName, ret);
        for (;;) {
            AudClockSleepMs(1000u);
        }
    }
    (void)std::printf("AudApaTaskEntry start!!\n");
    (void)std::fflush(stdout);
    (void)OsPthreadSetName(kTaskName);
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "[%s]AudApaTaskEntry Start OK!", kTaskName);
    (void)AudSetTaskCpuAffinity(TASKIDX_AUDMAEC);
    // Announced only after AudApaInit has succeeded. A task stuck in the idle loop above never
    // reaches this point and never reports itself as started.
    AudsAnnounceTaskInit(TASKIDX_AUDMAEC);
    AudsGetTaskInfo()->isLoop[TASKIDX_AUDMAEC].store(1u);
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "APA ENTER MSG HANDEL LOOP.");
    const int loop = OsMsgTaskRoutineByName(kTaskName);
    if (loop != 0) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]MsgTaskRoutineByName Failed !! ret = 0x%x", kTaskName,
                 static_cast<unsigned>(loop));
    }
    AudApaDeInit();
    return 0;
}

// Routes a message by its sender first and by its id second. A non-zero result means the message
// could not be parsed; an unknown sender or id still returns 0. The slave messages sent from this
// file carry AUDAI as their sender, which is why they arrive in the AUDAI case.
int AudAPAMsgHandler(TagMsgBlock *osMsg)
{
    AudSerMsg msg;
    std::memset(&msg, 0, sizeof(msg));
    const uint32_t check = AudParseTaskMsg(osMsg, &msg, __FUNCTION__, AUD_TASK_LOG_SERVICE);
    if (check != 0u) {
        return static_cast<int>(check);
    }
    // A plain message carries two values, never an address: the handlers that read a block get
    // none from it.
    if (osMsg->dataLen == 0u && CarriesData(msg.uwMsgID)) {
        msg.sdwParam1 = 0;
        msg.sdwParam2 = 0;
    }
    g_lastMsg = msg;
    AudApaInfo &info = *AudApaGetState();
    switch (msg.udwTaskID) {
        case TASKIDX_MCMSG:
        case TASKIDX_AUDCTRL:
        case TASKIDX_AUDAM:
        case TASKIDX_MSC:
            // Only the control task may change the record this way. The same id from one of the
            // other three senders goes on to AudApaProCtrlTaskMsg.
            if (msg.udwTaskID == TASKIDX_AUDCTRL && msg.uwMsgID == AUD_MSG_APA_DBG_PARAM) {
                DebugParamChange(msg);
                break;
            }
            // The result is the reverse of most calls here: 0 means that no handler took the
            // message.
            if (AudApaProCtrlTaskMsg(&msg) == 0u) {
                AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]UnSupport Msg, Maec Pro Failed! MsgID[0x%x]", "AudApaProCtrlTaskMsg",
                         static_cast<unsigned>(msg.uwMsgID));
            }
            break;
        case TASKIDX_AUDAI:
        case TASKIDX_AUDSL: {
            timespec a = {};
            timespec b = {};
            switch (msg.uwMsgID) {
                case AUD_MSG_SLAVE_BLOCK:
                    AudApaSetCount32(&info.frameCount, info.frameCount + 1u);
                    (void)clock_gettime(CLOCK_REALTIME, &a);
                    AudApaSendDataToSlaveCpu(&msg);
                    (void)clock_gettime(CLOCK_REALTIME, &b);
                    AudApaSetCount64(&info.frameCostUs, ElapsedUs(a, b));
                    break;
                case AUD_MSG_SLAVE_OUT:
                    AudAiSendDataToSlaveCpu(&msg);
                    break;
                case AUD_MSG_SLAVE_VAD:
                    AudSlaveAiSendDataToMaec(&msg);
                    break;
                case AUD_MSG_AI_DATA:
                    AudApaSetCount32(&info.frameCount, info.frameCount + 1u);
                    (void)clock_gettime(CLOCK_REALTIME, &a);
                    AudApaProAIData(&msg);
                    (void)clock_gettime(CLOCK_REALTIME, &b);
                    AudApaSetCount64(&info.frameCostUs, info.frameCostUs + ElapsedUs(a, b));
                    break;
                default:
                    break;
            }
            break;
        }
        default:
            AUDS_LOG(AUDM_LOG_LEVEL_INFO, "[%s]error msg. udwTaskID[%u] uwMsgID[%u].", __FUNCTION__, msg.udwTaskID,
                     static_cast<unsigned>(msg.uwMsgID));
            break;
    }
    return 0;
}

void AudApaSendDataToSlaveCpu(const AudSerMsg *msg)
{
    if (msg == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Check pointer Failed ! %s is NULL ~!", __FUNCTION__, "msgPtr");
        return;
    }
    void *data = AudSerMsgBlock(msg, 0u);
    if (data == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Check pointer Failed ! %s is NULL ~!", __FUNCTION__, "dataBuf");
        return;
    }
    AudApaChnInfo &chn = *AudApaGetChnCtx();
    AudApaInfo &info = *AudApaGetState();
    AudApaParamRecord &p = *AudApaGetParam();
    if (chn.apaHandle == 0u) {
        // The first block only makes the instance; the next ones run through it.
        CreateSlaveInstance();
    } else {
        // Mute and gain are refreshed before each processed block, so a change at the input takes
        // effect with the next one. The gain is the input gain over 8192 times the mcseGain
        // factor: an input gain of 4096 with a factor of 2.0 gives 1.0.
        for (uint32_t k = 0; k < p.echoChnNum && k < APA_PARAM_CHN_NUM; ++k) {
            p.chnMute[k] = AudApaCaptureInputEnabled(k) == 0u ? 1u : 0u;
            p.chnGain[k] = static_cast<float>(AudApaCaptureInputGain(k)) / 8192.0f * chn.mcseGain;
        }
        (void)ApaPreControl(chn.apaHandle, APA_CMD_SET_MUTE_GAIN, &p);
        AudApaSetCount32(&info.apaProcessCnt, info.apaProcessCnt + 1u);
        (void)ApaThreadPreProcess(chn.apaHandle, data, static_cast<uint32_t>(msg->sdwParam2) / AUDS_APA_SLAVE_BLOCK_LEN,
                                  &chn);
        AudApaStatusRecord st;
        std::memset(&st, 0, sizeof(st));
        AudApaReadCostStatistics(chn.apaHandle, &st, 0u);
    }
    AudApaDumpSwitch();
}

// Called by the library with enhanced sound; cuts it into blocks of AUDS_APA_BLOCK_SAMPLES and
// sends each to the master, where it returns as AUD_MSG_SLAVE_OUT. Channels lie one after the
// other, not interleaved. The result is 0 in all cases, so errors show up only in the log.
int32_t AudApaSlaveOutDataProc(uint32_t handle, uint32_t ignored, const int16_t *out, uint32_t samples,
                               uint32_t channels)
{
    (void)ignored;
    if (handle == 0u || out == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Check pointer Failed ! %s is NULL ~!", __FUNCTION__,
                 handle == 0u ? "handle" : "outBuf");
        return 0;
    }
    if (channels != 1u && channels != 2u) {
        return 0;
    }
    AudApaInfo &info = *AudApaGetState();
    ApaComDebugLogInt16Ap(out, samples * channels, "outbuf_%u.pcm", 0u);
    info.apaCallBackCnt += 1u;
    AcmQueMgr *mgr = AudGetSysQueMgr();
    const uint32_t blockBytes = AUDS_APA_BLOCK_SAMPLES * sizeof(int16_t);
    // Only whole blocks are sent. With 384-sample blocks and 960 samples, they start at 0 and 384,
    // and the last 192 samples are dropped.
    for (uint32_t start = 0; start + AUDS_APA_BLOCK_SAMPLES <= samples; start += AUDS_APA_BLOCK_SAMPLES) {
        uint32_t err = 0;
        // The node only serves as a buffer for building the block and goes back to the pool after
        // the send, whether that worked or not. When the pool is empty this block is lost and the
        // loop tries the next one.
        AcmQueNode *node = AcmQueGet(mgr, Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
        if (node == nullptr) {
            AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Get Que Node From QID_E_RAW_DATA_8MS_E Failed! queErr[0x%x]",
                     __FUNCTION__, err);
            continue;
        }
        node->channels = channels;
        auto *payload = static_cast<uint8_t *>(AcmQueNodePayload(node));
        for (uint32_t c = 0; c < channels; ++c) {
            // The source steps by the full channel length, the target by one block. For 768 stereo
            // samples, the second block of the second channel starts at sample 768 + 384 = 1152
            // and lands at byte 768 of the payload.
            std::memcpy(payload + c * blockBytes, out + c * samples + start, blockBytes);
        }
        AudSerMsg m = {};
        m.uwMsgID = AUD_MSG_SLAVE_OUT;
        m.sdwParam1 = reinterpret_cast<intptr_t>(payload);
        m.sdwParam2 = static_cast<int32_t>(channels * blockBytes);
        if (AudsTransferMsg2DstCpu(AudsGetMasterCpuId(), TASKIDX_AUDAI, TASKIDX_AUDMAEC, &m, 1u) != 0u) {
            AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Apa Send Data Msg To Master fail!", __FUNCTION__);
        }
        (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
    }
    uint32_t expected = 0u;
    // The exchange lets exactly one call through until AudApaTaskReset clears the flag. The flag
    // is taken before sending, so a failed send is logged and not repeated.
    if (g_sentInitFinish.compare_exchange_strong(expected, 1u)) {
        AudSerMsg m = {};
        m.uwMsgID = AUD_MSG_SLAVE_INIT_FINISH;
        if (AudsTransferMsg2DstCpu(AudsGetMasterCpuId(), TASKIDX_AUDAI, TASKIDX_AUDAI, &m, 0u) != 0u) {
            AUDS_LOG(AUDM_LOG_LEVEL_ERR, "Apa Send Data Msg To Master fail!");
        }
        AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Audio Slave Send Init Finish Msg");
    }
    return 0;
}

void AudAiSendDataToSlaveCpu(const AudSerMsg *msg)
{
    const void *data = AudSerMsgBlock(msg, 0u);
    if (data == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Check pointer Failed ! %s is NULL ~!", __FUNCTION__, "dataBuf");
        return;
    }
    AcmQueMgr *mgr = AudGetSysQueMgr();
    uint32_t err = 0;
    AcmQueNode *node = AcmQueGet(mgr, Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]QID_E_RAW_MAEC_MIC_E is NULL", __FUNCTION__);
        return;
    }
    // A block holds at most two channels of one frame; the stereo blocks of the output callback
    // (2 x 768 bytes) fit, anything longer than the node's payload or two channels is refused.
    const uint32_t len = static_cast<uint32_t>(msg->sdwParam2);
    const uint32_t limit = 2u * AudApaCaptureFrameLen() * static_cast<uint32_t>(sizeof(int16_t));
    // The node's stride includes its header. The comparison keeps the subtraction from wrapping
    // around, so a stride no larger than the header leaves room for 0 bytes.
    const uint32_t payloadCap = node->stride > sizeof(AcmQueNode) ? node->stride - sizeof(AcmQueNode) : 0u;
    if (len > limit || len > payloadCap) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]datalen is too long", __FUNCTION__);
        (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
        return;
    }
    std::memcpy(AcmQueNodePayload(node), data, len);
    node->samples = AudApaCaptureFrameLen();
    // The channel count follows from the length: with 384-sample frames, 768 bytes are one channel
    // and 1536 bytes are two.
    node->channels = len / (AudApaCaptureFrameLen() * static_cast<uint32_t>(sizeof(int16_t)));
    // A successful post hands the node to the queue, and it must not be touched afterwards. Only a
    // refused node is returned here, as it would otherwise be lost to the pool.
    if (AcmQuePost(mgr, node, Q_APA_OUT_F) != 0u) {
        (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
    }
    AudSerMsg m = {};
    m.uwMsgID = AUD_MSG_AM_PRO_DATA_TIMER;
    const uint32_t ret = AudsTransferMsg(TASKIDX_AUDAI, TASKIDX_AUDAM, &m, 0u);
    if (ret != 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]AI Snd Msg To AM failed,ret[0x%x]", __FUNCTION__, ret);
    }
}

// Sends count records of 8 bytes each, so 3 records make a length of 24. The master's handler
// passes them to AudSlaveAiSendDataToMaec.
void AudApaSlaveVadPostProcess(void *data, uint32_t count)
{
    AudSerMsg m = {};
    m.uwMsgID = AUD_MSG_SLAVE_VAD;
    m.sdwParam1 = reinterpret_cast<intptr_t>(data);
    m.sdwParam2 = static_cast<int32_t>(count * 8u);
    if (AudsTransferMsg2DstCpu(AudsGetMasterCpuId(), TASKIDX_AUDAI, TASKIDX_AUDMAEC, &m, 1u) != 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Apa Send Data Msg To Master fail!", __FUNCTION__);
    }
}

void AudApaErrMakeProcess(void *data, uint32_t count)
{
    // The library calls this once a block, so a bus that refuses is logged on the first refusal
    // and then every 500th.
    static AudPeriodLogRecord sendLog = {500, 0, 0, 0};
    AudSerMsg m = {};
    m.uwMsgID = AUD_MSG_SLAVE_BLOCK;
    m.sdwParam1 = reinterpret_cast<intptr_t>(data);
    // The length travels in bytes; AudApaSendDataToSlaveCpu divides by the same constant to get
    // the block count back, so both sides must use one value.
    m.sdwParam2 = static_cast<int32_t>(count * AUDS_APA_SLAVE_BLOCK_LEN);
    const uint32_t ret = AudsTransferMsg2DstCpu(AudsGetMasterCpuId(), TASKIDX_AUDAI, TASKIDX_AUDMAEC, &m, 1u);
    if (ret != 0u) {
        AudsPeriodLog(&sendLog, AUDM_LOG_LEVEL_ERR, __FILE__, __LINE__,
                      "[%s]Send Data Msg To Audm Ctrl Failed! SrcTsk[0x%x] MsgID[0x%x] ret[0x%x]", __FUNCTION__,
                      static_cast<unsigned>(TASKIDX_AUDAI), static_cast<unsigned>(m.uwMsgID), ret);
    }
}

// Runs one library request on AUDXPU and blocks until it is done. Returns 0 after completion and 1
// if the request was never queued. Index 0 selects kXpuAlgBeam and index 1 selects kXpuAlgSecond.
int32_t AudApaXpuProc(uint32_t index, uint32_t input, uint32_t output, uint32_t length, uint32_t extra)
{
    if (index > 1u || input == 0u || output == 0u) {
        return 1;
    }
    AcmQueMgr *mgr = AudGetSysQueMgr();
    uint32_t err = 0;
    AcmQueNode *node = AcmQueGet(mgr, Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]BF DSP Proc Failed: pstQueHead NULL, errcode[%d]", __FUNCTION__,
                 static_cast<int>(err));
        return 1;
    }
    // The request lives on this (the library's) stack until AUDXPU has processed it.
    struct {
        uint32_t alg;
        uint32_t blocks;
        uint32_t samples;
        uint32_t extra;
        uint32_t input;
        uint32_t output;
    } req = {index == 0u ? kXpuAlgBeam : kXpuAlgSecond, length / 1536u, AUDS_APA_BLOCK_SAMPLES, extra, input, output};
    // The node carries two addresses, not the request itself: the semaphore to signal and the
    // request on this stack. The order of the pair is what the consumer relies on to tell them
    // apart.
    void *pair[2] = {&g_xpuSem, &req};
    std::memcpy(AcmQueNodePayload(node), pair, sizeof(pair));
    const uint32_t post = AcmQuePost(mgr, node, Q_XPU_DSP_IN_DATA);
    if (post != 0u) {
        (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]BF DSP Proc Failed: AudPostQueNode failed, ret[0x%x].", __FUNCTION__, post);
        return 1;
    }
    g_xpuReqCnt.fetch_add(1u);
    AudSerMsg m = {};
    m.uwMsgID = AUD_MSG_XPU_TIMER;
    const uint32_t ret = AudsTransferMsg(TASKIDX_AUDAI, TASKIDX_AUDXPU, &m, 0u);
    // The request is already in the queue and points into this function's stack, so a failed
    // wake-up message is only logged. Returning early would leave the queue holding an address
    // that is no longer valid.
    if (ret != 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Post apa Timer Msg To XPU Failed! ret[0x%x]", __FUNCTION__, ret);
    }
    (void)OsSemWait(&g_xpuSem);
    return 0;
}

void AudMotorRunCallback(const AudMotorEvent *event)
{
    if (event == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Check pointer Failed ! %s is NULL ~!", __FUNCTION__, "eventData");
        return;
    }
    if (event->state > 4u || event->word2 >= 5u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]state has invalid params", __FUNCTION__);
        return;
    }
    // Translates the motor's state to the code sent on: 0 and 1 stay as they are, while 2 becomes
    // 3 and 3 becomes 2.
    static const uint32_t kCodes[4] = {0u, 1u, 3u, 2u};
    // State 4 passes the range check but is not reported. It has to leave here, because the table
    // has entries for 0 to 3 only.
    if (event->state == 4u) {
        return;
    }
    uint32_t record[AUDS_MOTOR_RECORD_LEN / 4u] = {kCodes[event->state], event->word2, event->word3, 0u, 0u, 0u};
    AudSerMsg m = {};
    m.uwMsgID = AUD_MSG_MOTOR_STATUS;
    m.sdwParam1 = reinterpret_cast<intptr_t>(record);
    m.sdwParam2 = static_cast<int32_t>(sizeof(record));
    const uint32_t ret = AudsTransferMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, &m, 1u);
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "[%s]MotorRun Callback Send Status, ret[0x%x]", __FUNCTION__, ret);
}

}  // extern "C"
