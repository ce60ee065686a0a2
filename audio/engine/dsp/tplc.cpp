/*
 * Time-domain concealment buffer: pitch-repetition concealment, recovery smoothing and the
 * correlation-guided stretch, on the fixed-point kit.
 */
#include "tplc_api.h"

#include <cstdlib>
#include <cstring>

#include "aud_basic_op.h"

namespace {

// Keeps one buffer of played history followed by bufLen unplayed samples, from readPos up to
// writePos, and fills and drains it on each TPLC_process call. A good frame enters through
// AddGoodFrame by cross-fade, stretch or plain append; a lost one makes Conceal repeat the last
// pitch period under a falling gain. Play then emits samples and slides the buffer, so that they
// become the history the next pitch search reads. BestMatch aligns the waveforms for these joins,
// and cycles marks the tail as synthetic until the next good frame. TPLC_Init must run first,
// since it sets the pointers and the rate.
constexpr int32_t kMaxCand = TPLC_MAX_MS * 50; /* the longest candidate region searched */

struct Rate {
    // Drops the fraction of the rate, while At truncates only the product: at 44100 Hz ms * 20 is
    // 880 but At(20) is 882. Frame lengths are checked against the ms form.
    int32_t ms;  /* samples per ms, integer */
    double msF;  /* samples per ms */
    int32_t At(double msCount) const { return static_cast<int32_t>(msCount * msF); }
};

Rate RateOf(int32_t sampleRate)
{
    return {sampleRate / 1000, sampleRate / 1000.0};
}

// Correlation x divided by the square root of the candidate energy e. The reference energy is left
// out because it is the same for every offset and cannot change the ranking. e must be positive
// for Inv_sqrt, hence the floors in BestMatch.
Word32 Score(Word32 x, Word32 e)
{
    Word16 xh = 0;
    Word16 xl = 0;
    Word16 ih = 0;
    Word16 il = 0;
    L_Extract(x, &xh, &xl);
    L_Extract(Inv_sqrt(e), &ih, &il);
    return Mpy_32(xh, xl, ih, il);
}

/* The offset k in 0..n at which cand[k .. k + len) best continues ref[0 .. len). */
int32_t BestMatch(const int16_t *ref, const int16_t *cand, int32_t len, int32_t n, Word32 *score)
{
    // The early returns here, for an oversized region and for a near-silent first window leave
    // *score unwritten, so a caller that reads it must initialise it.
    if (len < 2) {
        return 0;
    }
    static_assert(kMaxCand >= 2 * TPLC_MAX_MS * 20, "candidate scratch");
    int16_t refD[kMaxCand / 2];
    int16_t candD[kMaxCand / 2];
    int16_t refF[kMaxCand];
    int16_t candF[kMaxCand];
    const int32_t total = n + len;
    if (total > kMaxCand) {
        return 0;
    }
    for (int32_t j = 0; j < len; ++j) {
        refF[j] = static_cast<int16_t>(ref[j] >> 4);
    }
    for (int32_t j = 0; j < total; ++j) {
        candF[j] = static_cast<int16_t>(cand[j] >> 4);
    }
    // The coarse pass runs on every second sample, which halves both the offsets and the products
    // per offset.
    for (int32_t i = 0; 2 * i < len; ++i) {
        refD[i] = static_cast<int16_t>(ref[2 * i] >> 3);
    }
    for (int32_t i = 0; 2 * i < total; ++i) {
        candD[i] = static_cast<int16_t>(cand[2 * i] >> 3);
    }

    const int32_t half = len / 2;
    Word32 e = 0;
    Word32 x = 0;
    for (int32_t i = 0; i < half; ++i) {
        e = L_mac(e, candD[i], candD[i]);
        x = L_mac(x, candD[i], refD[i]);
    }
    if (e < 4) {
        return 0;
    }
    Word32 bestScore = Score(x, e);
    int32_t best = 0;
    for (int32_t k = 1; k <= n / 2; ++k) {
        // Slides the energy window by one sample, dropping the one that leaves and adding the one
        // that enters, instead of summing it again. Only the correlation is recomputed in full.
        e = L_msu(e, candD[k - 1], candD[k - 1]);
        e = L_mac(e, candD[k - 1 + half], candD[k - 1 + half]);
        e = e < 4 ? 4 : e;
        x = 0;
        for (int32_t i = 0; i < half; ++i) {
            x = L_mac(x, candD[k + i], refD[i]);
        }
        const Word32 s = Score(x, e);
        // On a tie the later offset wins here, while the fine pass below keeps the earlier one.
        if (s >= bestScore) {
            bestScore = s;
            best = 2 * k;
        }
    }

    // The coarse result is exact only to two samples, so its neighbours are tried at full rate,
    // clamped to 0..n. A coarse k of 7 gives best = 14, and the fine pass tests 13, 14 and 15.
    const int32_t lo = best - 1 > 0 ? best - 1 : 0;
    const int32_t hi = best + 1 < n ? best + 1 : n;
    e = 0;
    x = 0;
    for (int32_t i = 0; i < len; ++i) {
        e = L_mac(e, candF[lo + i], candF[lo + i]);
        x = L_mac(x, candF[lo + i], refF[i]);
    }
    e = e < 1 ? 1 : e;
    bestScore = Score(x, e);
    best = lo;
    for (int32_t k = lo + 1; k <= hi; ++k) {
        e = L_msu(e, candF[k - 1], candF[k - 1]);
        e = L_mac(e, candF[k - 1 + len], candF[k - 1 + len]);
        e = e < 1 ? 1 : e;
        x = 0;
        for (int32_t i = 0; i < len; ++i) {
            x = L_mac(x, candF[k + i], refF[i]);
        }
        const Word32 s = Score(x, e);
        if (s > bestScore) {
            bestScore = s;
            best = k;
        }
    }
    if (score != nullptr) {
        *score = bestScore;
    }
    return best;
}

/* out runs from y into x over n samples; out may be y or x. */
void CrossFade(const int16_t *x, const int16_t *y, int16_t *out, int32_t n)
{
    if (n <= 0) {
        return;
    }
    // Q15 weight step. For n = 20 it is 1638, so the first sample is almost pure y and the last
    // has weights 1645 for y and 31122 for x. Below 11 samples the step stays at about a tenth.
    const Word16 a = n >= 11 ? static_cast<Word16>(32767 / n) : 3277;
    Word16 wOut = 32767;
    Word16 wIn = 0;
    for (int32_t i = 0; i < n; ++i) {
        out[i] = extract_h(L_add(L_mult(y[i], wOut), L_mult(x[i], wIn)));
        wOut = sub(wOut, a);
        wIn = add(wIn, a);
    }
}

// Smoothed mean magnitude. The weights 17768 and 15000 add up to 32768, so a steady signal keeps
// its level; a level of 300 and a new mean of 1000 give 620.
uint16_t VoiceLevel(const int16_t *x, int32_t n, uint16_t level)
{
    int64_t sum = 0;
    for (int32_t i = 0; i < n; ++i) {
        sum += std::abs(static_cast<int32_t>(x[i]));
    }
    const int64_t mean = n > 0 ? sum / n : 0;
    return static_cast<uint16_t>((static_cast<int64_t>(level) * 17768 + mean * 15000) >> 15);
}

/* The gain ramp; it ends at zero one sample after its last positive step. */
void Attenuate(TplcState *st, int16_t *s, int32_t n)
{
    // The gain persists in the state, so the fade carries on across periods and calls. It falls by
    // 30 per sample whatever the rate and is used up after about 1093 samples, some 137 ms at 8
    // kHz but 23 ms at 48 kHz.
    for (int32_t i = 0; i < n; ++i) {
        s[i] = mult_r(s[i], st->gain);
        st->gain = st->gain > 0 ? sub(st->gain, 30) : 0;
    }
}

int16_t Random15(TplcState *st)
{
    st->rng = st->rng * 1103515245u + 12345u;
    return static_cast<int16_t>((st->rng >> 16) & 0x7FFFu);
}

int16_t *BufEnd(TplcState *st)
{
    return st->readPos + st->capacity;
}

void Append(TplcState *st, const int16_t *src, int32_t n)
{
    if (n <= 0) {
        return;
    }
    const int32_t room = static_cast<int32_t>(BufEnd(st) - st->writePos);
    // Samples beyond the capacity are dropped without an error.
    n = n < room ? n : room;
    std::memmove(st->writePos, src, sizeof(int16_t) * n);
    st->writePos += n;
    st->bufLen = static_cast<int16_t>(st->bufLen + n);
}

void AddGoodFrame(TplcState *st, const int16_t *in, int32_t inLen, int16_t smoothFlag)
{
    const Rate r = RateOf(st->sampleRate);
    st->eraseCnt = 0;
    // A tail left by Conceal forces smoothing whatever the caller asked for. That is why
    // TPLC_process clears cycles only after this call.
    const int16_t smooth = st->cycles != 0 ? 1 : smoothFlag;
    if (smooth == 1 && st->bufLen > 0) {
        const int32_t b = r.At(2.5) < st->bufLen ? r.At(2.5) : st->bufLen;
        int16_t *tail = st->writePos - b;
        // Looks for the point in the first 5 ms of the new frame that best continues the tail. The
        // c samples before it are skipped and the next b are blended into the tail, so the buffer
        // grows by less than a frame: with 160 samples, b = 20 and c = 12 it gains 128.
        const int32_t c = BestMatch(tail, in, b, r.ms * 5, nullptr);
        CrossFade(in + c, tail, tail, b);
        Append(st, in + c + b, inLen - c - b);
        return;
    }
    if (smooth == 0 && st->bufLen < st->bufDep && inLen == r.ms * 20) {
        const int32_t frame = r.ms * 20;
        int16_t dst[TPLC_MAX_MS * 40];
        int16_t u = 0;
        if (BufEnd(st) - st->writePos >= frame) {
            // Parks the frame behind the write position without counting it, so that the previous
            // 20 ms and the new frame lie side by side as the 40 ms TplcStretch needs. The history
            // guarantees those earlier samples even when nothing is buffered. On refusal the plain
            // append below rewrites the same place.
            std::memcpy(st->writePos, in, sizeof(int16_t) * frame);
            if (TplcStretch(st->writePos - frame, dst, static_cast<int16_t>(2 * frame), &u, 60, st->sampleRate,
                            &st->voiceLevel) == TPLC_OK &&
                BufEnd(st) - st->writePos >= u) {
                Append(st, dst, u);
                return;
            }
        }
    }
    Append(st, in, inLen);
}

void Conceal(TplcState *st)
{
    const Rate r = RateOf(st->sampleRate);
    const int32_t target = r.At(12.5);
    // Whole periods are added until 12.5 ms are waiting. As a period is at most about 20 ms, this
    // stays well within the capacity without a check.
    while (st->bufLen < target) {
        int32_t p = st->period;
        int16_t *wp = st->writePos;
        if (st->cycles == 0) {
            const int32_t refLen = r.At(7.5);
            const int32_t back = r.At(17.5) + r.At(2.5);
            const int16_t *ref = wp - refLen;
            const int32_t i = BestMatch(ref, ref - back, refLen, r.At(17.5), nullptr);
            // The best offset i lies in 0..17.5 ms, so the period lies between 2.5 and 20 ms. At 8
            // kHz back is 160, and i = 80 gives a period of 80 samples.
            p = back - i;
            st->period = static_cast<int16_t>(p);
            st->gain = 32767;
            const int32_t ov = p / 4 > r.ms * 5 ? p / 4 : r.ms * 5;
            // Bends the real tail towards the samples one period earlier, so that it runs smoothly
            // into the copy that starts there. The same blend closes the new period, ready for its
            // own repetition.
            CrossFade(wp - ov - p, wp - ov, st->fadeScratch, ov);
            std::memmove(wp, wp - p, sizeof(int16_t) * p);
            std::memcpy(wp + p - ov, st->fadeScratch, sizeof(int16_t) * ov);
            // Must come after the previous copy: when the period is shorter than the overlap, that
            // copy also reaches back before wp.
            std::memcpy(wp - ov, st->fadeScratch, sizeof(int16_t) * ov);
            Attenuate(st, wp, p);
        } else {
            // The source is the previous period, already faded, so the attenuation compounds from
            // one repetition to the next.
            std::memmove(wp, wp - p, sizeof(int16_t) * p);
            if (st->cycles >= 6 && st->gain > 0 && p < r.At(17.5)) {
                const int32_t pos = static_cast<int16_t>(Random15(st) % static_cast<int16_t>(p));
                // Inserts one interpolated sample at a random place, so that long losses do not
                // repeat exactly. With p = 80 and pos = 30, samples 30..79 move up by one and the
                // period becomes 81. For pos = 0 the left neighbour is the sample just before wp.
                std::memmove(wp + pos + 1, wp + pos, sizeof(int16_t) * (p - pos));
                const int32_t left = wp[pos - 1];
                const int32_t right = wp[pos + 1];
                wp[pos] = static_cast<int16_t>((left + right) / 2);
                ++p;
                st->period = static_cast<int16_t>(p);
            }
            Attenuate(st, wp, p);
        }
        st->writePos += p;
        st->bufLen = static_cast<int16_t>(st->bufLen + p);
        ++st->cycles;
    }
}

/* Plays n samples from readPos: they join the history. */
void Play(TplcState *st, int16_t *out, int32_t n)
{
    std::memcpy(out, st->readPos, sizeof(int16_t) * n);
    const int32_t history = static_cast<int32_t>(st->readPos - st->buffer);
    // readPos stays fixed and the data moves instead, discarding the n oldest history samples. n
    // must not exceed bufLen.
    std::memmove(st->buffer, st->buffer + n, sizeof(int16_t) * (history + st->bufLen - n));
    st->writePos -= n;
    st->bufLen = static_cast<int16_t>(st->bufLen - n);
}

}  // namespace

extern "C" int32_t TPLC_GetVersion(char *dst, int32_t dstSize)
{
    const size_t need = sizeof(TPLC_VERSION_TEXT);
    if (dst == nullptr || dstSize < static_cast<int32_t>(need)) {
        return TPLC_ERR_NULL;
    }
    std::memcpy(dst, TPLC_VERSION_TEXT, need);
    return TPLC_OK;
}

extern "C" int32_t TPLC_Init(TplcState *state, int32_t sampleRate)
{
    if (state == nullptr) {
        return TPLC_ERR_NULL;
    }
    if (sampleRate < 8000 || sampleRate > TPLC_MAX_RATE) {
        return TPLC_ERR_RATE;
    }
    std::memset(state, 0, sizeof(*state));
    const Rate r = RateOf(sampleRate);
    // Playout starts with 35 ms of zeros already buffered. At 8 kHz readPos is at index 260,
    // writePos at 540 and the capacity is 608.
    state->bufLen = static_cast<int16_t>(r.ms * 35);
    state->bufDep = state->bufLen;
    state->readPos = state->buffer + r.At(32.5);
    state->writePos = state->readPos + r.ms * 35;
    state->capacity = static_cast<int16_t>(r.ms * 76);
    state->sampleRate = sampleRate;
    state->voiceLevel = 0;
    state->rng = 1u;
    return TPLC_OK;
}

extern "C" int32_t TPLC_process(TplcState *state, const int16_t *in, int16_t *out, int16_t inLen, int16_t *outLen,
                                int16_t mode, int16_t smoothFlag)
{
    if (mode != TPLC_MODE_GOOD && mode != TPLC_MODE_LOST) {
        return TPLC_ERR_MODE;
    }
    if (state == nullptr || in == nullptr || out == nullptr || outLen == nullptr) {
        return TPLC_ERR_NULL;
    }
    const Rate r = RateOf(state->sampleRate);
    if (mode == TPLC_MODE_GOOD) {
        if (inLen != r.ms * 10 && inLen != r.ms * 20) {
            return TPLC_ERR_LEN;
        }
        if (smoothFlag < 0 || smoothFlag > 1) {
            return TPLC_ERR_SMOOTH;
        }
        AddGoodFrame(state, in, inLen, smoothFlag);
        state->cycles = 0;
        if (state->bufLen >= inLen) {
            Play(state, out, inLen);
            *outLen = inLen;
        } else if (state->bufLen > 0) {
            // Smoothing can leave less than a frame, so the caller must use *outLen, not inLen.
            const int16_t had = state->bufLen;
            Play(state, out, had);
            *outLen = had;
        } else {
            std::memset(out, 0, sizeof(int16_t) * inLen);
            *outLen = inLen;
        }
        return TPLC_OK;
    }
    if (state->eraseCnt < 0xFFu) {
        ++state->eraseCnt;
    }
    Conceal(state);
    // A lost call yields 5 ms, so a 20 ms gap takes four calls. inLen and smoothFlag are ignored
    // here, but in must still be non-null.
    Play(state, out, r.ms * 5);
    *outLen = static_cast<int16_t>(r.ms * 5);
    return TPLC_OK;
}

extern "C" int16_t TPLC_SetBufDepth(TplcState *state, int16_t depth)
{
    if (state == nullptr) {
        return TPLC_ERR_NULL;
    }
    if (depth < 0 || depth > RateOf(state->sampleRate).ms * 35) {
        return TPLC_ERR_DEPTH;
    }
    // Only steers the stretch in AddGoodFrame; buffered samples stay as they are. A depth of 0
    // turns the stretch off.
    state->bufDep = depth;
    return TPLC_OK;
}

extern "C" int32_t TPLC_GetBufDepth(const TplcState *state, int16_t *out)
{
    if (state == nullptr || out == nullptr) {
        return TPLC_ERR_NULL;
    }
    *out = state->bufDep;
    return TPLC_OK;
}

extern "C" int32_t TPLC_GetBufLen(const TplcState *state, int16_t *out)
{
    if (state == nullptr || out == nullptr) {
        return TPLC_ERR_NULL;
    }
    *out = state->bufLen;
    return TPLC_OK;
}

extern "C" int32_t TplcStretch(const int16_t *x, int16_t *dst, int16_t n, int16_t *u, int16_t f, int32_t rate,
                               uint16_t *voiceLevel)
{
    if (rate < 8000 || rate > TPLC_MAX_RATE) {
        return -5;
    }
    if (x == nullptr || dst == nullptr || u == nullptr || voiceLevel == nullptr) {
        return -1;
    }
    const Rate r = RateOf(rate);
    if (n != 40 * r.ms) {
        return -2;
    }
    const bool lengthen = f >= r.At(2.5) && f <= r.At(7.5);
    if (!lengthen && f != -r.At(2.5)) {
        return -3;
    }
    const int16_t *src = x + 20 * r.ms;
    const int32_t absF = f < 0 ? -f : f;
    const int32_t m = lengthen ? r.At(12.5) : 10 * r.ms;
    const int16_t *l = lengthen ? src - f - m : src - f;
    // When lengthening, this is the distance from x to the earliest candidate, so a negative value
    // would read before the input. When shortening, it must leave 7.5 ms for the last candidate's
    // window.
    const int32_t room = 20 * r.ms - m - absF;
    if ((lengthen && room < 0) || (!lengthen && room < r.At(7.5))) {
        return -4;
    }
    *voiceLevel = VoiceLevel(x, n, *voiceLevel);
    const bool active = *voiceLevel > 300;
    if (lengthen || active) {
        Word32 sA = 0;
        Word32 sB = 0;
        const int32_t a = BestMatch(src, l, r.At(7.5), 5 * r.ms, &sA);
        const int32_t b = BestMatch(src, l + 5 * r.ms, r.At(7.5), m - 5 * r.ms, &sB);
        int32_t c = 0;
        if (lengthen) {
            // The 0.85 favours the smaller change in length: the later region adds less when
            // lengthening, the earlier one cuts less when shortening. With sA = 1000 and sB = 900,
            // lengthening takes the later region.
            c = static_cast<double>(sB) >= 0.85 * sA ? 5 * r.ms + b : a;
        } else {
            c = static_cast<double>(sA) >= 0.85 * sB ? a : 5 * r.ms + b;
        }
        const int16_t *from = l + c;
        const int32_t count = static_cast<int32_t>((x + n) - from);
        std::memcpy(dst, from, sizeof(int16_t) * count);
        // Starts as the new frame, which follows the previous one naturally, and moves into the
        // chosen segment. At 8 kHz with f = 60 and c = 40, 280 samples come out for a 160-sample
        // frame.
        CrossFade(from, src, dst, r.At(7.5));
        *u = static_cast<int16_t>(count);
        return 0;
    }
    // Quiet input is shortened without a search by leaving off the last 5 ms.
    const int32_t count = 20 * r.ms - 2 * absF;
    std::memcpy(dst, src, sizeof(int16_t) * count);
    *u = static_cast<int16_t>(count);
    return 0;
}
