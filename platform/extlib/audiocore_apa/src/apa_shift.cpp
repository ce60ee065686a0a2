// The single-sideband frequency shifter: a 127-tap Hilbert FIR gives the quadrature path, the
// real path is delayed by the FIR's 63 samples to match, and the analytic signal is turned by a
// complex oscillator at the shift frequency. State (history and oscillator phase) carries over
// from one 384-sample frame to the next.
#define APA_D_LIBRARY 1
#include <cmath>
#include <cstring>
#include <memory>

#include "apa_d_api.h"
#include "apa_handles.h"

#define APA_EXPORT extern "C" __attribute__((visibility("default")))

namespace apa {
namespace {

constexpr int kTaps = 127;
constexpr int kMid = kTaps / 2;
constexpr uint32_t kShiftFrame = 384;
constexpr double kRate = 48000.0;

struct HilbertTaps {
    double h[kTaps];
    HilbertTaps()
    {
        for (int n = 0; n < kTaps; ++n) {
            int m = n - kMid;
            // Blackman window over the ideal odd-tap response 2 / (pi m).
            double w = 0.42 - 0.5 * std::cos(2 * M_PI * n / (kTaps - 1)) + 0.08 * std::cos(4 * M_PI * n / (kTaps - 1));
            h[n] = (m % 2 == 0) ? 0.0 : w * 2.0 / (M_PI * m);
        }
    }
};

const HilbertTaps &Taps()
{
    static const HilbertTaps taps;
    return taps;
}

struct Shifter {
    double hist[kTaps - 1 + kShiftFrame] = {};
    // The oscillator as a unit phasor, turned by one step per sample.
    double re = 1.0;
    double im = 0.0;
};

Handles<Shifter> &Table()
{
    static Handles<Shifter> t;
    return t;
}

}  // namespace
}  // namespace apa

APA_EXPORT uint32_t FsShifCreate(void)
{
    return apa::Table().Add(std::make_unique<apa::Shifter>());
}

APA_EXPORT void FsShifProcess(uint32_t handle, float shift, float *samples)
{
    auto s = apa::Table().Get(handle);
    if (!s || samples == nullptr || !std::isfinite(shift)) {
        return;
    }
    const double *h = apa::Taps().h;
    double *x = s->hist;
    const int keep = apa::kTaps - 1;
    for (uint32_t i = 0; i < apa::kShiftFrame; ++i) {
        x[keep + i] = std::isfinite(samples[i]) ? samples[i] : 0.0f;
    }
    const double step = 2.0 * M_PI * static_cast<double>(shift) / apa::kRate;
    const double c = std::cos(step);
    const double sn = std::sin(step);
    double pr = s->re;
    double pi = s->im;
    for (uint32_t i = 0; i < apa::kShiftFrame; ++i) {
        // x[i .. i + 126] is the window ending at the new sample i.
        double q = 0;
        // Taps at an even distance from the middle are zero: the middle is tap 63, so only the
        // even taps count.
        for (int n = 0; n < apa::kTaps; n += 2) {
            q += h[n] * x[i + apa::kTaps - 1 - n];
        }
        double re = x[i + apa::kTaps - 1 - apa::kMid];
        samples[i] = static_cast<float>(re * pr - q * pi);
        double nr = pr * c - pi * sn;
        pi = pr * sn + pi * c;
        pr = nr;
    }
    // Rounding would let the phasor's length drift over a long call: back to one per frame.
    double len = std::sqrt(pr * pr + pi * pi);
    s->re = pr / len;
    s->im = pi / len;
    std::memmove(x, x + apa::kShiftFrame, keep * sizeof(double));
}

APA_EXPORT void FsShifDel(uint32_t handle)
{
    apa::Table().Remove(handle);
}
