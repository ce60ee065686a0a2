// Render windows against a private Xvfb: size, the canvas reaching the window, a destroyed window,
// XRender from the shared canvas, what kind of GL ES the server offers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <vector>

#include "vyra_render.h"
#include "vyra_test_x11.h"

namespace {

// Starts one Xvfb for the whole suite and gives each test its own connection to it, separate from
// the one VyraRenderOpen makes. Tests create, resize and destroy windows and read pixels back
// through d_, so they see what the server holds rather than what the renderer believes. Both
// connections reach the same server through DISPLAY, which is set before the first test runs.
class RenderWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server_ = new vyra::test::X11Server;
        // With -noreset the server keeps its state when its last client leaves, as happens between
        // tests. Depth 24 is one that VyraRenderOpen accepts.
        ASSERT_TRUE(server_->Start({"Xvfb", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"}, ""));
        // VyraRenderOpen takes no display name and lets Xlib read this variable.
        setenv("DISPLAY", server_->Display().c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override
    {
        d_ = XOpenDisplay(server_->Display().c_str());
        ASSERT_NE(d_, nullptr);
    }
    // Closing the connection also destroys the windows a test left behind.
    void TearDown() override { XCloseDisplay(d_); }
    Window Make(int w, int h)
    {
        Window win = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, w, h, 0, 0, 0);
        XMapWindow(d_, win);
        // The window must exist on the server before another connection asks for it by id.
        XSync(d_, False);
        return win;
    }
    static vyra::test::X11Server *server_;
    Display *d_ = nullptr;
};
vyra::test::X11Server *RenderWindowTest::server_ = nullptr;

TEST_F(RenderWindowTest, CanvasReachesTheWindowAndAResizeIsSeen)
{
    Window w = Make(64, 48);
    VyraRenderWindow *win = nullptr;
    ASSERT_EQ(VyraRenderOpen(static_cast<uint32_t>(w), &win), VYRA_RENDER_OK);
    uint32_t width = 0;
    uint32_t height = 0;
    ASSERT_EQ(VyraRenderGetSize(win, &width, &height), VYRA_RENDER_OK);
    EXPECT_EQ(width, 64u);
    EXPECT_EQ(height, 48u);
    uint8_t *px = nullptr;
    uint32_t stride = 0;
    ASSERT_EQ(VyraRenderCanvas(win, width, height, &px, &stride), VYRA_RENDER_OK);
    // Makes sure the test covers the shared memory path and has not quietly fallen back to plain
    // memory.
    EXPECT_EQ(VyraRenderIsShared(win), 1);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t *p = px + y * stride + x * 4;
            // The largest values are 63 * 3 = 189 and 47 * 5 = 235, so neither gradient wraps
            // around.
            p[0] = static_cast<uint8_t>(x * 3); // blue
            p[1] = static_cast<uint8_t>(y * 5); // green
            p[2] = y < height / 2 ? 200 : 20;   // red: top half bright
            p[3] = 0xFF;
        }
    }
    ASSERT_EQ(VyraRenderPresent(win), VYRA_RENDER_OK);
    // No sync is needed first: VyraRenderPresent returns only after the server has drawn.
    XImage *img = XGetImage(d_, w, 0, 0, 64, 48, AllPlanes, ZPixmap);
    ASSERT_NE(img, nullptr);
    // Samples a coarse grid. At x = 9, y = 7 it expects blue 27, green 35 and red 200.
    for (int y = 0; y < 48; y += 7) {
        for (int x = 0; x < 64; x += 9) {
            const unsigned long v = XGetPixel(img, x, y);
            EXPECT_EQ(v & 0xFF, static_cast<unsigned long>(static_cast<uint8_t>(x * 3)));
            EXPECT_EQ((v >> 8) & 0xFF, static_cast<unsigned long>(static_cast<uint8_t>(y * 5)));
            EXPECT_EQ((v >> 16) & 0xFF, y < 24 ? 200u : 20u);
        }
    }
    XDestroyImage(img);
    XResizeWindow(d_, w, 100, 30);
    // Ensures the server has resized the window before the renderer asks on its own connection.
    XSync(d_, False);
    ASSERT_EQ(VyraRenderGetSize(win, &width, &height), VYRA_RENDER_OK);
    EXPECT_EQ(width, 100u);
    EXPECT_EQ(height, 30u);
    // The size differs from 64 x 48, so this replaces the canvas and the old px is no longer
    // valid.
    ASSERT_EQ(VyraRenderCanvas(win, width, height, &px, &stride), VYRA_RENDER_OK);
    // 100 pixels of 4 bytes; the row may be longer, but not shorter.
    EXPECT_GE(stride, 400u);
    EXPECT_EQ(VyraRenderPresent(win), VYRA_RENDER_OK);
    VyraRenderClose(win);
}

TEST_F(RenderWindowTest, ADestroyedWindowIsGoneNotAnError)
{
    Window w = Make(32, 32);
    VyraRenderWindow *win = nullptr;
    ASSERT_EQ(VyraRenderOpen(static_cast<uint32_t>(w), &win), VYRA_RENDER_OK);
    uint8_t *px = nullptr;
    uint32_t stride = 0;
    ASSERT_EQ(VyraRenderCanvas(win, 32, 32, &px, &stride), VYRA_RENDER_OK);
    // Destroyed behind the renderer's back, while it still holds a canvas and a GC.
    XDestroyWindow(d_, w);
    XSync(d_, False);
    uint32_t width = 0;
    uint32_t height = 0;
    EXPECT_EQ(VyraRenderGetSize(win, &width, &height), VYRA_RENDER_WINDOW_GONE);
    // The canvas outlives the window, so the request is really sent and the answer comes from the
    // server's error.
    EXPECT_EQ(VyraRenderPresent(win), VYRA_RENDER_WINDOW_GONE);
    // Closing must still work when the window is already gone.
    VyraRenderClose(win);
    VyraRenderWindow *none = nullptr;
    EXPECT_EQ(VyraRenderOpen(static_cast<uint32_t>(w), &none), VYRA_RENDER_WINDOW_GONE);
    // Open leaves the caller's pointer untouched when it fails.
    EXPECT_EQ(none, nullptr);
}

// XRender reads a picture that is the window's own canvas from shared memory; the window shows
// the same as from a copy of it in plain memory, whether the picture covers the window (drawn to
// it in one step) or leaves black bars (drawn off-screen first), at its own size or scaled.
TEST_F(RenderWindowTest, XRenderDrawsTheSharedCanvasAsItDrawsPlainMemory)
{
    constexpr uint32_t kFw = 64;
    constexpr uint32_t kFh = 48;
    // Both passes get the same picture, so differing pixels can only come from the way it was
    // drawn.
    auto paint = [](uint8_t *px, uint32_t stride) {
        for (uint32_t y = 0; y < kFh; ++y) {
            for (uint32_t x = 0; x < kFw; ++x) {
                uint8_t *p = px + y * stride + x * 4;
                p[0] = static_cast<uint8_t>(x * 4);
                p[1] = static_cast<uint8_t>(y * 5);
                p[2] = y < kFh / 2 ? 200 : 20;
                p[3] = 0xFF;
            }
        }
    };
    // Window size, then the picture's rectangle in it. The last row is 96 wide with the picture
    // from 16 to 80, which leaves a 16-pixel bar on each side.
    struct Row {
        const char *name;
        uint32_t ww, wh;
        float left, top, right, bottom;
    } rows[] = {
        {"covers the window at its own size", kFw, kFh, 0, 0, kFw, kFh},
        {"covers the window scaled down", kFw / 2, kFh / 2, 0, 0, kFw / 2, kFh / 2},
        {"between bars", kFw + 32, kFh, 16, 0, kFw + 16, kFh},
    };
    for (const Row &row : rows) {
        // Index 0 holds the pixels drawn from plain memory, index 1 those from the shared canvas.
        std::vector<unsigned long> shown[2];
        for (int shared = 0; shared < 2; ++shared) {
            // A new window for each pass, so nothing drawn by the previous one can pass for a
            // result.
            Window w = Make(static_cast<int>(row.ww), static_cast<int>(row.wh));
            VyraRenderWindow *win = nullptr;
            ASSERT_EQ(VyraRenderOpen(static_cast<uint32_t>(w), &win), VYRA_RENDER_OK);
            ASSERT_EQ(VyraRenderXrInit(win), VYRA_RENDER_OK);
            uint8_t *px = nullptr;
            uint32_t stride = 0;
            std::vector<uint8_t> plain(kFw * kFh * 4);
            if (shared != 0) {
                ASSERT_EQ(VyraRenderCanvas(win, kFw, kFh, &px, &stride), VYRA_RENDER_OK);
                EXPECT_EQ(VyraRenderIsShared(win), 1);
            } else {
                px = plain.data();
                stride = kFw * 4;
            }
            paint(px, stride);
            // In the first row the shared pass is copied straight into the window, while the plain
            // pass goes through XRender. The final 0 means no watermark.
            ASSERT_EQ(VyraRenderXrDraw(win, row.ww, row.wh, px, kFw, kFh, stride, row.left, row.top, row.right,
                                       row.bottom, 0),
                      VYRA_RENDER_OK)
                << row.name;
            XImage *img = XGetImage(d_, w, 0, 0, row.ww, row.wh, AllPlanes, ZPixmap);
            ASSERT_NE(img, nullptr);
            for (uint32_t y = 0; y < row.wh; ++y) {
                for (uint32_t x = 0; x < row.ww; ++x) {
                    // Drops the bits above the 24 colour bits, which carry no colour.
                    shown[shared].push_back(XGetPixel(img, static_cast<int>(x), static_cast<int>(y)) & 0xFFFFFF);
                }
            }
            XDestroyImage(img);
            VyraRenderClose(win);
            XDestroyWindow(d_, w);
        }
        // Equal pictures could still both be wrong, so fixed pixels are checked below as well.
        EXPECT_EQ(shown[0], shown[1]) << row.name;
        const std::vector<unsigned long> &px = shown[1];
        if (row.ww == kFw + 32) {
            EXPECT_EQ(px[10 * row.ww + 5], 0u) << row.name << ": the bar is black";
            EXPECT_EQ(px[10 * row.ww + row.ww - 5], 0u) << row.name;
            // Window column 24 is picture column 8: blue 8 * 4 = 32, green 10 * 5 = 50, red 200 in
            // the top half.
            EXPECT_EQ(px[10 * row.ww + 16 + 8], (200ul << 16) | (50ul << 8) | 32ul) << row.name;
        } else if (row.ww == kFw) {
            EXPECT_EQ(px[10 * row.ww + 8], (200ul << 16) | (50ul << 8) | 32ul) << row.name;
            EXPECT_EQ(px[40 * row.ww + 8], (20ul << 16) | (200ul << 8) | 32ul) << row.name;
        } else {
            // At half size, rows 5 and 20 read near picture rows 10 and 40, well away from the
            // edge at 24. Only red is checked, as blue and green are blended from neighbouring
            // pixels.
            EXPECT_EQ(px[5 * row.ww + 4] >> 16, 200ul) << row.name << ": red on top";
            EXPECT_EQ(px[20 * row.ww + 4] >> 16, 20ul) << row.name;
        }
    }
}

// The GL ES of a server without a graphics device (Xvfb) is Mesa's software rasterizer.
TEST_F(RenderWindowTest, GlEsOfThisServerRasterizesOnTheProcessor)
{
    Window w = Make(32, 32);
    VyraRenderWindow *win = nullptr;
    ASSERT_EQ(VyraRenderOpen(static_cast<uint32_t>(w), &win), VYRA_RENDER_OK);
    EXPECT_EQ(VyraRenderGlOnProcessor(win), 0) << "no context yet";
    const int rc = VyraRenderGlInit(win);
    // Missing libraries are a property of the machine, so the test is skipped; the window is
    // closed first because the skip returns.
    if (rc == VYRA_RENDER_NO_LIBRARY) {
        VyraRenderClose(win);
        GTEST_SKIP() << "no GL ES libraries on this machine";
    }
    ASSERT_EQ(rc, VYRA_RENDER_OK);
    EXPECT_EQ(VyraRenderGlOnProcessor(win), 1);
    VyraRenderGlRelease(win);
    // The answer must not outlast the context. VyraRenderClose releases GL once more, so a second
    // release has to be harmless.
    EXPECT_EQ(VyraRenderGlOnProcessor(win), 0) << "released";
    VyraRenderClose(win);
    XDestroyWindow(d_, w);
}

} // namespace
