// The voice-processing task's control table: 60 {message id, handler} pairs searched in order,
// the first equal id winning, and the handlers that write the 3A state, the parameter record
// and the library instance.
#include <cstring>
#include <initializer_list>

#include "acm_queue.h"
#include "apa_d_api.h"
#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "aud_ser_comm.h"
#include "audm_log.h"
#include "audm_xml_apa.h"
#include "auds_apa.h"
#include "auds_apa_coef.h"
#include "auds_apa_internal.h"
#include "auds_apatask.h"
#include "auds_fence.h"
#include "auds_ctrltask.h"
#include "auds_queue.h"
#include "auds_sf.h"

namespace {

using Handler = void (*)(const AudSerMsg *msg);

// USB microphone ports 24 to 29 map to slots 0 to 5 of usbMicLink and usbMicCardId by subtracting
// 24, so port 26 is slot 2. UsbMicStatus and UsbMicCardId check both ends before they index.
constexpr uint32_t kUsbPortFirst = 24;
constexpr uint32_t kUsbPortLast = 29;
// Loaded into linkSettle when a microphone array link comes up, and into every linkSettle entry
// when the local microphone is unmuted.
constexpr uint32_t kLinkSettle = 8;
// SampleRate refuses this rate code, whereas SetParam takes it together with a frame length code.
constexpr uint32_t kRefusedRate = 5;
// The bound is exclusive on both sides: InputEq takes gains from -6 to 6 and refuses 7 and -7.
constexpr int32_t kEqMaxGainDb = 7;

int32_t P1(const AudSerMsg *m) { return AudSerMsgParam1I32(m); }
// Brings any non-zero value, negative ones included, down to 1, so that handlers can compare a new
// flag with the stored one to see a change.
uint8_t Flag(int32_t v) { return v != 0 ? 1u : 0u; }
// Info, Chn and Param dereference what their accessors return without a test, so the state, the
// channel context and the record must exist before a message is handled.
AudApaInfo &Info() { return *AudApaGetState(); }
AudApaChnInfo &Chn() { return *AudApaGetChnCtx(); }
AudApaParamRecord &Param() { return *AudApaGetParam(); }
// A handle of 0 stands for no library instance.
bool HasInstance() { return Chn().apaHandle != 0u; }
// Hands the whole parameter record to the library, so a handler must fill its fields before
// calling this. Without an instance nothing is sent, and what was written to the record simply
// stays there.
void Control(uint32_t cmd)
{
    if (HasInstance()) {
        (void)ApaPreControl(Chn().apaHandle, cmd, &Param());
    }
}

// Asks for a mode instead of writing enWorkMode: the change takes effect when the message reaches
// SetWorkMode, which applies its own conditions. Until then the caller still sees the old mode.
uint32_t SendWorkMode(uint32_t mode)
{
    AudSerMsg m = {};
    m.uwMsgID = AUD_MSG_3A_WORK_MODE;
    m.sdwParam1 = static_cast<intptr_t>(mode);
    // SetWorkMode stores only a non-zero second parameter in restoreWorkMode, so 0 keeps the
    // remembered mode across the switches asked for here.
    m.sdwParam2 = 0;
    // Sent by the manager's task on the control task's behalf: the record names AUDCTRL.
    const uint32_t ret = AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDCTRL, &m, 0u);
    if (ret != 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Set 3A Work Mode Failed, ret[0x%x]", __FUNCTION__, ret);
    }
    return ret;
}

// Takes the rate and frame length codes as a pair: if either is outside its set (1 or 5, and 0 to
// 2), the whole message is dropped and the earlier values stay.
void SetParam(const AudSerMsg *m)
{
    const int32_t rate = P1(m);
    const int32_t len = m->sdwParam2;
    if ((rate == 1 || rate == 5) && len >= 0 && len <= 2) {
        Info().enSampleRate = static_cast<uint32_t>(rate);
        Info().MaecWorkSR = static_cast<uint32_t>(rate);
        Info().frameLenCode = static_cast<uint32_t>(len);
        // Derived from both codes, so it has to be worked out again whenever either of them
        // changes.
        Info().frameSamples = AudGetFrameSampleNum(static_cast<uint32_t>(rate), static_cast<uint32_t>(len));
    }
}

// Settles the mode in two steps: the request is checked against 0 to 2, then mode 1 may be turned
// into 0. Everything after that, except the copies for the other tasks, uses the settled value.
void SetWorkMode(const AudSerMsg *m)
{
    AudApaInfo &i = Info();
    const int32_t req = P1(m);
    if (req < 0 || req > 2) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "Invalid Work Mode, Set Work Mode Failed! enWorkMode[0x%x]",
                 static_cast<unsigned>(req));
        return;
    }
    uint32_t mode = static_cast<uint32_t>(req);
    if (mode == 1u) {
        // Mode 1 is granted only with no USB microphone and fewer than two arrays. With usbMicNum
        // 0 and MicArrNum 2, a request for 1 becomes 0.
        mode = (i.usbMicNum == 0u && i.MicArrNum < 2u) ? 1u : 0u;
    }
    // Compared after the step above, so a request for 1 that was turned into 0 while mode 0 is set
    // ends here: the other tasks are not told and restoreWorkMode keeps its value.
    if (mode == i.enWorkMode) {
        AUDS_LOG(AUDM_LOG_LEVEL_INFO, "[%s]3A Work Mode[%d] Has Set, No Need Set Again!", __FUNCTION__,
                 static_cast<int>(mode));
        return;
    }
    // The value 2 is the one that matters later: MaLinkStatus and UsbMicStatus ask for mode 1
    // again only when it is remembered here.
    if (m->sdwParam2 != 0) {
        i.restoreWorkMode = static_cast<uint32_t>(m->sdwParam2);
    }
    i.ul8MSEchoBlockLeftNum = 0u;
    // The other tasks get the requested mode as it came; both values are logged.
    for (uint32_t dst : {static_cast<uint32_t>(TASKIDX_AUDAI), static_cast<uint32_t>(TASKIDX_AUDAM),
                         static_cast<uint32_t>(TASKIDX_AUDAO)}) {
        // A fresh copy for each destination, so that whatever the transfer does to one message
        // does not reach the next.
        AudSerMsg copy = *m;
        (void)AudsTransferMsg(TASKIDX_AUDCTRL, dst, &copy, 0u);
    }
    // This can differ from what the other tasks received: with one USB microphone and mode 2 set,
    // a request for 1 sends them 1 and stores 0 here.
    i.enWorkMode = mode;
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Set APA Work Mode Success!!! enAIWorkMode[0x%x] requested[0x%x]", mode,
             static_cast<unsigned>(req));
}

void ResetMaecBuf(const AudSerMsg *)
{
    AudApaInfo &i = Info();
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "[%s]Maec Reset Buf, Mode[0x%x]", __FUNCTION__, i.enWorkMode);
    // Only modes 0 and 1 reset the buffers; in mode 2 the message changes nothing.
    if (i.enWorkMode > 1u) {
        return;
    }
    // The leftover counts go first, then the channel is switched off and on again. Each of the two
    // calls clears the echo buffer and the reference list, and the second leaves the channel
    // active.
    i.EchoLeftSampleNum = 0u;
    i.ul8MSEchoBlockLeftNum = 0u;
    (void)AudApaActiveChn(&Chn(), 0u);
    (void)AudApaActiveChn(&Chn(), 1u);
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "AudApaResetMaecBuf[%u]", i.enWorkMode);
}

void SetAecEnable(const AudSerMsg *m)
{
    // The tests and the debug listing read the switch on other threads.
    __atomic_store_n(&Info().bEnableMaec, static_cast<decltype(Info().bEnableMaec)>(Flag(P1(m))), __ATOMIC_RELAXED);
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Set MAEC Enable Success! bEnableMaec[%u]", Info().bEnableMaec);
}

void DnnDenoise(const AudSerMsg *m)
{
    // Without DNN support the request is refused before anything is written, so the stored flag
    // and the AI parameters stay as they were.
    if (Info().bSupportDnn == 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_WARN, "Set DnnDenoise fail, bSupportDnn[%d]!", Info().bSupportDnn);
        return;
    }
    Info().bDnnDenoise = Flag(P1(m));
    // Called after the flag is stored, so that the new value is part of what gets applied.
    AudApaApplyAiParams();
}

void DnnRes(const AudSerMsg *m)
{
    if (Info().bSupportDnn == 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_WARN, "Set DnnRes fail, bSupportDnn[%d]!", Info().bSupportDnn);
        return;
    }
    AudApaStoreFlag(&Info().bDnnRes, Flag(P1(m)));
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Set DnnRes Sucess, bDnnRes[%d]!", Info().bDnnRes);
    AudApaApplyAiParams();
}

void DnnDereverb(const AudSerMsg *m)
{
    Info().bDnnDereverb = Flag(P1(m));
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Apa Set DnnDereverbEnable [%d]", Info().bDnnDereverb);
    AudApaApplyAiParams();
}

void DereverbParam(const AudSerMsg *m)
{
    AudApaInfo &i = Info();
    const int32_t level = P1(m);
    // Set first as the common case; the switch below then changes only what differs. Level 0
    // raises the zero mark and level 4 clears the enable, and both leave dereverbFactor at its
    // earlier value.
    i.bDnnDereverb = 1u;
    i.bDereverbLevelZero = 0u;
    i.dereverbLevel = static_cast<uint32_t>(level);
    switch (level) {
        case 0: i.bDereverbLevelZero = 1u; break;
        case 1: i.dereverbFactor = 0.4f; break;
        case 2: i.dereverbFactor = 0.25f; break;
        case 3: i.dereverbFactor = 0.1f; break;
        case 4: i.bDnnDereverb = 0u; break;
        default: break;
    }
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Set DereverParam enable[%u] dereverbLevel[%d]", level == 4 ? 0u : 1u,
             static_cast<int>(level));
    AudApaApplyAiParams();
}

void AnsEnable(const AudSerMsg *m)
{
    AudApaStoreFlag(&Info().bEnableAns, Flag(P1(m)));
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Set ANS Enable[%d]!", Info().bEnableAns);
    AudApaApplyAiParams();
}

// Also the second half of a debug change: the command first has a field written in the record,
// then sends this message so that the library takes the record over.
void AllParam(const AudSerMsg *)
{
    Control(APA_CMD_SET_PARAMS);
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Set AllParam Success!");
}

// Changes MaecWorkSR alone. Unlike SetParam it leaves enSampleRate, the frame length code and the
// sample count as they are.
void SampleRate(const AudSerMsg *m)
{
    const uint32_t sr = static_cast<uint32_t>(P1(m));
    if (sr == kRefusedRate) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Invalid Sample Rate[%u], Set Maec Sample Failed!", __FUNCTION__, sr);
        return;
    }
    if (sr != Info().MaecWorkSR) {
        Info().MaecWorkSR = sr;
        AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Set Maec Sample Rate[%u]", sr);
    }
}

void LocalMicMute(const AudSerMsg *m)
{
    AudApaInfo &i = Info();
    // Looks for the step from muted to unmuted, so it has to run before bLocalMicMute is
    // overwritten below. A repeated unmute does not load the settle counts again.
    if (i.bLocalMicMute != 0u && P1(m) == 0) {
        for (uint32_t &s : i.linkSettle) {
            s = kLinkSettle;
        }
    }
    i.bLocalMicMute = Flag(P1(m));
    // Cleared by every message of this kind, whether it mutes or unmutes.
    i.HowlNotified = 0u;
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "MAEC Set Local Mic Mute Success! bLocalMicMute[%u]", i.bLocalMicMute);
}

void MusicMode(const AudSerMsg *m)
{
    AudApaStoreFlag(&Info().bMusicMode, Flag(P1(m)));
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "APA Set Music Mode Success! bMusicMode[%u]", Info().bMusicMode);
    AudApaApplyAiParams();
}

// The payload is four 16-bit words: the number of arrays, then one link word for each of three
// arrays. With 1, 0, 5, 0 one array is counted and MicArrLink becomes 0, 1, 0.
void MaLinkStatus(const AudSerMsg *m)
{
    const auto *w = static_cast<const uint16_t *>(AudSerMsgGetData(m, 8u));
    if (w == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Check pointer Failed ! %s is NULL ~!", __FUNCTION__, "maLinkStatus");
        return;
    }
    AudApaInfo &i = Info();
    i.MicArrNum = w[0];
    for (uint32_t k = 0; k < 3u; ++k) {
        const uint8_t on = w[k + 1u] != 0u ? 1u : 0u;
        // Only a link that was down and is now up starts settling; a repeated report of the same
        // link leaves its count running.
        if (i.MicArrLink[k] == 0u && on != 0u) {
            i.linkSettle[k] = kLinkSettle;
        }
        i.MicArrLink[k] = on;
    }
    // Two or more arrays ask for mode 0. With fewer, mode 1 is asked for only if mode 2 was
    // remembered and mode 0 is set. A USB microphone still present needs no test here, since
    // SetWorkMode then turns the 1 back into 0.
    if (i.MicArrNum >= 2u) {
        (void)SendWorkMode(0u);
    } else if (i.restoreWorkMode == 2u && i.enWorkMode == 0u) {
        (void)SendWorkMode(1u);
    }
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "AEC Pro MA Link, Num[%u] [%u, %u, %u]", i.MicArrNum, i.MicArrLink[0],
             i.MicArrLink[1], i.MicArrLink[2]);
}

void DelayEstimator(const AudSerMsg *m)
{
    const uint8_t f = Flag(P1(m));
    // A repeated value stops here, so the library is given the record only on a real change.
    if (f != Info().bEnableDelayEstimtor) {
        // Stored before the record's switch is derived and the record is pushed; the order carries
        // the new setting through to the library.
        Info().bEnableDelayEstimtor = f;
        AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Switch Delay Estimtor[%d]", f);
        // A canceller that runs already follows the switch at once, not at the next selection.
        Param().delayEstSwitch = AudApaDelayEstSwitch();
        Control(APA_CMD_SET_PARAMS);
    } else {
        AUDS_LOG(AUDM_LOG_LEVEL_INFO, "[%s]bEnableDelayEstimtor[%x] is not changed", __FUNCTION__, f);
    }
}

void MicRunMute(const AudSerMsg *m)
{
    Info().bMicRunMute = Flag(P1(m));
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Set Mic Run Mute[%d]", Info().bMicRunMute);
}

void LeakThd(const AudSerMsg *m)
{
    const uint32_t v = static_cast<uint32_t>(P1(m));
    if (v > 100u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]LeakThd param error,ulLeakThd[%u]", __FUNCTION__, v);
    }
    const uint32_t level = Info().ulLeakLevel;
    // Start of a window 100 wide that depends on the leak level: 13 to 113 for level 2, 0 to 100
    // for level 1, 23 to 123 otherwise. At level 2 a value of 63 is logged as 50, while ulLeakThd
    // receives the 63.
    const uint32_t lo = level == 2u ? 13u : (level == 1u ? 0u : 23u);
    if (v >= lo && v <= lo + 100u) {
        AUDS_LOG(AUDM_LOG_LEVEL_INFO, "[%s]SetLeakThd[%u]", "AudApaModifyLeakThd", v - lo);
    } else {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Invalid Leak Thd!", "AudApaModifyLeakThd");
    }
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Set Leak Smth[%u]", (level == 1u || level == 2u) ? 95u : 97u);
    Info().ulLeakThd = v;
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Set Leak Thd[%d]", static_cast<int>(v));
}

void LeakLevel(const AudSerMsg *m) { AudApaUpdateLevel(static_cast<uint32_t>(P1(m))); }

void ResetMaec(const AudSerMsg *) { Control(APA_CMD_RESET_AEC); }

// Line-in processing needs both the mode and the type. Both setters call this after storing their
// own flag, so the result does not depend on which message comes first.
void LineIn3A() { Info().bLineIn3A = Info().bLineInMode != 0u && Info().bLineInType != 0u ? 1u : 0u; }

void LineInMode(const AudSerMsg *m)
{
    Info().bLineInMode = Flag(P1(m));
    LineIn3A();
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "AEC LineIn Mode [%d], LineIn 3A[%d]Sucess!", Info().bLineInMode, Info().bLineIn3A);
}

void LineInType(const AudSerMsg *m)
{
    Info().bLineInType = Flag(P1(m));
    LineIn3A();
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "AEC LineIn Type[%d], LineIn 3A[%d] Sucess!", Info().bLineInType, Info().bLineIn3A);
}

void NoiseMode(const AudSerMsg *m)
{
    // Without an instance the mode is dropped and the record keeps its old nsMode; the request is
    // not kept for an instance created later.
    if (!HasInstance()) {
        return;
    }
    Param().nsMode = static_cast<uint32_t>(P1(m));
    Control(APA_CMD_SET_NOISE_MODE);
}

void InnerSpk(const AudSerMsg *m)
{
    const uint8_t f = Flag(P1(m));
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "[%s]AudAoProcEnforceSPK bEnforceFlag[%x]", __FUNCTION__, f);
    if (f != Info().bInerSpk) {
        Info().bInerSpk = f;
        AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Inner Spk Enbale[%d]", f);
    } else {
        AUDS_LOG(AUDM_LOG_LEVEL_INFO, "[%s]The inner spk enforeced flag is not changed, bEnforceFlag[%x]", __FUNCTION__, f);
    }
}

void NlpThrd(const AudSerMsg *m)
{
    Info().lNlpThrd = P1(m);
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Set Nlp Thrd[%d]", Info().lNlpThrd);
}

void MdfUpdateThrd(const AudSerMsg *m)
{
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Set Mdf Updata Thrd, type[%d] thrd[%d]", P1(m), m->sdwParam2);
    Info().ulMdfUpdatThrd[1] = static_cast<uint32_t>(P1(m));
}

void SinLowThrd(const AudSerMsg *m)
{
    Info().ulSinLowThrd = static_cast<uint32_t>(P1(m));
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Set Sin Low Thrd[%d]", P1(m));
}

void MaecBlock(const AudSerMsg *m)
{
    Info().mdfBlock = static_cast<uint32_t>(P1(m));
    Info().resBlock = static_cast<uint32_t>(m->sdwParam2);
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Set Block, MDF[%d] RES[%d]", P1(m), m->sdwParam2);
}

void ResFactor(const AudSerMsg *m)
{
    // Kept as the raw integer in tenths; only the log divides, so 25 is stored and shown as 2.5.
    Info().resFactor = static_cast<uint32_t>(P1(m));
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Set Res Factor[%f]", static_cast<double>(P1(m)) / 10.0);
}

void ResMakeRate(const AudSerMsg *m)
{
    // Raw integer in hundredths: 150 is stored and logged as 1.5.
    Info().resMakeRate = static_cast<uint32_t>(P1(m));
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Set Make Rate Thrd[%f]", static_cast<double>(P1(m)) / 100.0);
}

void Res1UpFact(const AudSerMsg *m)
{
    Info().res1UpFact = static_cast<uint32_t>(P1(m));
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Set Res1 Thrd[%f]", static_cast<double>(P1(m)));
}

void Res2UpFact(const AudSerMsg *m)
{
    Info().res2UpFact = static_cast<uint32_t>(P1(m));
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Set Res2 Thrd[%f]", static_cast<double>(P1(m)));
}

void AnsDyn(const AudSerMsg *m)
{
    // The state keeps the switch even without an instance, unlike NoiseMode, which drops its
    // value. The record and the library are touched only when an instance exists.
    Info().bDynGainSwitch = Flag(P1(m));
    if (HasInstance()) {
        Param().nsDynGain = Info().bDynGainSwitch;
        Control(APA_CMD_SET_DYN_GAIN);
        AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Switch Dyn Gain[%d]", Info().bDynGainSwitch);
    }
}

// Empties the two reference queues only. The channel's echo buffer and reference list are left
// alone; clearing those is the work of ResetMaecBuf.
void ClearMaecBuffer(const AudSerMsg *)
{
    (void)AcmQueClear(AudGetSysQueMgr(), Q_REF_DATA_3A_F, __FILE__, __LINE__);
    (void)AcmQueClear(AudGetSysQueMgr(), Q_REF_DATA_AUX_F, __FILE__, __LINE__);
}

void AvgGain(const AudSerMsg *m)
{
    Info().agcAvgGain = static_cast<uint32_t>(P1(m));
    // The channel keeps the signed value, while the state's copy goes through an unsigned cast.
    Chn().inputLevel = P1(m);
}

// Does nothing, but its table row makes AudApaProCtrlTaskMsg return 1, so the message counts as
// handled.
void JustJoinMeeting(const AudSerMsg *) {}

void UsbMicStatus(const AudSerMsg *m)
{
    const uint32_t port = static_cast<uint32_t>(P1(m));
    if (port < kUsbPortFirst || port > kUsbPortLast) {
        return;
    }
    AudApaInfo &i = Info();
    const uint8_t on = Flag(m->sdwParam2);
    // Plugging a microphone in asks for mode 0 first. If the request cannot be sent this is only
    // logged, and the link is recorded all the same.
    if (on != 0u && SendWorkMode(0u) != 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "Maec Usb Mic Status Change, usb id [%d] Set 3A Work fail!!!",
                 static_cast<int>(port - kUsbPortFirst));
    }
    i.usbMicLink[port - kUsbPortFirst] = on;
    // Counted afresh from all slots, not stepped up or down, so a repeated report does no harm:
    // port 25 reported on twice still gives 1.
    uint32_t n = 0;
    for (uint8_t l : i.usbMicLink) {
        n += l != 0u ? 1u : 0u;
    }
    // Stored before the request below is sent, because SetWorkMode reads this count when it
    // decides whether mode 1 may be granted.
    i.usbMicNum = n;
    // When the last USB microphone goes, mode 1 comes back only if mode 2 was remembered. The
    // arrays are not tested here: with two of them linked, SetWorkMode settles on 0 again.
    if (n == 0u && i.restoreWorkMode == 2u && i.enWorkMode == 0u) {
        (void)SendWorkMode(1u);
    }
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Maec Set Usb Mic Status, usb Mic id[%d] ,enableUsbMic[%d] usbMicNum[%d]",
             static_cast<int>(port - kUsbPortFirst), on, static_cast<int>(n));
}

void UsbMicCardId(const AudSerMsg *m)
{
    const uint32_t port = static_cast<uint32_t>(P1(m));
    if (port < kUsbPortFirst || port > kUsbPortLast) {
        return;
    }
    // Stored whether or not the port's link is up, so the card id may arrive before or after the
    // status message.
    Info().usbMicCardId[port - kUsbPortFirst] = static_cast<uint32_t>(m->sdwParam2);
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Maec Set Usb Mic CardId, usb Mic id[%d] ,usbMicCardId[%d]",
             static_cast<int>(port - kUsbPortFirst), m->sdwParam2);
}

void UsbSpk(const AudSerMsg *m)
{
    Info().usbSpkEnable = Flag(P1(m));
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Maec Set Usb Spk Status, usbSpkEnable[%d]", Info().usbSpkEnable);
}

void UsbSpkCardId(const AudSerMsg *m)
{
    Info().usbSpkCardId = static_cast<uint32_t>(P1(m));
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Maec Set Usb Spk CardId, usbSpkCardId[%d]", P1(m));
}

void OpsInsert(const AudSerMsg *m)
{
    Info().opsInsertStatus = Flag(P1(m));
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Maec Set ops Insert Status, opsInsertStatus[%d]", Info().opsInsertStatus);
}

// A flag whose falling edge asks for a coefficient save.
void SaveOnFall(uint8_t &field, const AudSerMsg *m)
{
    // The old value has to be read before it is overwritten. Going from 1 to 0 makes the next save
    // check due at once instead of after the 300 s period; a second 0 in a row asks for nothing.
    if (P1(m) == 0 && field != 0u) {
        AudApaForceCoefSave();
    }
    field = Flag(P1(m));
}

void AndroidRecording(const AudSerMsg *m)
{
    SaveOnFall(Info().androidRecordStatus, m);
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Maec Set Android Recording, androidRecordStatus[%d]", Info().androidRecordStatus);
}

void SetLoop(const AudSerMsg *m)
{
    Info().inLoop = Flag(P1(m));
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Maec Set Loop[%u]", Info().inLoop);
}

void EncodeStatus(const AudSerMsg *m)
{
    SaveOnFall(Info().isEncoding, m);
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "maec update encoding status, isEncoding[%u]", Info().isEncoding);
}

void UacOutStreamState(const AudSerMsg *m)
{
    SaveOnFall(Info().uacOutStreamState, m);
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Maec Uac Out Stream State, Status[%d]", Info().uacOutStreamState);
}

void AutoMicOut(const AudSerMsg *m) { SaveOnFall(Info().autoMicUsed, m); }


void MotorStatus(const AudSerMsg *m)
{
    // Three 32-bit words: the motor code, then two values that are passed on as they came.
    const auto *r = static_cast<const uint32_t *>(AudSerMsgGetData(m, AUDS_MOTOR_RECORD_LEN));
    if (r == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Check pointer Failed ! %s is NULL ~!", __FUNCTION__, "motorStatus");
        return;
    }
    AudApaParamRecord &p = Param();
    p.motorWord2 = r[1];
    p.motorWord3 = r[2];
    p.motorCode = r[0];
    // Code 2 is only noted in the record and logged. Any other code also sets the two fixed words
    // and is handed to the library.
    if (r[0] != 2u) {
        p.motorOther0 = 0u;
        p.motorOther1 = 1u;
        Control(APA_CMD_SET_MOTOR);
        AUDS_LOG(AUDM_LOG_LEVEL_INFO, "[%s]Apa Set Motor Status [%d] [%d] [%d]", __FUNCTION__, r[1], r[2], r[0]);
    } else {
        AUDS_LOG(AUDM_LOG_LEVEL_INFO, "[%s]Apa ZOOM Motor Status [%d] [%d] [%d]", __FUNCTION__, r[1], r[2], r[0]);
    }
}

void StartSf(const AudSerMsg *) { AudSfStartDetect(); }
// No text goes with this stop, whereas the debug command's stop passes one along.
void StopSf(const AudSerMsg *) { AudSfStopDetect(nullptr); }
// The second argument is 0 here; the same switch made through a debug change passes 1.
void FreqShiftEnable(const AudSerMsg *m) { AudSfSetEnable(Flag(P1(m)), 0u); }
void FreqShift(const AudSerMsg *m) { AudSfSetDiffFreq(P1(m)); }

void Set32ms(const AudSerMsg *m)
{
    Info().bUsed32Ms = Flag(P1(m));
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Set 32MS Enable Success! bUsed32Ms[%u]", Info().bUsed32Ms);
}

void Aeckl(const AudSerMsg *m)
{
    Info().bAECKLEnable = Flag(P1(m));
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Set AEC kalman Enable Success! bAECKLEnable[%u]", Info().bAECKLEnable);
}

// Every message clears the counters, the ring and the notified mark before the switch is stored,
// so switching on while already on starts the detection afresh.
void HowlDect(const AudSerMsg *m)
{
    AudApaInfo &i = Info();
    i.HowlCnt = 0u;
    i.howlRingIdx = 0u;
    std::memset(i.howlRing, 0, sizeof(i.howlRing));
    i.HowlNotified = 0u;
    i.HowlReportCnt = 0u;
    i.HowldtEnable = Flag(P1(m));
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Set AEC kalman Enable Success! bHowldectEnable[%u]", i.HowldtEnable);
    AudApaApplyAiParams();
}

void InputEq(const AudSerMsg *m)
{
    // With the enhancer on the slave side the copy would go to this process's AUDMAEC, which is
    // this handler: no copy is sent.
    const int32_t band = P1(m);
    const int32_t gain = m->sdwParam2;
    // The band indexes the gain table directly, so it must be checked before the write below. A
    // refused band or gain leaves the table and the record unchanged.
    if (band < 0 || band >= static_cast<int32_t>(AUDS_APA_INPUT_EQ_BANDS)) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "Set InputEq index fail, index = %d", band);
        return;
    }
    if (gain >= kEqMaxGainDb || gain <= -kEqMaxGainDb) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "Set InputEq gain fail, gain = %d", gain);
        return;
    }
    AudApaGetInputEqGains()[band] = static_cast<float>(gain);
    AudApaParamRecord &p = Param();
    // The record holds pointers to the shared frequency and gain tables, not copies, so a later
    // gain written to the table is seen through the same pointer at the next command.
    p.inEqFreqs = const_cast<int32_t *>(AudApaInputEqFreqTable());
    p.inEqGains = AudApaGetInputEqGains();
    p.inEqBandNum = AUDS_APA_INPUT_EQ_BANDS;
    // Without an instance the gain and the pointers stay in place and only the command is left
    // out.
    if (HasInstance()) {
        Control(APA_CMD_SET_PARAMS);
        AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Set InputEq gain success, index = %d, gain = %d", band, gain);
    }
}

void OutputMode(const AudSerMsg *m)
{
    const int32_t mode = P1(m);
    // Modes 0 to 5 are accepted, and only 5 sets bScoEnable; 0 to 4 clear it. Any other mode
    // leaves the flag alone.
    if (mode >= 0 && mode < 6) {
        __atomic_store_n(&Info().bScoEnable, static_cast<uint8_t>(mode == 5 ? 1u : 0u), __ATOMIC_RELAXED);
        AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Apa set OutPutMode[%d]", mode);
    } else {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "Apa set OutPutMode[%d] fail", mode);
    }
}

void SlaveBlock(const AudSerMsg *m) { AudApaSendDataToSlaveCpu(m); }

struct Row {
    uint32_t id;
    Handler handler;
};

// AUDS_APA_CTRL_TABLE_LEN must equal the number of rows. A larger value would add rows with id 0
// and a null handler, which a message with id 0 would then call; a smaller one does not compile.
const Row kTable[AUDS_APA_CTRL_TABLE_LEN] = {
    {AUD_MSG_SET_SAMPLERATE_AND_FRAMELEN, SetParam},
    {AUD_MSG_3A_WORK_MODE, SetWorkMode},
    {AUD_MSG_RESET_MAEC_BUF, ResetMaecBuf},
    {AUD_MSG_AEC_SET, SetAecEnable},
    {AUD_MSG_BURST_DENOISE_LEVEL, DnnDenoise},
    {AUD_MSG_DNN_RES_SET, DnnRes},
    {AUD_MSG_DNN_DEREVERB_SET, DnnDereverb},
    {AUD_MSG_SET_DEREVERB_PARAM, DereverbParam},
    {AUD_MSG_ANS_SET, AnsEnable},
    {AUD_MSG_APA_SET_ALL_PARAM, AllParam},
    {AUD_MSG_UPDATE_MAEC_SR, SampleRate},
    {AUD_MSG_LOCAL_MIC_MUTE, LocalMicMute},
    {AUD_MSG_MUSIC_MODE, MusicMode},
    {AUD_MSG_MA_LINK_STATUS, MaLinkStatus},
    {AUD_MSG_DELAY_ESTIMATE, DelayEstimator},
    {AUD_MSG_MIC_RUN_MUTE, MicRunMute},
    {AUD_MSG_LEAK_THD, LeakThd},
    {AUD_MSG_SET_LEAK_LEVEL, LeakLevel},
    {AUD_MSG_RESET_MAEC, ResetMaec},
    {AUD_MSG_LINEIN_MODE, LineInMode},
    {AUD_MSG_SET_LINEIN_TYPE, LineInType},
    {AUD_MSG_NOISE_MODE, NoiseMode},
    {AUD_MSG_ENFORCE_INNER_SPK, InnerSpk},
    {AUD_MSG_SET_MAEC_NLP_THRD, NlpThrd},
    {AUD_MSG_SET_MAEC_MDF_UPDATE_THRD, MdfUpdateThrd},
    {AUD_MSG_SET_MAEC_SIN_LOW_THRD, SinLowThrd},
    {AUD_MSG_SET_MAEC_BLOCK, MaecBlock},
    {AUD_MSG_SET_MAEC_RES_FACTOR, ResFactor},
    {AUD_MSG_SET_MAEC_RES_MAKERATE, ResMakeRate},
    {AUD_MSG_SET_MAEC_RES1_UPFACT, Res1UpFact},
    {AUD_MSG_SET_MAEC_RES2_UPFACT, Res2UpFact},
    {AUD_MSG_SWITCH_MAEC_ANS_DYN, AnsDyn},
    {AUD_MSG_CLEAR_MAEC_BUFFER, ClearMaecBuffer},
    {AUD_MSG_AGC_AVGGAIN, AvgGain},
    {AUD_MSG_JUST_JOIN_MEETING, JustJoinMeeting},
    {AUD_MSG_SET_USB_MIC_STATUS, UsbMicStatus},
    {AUD_MSG_SET_USB_MIC_CARD_ID, UsbMicCardId},
    {AUD_MSG_SET_USB_SPK, UsbSpk},
    {AUD_MSG_SET_USB_SPK_CARD_ID, UsbSpkCardId},
    {AUD_MSG_OPS_INSERT, OpsInsert},
    {AUD_MSG_ANDROID_RECORDING, AndroidRecording},
    {AUD_MSG_SET_LOOP, SetLoop},
    {AUD_MSG_ENCODE_STATUS, EncodeStatus},
    {AUD_MSG_UAC_STREAM_STATE, UacOutStreamState},
    {AUD_MSG_AUTO_MIC_OUT_STATE, AutoMicOut},
    {AUD_MSG_SWITCH_FENCE, AudApaProSwitchFence},
    {AUD_MSG_SET_FENCE_GRADE, AudApaProFenceGrade},
    {AUD_MSG_MOTOR_STATUS, MotorStatus},
    {AUD_MSG_START_SF, StartSf},
    {AUD_MSG_STOP_SF, StopSf},
    {AUD_MSG_SET_FREQ_SHIFT_ENABLE, FreqShiftEnable},
    {AUD_MSG_SET_FREQ_SHIFT, FreqShift},
    {AUD_MSG_SET_32MS_ENABLE, Set32ms},
    {AUD_MSG_SET_AECKL_ENABLE, Aeckl},
    {AUD_MSG_HOWL_DECT_SET, HowlDect},
    {AUD_MSG_SET_INPUT_EQ_PARAM, InputEq},
    {AUD_MSG_SET_OUTPUT_MODE, OutputMode},
    {AUD_MSG_SET_FENCE_TYPE, AudApaSetFenceType},
    {AUD_MSG_SET_CIR_FENCE_RANGE, AudApaSetCircleFenceRange},
    {AUD_MSG_SLAVE_BLOCK, SlaveBlock},
};

// Static, so the pointer that AudApaCtrlTableIds returns stays valid after the call; each call
// writes the same ids again.
uint32_t g_ids[AUDS_APA_CTRL_TABLE_LEN];

}  // namespace

extern "C" {

const uint32_t *AudApaCtrlTableIds(void)
{
    for (uint32_t i = 0; i < AUDS_APA_CTRL_TABLE_LEN; ++i) {
        g_ids[i] = kTable[i].id;
    }
    return g_ids;
}

// The return value tells whether a row matched, not whether the handler accepted the values: a
// refused gain still gives 1. A null message or an unknown id gives 0.
uint32_t AudApaProCtrlTaskMsg(const AudSerMsg *msg)
{
    if (msg == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Check pointer Failed ! %s is NULL ~!", __FUNCTION__, "msgPtr");
        return 0u;
    }
    for (const Row &r : kTable) {
        if (r.id == msg->uwMsgID) {
            r.handler(msg);
            return 1u;
        }
    }
    return 0u;
}

// Switching a channel on or off always starts it from empty: the echo buffer, the reference
// counters and the reference list are cleared in both directions.
uint32_t AudApaActiveChn(void *chnCtx, uint32_t active)
{
    auto *chn = static_cast<AudApaChnInfo *>(chnCtx);
    if (chn == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Check pointer Failed ! %s is NULL ~!", __FUNCTION__, "apaChnInfo");
        return AUDS_APA_ERR_NULL;
    }
    AUDS_LOG(AUDM_LOG_LEVEL_INFO,
             "Active MAEC Chn Start! EnableMaec[%d],enEchoTrack[%d] bChnActive[%d] EchoDataTotalSize[%d] enEchoBitsMode[%d]",
             chn->enableMaec, chn->enEchoTrack, chn->bChnActive, chn->EchoDataTotalSize, chn->enEchoBitsMode);
    std::memset(chn->echoBuf, 0, sizeof(chn->echoBuf));
    // The size is in bytes: 320 samples of 2 bytes give 640, as long as 320 fits the buffer. A
    // sample count above AUDS_APA_ECHO_BUF_LEN gives 0.
    chn->EchoDataTotalSize =
        chn->echoSamples > AUDS_APA_ECHO_BUF_LEN ? 0u : chn->echoSamples * AudApaEchoBitsBytes(chn->enEchoBitsMode);
    chn->refGetFailed = 0u;
    chn->refNodeTotal = 0u;
    chn->refNextSn = 0u;
    chn->bGetRef = 0u;
    // Without a reference list the call ends here with all bits set. By then the echo buffer and
    // the counters are already cleared, but bChnActive keeps its old value.
    if (chn->refManage == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "pstRefNodeList is NULL pointer");
        return static_cast<uint32_t>(-1);
    }
    std::memset(chn->refManage, 0, AUDS_APA_REF_MANAGE_LEN);
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "apaChnInfo->bChnActive[%d] bChnActive[%d]", chn->bChnActive, active);
    chn->bChnActive = active != 0u ? 1u : 0u;
    AUDS_LOG(AUDM_LOG_LEVEL_INFO,
             "Active MAEC Chn Success! EnableMaec[%d],enEchoTrack[%d]bChnActive[%d] EchoDataTotalSize[%d]",
             chn->enableMaec, chn->enEchoTrack, chn->bChnActive, chn->EchoDataTotalSize);
    return 0u;
}

void AudApaUpdateLevel(uint32_t level)
{
    if (level > 3u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]LeakThd param error,ulLeakThd[%u]", __FUNCTION__, level);
    }
    AudApaParamRecord &p = Param();
    // Level 2 turns on aecLevel and resSwitch and turns off aiResSwitch. Level 3 keeps aecLevel
    // but swaps the other two, and levels 0 and 1 leave only aiResSwitch on.
    p.aecLevel = (level == 2u || level == 3u) ? 1u : 0u;
    p.resSwitch = level == 2u ? 1u : 0u;
    p.leakUpdated = 1u;
    p.aiResSwitch = level == 2u ? 0u : 1u;
    // All three commands read the same record, so its four fields are filled before the first one
    // goes out.
    Control(APA_CMD_SET_AI_LEVEL);
    Control(APA_CMD_SET_AI_LEVEL2);
    Control(APA_CMD_SET_LEVEL);
    // LeakThd reads this level to choose its window, so a new level also changes how later
    // thresholds are logged.
    Info().ulLeakLevel = level;
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Set Leak Level[%d]", static_cast<int>(level));
}

}  // extern "C"
