// Conversion to I420 as a table: every format built from colour bars by libyuv's inverse
// conversion, converted, and compared with the bars; the size and format checks; the capture
// lock around start, stop and delivery.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "camera_test_support.h"
#include "dev_capture_manager.h"
#include "vlink_test_support.h"
#include "vyra_video_adapt_common.h"
#include "yuv_private.h"

namespace {

// The width is a multiple of 16 because I420ToRawJpeg feeds whole 16-pixel blocks. At 64 x 40 a
// picture takes 3840 bytes and its converted block 64 * 48 * 3 / 2 = 4608, so the tests can tell
// the two sizes apart.
constexpr uint32_t kW = 64;
constexpr uint32_t kH = 40; // the block's rows are rounded up to 48

// The source picture of a format, made from the bars.
std::vector<uint8_t> Encode(int32_t format, const std::vector<uint8_t> &bars, uint32_t w, uint32_t h)
{
    // The planes lie back to back without padding: for 64 x 40, U starts at byte 2560 and V at
    // 3200. Width and height must be even for these offsets to hold.
    const uint8_t *y = bars.data();
    const uint8_t *u = y + w * h;
    const uint8_t *v = u + w * h / 4;
    const int iw = static_cast<int>(w), ih = static_cast<int>(h), cw = iw / 2;
    std::vector<uint8_t> out;
    switch (format) {
    case JBXV_IMAGE_I420:
        return bars;
    case JBXV_IMAGE_YUY2:
        out.resize(2 * w * h);
        libyuv::VyraYuv_I420ToYUY2(y, iw, u, cw, v, cw, out.data(), 2 * iw, iw, ih);
        return out;
    case JBXV_IMAGE_NV12:
    case JBXV_IMAGE_NV12_ROTATE:
        out.resize(w * h * 3 / 2);
        libyuv::VyraYuv_I420ToNV12(y, iw, u, cw, v, cw, out.data(), iw, out.data() + w * h, iw, iw, ih);
        return out;
    case JBXV_IMAGE_NV21:
        out.resize(w * h * 3 / 2);
        libyuv::VyraYuv_I420ToNV21(y, iw, u, cw, v, cw, out.data(), iw, out.data() + w * h, iw, iw, ih);
        return out;
    case JBXV_IMAGE_RGB24:
        out.resize(3 * w * h);
        libyuv::VyraYuv_I420ToRGB24(y, iw, u, cw, v, cw, out.data(), 3 * iw, iw, ih);
        return out;
    case JBXV_IMAGE_ABGR:
        out.resize(4 * w * h);
        libyuv::VyraYuv_I420ToABGR(y, iw, u, cw, v, cw, out.data(), 4 * iw, iw, ih);
        return out;
    case JBXV_IMAGE_MJPEG:
        return I420ToRawJpeg(bars, w, h, 100);
    default:
        // A format without a case gives an empty picture, which the conversion test stops on
        // before it builds a frame.
        return out;
    }
}

struct ConvertRow {
    int32_t format;
    // True where the format carries the same Y, U and V samples in another layout. The bars are
    // constant down each column and change only at even pixels, so halved chroma loses nothing.
    // RGB and JPEG round on the way and are compared by PSNR.
    bool exact;
};

TEST(CaptureManagerConvert, EveryFormatBackToTheBars)
{
    const std::vector<uint8_t> bars = ColourBars(kW, kH);
    for (ConvertRow r : {ConvertRow{JBXV_IMAGE_I420, true}, ConvertRow{JBXV_IMAGE_YUY2, true},
                         ConvertRow{JBXV_IMAGE_NV12, true}, ConvertRow{JBXV_IMAGE_NV21, true},
                         ConvertRow{JBXV_IMAGE_RGB24, false}, ConvertRow{JBXV_IMAGE_ABGR, false},
                         ConvertRow{JBXV_IMAGE_MJPEG, false}}) {
        SCOPED_TRACE(r.format);
        std::vector<uint8_t> src = Encode(r.format, bars, kW, kH);
        ASSERT_FALSE(src.empty());
        _JBX_V_FRAME f{};
        f.format = r.format;
        f.width = kW;
        f.height = kH;
        f.data = src.data();
        f.size = static_cast<int32_t>(src.size());
        ASSERT_EQ(DevCaptureManager::ConvertToI420(f), 0);
        EXPECT_EQ(f.format, JBXV_IMAGE_I420);
        // Even I420 input is copied into a new block. The source stays with the caller, and the
        // new block has to go back through ReleaseBuffer.
        EXPECT_NE(f.data, src.data());
        // The size reported is that of the block with its rounded-up rows, not that of the
        // picture.
        EXPECT_EQ(f.size, static_cast<int32_t>(kW * 48 * 3 / 2));
        if (r.format == JBXV_IMAGE_NV21) {
            // The frame came in with stride 0, so this value was written by the conversion.
            EXPECT_EQ(f.stride, kW);
        }
        if (r.exact) {
            // Comparing all 3840 bytes in one run also fixes the layout: U must follow the 40 real
            // rows at byte 2560, not the 48 rounded rows at 3072.
            EXPECT_EQ(std::memcmp(f.data, bars.data(), bars.size()), 0);
        } else {
            // Above 45 dB the mean squared error is below 255 * 255 / 10^4.5, about 2.06, so
            // samples may be off by little more than one step on average.
            EXPECT_GT(Psnr(f.data, bars.data(), bars.size()), 45.0);
        }
        DevCaptureManager::ReleaseBuffer(f.data);
    }
}

TEST(CaptureManagerConvert, RefusedFramesKeepTheirSourceUntouched)
{
    struct Row {
        const char *name;
        int32_t format;
        uint32_t w, h;
        size_t size;
        // 1 is a frame that fails the format, parity, length or decoding checks; -1 is a side
        // above 8192 or a null data pointer.
        int result;
        // Text expected in the log; null where the row checks only the result.
        const char *line;
    };
    // Each row breaks one rule where it can: the odd sizes come with more bytes than they need.
    // The 8193 rows are also odd and too short, so their -1 and their message show that the side
    // limit is tested first.
    const Row rows[] = {
        {"short YUY2", JBXV_IMAGE_YUY2, kW, kH, 2 * kW * kH - 1, 1, "frame too short"},
        {"short NV12", JBXV_IMAGE_NV12, kW, kH, kW * kH * 3 / 2 - 1, 1, "frame too short"},
        {"short NV21", JBXV_IMAGE_NV21, kW, kH, kW * kH, 1, "frame too short"},
        {"short RGB24", JBXV_IMAGE_RGB24, kW, kH, 3 * kW * kH - 3, 1, "frame too short"},
        {"short ABGR", JBXV_IMAGE_ABGR, kW, kH, 4 * kW * kH - 4, 1, "frame too short"},
        {"short rotating NV12", JBXV_IMAGE_NV12_ROTATE, kW, kH, 100, 1, "frame too short"},
        {"odd width", JBXV_IMAGE_NV12, kW - 1, kH, 2 * kW * kH, 1, "odd frame size refused"},
        {"odd height", JBXV_IMAGE_I420, kW, kH - 1, 2 * kW * kH, 1, "odd frame size refused"},
        {"not a JPEG", JBXV_IMAGE_MJPEG, kW, kH, 64, 1, "ConvertToI420 fail. ret ="},
        {"the capturer's invalid marker", JBXV_IMAGE_INVALID, kW, kH, 2 * kW * kH, 1, nullptr},
        {"an unknown code", 101, kW, kH, 2 * kW * kH, 1, nullptr},
        {"8193 wide", JBXV_IMAGE_I420, 8193, 8, 64, -1, "fetal! frame size invalid [8193-8]."},
        {"8193 high", JBXV_IMAGE_I420, 8, 8193, 64, -1, "fetal! frame size invalid [8-8193]."},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        VlinkLogCapture log;
        std::vector<uint8_t> src(r.size, 0x5A); // exactly the size given: a read past it is caught
        _JBX_V_FRAME f{};
        f.format = r.format;
        f.width = r.w;
        f.height = r.h;
        f.data = src.data();
        f.size = static_cast<int32_t>(src.size());
        EXPECT_EQ(DevCaptureManager::ConvertToI420(f), r.result);
        // A refused frame keeps its pointer, format and size, so whoever supplied it can still
        // release or reuse it. Nothing was allocated, hence no ReleaseBuffer here.
        EXPECT_EQ(f.data, src.data());
        EXPECT_EQ(f.format, r.format);
        EXPECT_EQ(f.size, static_cast<int32_t>(r.size));
        if (r.line != nullptr) {
            EXPECT_TRUE(log.Has(r.line)) << r.line;
        }
    }
    // Size is 0 here as well, yet the null pointer must be what gets reported, with -1 and not the
    // 1 of a short frame.
    _JBX_V_FRAME none{};
    none.format = JBXV_IMAGE_I420;
    none.width = 8;
    none.height = 8;
    VlinkLogCapture log;
    EXPECT_EQ(DevCaptureManager::ConvertToI420(none), -1);
    EXPECT_TRUE(log.Has("frame data is null."));
}

TEST(CaptureManagerConvert, SidesUpTo8192AreConverted)
{
    for (auto size : {std::make_pair(8192u, 8u), std::make_pair(8u, 8192u)}) {
        std::vector<uint8_t> src(size.first * size.second * 3 / 2, 7);
        _JBX_V_FRAME f{};
        f.format = JBXV_IMAGE_I420;
        f.width = size.first;
        f.height = size.second;
        f.data = src.data();
        f.size = static_cast<int32_t>(src.size());
        ASSERT_EQ(DevCaptureManager::ConvertToI420(f), 0);
        EXPECT_EQ(static_cast<uint32_t>(f.size), CaptureI420BlockSize(size.first, size.second));
        // The last V sample of the picture. It sits at the end of the packed planes, which may
        // come before the end of the block.
        EXPECT_EQ(f.data[src.size() - 1], 7);
        DevCaptureManager::ReleaseBuffer(f.data);
    }
}

// Runs the same turn twice, changing only who owns the source block. The result is a new block in
// both runs and is released the same way.
TEST(CaptureManagerConvert, RotatingNv12TurnsAndFreesOnlyItsOwnBlocks)
{
    const uint32_t w = 1280, h = 720;
    const std::vector<uint8_t> bars = ColourBars(w, h);
    const std::vector<uint8_t> nv12 = Encode(JBXV_IMAGE_NV12_ROTATE, bars, w, h);
    for (bool owned : {true, false}) {
        SCOPED_TRACE(owned ? "a block of this library" : "a capturer's block");
        std::vector<uint8_t> lent = nv12;
        _JBX_V_FRAME f{};
        f.format = JBXV_IMAGE_NV12_ROTATE;
        f.width = w;
        f.height = h;
        f.rotation = 90;
        f.size = static_cast<int32_t>(nv12.size());
        if (owned) {
            f.data = new uint8_t[nv12.size()];
            std::memcpy(f.data, nv12.data(), nv12.size());
            f.ownedByLibrary = 1; // freed by the conversion (LeakSanitizer checks it)
        } else {
            f.data = lent.data(); // a free of this would be caught
        }
        ASSERT_EQ(DevCaptureManager::ConvertToI420(f), 0);
        EXPECT_EQ(f.width, 720u);
        EXPECT_EQ(f.height, 1280u);
        // The turn is already in the pixels, so the angle is cleared; a later stage that still saw
        // 90 would turn the picture again.
        EXPECT_EQ(f.rotation, 0u);
        EXPECT_EQ(f.format, JBXV_IMAGE_I420);
        // 1280 rows are already a multiple of 16, so block and picture have the same size here.
        EXPECT_EQ(f.size, static_cast<int32_t>(720 * 1280 * 3 / 2));
        // Turned a quarter clockwise: the first output row is the source's first column, bottom up.
        EXPECT_EQ(f.data[0], bars[(h - 1) * w]);
        EXPECT_EQ(lent, nv12);
        DevCaptureManager::ReleaseBuffer(f.data);
    }
}

TEST(CaptureManager, FramesOnlyBetweenStartAndStopWithTheLockFreeAfter)
{
    // Declared before the manager so that it is destroyed after it: the capturer keeps a reference
    // and counts its own destruction there.
    CountingCapturer::Counts counts;
    DevCaptureManager manager;
    manager.SetCaptureProxy(std::make_unique<CountingCapturer>(counts));
    std::vector<_JBX_V_FRAME> delivered;
    manager.SetFrameCallback([&](_JBX_V_FRAME &f) {
        // Copies the frame record only, so the pixel block is still the one the manager converted
        // into; the test releases it below.
        delivered.push_back(f);
        return 0;
    });
    ASSERT_EQ(manager.Init("cam"), 0);
    std::vector<uint8_t> bars = ColourBars(kW, kH);
    std::vector<uint8_t> yuy2 = Encode(JBXV_IMAGE_YUY2, bars, kW, kH);
    // Builds a fresh record for every delivery, since conversion rewrites the format, data and
    // size of the one it is given.
    auto frame = [&] {
        _JBX_V_FRAME f{};
        f.format = JBXV_IMAGE_YUY2;
        f.width = kW;
        f.height = kH;
        f.data = yuy2.data();
        f.size = static_cast<int32_t>(yuy2.size());
        return f;
    };
    VlinkLogCapture log;
    // DeliverFrame also returns 1 when no callback is installed, so the log line is what proves
    // that the manager itself refused the frame.
    EXPECT_EQ(DeliverFrame(counts, frame()), 1); // not started
    EXPECT_TRUE(log.Has("m_captureMutex lock fail or capture is stopped"));
    tagCameraCaptureParams params{};
    params.uiWidth = kW;
    params.uiHeight = kH;
    ASSERT_EQ(manager.CaptureStart(&params), 0);
    EXPECT_EQ(DeliverFrame(counts, frame()), 0);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].format, JBXV_IMAGE_I420);
    EXPECT_EQ(std::memcmp(delivered[0].data, bars.data(), bars.size()), 0);
    DevCaptureManager::ReleaseBuffer(delivered[0].data);
    ASSERT_EQ(manager.CaptureStop(), 0);
    EXPECT_EQ(counts.stops.load(), 1);
    // Still the one refusal from before the start: starting, delivering and stopping added none.
    EXPECT_EQ(log.Count("m_captureMutex lock fail or capture is stopped"), 1u);
    EXPECT_EQ(DeliverFrame(counts, frame()), 1);
    EXPECT_EQ(log.Count("m_captureMutex lock fail or capture is stopped"), 2u);
    EXPECT_EQ(delivered.size(), 1u);
    // Neither the refused frames nor the stop may leave the capture lock held, or the next start
    // or delivery could not take it.
    ASSERT_TRUE(manager.CaptureMutexForTest().try_lock());
    manager.CaptureMutexForTest().unlock();
    // Only a capture proxy was set on this manager, so the call has nothing to forward to and
    // reports 1.
    EXPECT_EQ(manager.SetIvrParam(0, nullptr), 1);
    EXPECT_TRUE(log.Has("m_csnProxy is null"));
}

} // namespace
