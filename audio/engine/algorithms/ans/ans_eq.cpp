// The noise suppressor's equalisers: the direct and low-frequency curves built from points
// (linear in amplitude between them) and the adaptive equaliser that pulls the long-term shape of
// 0..8 kHz towards a fixed target.
#include <cmath>

#include "ans_internal.h"

namespace {

// Turns equaliser points into linear gains per bin and runs a slow feedback equaliser in place on
// a spectrum of interleaved real and imaginary parts. AnsCurveBuild fills only a curve's gain
// array; AnsSetLowFreqGain edits the instance's points and rebuilds through it. AnsAeqInit has to
// come before AnsAeqProcess, whose band levels and gains carry over from frame to frame.
inline float DbToLin(float db)
{
    return std::pow(10.0f, db / 20.0f);
}

} // namespace

// With fewer than two points or a missing array it returns true and leaves the gains alone. A
// false return can come after earlier segments were written, and bins outside the points keep
// their old gain.
bool AnsCurveBuild(AnsCurve *curve)
{
    if (curve->count < 2u || curve->freqs == nullptr || curve->gains == nullptr) {
        return true;
    }
    for (uint32_t i = 0; i + 1u < curve->count; ++i) {
        const int32_t f0 = curve->freqs[i];
        const int32_t f1 = curve->freqs[i + 1u];
        if (f0 < 0 || f1 > 24000 || f0 > f1) {
            return false;
        }
        // Bins lie 31.25 Hz apart, so 1000 Hz maps to bin 32; a point past bin 512 is refused
        // below even if it passed the 24000 Hz check.
        const int32_t k0 = static_cast<int32_t>(0.032f * static_cast<float>(f0));
        const int32_t k1 = static_cast<int32_t>(0.032f * static_cast<float>(f1));
        if (k1 > kAnsSpecBins - 1 || k1 < k0) {
            return false;
        }
        const float a = DbToLin(curve->gains[i]);
        if (k0 == k1) {
            if (curve->gains[i] != curve->gains[i + 1u]) {
                return false;
            }
            curve->gain[k0] = a;
            continue;
        }
        const float b = DbToLin(curve->gains[i + 1u]);
        for (int32_t k = k0; k <= k1; ++k) {
            // 0 dB at bin 32 and 20 dB at bin 64 give 1 + 16 * 9 / 32 = 5.5 at bin 48.
            curve->gain[k] = a + static_cast<float>(k - k0) * (b - a) / static_cast<float>(k1 - k0);
        }
    }
    return true;
}

void AnsSetLowFreqGain(AnsState *st, AnsPoints *points, float db)
{
    // Stops at the first point above 200 Hz, so lowHz must ascend.
    for (int i = 0; i < kAnsEqPoints && points->lowHz[i] <= 200; ++i) {
        points->lowDb[i] = db;
    }
    st->lowFreq.count = kAnsEqPoints;
    st->lowFreq.freqs = points->lowHz;
    st->lowFreq.gains = points->lowDb;
    (void)AnsCurveBuild(&st->lowFreq);
}

void AnsAeqInit(AnsAeq *aeq)
{
    *aeq = AnsAeq{};
    aeq->enable = 1u;
    aeq->levelSmooth = 0.92f;
    for (int b = 0; b < kAnsAeqBands; ++b) {
        aeq->lower[b] = b < 12 ? -3.0f : -2.0f;
        aeq->upper[b] = b < 12 ? 4.0f : 3.0f;
    }
    aeq->gainScale = 0.667f;
    aeq->gainSmooth = 0.75f;
    aeq->linSmooth = 0.0f;
    aeq->levelFactor = 1.0f;
}

void AnsAeqProcess(AnsAeq *aeq, float *spectrum)
{
    float mean = 0.0f;
    int bin = 0;
    for (int b = 0; b < kAnsAeqBands; ++b) {
        float power = 0.0f;
        for (int k = bin; k < bin + kAnsAeqWidth[b]; ++k) {
            power += spectrum[2 * k] * spectrum[2 * k] + spectrum[2 * k + 1] * spectrum[2 * k + 1];
        }
        bin += kAnsAeqWidth[b];
        const float level = 10.0f * std::log10(power / static_cast<float>(kAnsAeqWidth[b]) + 1e-10f);
        aeq->level[b] = aeq->levelSmooth * aeq->level[b] + (1.0f - aeq->levelSmooth) * level;
        mean += aeq->level[b];
    }
    mean /= static_cast<float>(kAnsAeqBands);
    for (int b = 0; b < kAnsAeqBands; ++b) {
        float d = kAnsAeqTarget[b] - (aeq->level[b] - mean);
        d = std::fmin(aeq->upper[b], std::fmax(aeq->lower[b], d));
        // The scale sits inside the feedback, so a steady d settles at about 0.6 d: the 4 dB limit
        // yields 2.4 dB.
        aeq->gainDb[b] = aeq->gainScale * (aeq->gainSmooth * d + (1.0f - aeq->gainSmooth) * aeq->gainDb[b]);
        aeq->gainLin[b] = DbToLin(aeq->gainDb[b]);
    }
    float before = 0.0f;
    // The non-zero start keeps the division below defined on silence.
    float after = 0.000001f;
    bin = 0;
    for (int b = 0; b < kAnsAeqBands; ++b) {
        for (int k = bin; k < bin + kAnsAeqWidth[b]; ++k) {
            float *c = spectrum + 2 * k;
            before += std::sqrt(c[0] * c[0] + c[1] * c[1]);
            c[0] *= aeq->gainLin[b];
            c[1] *= aeq->gainLin[b];
            after += std::sqrt(c[0] * c[0] + c[1] * c[1]);
        }
        bin += kAnsAeqWidth[b];
    }
    aeq->levelFactor = before / after + 0.1f;
    for (int k = 0; k < kAnsAeqBins; ++k) {
        spectrum[2 * k] *= aeq->levelFactor;
        spectrum[2 * k + 1] *= aeq->levelFactor;
    }
    ++aeq->frames;
}
