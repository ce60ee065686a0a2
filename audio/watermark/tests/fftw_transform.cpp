#include "fftw_transform.h"

#include <algorithm>

namespace soundseal_test {

FftwTransform::~FftwTransform()
{
    for (auto &entry : plans_) {
        fftwf_destroy_plan(entry.second.forward);
        fftwf_destroy_plan(entry.second.inverse);
    }
}

void FftwTransform::SetSize(int n)
{
    n_ = n;
    PlansFor(n);
}

FftMethods FftwTransform::Methods()
{
    return FftMethods{&FftwTransform::Forward, &FftwTransform::Inverse, nullptr, this};
}

FftwTransform::Plans &FftwTransform::PlansFor(int n)
{
    auto found = plans_.find(n);
    if (found != plans_.end()) {
        return found->second;
    }
    Plans &p = plans_[n];
    // Planned on buffers of our own; executed on the caller's, which FFTW_UNALIGNED allows.
    std::vector<float> real(static_cast<size_t>(n));
    std::vector<float> bins(2 * (static_cast<size_t>(n) / 2 + 1));
    p.forward = fftwf_plan_dft_r2c_1d(n, real.data(), reinterpret_cast<fftwf_complex *>(bins.data()),
                                      FFTW_ESTIMATE | FFTW_UNALIGNED);
    p.inverse = fftwf_plan_dft_c2r_1d(n, reinterpret_cast<fftwf_complex *>(bins.data()), real.data(),
                                      FFTW_ESTIMATE | FFTW_UNALIGNED);
    p.scratch.resize(bins.size());
    return p;
}

int FftwTransform::Forward(float *frame, float *spectrum, void *, void *userData)
{
    auto *self = static_cast<FftwTransform *>(userData);
    ++self->forwardCalls;
    Plans &p = self->PlansFor(self->n_);
    if (self->record) {
        self->lastForwardInput.assign(frame, frame + self->n_);
    }
    fftwf_execute_dft_r2c(p.forward, frame, reinterpret_cast<fftwf_complex *>(spectrum));
    return 0;
}

int FftwTransform::Inverse(float *spectrum, float *frame, void *, void *userData)
{
    auto *self = static_cast<FftwTransform *>(userData);
    ++self->inverseCalls;
    const int n = self->n_;
    Plans &p = self->PlansFor(n);
    std::copy(spectrum, spectrum + p.scratch.size(), p.scratch.begin());
    fftwf_execute_dft_c2r(p.inverse, reinterpret_cast<fftwf_complex *>(p.scratch.data()), frame);
    const float scale = 1.0f / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
        frame[i] *= scale;
    }
    if (self->record) {
        self->lastInverseOutput.assign(frame, frame + n);
    }
    return 0;
}

}  // namespace soundseal_test
