// The voice enhancement's second-order section and peaking design, and its adaptive equaliser:
// octave band levels of the mono mix pulled towards a target shape (scaled by the AEQ gain, whole
// dB, +-6 dB) plus the direct curve, applied by one peaking section per band.
#include <cmath>
#include <cstring>

#include "ve_internal.h"

namespace {

// Band-pass analysis sections: g, a1, a2 per band, at 48 and at 16 kHz.
const float kBp48[9][3] = {
    {0.00290125282f, -1.99412942f, 0.994197488f}, {0.00577214174f, -1.98818576f, 0.988455713f},
    {0.0114515321f, -1.9760282f, 0.977096915f},   {0.022594275f, -1.95060539f, 0.954811454f},
    {0.0441124327f, -1.89540803f, 0.911775112f},  {0.084477894f, -1.76877081f, 0.831044197f},
    {0.156601846f, -1.4603554f, 0.686796308f},    {0.277259052f, -0.698926806f, 0.445481926f},
    {0.472713977f, 0.833045304f, 0.0545720421f},
};
const float kBp16[8][3] = {
    {0.0066203028f, -1.98640645f, 0.986759424f}, {0.0131541016f, -1.97228944f, 0.973691821f},
    {0.0259711295f, -1.94252312f, 0.948057711f}, {0.0506616011f, -1.87713015f, 0.898676813f},
    {0.0966863185f, -1.72508442f, 0.806627333f}, {0.178004205f, -1.35388064f, 0.64399159f},
    {0.312436849f, -0.490111351f, 0.375126302f}, {0.533869326f, 0.695412099f, -0.067738682f},
};
// The nine values sum to about zero, like the band levels they are compared with once the mean is
// removed. The eight-band setup uses the first eight.
const float kTarget[9] = {-12.904475f, 5.2910728f, 9.9235535f, 11.869062f, 5.4204764f,
                          -0.32769477f, -4.2109709f, -6.015976f, -9.0450487f};

// Half away from zero; magnitudes of 2^23 and more are whole already.
float RoundHalfAway(float v)
{
    if (std::fabs(v) >= 8388608.0f) {
        return v;
    }
    return std::round(v);
}

} // namespace

// Rounding makes the gain move in steps, so small level changes do not cause a new filter design.
// With gain 0.66 a difference of 4.4 dB rounds to 4 and gives 2.64 dB; 12 dB would give 7.92 and
// is held at 6.
float VeAeqGainFor(float difference, float aeqGain)
{
    return std::fmin(6.0f, std::fmax(-6.0f, aeqGain * RoundHalfAway(difference)));
}

void VeSectionRun(VeSection *sec, VeMem *mem, float *x, int n)
{
    float *c = sec->c;
    // Scales the section by its leading denominator coefficient, in place, so the divisions happen
    // once and later calls see 1. Zero is left alone, as it cannot be divided by.
    if (c[3] != 0.0f && c[3] != 1.0f) {
        c[0] /= c[3];
        c[1] /= c[3];
        c[2] /= c[3];
        c[4] /= c[3];
        c[5] /= c[3];
        c[3] = 1.0f;
    }
    float s1 = mem->s1;
    float s2 = mem->s2;
    for (int i = 0; i < n; ++i) {
        const float in = x[i];
        const float y = c[0] * in + s1;
        // Needs the old s2, so it must come before the next line. The feedback terms are
        // subtracted, which means c[4] and c[5] keep the signs of the denominator.
        s1 = s2 + c[1] * in - c[4] * y;
        s2 = c[2] * in - c[5] * y;
        x[i] = y;
    }
    mem->s1 = s1;
    mem->s2 = s2;
}

// Runs the sections in series over the same buffer, each with its own memory. The second bound
// keeps a too large count inside the arrays.
void VeFilterRun(VeFilter *f, VeMem *mem, float *x, int n)
{
    for (uint32_t s = 0; s < f->count && s < kVeMaxSections; ++s) {
        VeSectionRun(&f->sec[s], &mem[s], x, n);
    }
}

// Here k is tan(pi * centre / rate) and q must not be zero. Boost puts the linear gain v in the
// numerator, cut puts it in the denominator, so -6 dB is the exact inverse of +6 dB.
VeSection VePeaking(float k, float gainDb, float q)
{
    VeSection s = {};
    s.c[3] = 1.0f;
    // No gain gives a section that passes its input unchanged.
    if (gainDb == 0.0f) {
        s.c[0] = 1.0f;
        return s;
    }
    const float v = std::pow(10.0f, std::fabs(gainDb) / 20.0f);
    const float k2 = k * k;
    if (gainDb > 0.0f) {
        const float d = 1.0f + k / q + k2;
        s.c[0] = (1.0f + v * k / q + k2) / d;
        s.c[1] = 2.0f * (k2 - 1.0f) / d;
        s.c[2] = (1.0f - v * k / q + k2) / d;
        s.c[4] = 2.0f * (k2 - 1.0f) / d;
        s.c[5] = (1.0f - k / q + k2) / d;
    } else {
        const float d = 1.0f + v * k / q + k2;
        s.c[0] = (1.0f + k / q + k2) / d;
        s.c[1] = 2.0f * (k2 - 1.0f) / d;
        s.c[2] = (1.0f - k / q + k2) / d;
        s.c[4] = 2.0f * (k2 - 1.0f) / d;
        s.c[5] = (1.0f - v * k / q + k2) / d;
    }
    return s;
}

void VeAeqInit(VeWork *w)
{
    VeAeqParams &p = w->aeqParams;
    const bool r48 = w->rate == 48000u;
    // At 16 kHz a ninth band would be centred at 48 * 256 = 12288 Hz, above half the rate, so
    // there are eight.
    p.bands = r48 ? 9u : 8u;
    for (uint32_t b = 0; b < p.bands; ++b) {
        const float *row = r48 ? kBp48[b] : kBp16[b];
        p.bpGain[b] = row[0];
        // 48 kHz: numerator (1, 0, -1) and g on the output; 16 kHz: g in the numerator.
        const float g = r48 ? 1.0f : row[0];
        p.bp[b] = VeSection{{g, 0.0f, -g, 1.0f, row[1], row[2]}};
        p.target[b] = kTarget[b];
        const double fb = (r48 ? 62.5 : 48.0) * std::pow(2.0, static_cast<double>(b));
        // Band 8 at 48 kHz is centred at 16000 Hz, giving tan(pi / 3), about 1.732.
        p.k[b] = static_cast<float>(std::tan(M_PI * fb / w->rate));
        p.direct[b] = 0.0f;
    }
    p.gain = 0.66f;
    p.attack = VeCoef(w->rate, 2.0);
    p.release = VeCoef(w->rate, 2.0);
    p.rate = w->rate;
    p.q = 1.4142135f;
    VeAeqState &s = w->aeq;
    for (uint32_t b = 0; b < p.bands; ++b) {
        // Starting from the target shape keeps the first differences small, so the equaliser does
        // not jump at the start.
        s.level[b] = p.target[b];
        s.peak[b] = VePeaking(p.k[b], 0.0f, p.q);
    }
}

void VeAeqProcess(VeWork *w, float *x, float active)
{
    VeAeqParams &p = w->aeqParams;
    VeAeqState &s = w->aeq;
    const uint32_t n = p.bands;
    float adaptive[kVeMaxBands] = {};
    if (active != 0.0f) {
        float mix[kVeFrame];
        for (int i = 0; i < kVeFrame; ++i) {
            mix[i] = w->channels == 2u ? (x[i] + x[kVeFrame + i]) / 2.0f : x[i];
        }
        const float scale48 = w->rate == 48000u ? 1.0f : 0.0f;
        for (uint32_t b = 0; b < n; ++b) {
            float *row = s.rows[b];
            // The row first holds the filtered band and is then overwritten, sample by sample,
            // with its smoothed level in dB.
            std::memcpy(row, mix, sizeof(mix));
            VeSectionRun(&p.bp[b], &s.bpMem[b], row, kVeFrame);
            // At 48 kHz the band gain is applied here; at 16 kHz it is already in the numerator,
            // so it counts once either way.
            const float sb = scale48 != 0.0f ? p.bpGain[b] : 1.0f;
            float state = s.level[b];
            for (int i = 0; i < kVeFrame; ++i) {
                // The small addend keeps the logarithm finite: silence reads as -80 dB.
                const float l = 20.0f * std::log10(std::fabs(row[i] * sb) + 0.0001f);
                if (l > state) {
                    state = p.attack * state + (1.0f - p.attack) * l;
                } else if (std::fabs(state) > 1e-10f) {
                    state = p.release * state + (1.0f - p.release) * l;
                } else {
                    state = 0.0f;
                }
                row[i] = state;
            }
            s.level[b] = state;
        }
        float level[kVeMaxBands] = {};
        for (int i = 0; i < kVeFrame; ++i) {
            float mean = 0.0f;
            for (uint32_t b = 0; b < n; ++b) {
                mean += s.rows[b][i];
            }
            mean /= static_cast<float>(n);
            for (uint32_t b = 0; b < n; ++b) {
                // Taking away the mean over the bands leaves only the spectral shape, so overall
                // loudness does not move the gains.
                level[b] += s.rows[b][i] - mean;
            }
        }
        for (uint32_t b = 0; b < n; ++b) {
            adaptive[b] = VeAeqGainFor(p.target[b] - level[b] / kVeFrame, p.gain);
        }
    } else {
        // Without activity the last gains are kept. The analysis filters are cleared, but the
        // smoothed levels remain as the starting point for the next active frame.
        std::memcpy(adaptive, s.adaptive, sizeof(adaptive));
        std::memset(s.bpMem, 0, sizeof(s.bpMem));
    }
    for (uint32_t b = 0; b < n; ++b) {
        // Read before the stored gains are replaced at the end of the loop, since it tells whether
        // the section was in use in the last frame.
        const float previous = s.adaptive[b] + s.direct[b];
        const float total = adaptive[b] + p.direct[b];
        if (adaptive[b] != s.adaptive[b] || p.direct[b] != s.direct[b]) {
            s.peak[b] = VePeaking(p.k[b], total, p.q);
        }
        for (uint32_t c = 0; c < w->channels; ++c) {
            // After a gain returns to zero, the section runs for one more frame with unit
            // coefficients, which lets its remaining memory flow out. From the next frame it is
            // skipped and its memory cleared.
            if (total != 0.0f || previous != 0.0f) {
                VeSectionRun(&s.peak[b], &s.peakMem[c][b], x + c * kVeFrame, kVeFrame);
            } else {
                s.peakMem[c][b] = VeMem{};
            }
        }
        s.adaptive[b] = adaptive[b];
        s.direct[b] = p.direct[b];
    }
}
