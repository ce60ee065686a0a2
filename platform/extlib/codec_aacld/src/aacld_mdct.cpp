#include "aacld_mdct.h"

#include <cmath>
#include <new>

namespace aacld {

Mdct::Mdct(uint32_t n) : n_(n), window_(), cosines_(new (std::nothrow) float[static_cast<size_t>(n) * n])
{
    const double pi = std::acos(-1.0);
    for (uint32_t i = 0; i < 2 * n; ++i) {
        window_[i] = static_cast<float>(std::sin(pi / (2.0 * n) * (i + 0.5)));
    }
    if (cosines_ == nullptr) {
        return;
    }
    for (uint32_t k = 0; k < n; ++k) {
        for (uint32_t i = 0; i < n; ++i) {
            cosines_[static_cast<size_t>(k) * n + i] = static_cast<float>(std::cos(pi / n * (i + 0.5) * (k + 0.5)));
        }
    }
}

const Mdct *Mdct::For(uint32_t n)
{
    // Built on first use and kept for the process: every encoder of a frame length shares one.
    static const Mdct *const k480 = new (std::nothrow) Mdct(480);
    static const Mdct *const k512 = new (std::nothrow) Mdct(512);
    const Mdct *m = n == 480 ? k480 : n == 512 ? k512 : nullptr;
    return m != nullptr && m->cosines_ != nullptr ? m : nullptr;
}

void Mdct::Forward(const float *block, float *out) const
{
    // With the windowed block in quarters a b c d (N/2 each), the MDCT is the DCT-IV of
    // (-c reversed - d, a - b reversed).
    const uint32_t n = n_;
    const uint32_t h = n / 2;
    float u[kMaxFrame];
    for (uint32_t i = 0; i < h; ++i) {
        const uint32_t c = n + h - 1 - i;
        const uint32_t d = n + h + i;
        u[i] = -block[c] * window_[c] - block[d] * window_[d];
        const uint32_t a = i;
        const uint32_t b = n - 1 - i;
        u[h + i] = block[a] * window_[a] - block[b] * window_[b];
    }
    for (uint32_t k = 0; k < n; ++k) {
        const float *row = cosines_ + static_cast<size_t>(k) * n;
        float acc = 0.0f;
        for (uint32_t i = 0; i < n; ++i) {
            acc += row[i] * u[i];
        }
        out[k] = 2.0f * acc;
    }
}

}  // namespace aacld
