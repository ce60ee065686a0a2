// The desktop encoder's hot kernels where no vector forms are built (other than x86-64): the
// portable forms themselves.
#include "dsp_portable.h"
#include "predict.h"
#include "transform.h"

namespace deskenc {

void ForwardTransform4x4(const uint8_t *src, int srcStride, const uint8_t *pred, int predStride, int16_t coef[16])
{
    // The portable:: qualifier, here and in each function below, is what reaches the kernel: a
    // bare name would find deskenc's own function first and call itself without end.
    portable::ForwardTransform4x4(src, srcStride, pred, predStride, coef);
}

// Levels replace the coefficients in c. With the tables and dead zone of dsp_portable.h, qp 28
// takes row 28 % 6 = 4 and position 5 (class 2) the multiplier 3355; at a shift of 15 + 28 / 6 =
// 19, a coefficient of 110 becomes level 1 for intra (offset 174762) but 0 for inter (offset
// 87381).
int Quant4x4(int16_t c[16], int qp, bool intra, int firstCoef)
{
    return portable::Quant4x4(c, qp, intra, firstCoef);
}

int ForwardQuant8x8(const uint8_t *src, int srcStride, const uint8_t *pred, int predStride, int qp, bool intra,
                    int firstCoef, int16_t (*coef)[16], int rowStep, bool *dense)
{
    return portable::ForwardQuant8x8(src, srcStride, pred, predStride, qp, intra, firstCoef, coef, rowStep, dense);
}

// Scales in place too: level 1 at position 5 with qp 28 becomes 25 << 4 = 400.
void Dequant4x4(int16_t c[16], int qp, int firstCoef)
{
    portable::Dequant4x4(c, qp, firstCoef);
}

void InverseTransformAdd4x4(const int16_t c[16], uint8_t *dst, int stride)
{
    portable::InverseTransformAdd4x4(c, dst, stride);
}

void InverseDcAdd4x4(int dc, uint8_t *dst, int stride)
{
    portable::InverseDcAdd4x4(dc, dst, stride);
}

void ScanLevels4x4(int16_t c[16], int first, int16_t out[16])
{
    portable::ScanLevels4x4(c, first, out);
}

void DequantInverseAdd8x8(int16_t (*coef)[16], int rowStep, int qp, int firstCoef, const int16_t *dc, uint8_t *dst,
                          int stride)
{
    portable::DequantInverseAdd8x8(coef, rowStep, qp, firstCoef, dc, dst, stride);
}

// dst takes no stride, as its 64 samples are eight packed rows of eight.
void ChromaMc8(const uint8_t *ref, int stride, int mvx, int mvy, uint8_t dst[64])
{
    portable::ChromaMc8(ref, stride, mvx, mvy, dst);
}

uint32_t Sad16(const uint8_t *a, int aStride, const uint8_t *b, int bStride)
{
    return portable::Sad16(a, aStride, b, bStride);
}

// The four candidates share bStride, so they must come from planes of equal stride. The compiler
// does not check the bound of b or sad, since array parameters are plain pointers.
void Sad16x4(const uint8_t *a, int aStride, const uint8_t *const b[4], int bStride, uint32_t sad[4])
{
    portable::Sad16x4(a, aStride, b, bStride, sad);
}

uint32_t Sad8(const uint8_t *a, int aStride, const uint8_t *b, int bStride)
{
    return portable::Sad8(a, aStride, b, bStride);
}

void Sad16Quarters(const uint8_t *a, int aStride, const uint8_t *b, int bStride, uint32_t sad[4])
{
    portable::Sad16Quarters(a, aStride, b, bStride, sad);
}

uint32_t Sad4(const uint8_t *a, int aStride, const uint8_t pred[16])
{
    return portable::Sad4(a, aStride, pred);
}

uint32_t Satd16(const uint8_t *a, int aStride, const uint8_t *b, int bStride)
{
    return portable::Satd16(a, aStride, b, bStride);
}

void PlaneLuma16(int32_t a, int32_t b, int32_t c, uint8_t pred[256])
{
    portable::PlaneLuma16(a, b, c, pred);
}

// The caller must say which neighbours exist, because rec alone cannot show that a block lies at
// an edge.
unsigned Luma16ModeSads(const uint8_t *src, int srcStride, const uint8_t *rec, int recStride, bool haveLeft, bool haveTop,
                        uint32_t sad[4])
{
    return portable::Luma16ModeSads(src, srcStride, rec, recStride, haveLeft, haveTop, sad);
}

} // namespace deskenc
