// Measuring a tone in recorded sound: the power of one frequency in a mono signal (Goertzel),
// and the amplitude of a pure sine that power stands for.
#ifndef VYRA_TEST_TONE_H
#define VYRA_TEST_TONE_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace vyra::test {

// Power of one frequency in a mono signal, normalised to the signal's length.
inline double Goertzel(const std::vector<double> &x, double freq, double rate)
{
    const double coeff = 2.0 * std::cos(2.0 * M_PI * freq / rate);
    double s1 = 0, s2 = 0;
    for (double v : x) {
        const double s0 = v + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return power / (static_cast<double>(x.size()) * x.size());
}

// The tone's amplitude estimated from its Goertzel power (a pure sine of amplitude A gives A²/4).
inline double ToneAmplitude(const std::vector<double> &x, double freq, double rate)
{
    return 2.0 * std::sqrt(Goertzel(x, freq, rate));
}

// One period of an integer tone whose frequency divides the rate (1 kHz at 48 kHz: 48 samples):
// every period of a longer tone made from it holds the same integers.
inline std::vector<int16_t> TonePeriod(double amplitude, double freq, double rate)
{
    std::vector<int16_t> period;
    const size_t n = static_cast<size_t>(rate / freq);
    for (size_t i = 0; i < n; ++i) {
        period.push_back(static_cast<int16_t>(amplitude * std::sin(2 * M_PI * freq * static_cast<double>(i) / rate)));
    }
    return period;
}

// A raw stereo 16-bit file of that period repeated for the frames given, both channels alike.
inline void WriteStereoTone(const std::string &path, const std::vector<int16_t> &period, size_t frames)
{
    std::vector<int16_t> pcm(frames * 2);
    for (size_t i = 0; i < frames && !period.empty(); ++i) {
        pcm[2 * i] = pcm[2 * i + 1] = period[i % period.size()];
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(pcm.data()),
                                                static_cast<std::streamsize>(pcm.size() * 2));
}

// How many non-silent samples of a recorded channel break the order of a periodic integer tone
// (one period's samples given): each stretch of sound between silences (eight zero samples or
// more: an underrun, a gap) takes its phase from its first samples and must then follow the
// period sample by sample. A stretch whose start matches no phase counts whole.
inline size_t ToneOrderBreaks(const std::vector<int16_t> &channel, const std::vector<int16_t> &period)
{
    const size_t n = channel.size(), p = period.size();
    size_t breaks = 0;
    size_t at = 0;
    while (at < n && p != 0) {
        while (at < n && channel[at] == 0) {
            ++at;
        }
        size_t end = at, zeros = 0;
        while (end < n && zeros < 8) {
            zeros = (channel[end] == 0) ? zeros + 1 : 0;
            ++end;
        }
        const size_t stop = end - zeros;  // the stretch without its trailing silence
        size_t best = stop - at;
        for (size_t k = 0; k < p && best != 0; ++k) {
            size_t wrong = 0;
            for (size_t i = at; i < stop && wrong < best; ++i) {
                wrong += (channel[i] != period[(k + i - at) % p]) ? 1 : 0;
            }
            best = wrong < best ? wrong : best;
        }
        breaks += best;
        at = end;
    }
    return breaks;
}

}  // namespace vyra::test

#endif  // VYRA_TEST_TONE_H
