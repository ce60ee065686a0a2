// The channel's input path per picture (stall check, rate recorder and limiter, picture record,
// core call, release posted to the graphic looper) over a core that does nothing, against the
// bare call of that core in the same run.
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "codec_clock.h"
#include "hardware_encoder.h"
#include "vyra_bench_ratio.h"

namespace {

class NoOpCore : public H26xEncoderCore {
public:
    int InitEncode(const VideoCodec *, int, unsigned, int) override { return 0; }
    int StartProcess() override { return 0; }
    int StopProcess() override { return 0; }
    int Encode(const RawImage &raw, const CodecSpecificInfo *, VideoFrameType &type, int) override
    {
        benchmark::DoNotOptimize(raw.frameKey);
        benchmark::DoNotOptimize(type);
        return 0;
    }
    int RegisterEncodeCompleteCallback(EncodeCompleteCallback) override { return 0; }
    int RegisterEncdoeErrorCallback(EncodeErrorCallback) override { return 0; }
    void ReturnEncodedStreamBuffer(EncodedImage *) override {}
};

std::shared_ptr<H26xEncoderCore> MakeNoOp(uint32_t)
{
    return std::make_shared<NoOpCore>();
}

// Pictures arrive 1/30 s apart on this clock, so the limiter keeps every one.
std::atomic<uint64_t> g_nowNs{1000000000ull};
uint64_t Ns()
{
    return g_nowNs.load();
}
uint64_t Ms()
{
    return g_nowNs.load() / 1000000ull;
}
void Sleep(uint32_t) {}
const CodecClock kClock = {&Ns, &Ms, &Ms, &Sleep};

std::atomic<uint64_t> g_released{0};
int Release(int, tagVyraVideoCodecImgInfo *)
{
    g_released.fetch_add(1, std::memory_order_relaxed);
    return 0;
}
int Output(int, VyraVideoCodecEncStreamInfo *, int)
{
    return 0;
}

void BM_ProcessInputBuffer(benchmark::State &state)
{
    CodecClockSeamSet(&kClock);
    H264HeSeamSetCoreFactory(&MakeNoOp);
    OsvGraphicBuffer frame(1920, 1080, VLINK_FORMAT_I420, false, true);
    VyraVideoCodecEncParam p;
    std::memset(&p, 0, sizeof(p));
    p.codecType = 2;
    p.channel = 1;
    p.width = 1920;
    p.height = 1080;
    p.frameRate = 30;
    p.bitRate = 4000;
    p.profile = 100;
    p.encCallback.inputRelease = &Release;
    p.encCallback.encDataOutProcess = &Output;
    {
        HardwareEncoder enc(1, 1);
        (void)enc.Init(p);
        p.runFlag = 1;
        (void)enc.UpdateParams(p);
        tagVyraVideoCodecImgInfo img;
        std::memset(&img, 0, sizeof(img));
        img.videoFrame = &frame;
        for (auto _ : state) {
            g_nowNs += 33333333ull;
            // Outputs keep coming (as from a working core), so the stall check stays quiet.
            enc.SendOutStream(nullptr);
            benchmark::DoNotOptimize(enc.ProcessInputBuffer(&img));
        }
    }
    H264HeSeamSetCoreFactory(nullptr);
    CodecClockSeamSet(nullptr);
}

void BM_BareCoreCall(benchmark::State &state)
{
    NoOpCore core;
    OsvGraphicBuffer frame(1920, 1080, VLINK_FORMAT_I420, false, true);
    uint64_t stamp = 0;
    for (auto _ : state) {
        RawImage raw;
        std::memset(&raw, 0, sizeof(raw));
        raw.buffer = &frame;
        raw.frameKey = ++stamp;
        VideoFrameType type = kVideoFrameDelta;
        benchmark::DoNotOptimize(core.Encode(raw, nullptr, type, 0));
    }
}

BENCHMARK(BM_ProcessInputBuffer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareCoreCall)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // What the channel adds to a core call; the figure of BM_ProcessInputBuffer itself is the
    // per-picture overhead (budget: 20 us).
    reporter.PrintRatio("BM_ProcessInputBuffer", "BM_BareCoreCall", "channel input path / bare core call");
    benchmark::Shutdown();
    return 0;
}
