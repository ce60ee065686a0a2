#include "aacld_mdct.h"

#include <cmath>
#include <new>

namespace aacld {

Mdct::Mdct(uint32_t n) : n_(n), half_(n / 2), window_(), pre_(), post_(), twiddle_(), factors_(), factorCount_(0)
{
    const double pi = std::acos(-1.0);
    for (uint32_t i = 0; i < 2 * n; ++i) {
        window_[i] = static_cast<float>(std::sin(pi / (2.0 * n) * (i + 0.5)));
    }
    // The DCT-IV of N values as a complex FFT of N/2: a rotation before and after.
    for (uint32_t i = 0; i < half_; ++i) {
        pre_[i] = std::polar(1.0f, static_cast<float>(-pi * (i + 0.25) / n));
        post_[i] = std::polar(1.0f, static_cast<float>(-pi * i / n));
        twiddle_[i] = std::polar(1.0f, static_cast<float>(-2.0 * pi * i / half_));
    }
    uint32_t rest = half_;
    for (uint32_t p : {4u, 2u, 3u, 5u}) {
        while (rest % p == 0 && factorCount_ < kMaxFactors) {
            factors_[factorCount_++] = p;
            rest /= p;
        }
    }
    ok_ = rest == 1;
}

const Mdct *Mdct::For(uint32_t n)
{
    // Built on first use and kept for the process: every encoder of a frame length shares one.
    static const Mdct *const k480 = new (std::nothrow) Mdct(480);
    static const Mdct *const k512 = new (std::nothrow) Mdct(512);
    const Mdct *m = n == 480 ? k480 : n == 512 ? k512 : nullptr;
    return m != nullptr && m->ok_ ? m : nullptr;
}

// Mixed-radix decimation in time: the p interleaved sub-sequences of in (every stride-th
// value) are transformed into out's p blocks of m, then combined with p-point butterflies.
void Mdct::Fft(const Complex *in, Complex *out, uint32_t n, uint32_t stride, uint32_t level) const
{
    const uint32_t p = factors_[level];
    const uint32_t m = n / p;
    if (m == 1) {
        for (uint32_t j = 0; j < p; ++j) {
            out[j] = in[j * stride];
        }
    } else {
        for (uint32_t j = 0; j < p; ++j) {
            Fft(in + j * stride, out + j * m, m, stride * p, level + 1);
        }
    }
    const uint32_t step = half_ / n;  // twiddle_[t * step] = exp(-2 pi i t / n)
    Complex tmp[5];
    for (uint32_t k = 0; k < m; ++k) {
        for (uint32_t j = 0; j < p; ++j) {
            tmp[j] = out[j * m + k] * twiddle_[(j * k * step) % half_];
        }
        for (uint32_t q = 0; q < p; ++q) {
            Complex acc = tmp[0];
            for (uint32_t j = 1; j < p; ++j) {
                acc += tmp[j] * twiddle_[(j * q * (half_ / p)) % half_];
            }
            out[q * m + k] = acc;
        }
    }
}

void Mdct::Forward(const float *block, float *out) const
{
    // With the windowed block in quarters a b c d (N/2 each), the MDCT is the DCT-IV of
    // u = (-c reversed - d, a - b reversed).
    const uint32_t n = n_;
    const uint32_t h = half_;
    float u[kMaxFrame];
    for (uint32_t i = 0; i < h; ++i) {
        const uint32_t c = n + h - 1 - i;
        const uint32_t d = n + h + i;
        u[i] = -block[c] * window_[c] - block[d] * window_[d];
        const uint32_t a = i;
        const uint32_t b = n - 1 - i;
        u[h + i] = block[a] * window_[a] - block[b] * window_[b];
    }
    Complex z[kMaxFrame / 2];
    Complex y[kMaxFrame / 2];
    for (uint32_t i = 0; i < h; ++i) {
        z[i] = Complex(u[2 * i], u[n - 1 - 2 * i]) * pre_[i];
    }
    Fft(z, y, h, 1, 0);
    for (uint32_t k = 0; k < h; ++k) {
        const Complex v = y[k] * post_[k];
        out[2 * k] = 2.0f * v.real();
        out[n - 1 - 2 * k] = -2.0f * v.imag();
    }
}

}  // namespace aacld
