// The standard's synthesis for the AAC-LD tests, written out from its definition: the inverse
// MDCT with 2/N before the sine window, overlap-added; and the dequantisation of a quantised
// frame. It stands for a decoder where no independent one synthesises a frame length right.
#ifndef AACLD_TEST_SYNTHESIS_H
#define AACLD_TEST_SYNTHESIS_H

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "aacld_encoder.h"
#include "vyra_test_signal.h"

namespace aacld_test {

// One channel: frames of N coefficients to N samples.
class Synthesis {
public:
    explicit Synthesis(uint32_t n) : n_(n), overlap_(n, 0.0), basis_(static_cast<size_t>(2 * n) * n)
    {
        const uint32_t len = 2 * n;
        for (uint32_t i = 0; i < len; ++i) {
            for (uint32_t k = 0; k < n; ++k) {
                basis_[static_cast<size_t>(i) * n + k] =
                    2.0 / len * std::cos(2.0 * M_PI / len * (i + 0.5 + n / 2.0) * (k + 0.5)) *
                    std::sin(M_PI / len * (i + 0.5));
            }
        }
    }
    std::vector<double> Run(const std::vector<double> &spec)
    {
        const uint32_t len = 2 * n_;
        std::vector<double> x(len);
        for (uint32_t i = 0; i < len; ++i) {
            // Added by the optimised support code: this product was most of the quality tests' time.
            x[i] = vyra_test::AddDot(0.0, spec.data(), &basis_[static_cast<size_t>(i) * n_], n_);
        }
        std::vector<double> out(n_);
        for (uint32_t i = 0; i < n_; ++i) {
            out[i] = overlap_[i] + x[i];
            overlap_[i] = x[n_ + i];
        }
        return out;
    }

private:
    uint32_t n_;
    std::vector<double> overlap_;
    std::vector<double> basis_;  // row i: 2/N cos(...)(k) times the window at i
};

// A quantised frame's coefficients: sign(q) |q|^(4/3) 2^((sf - 100) / 4) in every coded band.
inline std::vector<double> Dequantise(const aacld::ChannelFrame &f, const aacld::BandTable &t, uint32_t n)
{
    std::vector<double> spec(n, 0.0);
    for (int b = 0; b < f.maxSfb; ++b) {
        if (f.book[b] == 0) {
            continue;
        }
        const double gain = std::pow(2.0, 0.25 * (f.sf[b] - 100));
        for (int i = t.offsets[b]; i < t.offsets[b + 1]; ++i) {
            spec[static_cast<size_t>(i)] = (f.q[i] < 0 ? -1 : 1) * std::pow(std::abs(f.q[i]), 4.0 / 3.0) * gain;
        }
    }
    return spec;
}

}  // namespace aacld_test

#endif  // AACLD_TEST_SYNTHESIS_H
