// The voice enhancement's dynamic range control: a bounded make-up gain towards the target level,
// a compressor and a limiter on 3-sample block peaks, a gate that withdraws the make-up near the
// noise floor, and one gain curve for all channels, clipped to +-0.999.
#include <cmath>

#include "ve_internal.h"

namespace {

// Turns one planar frame, in place, into its levelled version. VeDrcInit sets the tuning and start
// state, and VeDrcProcess then needs the peak and floor series of the same frame, filled for each
// channel in use. From these it derives one make-up gain for the frame, runs GainComputer twice
// per 3-sample block, as compressor and then as limiter, and turns the summed dB reductions into a
// gain curve. Programme level, smoothed reductions and block levels carry over between frames in
// VeDrcState.
inline float Db(float v)
{
    return 20.0f * std::log10(v);
}

// Static curve with a quadratic knee, reduction by the slope, attack/release smoothing.
float GainComputer(float x, float knee, float slope, float attack, float release, float *z)
{
    float y;
    // The parabola meets both straight parts: with a knee of 3, x = -1.5 gives 0, x = 0 gives
    // 0.375 and x = 1.5 gives 1.5.
    if (knee > 0.0f && std::fabs(x) < knee / 2.0f) {
        y = (x + knee / 2.0f) * (x + knee / 2.0f) / (2.0f * knee);
    } else {
        y = std::fmax(0.0f, x);
    }
    // Slopes are negative, so v is a positive reduction in dB: 6 dB over the threshold at
    // -0.6666667 asks for 4 dB.
    const float v = -slope * y;
    if (*z < v) {
        *z = attack * *z + (1.0f - attack) * v;
    } else if (*z > 1e-16f) {
        *z = release * *z + (1.0f - release) * v;
    } else {
        *z = 0.0f;
    }
    return *z;
}

} // namespace

void VeDrcInit(VeWork *w)
{
    VeDrcParams &p = w->drcParams;
    p.maxLevel = 10.0f;
    p.target = -15.0f;
    p.fluctuation = 6.0f;
    p.compThreshold = -1.743103f;
    p.compKnee = 3.0f;
    p.makeUpBase = 1.412538f;
    p.compSlope = -0.6666667f;
    // These smoothing factors are fixed and applied once per block, so they act three times as
    // long at 16 kHz as at 48 kHz.
    p.compAttack = 0.9875778f;
    p.compRelease = 0.9993752f;
    p.limThreshold = -10.0f;
    p.limKnee = 0.5f;
    p.limSlope = -0.9f;
    p.limAttack = 0.4094841f;
    p.limRelease = 0.9394131f;
    p.gateLevel = -60.0f;
    p.gateSlope = 1.0f;
    // Unlike the attack and release factors, these two weigh the new value, not the old one: at 48
    // kHz about 0.5 for a rise and 0.0001 for a fall.
    p.riseWeight = VeCoef(w->rate, 3.005615e-5);
    p.fallWeight = VeCoef(w->rate, 2.26195e-6);
    p.rate = w->rate;
    VeDrcState &s = w->drc;
    s.level = -3.0f;
    for (int c = 0; c < kVeMaxChannels; ++c) {
        s.comp[c] = 0.0f;
        s.lim[c] = 0.0f;
        s.block[c] = -50.0f;
    }
    s.avgGain = 1.0f;
}

void VeDrcProcess(VeWork *w, VeDrcParams *p, float *x, const VeLevels *levels)
{
    VeDrcState &s = w->drc;
    const int n = static_cast<int>(w->channels) * kVeFrame;
    if (levels->active != 0.0f) {
        double mean = 0.0;
        for (int i = 0; i < n; ++i) {
            mean += levels->peak[i];
        }
        // The programme level moves by 3% per active frame and stands still otherwise, so pauses
        // do not raise the make-up.
        s.level = 0.97f * s.level + 0.02999997f * static_cast<float>(mean / n);
    }
    double floorMean = 0.0;
    for (int i = 0; i < n; ++i) {
        floorMean += levels->floor[i];
    }
    // Recomputed every frame, 6 dB above the mean noise floor, which is why p is not const.
    p->gateLevel = static_cast<float>(floorMean / n) + 6.0f;
    // With the defaults and a level of -20 dB this is 3 - 15 + 1.32 + 20 = 9.32 dB, a factor of
    // about 2.92. maxLevel is a linear factor, so 10 means 20 dB.
    float g = p->makeUpBase * std::pow(10.0f, p->target / 20.0f) /
              std::pow(10.0f, (0.33f * p->fluctuation * p->compSlope + s.level) / 20.0f);
    g = std::fmax(1.0f, std::fmin(p->maxLevel, g));
    const float gDb = Db(g);
    const float ct = std::fmin(p->compThreshold, s.level - p->fluctuation);

    float reduction[kVeBlocks];
    float level[kVeBlocks];
    for (uint32_t c = 0; c < w->channels; ++c) {
        const float *ch = x + c * kVeFrame;
        float blk = s.block[c];
        for (int i = 0; i < kVeBlocks; ++i) {
            float peak;
            if (i < kVeBlocks - 1) {
                peak = std::fmax(std::fabs(ch[3 * i]), std::fmax(std::fabs(ch[3 * i + 1]), std::fabs(ch[3 * i + 2])));
            } else {
                // Blocks 0 to 127 already cover all 384 samples; this extra point at the frame's
                // end gives the interpolation below its last right-hand neighbour.
                peak = std::fmax(std::fabs(ch[382]), std::fabs(ch[383]));
            }
            const float pi = Db(peak + 1e-10f);
            blk = blk < pi ? (1.0f - p->riseWeight) * blk + p->riseWeight * pi
                           : (1.0f - p->fallWeight) * blk + p->fallWeight * pi;
            const float ci =
                GainComputer(pi - ct, p->compKnee, p->compSlope, p->compAttack, p->compRelease, &s.comp[c]);
            // The limiter sees the level after make-up and compression, so ci has to be computed
            // first.
            const float li = GainComputer(pi + gDb - ci - p->limThreshold, p->limKnee, p->limSlope, p->limAttack,
                                          p->limRelease, &s.lim[c]);
            // Two channels share one curve: the larger reduction and the larger level.
            if (c == 0u) {
                reduction[i] = ci + li;
                level[i] = blk;
            } else {
                reduction[i] = std::fmax(reduction[i], ci + li);
                level[i] = std::fmax(level[i], blk);
            }
        }
        s.block[c] = blk;
    }
    // Below this level the make-up fades out. With 9 dB of make-up, a gateLevel of -54 and slope
    // 1, the gate is -45: a block at -50 keeps 4 dB, and one at -54 or lower keeps none.
    const float gate = gDb / p->gateSlope + p->gateLevel;
    float gain[kVeBlocks];
    double sum = 0.0;
    for (int i = 0; i < kVeBlocks; ++i) {
        float gi = std::pow(10.0f, -reduction[i] / 20.0f);
        if (level[i] > gate) {
            gi *= g;
        } else {
            gi *= g * std::pow(10.0f, std::fmax(-gDb, (level[i] - gate) * p->gateSlope) / 20.0f);
        }
        gain[i] = gi;
        sum += gi;
    }
    s.avgGain = static_cast<float>(sum / kVeBlocks);
    float curve[kVeFrame];
    for (int i = 0; i < kVeBlocks - 1; ++i) {
        curve[3 * i] = gain[i];
        curve[3 * i + 1] = (2.0f * gain[i] + gain[i + 1]) / 3.0f;
        curve[3 * i + 2] = (gain[i] + 2.0f * gain[i + 1]) / 3.0f;
    }
    for (uint32_t c = 0; c < w->channels; ++c) {
        float *ch = x + c * kVeFrame;
        for (int i = 0; i < kVeFrame; ++i) {
            ch[i] = std::fmax(-0.999f, std::fmin(0.999f, ch[i] * curve[i]));
        }
    }
}
