// The controller's sequence parameters from oneVPL parameter blocks, and the reset each change
// asks for.
#include <gtest/gtest.h>

#include "brc_params.h"

namespace {

// A parameter block with the three coding-option buffers attached.
struct Block {
    mfxVideoParam par{};
    mfxExtCodingOption cdop{};
    mfxExtCodingOption2 cdo2{};
    mfxExtCodingOption3 cdo3{};
    mfxExtBuffer *ext[3] = {};

    explicit Block(bool withOptions = true)
    {
        par.mfx.CodecId = MFX_CODEC_AVC;
        par.mfx.RateControlMethod = MFX_RATECONTROL_CBR;
        par.mfx.TargetKbps = 2000;
        par.mfx.MaxKbps = 3000;
        par.mfx.FrameInfo.FrameRateExtN = 30;
        par.mfx.FrameInfo.FrameRateExtD = 1;
        par.mfx.FrameInfo.Width = 1920;
        par.mfx.FrameInfo.Height = 1088;
        par.mfx.GopPicSize = 65535;
        par.mfx.GopRefDist = 1;
        cdop.Header.BufferId = MFX_EXTBUFF_CODING_OPTION;
        cdop.NalHrdConformance = MFX_CODINGOPTION_OFF; // no HRD unless a test asks
        cdo2.Header.BufferId = MFX_EXTBUFF_CODING_OPTION2;
        cdo3.Header.BufferId = MFX_EXTBUFF_CODING_OPTION3;
        ext[0] = &cdop.Header;
        ext[1] = &cdo2.Header;
        ext[2] = &cdo3.Header;
        if (withOptions) {
            par.ExtParam = ext;
            par.NumExtParam = 3;
        }
    }
};

TEST(H264HeBrcParams, RatesPeriodsAndBitDepth)
{
    Block b(false);
    JbxBRCParams p;
    ASSERT_EQ(p.Init(&b.par), MFX_ERR_NONE);
    EXPECT_EQ(p.targetbps, 1999872u); // 2 000 000 rounded down to a multiple of 1024
    EXPECT_EQ(p.maxbps, p.targetbps); // CBR
    EXPECT_DOUBLE_EQ(p.inputBitsPerFrame, 1999872.0 / 30);
    EXPECT_DOUBLE_EQ(p.fAbPeriodLong, 15.0);
    EXPECT_DOUBLE_EQ(p.bAbPeriod, 15.0);
    EXPECT_DOUBLE_EQ(p.fAbPeriodShort, 5.0);
    EXPECT_EQ(p.chromaFormat, 1);
    EXPECT_EQ(p.bitDepthLuma, 8);
    EXPECT_EQ(p.quantOffset, 0);
    EXPECT_EQ(p.quantMaxP, 51);
    EXPECT_EQ(p.quantMinP, 1);
    EXPECT_EQ(p.HRDConformance, 0);
    EXPECT_EQ(p.bRec, 1);

    b.par.mfx.RateControlMethod = MFX_RATECONTROL_VBR;
    b.par.mfx.BRCParamMultiplier = 2;
    b.par.mfx.FrameInfo.BitDepthLuma = 10;
    ASSERT_EQ(p.Init(&b.par), MFX_ERR_NONE);
    EXPECT_EQ(p.targetbps, 3999744u);
    EXPECT_EQ(p.maxbps, 6000000u & ~1023u);
    EXPECT_EQ(p.quantOffset, 12);
    EXPECT_EQ(p.quantMaxI, 63);
    b.par.mfx.CodecId = MFX_CODEC_HEVC;
    ASSERT_EQ(p.Init(&b.par), MFX_ERR_NONE);
    EXPECT_EQ(p.targetbps, 4000000u & ~63u);

    JbxBRCParams q;
    EXPECT_EQ(q.Init(nullptr), MFX_ERR_NULL_PTR);
    Block bad(false);
    bad.par.mfx.RateControlMethod = MFX_RATECONTROL_CQP;
    EXPECT_EQ(q.Init(&bad.par), MFX_ERR_UNDEFINED_BEHAVIOR);
    bad.par.mfx.RateControlMethod = MFX_RATECONTROL_CBR;
    bad.par.mfx.FrameInfo.FrameRateExtD = 0;
    EXPECT_EQ(q.Init(&bad.par), MFX_ERR_UNDEFINED_BEHAVIOR);
}

TEST(H264HeBrcParams, CodingOptionsHrdLimitsAndWindow)
{
    struct Hrd {
        mfxU16 nal, vui, want;
    } hrds[] = {
        {MFX_CODINGOPTION_OFF, MFX_CODINGOPTION_ON, 0}, {MFX_CODINGOPTION_ON, MFX_CODINGOPTION_OFF, 1},
        {MFX_CODINGOPTION_ON, MFX_CODINGOPTION_ON, 2},  {MFX_CODINGOPTION_UNKNOWN, MFX_CODINGOPTION_OFF, 0},
        {MFX_CODINGOPTION_UNKNOWN, MFX_CODINGOPTION_UNKNOWN, 2},
    };
    for (const Hrd &h : hrds) {
        Block b;
        b.cdop.NalHrdConformance = h.nal;
        b.cdop.VuiNalHrdParameters = h.vui;
        JbxBRCParams p;
        ASSERT_EQ(p.Init(&b.par), MFX_ERR_NONE);
        EXPECT_EQ(p.HRDConformance, h.want) << h.nal << "/" << h.vui;
    }
    struct Limits {
        mfxU8 minI, maxI, minP, maxP, minB, maxB;
        bool taken;
    } limits[] = {
        {10, 40, 12, 42, 14, 44, true}, {0, 40, 12, 42, 14, 44, false},  {10, 52, 12, 42, 14, 44, false},
        {10, 40, 42, 42, 14, 44, false}, {10, 40, 12, 42, 14, 0, false},
    };
    for (const Limits &l : limits) {
        Block b;
        b.par.mfx.FrameInfo.BitDepthLuma = 10;
        b.cdo2.MinQPI = l.minI, b.cdo2.MaxQPI = l.maxI, b.cdo2.MinQPP = l.minP, b.cdo2.MaxQPP = l.maxP;
        b.cdo2.MinQPB = l.minB, b.cdo2.MaxQPB = l.maxB;
        b.cdo2.BRefType = MFX_B_REF_PYRAMID;
        b.cdo2.MaxFrameSize = 100000;
        b.cdo3.WinBRCSize = 30;
        b.cdo3.WinBRCMaxAvgKbps = 2500;
        JbxBRCParams p;
        ASSERT_EQ(p.Init(&b.par), MFX_ERR_NONE);
        EXPECT_EQ(p.quantMaxI, l.taken ? 52 : 63) << int(l.maxI);
        EXPECT_EQ(p.quantMinI, l.taken ? 10 : 1) << int(l.minI);
        EXPECT_EQ(p.quantMaxB, l.taken ? 56 : 63);
        EXPECT_TRUE(p.bPyr);
        EXPECT_EQ(p.maxFrameSizeInBits, 800000u);
        EXPECT_EQ(p.WinBRCSize, 30);
        EXPECT_EQ(p.WinBRCMaxAvgKbps, 2500);
    }
}

TEST(H264HeBrcParams, ResetTypeFlags)
{
    Block base;
    JbxBRCParams p;
    ASSERT_EQ(p.Init(&base.par), MFX_ERR_NONE);
    struct Case {
        const char *what;
        void (*change)(Block &);
        mfxStatus rc;
        bool brc, window;
    } cases[] = {
        {"nothing", [](Block &) {}, MFX_ERR_NONE, false, false},
        {"method", [](Block &b) { b.par.mfx.RateControlMethod = MFX_RATECONTROL_VBR; },
         MFX_ERR_INCOMPATIBLE_VIDEO_PARAM, false, false},
        {"size", [](Block &b) { b.par.mfx.FrameInfo.Width = 1280; }, MFX_ERR_INCOMPATIBLE_VIDEO_PARAM, false, false},
        {"bit depth", [](Block &b) { b.par.mfx.FrameInfo.BitDepthLuma = 10; }, MFX_ERR_INCOMPATIBLE_VIDEO_PARAM,
         false, false},
        {"rate", [](Block &b) { b.par.mfx.TargetKbps = 1000; }, MFX_ERR_NONE, true, false},
        {"window rate", [](Block &b) { b.cdo3.WinBRCMaxAvgKbps = 900; }, MFX_ERR_NONE, true, true},
        {"window length alone", [](Block &b) { b.cdo3.WinBRCSize = 60; }, MFX_ERR_NONE, false, false},
        {"frame rate", [](Block &b) { b.par.mfx.FrameInfo.FrameRateExtN = 60; }, MFX_ERR_NONE, true, false},
        {"gop", [](Block &b) { b.par.mfx.GopPicSize = 30; }, MFX_ERR_NONE, true, false},
        {"max frame size", [](Block &b) { b.cdo2.MaxFrameSize = 5000; }, MFX_ERR_NONE, true, false},
        {"bad new block", [](Block &b) { b.par.mfx.FrameInfo.FrameRateExtD = 0; }, MFX_ERR_UNDEFINED_BEHAVIOR,
         false, false},
    };
    for (const Case &c : cases) {
        Block b;
        c.change(b);
        bool brc = true, window = true;
        EXPECT_EQ(p.GetBRCResetType(&b.par, brc, window), c.rc) << c.what;
        EXPECT_EQ(brc, c.brc) << c.what;
        EXPECT_EQ(window, c.window) << c.what;
    }
    // Under HRD with VUI parameters a rate change cannot be applied.
    Block hrd;
    hrd.cdop.NalHrdConformance = MFX_CODINGOPTION_ON;
    hrd.cdop.VuiNalHrdParameters = MFX_CODINGOPTION_ON;
    JbxBRCParams h;
    ASSERT_EQ(h.Init(&hrd.par), MFX_ERR_NONE);
    hrd.par.mfx.TargetKbps = 1000;
    bool brc = false, window = false;
    EXPECT_EQ(h.GetBRCResetType(&hrd.par, brc, window), MFX_ERR_INCOMPATIBLE_VIDEO_PARAM);
}

} // namespace
