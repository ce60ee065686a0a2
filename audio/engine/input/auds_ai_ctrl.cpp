// The control table of AUDAI and its handlers: gains, switches, line-in routing, modes, the
// working format, the microphone arrays, the terminal, and the port and device-monitor events.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "auds_apa.h"
#include "auds_ao_proc.h"
#include "aud_ser_comm.h"
#include "audio_device.h"
#include "audm_dev_caps.h"
#include "audm_xml_apa.h"
#include "audm_xml_cfg.h"
#include "auds_ai_internal.h"
#include "auds_ai_platform.h"
#include "auds_aimix.h"
#include "auds_ctrltask.h"
#include "auds_mic.h"
#include "auds_queue.h"
#include "vyra_audio_monitor.h"

namespace audai {
namespace {

// Bands SyncSlaveCfg sends to the slave; a non-null table from AudApaGetInputEqGains is read for
// this many entries.
constexpr uint32_t kInputEqBands = 8u;

// Range of a user gain in dB before the input level step multiplies it. With the largest step of
// 3, the applied gain therefore spans -36 to 36 dB.
constexpr int32_t kGainMin = -12;
constexpr int32_t kGainMax = 12;
constexpr uint32_t kEventType2 = 2u;
// The kArg values are the second argument of events raised with kEventType2 and tell the listener
// what the rest of the event carries.
constexpr uint32_t kArgMicMute = 1537u;
constexpr uint32_t kArgVersions = 1538u;
constexpr uint32_t kArgArr1Link = 1539u;
constexpr char kReleaseLabel[] = "Corvalnk";  // eight characters, the same for every array

int32_t Clamp(int32_t db)
{
    return db < kGainMin ? kGainMin : (db > kGainMax ? kGainMax : db);
}

// sdwParam1 is wide enough for a pointer, and this keeps only its low 32 bits. Use P1 and U1 for
// plain numbers; payloads are fetched through MsgData.
int32_t P1(const AudSerMsg *m)
{
    return static_cast<int32_t>(m->sdwParam1);
}

uint32_t U1(const AudSerMsg *m)
{
    return static_cast<uint32_t>(m->sdwParam1);
}

// Maps the equipment id of a message to a row of the equipment table. An unknown id is logged and
// the out-of-range value is returned as it is, so each caller must test it before indexing.
uint32_t EquipOf(const char *fn, uint32_t id)
{
    const uint32_t e = AudmInEquipIdToPort(id);
    if (e >= AUDAI_EQUIP_NUM) {
        AI_LOGI("[%s]In Enable: [%d]-> input_equip not found", fn, static_cast<int>(id));
    }
    return e;
}

// ---- Gains -----------------------------------------------------------------------------------

void SetAudioInGain(AudSerMsg *m)
{
    const uint32_t e = EquipOf(__FUNCTION__, U1(m));
    if (e >= AUDAI_EQUIP_NUM) {
        return;
    }
    const int32_t g = Clamp(m->sdwParam2);
    const AudmDevCapacity *cap = AudmGetInDevCapByEquipId(e);
    // The level step applies only to devices whose capability allows gain control. A request of 20
    // is first limited to 12, and with step 3 becomes 36; a device without gain control gets 12.
    const int32_t applied = (cap != nullptr && cap->gainCtrl != 0u) ? g * static_cast<int32_t>(Task().inputLevelStep) : g;
    AI_LOGI("AudioIn[0x%x] gain[%ddB] real[%ddB]", e, g, applied);
    RecalcGain(e, applied);
    // The unscaled gain is what is remembered, so that a later change of the level step starts
    // from the user's value and does not multiply an already multiplied one.
    Equip(e).userGain = g;
}

// Changes the level step and reapplies it to the equipment rows that support gain control. A user
// gain of 6 gives 12 at step 2 and 18 at step 3, because the stored value never includes the step.
void SetAudioInLevelGain(AudSerMsg *m)
{
    const uint32_t step = U1(m);
    // Refused before anything is stored, so a bad message leaves both the step and the gains as
    // they were.
    if (step < 1u || step > 3u) {
        AI_LOGE("Set Audio In Level Gain error , LevelGain[%u]", step);
        return;
    }
    Task().inputLevelStep = step;
    for (uint32_t q = 0; q < AUDAI_EQUIP_NUM; ++q) {
        const AudmDevCapacity *cap = AudmGetInDevCapByEquipId(q);
        if (cap == nullptr || cap->gainCtrl == 0u) {
            continue;
        }
        const int32_t applied = Clamp(Equip(q).userGain) * static_cast<int32_t>(step);
        AI_LOGI("InGain, AudioIn[0x%x] GainLevel[%ddB]", q, applied);
        RecalcGain(q, applied);
    }
}

// Unlike SetAudioInGain, this takes the row number directly, with no id mapping, and applies the
// gain without the level step.
void SetInputGainMsg(AudSerMsg *m)
{
    AI_LOGI("[%s]got set input gain:[%d],[%d]", "AudAIProSetInputGainMsg", P1(m), m->sdwParam2);
    const uint32_t e = U1(m);
    if (e >= AUDAI_EQUIP_NUM) {
        return;
    }
    // Bounded like every other user gain: an unbounded dB value gives a wild Q13 gain.
    Equip(e).userGain = Clamp(m->sdwParam2);
    RecalcGain(e, Equip(e).userGain);
    AI_LOGI("[%s]calced input gain:[%d],[%d]", "AudAIProSetInputGainMsg", static_cast<int>(e), Equip(e).gainVal);
}

void SetSoftMicGain(AudSerMsg *m)
{
    int32_t g = P1(m);
    // The soft microphone has its own range of 0 to 15 dB, so Clamp with its -12 to 12 is not used
    // here.
    g = g < 0 ? 0 : (g > 15 ? 15 : g);
    AI_LOGI("Set SoftMic Gain, AudioIn[0x%x] GainLevel[%ddB]", 30u, g);
    Equip(AUDIO_INPORT_SOFT_MIC).userGain = g;
    RecalcGain(AUDIO_INPORT_SOFT_MIC, g);
}

void SetSoftMicGainEnable(AudSerMsg *m)
{
    AI_LOGI("Set SoftMic Gain enable, AudioIn[0x%x] bGainEnable[%d]", 30u, P1(m));
    Equip(AUDIO_INPORT_SOFT_MIC).bGainEnable = U1(m);
}

// Takes the gains an array reports for its three channels. Of the 11 bytes, 0, 2 and 4 are the
// gains, 6 is the version and 10 the array's index. The index and version are both checked before
// any row changes, so a refused record has no partial effect.
void RcvMirraGainAndVersion(AudSerMsg *m)
{
    const char *fn = "AudAIProRcvMirraGainAndVersion";
    const auto *d = static_cast<const uint8_t *>(MsgData(m, 11u));
    if (d == nullptr) {
        AI_LOGI("[%s]receive gain and version is not equal:%d", fn, m->sdwParam2);
        return;
    }
    const uint32_t mic = d[10];
    if (mic >= 3u) {
        AI_LOGE("[%s]micid of mirra is too long:%d", fn, static_cast<int>(mic));
        return;
    }
    for (uint32_t i = 0; i < 6u; ++i) {
        AI_LOGI("[%s]ulI:%d of mirra :%f", fn, static_cast<int>(i), (static_cast<double>(d[i]) - 215.0) * 0.5);
    }
    AI_LOGI("[%s]aucVersion[0]:%2x", fn, d[6]);
    // A record with version 24 or lower is dropped whole, and the rows keep their earlier adaptive
    // gain.
    if (d[6] <= 24u) {
        AI_LOGE("[%s]version :%s is error", fn, "mirra");
        return;
    }
    for (uint32_t k = 0; k < 3u; ++k) {
        // Each array owns three consecutive rows from 40 on: array 2, channel 1 is row 47.
        const uint32_t e = 40u + 3u * mic + k;
        // A raw 215 means no change, and each count is half a unit: 235 gives 10, 205 gives -5.
        // The value is kept beside the user gain, which is passed to RecalcGain unchanged.
        Equip(e).adaptGain = static_cast<float>((static_cast<double>(d[2u * k]) - 215.0) * 0.5);
        RecalcGain(e, Equip(e).userGain);
        AI_LOGI("[%s]ucInputIndex:%d lgain of mirra :%d,fDftAdaptGainLevel:%f", fn, static_cast<int>(e),
                Equip(e).gainVal, static_cast<double>(Equip(e).adaptGain));
    }
}

// ---- Switches --------------------------------------------------------------------------------

void UpdateMAVersion(uint32_t k)
{
    AiTaskInfo &t = Task();
    char *text = t.maVersionText[k];
    const uint32_t first = 40u + 3u * k;
    // The text exists only while the array is both enabled and linked. Otherwise it is cut to
    // nothing, so that ReportVersions does not announce an array that is gone.
    if (Equip(first).bEnable.load() == 0u || t.bMicArrLink[k] == 0u) {
        text[0] = '\0';
        return;
    }
    const uint8_t *v = t.maVersion[k];
    // The bytes are printed in hex digit by digit, so v[3] of 0x31 reads as 3.1, while the name
    // depends on the numeric value of v[0]. snprintf bounds the text to its buffer and terminates
    // it, so only a negative result needs handling.
    const int n = snprintf(text, sizeof(t.maVersionText[k]), "%s %s Release 1.1.%x.%x 20%02x.%02x.%02x",
                           v[0] < 25u ? "Brisa" : "Tessel", kReleaseLabel, (v[3] >> 4u) & 0xFu, v[3] & 0xFu, v[0],
                           v[1], v[2]);
    if (n < 0) {
        AI_LOGE("[%s]Secure Function Check Failed  !. \r\n", "UpdateMAVersion");
        text[0] = '\0';
        return;
    }
    AI_LOGI("[%s]UpdateMAVersion version:%s", "UpdateMAVersion", text);
}

// Sends one event for each of the first two arrays, including those whose text is empty, which
// then go out with length 0. Call UpdateMAVersion first, because this only sends what is stored.
void ReportVersions()
{
    AiTaskInfo &t = Task();
    for (uint32_t k = 0; k < 2u; ++k) {
        RaiseEvent(kEventType2, kArgVersions, k, t.maVersionText[k],
                   static_cast<uint32_t>(std::strlen(t.maVersionText[k])));
    }
}

void SetAudioInSwitch(AudSerMsg *m)
{
    const uint32_t e = EquipOf(__FUNCTION__, U1(m));
    if (e >= AUDAI_EQUIP_NUM) {
        return;
    }
    const AudmDevCapacity *cap = AudmGetInDevCapByEquipId(e);
    if (cap == nullptr) {
        AI_LOGE("Capacity not found, equipid: %u", e);
        return;
    }
    // The user's switch is honoured only for equipment whose capability offers it. The debug
    // switch further down has no such check.
    if (cap->enableCtrl == 0u) {
        AI_LOGE("equip capacity not support, equipid: %u, protName:%s", e, cap->devName);
        return;
    }
    AI_LOGI("AudioIn[0x%x] Enable[%d]", e, m->sdwParam2);
    Equip(e).bEnable.store(static_cast<uint32_t>(m->sdwParam2));
    // Rows 40, 43 and 46 are the first rows of the three arrays, so only they stand for a whole
    // array. Row 43 gives (43 - 40) / 3, which is array 1.
    if (e == 40u || e == 43u || e == 46u) {
        // The message carries the address of this local record, which is valid only within this
        // block.
        uint32_t rec[2] = {(e - 40u) / 3u, static_cast<uint32_t>(m->sdwParam2)};
        AudSerMsg out = {};
        out.uwMsgID = 24u;
        out.sdwParam1 = reinterpret_cast<intptr_t>(rec);
        out.sdwParam2 = static_cast<int32_t>(sizeof(rec));
        const uint32_t ret = AudsSendDataMsgToAudmCtrl(&out);
        if (ret != 0u) {
            AI_LOGE("[%s]Send MicArray Enable Info Failed!, ret[0x%x]", "AudAISetAudioInSwitch", ret);
            // The switch itself has already been stored at this point; a failed send leaves out
            // the new version texts and their events.
            return;
        }
        UpdateMAVersion(0u);
        UpdateMAVersion(1u);
        ReportVersions();
    }
}

// Sets the same enable word as SetAudioInSwitch but asks for no capability and tells nobody about
// arrays.
void SetDbInputSwitch(AudSerMsg *m)
{
    const uint32_t e = EquipOf(__FUNCTION__, U1(m));
    if (e >= AUDAI_EQUIP_NUM) {
        return;
    }
    AI_LOGI("In Enable: AudioIn[0x%x] Enable[%d]", e, m->sdwParam2);
    Equip(e).bEnable.store(static_cast<uint32_t>(m->sdwParam2));
}

void SetAudioInKeySwitch(AudSerMsg *m)
{
    // This message names a port, not an equipment id, so it is checked against the port count and
    // used as the index directly.
    const uint32_t p = U1(m);
    if (p >= AUDAI_PORT_NUM) {
        AI_LOGI("[%s]Set InKey Switch. [%d]-> equip not found", "AudAISetAudioInKeySwitch", P1(m));
        return;
    }
    AI_LOGI("Set InKey Switch. AudioIn[0x%x] keyEnable[%d]", p, m->sdwParam2);
    Key(p) = m->sdwParam2 != 0 ? 1u : 0u;
}

// The message holds a port id, while the switch table is indexed by the capability's adaptId. A
// device whose adaptId lies outside the table is logged but changes nothing.
void InDeviceSwitch(AudSerMsg *m)
{
    const AudmDevCapacity *cap = AudmGetInDevCapByPortId(U1(m));
    if (cap == nullptr) {
        AI_CHECK_PTR("AudAiProcInDeviceSwitch", "inPortCap");
        return;
    }
    AI_LOGI("operate deivce in[%s] switch [%u]!", cap->devName, static_cast<uint32_t>(m->sdwParam2));
    if (cap->adaptId < AUDAI_PORT_NUM) {
        InDevSwitch(cap->adaptId) = m->sdwParam2 != 0 ? 1u : 0u;
    }
}

void InDeviceMute(AudSerMsg *m)
{
    const AudmDevCapacity *cap = AudmGetInDevCapByPortId(U1(m));
    if (cap == nullptr) {
        AI_CHECK_PTR("AudAiProcInDeviceMute", "inPortCap");
        return;
    }
    const uint32_t p = cap->adaptId;
    AI_LOGI("operate deivce in[%s] mute [%u]!", cap->devName, static_cast<uint32_t>(m->sdwParam2));
    // TYPEC2 and SHARE take no mute from this message, and an adaptId outside the port table must
    // not reach Mute.
    if (p == AUDIO_INPORT_TYPEC2 || p == AUDIO_INPORT_SHARE || p >= AUDAI_PORT_NUM) {
        return;
    }
    const uint8_t on = m->sdwParam2 != 0 ? 1u : 0u;
    Mute(p) = on;
    if (p == AUDIO_INPORT_AUX) {
        AiTaskInfo &t = Task();
        // Muting saves the output task's speaker state, which unmuting reports back.
        if (on != 0u) {
            // The level is kept as well as the quiet flag, so unmuting reports the values from the
            // time of muting even if the volume has changed since. A second mute without an unmute
            // between them saves the state again.
            t.auxMuteSaved = 1u;
            t.auxMuteQuiet = AudAoGetSpkQuiet();
            t.auxMuteLevel = static_cast<uint32_t>(AudAoGetVolumeLevel());
            RaiseEvent(17u, 1u, t.auxMuteLevel, nullptr, 0u);
        } else {
            RaiseEvent(17u, t.auxMuteQuiet, t.auxMuteLevel, nullptr, 0u);
        }
    }
}

void EncHold(AudSerMsg *m)
{
    if (m->sdwParam2 != 0) {
        Port(AUDIO_INPORT_TRS1).toAm.store(0u);
    } else {
        Port(AUDIO_INPORT_TRS1).toAm.store(1u);
        AI_LOGI("[%s]ai rcv enc hold msg, holdEnc[%d]", "AudAIProEncHold", m->sdwParam2);
    }
}

void MicArrayMode(AudSerMsg *m)
{
    Task().micArrayMode = U1(m);
}

// Of the six modes, 0 to 5, only mode 5 marks equipment row 62 inserted and the SCO port used;
// each of the others clears both.
void SetOutPutMode(AudSerMsg *m)
{
    const uint32_t mode = U1(m);
    if (mode >= 6u) {
        AI_LOGE("Ai set OutPutMode[%d] fail", static_cast<int>(mode));
        return;
    }
    const uint32_t on = mode == 5u ? 1u : 0u;
    Equip(62u).bInsert.store(on);
    Port(AUDIO_INPORT_SCO).bUsed.store(on);
    AI_LOGI("Ai set OutPutMode[%d] ok", static_cast<int>(mode));
}

// ---- Line-in ---------------------------------------------------------------------------------

void SetLineRoute(bool toAm)
{
    AiTaskInfo &t = Task();
    const uint32_t want = toAm ? t.bLineInToRemote.load() : t.bLineInToLocalOut.load();
    // A line input typed as a microphone closes the route whatever the switch says. The switch
    // keeps its value, so going back to type 0 reopens the route if it was on.
    const uint32_t v = t.lineInType.load() != 0u ? 0u : want;
    // Both line-in ports share one switch per direction, and toAm selects which of the two routes
    // is written.
    for (uint32_t p : {static_cast<uint32_t>(AUDIO_INPORT_RCA), static_cast<uint32_t>(AUDIO_INPORT_TRS1)}) {
        (toAm ? Port(p).toAm : Port(p).toAo).store(v);
    }
    if (toAm) {
        // The input mixer's far-end stream follows the line-in switch.
        AudAIMixSetLineInMap(v);
    }
}

void LineToRemote(AudSerMsg *m)
{
    // Stored first, because SetLineRoute works out the route from the stored switch and takes no
    // value as argument.
    Task().bLineInToRemote.store(U1(m));
    SetLineRoute(true);
}

void LineToLocal(AudSerMsg *m)
{
    Task().bLineInToLocalOut.store(U1(m));
    SetLineRoute(false);
}

void SetLineInType(AudSerMsg *m)
{
    AiTaskInfo &t = Task();
    t.lineInType.store(m->sdwParam1 != 0 ? 1u : 0u);
    // The type gates both directions, so both routes are worked out again from their switches.
    SetLineRoute(true);
    SetLineRoute(false);
    AI_LOGI("Set line in type ismic[%u]", t.lineInType.load());
    // Walks the port numbers from TRS1 up to RCA, which relies on the order of these constants.
    for (uint32_t p = AUDIO_INPORT_TRS1; p <= AUDIO_INPORT_RCA; ++p) {
        AudmDevCapacity *cap = AudmGetInDevCapByAdaptId(p);
        if (cap != nullptr) {
            // Gain control follows the type, in line with the step chosen just below: a
            // microphone-type input has it, a plain line input does not.
            cap->gainCtrl = t.lineInType.load();
        }
        const int32_t step = t.lineInType.load() != 0u ? static_cast<int32_t>(t.inputLevelStep) : 1;
        // With a user gain of 6 and a level step of 3, the input gets 18 as a microphone and 6 as
        // a line.
        const int32_t applied = Clamp(Equip(p).userGain) * step;
        AI_LOGI("InGain, AudioIn[0x%x] GainLevel[%ddB]", p, applied);
        RecalcGain(p, applied);
    }
}

void LineInMode(AudSerMsg *m)
{
    AiTaskInfo &t = Task();
    t.bLineIn3A.store(U1(m));
    AI_LOGI("Set LineIn Mode<%u>", t.bLineIn3A.load());
    // The HAL gets mode and type together in this order, so the current type goes along although
    // only the mode changed.
    uint32_t rec[2] = {t.bLineIn3A.load(), t.lineInType.load()};
    (void)HalCmd(33u, rec);
}

// ---- Modes and format ------------------------------------------------------------------------

void SetSampleRateAndFrameLen(AudSerMsg *m)
{
    const uint32_t rate = U1(m);
    const uint32_t frame = static_cast<uint32_t>(m->sdwParam2);
    // Enum 2 is a frame of 0 samples here: it would stall every step, so it is refused too.
    if ((rate != 1u && rate != 5u) || frame > 1u || AudGetFrameSampleNum(rate, frame) == 0u) {
        AI_LOGE("[%s]Auds AiTask Get Sample Num Failed!", "AudsAISetSampleRateAndFrameLen");
        return;
    }
    // Reached only after rate, frame and sample count have all passed, so a refused message leaves
    // the working format untouched.
    AiFormat &f = Task().format;
    f.rateIdx = rate;
    f.frameIdx = frame;
    f.frameLen = AudGetFrameSampleNum(rate, frame);
    // The HAL record holds the frame index, its length in samples and the beam flag; the rate is
    // not part of it.
    uint32_t rec[3] = {f.frameIdx, f.frameLen, f.bBeamAlg};
    (void)HalCmd(38u, rec);
}

void SetWorkMode(AudSerMsg *m)
{
    AI_LOGI("[%s]AI Task Rcv Set work mode Msg!", "AudAISetWorkMode");
    // Work modes run from 0 to 2, and any other value leaves the current mode in place.
    if (U1(m) < 3u) {
        Task().enAIWorkMode.store(U1(m));
        AI_LOGI("Set AI work mode Success! enAIWorkMode[%d]", P1(m));
    } else {
        AI_LOGE("Invalid Work Mode, Set AI Work Mode Failed! workMode[%d]", P1(m));
    }
}

void SetEffectMicType(AudSerMsg *m)
{
    const uint32_t type = U1(m);
    if (type >= 2u) {
        AI_LOGE("[%s]invalid enEffectMicType[%#x], AudAI set enEffectMicType failed", "AudAISetEffectMicType", type);
        return;
    }
    Task().enEffectMicType = type;
    // The microphone type brings its own gain, 6 for type 0 and 0 for type 1. It replaces the user
    // gain of rows 40 to 42, so an earlier user setting for the first array is lost.
    const int32_t gain = type == 0u ? 6 : 0;
    for (uint32_t e = 40u; e <= 42u; ++e) {
        Equip(e).userGain = gain;
        RecalcGain(e, gain);
    }
    AI_LOGI("[%s]Set Mic Array In Gain Success! ulCurMicArr[0]Level:[%d]", "AudAISetMicInGain", gain);
}

void SetAIInputDev(AudSerMsg *m)
{
    Task().enAIInputDev = U1(m);
    AI_LOGI("[%s]AudAISetAIInputDev enAIInputDev:%d", "AudAISetAIInputDev", P1(m));
}

void SetVolInfoSwitch(AudSerMsg *m)
{
    Task().bVolInfoSwitch = U1(m);
    AI_LOGI("[%s]Set Set VolInfo Switch Success! bVolInfoSwitch[%d]", "AudAISetVolInfoSwitch", P1(m));
}

void SetLocalMicMute(AudSerMsg *m)
{
    AI_LOGI("[%s]AI Task Rcv Set Local Mic Mute Msg!", "AudAISetLocalMicMute");
    Task().bMicMute.store(U1(m));
    AI_LOGI("Set Local Mic MUTE Success! bMicMute[%d]", P1(m));
    // Reported as an event after the flag is stored, so a listener that reads the flag in response
    // finds the new value.
    RaiseEvent(kEventType2, kArgMicMute, U1(m), nullptr, 0u);
}

void CapHDMICheckData(AudSerMsg *m)
{
    Equip(50u).level.checkData = U1(m);
    Equip(51u).level.checkData = U1(m);
}

void PlayCompound(AudSerMsg *m)
{
    (void)m;
    Task().bIsFirstPlay = 1u;
}

// ---- Microphone arrays -----------------------------------------------------------------------

void MALink(AudSerMsg *m)
{
    // Eight bytes: one raw word, then one 16-bit link word for each of the three arrays.
    auto *w = static_cast<uint16_t *>(MsgData(m, 8u));
    if (w == nullptr) {
        AI_CHECK_PTR("AudAIProMALink", "pstMsg");
        return;
    }
    AiTaskInfo &t = Task();
    t.maLinkRaw = w[0];
    for (uint32_t k = 0; k < 3u; ++k) {
        t.bMicArrLink[k] = w[1u + k];
    }
    AI_LOGI("AIMaLink  abMicArrLink[0] = %u, abMicArrLink[1] = %u, abMicArrLink[2] = %u", t.bMicArrLink[0],
            t.bMicArrLink[1], t.bMicArrLink[2]);
    if (t.bMicArrLink[0] == 0u) {
        for (uint32_t e = 40u; e <= 42u; ++e) {
            // With the first array unlinked, its rows are reset here so that they do not go on
            // showing the last measured level.
            Equip(e).level.dBu = 0;
        }
    }
    uint16_t words[4] = {w[0], w[1], w[2], w[3]};
    (void)HalCmd(14u, words);
    for (uint32_t k = 0; k < 3u; ++k) {
        // A link word may be any nonzero number, but the flags below want 0 or 1.
        const uint32_t link = t.bMicArrLink[k] != 0u ? 1u : 0u;
        for (uint32_t i = 0; i < 3u; ++i) {
            // Ports and rows are both laid out three per array: k of 2 and i of 1 give the port
            // seven after MICARR1_1 and row 47. The flags are set and cleared together, so
            // unlinking an array also takes its local route away.
            Port(AUDIO_INPORT_MICARR1_1 + 3u * k + i).bUsed.store(link);
            Equip(40u + 3u * k + i).bInsert.store(link);
            Port(AUDIO_INPORT_MICARR1_1 + 3u * k + i).toAo.store(link);
        }
    }
    // Must follow the storing of the link words, which decide whether a version text is built or
    // cleared.
    UpdateMAVersion(0u);
    UpdateMAVersion(1u);
    const uint8_t l1 = t.bMicArrLink[0] != 0u ? 1u : 0u;
    // The link event goes out only when the first array's state changes, while the versions below
    // are reported on every link message.
    if (l1 != t.lastArr1Link) {
        t.lastArr1Link = l1;
        RaiseEvent(kEventType2, kArgArr1Link, l1, nullptr, 0u);
    }
    ReportVersions();
}

void MAVersion(AudSerMsg *m)
{
    // Layout of the payload, 24 bytes in all. The three words are carried but not used here.
    struct Rec {
        uint32_t mic;
        uint32_t words[3];
        uint32_t len;
        uint8_t bytes[4];
    };
    const auto *r = static_cast<const Rec *>(MsgData(m, sizeof(Rec)));
    if (r == nullptr) {
        AI_CHECK_PTR("AudAIProMAVersion", "pstMsg");
        return;
    }
    if (r->mic >= 3u) {
        AI_LOGE("[%s]AudAIProMAVersion enMicId error, enMicId[%d]", "AudAIProMAVersion", static_cast<int>(r->mic));
        return;
    }
    if (r->len != 4u) {
        AI_LOGE("[%s]AudAIProMAVersion ulDataLen error, ulDataLen[%d]", "AudAIProMAVersion", static_cast<int>(r->len));
        return;
    }
    // Only the raw bytes are kept. The readable text is rebuilt by UpdateMAVersion at the next
    // link message or array switch, so a new version does not show up by itself.
    std::memcpy(Task().maVersion[r->mic], r->bytes, 4u);
}

void MaSetSleep(AudSerMsg *m)
{
    AI_LOGI("[%s]AudAiProcMaSetSleep: bSleep[%u].", "AudAiProcMaSetSleep", U1(m));
    AudMicSetSleep(U1(m));
}

void SyncMicStatus(AudSerMsg *m)
{
    if (m->sdwParam1 == 0) {
        AI_CHECK_PTR("AudAIProSyncMicStatusMsg", "msg");
        return;
    }
    // The HAL is given the whole message and not just its payload, so the null check above covers
    // the pointer inside it.
    if (HalCmd(12u, m) != AUDAI_HAL_OK) {
        AI_LOGE("[%s]Audio Mic Sync Mic Status Failed!", "AudAIProSyncMicStatusMsg");
    }
}

// ---- Terminal and CPU ------------------------------------------------------------------------

uint32_t Word(const uint8_t *rec, uint32_t i)
{
    // Copied bytewise because a byte buffer need not be aligned for a 32-bit read. Index 3 reads
    // bytes 12 to 15; for the 24-byte CPU record the index must stay within 0 to 5.
    uint32_t v = 0;
    std::memcpy(&v, rec + 4u * i, 4u);
    return v;
}

void TerminalType(AudSerMsg *m)
{
    AI_LOGI("AI Task Rcv Pro Terminal Type Msg!");
    const uint32_t type = U1(m);
    if (type >= AUDS_TERMINAL_UNSET) {
        AI_LOGE("[%s]Invalid Terminal Type <%#x>", "AudAIProTerminalType", type);
        return;
    }
    AiTaskInfo &t = Task();
    t.terminalType = type;
    // Three of the five words come from the record CpuInfo stored, so that message has to arrive
    // first for them to describe the processor. The other two are asked for now.
    uint32_t cpu[5] = {Word(t.cpuRecord, 3), Word(t.cpuRecord, 4), Word(t.cpuRecord, 5), AudsIsMasterOnAudmCpu(),
                       AudsGetMasterCpuId()};
    if (HalCmd(2u, cpu) != AUDAI_HAL_OK) {
        AI_LOGI("[%s]AIADAPT_E_CMD_SET_CPU_INFO failed!!!", "AudAIProTerminalType");
    }
    // The cast is there because HalCmd takes a pointer to non-const data. A failure here ends the
    // handler before the MIC1 report and the microphone start, while the CPU information failing
    // above is only logged.
    const uint32_t ret = HalCmd(3u, const_cast<char *>(AudmGetCustCfgPath()));
    if (ret != AUDAI_HAL_OK) {
        AI_LOGE("[%s]AIAdapt CMD Control Failed ret[%x]", "AudAIProTerminalType", ret);
        return;
    }
    AudInputPortNotifyEvent(AUDIO_INPORT_MIC1, 0u, 1u);
    // The microphone is brought up only if both CPU words are nonzero, and the terminal init runs
    // only once the HAL command has succeeded.
    if (Word(t.cpuRecord, 3) != 0u && Word(t.cpuRecord, 4) != 0u) {
        const uint32_t mic = HalCmd(10u, nullptr);
        if (mic == AUDAI_HAL_OK) {
            (void)AudMic_AdaptTermInit();
        } else {
            AI_LOGE("[%s]AIAdapt Mic Control  Init Failed ret[%x]", "AudAIProTerminalType", mic);
        }
    }
    AI_LOGI("[%s]Set Pro Terminal Type Success! terminalId[%#x]", "AudAIProTerminalType", type);
}

void TerminalSleep(AudSerMsg *m)
{
    AiTaskInfo &t = Task();
    // Stored before the HAL is asked, so the state is kept even if the command fails.
    t.sleepStatus = U1(m);
    uint32_t v = t.sleepStatus;
    const uint32_t ret = HalCmd(5u, &v);
    if (ret != AUDAI_HAL_OK) {
        AI_LOGI("[%s]AIAdapt CMD Control Failed, cmd: AudAIProcTerminalSleepMsg ret[%x]", "AudAIProcTerminalSleepMsg",
                ret);
    }
}

void CpuInfo(AudSerMsg *m)
{
    const void *d = MsgData(m, 24u);
    if (d == nullptr) {
        AI_CHECK_PTR("AudAIProCpuInfo", "pstMsg");
        return;
    }
    // Six 32-bit words, kept as raw bytes and read back through Word.
    std::memcpy(Task().cpuRecord, d, 24u);
    AI_LOGI("[%s]Cpu<%#x> Cfg OK! ", "AudAIProCpuInfo", Word(Task().cpuRecord, 0));
}

void SetAdaptScoSample(AudSerMsg *m)
{
    // Loaded once into a local, so the pointer tested for null is the very one called, even if
    // another thread swaps it in between.
    const AiTaskInfo::ScoFn fn = Task().aiAdaptSetScoSamplePtr.load();
    if (fn == nullptr) {
        AI_CHECK_PTR("AudAiSetAdaptScoSample", "pstAIProInfo->aiAdaptSetScoSamplePtr");
        return;
    }
    const uint32_t ret = fn(U1(m));
    if (ret == AUDAI_HAL_OK) {
        AI_LOGI("Ai Set Adapt ScoSample[%d] ok", P1(m));
    } else {
        AI_LOGE("Ai Set Adapt ScoSample[%d] fail, ret[%d]", P1(m), static_cast<int>(ret));
    }
}

void SetSrEnable(AudSerMsg *m)
{
    AI_LOGI("[%s]Set SrEnable Enable :[%d]", "AudAISetSrEnable", P1(m));
    uint32_t v = U1(m);
    const uint32_t ret = HalCmd(6u, &v);
    if (ret != AUDAI_HAL_OK) {
        AI_LOGE("[%s]AOADAPT_E_CMD_SET_SR_ENABLE CMD Failed 0x%x", "AudAISetSrEnable", ret);
    }
}

// Shared body for handlers that merely store parameter 1. The member pointer names the target
// field, which must be a plain uint32_t and not an atomic.
void SimpleWord(uint32_t AiTaskInfo::*field, AudSerMsg *m)
{
    Task().*field = U1(m);
}

void UpStreamPort(AudSerMsg *m)
{
    SimpleWord(&AiTaskInfo::upStreamPort, m);
}

void PrimHalPlay(AudSerMsg *m)
{
    SimpleWord(&AiTaskInfo::primHalPlayStatue, m);
}

void PrimHalRecord(AudSerMsg *m)
{
    SimpleWord(&AiTaskInfo::primHalRecordStatue, m);
}

void DevStreamConnect(AudSerMsg *m)
{
    // Both the connect and the disconnect row lead here, and the message id passed on tells them
    // apart.
    AudAiProcDevStreamConnect(m->uwMsgID, U1(m), static_cast<uint32_t>(m->sdwParam2));
}

void AndroidOutDecodeSource(AudSerMsg *m)
{
    AudAiProcAndroidOutDecodeSource(U1(m), static_cast<uint32_t>(m->sdwParam2));
}

// With the microphone-array enhancement on the slave processor, the slave's input task and
// voice processing get this side's beam switches and gains, the input level step and the input
// equaliser.
void SendToSlave(uint32_t dst, uint16_t id, intptr_t p1, int32_t p2, const char *failure)
{
    AudSerMsg m = {};
    m.uwMsgID = id;
    m.sdwParam1 = p1;
    m.sdwParam2 = p2;
    // A failed send is logged and the remaining settings still go out. The failure text is used as
    // a format and must hold exactly one %s, which receives the fixed tag.
    if (AudsTransferMsg2DstCpu(AudsGetSlaveCpuId(), kTaskId, dst, &m, 0u) != 0u) {
        AI_LOGE(failure, "AudAISyncSlaveCfg");
    }
}

// Runs when the slave reports that its start-up is finished, and does nothing unless the
// enhancement is configured to run there. A missing capability skips the switches, gains and step,
// but the equaliser is still sent.
void SyncSlaveCfg(AudSerMsg *)
{
    const AudmApaCfg *apa = AudmGetApaCfg();
    if (apa == nullptr || apa->mcseOnSlaveSwh == 0u) {
        return;
    }
    const AudmDevCapacity *cap = AudmGetInDevCapByAdaptId(0u);
    if (cap == nullptr) {
        AI_LOGE("[%s]Audio get InCap Failed!", "AudAISyncBeamEnableAndGainToSlave");
    } else {
        for (uint32_t i = 0; i < cap->subDevNum && i < AUDM_SUB_DEV_MAX; ++i) {
            const AudmSubDevCap &sub = cap->subDevs[i];
            // A sub-device without a valid row has no switch or gain on this side to send.
            if (sub.equipId >= AUDAI_EQUIP_NUM) {
                continue;
            }
            const AiEquip &e = Equip(sub.equipId);
            // The slave is addressed by sub-device number, not by this side's row index.
            SendToSlave(TASKIDX_AUDAI, AUD_MSG_INPUT_SWITCH, static_cast<intptr_t>(sub.subDev),
                        static_cast<int32_t>(e.bEnable.load()), "[%s]Send Input Beam Enable Msg To Slave Failed!");
            // The gain goes out unscaled and the level step follows as its own message. A receiver
            // that treats them as SetAudioInGain does would otherwise apply the step twice.
            SendToSlave(TASKIDX_AUDAI, AUD_MSG_INPUT_GAIN, static_cast<intptr_t>(sub.subDev), e.userGain,
                        "[%s]Send Input Beam Gain Msg To Slave Failed!");
        }
        SendToSlave(TASKIDX_AUDAI, AUD_MSG_SET_INPUT_LEVEL_GAIN, static_cast<intptr_t>(Task().inputLevelStep), 0,
                    "[%s]Send Input GainLevelStep Msg To Slave Failed!");
    }
    const float *eq = AudApaGetInputEqGains();
    for (uint32_t k = 0; k < kInputEqBands; ++k) {
        // Gains travel as whole numbers, with the fraction cut off: 2.7 is sent as 2. Without a
        // table each band is sent as 0.
        SendToSlave(TASKIDX_AUDMAEC, AUD_MSG_SET_INPUT_EQ_PARAM, static_cast<intptr_t>(k),
                    eq != nullptr ? static_cast<int32_t>(eq[k]) : 0, "[%s]Send Input EqParam Msg To Slave Failed!");
    }
}

void DriveReport(AudSerMsg *m)
{
    (void)m;
    if (ReportSysDevInfo() != 0u) {
        AI_LOGE("[%s]AiReportSysDevInfo failed", "AudAIProDriveReportAIMsg");
    }
}

// The UAC input of another processor: checked and added to the soft input-side buffer.
void RcvDataMsg(AudSerMsg *m)
{
    // A negative length counts as 0, because cast straight to unsigned it would become a huge
    // size. With length 0, MsgData is not called and the pointer stays null.
    const uint32_t len = m->sdwParam2 > 0 ? static_cast<uint32_t>(m->sdwParam2) : 0u;
    const auto *d = len != 0u ? static_cast<const uint8_t *>(MsgData(m, len)) : nullptr;
    if (d == nullptr) {
        AI_CHECK_PTR("AudAIRcvDataMsg", "msgPtr");
    }
    RcvCodecCpuData(d, len);
    std::atomic<uint32_t> &records = Task().rcvCodecCpuRecords;
    // A separate load and store instead of an atomic increment, which is correct only while this
    // handler is the counter's sole writer.
    records.store(records.load(std::memory_order_relaxed) + 1u, std::memory_order_relaxed);
}

using Handler = void (*)(AudSerMsg *);
// One row of the dispatch table: a message id and the function that handles it.
struct CtrlRow {
    uint16_t id;
    Handler handler;
};

// Searched in this order; rows without a handler are taken silently.
const CtrlRow kCtrl[] = {
    {AUD_MSG_INPUT_GAIN, SetAudioInGain},
    {AUD_MSG_INPUT_SWITCH, SetAudioInSwitch},
    {AUD_MSG_DEBUG_INPUT_SWITCH, SetDbInputSwitch},
    {AUD_MSG_INPUT_KEY_SWITCH, SetAudioInKeySwitch},
    {AUD_MSG_LINEIN_TO_REMOTE, LineToRemote},
    {AUD_MSG_QUIT, nullptr},
    {AUD_MSG_SET_SAMPLERATE_AND_FRAMELEN, SetSampleRateAndFrameLen},
    {AUD_MSG_VOL_INFO_SWITCH, SetVolInfoSwitch},
    {AUDS_MSG_SYNC_STATUS_TO_MASTER, SyncMicStatus},
    {AUD_MSG_LOCAL_MIC_MUTE, SetLocalMicMute},
    {AUD_MSG_3A_WORK_MODE, SetWorkMode},
    {AUD_MSG_SET_EFFECT_MIC, SetEffectMicType},
    {AUD_MSG_MA_LINK_STATUS, MALink},
    {AUD_MSG_MA_REPORT_VERSION, MAVersion},
    {AUD_MSG_MA_SET_SLEEP, MaSetSleep},
    {AUD_MSG_AIO_MAP, nullptr},
    {AUD_MSG_TERMINAL_TYPE, TerminalType},
    {AUD_MSG_SYNC_MIC_KEY_CTRL, nullptr},
    {AUD_MSG_LINEIN_LOCAL_OUT, LineToLocal},
    {AUD_MSG_ENC_HOLD, EncHold},
    {AUD_MSG_LINEIN_MODE, LineInMode},
    {AUD_MSG_INPUT_INSERT, nullptr},
    {AUD_MSG_AI_SET_INPUT_DEV, SetAIInputDev},
    {AUD_MSG_CAP_HDMI_CHECKDATA, CapHDMICheckData},
    {AUD_MSG_PLAY_COMPOUND, PlayCompound},
    {AUD_MSG_MIRRA_GAIN_CHANGE, RcvMirraGainAndVersion},
    {AUD_MSG_LINE_IN_INSERT, ProLineInInsertMsg},
    {AUD_MSG_MIC_ARRAY_MODE, MicArrayMode},
    {AUD_MSG_SET_WAVEOUT_MUTE, nullptr},
    {AUD_MSG_SET_INPUT_GAIN, SetInputGainMsg},
    {AUD_MSG_SYS_DRIVE_REPORT_AI, DriveReport},
    {AUD_MSG_SEND_TOCODECCPU_AI_DATA, RcvDataMsg},
    {AUD_MSG_SLAVE_CPU_INFO, CpuInfo},
    {AUD_MSG_MONIT_EVENT_DATA, ProMonitEventMsg},
    {AUD_MSG_TERMINAL_SLEEP, TerminalSleep},
    {AUD_MSG_OPS_INSERT, ProOpsPlugStatus},
    {AUD_MSG_RESET_IIS, ProResetI2s},
    {AUD_MSG_ANDROD_UPSTREAM_PORT, UpStreamPort},
    {AUD_MSG_ANDROID_PLAYING, PrimHalPlay},
    {AUD_MSG_ANDROID_RECORDING, PrimHalRecord},
    {AUD_MSG_UAC_STREAM_STATE, ProUacInStreamStatus},
    {AUD_MSG_DEV_STREAM_CONNECT, DevStreamConnect},
    {AUD_MSG_DEV_STREAM_DISCONNECT, DevStreamConnect},
    {AUD_MSG_ANDROID_OUT_DECODE_SOURCE, AndroidOutDecodeSource},
    {AUD_MSG_IN_DEVICE_SWITCH, InDeviceSwitch},
    {AUD_MSG_IN_DEVICE_MUTE, InDeviceMute},
    {AUD_MSG_SET_LINEIN_TYPE, SetLineInType},
    {AUD_MSG_SET_OUTPUT_MODE, SetOutPutMode},
    {AUD_MSG_SOFTMIC_GAIN, SetSoftMicGain},
    {AUD_MSG_SCO_SAMPLE_SWITCH, SetAdaptScoSample},
    {AUD_MSG_SOFTMIC_GAIN_ENABLE, SetSoftMicGainEnable},
    {AUD_MSG_WAKE_UP, SetSrEnable},
    {AUD_MSG_SET_INPUT_LEVEL_GAIN, SetAudioInLevelGain},
    {AUD_MSG_SLAVE_INIT_FINISH, SyncSlaveCfg},
};
// Adding or removing a row means changing this number too. An id entered twice would pass the
// check, but only its first row would ever run.
static_assert(sizeof(kCtrl) / sizeof(kCtrl[0]) == 54u, "54 rows");

// ---- Port and device-monitor events ----------------------------------------------------------

void ReportChange(uint32_t port, uint32_t kind, uint32_t state)
{
    // A nonzero kind reports whether the port is in use, zero whether it is plugged. Use of the
    // SHARE port also switches the auxiliary stream.
    if (kind != 0u) {
        AudUpdateInPortUse(port, state);
        if (port == AUDIO_INPORT_SHARE) {
            SetAuxStream(state);
        }
    } else {
        AudUpdateInPortPlug(port, state);
    }
}

void SendToManager(uint16_t id, uint32_t p1, uint32_t p2)
{
    AudSerMsg out = {};
    out.uwMsgID = id;
    out.sdwParam1 = static_cast<intptr_t>(p1);
    out.sdwParam2 = static_cast<int32_t>(p2);
    // The manager task is given as both source and destination, so the message does not name the
    // input task as its sender.
    const uint32_t ret = AudmTransferMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDMCTRL, &out, 0u);
    if (ret != 0u) {
        AI_LOGE("[%s]Send Msg  Failed! SrcTsk[0x%x] MsgID[0x%x] ret[0x%x]", "AudNotifyUsbMicInsert",
                static_cast<unsigned>(TASKIDX_AUDMCTRL), static_cast<unsigned>(id), ret);
    }
}

// Translates the monitor's port types, which have gaps, into input ports. An unlisted type gives
// AUDIO_INPORT_NONE, and the caller compares the result with the port count before using it.
uint32_t PortOfType(uint32_t type)
{
    switch (type) {
        case 1: return AUDIO_INPORT_TRS1;
        case 2: return AUDIO_INPORT_HDMI1;
        case 3: return 46u;
        case 4: return 47u;
        case 5: return AUDIO_INPORT_HDMI4;
        case 6: return AUDIO_INPORT_OPS;
        case 7: return AUDIO_INPORT_TYPE_C;
        case 8: return AUDIO_INPORT_UAC;
        case 14: return AUDIO_INPORT_TYPEC3;
        case 18: return AUDIO_INPORT_TYPEC2;
        default: return AUDIO_INPORT_NONE;
    }
}

void UacInsert(uint32_t v)
{
    AiTaskInfo &t = Task();
    // Taken for a removal and for an insert while the device is already open. Only the first
    // insert after a removal reaches the other branch, which starts the data count afresh.
    if (v != 1u || t.openUacInDev.load() != 0u) {
        t.openUacInDev.store(v);
        AI_LOGI("Set Input EquipMent Insert Success! bInsert<%u>", v);
        if (v == 0u) {
            // Samples left from the removed device would otherwise be heard when the next one is
            // plugged in.
            ClearQueue(Q_AI_UAC_F);
        }
    } else {
        // The count is zeroed before the device is marked open, so a thread that sees it open also
        // sees the fresh count.
        t.ulUacInGetDataCount.store(0u, std::memory_order_relaxed);
        t.openUacInDev.store(1u);
        AI_LOGI("Set Input EquipMent Insert Success! bInsert<%u>", 1u);
    }
    Equip(63u).bInsert.store(v);
    Equip(64u).bInsert.store(v);
}

// Guards the two values below: the address of the raised equaliser gain and the configured gain it
// had before.
std::mutex g_eqMu;
float *g_eqGain = nullptr;
float g_eqBase = 0.0f;

}  // namespace

// Runs the handler of the first row with a matching id. The result is true as well for a known id
// without a handler; false means the table has no such id.
bool DispatchCtrl(AudSerMsg *msg)
{
    for (const CtrlRow &r : kCtrl) {
        if (r.id == msg->uwMsgID) {
            if (r.handler != nullptr) {
                r.handler(msg);
            }
            return true;
        }
    }
    return false;
}

void ProMonitEventMsg(AudSerMsg *msg)
{
    const auto *ev = static_cast<const AudMonitEventInfo *>(MsgData(msg, sizeof(AudMonitEventInfo)));
    if (ev == nullptr) {
        AI_LOGE("Received NULL rcvData in AudAIProcMonitEventMsg");
        return;
    }
    // Only directions 1 and 3 concern the input side, and AudsAiCmdMonitEvent applies the same
    // filter.
    if (ev->direct != 1u && ev->direct != 3u) {
        return;
    }
    AI_LOGI("AiProcMonitEventMsg eventType[%u], portType[%u], cardId[%d], deviceId[%d], insert[%d]", ev->eventType,
            ev->portType, ev->cardId, ev->deviceId, static_cast<int>(ev->insert));
    AiTaskInfo &t = Task();
    // A nonzero event type carries the stream's format, which matters only for UAC, port type 8.
    // Type 0 is the plug event handled further down.
    if (ev->eventType != 0u) {
        if (ev->portType == 8u) {
            t.openUacInDev.store(1u);
            // Stands for a rate that is not in the table, one past its last index.
            uint32_t idx = 8u;
            // The position in this table is used as the rate index: it is compared with kRate48k
            // and stored as the UAC sample rate. The order must therefore match the engine's rate
            // numbering.
            static const uint32_t kRates[8] = {8000, 16000, 22050, 32000, 44100, 48000, 96000, 192000};
            for (uint32_t i = 0; i < 8u; ++i) {
                if (kRates[i] == ev->pcmConfig.rate) {
                    idx = i;
                }
            }
            if (idx == kRate48k) {
                t.uacInSampleNum = AudGetFrameSampleNum(t.uacInSampleRate, 0u);
                AI_LOGI("48K Sample Rate Not Need SRC!");
            } else {
                t.uacInSampleNum = AudGetFrameSampleNum(t.uacInSampleRate, 1u);
            }
            t.uacInSampleRate = idx;
            t.uacInChannels = ev->pcmConfig.channels;
        }
        return;
    }
    if (ev->portType == 8u) {
        UacInsert(ev->insert);
        (void)AIAdaptAIMapConctrl(AUDIO_INPORT_UAC, 0u, ev->insert);
        (void)AIAdaptAIMapConctrl(AUDIO_INPORT_UAC, 2u, ev->insert);
        return;
    }
    const uint32_t port = PortOfType(ev->portType);
    if (port >= AUDAI_PORT_NUM) {
        return;
    }
    const AudAiInputInfo &e = Port(port);
    // The three queues are emptied on insertion and removal alike, so that sound from the previous
    // connection does not run into the next.
    ClearQueue(e.inQue);
    ClearQueue(e.amQue);
    ClearQueue(e.aoQue);
    if (IsJitterQueue(e.inQue)) {
        // Only a port whose input queue runs through a jitter buffer has one to release.
        ReleaseAjbOfQueue(e.inQue);
        AI_LOGI("Ai ajb removed.");
    }
}

void ProOpsPlugStatus(AudSerMsg *msg)
{
    const uint32_t state = U1(msg);
    Task().opsPlug = state;
    (void)AIAdaptAIMapConctrl(AUDIO_INPORT_OPS, 0u, state);
    AI_LOGI("[%s]ai rcv ops plug status msg, state[%d]", "AudAIProcOpsPlugStatus", static_cast<int>(state));
    // Kind 0, so ReportChange treats the state as plugged or unplugged and not as use.
    AudInputPortNotifyEvent(AUDIO_INPORT_OPS, 0u, state);
}

void ProUacInStreamStatus(AudSerMsg *msg)
{
    AiTaskInfo &t = Task();
    t.opsUacInStreamState = U1(msg);
    // The fade starts over when the stream starts or stops: a 1 after a 0 resets it, a second 1
    // does not.
    if (t.opsUacInStreamState != t.lastStreamState) {
        ResetSoftAjbFade();
        AI_LOGI("Ai Rcv stream state, Status[%d]", static_cast<int>(t.opsUacInStreamState));
    }
    t.lastStreamState = t.opsUacInStreamState != 0u ? 1u : 0u;
}

void ProLineInInsertMsg(AudSerMsg *msg)
{
    Task().bLineInsert = U1(msg);
    // Parameter 1 is passed on at its full width to AUDAM, which receives the same message id.
    if (Send(kTaskId, TASKIDX_AUDAM, AUD_MSG_LINE_IN_INSERT, msg->sdwParam1, 0) == 0u) {
        AI_LOGI("[%s]Send Msg To Del Site Success", "AudAIProLineInInsertMsg");
    } else {
        AI_LOGE("[%s]Send Msg To Del Site Fail", "AudAIProLineInInsertMsg");
    }
}

void ProResetI2s(AudSerMsg *msg)
{
    (void)Send(TASKIDX_AUDCTRL, TASKIDX_AUDCTRL, AUD_MSG_RESET_REF, 0, 0);
    // A local copy, because HalCmd wants the address of the value. The reference reset has been
    // posted by then, ahead of the HAL command.
    uint32_t v = U1(msg);
    (void)HalCmd(34u, &v);
}

}  // namespace audai

using namespace audai;

extern "C" void AudNotifyUsbMicInsert(uint32_t port, uint32_t kind, uint32_t state)
{
    if (port >= AUDAI_PORT_NUM) {
        return;
    }
    // Stored before the USB ports are combined below, so that the port's new state is part of the
    // result.
    Plug(port).store(state != 0u ? 1u : 0u);
    if (port >= AUDIO_INPORT_USB1 && port <= AUDIO_INPORT_USB6) {
        // The six USB ports are reported as one, under USB1, which stays plugged while any of them
        // is. Removing USB2 with USB3 still in place reports 1; the manager is told the actual
        // port separately.
        uint32_t any = 0;
        for (uint32_t p = AUDIO_INPORT_USB1; p <= AUDIO_INPORT_USB6; ++p) {
            any |= Plug(p).load();
        }
        ReportChange(AUDIO_INPORT_USB1, kind, any);
        // Only the queue of the port that changed is cleared, as the other USB microphones may
        // still be delivering.
        ClearQueue(Port(port).inQue);
        SendToManager(AUD_MSG_SET_USB_MIC_STATUS, port, state);
    } else if (port != AUDIO_INPORT_SOFT_MIC) {
        ReportChange(port, kind, state);
    }
    AI_LOGI("InputPortChanges portid[%s:%u] event[%u]", "AUDIO_INPORT", port, state);
    const uint32_t first = AudAiGetInputMapId(port);
    const uint32_t ch = Port(port).chnnl.load();
    // A port covers as many consecutive rows as it has channels: with two channels, first and
    // first + 1 are marked. The second condition stops the loop at the end of the table if the map
    // id is large.
    for (uint32_t c = 0; c < ch && first + c < AUDAI_EQUIP_NUM; ++c) {
        Equip(first + c).bInsert.store(state);
    }
    // The planes belong to the step: it clears them when it next runs.
    ClearNext(port).store(1u);
}

extern "C" void AudSetUsbMicCardId(uint32_t port, uint32_t cardId)
{
    // Card ids exist only for the USB microphone ports, so a call for another port is ignored.
    if (port >= AUDIO_INPORT_USB1 && port <= AUDIO_INPORT_USB6) {
        SendToManager(AUD_MSG_SET_USB_MIC_CARD_ID, port, cardId);
    }
}

extern "C" void AudInputPortNotifyEvent(uint32_t port, uint32_t kind, uint32_t state)
{
    if (port >= AUDAI_PORT_NUM) {
        AI_LOGE("[%s]Invalid param!", __FUNCTION__);
        return;
    }
    ReportChange(port, kind, state);
}

extern "C" void AudsAiCmdMonitEvent(AudMonitEventInfo *info)
{
    if (info == nullptr) {
        AI_CHECK_PTR(__FUNCTION__, "devInfo");
        return;
    }
    if (info->direct != 1u && info->direct != 3u) {
        return;
    }
    // The HAL gets the address of a copy, so whatever it does with the record cannot alter the
    // caller's.
    AudMonitEventInfo copy = *info;
    (void)HalCmd(29u, &copy);
}

// Raises the 2000 Hz band of the microphone equaliser by 2 dB over its configured gain and asks
// AUDCTRL to load the parameters again. The map's pointers are written through, so the change
// outlives this call.
extern "C" void AudAiMicEqAdjust(void)
{
    AudmEqGainMap map = {};
    AudmEqGetGainMapByStr("MCSEPARAM", &map);
    bool done = false;
    // Without frequencies or gains the loop does not start, and the call ends with the failure log
    // and no message.
    for (int32_t i = 0; i < map.bandCount && map.freqs != nullptr && map.gains != nullptr; ++i) {
        if (map.freqs[i] != 2000) {
            continue;
        }
        std::lock_guard<std::mutex> lock(g_eqMu);
        // At most +2 dB over the configured gain, however often the HAL asks.
        if (g_eqGain != &map.gains[i]) {
            // A gain at a new address is taken as a fresh configuration and becomes the base. At
            // the same address the old base is kept: from 3, the first call gives 5 and a second
            // one gives 5 again, not 7.
            g_eqGain = &map.gains[i];
            g_eqBase = map.gains[i];
        } else {
            AI_LOGI("[%s]eq gain already raised", __FUNCTION__);
        }
        map.gains[i] = g_eqBase + 2.0f;
        done = true;
        break;
    }
    // By now the lock has been released, since it lived inside the loop body, so it is not held
    // while the message is sent.
    if (done) {
        AudSerMsg out = {};
        out.uwMsgID = AUD_MSG_APA_SET_ALL_PARAM;
        (void)AudmTransferMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, &out, 0u);
        AI_LOGE("set eq gain success");
    } else {
        AI_LOGE("set eq gain fail");
    }
}

extern "C" const char *AudAiDbgGetMaVersion(uint32_t array)
{
    // Returns the live text, not a copy, so its content changes with the next UpdateMAVersion.
    // Only arrays 0 and 1 have a text.
    return array < 2u ? Task().maVersionText[array] : "";
}
