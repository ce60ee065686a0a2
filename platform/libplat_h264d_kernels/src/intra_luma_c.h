/* The shared part of the portable intra predictors. */
#ifndef H264D_INTRA_LUMA_C_H
#define H264D_INTRA_LUMA_C_H

#include <stdint.h>

namespace h264dk {

/* The directional modes (DDL..HU, numbered as the 4x4 slots) of an n x n block (4 or 8) from
 * the top row t[-1..2n-1] and the left column l[-1..n-1]. */
void DirectionalPred(int n, int mode, const int32_t *t, const int32_t *l, uint8_t *dst, int32_t pitch);

/* Fills an n x n block with one value. */
void Fill(uint8_t *dst, int32_t pitch, int n, int32_t value);

/* The vertical and horizontal predictions of an n x n block: the row above, the column left. */
void PredVertical(uint8_t *dst, int32_t pitch, int n);
void PredHorizontal(uint8_t *dst, int32_t pitch, int n);

/* The plane prediction's inputs of an n x n block (16 luma, 8 chroma): a = 16 (left[n-1] +
 * top[n-1]) and the gradients H and V, each the sum over k < n/2 of (k + 1) times the difference
 * of the samples n/2 + k and n/2 - 2 - k (the top-left sample standing at -1). */
struct PlaneInputs {
    int32_t a, h, v;
};
PlaneInputs PlaneGradients(const uint8_t *dst, int32_t pitch, int n);

} // namespace h264dk

#endif
