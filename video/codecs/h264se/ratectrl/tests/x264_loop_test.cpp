// The controller driving a real encoder: x264 in constant-QP mode takes each picture's start QP
// and frame type from the controller and reports the picture's size back. On screen content
// with video in a window the achieved rate settles on the target; in a still presentation a
// slide change lowers the encode rate to 2 of 30 pictures for a second.
#include <cstring>
#include <vector>

extern "C" {
#include <x264.h>
}

#include <gtest/gtest.h>

#include "external_rc.h"
#include "external_rc_control.h"
#include "screen_pictures.h"

using namespace screenpic;

namespace {

constexpr uint32_t kW = 640, kH = 360, kFps = 30;

class X264 {
public:
    X264()
    {
        x264_param_t p;
        x264_param_default_preset(&p, "ultrafast", "zerolatency");
        p.i_threads = 1;
        p.i_width = kW;
        p.i_height = kH;
        p.i_csp = X264_CSP_I420;
        p.i_fps_num = kFps;
        p.i_fps_den = 1;
        p.i_keyint_max = X264_KEYINT_MAX_INFINITE;
        p.rc.i_rc_method = X264_RC_CQP;
        p.rc.i_qp_constant = 30;
        p.i_log_level = X264_LOG_NONE;
        x264_param_apply_profile(&p, "high");
        m_enc = x264_encoder_open(&p);
        m_chroma.assign(kW * kH / 4, 128);
    }
    ~X264() { x264_encoder_close(m_enc); }
    bool Ok() const { return m_enc != nullptr; }
    // Bytes of the picture at qp.
    uint32_t Encode(const uint8_t *luma, uint32_t qp, bool idr)
    {
        x264_picture_t pic, out;
        x264_picture_init(&pic);
        pic.img.i_csp = X264_CSP_I420;
        pic.img.i_plane = 3;
        pic.img.plane[0] = const_cast<uint8_t *>(luma);
        pic.img.plane[1] = pic.img.plane[2] = m_chroma.data();
        pic.img.i_stride[0] = kW;
        pic.img.i_stride[1] = pic.img.i_stride[2] = kW / 2;
        pic.i_pts = m_pts++;
        pic.i_qpplus1 = static_cast<int>(qp) + 1;
        pic.i_type = idr ? X264_TYPE_IDR : X264_TYPE_P;
        x264_nal_t *nals;
        int count;
        int bytes = x264_encoder_encode(m_enc, &nals, &count, &pic, &out);
        return bytes > 0 ? static_cast<uint32_t>(bytes) : 0u;
    }

private:
    x264_t *m_enc = nullptr;
    std::vector<uint8_t> m_chroma;
    int64_t m_pts = 0;
};

// Text with video in a window: the window shows another part of a noise canvas each picture,
// softened so that it codes like camera content.
struct WindowClip {
    WindowClip()
    {
        text = Plane(kW, kH, [](uint32_t x, uint32_t y) { return TwoColour(x, y, 21); });
        canvas = Plane(kW, 2 * kH, [](uint32_t x, uint32_t y) {
            uint32_t v = 0;
            for (uint32_t k = 0; k < 4; k++) {
                v += Colourful(x / 4 + k, y / 4, 22) / 4;
            }
            return static_cast<uint8_t>(v);
        });
        frame = text;
    }
    const uint8_t *Picture(uint32_t n)
    {
        const uint32_t x0 = kW / 4, w = kW / 4, dy = (n * 3) % kH, dx = (n * 2) % (kW / 2);
        for (uint32_t y = 0; y < kH; y++) {
            std::memcpy(&frame[y * kW + x0], &canvas[(y + dy) * kW + dx], w);
        }
        return frame.data();
    }
    std::vector<uint8_t> text, canvas, frame;
};

tagRcInitParam Stream(uint32_t bitRate)
{
    tagRcInitParam p;
    std::memset(&p, 0, sizeof(p));
    p.codecType = 2;
    p.profile = 100;
    p.imgWidth = kW;
    p.imgHeight = kH;
    p.minIqp = p.minPqp = 13;
    p.maxIqp = p.maxPqp = 50;
    p.bitRate = bitRate;
    p.frameRate = kFps;
    p.enablePageDetect = 1;
    return p;
}

TEST(X264Loop, AchievedRateSettlesOnTheTarget)
{
    WindowClip clip;
    const uint32_t frames = 30 * kFps;
    // The target: what the clip costs at a mid-range QP, so the controller has room both ways.
    uint64_t calibration = 0;
    {
        X264 enc;
        ASSERT_TRUE(enc.Ok());
        for (uint32_t n = 0; n < frames; n++) {
            calibration += enc.Encode(clip.Picture(n), 28, n == 0) * 8ull;
        }
    }
    const uint32_t target = static_cast<uint32_t>(calibration / 30);
    X264 enc;
    ExternalBitRateControl rc(0, false);
    tagRcInitParam p = Stream(target);
    ASSERT_EQ(rc.InitRcParam(&p), 0);
    uint64_t bits = 0;
    for (uint32_t n = 0; n < frames; n++) {
        const uint8_t *luma = clip.Picture(n);
        RcFrameInfo f = Frame(kW, kH, kW, luma);
        tagRcOutParam o = {};
        ASSERT_EQ(ExternalRcGetResult(&rc, &f, &o), 0);
        if (o.isDiscardImg != 0) {
            continue;
        }
        ASSERT_GE(o.startQP, rc.Param().minPqp < rc.Param().minIqp ? rc.Param().minPqp : rc.Param().minIqp);
        ASSERT_LE(o.startQP, 51u);
        const uint32_t size = o.frameType == 3 ? 0 : enc.Encode(luma, o.startQP, o.frameType == 2) * 8;
        bits += size;
        tagDoruInParam in = {o.startQP, o.frameType == 3 ? 1 : size, o.frameType == 3 ? 1 : 0, size / 8,
                             o.frameType == 2 ? 0u : 6u};
        (void)ExternalRcUpdateParam(&rc, &in);
    }
    const double achieved = bits / 30.0;
    RecordProperty("target_bps", static_cast<int>(target));
    RecordProperty("achieved_bps", static_cast<int>(achieved));
    EXPECT_NEAR(achieved, target, 0.15 * target) << "target " << target;
}

TEST(X264Loop, SlideChangeLowersTheEncodeRate)
{
    // Slides: lines of text (two colours) on white between margins.
    auto slide = [](uint32_t seed) {
        return Plane(kW, kH, [seed](uint32_t x, uint32_t y) {
            const bool text = x >= 32 && x < kW - 32 && y % 24 < 14 && y >= 24 && y < kH - 24;
            return text ? TwoColour(x / 2, y / 2, seed) : static_cast<uint8_t>(235);
        });
    };
    std::vector<uint8_t> a = slide(31), b = slide(32);
    X264 enc;
    ASSERT_TRUE(enc.Ok());
    ExternalBitRateControl rc(1, false);
    tagRcInitParam p = Stream(2000000);
    ASSERT_EQ(rc.InitRcParam(&p), 0);
    std::vector<uint32_t> encoded; // picture numbers x264 got
    for (uint32_t n = 1; n <= 150; n++) {
        const uint8_t *luma = n <= 100 ? a.data() : b.data();
        RcFrameInfo f = Frame(kW, kH, kW, luma);
        tagRcOutParam o = {};
        ASSERT_EQ(ExternalRcGetResult(&rc, &f, &o), 0);
        if (o.isDiscardImg != 0) {
            continue;
        }
        const uint32_t size = enc.Encode(luma, o.startQP, o.frameType == 2) * 8;
        encoded.push_back(n);
        tagDoruInParam in = {o.startQP, size, 0, size / 8, o.frameType == 2 ? 0u : 6u};
        (void)ExternalRcUpdateParam(&rc, &in);
    }
    // Every picture before the change; the change itself; then 2 of the next 30; then all again.
    std::vector<uint32_t> window;
    for (uint32_t n : encoded) {
        if (n > 101 && n <= 131) {
            window.push_back(n);
        }
    }
    EXPECT_EQ(window.size(), 2u);
    EXPECT_EQ(std::count(encoded.begin(), encoded.end(), 101u), 1);
    EXPECT_EQ(std::count_if(encoded.begin(), encoded.end(), [](uint32_t n) { return n <= 100; }), 100);
    EXPECT_GE(std::count_if(encoded.begin(), encoded.end(), [](uint32_t n) { return n > 132; }), 17);
}

} // namespace
