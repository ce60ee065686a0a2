// The window renderers on a private Xvfb: pixels read back from the window and compared with the
// test's own libyuv conversion, the watermark's AND, windows that change or go, the adapter's
// fallback on this machine, the device renderers' pacing on the library's clock, and the render
// API fed from two threads.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "render_backend.h"
#include "render_fakes.h"
#include "vlink_clock.h"
#include "vlink_test_support.h"
#include "vyra_test_x11.h"
#include "vyra_video_adapt_common.h"
#include "vyra_video_vlink_cv_binder.h"
#include "vyra_video_vlink_render.h"
#include "vyra_video_vlink_render_win_adapter.h"
#include "vyra_video_vlink_render_win_device.h"
#include "vyra_video_vlink_render_win_gdi.h"
#include "vyra_video_vlink_render_win_watermark.h"
#include "yuv_private.h"
#include "vyra_test_temp_dir.h"

namespace {

// The X server shared by the tests in this program. XvfbEnvironment creates it before the first
// test and deletes it after the last, and the fixture takes the display name from it.
vyra::test::X11Server *g_server = nullptr;

// Starts one virtual server for the whole run. The screen has 24 bit depth, which gives the 8 bits
// per channel that Read unpacks. With -noreset the server keeps its state when the last client
// disconnects, which happens between tests as each one opens and closes its own connection.
class XvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_server = new vyra::test::X11Server;
        ASSERT_TRUE(g_server->Start({"Xvfb", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"}, ""));
        // Replaces a display already set in the environment, so that code which opens the default
        // display reaches this server and not the desktop of the person running the tests.
        setenv("DISPLAY", g_server->Display().c_str(), 1);
    }
    void TearDown() override
    {
        delete g_server;
        g_server = nullptr;
    }
};
// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// environment and deletes it, so nothing here may.
const auto *g_env = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// Channels are plain ints so that Near can subtract them without wrapping around.
struct Rgb {
    int r, g, b;
};

// An I420 frame whose picture the test paints in 32-bit pixels first (kept for the comparison).
struct TestPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    // Holds the painted picture at first. The constructor then overwrites it with the picture
    // converted to I420 and back, so At returns the colours after the loss of that conversion, not
    // the exact colours of the paint function.
    std::vector<uint8_t> argb;
    OsvGraphicBuffer *frame = nullptr;

    TestPicture(uint32_t w, uint32_t h, Rgb (*paint)(uint32_t x, uint32_t y, uint32_t w, uint32_t h))
        : width(w), height(h), argb(static_cast<size_t>(w) * h * 4)
    {
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                const Rgb c = paint(x, y, w, h);
                uint8_t *p = argb.data() + (static_cast<size_t>(y) * w + x) * 4;
                // The bytes of a pixel lie in the order blue, green, red, alpha, which is how
                // libyuv stores ARGB in memory on a little-endian machine. At reads them back in
                // the same order.
                p[0] = static_cast<uint8_t>(c.b);
                p[1] = static_cast<uint8_t>(c.g);
                p[2] = static_cast<uint8_t>(c.r);
                p[3] = 255;
            }
        }
        // The picture holds one reference to the frame until its destructor drops it. Tests that
        // expect a count of 1 after drawing thereby check that the renderer kept no reference of
        // its own.
        frame = MakeTestFrame(1, w, h);
        OsvGraphicBufferAddr a{};
        frame->GetImageAddr(a);
        OsvGraphicBufferInfo info{};
        // The plane strides come from the buffer, because they may be wider than the picture and
        // need not be w or w / 2.
        frame->GetImageInfo(info);
        libyuv::VyraYuv_ARGBToI420(argb.data(), static_cast<int>(w * 4), a.addr[0], static_cast<int>(info.stride[0]),
                                   a.addr[1], static_cast<int>(info.stride[1]), a.addr[2],
                                   static_cast<int>(info.stride[2]), static_cast<int>(w), static_cast<int>(h));
        // What the window should show: the frame as libyuv turns it back.
        libyuv::VyraYuv_I420ToARGB(a.addr[0], static_cast<int>(info.stride[0]), a.addr[1],
                                   static_cast<int>(info.stride[1]), a.addr[2], static_cast<int>(info.stride[2]),
                                   argb.data(), static_cast<int>(w * 4), static_cast<int>(w), static_cast<int>(h));
    }
    ~TestPicture() { frame->DecreaseRef(); }
    Rgb At(uint32_t x, uint32_t y) const
    {
        const uint8_t *p = argb.data() + (static_cast<size_t>(y) * width + x) * 4;
        return {p[2], p[1], p[0]};
    }
};

Rgb Bars(uint32_t x, uint32_t, uint32_t w, uint32_t)
{
    static const Rgb bars[8] = {{235, 235, 235}, {235, 235, 16},  {16, 235, 235}, {16, 235, 16},
                                {235, 16, 235},  {235, 16, 16}, {16, 16, 235},  {16, 16, 16}};
    // Splits the width into eight equal bars. At 1280 columns a bar is 160 wide: x = 159 gives
    // index 0 and x = 160 gives 1. As x stays below w, the index does not pass 7.
    return bars[x * 8 / w];
}

// Different halves make a picture drawn upside down visible, which vertical bars would not show.
Rgb RedOverBlue(uint32_t, uint32_t y, uint32_t, uint32_t h)
{
    return y < h / 2 ? Rgb{220, 30, 30} : Rgb{30, 30, 220};
}

// One flat colour, so scaling does not change it and the effect of a watermark can be computed for
// each pixel. The three channels differ, so that swapped channels are noticed.
Rgb Mid(uint32_t, uint32_t, uint32_t, uint32_t)
{
    return {200, 180, 160};
}

// Fixture for the tests that draw into a real window. It has its own connection to the server,
// makes the windows, reads their pixels back and checks at the end that no frame buffer was
// leaked. Renderers and pictures are locals of the test body, so they are gone by the time
// TearDown counts.
class RenderX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        d_ = XOpenDisplay(g_server->Display().c_str());
        ASSERT_NE(d_, nullptr);
        // The number of buffers alive before the test; TearDown expects the same number again.
        live_ = OsvGraphicBuffer::LiveCount();
        VlinkCvSeamSetHandleSource(nullptr);
    }
    void TearDown() override
    {
        // A test that destroys its window itself must clear windows_ too. Destroying an id twice
        // raises a BadWindow error, which Xlib's default handler answers by ending the process.
        for (Window w : windows_) {
            XDestroyWindow(d_, w);
        }
        XCloseDisplay(d_);
        EXPECT_EQ(OsvGraphicBuffer::LiveCount(), live_);
    }
    uint32_t MakeWindow(int w, int h)
    {
        // The grey background differs from black and from the test pictures, so an area that a
        // renderer never painted cannot pass for a black bar.
        Window win = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, w, h, 0, 0, 0x808080);
        XMapWindow(d_, win);
        // Waits until the server has handled the requests. The id is about to be used by a
        // renderer, whose requests could otherwise arrive before the window exists.
        XSync(d_, False);
        windows_.push_back(win);
        return static_cast<uint32_t>(win);
    }
    // Reads the window back from the server into rows of w pixels, so pixel (x, y) is at y * w +
    // x. If the image cannot be fetched the result is empty, which is why some tests check the
    // size before indexing.
    std::vector<Rgb> Read(uint32_t win, int w, int h)
    {
        XSync(d_, False);
        XImage *img = XGetImage(d_, win, 0, 0, w, h, AllPlanes, ZPixmap);
        std::vector<Rgb> out;
        if (img == nullptr) {
            return out;
        }
        out.reserve(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const unsigned long v = XGetPixel(img, x, y);
                // The pixel value has red in the highest of its three bytes: 0xDC1E1E becomes 220,
                // 30, 30.
                out.push_back({static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                               static_cast<int>(v & 0xFF)});
            }
        }
        XDestroyImage(img);
        return out;
    }
    static tagOS_S_SOFT_VO_CHN_PARAM Channel(uint32_t window, int32_t mode, int32_t aspect)
    {
        // Zeroes the parameters first, so the watermark is off unless the test turns it on
        // afterwards.
        tagOS_S_SOFT_VO_CHN_PARAM p{};
        p.renderMode = mode;
        p.window = window;
        p.params.aspectRatioMode = aspect;
        return p;
    }
    // Compares channel by channel, with the tolerance included. A tolerance of 0 asks for exact
    // equality.
    static bool Near(const Rgb &a, const Rgb &b, int tol)
    {
        return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
    }
    // Lists the temporary directory named by TMPDIR at the moment of the call, so the variable has
    // to be set before the first listing. The entries "." and ".." are included; a directory that
    // cannot be opened gives an empty set.
    static std::set<std::string> TempFiles()
    {
        std::set<std::string> names;
        const char *dir = getenv("TMPDIR");
        DIR *d = opendir(dir != nullptr ? dir : "/tmp");
        if (d != nullptr) {
            while (dirent *e = readdir(d)) {
                names.insert(e->d_name);
            }
            closedir(d);
        }
        return names;
    }
    Display *d_ = nullptr;
    std::vector<Window> windows_;
    uint32_t live_ = 0;
};

TEST_F(RenderX11Test, ProcessorRendererDrawsColourBarsAsLibyuvConvertsThem)
{
    const uint32_t win = MakeWindow(1280, 720);
    DevRenderWinGdi gdi;
    tagOS_S_SOFT_VO_CHN_PARAM p = Channel(win, JBXV_RENDER_GDI, 4);
    ASSERT_EQ(gdi.Init(&p), 0);
    TestPicture bars(1280, 720, &Bars);
    ASSERT_EQ(gdi.RenderFrame(bars.frame), 0);
    const std::vector<Rgb> px = Read(win, 1280, 720);
    ASSERT_EQ(px.size(), 1280u * 720u);
    size_t off = 0;
    for (uint32_t y = 0; y < 720; y += 9) {
        for (uint32_t x = 0; x < 1280; x += 7) {
            // Counts mismatches instead of checking each pixel, so a broken conversion gives one
            // failure and not thousands. The steps of 7 and 9 take 183 x 80 = 14640 samples and
            // move across the bars at changing offsets.
            off += Near(px[y * 1280 + x], bars.At(x, y), 3) ? 0 : 1;
        }
    }
    EXPECT_EQ(off, 0u);
    EXPECT_EQ(bars.frame->GetRefCount(), 1u);
}

TEST_F(RenderX11Test, SmallPictureIsDrawnUprightBetweenBlackBars)
{
    const uint32_t win = MakeWindow(1280, 720);
    DevRenderWinGdi gdi;
    tagOS_S_SOFT_VO_CHN_PARAM p = Channel(win, JBXV_RENDER_GDI, 4);
    ASSERT_EQ(gdi.Init(&p), 0);
    TestPicture pic(640, 480, &RedOverBlue);
    ASSERT_EQ(gdi.RenderFrame(pic.frame), 0);
    const std::vector<Rgb> px = Read(win, 1280, 720);
    for (uint32_t y = 0; y < 720; y += 11) {
        // Scaling 640 x 480 to a height of 720 gives 960 x 720, which leaves (1280 - 960) / 2 =
        // 160 columns on each side. Columns 159 and 1120 are the last black one on the left and
        // the first on the right, so a placement off by one is caught.
        EXPECT_TRUE(Near(px[y * 1280 + 0], {0, 0, 0}, 0));
        EXPECT_TRUE(Near(px[y * 1280 + 159], {0, 0, 0}, 0));
        EXPECT_TRUE(Near(px[y * 1280 + 1120], {0, 0, 0}, 0));
        EXPECT_TRUE(Near(px[y * 1280 + 1279], {0, 0, 0}, 0));
    }
    // Window column 640 is picture column (640 - 160) / 1.5 = 320. The rows need not match
    // exactly, as each half has a single colour.
    EXPECT_TRUE(Near(px[100 * 1280 + 640], pic.At(320, 60), 4)) << "red on top";
    EXPECT_TRUE(Near(px[600 * 1280 + 640], pic.At(320, 400), 4)) << "blue below";
    EXPECT_GT(px[100 * 1280 + 640].r, 150);
    EXPECT_GT(px[600 * 1280 + 640].b, 150);
}

TEST_F(RenderX11Test, WatermarkDarkensThePictureByAndAndLeavesNoFileBehind)
{
    if (GetOpencvHandle() == nullptr) {
        GTEST_SKIP() << "libvyra_cvwrap.so is not built in this tree";
    }
    // A private temporary directory, which nothing else writes to.
    const vyra::test::TempDir scratch("vlink_render");
    ASSERT_FALSE(scratch.path().empty());
    const char *tmpl = scratch.path().c_str();
    const char *oldTmp = getenv("TMPDIR");
    // Copied into a string, because the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    const std::string savedTmp = oldTmp != nullptr ? oldTmp : "";
    setenv("TMPDIR", tmpl, 1);
    const std::set<std::string> before = TempFiles();
    // An empty directory lists just "." and "..".
    ASSERT_EQ(before.size(), 2u);
    const uint32_t win = MakeWindow(1280, 720);
    DevRenderWinGdi gdi;
    tagOS_S_SOFT_VO_CHN_PARAM p = Channel(win, JBXV_RENDER_GDI, 4);
    p.params.waterMarkEnable = 1;
    std::strcpy(p.params.waterMarkText, "Corvalink");
    ASSERT_EQ(gdi.Init(&p), 0);
    TestPicture pic(640, 480, &Mid);
    ASSERT_EQ(gdi.RenderFrame(pic.frame), 0);
    const std::vector<Rgb> px = Read(win, 1280, 720);
    // The watermark is made for the placement (960 x 720 at x 160).
    CMat *wm = DevRenderWinWatermark::GetInstance().GenerateWatermark("Corvalink", 960, 720);
    ASSERT_EQ(vlinkcv::CMatCols(wm), 960);
    // Taken near the corner of the placement, at a spot that has to be free of text, as the
    // reference for the bare picture. Reading it from the window puts the conversion error on both
    // sides of the comparison below.
    const Rgb picture = px[5 * 1280 + 165];
    size_t darker = 0;
    size_t wrong = 0;
    for (uint32_t y = 0; y < 720; y += 3) {
        for (uint32_t x = 0; x < 960; x += 3) {
            const uint8_t *w = vlinkcv::CMatData(wm) + y * vlinkcv::CMatStep(wm) + x * 4;
            // The watermark's white is 255 and leaves a channel unchanged under AND, while its
            // grey of 150 clears bits: 200 & 150 = 128. Watermark bytes are in blue, green, red
            // order, hence the index 2 for red.
            const Rgb want{picture.r & w[2], picture.g & w[1], picture.b & w[0]};
            const Rgb got = px[y * 1280 + 160 + x];
            wrong += got.r == want.r && got.g == want.g && got.b == want.b ? 0 : 1;
            // Counts the sampled pixels that carry visible text, to show that the comparison met
            // the watermark and not merely white canvas.
            darker += w[3] > 0 && w[0] < 200 ? 1 : 0;
            if (w[3] == 75 && w[0] == 150) {
                EXPECT_EQ(got.r, picture.r & 150);
            }
        }
    }
    // The picture's scaled edge pixels may differ by the scaler's rounding only.
    EXPECT_LT(wrong, 20u);
    EXPECT_GT(darker, 100u);
    EXPECT_TRUE(Near(px[300 * 1280 + 10], {0, 0, 0}, 0)) << "outside the placement stays black";
    vlinkcv::CMatDestroy(wm);
    // A text change alone waits for the next placement size.
    JbxvRenderParams params = p.params;
    std::strcpy(params.waterMarkText, "Other");
    gdi.RenderSetParams(params);
    ASSERT_EQ(gdi.RenderFrame(pic.frame), 0);
    EXPECT_EQ(Read(win, 1280, 720).size(), px.size());
    const std::vector<Rgb> again = Read(win, 1280, 720);
    size_t changed = 0;
    for (size_t i = 0; i < px.size(); i += 5) {
        changed += Near(px[i], again[i], 0) ? 0 : 1;
    }
    EXPECT_EQ(changed, 0u);
    // Neither drawing nor generating the watermark may leave a file in the temporary directory.
    EXPECT_EQ(TempFiles(), before);
    // The environment belongs to the whole process, so later tests would otherwise inherit the
    // scratch path.
    if (savedTmp.empty()) {
        unsetenv("TMPDIR");
    } else {
        setenv("TMPDIR", savedTmp.c_str(), 1);
    }
    rmdir(tmpl);
}

TEST_F(RenderX11Test, StoppedGoneAndUnconvertibleFrames)
{
    VlinkLogCapture log;
    const uint32_t win = MakeWindow(320, 240);
    DevRenderWinGdi gdi;
    tagOS_S_SOFT_VO_CHN_PARAM p = Channel(win, JBXV_RENDER_GDI, 0);
    ASSERT_EQ(gdi.Init(&p), 0);
    TestPicture pic(320, 240, &RedOverBlue);
    ASSERT_EQ(gdi.RenderFrame(pic.frame), 0);
    const std::vector<Rgb> drawn = Read(win, 320, 240);
    // A frame that does not convert draws nothing: the window keeps the last picture.
    OsvGraphicBuffer *argb = new OsvGraphicBuffer(320, 240, VLINK_FORMAT_ARGB, false, true);
    argb->SetReleaseTarget(DeletingProducer::Get());
    argb->IncreaseRef();
    // The failed conversion shows in the log alone; the return value is still 0.
    EXPECT_EQ(gdi.RenderFrame(argb), 0);
    argb->DecreaseRef();
    EXPECT_TRUE(log.Has("ChangeI420ToARGB faild"));
    const std::vector<Rgb> kept = Read(win, 320, 240);
    EXPECT_TRUE(Near(kept[10 * 320 + 10], drawn[10 * 320 + 10], 0));
    EXPECT_TRUE(Near(kept[200 * 320 + 10], drawn[200 * 320 + 10], 0));
    // Resized: the next frame fills the new size.
    XResizeWindow(d_, win, 400, 300);
    XSync(d_, False);
    ASSERT_EQ(gdi.RenderFrame(pic.frame), 0);
    const std::vector<Rgb> bigger = Read(win, 400, 300);
    // The point (390, 290) lies outside the old 320 x 240 area, so blue there proves that the
    // picture was drawn to the new size.
    EXPECT_GT(bigger[290 * 400 + 390].b, 150);
    XDestroyWindow(d_, win);
    // The window is already destroyed, so TearDown must not see it. The sync after it makes sure
    // that the server has removed the window before the renderer looks for it.
    windows_.clear();
    XSync(d_, False);
    EXPECT_EQ(gdi.RenderFrame(pic.frame), -3);
    EXPECT_TRUE(log.Has("m_hwnd is not window"));
    gdi.RenderStop();
    // The window is still gone here, yet the answer is -1 and not -3: being stopped is tested
    // before the window.
    EXPECT_EQ(gdi.RenderFrame(pic.frame), -1);
    EXPECT_TRUE(log.Has("render has stopped. window:"));
}

// This server's GL ES is Mesa's software rasterizer: the automatic mode leaves it for XRender (the
// same picture without a second software draw of the window per frame); a GL on a graphics
// device is kept as the first choice.
TEST_F(RenderX11Test, AutomaticModeTakesGlEsOnlyOnAGraphicsDevice)
{
    struct Row {
        const char *name;
        int (*onProcessor)(const VyraRenderWindow *); // null: what this server's GL says
        // Serves three checks at once: how often the change is logged, the index of the renderer
        // chosen (0 for GL ES, 1 for XRender) and whether slot 0 was emptied.
        size_t leftForXRender;
    } rows[] = {
        {"this server's software GL ES", nullptr, 1u},
        {"a GL ES on a graphics device", [](const VyraRenderWindow *) { return 0; }, 0u},
    };
    for (const Row &row : rows) {
        // Starts from the real functions and replaces a single entry, so the remaining calls still
        // reach the server.
        VlinkRenderBackend backend = VlinkRenderBackendGet();
        if (row.onProcessor != nullptr) {
            backend.glOnProcessor = row.onProcessor;
        }
        VlinkSeamSetRenderBackend(&backend);
        VlinkLogCapture log;
        const uint32_t win = MakeWindow(640, 360);
        {
            DevRenderWinAdapter adapter;
            tagOS_S_SOFT_VO_CHN_PARAM p = Channel(win, JBXV_RENDER_AUTO, 4);
            ASSERT_EQ(adapter.Init(&p), 0) << row.name;
            EXPECT_EQ(log.Count("D3d11 Init Failed: Change Mode "), 0u) << row.name << ": GL ES is made on this server";
            EXPECT_EQ(log.Count("D3d11 draws on the processor: Change Mode "), row.leftForXRender) << row.name;
            EXPECT_EQ(adapter.CurrentMode(), row.leftForXRender != 0u ? JBXV_RENDER_D3D9 : JBXV_RENDER_AUTO)
                << row.name;
            EXPECT_EQ(adapter.CurrentIndex(), row.leftForXRender) << row.name;
            EXPECT_EQ(adapter.Slot(0) == nullptr, row.leftForXRender != 0u) << row.name << ": a GL left goes at once";
        }
        DevRenderManager *m = nullptr;
        tagOS_S_SOFT_VO_CHN_PARAM p = Channel(win, JBXV_RENDER_AUTO, 4);
        ASSERT_EQ(VyraVideoRenderCreate(&p, &m), 0) << row.name;
        TestPicture pic(640, 360, &RedOverBlue);
        // Captures the manager and the picture by reference, which works because both threads are
        // joined before either goes away.
        auto feed = [&] {
            for (int i = 0; i < 50; ++i) {
                EXPECT_EQ(VyraVideoRenderFrame(m, pic.frame), 0);
            }
        };
        std::thread a(feed);
        std::thread b(feed);
        a.join();
        b.join();
        // Two threads send 100 frames in all, but the first frame may be reported just once. A
        // check and a set of that state without protection could let both threads report it.
        EXPECT_EQ(log.Count("render first frame"), 1u) << row.name;
        const std::vector<Rgb> px = Read(win, 640, 360);
        EXPECT_TRUE(Near(px[20 * 640 + 320], pic.At(320, 20), 3)) << row.name;
        EXPECT_TRUE(Near(px[340 * 640 + 320], pic.At(320, 340), 3)) << row.name;
        EXPECT_EQ(VyraVideoRenderDelete(m), 0);
        // After the manager is deleted, the sole reference left is the one of the test picture.
        EXPECT_EQ(pic.frame->GetRefCount(), 1u);
        VlinkSeamSetRenderBackend(nullptr);
    }
}

// ---- The device renderers' pacing on the library's clock -----------------------------------

std::atomic<uint64_t> g_nowMs{1000000};
std::vector<uint32_t> g_sleeps;
uint64_t FakeNs()
{
    return g_nowMs.load() * 1000000ull;
}
// Moves the clock forward instead of waiting, so the pacing test takes no real time, and notes the
// length so that it can be compared with the expected sleeps.
void FakeSleep(uint32_t ms)
{
    g_sleeps.push_back(ms);
    g_nowMs += ms;
}
// Passes on the real system kind, because this clock is meant to replace time alone.
int RealOs()
{
    return CommGetSystemOs();
}
const VlinkClockSeam kFakeClock = {&FakeNs, &FakeSleep, &RealOs};

// The faked time of each draw that reached the backend. There is no lock on this list or on
// g_sleeps, which fits frames drawn on the test's own thread.
std::vector<uint64_t> g_draws;
int DeviceOk(const char *, uint32_t)
{
    return 0;
}
int DeviceDraw(const char *, uint32_t, OsvGraphicBuffer *)
{
    g_draws.push_back(g_nowMs.load());
    return 0;
}
int XrDrawCounted(VyraRenderWindow *, uint32_t, uint32_t, const uint8_t *, uint32_t, uint32_t, uint32_t, float, float,
                  float, float, int)
{
    g_draws.push_back(g_nowMs.load());
    return 0;
}
int XrDrawFails(VyraRenderWindow *, uint32_t, uint32_t, const uint8_t *, uint32_t, uint32_t, uint32_t, float, float,
                float, float, int)
{
    return VYRA_RENDER_ERR;
}
int XrInitFails(VyraRenderWindow *)
{
    return VYRA_RENDER_ERR;
}
int GlDrawCounted(VyraRenderWindow *, const uint8_t *, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t)
{
    g_draws.push_back(g_nowMs.load());
    return 0;
}
int GlDrawFails(VyraRenderWindow *, const uint8_t *, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t)
{
    return VYRA_RENDER_ERR;
}

TEST_F(RenderX11Test, DeviceRenderersPaceFramesOnTheCallersThread)
{
    VlinkRenderBackend backend = VlinkRenderBackendGet();
    // The draws are replaced by functions that just note the time. The test is about when a frame
    // is drawn, so no pixels are needed.
    backend.deviceInit = &DeviceOk;
    backend.deviceDraw = &DeviceDraw;
    backend.xrDraw = &XrDrawCounted;
    backend.glDraw = &GlDrawCounted;
    VlinkSeamSetRenderBackend(&backend);
    VlinkSeamSetClock(&kFakeClock);
    const uint32_t win = MakeWindow(320, 240);
    OsvGraphicBuffer *frame = MakeTestFrame(1, 64, 32);
    struct Row {
        const char *name;
        bool d3d9;
        bool marked;
        // The frame sent at time 0 is not listed here but does appear in drawnAt.
        std::vector<uint64_t> at; // arrival times after the first frame, ms
        std::vector<uint64_t> drawnAt;
        std::vector<uint32_t> sleeps;
    } rows[] = {
        {"ordinary frames 5 ms apart", false, false, {5}, {0, 16}, {11}},
        {"ordinary frames 20 ms apart", true, false, {20, 40}, {0, 20, 40}, {}},
        {"marked frames every 10 ms", false, true, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150},
         {0, 30, 50, 80, 100, 130, 150}, {}},
        {"marked frames, the second renderer", true, true, {10, 20, 30, 40, 50}, {0, 30, 50}, {}},
    };
    for (const Row &row : rows) {
        std::unique_ptr<IDevRenderStreamProxy> r;
        if (row.d3d9) {
            r.reset(new DevRenderWinD3D9);
        } else {
            r.reset(new DevRenderWinD3d11);
        }
        tagOS_S_SOFT_VO_CHN_PARAM p = Channel(win, JBXV_RENDER_AUTO, 4);
        ASSERT_EQ(r->Init(&p), 0) << row.name;
        RenderFrameMarks marks;
        marks.mark = row.marked ? kRenderBackgroundMark : 0;
        r->SetFrameMarks(marks);
        g_draws.clear();
        g_sleeps.clear();
        // A new renderer last drew at 0: starting at a multiple of 45 leaves its accumulator at 0.
        g_nowMs = (g_nowMs.load() / 45 + 1) * 45;
        const uint64_t start = g_nowMs.load();
        ASSERT_EQ(r->RenderFrame(frame), 0) << "the first frame is never held back";
        for (uint64_t t : row.at) {
            // The clock moves forward only. When a sleep has already passed this arrival time, the
            // frame simply comes late.
            if (g_nowMs.load() < start + t) {
                g_nowMs = start + t;
            }
            // A frame that the pacing drops also answers 0, so the return value does not tell a
            // caller whether it was shown.
            EXPECT_EQ(r->RenderFrame(frame), 0) << row.name;
        }
        std::vector<uint64_t> drawn;
        for (uint64_t t : g_draws) {
            // Relative to the start of the row, so the expected times do not depend on where the
            // clock stood.
            drawn.push_back(t - start);
        }
        EXPECT_EQ(drawn, row.drawnAt) << row.name;
        EXPECT_EQ(g_sleeps, row.sleeps) << row.name;
    }
    // A failed draw: a status error from the second renderer; the first reports a failed
    // present in its log only.
    backend.deviceDraw = [](const char *, uint32_t, OsvGraphicBuffer *) { return -1; };
    backend.xrDraw = &XrDrawFails;
    backend.glDraw = &GlDrawFails;
    RenderFrameMarks none;
    // Without this the pacing might hold back or drop the frame, and the failing draw would not be
    // reached.
    none.noPacing = 1;
    DevRenderWinD3D9 d3d9;
    DevRenderWinD3d11 d3d11;
    tagOS_S_SOFT_VO_CHN_PARAM p = Channel(win, JBXV_RENDER_AUTO, 4);
    ASSERT_EQ(d3d9.Init(&p), 0);
    ASSERT_EQ(d3d11.Init(&p), 0);
    d3d9.SetFrameMarks(none);
    d3d11.SetFrameMarks(none);
    EXPECT_EQ(d3d9.RenderFrame(frame), -2);
    EXPECT_EQ(d3d11.RenderFrame(frame), 0);
    XDestroyWindow(d_, win);
    windows_.clear();
    XSync(d_, False);
    // The draw function still fails, but the missing window is noticed first, so the answer is -3
    // and not -2.
    EXPECT_EQ(d3d9.RenderFrame(frame), -3);
    frame->DecreaseRef();
    VlinkSeamSetClock(nullptr);
    VlinkSeamSetRenderBackend(nullptr);
}

// The XRender renderer converts each picture into its window connection's canvas, which the
// server reads from shared memory; without a canvas it keeps the picture in memory of its own.
// Either way the window shows the picture.
std::atomic<const uint8_t *> g_canvasPixels{nullptr};
std::atomic<int> g_canvasShared{0};
std::atomic<const uint8_t *> g_drawnFrom{nullptr};
int CanvasNoted(VyraRenderWindow *win, uint32_t w, uint32_t h, uint8_t **pixels, uint32_t *stride)
{
    const int rc = VyraRenderCanvas(win, w, h, pixels, stride);
    // Notes the canvas on success alone, so a refused one leaves the values that the test has
    // reset.
    if (rc == VYRA_RENDER_OK) {
        g_canvasPixels = *pixels;
        g_canvasShared = VyraRenderIsShared(win);
    }
    return rc;
}
int CanvasRefused(VyraRenderWindow *, uint32_t, uint32_t, uint8_t **, uint32_t *)
{
    return VYRA_RENDER_ERR;
}
int XrDrawNoted(VyraRenderWindow *win, uint32_t ww, uint32_t wh, const uint8_t *frame, uint32_t fw, uint32_t fh,
                uint32_t fstride, float l, float t, float r, float b, int watermark)
{
    // Notes the source and then really draws, so the same run can check both the pointer and the
    // window's pixels.
    g_drawnFrom = frame;
    return VyraRenderXrDraw(win, ww, wh, frame, fw, fh, fstride, l, t, r, b, watermark);
}

TEST_F(RenderX11Test, XRenderTakesThePictureFromTheSharedCanvas)
{
    struct Row {
        const char *name;
        int (*canvas)(VyraRenderWindow *, uint32_t, uint32_t, uint8_t **, uint32_t *);
        bool fromCanvas;
    } rows[] = {
        {"with the window's canvas", &CanvasNoted, true},
        {"without a canvas", &CanvasRefused, false},
    };
    for (const Row &row : rows) {
        VlinkRenderBackend backend = VlinkRenderBackendGet();
        backend.canvas = row.canvas;
        backend.xrDraw = &XrDrawNoted;
        VlinkSeamSetRenderBackend(&backend);
        // Clears the notes of the previous row. In the row without a canvas g_canvasPixels then
        // stays null, so it cannot equal the address that was drawn from.
        g_canvasPixels = nullptr;
        g_canvasShared = 0;
        g_drawnFrom = nullptr;
        const uint32_t win = MakeWindow(640, 360);
        {
            DevRenderWinD3D9 xr;
            tagOS_S_SOFT_VO_CHN_PARAM p = Channel(win, JBXV_RENDER_D3D9, 4);
            ASSERT_EQ(xr.Init(&p), 0) << row.name;
            RenderFrameMarks none;
            none.noPacing = 1;
            xr.SetFrameMarks(none);
            // Two different pictures go through one renderer, so a canvas that kept the first one
            // would be caught by the second.
            for (Rgb (*paint)(uint32_t, uint32_t, uint32_t, uint32_t) : {&Bars, &RedOverBlue}) {
                TestPicture pic(640, 360, paint);
                ASSERT_EQ(xr.RenderFrame(pic.frame), 0) << row.name;
                ASSERT_NE(g_drawnFrom.load(), nullptr) << row.name;
                EXPECT_EQ(g_drawnFrom.load() == g_canvasPixels.load(), row.fromCanvas) << row.name;
                if (row.fromCanvas) {
                    EXPECT_EQ(g_canvasShared.load(), 1) << row.name << ": the canvas is in shared memory";
                }
                const std::vector<Rgb> px = Read(win, 640, 360);
                size_t off = 0;
                for (uint32_t y = 0; y < 360; y += 7) {
                    for (uint32_t x = 0; x < 640; x += 5) {
                        off += Near(px[y * 640 + x], pic.At(x, y), 3) ? 0 : 1;
                    }
                }
                EXPECT_EQ(off, 0u) << row.name;
            }
        }
        VlinkSeamSetRenderBackend(nullptr);
    }
}

TEST_F(RenderX11Test, XRenderDrawsBarsScaledAndTheWatermarkOverThePictureBand)
{
    const uint32_t win = MakeWindow(1280, 720);
    {
        DevRenderWinD3D9 xr;
        tagOS_S_SOFT_VO_CHN_PARAM p = Channel(win, JBXV_RENDER_D3D9, 4);
        ASSERT_EQ(xr.Init(&p), 0);
        RenderFrameMarks none;
        none.noPacing = 1;
        xr.SetFrameMarks(none);
        TestPicture bars(640, 480, &Bars);
        ASSERT_EQ(xr.RenderFrame(bars.frame), 0);
        const std::vector<Rgb> px = Read(win, 1280, 720);
        size_t off = 0;
        for (uint32_t y = 4; y < 716; y += 13) {
            EXPECT_TRUE(Near(px[y * 1280 + 100], {0, 0, 0}, 0));
            EXPECT_TRUE(Near(px[y * 1280 + 1200], {0, 0, 0}, 0));
            for (uint32_t x = 0; x < 640; x += 5) {
                // Skip the columns next to a bar's edge, where bilinear scaling mixes two bars.
                const uint32_t bar = x * 8 / 640;
                // A bar is 80 columns wide here. With steps of 5 this leaves out x = 0, 80, 160
                // and so on, which sit right on a bar's edge.
                if (x % 80 < 3 || x % 80 > 77 || bar != (x + 2) * 8 / 640) {
                    continue;
                }
                // The picture is enlarged by 1.5 and starts at column 160, so picture column 100
                // appears at 160 + 150 = 310. Rows go the other way, from window to picture, hence
                // the 2 / 3 below.
                const uint32_t wx = 160 + x * 3 / 2;
                off += Near(px[y * 1280 + wx], bars.At(x, y * 2 / 3), 4) ? 0 : 1;
            }
        }
        EXPECT_EQ(off, 0u);
        EXPECT_EQ(bars.frame->GetRefCount(), 1u);
    }
    // The part above needs no image library and has been checked by now; the rest compares with a
    // generated watermark.
    if (GetOpencvHandle() == nullptr) {
        return;
    }
    VlinkLogCapture log;
    DevRenderWinD3D9 xr;
    // Picture and window have the same size, so picture, window and watermark share one set of
    // coordinates.
    tagOS_S_SOFT_VO_CHN_PARAM p = Channel(win, JBXV_RENDER_D3D9, 0);
    p.params.waterMarkEnable = 1;
    std::strcpy(p.params.waterMarkText, "Corvalink");
    ASSERT_EQ(xr.Init(&p), 0);
    RenderFrameMarks none;
    none.noPacing = 1;
    xr.SetFrameMarks(none);
    TestPicture pic(1280, 720, &Mid);
    ASSERT_EQ(xr.RenderFrame(pic.frame), 0);
    const std::vector<Rgb> px = Read(win, 1280, 720);
    CMat *wm = DevRenderWinWatermark::GetInstance().GenerateWatermark("Corvalink", 1280, 720);
    size_t wrong = 0;
    size_t text = 0;
    for (uint32_t y = 2; y < 718; y += 3) {
        for (uint32_t x = 2; x < 1278; x += 3) {
            const uint8_t *w = vlinkcv::CMatData(wm) + y * vlinkcv::CMatStep(wm) + x * 4;
            const Rgb pp = pic.At(x, y);
            const double a = w[3] / 255.0;
            // Ordinary alpha blending, where the processor renderer uses AND. For a picture value
            // of 200 under grey 150 at alpha 75: 200 * 180 / 255 + 150 * 75 / 255 = 185.3, so 185.
            // The 0.5 rounds to the nearest integer instead of cutting off.
            const Rgb want{static_cast<int>(pp.r * (1 - a) + w[2] * a + 0.5), static_cast<int>(pp.g * (1 - a) + w[1] * a + 0.5),
                           static_cast<int>(pp.b * (1 - a) + w[0] * a + 0.5)};
            wrong += Near(px[y * 1280 + x], want, 3) ? 0 : 1;
            text += w[3] == 75 ? 1 : 0;
        }
    }
    EXPECT_GT(text, 1000u);
    EXPECT_LT(wrong, 40u) << "pixel = picture x (1 - 75/255) + watermark x 75/255 under the text";
    vlinkcv::CMatDestroy(wm);
    // A text change alone keeps the watermark; a new window size makes it again.
    JbxvRenderParams params = p.params;
    std::strcpy(params.waterMarkText, "Another text");
    xr.RenderSetParams(params);
    ASSERT_EQ(xr.RenderFrame(pic.frame), 0);
    const std::vector<Rgb> same = Read(win, 1280, 720);
    size_t changed = 0;
    for (size_t i = 0; i < px.size(); i += 7) {
        changed += Near(px[i], same[i], 0) ? 0 : 1;
    }
    EXPECT_EQ(changed, 0u);
    // The new size has other proportions as well. The next frame has to succeed, which includes
    // making the watermark again for 1024 x 768.
    XResizeWindow(d_, win, 1024, 768);
    XSync(d_, False);
    ASSERT_EQ(xr.RenderFrame(pic.frame), 0);
    XDestroyWindow(d_, win);
    windows_.clear();
    XSync(d_, False);
    EXPECT_EQ(xr.RenderFrame(pic.frame), -3);
}

TEST_F(RenderX11Test, WithoutGlEsAndXRenderTheAdapterTakesTheProcessorRenderer)
{
    VlinkRenderBackend backend = VlinkRenderBackendGet();
    // Both hardware paths fail at their initialisation, GL ES with the code for a missing library.
    // The adapter has to try them in turn and end at the third renderer, index 2, with one logged
    // change for each.
    backend.xrInit = &XrInitFails;
    backend.glInit = [](VyraRenderWindow *) { return VYRA_RENDER_NO_LIBRARY; };
    VlinkSeamSetRenderBackend(&backend);
    VlinkLogCapture log;
    const uint32_t win = MakeWindow(320, 240);
    DevRenderWinAdapter adapter;
    tagOS_S_SOFT_VO_CHN_PARAM p = Channel(win, JBXV_RENDER_AUTO, 4);
    EXPECT_EQ(adapter.Init(&p), 0);
    EXPECT_EQ(adapter.CurrentIndex(), 2u);
    EXPECT_EQ(log.Count("D3d11 Init Failed: Change Mode "), 1u);
    EXPECT_EQ(log.Count("D3d9 Init Failed: Change Mode "), 1u);
    EXPECT_TRUE(log.Has("Load d3d11 library failed"));
    TestPicture pic(320, 240, &RedOverBlue);
    EXPECT_EQ(adapter.RenderFrame(pic.frame), 0);
    // Drawing must work after two failed attempts on the same window; row 10 lies in the red half.
    EXPECT_GT(Read(win, 320, 240)[10 * 320 + 160].r, 150);
    VlinkSeamSetRenderBackend(nullptr);
}

// Pure arithmetic without a window, so it does not use the fixture. Each row goes through both
// steps: RenderGetRenderPos places the picture, then CopyBox turns the placement into whole pixels
// and says whether the picture is cropped.
TEST(RenderCopyBox, PlacementsToTheBoxCopiedIntoTheWindowTexture)
{
    struct Row {
        RenderSize size;
        int mode;
        DevRenderWinD3d11::Box box;
        bool crop;
    } rows[] = {
        {{1280, 720, 1280, 720}, 4, {0, 0, 1280, 720}, false},
        {{640, 480, 1280, 720}, 4, {160, 0, 1120, 720}, false},
        {{1920, 1080, 1024, 768}, 2, {0, 0, 1024, 768}, true},
        {{640, 480, 1280, 720}, 5, {0, 0, 1280, 720}, true},
        {{641, 480, 1281, 721}, 3, {0, 0, 640, 480}, false}, // odd right and bottom lowered
    };
    for (const Row &row : rows) {
        RenderRect rect{};
        RenderGetRenderPos(row.size, rect, row.mode);
        bool crop = false;
        const DevRenderWinD3d11::Box box = DevRenderWinD3d11::CopyBox(rect, row.size.wndWidth, row.size.wndHeight, crop);
        EXPECT_EQ(box.left, row.box.left);
        EXPECT_EQ(box.top, row.box.top);
        EXPECT_EQ(box.right, row.box.right);
        EXPECT_EQ(box.bottom, row.box.bottom);
        EXPECT_EQ(crop, row.crop);
    }
    // A right edge that is both fractional and odd: 1121.5 ends at the even column 1120.
    RenderRect odd{0, 0, 1121.5f, 720, 1121, 720};
    bool crop = false;
    EXPECT_EQ(DevRenderWinD3d11::CopyBox(odd, 1280, 720, crop).right, 1120u);
}

// The number of coming draws that report a lost device. GlDrawLosing counts it down and then draws
// normally, so setting it to 1 loses one frame.
int g_lose = 0;
int GlDrawLosing(VyraRenderWindow *win, const uint8_t *p, uint32_t s, uint32_t l, uint32_t t, uint32_t r, uint32_t b)
{
    if (g_lose > 0) {
        --g_lose;
        return VYRA_RENDER_DEVICE_LOST;
    }
    return VyraRenderGlDraw(win, p, s, l, t, r, b);
}

// Takes one GL ES renderer through its whole life: plain drawing, a lost device, a device that
// cannot be rebuilt for a while, a resized window, a watermark switched on while running, a
// destroyed window and a stop. The order matters, as each stage starts from the state the one
// before it left.
TEST_F(RenderX11Test, GlEsDrawsBarsAndBlendsTheWatermarkAndRebuildsAfterLoss)
{
    VlinkLogCapture log;
    const uint32_t win = MakeWindow(1280, 720);
    DevRenderWinD3d11 gl;
    tagOS_S_SOFT_VO_CHN_PARAM p = Channel(win, JBXV_RENDER_AUTO, 4);
    ASSERT_EQ(gl.Init(&p), 0);
    RenderFrameMarks none;
    none.noPacing = 1;
    gl.SetFrameMarks(none);
    {
        TestPicture bars(1280, 720, &Bars);
        ASSERT_EQ(gl.RenderFrame(bars.frame), 0);
        const std::vector<Rgb> px = Read(win, 1280, 720);
        size_t off = 0;
        for (uint32_t y = 0; y < 720; y += 9) {
            for (uint32_t x = 0; x < 1280; x += 7) {
                off += Near(px[y * 1280 + x], bars.At(x, y), 3) ? 0 : 1;
            }
        }
        EXPECT_EQ(off, 0u);
    }
    {
        // A picture of another size through the same renderer. It must be placed anew, and the
        // bars must be black where the full-width picture was shown before.
        TestPicture pic(640, 480, &RedOverBlue);
        ASSERT_EQ(gl.RenderFrame(pic.frame), 0);
        const std::vector<Rgb> px = Read(win, 1280, 720);
        for (uint32_t y = 0; y < 720; y += 11) {
            EXPECT_TRUE(Near(px[y * 1280 + 159], {0, 0, 0}, 0)) << y;
            EXPECT_TRUE(Near(px[y * 1280 + 1120], {0, 0, 0}, 0)) << y;
        }
        EXPECT_GT(px[100 * 1280 + 640].r, 150) << "upright: red on top";
        EXPECT_GT(px[600 * 1280 + 640].b, 150);
    }
    // The context lost at a present: that frame still answers 0, the next rebuilds everything.
    VlinkRenderBackend backend = VlinkRenderBackendGet();
    backend.glDraw = &GlDrawLosing;
    VlinkSeamSetRenderBackend(&backend);
    TestPicture pic(1280, 720, &Mid);
    g_lose = 1;
    EXPECT_EQ(gl.RenderFrame(pic.frame), 0);
    EXPECT_TRUE(log.Has("D3D Device lost!"));
    EXPECT_EQ(gl.RenderFrame(pic.frame), 0);
    EXPECT_EQ(log.Count("D3d11DeviceInit hr = 0x0"), 1u);
    EXPECT_TRUE(Near(Read(win, 1280, 720)[360 * 1280 + 640], pic.At(640, 360), 3));
    // A device that cannot be made again: every frame fails and tries again, logged sparingly.
    backend.glInit = [](VyraRenderWindow *) { return VYRA_RENDER_ERR; };
    VlinkSeamSetRenderBackend(&backend);
    // Loses the device once more, this time with an initialisation that fails. The losing frame
    // still answers 0, and the five after it answer -1 because each tries to rebuild and cannot.
    g_lose = 1;
    EXPECT_EQ(gl.RenderFrame(pic.frame), 0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(gl.RenderFrame(pic.frame), -1);
    }
    // Five failed frames may write this message once at most, so a device that stays away does not
    // flood the log.
    EXPECT_LE(log.Count("fetal. devices lost, reinit fail."), 1u);
    backend.glInit = &VyraRenderGlInit;
    VlinkSeamSetRenderBackend(&backend);
    // The renderer recovers by itself at the next frame, without another call of Init.
    EXPECT_EQ(gl.RenderFrame(pic.frame), 0) << "the device comes back";
    EXPECT_TRUE(Near(Read(win, 1280, 720)[360 * 1280 + 640], pic.At(640, 360), 3));
    VlinkSeamSetRenderBackend(nullptr);
    // Resized: rebuilt once, the picture fills the new size.
    const size_t before = log.Count("newWndWidth");
    XResizeWindow(d_, win, 800, 450);
    XSync(d_, False);
    ASSERT_EQ(gl.RenderFrame(pic.frame), 0);
    ASSERT_EQ(gl.RenderFrame(pic.frame), 0);
    EXPECT_EQ(log.Count("newWndWidth"), before + 1);
    EXPECT_TRUE(Near(Read(win, 800, 450)[440 * 800 + 790], pic.At(1270, 710), 4));
    if (GetOpencvHandle() != nullptr) {
        JbxvRenderParams params{};
        // These parameters replace the ones given to Init, so the aspect mode has to be set again
        // along with the watermark.
        params.aspectRatioMode = 4;
        params.waterMarkEnable = 1;
        std::strcpy(params.waterMarkText, "Corvalink");
        gl.RenderSetParams(params);
        ASSERT_EQ(gl.RenderFrame(pic.frame), 0);
        const std::vector<Rgb> px = Read(win, 800, 450);
        CMat *wm = DevRenderWinWatermark::GetInstance().GenerateWatermark("Corvalink", 800, 450);
        size_t wrong = 0;
        size_t text = 0;
        const Rgb pp = px[0].r == 0 ? pic.At(0, 0) : pic.At(0, 0);
        for (uint32_t y = 1; y < 449; y += 2) {
            for (uint32_t x = 1; x < 799; x += 2) {
                const uint8_t *w = vlinkcv::CMatData(wm) + y * vlinkcv::CMatStep(wm) + x * 4;
                const double a = w[3] / 255.0;
                const Rgb want{static_cast<int>(pp.r * (1 - a) + w[2] * a + 0.5),
                               static_cast<int>(pp.g * (1 - a) + w[1] * a + 0.5),
                               static_cast<int>(pp.b * (1 - a) + w[0] * a + 0.5)};
                wrong += Near(px[y * 800 + x], want, 3) ? 0 : 1;
                // Pixels of pure text, with full text alpha and unmixed grey, are checked one by
                // one. The count above tolerates a few wrong pixels, and those must not be in the
                // letters.
                if (w[3] == 75 && w[0] == 150) {
                    ++text;
                    EXPECT_TRUE(Near(px[y * 800 + x], {static_cast<int>(pp.r * (1 - 75 / 255.0) + 150 * 75 / 255.0 + 0.5),
                                                       static_cast<int>(pp.g * (1 - 75 / 255.0) + 150 * 75 / 255.0 + 0.5),
                                                       static_cast<int>(pp.b * (1 - 75 / 255.0) + 150 * 75 / 255.0 + 0.5)},
                                     3));
                }
            }
        }
        EXPECT_GT(text, 5u);
        EXPECT_LT(wrong, 40u);
        vlinkcv::CMatDestroy(wm);
        // The text alone changing keeps the watermark until the window size changes.
        std::strcpy(params.waterMarkText, "Other");
        gl.RenderSetParams(params);
        ASSERT_EQ(gl.RenderFrame(pic.frame), 0);
        const std::vector<Rgb> again = Read(win, 800, 450);
        size_t changed = 0;
        for (size_t i = 0; i < px.size(); i += 3) {
            changed += Near(px[i], again[i], 0) ? 0 : 1;
        }
        EXPECT_EQ(changed, 0u);
    }
    XDestroyWindow(d_, win);
    windows_.clear();
    XSync(d_, False);
    EXPECT_EQ(gl.RenderFrame(pic.frame), -3);
    gl.RenderStop();
    // Stopping has precedence here as well: the window is gone, yet the answer changes from -3 to
    // -1.
    EXPECT_EQ(gl.RenderFrame(pic.frame), -1);
}

// The system kind that the clock table below reports. KindNs and KindSleep use real time, so the
// kind is the one thing that is faked.
int g_kind = 2;
uint64_t KindNs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}
void KindSleep(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
int KindOs()
{
    return g_kind;
}
const VlinkClockSeam kKindClock = {&KindNs, &KindSleep, &KindOs};

TEST_F(RenderX11Test, StoppedGlEsWindowGoesBlackOnlyOnKindNine)
{
    VlinkSeamSetClock(&kKindClock);
    for (int kind : {2, 9}) {
        // Set before Init, so the renderer sees the same kind from its creation to its stop.
        g_kind = kind;
        const uint32_t win = MakeWindow(320, 240);
        DevRenderWinD3d11 gl;
        tagOS_S_SOFT_VO_CHN_PARAM p = Channel(win, JBXV_RENDER_AUTO, 0);
        ASSERT_EQ(gl.Init(&p), 0);
        TestPicture pic(320, 240, &Mid);
        ASSERT_EQ(gl.RenderFrame(pic.frame), 0);
        gl.RenderStop();
        // Read after RenderStop, so this is what stays on the screen: the last picture for kind 2,
        // black for kind 9.
        const Rgb shown = Read(win, 320, 240)[120 * 320 + 160];
        if (kind == 9) {
            EXPECT_TRUE(Near(shown, {0, 0, 0}, 0));
        } else {
            EXPECT_TRUE(Near(shown, pic.At(160, 120), 3));
        }
    }
    VlinkSeamSetClock(nullptr);
}

// Reports success together with a height of 0, so the renderers have to reject the size itself and
// not a failed query. The real window is 64 x 64.
int ZeroHeight(VyraRenderWindow *, uint32_t *w, uint32_t *h)
{
    *w = 640;
    *h = 0;
    return VYRA_RENDER_OK;
}

TEST_F(RenderX11Test, ZeroSizedWindowIsAFailureOfEveryRenderer)
{
    const uint32_t win = MakeWindow(64, 64);
    VlinkRenderBackend backend = VlinkRenderBackendGet();
    backend.getSize = &ZeroHeight;
    VlinkSeamSetRenderBackend(&backend);
    TestPicture pic(64, 64, &Mid);
    RenderFrameMarks none;
    none.noPacing = 1;
    {
        VlinkLogCapture log;
        DevRenderWinGdi gdi;
        tagOS_S_SOFT_VO_CHN_PARAM p = Channel(win, JBXV_RENDER_GDI, 4);
        // Init still succeeds; the size becomes an error when a frame is to be drawn.
        ASSERT_EQ(gdi.Init(&p), 0);
        EXPECT_EQ(gdi.RenderFrame(pic.frame), -1);
        // The 640 comes from the faked query, which shows that the renderer used that size and not
        // the window's real one.
        EXPECT_TRUE(log.Has("size error. r:640, l:0, b:0, t:0"));
        EXPECT_TRUE(log.Has("window change err"));
    }
    // Both device renderers go through the common interface and must give the same answer and
    // message. Each has its own log capture, so the first cannot pass the check for the second.
    for (bool xr : {true, false}) {
        VlinkLogCapture log;
        std::unique_ptr<IDevRenderStreamProxy> r;
        if (xr) {
            r.reset(new DevRenderWinD3D9);
        } else {
            r.reset(new DevRenderWinD3d11);
        }
        tagOS_S_SOFT_VO_CHN_PARAM p = Channel(win, JBXV_RENDER_AUTO, 4);
        ASSERT_EQ(r->Init(&p), 0);
        r->SetFrameMarks(none);
        EXPECT_EQ(r->RenderFrame(pic.frame), -1);
        EXPECT_TRUE(log.Has("OnWindowSizeChange fail"));
    }
    VlinkSeamSetRenderBackend(nullptr);
}

} // namespace
