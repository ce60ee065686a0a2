// The FIR resampling kernels. Arithmetic as the converter has always done it: exact integer
// products summed in single precision, times the kernel's gain, times 3.052e-05 in double,
// limited and truncated toward zero. The history is a doubled ring (each sample also written T
// further on) so a filter window is always contiguous; the index runs backwards, newest first.
#include <emmintrin.h>

#include <cstring>
#include <limits>

#include "src_fir.h"

namespace {

#include "src_fir_tables.inc"

// The factor lies just above 1/32768 (about 3.0518e-05), so the integer taps act as fractions of
// 32768. A sum of 32768000 at gain 1 gives 1000.08, which ToSample cuts to 1000.
constexpr double kScale = 3.052e-05;
// The rates rise with the index, and FIRResample relies on this: it tells down from up conversion
// by comparing the two indexes alone.
constexpr uint32_t kRatesHz[SRC_RATE_IDX_MAX + 1] = {8000, 16000, 22050, 32000, 44100, 48000, 96000, 192000};

struct RingStart {
    int16_t up;
    int16_t down;
};

// d is the whole quotient of the two rates, and each entry is a tap count less one: 42 for the
// 43-tap phases of 1:2, 85 for the 86-tap prototype of 2:1. Case 1 serves the 2:3 and 3:2 kernels,
// which borrow the 1:3 phases and the 3:1 prototype and so start where case 3 does. The numbers
// must follow the tap counts the kernels pass on.
RingStart RingStartFor(uint32_t d)
{
    switch (d) {
        case 1: return {43, 131};
        case 2: return {42, 85};
        case 3: return {43, 131};
        case 4: return {31, 127};
        case 6: return {23, 143};
        default: return {0, 0};
    }
}

// The 132 taps lie phase after phase, 44 each. The 1:3 and the 32 to 48 kHz kernels share these
// pointers.
const int16_t *const kSubBand3[3] = {s_Coef1_3_SubBand, s_Coef1_3_SubBand + 44, s_Coef1_3_SubBand + 88};

// Four taps per step over a contiguous window, in two four-lane accumulators (taps k..k+3 and
// k+4..k+7 of each eight): every product is exact in 32 bits (SSE2 low and high halves) and
// converted to single precision before it is added, as the converter's arithmetic requires;
// the order of the sums is fixed here, never left to a fast-math reassociation.
inline float Dot(const int16_t *taps, const int16_t *window, uint32_t length)
{
    // The loads are unaligned because a window can begin at any ring index. With 43 taps the loop
    // takes 40, the four-tap step is skipped and 3 go to the tail; with 86 it takes 80, then 4,
    // then 2. The other filter lengths are multiples of four and leave no tail.
    __m128 a = _mm_setzero_ps();
    __m128 b = _mm_setzero_ps();
    uint32_t k = 0;
    for (; k + 8 <= length; k += 8) {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i *>(taps + k));
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(window + k));
        const __m128i lo = _mm_mullo_epi16(t, w);
        const __m128i hi = _mm_mulhi_epi16(t, w);
        // Interleaving the low and high halves rebuilds signed 32-bit products: -2 times 3 has the
        // halves 0xFFFA and 0xFFFF, which join to 0xFFFFFFFA, or -6. The conversion rounds a
        // product that needs more than 24 significant bits.
        a = _mm_add_ps(a, _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, hi)));
        b = _mm_add_ps(b, _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, hi)));
    }
    if (k + 4 <= length) {
        const __m128i t = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(taps + k));
        const __m128i w = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(window + k));
        a = _mm_add_ps(a, _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_mullo_epi16(t, w), _mm_mulhi_epi16(t, w))));
        k += 4;
    }
    float tail = 0.0f;
    for (; k < length; ++k) {
        tail += static_cast<float>(static_cast<int32_t>(taps[k]) * window[k]);
    }
    float s[4];
    _mm_storeu_ps(s, _mm_add_ps(a, b));
    // Single-precision additions round, so this grouping is part of the result: pairing the lanes
    // differently or adding the tail earlier can change an output.
    return ((s[0] + s[1]) + (s[2] + s[3])) + tail;
}

// The limits are tested before the cast because converting an out-of-range double to int16_t is
// undefined. The cut works alike on both signs: 9.9 gives 9 and -9.9 gives -9.
inline int16_t ToSample(float sum, uint32_t gain)
{
    double y = static_cast<double>(sum) * gain * kScale;
    if (y >= 32767.0) {
        return 32767;
    }
    if (y <= -32768.0) {
        return -32768;
    }
    return static_cast<int16_t>(y);  // truncation toward zero
}

// A window read from ringIdx runs up to slot taps - 1 and goes on in the copies. With 43 taps and
// index 41, slot 41 holds the newest sample, 42 the one before it, and slots 43 to 83 repeat slots
// 0 to 40 with the older ones. The index must lie in 0 to taps - 1, which CheckRing sees to at the
// start of a block.
inline void Push(SrcState *s, uint32_t taps, int16_t x)
{
    s->history[s->ringIdx] = x;
    s->history[s->ringIdx + taps] = x;
}

// The tap counts are multiples of the step, so the index reaches step - 1 exactly before it falls
// below zero: for 2:1 it runs 85, 83, down to 1, then -1 turns into 85. The subtraction is
// unsigned, and the cast to int16_t brings the negative value back for the test.
inline void Back(SrcState *s, uint32_t step, int16_t start)
{
    s->ringIdx = static_cast<int16_t>(s->ringIdx - step);
    if (s->ringIdx < 0) {
        s->ringIdx = start;
    }
}

// A state set up for another kernel must not move a window outside the history: the ring index
// is brought back to the kernel's start when it is not one this kernel can reach.
inline void CheckRing(SrcState *s, uint32_t step, uint32_t taps)
{
    // Signed arithmetic lets a negative index fail the lower test instead of comparing as a huge
    // number. For 3:1 the reachable values are 2, 5, up to 131: an index of 85 is reset because 86
    // is no multiple of 3, while 83 is kept. The lower bound leaves room for the step - 1 slots a
    // group writes below the index. The history contents are not touched.
    const int32_t idx = s->ringIdx;
    if (idx < static_cast<int32_t>(step) - 1 || idx > static_cast<int32_t>(taps) - 1 ||
        (idx + 1) % static_cast<int32_t>(step) != 0) {
        s->ringIdx = static_cast<int16_t>(taps - 1u);
    }
}

// FIRReSampleInit sets the history pointer, so a zeroed state that never went through it is turned
// away too. The kernels answer these cases with -1, while FIRResample has SRC_ERR_NULL for its own
// null checks.
bool BadArgs(const SrcState *s, const void *in, const void *out, const int32_t *outLen)
{
    return s == nullptr || in == nullptr || out == nullptr || outLen == nullptr || s->history == nullptr;
}

// 1:L: every input sample gives L outputs, one per phase.
int32_t Interpolate(SrcState *s, const int16_t *const *phases, uint32_t L, uint32_t taps, uint32_t gain,
                    const int16_t *in, int32_t inLen, int16_t *out, int32_t *outLen)
{
    if (BadArgs(s, in, out, outLen)) {
        return -1;
    }
    const int16_t start = static_cast<int16_t>(taps - 1u);
    CheckRing(s, 1, taps);
    // All phases read the same window, so the index moves only after the last of them. The caller
    // provides room for inLen * L outputs, and out must not overlay in: the outputs of sample 0
    // would overwrite sample 1 before it is read.
    for (int32_t n = 0; n < inLen; ++n) {
        Push(s, taps, in[n]);
        const int16_t *window = s->history + s->ringIdx;
        for (uint32_t p = 0; p < L; ++p) {
            out[static_cast<uint32_t>(n) * L + p] = ToSample(Dot(phases[p], window, taps), gain);
        }
        Back(s, 1, start);
    }
    *outLen = inLen * static_cast<int32_t>(L);
    return SRC_OK;
}

// L:1: every group of L input samples gives one output of the prototype.
int32_t Decimate(SrcState *s, const int16_t *proto, uint32_t L, uint32_t taps, const int16_t *in, int32_t inLen,
                 int16_t *out, int32_t *outLen)
{
    if (BadArgs(s, in, out, outLen)) {
        return -1;
    }
    // Tested before anything is stored, so a refused block leaves the history, the ring index and
    // outLen as they were. The ring moves by whole groups and has no place for a remainder.
    if (inLen % static_cast<int32_t>(L) != 0) {
        return SRC_ERR_LENGTH;
    }
    const int16_t start = static_cast<int16_t>(taps - 1u);
    CheckRing(s, L, taps);
    int32_t produced = 0;
    for (int32_t n = 0; n < inLen; n += static_cast<int32_t>(L)) {
        // With L = 2 and index 85, x0 goes to slots 85 and 171 and x1 to 84 and 170. The window
        // therefore starts at 84, on the newest sample, and spans 84 to 169.
        for (uint32_t j = 0; j < L; ++j) {
            s->history[s->ringIdx - j] = in[n + static_cast<int32_t>(j)];
            s->history[s->ringIdx - j + taps] = in[n + static_cast<int32_t>(j)];
        }
        out[produced++] = ToSample(Dot(proto, s->history + s->ringIdx - (L - 1u), taps), 1);
        Back(s, L, start);
    }
    *outLen = produced;
    return SRC_OK;
}

}  // namespace

// These values repeat the gains written in the kernel calls and must change together with them.
// Ratio 1 going up is the 32 to 48 kHz kernel, which uses the 1:3 phases with gain 3 instead of 2.
// An unknown ratio gives 0 going up, but 1 going down.
uint32_t SrcKernelGain(uint32_t ratio, bool up)
{
    if (!up) {
        return 1;
    }
    switch (ratio) {
        case 1: return 3;
        case 2: return 2;
        case 3: return 2;
        case 4: return 3;
        case 6: return 4;
        default: return 0;
    }
}

// The lengths must equal the tap counts in the decimators. Each is the ratio times the phase
// length of SrcSubBand: 86 is 2 x 43, 132 is 3 x 44, 128 is 4 x 32 and 144 is 6 x 24.
SrcFirTable SrcPrototype(uint32_t ratio)
{
    switch (ratio) {
        case 2: return {s_swCoef2_1_ALL, 86};
        case 3: return {s_swCoef1_3_ALL, 132};
        case 4: return {s_swCoef4_1_ALL, 128};
        case 6: return {s_swCoef6_1_ALL, 144};
        default: return {nullptr, 0};
    }
}

SrcFirTable SrcSubBand(uint32_t ratio, uint32_t phase)
{
    // This keeps the offsets inside the tables: the last phase of ratio 6 starts at 120 and ends
    // with tap 143. It also catches ratio 0, for which every phase is too large.
    if (phase >= ratio) {
        return {nullptr, 0};
    }
    switch (ratio) {
        case 2: return {phase == 0 ? s_Coef1_2_SubBand1 : s_Coef1_2_SubBand2, 43};
        case 3: return {s_Coef1_3_SubBand + 44u * phase, 44};
        case 4: return {s_Coef1_4_SubBand + 32u * phase, 32};
        case 6: return {s_Coef1_6_SubBand + 24u * phase, 24};
        default: return {nullptr, 0};
    }
}

extern "C" {

uint32_t SrcRateHz(uint32_t rateIdx)
{
    return rateIdx <= SRC_RATE_IDX_MAX ? kRatesHz[rateIdx] : 0u;
}

int32_t FIR_Int_1_2_DivdeSubBand(SrcState *state, const int16_t *in, int32_t inLen, int16_t *out, int32_t *outLen)
{
    static const int16_t *const phases[2] = {s_Coef1_2_SubBand1, s_Coef1_2_SubBand2};
    return Interpolate(state, phases, 2, 43, 2, in, inLen, out, outLen);
}

int32_t FIR_Int_1_3_DevideSubBand(SrcState *state, const int16_t *in, int32_t inLen, int16_t *out, int32_t *outLen)
{
    return Interpolate(state, kSubBand3, 3, 44, 2, in, inLen, out, outLen);
}

int32_t FIR_Int_1_4_DivdeSubBand(SrcState *state, const int16_t *in, int32_t inLen, int16_t *out, int32_t *outLen)
{
    static const int16_t *const phases[4] = {s_Coef1_4_SubBand, s_Coef1_4_SubBand + 32, s_Coef1_4_SubBand + 64,
                                             s_Coef1_4_SubBand + 96};
    return Interpolate(state, phases, 4, 32, 3, in, inLen, out, outLen);
}

int32_t FIR_Int_1_6_DivdeSubBand(SrcState *state, const int16_t *in, int32_t inLen, int16_t *out, int32_t *outLen)
{
    static const int16_t *const phases[6] = {s_Coef1_6_SubBand,      s_Coef1_6_SubBand + 24, s_Coef1_6_SubBand + 48,
                                             s_Coef1_6_SubBand + 72, s_Coef1_6_SubBand + 96, s_Coef1_6_SubBand + 120};
    return Interpolate(state, phases, 6, 24, 4, in, inLen, out, outLen);
}

// 32 -> 48 kHz: the 1:3 interpolation keeping every second output from the second on. From
// samples 2m and 2m + 1: phase 1 at 2m, then phases 0 and 2 at 2m + 1.
int32_t FIR_Int_32k_48k_DivdeSubBand(SrcState *state, const int16_t *in, int32_t inLen, int16_t *out,
                                     int32_t *outLen)
{
    if (BadArgs(state, in, out, outLen)) {
        return -1;
    }
    constexpr uint32_t taps = 44;
    CheckRing(state, 1, taps);
    int32_t produced = 0;
    for (int32_t n = 0; n < inLen; ++n) {
        Push(state, taps, in[n]);
        const int16_t *window = state->history + state->ringIdx;
        // The parity counts from the start of the block, so the phase pattern runs on unbroken
        // between calls when blocks have even length. Four samples give 1, 2, 1 and 2 outputs, six
        // in all.
        if ((n & 1) == 0) {
            out[produced++] = ToSample(Dot(kSubBand3[1], window, taps), 3);
        } else {
            out[produced++] = ToSample(Dot(kSubBand3[0], window, taps), 3);
            out[produced++] = ToSample(Dot(kSubBand3[2], window, taps), 3);
        }
        Back(state, 1, taps - 1);
    }
    *outLen = produced;
    return SRC_OK;
}

int32_t FIR_Sub_2_1(SrcState *state, const int16_t *in, int32_t inLen, int16_t *out, int32_t *outLen)
{
    return Decimate(state, s_swCoef2_1_ALL, 2, 86, in, inLen, out, outLen);
}

int32_t FIR_Sub_3_1(SrcState *state, const void *in, int32_t inLen, void *out, int32_t *outLen)
{
    // The float history is required in 16-bit mode as well, although only mode 1 reads it.
    if (BadArgs(state, in, out, outLen) || state->floatHistory == nullptr) {
        return -1;
    }
    if (state->sampleMode == 0) {
        return Decimate(state, s_swCoef1_3_ALL, 3, 132, static_cast<const int16_t *>(in), inLen,
                        static_cast<int16_t *>(out), outLen);
    }
    // An unknown mode is not reported as an error: the call succeeds with no output.
    if (state->sampleMode != 1) {
        *outLen = 0;
        return SRC_OK;
    }
    if (inLen % 3 != 0) {
        return SRC_ERR_LENGTH;
    }
    // 32-bit samples: the history as floats, products and sum in single precision.
    constexpr uint32_t taps = 132;
    CheckRing(state, 3, taps);
    const int32_t *x = static_cast<const int32_t *>(in);
    int32_t *y = static_cast<int32_t *>(out);
    float *h = state->floatHistory;
    int32_t produced = 0;
    for (int32_t n = 0; n < inLen; n += 3) {
        for (int32_t j = 0; j < 3; ++j) {
            h[state->ringIdx - j] = static_cast<float>(x[n + j]);
            h[state->ringIdx - j + taps] = static_cast<float>(x[n + j]);
        }
        const float *window = h + state->ringIdx - 2;
        float acc = 0.0f;
        for (uint32_t k = 0; k < taps; ++k) {
            acc += static_cast<float>(s_swCoef1_3_ALL[k]) * window[k];
        }
        // The sum is widened because single precision cannot hold 2147483647; its nearest value is
        // 2147483648. The limits come before the cast, which is undefined outside the int32_t
        // range.
        double v = static_cast<double>(acc) * kScale;
        if (v >= 2147483647.0) {
            y[produced++] = std::numeric_limits<int32_t>::max();
        } else if (v <= -2147483648.0) {
            y[produced++] = std::numeric_limits<int32_t>::min();
        } else {
            y[produced++] = static_cast<int32_t>(v);
        }
        Back(state, 3, taps - 1);
    }
    *outLen = produced;
    return SRC_OK;
}

int32_t FIR_Sub_4_1(SrcState *state, const int16_t *in, int32_t inLen, int16_t *out, int32_t *outLen)
{
    return Decimate(state, s_swCoef4_1_ALL, 4, 128, in, inLen, out, outLen);
}

int32_t FIR_Sub_6_1(SrcState *state, const int16_t *in, int32_t inLen, int16_t *out, int32_t *outLen)
{
    return Decimate(state, s_swCoef6_1_ALL, 6, 144, in, inLen, out, outLen);
}

// 48 -> 32 kHz: each group x0 x1 x2 is taken twice as fast with every sample repeated and
// filtered by the 3:1 prototype; one output after x0 x0 x1, one after x1 x2 x2.
int32_t FIR_Sub_48K_32K(SrcState *state, const int16_t *in, int32_t inLen, int16_t *out, int32_t *outLen)
{
    if (BadArgs(state, in, out, outLen)) {
        return -1;
    }
    if (inLen % 3 != 0) {
        return SRC_ERR_LENGTH;
    }
    constexpr uint32_t taps = 132;
    CheckRing(state, 3, taps);
    int32_t produced = 0;
    for (int32_t n = 0; n < inLen; n += 3) {
        // Three samples become six, and one output for every three of those makes 480 in give 320
        // out. From index 131 the first triple takes slots 131, 130 and 129, the second 128, 127
        // and 126.
        const int16_t groups[2][3] = {{in[n], in[n], in[n + 1]}, {in[n + 1], in[n + 2], in[n + 2]}};
        for (const auto &g : groups) {
            for (uint32_t j = 0; j < 3; ++j) {
                state->history[state->ringIdx - j] = g[j];
                state->history[state->ringIdx - j + taps] = g[j];
            }
            out[produced++] = ToSample(Dot(s_swCoef1_3_ALL, state->history + state->ringIdx - 2, taps), 1);
            Back(state, 3, taps - 1);
        }
    }
    *outLen = produced;
    return SRC_OK;
}

int32_t FIRReSampleInit(uint32_t inRateIdx, uint32_t outRateIdx, SrcState *state)
{
    if (state == nullptr) {
        return SRC_ERR_NULL;
    }
    // The second-stage buffers are cleared before the rates are checked, so a refused pair still
    // empties them, while the histories, ratio and ring index stay.
    memset(state->kept, 0, sizeof(state->kept));
    memset(state->work, 0, sizeof(state->work));
    if (inRateIdx > SRC_RATE_IDX_MAX) {
        return SRC_ERR_RATE;
    }
    if (outRateIdx > SRC_RATE_IDX_MAX) {
        return SRC_ERR_SAME_RATE;
    }
    const uint32_t inHz = kRatesHz[inRateIdx];
    const uint32_t outHz = kRatesHz[outRateIdx];
    if (inHz == outHz) {
        return SRC_ERR_SAME_RATE;
    }
    const bool up = outHz > inHz;
    // Whole division: 32000 to 48000 gives 1, 8000 to 48000 gives 6, and 8000 to 96000 gives 12,
    // which is refused below.
    uint32_t d = up ? outHz / inHz : inHz / outHz;
    const bool fromCd = (inHz == 22050 || inHz == 44100) && outHz == 48000;
    const bool toCd = inHz == 48000 && (outHz == 22050 || outHz == 44100);
    if (fromCd || toCd) {
        state->inHz = inHz;
        state->outHz = outHz;
        // The limit counts input samples and lets a full block come out whole: 441 samples give
        // 480 from 44100 Hz or 960 from 22050 Hz, and in the other direction 480 or 960 give 441.
        state->blockLimit = fromCd ? 441u : (outHz == 44100 ? 480u : 960u);
        // The step through the 2x up-sampled signal, in 16 fractional bits: the smallest value
        // at or above the exact ratio whose product with the output rate reaches the 2x rate.
        uint32_t step = ((inHz << 15) / outHz) << 2;
        // For 44100 to 48000 the first guess is 120420 and the loop stops at 120423, just above
        // the exact 120422.4. Rounding up fixes the output count: 480 steps of 120423 pass the end
        // of a 441-sample block at 57802752, while 480 steps of 120422 would fall short and yield
        // a 481st output. The product exceeds 32 bits.
        while (((static_cast<uint64_t>(step) * outHz) >> 16) < 2ull * inHz) {
            ++step;
        }
        state->step = step;
        // Both directions begin with the 1:2 interpolator, hence ratio 2 and, below, the up start
        // of 42 even for 48000 to 44100.
        d = 2;
    }
    if (d != 1 && d != 2 && d != 3 && d != 4 && d != 6) {
        return SRC_ERR_RATIO;
    }
    const RingStart start = RingStartFor(d);
    state->ringIdx = (up || fromCd || toCd) ? start.up : start.down;
    state->ratio = static_cast<int16_t>(d);
    // The pointers aim into the state itself, so they go stale when the state is copied or moved.
    // sampleMode is not written here and survives a new initialisation.
    state->history = state->historyBuf;
    state->floatHistory = state->floatHistoryBuf;
    memset(state->historyBuf, 0, sizeof(state->historyBuf));
    memset(state->floatHistoryBuf, 0, sizeof(state->floatHistoryBuf));
    return SRC_OK;
}

int32_t FIRResample(SrcState *state, uint32_t inRateIdx, uint32_t outRateIdx, const void *in, int32_t inLen,
                    void *out, int32_t *outLen)
{
    if (state == nullptr || in == nullptr || out == nullptr || outLen == nullptr) {
        return SRC_ERR_NULL;
    }
    if (inRateIdx > SRC_RATE_IDX_MAX || outRateIdx > SRC_RATE_IDX_MAX) {
        return SRC_ERR_RATE;
    }
    const int16_t *x = static_cast<const int16_t *>(in);
    int16_t *y = static_cast<int16_t *>(out);
    // The indexes give only the direction; the kernel comes from the ratio stored by
    // FIRReSampleInit, so both must belong to the same rate pair. Pairs of 44100 or 22050 with
    // 48000 also carry ratio 2 and would get a plain 2:1 or 1:2 here, which is why SRC_IalgProcess
    // sends them to the two-stage converter first.
    if (outRateIdx < inRateIdx) {
        switch (state->ratio) {
            case 1: return FIR_Sub_48K_32K(state, x, inLen, y, outLen);
            case 2: return FIR_Sub_2_1(state, x, inLen, y, outLen);
            case 3: return FIR_Sub_3_1(state, in, inLen, out, outLen);
            case 4: return FIR_Sub_4_1(state, x, inLen, y, outLen);
            case 6: return FIR_Sub_6_1(state, x, inLen, y, outLen);
            default: return SRC_ERR_RATE;
        }
    }
    switch (state->ratio) {
        case 1: return FIR_Int_32k_48k_DivdeSubBand(state, x, inLen, y, outLen);
        case 2: return FIR_Int_1_2_DivdeSubBand(state, x, inLen, y, outLen);
        case 3: return FIR_Int_1_3_DevideSubBand(state, x, inLen, y, outLen);
        case 4: return FIR_Int_1_4_DivdeSubBand(state, x, inLen, y, outLen);
        case 6: return FIR_Int_1_6_DivdeSubBand(state, x, inLen, y, outLen);
        default: return SRC_ERR_RATE;
    }
}

}
