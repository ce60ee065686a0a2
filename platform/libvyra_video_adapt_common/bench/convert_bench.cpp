// The frame conversions of the capture path against libyuv called directly into the same
// preallocated buffers: BGRA to I420 at 1920x1080, I420 1080p to 720p, and the GDI capturer's
// bottom-up BGR24 to I420. The wrappers add a description read and checks per frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "yuv_private.h"

#include "vyra_bench_ratio.h"
#include "vyra_video_adapt_common.h"

namespace {

// Times each library wrapper beside a direct libyuv call for the same conversion and prints how
// the two compare. Filled gives both sides of a pair the same source bytes, and PlanesOf extracts
// the pointers and strides that the direct calls take. Buffers are made before the timed loops, so
// allocation and filling are not measured. The pairs are joined only by the benchmark names given
// in main.
constexpr uint32_t kW = 1920;
constexpr uint32_t kH = 1080;

std::unique_ptr<OsvGraphicBuffer> Filled(VyraVideoVlinkFormat format, uint32_t w, uint32_t h, uint32_t rotation,
                                         bool gdi)
{
    std::unique_ptr<OsvGraphicBuffer> buf(new OsvGraphicBuffer(w, h, format, false, false));
    // i * 13 repeats every 256 bytes, so the shift adds one more per 2048 bytes to vary the
    // picture: byte 0 is 0, while byte 2048 is 26624 + 1, which truncates to 1.
    for (uint32_t i = 0; i < buf->GetCapacity(); ++i) {
        buf->GetData()[i] = static_cast<uint8_t>(i * 13 + (i >> 11));
    }
    OsvGraphicBufferInfo info;
    // The description is read first so that size, strides and format stay as the constructor set
    // them and only rotation and the GDI mark change.
    buf->GetImageInfo(info);
    info.rotation = rotation;
    info.isGdiFrame = gdi ? 1 : 0;
    buf->SetImageInfo(info);
    return buf;
}

// Borrowed pointers, valid only while the buffer they came from lives. Strides are signed because
// libyuv takes int.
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

void BM_BgraToI420_Ours(benchmark::State &state)
{
    auto src = Filled(VLINK_FORMAT_ARGB, kW, kH, 0, false);
    OsvGraphicBuffer dst(kW, kH, VLINK_FORMAT_I420, false, false);
    for (auto _ : state) {
        // Keeps the result in use so the compiler cannot discard the call.
        benchmark::DoNotOptimize(ConvertToI420(src.get(), &dst));
    }
}
BENCHMARK(BM_BgraToI420_Ours)->Unit(benchmark::kMicrosecond);

void BM_BgraToI420_Libyuv(benchmark::State &state)
{
    auto src = Filled(VLINK_FORMAT_ARGB, kW, kH, 0, false);
    OsvGraphicBuffer dst(kW, kH, VLINK_FORMAT_I420, false, false);
    // Looked up once outside the loop, so the direct side pays nothing per frame for finding its
    // planes.
    Planes d = PlanesOf(dst);
    for (auto _ : state) {
        // The source stride is 1920 * 4 = 7680 bytes, which takes the rows to be packed without
        // padding. libyuv's ARGB means the bytes B, G, R, A, as in VLINK_FORMAT_ARGB.
        benchmark::DoNotOptimize(
            libyuv::VyraYuv_ARGBToI420(src->GetData(), kW * 4, d.y, d.sy, d.u, d.su, d.v, d.sv, kW, kH));
    }
}
BENCHMARK(BM_BgraToI420_Libyuv)->Unit(benchmark::kMicrosecond);

void BM_I420Scale720_Ours(benchmark::State &state)
{
    auto src = Filled(VLINK_FORMAT_I420, kW, kH, 0, false);
    OsvGraphicBuffer dst(1280, 720, VLINK_FORMAT_I420, false, false);
    for (auto _ : state) {
        // No size is passed: the target is described by dst alone, here two thirds of the source
        // on each side.
        benchmark::DoNotOptimize(I420Scale(src.get(), &dst));
    }
}
BENCHMARK(BM_I420Scale720_Ours)->Unit(benchmark::kMicrosecond);

void BM_I420Scale720_Libyuv(benchmark::State &state)
{
    auto src = Filled(VLINK_FORMAT_I420, kW, kH, 0, false);
    OsvGraphicBuffer dst(1280, 720, VLINK_FORMAT_I420, false, false);
    Planes s = PlanesOf(*src);
    Planes d = PlanesOf(dst);
    for (auto _ : state) {
        // The filter decides much of the cost, so the ratio compares like with like only while
        // I420Scale filters the same way.
        benchmark::DoNotOptimize(libyuv::VyraYuv_I420Scale(s.y, s.sy, s.u, s.su, s.v, s.sv, kW, kH, d.y, d.sy, d.u, d.su, d.v,
                                                   d.sv, 1280, 720, libyuv::kFilterBox));
    }
}
BENCHMARK(BM_I420Scale720_Libyuv)->Unit(benchmark::kMicrosecond);

void BM_GdiBgr24ToI420_Ours(benchmark::State &state)
{
    // Rotation 180 together with the GDI mark is how a frame says that its rows are stored
    // bottom-up.
    auto src = Filled(VLINK_FORMAT_BGR24, kW, kH, 180, true);
    OsvGraphicBuffer dst(kW, kH, VLINK_FORMAT_I420, false, false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ConvertToI420(src.get(), &dst));
    }
}
BENCHMARK(BM_GdiBgr24ToI420_Ours)->Unit(benchmark::kMicrosecond);

void BM_GdiBgr24ToI420_Libyuv(benchmark::State &state)
{
    // The direct call never looks at the rotation or the GDI mark; they are set only to build the
    // same source as the wrapper's.
    auto src = Filled(VLINK_FORMAT_BGR24, kW, kH, 180, true);
    OsvGraphicBuffer dst(kW, kH, VLINK_FORMAT_I420, false, false);
    Planes d = PlanesOf(dst);
    for (auto _ : state) {
        // Bottom-up rows: a negative height reads them from the last.
        benchmark::DoNotOptimize(libyuv::VyraYuv_RGB24ToI420(src->GetData(), kW * 3, d.y, d.sy, d.u, d.su, d.v, d.sv,
                                                     static_cast<int>(kW), -static_cast<int>(kH)));
    }
}
BENCHMARK(BM_GdiBgr24ToI420_Libyuv)->Unit(benchmark::kMicrosecond);

// The virtual camera's conversion: the wrapper reads the description and checks the room per
// frame, then calls libyuv.
void BM_I420ToYuy2_Ours(benchmark::State &state)
{
    auto src = Filled(VLINK_FORMAT_I420, kW, kH, 0, false);
    OsvGraphicBuffer dst(kW, kH, VLINK_FORMAT_VCAM_OUTPUT, false, false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(I420ToYUY2(src.get(), &dst));
    }
}
BENCHMARK(BM_I420ToYuy2_Ours)->Unit(benchmark::kMicrosecond);

void BM_I420ToYuy2_Libyuv(benchmark::State &state)
{
    auto src = Filled(VLINK_FORMAT_I420, kW, kH, 0, false);
    OsvGraphicBuffer dst(kW, kH, VLINK_FORMAT_VCAM_OUTPUT, false, false);
    Planes s = PlanesOf(*src);
    for (auto _ : state) {
        // YUY2 is a single packed plane of 2 bytes per pixel, so the output needs just the data
        // pointer and a stride of 1920 * 2 = 3840 bytes.
        benchmark::DoNotOptimize(libyuv::VyraYuv_I420ToYUY2(s.y, s.sy, s.u, s.su, s.v, s.sv, dst.GetData(),
                                                            static_cast<int>(kW * 2), kW, kH));
    }
}
BENCHMARK(BM_I420ToYuy2_Libyuv)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // Passed to the run below so that it sees the results; the ratios can be printed only after
    // that run.
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The first two strings must match the registered function names exactly, so rename them
    // together. The wrapper comes first and the direct call second.
    reporter.PrintRatio("BM_BgraToI420_Ours", "BM_BgraToI420_Libyuv", "ConvertToI420 BGRA 1080p / ARGBToI420");
    reporter.PrintRatio("BM_I420Scale720_Ours", "BM_I420Scale720_Libyuv", "I420Scale 1080p->720p / libyuv I420Scale");
    reporter.PrintRatio("BM_GdiBgr24ToI420_Ours", "BM_GdiBgr24ToI420_Libyuv",
                        "ConvertToI420 GDI BGR24 1080p / RGB24ToI420 negative height");
    // The goal is only text in the label: main returns 0 whatever the ratio turns out to be.
    reporter.PrintRatio("BM_I420ToYuy2_Ours", "BM_I420ToYuy2_Libyuv", "I420ToYUY2 1080p / libyuv I420ToYUY2 (goal < 1.05)");
    benchmark::Shutdown();
    return 0;
}
