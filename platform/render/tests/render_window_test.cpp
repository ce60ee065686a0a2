// Render windows against a private Xvfb: size, the canvas reaching the window, a destroyed window.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

#include "vyra_render.h"
#include "vyra_test_x11.h"

namespace {

class RenderWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server_ = new vyra::test::X11Server;
        ASSERT_TRUE(server_->Start({"Xvfb", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"}, ""));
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
    void TearDown() override { XCloseDisplay(d_); }
    Window Make(int w, int h)
    {
        Window win = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, w, h, 0, 0, 0);
        XMapWindow(d_, win);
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
    EXPECT_EQ(VyraRenderIsShared(win), 1);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t *p = px + y * stride + x * 4;
            p[0] = static_cast<uint8_t>(x * 3); // blue
            p[1] = static_cast<uint8_t>(y * 5); // green
            p[2] = y < height / 2 ? 200 : 20;   // red: top half bright
            p[3] = 0xFF;
        }
    }
    ASSERT_EQ(VyraRenderPresent(win), VYRA_RENDER_OK);
    XImage *img = XGetImage(d_, w, 0, 0, 64, 48, AllPlanes, ZPixmap);
    ASSERT_NE(img, nullptr);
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
    XSync(d_, False);
    ASSERT_EQ(VyraRenderGetSize(win, &width, &height), VYRA_RENDER_OK);
    EXPECT_EQ(width, 100u);
    EXPECT_EQ(height, 30u);
    ASSERT_EQ(VyraRenderCanvas(win, width, height, &px, &stride), VYRA_RENDER_OK);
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
    XDestroyWindow(d_, w);
    XSync(d_, False);
    uint32_t width = 0;
    uint32_t height = 0;
    EXPECT_EQ(VyraRenderGetSize(win, &width, &height), VYRA_RENDER_WINDOW_GONE);
    EXPECT_EQ(VyraRenderPresent(win), VYRA_RENDER_WINDOW_GONE);
    VyraRenderClose(win);
    VyraRenderWindow *none = nullptr;
    EXPECT_EQ(VyraRenderOpen(static_cast<uint32_t>(w), &none), VYRA_RENDER_WINDOW_GONE);
    EXPECT_EQ(none, nullptr);
}

} // namespace
