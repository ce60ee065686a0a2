// A real transform pair over FFTW for the tests, the fuzz target and the benchmark: forward
// unscaled, inverse scaled by 1 / N so that the pair returns its input, as the library's contract
// asks. The record's userData word points at the pair; its size follows SetSize.
#ifndef SOUNDSEAL_FFTW_TRANSFORM_H
#define SOUNDSEAL_FFTW_TRANSFORM_H

#include <fftw3.h>

#include <map>
#include <vector>

#include "soundseal.h"

namespace soundseal_test {

class FftwTransform {
public:
    FftwTransform() = default;
    ~FftwTransform();
    FftwTransform(const FftwTransform &) = delete;
    FftwTransform &operator=(const FftwTransform &) = delete;

    // The frame length of the configurations embedded next.
    void SetSize(int n);
    int Size() const { return n_; }

    // {forward, inverse, context (null), userData (this)}.
    FftMethods Methods();

    static int Forward(float *frame, float *spectrum, void *context, void *userData);
    static int Inverse(float *spectrum, float *frame, void *context, void *userData);

    int forwardCalls = 0;
    int inverseCalls = 0;
    // When set, the frame of the last forward call and the result of the last inverse call.
    bool record = false;
    std::vector<float> lastForwardInput;
    std::vector<float> lastInverseOutput;

private:
    struct Plans {
        fftwf_plan forward = nullptr;
        fftwf_plan inverse = nullptr;
        std::vector<float> scratch;  // c2r destroys its input: it works on a copy
    };
    Plans &PlansFor(int n);

    int n_ = 0;
    std::map<int, Plans> plans_;
};

}  // namespace soundseal_test

#endif
