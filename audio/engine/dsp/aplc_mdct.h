// The lapped transform of the transform-domain concealment: an orthonormal MDCT of 2N samples
// into N coefficients and its inverse, in integers, with the sine window of the AAC-LD codec.
#ifndef APLC_MDCT_H
#define APLC_MDCT_H

#include <stdint.h>

namespace aplc {

// Coefficients and inverse outputs carry this many fraction bits.
constexpr int kMdctFracBits = 4;

// The rising half (N values, Q15) of the 2N-tap sine window, for N = 480 or 512.
const int16_t *SineWindow(int N);
// Windows x (2N samples) and transforms it into N coefficients.
void MdctForward(const int16_t *x, int N, int32_t *coeffs);
// The unwindowed inverse: N coefficients into 2N samples (time aliasing included).
void MdctInverse(const int32_t *coeffs, int N, int32_t *y);
// The window value of tap n of 2N.
inline int32_t WindowTap(const int16_t *half, int N, int n)
{
    return half[n < N ? n : 2 * N - 1 - n];
}

}  // namespace aplc

#endif  // APLC_MDCT_H
