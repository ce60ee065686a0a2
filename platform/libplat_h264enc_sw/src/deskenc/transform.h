// Transform, quantisation and reconstruction of the desktop encoder's 4x4 blocks (8-bit 4:2:0,
// flat scaling matrices). The inverse side is the decoding process itself, so that the encoder's
// reconstruction equals every decoder's picture sample for sample.
//
// Blocks of coefficients are 16 int16_t in raster order: c[4 * row + column], row = vertical
// frequency. Pixel blocks are addressed by a pointer and a stride in bytes.
#ifndef DESKENC_TRANSFORM_H
#define DESKENC_TRANSFORM_H

#include <cstdint>

#include "dsp_portable.h"

namespace deskenc {

// The zig-zag scan of a 4x4 frame block: kZigzag4x4[scanPos] = raster index.
inline constexpr uint8_t kZigzag4x4[16] = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};

// QP'c of a luma QP (chroma_qp_index_offset 0).
int ChromaQp(int qp);

// The forward core transform of (src - pred) of one 4x4 block.
void ForwardTransform4x4(const uint8_t *src, int srcStride, const uint8_t *pred, int predStride, int16_t coef[16]);

// The forward 4x4 Hadamard of the 16 luma DC coefficients of an Intra16x16 macroblock (dc[4*row+col]
// holds the DC of the block at that row and column of blocks), halved as encoders do; QuantLumaDc
// takes its output.
void ForwardHadamard4x4(int16_t dc[16]);
// The 2x2 transform of the four chroma DC coefficients of one plane (dc[2*row+col]); inline, as
// every coded macroblock takes it twice.
inline void ForwardHadamard2x2(int16_t dc[4])
{
    const int32_t a = dc[0], b = dc[1], c = dc[2], d = dc[3];
    dc[0] = static_cast<int16_t>(a + b + c + d);
    dc[1] = static_cast<int16_t>(a - b + c - d);
    dc[2] = static_cast<int16_t>(a + b - c - d);
    dc[3] = static_cast<int16_t>(a - b - c + d);
}

// Quantisation to levels in place, dead zone 1/3 of a step for intra macroblocks and 1/6 for inter.
// `firstCoef` 1 leaves c[0] alone (its DC goes to a DC block). Returns the number of non-zero levels
// among the quantised positions.
int Quant4x4(int16_t c[16], int qp, bool intra, int firstCoef);
// The Intra16x16 luma DC levels (after ForwardHadamard4x4) and the chroma DC levels (after
// ForwardHadamard2x2, qp = QP'c), in place; return the number of non-zero levels.
int QuantLumaDc(int16_t dc[16], int qp, bool intra);
// Inline: every coded macroblock quantises two, right after their transform (a call read the
// four values back from memory and worked out the step's constants again each time).
inline int QuantChromaDc(int16_t dc[4], int qpc, bool intra)
{
    return quant::QuantDc(dc, 4, qpc, intra);
}

// The forward transform and quantisation of the four 4x4 blocks of an 8x8 area of (src - pred) in
// one pass: the block at column k & 1, row k >> 1 of the area goes to coef[(k >> 1) * rowStep +
// (k & 1)] (rowStep 4 for a macroblock's raster of luma blocks, 2 for a chroma plane's), quantised
// as Quant4x4 does it (with `firstCoef` 1 its c[0] keeps the unquantised DC coefficient). Returns
// the number of non-zero levels of the four; *dense (if not null) tells whether one of them has a
// magnitude of two or more.
int ForwardQuant8x8(const uint8_t *src, int srcStride, const uint8_t *pred, int predStride, int qp, bool intra,
                    int firstCoef, int16_t (*coef)[16], int rowStep, bool *dense);

// The largest level magnitude CAVLC codes at every suffixLength (level_prefix 15 reaches it).
constexpr int16_t kMaxCavlcLevel = 2063;
// A block's levels in coding order for the residual writer: out[k] is c at zig-zag scan position
// first + k (16 - first of them; with `first` 1 out[15] is zero), each clamped to
// ±kMaxCavlcLevel, and so is c itself (the reconstruction takes the levels that were written);
// with `first` 1 c[0] stays as it is (its DC goes to a DC block).
void ScanLevels4x4(int16_t c[16], int first, int16_t out[16]);

// Scaling of levels back to coefficients (the decoder's scaling process, flat matrices), in place.
// `firstCoef` 1 leaves c[0] alone (it is filled from the DC block's inverse).
void Dequant4x4(int16_t c[16], int qp, int firstCoef);
// Dequant4x4 and InverseTransformAdd4x4 of the four blocks of an 8x8 area (laid out as
// ForwardQuant8x8 makes them: block k at coef[(k >> 1) * rowStep + (k & 1)], its samples at dst
// + (k >> 1) * 4 * stride + (k & 1) * 4), in one pass. With `dc` not null, block k's c[0] is
// dc[k] after the scaling. The blocks are left scaled, as Dequant4x4 leaves them.
void DequantInverseAdd8x8(int16_t (*coef)[16], int rowStep, int qp, int firstCoef, const int16_t *dc, uint8_t *dst,
                          int stride);
// Inverse 4x4 Hadamard and scaling of the luma DC levels: dc[i] becomes the DC coefficient of
// block i (raster order of blocks), to be put in that block's c[0] before InverseTransformAdd4x4.
void InverseLumaDc(int16_t dc[16], int qp);
// Inverse 2x2 transform and scaling of one chroma plane's DC levels (qpc = QP'c).
void InverseChromaDc(int16_t dc[4], int qpc);

// dst = Clip1(dst + ((IDCT(c) + 32) >> 6)): dst holds the prediction on entry.
void InverseTransformAdd4x4(const int16_t c[16], uint8_t *dst, int stride);
// dst = Clip1(dst + ((dc + 32) >> 6)) over the 4x4 block: the inverse of a block whose only
// non-zero coefficient is its DC.
void InverseDcAdd4x4(int dc, uint8_t *dst, int stride);

} // namespace deskenc

#endif
