// The matrix's per-frame kernels: a scalar reference of the per-sample rules and a vector
// version that must give the same bits.
#ifndef ACM_MATRIX_MIX_H
#define ACM_MATRIX_MIX_H

#include <cstdint>

namespace acm_mix {

struct Kernels {
    // out[i] = sat16(out[i] + in[i])
    void (*addSat)(int16_t *out, const int16_t *in, uint32_t n);
    // out[i] = sat16(out[i] + clamp16((in[i] * gain) / 8192)), division toward zero
    void (*addScaled)(int16_t *out, const int16_t *in, int32_t gain, uint32_t n);
    // out[i] = trunc(clamp(out[i] * ((p + (i * (g - p)) / (n - 1)) / 8192.0f)))
    void (*ramp)(int16_t *out, int32_t p, int32_t g, uint32_t n);
};

const Kernels &Scalar();
// The vector kernels where the processor has them, else the scalar ones.
const Kernels &Vector();

}  // namespace acm_mix

// Which kernels the matrices use (the vector ones unless switched; benchmarks and tests).
void AcmMatrixUseScalarKernels(bool scalar);

#endif
