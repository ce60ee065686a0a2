// The kernel table: the portable kernels in the fixed slot order, the SIMD variants each flag
// selects, the table a context gets on this machine, and every slot of every selection giving
// the portable slot's result (each variant forced by masking the detected flags).
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "boundsafe.h"
#include "kernels/h264d_arch.h"
#include "syntax/h264d_context.h"

namespace {

// Runs the five portable initialisers over a zeroed table. Selected() starts from this table, and
// CompareTables() takes it as the reference.
H264dKernelTable Portable()
{
    H264dKernelTable t;
    // Clearing the whole table first gives bytes that no initialiser writes one fixed value. The
    // tests below compare tables with memcmp, which would otherwise read indeterminate bytes.
    std::memset(&t, 0, sizeof t);
    InitMcCommon(&t);
    InitDeblockCommon(&t);
    InitIdctCommon(&t);
    InitPredictCommon(&t);
    InitMemFxn(&t);
    return t;
}

// Lays the selection functions over a portable table, so a slot that no flag claims keeps its
// portable kernel. The flags are taken as given and not checked against the processor. A table
// built from flags this machine lacks is fit for comparing pointers only; mask with
// QV264D_CpuDetect() before calling its slots.
H264dKernelTable Selected(uint32_t flags)
{
    // The portable table has to come first: the selectors overwrite single slots, and filling in
    // the portable kernels afterwards would undo their choices.
    H264dKernelTable t = Portable();
    QV264D_InitDeblockFxn(&t, flags);
    QV264D_InitMcFxn(&t, flags);
    QV264D_InitIdctFxn(&t, flags);
    QV264D_InitPredictFxn(&t, flags);
    QV264D_InitMemFxn(&t, flags);
    return t;
}

TEST(KernelTable, PortableSlotsInTheFixedOrder)
{
    const H264dKernelTable t = Portable();
    EXPECT_EQ(t.lumaMc[H264D_MC_16X16][0], McDec_qpel16_mc00_c_ext);
    EXPECT_EQ(t.lumaMc[H264D_MC_16X16][1], McDec_qpel16_mc10_c_ext);  // 4 * (mvy & 3) + (mvx & 3)
    EXPECT_EQ(t.lumaMc[H264D_MC_16X16][4], McDec_qpel16_mc01_c_ext);
    // The digits in the kernel names are the x fraction, then the y fraction, the reverse of their
    // weight in the slot number. Slot 9 is 4 * 2 + 1, so x is 1 and y is 2: mc12. Slot 14 is 4 * 3
    // + 2, which gives mc23.
    EXPECT_EQ(t.lumaMc[H264D_MC_8X8][9], McDec_qpel8_mc12_c_ext);
    EXPECT_EQ(t.lumaMc[H264D_MC_4X4][14], McDec_qpel4_mc23_c_ext);
    EXPECT_EQ(t.lumaMc[H264D_MC_2X2][15], McDec_qpel2_mc33_c_ext);
    EXPECT_EQ(t.chromaMc[0], McDec_chroma_mc8_c);
    EXPECT_EQ(t.chromaMc[1], McDec_chroma_mc4_c);
    EXPECT_EQ(t.chromaMc[2], McDec_chroma_mc2_c);
    EXPECT_EQ(t.deblockLumaLt4H, DeblockLumaLt4H_c);
    EXPECT_EQ(t.deblockChromaLt4H, DeblockChromaLt4H_c_ext);
    EXPECT_EQ(t.deblockLumaLt4V, DeblockLumaLt4V_c);
    EXPECT_EQ(t.deblockChromaLt4V, DeblockChromaLt4V_c_ext);
    EXPECT_EQ(t.deblockLumaEq4V, DeblockLumaEq4V_c);
    EXPECT_EQ(t.deblockChromaEq4V, DeblockChromaEq4V_c_ext);
    EXPECT_EQ(t.deblockLumaEq4H, DeblockLumaEq4H_c);
    EXPECT_EQ(t.deblockChromaEq4H, DeblockChromaEq4H_c_ext);
    EXPECT_EQ(t.idct4x4, IdctResAddPred_c_ext);
    EXPECT_EQ(t.idct8x8, IdctResAddPred8x8_c_ext);
    EXPECT_EQ(t.lumaDc, WelsLumaDcDequantIdct_ext);
    EXPECT_EQ(t.chromaDc, WelsChromaDcIdct_ext);
    // Slots 2 and 7 share the DcNA kernel, while the kernel that uses both neighbouring sides
    // stands in slot 6. The order is part of the contract, since a slot number is all that picks
    // the kernel.
    const PH264dIntraPredFunc i16[] = {WelsI16x16LumaPredV_c_ext,     WelsI16x16LumaPredH_c_ext,
                                       WelsI16x16LumaPredDcNA_c_ext,  WelsI16x16LumaPredPlane_c_ext,
                                       WelsI16x16LumaPredDcTop_c_ext, WelsI16x16LumaPredDcLeft_c_ext,
                                       WelsI16x16LumaPredDc_c_ext,    WelsI16x16LumaPredDcNA_c_ext};
    // The loop bound comes from the header and the expected array is sized by its initialiser, so
    // a new slot needs a new entry in the array too. The same holds for the three loops that
    // follow.
    for (int i = 0; i < H264D_I16_SLOTS; ++i) {
        EXPECT_EQ(t.intra16x16[i], i16[i]) << "intra 16x16 slot " << i;
    }
    // Slot 2 is a deliberate hole: 8x8 DC prediction has no kernel there, only the four variants
    // in slots 9 to 12. Code that walks this array must test for null, as CompareTables() does.
    const PH264dIntra8x8PredFunc i8[] = {
        WelsI8x8LumaPredV_c_ext,    WelsI8x8LumaPredH_c_ext,      nullptr,
        WelsI8x8LumaPredDDL_c_ext,  WelsI8x8LumaPredDDR_c_ext,    WelsI8x8LumaPredVR_c_ext,
        WelsI8x8LumaPredHD_c_ext,   WelsI8x8LumaPredVL_c_ext,     WelsI8x8LumaPredHU_c_ext,
        WelsI8x8LumaPredDcNA_c_ext, WelsI8x8LumaPredDcLeft_c_ext, WelsI8x8LumaPredDcTop_c_ext,
        WelsI8x8LumaPredDc_c_ext};
    for (int i = 0; i < H264D_I8_SLOTS; ++i) {
        EXPECT_EQ(t.intra8x8[i], i8[i]) << "intra 8x8 slot " << i;
    }
    // DC is a single function here, not a set of variants by available side. The 4x4 signature has
    // a third argument, which CompareTables() runs from 0 to 3.
    const PH264dIntra4x4PredFunc i4[] = {WelsI4x4LumaPredV_c_ext,   WelsI4x4LumaPredH_c_ext,
                                         qvdec_intra_4x4_pred_dc,   WelsI4x4LumaPredDDL_c_ext,
                                         WelsI4x4LumaPredDDR_c_ext, WelsI4x4LumaPredVR_c_ext,
                                         WelsI4x4LumaPredHD_c_ext,  WelsI4x4LumaPredVL_c_ext,
                                         WelsI4x4LumaPredHU_c_ext};
    for (int i = 0; i < H264D_I4_SLOTS; ++i) {
        EXPECT_EQ(t.intra4x4[i], i4[i]) << "intra 4x4 slot " << i;
    }
    // Chroma counts its modes differently from luma: DC is slot 0, horizontal 1, vertical 2 and
    // plane 3. The DcNA kernel appears twice, in slots 0 and 7.
    const PH264dIntraPredFunc ic[] = {WelsIChromaPredDcNA_c_ext,  WelsIChromaPredH_c_ext,
                                      WelsIChromaPredV_c_ext,     WelsIChromaPredPlane_c_ext,
                                      WelsIChromaPredDcTop_c_ext, WelsIChromaPredDcLeft_c_ext,
                                      WelsIChromaPredDc_c_ext,    WelsIChromaPredDcNA_c_ext};
    for (int i = 0; i < H264D_IC_SLOTS; ++i) {
        EXPECT_EQ(t.intraChroma[i], ic[i]) << "intra chroma slot " << i;
    }
    // The copy and fill slots have the bounds-checked signature, with the destination size as
    // second argument, so a replacement has to accept that argument as well.
    EXPECT_EQ(t.blockCopy, memcpy_s);
    EXPECT_EQ(t.blockFill, memset_s);
}

TEST(KernelTable, EachFlagSelectsItsVariants)
{
    // With no flag set the selectors must leave every byte alone, which is why the whole table is
    // compared and not a sample of slots.
    const H264dKernelTable none = Selected(0);
    const H264dKernelTable portable = Portable();
    EXPECT_EQ(std::memcmp(&none, &portable, sizeof none), 0) << "flags 0: the portable kernels only";

    // From here on kernels are compared by address and never called, so these checks do not depend
    // on what the processor supports. Each table gets just the named flags; a higher flag does not
    // imply the lower ones.
    const H264dKernelTable mmx = Selected(QV264D_CPU_MMX);
    EXPECT_EQ(mmx.intraChroma[H264D_IC_H], WelsDecoderIChromaPredH_mmx_ext);
    EXPECT_EQ(mmx.intraChroma[H264D_IC_V], WelsDecoderIChromaPredV_mmx_ext);
    EXPECT_EQ(mmx.intra4x4[H264D_I4_DDL], WelsI4x4LumaPredDDL_c_ext);

    const H264dKernelTable mmxext = Selected(QV264D_CPU_MMXEXT);
    EXPECT_EQ(mmxext.intra4x4[H264D_I4_DDL], WelsI4x4LumaPredDDL_mmx_ext);
    EXPECT_EQ(mmxext.intra4x4[H264D_I4_HU], WelsI4x4LumaPredHU_mmx_ext);
    EXPECT_EQ(mmxext.intra4x4[H264D_I4_DC], qvdec_intra_4x4_pred_dc);

    const H264dKernelTable sse2 = Selected(QV264D_CPU_SSE2);
    EXPECT_EQ(sse2.idct8x8, IdctResAddPred8x8_x86_ext);
    EXPECT_EQ(sse2.idct4x4, IdctResAddPred_c_ext) << "the 4x4 transform needs AVX2";
    // The SSE2 averaging kernel goes into both the plain DC slot and the both-sides slot. The
    // portable table has different kernels in those two, so CompareTables() needs a special case
    // for the plain one.
    EXPECT_EQ(sse2.intra16x16[H264D_I16_DC], WelsDecoderI16x16LumaPredDc_sse2_ext);
    EXPECT_EQ(sse2.intra16x16[H264D_I16_DC_BOTH], WelsDecoderI16x16LumaPredDc_sse2_ext);
    EXPECT_EQ(sse2.intra16x16[H264D_I16_PLANE], WelsDecoderI16x16LumaPredPlane_sse2_ext);
    EXPECT_EQ(sse2.intra16x16[H264D_I16_DC_NONE], WelsI16x16LumaPredDcNA_c_ext);
    EXPECT_EQ(sse2.intraChroma[H264D_IC_DC_TOP], WelsDecoderIChromaPredDcTop_sse2_ext);
    EXPECT_EQ(sse2.intraChroma[H264D_IC_DC_LEFT], WelsIChromaPredDcLeft_c_ext);
    // The flag decides, not the suffix: these two kernels carry ssse3 in their names but are
    // selected by SSE2 alone.
    EXPECT_EQ(sse2.blockCopy, H264D_memcpy_mul_8_ssse3);
    EXPECT_EQ(sse2.blockFill, H264D_memset_mul_8_ssse3);
    // SSE2 brings no luma motion compensation; slot 5 is 4 * 1 + 1, the mc11 position.
    EXPECT_EQ(sse2.lumaMc[0][5], McDec_qpel16_mc11_c_ext);

    const H264dKernelTable sse3 = Selected(QV264D_CPU_SSE3);
    EXPECT_EQ(sse3.chromaMc[0], McDec_chroma_mc8_sse3);
    EXPECT_EQ(sse3.chromaMc[2], McDec_chroma_mc2_sse3);

    const H264dKernelTable ssse3 = Selected(QV264D_CPU_SSSE3);
    // The whole-sample copy kernels are named sse3 but arrive with the SSSE3 flag.
    EXPECT_EQ(ssse3.lumaMc[H264D_MC_16X16][0], McDec_qpel16_mc00_sse3_ext);
    EXPECT_EQ(ssse3.lumaMc[H264D_MC_8X8][0], McDec_qpel8_mc00_sse3_ext);
    EXPECT_EQ(ssse3.lumaMc[H264D_MC_4X4][10], McDec_qpel4_mc22_ssse3_ext);
    EXPECT_EQ(ssse3.lumaMc[H264D_MC_16X16][5], McDec_qpel16_mc11_ssse3_ext);
    EXPECT_EQ(ssse3.lumaMc[H264D_MC_2X2][5], McDec_qpel2_mc11_c_ext) << "2x2 keeps the portable kernels";
    EXPECT_EQ(ssse3.chromaMc[H264D_CHROMA_MC_8], McDecChromaMc8_ssse3);
    EXPECT_EQ(ssse3.chromaMc[H264D_CHROMA_MC_4], McDecChromaMc4_ssse3);
    EXPECT_EQ(ssse3.chromaMc[H264D_CHROMA_MC_2], McDec_chroma_mc2_c) << "2-wide keeps the portable kernel";
    EXPECT_EQ(ssse3.intra8x8[H264D_I8_DDL], Intra8x8PredDDL_ssse3);
    EXPECT_EQ(ssse3.intra8x8[H264D_I8_HU], Intra8x8PredHU_ssse3);
    EXPECT_EQ(ssse3.intra8x8[H264D_I8_DC_TOP], Intra8x8PredDcTop_ssse3);
    EXPECT_EQ(ssse3.intra8x8[H264D_I8_DC_LEFT], Intra8x8PredDcLeft_ssse3);
    EXPECT_EQ(ssse3.intra8x8[H264D_I8_DC_NONE], WelsI8x8LumaPredDcNA_c_ext);
    EXPECT_EQ(ssse3.intra4x4[H264D_I4_DDL], Intra4x4PredDDL_ssse3);
    EXPECT_EQ(ssse3.intra4x4[H264D_I4_HU], Intra4x4PredHU_ssse3);
    EXPECT_EQ(ssse3.intra4x4[H264D_I4_DC], qvdec_intra_4x4_pred_dc);
    // The hole in the 8x8 table must survive selection, because CompareTables() expects null in
    // the same slot of both tables.
    EXPECT_EQ(ssse3.intra8x8[H264D_I8_EMPTY], nullptr);

    // AVX2 is laid over SSSE3: the fractional luma slots checked here change to AVX2 kernels,
    // while slot 0 keeps what SSSE3 put there. The 4x4 transform also hangs on the AVX2 flag,
    // although its kernel is named sse2.
    const H264dKernelTable avx2 = Selected(QV264D_CPU_SSSE3 | QV264D_CPU_AVX2);
    EXPECT_EQ(avx2.lumaMc[H264D_MC_16X16][0], McDec_qpel16_mc00_sse3_ext);
    EXPECT_EQ(avx2.lumaMc[H264D_MC_16X16][15], McDec_qpel16_mc33_avx2_ext);
    EXPECT_EQ(avx2.lumaMc[H264D_MC_8X8][1], McDec_qpel8_mc10_avx2_ext);
    EXPECT_EQ(avx2.idct4x4, IdctResAdd4x4_sse2);

    // Deblocking: SSE2 in every slot, AVX2 over it in the luma slots.
    EXPECT_EQ(mmx.deblockLumaLt4H, DeblockLumaLt4H_c);
    EXPECT_EQ(sse2.deblockLumaLt4H, DeblockLumaLt4H_sse2);
    EXPECT_EQ(sse2.deblockChromaLt4H, DeblockChromaLt4H_sse2);
    EXPECT_EQ(sse2.deblockLumaLt4V, DeblockLumaLt4V_sse2);
    EXPECT_EQ(sse2.deblockChromaLt4V, DeblockChromaLt4V_sse2);
    EXPECT_EQ(sse2.deblockLumaEq4V, DeblockLumaEq4V_sse2);
    EXPECT_EQ(sse2.deblockChromaEq4V, DeblockChromaEq4V_sse2);
    EXPECT_EQ(sse2.deblockLumaEq4H, DeblockLumaEq4H_sse2);
    EXPECT_EQ(sse2.deblockChromaEq4H, DeblockChromaEq4H_sse2);
    // Both flags are needed to show the layering: SSE2 fills the slots and AVX2 then replaces the
    // luma ones, so a reversed order inside the selector would fail here.
    const H264dKernelTable sse2Avx2 = Selected(QV264D_CPU_SSE2 | QV264D_CPU_AVX2);
    EXPECT_EQ(sse2Avx2.deblockLumaLt4H, DeblockLumaLt4H_avx2);
    EXPECT_EQ(sse2Avx2.deblockLumaLt4V, DeblockLumaLt4V_avx2);
    EXPECT_EQ(sse2Avx2.deblockLumaEq4V, DeblockLumaEq4V_avx2);
    EXPECT_EQ(sse2Avx2.deblockLumaEq4H, DeblockLumaEq4H_avx2);
    EXPECT_EQ(sse2Avx2.deblockChromaLt4H, DeblockChromaLt4H_sse2) << "chroma edges keep SSE2";
    EXPECT_EQ(sse2Avx2.deblockChromaEq4V, DeblockChromaEq4V_sse2);

    // Calls the AVX2 part directly on a portable table. Slot 0 still being portable shows that
    // this part does not write it; in the combined table above, the SSSE3 kernel found there could
    // not prove that.
    H264dKernelTable onlyAvx2 = Portable();
    QV264D_InitMcAvx2Fxn(&onlyAvx2, QV264D_CPU_AVX2);
    EXPECT_EQ(onlyAvx2.lumaMc[0][0], McDec_qpel16_mc00_c_ext) << "the AVX2 part leaves mc00";
    EXPECT_EQ(onlyAvx2.lumaMc[0][1], McDec_qpel16_mc10_avx2_ext);
}

// ---- A context of this machine ----

struct LogLines {
    // The two vectors run in parallel: levels[i] belongs to lines[i], and Collect() appends to
    // both on each call.
    std::vector<std::string> lines;
    std::vector<int32_t> levels;
};

// Log callback for the contexts below. The user pointer is the context's userData and must point
// to a LogLines that is still alive whenever the decoder code reports.
void Collect(void *user, int32_t level, const char *format, ...)
{
    auto *l = static_cast<LogLines *>(user);
    va_list ap;
    va_start(ap, format);
    // vsnprintf cuts off longer text instead of overrunning. The longest report expected is 13
    // characters of prefix, up to 299 of text and a newline, 313 in all, so it fits uncut.
    char buf[512];
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    l->lines.push_back(buf);
    l->levels.push_back(level);
}

// The members of the decoder context the kernel table uses.
struct TestContext {
    void *userData;
    IQV264D_LOG_FXN logFxn;
    H264dKernelTable kernels;
    // Written by init_arch() when it is asked to detect, and left as it was otherwise.
    uint32_t cpuFlags;
};

TEST(KernelTable, ContextOnThisMachineChoosesAndReportsOnce)
{
    LogLines log;
    TestContext ctx{};
    ctx.userData = &log;
    ctx.logFxn = Collect;
    // The second argument asks for detection. The flags, the kernels and the single log line
    // checked below all result from this one call.
    h264d::init_arch(&ctx, 1);
    const uint32_t flags = QV264D_CpuDetect();
    EXPECT_EQ(ctx.cpuFlags, flags);
    char text[300];
    // An assertion and not an expectation, because text is uninitialised until this call succeeds
    // and is used in the comparison below.
    ASSERT_EQ(h264d::AsmInfoText(flags, text, sizeof text), 0);
    // Stops the test here if the count is wrong, since the next lines index element 0.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.levels[0], 2);
    EXPECT_EQ(log.lines[0], std::string("Support Asm: ") + text + "\n");
    // Rebuilding the table from the same flags checks every slot at once, without naming the
    // kernels this processor happens to get.
    const H264dKernelTable selected = Selected(flags);
    EXPECT_EQ(std::memcmp(&ctx.kernels, &selected, sizeof ctx.kernels), 0);
    EXPECT_EQ(ctx.kernels.lumaMc[H264D_MC_16X16][10], McDec_qpel16_mc22_avx2_ext) << "this machine kind has AVX2";

    // Asking for the report explicitly logs again, so the count goes from one to two.
    EXPECT_EQ(h264d::GetAsmInfo(&ctx), 0);
    EXPECT_EQ(log.lines.size(), 2u);

    // Without detection: portable kernels, no report, flags untouched.
    TestContext plain{};
    plain.userData = &log;
    plain.logFxn = Collect;
    h264d::init_arch(&plain, 0);
    const H264dKernelTable portable = Portable();
    EXPECT_EQ(std::memcmp(&plain.kernels, &portable, sizeof plain.kernels), 0);
    EXPECT_EQ(plain.cpuFlags, 0u);
    // The second context shares the log, so a count still at two shows that init_arch() reported
    // nothing.
    EXPECT_EQ(log.lines.size(), 2u);
}

// The exported report reads the decoder's own flags and log callback.
TEST(KernelTable, ExportedReportUsesTheDecoderContext)
{
    LogLines log;
    auto decoder = std::make_unique<h264d::DecObj>();
    decoder->userData = &log;
    decoder->logFxn = Collect;
    // The flags are set by hand, not detected. The expected text is built from this field, so a
    // report that ran detection afresh would differ on a machine with other flags.
    decoder->cpuFlags = QV264D_CPU_SSE2 | QV264D_CPU_AVX2;
    char text[300];
    ASSERT_EQ(h264d::AsmInfoText(decoder->cpuFlags, text, sizeof text), 0);
    EXPECT_EQ(QV264D_GetAsmInfo(decoder.get()), 0);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.levels[0], 2);
    EXPECT_EQ(log.lines[0], std::string("Support Asm: ") + text + "\n");
    // A null handle gives the error code and logs nothing; the line count below stays at one.
    EXPECT_EQ(QV264D_GetAsmInfo(nullptr), static_cast<int32_t>(IQV264D_ERR_HANDLE_NULL));
    EXPECT_EQ(log.lines.size(), 1u);
}

// ---- Every selectable slot against the portable slot ----

// The two output planes start equal to one content of the round; the source is another.
struct Buffers {
    static constexpr int kPitch = 64;
    static constexpr size_t kSize = kPitch * 64;
    // Row 24, column 24, which is 1560. A 16x16 block placed here has 24 samples free on all four
    // sides, room for the neighbours that prediction and deblocking read and for the interpolation
    // filter's reach at a shifted source.
    static constexpr ptrdiff_t kOrigin = 24 * kPitch + 24;
    // Kind 0 is random, 1 all zeros, 2 all 255, and 3 alternates 0 and 255. The pitch is even, so
    // kind 3 gives vertical stripes, the same in every row. Planes and source differ only for kind
    // 0.
    Buffers(std::mt19937 &rng, int kind) : base(kSize), src(kSize)
    {
        for (size_t i = 0; i < kSize; ++i) {
            const uint8_t v = kind == 0 ? static_cast<uint8_t>(rng())
                                        : (kind == 1 ? 0 : (kind == 2 ? 255 : ((i & 1) ? 255 : 0)));
            base[i] = v;
            src[i] = kind == 0 ? static_cast<uint8_t>(rng()) : v;
        }
        Reset();
    }
    // Call this before each comparison. Predictors, transforms and loop filters work in place and
    // read what is already in the plane, so both sides must start from the same samples.
    void Reset()
    {
        a = base;
        b = base;
    }
    // By convention a receives the reference kernel's output and b the selected one's. The source
    // is only read, so it needs no reset.
    std::vector<uint8_t> base, src, a, b;
};

// Runs each slot of both tables on equal input and compares the entire planes, so a stray write
// outside the block fails as well. The kernels in sel are really executed, so the processor must
// support them. A failed ASSERT leaves only this function, and the caller goes on with its next
// selection.
void CompareTables(const H264dKernelTable &sel, const H264dKernelTable &ref, const std::string &what)
{
    // The fixed seed repeats the same inputs for each selection and each run, so a failure can be
    // reproduced.
    std::mt19937 rng(77);
    const int kP = Buffers::kPitch;
    for (int round = 0; round < 12; ++round) {
        // Rounds 0 to 3 go through the four kinds once and rounds 4 to 11 are random again: nine
        // random rounds and three with fixed patterns.
        const int kind = round < 4 ? round : 0;
        Buffers buf(rng, kind);
        for (int f = 0; f < H264D_MC_FAMILIES; ++f) {
            for (int s = 0; s < 16; ++s) {
                buf.Reset();
                // A shift of -8 to 8 samples changes the source alignment from call to call, so a
                // variant that assumes an aligned source is caught.
                const int off = static_cast<int>(rng() % 17) - 8;
                ref.lumaMc[f][s](buf.a.data() + Buffers::kOrigin, buf.src.data() + Buffers::kOrigin + off, kP);
                sel.lumaMc[f][s](buf.b.data() + Buffers::kOrigin, buf.src.data() + Buffers::kOrigin + off, kP);
                ASSERT_EQ(buf.a, buf.b) << what << " luma MC family " << f << " slot " << s;
            }
        }
        for (int w = 0; w < 3; ++w) {
            for (int h : {2, 4, 8}) {
                for (int dxy = 0; dxy < 64; ++dxy) {
                    buf.Reset();
                    // One counter covers all 64 eighth-sample positions: 43 gives dx 3 and dy 5.
                    const int dx = dxy & 7, dy = dxy >> 3;
                    ref.chromaMc[w](buf.a.data() + Buffers::kOrigin, buf.src.data() + Buffers::kOrigin, kP, h, dx, dy);
                    sel.chromaMc[w](buf.b.data() + Buffers::kOrigin, buf.src.data() + Buffers::kOrigin, kP, h, dx, dy);
                    ASSERT_EQ(buf.a, buf.b) << what << " chroma MC " << w << " height " << h << " at " << dx << "," << dy;
                }
            }
        }
        for (int n : {4, 8}) {
            buf.Reset();
            std::vector<int16_t> coef(64);
            for (auto &c : coef) {
                // Random rounds use -4096 to 4095. The pattern rounds fill the block with 32767
                // for kind 2 and -32768 for kinds 1 and 3, so a variant whose intermediates wrap
                // or saturate unlike the portable ones shows up. Both calls read the same array,
                // so the comparison relies on the first kernel leaving it unchanged.
                c = static_cast<int16_t>(kind == 0 ? static_cast<int>(rng() % 8192) - 4096 : (kind == 2 ? 32767 : -32768));
            }
            (n == 4 ? ref.idct4x4 : ref.idct8x8)(buf.a.data() + Buffers::kOrigin, coef.data(), kP);
            (n == 4 ? sel.idct4x4 : sel.idct8x8)(buf.b.data() + Buffers::kOrigin, coef.data(), kP);
            ASSERT_EQ(buf.a, buf.b) << what << " transform " << n;
        }
        for (int i = 0; i < H264D_I16_SLOTS; ++i) {
            // The selected DC slot 2 averages both sides, as the both-sides slot does; the
            // portable slot 2 fills 128.
            PH264dIntraPredFunc r = ref.intra16x16[i];
            // Only a replaced slot gets the other reference. In a selection without the SSE2
            // kernel, slot 2 is still the portable function and is compared with itself.
            if (i == H264D_I16_DC && sel.intra16x16[i] != r) {
                r = ref.intra16x16[H264D_I16_DC_BOTH];
            }
            buf.Reset();
            r(buf.a.data() + Buffers::kOrigin, kP);
            sel.intra16x16[i](buf.b.data() + Buffers::kOrigin, kP);
            ASSERT_EQ(buf.a, buf.b) << what << " intra 16x16 slot " << i;
        }
        for (int i = 0; i < H264D_I8_SLOTS; ++i) {
            // The empty slot cannot be called; all that can be checked is that the selection left
            // it empty too.
            if (ref.intra8x8[i] == nullptr) {
                ASSERT_EQ(sel.intra8x8[i], nullptr);
                continue;
            }
            // The two low bits supply the two flag arguments, so all four combinations run: 2
            // gives 0 and 1.
            for (int fl = 0; fl < 4; ++fl) {
                buf.Reset();
                ref.intra8x8[i](buf.a.data() + Buffers::kOrigin, fl & 1, fl >> 1, kP);
                sel.intra8x8[i](buf.b.data() + Buffers::kOrigin, fl & 1, fl >> 1, kP);
                ASSERT_EQ(buf.a, buf.b) << what << " intra 8x8 slot " << i;
            }
        }
        for (int i = 0; i < H264D_I4_SLOTS; ++i) {
            // Every slot gets all four values, including kernels whose result may not depend on
            // the argument; both sides receive the same one.
            for (int arg = 0; arg < 4; ++arg) {
                buf.Reset();
                ref.intra4x4[i](buf.a.data() + Buffers::kOrigin, kP, arg);
                sel.intra4x4[i](buf.b.data() + Buffers::kOrigin, kP, arg);
                ASSERT_EQ(buf.a, buf.b) << what << " intra 4x4 slot " << i;
            }
        }
        for (int i = 0; i < H264D_IC_SLOTS; ++i) {
            buf.Reset();
            ref.intraChroma[i](buf.a.data() + Buffers::kOrigin, kP);
            sel.intraChroma[i](buf.b.data() + Buffers::kOrigin, kP);
            ASSERT_EQ(buf.a, buf.b) << what << " intra chroma slot " << i;
        }
        {
            // Each row pairs the reference with the selected kernel, so index 0 always writes
            // plane a and index 1 plane b.
            const PH264dDeblockLt4Func lt4[4][2] = {{ref.deblockLumaLt4H, sel.deblockLumaLt4H},
                                                    {ref.deblockLumaLt4V, sel.deblockLumaLt4V},
                                                    {ref.deblockChromaLt4H, sel.deblockChromaLt4H},
                                                    {ref.deblockChromaLt4V, sel.deblockChromaLt4V}};
            const PH264dDeblockEq4Func eq4[4][2] = {{ref.deblockLumaEq4H, sel.deblockLumaEq4H},
                                                    {ref.deblockLumaEq4V, sel.deblockLumaEq4V},
                                                    {ref.deblockChromaEq4H, sel.deblockChromaEq4H},
                                                    {ref.deblockChromaEq4V, sel.deblockChromaEq4V}};
            for (int i = 0; i < 4; ++i) {
                // Alpha runs from 0 to 255 and beta from 0 to 18, the full span of the standard's
                // threshold tables for 8-bit samples.
                const int32_t alpha = static_cast<int32_t>(rng() % 256), beta = static_cast<int32_t>(rng() % 19);
                // One entry per edge segment. A negative and a zero bound are in every call, next
                // to two random ones from 0 to 25, so the special cases do not depend on luck.
                const int8_t tc0[4] = {-1, static_cast<int8_t>(rng() % 26), static_cast<int8_t>(rng() % 26), 0};
                buf.Reset();
                lt4[i][0](buf.a.data() + Buffers::kOrigin, kP, alpha, beta, tc0);
                lt4[i][1](buf.b.data() + Buffers::kOrigin, kP, alpha, beta, tc0);
                ASSERT_EQ(buf.a, buf.b) << what << " deblocking bS < 4, slot " << i;
                buf.Reset();
                eq4[i][0](buf.a.data() + Buffers::kOrigin, kP, alpha, beta);
                eq4[i][1](buf.b.data() + Buffers::kOrigin, kP, alpha, beta);
                ASSERT_EQ(buf.a, buf.b) << what << " deblocking bS 4, slot " << i;
            }
        }
        // The sizes are all multiples of 8, as the selected kernels' names call for. The copy ends
        // at byte 200 at most and the fill covers 1000 to 1199, so they never overlap and one
        // comparison checks both.
        for (size_t count : {8u, 64u, 200u}) {
            buf.Reset();
            ref.blockCopy(buf.a.data(), count, buf.src.data(), count);
            sel.blockCopy(buf.b.data(), count, buf.src.data(), count);
            ref.blockFill(buf.a.data() + 1000, count, 0x5A, count);
            sel.blockFill(buf.b.data() + 1000, count, 0x5A, count);
            ASSERT_EQ(buf.a, buf.b) << what << " copy and fill of " << count;
        }
    }
}

TEST(KernelTable, EverySelectionGivesThePortableResults)
{
    const uint32_t detected = QV264D_CpuDetect();
    // Makes AVX2 a precondition of the test. Without it the AVX2 selections would shrink to tables
    // that run no AVX2 kernel and still pass.
    ASSERT_NE(detected & QV264D_CPU_AVX2, 0u);
    const H264dKernelTable portable = Portable();
    struct Mask {
        const char *what;
        uint32_t keep;
    };
    // Each mask is ANDed with the detected flags, so it can remove instruction sets but not add
    // one, and no table holds kernels for a flag that was not detected. A mask whose flag is
    // absent yields 0, and the portable table is then compared with itself.
    const Mask masks[] = {
        {"as detected", 0xFFFFFFFFu},
        {"without AVX2", ~QV264D_CPU_AVX2},
        {"without AVX2 and SSSE3", ~(QV264D_CPU_AVX2 | QV264D_CPU_SSSE3)},
        {"MMX only", QV264D_CPU_MMX},
        {"MMXEXT only", QV264D_CPU_MMXEXT},
        {"SSE2 only", QV264D_CPU_SSE2},
        {"SSE3 only", QV264D_CPU_SSE3},
        {"SSSE3 only", QV264D_CPU_SSSE3},
        {"AVX2 only", QV264D_CPU_AVX2},
    };
    for (const Mask &m : masks) {
        CompareTables(Selected(detected & m.keep), portable, m.what);
    }
}

} // namespace
