// Quality figures for the audio tests, computed on signals made at test time: plain and
// delay-aligned SNR, segmental SNR over speech-active frames, tone frequency and THD+N, and the
// largest sample step at frame joins. Header-only; every figure is deterministic.
#ifndef VYRA_AUDIO_METRICS_H
#define VYRA_AUDIO_METRICS_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vyra_test_signal.h"

namespace audio_metrics {

using Pcm = std::vector<int16_t>;

// A 16-bit raw little-endian mono file; empty when it cannot be read.
inline Pcm ReadRaw(const std::string &path)
{
    Pcm pcm;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return pcm;
    }
    int16_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, sizeof(int16_t), 4096, f)) > 0) {
        pcm.insert(pcm.end(), buf, buf + n);
    }
    std::fclose(f);
    return pcm;
}

// A sine of the given frequency and peak, starting at phase 0.
inline Pcm Tone(double hz, int rate, size_t samples, double peak = 16000.0)
{
    Pcm pcm(samples);
    for (size_t i = 0; i < samples; ++i) {
        pcm[i] = static_cast<int16_t>(std::lround(peak * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate)));
    }
    return pcm;
}

inline double Energy(const int16_t *x, size_t n)
{
    double e = 0;
    for (size_t i = 0; i < n; ++i) {
        e += static_cast<double>(x[i]) * x[i];
    }
    return e;
}

// SNR in dB of test against ref over their common length, test shifted back by delay samples.
inline double Snr(const Pcm &ref, const Pcm &test, size_t delay = 0, size_t skip = 0)
{
    double s = 0;
    double e = 0;
    for (size_t i = skip; i < ref.size() && i + delay < test.size(); ++i) {
        double d = static_cast<double>(ref[i]) - test[i + delay];
        s += static_cast<double>(ref[i]) * ref[i];
        e += d * d;
    }
    if (e == 0) {
        return 200.0;
    }
    return 10.0 * std::log10(s / e);
}

// The delay 0..maxDelay at which test best matches ref (largest normalised cross-correlation),
// judged on the first window samples. The sums are added by the optimised support code
// (vyra_test_signal.h): this search was most of some quality tests' time.
inline size_t BestDelay(const Pcm &ref, const Pcm &test, size_t maxDelay, size_t window = 32768)
{
    size_t best = 0;
    double bestScore = -1e300;
    for (size_t d = 0; d <= maxDelay; ++d) {
        vyra_test::Sums sums;
        sums.yy = 1e-9;
        const size_t n = d < test.size() ? std::min({ref.size(), window, test.size() - d}) : 0;
        if (n > 0) {
            vyra_test::AddProducts(ref.data(), 1, test.data() + d, 1, n, sums);
        }
        const double c = sums.xy;
        const double e = sums.yy;
        double score = c / std::sqrt(e);
        if (score > bestScore) {
            bestScore = score;
            best = d;
        }
    }
    return best;
}

inline double AlignedSnr(const Pcm &ref, const Pcm &test, size_t maxDelay, size_t skip = 0)
{
    return Snr(ref, test, BestDelay(ref, test, maxDelay), skip);
}

// Segmental SNR over 20 ms frames whose reference level lies within 40 dB of the loudest
// frame (a simple active-speech mask), each frame's figure clamped to -10..35 dB. Only frames
// for which wanted(frame index) holds count, when a filter is given.
template <typename Wanted>
double SegmentalSnr(const Pcm &ref, const Pcm &test, int rate, size_t delay, Wanted wanted)
{
    const size_t frame = static_cast<size_t>(rate / 50);
    double maxEnergy = 0;
    for (size_t f = 0; (f + 1) * frame <= ref.size(); ++f) {
        maxEnergy = std::max(maxEnergy, Energy(&ref[f * frame], frame));
    }
    double sum = 0;
    int count = 0;
    for (size_t f = 0; (f + 1) * frame <= ref.size() && (f + 1) * frame + delay <= test.size(); ++f) {
        double s = Energy(&ref[f * frame], frame);
        if (s < maxEnergy * 1e-4 || s == 0 || !wanted(f)) {
            continue;
        }
        double e = 0;
        for (size_t i = 0; i < frame; ++i) {
            double d = static_cast<double>(ref[f * frame + i]) - test[f * frame + i + delay];
            e += d * d;
        }
        double snr = e == 0 ? 35.0 : 10.0 * std::log10(s / e);
        sum += std::min(35.0, std::max(-10.0, snr));
        ++count;
    }
    return count == 0 ? 0.0 : sum / count;
}

inline double SegmentalSnr(const Pcm &ref, const Pcm &test, int rate, size_t delay = 0)
{
    return SegmentalSnr(ref, test, rate, delay, [](size_t) { return true; });
}

// Power of the frequency hz in x (Goertzel), normalised to the squared amplitude of a sine.
inline double Goertzel(const int16_t *x, size_t n, double hz, int rate)
{
    double k = 2.0 * std::cos(2.0 * M_PI * hz / rate);
    double s1 = 0;
    double s2 = 0;
    for (size_t i = 0; i < n; ++i) {
        double s0 = x[i] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    double p = s1 * s1 + s2 * s2 - k * s1 * s2;
    return 4.0 * p / (static_cast<double>(n) * n);
}

// The strongest frequency of x between lo and hi Hz in steps of step Hz.
inline double PeakFrequency(const int16_t *x, size_t n, int rate, double lo, double hi, double step)
{
    double best = lo;
    double bestP = -1;
    for (double f = lo; f <= hi; f += step) {
        double p = Goertzel(x, n, f, rate);
        if (p > bestP) {
            bestP = p;
            best = f;
        }
    }
    return best;
}

// THD+N in dB of a tone: everything but the best-fitting sine of frequency hz, against that sine.
inline double ThdN(const int16_t *x, size_t n, double hz, int rate)
{
    double sc = 0;
    double ss = 0;
    double cc = 0;
    double xs = 0;
    double xc = 0;
    for (size_t i = 0; i < n; ++i) {
        double w = 2.0 * M_PI * hz * static_cast<double>(i) / rate;
        double s = std::sin(w);
        double c = std::cos(w);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        xs += x[i] * s;
        xc += x[i] * c;
    }
    double det = ss * cc - sc * sc;
    double a = (xs * cc - xc * sc) / det;
    double b = (xc * ss - xs * sc) / det;
    double fit = 0;
    double rest = 0;
    for (size_t i = 0; i < n; ++i) {
        double w = 2.0 * M_PI * hz * static_cast<double>(i) / rate;
        double y = a * std::sin(w) + b * std::cos(w);
        fit += y * y;
        rest += (x[i] - y) * (x[i] - y);
    }
    return 10.0 * std::log10(rest / fit);
}

// The largest |x[i+1] - x[i]| over the joins i = k * frame - 1 (k >= 1) that join(k) selects.
template <typename Join>
int MaxJoinStep(const Pcm &x, size_t frame, Join join)
{
    int best = 0;
    for (size_t k = 1; k * frame < x.size(); ++k) {
        if (join(k)) {
            best = std::max(best, std::abs(static_cast<int>(x[k * frame]) - x[k * frame - 1]));
        }
    }
    return best;
}

}  // namespace audio_metrics

#endif  // VYRA_AUDIO_METRICS_H
