// The built-in pointer images (sizes, byte order, the cleared last row of the second arrow at
// 64 pixels, the bilinear scaling) and the ODM mouse functions against a recording hook table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mouse_interface_link.h"
#include "video_mouse_resource.h"
#include "vlink_clock.h"
#include "vlink_test_support.h"

namespace mouse_resource_test {

TEST(MouseResource, ImagesAtThreeSizesInRgbaOrder)
{
    VideoMouseResource &res = VideoMouseResource::Instance();
    for (int style : {255, 252, 253}) {
        SCOPED_TRACE(style);
        EXPECT_EQ(res.GetArgbPixels(style, 16).size(), 1024u);
        EXPECT_EQ(res.GetArgbPixels(style, 32).size(), 4096u);
        EXPECT_EQ(res.GetArgbPixels(style, 64).size(), 16384u);
        // The 32-pixel image is the source with bytes 0 and 2 swapped.
        const uint8_t *src = VideoMouseResource::SourceImage(static_cast<TagVideoMouseStyle>(style));
        const std::vector<uint8_t> &px = res.GetArgbPixels(style, 32);
        bool anyVisible = false;
        for (size_t i = 0; i < 32 * 32; ++i) {
            ASSERT_EQ(px[i * 4 + 0], src[i * 4 + 2]) << i;
            ASSERT_EQ(px[i * 4 + 1], src[i * 4 + 1]) << i;
            ASSERT_EQ(px[i * 4 + 2], src[i * 4 + 0]) << i;
            ASSERT_EQ(px[i * 4 + 3], src[i * 4 + 3]) << i;
            anyVisible = anyVisible || src[i * 4 + 3] != 0;
        }
        EXPECT_TRUE(anyVisible);
        const tagVideoMouseMemTable *e =
            res.GetMemery(static_cast<TagVideoMouseStyle>(style), VIDEO_MOUSE_LEVEL_64);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->bytes, 16384u);
        EXPECT_EQ(e->pitch, 64u);
        EXPECT_EQ(e->planes, 3u);
        EXPECT_EQ(e->valid, 1);
    }
    // The laser dot: red, never more than alpha 179, a white centre (R, G, B, A here).
    const std::vector<uint8_t> &laser = res.GetArgbPixels(255, 32);
    uint8_t maxAlpha = 0;
    for (size_t i = 0; i < 32 * 32; ++i) {
        maxAlpha = std::max(maxAlpha, laser[i * 4 + 3]);
    }
    EXPECT_LE(maxAlpha, 179);
    EXPECT_GT(maxAlpha, 100);
    const uint8_t *centre = &laser[(16 * 32 + 16) * 4];
    EXPECT_EQ(centre[0], 255);
    EXPECT_EQ(centre[2], 255);
    const uint8_t *rim = &laser[(16 * 32 + 4) * 4];
    EXPECT_EQ(rim[0], 255);
    EXPECT_EQ(rim[2], 0);
    // The arrows stay inside their boxes: 23 x 31 and 18 x 27 from the top-left corner.
    for (auto [style, w, h] : {std::tuple<int, int, int>{252, 23, 31}, {253, 18, 27}}) {
        const std::vector<uint8_t> &a = res.GetArgbPixels(style, 32);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                if (x >= w || y >= h) {
                    ASSERT_EQ(a[(static_cast<size_t>(y) * 32 + x) * 4 + 3], 0) << style << " " << x << "," << y;
                }
            }
        }
        // Near the tip: the opaque black outline; further in the white fill.
        const uint8_t *edge = &a[(4 * 32 + 1) * 4];
        EXPECT_EQ(edge[3], 255);
        EXPECT_LT(edge[0], 100);
        const uint8_t *fill = &a[(12 * 32 + 4) * 4];
        EXPECT_EQ(fill[3], 255);
        EXPECT_EQ(fill[0], 255);
    }
    // The second arrow's 64-pixel image ends in a row of zeros.
    const std::vector<uint8_t> &ios64 = res.GetArgbPixels(253, 64);
    EXPECT_EQ(std::vector<uint8_t>(ios64.end() - 256, ios64.end()), std::vector<uint8_t>(256, 0));
    // Any other pair: an error and the 32-pixel Windows-style arrow.
    VlinkLogCapture log;
    EXPECT_EQ(&res.GetArgbPixels(254, 32), &res.GetArgbPixels(252, 32));
    EXPECT_EQ(&res.GetArgbPixels(252, 48), &res.GetArgbPixels(252, 32));
    EXPECT_TRUE(log.Has("error type, type[254] mouseSize[32]"));
    EXPECT_TRUE(log.Has("error type, type[252] mouseSize[48]"));
}

TEST(MouseResource, BilinearScalingByItsFormula)
{
    // 2 x 2 pixels of 4 bytes to 4 x 4: sx = 2j/4, the last source column and row repeat.
    const uint8_t src[16] = {0, 100, 200, 255, 40, 140, 240, 255, 80, 60, 40, 0, 120, 20, 0, 10};
    uint8_t dst[4 * 4 * 4];
    ASSERT_EQ(VideoMouseResource::BilinearInterpolation(src, 2, 2, 8, dst, 4, 4, 16), 0);
    auto ref = [&](int i, int j, int b) {
        const double sx = 2.0 * j / 4;
        const double sy = 2.0 * i / 4;
        const int x0 = static_cast<int>(sx);
        const int y0 = static_cast<int>(sy);
        const double fx = sx - x0;
        const double fy = sy - y0;
        const int x1 = x0 == 1 ? x0 : x0 + 1;
        const int y1 = y0 == 1 ? y0 : y0 + 1;
        auto p = [&](int x, int y) { return src[y * 8 + x * 4 + b]; };
        return static_cast<uint8_t>(p(x0, y0) * (1 - fx) * (1 - fy) + p(x1, y0) * fx * (1 - fy) +
                                    p(x0, y1) * (1 - fx) * fy + p(x1, y1) * fx * fy);
    };
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            for (int b = 0; b < 4; ++b) {
                EXPECT_EQ(dst[i * 16 + j * 4 + b], ref(i, j, b)) << i << "," << j << "," << b;
            }
        }
    }
    // Column 1 sits half-way: (0 + 40) / 2; column 3 is in the last source column (x1 = x0).
    EXPECT_EQ(dst[4], 20);
    EXPECT_EQ(dst[12], 40);
    EXPECT_EQ(dst[3 * 16 + 12], 120);
    EXPECT_EQ(VideoMouseResource::BilinearInterpolation(nullptr, 2, 2, 8, dst, 4, 4, 16), -1);
    EXPECT_EQ(VideoMouseResource::BilinearInterpolation(src, 2, 2, 8, nullptr, 4, 4, 16), -1);
}

// What the hooks were asked, in order.
std::vector<std::string> g_calls;
int g_positionResult = 0;
const VlinkOsAdaptMouseHooks kRecording = {
    [] {
        g_calls.push_back("init");
        return 0;
    },
    [](bool isLocal, bool hasImage, std::vector<uint8_t> &pixels, int w, int h, int ox, int oy) {
        g_calls.push_back(std::string("icon ") + (isLocal ? "local " : "remote ") + (hasImage ? "image " : "none ") +
                          std::to_string(pixels.size()) + " " + std::to_string(w) + "x" + std::to_string(h) + " " +
                          std::to_string(ox) + "," + std::to_string(oy));
        return 0;
    },
    [](bool isLocal, unsigned id, bool show) {
        g_calls.push_back(std::string("show ") + (isLocal ? "local " : "remote ") + std::to_string(id) +
                          (show ? " on" : " off"));
        return 0;
    },
    [](bool isLocal, int x, int y) {
        g_calls.push_back(std::string("pos ") + (isLocal ? "local " : "remote ") + std::to_string(x) + "," +
                          std::to_string(y));
        return g_positionResult;
    },
};

int g_systemKind = 2;
const VlinkClockSeam kKindSeam = {[] { return uint64_t{1}; }, [](uint32_t) {}, [] { return g_systemKind; }};

VyraVideoMouseRenderParam Render(uint32_t show, uint32_t style, uint32_t size, int x, int y)
{
    VyraVideoMouseRenderParam p{};
    p.isShow = show;
    p.mouseTypeId = style;
    p.mouseSize = size;
    p.posX = x;
    p.posY = y;
    return p;
}

// The remote pointer shown, moved and hidden; the local pointer hiding it and giving it back;
// refused styles and sizes; the pointer size by system kind.
TEST(MouseInterface, ShowHideAndLocalPointerThroughTheHooks)
{
    struct Step {
        enum Kind { kShow, kStart, kStop } kind;
        unsigned id;
        VyraVideoMouseRenderParam render;
        int rc;
        std::vector<std::string> calls;
    };
    for (int kind : {2, 9}) {
        SCOPED_TRACE(kind);
        g_systemKind = kind;
        const std::string big = kind == 9 ? "16384 64x64 32,32" : "4096 32x32 16,16";
        const std::string laser = kind == 9 ? "16384 64x64 0,0" : "4096 32x32 0,0";
        // No image of its own: the lookup's fall-back arrow rides along, unread.
        const std::string none = kind == 9 ? "4096 64x64 32,32" : "4096 32x32 16,16";
        VlinkSeamSetClock(&kKindSeam);
        VlinkOsAdaptSetMouseHooks(&kRecording);
        // A known start: the remote pointer hidden and without an image, no local pointer.
        VyraVideoMouseRenderParam hide = Render(0, 0, 0, 0, 0);
        VideoVlinkShowMouse(5, &hide);
        VideoVlinkMouseStop(200);
        VideoVlinkMouseStop(5);
        VideoVlinkMouseStart(5);
        g_calls.clear();
        const std::vector<Step> steps = {
            {Step::kShow, 5, Render(1, 252, 16, 10, 20), 0,
             {"icon remote image " + big, "pos remote 10,20", "show remote 5 on"}},
            // The same style again: only the position.
            {Step::kShow, 5, Render(1, 252, 16, 11, 21), 0, {"pos remote 11,21"}},
            // Another style: a new image, no second show.
            {Step::kShow, 5, Render(1, 255, 32, 12, 22), 0, {"icon remote image " + laser, "pos remote 12,22"}},
            // Refused style and size: no image, the position all the same.
            {Step::kShow, 5, Render(1, 254, 32, 13, 23), 0, {"pos remote 13,23"}},
            {Step::kShow, 5, Render(1, 252, 48, 14, 24), 0, {"pos remote 14,24"}},
            // The local pointer hides the remote one; remote requests only warn meanwhile.
            {Step::kStart, 200, {}, 0, {"show remote 5 off", "icon local image " + laser}},
            {Step::kShow, 5, Render(1, 252, 32, 15, 25), 0, {}},
            // Stopped, it gives back the remote pointer it hid.
            {Step::kStop, 200, {}, 0, {"show remote 5 on", "icon local none " + none}},
            // Stopping the remote pointer: hidden, and the next show sets its image again but
            // calls no show hook while it still counts as shown.
            {Step::kStop, 5, {}, 0,
             kind == 9 ? std::vector<std::string>{"icon local none " + none, "show remote 5 off"}
                       : std::vector<std::string>{"show remote 5 off"}},
            {Step::kShow, 5, Render(1, 252, 32, 16, 26), 0, {"icon remote image " + big, "pos remote 16,26"}},
            // Only a hide clears it; the next show shows again.
            {Step::kShow, 5, Render(0, 252, 32, 0, 0), 0, {"show remote 5 off"}},
            {Step::kShow, 5, Render(1, 252, 32, 17, 27), 0, {"pos remote 17,27", "show remote 5 on"}},
        };
        for (size_t k = 0; k < steps.size(); ++k) {
            SCOPED_TRACE(k);
            const Step &st = steps[k];
            g_calls.clear();
            VyraVideoMouseRenderParam r = st.render;
            int rc = st.kind == Step::kShow ? VideoVlinkShowMouse(st.id, &r)
                     : st.kind == Step::kStart ? VideoVlinkMouseStart(st.id)
                                               : VideoVlinkMouseStop(st.id);
            EXPECT_EQ(rc, st.rc);
            EXPECT_EQ(g_calls, st.calls);
        }
        // A failing position hook fails the request.
        VlinkLogCapture log;
        g_positionResult = 1;
        VyraVideoMouseRenderParam r = Render(1, 252, 32, 1, 1);
        EXPECT_EQ(VideoVlinkShowMouse(5, &r), 1);
        EXPECT_TRUE(log.Has("Set remote mouse position fail"));
        EXPECT_EQ(VideoVlinkSetMousePosition(3, 4), 1);
        g_positionResult = 0;
        EXPECT_EQ(VideoVlinkSetMousePosition(3, 4), 0);
        EXPECT_EQ(VideoVlinkShowMouse(5, nullptr), 1);
        EXPECT_TRUE(log.Has("null mouseParam!"));
        EXPECT_EQ(VideoVlinkMouseSetParam(5, nullptr), 1);
        EXPECT_EQ(VideoVlinkUploadLocalMouse(200, 1), 1);
        EXPECT_TRUE(log.Has("not adapt, VideoVlinkUploadLocalMouse ok!"));
        EXPECT_EQ(VideoVlinkSetDispParam(1, 1920, 1080, 60), 1);
        EXPECT_TRUE(log.Has("OsSetDispParam, displayId[1], width[1920], height[1080], frameRate[60]"));
        g_calls.clear();
        EXPECT_EQ(VideoVlinkMouseInit(), 0);
        EXPECT_EQ(g_calls, std::vector<std::string>{"init"});
        EXPECT_TRUE(log.Has("VideoVlinkMouseInit success!"));
        VlinkOsAdaptSetMouseHooks(nullptr);
        VlinkSeamSetClock(nullptr);
    }
}

}  // namespace mouse_resource_test
