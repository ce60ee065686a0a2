// The three-band analysis: 480 samples at 48 kHz into three bands of 160 samples at 16 kHz
// (0-8, 8-16, 16-24 kHz, lowest first), a cosine-modulated bank over one 48-tap low-pass
// prototype at 4 kHz, each band filtered and kept every third sample. The caller's work area
// holds the last 47 input samples of its channel, so frames join without a seam.
#define APA_D_LIBRARY 1
#include <cmath>
#include <cstring>

#include "apa_d_api.h"

#define APA_EXPORT extern "C" __attribute__((visibility("default")))

namespace apa {
namespace {

constexpr int kBands = 3;
constexpr int kTaps = 48;
constexpr uint32_t kIn = 480;
constexpr uint32_t kOut = kIn / kBands;
static_assert(APA_THREE_BAND_WORK_FLOATS >= kTaps - 1, "the work area holds the history");

struct BandTaps {
    float h[kBands][kTaps];
    BandTaps()
    {
        double p[kTaps];
        double sum = 0;
        const double mid = (kTaps - 1) / 2.0;
        for (int n = 0; n < kTaps; ++n) {
            double t = n - mid;
            double sinc = std::sin(M_PI * t / 6.0) / (M_PI * t);  // ideal low-pass at 4 kHz
            double w = 0.42 - 0.5 * std::cos(2 * M_PI * n / (kTaps - 1)) + 0.08 * std::cos(4 * M_PI * n / (kTaps - 1));
            p[n] = sinc * w;
            sum += p[n];
        }
        for (int b = 0; b < kBands; ++b) {
            for (int n = 0; n < kTaps; ++n) {
                h[b][n] = static_cast<float>(2.0 * p[n] / sum * std::cos((b + 0.5) * M_PI / 3.0 * (n - mid)));
            }
        }
    }
};

const BandTaps &Taps()
{
    static const BandTaps taps;
    return taps;
}

}  // namespace
}  // namespace apa

APA_EXPORT void ThreeBandAnalysis(const float *input, float *bands, void *work, uint32_t length)
{
    if (input == nullptr || bands == nullptr || length != apa::kIn) {
        return;
    }
    const int keep = apa::kTaps - 1;
    float x[apa::kTaps - 1 + apa::kIn];
    float *hist = static_cast<float *>(work);
    if (hist != nullptr) {
        std::memcpy(x, hist, keep * sizeof(float));
    } else {
        std::memset(x, 0, keep * sizeof(float));
    }
    for (uint32_t i = 0; i < apa::kIn; ++i) {
        x[keep + i] = std::isfinite(input[i]) ? input[i] : 0.0f;
    }
    const apa::BandTaps &t = apa::Taps();
    for (int b = 0; b < apa::kBands; ++b) {
        for (uint32_t k = 0; k < apa::kOut; ++k) {
            // Output k of a band: the filter at input sample 3k + 2 (the newest of its three).
            const float *end = &x[keep + 3 * k + 2];
            float acc = 0;
            for (int n = 0; n < apa::kTaps; ++n) {
                acc += t.h[b][n] * end[-n];
            }
            bands[b * apa::kOut + k] = acc;
        }
    }
    if (hist != nullptr) {
        std::memcpy(hist, &x[apa::kIn], keep * sizeof(float));
    }
}
