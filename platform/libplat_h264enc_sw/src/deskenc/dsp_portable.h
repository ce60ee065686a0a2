// Plain C++ forms of the desktop encoder's hot kernels. The functions of transform.h and
// predict.h with the same names may run vector code; these are the references they must equal
// sample for sample and level for level (the tests and the benchmark compare the two).
#ifndef DESKENC_DSP_PORTABLE_H
#define DESKENC_DSP_PORTABLE_H

#include <cstdint>

namespace deskenc {
namespace portable {

void ForwardTransform4x4(const uint8_t *src, int srcStride, const uint8_t *pred, int predStride, int16_t coef[16]);
int Quant4x4(int16_t c[16], int qp, bool intra, int firstCoef);
void Dequant4x4(int16_t c[16], int qp, int firstCoef);
int ForwardQuant8x8(const uint8_t *src, int srcStride, const uint8_t *pred, int predStride, int qp, bool intra,
                    int firstCoef, int16_t (*coef)[16], int rowStep, bool *dense);
void InverseTransformAdd4x4(const int16_t c[16], uint8_t *dst, int stride);
void InverseDcAdd4x4(int dc, uint8_t *dst, int stride);
void ScanLevels4x4(int16_t c[16], int first, int16_t out[16]);
void DequantInverseAdd8x8(int16_t (*coef)[16], int rowStep, int qp, int firstCoef, const int16_t *dc, uint8_t *dst,
                          int stride);

void ChromaMc8(const uint8_t *ref, int stride, int mvx, int mvy, uint8_t dst[64]);
uint32_t Sad16(const uint8_t *a, int aStride, const uint8_t *b, int bStride);
uint32_t Sad8(const uint8_t *a, int aStride, const uint8_t *b, int bStride);
uint32_t Sad4(const uint8_t *a, int aStride, const uint8_t pred[16]);
void Sad16Quarters(const uint8_t *a, int aStride, const uint8_t *b, int bStride, uint32_t sad[4]);
void Sad16x4(const uint8_t *a, int aStride, const uint8_t *const b[4], int bStride, uint32_t sad[4]);
uint32_t Satd16(const uint8_t *a, int aStride, const uint8_t *b, int bStride);
void PlaneLuma16(int32_t a, int32_t b, int32_t c, uint8_t pred[256]);
unsigned Luma16ModeSads(const uint8_t *src, int srcStride, const uint8_t *rec, int recStride, bool haveLeft, bool haveTop,
                        uint32_t sad[4]);

} // namespace portable

#if defined(__x86_64__)
// The x86-64 forms of the kernels chosen at start-up by what the processor has (SSE2 is always
// there), each equal to the portable form; named apart so that the tests reach every one of them.
namespace sse2 {
void DequantInverseAdd8x8(int16_t (*coef)[16], int rowStep, int qp, int firstCoef, const int16_t *dc, uint8_t *dst,
                          int stride);
int ForwardQuant8x8(const uint8_t *src, int srcStride, const uint8_t *pred, int predStride, int qp, bool intra,
                    int firstCoef, int16_t (*coef)[16], int rowStep, bool *dense);
uint32_t Satd16(const uint8_t *a, int aStride, const uint8_t *b, int bStride);
unsigned Luma16ModeSads(const uint8_t *src, int srcStride, const uint8_t *rec, int recStride, bool haveLeft, bool haveTop,
                        uint32_t sad[4]);
} // namespace sse2
namespace avx2 {
int ForwardQuant8x8(const uint8_t *src, int srcStride, const uint8_t *pred, int predStride, int qp, bool intra,
                    int firstCoef, int16_t (*coef)[16], int rowStep, bool *dense);
void ScanLevels4x4(int16_t c[16], int first, int16_t out[16]);
void DequantInverseAdd8x8(int16_t (*coef)[16], int rowStep, int qp, int firstCoef, const int16_t *dc, uint8_t *dst,
                          int stride);
uint32_t Satd16(const uint8_t *a, int aStride, const uint8_t *b, int bStride);
} // namespace avx2
// Whether this processor runs the AVX2 forms.
bool HaveAvx2();
#endif

// The quantiser's tables, shared by both forms: per QP % 6 and position class (0 both
// frequencies even, 1 one odd, 2 both odd).
namespace quant {

// The decoder's normalisation (normAdjust4x4) by QP % 6 and class.
inline constexpr int32_t kNormAdjust[6][3] = {{10, 13, 16}, {11, 14, 18}, {13, 16, 20},
                                              {14, 18, 23}, {16, 20, 25}, {18, 23, 29}};
// The forward multipliers, 2^21 / (gain * normAdjust) rounded, the gain (16, 20, 25 by class)
// being the product of the forward and inverse core transforms' norms: a level times
// normAdjust is then the coefficient again in the scale the inverse transform expects.
constexpr int32_t kGain[3] = {16, 20, 25};
constexpr int32_t MfOf(int m, int k)
{
    return (2 * (1 << 21) + kGain[k] * kNormAdjust[m][k]) / (2 * kGain[k] * kNormAdjust[m][k]);
}
inline constexpr int32_t kMf[6][3] = {{MfOf(0, 0), MfOf(0, 1), MfOf(0, 2)}, {MfOf(1, 0), MfOf(1, 1), MfOf(1, 2)},
                                      {MfOf(2, 0), MfOf(2, 1), MfOf(2, 2)}, {MfOf(3, 0), MfOf(3, 1), MfOf(3, 2)},
                                      {MfOf(4, 0), MfOf(4, 1), MfOf(4, 2)}, {MfOf(5, 0), MfOf(5, 1), MfOf(5, 2)}};
// Class of a raster position.
constexpr int ClassOf(int pos)
{
    return ((pos >> 2) & 1) + (pos & 1);
}

// Per QP % 6, the 16 positions' multipliers (quantiser) and normalisations (scaling), for the
// vector forms.
struct PositionTables {
    alignas(32) int16_t mf[6][16];
    alignas(32) int16_t norm[6][16];
};
constexpr PositionTables MakePositionTables()
{
    PositionTables t{};
    for (int m = 0; m < 6; ++m) {
        for (int k = 0; k < 16; ++k) {
            t.mf[m][k] = static_cast<int16_t>(kMf[m][ClassOf(k)]);
            t.norm[m][k] = static_cast<int16_t>(kNormAdjust[m][ClassOf(k)]);
        }
    }
    return t;
}
inline constexpr PositionTables kPositions = MakePositionTables();

// One level from a coefficient: sign(c) * ((|c| * mf + f) >> qbits).
inline int16_t QuantOne(int32_t c, int32_t mf, int32_t f, int qbits)
{
    const uint32_t magnitude = static_cast<uint32_t>(c < 0 ? -c : c);
    const int32_t mag = static_cast<int32_t>((magnitude * static_cast<uint32_t>(mf) + static_cast<uint32_t>(f)) >> qbits);
    return static_cast<int16_t>(c < 0 ? -mag : mag);
}

// Rounding offset of the dead-zone quantiser: a third of a step for intra, a sixth for inter.
inline int32_t DeadZone(int qbits, bool intra)
{
    return intra ? (1 << qbits) / 3 : (1 << qbits) / 6;
}

// The DC blocks' quantiser: the position-0 multiplier with one bit more of shift, which with
// the decoder's DC scaling (and the halving of the luma DCs) brings the DC back to the scale
// of the blocks' own coefficients.
inline int QuantDc(int16_t *dc, int n, int qp, bool intra)
{
    const int qbits = 16 + qp / 6;
    const int32_t f = DeadZone(qbits, intra);
    const int32_t mf = kMf[qp % 6][0];
    int nonZero = 0;
    for (int k = 0; k < n; ++k) {
        dc[k] = QuantOne(dc[k], mf, f, qbits);
        nonZero += dc[k] != 0;
    }
    return nonZero;
}

} // namespace quant
} // namespace deskenc

#endif
