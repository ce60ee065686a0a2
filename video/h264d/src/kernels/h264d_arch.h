// The decoder's kernel table and processor detection: the CPU flag word, the detection over
// CPUID and XGETBV, the "Support Asm" report and the selection of SIMD kernels by flags. The
// kernels themselves and the table's slot order come from the kernel library
// (h264d_kernels.h); the decoder adds its own 4x4 DC predictor and block copy and fill.
#ifndef H264D_ARCH_H
#define H264D_ARCH_H

#include <cstddef>
#include <cstdint>

#include "h264d_kernels.h"
#include "iqv264d.h"
#include "libJbx_Video_H264D_export.h"

// ---- CPU flag word ----
constexpr uint32_t QV264D_CPU_CACHELINE_32 = 0x1;
constexpr uint32_t QV264D_CPU_CACHELINE_64 = 0x2;
constexpr uint32_t QV264D_CPU_ALTIVEC = 0x4;
constexpr uint32_t QV264D_CPU_MMX = 0x8;
constexpr uint32_t QV264D_CPU_MMXEXT = 0x10;
constexpr uint32_t QV264D_CPU_SSE = 0x20;
constexpr uint32_t QV264D_CPU_SSE2 = 0x40;
constexpr uint32_t QV264D_CPU_SSE2_IS_SLOW = 0x80;
constexpr uint32_t QV264D_CPU_SSE2_IS_FAST = 0x100;
constexpr uint32_t QV264D_CPU_SSE3 = 0x200;
constexpr uint32_t QV264D_CPU_SSSE3 = 0x400;
constexpr uint32_t QV264D_CPU_SHUFFLE_IS_FAST = 0x800;
constexpr uint32_t QV264D_CPU_STACK_MOD4 = 0x1000;
constexpr uint32_t QV264D_CPU_SSE4 = 0x2000;
constexpr uint32_t QV264D_CPU_SSE42 = 0x4000;
constexpr uint32_t QV264D_CPU_SSE_MISALIGN = 0x8000;
constexpr uint32_t QV264D_CPU_LZCNT = 0x10000;
constexpr uint32_t QV264D_CPU_SLOW_CTZ = 0x100000;
constexpr uint32_t QV264D_CPU_SLOW_ATOM = 0x200000;
constexpr uint32_t QV264D_CPU_AVX = 0x400000;
constexpr uint32_t QV264D_CPU_AVX2 = 0x800000;
constexpr uint32_t QV264D_CPU_XOP = 0x1000000;
constexpr uint32_t QV264D_CPU_CMOV = 0x2000000;
constexpr uint32_t QV264D_CPU_FMA3 = 0x4000000;
constexpr uint32_t QV264D_CPU_BMI1 = 0x8000000;
constexpr uint32_t QV264D_CPU_BMI2 = 0x10000000;
constexpr uint32_t QV264D_CPU_SLOW_PALIGNR = 0x20000000;
constexpr uint32_t QV264D_CPU_SLOW_PSHUFB = 0x40000000;
constexpr uint32_t QV264D_CPU_SLOW_SHUFFLE = 0x80000000u;

// MXCSR bit that lets SSE instructions take misaligned memory operands.
constexpr uint32_t QV264D_MXCSR_MISALIGN = 0x20000;

extern "C" {

// ---- Processor (exported with the library's interface) ----
JBX_VIDEO_H264D_API uint32_t QV264D_CpuDetect(void);
// Logs the decoder's processor flags ("Support Asm: ...") through its log callback; a null
// decoder answers IQV264D_ERR_HANDLE_NULL.
JBX_VIDEO_H264D_API int32_t QV264D_GetAsmInfo(void *decoder);
JBX_VIDEO_H264D_API void QV264D_cpu_cpuid(uint32_t leaf, uint32_t *eax, uint32_t *ebx, uint32_t *ecx,
                                           uint32_t *edx);
JBX_VIDEO_H264D_API void QV264D_cpu_xgetbv(uint32_t reg, uint32_t *eax, uint32_t *edx);
JBX_VIDEO_H264D_API int32_t QV264D_cpu_cpuid_test(void);
JBX_VIDEO_H264D_API intptr_t QV264D_stack_align(intptr_t (*fn)(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t),
                                                 intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5);
JBX_VIDEO_H264D_API void QV264D_cpu_sfence(void);
JBX_VIDEO_H264D_API void QV264D_cpu_mask_misalign_sse(void);
JBX_VIDEO_H264D_API void QV264D_emms(void);
JBX_VIDEO_H264D_API void QV264D_cpu_emms(void);

// ---- Internal ----
void ff_cpu_cpuid(uint32_t leaf, uint32_t *eax, uint32_t *ebx, uint32_t *ecx, uint32_t *edx);
void ff_cpu_xgetbv(uint32_t reg, uint32_t *eax, uint32_t *edx);

// Selection: each switches its slots of the table to the variants the flags allow.
void QV264D_InitDeblockFxn(H264dKernelTable *table, uint32_t flags);
void QV264D_InitMcFxn(H264dKernelTable *table, uint32_t flags);
void QV264D_InitMcSSSE3Fxn(H264dKernelTable *table, uint32_t flags);
void QV264D_InitMcAvx2Fxn(H264dKernelTable *table, uint32_t flags);
void QV264D_InitIdctFxn(H264dKernelTable *table, uint32_t flags);
void QV264D_InitPredictFxn(H264dKernelTable *table, uint32_t flags);
void QV264D_InitMemFxn(H264dKernelTable *table, uint32_t flags);

// The portable kernels into the same slots of a table record.
void InitMcCommon(H264dKernelTable *table);
void InitDeblockCommon(H264dKernelTable *table);
void InitIdctCommon(H264dKernelTable *table);
void InitPredictCommon(H264dKernelTable *table);
void InitMemFxn(H264dKernelTable *table);

// The decoder's own kernels.
void qvdec_intra_4x4_pred_dc(uint8_t *dst, int32_t pitch, int32_t avail);
int H264D_memcpy_mul_8_ssse3(void *dest, size_t destMax, const void *src, size_t count);
int H264D_memset_mul_8_ssse3(void *dest, size_t destMax, int c, size_t count);

// Chroma interpolation of 8- and 4-wide blocks with SSSE3, equal to the portable kernels.
void McDecChromaMc8_ssse3(uint8_t *dst, const uint8_t *src, int32_t pitch, int32_t height, int32_t dx, int32_t dy);
void McDecChromaMc4_ssse3(uint8_t *dst, const uint8_t *src, int32_t pitch, int32_t height, int32_t dx, int32_t dy);
// Both planes of an 8-wide block with one vector (the same pitch, height and offset for both)
// with AVX2: each plane's samples those of the 8-wide kernels on it.
void McDecChromaMc8Pair_avx2(uint8_t *dstCb, uint8_t *dstCr, const uint8_t *srcCb, const uint8_t *srcCr,
                             int32_t pitch, int32_t height, int32_t dx, int32_t dy);

// Intra 8x8 luma prediction with SSSE3, equal to the portable kernels of the same slots.
void Intra8x8PredV_ssse3(uint8_t *dst, int32_t topLeft, int32_t topRight, int32_t pitch);
void Intra8x8PredH_ssse3(uint8_t *dst, int32_t topLeft, int32_t topRight, int32_t pitch);
void Intra8x8PredDDL_ssse3(uint8_t *dst, int32_t topLeft, int32_t topRight, int32_t pitch);
void Intra8x8PredDDR_ssse3(uint8_t *dst, int32_t topLeft, int32_t topRight, int32_t pitch);
void Intra8x8PredVR_ssse3(uint8_t *dst, int32_t topLeft, int32_t topRight, int32_t pitch);
void Intra8x8PredHD_ssse3(uint8_t *dst, int32_t topLeft, int32_t topRight, int32_t pitch);
void Intra8x8PredVL_ssse3(uint8_t *dst, int32_t topLeft, int32_t topRight, int32_t pitch);
void Intra8x8PredHU_ssse3(uint8_t *dst, int32_t topLeft, int32_t topRight, int32_t pitch);
void Intra8x8PredDcTop_ssse3(uint8_t *dst, int32_t topLeft, int32_t topRight, int32_t pitch);
void Intra8x8PredDcLeft_ssse3(uint8_t *dst, int32_t topLeft, int32_t topRight, int32_t pitch);
void Intra8x8PredDc_ssse3(uint8_t *dst, int32_t topLeft, int32_t topRight, int32_t pitch);
// The directional intra 4x4 predictions with SSSE3.
void Intra4x4PredDDL_ssse3(uint8_t *dst, int32_t pitch, int32_t topRight);
void Intra4x4PredDDR_ssse3(uint8_t *dst, int32_t pitch, int32_t topRight);
void Intra4x4PredVR_ssse3(uint8_t *dst, int32_t pitch, int32_t topRight);
void Intra4x4PredHD_ssse3(uint8_t *dst, int32_t pitch, int32_t topRight);
void Intra4x4PredVL_ssse3(uint8_t *dst, int32_t pitch, int32_t topRight);
void Intra4x4PredHU_ssse3(uint8_t *dst, int32_t pitch, int32_t topRight);

// The 4x4 residual transform and add in 16-bit lanes where the coefficients allow it (the
// 32-bit AVX2 kernel otherwise), equal to the portable kernel; the test of the coefficients.
void IdctResAdd4x4_sse2(uint8_t *dst, const int16_t *coef, int32_t pitch);
bool IdctFitsNarrowLanes(const int16_t *coef);
// The same for two blocks side by side (dst the left one's first sample, their 32
// coefficients one after the other): the 4x4 kernel's results, eight samples a row.
void IdctResAdd4x4Pair_sse2(uint8_t *dst, const int16_t *coef, int32_t pitch);
// Two blocks side by side of which only the DCs count (coefficients 0 and 16; the others are
// not read): each block's samples those of the portable kernel on its DC alone.
void IdctDcAdd4x4Pair_sse2(uint8_t *dst, const int16_t *coef, int32_t pitch);
// The four blocks of an 8x8 square with AVX2 (dst the top-left block's first sample, the 64
// coefficients of the blocks in decoding order: the upper pair, then the lower pair): the 4x4
// kernel's results on each block.
void IdctResAdd4x4Quad_avx2(uint8_t *dst, const int16_t *coef, int32_t pitch);

// Deblocking with SSE2, equal sample for sample to the portable kernels of the same slots.
void DeblockLumaLt4H_sse2(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta, const int8_t *tc0);
void DeblockLumaLt4V_sse2(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta, const int8_t *tc0);
void DeblockLumaEq4H_sse2(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta);
void DeblockLumaEq4V_sse2(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta);
void DeblockChromaLt4H_sse2(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta, const int8_t *tc0);
void DeblockChromaLt4V_sse2(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta, const int8_t *tc0);
void DeblockChromaEq4H_sse2(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta);
void DeblockChromaEq4V_sse2(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta);
// Luma deblocking with AVX2 (all 16 lines of an edge at once), equal to the portable kernels.
void DeblockLumaLt4H_avx2(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta, const int8_t *tc0);
void DeblockLumaLt4V_avx2(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta, const int8_t *tc0);
void DeblockLumaEq4H_avx2(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta);
void DeblockLumaEq4V_avx2(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta);
// The Cb and Cr edges at one place with the same thresholds and strengths, together with AVX2:
// each plane's samples those of the chroma kernels on it.
void DeblockChromaPairLt4H_avx2(uint8_t *cb, uint8_t *cr, int32_t pitch, int32_t alpha, int32_t beta,
                                const int8_t *tc0);
void DeblockChromaPairLt4V_avx2(uint8_t *cb, uint8_t *cr, int32_t pitch, int32_t alpha, int32_t beta,
                                const int8_t *tc0);
void DeblockChromaPairEq4H_avx2(uint8_t *cb, uint8_t *cr, int32_t pitch, int32_t alpha, int32_t beta);
void DeblockChromaPairEq4V_avx2(uint8_t *cb, uint8_t *cr, int32_t pitch, int32_t alpha, int32_t beta);

} // extern "C"

namespace h264d {

// The two processor instructions detection uses; tests give recorded answers.
struct CpuQuery {
    void (*cpuid)(uint32_t leaf, uint32_t *eax, uint32_t *ebx, uint32_t *ecx, uint32_t *edx);
    void (*xgetbv)(uint32_t reg, uint32_t *eax, uint32_t *edx);
};

uint32_t CpuDetect(const CpuQuery &query);

// The names of the set flags, lowest bit first, each with its trailing space, into out
// (size bytes); 0 or the failing concatenation's code.
int32_t AsmInfoText(uint32_t flags, char *out, size_t size);

// Logs "Support Asm: %s\n" at level 2; the text's code.
int32_t LogAsmInfo(uint32_t flags, IQV264D_LOG_FXN logFxn, void *userData);

// Fills the table with the portable kernels and, with detect set, detects the processor into
// *cpuFlags, logs the report and switches the slots the flags allow.
void InitArch(H264dKernelTable *table, uint32_t *cpuFlags, int32_t detect, IQV264D_LOG_FXN logFxn,
              void *userData);

// The misaligned-SSE switch with its MXCSR access as a seam: the bit is set only when the
// processor's MXCSR mask allows it (a reserved bit written to MXCSR faults).
struct MxcsrAccess {
    uint32_t (*mask)();  // MXCSR_MASK as FXSAVE reports it
    uint32_t (*get)();
    void (*set)(uint32_t);
};
void MaskMisalignSse(const MxcsrAccess &access);

// The Part's entry points over the decoder context, which keeps the table as `kernels`, the
// flag word as `cpuFlags`, and the log callback and user data as `logFxn` and `userData`.
template <class Ctx>
void init_arch(Ctx *ctx, int32_t detect)
{
    InitArch(&ctx->kernels, &ctx->cpuFlags, detect, ctx->logFxn, ctx->userData);
}

template <class Ctx>
int32_t GetAsmInfo(const Ctx *ctx)
{
    return LogAsmInfo(ctx->cpuFlags, ctx->logFxn, ctx->userData);
}

} // namespace h264d

#endif
