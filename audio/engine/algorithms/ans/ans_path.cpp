// The noise suppressor's signal path: the band split into a 32 kHz low band and a residual above
// 16 kHz, the high-pass pre-filter, the windowed analysis and the overlap-add synthesis, and the
// return to 48 kHz with the previous frame's residual added back.
#include <cmath>
#include <cstring>

#include "ans_internal.h"
#include "aud_real_fft.h"

namespace {

struct Window {
    float w[kAnsFft];
    Window()
    {
        for (int n = 0; n < kAnsFft; ++n) {
            w[n] = static_cast<float>(std::sin(M_PI * (n + 1) / 1025.0));
        }
    }
};
const Window kWindowTable;

// Pushes one sample into a ring stored twice; returns the window, oldest sample first.
inline const float *RingPush(float *ring, uint32_t *pos, uint32_t taps, float sample)
{
    ring[*pos] = sample;
    ring[*pos + taps] = sample;
    *pos = (*pos + 1u == taps) ? 0u : *pos + 1u;
    return ring + *pos;
}

inline float Dot(const float *a, const float *b, int n)
{
    float acc = 0.0f;
    for (int i = 0; i < n; ++i) {
        acc += a[i] * b[i];
    }
    return acc;
}

// 32 -> 48 kHz: every 2 inputs give 3 outputs.
void Interpolate(float *ring, uint32_t *pos, const float *in, float *out)
{
    for (int q = 0; q < kAnsFrame32 / 2; ++q) {
        RingPush(ring, pos, kAnsIntTaps, in[2 * q]);
        const float *win = RingPush(ring, pos, kAnsIntTaps, in[2 * q + 1]);
        for (int ph = 0; ph < kAnsIntPhases; ++ph) {
            out[3 * q + ph] = 3.0f * Dot(kAnsInterpolatorTaps[ph], win, kAnsIntTaps);
        }
    }
}

inline int16_t Saturate(float v)
{
    const float t = std::trunc(v);
    if (t >= 32767.0f) {
        return 32767;
    }
    if (t <= -32768.0f) {
        return -32768;
    }
    return static_cast<int16_t>(t);
}

} // namespace

void AnsPathSplit(AnsPath *p, const int16_t *in)
{
    float *x = p->frame;
    for (int n = 0; n < kAnsFrame48; ++n) {
        x[n] = static_cast<float>(in[n]);
    }
    // The current frame's residual starts as the input delayed by the chain's delay.
    float *res = p->residual[p->residualIndex ^ 1u];
    std::memcpy(res, p->history, sizeof(p->history));
    std::memcpy(res + kAnsSplitDelay, x, (kAnsFrame48 - kAnsSplitDelay) * sizeof(float));
    std::memcpy(p->history, x + kAnsFrame48 - kAnsSplitDelay, sizeof(p->history));
    // 48 -> 32 kHz in place: outputs 2q, 2q+1 are written after inputs 3q..3q+2 were read.
    for (int q = 0; q < kAnsFrame48 / 3; ++q) {
        RingPush(p->decRing, &p->decPos, kAnsDecTaps, x[3 * q]);
        RingPush(p->decRing, &p->decPos, kAnsDecTaps, x[3 * q + 1]);
        const float *win = RingPush(p->decRing, &p->decPos, kAnsDecTaps, x[3 * q + 2]);
        const float y0 = 2.0f * Dot(kAnsDecimatorTaps[0], win, kAnsDecTaps);
        const float y1 = 2.0f * Dot(kAnsDecimatorTaps[1], win, kAnsDecTaps);
        x[2 * q] = y0;
        x[2 * q + 1] = y1;
    }
    // The low band's estimate at 48 kHz; what it misses is the band above 16 kHz.
    float low[kAnsFrame48];
    Interpolate(p->splitRing, &p->splitPos, x, low);
    for (int n = 0; n < kAnsFrame48; ++n) {
        res[n] -= low[n];
    }
}

void AnsPathHighPass(AnsPath *p)
{
    float *x = p->frame;
    for (int n = 0; n < kAnsFrame32; ++n) {
        float v = x[n];
        for (int s = 0; s < 4; ++s) {
            const float *c = kAnsHighPass[s];
            float *m = p->hpMem[s];
            const float y = c[0] * v + c[1] * m[0] + c[2] * m[1] - c[3] * m[2] - c[4] * m[3];
            m[1] = m[0];
            m[0] = v;
            m[3] = m[2];
            m[2] = y;
            v = y;
        }
        // The cascade's output is an integer sample value again (truncated towards zero).
        x[n] = std::trunc(v);
    }
}

void AnsPathAnalyse(AnsPath *p, float *spectrum, float *dc, float *temp)
{
    std::memmove(p->analysis, p->analysis + kAnsFrame32, kAnsFrame32 * sizeof(float));
    std::memcpy(p->analysis + kAnsFrame32, p->frame, kAnsFrame32 * sizeof(float));
    for (int n = 0; n < kAnsFft; ++n) {
        temp[n] = p->analysis[n] * kWindowTable.w[n];
    }
    AudRealFft(temp, spectrum, kAnsFft);
    *dc = spectrum[0];
    spectrum[0] = 0.0f;
}

void AnsPathSynthesise(const AnsState *st, AnsChannel *ch, float *spectrum, float dc, float *temp)
{
    const float *gain = ch->gain.binGain;
    if (st->ansSwitch != 0u) {
        for (int k = 1; k < kAnsBins; ++k) {
            spectrum[2 * k] *= gain[k];
            spectrum[2 * k + 1] *= gain[k];
        }
        spectrum[0] = dc * gain[0];
    } else {
        spectrum[0] = dc;
    }
    if (st->eqSwitch != 0u) {
        for (int k = 1; k < kAnsBins; ++k) {
            const float low = st->lowFreq.gain[k] == 0.0f ? 1.0f : st->lowFreq.gain[k];
            const float g = st->direct.gain[k] * low;
            spectrum[2 * k] *= g;
            spectrum[2 * k + 1] *= g;
        }
    }
    AudRealIfft(spectrum, temp, kAnsFft);
    AnsPath *p = &ch->path;
    for (int n = 0; n < kAnsFft; ++n) {
        p->overlap[n] += temp[n] * kWindowTable.w[n];
    }
    std::memcpy(p->frame + kAnsFrame48, p->overlap, kAnsFrame32 * sizeof(float));
    std::memmove(p->overlap, p->overlap + kAnsFrame32, kAnsFrame32 * sizeof(float));
    std::memset(p->overlap + kAnsFrame32, 0, kAnsFrame32 * sizeof(float));
}

void AnsPathOutput(AnsPath *p, float residualGain, int16_t *out)
{
    float low[kAnsFrame48];
    Interpolate(p->outRing, &p->outPos, p->frame + kAnsFrame48, low);
    const float c = std::fmin(1.0f, std::fmax(0.0f, 0.9f * residualGain));
    const float *prev = p->residual[p->residualIndex];
    for (int n = 0; n < kAnsFrame48; ++n) {
        out[n] = Saturate(low[n] + c * prev[n]);
    }
    p->residualIndex ^= 1u;
}
