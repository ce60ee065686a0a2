/*
 * Sample kernels of the H.264 decoder: luma and chroma interpolation, deblocking filters,
 * inverse transforms and intra prediction, each as a portable kernel and, for the hot ones,
 * SIMD variants. The decoder keeps a table of these kernels per context, filled with the
 * portable ones and switched to SIMD variants after the processor has been examined; this
 * header fixes the table's slot order, the kernel signatures and every name the library
 * exports.
 *
 * All samples are 8-bit; pitches are in bytes and may be negative; results are written in
 * place. A kernel reads only the neighbouring samples its operation names (luma interpolation
 * up to 2 samples before the block and 3 beyond it in both directions, the SIMD variants of
 * 4x4 blocks as far as for an 8-wide block): callers keep a border around their planes (32
 * luma, 16 chroma samples), so nothing is tested at run time.
 */
#ifndef H264D_KERNELS_H
#define H264D_KERNELS_H

#include <stddef.h>
#include <stdint.h>

#include "libplat_h264d_kernels_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Kernel signatures ---- */

/* Luma motion compensation of an N x N block: the prediction at the slot's quarter-sample
 * offset from the source, which points at the integer position of the motion vector. One
 * pitch for both. */
typedef void (*PH264dLumaMcFunc)(uint8_t *dst, const uint8_t *src, int32_t pitch);

/* Chroma motion compensation of a W-wide block of `height` rows, eighth-sample fractions
 * dx and dy (0..7). */
typedef void (*PH264dChromaMcFunc)(uint8_t *dst, const uint8_t *src, int32_t pitch, int32_t height,
                                   int32_t dx, int32_t dy);

/* Deblocking of one edge from its first sample (the first sample after the edge). Luma edges
 * are 16 samples long, chroma edges 8; each of the four tc0 values covers a quarter of the
 * edge (4 luma or 2 chroma lines). A tc0 below 0 leaves its lines untouched (bS 0). The
 * chroma kernels take the same tc0 as the luma kernels and apply tC = tc0 + 1. */
typedef void (*PH264dDeblockLt4Func)(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta,
                                     const int8_t *tc0);
typedef void (*PH264dDeblockEq4Func)(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta);

/* Inverse transform of 16 (4x4) or 64 (8x8) scaled coefficients in raster order, rounded,
 * added to the prediction at dst and clipped to 0..255. The coefficients are only read. */
typedef void (*PH264dIdctFunc)(uint8_t *dst, const int16_t *coef, int32_t pitch);

/* DC transforms in place on the macroblock's coefficient buffer, `level` being the
 * dequantisation level-table value of position 0 (LevelScale << (qP / 6 + 2)).
 * Luma: the 16 DC values at coef[16 * i], i the 4x4 block in decoding order (the DC at the
 * block of column x, row y of the macroblock is element [y][x] of the standard's matrix).
 * Chroma: the 4 DC values of one component at coef[0], coef[16], coef[32], coef[48]. */
typedef void (*PH264dDcFunc)(int16_t *coef, int32_t level);

/* Intra prediction of a 16x16 luma or one 8x8 chroma block from the samples around dst. */
typedef void (*PH264dIntraPredFunc)(uint8_t *dst, int32_t pitch);
/* Intra 8x8 prediction with the reference-sample filter; the flags say whether the
 * top-left sample and the top-right 8 samples are available. */
typedef void (*PH264dIntra8x8PredFunc)(uint8_t *dst, int32_t topLeft, int32_t topRight, int32_t pitch);
/* Intra 4x4 prediction; without the top-right samples, the last top sample stands for them. */
typedef void (*PH264dIntra4x4PredFunc)(uint8_t *dst, int32_t pitch, int32_t topRight);

/* Block copy and fill, with the signatures of the bounded copy and fill functions. */
typedef int (*PH264dCopyFunc)(void *dest, size_t destMax, const void *src, size_t count);
typedef int (*PH264dFillFunc)(void *dest, size_t destMax, int c, size_t count);

/* ---- Slot order ---- */

/* Luma MC families (16x16, 8x8, 4x4, 2x2), each of 16 slots: 4 * (mvy & 3) + (mvx & 3). */
enum { H264D_MC_16X16 = 0, H264D_MC_8X8 = 1, H264D_MC_4X4 = 2, H264D_MC_2X2 = 3, H264D_MC_FAMILIES = 4 };
/* Chroma MC widths 8, 4, 2. */
enum { H264D_CHROMA_MC_8 = 0, H264D_CHROMA_MC_4 = 1, H264D_CHROMA_MC_2 = 2, H264D_CHROMA_MC_WIDTHS = 3 };
/* Intra 16x16: V, H, DC (slot 2), Plane, DC top only, DC left only, DC both, DC none. */
enum {
    H264D_I16_V = 0, H264D_I16_H = 1, H264D_I16_DC = 2, H264D_I16_PLANE = 3, H264D_I16_DC_TOP = 4,
    H264D_I16_DC_LEFT = 5, H264D_I16_DC_BOTH = 6, H264D_I16_DC_NONE = 7, H264D_I16_SLOTS = 8
};
/* Intra 8x8: V, H, empty slot 2, DDL, DDR, VR, HD, VL, HU, DC none, left, top, both. */
enum {
    H264D_I8_V = 0, H264D_I8_H = 1, H264D_I8_EMPTY = 2, H264D_I8_DDL = 3, H264D_I8_DDR = 4, H264D_I8_VR = 5,
    H264D_I8_HD = 6, H264D_I8_VL = 7, H264D_I8_HU = 8, H264D_I8_DC_NONE = 9, H264D_I8_DC_LEFT = 10,
    H264D_I8_DC_TOP = 11, H264D_I8_DC_BOTH = 12, H264D_I8_SLOTS = 13
};
/* Intra 4x4: the standard's modes 0..8 (slot 2 the decoder's own DC predictor). */
enum {
    H264D_I4_V = 0, H264D_I4_H = 1, H264D_I4_DC = 2, H264D_I4_DDL = 3, H264D_I4_DDR = 4, H264D_I4_VR = 5,
    H264D_I4_HD = 6, H264D_I4_VL = 7, H264D_I4_HU = 8, H264D_I4_SLOTS = 9
};
/* Intra chroma: DC (slot 0), H, V, Plane, DC top only, DC left only, DC both, DC none. */
enum {
    H264D_IC_DC = 0, H264D_IC_H = 1, H264D_IC_V = 2, H264D_IC_PLANE = 3, H264D_IC_DC_TOP = 4,
    H264D_IC_DC_LEFT = 5, H264D_IC_DC_BOTH = 6, H264D_IC_DC_NONE = 7, H264D_IC_SLOTS = 8
};

/* The kernel table of a decoder context, slots in the fixed order. Intra 4x4 slot 2 holds the
 * decoder's own DC predictor, whose third argument is the block's availability (bit 0 left,
 * bit 1 top) instead of the top-right flag. */

typedef struct H264dKernelTable {
    PH264dLumaMcFunc lumaMc[H264D_MC_FAMILIES][16];
    PH264dChromaMcFunc chromaMc[H264D_CHROMA_MC_WIDTHS];
    /* Deblocking, in order: luma Lt4 H, chroma Lt4 H, luma Lt4 V, chroma Lt4 V,
     * luma Eq4 V, chroma Eq4 V, luma Eq4 H, chroma Eq4 H. */
    PH264dDeblockLt4Func deblockLumaLt4H;
    PH264dDeblockLt4Func deblockChromaLt4H;
    PH264dDeblockLt4Func deblockLumaLt4V;
    PH264dDeblockLt4Func deblockChromaLt4V;
    PH264dDeblockEq4Func deblockLumaEq4V;
    PH264dDeblockEq4Func deblockChromaEq4V;
    PH264dDeblockEq4Func deblockLumaEq4H;
    PH264dDeblockEq4Func deblockChromaEq4H;
    /* Inverse transforms: 4x4, 8x8, luma DC, chroma DC. */
    PH264dIdctFunc idct4x4;
    PH264dIdctFunc idct8x8;
    PH264dDcFunc lumaDc;
    PH264dDcFunc chromaDc;
    PH264dIntraPredFunc intra16x16[H264D_I16_SLOTS];
    PH264dIntra8x8PredFunc intra8x8[H264D_I8_SLOTS];
    PH264dIntra4x4PredFunc intra4x4[H264D_I4_SLOTS];
    PH264dIntraPredFunc intraChroma[H264D_IC_SLOTS];
    PH264dCopyFunc blockCopy;
    PH264dFillFunc blockFill;
} H264dKernelTable;

#define PLAT_H264D_KERNELS_LIST_16(M, N, SUF)                                                          \
    M(N, 00, SUF) M(N, 10, SUF) M(N, 20, SUF) M(N, 30, SUF) M(N, 01, SUF) M(N, 11, SUF) M(N, 21, SUF) \
    M(N, 31, SUF) M(N, 02, SUF) M(N, 12, SUF) M(N, 22, SUF) M(N, 32, SUF) M(N, 03, SUF) M(N, 13, SUF) \
    M(N, 23, SUF) M(N, 33, SUF)
/* The 15 fractional positions (all but mc00), in slot order. */
#define PLAT_H264D_KERNELS_LIST_15(M, N, SUF)                                                          \
    M(N, 10, SUF) M(N, 20, SUF) M(N, 30, SUF) M(N, 01, SUF) M(N, 11, SUF) M(N, 21, SUF) M(N, 31, SUF) \
    M(N, 02, SUF) M(N, 12, SUF) M(N, 22, SUF) M(N, 32, SUF) M(N, 03, SUF) M(N, 13, SUF) M(N, 23, SUF) \
    M(N, 33, SUF)

#define PLAT_H264D_DECLARE_MC(N, XY, SUF) \
    PLAT_H264D_KERNELS_API void McDec_qpel##N##_mc##XY##_##SUF(uint8_t *dst, const uint8_t *src, int32_t pitch);

/* ---- Luma MC ---- */
PLAT_H264D_KERNELS_LIST_16(PLAT_H264D_DECLARE_MC, 16, c_ext)
PLAT_H264D_KERNELS_LIST_16(PLAT_H264D_DECLARE_MC, 8, c_ext)
PLAT_H264D_KERNELS_LIST_16(PLAT_H264D_DECLARE_MC, 4, c_ext)
PLAT_H264D_KERNELS_LIST_16(PLAT_H264D_DECLARE_MC, 2, c_ext)
PLAT_H264D_KERNELS_API void McDec_qpel16_mc00_sse3_ext(uint8_t *dst, const uint8_t *src, int32_t pitch);
PLAT_H264D_KERNELS_API void McDec_qpel8_mc00_sse3_ext(uint8_t *dst, const uint8_t *src, int32_t pitch);
PLAT_H264D_KERNELS_API void McDec_qpel4_mc00_sse3_ext(uint8_t *dst, const uint8_t *src, int32_t pitch);
PLAT_H264D_KERNELS_LIST_15(PLAT_H264D_DECLARE_MC, 16, ssse3_ext)
PLAT_H264D_KERNELS_LIST_15(PLAT_H264D_DECLARE_MC, 8, ssse3_ext)
PLAT_H264D_KERNELS_LIST_15(PLAT_H264D_DECLARE_MC, 4, ssse3_ext)
PLAT_H264D_KERNELS_LIST_15(PLAT_H264D_DECLARE_MC, 16, avx2_ext)
PLAT_H264D_KERNELS_LIST_15(PLAT_H264D_DECLARE_MC, 8, avx2_ext)
PLAT_H264D_KERNELS_LIST_15(PLAT_H264D_DECLARE_MC, 4, avx2_ext)

/* ---- Chroma MC ---- */
PLAT_H264D_KERNELS_API void McDec_chroma_mc8_c(uint8_t *dst, const uint8_t *src, int32_t pitch, int32_t height,
                                               int32_t dx, int32_t dy);
PLAT_H264D_KERNELS_API void McDec_chroma_mc4_c(uint8_t *dst, const uint8_t *src, int32_t pitch, int32_t height,
                                               int32_t dx, int32_t dy);
PLAT_H264D_KERNELS_API void McDec_chroma_mc2_c(uint8_t *dst, const uint8_t *src, int32_t pitch, int32_t height,
                                               int32_t dx, int32_t dy);
PLAT_H264D_KERNELS_API void McDec_chroma_mc8_sse3(uint8_t *dst, const uint8_t *src, int32_t pitch, int32_t height,
                                                  int32_t dx, int32_t dy);
PLAT_H264D_KERNELS_API void McDec_chroma_mc4_sse3(uint8_t *dst, const uint8_t *src, int32_t pitch, int32_t height,
                                                  int32_t dx, int32_t dy);
PLAT_H264D_KERNELS_API void McDec_chroma_mc2_sse3(uint8_t *dst, const uint8_t *src, int32_t pitch, int32_t height,
                                                  int32_t dx, int32_t dy);

/* ---- Deblocking (H: across a vertical edge, V: across a horizontal edge) ---- */
PLAT_H264D_KERNELS_API void DeblockLumaLt4H_c(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta,
                                              const int8_t *tc0);
PLAT_H264D_KERNELS_API void DeblockLumaLt4V_c(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta,
                                              const int8_t *tc0);
PLAT_H264D_KERNELS_API void DeblockLumaEq4H_c(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta);
PLAT_H264D_KERNELS_API void DeblockLumaEq4V_c(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta);
PLAT_H264D_KERNELS_API void DeblockChromaLt4H_c_ext(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta,
                                                    const int8_t *tc0);
PLAT_H264D_KERNELS_API void DeblockChromaLt4V_c_ext(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta,
                                                    const int8_t *tc0);
PLAT_H264D_KERNELS_API void DeblockChromaEq4H_c_ext(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta);
PLAT_H264D_KERNELS_API void DeblockChromaEq4V_c_ext(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta);

/* ---- Inverse transforms ---- */
PLAT_H264D_KERNELS_API void IdctResAddPred_c_ext(uint8_t *dst, const int16_t *coef, int32_t pitch);
PLAT_H264D_KERNELS_API void IdctResAddPred8x8_c_ext(uint8_t *dst, const int16_t *coef, int32_t pitch);
PLAT_H264D_KERNELS_API void IdctResAddPred_x86_ext(uint8_t *dst, const int16_t *coef, int32_t pitch);
PLAT_H264D_KERNELS_API void IdctResAddPred8x8_x86_ext(uint8_t *dst, const int16_t *coef, int32_t pitch);
PLAT_H264D_KERNELS_API void WelsLumaDcDequantIdct_ext(int16_t *coef, int32_t level);
PLAT_H264D_KERNELS_API void WelsChromaDcIdct_ext(int16_t *coef, int32_t level);

/* ---- Intra 16x16 ---- */
PLAT_H264D_KERNELS_API void WelsI16x16LumaPredV_c_ext(uint8_t *dst, int32_t pitch);
PLAT_H264D_KERNELS_API void WelsI16x16LumaPredH_c_ext(uint8_t *dst, int32_t pitch);
PLAT_H264D_KERNELS_API void WelsI16x16LumaPredDcNA_c_ext(uint8_t *dst, int32_t pitch);
PLAT_H264D_KERNELS_API void WelsI16x16LumaPredPlane_c_ext(uint8_t *dst, int32_t pitch);
PLAT_H264D_KERNELS_API void WelsI16x16LumaPredDcTop_c_ext(uint8_t *dst, int32_t pitch);
PLAT_H264D_KERNELS_API void WelsI16x16LumaPredDcLeft_c_ext(uint8_t *dst, int32_t pitch);
PLAT_H264D_KERNELS_API void WelsI16x16LumaPredDc_c_ext(uint8_t *dst, int32_t pitch);
PLAT_H264D_KERNELS_API void WelsDecoderI16x16LumaPredV_sse2_ext(uint8_t *dst, int32_t pitch);
PLAT_H264D_KERNELS_API void WelsDecoderI16x16LumaPredH_sse2_ext(uint8_t *dst, int32_t pitch);
PLAT_H264D_KERNELS_API void WelsDecoderI16x16LumaPredPlane_sse2_ext(uint8_t *dst, int32_t pitch);
PLAT_H264D_KERNELS_API void WelsDecoderI16x16LumaPredDc_sse2_ext(uint8_t *dst, int32_t pitch);

/* ---- Intra 8x8 ---- */
#define PLAT_H264D_DECLARE_I8(MODE, SUF)                                                                \
    PLAT_H264D_KERNELS_API void WelsI8x8LumaPred##MODE##_##SUF(uint8_t *dst, int32_t topLeft, int32_t topRight, \
                                                               int32_t pitch);
PLAT_H264D_DECLARE_I8(V, c_ext)
PLAT_H264D_DECLARE_I8(H, c_ext)
PLAT_H264D_DECLARE_I8(DDL, c_ext)
PLAT_H264D_DECLARE_I8(DDR, c_ext)
PLAT_H264D_DECLARE_I8(VR, c_ext)
PLAT_H264D_DECLARE_I8(HD, c_ext)
PLAT_H264D_DECLARE_I8(VL, c_ext)
PLAT_H264D_DECLARE_I8(HU, c_ext)
PLAT_H264D_DECLARE_I8(DcNA, c_ext)
PLAT_H264D_DECLARE_I8(DcLeft, c_ext)
PLAT_H264D_DECLARE_I8(DcTop, c_ext)
PLAT_H264D_DECLARE_I8(Dc, c_ext)
PLAT_H264D_DECLARE_I8(V, mmx_ext)
PLAT_H264D_DECLARE_I8(H, mmx_ext)
PLAT_H264D_DECLARE_I8(HU, mmx_ext)
PLAT_H264D_DECLARE_I8(DcTop, mmx_ext)
PLAT_H264D_DECLARE_I8(Dc, mmx_ext)
PLAT_H264D_DECLARE_I8(DDL, ssse3_ext)
PLAT_H264D_DECLARE_I8(DDR, ssse3_ext)
PLAT_H264D_DECLARE_I8(VR, ssse3_ext)
PLAT_H264D_DECLARE_I8(HD, ssse3_ext)
PLAT_H264D_DECLARE_I8(VL, ssse3_ext)

/* ---- Intra 4x4 ---- */
#define PLAT_H264D_DECLARE_I4(MODE, SUF) \
    PLAT_H264D_KERNELS_API void WelsI4x4LumaPred##MODE##_##SUF(uint8_t *dst, int32_t pitch, int32_t topRight);
PLAT_H264D_DECLARE_I4(V, c_ext)
PLAT_H264D_DECLARE_I4(H, c_ext)
PLAT_H264D_DECLARE_I4(DDL, c_ext)
PLAT_H264D_DECLARE_I4(DDR, c_ext)
PLAT_H264D_DECLARE_I4(VR, c_ext)
PLAT_H264D_DECLARE_I4(HD, c_ext)
PLAT_H264D_DECLARE_I4(VL, c_ext)
PLAT_H264D_DECLARE_I4(HU, c_ext)
PLAT_H264D_DECLARE_I4(DDL, mmx_ext)
PLAT_H264D_DECLARE_I4(DDR, mmx_ext)
PLAT_H264D_DECLARE_I4(VR, mmx_ext)
PLAT_H264D_DECLARE_I4(HD, mmx_ext)
PLAT_H264D_DECLARE_I4(VL, mmx_ext)
PLAT_H264D_DECLARE_I4(HU, mmx_ext)

/* ---- Intra chroma (one plane per call) ---- */
PLAT_H264D_KERNELS_API void WelsIChromaPredDcNA_c_ext(uint8_t *dst, int32_t pitch);
PLAT_H264D_KERNELS_API void WelsIChromaPredH_c_ext(uint8_t *dst, int32_t pitch);
PLAT_H264D_KERNELS_API void WelsIChromaPredV_c_ext(uint8_t *dst, int32_t pitch);
PLAT_H264D_KERNELS_API void WelsIChromaPredPlane_c_ext(uint8_t *dst, int32_t pitch);
PLAT_H264D_KERNELS_API void WelsIChromaPredDcTop_c_ext(uint8_t *dst, int32_t pitch);
PLAT_H264D_KERNELS_API void WelsIChromaPredDcLeft_c_ext(uint8_t *dst, int32_t pitch);
PLAT_H264D_KERNELS_API void WelsIChromaPredDc_c_ext(uint8_t *dst, int32_t pitch);
PLAT_H264D_KERNELS_API void WelsDecoderIChromaPredH_mmx_ext(uint8_t *dst, int32_t pitch);
PLAT_H264D_KERNELS_API void WelsDecoderIChromaPredV_mmx_ext(uint8_t *dst, int32_t pitch);
PLAT_H264D_KERNELS_API void WelsDecoderIChromaPredPlane_sse2_ext(uint8_t *dst, int32_t pitch);
PLAT_H264D_KERNELS_API void WelsDecoderIChromaPredDcTop_sse2_ext(uint8_t *dst, int32_t pitch);
PLAT_H264D_KERNELS_API void WelsDecoderIChromaPredDc_sse2_ext(uint8_t *dst, int32_t pitch);

/* Resets the MMX state; no kernel here uses MMX registers, so there is nothing to reset. */
PLAT_H264D_KERNELS_API void WelsEmms(void);

#ifdef __cplusplus
}
#endif

#endif /* H264D_KERNELS_H */
