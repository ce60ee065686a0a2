// Measuring a tone in recorded sound: the power of one frequency in a mono signal (Goertzel),
// and the amplitude of a pure sine that power stands for.
#ifndef VYRA_TEST_TONE_H
#define VYRA_TEST_TONE_H

#include <cmath>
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

}  // namespace vyra::test

#endif  // VYRA_TEST_TONE_H
