// The engine side of the output data path: once per output cycle the engine's mixed frame is
// routed to the output equipments of every output type present, by the output mode, the inserted
// ports and the per-equipment on flags.
#include <cstring>
#include <initializer_list>

#include "ao_play.h"
#include "ao_startup.h"
#include "src_object.h"

namespace {

// These numbers index two things at once: the block pointers in outDataPtr and, added to
// AO_ST_EQUIP_ON, the on flags. A changed value therefore moves both the buffer and its switch.
enum : uint32_t {
    E_MAINOUT_L = 0, E_MAINOUT_C = 1, E_MAINOUT_R = 2, E_AUXOUT_L = 3, E_AUXOUT_R = 4, E_COMPOUND = 5,
    E_LOCAL_AUXOUT_R = 6, E_RCA1_L = 7, E_RCA1_R = 8, E_RCA2_L = 9, E_RCA2_R = 10, E_TRS1_L = 11, E_TRS1_R = 12,
    E_HDMI1_L = 17, E_USB_SPK_L = 25, E_USB_SPK_R = 26, E_SPK_L_LOW = 27, E_SPK_L_HIGH = 28, E_SPK_R_LOW = 29,
    E_SPK_R_HIGH = 30, E_SOFT_SPK_L = 40, E_SOFT_SPK_R = 41, E_SCO_L = 89
};
// Keys for AudsGetAodevCapacity. Hdmi() steps through three consecutive types from T_HDMI1, so 3,
// 4 and 5 all belong to it and must not be given to another type.
enum : uint32_t {
    T_INNER_SPK = 0, T_LINE_OUT = 1, T_USB_SPK = 2, T_HDMI1 = 3, T_RCA1 = 6, T_RCA2 = 7, T_TO_MASTER = 8,
    T_SOFT_SPK = 9, T_SCO = 10
};
enum : uint32_t { MODE_AUTO = 0, MODE_INNER_SPK = 1, MODE_USB = 2, MODE_HDMI = 4, MODE_BLUETOOTH = 5 };

constexpr uint32_t kBlockSamples = 384;
constexpr uint32_t kBlockBytes = kBlockSamples * 2u;
constexpr uint32_t kTermTypeQuiet = 8;

// Scratch for the attenuated main pair in AudAoSpkFillData. It is shared static storage, like the
// call-signal buffers below, so frames have to be routed one at a time.
int16_t g_workMain[2][kBlockSamples];

// The narrow-band call signal: the two converters are made on first use and kept.
constexpr uint32_t kRateIdx8k = 0, kRateIdx16k = 1, kRateIdx48k = 5;
constexpr uint32_t kScoProcTimeMs = 8;
// 384 samples at 48 kHz last 8 ms, exactly the limit in kScoProcTimeMs. A block of 480 samples
// would last 10 ms, and AudAoScoFillData would then refuse every frame.
constexpr uint32_t kBlockMs = kBlockSamples * 1000u / 48000u;
struct ScoConverters {
    SrcObject *to16k = nullptr;
    SrcObject *to8k = nullptr;
    // Clearing each pointer after the delete makes a second call harmless and lets
    // AudAoScoFillData see that it has to create the converter again.
    void Release()
    {
        for (SrcObject **h : {&to16k, &to8k}) {
            if (*h != nullptr) {
                (void)SRC_Delete(*h);
                *h = nullptr;
            }
        }
    }
    ~ScoConverters() { Release(); }
} g_sco;
int16_t g_scoMix[kBlockSamples];
int16_t g_scoNarrow[kBlockSamples];

bool Present(uint32_t type)
{
    const AudsAoDevCapacity *c = AudsGetAodevCapacity(type);
    return c != nullptr && c->present != 0;
}

// A held type plays whatever the output mode says: the routing steps use this as an alternative to
// their mode test, not as an extra condition.
bool Held(uint32_t type)
{
    const AudsAoDevCapacity *c = AudsGetAodevCapacity(type);
    return c != nullptr && c->holdOut != 0;
}

uint32_t On(uint32_t equip)
{
    return AoState().st[AO_ST_EQUIP_ON + equip].load();
}

// Limits before converting, because a float outside the int16_t range has no defined conversion.
// The cast drops the fraction toward zero, so 990.2 gives 990 and -0.9 gives 0.
int16_t Clip(float v)
{
    if (v > 32767.0f) {
        return 32767;
    }
    if (v < -32768.0f) {
        return -32768;
    }
    return static_cast<int16_t>(v);
}

// Each device takes two consecutive slots from AO_ST_AUTO_DEV and the second is the one read, so
// device 3 reads offset 7.
bool AutoSelected(uint32_t dev)
{
    return AoState().st[AO_ST_AUTO_DEV + 2u * dev + 1u].load() != 0;
}

bool CycleCount(uint32_t *cycles)
{
    const AoAdaptCallbackTable &cb = AoState().callback;
    if (cb.getProcTimesFunc == nullptr) {
        AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "AudAoCallback()->getProcTimesFunc");
        return false;
    }
    *cycles = cb.getProcTimesFunc();
    return true;
}

// Zeroes the engine's own main blocks in place, so every later step that copies from them gets
// silence too, while outputs fed from the AUXOUT blocks are not affected. Without the cycle
// callback it neither counts nor silences.
void AudAoNeedOutputSlience(const AoOutDataInfo *out)
{
    HalAOInfo &s = AoState();
    uint32_t cycles = 0;
    if (!CycleCount(&cycles)) {
        return;
    }
    if (s.st[AO_ST_TERM_SHUT_DOWN].load() == 1 && s.st[AO_ST_PLAY_COMPOUND].load() == 1) {
        s.st[AO_ST_SHUT_DOWN_CNT].fetch_add(1);
    }
    // Sound passes only from cycle 125 onward and while the shutdown count is at most 650. Cycle
    // 124 is zeroed and cycle 125 plays; a count of 650 still plays and 651 is silent. The count
    // was raised just above, so the current frame is already included.
    if (!(s.st[AO_ST_SHUT_DOWN_CNT].load() <= AO_SHUTDOWN_PLAY_FRAMES && cycles >= AO_STARTUP_SILENT_CYCLES)) {
        for (uint32_t e : {E_MAINOUT_L, E_MAINOUT_C, E_MAINOUT_R}) {
            AudsSetOutPortData(out->outDataPtr[e], nullptr, kBlockBytes, 0);
        }
    }
}

// Splits a block with a frequency split; false after counting and logging a failure.
bool Split(void *handle, const int16_t *in, int16_t *low, int16_t *high)
{
    HalAOInfo &s = AoState();
    if (s.callback.freqSplitApplyFunc == nullptr) {
        AUD_HAL_ERROR("invalid freqSplitApplyFunc ptr");
        return false;
    }
    if (in == nullptr || low == nullptr || high == nullptr) {
        AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "splitData");
        return false;
    }
    const int32_t ret = s.callback.freqSplitApplyFunc(handle, in, low, high, kBlockSamples);
    // Only a callback that actually ran moves the success or failure counter; the null checks
    // above return with a log line alone.
    if (static_cast<uint32_t>(ret) != AO_ADAPT_OK) {
        s.st[AO_ST_SPK_FREQ_SPLIT_FAIL_CNT].fetch_add(1);
        AUD_HAL_ERROR("freqSplitApplyFunc failed, callbackFuncRet[%d]", ret);
        return false;
    }
    s.st[AO_ST_SPK_FREQ_SPLIT_CNT].fetch_add(1);
    return true;
}

// In the map test this replaces the normal routing: only the four speaker bands are written,
// straight from the main pair, with no regard to output mode or on flags. If the split is
// disabled, the bands keep what they held.
void AudAoSpkMapTestFillData(const AoOutDataInfo *out)
{
    HalAOInfo &s = AoState();
    if (s.spkFreqSplitEnable.load() == 0) {
        return;
    }
    (void)Split(s.freqSplit[AO_SPLIT_SPK_L], out->outDataPtr[E_MAINOUT_L], out->outDataPtr[E_SPK_L_LOW],
                out->outDataPtr[E_SPK_L_HIGH]);
    (void)Split(s.freqSplit[AO_SPLIT_SPK_R], out->outDataPtr[E_MAINOUT_R], out->outDataPtr[E_SPK_R_LOW],
                out->outDataPtr[E_SPK_R_HIGH]);
}

// Yields the low band of both channels; the high band goes to a scratch block and is dropped. On a
// result of 1 the outputs may hold unfiltered or half-finished data, so the caller must not play
// them.
uint32_t AudAoLineOutBass(const int16_t *mainL, const int16_t *mainR, int16_t *outL, int16_t *outR)
{
    HalAOInfo &s = AoState();
    if (outL == nullptr || outR == nullptr || mainL == nullptr || mainR == nullptr) {
        AUD_HAL_ERROR("Secure Function Check Failed  !. \r\n");
        return 1;
    }
    // The split reads from these private copies, so input and output of the callback never share a
    // block, even if the caller passes the same buffers for both.
    int16_t inL[kBlockSamples], inR[kBlockSamples], high[kBlockSamples];
    memcpy(inL, mainL, kBlockBytes);
    memcpy(inR, mainR, kBlockBytes);
    memcpy(outL, inL, kBlockBytes);
    memcpy(outR, inR, kBlockBytes);
    if (!Split(s.freqSplit[AO_SPLIT_LINE_OUT_BASS_L], inL, outL, high) ||
        !Split(s.freqSplit[AO_SPLIT_LINE_OUT_BASS_R], inR, outR, high)) {
        return 1;
    }
    return 0;
}

// Picks a source pair by mainLineOutMode, then copies it under the on flags. The main output mode
// plays no part here; only the device's presence and an inserted plug do.
void LineOut(const AoOutDataInfo *out)
{
    HalAOInfo &s = AoState();
    if (!Present(T_LINE_OUT) || s.st[AO_ST_PORT_INSERT + AO_PORT_LINE_OUT].load() == 0) {
        return;
    }
    int16_t *const *p = out->outDataPtr;
    // Declared outside the switch because l and r may still point into these blocks when the
    // copies at the end run.
    int16_t bassL[kBlockSamples], bassR[kBlockSamples];
    const int16_t *l = nullptr, *r = nullptr;
    switch (s.mainLineOutMode.load()) {
    case 0:
        l = p[E_MAINOUT_L], r = p[E_MAINOUT_R];
        break;
    case 1:
        l = p[E_AUXOUT_L], r = p[E_AUXOUT_R];
        break;
    case 2:
        if (AudAoLineOutBass(p[E_MAINOUT_L], p[E_MAINOUT_R], bassL, bassR) == 0) {
            l = bassL, r = bassR;
        }
        break;
    case 3:
        l = p[E_MAINOUT_L], r = p[E_LOCAL_AUXOUT_R];
        break;
    default:
        break;
    }
    // A source left null, by an unknown mode or a failed bass split, turns the flag to 0. The port
    // then gets silence instead of repeating its previous block.
    AudsSetOutPortData(p[E_TRS1_L], l, kBlockBytes, l != nullptr ? On(E_TRS1_L) : 0);
    AudsSetOutPortData(p[E_TRS1_R], r, kBlockBytes, r != nullptr ? On(E_TRS1_R) : 0);
}

// Filters one HDMI pair in place. On any failure the pair keeps the unfiltered copy made by
// Hdmi(), so sound continues without the correction.
void AudMAECFarrowProc(int16_t *left, int16_t *right, uint32_t hdmi)
{
    HalAOInfo &s = AoState();
    if (left == nullptr || right == nullptr) {
        return;
    }
    if (s.callback.farrowFilterFunc == nullptr) {
        AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "AudAoCallback()->farrowFilterFunc");
        return;
    }
    // The callback reports its result through these pointers. They start as null so that a call
    // which succeeds without handing back blocks can be told apart, and the pair is then left
    // alone.
    int16_t *leftOut = nullptr, *rightOut = nullptr;
    AoFarrowFilterParam param{left, &leftOut, kBlockSamples, right, &rightOut, kBlockSamples};
    uint32_t count = 0;
    const int32_t ret = s.callback.farrowFilterFunc(&param, hdmi, &count);
    if (static_cast<uint32_t>(ret) != AO_ADAPT_OK) {
        s.st[AO_ST_FARROW_FILTER_FAIL_CNT].fetch_add(1);
        AUD_HAL_ERROR("farrowFilterFunc failed, ret[%d]", ret);
        return;
    }
    s.st[AO_ST_FARROW_FILTER_CNT].fetch_add(1);
    if (leftOut != nullptr && rightOut != nullptr) {
        // The filtered blocks never hold more than the block the engine gave.
        const uint32_t n = count < kBlockSamples ? count : kBlockSamples;
        memmove(left, leftOut, n * 2u);
        memmove(right, rightOut, n * 2u);
    }
}

void Hdmi(const AoOutDataInfo *out)
{
    HalAOInfo &s = AoState();
    int16_t *const *p = out->outDataPtr;
    for (uint32_t n = 0; n < 3; ++n) {
        const uint32_t type = T_HDMI1 + n;
        if (!Present(type)) {
            continue;
        }
        // Ports are laid out as left and right neighbours: n = 2 gives type 5 and equipments 21
        // and 22.
        const uint32_t l = E_HDMI1_L + 2u * n, r = l + 1u;
        // Silence goes in first, so that each reason to skip the port below leaves zeros rather
        // than the previous frame.
        AudsSetOutPortData(p[l], nullptr, kBlockBytes, 0);
        AudsSetOutPortData(p[r], nullptr, kBlockBytes, 0);
        const bool asleep = s.audSleepState.load() != 0;
        const bool inserted = s.st[AO_ST_PORT_INSERT + AO_PORT_HDMI1 + n].load() != 0;
        const bool hdmiMode = s.mainOutPutType.load() == MODE_HDMI || Held(type);
        if (asleep || !inserted || !hdmiMode) {
            continue;
        }
        AudsSetOutPortData(p[l], p[E_MAINOUT_L], kBlockBytes, On(l));
        AudsSetOutPortData(p[r], p[E_MAINOUT_R], kBlockBytes, On(r));
        if (s.enableFarrow.load() != 0) {
            // Works on the port's own copy, never on the main blocks, since the other outputs and
            // the next HDMI port still read those.
            AudMAECFarrowProc(p[l], p[r], n);
        }
    }
}

// One channel of the crossover: the high band a leaky difference, the low band a second-order
// low-pass near 150 Hz; both single precision with their states carried over.
void CrossChannel(uint32_t c, const int16_t *x, int16_t *low, int16_t *high)
{
    // The filter memory lives in the shared state, one set per channel, so consecutive blocks join
    // without a step. Each channel must pass here exactly once per frame, with its samples in
    // order.
    AoCrossoverState &f = AoState().crossover;
    for (uint32_t n = 0; n < kBlockSamples; ++n) {
        const float in = static_cast<float>(x[n]);
        // From rest, a constant input of 1000 gives states 990.2 and then about 1961.1, so the
        // high band puts out 990 and then 970. It keeps shrinking toward zero, which is how steady
        // and slow signals are removed.
        f.highPrev[c] = f.high[c];
        f.high[c] = 0.9805f * f.high[c] + 0.9902f * in;
        high[n] = Clip(f.high[c] - f.highPrev[c]);
        const float y = 9.506e-5f * in + 1.901e-4f * f.x1[c] + 9.506e-5f * f.x2[c] + 1.972234f * f.y1[c] -
                        0.972614f * f.y2[c];
        // The older value has to be shifted before the newer one is overwritten. The stored output
        // is the unclipped y, so limiting a loud sample does not disturb the filter's later
        // results.
        f.x2[c] = f.x1[c];
        f.x1[c] = in;
        f.y2[c] = f.y1[c];
        f.y1[c] = y;
        low[n] = Clip(y);
    }
}

// Fills the four speaker bands in three stages: choose or attenuate the main pair, route it by
// output mode, then let a running clear period override the result with silence.
void AudAoSpkFillData(const AoOutDataInfo *out)
{
    HalAOInfo &s = AoState();
    int16_t *const *p = out->outDataPtr;
    const uint32_t bands[4] = {E_SPK_L_LOW, E_SPK_L_HIGH, E_SPK_R_LOW, E_SPK_R_HIGH};
    const int16_t *mainL = p[E_MAINOUT_L], *mainR = p[E_MAINOUT_R];
    if (s.terminalType == kTermTypeQuiet && mainL != nullptr && mainR != nullptr) {
        for (uint32_t n = 0; n < kBlockSamples; ++n) {
            // 5799 / 8192 is about 0.708, roughly 3 dB down: 10000 becomes 7078. The result goes
            // to scratch because the soft speaker, call signal and master steps still need the
            // main pair at full level.
            g_workMain[0][n] = static_cast<int16_t>((mainL[n] * 5799) >> 13);
            g_workMain[1][n] = static_cast<int16_t>((mainR[n] * 5799) >> 13);
        }
        mainL = g_workMain[0];
        mainR = g_workMain[1];
    }
    const uint32_t mode = s.mainOutPutType.load();
    const bool plays = mode == MODE_INNER_SPK || (mode == MODE_AUTO && AutoSelected(AO_AUTO_DEV_INNER_SPK)) ||
                       Held(T_INNER_SPK);
    if (plays) {
        // The device monitor reports bass support on every terminal of this platform, so the
        // configured low-frequency split stands.
        if (s.lowFreqSpkSplitEnable.load() == 0) {
            // Without the split, both bands of a side get the same full-range signal.
            AudsSetOutPortData(p[E_SPK_L_LOW], mainL, kBlockBytes, On(E_SPK_L_LOW));
            AudsSetOutPortData(p[E_SPK_L_HIGH], mainL, kBlockBytes, On(E_SPK_L_HIGH));
            AudsSetOutPortData(p[E_SPK_R_LOW], mainR, kBlockBytes, On(E_SPK_R_LOW));
            AudsSetOutPortData(p[E_SPK_R_HIGH], mainR, kBlockBytes, On(E_SPK_R_HIGH));
        } else if (s.callback.freqSplitApplyFunc == nullptr) {
            AUD_HAL_ERROR("invalid freqSplitApplyFunc ptr");
        } else if (mainL != nullptr && mainR != nullptr && p[E_SPK_L_LOW] != nullptr && p[E_SPK_L_HIGH] != nullptr &&
                   p[E_SPK_R_LOW] != nullptr && p[E_SPK_R_HIGH] != nullptr) {
            CrossChannel(0, mainL, p[E_SPK_L_LOW], p[E_SPK_L_HIGH]);
            CrossChannel(1, mainR, p[E_SPK_R_LOW], p[E_SPK_R_HIGH]);
            // Bands that are switched off are zeroed only after both channels have been filtered.
            // The filter memory thus keeps following the signal, and a band switched on later
            // continues smoothly.
            for (uint32_t b : bands) {
                if (On(b) != 1) {
                    AudsSetOutPortData(p[b], nullptr, kBlockBytes, 0);
                }
            }
        }
    } else if (mode == MODE_BLUETOOTH) {
        for (uint32_t b : bands) {
            // In this mode the compound block goes to all four bands with a fixed 1, so the
            // equipment on flags do not apply.
            AudsSetOutPortData(p[b], p[E_COMPOUND], kBlockBytes, 1);
        }
    } else {
        for (uint32_t b : bands) {
            AudsSetOutPortData(p[b], nullptr, kBlockBytes, 0);
        }
    }
    if (s.st[AO_ST_SPK_CLEAR_FLAG].load() != 0) {
        uint32_t cycles = 0;
        if (!CycleCount(&cycles)) {
            return;
        }
        // With a start of 1000 and a length of 50, cycle 1050 is still silenced; cycle 1051 drops
        // the flag and that frame already plays. This stage comes last so that it wins over
        // whatever the mode wrote.
        if (cycles - s.st[AO_ST_SPK_CLEAR_START].load() > s.st[AO_ST_SPK_CLEAR_LEN].load()) {
            s.st[AO_ST_SPK_CLEAR_FLAG].store(0);
        } else {
            for (uint32_t b : bands) {
                AudsSetOutPortData(p[b], nullptr, kBlockBytes, 0);
            }
        }
    }
}

// The main pair mixed to one channel, taken down to 8 or 16 kHz and held back up to 48 kHz
// samples into SCO_L; SCO_L keeps its last block when a step fails.
void AudAoScoFillData(const AoOutDataInfo *out)
{
    int16_t *const *p = out->outDataPtr;
    const int16_t *l = p[E_MAINOUT_L];
    const int16_t *r = p[E_MAINOUT_R];
    int16_t *sco = p[E_SCO_L];
    if (l == nullptr || r == nullptr || sco == nullptr) {
        AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "scoData");
        return;
    }
    for (uint32_t i = 0; i < kBlockSamples; ++i) {
        // The channels are added, not averaged, so the sum needs 32 bits and a limit: 20000 +
        // 20000 is held at 32767 instead of wrapping to a negative sample.
        const int32_t sum = int32_t{l[i]} + int32_t{r[i]};
        g_scoMix[i] = static_cast<int16_t>(sum > 32767 ? 32767 : sum < -32768 ? -32768 : sum);
    }
    const bool wide = AoState().scoSample.load() != 0;
    // A reference to the stored handle, so that a converter created below is kept for later
    // frames. If creation fails it stays null and the next frame tries again.
    SrcObject *&h = wide ? g_sco.to16k : g_sco.to8k;
    const uint32_t outIdx = wide ? kRateIdx16k : kRateIdx8k;
    if (h == nullptr) {
        SrcParams params{};
        params.inRateIdx = kRateIdx48k;
        params.outRateIdx = outIdx;
        int32_t error = 0;
        h = SRC_Create(&g_SrcFxns, &params, &error);
        if (h == nullptr) {
            AUD_HAL_ERROR("%s", wide ? "pstSrcHandle48kTo16k is null" : "pstSrcHandle48kTo8k is null");
            return;
        }
    }
    if (kScoProcTimeMs < kBlockMs) {
        AUD_HAL_ERROR("Pro Time Out Of Range, Src Proc Failed! InDataTimsMs[%d] SrcProTimeMs[%d]",
                      static_cast<int>(kBlockMs), static_cast<int>(kScoProcTimeMs));
        return;
    }
    int32_t n = 0;
    const int32_t ret = SRC_Process(h, g_scoMix, static_cast<int32_t>(kBlockSamples), kRateIdx48k, g_scoNarrow, &n,
                                    outIdx);
    if (ret != 0) {
        AUD_HAL_ERROR("SRC Process Failed! InSampleNum[%d] InSampleRate[0x%x] OutSampleRate[0x%x] lRet[0x%x]",
                      static_cast<int>(kBlockSamples), kRateIdx48k, outIdx, static_cast<uint32_t>(ret));
        return;
    }
    // 48 kHz is 3 times 16 kHz and 6 times 8 kHz, so 384 samples must shrink to 128 or 64. Any
    // other count is refused, because the loop below would read samples that this call did not
    // produce.
    const uint32_t hold = wide ? 3u : 6u;
    if (n != static_cast<int32_t>(kBlockSamples / hold)) {
        AUD_HAL_ERROR("AcmSrc_Process fail, ret:%d", static_cast<int>(n));
        return;
    }
    for (uint32_t i = 0; i < kBlockSamples; ++i) {
        // Each narrow sample is repeated: at 16 kHz, outputs 0 to 2 take sample 0 and output 383
        // takes sample 127.
        sco[i] = g_scoNarrow[i / hold];
    }
}

}  // namespace

// The converters are used without a lock, so this must not run while a frame is being routed.
void AudAoScoRelease(void)
{
    g_sco.Release();
}

void AudsSetOutPortData(int16_t *destination, const int16_t *source, uint32_t bytes, uint32_t on)
{
    if (destination == nullptr) {
        AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "dest");
        return;
    }
    // Tested before the source, which is why callers may pass a null source to ask for silence.
    // With on equal to 1, a null source is logged and the destination keeps its old content.
    if (on != 1) {
        memset(destination, 0, bytes);
        return;
    }
    if (source == nullptr) {
        AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "src");
        return;
    }
    if (destination != source) {
        memmove(destination, source, bytes);
    }
}

extern "C" uint32_t AudAoGetMonoSampleNum(void)
{
    const HalAOInfo &s = AoState();
    // Multiplying before dividing keeps the fraction: 10 ms at 44100 Hz gives 441, where dividing
    // first would give 440. 8 ms at 48 kHz gives 384, the block size used here.
    return s.st[AO_ST_FRAME_LEN_MS].load() * AudioGetSampleRateByIdx(s.st[AO_ST_SAMPLE_RATE_IDX].load()) / 1000u;
}

extern "C" void AudsAoSendDtaToMasterCpu(const AoOutDataInfo *outData)
{
    const HalAOInfo &s = AoState();
    if ((Present(T_TO_MASTER) || Held(T_TO_MASTER)) && s.callback.sendToMasterFunc != nullptr) {
        (void)s.callback.sendToMasterFunc(outData);
    }
}

uint32_t AudsAoProcOutputData(const AoOutDataInfo *outData)
{
    HalAOInfo &s = AoState();
    if (outData == nullptr) {
        AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "outData");
        return 1;
    }
    // frameLen counts the bytes of one channel, two per sample, so 8 ms at 48 kHz must arrive as
    // 768. A refused frame touches no block.
    if (outData->frameLen != AudAoGetMonoSampleNum() * 2u) {
        s.st[AO_ST_WRONG_PROC_DATA_LEN_CNT].fetch_add(1);
        return 1;
    }
    // Has to precede all routing, since the steps below copy the main blocks it may zero. It also
    // runs in the map test, so the shutdown count goes on there.
    AudAoNeedOutputSlience(outData);
    if (s.st[AO_ST_AIO_MAP_TEST].load() != 0) {
        AudAoSpkMapTestFillData(outData);
        return 0;
    }
    int16_t *const *p = outData->outDataPtr;
    if (Present(T_RCA1)) {
        AudsSetOutPortData(p[E_RCA1_L], p[E_MAINOUT_L], kBlockBytes, On(E_RCA1_L));
        AudsSetOutPortData(p[E_RCA1_R], p[E_MAINOUT_R], kBlockBytes, On(E_RCA1_R));
    }
    if (Present(T_RCA2)) {
        AudsSetOutPortData(p[E_RCA2_L], p[E_AUXOUT_L], kBlockBytes, On(E_RCA2_L));
        AudsSetOutPortData(p[E_RCA2_R], p[E_AUXOUT_R], kBlockBytes, On(E_RCA2_R));
    }
    LineOut(outData);
    Hdmi(outData);
    if (Present(T_USB_SPK)) {
        const uint32_t mode = s.mainOutPutType.load();
        const bool plays =
            mode == MODE_USB || (mode == MODE_AUTO && AutoSelected(AO_AUTO_DEV_USB_SPK)) || Held(T_USB_SPK);
        // An output that is present but not chosen is still written, with zeros, so its last block
        // is not left in the buffer.
        AudsSetOutPortData(p[E_USB_SPK_L], p[E_MAINOUT_L], kBlockBytes, plays ? On(E_USB_SPK_L) : 0);
        AudsSetOutPortData(p[E_USB_SPK_R], p[E_MAINOUT_R], kBlockBytes, plays ? On(E_USB_SPK_R) : 0);
    }
    if (Present(T_INNER_SPK)) {
        AudAoSpkFillData(outData);
    }
    if (Present(T_SOFT_SPK)) {
        uint32_t bytes = AudAoGetMonoSampleNum() * 2u;
        // This copy follows the configured frame length but stops at one block: 960 bytes for 10
        // ms at 48 kHz would be cut to 768.
        bytes = bytes < kBlockBytes ? bytes : kBlockBytes;
        const bool held = Held(T_SOFT_SPK);
        AudsSetOutPortData(p[E_SOFT_SPK_L], p[E_MAINOUT_L], bytes, held ? On(E_SOFT_SPK_L) : 0);
        AudsSetOutPortData(p[E_SOFT_SPK_R], p[E_MAINOUT_R], bytes, held ? On(E_SOFT_SPK_R) : 0);
    }
    if (Present(T_SCO)) {
        if (s.mainOutPutType.load() == MODE_BLUETOOTH || Held(T_SCO)) {
            AudAoScoFillData(outData);
        } else {
            AudsSetOutPortData(p[E_SCO_L], nullptr, kBlockBytes, 0);
        }
    }
    // Comes last so that the callback receives the frame with every equipment block already
    // filled.
    AudsAoSendDtaToMasterCpu(outData);
    return 0;
}

extern "C" uint32_t AoAdaptProcOutputData(const AoOutDataInfo *outData)
{
    return AudsAoProcOutputData(outData);
}
