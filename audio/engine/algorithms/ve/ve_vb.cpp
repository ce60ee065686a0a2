// The voice enhancement's virtual bass: the low band of a mono mix, harmonics from a square-law
// term at a third of the rate, gentle peak control, back to the full rate, added to every channel.
#include <cmath>

#include "ve_internal.h"

namespace {

// Builds bass harmonics from a mono mix and adds them to each channel in place. VeVbInit sets
// coefficients for the rate and clears the state; VeVbProcess then filters the mix, keeps 129
// points of it, shapes and levels them, interpolates back to 384 samples and mixes the result in.
// Filter memories and envelopes in VeVbState run on from frame to frame, one set for the mono path
// and one per channel for the filters around the mix-in.
VeSection S(float b0, float b1, float b2, float a1, float a2)
{
    return VeSection{{b0, b1, b2, 1.0f, a1, a2}};
}

void HighPass270(VeFilter *f)
{
    f->count = 0u;
    f->sec[0] = S(0.954869509f, -1.90973914f, 0.954869568f, -1.93556297f, 0.936772525f);
    f->sec[1] = S(1.0f, -2.0f, 1.0f, -1.97208381f, 0.973316133f);
}

inline float Db(float v)
{
    return 20.0f * std::log10(v);
}

} // namespace

void VeVbInit(VeWork *w)
{
    VeVbParams &p = w->vbParams;
    const bool r48 = w->rate == 48000u;
    p.harmonic = 1.995262f;
    p.boost = 2.0f;
    p.peakSlope = 0.2f;
    p.peakOffset = 12.0f;
    p.makeUp = 1.318257f;
    p.lp.count = 2u;
    if (r48) {
        // The two sections share one gain: only their product comes to about 1 at zero frequency,
        // so replace them as a pair.
        p.lp.sec[0] = S(9.31567783e-08f, 1.86313571e-07f, 9.31567854e-08f, -1.93556297f, 0.936772525f);
        p.lp.sec[1] = S(1.0f, 2.0f, 1.0f, -1.97208381f, 0.973316133f);
    } else {
        p.lp.sec[0] = S(0.00362974871f, 0.00725949742f, 0.00362974871f, -1.93113911f, 0.945658088f);
        p.lp.sec[1] = S(0.00162137172f, 0.00324274343f, 0.00162137172f, -1.86686587f, 0.873426437f);
    }
    HighPass270(&p.pre);
    p.dc.count = r48 ? 1u : 0u;
    p.dc.sec[0] = r48 ? S(0.990786672f, -1.98157334f, 0.990786672f, -1.98148847f, 0.98165828f)
                      : S(0.969061315f, -1.93812263f, 0.969061315f, -1.93942225f, 0.941288292f);
    p.hlp.count = r48 ? 0u : 1u;
    p.hlp.sec[0] = r48 ? S(0.000727195642f, 0.00145439128f, 0.000727195642f, -1.92228651f, 0.925195277f)
                       : S(0.0575022362f, 0.115004472f, 0.0575022362f, -1.24812269f, 0.480795056f);
    // The times count full-rate samples, but the envelopes step once per third sample, so 0.333 ms
    // acts like 1 ms.
    p.fastAttack = VeCoef(w->rate, 3.333333e-6);
    p.fastRelease = VeCoef(w->rate, 0.3333334e-3);
    p.slowAttack = VeCoef(w->rate, 33.33487e-3);
    p.slowRelease = VeCoef(w->rate, 33.33487e-3);
    p.gainSmooth = VeCoef(w->rate, 3.333321e-3);
    HighPass270(&p.spkHp);
    p.rate = w->rate;
    w->vb = VeVbState{};
    // Starting from the zero of the reset would fade the first harmonics in.
    w->vb.gain = 1.0f;
}

void VeVbProcess(VeWork *w, const VeVbParams *pc, float *x)
{
    // VeFilterRun takes a non-const filter, so it works on a local copy and the caller's
    // parameters stay untouched.
    VeVbParams p = *pc;
    VeVbState &s = w->vb;
    // The first channel at full weight, every further one at 1/channels.
    float bass[kVeFrame];
    // The mix must be taken before the channel loop below overwrites x. For two channels, 0.4 and
    // 0.2 give 0.5.
    for (int i = 0; i < kVeFrame; ++i) {
        float m = x[i];
        for (uint32_t c = 1; c < w->channels; ++c) {
            m += x[c * kVeFrame + i] / static_cast<float>(w->channels);
        }
        bass[i] = m;
    }
    VeFilterRun(&p.lp, s.lp, bass, kVeFrame);
    VeFilterRun(&p.dc, s.dc, bass, kVeFrame);
    float h[kVeBlocks];
    for (int i = 0; i < kVeBlocks; ++i) {
        // Point 128 would fall on sample 384, past the end, so it takes sample 383 instead.
        const float u = bass[i < kVeBlocks - 1 ? 3 * i : kVeFrame - 1];
        h[i] = u + p.harmonic * u * u;
    }
    for (int i = 0; i < kVeBlocks; ++i) {
        const float a = std::fabs(h[i]);
        const float cf = a > s.fast ? p.fastAttack : p.fastRelease;
        s.fast = cf * s.fast + (1.0f - cf) * a;
        const float cs = a > s.slow ? p.slowAttack : p.slowRelease;
        s.slow = cs * s.slow + (1.0f - cs) * a;
        // A steady sound has equal envelopes, so d is 12 and the gain -2.4 dB, which makeUp (+2.4
        // dB) cancels. Peaks above the slow envelope are turned down further. Changing peakSlope
        // or peakOffset therefore calls for a new makeUp.
        const float d = Db(s.fast + 1e-10f) - Db(s.slow + 1e-10f) + p.peakOffset;
        const float g = std::pow(10.0f, -p.peakSlope * std::fmax(0.0f, d) / 20.0f);
        s.gain = p.gainSmooth * s.gain + (1.0f - p.gainSmooth) * g;
        h[i] = p.makeUp * s.gain * h[i];
    }
    for (int i = 0; i < kVeBlocks - 1; ++i) {
        bass[3 * i] = h[i];
        bass[3 * i + 1] = (2.0f * h[i] + h[i + 1]) / 3.0f;
        bass[3 * i + 2] = (h[i] + 2.0f * h[i + 1]) / 3.0f;
    }
    VeFilterRun(&p.hlp, s.hlp, bass, kVeFrame);
    for (uint32_t c = 0; c < w->channels; ++c) {
        float *ch = x + c * kVeFrame;
        // Runs before the mix-in so that it leaves the added bass alone, while spkHp filters the
        // sum.
        VeFilterRun(&p.pre, s.pre[c], ch, kVeFrame);
        for (int i = 0; i < kVeFrame; ++i) {
            ch[i] += p.boost * bass[i];
        }
        VeFilterRun(&p.spkHp, s.spkHp[c], ch, kVeFrame);
    }
}
