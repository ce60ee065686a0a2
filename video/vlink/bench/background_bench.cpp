// The background node's own work per kept frame, 1080p camera frames: the copy for the engine
// (conversion, scaling, contrast step) and the composition written back, against the same
// conversions alone; the contrast step's share on its own.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "background_virtuality_node.h"
#include "vyra_bench_ratio.h"
#include "vyra_test_temp_dir.h"
#include "vyra_video_adapt_common.h"
#include "vyra_video_vlink_cv_binder.h"

namespace {

constexpr uint32_t kW = 1920;
constexpr uint32_t kH = 1080;

// The caller owns the returned frame. Only luma is written: each row holds one grey, 16 + y % 220,
// so row 0 is 16, row 219 is 235 and row 220 starts again at 16. Stepping rows by kW relies on a
// luma stride equal to the width.
OsvGraphicBuffer *CameraFrame()
{
    auto *f = new OsvGraphicBuffer(kW, kH, VLINK_FORMAT_I420, false, true);
    OsvGraphicBufferAddr a{};
    f->GetImageAddr(a);
    for (uint32_t y = 0; y < kH; ++y) {
        std::memset(a.addr[0] + static_cast<size_t>(y) * kW, static_cast<int>(y % 220) + 16, kW);
    }
    return f;
}

void BM_NodeWork(benchmark::State &state)
{
    const std::string dir = vyra::test::MakeTempDir("bgbench");
    const std::string picture = dir + "/background.ppm";
    {
        // The inner block closes the stream, so the whole picture is on disk before SetParam gets
        // its path.
        std::ofstream out(picture, std::ios::binary);
        out << "P6\n1280 720\n255\n";
        const char red[3] = {static_cast<char>(255), 0, 0};
        for (uint32_t i = 0; i < 1280u * 720u; ++i) {
            out.write(red, 3);
        }
    }
    VideoVlinkNode::CreateNodeByUnique<BackgroundVirtualityNode>(930);
    auto node = VideoVlinkNode::GetNodeByUnique<BackgroundVirtualityNode>(930);
    BackgroundVirtualityParams p{};
    // p{} has zeroed the array and the copy stops one byte short of its end, so the path stays
    // terminated; a longer one would be cut.
    std::strncpy(reinterpret_cast<char *>(p.engineParams), picture.c_str(), sizeof(p.engineParams) - 1);
    p.frameRate = 30;
    // No return follows the skip: the timed loop then runs zero times and the clean-up below it
    // still runs.
    if (node->SetParam(p) != 0) {
        state.SkipWithError("no OpenCV wrapper");
    }
    OsvGraphicBuffer *frame = CameraFrame();
    std::vector<float> mask(1280u * 720u);
    for (size_t i = 0; i < mask.size(); ++i) {
        // Each mask row is 1 on the left half and 0 on the right: i = 1920 is column 640 of the
        // second row and gives 0.
        mask[i] = (i % 1280) < 640 ? 1.0f : 0.0f;
    }
    for (auto _ : state) {
        OsvGraphicBuffer *copy = nullptr;
        // A failed conversion short-circuits the overlay. SkipWithError does not leave the loop,
        // hence the break.
        if (node->DataConvertBeforeVirtual(frame, copy) != 0 || node->DataOverlayer(frame, mask.data(), copy) != 0) {
            state.SkipWithError("conversion failed");
            delete copy;
            break;
        }
        delete copy;
    }
    delete frame;
    node.reset();
    VideoVlinkNode::DeleteNodeByUnique(930);
    vyra::test::RemoveTree(dir);
}
BENCHMARK(BM_NodeWork)->Unit(benchmark::kMillisecond)->UseRealTime();

// The buffers are made before the loop, so their allocation is not timed. The last scaling
// overwrites frame, which is also the next iteration's input; its size, and so the amount of work,
// stays the same.
void BM_ConversionsAlone(benchmark::State &state)
{
    OsvGraphicBuffer *frame = CameraFrame();
    OsvGraphicBuffer argb(kW, kH, VLINK_FORMAT_ARGB, false, false);
    OsvGraphicBuffer argb720(1280, 720, VLINK_FORMAT_ARGB, false, false);
    OsvGraphicBuffer rgb(1280, 720, VLINK_FORMAT_BGR24, false, false);
    OsvGraphicBuffer i420(1280, 720, VLINK_FORMAT_I420, false, false);
    OsvGraphicBufferInfo info{};
    argb.GetImageInfo(info);
    for (auto _ : state) {
        (void)ConvertToARGB(frame, &argb, 0);
        (void)ARGBScale(argb.GetData(), OsvArgbRect{kW, kH, info.stride[0], 0}, argb720.GetData(),
                        OsvArgbRect{1280, 720, 1280, 0});
        (void)ARGBToRGB24(&argb720, &rgb);
        (void)RGBToYUV420(&rgb, &i420);
        (void)I420Scale(&i420, frame);
    }
    delete frame;
}
BENCHMARK(BM_ConversionsAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ContrastStep(benchmark::State &state)
{
    std::vector<uint8_t> pixels(1280u * 720u * 3u, 90);
    for (auto _ : state) {
        // Both matrices are made and destroyed per iteration, so that cost is part of the measured
        // step.
        CMat *source = vlinkcv::CMatCreateFromData(720, 1280, vlinkcv::C_CV_8UC3(), pixels.data());
        CMat *scratch = vlinkcv::CMatCreateEmpty();
        vlinkcv::CapplyCLAHE(source, scratch, 1.0);
        vlinkcv::CMatDestroy(scratch);
        vlinkcv::CMatDestroy(source);
    }
}
BENCHMARK(BM_ContrastStep)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // UseRealTime appends "/real_time" to the reported names, so the lookups must carry it.
    reporter.PrintRatio("BM_NodeWork/real_time", "BM_ConversionsAlone/real_time",
                        "background node per kept 1080p frame / the same conversions alone");
    reporter.PrintRatio("BM_ContrastStep/real_time", "BM_NodeWork/real_time", "contrast step share of the node's work");
    benchmark::Shutdown();
    return 0;
}
