// Helpers of the room-signal quality rig: its signals, mixes at a named SNR, and the machine load
// printed beside every table (the figures are ratios to references run in the same process, so a
// busy machine changes the load line, not the verdicts).
#ifndef ROOM_QUALITY_UTIL_H
#define ROOM_QUALITY_UTIL_H

#include <gtest/gtest.h>
#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio_metrics.h"
#include "vyra_test_paths.h"

namespace room {

using audio_metrics::Pcm;
constexpr int kRate = 48000;

inline Pcm Signal(const std::string &name)
{
    Pcm pcm = audio_metrics::ReadRaw(std::string(AUDIO_SIGNALS_DIR) + "/" + name);
    EXPECT_FALSE(pcm.empty()) << name;
    return pcm;
}

inline double Rms(const int16_t *x, size_t n)
{
    return n == 0 ? 0.0 : std::sqrt(audio_metrics::Energy(x, n) / static_cast<double>(n));
}

inline double Rms(const Pcm &x)
{
    return Rms(x.data(), x.size());
}

inline int16_t Sat(double v)
{
    return static_cast<int16_t>(std::lround(std::fmax(-32768.0, std::fmin(32767.0, v))));
}

inline Pcm Scaled(const Pcm &x, double gain)
{
    Pcm y(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        y[i] = Sat(x[i] * gain);
    }
    return y;
}

// The noise looped to the length wanted, at snrDb below the given speech level (RMS).
inline Pcm NoiseFor(const std::string &name, double speechRms, double snrDb, size_t length)
{
    const Pcm raw = Signal(name);
    Pcm n(length);
    for (size_t i = 0; i < length && !raw.empty(); ++i) {
        n[i] = raw[i % raw.size()];
    }
    return Scaled(n, speechRms / std::pow(10.0, snrDb / 20.0) / std::max(1.0, Rms(n)));
}

inline Pcm Mix(const Pcm &a, const Pcm &b)
{
    Pcm m(std::min(a.size(), b.size()));
    for (size_t i = 0; i < m.size(); ++i) {
        m[i] = Sat(static_cast<double>(a[i]) + b[i]);
    }
    return m;
}

// A talker's active speech level: the RMS over its 20 ms frames within 30 dB of the loudest.
// Frames 50 dB or more below the loudest are marked silent.
inline double ActiveLevel(const Pcm &talker, std::vector<bool> *silent = nullptr)
{
    constexpr size_t kMask = 960;
    const size_t frames = talker.size() / kMask;
    double maxE = 0.0;
    for (size_t f = 0; f < frames; ++f) {
        maxE = std::max(maxE, audio_metrics::Energy(&talker[f * kMask], kMask));
    }
    double act = 0.0;
    size_t n = 0;
    for (size_t f = 0; f < frames; ++f) {
        const double e = audio_metrics::Energy(&talker[f * kMask], kMask);
        if (silent != nullptr) {
            silent->push_back(e < maxE * 1e-5);
        }
        if (e >= maxE * 1e-3) {
            act += e;
            n += kMask;
        }
    }
    return std::sqrt(act / static_cast<double>(std::max<size_t>(n, 1)));
}

// speexdsp's preprocessor called directly, in whole frames, with one feature on (its denoiser or
// its AGC).
inline Pcm RunSpeex(const Pcm &in, size_t frame, int feature)
{
    SpeexPreprocessState *st = speex_preprocess_state_init(static_cast<int>(frame), kRate);
    int on = 1;
    speex_preprocess_ctl(st, feature, &on);
    Pcm out(in.begin(), in.begin() + static_cast<long>(in.size() / frame * frame));
    for (size_t f = 0; (f + 1) * frame <= out.size(); ++f) {
        speex_preprocess_run(st, &out[f * frame]);
    }
    speex_preprocess_state_destroy(st);
    return out;
}

inline void PrintLoad(const char *table)
{
    double load[3] = {0.0, 0.0, 0.0};
    if (getloadavg(load, 3) < 0) {
        load[0] = load[1] = load[2] = -1.0;
    }
    std::printf("[%s] machine load %.2f %.2f %.2f\n", table, load[0], load[1], load[2]);
}

} // namespace room

#endif // ROOM_QUALITY_UTIL_H
