// The output task's volumes, gains, switches, mutes, local speaker quiet and prompt tones, and
// the level records and statistics of the output ports. The handlers run on the output task's
// thread; the level getters are also called by the input task and the debug commands.
#include <cmath>
#include <cstring>

#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "audio_device.h"
#include "auds_ao_internal.h"
#include "auds_ao_proc.h"
#include "auds_compound.h"
#include "auds_ultrasound.h"

namespace audao {
namespace {

// Port 37 lies inside 0..89, so it passes the range checks below, but the volume and switch
// handlers treat it as a selector for a group of ports. They spread it over the two tables below
// instead of setting a gain or mute on port 37 itself.
constexpr uint32_t kPortAll = 37u;
constexpr uint32_t kAuxOutL = 3u;
constexpr uint32_t kAuxOutR = 4u;
constexpr uint32_t kCompoundOut = 5u;
constexpr uint32_t kLocalAuxOutR = 6u;
constexpr uint32_t kOpsL = 33u;
constexpr uint32_t kOpsR = 34u;
constexpr uint32_t kUvacL = 42u;
constexpr uint32_t kUvacR = 43u;
constexpr uint32_t kCompoundIn = 99u;
constexpr uint32_t kDevInfoBytes = 384u;
constexpr uint32_t kHalCmdPortSwitch = 35u;

// The ports the ALL volume sets, in this order, and the six the ALL switch and the quiet mute.
constexpr uint32_t kMainGainPorts[] = {0u, 1u, 2u, kAuxOutL, kAuxOutR, kLocalAuxOutR, kCompoundOut};
// Port 5 takes part in the ALL volume but is absent here, so neither the ALL switch nor the local
// quiet mutes it. Both of those write the same per-port mute, so the last message handled decides.
constexpr uint32_t kMainMutePorts[] = {0u, 1u, 2u, kAuxOutL, kAuxOutR, kLocalAuxOutR};

// Returns 0 on success, AUDAO_ERR_NO_MATRIX before a matrix exists, or the matrix's own code. The
// lock is held until the control call has returned, which keeps a gain change from landing in the
// middle of a period's mix.
uint32_t OutGain(uint32_t port, float db)
{
    AcmMatrix *m = Info().matrix.load();
    if (m == nullptr) {
        return AUDAO_ERR_NO_MATRIX;
    }
    AcmMatrixOutPortStatus st = {};
    st.portId = port;
    st.gainLevel = db;
    std::lock_guard<std::mutex> lock(Info().matrixMu);
    return AcmMatrix_Ctrl(m, ACM_MATRIX_CMD_SET_OUT_GAIN, &st);
}

uint32_t OutMute(uint32_t port, uint32_t mute)
{
    AcmMatrix *m = Info().matrix.load();
    if (m == nullptr) {
        return AUDAO_ERR_NO_MATRIX;
    }
    AcmMatrixOutPortStatus st = {};
    st.portId = port;
    st.mute = mute;
    std::lock_guard<std::mutex> lock(Info().matrixMu);
    return AcmMatrix_Ctrl(m, ACM_MATRIX_CMD_SET_OUT_MUTE, &st);
}

// One record serves both the mute and the gain command. The caller fills the field its command is
// about and passes zero for the other.
uint32_t InPortCtl(uint32_t cmd, uint32_t port, uint32_t mute, float db)
{
    AcmMatrix *m = Info().matrix.load();
    if (m == nullptr) {
        return AUDAO_ERR_NO_MATRIX;
    }
    AcmMatrixInPortStatus st = {};
    st.portId = port;
    st.mute = mute;
    st.gainLevel = db;
    std::lock_guard<std::mutex> lock(Info().matrixMu);
    return AcmMatrix_Ctrl(m, cmd, &st);
}

// Sets a port's output gain and keeps it (whole dB) when the matrix took it.
void ApplyPortGain(uint32_t port, float db)
{
    const uint32_t ret = OutGain(port, db);
    if (ret != 0u) {
        AO_LOGE("Out Gain Failed, lGainLevel[%fDb] ret[0x%x]", static_cast<double>(db), ret);
        return;
    }
    // The cast drops the fraction towards zero, so -7.5 dB is kept as -7 while the matrix holds
    // the exact value. A refused gain returns above and leaves the kept value as it was.
    Info().vol.port[port].gain = static_cast<int32_t>(db);
}

// Maps a volume step to dB: 0 is silence at -100, negative steps give the -45 floor, 1..14 climb
// by 3 dB each, and 15 or more stay at 0. Step 1 gives -42, step 10 gives -15 and step 14 gives
// -3, so the result is never positive.
int32_t NominalGain(int32_t v)
{
    if (v == 0) {
        return -100;
    }
    if (v < 0) {
        return -45;
    }
    if (v >= 15) {
        return 0;
    }
    return 3 * v - 45;
}

void ReportPlayStatus(uint32_t status)
{
    AudAoSetCompoundPlayStatus(status);
}

}  // namespace

// Restores the volume state's defaults only; it sends nothing to the matrix or the library. Gains
// and mutes kept here match the matrix only if that is at its defaults too, because SetOutPortMute
// skips a mute equal to the kept one.
void ResetVolState()
{
    VolState &v = Info().vol;
    v.volumeLevel = 0;
    v.AllGain = 0.0f;
    v.fGainLevelStep = 1.0f;
    v.fGainLevelStepBelowZero = 3.0f;
    v.outHeighten = 0u;
    v.bPlayCompound = 0u;
    for (uint32_t p = 0; p < AUDAO_OUT_PORT_NUM; ++p) {
        v.port[p] = PortSetting();
        v.level[p].meter = AudVolInfo{};
        // The assignment above clears the whole meter, so the frame count has to be set after it.
        v.level[p].meter.frames = AUD_VOL_MAX_FRAMES;
        v.level[p].levelPlus24.store(0);
        v.level[p].levelIndex.store(0u);
        v.stats.cur[p].store(0u);
        v.stats.max[p].store(0u);
        // The minimum starts at 0, and no unsigned level is below that, so it stays 0 until the
        // first AUDAO_LEVEL_TABLE_ADVANCE raises it to UINT32_MAX.
        v.stats.min[p].store(0u);
        v.stats.sum[p].store(0u);
        for (uint32_t k = 0; k < kLevelHistory; ++k) {
            v.stats.history[p][k].store(0u);
        }
    }
    v.stats.position.store(0u);
    v.stats.calls.store(0u);
}

// Turns an equipment id and a volume step into port gains. The ALL port goes through the
// adjustable step and the heighten offset, while a single port below 37 gets the nominal dB
// directly. Ports above 37 get no gain here; the UVAC pair has its own handler.
void SetAudioOutGain(uint32_t equip, int32_t level)
{
    VolState &v = Info().vol;
    const uint32_t port = AudmOutEquipIdToPort(equip);
    if (port >= AUDAO_OUT_PORT_NUM) {
        AO_LOGE("[%s]Bad enAudioOut, Set SPK Gain Failed! enAudioOut[%d]", "AudAoSetAudioOutGain",
                static_cast<int>(port));
        return;
    }
    const int32_t c = NominalGain(level);
    AO_LOGI("Out Gain: enAudioOut[%d] lGainLevel[%ddB]", static_cast<int>(port), static_cast<int>(c));
    v.volumeLevel = level;
    if (port == kPortAll) {
        const float step = c >= 0 ? v.fGainLevelStep : v.fGainLevelStepBelowZero;
        // The nominal curve moves 3 dB per step, so dividing by 3 and multiplying by the
        // configured step changes its slope. Step 10 is -15 dB nominal: with the default 3.0 it
        // stays -15, with 1.5 it becomes -7.5, and heightening then lifts that to -1.5.
        float g = static_cast<float>(c) / 3.0f * step;
        if (v.outHeighten != 0u) {
            g += 6.0f;
        }
        for (uint32_t p : kMainGainPorts) {
            ApplyPortGain(p, g);
        }
        v.AllGain = g;
        // Port 0's device entry stands for the main output and keeps the raw volume step, not the
        // dB value. The gains are already in force by now, so a missing entry only leaves that
        // record without the new step.
        AudmDevCapacity *cap = AudmGetOutDevCapByPortId(0u);
        if (cap == nullptr) {
            AO_CHECK_PTR("AudAoSetAudioOutGain", "outPortCap");
            return;
        }
        cap->volume = static_cast<uint32_t>(level);
        AO_LOGI("Ao set mainout device[%s] gain:[%u]", cap->devName, static_cast<unsigned>(level));
    } else if (port < kPortAll) {
        ApplyPortGain(port, static_cast<float>(c));
    }
}

// Mutes a port in two places: the library's port switch first, then the matrix. A missing or
// failing library command is only logged and the matrix is still handled, so the return value
// reports the matrix alone.
uint32_t SetOutPortMute(uint32_t port, uint32_t mute)
{
    AoInfo &t = Info();
    // The library is told every time: its own switch may have been changed by a plug event.
    const AoInfo::CmdFn cmd = t.cmdControlFunc.load();
    // The library's record carries a switch state, the opposite of a mute: muting port 3 sends {3,
    // 0} and unmuting it sends {3, 1}.
    uint32_t rec[2] = {port, mute == 0u ? 1u : 0u};
    if (cmd == nullptr) {
        AO_CHECK_PTR("AudAoSetOutPortMute", "g_aoInfo.halAdaptFunc.cmdControlFunc");
    } else {
        const uint32_t r = cmd(kHalCmdPortSwitch, rec);
        if (r != AUDAO_HAL_OK) {
            AO_LOGE("[%s]AOADAPT_E_CMD_SET_LINEOUT_INSERT CMD Failed[%x]", "AudAoSetOutPortMute", r);
        }
    }
    // The matrix is asked only when the mute differs from the kept one. As the kept value changes
    // only after the matrix accepted it, a refused mute is tried again on the next call with the
    // same value.
    if (port >= AUDAO_OUT_PORT_NUM || t.vol.port[port].mute == mute) {
        return 0u;
    }
    const uint32_t ret = OutMute(port, mute);
    if (ret != 0u) {
        AO_LOGI("[%s]Set Out Port Quiet Failed, outQuiet[%uDb] ret[0x%x]", "AudAoSetOutPortMute", mute, ret);
        return ret;
    }
    AO_LOGI("Set Out equip [%d] Quiet [%d]", static_cast<int>(port), static_cast<int>(mute));
    t.vol.port[port].mute = mute;
    return 0u;
}

// Feeds one block of a port's samples to its meter and publishes the result. The meter keeps its
// state between calls; readers on other threads use only the two atomics.
void UpdateLevel(uint32_t port, const int16_t *data, uint32_t samples)
{
    if (port >= AUDAO_OUT_PORT_NUM || data == nullptr || samples == 0u) {
        return;
    }
    PortLevel &l = Info().vol.level[port];
    // When the meter returns nonzero there is no new result to publish, and readers go on seeing
    // the previous level.
    if (AudVolumeCalc(&l.meter, data, samples) != 0u) {
        return;
    }
    // The two values are stored separately with relaxed order, so a reader may briefly pair a new
    // level with the previous index. Don't build logic that needs both from the same block.
    l.levelPlus24.store(l.meter.shiftedLevel, std::memory_order_relaxed);
    l.levelIndex.store(l.meter.bars, std::memory_order_relaxed);
}

}  // namespace audao

using namespace audao;

extern "C" void AudAoSetAudioOutGain(const AudSerMsg *msg)
{
    if (msg == nullptr) {
        AO_CHECK_PTR("AudAoSetAudioOutGain", "pstMsg");
        return;
    }
    SetAudioOutGain(static_cast<uint32_t>(msg->sdwParam1), msg->sdwParam2);
}

extern "C" void AudAoSetOutHeighten(const AudSerMsg *msg)
{
    if (msg == nullptr) {
        AO_CHECK_PTR("AudAoSetOutHeighten", "pstMsg");
        return;
    }
    VolState &v = Info().vol;
    v.outHeighten = msg->sdwParam1 != 0 ? 1u : 0u;
    AO_LOGI("Set Audio  Out Heighten=%u", v.outHeighten);
    // The offset is part of the ALL gain calculation, so the kept volume step is applied again to
    // make the change audible at once. Sending the same flag twice adds nothing, since the gain is
    // computed afresh from the step.
    SetAudioOutGain(kPortAll, v.volumeLevel);
}

// Takes the step in tenths of a dB: 1..30 become 0.1..3.0, so 15 means 1.5. Anything else,
// including negative values that turn into huge unsigned ones, puts the default 1.0 back instead
// of keeping the earlier step.
extern "C" void AudAoSetGainLevelStep(const AudSerMsg *msg)
{
    if (msg == nullptr) {
        AO_CHECK_PTR("AudAoSetGainLevelStep", "pstMsg");
        return;
    }
    const uint32_t p1 = static_cast<uint32_t>(msg->sdwParam1);
    VolState &v = Info().vol;
    if (p1 >= 1u && p1 <= 30u) {
        v.fGainLevelStep = static_cast<float>(p1) / 10.0f;
        AO_LOGW("[%s]AudAoSetGainLevelStep fGainLevelStep:[%f] sdwParam1:[%u]", "AudAoSetGainLevelStep",
                static_cast<double>(v.fGainLevelStep), p1);
    } else {
        AO_LOGE("[%s]AudAoSetGainLevelStep Error sdwParam1[%u]", "AudAoSetGainLevelStep", p1);
        v.fGainLevelStep = 1.0f;
    }
}

// Sets the slope for nominal gains below 0 dB, in tenths like the step above but with 3.0 as the
// fallback, which reproduces the nominal curve. The gains in force don't move until the next ALL
// volume or heighten message recomputes them.
extern "C" void AudAoSetGainLevelStepBelowZero(const AudSerMsg *msg)
{
    if (msg == nullptr) {
        AO_CHECK_PTR("AudAoSetGainLevelStepBelowZero", "pstMsg");
        return;
    }
    const uint32_t p1 = static_cast<uint32_t>(msg->sdwParam1);
    VolState &v = Info().vol;
    if (p1 >= 1u && p1 <= 30u) {
        v.fGainLevelStepBelowZero = static_cast<float>(p1) / 10.0f;
        AO_LOGW("[%s]AudAoSetGainLevelStepBelowZero fGainLevelStepBelowZero:[%f] sdwParam1:[%u]",
                "AudAoSetGainLevelStepBelowZero", static_cast<double>(v.fGainLevelStepBelowZero), p1);
    } else {
        AO_LOGE("[%s]AudAoSetGainLevelStepBelowZero Error sdwParam1[%u]", "AudAoSetGainLevelStepBelowZero", p1);
        v.fGainLevelStepBelowZero = 3.0f;
    }
}

// The parameter is already in dB and goes to the four ports unchanged, past the volume curve, the
// steps and the heighten offset. Each port is set on its own, so one refusal doesn't stop the
// rest.
extern "C" void AudAoSetAudioUvacOutGain(const AudSerMsg *msg)
{
    if (msg == nullptr) {
        AO_CHECK_PTR("AudAoSetAudioUvacOutGain", "pstMsg");
        return;
    }
    const int32_t db = static_cast<int32_t>(msg->sdwParam1);
    AO_LOGI("Set Audio UVAC Out Gain, lGainLevel[%ddB]", static_cast<int>(db));
    for (uint32_t p : {kUvacL, kUvacR, kOpsL, kOpsR}) {
        ApplyPortGain(p, static_cast<float>(db));
    }
}

extern "C" void AudAoSetAudioOutSwitch(const AudSerMsg *msg)
{
    if (msg == nullptr) {
        AO_CHECK_PTR("AudAoSetAudioOutSwitch", "pstMsg");
        return;
    }
    const uint32_t port = AudmOutEquipIdToPort(static_cast<uint32_t>(msg->sdwParam1));
    if (port >= AUDAO_OUT_PORT_NUM) {
        AO_LOGE("[%s]Bad audioOut, Set Audio Out Quiet Failed! audioOut[0x%x]", "AudAoSetAudioOutSwitch", port);
        return;
    }
    const uint32_t on = msg->sdwParam2 != 0 ? 1u : 0u;
    AO_LOGI("Out switch, audioOut[%d] on[%d]", static_cast<int>(port), static_cast<int>(on));
    // The wanted state is kept under the port that was addressed: an ALL switch is recorded at
    // index 37, not at the six ports it mutes.
    Info().vol.port[port].on = on;
    if (port == kPortAll) {
        for (uint32_t p : kMainMutePorts) {
            (void)SetOutPortMute(p, on == 0u ? 1u : 0u);
        }
    } else if (port < kPortAll) {
        (void)SetOutPortMute(port, on == 0u ? 1u : 0u);
    }
}

extern "C" uint32_t AudAoGetSpkQuiet(void)
{
    return Info().bSpkQuiet.load();
}

extern "C" int32_t AudAoGetVolumeLevel(void)
{
    return Info().vol.volumeLevel.load();
}

extern "C" uint32_t AudAoSetOutPortMute(uint32_t port, uint32_t mute)
{
    return SetOutPortMute(port, mute);
}

extern "C" void AudAoSetLocalSpkQuiet(const AudSerMsg *msg)
{
    if (msg == nullptr) {
        AO_CHECK_PTR("AudAoSetLocalSpkQuiet", "pstMsg");
        return;
    }
    // The range is checked on the full pointer-wide parameter before it is narrowed, so a value
    // whose low 32 bits happen to be 0 or 1 is still refused.
    const intptr_t p1 = msg->sdwParam1;
    if (p1 != 0 && p1 != 1) {
        AO_LOGE("Bad spkQuiet, Set SpkQuiet Failed! spkQuiet[%d]", static_cast<int>(p1));
        return;
    }
    AoInfo &t = Info();
    const uint32_t quiet = static_cast<uint32_t>(p1);
    t.bSpkQuiet.store(quiet);
    IAEOperLog(AUDM_LOG_LEVEL_INFO, __FILE__, __LINE__, "Local Spk Status Set To SpkQuiet[%d]!", static_cast<int>(quiet));
    for (uint32_t p : kMainMutePorts) {
        (void)SetOutPortMute(p, quiet);
    }
    // The sender restarts its playback cleanly once the speaker is back.
    if (AudAoIsUltraSending() != 0) {
        AudsUltraSendCtx *ctx = AudsUltraGetCtx();
        if (ctx != nullptr) {
            ctx->quietChanged.store(1u);
        }
    }
}

// Sets the prompt tone's mute and its gain in dB on matrix input 99. They are separate commands,
// and a refused mute is logged without holding back the gain.
extern "C" void AudAoSetCompoundGain(const AudSerMsg *msg)
{
    if (msg == nullptr) {
        AO_CHECK_PTR("AudAoSetCompoundGain", "pstMsg");
        return;
    }
    const uint32_t mute = static_cast<uint32_t>(msg->sdwParam1);
    const int32_t gain = msg->sdwParam2;
    AO_LOGW("[%s]AO Task Rcv Compound Gain Msg, bMute[%d] lGain[%d]", "AudAoSetCompoundGain", static_cast<int>(mute),
            static_cast<int>(gain));
    uint32_t ret = InPortCtl(ACM_MATRIX_CMD_SET_IN_MUTE, kCompoundIn, mute, 0.0f);
    if (ret != 0u) {
        AO_LOGE("[%s]Set Compound In Port Mute Failed! bMute[%d] ret[0x%x]", "AudAoSetCompoundGain",
                static_cast<int>(mute), ret);
    }
    ret = InPortCtl(ACM_MATRIX_CMD_SET_IN_GAIN, kCompoundIn, 0u, static_cast<float>(gain));
    if (ret != 0u) {
        AO_LOGE("[%s]Set Compound In Port Gain Failed! lGain[%d] ret[0x%x]", "AudAoSetCompoundGain",
                static_cast<int>(gain), ret);
    }
}

// Stops or starts a prompt tone. With the stop type, index 0 means every tone and any other index
// just that one. Types of 3 and above are refused, as are negative ones, which become large when
// made unsigned.
extern "C" void AudAoPlayCompound(const AudSerMsg *msg)
{
    if (msg == nullptr) {
        AO_CHECK_PTR("AudAoPlayCompound", "pstMsg");
        return;
    }
    const uint32_t index = static_cast<uint32_t>(msg->sdwParam1);
    const uint32_t type = static_cast<uint32_t>(msg->sdwParam2);
    AO_LOGI("AO playback compoundIndex[%u] playType[%u]", index, type);
    if (type >= 3u) {
        AO_LOGE("Invalid Play Type or compoundIndex, Can't Play Compound! playType[%u] compoundIndex[%u]", type, index);
        return;
    }
    if (type == AUDS_COMPOUND_PLAY_STOP) {
        if (index == 0u) {
            AudStopAllCompound();
        } else {
            AudStopCompound(index);
        }
        return;
    }
    // The running tone is suspended and the selection set to index 0 before the new one is chosen.
    // The status goes to 0 in between because AudAoSetCompoundPlayStatus drops repeats: if it
    // still stood at 1, a 1 for the new tone would send no notification.
    AudSuspendCurCompound();
    (void)AudSetCompound(0u, AUDS_COMPOUND_PLAY_ONCE);
    ReportPlayStatus(0u);
    const int32_t ret = AudSetCompound(index, type);
    if (ret != 0) {
        AO_LOGE("[%s]Set Compound Failed!!! ret[%u]", "AudAoPlayCompound", static_cast<unsigned>(ret));
        ReportPlayStatus(0u);
        return;
    }
    AO_LOGI("Set Compound Success! compoundIndex[%u] playType[%u]", index, type);
}

// Forwards only changes of the play status to the control task. With the status at 0, the calls 0,
// 1, 1, 0 send two messages, one for 1 and one for the last 0.
extern "C" void AudAoSetCompoundPlayStatus(uint32_t status)
{
    VolState &v = Info().vol;
    if (status == v.bPlayCompound) {
        return;
    }
    v.bPlayCompound = status;
    AO_LOGW("[%s]Ao Set CompoundPlayStatus[%d] \n", "AudAoSetCompoundPlayStatus", static_cast<int>(status));
    const uint32_t ret =
        Send(TASKIDX_AUDCTRL, TASKIDX_AUDMCTRL, AUDS_MSG_PLAY_COMPOUND_NOTIFY, static_cast<intptr_t>(status), 0);
    if (ret != 0u) {
        AO_LOGE("[%s]Send Msg  Failed! SrcTsk[0x%x] MsgID[0x%x] ret[0x%x]", "AudAoSetCompoundPlayStatus",
                static_cast<unsigned>(TASKIDX_AUDCTRL), static_cast<unsigned>(AUDS_MSG_PLAY_COMPOUND_NOTIFY), ret);
    }
}

// An invalid port gives 0, which is also a possible level, so the caller can't tell the two apart
// by the value.
extern "C" int32_t AudAoGetMainOutVolDbu(uint32_t port)
{
    if (port >= AUDAO_OUT_PORT_NUM) {
        AO_LOGE("[%s]Invalid Main Out Index, ulMainOutIndex[%d]", "AudAoGetMainOutVolDbu", static_cast<int>(port));
        return 0;
    }
    return Info().vol.level[port].levelPlus24.load(std::memory_order_relaxed);
}

// Reading a level also records it: each call updates the port's current, maximum, minimum, sum and
// history. Calling it more often therefore changes the sums and the call count. The returned index
// is the metered one even during sleep, when the statistics count 0.
extern "C" uint32_t AudAoGetMainOutVol(uint32_t port)
{
    if (port >= AUDAO_OUT_PORT_NUM) {
        AO_LOGE("[%s]Invalid Main Out Index, ulMainOutIndex[%d]", "AudAoGetMainOutVol", static_cast<int>(port));
        return 0u;
    }
    AoInfo &t = Info();
    const PortLevel &l = t.vol.level[port];
    LevelStats &s = t.vol.stats;
    const uint32_t index = l.levelIndex.load(std::memory_order_relaxed);
    const uint32_t d = t.sleepStatus.load(std::memory_order_relaxed) != 0u ? 0u : index;
    // Index 0 still counts as 1 in the sum and minimum when the shifted level is -44 or higher,
    // which separates a faint signal from silence. Index 0 at -30 adds 1, index 0 at -50 adds 0,
    // and index 5 adds 5.
    const uint32_t c = (l.levelPlus24.load(std::memory_order_relaxed) < -44 || d != 0u) ? d : 1u;
    s.cur[port].store(d, std::memory_order_relaxed);
    // Passing this test means d is above 0, and then c equals d, so the maximum is the plain
    // index.
    if (d > s.max[port].load(std::memory_order_relaxed)) {
        s.max[port].store(c, std::memory_order_relaxed);
    }
    if (d < s.min[port].load(std::memory_order_relaxed)) {
        s.min[port].store(c, std::memory_order_relaxed);
    }
    s.sum[port].fetch_add(c, std::memory_order_relaxed);
    // Every call in a window rewrites the same slot with the running maximum, so once the window
    // is advanced the slot holds that window's peak.
    const uint32_t pos = s.position.load(std::memory_order_relaxed) % kLevelHistory;
    s.history[port][pos].store(s.max[port].load(std::memory_order_relaxed), std::memory_order_relaxed);
    // One counter serves all ports: reading ports 0, 1 and 2 once each adds 3.
    s.calls.fetch_add(1u, std::memory_order_relaxed);
    return index;
}

extern "C" void AudAoGetLevelStats(uint32_t port, AudAoLevelStats *out)
{
    if (out == nullptr || port >= AUDAO_OUT_PORT_NUM) {
        return;
    }
    const LevelStats &s = Info().vol.stats;
    out->current = s.cur[port].load();
    out->maximum = s.max[port].load();
    out->minimum = s.min[port].load();
    out->sum = s.sum[port].load();
    out->calls = s.calls.load();
}

// The message starts with the level indexes of ports 0, 1, 2 and 3 as four 32-bit words; the rest
// of its 384 bytes stays zero. The incoming message is not read, so it may be null.
extern "C" void AudAOReportSysDevInfo(const AudSerMsg *msg)
{
    (void)msg;
    uint8_t data[kDevInfoBytes] = {};
    const VolState &v = Info().vol;
    const uint32_t words[4] = {v.level[0].levelIndex.load(), v.level[1].levelIndex.load(), v.level[2].levelIndex.load(),
                               v.level[kAuxOutL].levelIndex.load()};
    std::memcpy(data, words, sizeof(words));
    AudSerMsg m = {};
    m.uwMsgID = AUDS_MSG_SYS_GET_AO_DEV_INFO;
    m.sdwParam1 = reinterpret_cast<intptr_t>(data);
    m.sdwParam2 = static_cast<int32_t>(kDevInfoBytes);
    const uint32_t ret = AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDMCTRL, &m, 1u);
    if (ret != 0u) {
        AO_LOGE("[%s]Ao Send Dev Info MSG Failed! ret[0x%x]", "AudAOReportSysDevInfo", ret);
    }
}

// The dB gain last computed for the ALL port, with step and heighten offset included; 0 until the
// first ALL volume.
extern "C" float AudAoGetAllGain(void)
{
    return Info().vol.AllGain;
}

// Answers from the kept setting without asking the matrix. A port out of range reads as not muted.
extern "C" uint32_t AudAoGetPortMute(uint32_t port)
{
    return port < AUDAO_OUT_PORT_NUM ? Info().vol.port[port].mute : 0u;
}

// Asks the matrix itself, so the gain keeps the fraction that the stored whole dB loses. Both
// outputs are written even when the matrix returns an error, so check the code before using them.
// A missing matrix gives AUDAO_ERR_PARAM here, not the setters' AUDAO_ERR_NO_MATRIX.
extern "C" uint32_t AudAoGetOutPortGain(uint32_t port, float *db, uint32_t *mute)
{
    AcmMatrix *m = Info().matrix.load();
    if (m == nullptr || db == nullptr || mute == nullptr) {
        return AUDAO_ERR_PARAM;
    }
    AcmMatrixOutPortStatus st = {};
    st.portId = port;
    std::lock_guard<std::mutex> lock(Info().matrixMu);
    const uint32_t ret = AcmMatrix_Ctrl(m, ACM_MATRIX_CMD_GET_OUT_STATUS, &st);
    *db = st.gainLevel;
    *mute = st.mute;
    return ret;
}

extern "C" uint32_t AudAoGetInPortGain(uint32_t port, float *db, uint32_t *mute)
{
    AcmMatrix *m = Info().matrix.load();
    if (m == nullptr || db == nullptr || mute == nullptr) {
        return AUDAO_ERR_PARAM;
    }
    AcmMatrixInPortStatus st = {};
    st.portId = port;
    std::lock_guard<std::mutex> lock(Info().matrixMu);
    const uint32_t ret = AcmMatrix_Ctrl(m, ACM_MATRIX_CMD_GET_IN_STATUS, &st);
    *db = st.gainLevel;
    *mute = st.mute;
    return ret;
}

// The input task's level report reads the outputs' statistics and, with its own, advances the
// history slot, clears the window and clears the sums. It is the statistics' only writer besides
// AudAoGetMainOutVol, which it also calls: every operation here runs on that one thread.
extern "C" uint32_t AudAoOutLevelTable(uint32_t op, AudAoOutLevelEntry *table, uint32_t count)
{
    LevelStats &s = Info().vol.stats;
    switch (op) {
        // Copies the first count ports, at most 90; a count of 0 is accepted and writes nothing.
        // The history sum adds up the peaks of all kept windows, including the one still running.
        case AUDAO_LEVEL_TABLE_READ:
            if (table == nullptr || count > AUDAO_OUT_PORT_NUM) {
                return AUDAO_ERR_PARAM;
            }
            for (uint32_t p = 0; p < count; ++p) {
                AudAoOutLevelEntry &e = table[p];
                e.current = s.cur[p].load(std::memory_order_relaxed);
                e.maximum = s.max[p].load(std::memory_order_relaxed);
                e.minimum = s.min[p].load(std::memory_order_relaxed);
                e.sum = s.sum[p].load(std::memory_order_relaxed);
                uint32_t total = 0u;
                for (uint32_t k = 0; k < kLevelHistory; ++k) {
                    e.history[k] = s.history[p][k].load(std::memory_order_relaxed);
                    total += e.history[k];
                }
                e.historySum = total;
            }
            return 0u;
        // Starts a new window on the next history slot, wrapping at kLevelHistory. That slot keeps
        // its old peak until AudAoGetMainOutVol next runs for the port.
        case AUDAO_LEVEL_TABLE_ADVANCE:
            s.position.store((s.position.load(std::memory_order_relaxed) + 1u) % kLevelHistory,
                             std::memory_order_relaxed);
            for (uint32_t p = 0; p < AUDAO_OUT_PORT_NUM; ++p) {
                s.max[p].store(0u, std::memory_order_relaxed);
                // The largest value lets the first reading of the window become the minimum. A
                // port not read since then reports UINT32_MAX.
                s.min[p].store(UINT32_MAX, std::memory_order_relaxed);
            }
            return 0u;
        // Clears only the sums; the window's extremes, the history and the call counter carry on.
        case AUDAO_LEVEL_TABLE_CLEAR_SUMS:
            for (uint32_t p = 0; p < AUDAO_OUT_PORT_NUM; ++p) {
                s.sum[p].store(0u, std::memory_order_relaxed);
            }
            return 0u;
        default: return AUDAO_ERR_PARAM;
    }
}

extern "C" uint32_t AudAoOutLevelPosition(void)
{
    return Info().vol.stats.position.load(std::memory_order_relaxed);
}
