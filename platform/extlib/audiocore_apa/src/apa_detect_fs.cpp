// The frequency-offset detector between microphone and reference: the echo of a far end that
// went through a path with a frequency offset turns, against the reference, by 2 pi offset per
// second. Over one block (73728 microphone samples, then 73728 reference samples, 16-bit, at
// 48 kHz) the echo's delay is found first (the frames' cross-correlations, summed in magnitude
// so that the slow turn does not cancel them); then the short-time cross-spectra of 8192-sample
// frames at a 2048-sample hop, the microphone's frames that delay later, turn by the offset from
// frame to frame. The offset is the turn which, taken out, makes the bins most coherent over the
// block; the quality is that mean coherence.
// No reference, no echo or a quality under 0.25: 10000 (no offset found).
#define APA_D_LIBRARY 1
#include <cmath>
#include <cstdio>
#include <complex>
#include <memory>
#include <vector>

#include "apa_d_api.h"
#include "apa_handles.h"
#include "aud_real_fft.h"

#define APA_EXPORT extern "C" __attribute__((visibility("default")))

namespace apa {
namespace {

constexpr uint32_t kBlock = 73728;
constexpr int kFft = 8192;
constexpr int kHop = 2048;
constexpr int kMaxLag = 4800;  // 100 ms
// Offsets searched: within half a turn per hop.
constexpr double kMaxOffset = 10.0;
constexpr double kRate = 48000.0;
constexpr double kMinQuality = 0.25;
constexpr float kNone = 10000.0f;
// Bins between 100 Hz and 8 kHz carry speech.
constexpr int kLowBin = static_cast<int>(100.0 * kFft / kRate);
constexpr int kHighBin = static_cast<int>(8000.0 * kFft / kRate);
constexpr int kBins = kHighBin - kLowBin;

using Cpx = std::complex<double>;

struct Detector {
    std::vector<float> in = std::vector<float>(kFft);
    std::vector<float> bins = std::vector<float>(kFft + 2);
    std::vector<double> window = std::vector<double>(kFft);
    Detector()
    {
        for (int i = 0; i < kFft; ++i) {
            window[i] = 0.5 - 0.5 * std::cos(2 * M_PI * i / kFft);
        }
    }
    // Bins from..from+n of one frame, in the usual e^-i sign (the real FFT's imaginary part is
    // the negative of it).
    void Spectrum(const int16_t *x, Cpx *out, int from = kLowBin, int n = kBins, bool windowed = true)
    {
        for (int i = 0; i < kFft; ++i) {
            in[i] = static_cast<float>(windowed ? x[i] * window[i] : x[i]);
        }
        AudRealFft(in.data(), bins.data(), kFft);
        for (int k = 0; k < n; ++k) {
            int b = from + k;
            out[k] = Cpx(bins[2 * b], -bins[2 * b + 1]);
        }
    }
    std::vector<float> corr = std::vector<float>(kFft);
    std::vector<float> crossBins = std::vector<float>(kFft + 2);
};

// The echo's delay in samples: the lag at which the frames' cross-correlations, summed in
// magnitude, peak.
int EchoLag(Detector &d, const int16_t *mic, const int16_t *ref)
{
    const int half = kFft / 2;
    std::vector<Cpx> m(half + 1), r(half + 1);
    std::vector<double> score(kMaxLag + 1, 0.0);
    for (int at = 0; at + kFft <= static_cast<int>(kBlock); at += kFft / 2) {
        d.Spectrum(mic + at, m.data(), 0, half + 1, false);
        d.Spectrum(ref + at, r.data(), 0, half + 1, false);
        for (int k = 0; k <= half; ++k) {
            Cpx c = m[k] * std::conj(r[k]);
            double mag = std::abs(c);
            c = mag > 0 ? c / std::sqrt(mag) : c;  // half-whitened: speech's low bins do not rule
            d.crossBins[2 * k] = static_cast<float>(c.real());
            d.crossBins[2 * k + 1] = static_cast<float>(-c.imag());
        }
        AudRealIfft(d.crossBins.data(), d.corr.data(), kFft);
        for (int l = 0; l <= kMaxLag; ++l) {
            score[l] += std::fabs(d.corr[l]);
        }
    }
    int best = 0;
    for (int l = 1; l <= kMaxLag; ++l) {
        if (score[l] > score[best]) {
            best = l;
        }
    }
    return best;
};

Handles<Detector> &Table()
{
    static Handles<Detector> t;
    return t;
}

float Detect(Detector &d, const int16_t *mic, const int16_t *ref)
{
    const int lag = EchoLag(d, mic, ref);
    const int kFrames = (static_cast<int>(kBlock) - kFft - lag) / kHop + 1;
    std::vector<Cpx> cross(static_cast<size_t>(kFrames) * kBins);
    std::vector<double> pm(kBins, 0.0), pr(kBins, 0.0);
    std::vector<Cpx> m(kBins), r(kBins);
    double refEnergy = 0;
    double micEnergy = 0;
    for (int t = 0; t < kFrames; ++t) {
        d.Spectrum(mic + t * kHop + lag, m.data());
        d.Spectrum(ref + t * kHop, r.data());
        for (int k = 0; k < kBins; ++k) {
            cross[static_cast<size_t>(t) * kBins + k] = m[k] * std::conj(r[k]);
            pm[k] += std::norm(m[k]);
            pr[k] += std::norm(r[k]);
            micEnergy += std::norm(m[k]);
            refEnergy += std::norm(r[k]);
        }
    }
    // No far end or no echo: nothing to measure.
    const double floor = 1e4 * kFft * kFrames * kBins;
    if (refEnergy < floor || micEnergy < floor) {
        return kNone;
    }
    // The coherence of the bins once a turn of `hz` is taken out; the offset is the turn that
    // makes it largest, searched coarse (0.1 Hz) and then fine (0.002 Hz).
    std::vector<Cpx> turn(kFrames);
    auto coherence = [&](double hz) {
        double step = 2 * M_PI * hz * kHop / kRate;
        for (int t = 0; t < kFrames; ++t) {
            turn[t] = std::polar(1.0, -step * t);
        }
        double sum = 0;
        int used = 0;
        for (int k = 0; k < kBins; ++k) {
            if (pr[k] <= 0 || pm[k] <= 0) {
                continue;
            }
            Cpx acc(0, 0);
            for (int t = 0; t < kFrames; ++t) {
                acc += cross[static_cast<size_t>(t) * kBins + k] * turn[t];
            }
            sum += std::abs(acc) / std::sqrt(pm[k] * pr[k]);
            ++used;
        }
        return used == 0 ? 0.0 : sum / used;
    };
    double offset = 0;
    double quality = -1;
    for (double hz = -kMaxOffset; hz <= kMaxOffset; hz += 0.1) {
        double q = coherence(hz);
        if (q > quality) {
            quality = q;
            offset = hz;
        }
    }
    const double coarse = offset;
    for (double hz = coarse - 0.1; hz <= coarse + 0.1; hz += 0.002) {
        double q = coherence(hz);
        if (q > quality) {
            quality = q;
            offset = hz;
        }
    }
    if (!(quality >= kMinQuality) || !std::isfinite(offset)) {
        return kNone;
    }
    return static_cast<float>(offset);
}

}  // namespace
}  // namespace apa

APA_EXPORT uint32_t CreateDetectFs(void)
{
    return apa::Table().Add(std::make_unique<apa::Detector>());
}

APA_EXPORT float DetectFsProcess(uint32_t handle, const void *block, void *result)
{
    (void)result;  // the caller's record: nothing of it is defined for this detector
    auto d = apa::Table().Get(handle);
    if (!d || block == nullptr) {
        return apa::kNone;
    }
    const int16_t *mic = static_cast<const int16_t *>(block);
    return apa::Detect(*d, mic, mic + apa::kBlock);
}

APA_EXPORT void DelDetectFs(uint32_t handle)
{
    apa::Table().Remove(handle);
}
