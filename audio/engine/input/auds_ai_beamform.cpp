// The input task's beamforming stage: which engine computes the beams (the voice-processing
// library's beamformer, an offload to AUDXPU, the engine's glue), the beams' conversion and
// post-processing, the beam capture, and the MIC1 metering when no beams are computed.
#include <time.h>

#include <atomic>
#include <cstring>

#include "acm_volume.h"
#include "apa_d_api.h"
#include "aud_cap_points.h"
#include "audm_ctrl.h"
#include "audm_xml_apa.h"
#include "auds_ai_internal.h"
#include "auds_beamform.h"
#include "auds_ctrltask.h"
#include "auds_fence.h"
#include "auds_xpu.h"
#include "vyra_audio_msg.h"

namespace audai {
namespace {

// State of the beamforming stage, kept in one static object because each step builds on the last.
// One step fills out, and ref where the engine gives it, as 32-bit planes per beam.
// AudAIProBeamform then derives the 16-bit copies that gain, mute, level and capture work on. The
// counts in mics and beams are capped at init, so loops over them stay inside the arrays.
struct AiBeam {
    uint32_t enable;
    uint32_t initOk;
    uint32_t steps;
    uint32_t mode;
    uint32_t mics;
    uint32_t beams;
    uint32_t bfBypass;  // set by the voice-processing side each data step
    int32_t out[AUD_BF_MAX_BEAMS][AUD_BF_SAMPLES];
    int32_t ref[AUD_BF_MAX_BEAMS][AUD_BF_SAMPLES];
    int16_t out16[AUD_BF_MAX_BEAMS][AUD_BF_SAMPLES];
    int16_t ref16[AUD_BF_MAX_BEAMS][AUD_BF_SAMPLES];
    // The voice library's beamformer: made on first use, never again (a failure is logged once).
    uint32_t bfTried;
    uint32_t bfHandle;
    float block[AUD_BF_MAX_MICS * AUD_BF_SAMPLES * 3u];
    // Ring of the last four steps for each microphone. With delayPos as the slot written now, the
    // slot after it is the oldest and holds the samples of three steps ago.
    int32_t delay[AUD_BF_MAX_MICS][4][AUD_BF_SAMPLES];
    uint32_t delayPos;
    // The offload: one request, 16-bit areas.
    uint32_t dspSupport;
    AudXpuClient xpu;
    int16_t xpuIn[AUD_BF_MAX_MICS * AUD_BF_SAMPLES];
    int16_t xpuOut[AUD_BF_MAX_BEAMS * AUD_BF_SAMPLES];
    float meterState;
    int16_t meterOut[AUD_BF_SAMPLES];
    AudVolInfo micLevel;
};

AiBeam g_beam;
// Longest wait for an AUDXPU answer, in milliseconds. ProcessXpu passes it on with each request,
// so a change counts from the next step.
uint32_t g_xpuWaitMs = AUDXPU_WAIT_MS;

// The offload's timing: with the switch on, each answered request's time from posting to
// completion (microseconds) goes into a ring of the last AUD_BF_XPU_TIME_RING; the input task is
// the only writer, and the debug side reads it between steps.
std::atomic<uint32_t> g_xpuTiming{0u};
struct XpuTimes {
    uint32_t us[AUD_BF_XPU_TIME_RING];
    uint32_t next;
    uint32_t count;
};
XpuTimes g_xpuTimes;

// Microseconds on a clock that setting the wall time does not move, so differences between two
// readings are durations. For example, 2 s and 5000999 ns give 2005000, the rest below a
// microsecond being dropped.
uint64_t MonotonicUs()
{
    timespec t = {};
    (void)clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000u + static_cast<uint64_t>(t.tv_nsec) / 1000u;
}

void RecordXpuTime(uint64_t posted)
{
    const uint64_t took = MonotonicUs() - posted;
    // A duration too long for 32 bits is stored as UINT32_MAX, as a plain cast would wrap it to a
    // small, plausible number.
    g_xpuTimes.us[g_xpuTimes.next] = took > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(took);
    g_xpuTimes.next = (g_xpuTimes.next + 1u) % AUD_BF_XPU_TIME_RING;
    // The count stops at the ring's size while next goes on wrapping; AudAiDbgGetXpuTimes needs
    // both to find the oldest entry.
    if (g_xpuTimes.count < AUD_BF_XPU_TIME_RING) {
        g_xpuTimes.count += 1u;
    }
}

// Limits to the 16-bit range instead of wrapping: 40000 becomes 32767, where a bare cast would
// give -25536.
int16_t Sat16(int32_t v)
{
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

// Silences the 32-bit planes only. The 16-bit ones follow in the same step, when AudAIProBeamform
// converts them.
void ClearBeams()
{
    std::memset(g_beam.out, 0, sizeof(g_beam.out));
    std::memset(g_beam.ref, 0, sizeof(g_beam.ref));
}

// Runs the voice library's beamformer in place: block carries the microphones in as floats and the
// beams out, both at a stride of AUD_BF_3A_SLOT. Without a handle the beams are silent and the
// staging planes stay undelayed.
void Process3A()
{
    uint32_t mics = g_beam.mics;
    uint32_t first = 0u;
    const AudmApaCfg *apa = AudmGetApaCfg();
    if (apa != nullptr && apa->mcseOnSlaveSwh != 0u) {
        mics = 18u;
        // With the array enhancement on the slave, the microphones are read from staging channel 3
        // on, so channel first + m feeds input m.
        first = 3u;
    }
    if (g_beam.bfTried == 0u) {
        g_beam.bfTried = 1u;
        g_beam.bfHandle = BFCreate(mics, g_beam.beams, 0u);
        if (g_beam.bfHandle == 0u) {
            AI_LOGE("BFCreate faile %d %d", static_cast<int>(mics), static_cast<int>(g_beam.beams));
        }
    }
    if (g_beam.bfHandle == 0u) {
        ClearBeams();
        return;
    }
    const uint32_t slot = g_beam.delayPos;
    for (uint32_t m = 0; m < mics; ++m) {
        int32_t *stage = MicStaging(first + m);
        float *in = g_beam.block + m * AUD_BF_3A_SLOT;
        for (uint32_t i = 0; i < AUD_BF_SAMPLES; ++i) {
            in[i] = static_cast<float>(stage[i]);
        }
        // Every later user of the staging plane sees the microphone three steps late, as the
        // beamformer's own delay wants.
        std::memcpy(g_beam.delay[m][slot], stage, AUD_BF_SAMPLES * 4u);
        // The current samples must be in the ring, and already converted into block, before the
        // plane is overwritten. With slot 3, this step is saved in 3 and the plane gets slot 0,
        // written three steps earlier.
        std::memcpy(stage, g_beam.delay[m][(slot + 1u) & 3u], AUD_BF_SAMPLES * 4u);
    }
    g_beam.delayPos = (slot + 1u) & 3u;
    (void)BFProcess(g_beam.bfHandle, g_beam.block, mics);
    for (uint32_t k = 0; k < g_beam.beams; ++k) {
        const float *b = g_beam.block + k * AUD_BF_3A_SLOT;
        for (uint32_t i = 0; i < AUD_BF_SAMPLES; ++i) {
            g_beam.out[k][i] = static_cast<int32_t>(b[i]);
        }
    }
}

// Offloads one step: the microphones are packed one after another as 16-bit samples, the request
// is posted, and the answer is widened into the 32-bit planes. An unanswered or failed request
// gives silent beams and no timing entry.
void ProcessXpu()
{
    g_beam.steps++;
    for (uint32_t m = 0; m < g_beam.mics; ++m) {
        const int32_t *stage = MicStaging(m);
        for (uint32_t i = 0; i < AUD_BF_SAMPLES; ++i) {
            g_beam.xpuIn[m * AUD_BF_SAMPLES + i] = static_cast<int16_t>(static_cast<uint16_t>(stage[i] & 0xFFFF));
        }
    }
    AudDspRequest &r = g_beam.xpu.request;
    std::memset(&r, 0, sizeof(r));
    r.words[1] = g_beam.mics;
    r.words[2] = AUD_BF_SAMPLES;
    // Output size in bytes, hence the factor 2 for 16-bit samples.
    r.outLen = AUD_BF_SAMPLES * g_beam.beams * 2u;
    r.out = g_beam.xpuOut;
    r.in = g_beam.xpuIn;
    // The switch is read once, so turning timing on in the middle of a request cannot record a
    // time measured from 0.
    const bool timed = g_xpuTiming.load(std::memory_order_relaxed) != 0u;
    const uint64_t posted = timed ? MonotonicUs() : 0u;
    if (AudXpuRequest(&g_beam.xpu, TASKIDX_AUDAI, g_xpuWaitMs) != 0u) {
        ClearBeams();
        return;
    }
    if (timed) {
        RecordXpuTime(posted);
    }
    for (uint32_t k = 0; k < g_beam.beams; ++k) {
        for (uint32_t i = 0; i < AUD_BF_SAMPLES; ++i) {
            g_beam.out[k][i] = g_beam.xpuOut[k * AUD_BF_SAMPLES + i];
        }
    }
}

// Runs the engine's glue on the full set of microphone and beam pointers, whatever counts are
// configured. It is the one path here that also hands over the reference planes.
void ProcessCpu()
{
    if (AudFenceGetActiveType() != 0u) {
        return;
    }
    const int32_t *mics[AUD_BF_MAX_MICS];
    int32_t *outs[AUD_BF_MAX_BEAMS];
    int32_t *refs[AUD_BF_MAX_BEAMS];
    for (uint32_t m = 0; m < AUD_BF_MAX_MICS; ++m) {
        mics[m] = MicStaging(m);
    }
    for (uint32_t k = 0; k < AUD_BF_MAX_BEAMS; ++k) {
        outs[k] = g_beam.out[k];
        refs[k] = g_beam.ref[k];
    }
    const int32_t rc = AudDsaProcess(mics, outs, refs, Task().format.frameLen.load(std::memory_order_relaxed));
    if (rc != 0) {
        AI_LOGE("[%s]AI Pro Beamform Failed! lRet[0x%x]", "AudAIProBeamformCpu", static_cast<unsigned>(rc));
    }
}

// Keeps a microphone level going when no beams are computed. The filter state stays in g_beam, so
// it carries on smoothly from one step to the next.
void MeterMic1()
{
    AudMicMeterFilter(PortBuf(AUDIO_INPORT_MIC1), g_beam.meterOut, AUD_BF_SAMPLES, &g_beam.meterState);
    (void)AudVolumeCalc(&g_beam.micLevel, g_beam.meterOut, AUD_BF_SAMPLES);
}

}  // namespace

void ResetBeamForTest()
{
    // The client is released before the memset wipes it. Clearing bfTried also lets the next
    // Process3A try to create its beamformer again.
    AudXpuClientRelease(&g_beam.xpu);
    AudBeamformDeinit();
    std::memset(static_cast<void *>(&g_beam), 0, sizeof(g_beam));
    g_beam.micLevel.frames = 5u;
    std::memset(&g_xpuTimes, 0, sizeof(g_xpuTimes));
    g_xpuTiming.store(0u);
}

}  // namespace audai

using namespace audai;

extern "C" uint32_t AudInitBeamForm(void)
{
    // Set before the enable check because MIC1 is also metered when the configuration has no
    // beamforming.
    g_beam.micLevel.frames = 5u;
    AudmBeamFormCfg cfg = {};
    AudmCopyBeamFormCfg(&cfg);
    if (cfg.enable == 0u) {
        return 0u;
    }
    Task().beamNeedRef = cfg.beamNeedRef;
    Task().beamSendToAo = cfg.beamSendToAo;
    Task().format.bBeamAlg.store(1u);
    g_beam.enable = 1u;
    g_beam.mode = cfg.dsaMode;
    g_beam.mics = cfg.micNum > AUD_BF_MAX_MICS ? AUD_BF_MAX_MICS : cfg.micNum;
    g_beam.beams = cfg.beamOut > AUD_BF_MAX_BEAMS ? AUD_BF_MAX_BEAMS : cfg.beamOut;
    // The offload does not use the engine's own beamformer: a configured DSP is found whether
    // or not that beamformer could be made.
    const AudmDspItemCfg *dsp = AudmGetDspItemCfg();
    if (dsp == nullptr) {
        AI_LOGE("BF get dsp info Failed, null pointer");
        AI_LOGE("BF DSP create handle failed.");
    } else {
        for (int32_t i = 0; i < dsp->dspItemNum && i < static_cast<int32_t>(AUDM_DSP_ITEM_NUM); ++i) {
            if (dsp->dspItems[i].dsa != 0u) {
                // A single item with dsa set is enough. Whether the offload is really used is
                // decided per step in AudAiBeamformEngine.
                g_beam.dspSupport = 1u;
            }
        }
    }
    if (AudBeamformInit(nullptr, 0u) != 0) {
        AI_LOGE("BeamForming Init Failed");
        g_beam.initOk = 0u;
        return 1u;
    }
    g_beam.initOk = 1u;
    return 0u;
}

// Chooses the engine afresh each step: 0 none, 1 the voice library, 2 the offload, 3 the glue. The
// configured 3A mode wins over a DSP, and a bypass counts only if the APA configuration has no
// beam of its own.
extern "C" uint32_t AudAiBeamformEngine(void)
{
    if (g_beam.enable == 0u || AudmGetBeamFormEnable() == 0u) {
        return 0u;
    }
    const AudmApaCfg *apa = AudmGetApaCfg();
    if (g_beam.bfBypass != 0u && (apa == nullptr || apa->existBeam == 0u)) {
        return 0u;
    }
    if (g_beam.mode == AUD_BF_MODE_3A) {
        return 1u;
    }
    const AudsTaskInfo *tasks = AudsGetTaskInfo();
    // The offload needs its task both initialised and looping, as otherwise nobody would answer
    // the request. When that task stops, the choice falls through to the glue.
    if (g_beam.dspSupport != 0u && tasks->isInit[TASKIDX_AUDXPU].load() != 0u &&
        tasks->isLoop[TASKIDX_AUDXPU].load() != 0u) {
        return 2u;
    }
    return 3u;
}

uint32_t audai::BeamCount()
{
    return g_beam.enable != 0u ? g_beam.beams : 0u;
}

// No range check here or in the two getters below: k must be below AUD_BF_MAX_BEAMS.
const int32_t *audai::BeamOut32(uint32_t k)
{
    return g_beam.out[k];
}

const int32_t *audai::BeamRef32(uint32_t k)
{
    return g_beam.ref[k];
}

const int16_t *audai::BeamOut16(uint32_t k)
{
    return g_beam.out16[k];
}

void audai::SetBfBypass(uint32_t on)
{
    g_beam.bfBypass = on != 0u ? 1u : 0u;
}

extern "C" void AudAIProBeamform(void)
{
    if (AudmGetBeamFormEnable() == 0u) {
        return;
    }
    const uint32_t engine = AudAiBeamformEngine();
    if (engine == 0u) {
        MeterMic1();
        return;
    }
    if (engine == 1u) {
        Process3A();
    } else if (engine == 2u) {
        ProcessXpu();
    } else {
        ProcessCpu();
    }
    int32_t *outs[AUD_BF_MAX_BEAMS];
    int16_t *outs16[AUD_BF_MAX_BEAMS];
    // Converts every plane, not just the configured beams, so unused ones hold defined samples
    // too. Gain comes next, then mute, then level, so the level is handed the beams after both.
    for (uint32_t k = 0; k < AUD_BF_MAX_BEAMS; ++k) {
        for (uint32_t i = 0; i < AUD_BF_SAMPLES; ++i) {
            g_beam.out16[k][i] = Sat16(g_beam.out[k][i]);
            g_beam.ref16[k][i] = Sat16(g_beam.ref[k][i]);
        }
        outs[k] = g_beam.out[k];
        outs16[k] = g_beam.out16[k];
    }
    AudBeamOutGain(outs, outs16, g_beam.beams);
    AudBeamOutMute(outs16, g_beam.beams);
    AudBeamOutLevel(outs16, g_beam.beams);
    if (AudioCapIsOpen(60u) != 0u) {
        // Static to keep a large buffer off the task's stack, which also means this function must
        // not run on two threads at once.
        static int16_t mics16[AUD_BF_MAX_MICS * AUD_BF_SAMPLES];
        for (uint32_t m = 0; m < g_beam.mics; ++m) {
            for (uint32_t i = 0; i < AUD_BF_SAMPLES; ++i) {
                mics16[m * AUD_BF_SAMPLES + i] = Sat16(MicStaging(m)[i]);
            }
        }
        (void)AudCapBeamForm(g_beam.mics, g_beam.beams, mics16, &g_beam.out16[0][0]);
    }
}

extern "C" const int16_t *AudAiGetBeam16(uint32_t k)
{
    return k < g_beam.beams ? g_beam.out16[k] : nullptr;
}

// Writes the microphones and then the beams to the same capture point as two blocks, each
// channel's samples contiguous. A reader of the capture needs both counts to split them.
extern "C" uint32_t AudCapBeamForm(uint32_t mics, uint32_t beams, const int16_t *mics16, const int16_t *beams16)
{
    if (mics > AUD_BF_MAX_MICS || beams > AUD_BF_MAX_BEAMS || mics16 == nullptr || beams16 == nullptr) {
        AI_LOGE("[%s]Invalid mic num or beam num, cap beam out failed[%d %d].", "AudCapBeamForm",
                static_cast<int>(mics), static_cast<int>(beams));
        return 1u;
    }
    (void)AudioCapWriteRcvData(60u, kRate48k, mics16, mics * AUD_BF_SAMPLES * 2u);
    (void)AudioCapWriteRcvData(60u, kRate48k, beams16, beams * AUD_BF_SAMPLES * 2u);
    return 0u;
}

// Removes the constant part of the signal: each output is 0.9983 times the input less 0.0033 times
// the state. A steady input of 1000 from state 0 gives 998, then 995, and decays towards 0. The
// state must be kept between calls, or each block would start with a jump.
extern "C" void AudMicMeterFilter(const int16_t *x, int16_t *y, uint32_t n, float *state)
{
    float s = *state;
    for (uint32_t i = 0; i < n; ++i) {
        const float next = 0.9967f * s + 0.9983f * static_cast<float>(x[i]);
        const float v = next - s;
        y[i] = Sat16(static_cast<int32_t>(v));
        s = next;
    }
    *state = s;
}

extern "C" void AudAiDbgSetBfBypass(uint32_t on)
{
    SetBfBypass(on);
}

extern "C" void AudAiDbgSetEquipEnable(uint32_t equip, uint32_t on)
{
    if (equip < AUDAI_EQUIP_NUM) {
        Equip(equip).bEnable.store(on != 0u ? 1u : 0u);
    }
}

extern "C" void AudAiDbgSetXpuWait(uint32_t ms)
{
    g_xpuWaitMs = ms;
}

extern "C" void AudAiDbgSetXpuTiming(uint32_t on)
{
    g_xpuTiming.store(on != 0u ? 1u : 0u);
}

// Copies at most max times and returns how many; a null out asks only for the number held.
extern "C" uint32_t AudAiDbgGetXpuTimes(uint32_t *out, uint32_t max)
{
    const uint32_t n = g_xpuTimes.count;
    if (out == nullptr) {
        return n;
    }
    // Oldest first.
    const uint32_t first = (g_xpuTimes.next + AUD_BF_XPU_TIME_RING - n) % AUD_BF_XPU_TIME_RING;
    uint32_t k = 0;
    for (; k < n && k < max; ++k) {
        out[k] = g_xpuTimes.us[(first + k) % AUD_BF_XPU_TIME_RING];
    }
    return k;
}
