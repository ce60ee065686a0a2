// Intra prediction, chroma motion compensation and block distances of the desktop encoder.
// Predictions are written into a block of their own size and stride (16 for luma, 8 for chroma).
#ifndef DESKENC_PREDICT_H
#define DESKENC_PREDICT_H

#include <cstdint>

namespace deskenc {

// Intra16x16PredMode values.
enum Luma16Mode { kLuma16V = 0, kLuma16H = 1, kLuma16Dc = 2, kLuma16Plane = 3 };
// intra_chroma_pred_mode values.
enum ChromaMode { kChromaDc = 0, kChromaH = 1, kChromaV = 2, kChromaPlane = 3 };

// 16x16 luma prediction from the reconstructed samples around the macroblock at `rec` (stride
// bytes per row; rec[-1], rec[-stride] and rec[-stride - 1] are its neighbours). haveLeft/haveTop:
// the left / upper macroblock is available for intra prediction (top-left is available whenever
// both are: slices are whole rows of macroblocks). V needs top, H needs left, Plane needs both;
// DC takes what is there (128 with neither).
void PredictLuma16(int mode, const uint8_t *rec, int stride, bool haveLeft, bool haveTop, uint8_t pred[256]);
// The four 16x16 luma predictions at once, from one reading of the neighbours: preds[mode] for
// each mode the neighbours allow (V needs top, H left, Plane both; DC always), each what
// PredictLuma16 makes of that mode. Returns the allowed modes as bits (1 << mode).
unsigned PredictLuma16Modes(const uint8_t *rec, int stride, bool haveLeft, bool haveTop, uint8_t preds[4][256]);
// The SADs of a 16x16 source block against each of the four 16x16 luma predictions
// PredictLuma16Modes would make from `rec`, without making them: sad[mode] for each mode the
// neighbours allow (UINT32_MAX for the others). Returns the allowed modes as bits (1 << mode).
unsigned Luma16ModeSads(const uint8_t *src, int srcStride, const uint8_t *rec, int recStride, bool haveLeft, bool haveTop,
                        uint32_t sad[4]);
// 8x8 chroma prediction of one plane, the same way (DC per 4x4 quarter as the decoder derives it).
void PredictChroma8(int mode, const uint8_t *rec, int stride, bool haveLeft, bool haveTop, uint8_t pred[64]);
// The four chroma predictions of one plane at once, as PredictLuma16Modes does it (DC always, H
// with left, V with top, Plane with both); returns the allowed modes as bits (1 << mode).
unsigned PredictChroma8Modes(const uint8_t *rec, int stride, bool haveLeft, bool haveTop, uint8_t preds[4][64]);

// The samples of a 16x16 plane prediction from its parameters a, b and c:
// Clip1((a + b (x - 7) + c (y - 7) + 16) >> 5). What a macroblock's edges give stays within
// |a| <= 16 * 510 and |b|, |c| <= 718.
void PlaneLuma16(int32_t a, int32_t b, int32_t c, uint8_t pred[256]);

// Chroma motion compensation of one 8x8 block: `ref` points at the collocated sample of the
// reference plane, mvx / mvy are in eighths of a chroma sample (the luma vector in quarter luma
// samples). The reference plane is padded by repeating its edge samples far enough for every
// vector the encoder makes, so no clamping is done here. dst has stride 8.
void ChromaMc8(const uint8_t *ref, int stride, int mvx, int mvy, uint8_t dst[64]);

// Sums of absolute differences.
uint32_t Sad16(const uint8_t *a, int aStride, const uint8_t *b, int bStride);
uint32_t Sad8(const uint8_t *a, int aStride, const uint8_t *b, int bStride);
// The SADs of a 16x16 block's four 8x8 quarters (sad[2 * row + column]) in one pass.
void Sad16Quarters(const uint8_t *a, int aStride, const uint8_t *b, int bStride, uint32_t sad[4]);
// The SAD of a 4x4 block against a prediction of stride 4.
uint32_t Sad4(const uint8_t *a, int aStride, const uint8_t pred[16]);
// The 16x16 SADs of one block against four candidates of one plane (a motion search's step):
// sad[k] = Sad16(a, aStride, b[k], bStride), the block read once.
void Sad16x4(const uint8_t *a, int aStride, const uint8_t *const b[4], int bStride, uint32_t sad[4]);
// Sum of the absolute 4x4 Hadamard coefficients of a - b over a 16x16 block, halved: close to what
// the residual costs to code, where the SAD is not (a flat step costs one DC level a block).
uint32_t Satd16(const uint8_t *a, int aStride, const uint8_t *b, int bStride);

} // namespace deskenc

#endif
