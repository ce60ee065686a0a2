// Test-only seam: the engine's real transform for the tests that need one before the library
// holds its own, over FFTW. Weak, so the library's transform takes its place once linked in.
// Spectrum: n/2 + 1 bins of (real, imaginary) with the imaginary part of +sum x sin; the
// inverse gives back the input.
#include <fftw3.h>

#include <complex>
#include <cstdint>
#include <map>
#include <vector>

namespace {

struct Plans {
    std::vector<float> time;
    std::vector<std::complex<float>> freq;
    fftwf_plan fwd;
    fftwf_plan inv;
};

// The plans of the process, given back at exit.
struct PlanCache {
    std::map<int32_t, Plans> plans;
    ~PlanCache()
    {
        for (auto &kv : plans) {
            fftwf_destroy_plan(kv.second.fwd);
            fftwf_destroy_plan(kv.second.inv);
        }
        fftwf_cleanup();
    }
};

Plans &PlanFor(int32_t n)
{
    static PlanCache cache;
    std::map<int32_t, Plans> &plans = cache.plans;
    auto it = plans.find(n);
    if (it == plans.end()) {
        Plans p;
        p.time.resize(static_cast<size_t>(n));
        p.freq.resize(static_cast<size_t>(n / 2 + 1));
        auto *c = reinterpret_cast<fftwf_complex *>(p.freq.data());
        p.fwd = fftwf_plan_dft_r2c_1d(n, p.time.data(), c, FFTW_ESTIMATE);
        p.inv = fftwf_plan_dft_c2r_1d(n, c, p.time.data(), FFTW_ESTIMATE);
        it = plans.emplace(n, std::move(p)).first;
    }
    return it->second;
}

}  // namespace

extern "C" __attribute__((weak)) void AudRealFft(const float *in, float *spectrum, int32_t n)
{
    Plans &p = PlanFor(n);
    for (int32_t i = 0; i < n; ++i) p.time[i] = in[i];
    fftwf_execute(p.fwd);
    for (int32_t k = 0; k <= n / 2; ++k) {
        spectrum[2 * k] = p.freq[k].real();
        spectrum[2 * k + 1] = (k == 0 || k == n / 2) ? 0.0f : -p.freq[k].imag();
    }
}

extern "C" __attribute__((weak)) void AudRealIfft(const float *spectrum, float *out, int32_t n)
{
    Plans &p = PlanFor(n);
    for (int32_t k = 0; k <= n / 2; ++k) {
        p.freq[k] = {spectrum[2 * k], (k == 0 || k == n / 2) ? 0.0f : -spectrum[2 * k + 1]};
    }
    fftwf_execute(p.inv);
    for (int32_t i = 0; i < n; ++i) out[i] = p.time[i] / static_cast<float>(n);
}
