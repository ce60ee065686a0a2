// The kernel table of a decoder context: filled with the portable kernels, then switched slot
// by slot to the SIMD variants the processor's flags allow, in a fixed order (deblocking, interpolation
// with SSSE3 and then AVX2 over it, chroma interpolation, transforms, prediction, block copy
// and fill). The flags are logged once.
#include "boundsafe.h"
#include "kernels/h264d_arch.h"

// Each decoding operation is reached through a pointer in the kernel table, so code that calls
// through it need not test the processor again. InitArch drives the work: the Common functions
// write a complete portable set, then the Fxn functions overwrite slots whose flag is present.
// Where several variants exist for one slot the last writer wins, so the sequence of the tests
// sets the preference. A slot without a matching variant keeps its portable kernel. The flag word
// that steers the choice is also handed back to the caller and turned into text for the log.
#define MC_SLOT(N, XY, SUF) McDec_qpel##N##_mc##XY##_##SUF,

extern "C" {

void InitMcCommon(H264dKernelTable *t)
{
    // MC_SLOT pastes family, position and suffix into a kernel name and ends with a comma, so the
    // list macro expands straight into an initializer: 16, 00 and c_ext give
    // McDec_qpel16_mc00_c_ext. The order of the list therefore decides which slot a kernel lands
    // in.
    static const PH264dLumaMcFunc kC[H264D_MC_FAMILIES][16] = {
        {PLAT_H264D_KERNELS_LIST_16(MC_SLOT, 16, c_ext)},
        {PLAT_H264D_KERNELS_LIST_16(MC_SLOT, 8, c_ext)},
        {PLAT_H264D_KERNELS_LIST_16(MC_SLOT, 4, c_ext)},
        {PLAT_H264D_KERNELS_LIST_16(MC_SLOT, 2, c_ext)},
    };
    for (int f = 0; f < H264D_MC_FAMILIES; ++f) {
        for (int s = 0; s < 16; ++s) {
            t->lumaMc[f][s] = kC[f][s];
        }
    }
    // The chroma slots share one signature with a single destination and source, which is why
    // McDecChromaMc8Pair_avx2, taking both planes, cannot be placed here.
    t->chromaMc[H264D_CHROMA_MC_8] = McDec_chroma_mc8_c;
    t->chromaMc[H264D_CHROMA_MC_4] = McDec_chroma_mc4_c;
    t->chromaMc[H264D_CHROMA_MC_2] = McDec_chroma_mc2_c;
}

void InitDeblockCommon(H264dKernelTable *t)
{
    t->deblockLumaLt4H = DeblockLumaLt4H_c;
    t->deblockChromaLt4H = DeblockChromaLt4H_c_ext;
    t->deblockLumaLt4V = DeblockLumaLt4V_c;
    t->deblockChromaLt4V = DeblockChromaLt4V_c_ext;
    t->deblockLumaEq4V = DeblockLumaEq4V_c;
    t->deblockChromaEq4V = DeblockChromaEq4V_c_ext;
    t->deblockLumaEq4H = DeblockLumaEq4H_c;
    t->deblockChromaEq4H = DeblockChromaEq4H_c_ext;
}

// The two DC entries have no SIMD replacement in QV264D_InitIdctFxn, so these kernels stay in use
// on every processor.
void InitIdctCommon(H264dKernelTable *t)
{
    t->idct4x4 = IdctResAddPred_c_ext;
    t->idct8x8 = IdctResAddPred8x8_c_ext;
    t->lumaDc = WelsLumaDcDequantIdct_ext;
    t->chromaDc = WelsChromaDcIdct_ext;
}

// The tables are positional: an entry's place is the slot number, so reordering a line silently
// assigns a kernel to another prediction mode. An initializer shorter than its slot count would
// leave null pointers at the end.
void InitPredictCommon(H264dKernelTable *t)
{
    static const PH264dIntraPredFunc k16[H264D_I16_SLOTS] = {
        WelsI16x16LumaPredV_c_ext,     WelsI16x16LumaPredH_c_ext,     WelsI16x16LumaPredDcNA_c_ext,
        WelsI16x16LumaPredPlane_c_ext, WelsI16x16LumaPredDcTop_c_ext, WelsI16x16LumaPredDcLeft_c_ext,
        WelsI16x16LumaPredDc_c_ext,    WelsI16x16LumaPredDcNA_c_ext};
    // Entry 2 is deliberately empty in this table: the 8x8 DC kernels sit in the four entries from
    // 9 on, one for each case of available neighbours. A caller must pick one of those and not
    // call through entry 2.
    static const PH264dIntra8x8PredFunc k8[H264D_I8_SLOTS] = {
        WelsI8x8LumaPredV_c_ext,    WelsI8x8LumaPredH_c_ext,      nullptr,
        WelsI8x8LumaPredDDL_c_ext,  WelsI8x8LumaPredDDR_c_ext,    WelsI8x8LumaPredVR_c_ext,
        WelsI8x8LumaPredHD_c_ext,   WelsI8x8LumaPredVL_c_ext,     WelsI8x8LumaPredHU_c_ext,
        WelsI8x8LumaPredDcNA_c_ext, WelsI8x8LumaPredDcLeft_c_ext, WelsI8x8LumaPredDcTop_c_ext,
        WelsI8x8LumaPredDc_c_ext};
    static const PH264dIntra4x4PredFunc k4[H264D_I4_SLOTS] = {
        WelsI4x4LumaPredV_c_ext,   WelsI4x4LumaPredH_c_ext,   qvdec_intra_4x4_pred_dc,
        WelsI4x4LumaPredDDL_c_ext, WelsI4x4LumaPredDDR_c_ext, WelsI4x4LumaPredVR_c_ext,
        WelsI4x4LumaPredHD_c_ext,  WelsI4x4LumaPredVL_c_ext,  WelsI4x4LumaPredHU_c_ext};
    static const PH264dIntraPredFunc kChroma[H264D_IC_SLOTS] = {
        WelsIChromaPredDcNA_c_ext,  WelsIChromaPredH_c_ext,     WelsIChromaPredV_c_ext,
        WelsIChromaPredPlane_c_ext, WelsIChromaPredDcTop_c_ext, WelsIChromaPredDcLeft_c_ext,
        WelsIChromaPredDc_c_ext,    WelsIChromaPredDcNA_c_ext};
    for (int i = 0; i < H264D_I16_SLOTS; ++i) {
        t->intra16x16[i] = k16[i];
    }
    for (int i = 0; i < H264D_I8_SLOTS; ++i) {
        t->intra8x8[i] = k8[i];
    }
    for (int i = 0; i < H264D_I4_SLOTS; ++i) {
        t->intra4x4[i] = k4[i];
    }
    for (int i = 0; i < H264D_IC_SLOTS; ++i) {
        t->intraChroma[i] = kChroma[i];
    }
}

void InitMemFxn(H264dKernelTable *t)
{
    // These set the calling convention of both slots: the destination's size is passed as well as
    // the byte count, and any replacement has to accept the same arguments.
    t->blockCopy = memcpy_s;
    t->blockFill = memset_s;
}

// The SSE2 filters compute in the portable kernels' 16-bit arithmetic, so their results are
// the portable ones; so do the AVX2 luma filters, which take an edge's 16 lines at once (the
// 8 lines of a chroma edge fill an SSE2 vector already).
void QV264D_InitDeblockFxn(H264dKernelTable *t, uint32_t flags)
{
    // The AVX2 choice further down lies behind this return, so an AVX2 flag without SSE2 changes
    // nothing here.
    if (!(flags & QV264D_CPU_SSE2)) {
        return;
    }
    t->deblockLumaLt4H = DeblockLumaLt4H_sse2;
    t->deblockChromaLt4H = DeblockChromaLt4H_sse2;
    t->deblockLumaLt4V = DeblockLumaLt4V_sse2;
    t->deblockChromaLt4V = DeblockChromaLt4V_sse2;
    t->deblockLumaEq4V = DeblockLumaEq4V_sse2;
    t->deblockChromaEq4V = DeblockChromaEq4V_sse2;
    t->deblockLumaEq4H = DeblockLumaEq4H_sse2;
    t->deblockChromaEq4H = DeblockChromaEq4H_sse2;
    if (flags & QV264D_CPU_AVX2) {
        t->deblockLumaLt4H = DeblockLumaLt4H_avx2;
        t->deblockLumaLt4V = DeblockLumaLt4V_avx2;
        t->deblockLumaEq4V = DeblockLumaEq4V_avx2;
        t->deblockLumaEq4H = DeblockLumaEq4H_avx2;
    }
}

void QV264D_InitMcSSSE3Fxn(H264dKernelTable *t, uint32_t flags)
{
    if (!(flags & QV264D_CPU_SSSE3)) {
        return;
    }
    // Three families of 15 kernels: the fourth family, the 2-wide one, has no row and keeps its
    // portable kernels.
    static const PH264dLumaMcFunc k[3][15] = {
        {PLAT_H264D_KERNELS_LIST_15(MC_SLOT, 16, ssse3_ext)},
        {PLAT_H264D_KERNELS_LIST_15(MC_SLOT, 8, ssse3_ext)},
        {PLAT_H264D_KERNELS_LIST_15(MC_SLOT, 4, ssse3_ext)},
    };
    for (int f = 0; f < 3; ++f) {
        // Slot 0, the whole-sample copy, is not in the 15-entry list, hence the shift by one: slot
        // 1 takes entry 0 and slot 15 takes entry 14. Starting at 0 would read before the row.
        for (int s = 1; s < 16; ++s) {
            t->lumaMc[f][s] = k[f][s - 1];
        }
    }
}

void QV264D_InitMcAvx2Fxn(H264dKernelTable *t, uint32_t flags)
{
    if (!(flags & QV264D_CPU_AVX2)) {
        return;
    }
    static const PH264dLumaMcFunc k[3][15] = {
        {PLAT_H264D_KERNELS_LIST_15(MC_SLOT, 16, avx2_ext)},
        {PLAT_H264D_KERNELS_LIST_15(MC_SLOT, 8, avx2_ext)},
        {PLAT_H264D_KERNELS_LIST_15(MC_SLOT, 4, avx2_ext)},
    };
    // Overwrites the same 45 slots as the SSSE3 loop. Slot 0 is again left alone, so whole-sample
    // copies keep the kernel chosen in QV264D_InitMcFxn even with AVX2.
    for (int f = 0; f < 3; ++f) {
        for (int s = 1; s < 16; ++s) {
            t->lumaMc[f][s] = k[f][s - 1];
        }
    }
}

void QV264D_InitMcFxn(H264dKernelTable *t, uint32_t flags)
{
    if (flags & QV264D_CPU_SSSE3) {
        t->lumaMc[H264D_MC_16X16][0] = McDec_qpel16_mc00_sse3_ext;
        t->lumaMc[H264D_MC_8X8][0] = McDec_qpel8_mc00_sse3_ext;
        t->lumaMc[H264D_MC_4X4][0] = McDec_qpel4_mc00_sse3_ext;
    }
    // SSSE3 has to come before AVX2, since both write the same slots; swapped, a processor with
    // both would end up with the SSSE3 kernels.
    QV264D_InitMcSSSE3Fxn(t, flags);
    QV264D_InitMcAvx2Fxn(t, flags);
    if (flags & QV264D_CPU_SSE3) {
        t->chromaMc[H264D_CHROMA_MC_8] = McDec_chroma_mc8_sse3;
        t->chromaMc[H264D_CHROMA_MC_4] = McDec_chroma_mc4_sse3;
        t->chromaMc[H264D_CHROMA_MC_2] = McDec_chroma_mc2_sse3;
    }
    // Must follow the SSE3 block to take precedence. It replaces only widths 8 and 4, so 2-wide
    // chroma stays with the SSE3 kernel.
    if (flags & QV264D_CPU_SSSE3) {
        t->chromaMc[H264D_CHROMA_MC_8] = McDecChromaMc8_ssse3;
        t->chromaMc[H264D_CHROMA_MC_4] = McDecChromaMc4_ssse3;
    }
}

void QV264D_InitIdctFxn(H264dKernelTable *t, uint32_t flags)
{
    // The test is for AVX2 despite the kernel's suffix, because the kernel may pass a block on to
    // AVX2 code. With SSE2 alone the 4x4 transform stays portable while the 8x8 one below is
    // switched.
    if (flags & QV264D_CPU_AVX2) {
        // The decoder's own 16-bit kernel, which hands blocks beyond its range to the AVX2 one.
        t->idct4x4 = IdctResAdd4x4_sse2;
    }
    if (flags & QV264D_CPU_SSE2) {
        t->idct8x8 = IdctResAddPred8x8_x86_ext;
    }
}

void QV264D_InitPredictFxn(H264dKernelTable *t, uint32_t flags)
{
    if (flags & QV264D_CPU_MMX) {
        t->intraChroma[H264D_IC_H] = WelsDecoderIChromaPredH_mmx_ext;
        t->intraChroma[H264D_IC_V] = WelsDecoderIChromaPredV_mmx_ext;
    }
    // These six slots are written again in the SSSE3 block, so the MMXEXT kernels remain only
    // where SSSE3 is absent. The 4x4 vertical, horizontal and DC slots are portable in either
    // case.
    if (flags & QV264D_CPU_MMXEXT) {
        t->intra4x4[H264D_I4_DDL] = WelsI4x4LumaPredDDL_mmx_ext;
        t->intra4x4[H264D_I4_DDR] = WelsI4x4LumaPredDDR_mmx_ext;
        t->intra4x4[H264D_I4_VR] = WelsI4x4LumaPredVR_mmx_ext;
        t->intra4x4[H264D_I4_HD] = WelsI4x4LumaPredHD_mmx_ext;
        t->intra4x4[H264D_I4_VL] = WelsI4x4LumaPredVL_mmx_ext;
        t->intra4x4[H264D_I4_HU] = WelsI4x4LumaPredHU_mmx_ext;
    }
    // The 16x16 DcTop and DcLeft kernels and the chroma DcLeft kernel have no replacement here and
    // stay portable.
    if (flags & QV264D_CPU_SSE2) {
        t->intra16x16[H264D_I16_V] = WelsDecoderI16x16LumaPredV_sse2_ext;
        t->intra16x16[H264D_I16_H] = WelsDecoderI16x16LumaPredH_sse2_ext;
        t->intra16x16[H264D_I16_DC] = WelsDecoderI16x16LumaPredDc_sse2_ext;
        t->intra16x16[H264D_I16_PLANE] = WelsDecoderI16x16LumaPredPlane_sse2_ext;
        t->intra16x16[H264D_I16_DC_BOTH] = WelsDecoderI16x16LumaPredDc_sse2_ext;
        t->intraChroma[H264D_IC_PLANE] = WelsDecoderIChromaPredPlane_sse2_ext;
        t->intraChroma[H264D_IC_DC_TOP] = WelsDecoderIChromaPredDcTop_sse2_ext;
        t->intraChroma[H264D_IC_DC_BOTH] = WelsDecoderIChromaPredDc_sse2_ext;
    }
    if (flags & QV264D_CPU_SSSE3) {
        // The decoder's own SSSE3 bodies: the kernel library's SIMD names of these slots
        // forward to its portable kernels.
        t->intra8x8[H264D_I8_V] = Intra8x8PredV_ssse3;
        t->intra8x8[H264D_I8_H] = Intra8x8PredH_ssse3;
        t->intra8x8[H264D_I8_DDL] = Intra8x8PredDDL_ssse3;
        t->intra8x8[H264D_I8_DDR] = Intra8x8PredDDR_ssse3;
        t->intra8x8[H264D_I8_VR] = Intra8x8PredVR_ssse3;
        t->intra8x8[H264D_I8_HD] = Intra8x8PredHD_ssse3;
        t->intra8x8[H264D_I8_VL] = Intra8x8PredVL_ssse3;
        t->intra8x8[H264D_I8_HU] = Intra8x8PredHU_ssse3;
        t->intra8x8[H264D_I8_DC_LEFT] = Intra8x8PredDcLeft_ssse3;
        t->intra8x8[H264D_I8_DC_TOP] = Intra8x8PredDcTop_ssse3;
        t->intra8x8[H264D_I8_DC_BOTH] = Intra8x8PredDc_ssse3;
        t->intra4x4[H264D_I4_DDL] = Intra4x4PredDDL_ssse3;
        t->intra4x4[H264D_I4_DDR] = Intra4x4PredDDR_ssse3;
        t->intra4x4[H264D_I4_VR] = Intra4x4PredVR_ssse3;
        t->intra4x4[H264D_I4_HD] = Intra4x4PredHD_ssse3;
        t->intra4x4[H264D_I4_VL] = Intra4x4PredVL_ssse3;
        t->intra4x4[H264D_I4_HU] = Intra4x4PredHU_ssse3;
    }
}

void QV264D_InitMemFxn(H264dKernelTable *t, uint32_t flags)
{
    if (flags & QV264D_CPU_SSE2) {
        t->blockCopy = H264D_memcpy_mul_8_ssse3;
        t->blockFill = H264D_memset_mul_8_ssse3;
    }
}

} // extern "C"

namespace h264d {
namespace {

// The index is the bit number in the flag word, so entries must not be moved. Bits 17 to 19 have
// no name and are null. The trailing space in each name separates it from the next one.
const char *const kFlagNames[32] = {
    "CACHELINE_32 ", "CACHELINE_64 ", "ALTIVEC ",       "MMX ",          "MMXEXT ",         "SSE ",
    "SSE2 ",         "SSE2_IS_SLOW ", "SSE2_IS_FAST ",  "SSE3 ",         "SSSE3 ",          "SHUFFLE_IS_FAST ",
    "STACK_MOD4 ",   "SSE4 ",         "SSE42 ",         "SSE_MISALIGN ", "LZCNT ",          nullptr,
    nullptr,         nullptr,         "SLOW_CTZ ",      "SLOW_ATOM ",    "AVX ",            "AVX2 ",
    "XOP ",          "CMOV ",         "FMA3 ",          "BMI1 ",         "BMI2 ",           "SLOW_PALIGNR ",
    "SLOW_PSHUFB ",  "SLOW_SHUFFLE "};

// Large enough for every name at once: together they take 238 characters with their spaces, plus
// the terminator. Adding names to the table uses up the remainder.
constexpr size_t kAsmInfoSize = 300;

} // namespace

// Appends the name of each set bit, lowest first: flags 0x640 has bits 6, 9 and 10 set and gives
// "SSE2 SSE3 SSSE3 ". Returns 0 on success, otherwise an error code.
int32_t AsmInfoText(uint32_t flags, char *out, size_t size)
{
    // With no room even for the terminator, the write to out[0] below would already be out of
    // bounds.
    if (size == 0) {
        return EINVAL;
    }
    // strcat_s looks for the end of the existing text, and LogAsmInfo passes an uninitialized
    // buffer, so the string must be made empty first. With no named bit set, this empty string is
    // the result.
    out[0] = '\0';
    for (int bit = 0; bit < 32; ++bit) {
        if ((flags >> bit) & 1u && kFlagNames[bit] != nullptr) {
            const errno_t rc = strcat_s(out, size, kFlagNames[bit]);
            if (rc != EOK) {
                return rc;
            }
        }
    }
    return 0;
}

// If the text cannot be built, nothing is logged and the error code is returned.
int32_t LogAsmInfo(uint32_t flags, IQV264D_LOG_FXN logFxn, void *userData)
{
    char text[kAsmInfoSize];
    const int32_t rc = AsmInfoText(flags, text, sizeof text);
    if (rc != 0) {
        return rc;
    }
    logFxn(userData, 2, "Support Asm: %s\n", text);
    return 0;
}

// Table and cpuFlags are caller-owned. With detect nonzero, cpuFlags must be writable and logFxn
// callable, as both are used without a null test.
void InitArch(H264dKernelTable *table, uint32_t *cpuFlags, int32_t detect, IQV264D_LOG_FXN logFxn, void *userData)
{
    InitMcCommon(table);
    InitDeblockCommon(table);
    InitIdctCommon(table);
    InitPredictCommon(table);
    InitMemFxn(table);
    // The table is already complete here, so detect = 0 gives a working portable decoder. In that
    // case cpuFlags is not written and keeps the caller's value, and nothing is logged.
    if (!detect) {
        return;
    }
    const uint32_t flags = QV264D_CpuDetect();
    *cpuFlags = flags;
    LogAsmInfo(flags, logFxn, userData);
    // The five selectors write separate groups of slots, so their order among themselves has no
    // effect; what matters is that they run after the portable set, which would otherwise
    // overwrite their choices.
    QV264D_InitDeblockFxn(table, flags);
    QV264D_InitMcFxn(table, flags);
    QV264D_InitIdctFxn(table, flags);
    QV264D_InitPredictFxn(table, flags);
    QV264D_InitMemFxn(table, flags);
}

} // namespace h264d
