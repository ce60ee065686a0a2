// The common time-domain concealment (type 0) and the building blocks the transform type shares.
// Every call appends one frame to the history and plays the frame appended one call earlier:
// that pending frame is what a loss start and a recovery smooth before it is heard.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "aplc_internal.h"

namespace aplc {
namespace {

const RateRow kRates[] = {
    {8000, 120, 20, 3, 3, 8, 1},
    {16000, 240, 40, 6, 7, 16, 2},
    {32000, 480, 80, 12, 15, 32, 4},
    {48000, 720, 120, 18, 23, 48, 6},
};

// Fade slopes per 8 kHz sample until 10, 20 and 60 ms; zero from 60 ms on.
const int kFadeSlopes[4][3] = {{24, 36, 87}, {72, 72, 66}, {12, 24, 93}, {12, 24, 93}};
const int kFadeEnds[3] = {80, 160, 480};

constexpr int32_t kSubMultipleQ15 = 27852;  // 0.85
constexpr int32_t kFracQ15 = 18022;         // 0.55

int16_t Sat16(int64_t v)
{
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

double Score(int64_t c, int64_t e)
{
    return static_cast<double>(c) / std::sqrt(static_cast<double>(e > 250 ? e : 250));
}

void StoreScore(unsigned char *corr, int k, double v)
{
    std::memcpy(corr + k * 8, &v, sizeof(v));
}

double LoadScore(const unsigned char *corr, int k)
{
    double v;
    std::memcpy(&v, corr + k * 8, sizeof(v));
    return v;
}

}  // namespace

const RateRow *FindRate(uint32_t rate)
{
    for (const RateRow &row : kRates) {
        if (row.rate == rate) {
            return &row;
        }
    }
    return nullptr;
}

int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

uint32_t CommonWorkSize(const RateRow *row)
{
    const uint32_t l1 = static_cast<uint32_t>(row->s1);
    return 968u + 2u * (15u * l1 + 5u * 30u * l1 + l1);
}

void FadeIn(const int16_t *a, const int16_t *b, int16_t *out, int k)
{
    if (k <= 0) {
        return;
    }
    const int32_t step = 32767 / (k + 1);
    for (int i = 0; i < k; ++i) {
        const int64_t w = static_cast<int64_t>(i + 1) * step;
        out[i] = Sat16((static_cast<int64_t>(a[i]) * (32767 - w) + static_cast<int64_t>(b[i]) * w) >> 15);
    }
}

void PeriodicCopy(int16_t *dst, const int16_t *period, int P, int *phase, int k)
{
    // A zero period (silence) repeats nothing.
    if (P <= 0) {
        std::memset(dst, 0, static_cast<size_t>(k > 0 ? k : 0) * sizeof(int16_t));
        *phase = 0;
        return;
    }
    int ph = *phase % P;
    if (ph < 0) {
        ph += P;
    }
    for (int i = 0; i < k; ++i) {
        dst[i] = period[ph];
        if (++ph >= P) {
            ph = 0;
        }
    }
    *phase = ph;
}

int Amdf(const int16_t *ref, const int16_t *cand, int L, int R)
{
    if (L <= 0) {
        return 0;
    }
    int best = 0;
    int64_t bestSum = -1;
    for (int r = 0; r <= R; ++r) {
        for (int sign = (r == 0 ? 1 : -1); sign <= 1; sign += 2) {
            const int d = r * sign;
            int64_t sum = 0;
            for (int i = 0; i < L; ++i) {
                sum += std::abs(static_cast<int32_t>(ref[i]) - cand[d + i]);
            }
            if (bestSum < 0 || sum < bestSum) {
                bestSum = sum;
                best = d;
            }
        }
    }
    return best;
}

void LoadFade(Instance *s, int row)
{
    s->fadeRow = row;
    for (int i = 0; i < 3; ++i) {
        s->slopes[i] = kFadeSlopes[row][i] / s->row->c;
        s->ends[i] = kFadeEnds[i] * s->row->c;
    }
    s->gain = 32767;
}

void ApplyFade(Instance *s, int16_t *x, int k, int position)
{
    for (int j = 0; j < k; ++j) {
        const int p = position + j;
        if (p >= s->ends[2]) {
            x[j] = 0;
            continue;
        }
        const int slope = p < s->ends[0] ? s->slopes[0] : (p < s->ends[1] ? s->slopes[1] : s->slopes[2]);
        // The gain never drops below zero: short frames with the loss counter held at its cap
        // would otherwise wrap it to full scale.
        s->gain = static_cast<uint16_t>(s->gain > slope ? s->gain - slope : 0);
        x[j] = static_cast<int16_t>((static_cast<int32_t>(s->gain) * x[j]) >> 15);
    }
}

void OutputStep(int16_t *hist, int Hn, int n, const int16_t *frame, int16_t *out)
{
    std::memmove(hist, hist + n, static_cast<size_t>(Hn - n) * sizeof(int16_t));
    std::memmove(hist + Hn - n, frame, static_cast<size_t>(n) * sizeof(int16_t));
    std::memcpy(out, hist + Hn - 2 * n, static_cast<size_t>(n) * sizeof(int16_t));
}

void EstimatePitch(Instance *s, const int16_t *histEnd)
{
    const int c = s->row->c;
    int16_t *ana = s->ana;
    const int16_t *h = histEnd - kAnaLen * c;
    for (int i = 0; i < kAnaLen; ++i) {
        ana[i] = h[i * c];
    }
    // Coarse search on every second sample: lags 120 - 2k against the last 160 samples.
    const int16_t *ref = ana + 120;
    int64_t e = 0;
    for (int j = 0; j < 80; ++j) {
        e += static_cast<int64_t>(ana[2 * j]) * ana[2 * j];
    }
    int K = 0;
    for (int k = 0; k < kCandidates; ++k) {
        int64_t cross = 0;
        for (int j = 0; j < 80; ++j) {
            cross += static_cast<int64_t>(ref[2 * j]) * ana[2 * k + 2 * j];
        }
        const double score = Score(cross, e);
        StoreScore(s->corr, k, score);
        if (score > LoadScore(s->corr, K)) {
            K = k;
        }
        if (k + 1 < kCandidates) {
            e += static_cast<int64_t>(ana[2 * k + 160]) * ana[2 * k + 160] - static_cast<int64_t>(ana[2 * k]) * ana[2 * k];
        }
    }
    // Sub-multiples of the best lag, to avoid pitch doubling.
    int pick = K;
    for (int m = 2;; ++m) {
        const int idx = (2 * K + 120 * m - 120) / (2 * m);
        if (idx >= kCandidates) {
            break;
        }
        const int lo = idx - 2 < 0 ? 0 : idx - 2;
        const int hi = idx + 2 >= kCandidates ? kCandidates - 1 : idx + 2;
        int best = lo;
        for (int j = lo + 1; j <= hi; ++j) {
            if (LoadScore(s->corr, j) > LoadScore(s->corr, best)) {
                best = j;
            }
        }
        if (LoadScore(s->corr, best) * 32768.0 >= kSubMultipleQ15 * LoadScore(s->corr, pick)) {
            pick = best;
        }
    }
    // Refine at full 8 kHz resolution around the pick.
    int bestStart = -1;
    double bestScore = 0;
    int64_t energy = 0;
    int energyStart = -1;
    for (int start = 2 * pick - 1; start <= 2 * pick + 1; ++start) {
        if (start < 0 || start > 100) {
            continue;
        }
        if (energyStart < 0) {
            for (int i = 0; i < 160; ++i) {
                energy += static_cast<int64_t>(ana[start + i]) * ana[start + i];
            }
        } else {
            energy += static_cast<int64_t>(ana[start + 159]) * ana[start + 159] -
                      static_cast<int64_t>(ana[start - 1]) * ana[start - 1];
        }
        energyStart = start;
        int64_t cross = 0;
        for (int i = 0; i < 160; ++i) {
            cross += static_cast<int64_t>(ref[i]) * ana[start + i];
        }
        const double score = Score(cross, energy);
        if (bestStart < 0 || score > bestScore) {
            bestScore = score;
            bestStart = start;
        }
    }
    int P = (120 - bestStart) * c;
    // Refine again at the full rate.
    const int L = (P * kFracQ15) >> 15;
    const int d = Amdf(histEnd - L, histEnd - L - P, L, s->row->refine);
    s->P = Clamp(P - d, s->row->minLag, s->row->maxLag);
}

int Classify(const Instance *s)
{
    const int Pk = s->P / s->row->c;
    if (Pk <= 0) {
        return 1;
    }
    const int16_t *last = s->ana + kAnaLen - Pk;
    const int16_t *prev = last - Pk;
    int changes = 0;
    int64_t e1 = 0;
    int64_t e2 = 0;
    int64_t cross = 0;
    for (int i = 0; i < Pk; ++i) {
        if ((last[i] < 0) != (last[i - 1] < 0)) {
            ++changes;
        }
        e1 += static_cast<int64_t>(last[i]) * last[i];
        e2 += static_cast<int64_t>(prev[i]) * prev[i];
        cross += static_cast<int64_t>(last[i]) * prev[i];
    }
    if (2 * changes >= Pk) {
        return 1;  // noise-like
    }
    if (e1 / Pk < 62500) {
        return 1;  // quiet
    }
    const int64_t emax = e1 > e2 ? e1 : e2;
    if (emax > 0 && cross * 32767 / emax > 24575) {
        return 3;  // strongly periodic
    }
    const int base = kAnaLen - 2 * Pk;
    for (int i = 0; i < Pk; ++i) {
        int biggest = 0;
        for (int j = -2; j <= 2; ++j) {
            const int at = Clamp(base + i + j, 0, kAnaLen - 1);
            biggest = std::abs(static_cast<int>(s->ana[at])) > biggest ? std::abs(static_cast<int>(s->ana[at])) : biggest;
        }
        if (std::abs(static_cast<int>(last[i])) / 8 > biggest) {
            return 0;  // onset
        }
    }
    return 2;
}

void CommonInit(Instance *s)
{
    const int n = s->n;
    const int l35 = 35 * s->row->s1;
    s->Hn = 2 * n >= l35 ? 2 * n : (l35 / n + 1) * n;
    s->prevMode = APLC_FRAME_GOOD;
    auto *bytes = static_cast<unsigned char *>(s->work);
    const int l30 = 30 * s->row->s1;
    s->ana = reinterpret_cast<int16_t *>(bytes);
    s->corr = bytes + 560;
    s->period = reinterpret_cast<int16_t *>(bytes + 968);
    s->hist = s->period + s->row->maxLag;
    s->synth = s->hist + 2 * l30;
    s->cur = s->synth + 2 * l30 + s->row->s1;
}

void ShiftPending(int16_t *histEnd, int n, const int16_t *cont, int d)
{
    // The pending frame (the last n history samples) fades into the concealment shifted by d
    // over the same span: sample j becomes the concealment at time j - n + d (the history before
    // time 0, the continuation from it). Read ahead of the write for d > 0 and behind it, going
    // down, for d < 0, so that every sample read is still the original.
    int16_t *pending = histEnd - n;
    const int32_t step = 32767 / (n + 1);
    auto blend = [&](int j) {
        const int t = j - n + d;
        const int16_t target = t >= 0 ? cont[t] : histEnd[t];
        const int64_t w = static_cast<int64_t>(j + 1) * step;
        pending[j] = Sat16((static_cast<int64_t>(pending[j]) * (32767 - w) + static_cast<int64_t>(target) * w) >> 15);
    };
    if (d > 0) {
        for (int j = 0; j < n; ++j) {
            blend(j);
        }
    } else if (d < 0) {
        for (int j = n - 1; j >= 0; --j) {
            blend(j);
        }
    }
}

namespace {

// The start of a loss: pitch, class and fade from the history, the pending frame's tail made
// to wrap smoothly into the period, then the first concealed frame.
void LossStart(Instance *s)
{
    int16_t *histEnd = s->hist + s->Hn;
    s->phase = 0;
    EstimatePitch(s, histEnd);
    LoadFade(s, Classify(s));
    const int P = s->P;
    const int q = P / 4;
    FadeIn(histEnd - q, histEnd - q - P, histEnd - q, q);
    std::memcpy(s->period, histEnd - P, static_cast<size_t>(P) * sizeof(int16_t));
    PeriodicCopy(s->cur, s->period, P, &s->phase, s->n);
    ApplyFade(s, s->cur, s->n, 0);
}

// The first good frame after a loss, in cur: aligned with the concealment and cross-faded into
// it, the pending frame rewritten so that what is played runs on into the new frame.
void Recover(Instance *s)
{
    const int n = s->n;
    const int P = s->P;
    const int margin = s->row->margin;
    int16_t *pending = s->hist + s->Hn - n;
    if (s->fadeRow != 1 && n >= (5 * P) / 4 + margin) {
        const int L = (P / 4 < n - P ? P / 4 : n - P) - margin;
        s->P2 = Clamp(P + Amdf(s->cur, s->cur + P, L, margin), s->row->minLag, s->row->maxLag);
        const int P2 = s->P2;
        const int m = P2 / 4 < n - P2 ? P2 / 4 : n - P2;
        FadeIn(s->cur + P2, s->cur, s->cur, m);
        int phase = -n;
        PeriodicCopy(s->synth, s->cur, P2, &phase, n);
        FadeIn(pending, s->synth, pending, n);
        return;
    }
    const int s1 = s->row->s1;
    // The continuation, with the last s1 history samples before it for negative shifts.
    std::memcpy(s->synth, s->hist + s->Hn - s1, static_cast<size_t>(s1) * sizeof(int16_t));
    int16_t *cont = s->synth + s1;
    PeriodicCopy(cont, s->period, P, &s->phase, n + s1);
    ApplyFade(s, cont, n + s1, s->lossCount * n);
    const int frac = (P * 18022) >> 15;
    const int d = Amdf(s->cur, cont, n < frac ? n : frac, s1);
    FadeIn(cont + d, s->cur, s->cur, n < P / 4 ? n : P / 4);
    if (d == 0) {
        return;
    }
    ShiftPending(s->hist + s->Hn, n, cont, d);
}

}  // namespace

int32_t CommonApply(Instance *s, int32_t mode, const int16_t *in, int inLen, int16_t *out)
{
    const int n = s->n;
    if (mode == APLC_FRAME_GOOD) {
        if (in == nullptr) {
            return APLC_ERR_NO_INSTANCE;
        }
        if (inLen != n) {
            return APLC_ERR_FRAME;
        }
        std::memcpy(s->cur, in, static_cast<size_t>(n) * sizeof(int16_t));
        if (s->prevMode == APLC_FRAME_LOST) {
            Recover(s);
        }
        OutputStep(s->hist, s->Hn, n, s->cur, out);
        s->lossCount = 0;
    } else {
        std::memset(s->cur, 0, static_cast<size_t>(n) * sizeof(int16_t));
        if (s->prevMode == APLC_FRAME_GOOD) {
            LossStart(s);
            OutputStep(s->hist, s->Hn, n, s->cur, out);
            s->lossCount = 1;
        } else {
            PeriodicCopy(s->cur, s->period, s->P, &s->phase, n);
            ApplyFade(s, s->cur, n, s->lossCount * n);
            OutputStep(s->hist, s->Hn, n, s->cur, out);
            s->lossCount = s->lossCount + 1 > kMaxLoss ? kMaxLoss : s->lossCount + 1;
        }
    }
    s->prevMode = mode;
    return APLC_OK;
}

}  // namespace aplc
