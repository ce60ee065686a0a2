// AUDSL's frame processing: 8 ms frames of the array into 16 ms blocks for the library, the
// library's angles through the fence and mute rules into a 208-byte report every 64 ms, and the
// angle history.
#include <cstring>
#include <initializer_list>

#include "acm_resample.h"
#include "apa_d_api.h"
#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "audm_xml_apa.h"
#include "auds_apa.h"
#include "audm_xml_cfg.h"
#include "auds_aitask.h"
#include "auds_automixer.h"
#include "auds_fence.h"
#include "auds_queue.h"
#include "auds_sdlocn_internal.h"
#include "vad_api.h"
#include "vyra_audio_common.h"
#include "vyra_audio_msg.h"

namespace audsl {
namespace {

constexpr uint32_t kFrame = 384u;
constexpr uint32_t kFrame16k = 128u;
constexpr uint32_t kBlock16k = 256u;
constexpr uint32_t kBlock48k = 768u;
constexpr uint32_t kRing48k = 15360u;
constexpr uint32_t kRing16k = 5120u;
constexpr uint32_t kStartupMs = 19999u;
constexpr uint32_t kStartupCap = 268435455u;
constexpr uint32_t kVadRing = 64u;
constexpr uint32_t kVadLowNeeded = 50u;
constexpr float kVadLow = 0.2f;
constexpr uint32_t kVadVoiceOutput = 1u;  // the network's voice probability among its outputs
constexpr uint32_t kMixRing = 32u;
constexpr uint32_t kMixQuietForNoEcho = 23u;

struct Proc {
    int32_t staging[kMaxMics][kFrame];
    int32_t ring48[kMaxMics][kRing48k];
    int32_t ring16[kMaxMics][kRing16k];
    uint32_t in48, out48, in16, out16;
    uint32_t micDataLen;
    uint32_t refEchoReady;
    uint32_t dspPath;  // the last frame took the no-resampling path
    int32_t block16[kMaxMics][kBlock16k];
    int32_t block48[kMaxMics][kBlock48k];
    int16_t echo[kBlock16k];
    uint32_t writePos;
    uint32_t proCnt;
    uint32_t libraryCalls;
    int32_t result[4][AUDSL_RESULT_WORDS];
    AudSdlocnAngleReport report;
    float level[4];
    float ver[4];
    float lastValid;
    float vad[kVadRing];
    uint32_t vadPos;
    uint32_t mode48;    // the 3A module's 48 kHz mode, latched for the frame
    uint32_t mixLevel[kMixRing];
    uint32_t mixPos;
    uint32_t echoFlag;  // 48 kHz mode: the automixer has been active, so the array hears the room
    int16_t dspEcho[2u * kBlock16k];  // the last two echo blocks, for the signal processor
    int32_t cap48[kMaxMics][kBlock48k];  // the capture's 48 kHz blocks, as they came before the gain
    AudSdlocnHistory history[AUDSL_HISTORY];
    uint32_t sendOk, sendFail;
    uint32_t fenceModel, fenceLimit;
    float noise;        // the noise level handed to the library with the block
    float mecc;         // what the library left in the channel's MECC word
    uint32_t flag3A;    // the 3A flag, latched once per block
    uint32_t meccOccasions;
    AudSdlocnBackTalk back;
    int32_t lastResult[AUDSL_RESULT_WORDS];
};

Proc g_proc;
// The start-up window lives from the task's start; a later initialisation arms it again but
// keeps its count.
uint32_t g_startupMs = 0u;
uint32_t g_startupArmed = 0u;

AudPeriodLogRecord g_srcLog = {500, 0, 0, 0};
AudPeriodLogRecord g_angleTrace = {125, 0, 0, 0};
AudPeriodLogRecord g_echoCopyLog = {500, 0, 0, 0};

// In the 3A module's 48 kHz mode its multi-channel enhancer runs on the array and hands the
// localisation each microphone's echo-cancelled block; the frames are then not resampled here.
uint32_t Mode48k()
{
    const AudApaChnInfo *chn = AudApaGetChnCtx();
    return chn != nullptr && chn->mcseMode != 0u ? 1u : 0u;
}

bool EquipEnabled(uint32_t equip)
{
    uint32_t on = 0u;
    return AudAiDbgGetEquip(equip, nullptr, nullptr, &on, nullptr) == 0u && on != 0u;
}

// An array microphone is in use: one of the first four microphone records is on, or a 12-element
// array with the fifth or sixth on.
bool ArrayMicInUse(uint32_t mics)
{
    for (uint32_t e = 0; e < 4u; ++e) {
        if (EquipEnabled(e)) {
            return true;
        }
    }
    return mics == 12u && (EquipEnabled(4u) || EquipEnabled(5u));
}

void ClearBackTalk(AudSdlocnBackTalk &b)
{
    for (uint32_t e = 0; e < 4u; ++e) {
        b.engBack[e] = -1;
        b.realBack[e] = -1;
        b.deltaLow[e] = 0.0f;
        b.deltaHigh[e] = 0.0f;
    }
    b.realCount = b.engCount = b.sureCount = 0u;
}

// The library's back-talk findings of the block: a real one empties the first four angle entries
// of its result, an energy one with a clear low-band drop counts as sure.
void BackTalk(int32_t *result, int32_t backSwitch, int32_t clean)
{
    AudSdlocnBackTalk &b = g_proc.back;
    if (clean != 0 || backSwitch == 0) {
        ClearBackTalk(b);
        return;
    }
    const int32_t eng = result[AUDSL_RESULT_ENG_BACK_WORD];
    const int32_t real = result[AUDSL_RESULT_REAL_BACK_WORD];
    float low = 0.0f, high = 0.0f;
    std::memcpy(&low, &result[AUDSL_RESULT_LOW_DELTA_WORD], sizeof(low));
    std::memcpy(&high, &result[AUDSL_RESULT_HIGH_DELTA_WORD], sizeof(high));
    for (uint32_t e = 0; e < 4u; ++e) {
        b.engBack[e] = eng;
        b.realBack[e] = real;
        b.deltaLow[e] = low;
        b.deltaHigh[e] = high;
    }
    const float missing = -1.0f;
    for (uint32_t e = 0; e < 4u; ++e) {
        if (b.realBack[e] == 1) {
            b.realCount++;
            for (uint32_t j = 0; j < 4u; ++j) {
                std::memcpy(&result[j * 6u], &missing, sizeof(missing));
                for (uint32_t w = 2; w <= 5u; ++w) {
                    result[j * 6u + w] = 0;
                }
            }
        }
        if (b.engBack[e] == 1) {
            b.engCount++;
            if (b.deltaLow[e] < -6.0f) {
                b.sureCount++;
                b.engBack[e] = 2;
            }
        }
    }
}

void ClearReport(AudSdlocnAngleReport &r)
{
    for (AudSdlocnSubRecord &s : r.sub) {
        for (AudSdlocnCandidate &c : s.cand) {
            c = {-1.0f, -1.0f, -1.0f};
        }
        s.last = -1.0f;
    }
}

void AllMissing(AudSdlocnAngleReport &r)
{
    for (AudSdlocnSubRecord &s : r.sub) {
        for (AudSdlocnCandidate &c : s.cand) {
            c.azimuth = c.elevation = c.third = -1.0f;
        }
    }
}

int16_t Sat16(int32_t v)
{
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

bool Resample(uint32_t mics)
{
    SlState &st = State();
    if (g_proc.dspPath != 0u) {
        g_proc.in48 = g_proc.out48 = g_proc.in16 = g_proc.out16 = 0u;
        g_proc.dspPath = 0u;
    }
    for (uint32_t m = 0; m < mics; ++m) {
        int16_t in[kFrame];
        for (uint32_t i = 0; i < kFrame; ++i) {
            in[i] = Sat16(g_proc.staging[m][i]);
        }
        void *out = nullptr;
        uint32_t n = 0;
        if (st.src[m] == nullptr ||
            AcmSrc_Process(st.src[m], in, kFrame, 1u, 5u, &out, &n, 1u) != 0u || out == nullptr) {
            AudsPeriodLog(&g_srcLog, AUDM_LOG_LEVEL_ERR, __FILE__, __LINE__, "SRC Process Failed[0x%x]!", 1u);
            return false;
        }
        const auto *o = static_cast<const int16_t *>(out);
        std::memcpy(&g_proc.ring48[m][g_proc.in48], g_proc.staging[m], kFrame * 4u);
        for (uint32_t i = 0; i < kFrame16k; ++i) {
            g_proc.ring16[m][g_proc.in16 + i] = i < n ? o[i] : 0;
        }
    }
    g_proc.in48 = (g_proc.in48 + kFrame) % kRing48k;
    g_proc.in16 = (g_proc.in16 + kFrame16k) % kRing16k;
    if (++g_proc.micDataLen < 2u) {
        g_proc.refEchoReady = 0u;
        return true;
    }
    for (uint32_t m = 0; m < mics; ++m) {
        std::memcpy(g_proc.block16[m], &g_proc.ring16[m][g_proc.out16], kBlock16k * 4u);
        std::memcpy(g_proc.block48[m], &g_proc.ring48[m][g_proc.out48], kBlock48k * 4u);
    }
    g_proc.out16 = (g_proc.out16 + kBlock16k) % kRing16k;
    g_proc.out48 = (g_proc.out48 + kBlock48k) % kRing48k;
    g_proc.micDataLen = 0u;
    g_proc.refEchoReady = 1u;
    return true;
}

void NoResample(uint32_t mics)
{
    g_proc.dspPath = 1u;
    const uint32_t half = g_proc.micDataLen & 1u;
    for (uint32_t m = 0; m < mics; ++m) {
        std::memcpy(&g_proc.block48[m][half * kFrame], g_proc.staging[m], kFrame * 4u);
    }
    g_proc.micDataLen = half == 0u ? 1u : 0u;
    g_proc.refEchoReady = half;
}

// The 3A module's echo block for this frame. In 48 kHz mode the node holds one echo-cancelled
// block per microphone, the first of them being the echo block; they are widened here to the
// library's 32-bit input.
void TakeEcho(uint32_t mics)
{
    AcmQueMgr *mgr = AudGetSysQueMgr();
    uint32_t err = ACM_QUE_ERR_UNSET;
    AcmQueNode *node = AcmQueGet(mgr, Q_SDL_AEC_F, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        return;
    }
    const uint32_t room = AudsGetQueTable()[node->ownerQueue].nodeSize;
    const auto *data = static_cast<const int16_t *>(AcmQueNodePayload(node));
    bool copied = room >= sizeof(g_proc.echo);
    if (copied) {
        std::memcpy(g_proc.echo, data, sizeof(g_proc.echo));
    }
    if (g_proc.mode48 != 0u) {
        if (room >= static_cast<uint64_t>(mics) * kBlock16k * sizeof(int16_t)) {
            const bool dump = ApaComDebugLogValid() != 0u;
            for (uint32_t m = 0; m < mics; ++m) {
                const int16_t *block = data + static_cast<size_t>(m) * kBlock16k;
                for (uint32_t i = 0; i < kBlock16k; ++i) {
                    g_proc.block16[m][i] = block[i];
                }
                if (dump) {
                    ApaComDebugLogInt16Ap(block, kBlock16k, "mdf16bitEcho_%u.pcm", m);
                }
            }
        } else {
            copied = false;
        }
        if (State().status.dspSuport != 0u) {
            std::memmove(g_proc.dspEcho, g_proc.dspEcho + kBlock16k, kBlock16k * sizeof(int16_t));
            std::memcpy(g_proc.dspEcho + kBlock16k, g_proc.echo, kBlock16k * sizeof(int16_t));
        }
    }
    if (!copied) {
        AudsPeriodLog(&g_echoCopyLog, AUDM_LOG_LEVEL_ERR, __FILE__, __LINE__, "[%s]memcpy_s fail",
                      "AudSdlocnFillAfMdfData");
    }
    (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
}

// The localisation VAD on the 3A module's spectrum of the block: false when none came.
bool TakeVad()
{
    AcmQueMgr *mgr = AudGetSysQueMgr();
    uint32_t err = ACM_QUE_ERR_UNSET;
    AcmQueNode *node = AcmQueGet(mgr, Q_SDL_VAD_F, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        return false;
    }
    void *vad = SdLocnVad();
    const uint32_t room = AudsGetQueTable()[node->ownerQueue].nodeSize;
    float out[VAD_OUTPUT_NUM] = {};
    const bool ran = vad != nullptr && room >= VAD_SPECTRUM_BINS * 2u * sizeof(float);
    if (ran) {
        VadUpdateSpectrum(vad, static_cast<const float *>(AcmQueNodePayload(node)), VAD_SPECTRUM_BINS, out);
        g_proc.vad[g_proc.vadPos] = out[kVadVoiceOutput];
        g_proc.vadPos = (g_proc.vadPos + 1u) % kVadRing;
    }
    (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
    return ran;
}

// Angles found while hardly anyone speaks are noise sources, not talkers: with an array microphone
// in use, in 48 kHz mode or with the 3A module outside music mode and its noise suppressor on,
// the block's first angle is dropped once 50 of the last 64 voice probabilities are low.
void MuteAtLowVoice(int32_t *result, uint32_t mics)
{
    uint32_t low = 0u;
    for (float p : g_proc.vad) {
        low += p <= kVadLow ? 1u : 0u;
    }
    if (low < kVadLowNeeded || !ArrayMicInUse(mics)) {
        return;
    }
    const bool modes = AudApaGetMusicMode() == 0u && AudApaGetAnsEnable() != 0u;
    if (g_proc.mode48 != 0u || modes) {
        const float missing = -1.0f;
        std::memcpy(&result[0], &missing, sizeof(missing));
    }
}

// 48 kHz mode: the echo flag is 1 while the automixer has been active in at least 10 of its
// last 32 levels.
void MixActivity()
{
    g_proc.mixLevel[g_proc.mixPos] = AudAMGetMixStatus();
    g_proc.mixPos = (g_proc.mixPos + 1u) % kMixRing;
    uint32_t quiet = 0u;
    for (uint32_t l : g_proc.mixLevel) {
        quiet += l < 1u ? 1u : 0u;
    }
    g_proc.echoFlag = quiet < kMixQuietForNoEcho ? 1u : 0u;
}

void SendResult(uint32_t k, uint32_t mics)
{
    AudSdlocnStatus &s = State().status;
    const int32_t *r = g_proc.result[k];
    float az = 0.0f, el = 0.0f;
    std::memcpy(&az, &r[0], 4u);
    std::memcpy(&el, &r[1], 4u);
    AudSdlocnSubRecord &sub = g_proc.report.sub[k];
    sub.cand[0].azimuth = az;
    sub.cand[0].elevation = el;
    sub.cand[0].third = g_proc.noise < 63.5f ? 1.0f : 0.0f;
    g_proc.level[k] = az;
    g_proc.ver[k] = el;
    if (k != 3u) {
        return;
    }
    float fence = -1.0f;
    for (float l : g_proc.level) {
        if (l != -1.0f) {
            fence = l;
            break;
        }
    }
    if (fence == -1.0f) {
        fence = g_proc.lastValid;
    } else {
        g_proc.lastValid = fence;
    }
    AudSdlocnFenceFilter(&g_proc.report, AudFenceGetActiveType(), g_proc.fenceModel, g_proc.fenceLimit, fence);
    // A muted microphone; outside 48 kHz mode the 3A module telling that what the array hears is
    // the far end's; in 48 kHz mode an array that the automixer has not been taking.
    const bool muted = AudAiGetMicMute() != 0u ||
                       (g_proc.mode48 == 0u ? g_proc.flag3A == 1u
                                            : g_proc.echoFlag == 0u && ArrayMicInUse(mics));
    if (muted) {
        AllMissing(g_proc.report);
    }
    if (s.bSdLocnReport != 0u) {
        AudSerMsg m = {};
        m.uwMsgID = AUDS_MSG_ANGLE_RESULT;
        m.sdwParam1 = reinterpret_cast<intptr_t>(&g_proc.report);
        m.sdwParam2 = static_cast<int32_t>(sizeof(g_proc.report));
        const uint32_t ret = AudsSendDataMsgToAudmCtrl(&m);
        if (ret == 0u) {
            g_proc.sendOk++;
        } else {
            g_proc.sendFail++;
            SL_LOGE("[%s]Report AngleResult Failed!, ret[0x%x]", "AudSdlocnSendAngleResult", ret);
        }
    }
    ClearReport(g_proc.report);
}

void History()
{
    AudSdlocnStatus &s = State().status;
    const float base = static_cast<float>(g_proc.proCnt - 1u) * 0.064f;
    for (uint32_t k = 0; k < 4u; ++k) {
        if (g_proc.level[k] == -1.0f) {
            continue;
        }
        const int32_t a = static_cast<int32_t>(g_proc.level[k]);
        const float t = base + 0.016f * static_cast<float>(k);
        if (s.lCurrPos > static_cast<int32_t>(AUDSL_HISTORY - 1u)) {
            SL_LOGE("[%s]Array out of bounds.pstSdLocnProInfo->lCurrPos:%d.", "AudSdlocnGetHisAngData",
                    static_cast<int>(s.lCurrPos));
            return;
        }
        if (s.lCurrPos < 0 || g_proc.history[s.lCurrPos].angle != a) {
            s.lCurrPos = s.lCurrPos < 0 ? 0 : (s.lCurrPos + 1) % static_cast<int32_t>(AUDSL_HISTORY);
            AudSdlocnHistory &h = g_proc.history[s.lCurrPos];
            std::memset(&h, 0, sizeof(h));
            h.angle = a;
            h.time = t;
            h.raw[0] = a;
        } else {
            AudSdlocnHistory &h = g_proc.history[s.lCurrPos];
            h.time = t;
            h.count++;
            h.index = (h.index + 1u) % 10u;
            h.raw[h.index] = a;
        }
    }
    for (AudSdlocnHistory &h : g_proc.history) {
        h.age = h.time - base;
    }
}

float ChanFloat(uint32_t offset)
{
    const SlState &st = State();
    float v = 0.0f;
    if (st.chan != nullptr && st.chanSize >= offset + sizeof(float)) {
        std::memcpy(&v, static_cast<const uint8_t *>(st.chan) + offset, sizeof(float));
    }
    return v;
}

void SetChanFloat(uint32_t offset, float v)
{
    SlState &st = State();
    if (st.chan != nullptr && st.chanSize >= offset + sizeof(float)) {
        std::memcpy(static_cast<uint8_t *>(st.chan) + offset, &v, sizeof(float));
    }
}

// The microphone status the library keeps in its channel, for the energy records.
void MicEnergy()
{
    const SlState &st = State();
    const size_t words = sizeof(AudSdlocnMicStatus) - sizeof(uint32_t);
    if (st.chan == nullptr) {
        AudSdlocnMicEnergyRecord(nullptr, g_proc.writePos);
        return;
    }
    if (st.chanSize < kChanMicStatusOffset + words) {
        return; // a library whose channel keeps no microphone status
    }
    AudSdlocnMicStatus status;
    std::memset(&status, 0, sizeof(status));
    std::memcpy(reinterpret_cast<uint8_t *>(&status) + sizeof(uint32_t),
                static_cast<const uint8_t *>(st.chan) + kChanMicStatusOffset, words);
    status.micCount = st.micCheckNum > 0 ? static_cast<uint32_t>(st.micCheckNum) : 0u;
    AudSdlocnMicEnergyRecord(&status, g_proc.writePos);
}

void GainEcho(int32_t gainQ13)
{
    for (int16_t &v : g_proc.echo) {
        const int64_t x = (static_cast<int64_t>(v) * gainQ13) >> 13;
        v = static_cast<int16_t>(x > 32767 ? 32767 : (x < -32768 ? -32768 : x));
    }
}

// The block's capture, when it is wanted (capture point 58 or the capture switch).
void Capture(uint32_t k, uint32_t mics)
{
    AudSdlocnCapBlock b = {};
    b.azimuth = static_cast<int16_t>(g_proc.level[k]);
    b.vadProb = g_proc.vad[(g_proc.vadPos + kVadRing - 1u) % kVadRing];
    b.echo = g_proc.echo;
    for (uint32_t m = 0; m < mics && m < AUDSL_DIAG_MICS; ++m) {
        b.mic48k[m] = g_proc.cap48[m];
        b.mic16k[m] = g_proc.block16[m];
    }
    float first = 0.0f;
    std::memcpy(&first, &g_proc.result[k][0], sizeof(first));
    b.maxAngle = static_cast<int32_t>(first);
    b.echoFlag = static_cast<int32_t>(g_proc.echoFlag);
    b.mecc = g_proc.mecc;
    b.engBack = g_proc.back.engBack[k];
    b.realBack = g_proc.back.realBack[k];
    (void)AudAICapFaceAndSdlocnData(&b, mics);
}

// The start-up window: frames are processed whatever the switch says until 20 s have passed.
bool Wanted()
{
    const AudSdlocnStatus &s = State().status;
    if (g_startupArmed != 0u) {
        if (g_startupMs < kStartupCap) {
            g_startupMs += 8u;
        }
        if (g_startupMs <= kStartupMs) {
            return true;
        }
        if (s.bSdLocnSwitch == 0u) {
            g_startupArmed = 0u;
            return false;
        }
        return true;
    }
    return s.bSdLocnSwitch != 0u;
}

}  // namespace

void ArmStartupWindow()
{
    g_startupArmed = 1u;
}

void ProcReset()
{
    std::memset(static_cast<void *>(&g_proc), 0, sizeof(g_proc));
    ClearReport(g_proc.report);
    for (float &l : g_proc.level) {
        l = -1.0f;
    }
    g_proc.lastValid = -1.0f;
    ClearBackTalk(g_proc.back);
    g_startupMs = 0u;
    g_startupArmed = 0u;
    for (AudPeriodLogRecord *r : {&g_srcLog, &g_angleTrace, &g_echoCopyLog}) {
        r->printed = r->total = r->sinceLast = 0u;
    }
}

void ProcResetRings()
{
    g_proc.in48 = g_proc.out48 = g_proc.in16 = g_proc.out16 = 0u;
    g_proc.micDataLen = 0u;
}

// One 8 ms frame of the array (mics planes of 384 32-bit samples) after the library is up.
void ProcFrame(const int32_t *frame, uint32_t mics)
{
    SlState &st = State();
    if (!Wanted()) {
        return;
    }
    mics = mics > kMaxMics ? kMaxMics : mics;
    std::memcpy(g_proc.staging, frame, static_cast<size_t>(mics) * kFrame * 4u);
    g_proc.mode48 = Mode48k();
    bool ok = true;
    if (st.status.dspSuport == 0u && g_proc.mode48 == 0u) {
        ok = Resample(mics);
    } else {
        NoResample(mics);
    }
    TakeEcho(mics);
    MicEnergy();
    g_proc.writePos++;
    if (!ok || g_proc.refEchoReady == 0u) {
        return;
    }
    // The capture keeps the array's 48 kHz blocks as they arrived, before the configured gain.
    if (CaptureWanted()) {
        std::memcpy(g_proc.cap48, g_proc.block48, static_cast<size_t>(mics) * kBlock48k * sizeof(int32_t));
    }
    AudmMicCheckCfg cfg = {};
    AudmCopyMicCheckCfg(&cfg);
    if (cfg.increaseDb != 0) {
        const int32_t gain = AudioGetGainValQ13(static_cast<float>(cfg.increaseDb));
        for (uint32_t m = 0; m < mics; ++m) {
            AudDigitGain32(g_proc.block16[m], static_cast<int32_t>(kBlock16k), gain);
            AudDigitGain32(g_proc.block48[m], static_cast<int32_t>(kBlock48k), gain);
        }
        GainEcho(gain);
    }
    // The 3A module's view of the block: its noise level goes to the library, its flag is kept
    // for the report; the library leaves its MECC value in the channel.
    AudApaGetLocReport(&g_proc.noise, &g_proc.flag3A);
    SetChanFloat(kChanNoiseOffset, g_proc.noise);
    SetChanFloat(kChanMeccOffset, 0.0f);
    AudSdlocnUpdateSoundSpeed();
    const uint32_t k = g_proc.proCnt % 4u;
    std::memset(g_proc.result[k], 0, sizeof(g_proc.result[k]));
    // On the signal-processor path the blocks stay at 48 kHz: the library gets those.
    const void *blocks = st.status.dspSuport != 0u ? static_cast<const void *>(g_proc.block48)
                                                   : static_cast<const void *>(g_proc.block16);
    const int32_t rc = Lib().process(st.chan, g_proc.echo, blocks, g_proc.result[k]);
    g_proc.libraryCalls++;
    if ((rc & 0xFFFF) != 0) {
        SL_LOGE("[%s]Sd_Locn Process failed[0x%x]!!!", "AudSdLocnProcFrame", static_cast<unsigned>(rc));
    }
    g_proc.mecc = ChanFloat(kChanMeccOffset);
    if (++g_proc.meccOccasions % 4u == 0u) {
        AudSdlocnMeccLog(g_proc.noise, g_proc.mecc);
    }
    if (TakeVad()) {
        MuteAtLowVoice(g_proc.result[k], mics);
    }
    g_proc.proCnt++;
    BackTalk(g_proc.result[k], st.status.lBackTalkSwitch, cfg.backTalkClean);
    if (g_proc.mode48 != 0u) {
        MixActivity();
    }
    SendResult(k, mics);
    std::memcpy(g_proc.lastResult, g_proc.result[k], sizeof(g_proc.lastResult));
    float first = 0.0f, elevation = 0.0f;
    std::memcpy(&first, &g_proc.result[k][0], sizeof(first));
    std::memcpy(&elevation, &g_proc.result[k][1], sizeof(elevation));
    if (first >= 0.0f && st.bPureAngleSwitch == 1u && cfg.enable != 0) {
        AudsPeriodLog(&g_angleTrace, AUDM_LOG_LEVEL_INFO, __FILE__, __LINE__, "[%s]FST:%.2f %.2f",
                      "AudSdLocnResultTrace", static_cast<double>(first), static_cast<double>(elevation));
    }
    Capture(k, mics);
    if (k == 3u) {
        History();
        for (float &l : g_proc.level) {
            l = -1.0f;
        }
    }
}

uint32_t WritePos()
{
    return g_proc.writePos;
}

uint32_t FrameIn48kMode()
{
    return g_proc.mode48;
}

const int16_t *DspEchoBlocks()
{
    return g_proc.dspEcho;
}

}  // namespace audsl

using namespace audsl;

extern "C" void AudSdlocnFenceFilter(AudSdlocnAngleReport *report, uint32_t type, uint32_t model,
                                     uint32_t limitSwitch, float angle)
{
    if (report == nullptr) {
        return;
    }
    bool refuse = false;
    if (type == 1u) {
        if (model == 1u) {
            refuse = angle < 60.0f || angle > 120.0f;
        } else if (model == 2u) {
            refuse = angle < 50.0f || angle > 130.0f;
        }
    } else if (type == 2u || type == 3u) {
        refuse = limitSwitch != 0u;
    }
    if (refuse) {
        AllMissing(*report);
    }
}

extern "C" void AudSdlocnSetFenceModel(uint32_t model, uint32_t limitSwitch)
{
    g_proc.fenceModel = model;
    g_proc.fenceLimit = limitSwitch;
}

extern "C" uint32_t AudSdlocnGetProCnt(uint32_t *libraryCalls, uint32_t *reportsSent)
{
    if (libraryCalls != nullptr) {
        *libraryCalls = g_proc.libraryCalls;
    }
    if (reportsSent != nullptr) {
        *reportsSent = g_proc.sendOk;
    }
    return g_proc.proCnt;
}

extern "C" const AudSdlocnHistory *AudSdlocnGetHistory(uint32_t index)
{
    return index < AUDSL_HISTORY ? &g_proc.history[index] : nullptr;
}

extern "C" void AudSdlocnGetBackTalk(AudSdlocnBackTalk *out)
{
    if (out != nullptr) {
        *out = g_proc.back;
    }
}

extern "C" uint32_t AudSdlocnGetLastResult(int32_t *out)
{
    if (out == nullptr) {
        return 1u;
    }
    std::memcpy(out, g_proc.lastResult, sizeof(g_proc.lastResult));
    return 0u;
}

extern "C" void AudSdlocnDbgSetWritePos(uint32_t frames)
{
    g_proc.writePos = frames;
}

extern "C" void AudSdlocnDbgSetStartupMs(uint32_t ms)
{
    g_startupMs = ms;
}
