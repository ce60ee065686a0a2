// The voice enhancement's transient shaper (attacks tilted against the sustained sound by a signed
// strength) and its level analysis (peak, RMS and noise-floor tracking per channel, giving the
// activity flag and the per-sample peak and floor series of a frame).
#include <cmath>

#include "ve_internal.h"

namespace {

inline float Db(float v)
{
    return 20.0f * std::log10(v);
}

inline float FramePeak(const float *x)
{
    float p = 0.0f;
    for (int i = 0; i < kVeFrame; ++i) {
        p = std::fmax(p, std::fabs(x[i]));
    }
    return p;
}

// A one-pole envelope towards a constant target, its coefficient chosen once per frame.
inline float Envelope(float state, float target, float attack, float release, float *out)
{
    const float c = state < target ? attack : release;
    for (int i = 0; i < kVeFrame; ++i) {
        state = c * state + (1.0f - c) * target;
        out[i] = state;
    }
    return state;
}

} // namespace

float VeCoef(uint32_t rate, double seconds)
{
    return static_cast<float>(std::exp(-1.0 / (static_cast<double>(rate) * seconds)));
}

void VeTsInit(VeWork *w)
{
    VeTsParams &p = w->tsParams;
    p.limit = 12.0f;
    p.strength = -0.5f;
    p.fastAttack = VeCoef(w->rate, 0.005);
    p.slowAttack = VeCoef(w->rate, 0.010);
    p.fastRelease = VeCoef(w->rate, 0.004);
    p.slowRelease = VeCoef(w->rate, 0.004);
    p.rate = w->rate;
    for (int c = 0; c < kVeMaxChannels; ++c) {
        w->ts.fast[c] = -50.0f;
        w->ts.slow[c] = -50.0f;
    }
}

void VeTsProcess(VeWork *w, float *x)
{
    const VeTsParams &p = w->tsParams;
    float fast[kVeFrame];
    float slow[kVeFrame];
    for (uint32_t c = 0; c < w->channels; ++c) {
        float *ch = x + c * kVeFrame;
        const float m = Db(FramePeak(ch) + 0.0001f);
        w->ts.fast[c] = Envelope(w->ts.fast[c], m, p.fastAttack, p.fastRelease, fast);
        w->ts.slow[c] = Envelope(w->ts.slow[c], m, p.slowAttack, p.slowRelease, slow);
        for (int i = 0; i < kVeFrame; ++i) {
            // Capped from above only: a falling sound turns the tilt the other way.
            const float d = std::fmin(p.limit, fast[i] - slow[i]);
            ch[i] *= std::pow(10.0f, p.strength * d / 20.0f);
        }
    }
}

void VeLevelInit(VeWork *w)
{
    VeLevelParams &p = w->levelParams;
    p.peakAttack = VeCoef(w->rate, 0.004156241);
    p.peakRelease = VeCoef(w->rate, 2.083323);
    p.floorRise = VeCoef(w->rate, 6.944434);
    p.floorFall = VeCoef(w->rate, 0.4166563);
    p.rmsAttack = VeCoef(w->rate, 0.006934023);
    p.rmsRelease = VeCoef(w->rate, 0.006934023);
    p.activity = 0.2f;
    p.rate = w->rate;
    VeLevelState &s = w->level;
    for (int c = 0; c < kVeMaxChannels; ++c) {
        s.peak[c] = -10.0f;
        s.rms[c] = 0.0f;
        s.floor[c] = -25.0f;
        s.hold[c] = 0u;
        for (float &h : s.history[c]) {
            h = -25.0f;
        }
    }
    s.position = kVeHistory;
}

void VeLevelProcess(VeWork *w, const float *x, VeLevels *out)
{
    const VeLevelParams &p = w->levelParams;
    VeLevelState &s = w->level;
    double rSum = 0.0;
    double fSum = 0.0;
    double eSum = 0.0;
    bool wrote = false;
    float msMax = 0.0f; // the largest mean square of the frame's channels
    float series[kVeFrame];
    for (uint32_t c = 0; c < w->channels; ++c) {
        const float *ch = x + c * kVeFrame;
        // RMS envelope.
        float e2 = 0.0f;
        for (int i = 0; i < kVeFrame; ++i) {
            e2 += ch[i] * ch[i];
        }
        msMax = std::fmax(msMax, e2 / kVeFrame);
        const float r = std::sqrt(e2 / kVeFrame + 0.00001f);
        s.rms[c] = Envelope(s.rms[c], r, p.rmsAttack, p.rmsRelease, series);
        for (int i = 0; i < kVeFrame; ++i) {
            rSum += Db(series[i]);
        }
        const float m = Db(FramePeak(ch) + 0.0001f);
        // Noise floor: a frame far below the floor is held out of the history for a while.
        float *floorOut = out->floor + c * kVeFrame;
        bool held = false;
        if (m < s.floor[c] - 12.0f) {
            held = s.hold[c] <= 373u;
            ++s.hold[c];
        } else {
            s.hold[c] = 0u;
        }
        if (held) {
            for (int i = 0; i < kVeFrame; ++i) {
                floorOut[i] = s.floor[c];
            }
        } else {
            s.history[c][s.position - 1u] = m;
            float target = m;
            for (float h : s.history[c]) {
                target = std::fmin(target, h);
            }
            s.floor[c] = Envelope(s.floor[c], target, p.floorRise, p.floorFall, floorOut);
            wrote = true;
        }
        for (int i = 0; i < kVeFrame; ++i) {
            fSum += floorOut[i];
        }
        // Peak envelope.
        float *peakOut = out->peak + c * kVeFrame;
        const float pc = s.peak[c] < m ? p.peakAttack : p.peakRelease;
        float env = s.peak[c];
        for (int i = 0; i < kVeFrame; ++i) {
            env = pc * env + (1.0f - pc) * m;
            peakOut[i] = env;
            eSum += env;
        }
        s.peak[c] = env;
    }
    // The shared write position moves once per frame in which any channel wrote its slot.
    if (wrote) {
        s.position = s.position - 1u == 0u ? kVeHistory : s.position - 1u;
    }
    const double n = static_cast<double>(w->channels) * kVeFrame;
    const double f = fSum / n;
    const double e = eSum / n;
    // Only a frame with signal power above the RMS offset can be active: once the floor of a long
    // digital silence has fallen below the offset's -50 dB, the comparison alone would call the
    // silence active, let the equaliser adapt on it and pull the DRC's programme level down.
    out->active = f + std::fmin(6.0, p.activity * (e - f)) < rSum / n && msMax > 0.00001f ? 1.0f : 0.0f;
}
