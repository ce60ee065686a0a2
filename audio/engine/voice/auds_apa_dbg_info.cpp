// "GetMaecInfo": the engine's own 3A state (the state record, the reference statistics of the
// channel context, the long library calls, the frequency-shift check), part by part.
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>

#include "acm_queue.h"
#include "audm_xml_apa.h"
#include "auds_apa.h"
#include "auds_apa_dbg_internal.h"
#include "auds_apa_internal.h"
#include "auds_apatask.h"
#include "auds_queue.h"
#include "auds_sf.h"

namespace {

using apadbg::Fmt;
using apadbg::Out;

const char *Name(const char *const *names, uint32_t count, uint32_t v, const char *beyond)
{
    return v < count ? names[v] : beyond;
}

const char *WorkModeName(uint32_t v)
{
    static const char *const k[] = {"MONO_WORK_MODE  ", "STEREO_WORK_MODE", "TREBLE_WORK_MODE"};
    return Name(k, 3u, v, "WORK_MODE_BUTT  ");
}

const char *MicTypeName(uint32_t v)
{
    static const char *const k[] = {"AUDIO_E_MIC_TYPE_ARRAY", "AUDIO_E_MIC_TYPE_XLR  "};
    return Name(k, 2u, v, "AUDIO_E_MIC_TYPE_BUTT ");
}

const char *RateName(uint32_t v)
{
    static const char *const k[] = {"SAMPLE_RATE_8k   ", "SAMPLE_RATE_16k  ", "SAMPLE_RATE_2205k", "SAMPLE_RATE_32k  ",
                                    "SAMPLE_RATE_441k ", "SAMPLE_RATE_48K  ", "SAMPLE_RATE_BUTT "};
    return Name(k, 7u, v, "");
}

const char *NoiseName(uint32_t v)
{
    static const char *const k[] = {"NOISE_NORMAL", "NOISE_HIGHER"};
    return Name(k, 2u, v, "NOISE_BUTT  ");
}

const char *RefTrackName(uint32_t v)
{
    static const char *const k[] = {"SINGLE  ", "DOUBLE  ", "TREBLE  ", "FOURFOLD", "FIVEFOLD", "SIXFOLD "};
    return v >= 1u && v <= 6u ? k[v - 1u] : "CHN_BUTT";
}

uint32_t RefNodesWaiting()
{
    uint32_t err = 0u;
    return AcmQueGetNodeNum(AudGetSysQueMgr(), Q_REF_DATA_3A_F, &err);
}

// The state record. Fields the record does not keep (motor runs, the run-mute count, the rt60
// switch) read 0; the AI denoise and dereverberation switches are the record's bDnn words.
std::string StateRecord(const AudApaInfo &i)
{
    std::string t = "************Apa_Info_start*************\r\n\n";
    t += Fmt("enAIInputDev      : [%#x] \r\n", i.enAIInputDev);
    t += Fmt("WorkMode          : [%#x] %s\r\n", i.enWorkMode, WorkModeName(i.enWorkMode));
    t += Fmt("MicType           : [%#x] %s\r\n", i.MicType, MicTypeName(i.MicType));
    t += Fmt("MaecWorkSR        : [%#x] %s\r\n", i.MaecWorkSR, RateName(i.MaecWorkSR));
    t += Fmt("NoiseMode         : %s[0x%x]\r\n", NoiseName(i.NoiseMode), i.NoiseMode);
    t += Fmt("getRefDataFailed  : %u\r\n", i.getRefDataFailed);
    t += Fmt("ulSinLowThrd      : %u\r\n", i.ulSinLowThrd);
    t += Fmt("bDynGainSwitch    : %u\r\n", i.bDynGainSwitch);
    t += Fmt("bSupportDnn  : %u\r\n", i.bSupportDnn);
    t += Fmt("LocalMicMute : %u\r\n", i.bLocalMicMute);
    t += Fmt("McseCap      : %u\r\n", AudApaCaptureMcseCap());
    t += Fmt("MusicMode    : %u\r\n", i.bMusicMode);
    t += Fmt("AECEnable    : %u\r\n", i.bEnableMaec);
    t += Fmt("DnnResEnable : %u\r\n", i.bDnnRes);
    t += Fmt("ANSEnable    : %u\r\n", i.bEnableAns);
    t += Fmt("aidnsEnable  : %u\r\n", i.bDnnDenoise);
    t += Fmt("bScoEnable   : %u\r\n", i.bScoEnable);
    t += Fmt("aidrbEnable  : %u (%f)\r\n", i.bDnnDereverb, static_cast<double>(i.dereverbFactor));
    t += Fmt("rt60Enable   : %u\r\n", i.bDereverbLevelZero);
    t += Fmt("LineIn3A     : %u\r\n", i.bLineIn3A);
    t += Fmt("bInerSpk     : %u\r\n", i.bInerSpk);
    t += Fmt("PanMotorRun  : %u\r\n", 0u);
    t += Fmt("TiltMotorRun : %u\r\n", 0u);
    t += Fmt("MicRunMute   : %u\r\n", i.bMicRunMute);
    t += Fmt("ProRunMuteCnt: %u\r\n", 0u);
    t += Fmt("AECKLEnable  : %u\r\n", i.bAECKLEnable);
    t += Fmt("used32ms     : %u\r\n", i.bUsed32Ms);
    t += Fmt("HowldtEnable : %u\r\n", i.HowldtEnable);
    t += Fmt("HowlCnt      : %u\r\n", i.HowlCnt);
    t += Fmt("HowlNotified : %u\r\n", i.HowlNotified);
    t += Fmt("HowlReportCnt: %u\r\n", i.HowlReportCnt);
    t += Fmt("XlrMix               : %u\r\n", i.XlrMix);
    t += Fmt("ul8MSEchoBlockLeftNum: %u\r\n", i.ul8MSEchoBlockLeftNum);
    t += Fmt("MicArrNum            : %u\r\n", i.MicArrNum);
    t += Fmt("RefNodeNum           : %u\r\n", RefNodesWaiting());
    t += Fmt("ulSampleNum          : %u\r\n", i.frameSamples);
    t += Fmt("bEnableDelayEstimtor : %u\r\n", i.bEnableDelayEstimtor);
    t += Fmt("ClearQueCnt          : %u\r\n", i.ClearQueCnt);
    t += Fmt("MaecProCnt           : %u\r\n", i.frameCount);
    t += Fmt("driveAmCnt           : %u\r\n", i.driveAmCnt);
    t += Fmt("ulMdfUpdatThrd[0]    : %u\r\n", i.ulMdfUpdatThrd[0]);
    t += Fmt("ulMdfUpdatThrd[1]    : %u\r\n", i.ulMdfUpdatThrd[1]);
    t += Fmt("aecPostProcessCnt    : %u\r\n", i.aecPostProcessCnt);
    t += Fmt("apaProcessFailCnt    : %u\r\n", i.apaProcessFailCnt);
    t += Fmt("lNlpThrd            : %u\r\n", static_cast<uint32_t>(i.lNlpThrd));
    t += Fmt("ulBlockMode         : %u\r\n", i.mdfBlock);
    t += Fmt("ulResFactor         : %u\r\n", i.resFactor);
    t += Fmt("ulMakeRateThrd      : %u\r\n", i.resMakeRate);
    t += Fmt("ulRes1Thrd          : %u\r\n", i.res1UpFact);
    t += Fmt("ulRes2Thrd          : %u\r\n", i.res2UpFact);
    t += Fmt("MicArrLink [%u, %u, %u]\r\n", i.MicArrLink[0], i.MicArrLink[1], i.MicArrLink[2]);
    t += Fmt("usbSpkEnable    : %u\r\n", i.usbSpkEnable);
    t += Fmt("usbMicNum    : %u\r\n", i.usbMicNum);
    t += Fmt("usbSpkCardId    : %u\r\n", i.usbSpkCardId);
    t += Fmt("opsInsertStatus    : %u\r\n", i.opsInsertStatus);
    t += Fmt("uacOutStreamState    : %u\r\n", i.uacOutStreamState);
    t += Fmt("androidRecordStatus    : %u\r\n", i.androidRecordStatus);
    t += Fmt("autoMicUsed    : %u\r\n", i.autoMicUsed);
    t += Fmt("isEncoding  : %u\r\n", i.isEncoding);
    t += Fmt("inLoop  : %u\r\n", i.inLoop);
    t += Fmt("usbMicLink [%u, %u, %u, %u, %u, %u]\r\n", i.usbMicLink[0], i.usbMicLink[1], i.usbMicLink[2],
             i.usbMicLink[3], i.usbMicLink[4], i.usbMicLink[5]);
    t += Fmt("usbMicCardId [%u, %u, %u, %u, %u, %u]\r\n", i.usbMicCardId[0], i.usbMicCardId[1], i.usbMicCardId[2],
             i.usbMicCardId[3], i.usbMicCardId[4], i.usbMicCardId[5]);
    t += Fmt("usbMicSpking    : %u\r\n", i.usbMicSpking);
    t += Fmt("bScoEnable    : %u\r\n", i.bScoEnable);
    t += Fmt("apaProcessCnt    : %u\r\n", i.apaProcessCnt);
    t += Fmt("apaCallBackCnt    : %u\r\n", i.apaCallBackCnt);
    AudmBeamFormCfg beam = {};
    AudmCopyBeamFormCfg(&beam);
    t += Fmt("beamGain    : %u[%.4f]\r\n", beam.beamGain, static_cast<double>(i.beamGain));
    t += Fmt("InitRefDelayNum     : %d(32ms)\r\n", static_cast<int32_t>(i.InitRefDelayNum));
    t += Fmt("RefDelayNum         : %d(32ms)\r\n", static_cast<int32_t>(i.RefDelayNum));
    t += Fmt("ActiveRefDelay      : %d(32ms)\r\n", static_cast<int32_t>(i.ActiveRefDelay));
    t += Fmt("MaxMaecProTime      : %lld\r\n", static_cast<long long>(i.MaxMaecProTime));
    t += Fmt("MaecProTimeOut      : %u\r\n", i.MaecProTimeOut);
    t += Fmt("GetRefDataFailed    : %u\r\n", i.getRefDataFailed);
    t += Fmt("GetRefDataSuccess   : %u\r\n", i.GetRefDataSuccess);
    t += Fmt("ulLeakThd           : %u\r\n", i.ulLeakThd);
    t += Fmt("ulLeakLevel         : %u\r\n", i.ulLeakLevel);
    return t;
}

std::string Leftovers(const AudApaInfo &i)
{
    std::string t = Fmt("inFence             : %u\r\n", i.inFence);
    t += Fmt("EchoLeftSampleNum   : %u\r\n", i.EchoLeftSampleNum);
    t += Fmt("FillRefDataSuccess  : %u\r\n", i.FillRefDataSuccess);
    t += Fmt("FillRefDataFailed  : %u\r\n", i.FillRefDataFailed);
    t += Fmt("emptyRefTimes  : %u\r\n", i.emptyRefTimes);
    return t;
}

std::string RefInfo(const AudApaChnInfo &c)
{
    std::string t = "--------Maec_Ref_Info:\r\n"
                    "        GetFailed TotalRefNode NextRefSN bGetRef enRefTrack    MaxTick  MinTick  CurTick  bTimeSync "
                    "CoefLen coefSaveFlag CoefFlg\r\n";
    t += Fmt("chn1: %-9u", c.refGetFailed);
    t += Fmt(" %-12u", c.refNodeTotal);
    t += Fmt(" %-9u", c.refNextSn);
    t += Fmt(" %-7u", c.bGetRef);
    t += Fmt(" [0x%x]%-8s", c.enRefTrack, RefTrackName(c.enRefTrack));
    return t;
}

// The long library calls, oldest first, with their local date and time.
std::string LongCalls(const AudApaInfo &i)
{
    std::string t = "\r\n\n************NPU_call_timeout*************\r\n";
    t += Fmt("npuTimeOutCnt:%u \r\n", i.npuTimeOutCnt);
    const uint32_t n = i.npuTimeOutCnt < AUDS_APA_COST_RING_LEN ? i.npuTimeOutCnt : AUDS_APA_COST_RING_LEN;
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t slot = (i.npuTimeOutCnt - n + 1u + k) % AUDS_APA_COST_RING_LEN;
        const uint64_t us = i.cpuTimeRing[slot];
        const time_t sec = static_cast<time_t>(us / 1000000u);
        struct tm local = {};
        char when[32] = "";
        if (localtime_r(&sec, &local) != nullptr) {
            (void)std::strftime(when, sizeof(when), "%Y/%m/%d %H:%M:%S", &local);
        }
        t += Fmt("%2u  %d   %s:%d \r\n", k + 1u, static_cast<int32_t>(i.cpuRing[slot]), when,
                 static_cast<int32_t>((us % 1000000u) / 1000u));
    }
    t += "process run time \r\n";
    for (uint32_t k = 0; k < AUDS_APA_COST_RING_LEN; ++k) {
        t += Fmt("%u ", i.processRunTime[k]);
    }
    t += "\n";
    return t;
}

std::string Stats(const AudSfStats &s)
{
    return Fmt("cnt:%d, snr3:%d, snr6:%d, snr12:%d, engCnt:%d, engl3:%d, engl5:%d, engm5:%d, flg:%d\r\n",
               static_cast<int32_t>(s.frames), static_cast<int32_t>(s.snr3), static_cast<int32_t>(s.snr6),
               static_cast<int32_t>(s.snr12), static_cast<int32_t>(s.engCnt), static_cast<int32_t>(s.engl3),
               static_cast<int32_t>(s.engl5), static_cast<int32_t>(s.engm5), static_cast<int32_t>(s.flg));
}

std::string ShiftCheck(const AudSfCtx &c)
{
    std::string t = "\r\n\n************sf_data*************\r\n";
    t += Fmt("curType: %s, lastType: %s, mode: %d, result: %s, retData: %s\r\n", AudSfStateName(c.state.load()),
             AudSfStateName(c.lastState), static_cast<int32_t>(c.mode), c.resultText != nullptr ? c.resultText : "",
             c.detailText != nullptr ? c.detailText : "");
    t += Fmt("stop: %u, enable: %u, diffFreq: %.3f, tmpFreq: %.3f, idx: %d, noise: %.3f, echoDb: %.3f\r\n",
             static_cast<uint32_t>(c.stop.load()), static_cast<uint32_t>(c.enable), static_cast<double>(c.diffFreq),
             static_cast<double>(c.tmpFreq), static_cast<int32_t>(c.chosenChn), static_cast<double>(c.noiseDb),
             static_cast<double>(c.echoDb));
    t += Fmt("testTmie: %u, cnt: %d, lossCnt: %d\r\n", c.testTime, static_cast<int32_t>(c.frameCount),
             static_cast<int32_t>(c.lossCount));
    t += "eng: ";
    for (uint32_t k = 0; k < AUDS_SF_CHN_NUM; ++k) {
        t += Fmt("%.3f, ", static_cast<double>(c.energy[k]));
    }
    t += "\r\nfreq: ";
    for (uint32_t k = 0; k < 7u; ++k) {
        t += Fmt("%.3f|%.3f, ", static_cast<double>(c.fsResult[k]), static_cast<double>(c.fsQuality[k]));
    }
    float snr[3] = {0.0f, 0.0f, 0.0f};
    (void)AudApaGetSnrThresholds(&snr[0], &snr[1], &snr[2]);
    t += Fmt("\r\n---------snr--------- %f %f %f\r\n", static_cast<double>(snr[0]), static_cast<double>(snr[1]),
             static_cast<double>(snr[2]));
    for (const AudSfStats &s : c.stats) {
        t += Stats(s);
    }
    return t;
}

} // namespace

extern "C" int32_t AudApaDbgGetMaecInfo(uint32_t argc, char **, void *, void *)
{
    if (argc != 0u) {
        Out("invalid param\r\n");
        return -1;
    }
    const AudApaInfo &info = *AudApaGetState();
    Out(StateRecord(info));
    Out(Leftovers(info));
    Out(RefInfo(*AudApaGetChnCtx()));
    Out(LongCalls(info));
    const AudSfCtx *sf = AudSfGetCtx();
    if (sf != nullptr) {
        Out(ShiftCheck(*sf));
    }
    return 0;
}
