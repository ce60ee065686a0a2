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

} // namespace h264dk

#endif
