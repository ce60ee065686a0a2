// The low-delay filter bank's analysis: a sine-windowed MDCT over the last two frames (window
// 2N, N = 480 or 512 coefficients). The MDCT folds the windowed block to N values and takes
// their DCT-IV through a mixed-radix FFT of N/2 points (radix 4, 2, 3, 5), its tables built
// once per frame length and shared by every encoder.
#ifndef AACLD_MDCT_H
#define AACLD_MDCT_H

#include <complex>
#include <cstdint>

namespace aacld {

constexpr uint32_t kMaxFrame = 512;

class Mdct {
public:
    // Null when n is neither 480 nor 512.
    static const Mdct *For(uint32_t n);

    uint32_t size() const { return n_; }

    // block: 2N samples (the previous frame, then this one); out: N coefficients scaled so that
    // the standard's synthesis (2/N before the window) gives the input back.
    void Forward(const float *block, float *out) const;

    // The window's value at n, 0 <= n < 2N.
    float Window(uint32_t n) const { return window_[n]; }

private:
    using Complex = std::complex<float>;
    static constexpr uint32_t kMaxFactors = 8;
    explicit Mdct(uint32_t n);
    void Fft(const Complex *in, Complex *out, uint32_t n, uint32_t stride, uint32_t level) const;

    uint32_t n_;
    uint32_t half_;
    float window_[2 * kMaxFrame];
    Complex pre_[kMaxFrame / 2];
    Complex post_[kMaxFrame / 2];
    Complex twiddle_[kMaxFrame / 2];  // exp(-2 pi i t / (N/2))
    uint32_t factors_[kMaxFactors];
    uint32_t factorCount_;
    bool ok_ = false;
};

}  // namespace aacld

#endif  // AACLD_MDCT_H
