// The low-delay filter bank's analysis: a sine-windowed MDCT over the last two frames (window
// 2N, N = 480 or 512 coefficients). The MDCT folds the windowed block to N values and takes
// their DCT-IV from a cosine table built once per frame length and shared by every encoder.
#ifndef AACLD_MDCT_H
#define AACLD_MDCT_H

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
    explicit Mdct(uint32_t n);
    uint32_t n_;
    float window_[2 * kMaxFrame];
    float *cosines_;  // N x N, row k: cos(pi / N (n + 1/2)(k + 1/2))
};

}  // namespace aacld

#endif  // AACLD_MDCT_H
