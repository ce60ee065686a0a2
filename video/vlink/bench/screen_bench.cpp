// Screen capture figures, each against a baseline of the same work done plainly, in one run:
// a damage-like stream of rectangles into a region against marking a tile bitmap; the cursor
// blended at each angle against an upright AlphaBlend of the same block; a whole 1920 x 1080 GDI
// frame against the bare shared-memory copy of the monitor (a private Xvfb), run after run and
// taken in turn; the node's I420 conversion of a GDI frame into a pooled buffer against libyuv's
// ARGBToI420 and RGB24ToI420 into preallocated ones; an interval of the duplication capturer with
// a small change and on a still screen against the bare copy; a window-mode frame of the
// application capture against the bare copy of its rectangle.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "mouse_cursor.h"
#include "screencap_test_windows.h"
#include "screencap_test_server.h"
#include "vyra_bench_ratio.h"
#include "vyra_screencap.h"
#include "vyra_video_adapt_common.h"
#include "yuv_private.h"
#include "vyra_video_vlink_app_capture.h"
#include "vyra_video_vlink_screen_capture_node.h"
#include "vyra_video_vlink_screen_capturer_DXGI.h"
#include "vyra_video_vlink_screen_capturer_GDI.h"

namespace {

std::vector<DesktopRect> DamageStream()
{
    std::mt19937 rng(11);
    std::vector<DesktopRect> rects;
    for (int i = 0; i < 300; ++i) {
        const int x = std::uniform_int_distribution<int>(0, 1900)(rng);
        const int y = std::uniform_int_distribution<int>(0, 1060)(rng);
        rects.push_back(DesktopRect::MakeXYWH(x, y, std::uniform_int_distribution<int>(4, 20)(rng),
                                              std::uniform_int_distribution<int>(4, 20)(rng)));
    }
    return rects;
}

void BM_Region_AddRect(benchmark::State &state)
{
    const std::vector<DesktopRect> rects = DamageStream();
    for (auto _ : state) {
        DesktopRegion region;
        for (const DesktopRect &r : rects) {
            region.AddRect(r);
        }
        int n = 0;
        for (DesktopRegion::Iterator it(region); !it.IsAtEnd(); it.Advance()) {
            ++n;
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_Region_AddRect)->Unit(benchmark::kMicrosecond);

void BM_Region_TileBitmap(benchmark::State &state)
{
    const std::vector<DesktopRect> rects = DamageStream();
    constexpr int kTilesX = 1920 / 16;
    constexpr int kTilesY = 1080 / 16 + 1;
    std::vector<uint8_t> tiles(kTilesX * kTilesY);
    for (auto _ : state) {
        std::fill(tiles.begin(), tiles.end(), 0);
        for (const DesktopRect &r : rects) {
            for (int ty = r.top / 16; ty <= (r.bottom - 1) / 16 && ty < kTilesY; ++ty) {
                for (int tx = r.left / 16; tx <= (r.right - 1) / 16 && tx < kTilesX; ++tx) {
                    tiles[ty * kTilesX + tx] = 1;
                }
            }
        }
        int n = 0;
        for (uint8_t t : tiles) {
            n += t;
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_Region_TileBitmap)->Unit(benchmark::kMicrosecond);

struct BlendSetup {
    std::vector<uint32_t> frame = std::vector<uint32_t>(1920 * 1080, 0xFF202020);
    std::unique_ptr<MouseCursor> cursor;
    BlendSetup()
    {
        auto *image = new BasicDesktopFrame(DesktopSize(32, 32));
        for (int i = 0; i < 32 * 32; ++i) {
            reinterpret_cast<uint32_t *>(image->data())[i] = (i % 3 == 0) ? 0x80404040 : 0xFF000000;
        }
        cursor.reset(new MouseCursor(image, DesktopVector(0, 0)));
    }
};

void BM_Blend(benchmark::State &state)
{
    BlendSetup s;
    const auto angle = static_cast<JbxvRotationAngle>(state.range(0));
    std::shared_ptr<DesktopFrame> f = std::make_shared<DesktopFrame>(
        DesktopSize(1920, 1080), 1920 * 4, reinterpret_cast<uint8_t *>(s.frame.data()), nullptr);
    DesktopFrameWithCursor fc(f, *s.cursor, DesktopVector(700, 500), DesktopRect(), true);
    for (auto _ : state) {
        fc.Blend(*s.cursor, angle);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Blend)->Arg(0)->Arg(90)->Arg(180)->Arg(270)->Unit(benchmark::kNanosecond);

void BM_Blend_PlainAlphaBlend(benchmark::State &state)
{
    BlendSetup s;
    for (auto _ : state) {
        AlphaBlend(reinterpret_cast<uint8_t *>(s.frame.data() + 500 * 1920 + 700), 1920 * 4,
                   s.cursor->image()->data(), 32 * 4, DesktopSize(32, 32));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Blend_PlainAlphaBlend)->Unit(benchmark::kNanosecond);

// One private Xvfb of 1920 x 1080 for the copy figures.
vyra::test::ScrXServer *Server()
{
    static vyra::test::ScrXServer *server = [] {
        auto *s = new vyra::test::ScrXServer;
        if (s->Start(1920, 1080)) {
            s->PaintPattern();
        }
        return s;
    }();
    return server;
}

// A GDI capturer of the private screen's monitor, as the capture thread drives it, with the
// cursor sent on its own (no cursor read per frame).
struct GdiSetup {
    GDIScreenCapturer cap{1};
    bool ok = false;
    GdiSetup()
    {
        ViDevInfo p{};
        p.width = 1920;
        p.height = 1080;
        p.dstFrameRate = 30;
        cap.SetCaptureParams(p);
        VlinkMouseParam m{};
        m.isIndependent = 1;
        m.mouseBaseParam.framerate = 30;
        m.mouseInfoSendFunc = [](const void *, unsigned, unsigned) { return 0; };
        cap.SetCaptureCursorParams(m);
        cap.SetSendFrameCallback([](OsvGraphicBuffer *f) {
            delete f;
            return 0;
        });
        ok = cap.Init() == 0;
    }
};

// range(0) 1: one window of 400 x 300 on the screen is excluded from capture.
void BM_GdiFrame(benchmark::State &state)
{
    if (Server()->display() == nullptr) {
        state.SkipWithError("no Xvfb");
        return;
    }
    Display *d = Server()->display();
    Window excluded = None;
    if (state.range(0) == 1) {
        excluded = XCreateSimpleWindow(d, Server()->root(), 100, 100, 400, 300, 0, 0, 0);
        XMapWindow(d, excluded);
        XSync(d, False);
    }
    GdiSetup s;
    if (!s.ok) {
        state.SkipWithError("capturer init failed");
        return;
    }
    const unsigned window = static_cast<unsigned>(excluded);
    if (excluded != None) {
        s.cap.AddFilterWindow(1, &window);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.cap.ScreenCaptureProcess());
    }
    if (excluded != None) {
        s.cap.DeleteFilterWindow(1, &window);
        XDestroyWindow(d, excluded);
        XSync(d, False);
    }
}
BENCHMARK(BM_GdiFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 24-bit bottom-up pass alone over a 1920 x 1080 picture.
void BM_BottomUpPass(benchmark::State &state)
{
    std::vector<uint8_t> bgra(1920 * 1080 * 4, 0x55);
    std::vector<uint8_t> bgr(1920 * 1080 * 3);
    for (auto _ : state) {
        VyraScrBgraToBgr24BottomUp(bgra.data(), 1920 * 4, bgr.data(), 1920 * 3, 1920, 1080);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BottomUpPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: a plain XShmGetImage of the whole screen into a segment of its own, on a
// connection of its own.
struct BareGrab {
    Display *d = nullptr;
    XShmSegmentInfo info{};
    XImage *image = nullptr;
    int x = 0;
    int y = 0;
    BareGrab(int left = 0, int top = 0, unsigned width = 1920, unsigned height = 1080) : x(left), y(top)
    {
        d = XOpenDisplay(Server()->Name().c_str());
        if (d == nullptr) {
            return;
        }
        image = XShmCreateImage(d, DefaultVisual(d, 0), DefaultDepth(d, 0), ZPixmap, nullptr, &info, width, height);
        info.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * height, IPC_CREAT | 0600);
        info.shmaddr = image->data = static_cast<char *>(shmat(info.shmid, nullptr, 0));
        shmctl(info.shmid, IPC_RMID, nullptr);
        XShmAttach(d, &info);
        XSync(d, False);
    }
    ~BareGrab()
    {
        if (d == nullptr) {
            return;
        }
        XShmDetach(d, &info);
        image->data = nullptr;
        XDestroyImage(image);
        shmdt(info.shmaddr);
        XCloseDisplay(d);
    }
    bool Grab() { return XShmGetImage(d, DefaultRootWindow(d), image, x, y, AllPlanes) == True; }
};

void BM_PlainShmGetImage(benchmark::State &state)
{
    BareGrab g;
    if (g.d == nullptr) {
        state.SkipWithError("no Xvfb");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(g.Grab());
    }
}
BENCHMARK(BM_PlainShmGetImage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same two taken in turn, blocks of 16 of each, every one timed on its own: what the other
// users of a shared machine take from the memory bus and the cores then falls on both alike,
// where runs one after the other can each meet another load. Blocks, not single pairs, so that
// neither copy starts in the caches the other left. The figure is the ratio of the two medians.
double g_pairedRatio = 0;

void BM_GdiFrameVsShmGetImage(benchmark::State &state)
{
    BareGrab g;
    GdiSetup s;
    if (g.d == nullptr || !s.ok) {
        state.SkipWithError("no Xvfb or capturer init failed");
        return;
    }
    constexpr int kBlock = 16;
    std::vector<double> frame;
    std::vector<double> grab;
    const auto timed = [](std::vector<double> *times, const auto &work) {
        const auto t0 = std::chrono::steady_clock::now();
        work();
        times->push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    };
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) {
            timed(&frame, [&] { benchmark::DoNotOptimize(s.cap.ScreenCaptureProcess()); });
        }
        for (int i = 0; i < kBlock; ++i) {
            timed(&grab, [&] { benchmark::DoNotOptimize(g.Grab()); });
        }
    }
    const auto median = [](std::vector<double> &v) {
        std::nth_element(v.begin(), v.begin() + static_cast<ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double f = median(frame);
    const double b = median(grab);
    state.counters["frame_ms"] = f;
    state.counters["grab_ms"] = b;
    g_pairedRatio = f / b;
}
BENCHMARK(BM_GdiFrameVsShmGetImage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// One interval of the duplication capturer at 1920 x 1080 and 30 fps: range(0) 1 with a
// 200 x 200 area drawn by another client before it (the drawing untimed), 0 on a still screen
// (two acquires that time out after 0 and 6 ms, then the resend).
void BM_DuplicationInterval(benchmark::State &state)
{
    if (Server()->display() == nullptr) {
        state.SkipWithError("no Xvfb");
        return;
    }
    DXGIScreenCapturer cap(2);
    ViDevInfo p{};
    p.width = 1920;
    p.height = 1080;
    p.dstFrameRate = 30;
    cap.SetCaptureParams(p);
    cap.SetSendFrameCallback([](OsvGraphicBuffer *f) {
        delete f;
        return 0;
    });
    if (cap.Init() != 0 || cap.ScreenCaptureProcess() != 0) {
        state.SkipWithError("duplication set-up failed");
        return;
    }
    Display *d = Server()->display();
    GC gc = XCreateGC(d, Server()->root(), 0, nullptr);
    unsigned long colour = 0;
    for (auto _ : state) {
        if (state.range(0) == 1) {
            state.PauseTiming();
            XSetForeground(d, gc, colour++ & 0xFFFFFF);
            XFillRectangle(d, Server()->root(), gc, 800, 400, 200, 200);
            XSync(d, False);
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(cap.ScreenCaptureProcess());
    }
    XFreeGC(d, gc);
}
BENCHMARK(BM_DuplicationInterval)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NodeConversion(benchmark::State &state)
{
    // A GDI frame as the node gets it: packed B, G, R rows bottom-up.
    auto node = std::make_shared<ScreenCaptureNode>(97);
    std::vector<uint8_t> bgr(1920 * 1080 * 3, 0x55);
    OsvGraphicBufferInfo info{};
    info.width = 1920;
    info.height = 1080;
    info.stride[0] = 1920 * 3;
    info.size = 1920 * 1080 * 3;
    info.format = VLINK_FORMAT_BGR24;
    info.rotation = 180;
    info.isGdiFrame = 1;
    for (auto _ : state) {
        OsvGraphicBuffer src(bgr.data(), info.size);
        src.SetImageInfo(info);
        OsvGraphicBuffer *dst = node->GetConvertBuffer(1920, 1080);
        if (dst == nullptr || ConvertToI420(&src, dst) != 0) {
            state.SkipWithError("conversion failed");
            return;
        }
    }
}
BENCHMARK(BM_NodeConversion)->Unit(benchmark::kMicrosecond);

void BM_PlainRGB24ToI420(benchmark::State &state)
{
    std::vector<uint8_t> bgr(1920 * 1080 * 3, 0x55);
    std::vector<uint8_t> i420(1920 * 1080 * 3 / 2);
    uint8_t *y = i420.data();
    uint8_t *u = y + 1920 * 1080;
    uint8_t *v = u + 1920 * 1080 / 4;
    for (auto _ : state) {
        benchmark::DoNotOptimize(libyuv::VyraYuv_RGB24ToI420(bgr.data(), 1920 * 3, y, 1920, u, 960, v, 960, 1920, -1080));
    }
}
BENCHMARK(BM_PlainRGB24ToI420)->Unit(benchmark::kMicrosecond);

void BM_PlainARGBToI420(benchmark::State &state)
{
    std::vector<uint8_t> argb(1920 * 1080 * 4, 0x55);
    std::vector<uint8_t> i420(1920 * 1080 * 3 / 2);
    uint8_t *y = i420.data();
    uint8_t *u = y + 1920 * 1080;
    uint8_t *v = u + 1920 * 1080 / 4;
    for (auto _ : state) {
        benchmark::DoNotOptimize(libyuv::VyraYuv_ARGBToI420(argb.data(), 1920 * 4, y, 1920, u, 960, v, 960, 1920, 1080));
    }
}
BENCHMARK(BM_PlainARGBToI420)->Unit(benchmark::kMicrosecond);

// Window mode of the application capture: a 1280 x 720 shared window under three windows of
// other programs, one frame each round (the window walk, the copy of the capture rectangle, the
// hatch, the pointer, the 24-bit picture), against a bare XShmGetImage of the same rectangle.
struct AppWindowScene {
    Display *d = nullptr;
    Window shared = None;
    std::unique_ptr<AppScreenCapture> capture;
    bool ok = false;
    AppWindowScene()
    {
        if (Server()->display() == nullptr) {
            return;
        }
        d = XOpenDisplay(Server()->Name().c_str());
        if (d == nullptr) {
            return;
        }
        shared = vyra::test::MakeTestWindow(d, {100, 100, 1280, 720, 0x0000FF, "Editor", "Editor"});
        capture = std::make_unique<AppScreenCapture>(5);
        AppScreenCapture *c = capture.get();
        AppCaptureParam p{};
        p.captureHwnd = static_cast<uint32_t>(shared);
        p.uiFrameRate = 30;
        ok = c->Init([c](AppCaptureData *data) {
            c->ReleaseBuffer(data->data);
            return 0;
        }) == 0 && c->StartCapture(p) == 0 && c->StopCapture() == 0;
        // Over the shared window once the start raised it.
        vyra::test::MakeTestWindow(d, {300, 200, 400, 300, 0xFF0000, "Viewer", "Viewer"});
        vyra::test::MakeTestWindow(d, {900, 500, 300, 200, 0x00FF00, "Mail", "Mail"});
        vyra::test::MakeTestWindow(d, {1200, 700, 400, 300, 0xFFFF00, "Chat", "Chat"});
    }
    ~AppWindowScene()
    {
        capture.reset();
        if (d != nullptr) {
            XCloseDisplay(d);
        }
    }
};

AppWindowScene *g_scene = nullptr;
AppWindowScene &Scene()
{
    if (g_scene == nullptr) {
        g_scene = new AppWindowScene;
    }
    return *g_scene;
}

void BM_AppWindowFrame(benchmark::State &state)
{
    AppWindowScene &scene = Scene();
    if (!scene.ok) {
        state.SkipWithError("no Xvfb");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(scene.capture->CaptureScreenFun());
    }
}
BENCHMARK(BM_AppWindowFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The window walk of that frame on its own.
void BM_AppWindowWalk(benchmark::State &state)
{
    if (!Scene().ok) {
        state.SkipWithError("no Xvfb");
        return;
    }
    VyraScrSession *s = nullptr;
    if (VyraScrOpen(&s) != VYRA_SCR_OK) {
        state.SkipWithError("no session");
        return;
    }
    std::vector<VyraScrWindow> windows(1024);
    for (auto _ : state) {
        uint32_t n = 0;
        benchmark::DoNotOptimize(VyraScrGetWindows(s, windows.data(), 1024, &n));
    }
    VyraScrClose(s);
}
BENCHMARK(BM_AppWindowWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainShmGetImageAppRect(benchmark::State &state)
{
    BareGrab g(100, 100, 1280, 720);
    if (g.d == nullptr) {
        state.SkipWithError("no Xvfb");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(g.Grab());
    }
}
BENCHMARK(BM_PlainShmGetImageAppRect)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_Region_AddRect", "BM_Region_TileBitmap", "region of 300 damage rectangles / tile bitmap");
    for (const char *a : {"0", "90", "180", "270"}) {
        reporter.PrintRatio(std::string("BM_Blend/") + a, "BM_Blend_PlainAlphaBlend");
    }
    reporter.PrintRatio("BM_GdiFrame/0/real_time", "BM_PlainShmGetImage/real_time",
                        "GDI frame 1920x1080 / bare XShmGetImage");
    reporter.PrintRatio("BM_GdiFrame/1/real_time", "BM_PlainShmGetImage/real_time",
                        "GDI frame 1920x1080 with an excluded window / bare XShmGetImage");
    reporter.PrintRatio("BM_BottomUpPass/real_time", "BM_PlainShmGetImage/real_time",
                        "24-bit bottom-up pass 1920x1080 / bare XShmGetImage");
    if (g_pairedRatio > 0) {
        std::printf("ratio GDI frame 1920x1080 / bare XShmGetImage, taken in turn (medians) = %.2f\n", g_pairedRatio);
    }
    reporter.PrintRatio("BM_DuplicationInterval/1/real_time", "BM_PlainShmGetImage/real_time",
                        "duplication interval with a 200x200 change / bare XShmGetImage of the monitor");
    reporter.PrintRatio("BM_DuplicationInterval/0/real_time", "BM_PlainShmGetImage/real_time",
                        "duplication interval of a still screen (0 + 6 ms waits, resend) / bare XShmGetImage");
    reporter.PrintRatio("BM_NodeConversion", "BM_PlainARGBToI420", "node conversion of a GDI frame / ARGBToI420 preallocated");
    reporter.PrintRatio("BM_NodeConversion", "BM_PlainRGB24ToI420", "node conversion of a GDI frame / RGB24ToI420 preallocated");
    reporter.PrintRatio("BM_AppWindowFrame/real_time", "BM_PlainShmGetImageAppRect/real_time",
                        "application window frame 1280x720 with 3 covering windows / bare XShmGetImage of the rect");
    reporter.PrintRatio("BM_AppWindowWalk/real_time", "BM_AppWindowFrame/real_time",
                        "window walk / application window frame");
    benchmark::Shutdown();
    delete g_scene;
    delete Server();
    return 0;
}
