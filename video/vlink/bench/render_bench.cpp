// The render layer's hot paths against named baselines in the same run:
// - the processor renderer drawing a 1080p frame into a 1080p window (on a private Xvfb) against
//   libyuv's I420ToARGB plus one memcpy of the window's pixels; the copy to the window alone
//   (XShmPutImage and the wait for the server) reported beside it;
// - the watermark of a 1920x1080 window against the bare rotation of its 5760x3240 canvas
//   (peak resident memory reported);
// - the preview node fanning one frame out to 4 windows (renderers that draw nothing) against
//   4 bare VyraVideoRenderFrame calls.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dev_render_stream_proxy.h"
#include "osv_graphic_buffer.h"
#include "render_backend.h"
#include "vyra_bench_ratio.h"
#include "vyra_render.h"
#include "vyra_test_x11.h"
#include "vyra_video_adapt_common.h"
#include "vyra_video_vlink_cv_binder.h"
#include "vyra_video_vlink_preview_node.h"
#include "vyra_video_vlink_render.h"
#include "vyra_video_vlink_render_manager.h"
#include "vyra_video_vlink_render_win_device.h"
#include "vyra_video_vlink_render_win_gdi.h"
#include "vyra_video_vlink_render_win_watermark.h"
#include "yuv_private.h"

namespace {

constexpr uint32_t kW = 1920;
constexpr uint32_t kH = 1080;

vyra::test::X11Server g_server;
// Connection and window are made by the first benchmark that needs them, shared by the later ones
// and closed in main.
Display *g_display = nullptr;
Window g_window = 0;

// May be called by each benchmark: an open display returns at once. If the server does not start
// or cannot be reached, g_display stays null and the next caller tries again.
bool StartServer()
{
    if (g_display != nullptr) {
        return true;
    }
    // With -noreset the server keeps its state when its last client disconnects. The screen has
    // the size of the window and the frame, so the window covers it fully.
    if (!g_server.Start({"Xvfb", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"}, "")) {
        return false;
    }
    // Must come before XOpenDisplay(nullptr), which reads this variable. The last argument, 1,
    // replaces a DISPLAY already set, so drawing goes to the private server and not to the user's
    // screen.
    setenv("DISPLAY", g_server.Display().c_str(), 1);
    g_display = XOpenDisplay(nullptr);
    if (g_display == nullptr) {
        return false;
    }
    g_window = XCreateSimpleWindow(g_display, DefaultRootWindow(g_display), 0, 0, kW, kH, 0, 0, 0);
    XMapWindow(g_display, g_window);
    // Waits until the server has handled the requests, so the window exists before a renderer is
    // given its id.
    XSync(g_display, False);
    return true;
}

// Fills only the luma plane, with i * 7 cut to a byte: i = 36 gives 252 and i = 37 gives 3. The
// frame comes back with one reference held; the caller drops it and then deletes the frame.
OsvGraphicBuffer *Frame(uint32_t w, uint32_t h)
{
    auto *f = new OsvGraphicBuffer(w, h, VLINK_FORMAT_I420, false, true);
    OsvGraphicBufferAddr a{};
    f->GetImageAddr(a);
    for (uint32_t i = 0; i < w * h; ++i) {
        a.addr[0][i] = static_cast<uint8_t>(i * 7);
    }
    f->IncreaseRef();
    return f;
}

void BM_Gdi_RenderFrame(benchmark::State &state)
{
    if (!StartServer()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    DevRenderWinGdi gdi;
    tagOS_S_SOFT_VO_CHN_PARAM p{};
    p.renderMode = JBXV_RENDER_GDI;
    // X ids fit in 32 bits, so the narrowing loses nothing.
    p.window = static_cast<uint32_t>(g_window);
    p.params.aspectRatioMode = 4;
    gdi.Init(&p);
    OsvGraphicBuffer *f = Frame(kW, kH);
    for (auto _ : state) {
        benchmark::DoNotOptimize(gdi.RenderFrame(f));
    }
    f->DecreaseRef();
    delete f;
}
BENCHMARK(BM_Gdi_RenderFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_XRender_RenderFrame(benchmark::State &state)
{
    if (!StartServer()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    DevRenderWinD3D9 xr;
    tagOS_S_SOFT_VO_CHN_PARAM p{};
    p.renderMode = JBXV_RENDER_D3D9;
    p.window = static_cast<uint32_t>(g_window);
    p.params.aspectRatioMode = 4;
    if (xr.Init(&p) != 0) {
        state.SkipWithError("no XRender");
        return;
    }
    RenderFrameMarks none;
    // Pacing is turned off so that the time shows drawing and not a wait for the next frame's
    // turn.
    none.noPacing = 1;
    xr.SetFrameMarks(none);
    OsvGraphicBuffer *f = Frame(kW, kH);
    for (auto _ : state) {
        benchmark::DoNotOptimize(xr.RenderFrame(f));
    }
    f->DecreaseRef();
    delete f;
}
BENCHMARK(BM_XRender_RenderFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Zero until the first GL benchmark makes the window; the second one reuses it, and main destroys
// it only if it was made.
Window g_window720 = 0;
// Reports success without drawing, so RenderFrame follows its normal path up to the present.
int GlDrawNothing(VyraRenderWindow *, const uint8_t *, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t)
{
    return 0;
}

// drawOnGpu false: the processor's part only (the present stubbed out through the backend).
void GlRenderFrame(benchmark::State &state, bool drawOnGpu)
{
    if (!StartServer()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    if (g_window720 == 0) {
        g_window720 = XCreateSimpleWindow(g_display, DefaultRootWindow(g_display), 0, 0, 1280, 720, 0, 0, 0);
        XMapWindow(g_display, g_window720);
        XSync(g_display, False);
    }
    // A local copy of the current table, so replacing glDraw leaves the original entries alone.
    // The seam is given its address, so it must stay alive as long as a renderer may use it.
    VlinkRenderBackend backend = VlinkRenderBackendGet();
    if (!drawOnGpu) {
        backend.glDraw = &GlDrawNothing;
    }
    VlinkSeamSetRenderBackend(&backend);
    {
        // The inner block destroys the renderer while the backend is still installed; only then is
        // the seam cleared.
        DevRenderWinD3d11 gl;
        tagOS_S_SOFT_VO_CHN_PARAM p{};
        p.renderMode = JBXV_RENDER_AUTO;
        p.window = static_cast<uint32_t>(g_window720);
        p.params.aspectRatioMode = 4;
        if (gl.Init(&p) != 0) {
            // No return here: leaving early would skip the reset at the end and leave the seam
            // pointing at a local that is gone.
            state.SkipWithError("no GL ES");
        } else {
            RenderFrameMarks none;
            none.noPacing = 1;
            gl.SetFrameMarks(none);
            OsvGraphicBuffer *f = Frame(kW, kH);
            for (auto _ : state) {
                benchmark::DoNotOptimize(gl.RenderFrame(f));
            }
            f->DecreaseRef();
            delete f;
        }
    }
    VlinkSeamSetRenderBackend(nullptr);
}

void BM_Gl_CpuPart1080To720(benchmark::State &state)
{
    GlRenderFrame(state, false);
}
BENCHMARK(BM_Gl_CpuPart1080To720)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Gl_DirectScaleAndConvert(benchmark::State &state)
{
    OsvGraphicBuffer *f = Frame(kW, kH);
    OsvGraphicBufferAddr a{};
    f->GetImageAddr(a);
    OsvGraphicBufferInfo info{};
    f->GetImageInfo(info);
    // Tightly packed 720p planes: 921,600 bytes of luma, 230,400 for each chroma plane and
    // 3,686,400 for the ARGB picture.
    std::vector<uint8_t> y(1280 * 720), u(640 * 360), v(640 * 360), argb(1280 * 720 * 4);
    for (auto _ : state) {
        // Scaling comes before the conversion, so 921,600 pixels are converted to ARGB and not
        // 2,073,600.
        libyuv::VyraYuv_I420Scale(a.addr[0], info.stride[0], a.addr[1], info.stride[1], a.addr[2], info.stride[2],
                                  kW, kH, y.data(), 1280, u.data(), 640, v.data(), 640, 1280, 720,
                                  libyuv::kFilterBox);
        libyuv::VyraYuv_I420ToARGB(y.data(), 1280, u.data(), 640, v.data(), 640, argb.data(), 1280 * 4, 1280, 720);
        benchmark::DoNotOptimize(argb.data());
    }
    f->DecreaseRef();
    delete f;
}
BENCHMARK(BM_Gl_DirectScaleAndConvert)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Gl_RenderFrameOnSoftwareGl(benchmark::State &state)
{
    // Same window, frame and settings as the processor-only run, but the backend's own glDraw
    // stays in place, so the difference between the two is the GL drawing.
    GlRenderFrame(state, true);
}
BENCHMARK(BM_Gl_RenderFrameOnSoftwareGl)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Gdi_BaselineConvertAndCopy(benchmark::State &state)
{
    OsvGraphicBuffer *f = Frame(kW, kH);
    OsvGraphicBufferAddr a{};
    f->GetImageAddr(a);
    OsvGraphicBufferInfo info{};
    f->GetImageInfo(info);
    std::vector<uint8_t> argb(kW * kH * 4);
    // Plain memory in place of the window's pixels: 8,294,400 bytes are copied per iteration and
    // no X server is involved.
    std::vector<uint8_t> window(kW * kH * 4);
    for (auto _ : state) {
        libyuv::VyraYuv_I420ToARGB(a.addr[0], info.stride[0], a.addr[1], info.stride[1], a.addr[2], info.stride[2],
                                   argb.data(), kW * 4, kW, kH);
        std::memcpy(window.data(), argb.data(), argb.size());
        benchmark::DoNotOptimize(window.data());
    }
    f->DecreaseRef();
    delete f;
}
BENCHMARK(BM_Gdi_BaselineConvertAndCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Gdi_PresentOnly(benchmark::State &state)
{
    if (!StartServer()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    VyraRenderWindow *win = nullptr;
    VyraRenderOpen(static_cast<uint32_t>(g_window), &win);
    uint8_t *px = nullptr;
    uint32_t stride = 0;
    // The canvas is sized once before the loop. Nothing is drawn into it afterwards, so the loop
    // times the transfer alone.
    VyraRenderCanvas(win, kW, kH, &px, &stride);
    for (auto _ : state) {
        benchmark::DoNotOptimize(VyraRenderPresent(win));
    }
    // Read before the close, while the window handle is still valid; it shows in the report which
    // way of copying the numbers belong to.
    state.counters["shared"] = VyraRenderIsShared(win);
    VyraRenderClose(win);
}
BENCHMARK(BM_Gdi_PresentOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// On Linux ru_maxrss is in kilobytes and is the highest value of the whole process so far. It does
// not fall, so benchmarks that ran earlier count in it too; a filtered run gives the watermark's
// own peak.
long PeakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_Watermark_Generate1080p(benchmark::State &state)
{
    if (GetOpencvHandle() == nullptr) {
        state.SkipWithError("no libvyra_cvwrap.so");
        return;
    }
    for (auto _ : state) {
        CMat *m = DevRenderWinWatermark::GetInstance().GenerateWatermark("Corvalink Room 7", kW, kH);
        // The caller owns the returned matrix. It is destroyed per iteration, so the canvases do
        // not pile up and inflate the reported peak.
        vlinkcv::CMatDestroy(m);
    }
    state.counters["peak_rss_MB"] = static_cast<double>(PeakRssKb()) / 1024.0;
}
BENCHMARK(BM_Watermark_Generate1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Watermark_BareWarp(benchmark::State &state)
{
    if (GetOpencvHandle() == nullptr) {
        state.SkipWithError("no libvyra_cvwrap.so");
        return;
    }
    CScalar *s = vlinkcv::CScalarCreate(255, 255, 255, 0);
    for (auto _ : state) {
        // Rows come first: 3240 by 5760 with four bytes per pixel, about 75 million bytes. Making
        // the canvas is timed too, since the watermark needs one as well.
        CMat *canvas = vlinkcv::CMatCreateFromScalar(3 * kH, 3 * kW, vlinkcv::C_CV_8UC4(), s);
        // The centre of the canvas, x = 2880 and y = 1620, given as x first, unlike the rows-first
        // matrix size.
        CPoint2f *c = vlinkcv::CPoint2fCreate(1.5 * kW, 1.5 * kH);
        CMat *rot = vlinkcv::CGetRotationMatrix2d(c, 45.0, 1.0);
        CMat *out = vlinkcv::CWarpAffine(canvas, rot, vlinkcv::C_INTER_LINEAR());
        vlinkcv::CMatDestroy(out);
        vlinkcv::CMatDestroy(rot);
        vlinkcv::CPoint2fDestroy(c);
        vlinkcv::CMatDestroy(canvas);
    }
    vlinkcv::CScalarDestroy(s);
}
BENCHMARK(BM_Watermark_BareWarp)->Unit(benchmark::kMillisecond)->UseRealTime();

class NullRenderer : public IDevRenderStreamProxy {
public:
    int Init(tagOS_S_SOFT_VO_CHN_PARAM *) override
    {
        // Sets the inherited flag, so the renderer presents itself as running although it has no
        // window.
        m_running = true;
        return 0;
    }
    int RenderStop() override { return 0; }
    int RenderSetParams(JbxvRenderParams &) override { return 0; }
    // Only a null frame is refused, so the measured time is that of the layers above the renderer.
    int RenderFrame(OsvGraphicBuffer *frame) override { return frame != nullptr ? 0 : -1; }
};
// Ignores the requested mode, so a null renderer is made whichever mode is asked for.
std::unique_ptr<IDevRenderStreamProxy> MakeNull(int32_t)
{
    return std::unique_ptr<IDevRenderStreamProxy>(new NullRenderer);
}

tagVyraVideoVoChnParam FourWindows(uint32_t imgNo)
{
    VyraVideoVoChnLayout layout{};
    layout.subWinNum = 4;
    for (uint32_t i = 0; i < 4; ++i) {
        // Made-up window ids; they can be used because NullRenderer does not touch a window.
        layout.subWin[i].window = 0x700000 + i;
        // All four windows ask for the same image number, which is what makes one frame go to four
        // places.
        layout.subWin[i].imgNo = imgNo;
    }
    tagVyraVideoVoChnParam p{};
    // The parameter carries the layout as raw bytes; memcpy fills them without alignment or
    // aliasing trouble.
    std::memcpy(p.bytes, &layout, sizeof layout);
    return p;
}

void BM_Preview_FanOutFourWindows(benchmark::State &state)
{
    // Installed before the node is made, so that its four windows get null renderers and no X
    // server is needed.
    DevRenderManager::SeamSetProxyFactory(&MakeNull);
    CommSetTermType(200); // frames drawn on the delivering thread, in arrival order
    {
        VideoPreviewNode node(9001);
        node.SetParam(FourWindows(70));
        node.StartProcess();
        OsvGraphicBuffer *f = Frame(64, 32);
        // Must equal the number given to FourWindows, 70, since that is what ties the frame to the
        // windows.
        f->SetSrcImgNo(70);
        for (auto _ : state) {
            f->IncreaseRef(); // the node takes one reference per frame
            benchmark::DoNotOptimize(node.HandleBuffer(f));
        }
        node.StopProcess();
        f->DecreaseRef();
        delete f;
    }
    CommSetTermType(201);
    DevRenderManager::SeamSetProxyFactory(nullptr);
}
BENCHMARK(BM_Preview_FanOutFourWindows)->UseRealTime();

void BM_Preview_BareRenderFrameFour(benchmark::State &state)
{
    DevRenderManager::SeamSetProxyFactory(&MakeNull);
    DevRenderManager *m[4] = {};
    for (uint32_t i = 0; i < 4; ++i) {
        tagOS_S_SOFT_VO_CHN_PARAM p{};
        p.renderMode = JBXV_RENDER_AUTO;
        // The ids differ from each other so that the four managers have separate windows.
        p.window = 0x710000 + i;
        VyraVideoRenderCreate(&p, &m[i]);
    }
    OsvGraphicBuffer *f = Frame(64, 32);
    for (auto _ : state) {
        // One iteration is four calls, the same number of windows as one HandleBuffer in the
        // node's benchmark, so the two times can be subtracted.
        for (DevRenderManager *one : m) {
            benchmark::DoNotOptimize(VyraVideoRenderFrame(one, f));
        }
    }
    for (DevRenderManager *one : m) {
        // The managers go while the frame is still held, so one that kept a pointer to it would
        // not be left with freed memory.
        VyraVideoRenderDelete(one);
    }
    f->DecreaseRef();
    delete f;
    DevRenderManager::SeamSetProxyFactory(nullptr);
}
BENCHMARK(BM_Preview_BareRenderFrameFour)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_Gdi_RenderFrame/real_time", "BM_Gdi_BaselineConvertAndCopy/real_time",
                        "processor renderer 1080p into a 1080p window / I420ToARGB + memcpy (goal <= 2)");
    reporter.PrintRatio("BM_Gdi_PresentOnly/real_time", "BM_Gdi_BaselineConvertAndCopy/real_time",
                        "of it the copy to the window / I420ToARGB + memcpy");
    reporter.PrintRatio("BM_Gl_CpuPart1080To720/real_time", "BM_Gl_DirectScaleAndConvert/real_time",
                        "GL ES renderer's processor part, 1080p to 720p / I420Scale + I420ToARGB directly");
    reporter.PrintRatio("BM_Gl_RenderFrameOnSoftwareGl/real_time", "BM_Gl_DirectScaleAndConvert/real_time",
                        "GL ES renderer on software GL / the same direct calls (reported, not gated)");
    reporter.PrintRatio("BM_XRender_RenderFrame/real_time", "BM_Gdi_RenderFrame/real_time",
                        "XRender renderer / processor renderer, 1080p (informative)");
    reporter.PrintRatio("BM_Watermark_Generate1080p/real_time", "BM_Watermark_BareWarp/real_time",
                        "watermark 1920x1080 / bare rotation of its canvas (tiling and text <= 1.2)");
    const double node = reporter.Time("BM_Preview_FanOutFourWindows/real_time");
    const double bare = reporter.Time("BM_Preview_BareRenderFrameFour/real_time");
    // A benchmark that was filtered out or skipped has no usable time, so the line is printed only
    // when both are positive.
    if (node > 0 && bare > 0) {
        // The times are in nanoseconds: 9000 for the node and 5000 bare leave 4000, which is 1000
        // per window and prints as 1.000 us.
        std::printf("preview node overhead per window: %.3f us (goal < 2)\n", (node - bare) / 4.0 / 1000.0);
    }
    reporter.PrintRatio("BM_Preview_FanOutFourWindows/real_time", "BM_Preview_BareRenderFrameFour/real_time",
                        "preview node to 4 windows / 4 bare VyraVideoRenderFrame calls");
    benchmark::Shutdown();
    // Null when no benchmark needed the server. The windows are destroyed first because they
    // belong to this connection.
    if (g_display != nullptr) {
        if (g_window720 != 0) {
            XDestroyWindow(g_display, g_window720);
        }
        XDestroyWindow(g_display, g_window);
        XCloseDisplay(g_display);
    }
    return 0;
}
