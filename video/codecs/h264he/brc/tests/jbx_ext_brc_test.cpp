// The external bit-rate controller as oneVPL drives it: the frame protocol, refusals and
// re-encodes, resets, the callbacks of its extension buffer, a closed loop over a synthetic
// encoder with page changes, and the frame-control reads racing the core's resets.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

#include "jbx_ext_brc.h"

namespace {

struct BrcBlock {
    mfxVideoParam par{};
    mfxExtCodingOption cdop{};
    mfxExtCodingOption2 cdo2{};
    mfxExtCodingOption3 cdo3{};
    mfxExtEncoderResetOption ro{};
    mfxExtBuffer *ext[4] = {};

    BrcBlock(uint16_t kbps = 2000, uint16_t fps = 30, uint16_t w = 1920, uint16_t h = 1088)
    {
        par.mfx.CodecId = MFX_CODEC_AVC;
        par.mfx.RateControlMethod = MFX_RATECONTROL_CBR;
        par.mfx.TargetKbps = kbps;
        par.mfx.MaxKbps = kbps;
        par.mfx.FrameInfo.FrameRateExtN = fps;
        par.mfx.FrameInfo.FrameRateExtD = 1;
        par.mfx.FrameInfo.Width = w;
        par.mfx.FrameInfo.Height = h;
        par.mfx.GopPicSize = 65535;
        par.mfx.GopRefDist = 1;
        cdop.Header.BufferId = MFX_EXTBUFF_CODING_OPTION;
        cdop.NalHrdConformance = MFX_CODINGOPTION_OFF;
        cdo2.Header.BufferId = MFX_EXTBUFF_CODING_OPTION2;
        cdo2.MaxFrameSize = 1000000; // what the encoder core sets for CBR
        cdo3.Header.BufferId = MFX_EXTBUFF_CODING_OPTION3;
        ro.Header.BufferId = MFX_EXTBUFF_ENCODER_RESET_OPTION;
        ext[0] = &cdop.Header;
        ext[1] = &cdo2.Header;
        ext[2] = &cdo3.Header;
        ext[3] = &ro.Header;
        par.ExtParam = ext;
        par.NumExtParam = 4;
    }
};

mfxBRCFrameParam BrcFrame(uint32_t order, uint16_t type, uint32_t bytes, uint16_t recode = 0)
{
    mfxBRCFrameParam f{};
    f.EncodedOrder = order;
    f.DisplayOrder = order;
    f.FrameType = type;
    f.CodedFrameSize = bytes;
    f.NumRecode = recode;
    return f;
}

constexpr uint16_t kBrcIdr = MFX_FRAMETYPE_I | MFX_FRAMETYPE_REF | MFX_FRAMETYPE_IDR;
constexpr uint16_t kBrcP = MFX_FRAMETYPE_P | MFX_FRAMETYPE_REF;

TEST(H264HeExtBrc, RefusesBeforeInitAndTwice)
{
    JbxExtBRC brc(kJbxBrcFrameSizeCeiling);
    mfxBRCFrameParam f = BrcFrame(0, kBrcIdr, 1000);
    mfxBRCFrameCtrl c{};
    mfxBRCFrameStatus s{};
    EXPECT_EQ(brc.GetFrameCtrl(&f, &c), MFX_ERR_NOT_INITIALIZED);
    EXPECT_EQ(brc.Update(&f, &c, &s), MFX_ERR_NOT_INITIALIZED);
    BrcBlock b;
    EXPECT_EQ(brc.Reset(&b.par), MFX_ERR_NOT_INITIALIZED);
    EXPECT_FALSE(brc.IsSkipThisFrame());
    EXPECT_EQ(brc.Init(nullptr), MFX_ERR_NULL_PTR);
    ASSERT_EQ(brc.Init(&b.par), MFX_ERR_NONE);
    EXPECT_EQ(brc.Init(&b.par), MFX_ERR_UNDEFINED_BEHAVIOR);
    EXPECT_EQ(brc.GetFrameCtrl(nullptr, &c), MFX_ERR_NULL_PTR);
    EXPECT_EQ(brc.Update(&f, &c, nullptr), MFX_ERR_NULL_PTR);
    EXPECT_EQ(brc.Reset(nullptr), MFX_ERR_NULL_PTR);
}

TEST(H264HeExtBrc, FirstQpFromRawSizeAndTenBitOffset)
{
    struct Case {
        uint16_t depth;
        int32_t offset;
    } cases[] = {{8, 0}, {10, 12}};
    for (const Case &k : cases) {
        BrcBlock b;
        b.par.mfx.FrameInfo.BitDepthLuma = k.depth;
        JbxExtBRC brc(kJbxBrcFrameSizeCeiling);
        ASSERT_EQ(brc.Init(&b.par), MFX_ERR_NONE);
        JbxBRCParams p = brc.Params();
        JbxBrcCtx ctx = brc.Ctx();
        uint32_t raw = GetRawFrameSize(1920u * 1088u, 1, k.depth);
        int32_t qp = GetNewQP(raw, p.inputBitsPerFrame, p.quantMinI, p.quantMaxI, 1, k.offset, 0.5, false, false);
        EXPECT_EQ(ctx.Quant, qp);
        EXPECT_EQ(ctx.QuantI, qp);
        EXPECT_EQ(ctx.QuantP, qp + 1);
        EXPECT_EQ(ctx.encOrder, 0xFFFFFFFFu);
        EXPECT_DOUBLE_EQ(ctx.fAbLong, p.inputBitsPerFrame);
        mfxBRCFrameParam f = BrcFrame(0, kBrcIdr, 0);
        mfxBRCFrameCtrl c{};
        ASSERT_EQ(brc.GetFrameCtrl(&f, &c), MFX_ERR_NONE);
        EXPECT_EQ(c.QpY, qp - k.offset) << k.depth;
        EXPECT_EQ(p.quantMaxP, 51 + k.offset);
        EXPECT_TRUE(brc.GetFastMotionState());
    }
}

TEST(H264HeExtBrc, FirstFrameIsSceneChangeAndDeviationNeverNegative)
{
    BrcBlock b;
    JbxExtBRC brc(kJbxBrcFrameSizeCeiling);
    ASSERT_EQ(brc.Init(&b.par), MFX_ERR_NONE);
    mfxBRCFrameParam f = BrcFrame(0, kBrcIdr, 1000); // far below the budget
    mfxBRCFrameCtrl c{};
    mfxBRCFrameStatus s{};
    ASSERT_EQ(brc.GetFrameCtrl(&f, &c), MFX_ERR_NONE);
    ASSERT_EQ(brc.Update(&f, &c, &s), MFX_ERR_NONE);
    EXPECT_EQ(s.BRCStatus, MFX_BRC_OK);
    JbxBrcCtx ctx = brc.Ctx();
    EXPECT_EQ(ctx.SceneChange, 0x11u);
    EXPECT_EQ(ctx.totalDeviation, 0.0);
    EXPECT_EQ(brc.Skip().m_brcCount, 1);
}

TEST(H264HeExtBrc, BigFrameRefusedThenOnlyItsRecodeIsTaken)
{
    BrcBlock b;
    JbxExtBRC brc(kJbxBrcFrameSizeCeiling);
    ASSERT_EQ(brc.Init(&b.par), MFX_ERR_NONE);
    mfxBRCFrameCtrl c{};
    mfxBRCFrameStatus s{};
    mfxBRCFrameParam f0 = BrcFrame(0, kBrcIdr, 8000);
    ASSERT_EQ(brc.GetFrameCtrl(&f0, &c), MFX_ERR_NONE);
    ASSERT_EQ(brc.Update(&f0, &c, &s), MFX_ERR_NONE);
    // A P frame of 40 budgets: above the recode size (30 budgets at 30 fps), refused.
    const double budget = brc.Params().inputBitsPerFrame;
    mfxBRCFrameParam f1 = BrcFrame(1, kBrcP, static_cast<uint32_t>(40 * budget / 8));
    ASSERT_EQ(brc.GetFrameCtrl(&f1, &c), MFX_ERR_NONE);
    const int32_t qpFirst = c.QpY;
    ASSERT_EQ(brc.Update(&f1, &c, &s), MFX_ERR_NONE);
    EXPECT_EQ(s.BRCStatus, MFX_BRC_BIG_FRAME);
    EXPECT_TRUE(brc.Ctx().bToRecode);
    const double devBefore = brc.Ctx().totalDeviation;
    // Another frame while the refused one is pending, or the same one without a recode count.
    mfxBRCFrameParam other = BrcFrame(2, kBrcP, 100);
    EXPECT_EQ(brc.Update(&other, &c, &s), MFX_ERR_UNDEFINED_BEHAVIOR);
    mfxBRCFrameParam same = f1;
    EXPECT_EQ(brc.Update(&same, &c, &s), MFX_ERR_UNDEFINED_BEHAVIOR);
    // The recode gets a higher QP and is accepted at a normal size.
    mfxBRCFrameParam again = BrcFrame(1, kBrcP, static_cast<uint32_t>(budget / 8), 1);
    ASSERT_EQ(brc.GetFrameCtrl(&again, &c), MFX_ERR_NONE);
    EXPECT_GT(c.QpY, qpFirst);
    ASSERT_EQ(brc.Update(&again, &c, &s), MFX_ERR_NONE);
    EXPECT_EQ(s.BRCStatus, MFX_BRC_OK);
    EXPECT_FALSE(brc.Ctx().bToRecode);
    EXPECT_EQ(devBefore, 0.0);
}

TEST(H264HeExtBrc, RefusalAtTheTopOfTheRangeReportsBigFrame)
{
    BrcBlock b;
    b.cdo2.MaxFrameSize = 1000; // 8000 bits: every frame above it is refused outright
    JbxExtBRC brc(kJbxBrcFrameSizeCeiling);
    ASSERT_EQ(brc.Init(&b.par), MFX_ERR_NONE);
    mfxBRCFrameCtrl c{};
    mfxBRCFrameStatus s{};
    mfxBRCFrameParam f = BrcFrame(0, kBrcIdr, 500);
    ASSERT_EQ(brc.GetFrameCtrl(&f, &c), MFX_ERR_NONE);
    ASSERT_EQ(brc.Update(&f, &c, &s), MFX_ERR_NONE);
    // Encoded at the top QP and still too big: panic inside, big frame to the encoder.
    for (uint16_t recode = 0; recode < 12; ++recode) {
        mfxBRCFrameParam p = BrcFrame(1, kBrcP, 5000, recode);
        c.QpY = 51;
        ASSERT_EQ(brc.Update(&p, &c, &s), MFX_ERR_NONE) << recode;
        EXPECT_EQ(s.BRCStatus, MFX_BRC_BIG_FRAME);
        if (brc.Ctx().bPanic) {
            SUCCEED();
            return;
        }
    }
    FAIL() << "no panic at the top of the QP range";
}

TEST(H264HeExtBrc, ResetsByKind)
{
    BrcBlock b;
    b.cdo3.WinBRCSize = 30;
    b.cdo3.WinBRCMaxAvgKbps = 3000;
    JbxExtBRC brc(kJbxBrcFrameSizeCeiling);
    ASSERT_EQ(brc.Init(&b.par), MFX_ERR_NONE);
    const JbxBrcCtx before = brc.Ctx();

    // A new size cannot apply to a running controller: refused, nothing changed.
    BrcBlock bigger(2000, 30, 1280, 720);
    bigger.cdo3 = b.cdo3;
    EXPECT_EQ(brc.Reset(&bigger.par), MFX_ERR_INCOMPATIBLE_VIDEO_PARAM);
    EXPECT_EQ(brc.Params().width, 1920);
    EXPECT_EQ(brc.Ctx().Quant, before.Quant);

    // A rate change rebuilds the parameters and keeps the QP within the P limits.
    BrcBlock faster(4000);
    faster.cdo3 = b.cdo3;
    ASSERT_EQ(brc.Reset(&faster.par), MFX_ERR_NONE);
    EXPECT_EQ(brc.Params().targetbps, (4000u * 1000u) & ~1023u);
    EXPECT_EQ(brc.Ctx().Quant, before.Quant);
    EXPECT_DOUBLE_EQ(brc.Ctx().fAbLong, brc.Params().inputBitsPerFrame);

    // A new sequence re-initialises and carries the QP over.
    BrcBlock fresh(4000);
    fresh.cdo3 = b.cdo3;
    fresh.ro.StartNewSequence = MFX_CODINGOPTION_ON;
    ASSERT_EQ(brc.Reset(&fresh.par), MFX_ERR_NONE);
    EXPECT_TRUE(brc.IsInit());
    EXPECT_EQ(brc.Ctx().Quant, before.Quant);
    EXPECT_EQ(brc.Ctx().encOrder, 0xFFFFFFFFu);

    // A new sequence whose parameters are unusable leaves the controller working as it was.
    BrcBlock broken(4000);
    broken.ro.StartNewSequence = MFX_CODINGOPTION_ON;
    broken.par.mfx.FrameInfo.FrameRateExtD = 0;
    EXPECT_EQ(brc.Reset(&broken.par), MFX_ERR_UNDEFINED_BEHAVIOR);
    EXPECT_TRUE(brc.IsInit());
    EXPECT_EQ(brc.Params().targetbps, (4000u * 1000u) & ~1023u);
}

TEST(H264HeExtBrc, BufferCallbacksForwardToTheController)
{
    BrcBlock b;
    JbxExtBRC brc(kJbxBrcFrameSizeCeiling);
    mfxExtBRC buf;
    JbxExtBrcFillBuffer(buf, &brc);
    EXPECT_EQ(buf.Header.BufferId, static_cast<mfxU32>(MFX_EXTBUFF_BRC));
    EXPECT_EQ(JbxExtBrcOf(&buf), &brc);
    mfxExtBRC foreign{};
    foreign.Header.BufferId = MFX_EXTBUFF_BRC;
    EXPECT_EQ(JbxExtBrcOf(&foreign), nullptr);
    ASSERT_EQ(buf.Init(buf.pthis, &b.par), MFX_ERR_NONE);
    EXPECT_TRUE(brc.IsInit());
    mfxBRCFrameParam f = BrcFrame(0, kBrcIdr, 1000);
    mfxBRCFrameCtrl c{};
    mfxBRCFrameStatus s{};
    EXPECT_EQ(buf.GetFrameCtrl(buf.pthis, &f, &c), MFX_ERR_NONE);
    EXPECT_EQ(c.QpY, brc.Ctx().QuantI);
    EXPECT_EQ(buf.Update(buf.pthis, &f, &c, &s), MFX_ERR_NONE);
    EXPECT_EQ(buf.Reset(buf.pthis, &b.par), MFX_ERR_NONE);
    EXPECT_EQ(buf.Close(buf.pthis), MFX_ERR_NONE);
    EXPECT_EQ(buf.GetFrameCtrl(nullptr, &f, &c), MFX_ERR_NULL_PTR);
}

// A synthetic encoder: bits = complexity x 2^((26 - qp) / 6), +-30 % from frame to frame; a page
// change of 20 times the complexity every 60 frames. The loop does what the encoder core and oneVPL do: the skip
// question before each frame that is not an I frame, the frame control before each attempt,
// the update after it, and a re-encode with one more recode count after a refusal.
TEST(H264HeExtBrc, ClosedLoopHoldsTheRateWithPageChanges)
{
    BrcBlock b(2000, 30, 1920, 1088);
    JbxExtBRC brc(kJbxBrcFrameSizeCeiling);
    ASSERT_EQ(brc.Init(&b.par), MFX_ERR_NONE);
    const JbxBRCParams p = brc.Params();
    const uint32_t maxFrameBits = p.maxFrameSizeInBits;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(0.7, 1.3);
    const int kFrames = 10000;
    const double base = 90000.0;
    double totalBits = 0;
    uint32_t order = 0;
    int skipped = 0, recodes = 0, pageChanges = 0;
    for (int n = 0; n < kFrames; ++n) {
        const bool intra = n == 0;
        if (!intra && brc.IsSkipThisFrame()) {
            brc.DoSkipThisFrame();
            ++skipped;
            continue;
        }
        const bool page = n % 60 == 59;
        pageChanges += page ? 1 : 0;
        const double complexity = base * noise(rng) * (page ? 20.0 : 1.0);
        for (uint16_t recode = 0;; ++recode) {
            ASSERT_LT(recode, 40) << "frame " << n << " never accepted";
            mfxBRCFrameParam f = BrcFrame(order, intra ? kBrcIdr : kBrcP, 0, recode);
            mfxBRCFrameCtrl c{};
            ASSERT_EQ(brc.GetFrameCtrl(&f, &c), MFX_ERR_NONE);
            ASSERT_GE(c.QpY, 1);
            ASSERT_LE(c.QpY, 51);
            double bits = complexity * std::pow(2.0, (26.0 - c.QpY) / 6.0);
            f.CodedFrameSize = static_cast<uint32_t>(bits / 8);
            mfxBRCFrameStatus s{};
            ASSERT_EQ(brc.Update(&f, &c, &s), MFX_ERR_NONE) << "frame " << n;
            if (s.BRCStatus == MFX_BRC_OK) {
                EXPECT_LE(f.CodedFrameSize * 8u, maxFrameBits) << "frame " << n;
                totalBits += f.CodedFrameSize * 8.0;
                break;
            }
            ASSERT_EQ(s.BRCStatus, MFX_BRC_BIG_FRAME);
            ++recodes;
        }
        ++order;
        JbxBrcCtx ctx = brc.Ctx();
        ASSERT_GE(ctx.totalDeviation, 0.0);
        ASSERT_LE(brc.Skip().SkipLevel, 5u);
    }
    const double seconds = kFrames / 30.0;
    const double rate = totalBits / seconds;
    // Never above the target by more than 5 %. Below it the predictor has a dead zone (a QP step
    // down needs a frame some 40 % under budget) and frames under budget build no credit, so the
    // rate settles up to about one QP step (12 %) under the target.
    EXPECT_LE(rate / p.targetbps, 1.05) << "rate " << rate << " recodes " << recodes;
    EXPECT_GE(rate / p.targetbps, 0.85) << "rate " << rate << " recodes " << recodes;
    EXPECT_EQ(skipped, 0); // fast-motion mode stays on: no page-change skips
    EXPECT_GT(recodes, 0);
    EXPECT_GT(pageChanges, 100);
}

// The skip cadence never asks to drop an I frame because the core never asks for one; over
// random buffer deviations the level stays in 0..5.
TEST(H264HeExtBrc, SkipLevelStaysInRangeOverRandomDeviation)
{
    BrcBlock b(500, 30, 640, 368);
    JbxExtBRC brc(kJbxBrcFrameSizeCeiling);
    ASSERT_EQ(brc.Init(&b.par), MFX_ERR_NONE);
    brc.SetFastMotionState(false); // ignored: too few skip decisions yet
    EXPECT_TRUE(brc.GetFastMotionState());
    std::mt19937 rng(11);
    std::uniform_int_distribution<uint32_t> size(100, 120000);
    uint32_t order = 0;
    for (int n = 0; n < 3000; ++n) {
        if (n > 0 && brc.IsSkipThisFrame()) {
            brc.DoSkipThisFrame();
        } else {
            for (uint16_t recode = 0; recode < 40; ++recode) {
                mfxBRCFrameParam f = BrcFrame(order, n == 0 ? kBrcIdr : kBrcP, size(rng) / (recode + 1), recode);
                mfxBRCFrameCtrl c{};
                ASSERT_EQ(brc.GetFrameCtrl(&f, &c), MFX_ERR_NONE);
                mfxBRCFrameStatus s{};
                ASSERT_EQ(brc.Update(&f, &c, &s), MFX_ERR_NONE);
                if (s.BRCStatus == MFX_BRC_OK) {
                    break;
                }
            }
            ++order;
        }
        if (n == 100) {
            brc.SetFastMotionState(false);
        }
        ASSERT_LE(brc.Skip().SkipLevel, 5u);
    }
    EXPECT_FALSE(brc.GetFastMotionState());
}

// The frame-control reads of oneVPL's thread against the rate resets of the core's thread.
TEST(H264HeExtBrc, FrameCtrlRacesResetSafely)
{
    BrcBlock b;
    JbxExtBRC brc(kJbxBrcFrameSizeCeiling);
    ASSERT_EQ(brc.Init(&b.par), MFX_ERR_NONE);
    std::atomic<bool> go{false}, stop{false};
    std::thread reader([&] {
        while (!go.load()) {
            std::this_thread::yield();
        }
        uint32_t order = 0;
        while (!stop.load()) {
            mfxBRCFrameParam f = BrcFrame(order++, kBrcP, 0);
            mfxBRCFrameCtrl c{};
            ASSERT_EQ(brc.GetFrameCtrl(&f, &c), MFX_ERR_NONE);
            ASSERT_GE(c.QpY, 1);
            ASSERT_LE(c.QpY, 51);
        }
    });
    go.store(true);
    for (int i = 0; i < 2000; ++i) {
        BrcBlock r(static_cast<uint16_t>(1000 + (i % 7) * 500));
        ASSERT_EQ(brc.Reset(&r.par), MFX_ERR_NONE);
    }
    stop.store(true);
    reader.join();
}

} // namespace
