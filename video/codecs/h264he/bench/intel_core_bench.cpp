// The Intel encoder core's own cost per 1080p frame, on the oneVPL simulator with its encoder
// replaced by a no-op: Encode (picture check, surface load, task, queue), the encode thread,
// the output check and the dispatch to the callback, against the picture copy alone (I420 to
// NV12 into a plain buffer) in the same run. And the surface load by itself, into a surface of
// the session's allocator, against the same conversion into a plain buffer.
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "h26x_intel_encoder.h"
#include "osv_graphic_buffer.h"
#include "vplsim_choose.h"
#include "vyra_bench_ratio.h"
#include "vyra_video_adapt_common.h"

namespace {

constexpr uint32_t kW = 1920, kH = 1080;

// BM_CorePipeline and BM_SurfaceLoad stop with an error when this is false; BM_PictureCopy uses
// only the conversion routine and runs either way.
const bool kChosen = vplsim::kSimulatorChosen;

// The plane addresses and strides are read once from the buffer and kept beside it, so they stay
// valid only as long as this object does.
struct Source {
    OsvGraphicBuffer buffer{kW, kH, VLINK_FORMAT_I420, false, false};
    OsvGraphicBufferAddr addr{};
    OsvGraphicBufferInfo info{};
    Source()
    {
        (void)buffer.GetImageAddr(addr);
        (void)buffer.GetImageInfo(info);
        for (uint32_t r = 0; r < kH; ++r) {
            for (uint32_t c = 0; c < kW; ++c) {
                // Rows are addressed through the stride, which may exceed the width. The pattern
                // wraps at 256: row 100, column 20 gives 320 & 0xFF = 64.
                addr.addr[0][r * info.stride[0] + c] = static_cast<uint8_t>((r * 3 + c) & 0xFF);
            }
        }
        // A 4:2:0 chroma plane has half the rows, so the product covers stride x 540 bytes.
        std::memset(addr.addr[1], 100, static_cast<size_t>(info.stride[1]) * kH / 2);
        std::memset(addr.addr[2], 150, static_cast<size_t>(info.stride[2]) * kH / 2);
    }
    // The returned record points at the shared buffer and copies no pixels, so the Source has to
    // outlive every use of it. One key serves as both timestamp and frame key.
    RawImage Raw(uint64_t key)
    {
        RawImage raw{};
        raw.width = raw.cropWidth = kW;
        raw.height = raw.cropHeight = kH;
        raw.timeStamp = raw.frameKey = key;
        raw.buffer = &buffer;
        raw.doubleFrameType = 1;
        return raw;
    }
};

// Built on the first call. The benchmarks fetch it before their timed loops, so filling the
// picture is never measured.
Source &Picture()
{
    static Source s;
    return s;
}

void BM_PictureCopy(benchmark::State &state)
{
    Source &src = Picture();
    // 1088 is 1080 rounded up to a multiple of 16. NV12 takes 1.5 bytes per pixel, hence 1920 x
    // 1088 x 3 / 2 = 3133440 bytes. The chroma plane starts after row 1088, so the eight luma rows
    // after the 1080 converted ones stay untouched.
    std::vector<uint8_t> nv12(static_cast<size_t>(kW) * 1088 * 3 / 2);
    for (auto _ : state) {
        int rc = I420ToNV12(src.addr.addr[0], static_cast<int>(src.info.stride[0]), src.addr.addr[1],
                            static_cast<int>(src.info.stride[1]), src.addr.addr[2], static_cast<int>(src.info.stride[2]),
                            nv12.data(), kW, nv12.data() + kW * 1088, kW, kW, kH);
        benchmark::DoNotOptimize(rc);
    }
}

void BM_CorePipeline(benchmark::State &state)
{
    const vplsim::Sim sim = vplsim::Controls();
    const VplSimSetNoopEncodeFn noop = sim.setNoopEncode;
    if (!kChosen || noop == nullptr) {
        state.SkipWithError("simulator not loaded");
        return;
    }
    noop(1);
    H26xIntelEncoder core(0);
    std::mutex mutex;
    std::condition_variable cond;
    uint64_t delivered = 0;
    // The image goes back to the core before it is counted, so the waiting loop cannot submit the
    // next frame while this one's buffer is still held. The count changes under the mutex that the
    // waiter's predicate reads it under.
    core.RegisterEncodeCompleteCallback([&](EncodedImage *image) {
        core.ReturnEncodedStreamBuffer(image);
        std::lock_guard<std::mutex> lock(mutex);
        ++delivered;
        cond.notify_all();
        return 0;
    });
    VideoCodec c{};
    c.codecType = 2;
    c.width = kW;
    c.height = kH;
    c.startBitrate = c.maxBitrate = c.targetBitrate = 8000;
    c.maxFramerate = 30;
    c.profile = 100;
    c.level = 41;
    if (core.InitEncode(&c, 1, 1200, 0) != 0 || core.StartProcess() != 0) {
        state.SkipWithError("core not started");
        return;
    }
    Source &src = Picture();
    uint64_t key = 1;
    for (auto _ : state) {
        RawImage raw = src.Raw(key++);
        VideoFrameType type = kVideoFrameDelta;
        // A refusal leaves the loop with break instead of return, so that StopProcess and noop(0)
        // below still run.
        if (core.Encode(raw, nullptr, type, 0) != 0) {
            state.SkipWithError("frame refused");
            break;
        }
        std::unique_lock<std::mutex> lock(mutex);
        // The key was already advanced, so key - 1 is the number of frames submitted: the first
        // frame uses key 1, leaves key at 2 and waits for one delivery. Each iteration waits for
        // its own output, so the figure is the latency of a single frame and not the throughput of
        // a filled queue. The predicate also covers an output that arrives before the wait begins.
        const uint64_t want = key - 1;
        cond.wait(lock, [&] { return delivered >= want; });
    }
    (void)core.StopProcess();
    noop(0);
}

void BM_SurfaceLoad(benchmark::State &state)
{
    H26xIntelEncoder core(1);
    VideoCodec c{};
    c.codecType = 2;
    c.width = kW;
    // The session gets the aligned height, matching the surface requested below; the 1080 visible
    // rows appear as the crop height and in the raw picture.
    c.height = 1088;
    c.startBitrate = c.maxBitrate = c.targetBitrate = 8000;
    c.maxFramerate = 30;
    c.profile = 100;
    c.level = 41;
    if (!kChosen || core.InitEncode(&c, 1, 1200, 0) != 0) {
        state.SkipWithError("core not initialised");
        return;
    }
    FrameAllocator allocator(MEM_TYPE_SYSTEM);
    mfxFrameAllocRequest request{};
    request.Info.FourCC = MFX_FOURCC_NV12;
    request.Info.Width = kW;
    request.Info.Height = 1088;
    request.Info.CropW = kW;
    request.Info.CropH = kH;
    request.NumFrameMin = request.NumFrameSuggested = 1;
    request.Type = MFX_MEMTYPE_SYSTEM_MEMORY | MFX_MEMTYPE_FROM_ENCODE;
    mfxFrameAllocResponse response{};
    SurfaceHandle surfaces;
    if (allocator.AllocFrame(&request, &response) != MFX_ERR_NONE ||
        surfaces.Assign(allocator, response) != MFX_ERR_NONE) {
        state.SkipWithError("no surface");
        return;
    }
    surfaces.SetSurfaceFrameInfo(request.Info);
    // The one allocated surface is taken once and overwritten in every iteration, so dequeuing is
    // not timed.
    VplGraphicSurface target(surfaces.Dequeue());
    Source &src = Picture();
    RawImage raw = src.Raw(1);
    for (auto _ : state) {
        // Called directly on the benchmark thread. StartProcess is never called on this core, so
        // no queueing or hand-over enters the figure.
        int rc = core.MoveInputImageToSurfaceByBuffer(&target, raw);
        if (rc != 0) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(rc);
    }
    // The handles are dropped before FreeFrame releases the memory behind them.
    surfaces.Clear();
    (void)allocator.FreeFrame(&response);
}

BENCHMARK(BM_PictureCopy)->Unit(benchmark::kMicrosecond);
// Part of the work runs on other threads, so this thread's CPU time would miss it; wall time
// counts it. UseRealTime also appends "/real_time" to the reported name, which the PrintRatio call
// in main has to spell out.
BENCHMARK(BM_CorePipeline)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SurfaceLoad)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The per-frame path adds queueing and a thread hand-over or two to the one copy it makes.
    reporter.PrintRatio("BM_CorePipeline/real_time", "BM_PictureCopy", "core pipeline (no-op encoder) / picture copy, 1080p");
    reporter.PrintRatio("BM_SurfaceLoad", "BM_PictureCopy", "surface load / I420ToNV12 into a plain buffer, 1080p");
    benchmark::Shutdown();
    return 0;
}
