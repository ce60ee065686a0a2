// The external rate controller through its flat interface: creation checks, the first frames,
// skip levels and discards, forced skips, super frames, 64-bit window sums, the handle pool,
// page detection switched off by the frame format, and a closed loop with a frame-size model.
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "heard_log.h"
#include "external_rc.h"
#include "external_rc_control.h"
#include "screen_pictures.h"

namespace {

using heardlog::Heard;

tagRcInitParam Init(uint32_t w, uint32_t h, uint32_t bitRate, uint32_t fps, uint32_t minI = 13, uint32_t maxI = 50,
                    uint32_t minP = 13, uint32_t maxP = 50)
{
    tagRcInitParam p;
    std::memset(&p, 0, sizeof(p));
    p.codecType = 2;
    p.profile = 100;
    p.imgWidth = w;
    p.imgHeight = h;
    p.minIqp = minI;
    p.maxIqp = maxI;
    p.minPqp = minP;
    p.maxPqp = maxP;
    p.bitRate = bitRate;
    p.frameRate = fps;
    return p;
}

struct Handle {
    ExtRcHandle h = ExternalRcGetHandle();
    ~Handle()
    {
        if (h != nullptr) {
            ExternalRcFreeHandle(h);
        }
    }
};

RcFrameInfo NoPicture()
{
    RcFrameInfo f;
    std::memset(&f, 0, sizeof(f));
    f.dynamicRange = 1;
    return f;
}

tagRcOutParam Result(ExtRcHandle h, const RcFrameInfo &f)
{
    tagRcOutParam o;
    std::memset(&o, 0, sizeof(o));
    EXPECT_EQ(ExternalRcGetResult(h, &f, &o), 0);
    return o;
}

tagRcOutParam Result(ExtRcHandle h)
{
    return Result(h, NoPicture());
}

int Feed(ExtRcHandle h, uint32_t qp, uint32_t bits, uint32_t refType = 6)
{
    tagDoruInParam in = {qp, bits, 0, bits / 8, refType};
    return ExternalRcUpdateParam(h, &in);
}

std::vector<uint32_t> Words(const tagRcOutParam &o)
{
    return {o.isDiscardImg, o.frameType, o.minQP, o.maxQP, o.startQP, o.targetBits};
}

TEST(ExternalRc, FirstFramesFromTheTable)
{
    Handle rc;
    ASSERT_NE(rc.h, nullptr);
    tagRcInitParam p = Init(1920, 1080, 2000000, 30);
    ASSERT_EQ(ExternalRcInit(rc.h, &p), 0);
    // I 37-39, P 11-34 from the table; the first result an I frame at 38 with a frame's budget.
    EXPECT_EQ(Words(Result(rc.h)), (std::vector<uint32_t>{0, 2, 37, 39, 38, 66666}));
    Feed(rc.h, 38, 200000, 0);
    // Results 2-4: the first-frames rule, P over the P range starting at (11 + 3 * 34) / 4.
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(Words(Result(rc.h)), (std::vector<uint32_t>{0, 1, 11, 34, 28, 66666})) << i;
        Feed(rc.h, 28, 66666);
    }
    EXPECT_EQ(Result(rc.h).frameType, 1u); // the general rule from here on
    // Limits other than the defaults are kept.
    Handle own;
    tagRcInitParam q = Init(1920, 1080, 2000000, 30, 0, 2, 0, 2);
    ASSERT_EQ(ExternalRcInit(own.h, &q), 0);
    EXPECT_EQ(Words(Result(own.h)), (std::vector<uint32_t>{0, 2, 0, 2, 1, 66666})); // min 0, no wrap
    Feed(own.h, 2, 1000, 0);
    ExternalRcSetSkipFrame(own.h);
    tagRcOutParam o = Result(own.h); // results 2-4 ignore the skip request
    EXPECT_EQ(o.frameType, 1u);
}

TEST(ExternalRc, FirstFramesAtLowRateWithPageDetection)
{
    Handle rc;
    tagRcInitParam p = Init(1280, 720, 200000, 4, 20, 40, 22, 44);
    p.enablePageDetect = 1;
    ASSERT_EQ(ExternalRcInit(rc.h, &p), 0);
    std::vector<uint8_t> plane(1280 * 720, 50);
    RcFrameInfo f = screenpic::Frame(1280, 720, 1280, plane.data());
    EXPECT_EQ(Result(rc.h, f).frameType, 2u);
    Feed(rc.h, 30, 50000, 0);
    EXPECT_EQ(Result(rc.h, f).startQP, 30u); // max(minPqp, lastQp)
    Feed(rc.h, 21, 50000);
    EXPECT_EQ(Result(rc.h, f).startQP, 22u);
}

TEST(ExternalRc, CreationRefusals)
{
    struct Row {
        const char *name;
        void (*change)(tagRcInitParam &);
        const char *text;
    } rows[] = {
        {"width", [](tagRcInitParam &p) { p.imgWidth = 3841; }, "rcInit->imgWidth (3841) exceeds the maximum value (3840)!"},
        {"height", [](tagRcInitParam &p) { p.imgHeight = 2161; }, "rcInit->imgHeight (2161) exceeds the maximum value (2160)!"},
        {"maxIqp", [](tagRcInitParam &p) { p.maxIqp = 52; }, "rcInit->maxIqp (52) exceeds the maximum value (51)!"},
        {"maxPqp", [](tagRcInitParam &p) { p.maxPqp = 52; }, "rcInit->maxPqp (52) exceeds the maximum value (51)!"},
        {"fps", [](tagRcInitParam &p) { p.frameRate = 0; }, "Invalid framerate [0]!"},
        {"iqp", [](tagRcInitParam &p) { p.minIqp = 40, p.maxIqp = 30; }, "Invalid max Iqp [30] and min Iqp [40]"},
        {"pqp", [](tagRcInitParam &p) { p.minPqp = 40, p.maxPqp = 30; }, "Invalid max Pqp [30] and min Pqp [40]"},
        {"codec", [](tagRcInitParam &p) { p.codecType = 3; }, "get encoder QP range failed accoding to the table"},
    };
    for (const Row &r : rows) {
        Handle rc;
        Heard heard;
        tagRcInitParam p = Init(1920, 1080, 2000000, 30);
        r.change(p);
        EXPECT_EQ(ExternalRcInit(rc.h, &p), 1) << r.name;
        EXPECT_EQ(heard.Count(r.text), 1u) << r.name;
        EXPECT_EQ(heard.Count("Fail to initialize extern rate control!"), 1u) << r.name;
    }
    Handle rc;
    Heard heard;
    EXPECT_EQ(ExternalRcInit(rc.h, nullptr), 1);
    EXPECT_EQ(ExternalRcInit(nullptr, nullptr), 1);
    EXPECT_EQ(heard.Count("rcInit is NULL!"), 1u);
    EXPECT_EQ(heard.Count("rcHandle is NULL!"), 1u);
    EXPECT_EQ(ExternalRcSetQltyEnhance(rc.h, 1), 0);
}

// Runs a controller without layers into skip level 5 with frames far above their budget.
TEST(ExternalRc, SkipLevelFiveKeepsOneInSixAndDiscardsTheRest)
{
    Handle rc;
    tagRcInitParam p = Init(640, 360, 300000, 30, 20, 40, 20, 40); // 10000 bits a frame
    ASSERT_EQ(ExternalRcInit(rc.h, &p), 0);
    auto *c = static_cast<ExternalBitRateControl *>(rc.h);
    for (int i = 0; i < 40 && c->SkipLevel() < 5; i++) {
        tagRcOutParam o = Result(rc.h);
        if (o.isDiscardImg == 0) {
            Feed(rc.h, o.startQP, 200000, o.frameType == 2 ? 0 : 6);
        }
    }
    ASSERT_EQ(c->SkipLevel(), 5u);
    // Align to the start of a period.
    while (c->RcCnt() % 6 != 0) {
        tagRcOutParam o = Result(rc.h);
        if (o.isDiscardImg == 0) {
            Feed(rc.h, 40, 200000);
        }
    }
    for (uint32_t period = 0; period < 2; period++) {
        for (uint32_t pos = 0; pos < 6; pos++) {
            tagRcOutParam o = Result(rc.h);
            if (pos == 2) {
                EXPECT_EQ(o.frameType, 1u) << pos;
                EXPECT_EQ(o.isDiscardImg, 0u);
                Feed(rc.h, 40, 200000);
            } else {
                // Discarded: the last QP +-3, no budget; already recorded as a 1-bit skip.
                EXPECT_EQ(Words(o), (std::vector<uint32_t>{1, 4, 37, 43, 40, 0})) << pos;
            }
        }
    }
    // With frames kept, a rejected frame comes back as a skip.
    tagRcInitParam keep = c->Param();
    keep.keepSkipFrame = 1;
    ASSERT_EQ(c->SetRcCreatParameter(&keep), 0);
    while (c->RcCnt() % 6 != 0) {
        Result(rc.h);
    }
    tagRcOutParam o = Result(rc.h);
    EXPECT_EQ(o.frameType, 3u);
    EXPECT_EQ(o.targetBits, 0u);
    EXPECT_EQ(o.isDiscardImg, 0u);
}

TEST(ExternalRc, SkipRequestTurnsTheNextPDecisionIntoASkip)
{
    Handle rc;
    tagRcInitParam p = Init(640, 360, 300000, 30, 20, 40, 20, 40);
    p.keepSkipFrame = 1;
    ASSERT_EQ(ExternalRcInit(rc.h, &p), 0);
    for (int i = 0; i < 6; i++) {
        tagRcOutParam o = Result(rc.h);
        EXPECT_NE(o.frameType, 3u);
        Feed(rc.h, o.startQP, 10000, i == 0 ? 0 : 6);
    }
    EXPECT_EQ(ExternalRcSetSkipFrame(rc.h), 0);
    tagRcOutParam o = Result(rc.h);
    EXPECT_EQ(o.frameType, 3u);
    EXPECT_EQ(o.targetBits, 0u);
    Feed(rc.h, o.startQP, 1);
    EXPECT_EQ(Result(rc.h).frameType, 1u); // one frame only
    // A forced I frame.
    EXPECT_EQ(ExternalRcSetIFrame(rc.h), 0);
    EXPECT_EQ(Result(rc.h).frameType, 2u);
    EXPECT_EQ(Result(rc.h).frameType, 1u);
}

// A super frame is recorded as a 1-bit skip and raises the next start QP by 4 under a ceiling of
// 51; a twin fed the same 1-bit skip shows the difference.
TEST(ExternalRc, SuperFrameRaisesTheStartQp)
{
    for (uint32_t maxP : {40u, 49u}) {
        Handle a, b;
        tagRcInitParam pa = Init(640, 360, 300000, 30, 20, 40, 20, maxP);
        pa.superFrameBytes = 5000;
        tagRcInitParam pb = pa;
        pb.superFrameBytes = 0;
        ASSERT_EQ(ExternalRcInit(a.h, &pa), 0);
        ASSERT_EQ(ExternalRcInit(b.h, &pb), 0);
        for (int i = 0; i < 8; i++) {
            tagRcOutParam oa = Result(a.h), ob = Result(b.h);
            ASSERT_EQ(Words(oa), Words(ob));
            Feed(a.h, oa.startQP, 10000, i == 0 ? 0 : 6);
            Feed(b.h, ob.startQP, 10000, i == 0 ? 0 : 6);
        }
        Heard heard;
        EXPECT_EQ(Feed(a.h, 30, 40001), 1);
        EXPECT_EQ(heard.Count("got Super Frame"), 1u);
        EXPECT_EQ(heard.Count("fail to update previous frame info"), 1u);
        tagDoruInParam skip = {30, 1, 1, 0, 6};
        EXPECT_EQ(ExternalRcUpdateParam(b.h, &skip), 0);
        tagRcOutParam oa = Result(a.h), ob = Result(b.h);
        EXPECT_EQ(oa.startQP, std::min(ob.startQP + 4, 51u)) << maxP;
        EXPECT_EQ(oa.maxQP, std::min(oa.startQP + 3, 51u)) << maxP;
        EXPECT_LE(oa.maxQP, 51u);
    }
}

// Window sums and their products beyond 32 bits: frames just below the big-frame limit at a high
// rate, against a 64-bit reference of the window (discarded frames count as 1 bit).
TEST(ExternalRc, WindowSumsAboveThirtyTwoBits)
{
    Handle rc;
    tagRcInitParam p = Init(3840, 2160, 60000000, 30, 20, 40, 20, 40); // 2000000 bits a frame
    ASSERT_EQ(ExternalRcInit(rc.h, &p), 0);
    auto *c = static_cast<ExternalBitRateControl *>(rc.h);
    int64_t acc = 0, largest = 0;
    std::vector<int64_t> window;
    auto push = [&](int64_t bits) {
        window.push_back(bits);
        if (window.size() > 11) {
            acc += window.front() - 2000000;
            window.erase(window.begin());
        }
    };
    for (int i = 0; i < 60; i++) {
        tagRcOutParam o = Result(rc.h);
        int64_t w = acc;
        for (int64_t b : window) {
            w += b - 2000000;
        }
        if (i >= 1) {
            EXPECT_EQ(c->CurRefHisBuff(), w) << i;
            EXPECT_EQ(c->BufRatio(), w * 100 / 2000000) << i;
            largest = std::max(largest, w * 100);
        }
        if (o.isDiscardImg != 0) {
            EXPECT_EQ(o.startQP, c->LastQp());
            push(1);
            continue;
        }
        EXPECT_GE(o.minQP, 20u);
        EXPECT_LE(o.maxQP, 42u); // the P ceiling amplified by at most 2 on a full buffer
        const uint32_t bits = 59000000u - static_cast<uint32_t>(i);
        EXPECT_EQ(Feed(rc.h, o.startQP, bits, i == 0 ? 0 : 6), 0);
        push(bits);
    }
    EXPECT_GT(largest, int64_t{1} << 32);
}

TEST(ExternalRc, HandlePool)
{
    Heard heard;
    std::vector<ExtRcHandle> taken;
    for (;;) {
        ExtRcHandle h = ExternalRcGetHandle();
        if (h == nullptr) {
            break;
        }
        taken.push_back(h);
        ASSERT_LE(taken.size(), 30u);
    }
    EXPECT_EQ(taken.size(), 30u);
    EXPECT_EQ(heard.Count("No available handle!"), 1u);
    const uint32_t id = static_cast<ExternalBitRateControl *>(taken[7])->Id();
    EXPECT_EQ(ExternalRcFreeHandle(taken[7]), 0);
    ExtRcHandle again = ExternalRcGetHandle();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(static_cast<ExternalBitRateControl *>(again)->Id(), id);
    taken[7] = again;
    // A controller that holds no slot (a channel's, id 3) frees nothing.
    ExternalBitRateControl own(3, false);
    EXPECT_EQ(ExternalRcFreeHandle(&own), 1);
    EXPECT_EQ(heard.Count("ExtRc id[3] err"), 1u);
    EXPECT_EQ(ExternalRcGetHandle(), nullptr);
    for (ExtRcHandle h : taken) {
        EXPECT_EQ(ExternalRcFreeHandle(h), 0);
    }
}

TEST(ExternalRc, FrameFormatSwitchesPageDetectionOffUntilASetter)
{
    Handle rc;
    tagRcInitParam p = Init(1280, 720, 1000000, 30, 20, 40, 20, 40);
    p.enablePageDetect = 1;
    ASSERT_EQ(ExternalRcInit(rc.h, &p), 0);
    auto *c = static_cast<ExternalBitRateControl *>(rc.h);
    // Pictures the detector has seen: its statistics are never reset.
    auto seen = [c] {
        uint32_t n = 0;
        for (uint32_t t = 0; t <= MOTION_INVALID; t++) {
            n += c->Detector()->SceneCount(15, t);
        }
        return n;
    };
    std::vector<uint8_t> plane(1280 * 720, 50);
    RcFrameInfo f = screenpic::Frame(1280, 720, 1280, plane.data());
    Result(rc.h, f);
    EXPECT_EQ(seen(), 1u);
    Heard heard;
    f.compressMode = 1;
    Result(rc.h, f);
    EXPECT_EQ(heard.Count("No need for page detection: compressMode: 1, pixelFormat: 1, dynamicRange: 1"), 1u);
    f.compressMode = 0;
    Result(rc.h, f);
    ExternalRcSetBitRate(rc.h, 1200000); // another setter keeps it off
    Result(rc.h, f);
    EXPECT_EQ(seen(), 1u);
    EXPECT_EQ(ExternalRcSetPageDetect(rc.h, 1), 0);
    EXPECT_EQ(heard.Count("set page detection [1] success!"), 1u);
    Result(rc.h, f);
    EXPECT_EQ(seen(), 2u);
    EXPECT_EQ(ExternalRcSetPageDetect(rc.h, 1), 0); // same value
    EXPECT_EQ(ExternalRcSetIQPMin(rc.h, 20), 0);    // same value: trace only
    EXPECT_EQ(ExternalRcSetIQPMin(rc.h, 45), 1);
    EXPECT_EQ(heard.Count("ExtRc [" + std::to_string(c->Id()) + "] fail to set min I frame QP!"), 1u);
    EXPECT_EQ(c->Param().minIqp, 20u);
    EXPECT_EQ(ExternalRcSetFPS(rc.h, 25), 0);
    EXPECT_EQ(c->TarAverBits(), 1200000u / 25);
}

// A slide change in a still presentation through the controller: the encode rate drops to 2 of
// 30 pictures for a second, the rest come back discarded, and the page-mode QP is the start.
TEST(ExternalRc, PageTurnLowersTheFrameRateAndDiscards)
{
    Handle rc;
    tagRcInitParam p = Init(1920, 1080, 1000000, 30);
    p.enablePageDetect = 1;
    ASSERT_EQ(ExternalRcInit(rc.h, &p), 0);
    auto *c = static_cast<ExternalBitRateControl *>(rc.h);
    std::vector<uint8_t> a = screenpic::Plane(1920, 1080, [](uint32_t x, uint32_t y) { return screenpic::TwoColour(x, y, 1); });
    std::vector<uint8_t> b = screenpic::Plane(1920, 1080, [](uint32_t x, uint32_t y) { return screenpic::TwoColour(x, y, 2); });
    RcFrameInfo fa = screenpic::Frame(1920, 1080, 1920, a.data()), fb = screenpic::Frame(1920, 1080, 1920, b.data());
    for (int i = 0; i < 10; i++) {
        tagRcOutParam o = Result(rc.h, fa);
        ASSERT_EQ(o.isDiscardImg, 0u) << i;
        Feed(rc.h, o.startQP, i == 0 ? 300000 : 2000, i == 0 ? 0 : 6);
    }
    tagRcOutParam flip = Result(rc.h, fb); // picture 11: the page
    EXPECT_EQ(flip.motionType, static_cast<uint32_t>(MOTION_PAGE));
    EXPECT_EQ(flip.frameType, 1u);
    EXPECT_TRUE(c->FrameRateReduced());
    EXPECT_EQ(c->Param().frameRate, 2u);
    EXPECT_EQ(c->TarAverBits(), 500000u);
    // Document-like: the start QP comes from the page table (30 at 1 Mbit/s) within the P range.
    EXPECT_EQ(flip.startQP, std::max(c->Param().minPqp, std::min(30u, c->Param().maxPqp)));
    Feed(rc.h, flip.startQP, 400000);
    uint32_t kept = 0, discarded = 0;
    for (int i = 0; i < 30; i++) { // pictures 12..41
        tagRcOutParam o = Result(rc.h, fb);
        if (o.isDiscardImg != 0) {
            EXPECT_EQ(o.frameType, 4u);
            EXPECT_EQ(o.targetBits, 0u);
            discarded++;
        } else {
            kept++;
            Feed(rc.h, o.startQP, 2000);
        }
    }
    EXPECT_EQ(kept, 2u);
    EXPECT_EQ(discarded, 28u);
    EXPECT_FALSE(c->FrameRateReduced()); // back to 30 after the second
    EXPECT_EQ(c->Param().frameRate, 30u);
}

// With temporal layers: the layer control is open from creation, P pictures cycle through the
// layers 2, 1, 2, 0 after the I picture, each layer's first two pictures take the first-frames
// rule with the whole budget, and feedback lands in the layer of its reference type.
TEST(ExternalRc, TemporalLayersThroughTheController)
{
    Handle rc;
    tagRcInitParam p = Init(1280, 720, 3000000, 30, 20, 40, 20, 40);
    p.enableSVCRc = 1;
    ASSERT_EQ(ExternalRcInit(rc.h, &p), 0);
    auto *c = static_cast<ExternalBitRateControl *>(rc.h);
    EXPECT_TRUE(c->Layers().layerCtrlOpen);
    EXPECT_EQ(c->Layers().layer[0].target, 120000);
    EXPECT_EQ(c->Layers().layer[1].target, 100000);
    EXPECT_EQ(c->Layers().layer[2].target, 90000);
    EXPECT_EQ(Result(rc.h).frameType, 2u);
    Feed(rc.h, 30, 200000, 0);
    const uint32_t refOf[3] = {2, 3, 5};
    std::vector<uint32_t> layers;
    int firstFrames = 0;
    for (int i = 0; i < 8; i++) {
        tagRcOutParam o = Result(rc.h);
        const uint32_t l = c->Layers().curLayer;
        layers.push_back(l);
        if (c->Layers().layer[l].frameCnt <= 2) { // each layer's first two pictures
            EXPECT_EQ(Words(o), (std::vector<uint32_t>{0, 1, 20, 40, 35, 100000})) << i;
            firstFrames++;
        } else {
            EXPECT_EQ(o.frameType, 1u);
            EXPECT_GE(o.targetBits, 500u);
        }
        Feed(rc.h, o.startQP, static_cast<uint32_t>(c->Layers().layer[l].target), refOf[l]);
        EXPECT_EQ(c->Layers().layer[l].bits[3], c->Layers().layer[l].target) << i;
    }
    EXPECT_EQ(layers, (std::vector<uint32_t>{2, 1, 2, 0, 2, 1, 2, 0}));
    EXPECT_EQ(firstFrames, 6);
    // An intra picture's bits are shared out: a quarter to the base layer.
    EXPECT_EQ(ExternalRcSetIFrame(rc.h), 0);
    EXPECT_EQ(Result(rc.h).frameType, 2u);
    Feed(rc.h, 30, 400000, 0);
    EXPECT_EQ(c->Layers().layer[0].bits[3], 100000);
    EXPECT_EQ(Result(rc.h).frameType, 1u);
    EXPECT_EQ(c->Layers().curLayer, 2u); // the cycle starts again
}

// Closed loop: bits follow a frame-size model of QP and content complexity; the achieved rate
// settles near the target with QPs inside the limits.
TEST(ExternalRc, ClosedLoopSettlesNearTheTarget)
{
    struct Row {
        const char *name;
        double complexity; // bits at QP 26 relative to the budget
        double swing;      // frame-to-frame change of complexity
    } rows[] = {{"screen", 0.6, 0.02}, {"camera", 2.5, 0.2}};
    for (const Row &r : rows) {
        Handle rc;
        tagRcInitParam p = Init(1920, 1080, 2000000, 30, 20, 45, 20, 45);
        ASSERT_EQ(ExternalRcInit(rc.h, &p), 0);
        const double budget = 2000000.0 / 30;
        uint64_t bits = 0;
        const int frames = 600, settle = 150;
        for (int i = 0; i < frames; i++) {
            tagRcOutParam o = Result(rc.h);
            ASSERT_GE(o.startQP, 20u);
            ASSERT_LE(o.startQP, 45u);
            if (o.isDiscardImg != 0) {
                continue;
            }
            const double cx = r.complexity * (1.0 + r.swing * std::sin(i * 0.7)) * (o.frameType == 2 ? 4 : 1);
            const uint32_t b = static_cast<uint32_t>(budget * cx * std::pow(2.0, (26.0 - o.startQP) / 6.0));
            Feed(rc.h, o.startQP, o.frameType == 3 ? 1 : b, o.frameType == 2 ? 0 : 6);
            if (i >= settle) {
                bits += o.frameType == 3 ? 0 : b;
            }
        }
        const double rate = bits * 30.0 / (frames - settle);
        RecordProperty(std::string(r.name) + "_bps", static_cast<int>(rate));
        EXPECT_NEAR(rate, 2000000.0, 200000.0) << r.name;
    }
}

} // namespace
