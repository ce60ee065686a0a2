// The camera road's hot paths against their baselines in the same run: ConvertToI420 of a 1080p
// YUY2, NV12 and MJPEG frame (a new block per frame, freed again) against libyuv called directly
// into a block made beforehand; and the camera node's work per frame (wrap, fan-out to three
// nodes that drop it, release back to the manager) against a bare SendBuffer of a buffer made
// beforehand to the same three nodes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "camera_capture_node.h"
#include "camera_test_support.h"
#include "dev_capture_manager.h"
#include "vyra_bench_ratio.h"
#include "yuv_private.h"

namespace {

constexpr uint32_t kW = 1920;
constexpr uint32_t kH = 1080;

// One I420 picture in three more encodings, so the formats are compared on the same content.
// Members initialise in declaration order and the constructor body fills them last, so bars is
// complete and the vectors have their sizes before the conversions write: 4,147,200 bytes for YUY2
// and 3,110,400 for NV12.
struct Sources {
    std::vector<uint8_t> bars = ColourBars(kW, kH);
    std::vector<uint8_t> yuy2 = std::vector<uint8_t>(kW * kH * 2);
    std::vector<uint8_t> nv12 = std::vector<uint8_t>(kW * kH * 3 / 2);
    std::vector<uint8_t> mjpeg;
    Sources()
    {
        const uint8_t *y = bars.data();
        // The planes lie back to back: U starts at 2,073,600 and V 518,400 bytes later, with
        // chroma rows of 960 bytes.
        const uint8_t *u = y + kW * kH;
        const uint8_t *v = u + kW * kH / 4;
        libyuv::VyraYuv_I420ToYUY2(y, kW, u, kW / 2, v, kW / 2, yuy2.data(), 2 * kW, kW, kH);
        libyuv::VyraYuv_I420ToNV12(y, kW, u, kW / 2, v, kW / 2, nv12.data(), kW, nv12.data() + kW * kH, kW, kW, kH);
        mjpeg = I420ToRawJpeg(bars, kW, kH, 85);
    }
};
// Built on the first call and kept until the program ends, so references into it stay valid across
// benchmarks.
Sources &Src()
{
    static Sources s;
    return s;
}

void Convert(benchmark::State &state, int32_t format, const std::vector<uint8_t> &src)
{
    for (auto _ : state) {
        // The frame is described afresh per iteration because the conversion replaces f.data with
        // its new block. The const_cast only fits the field's type; the source vector must stay
        // unchanged for the next round.
        _JBX_V_FRAME f{};
        f.format = format;
        f.width = kW;
        f.height = kH;
        f.data = const_cast<uint8_t *>(src.data());
        f.size = static_cast<int32_t>(src.size());
        if (DevCaptureManager::ConvertToI420(f) != 0) {
            state.SkipWithError("conversion failed");
            break;
        }
        benchmark::DoNotOptimize(f.data);
        // This depends on success having replaced f.data: were it still the source pointer, memory
        // owned by the vector would be released. That is also why the failure branch breaks out
        // before reaching this call.
        DevCaptureManager::ReleaseBuffer(f.data);
    }
}

// Src() is evaluated as an argument, before Convert enters its loop, so building the pictures is
// not timed in these three.
void BM_Convert_Yuy2(benchmark::State &state) { Convert(state, JBXV_IMAGE_YUY2, Src().yuy2); }
void BM_Convert_Nv12(benchmark::State &state) { Convert(state, JBXV_IMAGE_NV12, Src().nv12); }
void BM_Convert_Mjpeg(benchmark::State &state) { Convert(state, JBXV_IMAGE_MJPEG, Src().mjpeg); }
BENCHMARK(BM_Convert_Yuy2)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Convert_Nv12)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Convert_Mjpeg)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Direct_Yuy2(benchmark::State &state)
{
    // The same I420 layout serves the three direct versions: Y at 0, U at 1920 * 1080 = 2,073,600
    // and V at 5/4 of that, 2,592,000.
    std::vector<uint8_t> dst(CaptureI420BlockSize(kW, kH));
    for (auto _ : state) {
        libyuv::VyraYuv_YUY2ToI420(Src().yuy2.data(), 2 * kW, dst.data(), kW, dst.data() + kW * kH, kW / 2,
                                   dst.data() + kW * kH * 5 / 4, kW / 2, kW, kH);
        benchmark::DoNotOptimize(dst.data());
    }
}
void BM_Direct_Nv12(benchmark::State &state)
{
    std::vector<uint8_t> dst(CaptureI420BlockSize(kW, kH));
    const uint8_t *s = Src().nv12.data();
    for (auto _ : state) {
        // The interleaved chroma follows the luma and has the full kW as its stride: 960 pairs of
        // two bytes per row.
        libyuv::VyraYuv_NV12ToI420(s, kW, s + kW * kH, kW, dst.data(), kW, dst.data() + kW * kH, kW / 2,
                                   dst.data() + kW * kH * 5 / 4, kW / 2, kW, kH);
        benchmark::DoNotOptimize(dst.data());
    }
}
void BM_Direct_Mjpeg(benchmark::State &state)
{
    std::vector<uint8_t> dst(CaptureI420BlockSize(kW, kH));
    const std::vector<uint8_t> &s = Src().mjpeg;
    for (auto _ : state) {
        // The size is passed twice, as source and as destination, so the picture is decoded
        // without cropping.
        libyuv::VyraYuv_MJPGToI420(s.data(), s.size(), dst.data(), kW, dst.data() + kW * kH, kW / 2,
                                   dst.data() + kW * kH * 5 / 4, kW / 2, kW, kH, kW, kH);
        benchmark::DoNotOptimize(dst.data());
    }
}
BENCHMARK(BM_Direct_Yuy2)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Direct_Nv12)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Direct_Mjpeg)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A started node that refuses every frame: the graph drops its reference at once.
class NullNode : public VideoVlinkNode {
public:
    static constexpr uint32_t kTypeTag = 0x4E554C4Cu;
    // Setting the flag here makes the node count as started without a StartProcess call.
    explicit NullNode(uint32_t id) : VideoVlinkNode(id, MPP_DEV_VENC) { m_isStart.store(true); }
    int HandleBuffer(OsvGraphicBuffer *) override { return 1; }
};

// The release target of the baseline's buffer: counts releases.
class CountingSource : public VideoVlinkNode {
public:
    static constexpr uint32_t kTypeTag = 0x43534E44u;
    explicit CountingSource(uint32_t id) : VideoVlinkNode(id, MPP_DEV_CAMERA) {}
    void ReleaseFrame(OsvGraphicBuffer *) override { released.fetch_add(1); }
    // Atomic because the benchmark thread polls it while a release may run on another thread.
    std::atomic<uint64_t> released{0};
};

constexpr uint32_t kBw = 64;
constexpr uint32_t kBh = 48;

void BM_CameraNode_Frame(benchmark::State &state)
{
    CountingCapturer::Counts counts;
    // The factory holds a reference to the local counts, so it is installed before the node exists
    // and cleared at the end, after the node is deleted and before counts goes out of scope.
    CameraCaptureNode::SetProxyFactoryForTest([&counts] { return std::make_unique<CountingCapturer>(counts); });
    VideoVlinkNode::CreateNodeByUnique<CameraCaptureNode>(900);
    auto camera = VideoVlinkNode::GetNodeByUnique<CameraCaptureNode>(900);
    for (uint32_t i = 0; i < 3; ++i) {
        VideoVlinkNode::CreateNodeByUnique<NullNode>(901 + i);
        camera->ConnectToNode(VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(901 + i));
    }
    tagCameraCaptureParams p{};
    p.uiWidth = kBw;
    p.uiHeight = kBh;
    std::strcpy(p.deviceName, "bench");
    camera->SetParam(p);
    camera->StartProcess();
    for (auto _ : state) {
        _JBX_V_FRAME f{};
        f.format = JBXV_IMAGE_I420;
        f.width = kBw;
        f.height = kBh;
        f.size = static_cast<int32_t>(CaptureI420BlockSize(kBw, kBh));
        // The block is handed over with the frame; the loop does not free it, so a new one is
        // needed per iteration.
        f.data = new uint8_t[f.size];
        f.ownedByLibrary = 1;
        camera->OnCaptureCbkFrame(f); // the manager's converted frame
        // Spinning until the count is zero puts the release inside the measured time and keeps one
        // frame in flight. A sleep here would add its wake-up delay to the result.
        while (camera->BufferCountForTest() != 0) {
        }
    }
    camera->StopProcess();
    for (uint32_t i = 0; i < 3; ++i) {
        // The qualified name calls the base class version directly, with no virtual dispatch.
        camera->VideoVlinkNode::DisconnectFromNode(VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(901 + i), true);
        VideoVlinkNode::DeleteNodeByUnique(901 + i);
    }
    // The local reference goes before the registered node is deleted, so it cannot keep the node
    // alive past that call.
    camera.reset();
    VideoVlinkNode::DeleteNodeByUnique(900);
    CameraCaptureNode::SetProxyFactoryForTest(nullptr);
}
BENCHMARK(BM_CameraNode_Frame)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BareSendBuffer(benchmark::State &state)
{
    VideoVlinkNode::CreateNodeByUnique<CountingSource>(910);
    auto source = VideoVlinkNode::GetNodeByUnique<CountingSource>(910);
    for (uint32_t i = 0; i < 3; ++i) {
        VideoVlinkNode::CreateNodeByUnique<NullNode>(911 + i);
        source->ConnectToNode(VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(911 + i));
    }
    std::vector<uint8_t> block(CaptureI420BlockSize(kBw, kBh));
    // The buffer is built over memory that block owns; block is declared first and so is destroyed
    // after it.
    OsvGraphicBuffer buffer(block.data(), static_cast<uint32_t>(block.size()));
    buffer.SetReleaseTarget(source);
    uint64_t sent = 0;
    for (auto _ : state) {
        source->SendBuffer(&buffer);
        ++sent;
        // Waits for exactly one release per send: after the third send it needs a count of 3. A
        // missing or a doubled release would leave it spinning.
        while (source->released.load() != sent) {
        }
        // Set again only once the release has been counted, so the target does not change while
        // the frame is still out.
        buffer.SetReleaseTarget(source);
    }
    for (uint32_t i = 0; i < 3; ++i) {
        source->VideoVlinkNode::DisconnectFromNode(VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(911 + i), true);
        VideoVlinkNode::DeleteNodeByUnique(911 + i);
    }
    source.reset();
    VideoVlinkNode::DeleteNodeByUnique(910);
}
BENCHMARK(BM_BareSendBuffer)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_Convert_Yuy2/real_time", "BM_Direct_Yuy2/real_time", "ConvertToI420 1080p YUY2 / libyuv into a block made before");
    reporter.PrintRatio("BM_Convert_Nv12/real_time", "BM_Direct_Nv12/real_time", "ConvertToI420 1080p NV12 / libyuv into a block made before");
    reporter.PrintRatio("BM_Convert_Mjpeg/real_time", "BM_Direct_Mjpeg/real_time", "ConvertToI420 1080p MJPEG / libyuv into a block made before");
    reporter.PrintRatio("BM_CameraNode_Frame/real_time", "BM_BareSendBuffer/real_time", "camera node per frame / bare SendBuffer");
    benchmark::Shutdown();
    return 0;
}
