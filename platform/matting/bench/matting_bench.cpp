// The matting engine: one 1280x720 picture in, its mask back through the callback, against the
// bare scaling and colour conversion of the same picture (the least any mask costs).
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <condition_variable>
#include <mutex>

#include "synthetic_person_scene.h"
#include "vyra_bench_ratio.h"
#include "vyra_matting_client.h"

namespace {

std::mutex g_lock;
std::condition_variable g_cond;
int g_masks = 0;

void OnMask(const InoutDetail *)
{
    std::lock_guard<std::mutex> g(g_lock);
    ++g_masks;
    g_cond.notify_all();
}

void BM_MattingProcess(benchmark::State &state)
{
    (void)MattingCreate(MATTING_MODE_CPU);
    (void)MattingInit("", OnMask);
    (void)MattingStart();
    // The engine first sees the room and the person walking in (not timed); then the person keeps
    // still, as through most of a call.
    auto submit = [](cv::Mat &p) {
        InoutDetail d{1, scene::kWidth, scene::kHeight, nullptr, scene::kWidth, scene::kHeight, p.data};
        std::unique_lock<std::mutex> g(g_lock);
        const int want = g_masks + 1;
        g.unlock();
        if (MattingProcess(&d) != MATTING_OK) {
            return false;
        }
        g.lock();
        g_cond.wait(g, [&] { return g_masks >= want; });
        return true;
    };
    for (int n = 0; n < scene::kStills; n += 2) {
        cv::Mat p = scene::Picture(n);
        (void)submit(p);
    }
    std::vector<cv::Mat> pictures;
    for (int n = 0; n < 16; ++n) {
        pictures.push_back(scene::Picture(scene::kStills + n));
    }
    int n = 0;
    for (auto _ : state) {
        if (!submit(pictures[static_cast<size_t>(n++) % pictures.size()])) {
            state.SkipWithError("refused");
            break;
        }
    }
    state.counters["masks_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    (void)MattingDelete();
}
BENCHMARK(BM_MattingProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ResizeAndConvert(benchmark::State &state)
{
    const cv::Mat picture = scene::Picture(scene::kStills);
    cv::Mat small;
    cv::Mat grey;
    for (auto _ : state) {
        cv::resize(picture, small, cv::Size(320, 180), 0, 0, cv::INTER_AREA);
        cv::cvtColor(small, grey, cv::COLOR_BGR2GRAY);
        benchmark::DoNotOptimize(grey.data);
    }
}
BENCHMARK(BM_ResizeAndConvert)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_MattingProcess/real_time", "BM_ResizeAndConvert/real_time",
                        "MattingProcess to callback 1280x720 / bare resize and colour conversion");
    benchmark::Shutdown();
    return 0;
}
