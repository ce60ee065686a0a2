// Echo-canceller figures for the audio tests: a synthetic room impulse response (seeded
// exponentially decaying noise after a bulk delay), ERLE over far-end-only frames after a
// convergence window, near-end attenuation over speech frames, and the normalised correlation
// of an output with the clean near end. Header-only; every figure is deterministic.
#ifndef VYRA_ECHO_METRICS_H
#define VYRA_ECHO_METRICS_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "audio_metrics.h"

namespace audio_metrics {

// Taps of a room response: bulkDelay samples of silence, then noise decaying by 60 dB over
// rt60 seconds, scaled so that the echo carries `gain` of the far end's energy.
inline std::vector<double> RoomResponse(double rt60, int rate, size_t bulkDelay, double gain, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    size_t len = static_cast<size_t>(rt60 * rate);
    std::vector<double> h(bulkDelay + len, 0.0);
    double e = 0;
    for (size_t i = 0; i < len; ++i) {
        double v = noise(rng) * std::exp(-6.907755 * static_cast<double>(i) / (rt60 * rate));
        h[bulkDelay + i] = v;
        e += v * v;
    }
    for (double &v : h) {
        v *= std::sqrt(gain / e);
    }
    return h;
}

// Frames of `frame` samples from `skip` on where the far end's echo is active: its level lies
// within 30 dB of the echo's loudest frame.
inline std::vector<size_t> ActiveFrames(const Pcm &x, size_t frame, size_t skip, double rangeDb = 30.0)
{
    double maxE = 0;
    for (size_t f = 0; (f + 1) * frame <= x.size(); ++f) {
        maxE = std::max(maxE, Energy(&x[f * frame], frame));
    }
    std::vector<size_t> out;
    for (size_t f = skip / frame; (f + 1) * frame <= x.size(); ++f) {
        if (Energy(&x[f * frame], frame) > maxE * std::pow(10.0, -rangeDb / 10.0)) {
            out.push_back(f);
        }
    }
    return out;
}

// 10 log10 of the input's energy over the output's in the frames given, the output read
// `delay` samples later.
inline double EnergyRatioDb(const Pcm &in, const Pcm &out, const std::vector<size_t> &frames, size_t frame,
                            size_t delay)
{
    double ei = 0;
    double eo = 0;
    for (size_t f : frames) {
        if ((f + 1) * frame + delay > out.size()) {
            break;
        }
        ei += Energy(&in[f * frame], frame);
        eo += Energy(&out[f * frame + delay], frame);
    }
    return 10.0 * std::log10((ei + 1.0) / (eo + 1.0));
}

// Normalised correlation of out (read `delay` later) with ref over the frames given.
inline double NormalisedCorrelation(const Pcm &ref, const Pcm &out, const std::vector<size_t> &frames, size_t frame,
                                    size_t delay)
{
    double xy = 0;
    double xx = 0;
    double yy = 0;
    for (size_t f : frames) {
        for (size_t i = f * frame; i < (f + 1) * frame && i + delay < out.size(); ++i) {
            double x = ref[i];
            double y = out[i + delay];
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
    }
    return xy / std::sqrt(xx * yy + 1e-9);
}

// a and b played together (the longer's length), clipped to 16 bits.
inline Pcm Add(const Pcm &a, const Pcm &b)
{
    Pcm out(std::max(a.size(), b.size()), 0);
    for (size_t i = 0; i < out.size(); ++i) {
        const int v = (i < a.size() ? a[i] : 0) + (i < b.size() ? b[i] : 0);
        out[i] = static_cast<int16_t>(std::max(-32768, std::min(32767, v)));
    }
    return out;
}

// x mixed with y, y scaled for the given SNR (dB) of x over y; the result clipped to 16 bits.
inline Pcm MixAtSnr(const Pcm &x, const Pcm &y, double snrDb)
{
    double ex = Energy(x.data(), x.size()) / static_cast<double>(x.size());
    size_t n = std::min(x.size(), y.size());
    double ey = Energy(y.data(), n) / static_cast<double>(n);
    double g = std::sqrt(ex / (ey * std::pow(10.0, snrDb / 10.0)));
    Pcm out(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        double v = x[i] + g * y[i % y.size()];
        out[i] = static_cast<int16_t>(std::lround(std::min(32767.0, std::max(-32768.0, v))));
    }
    return out;
}

}  // namespace audio_metrics

#endif
