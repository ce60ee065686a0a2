// The output task's state report of the "Audio" debug module, seven replies: base state and
// algorithm switches, volumes and reference counters, the USB-audio output, the output AGC, VE
// and ANS equaliser, and the ultrasound switches. Plain words of the output task are read
// without a lock; the algorithm objects through the chain's locked control entries. Fields the
// report names that the output task does not keep print as 0.
#include <cstring>

#include "../output/auds_ao_internal.h"
#include "agc_api.h"
#include "ans_api.h"
#include "aud_dbg.h"
#include "aud_dbg_args.h"
#include "aud_dbg_reply_buf.h"
#include "aud_dbg_table_cells.h"
#include "audm_log.h"
#include "auds_ao_proc.h"
#include "auds_dbg_dec_site.h"
#include "ve_api.h"
#include "vyra_audio_common.h"

namespace {

constexpr char kAudsMallocFail[] = "AudsMalloc Mem Fail\r\n";
constexpr uint32_t kAnsEqMax = 64u;

const char *SpkTypeName(uint32_t t)
{
    static const char *const kNames[] = {"AUDIO_E_SPK_TYPE_INNER", "AUDIO_E_SPK_TYPE_OUT_TRS", "AUDIO_E_SPK_TYPE_SCO"};
    return t < 3u ? kNames[t] : "AUDIO_E_SPK_TYPE_BUTT";
}

const char *LoopTypeName(uint32_t t)
{
    static const char *const kNames[] = {"LOOP_NONE", "LOOP_LOCAL_DIRECT", "LOOP_LOCAL_CODE", "LOOP_REMOTE_CODE"};
    return t < 4u ? kNames[t] : "LOOP_BUTT";
}

void BaseInfo(AudStrBuff *b)
{
    const audao::AoInfo &a = audao::Info();
    const audao::CtrlState &c = a.ctrl;
    AudDbgTableCells t(b);
    t.Title("*********************** AO Task Base Info **********************");
    AudStrBuffAppend(b, "| %-20s : [0x%x] %s\r\n", "enAoSpkType", 0u, SpkTypeName(0u));
    AudStrBuffAppend(b, "| %-20s : [0x%x] %s\r\n", "enLoopType", c.enLoopType, LoopTypeName(c.enLoopType));
    t.U("enAOWorkMode", a.enAOWorkMode.load());
    t.U("outputEffectMode", 0u);
    t.U("opsPlugState", c.opsPlugState);
    t.U("opsPermSwitch", c.opsPermSwitch);
    t.U("wakeUpStatus", a.wakeUpStatus.load());
    t.U("outputMode", a.outputMode.load());
    t.U("outputType", c.outputType);
    t.U("lineOutMode", c.lineOutMode);
    t.U("needPlayDevice", a.needPlayDevice.load());
    t.U("bSpkQuiet", a.bSpkQuiet.load());
    t.U("bLineInToMainOut", c.lineInToMainOut);
    t.U("bInAIOMapTest", 0u);
    t.U("EnableInnerSpk", a.EnableInnerSpk.load());
    t.U("bEnableRcvEq", AudAoGetSwitch(AUDAO_SW_RCV_EQ));
    t.U("bPlayCompound", a.vol.bPlayCompound);
    t.U("sleepStatus", a.sleepStatus.load());
    t.U("primHalPlaying", 0u);
    t.U("isEncoding", c.isEncoding);
    t.U("isMixData", 0u);
    t.U("isEnableWaterMark", 0u);
    t.Title("*********************** AO Algorithm Info ************************");
    t.U("bAjbEnable", c.bAjbEnable);
    t.U("bEnableEQ", AudAoGetSwitch(AUDAO_SW_EQ));
    t.D("enBass(db)", 0);
    t.D("enMid(db)", 0);
    t.D("enTreble(db)", 0);
    t.U("bEnableANS", a.bEnableANS.load());
    t.U("bEnableVE", a.bEnableVE.load());
    t.U("ansEqSwitch", AudAoGetSwitch(AUDAO_SW_ANS_EQ));
    t.U("bValidANS", a.EnableInnerSpk.load() != 0u && AudAoGetSwitch(AUDAO_SW_SPK_ANS) != 0u ? 1u : 0u);
    t.U("bEnableFarrow", AudAoGetFarrow());
    t.Title("************************** AO HDMI Info *************************");
    t.U("bStartHdmiCheck", c.bStartHdmiCheck);
    t.U("Hdmi0NodeResetCnt", c.hdmiResetCnt[0]);
    t.U("Hdmi1NodeResetCnt", c.hdmiResetCnt[1]);
    t.U("ulHdmiDateRcvCount", 0u);
    t.End();
}

void TaskInfo(AudStrBuff *b)
{
    const audao::AoInfo &a = audao::Info();
    const audao::CtrlState &c = a.ctrl;
    AudDbgTableCells t(b);
    t.Title("********************* AO Task Info ***************************");
    AudStrBuffAppend(b, "| 1:L_DeltaT[%d] R_DeltaT[%d] FarrowOut[%d] FarrowDiff[%d] \r\n", static_cast<int>(c.maecDeltaT[0]),
                     static_cast<int>(c.maecDeltaT[1]), 0, 0);
    AudStrBuffAppend(b, "| 2:L_DeltaT[%d] R_DeltaT[%d] FarrowOut[%d] FarrowDiff[%d] \r\n", static_cast<int>(c.maecDeltaT[2]),
                     static_cast<int>(c.maecDeltaT[3]), 0, 0);
    t.U("ulDelayNodeNum", c.delayNodeNum);
    t.U("ulAOProTimes", a.ulAOProTimes.load());
    t.U("AndroidRecordstatus", c.AndroidRecordstatus);
    t.U("SilenceCnt", 0u);
    t.U("CleanAoDataCnt", 0u);
    t.End();
    AudStrBuffAppend(b, "| %-20s : %-7u [%d/%d]", "CleanUacDataCnt", 0u, 0, 0);
    AudStrBuffAppend(b, "\r\n");
    t.U("ulFillFlag", 0u);
    t.U("getPulgInfoSucCnt", 0u);
    t.D("lRCVGainLevel", a.rcvGain.load());
    t.U("outHeighten", a.vol.outHeighten);
    for (uint32_t i = 0; i < 16u; ++i) {
        char label[24];
        (void)std::snprintf(label, sizeof(label), "fGainLevelStep%u", i);
        t.F(label, "%-7.2f", i == 0u ? a.vol.fGainLevelStep : 0.0f);
    }
    t.F("AllGain", "%-7.2f", a.vol.AllGain);
    t.D("SpkGain", 0);
    t.D("volumeLevel", a.vol.volumeLevel);
    t.D("volumeMin", 0);
    t.D("volumeMax", 0);
    t.End();
    AudStrBuffAppend(b, "\nMainOutL   : %u       MainOutLVolDbu : %d", 0u, 0);
    AudStrBuffAppend(b, "\nMainOutC   : %u       MainOutCVolDbu : %d", 0u, 0);
    AudStrBuffAppend(b, "\nMainOutR   : %u       MainOutRVolDbu : %d\n", 0u, 0);
    t.Title("********************** AO Ref Info ****************************");
    t.U("SendRefDataOk", a.ref.success.load(std::memory_order_relaxed));
    t.U("SendRefDataFailed", a.ref.failure.load(std::memory_order_relaxed));
    t.U("AoSendRefToSdlocn", 0u);
    t.U("AODriveRefSuccess", 0u);
    t.U("AODriveRefFailed", a.refFailures.load(std::memory_order_relaxed));
    t.U("refFullCnt", a.refFullCnt.load(std::memory_order_relaxed));
    t.U("SendSdlocnRefDataOk", 0u);
    t.U("SendSdlocnRefDataFailed", 0u);
    t.End();
}

void UacOut(AudStrBuff *b)
{
    const audao::CtrlState &c = audao::Info().ctrl;
    AudAoUacOutView v = {};
    AudAoGetUacOutView(&v);
    AudDbgTableCells t(b);
    t.Title("******************** AO uac out Info ************************");
    t.U("opsPermSwitch", c.opsPermSwitch);
    t.U("uacOutIsUsed", v.uacOutIsUsed);
    t.U("uacOutInsert", v.uacOutInsert);
    t.U("enableUacOutLeft", 0u);
    t.U("enableUacOutRight", 0u);
    t.U("uacOutSampleRate", v.uacOutSampleRate);
    for (const char *zero : {"uacDataRcvCount", "uacDataSendCount", "rcvDataCurContinuity", "rcvDataBadFixedCnt",
                             "rcvDataContFailedCnt", "lastPcUacOpenStatus", "OPSUacOutStreamState", "OPSUacDeviceSwitch"}) {
        t.U(zero, 0u);
    }
    t.End();
}

void AgcInfo(AudStrBuff *b)
{
    AudDbgTableCells t(b);
    t.Title("********************  AO AGC Status **********************");
    t.U("bEnableAoAgc", audao::Info().bEnableAoAgc.load());
    t.U("lAoAgcFlg", AudAoGetSwitch(AUDAO_SW_AGC_FLG));
    t.F("AvgGain", "%-7.4f", 0.0f);
    AgcStatus s = {};
    if (AudAoAgcControl(AGC_CMD_GET_STATUS, &s) == AGC_OK) {
        t.U("enSampleRate", s.rateIdx);
        t.U("sdwTrackNum", s.channels);
        t.D("swEfftLevelMax", s.upperLevel);
        t.D("swEfftLevelMin", s.lowerLevel);
        t.D("swEfftLevelMid", s.middleLevel);
        t.D("swSlowRaiseTime", s.riseFactor);
        t.D("swSlowFallTime", s.fallFactor);
        t.D("swFastSmoothTime", s.releaseFactor);
        t.D("swSlopFactor", s.attenFactor);
        t.U("enMinGain", s.attenIdx);
        t.U("enMaxGain", s.maxGainIdx);
    }
    t.End();
}

void VeInfo(AudStrBuff *b)
{
    AudDbgTableCells t(b);
    t.Title("******************* AO VE Status *********************");
    t.U("bEnableVE", audao::Info().bEnableVE.load());
    VeCtrlRecord r = {};
    const bool haveRecord = AudAoVeControl(VE_CMD_GET_STATUS, &r) == VE_OK;
    t.F("DrcAvgGain", "%-7.4f", haveRecord ? r.drcAvgGain : 0.0f);
    if (haveRecord) {
        t.U("TS", r.tsSwitch);
        t.U("AEQ", r.aeqSwitch);
        t.U("DRC", r.drcSwitch);
        t.U("VB", r.vbSwitch);
        t.U("ChannelNum", r.channels);
        t.U("SampleRate", r.rateMode);
        t.U("AllocMode", r.memMode);
        t.F("transientGain", "%-7.3f", r.tsStrength);
        t.F("bass_boost", "%-7.3f", r.vbBoost);
        t.F("adaptiveGain", "%-7.3f", r.aeqGain);
        t.F("fluctuationControl", "%-7.3f", r.drcFluctuation);
        t.F("targetLevel", "%-7.3f", r.drcTargetLevel);
    }
    float curve[VE_DIRECT_EQ_POINTS_48K] = {};
    VeCtrlRecord eq = {};
    eq.array = curve;
    if (AudAoVeControl(VE_CMD_GET_DIRECT_EQ_CURVE, &eq) == VE_OK) {
        t.Title("-------------AEQ Gain-------------");
        uint32_t n = 0u;
        for (uint32_t i = 0; i < VE_DIRECT_EQ_POINTS_48K; ++i) {
            AudStrBuffAppend(b, "| %-10s : %-10.4f", AudDbgVeBandName(i), static_cast<double>(curve[i]));
            if (++n % 3u == 0u) {
                AudStrBuffAppend(b, "\r\n");
            }
        }
        if (n % 3u != 0u) {
            AudStrBuffAppend(b, "\r\n");
        }
    }
    t.End();
}

void AnsEqInfo(AudStrBuff *b)
{
    AudStrBuffAppend(b, "******************* AO ANS EQ Status *********************\r\n");
    AnsCtrlRecord r = {};
    if (AudAoAnsControl(ANS_CMD_GET_STATUS, &r) == ANS_OK) {
        AudStrBuffAppend(b, "| %-15s : %-7d", "iHPSwitch", static_cast<int>(r.hpSwitch));
        AudStrBuffAppend(b, "| %-15s : %-7d\r\n", "iAnsSwitch", static_cast<int>(r.ansSwitch));
    }
    // The low-frequency modes are not kept by the output task: they print as 0.
    AudStrBuffAppend(b, "| %-15s : %-5.2f", "lowFreqGain", static_cast<double>(r.lowFreqGain));
    AudStrBuffAppend(b, "| %-20s : %-5d", "AoCurLowFreqMode", 0);
    AudStrBuffAppend(b, "| %-20s : %-5d\r\n", "AoUseLowFreqMode", 0);
    int32_t freqs[kAnsEqMax] = {};
    float gains[kAnsEqMax] = {};
    uint32_t count = 0u;
    const uint32_t ret = AudAoAnsGetDirectEq(freqs, gains, kAnsEqMax, &count);
    if (ret != ANS_OK) {
        AudStrBuffAppend(b, "Get ADAPTIVE_EQ_GAIN Failed! ret[0x%x] \r\n", ret);
        return;
    }
    for (uint32_t i = 0; i < count && i < kAnsEqMax; ++i) {
        AudStrBuffAppend(b, "| %-6dHz : %-10.4f", static_cast<int>(freqs[i]), static_cast<double>(gains[i]));
        if (i % 3u == 2u) {
            AudStrBuffAppend(b, "\r\n");
        }
    }
    AudStrBuffAppend(b, "\r\n");
}

// A step of its own buffer: the step's text, or the buffer failure's text in its place.
void Step(void (*fill)(AudStrBuff *), const char *mallocFail, void *rc1, void *rc2)
{
    AudDbgBuff b(AudStrBuffCreate(AUD_DBG_BUF_LEN));
    if (!b) {
        AudDbgReply(rc1, rc2, mallocFail);
        return;
    }
    fill(b.get());
    AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
}

void UltraInfo(AudStrBuff *b)
{
    // The output task keeps no ultrasound configuration or projection switch: both read false.
    AudDbgTableCells t(b);
    t.Title("******************* ultraInfo *********************");
    t.S("config", "false");
    t.S("projectionEnable", "false");
    t.End();
}

}  // namespace

extern "C" int32_t AudDbgGetAOTaskInfo(uint32_t argc, char **, void *rc1, void *rc2)
{
    if (AudDbgNoArgs(argc, rc1, rc2) != 0) {
        return -1;
    }
    {
        AudDbgBuff b(AudStrBuffCreate(AUD_DBG_BUF_LEN));
        if (!b) {
            AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]malloc failed", "AudDbgGetAOTaskInfo");
            return -1;
        }
        BaseInfo(b.get());
        AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
    }
    {
        AudDbgBuff b(AudStrBuffCreate(AUD_DBG_BUF_LEN));
        if (!b) {
            AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]malloc failed", "AudDbgGetAOTaskInfo");
            return -1;
        }
        TaskInfo(b.get());
        AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
    }
    Step(UacOut, kAudsMallocFail, rc1, rc2);
    Step(AgcInfo, kAudsMallocFail, rc1, rc2);
    Step(VeInfo, kAudsMallocFail, rc1, rc2);
    Step(AnsEqInfo, AUD_DBG_MALLOC_FAILED, rc1, rc2);
    Step(UltraInfo, kAudsMallocFail, rc1, rc2);
    return 0;
}
