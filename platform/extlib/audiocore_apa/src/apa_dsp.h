// Our own signal processing inside the voice library: biquad sections, the howling detector.
#ifndef APA_DSP_H
#define APA_DSP_H

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace apa {

// A sample as a 16-bit converter gives it: rounded, clipped to full scale, silence for anything
// that is not a number.
inline float Clamp16(float v)
{
    if (!std::isfinite(v)) {
        return 0.0f;
    }
    return v > 32767.0f ? 32767.0f : (v < -32768.0f ? -32768.0f : v);
}

inline int16_t ToPcm16(float v)
{
    return static_cast<int16_t>(std::nearbyint(Clamp16(v)));
}

// A direct-form-I biquad section.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double Step(double x)
    {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// A peaking section at f Hz of gain g dB and quality q (the bilinear design over K = tan(pi f/fs)).
Biquad PeakingSection(double f, double gainDb, double q, double rate);

// A second-order Butterworth-family high-pass section of quality q at fc Hz.
Biquad HighPassSection(double fc, double q, double rate);

// Flags howling: a narrow spectral peak at least 12 dB above the frame's median magnitude in at
// least 8 of the last 16 frames, held within two bins from frame to frame and holding 19/20 of
// the frame's energy within two bins of it, while the level rises. One flag per frame.
class HowlDetector {
public:
    // One 384-sample frame in 16-bit scale; true while an episode is flagged.
    bool Frame(const float *x, uint32_t n);
    void Reset();

private:
    std::array<uint8_t, 16> peaks_{};
    std::array<float, 16> levels_{};
    uint32_t pos_ = 0;
    uint32_t lastPeak_ = 0;
    std::vector<float> in_, bins_;
};

}  // namespace apa

#endif
