/*
 * Concealment figures of 48 kHz output in 5 ms windows, against the signal's level (the mean
 * energy of the windows of the clean decode that are not silent) and the amplitude of a sine of
 * that level: a click is a window whose largest sample above 8 kHz is less than 30 dB below that
 * amplitude (a step in the waveform puts a pulse there; a clean tone has none); a near-silent
 * window is one whose energy is more than 40 dB below the level, inside sound.
 */
#ifndef CONCEALMENT_METRICS_H
#define CONCEALMENT_METRICS_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio_metrics.h"

namespace concealment {

constexpr uint32_t kRate = 48000;
constexpr size_t kWindow = kRate / 200; /* 5 ms */
constexpr double kClickDb = -30.0;
constexpr double kQuietShare = 1e-4; /* 40 dB below the level */
constexpr size_t kDropoutMs = 40;


/* Second-order high-pass sections at 8 kHz (Q 0.707), two in a row. */
inline std::vector<double> HighPass(const std::vector<int16_t> &x)
{
    const double w = 2.0 * M_PI * 8000.0 / kRate;
    const double alpha = std::sin(w) / (2.0 * 0.7071);
    const double c = std::cos(w);
    const double a0 = 1.0 + alpha;
    const double b0 = (1.0 + c) / 2.0 / a0;
    const double b1 = -(1.0 + c) / a0;
    const double b2 = b0;
    const double a1 = -2.0 * c / a0;
    const double a2 = (1.0 - alpha) / a0;
    std::vector<double> y(x.begin(), x.end());
    for (int pass = 0; pass < 2; ++pass) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double &v : y) {
            const double in = v;
            const double out = b0 * in + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = in;
            y2 = y1;
            y1 = out;
            v = out;
        }
    }
    return y;
}

struct Figures {
    size_t clicks = 0;
    double worstHighDb = -200.0; /* the largest sample above 8 kHz, dB against the amplitude */
    size_t quiet = 0;
};

/* The output's windows in [from, to) against the level. Near-silent windows count only inside
 * sound (in a quiet stretch of at most 40 ms with sound on both sides; speech pauses are
 * longer), and are counted on a 1 ms grid and given in 5 ms windows, so that two decodes of the
 * same signal at different delays count alike. */
inline Figures Measure(const std::vector<int16_t> &out, double level, size_t from, size_t to)
{
    const std::vector<double> high = HighPass(out);
    const double amplitude = std::sqrt(2.0 * level / static_cast<double>(kWindow));
    Figures f;
    for (size_t at = from; at + kWindow <= to && at + kWindow <= out.size(); at += kWindow) {
        double peak = 0.0;
        for (size_t i = at; i < at + kWindow; ++i) {
            peak = std::max(peak, std::fabs(high[i]));
        }
        const double highDb = 20.0 * std::log10((peak + 1e-9) / amplitude);
        f.worstHighDb = std::max(f.worstHighDb, highDb);
        f.clicks += highDb > kClickDb ? 1u : 0u;
    }
    constexpr size_t kHop = kRate / 1000u;
    std::vector<bool> quiet;
    for (size_t at = from; at + kWindow <= to && at + kWindow <= out.size(); at += kHop) {
        double e = 0.0;
        for (size_t i = at; i < at + kWindow; ++i) {
            e += static_cast<double>(out[i]) * out[i];
        }
        quiet.push_back(e < level * kQuietShare);
    }
    size_t positions = 0;
    const size_t longest = kDropoutMs - 5u + 1u; /* window positions inside a 40 ms gap */
    for (size_t i = 0; i < quiet.size();) {
        if (!quiet[i]) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < quiet.size() && quiet[end]) {
            ++end;
        }
        if (i > 0u && end < quiet.size() && end - i <= longest) {
            positions += end - i;
        }
        i = end;
    }
    f.quiet = (positions + 2u) / 5u;
    return f;
}

/* Mean energy of a 5 ms window over the windows that are not silent. */
inline double Level(const std::vector<int16_t> &x)
{
    double sum = 0.0;
    size_t n = 0;
    for (size_t at = 0; at + kWindow <= x.size(); at += kWindow) {
        const double e = audio_metrics::Energy(&x[at], kWindow) * kWindow;
        if (e > kWindow * 100.0) {
            sum += e;
            ++n;
        }
    }
    return n != 0u ? sum / n : 1.0;
}

/* Where ref's 20 ms at `at` lie in out: the shift (samples, within 200 ms either way) with the
 * least squared difference. */
inline long Lag(const std::vector<int16_t> &ref, const std::vector<int16_t> &out, size_t at)
{
    const long span = static_cast<long>(kRate / 5u);
    const long n = static_cast<long>(kRate / 50u);
    long best = 0;
    double bestErr = -1.0;
    for (long lag = -span; lag <= span; ++lag) {
        const long o = static_cast<long>(at) + lag;
        if (o < 0 || o + n > static_cast<long>(out.size()) || static_cast<long>(at) + n > static_cast<long>(ref.size())) {
            continue;
        }
        double e = 0.0;
        for (long i = 0; i < n && (bestErr < 0.0 || e < bestErr); i += 4) {
            const double d = static_cast<double>(out[static_cast<size_t>(o + i)]) - ref[at + static_cast<size_t>(i)];
            e += d * d;
        }
        if (bestErr < 0.0 || e < bestErr) {
            bestErr = e;
            best = lag;
        }
    }
    return best;
}

}  // namespace concealment

#endif /* CONCEALMENT_METRICS_H */
