// A capture point's write call per 10 ms frame (480 samples, 16-bit): switched off against an
// empty function call, and switched on (1 and 3 channels) against a plain write of the same
// bytes to an open file. The files go to a temporary configuration directory.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "aud_cap_points.h"
#include "audm_xml_cfg.h"
#include "vyra_bench_median.h"
#include "vyra_test_temp_dir.h"

namespace {

// Times the capture write call with its point off and on, beside an empty call and a plain stdio
// write. Main sets up the temporary directory and the configuration first, because the benchmarks
// take their paths and point state from there. Each capture benchmark switches its own point and
// passes the shared sample buffers.
constexpr uint32_t kSamples = 480;

// noinline keeps a real call and the DoNotOptimize lines keep its arguments alive, so the loop
// cannot vanish.
__attribute__((noinline)) void EmptyCall(uint32_t point, const AudioCapFrameDesc *desc, uint32_t ch,
                                         const void *const *bufs)
{
    benchmark::DoNotOptimize(point);
    benchmark::DoNotOptimize(desc);
    benchmark::DoNotOptimize(ch);
    benchmark::DoNotOptimize(bufs);
}

std::vector<int16_t> g_samples(kSamples * 3, 1);
// Three consecutive channel blocks inside g_samples, which has to be defined first and never
// resized.
const void *g_bufs[3] = {g_samples.data(), g_samples.data() + kSamples, g_samples.data() + 2 * kSamples};

void BM_Off(benchmark::State &state)
{
    AudioCapFrameDesc desc = {5, 0, kSamples, 0, 0};
    AudioCapOpenTargetId(0, 120);
    for (auto _ : state) {
        AudioCapWriteFrames(120, &desc, 1, g_bufs);
    }
}

void BM_Empty(benchmark::State &state)
{
    AudioCapFrameDesc desc = {5, 0, kSamples, 0, 0};
    for (auto _ : state) {
        EmptyCall(120, &desc, 1, g_bufs);
    }
}

void BM_On(benchmark::State &state)
{
    const uint32_t ch = static_cast<uint32_t>(state.range(0));
    // Gives points 122 and 124, apart from each other and from 120, which BM_Off switches off.
    const uint32_t point = 121 + ch;
    AudioCapFrameDesc desc = {5, 0, kSamples, 0, 0};
    AudioCapOpenTargetId(1, point);
    for (auto _ : state) {
        AudioCapWriteFrames(point, &desc, ch, g_bufs);
    }
    AudioCapOpenTargetId(0, point);
    // One more write call with the point already off, outside the timed loop.
    AudioCapWriteFrames(point, &desc, ch, g_bufs);
}

void BM_PlainWrite(benchmark::State &state)
{
    const uint32_t ch = static_cast<uint32_t>(state.range(0));
    // The file name is appended directly, so the root path has to end with a slash.
    const std::string path = std::string(AudioGetCapRootPath()) + "plain.pcm";
    FILE *f = std::fopen(path.c_str(), "wb");
    for (auto _ : state) {
        (void)std::fwrite(g_samples.data(), 2u, kSamples * ch, f);
    }
    (void)std::fclose(f);
}

BENCHMARK(BM_Off);
BENCHMARK(BM_Empty);
BENCHMARK(BM_On)->Arg(1)->Arg(3);
BENCHMARK(BM_PlainWrite)->Arg(1)->Arg(3);

}  // namespace

int main(int argc, char **argv)
{
    vyra::test::TempDir dir("cap_point_bench");
    (void)AudmReadXml((dir.path() + "/").c_str());
    (void)AudmCapMakeDir(AudioGetCapRootPath());
    benchmark::Initialize(&argc, argv);
    vyra::bench::PrintLoadAverage("before");
    vyra::bench::MedianRatios({{"BM_Off", "BM_Empty", "point off: write call / empty call"},
                               {"BM_On/1", "BM_PlainWrite/1", "point on, 1 channel: write call / plain write"},
                               {"BM_On/3", "BM_PlainWrite/3", "point on, 3 channels: write call / plain write"}})
        .Run();
    vyra::bench::PrintLoadAverage("after");
    return 0;
}
