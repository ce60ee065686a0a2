// The output processing chain of every period on the main output pair: noise suppression,
// automatic gain control, level metering with the silence watchdog, the watermark hand-off and
// the frequency shift against howling, then the library hand-off, the output queues and the
// device channels' levels; and the control messages that steer it. Runs on the output task's
// thread; the shift amount and the library's flags are written by other threads as single
// atomic words and read once per period.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "agc_api.h"
#include "ans_api.h"
#include "apa_d_api.h"
#include "ve_api.h"
#include "aud_cap_points.h"
#include "audio_device.h"
#include "audm_xml_apa.h"
#include "auds_mos.h"
#include "audm_dev_caps.h"
#include "auds_agc.h"
#include "auds_ao_internal.h"
#include "auds_ao_proc.h"
#include "auds_aoeq.h"
#include "auds_aowm.h"
#include "auds_queue.h"
#include "auds_sf.h"
#include "vyra_audio_common.h"

namespace audao {
namespace {

constexpr uint32_t kMaxFrame = AUDAO_PORT_BUF_SAMPLES;
constexpr uint32_t kMainL = 0u;
constexpr uint32_t kMainR = 2u;
constexpr uint32_t kRca1L = 7u;
constexpr uint32_t kTrs1L = 11u;
// Q13, so 8192 stands for 1.0 and 4607 for about 0.56, roughly -5 dB.
constexpr int32_t kSpkGainDefault = 4607;
// The output suppressor's minimum-gain level (0..5; 5 is a 0.125 floor, -18 dB).
constexpr uint32_t kAnsChainMinGainLevel = 5u;
// The watchdog stays idle while its count is at or below this, so it first acts on the 1000th
// quiet period in a row: 10 s with 10 ms periods, 8 s with 8 ms ones.
constexpr uint32_t kSilencePeriods = 999u;
// The comparison is strict and ignores the sign: a value of 20 given to AudAoSetFreqShift becomes
// 0.02 and leaves the shifter off, while 21 or -21 turns it on.
constexpr float kShiftThreshold = 0.02f;
constexpr int32_t kMeterFloorPlus24 = -13;  // 10 log10(6.5 / 32767) truncated, plus 24

// What the chain keeps from one period to the next, in the single instance g_chain. Words that
// other threads may write are atomic, the library objects are used under paramMu, and the work
// buffers and counters rely on the output task's thread having them to itself.
struct Chain {
    // ANS
    void *ans = nullptr;
    void *ansWork = nullptr;
    void *ansState = nullptr;
    std::atomic<uint32_t> ansEqSwitch{0u};
    // Two periods of both channels, channel after channel: left first half, left second half,
    // right first half, right second half. With 384-sample periods these start at 0, 384, 768 and
    // 1152. ansOut has the same layout and holds the last processed block while the next one is
    // collected here.
    int16_t ansIn[4 * kMaxFrame] = {};
    int16_t ansOut[4 * kMaxFrame] = {};
    uint32_t installation = 0u;
    // The last low-frequency gain the suppressor accepted. It stays unchanged when a write is
    // refused, so the next status message tries that gain again.
    float lowGain = 0.0f;
    uint32_t lowFreqMode = 0u;
    // 0 leaves the choice to the three status words below; another value overrides them until 0 is
    // set again.
    uint32_t forcedLowFreqMode = 0u;
    uint8_t confStatus = 0u;
    uint8_t byomCastStatus = 0u;
    uint8_t wireByomStatus = 0u;
    uint32_t outputEffectMode = 0u;
    uint32_t enAoSpkType = 0u;
    // Q13 speaker volume. AnsProc applies it to the suppressor's input, so it has no effect in
    // periods where that stage stands aside.
    std::atomic<int32_t> SpkGain{kSpkGainDefault};
    // AGC, made by the engine's AGC glue in memory of its own
    void *agc = nullptr;
    void *agcMem = nullptr;
    // 0 runs the AGC before the voice enhancement and 1 runs it after. SpeakerPath compares with
    // exactly these two, so with another value the AGC runs in neither place.
    std::atomic<uint32_t> lAoAgcFlg{0u};
    // The AGC's average gain as a linear factor. The suppressor runs earlier in the period than
    // the AGC, so what it reads here comes from an earlier period.
    float AvgGain = 1.0f;
    // user EQ: one instance of the engine's 8-band EQ per main output (384-sample frames through
    // the glue's 480-sample blocks)
    AudEqHandle *eq[2] = {nullptr, nullptr};
    // VE with the output's fixed settings (the chain's parameter lock below also keeps the
    // library's curve setter off a frame in process)
    void *ve = nullptr;
    float veAvgGain = 1.0f;
    std::atomic<uint32_t> bEnableEQ{0u};
    // the receive-side EQ switch the debug commands keep; nothing in the chain reads it yet
    std::atomic<uint32_t> bEnableRcvEq{0u};
    // The parameter blocks of the ANS, AGC and VE objects: every process call of a period and
    // every control call (the debug commands run theirs on the caller's thread) takes it, so
    // that a control write never lands in the middle of a frame. Also guards the handles'
    // creation and deletion.
    std::mutex paramMu;
    // The direct EQ the debug commands write: the ANS object keeps pointers to its points, so
    // they live here, as long as the chain.
    int32_t dbgEqFreqs[64] = {};
    float dbgEqGains[64] = {};
    int16_t enBass = 0, enMid = 0, enTreble = 0;
    // work buffers
    int16_t work1[2 * kMaxFrame] = {};
    int16_t work2[2 * kMaxFrame] = {};
    // silence watchdog
    uint32_t SilenceCnt = 0u;
    uint32_t CleanAoDataCnt = 0u;
    // frequency shift
    std::atomic<float> shift{0.0f};
    // One handle per channel, because each shifter carries its own signal from frame to frame. 0
    // means not created yet; ShiftOne makes it on first use.
    uint32_t shifter[2] = {0u, 0u};
    float shiftBuf[kMaxFrame] = {};
    // The main pair as it was before the frequency shift, put back after the hand-off.
    int16_t saved[2][kMaxFrame] = {};
    // the test probe of the stages that ran
    std::atomic<void (*)(uint32_t)> probe{nullptr};
};

Chain g_chain;

// std::aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up
// first. With an alignment of 64, for example, 100 bytes become 128 and 128 stay 128.
void *DefaultAlloc(uint32_t size)
{
    const size_t rounded = (static_cast<size_t>(size) + ANS_AREA_ALIGN - 1u) / ANS_AREA_ALIGN * ANS_AREA_ALIGN;
    return std::aligned_alloc(ANS_AREA_ALIGN, rounded);
}

void DefaultFree(void *p)
{
    std::free(p);
}

// The suppressor's two memories come from these (a seam for the tests of its failure paths).
std::atomic<void *(*)(uint32_t)> g_ansAlloc{DefaultAlloc};
std::atomic<void (*)(void *)> g_ansFree{DefaultFree};

void *AlignedAlloc(uint32_t size)
{
    return g_ansAlloc.load()(size);
}

// Accepts null, so that the failure paths can hand over both blocks without checking which
// allocation succeeded.
void AlignedFree(void *p)
{
    if (p != nullptr) {
        g_ansFree.load()(p);
    }
}

// The probe is loaded once into a local: if another thread clears it between the test and the
// call, the call still goes through a valid pointer.
void Mark(uint32_t stage)
{
    void (*p)(uint32_t) = g_chain.probe.load();
    if (p != nullptr) {
        p(stage);
    }
}

// Both words must be nonzero. PostProc asks this before the suppressor and the user EQ, and
// SpeakerPath before the voice enhancement; the AGC does not depend on it.
bool CpuSwitches()
{
    return Info().cpuRes1.load() != 0u && Info().cpuRes2.load() != 0u;
}

// The limits are tested before the cast because converting a float outside the int16_t range is
// undefined behaviour in C++. Inside the range the fraction is dropped: 1.7 gives 1 and -1.7 gives
// -1.
int16_t Sat(float v)
{
    if (v >= 32767.0f) {
        return 32767;
    }
    if (v <= -32768.0f) {
        return -32768;
    }
    return static_cast<int16_t>(v);  // truncation toward zero
}

// Q13 gain on n samples, saturating.
void DigitGain(int16_t *s, uint32_t n, int32_t q13)
{
    for (uint32_t i = 0; i < n; ++i) {
        // With the default 4607 a sample of 16000 becomes 73712000 >> 13 = 8998. With the largest
        // gain, 32767, the same sample would reach 63998 and is held at 32767.
        const int64_t v = (static_cast<int64_t>(s[i]) * q13) >> 13;
        s[i] = static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
    }
}

// Works on blocks of two periods. Each period stores its input in one half of ansIn and plays the
// same half of the previous result from ansOut; on even period counts the block is complete and is
// processed. A sample therefore leaves two periods after it came in. When one of the checks stops
// the stage, l and r pass unchanged and without this delay.
void AnsProc(int16_t *l, int16_t *r, uint32_t n)
{
    Chain &c = g_chain;
    AoInfo &t = Info();
    if (n > kMaxFrame) {
        AO_LOGE("[%s]sampleNum err [%d]", "AudsAoAnsProc", static_cast<int>(n));
        return;
    }
    if (c.ans == nullptr) {
        return;
    }
    // While the howling shifter works on the speaker signal the suppressor stands aside.
    if (t.bEnableANS.load() == 0u || t.EnableInnerSpk.load() == 0u || AudSfIsEnabled() != 0u) {
        return;
    }
    const uint32_t times = t.ulAOProTimes.load();
    // An odd count selects half 0 and an even count half 1. Count 5 fills the first half, count 6
    // fills the second and triggers the processing, and count 7 plays the first half of that
    // result.
    const uint32_t h = 1u - (times % 2u);
    std::memcpy(c.ansIn + h * n, l, n * 2u);
    std::memcpy(c.ansIn + 2u * n + h * n, r, n * 2u);
    // Must follow the two copies above: l and r are both the source of the new input and the
    // destination of the old output.
    std::memcpy(l, c.ansOut + h * n, n * 2u);
    std::memcpy(r, c.ansOut + 2u * n + h * n, n * 2u);
    if (times % 2u == 0u) {
        // Scales all four parts in place before the suppressor sees them. The fallback copy below
        // and the captured input thus carry the speaker volume as well.
        DigitGain(c.ansIn, 4u * n, c.SpkGain.load());
        // Without the AGC the suppressor is told unity gain, since AvgGain would still hold the
        // value from the last time the AGC ran.
        const float g = t.bEnableAoAgc.load() != 0u ? c.AvgGain : 1.0f;
        uint32_t ret;
        {
            std::lock_guard<std::mutex> lock(c.paramMu);
            ret = ANS_Process(c.ans, c.ansIn, c.ansOut, 2u * n, g);
        }
        if (ret != ANS_OK) {
            // A failed block is played unsuppressed instead of repeating the old content of
            // ansOut. The size is 4n samples of 2 bytes.
            std::memcpy(c.ansOut, c.ansIn, 4u * n * 2u);
        }
        if (AudioCapIsOpen(57u) != 0u) {
            const AudioCapFrameDesc desc = {5u, 0u, 2u * n, 0u, 0u};
            (void)AudioCapWriteData(57u, &desc, 4u, c.ansIn, c.ansOut, c.ansIn + 2u * n, c.ansOut + 2u * n);
        }
    }
    Mark(AUDAO_STAGE_ANS);
}

// Takes both channels in one buffer, all of left and then all of right, and writes the result back
// to it; samples counts one channel. A frame of any length other than AUDAO_FRAME_LEN is left as
// it is.
void AgcProc(int16_t *data, uint32_t samples)
{
    Chain &c = g_chain;
    if (Info().bEnableAoAgc.load() == 0u || c.agc == nullptr || samples != AUDAO_FRAME_LEN) {
        return;
    }
    int16_t tmp[2 * kMaxFrame] = {};
    std::memcpy(tmp, data, samples * 2u * 2u);
    // Held over both calls, so that no control call slips in between and the status read belongs
    // to the frame just processed.
    std::unique_lock<std::mutex> lock(c.paramMu);
    if (AgcProcess(c.agc, tmp, 2u * samples, data) != AGC_OK) {
        AO_LOGE("[%s]AO AGC Pro Fialed! ret = 0x%x", "AudsAoAgcProc", 1u);
    }
    AgcStatus st = {};
    const uint32_t got = AgcControl(c.agc, AGC_CMD_GET_STATUS, &st);
    lock.unlock();
    if (got == AGC_OK) {
        // The status gives the gain in Q15: 32768 is 1.0 and 16384 is 0.5. If the status cannot be
        // read, the previous value stays in use.
        c.AvgGain = static_cast<float>(st.avgGain) / 32768.0f;
    }
    Mark(AUDAO_STAGE_AGC);
}

// In place: the glue takes the frame into its FIFO before it writes the output frame.
void EqProc(int16_t *l, int16_t *r, uint32_t n)
{
    Chain &c = g_chain;
    // Both instances are required, so a single missing one cannot leave the two channels with
    // different sound. The frame must also have exactly the length the glue was made for.
    if (c.eq[0] == nullptr || c.eq[1] == nullptr || n != AUDS_EQ_FRAME) {
        return;
    }
    uint32_t ret = AudEqProcess(c.eq[0], l, n, l);
    if (ret != 0u) {
        AO_LOGE("[%s]LMainOut Eq Process Failed!!! ret[0x%x]", "AudAoPostProc", ret);
    }
    ret = AudEqProcess(c.eq[1], r, n, r);
    if (ret != 0u) {
        AO_LOGE("[%s]RMainOut Eq Process Failed!!! ret[0x%x]", "AudAoPostProc", ret);
    }
    Mark(AUDAO_STAGE_EQ);
}

// The speaker path: AGC before or after the (optional) voice enhancement.
void SpeakerPath(int16_t *l, int16_t *r, uint32_t n)
{
    Chain &c = g_chain;
    // Joins the channels into one block, left then right, which is the layout AgcProc and the
    // voice enhancement work on. The result is always taken from work2, so the branches that skip
    // or fail the enhancement copy work1 there.
    std::memcpy(c.work1, l, n * 2u);
    std::memcpy(c.work1 + n, r, n * 2u);
    if (c.lAoAgcFlg == 0u) {
        AgcProc(c.work1, n);
    }
    // Voice enhancement, made for 8 ms frames only: a 10 ms period goes past it unlogged.
    if (Info().bEnableVE.load() != 0u && CpuSwitches() && c.ve != nullptr && n == VE_FRAME_SAMPLES) {
        uint32_t ret;
        {
            std::lock_guard<std::mutex> lock(c.paramMu);
            ret = AudVeProcess(c.ve, c.work1, n, c.work2, &c.veAvgGain);
        }
        if (ret != 0u) {
            std::memcpy(c.work2, c.work1, 2u * n * 2u);
        }
        Mark(AUDAO_STAGE_VE);
    } else {
        std::memcpy(c.work2, c.work1, 2u * n * 2u);
    }
    if (c.lAoAgcFlg == 1u) {
        AgcProc(c.work2, n);
    }
    std::memcpy(l, c.work2, n * 2u);
    std::memcpy(r, c.work2 + n, n * 2u);
}

uint32_t Waiting(uint32_t queue)
{
    uint32_t err = 0u;
    return AcmQueGetNodeNum(AudGetSysQueMgr(), queue, &err);
}

// Above the two lowest level indexes. The engine's meter reads silence as its floor level,
// whose index is above 1: the floor counts as quiet too.
bool Loud(const PortLevel &l)
{
    return l.levelIndex.load() > 1u && l.levelPlus24.load() > kMeterFloorPlus24;
}

// Clears the output queues when a long silence coincides with data piling up in them, so the
// built-up delay goes while nobody can hear the cut. It judges by the levels UpdateLevel has just
// stored for the main pair, and so has to run after the meters.
void SilenceWatchdog()
{
    Chain &c = g_chain;
    const VolState &v = Info().vol;
    if (Loud(v.level[kMainL]) || Loud(v.level[kMainR])) {
        c.SilenceCnt = 0u;
        return;
    }
    ++c.SilenceCnt;
    // The count is not reset by a clearing, so for as long as the silence lasts the backlog is
    // checked again in each period. One loud period on either channel starts the count from 0.
    if (c.SilenceCnt <= kSilencePeriods) {
        return;
    }
    // The second queue is looked at only when the first is empty. Up to two waiting nodes are
    // taken as normal; three or more trigger the clearing.
    uint32_t backlog = Waiting(OutQueueOf(kRca1L));
    if (backlog == 0u) {
        backlog = Waiting(OutQueueOf(kTrs1L));
    }
    if (backlog > 2u) {
        ++c.CleanAoDataCnt;
        AudAoClearOutQueues();
    }
}

// False when there is no shifter to run: the voice library lacks it and the stage is skipped.
bool ShiftOne(uint32_t ch, int16_t *s, uint32_t n, float shift)
{
    Chain &c = g_chain;
    // Created on the first period that needs shifting. After a failure the handle stays 0, so the
    // next such period tries again.
    if (c.shifter[ch] == 0u) {
        c.shifter[ch] = FsShifCreate();
        if (c.shifter[ch] == 0u) {
            return false;
        }
    }
    for (uint32_t i = 0; i < n; ++i) {
        c.shiftBuf[i] = static_cast<float>(s[i]);
    }
    FsShifProcess(c.shifter[ch], shift, c.shiftBuf);
    for (uint32_t i = 0; i < n; ++i) {
        // The shifter works in float and may overshoot the 16-bit range, so the samples are
        // saturated on the way back.
        s[i] = Sat(c.shiftBuf[i]);
    }
    return true;
}

// One capture point of two buffers (or one), 48 kHz 16-bit, separate buffers.
void Capture(uint32_t point, uint32_t samples, const void *a, const void *b)
{
    if (AudioCapIsOpen(point) == 0u) {
        return;
    }
    const AudioCapFrameDesc desc = {5u, 0u, samples, 0u, 0u};
    if (b == nullptr) {
        (void)AudioCapWriteData(point, &desc, 1u, a);
    } else {
        (void)AudioCapWriteData(point, &desc, 2u, a, b);
    }
}

void CapOutData(const AoOutDataInfo &out, uint32_t n)
{
    // A row names the capture point, its one or two output ports, and how many times the same
    // frame is written to it. A row whose first port has no buffer is skipped; if only the second
    // has none, Capture writes the first alone.
    struct Point {
        uint32_t point;
        uint32_t a;
        uint32_t b;  // 90: one buffer
        uint32_t times;
    };
    static const Point kPoints[] = {{27u, 0u, 2u, 1u},   {30u, 7u, 8u, 1u},   {31u, 9u, 10u, 1u},  {32u, 11u, 12u, 1u},
                                    {34u, 17u, 18u, 1u}, {35u, 19u, 20u, 1u}, {36u, 21u, 22u, 1u}, {37u, 27u, 29u, 1u},
                                    {38u, 28u, 30u, 1u}, {39u, 25u, 26u, 2u}, {41u, 42u, 43u, 1u}, {40u, 31u, 32u, 1u},
                                    {44u, 40u, 90u, 2u}, {189u, 89u, 90u, 1u}};
    for (const Point &p : kPoints) {
        const void *a = out.outDataPtr[p.a];
        const void *b = p.b < AUDAO_OUT_PORT_NUM ? out.outDataPtr[p.b] : nullptr;
        if (a == nullptr) {
            continue;
        }
        for (uint32_t k = 0; k < p.times; ++k) {
            Capture(p.point, n, a, b);
        }
    }
}

// The speech-quality estimator's feed of the main outputs.
void MosFeed(const int16_t *l, const int16_t *r, uint32_t n)
{
    AudMosInfo *info = AudMosGetInfo();
    if (info == nullptr) {
        return;
    }
    // Each enabled estimator channel gets a node and a copy of its own, so two channels listening
    // to the same side do not share a buffer. When no free node is left, that channel misses this
    // period and the others go on.
    for (uint32_t c = 0; c < AUD_MOS_CHN_NUM; ++c) {
        const AudMosChnDesc *d = AudMosGetChnDesc(c);
        if (d == nullptr || info->chn[c].enable == 0u || (d->queId != Q_MOS_AO_L_F && d->queId != Q_MOS_AO_R_F)) {
            continue;
        }
        uint32_t err = 0u;
        AcmQueMgr *mgr = AudGetSysQueMgr();
        AcmQueNode *node = AcmQueGet(mgr, Q_RAW_DATA_10MS_E, &err, __FILE__, __LINE__);
        if (node == nullptr) {
            continue;
        }
        node->channels = 1u;
        node->samples = n;
        std::memcpy(AcmQueNodePayload(node), d->queId == Q_MOS_AO_L_F ? l : r, n * sizeof(int16_t));
        // A successful post hands the node to the queue. A refused one still belongs to this
        // function and must be returned, or the pool would lose a node each time.
        if (AcmQuePost(mgr, node, d->queId) != ACM_QUE_OK) {
            (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
        }
    }
}

void DeviceLevels(const AoOutDataInfo &out)
{
    uint32_t count = 0u;
    AudmDevCapacity **caps = AudmGetOutputDevCaps(&count);
    for (uint32_t d = 0; caps != nullptr && d < count; ++d) {
        const AudmDevCapacity *cap = caps[d];
        if (cap == nullptr) {
            continue;
        }
        // The count comes from the device's record, so it is limited to the size of the subDevs
        // array before it is used as a loop bound.
        const uint32_t subs = cap->subDevNum < AUDM_SUB_DEV_MAX ? cap->subDevNum : AUDM_SUB_DEV_MAX;
        for (uint32_t k = 0; k < subs; ++k) {
            const uint32_t port = cap->subDevs[k].equipId;
            if (port < AUDAO_OUT_PORT_NUM && out.outDataPtr[port] != nullptr) {
                UpdateLevel(port, static_cast<const int16_t *>(out.outDataPtr[port]), Info().frameLen.load());
            }
        }
    }
}

}  // namespace

// Resets the settings on each call but creates an object only where none exists, so a second call
// keeps the running AGC, EQ, VE and suppressor. An object that could not be made does not stop the
// others: its handle stays null and its stage is skipped.
void ChainInit()
{
    Chain &c = g_chain;
    c.SpkGain.store(kSpkGainDefault);
    c.AvgGain = 1.0f;
    c.SilenceCnt = c.CleanAoDataCnt = 0u;
    c.bEnableEQ = 0u;
    c.enBass = c.enMid = c.enTreble = 0;
    c.installation = 0u;
    c.lowGain = 0.0f;
    c.lowFreqMode = c.forcedLowFreqMode = 0u;
    c.confStatus = c.byomCastStatus = c.wireByomStatus = 0u;
    c.outputEffectMode = c.enAoSpkType = 0u;
    c.shift.store(0.0f);
    // With both buffers zeroed, the first two periods through the suppressor play silence and not
    // audio from an earlier run.
    std::memset(c.ansIn, 0, sizeof(c.ansIn));
    std::memset(c.ansOut, 0, sizeof(c.ansOut));
    (void)AudsAoAnsInit();
    if (c.agc == nullptr) {
        void *mem = nullptr;
        // Created outside the lock and then published under it, so a control call never waits for
        // the creation and never sees the handle without its memory.
        void *agc = AudAgcCreate(2u, AGC_RATE_48K, AUDAO_FRAME_LEN, &mem);  // logs its own failure
        std::lock_guard<std::mutex> lock(c.paramMu);
        c.agc = agc;
        c.agcMem = mem;
    }
    for (AudEqHandle *&eq : c.eq) {
        if (eq == nullptr) {
            eq = AudEqCreate();
        }
    }
    {
        std::lock_guard<std::mutex> lock(c.paramMu);
        if (c.ve == nullptr) {
            c.ve = AudVeCreate();
        }
        c.veAvgGain = 1.0f;
    }
    (void)AudAoWaterMarkInit();
}

// Each object is deleted before the memory it works in is released, and the handles are set to
// null so that ChainInit can build them again. The lock covers the suppressor, AGC and VE; the EQs
// and shifters are freed without it, so no period may be in process when this is called.
void ChainDeInit()
{
    Chain &c = g_chain;
    std::unique_lock<std::mutex> lock(c.paramMu);
    if (c.ans != nullptr) {
        (void)ANS_Delete(c.ans);
        c.ans = nullptr;
    }
    if (c.ansWork != nullptr) {
        AlignedFree(c.ansWork);
        c.ansWork = nullptr;
    }
    if (c.ansState != nullptr) {
        AlignedFree(c.ansState);
        c.ansState = nullptr;
    }
    if (c.agc != nullptr) {
        AudAgcDelete(c.agc, c.agcMem);
        c.agc = nullptr;
        c.agcMem = nullptr;
    }
    AudVeDelete(c.ve);
    c.ve = nullptr;
    lock.unlock();
    for (AudEqHandle *&eq : c.eq) {
        if (eq != nullptr) {
            AudEqDelete(eq);
            eq = nullptr;
        }
    }
    for (uint32_t &s : c.shifter) {
        if (s != 0u) {
            FsShifDel(s);
            s = 0u;
        }
    }
    AudAoWaterMarkDeInit();
}

// Runs one period, changing the main pair's buffers in place. The order matters: the meters and
// the speech-quality feed see the finished speaker signal without watermark or shift, the library
// gets both, and the capture points and queues get the watermark but not the shift. Both main
// buffers must be present, and the frame must not exceed kMaxFrame, the room per channel in the
// work and save buffers.
void PostProc(AoOutDataInfo &out)
{
    Chain &c = g_chain;
    AoInfo &t = Info();
    const uint32_t n = t.frameLen.load();
    auto *l = static_cast<int16_t *>(out.outDataPtr[kMainL]);
    auto *r = static_cast<int16_t *>(out.outDataPtr[kMainR]);
    // 1, 2: noise suppression, user EQ
    if (CpuSwitches()) {
        AnsProc(l, r, n);
    }
    if (c.bEnableEQ != 0u && CpuSwitches()) {
        EqProc(l, r, n);
    }
    // 3: the speaker path
    if (t.EnableInnerSpk.load() != 0u) {
        SpeakerPath(l, r, n);
    }
    // 4: meters
    UpdateLevel(kMainL, l, n);
    UpdateLevel(kMainR, r, n);
    Mark(AUDAO_STAGE_METER);
    // 5: silence watchdog
    SilenceWatchdog();
    // 6: the speech-quality feed
    MosFeed(l, r, n);
    // 7: watermark
    if (AudAoWaterMarkProcess(l, r, n) != 0u) {
        Mark(AUDAO_STAGE_WATERMARK);
    }
    // 8: frequency shift, for the library's hand-off only
    const float shift = c.shift.load(std::memory_order_relaxed);
    bool shifted = false;
    if (std::fabs(shift) > kShiftThreshold) {
        std::memcpy(c.saved[0], l, n * 2u);
        std::memcpy(c.saved[1], r, n * 2u);
        shifted = ShiftOne(0u, l, n, shift);
        // ShiftOne stands on the left of the || on purpose: the other way round, a shifted left
        // channel would short-circuit the call and leave the right one unshifted.
        shifted = ShiftOne(1u, r, n, shift) || shifted;
        if (shifted) {
            Mark(AUDAO_STAGE_SHIFT);
        }
    }
    // 9: hand-off
    const AoInfo::ProcFn proc = t.procOutputDataFunc.load();
    // Without a library function the period ends here, with no captures, queue filling or device
    // levels.
    if (proc == nullptr) {
        AO_CHECK_PTR("AudAoPostProc", "g_aoInfo.halAdaptFunc.procOutputDataFunc");
        return;
    }
    const uint32_t ret = proc(&out);
    // Both 0 and AUDAO_HAL_OK count as success. A failure is only logged, and the queues are still
    // filled below.
    if (ret != 0u && ret != AUDAO_HAL_OK) {
        AO_LOGE("[%s]AoAdapt Process Data Failed!!! ret[0x%x]", "AudAoPostProc", ret);
    }
    Mark(AUDAO_STAGE_HAL);
    // 10: everything after the hand-off sees the unshifted signal
    if (shifted) {
        std::memcpy(l, c.saved[0], n * 2u);
        std::memcpy(r, c.saved[1], n * 2u);
    }
    // 11: capture points
    CapOutData(out, n);
    // 12: output queues
    FillDataToQue();
    Mark(AUDAO_STAGE_QUEUES);
    // 13: device channels
    DeviceLevels(out);
}

}  // namespace audao

using namespace audao;

// Answers 0 when the suppressor exists already or was made, and an error code otherwise. The
// caller supplies the two memories, so they have to outlive the object. If creation or the EQ
// switch fails, the object and then its memories are released, leaving the chain as if nothing had
// been tried.
extern "C" uint32_t AudsAoAnsInit(void)
{
    Chain &c = g_chain;
    AO_LOGI("begain ans init");
    if (c.ans != nullptr) {
        return 0u;
    }
    uint32_t workSize = 0u, stateSize = 0u;
    if (ANS_GetChanLen(2u, ANS_BAND_MODE, &workSize, &stateSize) != ANS_OK) {
        AO_LOGE("[%s]get chan len failed!", "AudsAoAnsInit");
        return AUDAO_ERR_FAIL;
    }
    c.ansWork = AlignedAlloc(workSize);
    c.ansState = AlignedAlloc(stateSize);
    if (c.ansWork == nullptr || c.ansState == nullptr) {
        AO_LOGE("[%s]irLen/sdLen malloc failed", "AudsAoAnsInit");
        // Either allocation may have succeeded, so both pointers are released; the null one is
        // ignored.
        AlignedFree(c.ansWork);
        AlignedFree(c.ansState);
        c.ansWork = c.ansState = nullptr;
        return AUDAO_ERR_MALLOC;
    }
    AnsCreateParam p = {c.ansWork, workSize, c.ansState, stateSize, 2u, ANS_BAND_MODE, ANS_MEM_CALLER, {0u, 0u}};
    uint32_t err = 0u;
    void *ans = ANS_Create(&p, &err);
    {
        // The lock covers only the assignment. It has to be free again before the AudAoAnsControl
        // calls below, which take the same non-recursive mutex.
        std::lock_guard<std::mutex> lock(c.paramMu);
        c.ans = ans;
    }
    uint32_t ret = 0u;
    if (c.ans == nullptr) {
        AO_LOGE("[%s]ans handle create failed", "AudsAoSetCreateParam");
        AO_LOGE("[%s]Ans Set Create Para failed!", "AudsAoAnsInit");
        ret = 1u;
    } else {
        // A new suppressor starts switched off, so AnsProc passes it by until something sets this
        // word.
        Info().bEnableANS.store(0u);
        AnsCtrlRecord rec = {};
        rec.eqSwitch = 1u;
        if (AudAoAnsControl(ANS_CMD_SET_ANS_EQ, &rec) != ANS_OK) {
            AO_LOGE("ans ANS_CMD_SET_ANS_EQ failed");
            AO_LOGE("[%s]Ans Set Para failed!", "AudsAoAnsInit");
            ret = 1u;
        } else {
            c.ansEqSwitch = 1u;
            // The library's default floor (level 0, -6 dB) leaves a room's steady noise audible at
            // half its level; the deepest level lets the gain rule take it down like a reference
            // denoiser while the speech-presence rule keeps the talker whole.
            AnsCtrlRecord level = {};
            level.minGainLevel = kAnsChainMinGainLevel;
            // A refused level costs only the deeper suppression, so it is logged and the object is
            // kept, unlike the EQ switch above.
            if (AudAoAnsControl(ANS_CMD_SET_MIN_GAIN_LEVEL, &level) != ANS_OK) {
                AO_LOGE("[%s]Ans Set Para failed!", "AudsAoAnsInit");
            }
            AO_LOGI("[%s]Create AO Ans Succeed!", "AudsAoAnsInit");
            return 0u;
        }
    }
    {
        std::lock_guard<std::mutex> lock(c.paramMu);
        if (c.ans != nullptr) {
            (void)ANS_Delete(c.ans);
            c.ans = nullptr;
        }
    }
    AlignedFree(c.ansWork);
    AlignedFree(c.ansState);
    c.ansWork = c.ansState = nullptr;
    c.ansEqSwitch = 0u;
    return ret;
}

extern "C" uint32_t AudSetDirectEqCurve(float *curve)
{
    Chain &c = g_chain;
    std::lock_guard<std::mutex> lock(c.paramMu);
    if (c.ve == nullptr) {
        AO_LOGE("[%s]AudBaseVeqStatusInit Failed", "AudSetDirectEqCurve");
        return AUDAO_HAL_NULL;
    }
    VeCtrlRecord r = {};
    r.array = curve;
    // Calls the library directly because paramMu is already held; AudAoVeControl would lock it a
    // second time. A refused curve is logged and still answered with AUDAO_HAL_OK, so that answer
    // only tells that an instance was there.
    if (VE_Control(c.ve, VE_CMD_SET_DIRECT_EQ_CURVE, &r) != VE_OK) {
        AO_LOGE("[%s]Control VE_CMD_SET_DIRECT_EQ_CURVE Failed!", "AudSetDirectEqCurve");
    }
    return AUDAO_HAL_OK;
}

extern "C" void AudAoSetFreqShift(int32_t value)
{
    // Relaxed order is enough: the amount is one independent word and no other data is published
    // with it. A value of 25 gives 0.025.
    g_chain.shift.store(static_cast<float>(value) / 1000.0f, std::memory_order_relaxed);
}

extern "C" void AudAoSetFreqShiftAmount(float amount)
{
    g_chain.shift.store(amount, std::memory_order_relaxed);
}

extern "C" void AudAoClearOutQueues(void)
{
    for (uint32_t p = 0; p < AUDAO_OUT_PORT_NUM; ++p) {
        const uint32_t q = OutQueueOf(p);
        if (q != AUDAO_NO_QUEUE) {
            (void)AcmQueClear(AudGetSysQueMgr(), q, __FILE__, __LINE__);
        }
    }
}

// Sets one of the three band gains, 0 bass, 1 mid and 2 treble, within -6..6, and derives the EQ's
// on/off word from all three. Bass 3 switches the EQ on; setting bass back to 0 with the others at
// 0 switches it off, and PostProc then skips the stage.
extern "C" void AudAoEQSet(const AudSerMsg *msg)
{
    if (msg == nullptr) {
        AO_CHECK_PTR("AudAoEQSet", "pstMsg");
        return;
    }
    Chain &c = g_chain;
    const int32_t band = static_cast<int32_t>(msg->sdwParam1);
    const int32_t gain = msg->sdwParam2;
    if (band < 0 || band > 2) {
        AO_LOGE("[%s]Set Output Eq Failed! Bad bandType: [%d]", "AudAoEQSet", static_cast<int>(band));
        return;
    }
    if (gain < -6 || gain > 6) {
        AO_LOGE("[%s]Set Output Eq Failed! Bad gain: [%d]", "AudAoEQSet", static_cast<int>(gain));
        return;
    }
    int16_t *slot[3] = {&c.enBass, &c.enMid, &c.enTreble};
    *slot[band] = static_cast<int16_t>(gain);
    const uint32_t wasOn = c.bEnableEQ;
    c.bEnableEQ = (c.enBass != 0 || c.enMid != 0 || c.enTreble != 0) ? 1u : 0u;
    if (wasOn == 0u && c.bEnableEQ != 0u) {
        // The EQ's FIFOs still hold the end of its last run: a fresh pair starts from silence
        // instead of playing that old audio again.
        for (AudEqHandle *&eq : c.eq) {
            if (eq != nullptr) {
                AudEqDelete(eq);
                eq = AudEqCreate();
            }
        }
    }
    AO_LOGI("Set EQ, EnableEQ[%d] Bass[%d] Mid[%d] Treble[%d].", static_cast<int>(c.bEnableEQ), c.enBass, c.enMid,
            c.enTreble);
    // All three gains go to both channels, not just the changed one, since instances created a
    // moment ago do not know the earlier settings.
    const AudEqGain gains = {c.enBass, c.enMid, c.enTreble};
    for (uint32_t ch = 0; ch < 2u; ++ch) {
        const uint32_t ret = AudEqSetGain(c.eq[ch], &gains);
        if (ret != 0u) {
            AO_LOGE(ch == 0u ? "[%s]Set L Main Out Eq Failed! ret[0x%x]" : "[%s]Set R Main Out Eq Failed! ret[0x%x]",
                    "AudAoEQSet", ret);
        }
    }
}

extern "C" void AudAoSetEffectSpk(const AudSerMsg *msg)
{
    if (msg == nullptr) {
        AO_CHECK_PTR("AudAoSetEffectSpk", "pstMsg");
        return;
    }
    const uint32_t type = static_cast<uint32_t>(msg->sdwParam1);
    if (type > 2u) {
        AO_LOGE("[%s]Invalid Spk Type <%#x>", "AudAoSetEffectSpk", type);
        return;
    }
    // The type is only recorded here; the three accepted types lead to the same switch settings:
    // VE off, AGC on, suppressor off.
    g_chain.enAoSpkType = type;
    AO_LOGW("[%s]Effect Spk Type[%d]!", "AudAoSetEffectSpk", static_cast<int>(type));
    Info().bEnableVE.store(0u);
    Info().bEnableAoAgc.store(1u);
    Info().bEnableANS.store(0u);
}

extern "C" void AudAoSetSpkEffectMode(const AudSerMsg *msg)
{
    if (msg == nullptr) {
        AO_CHECK_PTR("AudAoSetSpkEffectMode", "pstMsg");
        return;
    }
    const uint32_t mode = static_cast<uint32_t>(msg->sdwParam1);
    if (mode > 4u) {
        AO_LOGE("AO Set soutputEffectMode <%u> err!", mode);
        return;
    }
    Chain &c = g_chain;
    c.outputEffectMode = mode;
    uint32_t value = 0u;
    // Modes 0 and 2 turn suppression on inside the object and mode 1 turns it off. Modes 3 and 4
    // are only recorded, and the log then shows 0. This switch is separate from bEnableANS, which
    // decides whether AnsProc calls the object at all.
    if (mode <= 2u) {
        value = mode == 1u ? 0u : 1u;
        AnsCtrlRecord rec = {};
        rec.ansSwitch = value;
        (void)AudAoAnsControl(ANS_CMD_SET_ANS_SWITCH, &rec);
    }
    AO_LOGI("AO Set spk ans enable<%u> success!", value);
}

extern "C" void AudSetInstallAtion(const AudSerMsg *msg)
{
    if (msg == nullptr) {
        AO_CHECK_PTR("AudSetInstallAtion", "pstMsg");
        return;
    }
    const uint32_t inst = static_cast<uint32_t>(msg->sdwParam1);
    AO_LOGW("[%s]AO Task Rcv Set Install Ation Msg, installAtion[0x%x]", "AudSetInstallAtion", inst);
    if (inst > 2u) {
        AO_LOGE("Invalid Install Ation, AO Set Install Ation Failed! installAtion[0x%x]", inst);
        return;
    }
    const AudmAoAnsEqCfg *cfg = AudmGetAoAnsEqCfg();
    float *gains[3] = {nullptr, nullptr, nullptr};
    if (cfg != nullptr) {
        gains[0] = cfg->standardGains;
        gains[1] = cfg->wallMountGains;
        gains[2] = cfg->wallEmbedGains;
    }
    // The curves for all three installations must be present even though one is used, so an
    // incomplete configuration is turned down whichever installation is asked for.
    if (cfg == nullptr || cfg->freqs == nullptr || gains[0] == nullptr || gains[1] == nullptr || gains[2] == nullptr) {
        AO_LOGE("Eq Param is error");
        return;
    }
    Chain &c = g_chain;
    AnsCtrlRecord rec = {};
    // The object keeps pointers to these points, so the configuration's arrays must stay in place
    // for as long as the curve is in use.
    rec.eqGains = gains[inst];
    rec.eqFreqs = cfg->freqs;
    rec.eqCount = static_cast<uint32_t>(cfg->bandCount);
    if (AudAoAnsControl(ANS_CMD_SET_DIRECT_EQ, &rec) != ANS_OK) {
        AO_LOGE("ANS_CMD_SET_DIRECT_EQ Failed! installAtion[0x%x]", inst);
        return;
    }
    c.installation = inst;
    AO_LOGI("AO Set Install Ation Success!!! installAtion[%d]", static_cast<int>(inst));
}

extern "C" void AudAoSetSpkVolumeScale(const AudSerMsg *msg)
{
    if (msg == nullptr) {
        AO_CHECK_PTR("AudAoSetSpkVolumeScale", "pstMsg");
        return;
    }
    // p1 x 8192, kept inside the Q13 range the ANS input gain is computed in.
    const int64_t v = static_cast<int64_t>(msg->sdwParam1) * 8192;
    const int64_t clamped = v < 0 ? 0 : (v > 32767 ? 32767 : v);
    g_chain.SpkGain.store(static_cast<int32_t>(clamped));
}

namespace {

// Picks the mode and sends its gain to the suppressor if it differs from the last accepted one. A
// forced mode wins; otherwise the mode is 4 while the three status words are all 0, and 0 as soon
// as one of them is set.
void UpdateLowFreqMode()
{
    Chain &c = g_chain;
    uint32_t mode = 0u;
    if (c.forcedLowFreqMode != 0u) {
        mode = c.forcedLowFreqMode;
    } else if (c.confStatus == 0u && c.byomCastStatus == 0u && c.wireByomStatus == 0u) {
        mode = 4u;
    }
    c.lowFreqMode = mode;
    const float gain = AudmGetAoAnsGain(mode);
    if (gain != c.lowGain) {
        AnsCtrlRecord rec = {};
        rec.lowFreqGain = gain;
        if (AudAoAnsControl(ANS_CMD_SET_LOW_FREQ_GAIN, &rec) == ANS_OK) {
            c.lowGain = gain;
            AO_LOGI("ans low gainValue = %f", static_cast<double>(gain));
        }
    }
    AO_LOGI("set Low  Freq Mode = %u gainValue = %f", mode, static_cast<double>(c.lowGain));
}

}  // namespace

namespace {

// A status word of the low-frequency mode's inputs from its message, then the mode again.
void SetLowFreqInput(const AudSerMsg *msg, uint8_t Chain::*word, const char *format)
{
    if (msg == nullptr) {
        return;
    }
    // Only the low byte counts, so a parameter of 256 is stored as 0.
    g_chain.*word = static_cast<uint8_t>(msg->sdwParam1 & 0xFF);
    AO_LOGI(format, static_cast<unsigned>(g_chain.*word));
    UpdateLowFreqMode();
}

}  // namespace

extern "C" void AudAoSetConfStatus(const AudSerMsg *msg)
{
    SetLowFreqInput(msg, &Chain::confStatus, "AO Set Conf Status <%u>!");
}

extern "C" void AudAoSetByomCastStatus(const AudSerMsg *msg)
{
    SetLowFreqInput(msg, &Chain::byomCastStatus, "AO Set Byom Cast Status <%u>!");
}

extern "C" void AudAoSetWireByomStatus(const AudSerMsg *msg)
{
    SetLowFreqInput(msg, &Chain::wireByomStatus, "AO Set Wire Byom Status <%u>!");
}

extern "C" void AudAoSetLowFreqMode(const AudSerMsg *msg)
{
    if (msg == nullptr) {
        return;
    }
    if ((msg->sdwParam1 & 0xFF) < 5) {
        g_chain.forcedLowFreqMode = static_cast<uint32_t>(msg->sdwParam1);
    }
    // Runs for an ignored value too, in which case the earlier forced mode still applies.
    UpdateLowFreqMode();
}

extern "C" void AudAoSetWaterMarkEnable(const AudSerMsg *msg)
{
    if (msg == nullptr) {
        return;
    }
    AudAoWaterMarkSetEnable(msg->sdwParam1 != 0 ? 1u : 0u);
    AO_LOGI("AO Set water mark enable<%u> success!", msg->sdwParam1 != 0 ? 1u : 0u);
}

extern "C" void AudAoGetChainView(AudAoChainView *v)
{
    if (v == nullptr) {
        return;
    }
    const Chain &c = g_chain;
    v->bEnableEQ = c.bEnableEQ;
    v->enBass = c.enBass;
    v->enMid = c.enMid;
    v->enTreble = c.enTreble;
    v->SpkGain = c.SpkGain.load();
    v->SilenceCnt = c.SilenceCnt;
    v->CleanAoDataCnt = c.CleanAoDataCnt;
    v->lowFreqMode = c.lowFreqMode;
    v->outputEffectMode = c.outputEffectMode;
    v->enAoSpkType = c.enAoSpkType;
    v->ansCreated = c.ans != nullptr ? 1u : 0u;
    v->agcCreated = c.agc != nullptr ? 1u : 0u;
}

// Both functions are looked up at the moment of use, so the pair should be changed only while the
// suppressor holds no memory; a block taken before the change would be released by the new
// function.
extern "C" void AudAoSetAnsMemForTest(void *(*alloc)(uint32_t size), void (*release)(void *block))
{
    g_ansAlloc.store(alloc != nullptr ? alloc : DefaultAlloc);
    g_ansFree.store(release != nullptr ? release : DefaultFree);
}

extern "C" void AudAoAnsDeInitForTest(void)
{
    Chain &c = g_chain;
    {
        std::lock_guard<std::mutex> lock(c.paramMu);
        if (c.ans != nullptr) {
            (void)ANS_Delete(c.ans);
            c.ans = nullptr;
        }
    }
    AlignedFree(c.ansWork);
    AlignedFree(c.ansState);
    c.ansWork = c.ansState = nullptr;
    c.ansEqSwitch = 0u;
}

extern "C" void AudAoSetChainProbeForTest(void (*probe)(uint32_t stage))
{
    g_chain.probe.store(probe);
}

extern "C" void AudAoSetAgcOrderForTest(uint32_t after)
{
    // Reduced to 0 or 1, the two values SpeakerPath tests for.
    g_chain.lAoAgcFlg = after != 0u ? 1u : 0u;
}

extern "C" uint32_t AudAoVeControl(uint32_t command, VeCtrlRecord *record)
{
    Chain &c = g_chain;
    std::lock_guard<std::mutex> lock(c.paramMu);
    return VE_Control(c.ve, command, record);
}

// Takes paramMu, which is not recursive: code that already holds it, such as AudAoAnsGetDirectEq,
// calls ANS_Control itself.
extern "C" uint32_t AudAoAnsControl(uint32_t command, AnsCtrlRecord *record)
{
    Chain &c = g_chain;
    std::lock_guard<std::mutex> lock(c.paramMu);
    return ANS_Control(c.ans, command, record);
}

extern "C" uint32_t AudAoAgcControl(uint32_t command, AgcStatus *status)
{
    Chain &c = g_chain;
    std::lock_guard<std::mutex> lock(c.paramMu);
    return AgcControl(c.agc, command, status);
}

namespace {

// The words live partly in the chain and partly in the task's shared state; this is the one place
// that maps the numbers to them. An unknown number gives null, which reads as 0 and makes a write
// do nothing.
std::atomic<uint32_t> *SwitchWord(uint32_t which)
{
    Chain &c = g_chain;
    AoInfo &t = Info();
    switch (which) {
        case AUDAO_SW_RCV_EQ:
            return &c.bEnableRcvEq;
        case AUDAO_SW_VE:
            return &t.bEnableVE;
        case AUDAO_SW_EQ:
            return &c.bEnableEQ;
        case AUDAO_SW_SPK_ANS:
            return &t.bEnableANS;
        case AUDAO_SW_AO_AGC:
            return &t.bEnableAoAgc;
        case AUDAO_SW_AGC_FLG:
            return &c.lAoAgcFlg;
        case AUDAO_SW_ANS_EQ:
            // Storing here changes the record alone; the object's own EQ switch is set with
            // ANS_CMD_SET_ANS_EQ.
            return &c.ansEqSwitch;
        default:
            return nullptr;
    }
}

}  // namespace

extern "C" uint32_t AudAoGetSwitch(uint32_t which)
{
    std::atomic<uint32_t> *w = SwitchWord(which);
    return w != nullptr ? w->load() : 0u;
}

extern "C" void AudAoSetSwitch(uint32_t which, uint32_t value)
{
    std::atomic<uint32_t> *w = SwitchWord(which);
    if (w != nullptr) {
        w->store(value);
    }
}

extern "C" uint32_t AudAoAnsGetDirectEq(int32_t *freqs, float *gains, uint32_t capacity, uint32_t *count)
{
    if (freqs == nullptr || gains == nullptr || count == nullptr) {
        return ANS_ERR_NULL;
    }
    Chain &c = g_chain;
    // Kept until the copies are done, because the record returns pointers to the points and not
    // the points themselves.
    std::lock_guard<std::mutex> lock(c.paramMu);
    AnsCtrlRecord rec = {};
    const uint32_t ret = ANS_Control(c.ans, ANS_CMD_GET_DIRECT_EQ, &rec);
    if (ret != ANS_OK) {
        return ret;
    }
    // The caller learns the number of bands copied, not the number that exist: 10 bands with a
    // capacity of 8 report 8.
    const uint32_t n = rec.eqCount < capacity ? rec.eqCount : capacity;
    std::memcpy(freqs, rec.eqFreqs, n * sizeof(int32_t));
    std::memcpy(gains, rec.eqGains, n * sizeof(float));
    *count = n;
    return ANS_OK;
}

extern "C" uint32_t AudAoAnsSetDirectEq(const int32_t *freqs, const float *gains, uint32_t count)
{
    Chain &c = g_chain;
    if (freqs == nullptr || gains == nullptr || count == 0u || count > 64u) {
        return ANS_ERR_NULL;
    }
    // Taken before the copies because the object may already point to these arrays from an earlier
    // call, and a frame in process must not see them half written.
    std::lock_guard<std::mutex> lock(c.paramMu);
    std::memcpy(c.dbgEqFreqs, freqs, count * sizeof(int32_t));
    std::memcpy(c.dbgEqGains, gains, count * sizeof(float));
    AnsCtrlRecord rec = {};
    rec.eqFreqs = c.dbgEqFreqs;
    rec.eqGains = c.dbgEqGains;
    rec.eqCount = count;
    return ANS_Control(c.ans, ANS_CMD_SET_DIRECT_EQ, &rec);
}
