// The noise suppressor's gain rule: band powers over 128 bands and 33 critical bands, a noise
// estimate driven by a state machine that recognises stationary noise, a priori SNR and speech
// presence, and a gain G = max(Gmin, Gspeech)^p * Gmin^(1-p) per band, smoothed over time,
// optionally notched at persistent tones and expanded to the 512 bin gains.
//
// Every table lookup and threshold here decides the state machine's path: the file is built
// without contracted multiply-adds so that every build takes the same decisions.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ans_internal.h"

// AnsGainProcess takes one spectrum per channel, leaves it unchanged and writes bin gains into the
// channel's state. ChannelGains compares smoothed band powers with the noise estimate of earlier
// frames, lets StateMachine update that estimate, then derives speech presence, a priori SNR and
// band gains. The channels' tone marks are merged only after that, and ExpandGains spreads the
// band gains over the bins. Much of the state carries over between frames, so AnsGainInit has to
// run first, on zeroed state, and AnsGainProcess once per frame.
const float kAnsMinGainByLevel[6] = {0.5f, 0.3535f, 0.25f, 0.2f, 0.16f, 0.125f};

namespace {

// A stationary run moves the signal states to kStateStationary and, once the hold and release
// counts are spent, to kStateNoise; a non-stationary frame sends either of these back to
// kStateSignal.
constexpr uint32_t kStateNoise = 0;
constexpr uint32_t kStateSignal = 1000;
constexpr uint32_t kStateStationary = 2000;
constexpr uint32_t kStateSignalLong = 3000;
constexpr uint32_t kFrameWrap = 429496719u;
// Lower limit of the smoothed powers and the noise estimate; it keeps their logarithms and ratios
// finite.
constexpr float kFloor = 2048.0f;

inline float Clamp(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// x^y for x, y in [0, 1] through the two lookup tables.
float PowLookup(float x, float y)
{
    // Entry i stands for x = (i + 1) / 100, so 0.5 reads entry 49 and anything under about 0.015
    // reads entry 0; results move in small steps.
    int i = static_cast<int>(std::lround(100.0f * x - 1.0f));
    i = i < 0 ? 0 : (i > kAnsPowLogEntries - 1 ? kAnsPowLogEntries - 1 : i);
    const float l = kAnsPow.log[i];
    int j = static_cast<int>(std::lround(100.0f * (y * l + 2.0f) - 1.0f));
    j = j < 0 ? 0 : (j > kAnsPowExpEntries - 1 ? kAnsPowExpEntries - 1 : j);
    return kAnsPow.exp[j];
}

// Symmetric smoothing across the 128 bands; at the edges the sum is divided by the kernel's
// partial sum.
void SmoothBands(const float *in, float *out, const float *kernel, int taps)
{
    // An even kernel is off centre by one: 18 taps cover b - 9 to b + 8. Input is still read after
    // output is written, so the two arrays must not overlap.
    const int half = taps / 2;
    for (int b = 0; b < kAnsBands; ++b) {
        float acc = 0.0f;
        float wsum = 0.0f;
        for (int t = 0; t < taps; ++t) {
            const int src = b - half + t;
            if (src >= 0 && src < kAnsBands) {
                acc += kernel[t] * in[src];
                wsum += kernel[t];
            }
        }
        out[b] = acc / wsum;
    }
}

int ScoreIndex(float snrDb)
{
    const float v = snrDb > 0.0f ? snrDb : 0.0f;
    const long i = std::lround(v * 8.0f / 3.0f);
    return i > kAnsScoreEntries - 1 ? kAnsScoreEntries - 1 : static_cast<int>(i);
}

void CritMeans(const float *band, float *crit)
{
    for (int c = 0; c < kAnsCritBands; ++c) {
        float s = 0.0f;
        for (int b = kAnsCritFirst[c]; b <= kAnsCritLast[c]; ++b) {
            s += band[b];
        }
        crit[c] = s / static_cast<float>(kAnsCritLast[c] - kAnsCritFirst[c] + 1);
    }
}

// A weight of 1 replaces the estimate outright; the following updates use 0.9, 0.8 and so on down
// to 0.05, so a fresh estimate settles quickly and then moves slowly.
void NoiseUpdate(AnsGainState *g, const float *x)
{
    const float w = g->weightNoise;
    for (int b = 0; b < kAnsBands; ++b) {
        const float n = (1.0f - w) * g->N[b] + w * x[b];
        g->N[b] = n > kFloor ? n : kFloor;
    }
    g->weightNoise = w - 0.1f > 0.05f ? w - 0.1f : 0.05f;
}

// The noise state machine of one frame; sets the noise-frame flag and updates N and M.
void StateMachine(AnsGainState *g, bool alt, float flux, float scoreA, float level, float eTot, float peaky)
{
    const bool stationary = flux < 36.0f || (scoreA <= 66.0f && level < 11.0f);
    bool declared = false;
    if (stationary) {
        g->stationary = 1u;
        g->detCnt = 0u;
        g->required = 60u;
        g->holdLimit = 10u;
    } else {
        g->stationary = 0u;
        if (eTot > 0.0f && level < 11.0f && peaky < 7.0f) {
            const float l = std::fmin(41.0f, (std::log10(g->longA > 0.0f ? g->longA : 1e-30f) - 3.9f) * 10.0f + 24.0f);
            // The allowed flux grows with the long-term power: longA = 10^5.5 gives 40, and the
            // limit stays between 36 and 41. On the first frame after a stationary one, required
            // still holds 60 because it is only cut further down.
            if (flux < std::fmax(36.0f, l) && (eTot <= 0.25f * g->longA || g->required == 60u)) {
                ++g->detCnt;
                if (g->detCnt >= g->required) {
                    declared = true;
                    g->detCnt = 0u;
                    g->holdCnt = 0u;
                    g->relCnt = 100u;
                    g->weightNoise = 1.0f;
                }
            }
        }
    }
    // A detection count that stops moving is dropped after the hold limit.
    if (g->detCnt != 0u && g->detCnt == g->detPrev) {
        if (++g->detSame > g->holdLimit) {
            g->detCnt = 0u;
            g->detSame = 0u;
        }
    } else {
        g->detSame = 0u;
    }
    g->detPrev = g->detCnt;

    bool noiseFrame = false;
    if (stationary) {
        if (g->state == kStateSignalLong || g->state == kStateSignal) {
            g->state = kStateStationary;
            g->sigCnt = 10u;
        } else if (g->state == kStateStationary) {
            // Entering kStateSignal loads 8 and 10. The first stationary frame then changes the
            // state and 18 more drain the counts, so the 19th in a row is the first noise frame; a
            // declared detection can raise the release count to 100.
            if (g->holdCnt > 0u) {
                --g->holdCnt;
            } else if (g->relCnt > 0u) {
                --g->relCnt;
            }
            if (g->holdCnt == 0u && g->relCnt == 0u) {
                noiseFrame = true;
                g->state = kStateNoise;
            }
        } else {
            noiseFrame = true;
        }
    } else {
        if (g->state == kStateNoise || g->state == kStateStationary) {
            g->state = kStateSignal;
            g->holdCnt = 8u;
            g->relCnt = 10u;
            g->sigCnt = 10u;
        } else if (g->state == kStateSignal) {
            if (g->sigCnt > 0u) {
                --g->sigCnt;
            }
            if (g->sigCnt == 0u) {
                g->state = kStateSignalLong;
            }
        }
        ++g->sinceMinSave;
        // Has to run before eMin is lowered below, otherwise a new minimum would never be
        // recognised here.
        if (g->sinceMinSave >= 60u || eTot < g->eMin) {
            std::memcpy(g->minSpec, g->S, sizeof(g->minSpec));
            g->sinceMinSave = 0u;
        }
        if (g->frames > 500u) {
            // required falls from 60 to 15 and then 8, the hold limit from 10 to 5 and then 3, so
            // a lasting non-stationary run is accepted as noise sooner.
            g->required = g->required / 4u > 8u ? g->required / 4u : 8u;
            g->holdLimit = g->holdLimit / 2u > 3u ? g->holdLimit / 2u : 3u;
        }
    }
    if (eTot < g->eMin) {
        g->eMin = eTot;
    }
    if (declared) {
        NoiseUpdate(g, g->minSpec);
    } else if (noiseFrame) {
        NoiseUpdate(g, g->S);
    }
    g->noiseFrame = noiseFrame ? 1u : 0u;
    for (int b = 0; b < kAnsBands; ++b) {
        if (noiseFrame) {
            const float rate = g->N[b] > g->M[b] ? (alt ? 0.1f : 0.001f) : 0.1f;
            g->M[b] += rate * (g->N[b] - g->M[b]);
        } else if (g->S[b] < g->M[b]) {
            g->M[b] = 0.95f * g->M[b] + 0.05f * g->S[b];
        }
    }
}

// Speech-presence score u from the score sum x, with its decaying floor after strong speech.
float Presence(AnsGainState *g, bool alt, float x)
{
    float u;
    // Rising and falling scores use different ramps: outside alt mode 70 gives 0.5 while rising
    // but 0 while falling, where 90 gives 0.5.
    if (x >= g->prevScore) {
        const float top = alt ? 70.0f : 75.0f;
        u = x < 65.0f ? (alt ? 0.01f : 0.0f) : (x > top ? (alt ? 0.99f : 1.0f) : (x - 65.0f) / (top - 65.0f));
    } else {
        u = x < 80.0f ? 0.0f : (x > 100.0f ? 1.0f : (x - 80.0f) / 20.0f);
    }
    g->prevScore = x;
    if (u >= 0.8f) {
        g->uCurve = u;
        g->uCurveOn = 1u;
        g->uBase = alt ? 0.9f : 0.998f;
        g->uK = alt ? 2.4f : 1.2f;
    } else if (g->uCurveOn != 0u) {
        // The exponent grows with each frame, so the decay accelerates: starting near 1, the floor
        // passes below 0.2 at about the 27th frame, or the third in alt mode.
        g->uCurve *= std::pow(g->uBase, g->uK);
        g->uK = std::fmin(3000.0f, g->uK * (alt ? 2.4f : 1.2f));
        u = std::fmax(u, g->uCurve);
    }
    return u;
}

void ChannelGains(AnsState *st, AnsGainState *g, const float *spectrum, float *scratch)
{
    const bool alt = st->altMode != 0u;
    const bool first = g->frames == 0u;
    // Wraps to 10 rather than 0 so that the first-frame and eight-frame start-up steps are not
    // repeated.
    g->frames = g->frames >= kFrameWrap ? 10u : g->frames + 1u;
    const uint32_t frame = g->frames;
    float *power = scratch;                     // 512
    float *gamma = scratch + kAnsBins;          // 128
    float *rho = gamma + kAnsBands;             // 128 (the ring row)
    float *xiSmooth = rho + kAnsBands;          // 128
    float *xi18 = xiSmooth + kAnsBands;         // 128
    float sc[kAnsCritBands];
    float nc[kAnsCritBands];

    // Band powers.
    for (int k = 0; k < kAnsBins; ++k) {
        power[k] = spectrum[2 * k] * spectrum[2 * k] + spectrum[2 * k + 1] * spectrum[2 * k + 1];
    }
    for (int b = 0; b < kAnsBands; ++b) {
        const AnsBand &band = kAnsBandLayout.band[b];
        float s = 0.0f;
        for (int k = band.first; k <= band.last; ++k) {
            s += power[k];
        }
        s /= band.divisor;
        s = first ? s : 0.65f * s + 0.35f * g->S[b];
        g->S[b] = s > kFloor ? s : kFloor;
    }
    // Critical bands.
    CritMeans(g->S, sc);
    CritMeans(g->N, nc);
    float eTot = 0.0f;
    for (int c = 0; c < kAnsCritBands; ++c) {
        eTot += sc[c];
    }
    const float level = std::log10(eTot);
    // Start-up.
    if (frame <= 8u && level < 11.0f) {
        for (int b = 0; b < kAnsBands; ++b) {
            g->N[b] = g->M[b] = g->S[b] > 524288.0f ? g->S[b] : 524288.0f;
        }
        CritMeans(g->N, nc);
    }
    for (int b = 0; b < kAnsBands; ++b) {
        // Uses the noise estimate as it stands before this frame's StateMachine update.
        gamma[b] = g->S[b] / (g->N[b] + 1e-7f);
    }
    // Long-term measures.
    float nSum = 0.0f;
    float sMax = 0.0f;
    for (int c = 0; c < kAnsCritBands; ++c) {
        nSum += nc[c];
        sMax = std::fmax(sMax, sc[c]);
    }
    g->longA = 0.98f * g->longA + 0.02f * eTot;
    g->longB = 0.98f * g->longB + 0.02f * nSum;
    if (g->longB > 0.0f) {
        g->longR = 0.9f * g->longR + 0.1f * g->longA / g->longB;
    }
    const float peaky = std::log10(sMax) - level + 1.62f;
    // Speech scores and spectral flux.
    float scoreA = 0.0f;
    float scoreB = 0.0f;
    for (int c = 1; c < kAnsCritBands; ++c) {
        const int i = ScoreIndex(10.0f * std::log10(sc[c] / (nc[c] + 1e-7f)));
        scoreA += kAnsScoreA[i];
        scoreB += kAnsScoreB[i];
    }
    float flux = 0.0f;
    // The flux history follows quiet frames quickly and loud ones slowly: the factor is 0.5 up to
    // a level of about 8.42 and 0.99 from about 10.62.
    const float hm = Clamp(0.99f - 0.49f * (106.19f - 10.0f * level) / 22.0f, 0.5f, 0.99f);
    for (int c = 0; c < kAnsCritBands; ++c) {
        const float d = 10.0f * std::log10(sc[c]);
        if (frame <= 8u) {
            // Makes the flux zero, so start-up frames pass StateMachine as stationary.
            g->flux[c] = d;
        }
        flux += std::fabs(d - g->flux[c]);
        g->flux[c] = hm * g->flux[c] + (1.0f - hm) * d;
    }
    // Noise state machine.
    StateMachine(g, alt, flux, scoreA, level, eTot, peaky);
    // Critical-band noise level and the level-adaptation factor.
    if (frame <= 100u) {
        std::memcpy(g->critNoise, sc, sizeof(sc));
        g->adapt = 1.0f;
    } else {
        if (g->noiseFrame != 0u) {
            for (int c = 0; c < kAnsCritBands; ++c) {
                g->critNoise[c] = 0.995f * g->critNoise[c] + 0.005f * sc[c];
            }
        }
        float mid = 0.0f;
        for (int c = 8; c <= 15; ++c) {
            mid += g->critNoise[c];
        }
        const float e = 10.0f * std::log10(mid + 1e-7f);
        const float lo = st->levelLow;
        const float hi = st->levelHigh;
        // f is a tenth of the value adapt settles at: 1 below the range and 0.5 above it. With a
        // range of 70 to 84 dB, a level of 77 gives 0.075 and so 0.75.
        const float f = e < lo ? 0.1f : (e > hi ? 0.05f : 0.1f * (1.0f - 0.5f * (e - lo) / (hi - lo)));
        g->adapt = 0.9f * g->adapt + f;
    }
    // Speech presence and the gain smoothing factor.
    const float u = first ? 0.0f : Presence(g, alt, scoreB);
    g->u = u;
    float beta = 0.72f;
    const float strong = alt ? 0.6f : 0.56f;
    if (u >= 0.95f) {
        beta = strong;
    }
    if (first) {
        beta = 0.25f;
    }
    // The a-posteriori ratios smoothed across bands into the ring's current row.
    g->ringPos = (g->ringPos + 1u) & 7u;
    SmoothBands(gamma, g->ring[g->ringPos], kAnsKernel18, 18);
    std::memcpy(rho, g->ring[g->ringPos], kAnsBands * sizeof(float));
    // Presence seed and the decision-directed a priori SNR.
    float xiMean = 0.0f;
    for (int b = 0; b < kAnsBands; ++b) {
        const float h = rho[b] <= 0.5f ? 0.0f : (rho[b] >= 1.5f ? 1.0f : std::log10(2.0f * rho[b]) / std::log10(3.0f));
        const float v = h * u;
        float f = kAnsDecisionFactor.f[b];
        if (v > 0.5f) {
            // Strong presence lowers the weight of the past: v = 1 takes 0.25 off f, so xi follows
            // the current frame faster.
            f -= 0.5f * (v - 0.5f);
        }
        float delta = std::fmax(0.01f, gamma[b] - 1.0f);
        if (alt) {
            delta *= 2.0f;
        }
        g->xi[b] = f * f * g->xi[b] + (1.0f - f * f) * delta;
        xiMean += g->xi[b];
    }
    xiMean /= static_cast<float>(kAnsBands);
    if (xiMean < 0.2f) {
        if (g->frameClass == 0u && ++g->classCount >= 30u) {
            g->frameClass = 1u;
            g->classCount = 0u;
        }
    } else {
        g->frameClass = 0u;
        g->classCount = 0u;
    }
    const uint32_t frameClass = u <= 0.2f ? 2u : g->frameClass;
    if (alt) {
        std::memcpy(xiSmooth, g->xi, kAnsBands * sizeof(float));
    } else {
        SmoothBands(g->xi, xiSmooth, kAnsKernel10, 10);
    }
    // Presence probability.
    SmoothBands(g->xi, xi18, kAnsKernel18, 18);
    for (int b = 0; b < kAnsBands; ++b) {
        // The presence ramp runs from an a priori SNR of 0.2 to 1.5; taken on 1 + xi it could
        // never reach its low end, and every band of a pause looked four-fifths speech.
        const float c = xi18[b];
        const float e = c <= (alt ? 0.01f : 0.2f) ? 0.0f
                      : (c > 1.5f ? (alt ? 0.99f : 1.0f) : (std::log10(c) + std::log10(5.0f)) * 1.1427774f);
        if (alt) {
            g->P[b] = e * u;
        } else {
            // A band carries speech when the frame does and the band's own SNR says so: the
            // mean of the two let the frame's hangover after a word hold every band half open.
            const float p = e * u;
            g->P[b] = frame <= 8u ? p : 0.19f * g->P[b] + 0.81f * p;
        }
    }
    // Minimum gains and the Wiener offset.
    float gmin[kAnsBands];
    float s[kAnsBands];
    if (u < 0.2f) {
        // lowCnt adds up across louder frames, while highCnt starts again after a frame from 0.2
        // to 0.8 but not after one below 0.2. At 16 ms per frame, 300 frames are 4.8 s and 60
        // about 1 s.
        if (++g->lowCnt >= 300u) {
            g->longSilence = 1u;
            g->lowCnt = 0u;
        }
    }
    if (u > 0.8f) {
        if (++g->highCnt >= 60u) {
            g->longSilence = 0u;
            g->highCnt = 0u;
        }
    } else if (u >= 0.2f) {
        g->highCnt = 0u;
    }
    const float m = g->minGain;
    // A lower minimum gain goes with a larger Wiener offset and so deeper suppression: 0.5 gives
    // 0.5 and 0.25 gives 2.
    const float sNormal = m > 0.5f ? 0.5f : (m < 0.25f ? 2.0f : (0.5f - m) * 6.0f + 0.5f);
    for (int b = 0; b < kAnsBands; ++b) {
        gmin[b] = g->weight[b] * m;
        s[b] = sNormal;
    }
    if (g->longSilence != 0u) {
        for (int c = 0; c < kAnsCritBands; ++c) {
            const float l = 10.0f * std::log10(g->critNoise[c] + 1e-7f);
            const float r = kAnsCritRefLevel[c];
            // After long silence the noise in a critical band sets its floor in place of minGain:
            // at the reference level h is 0.375 and s is 1.25, at 6 dB above it they are 0.25 and
            // 2.
            const float h = l < r - 6.0f ? 0.5f : std::fmax(0.25f, 0.5f - 0.25f * (l - r + 6.0f) / 12.0f);
            for (int b = kAnsCritFirst[c]; b <= kAnsCritLast[c]; ++b) {
                gmin[b] = g->weight[b] * h;
                s[b] = (0.5f - h) * 6.0f + 0.5f;
            }
        }
    }
    const bool adapt = st->levelAdaptSwitch != 0u && !alt;
    if (adapt) {
        for (int b = 0; b < kAnsBands; ++b) {
            gmin[b] *= g->adapt;
            s[b] = 2.5f - s[b];
        }
        // Tells which smoothing factor was chosen above; the first frame's 0.25 matches neither
        // and stays. With adapt at 0.5, 0.56 becomes 0.76 and 0.72 becomes 0.79.
        if (std::fabs(beta - strong) < 1e-6f) {
            beta += 0.4f * (1.0f - g->adapt);
        } else if (std::fabs(beta - 0.72f) < 1e-6f) {
            beta += 0.14f * (1.0f - g->adapt);
        }
    }
    // Strength and the band gains.
    const float d = Clamp(1.0f - 0.293f * (st->strength - 1.0f), 0.707f, 1.0f);
    for (int b = 0; b < kAnsBands; ++b) {
        const float q = Clamp(0.9554f * d * std::sqrt(std::sqrt(rho[b])), d, 1.0f);
        // Frames of either speech class weigh each band by its own presence; a fixed exponent of
        // 1 left the Wiener gain of the noise's own fluctuations (-10 dB) in every pause.
        const float p = frameClass == 2u ? 0.0f : std::fmin(1.0f, g->P[b]);
        const float gs = std::sqrt(xiSmooth[b] / (s[b] + xiSmooth[b]));
        const float gm = Clamp(gmin[b], 0.0f, 1.0f);
        // A geometric blend: gs = 0.9, gm = 0.25 and p = 0.5 give about 0.47, while p = 0 leaves
        // the minimum gain alone.
        const float G = PowLookup(Clamp(std::fmax(gm, gs), 0.0f, 1.0f), p) * PowLookup(gm, 1.0f - p);
        g->g[b] = beta * g->g[b] + (1.0f - beta) * G * q;
    }
    // Tone notch.
    g->notchBand = 0xFFFFFFFFu;
    if (st->toneNotchSwitch != 0u && frame > 100u) {
        if (st->binGainMode == 0u) {
            if (g->noiseFrame != 0u) {
                for (int k = 1; k + 1 < kAnsBins; ++k) {
                    if (power[k] > power[k - 1] && power[k] > power[k + 1]) {
                        ++g->peakCount[k];
                    }
                }
                if (++g->toneFrames % 29u == 0u) {
                    for (int k = 0; k < kAnsBins; ++k) {
                        // A bin is marked when it was a local peak in more than 20 of 29 noise
                        // frames; the mark, about -9 dB, holds until the next 29 are complete.
                        g->tonal[k] = g->peakCount[k] > 20u ? 0.3548134f : 1.0f;
                        g->peakCount[k] = 0u;
                    }
                }
            }
        } else {
            // Band powers from the unsmoothed spectrum of this frame.
            uint32_t win = 0xFFFFFFFFu;
            float best = 0.0f;
            for (int b = 57; b <= 79; ++b) {
                float pb[3];
                for (int i = 0; i < 3; ++i) {
                    const AnsBand &band = kAnsBandLayout.band[b - 1 + i];
                    pb[i] = 0.0f;
                    for (int k = band.first; k <= band.last; ++k) {
                        pb[i] += power[k];
                    }
                    pb[i] /= band.divisor;
                }
                if (pb[1] > 2.0f * (pb[0] + pb[2]) && pb[1] > best) {
                    best = pb[1];
                    win = static_cast<uint32_t>(b);
                }
            }
            if (win != 0xFFFFFFFFu && win == g->notchWin) {
                g->notchCount = g->notchCount < 0xFFFFFFFFu ? g->notchCount + 1u : g->notchCount;
            } else {
                g->notchWin = win;
                g->notchCount = win == 0xFFFFFFFFu ? 0u : 1u;
            }
            // The same band has to win ten frames running. Winners lie in 57 to 79, so the
            // neighbours that ExpandGains zeroes stay inside the array.
            if (g->notchCount > 9u) {
                g->notchBand = g->notchWin;
            }
        }
    }
}

// Band gains to bin gains.
void ExpandGains(AnsState *st, AnsGainState *g)
{
    float band[kAnsBands];
    // The notch zeroes a copy, so the smoothed gains in g->g are not disturbed and return at once
    // when it ends.
    std::memcpy(band, g->g, sizeof(band));
    if (g->notchBand != 0xFFFFFFFFu) {
        for (uint32_t b = g->notchBand - 1u; b <= g->notchBand + 1u; ++b) {
            band[b] = 0.0f;
        }
    }
    for (int b = 0; b < kAnsBands; ++b) {
        const AnsBand &layout = kAnsBandLayout.band[b];
        for (int k = layout.first; k <= layout.last; ++k) {
            if (st->binGainMode == 0u) {
                g->binGain[k] = band[b] * st->tonalMin[k];
            } else {
                // Relies on ascending bins: a marked bin takes the gain just written for the bin
                // below, so a run of marked bins repeats the last unmarked one.
                g->binGain[k] = (k > 1 && g->tonal[k] < 1.0f) ? g->binGain[k - 1] : band[b];
            }
        }
    }
}

} // namespace

void AnsGainInit(AnsState *st)
{
    st->levelLow = 70.0f;
    st->levelHigh = 84.0f;
    for (int k = 0; k < kAnsBins; ++k) {
        const double f = 31.25 * k;
        const double f2 = f * f;
        // The A-weighting amplitude curve without the usual scaling to 1 at 1 kHz; f = 0 gives 0.
        const double w = 12194.0 * 12194.0 * f2 * f2 /
                         ((f2 + 20.6 * 20.6) * std::sqrt((f2 + 107.7 * 107.7) * (f2 + 737.9 * 737.9)) *
                          (f2 + 12194.0 * 12194.0));
        st->aWeight[k] = static_cast<float>(w);
        st->tonalMin[k] = 1.0f;
    }
    for (uint32_t c = 0; c < st->channels; ++c) {
        // Members that start at zero are not set here, so the record must already be cleared; the
        // first-frame test, for one, relies on frames being 0.
        AnsGainState *g = &st->chan[c].gain;
        g->state = kStateSignal;
        g->holdCnt = 8u;
        g->sigCnt = 10u;
        g->relCnt = 10u;
        g->noiseFrame = 1u;
        g->required = 60u;
        g->holdLimit = 10u;
        g->weightNoise = 0.05f;
        g->adapt = 1.0f;
        // Larger than a real total power, so the first frame replaces it.
        g->eMin = 3.4e38f;
        g->minGain = kAnsMinGainByLevel[0];
        for (int b = 0; b < kAnsBands; ++b) {
            g->N[b] = kFloor;
            g->S[b] = kFloor;
            g->weight[b] = b < 2 ? 0.707f : 1.0f;
        }
        for (int k = 0; k < kAnsBins; ++k) {
            g->tonal[k] = 1.0f;
        }
    }
}

void AnsGainResetMinGain(AnsState *st)
{
    for (uint32_t c = 0; c < st->channels; ++c) {
        // The level is used as an index unchecked, so it has to be 0 to 5 by now.
        st->chan[c].gain.minGain = kAnsMinGainByLevel[st->minGainLevel];
    }
}

uint32_t AnsGainProcess(AnsState *st, float *const *spectra)
{
    // Comes to 1024 floats, 4096 bytes; the channels reuse it in turn because nothing in it
    // outlives ChannelGains.
    const uint32_t bytes = (kAnsBins + 4 * kAnsBands) * sizeof(float);
    float *scratch = static_cast<float *>(AnsArenaPush(&st->arena, bytes));
    if (scratch == nullptr) {
        return ANS_ERR_SCRATCH_FULL;
    }
    for (uint32_t c = 0; c < st->channels; ++c) {
        ChannelGains(st, &st->chan[c].gain, spectra[c], scratch);
    }
    // Needs the marks of all channels, hence its place between the two loops; in bin gain mode 0 a
    // tone found in one channel is lowered in the other too.
    for (int k = 0; k < kAnsBins; ++k) {
        float t = 1.0f;
        for (uint32_t c = 0; c < st->channels; ++c) {
            t = std::fmin(t, st->chan[c].gain.tonal[k]);
        }
        st->tonalMin[k] = t;
    }
    for (uint32_t c = 0; c < st->channels; ++c) {
        ExpandGains(st, &st->chan[c].gain);
    }
    return AnsArenaPop(&st->arena, bytes) ? ANS_OK : ANS_ERR_SCRATCH_POP;
}
