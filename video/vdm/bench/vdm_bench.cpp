// The virtual camera's frame path against the same work done directly, in one run: a 1080p I420
// picture to a 720p consumer as YUY2 (libyuv I420Scale + I420ToYUY2) and as JPEG quality 60
// (libyuv I420Scale + I420ToRGB24 + libjpeg-turbo from B, G, R rows, the steps the adapter
// library takes), each followed by the copy the driver makes of a written frame. ProcessFrame adds the record check, the status copy, the lock and the write to
// the platform's in-process driver. Last, the cost of one monitor query of the screen manager's
// 300 ms pass on a private Xvfb with two monitors.
// The camera's header first: Xlib defines Status as a macro.
#include "virtual_camera.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <jpeglib.h>

#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <thread>
#include <vector>

#include "yuv_private.h"

#include "vyra_bench_ratio.h"
#include "vyra_desktop.h"
#include "vyra_test_x11.h"
#include "vyra_vcam.h"
#include "vyra_video_adapt_common.h"
#include "vyra_video_vdm_interface.h"

namespace {

constexpr uint32_t kSrcW = 1920;
constexpr uint32_t kSrcH = 1080;
constexpr uint32_t kDstW = 1280;
constexpr uint32_t kDstH = 720;

std::unique_ptr<OsvGraphicBuffer> Picture()
{
    std::unique_ptr<OsvGraphicBuffer> buf(new OsvGraphicBuffer(kSrcW, kSrcH, VLINK_FORMAT_I420, false, false));
    for (uint32_t i = 0; i < buf->GetCapacity(); ++i) {
        buf->GetData()[i] = static_cast<uint8_t>((i % kSrcW) / 8 + (i / kSrcW) / 16);
    }
    return buf;
}

struct Planes {
    uint8_t *y, *u, *v;
    int sy, su, sv;
};

Planes PlanesOf(OsvGraphicBuffer &buf)
{
    OsvGraphicBufferInfo info;
    OsvGraphicBufferAddr addr;
    buf.GetImageInfo(info);
    buf.GetImageAddr(addr);
    return {addr.addr[0], addr.addr[1], addr.addr[2], static_cast<int>(info.stride[0]),
            static_cast<int>(info.stride[1]), static_cast<int>(info.stride[2])};
}

int Ok1(unsigned) { return 0; }
int Ok2(unsigned, unsigned) { return 0; }
int OkPixel(unsigned, VideoVdmViInfo &) { return 0; }
int OkDdc(unsigned, std::list<VyraVideoVdmInfo> &) { return 0; }
int OkPlug(unsigned, unsigned, const char *, const char *, bool) { return 0; }

// The camera on port 52, open and streaming to a consumer of 720p in fourcc.
std::shared_ptr<VirtualCamera> StreamingCamera(uint32_t fourcc)
{
    setenv("VYRA_VCAM_BACKEND", "fake", 1);
    VirCamSeamReset();
    VirCamDeviceStatus st{};
    st.state = 2u;
    st.width = kDstW;
    st.height = kDstH;
    st.fourcc = fourcc;
    st.interval = 333333u;
    VyraVcamFakeSetStatus(&st, sizeof st);
    VdmRegisterFunctionParam cb{0u, Ok2, Ok1, OkPixel, OkDdc, OkPlug, Ok1};
    std::shared_ptr<VirtualCamera> cam = VirtualCamera::CreateInstanceByUnique(52u);
    (void)VirtualCamera::RegisterVdmCallback(cb);
    (void)cam->Open();
    // The stream request's buffers are made on a short-lived thread: the first frame written
    // tells they exist.
    auto pic = Picture();
    VdmVirCamFrameInfo rec{};
    rec.pstVideoFrame = pic.get();
    const uint32_t before = VyraVcamFakeFramesWritten();
    while (VyraVcamFakeFramesWritten() == before) {
        (void)cam->ProcessFrame(&rec, sizeof rec);
        std::this_thread::yield();
    }
    return cam;
}

void BM_ProcessFrameYuy2(benchmark::State &state)
{
    std::shared_ptr<VirtualCamera> cam = StreamingCamera(VIRCAM_FOURCC_YUY2);
    auto pic = Picture();
    VdmVirCamFrameInfo rec{};
    rec.pstVideoFrame = pic.get();
    for (auto _ : state) {
        benchmark::DoNotOptimize(cam->ProcessFrame(&rec, sizeof rec));
    }
    (void)cam->Close();
    VirCamSeamReset();
}
BENCHMARK(BM_ProcessFrameYuy2)->Unit(benchmark::kMillisecond);

void BM_DirectYuy2(benchmark::State &state)
{
    auto pic = Picture();
    Planes s = PlanesOf(*pic);
    OsvGraphicBuffer scaled(kDstW, kDstH, VLINK_FORMAT_I420, false, false);
    Planes d = PlanesOf(scaled);
    std::vector<uint8_t> out(kDstW * kDstH * 2);
    std::vector<uint8_t> sink(out.size());
    for (auto _ : state) {
        libyuv::VyraYuv_I420Scale(s.y, s.sy, s.u, s.su, s.v, s.sv, kSrcW, kSrcH, d.y, d.sy, d.u, d.su, d.v, d.sv, kDstW,
                                  kDstH, libyuv::kFilterBox);
        benchmark::DoNotOptimize(
            libyuv::VyraYuv_I420ToYUY2(d.y, d.sy, d.u, d.su, d.v, d.sv, out.data(), kDstW * 2, kDstW, kDstH));
        std::memcpy(sink.data(), out.data(), out.size());  // the write: the driver copies the frame
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DirectYuy2)->Unit(benchmark::kMillisecond);

void BM_ProcessFrameJpeg60(benchmark::State &state)
{
    std::shared_ptr<VirtualCamera> cam = StreamingCamera(VIRCAM_FOURCC_MJPG);
    auto pic = Picture();
    VdmVirCamFrameInfo rec{};
    rec.pstVideoFrame = pic.get();
    for (auto _ : state) {
        benchmark::DoNotOptimize(cam->ProcessFrame(&rec, sizeof rec));
    }
    (void)cam->Close();
    VirCamSeamReset();
}
BENCHMARK(BM_ProcessFrameJpeg60)->Unit(benchmark::kMillisecond);

void BM_DirectJpeg60(benchmark::State &state)
{
    auto pic = Picture();
    Planes s = PlanesOf(*pic);
    OsvGraphicBuffer scaled(kDstW, kDstH, VLINK_FORMAT_I420, false, false);
    Planes d = PlanesOf(scaled);
    std::vector<uint8_t> bgr(kDstW * kDstH * 3);
    std::vector<uint8_t> out(kDstW * kDstH * 2);
    std::vector<uint8_t> sink(out.size());
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    for (auto _ : state) {
        libyuv::VyraYuv_I420Scale(s.y, s.sy, s.u, s.su, s.v, s.sv, kSrcW, kSrcH, d.y, d.sy, d.u, d.su, d.v, d.sv, kDstW,
                                  kDstH, libyuv::kFilterBox);
        libyuv::VyraYuv_I420ToRGB24(d.y, d.sy, d.u, d.su, d.v, d.sv, bgr.data(), kDstW * 3, kDstW, kDstH);
        unsigned char *dst = out.data();
        unsigned long size = out.size();
        jpeg_mem_dest(&cinfo, &dst, &size);
        cinfo.image_width = kDstW;
        cinfo.image_height = kDstH;
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_EXT_BGR;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 60, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW row = &bgr[static_cast<size_t>(cinfo.next_scanline) * kDstW * 3];
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
        std::memcpy(sink.data(), out.data(), size);  // the write
        benchmark::DoNotOptimize(size);
    }
    jpeg_destroy_compress(&cinfo);
}
BENCHMARK(BM_DirectJpeg60)->Unit(benchmark::kMillisecond);

// One query of the screen manager's pass (monitors with their outputs' names, states and rates).
void BM_MonitorQuery(benchmark::State &state)
{
    vyra::test::X11Server x;
    if (!x.Start({"Xvfb", "-screen", "0", "3840x1080x24", "-nolisten", "tcp", "-noreset"}, "")) {
        state.SkipWithError("no Xvfb");
        return;
    }
    setenv("DISPLAY", x.Display().c_str(), 1);
    Display *d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        state.SkipWithError("no connection to Xvfb");
        return;
    }
    Window root = DefaultRootWindow(d);
    // A second monitor beside the server's own, as a laptop with one screen plugged in has.
    XRRMonitorInfo *m = XRRAllocateMonitor(d, 0);
    m->name = XInternAtom(d, "BenchSecond", False);
    m->x = 1920;
    m->y = 0;
    m->width = 1920;
    m->height = 1080;
    m->mwidth = 500;
    m->mheight = 300;
    XRRSetMonitor(d, root, m);
    XFree(m);
    XSync(d, False);
    VyraDeskMonitor mon[VYRA_DESK_MONITOR_MAX];
    VyraDeskMonitorOutput out[VYRA_DESK_MONITOR_MAX];
    for (auto _ : state) {
        uint32_t n = 0;
        benchmark::DoNotOptimize(VyraDeskGetMonitorOutputs(mon, out, VYRA_DESK_MONITOR_MAX, &n));
    }
    XCloseDisplay(d);
}
BENCHMARK(BM_MonitorQuery)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_ProcessFrameYuy2", "BM_DirectYuy2",
                        "ProcessFrame 1080p I420 -> 720p YUY2 / I420Scale + I420ToYUY2 (goal <= 1.10)");
    reporter.PrintRatio("BM_ProcessFrameJpeg60", "BM_DirectJpeg60",
                        "ProcessFrame 1080p I420 -> 720p JPEG q60 / I420Scale + I420ToRGB24 + libjpeg (goal <= 1.10)");
    benchmark::Shutdown();
    return 0;
}
