// A far end through a room: its response convolved by overlap-add with the engine's real FFT, the
// result rounded and clipped to 16 bits. The caller links the real FFT (aud_real_fft.cpp).
#ifndef TESTS_AUDIO_METRICS_ROOM_ECHO_H
#define TESTS_AUDIO_METRICS_ROOM_ECHO_H

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio_metrics.h"
#include "aud_real_fft.h"

namespace audio_metrics {

inline Pcm Convolve(const Pcm &far, const std::vector<double> &h)
{
    const int32_t n = 65536;
    const size_t hop = n - h.size();
    std::vector<float> hx(n, 0.0f), hs(n + 2), xs(n + 2), buf(n), y(n);
    for (size_t i = 0; i < h.size(); ++i) {
        hx[i] = static_cast<float>(h[i]);
    }
    AudRealFft(hx.data(), hs.data(), n);
    std::vector<double> acc(far.size() + n, 0.0);
    for (size_t at = 0; at < far.size(); at += hop) {
        std::fill(buf.begin(), buf.end(), 0.0f);
        for (size_t i = 0; i < hop && at + i < far.size(); ++i) {
            buf[i] = far[at + i];
        }
        AudRealFft(buf.data(), xs.data(), n);
        for (int32_t k = 0; k <= n / 2; ++k) {
            const float re = xs[2 * k] * hs[2 * k] - xs[2 * k + 1] * hs[2 * k + 1];
            const float im = xs[2 * k] * hs[2 * k + 1] + xs[2 * k + 1] * hs[2 * k];
            xs[2 * k] = re;
            xs[2 * k + 1] = im;
        }
        AudRealIfft(xs.data(), y.data(), n);
        for (int32_t i = 0; i < n; ++i) {
            acc[at + i] += y[i];
        }
    }
    Pcm echo(far.size());
    for (size_t i = 0; i < far.size(); ++i) {
        echo[i] = static_cast<int16_t>(std::lround(std::min(32767.0, std::max(-32768.0, acc[i]))));
    }
    return echo;
}

}  // namespace audio_metrics

#endif
