// Notifying observers: a stream's notification (subject lock, ordered copy of the observer
// list, one virtual call each) and a media object's priority-ordered list, each against a plain
// vector of std::function called in a loop.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "media.h"
#include "media_stream.h"
#include "vyra_bench_ratio.h"

namespace {

constexpr int kObservers = 8;

uint64_t g_sink = 0;

class CountingNotify : public StreamNotify {
public:
    void OnSourceUpdate(IMediaStream &, uint32_t a, uint32_t b) override { g_sink += a + b; }
};

class BenchStream : public MediaStream {
public:
    BenchStream(MediaStreamGroup &group, unsigned id) : MediaStream(group, id) {}
    int Start() override { return 0; }
    int Stop() override { return 0; }
    int Release() override { return 0; }
};

void BM_StreamNotify(benchmark::State &state)
{
    MediaStreamGroup group(0x4fe0000, 1);
    BenchStream stream(group, group.GenerateId());
    std::vector<std::unique_ptr<CountingNotify>> observers;
    for (int i = 0; i < kObservers; ++i) {
        observers.push_back(std::make_unique<CountingNotify>());
        observers.back()->Listen(stream);
    }
    uint32_t n = 0;
    for (auto _ : state) {
        stream.SourceUpdateNotify(n, n + 1);
        ++n;
    }
    state.SetItemsProcessed(state.iterations() * kObservers);
    benchmark::DoNotOptimize(g_sink);
}
BENCHMARK(BM_StreamNotify);

class Watcher : public MediaNotify {};

// What a media object's notifier does: order the observers by priority, copy, call each.
void BM_MediaObserverOrder(benchmark::State &state)
{
    Media media(0x3fe0000, "bench");
    std::vector<std::unique_ptr<Watcher>> observers;
    for (int i = 0; i < kObservers; ++i) {
        observers.push_back(std::make_unique<Watcher>());
        observers.back()->Listen(media, {false, i % 3, 0xFFFFFFFF});
    }
    for (auto _ : state) {
        std::vector<Observer<IMedia> *> copy = media.GetObservers();
        for (Observer<IMedia> *o : copy) {
            g_sink += o->kind;
        }
    }
    state.SetItemsProcessed(state.iterations() * kObservers);
    benchmark::DoNotOptimize(g_sink);
}
BENCHMARK(BM_MediaObserverOrder);

void BM_BaselineFunctionVector(benchmark::State &state)
{
    std::vector<std::function<void(uint32_t, uint32_t)>> observers;
    for (int i = 0; i < kObservers; ++i) {
        observers.emplace_back([](uint32_t a, uint32_t b) { g_sink += a + b; });
    }
    uint32_t n = 0;
    for (auto _ : state) {
        for (auto &f : observers) {
            f(n, n + 1);
        }
        ++n;
    }
    state.SetItemsProcessed(state.iterations() * kObservers);
    benchmark::DoNotOptimize(g_sink);
}
BENCHMARK(BM_BaselineFunctionVector);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter(vyra::bench::RatioReporter::Measure::kPerItem);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_StreamNotify", "BM_BaselineFunctionVector", "stream notify per observer / std::function call");
    reporter.PrintRatio("BM_MediaObserverOrder", "BM_BaselineFunctionVector",
                        "media observer ordering per observer / std::function call");
    benchmark::Shutdown();
    return 0;
}
