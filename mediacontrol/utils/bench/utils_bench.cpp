// Hot paths of the media-control utilities against named baselines in the same run:
// - a call object's execution through the live-object check, against a std::function called
//   under a plain mutex (the check's own cost);
// - a call object's whole life (create, bind, run in place, destroy), against a std::function
//   made and called;
// - a one-shot timer started and stopped, against a std::thread started and joined;
// - parsing a layout text into MediaJson (document plus views), against JsonCpp alone;
// - reading every member of a parsed document through MediaJson, against Json::Value.
#include <benchmark/benchmark.h>

#include <json/json.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "media_json.h"
#include "media_sync_callback.h"
#include "media_timer.h"
#include "vyra_bench_ratio.h"

namespace {

std::atomic<uint64_t> g_sink{0};

void Handler(uint32_t a, uint32_t b, uint32_t c, void *)
{
    g_sink.fetch_add(a + b + c, std::memory_order_relaxed);
}

void BM_SyncExecute(benchmark::State &state)
{
    SyncCallback call;
    call.SetCallback(Handler, 1u, 2u, 3u, static_cast<void *>(nullptr));
    for (auto _ : state) {
        benchmark::DoNotOptimize(SyncCallback::IsAvailableAndExecute(&call));
    }
}
BENCHMARK(BM_SyncExecute);

void BM_BaselineMutexFunction(benchmark::State &state)
{
    std::mutex lock;
    std::function<void()> fn = [] { Handler(1u, 2u, 3u, nullptr); };
    for (auto _ : state) {
        std::lock_guard<std::mutex> guard(lock);
        fn();
    }
}
BENCHMARK(BM_BaselineMutexFunction);

void BM_SyncLife(benchmark::State &state)
{
    for (auto _ : state) {
        SyncCallback call;
        call.SetCallback(Handler, 1u, 2u, 3u, static_cast<void *>(nullptr));
        call.Run();
    }
}
BENCHMARK(BM_SyncLife);

void BM_BaselineFunctionLife(benchmark::State &state)
{
    for (auto _ : state) {
        uint32_t a = 1, b = 2, c = 3;
        std::function<void()> fn = [a, b, c] { Handler(a, b, c, nullptr); };
        benchmark::DoNotOptimize(fn);
        fn();
    }
}
BENCHMARK(BM_BaselineFunctionLife);

void Fire(std::atomic<int> *n)
{
    n->fetch_add(1);
}

void BM_TimerOneShot(benchmark::State &state)
{
    MediaTimer timer;
    std::atomic<int> n{0};
    for (auto _ : state) {
        timer.Start(0, false, Fire, &n);
        timer.Stop();
    }
    benchmark::DoNotOptimize(n.load());
}
BENCHMARK(BM_TimerOneShot)->UseRealTime();

void BM_BaselineThreadJoin(benchmark::State &state)
{
    std::atomic<int> n{0};
    for (auto _ : state) {
        std::thread t(Fire, &n);
        t.join();
    }
    benchmark::DoNotOptimize(n.load());
}
BENCHMARK(BM_BaselineThreadJoin)->UseRealTime();

std::string LayoutText()
{
    std::string text = "{\"layoutMode\":2,\"layoutViewList\":[";
    for (int i = 0; i < 32; ++i) {
        text += (i == 0 ? "" : ",") + std::string("{\"id\":") + std::to_string(i) +
                ",\"name\":\"view\",\"rect\":[0,0,1920,1080]}";
    }
    return text + "]}";
}

void BM_JsonParse(benchmark::State &state)
{
    const std::string text = LayoutText();
    for (auto _ : state) {
        MediaJson json;
        benchmark::DoNotOptimize(json.Deserialize(text));
    }
}
BENCHMARK(BM_JsonParse);

void BM_BaselineJsonCppParse(benchmark::State &state)
{
    const std::string text = LayoutText();
    Json::CharReaderBuilder builder;
    for (auto _ : state) {
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value value;
        benchmark::DoNotOptimize(reader->parse(text.data(), text.data() + text.size(), &value, nullptr));
    }
}
BENCHMARK(BM_BaselineJsonCppParse);

void BM_JsonWalk(benchmark::State &state)
{
    MediaJson json;
    (void)json.Deserialize(LayoutText());
    const MediaJson &c = json;
    for (auto _ : state) {
        int64_t sum = 0;
        const MediaJson &list = c["layoutViewList"];
        for (int i = 0; i < list.Size(); ++i) {
            sum += list[i]["id"].AsInt() + list[i]["rect"][2].AsInt();
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_JsonWalk);

void BM_BaselineJsonCppWalk(benchmark::State &state)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const std::string text = LayoutText();
    Json::Value value;
    (void)reader->parse(text.data(), text.data() + text.size(), &value, nullptr);
    const Json::Value &c = value;
    for (auto _ : state) {
        int64_t sum = 0;
        const Json::Value &list = c["layoutViewList"];
        for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
            sum += list[i]["id"].asInt() + list[i]["rect"][2].asInt();
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_BaselineJsonCppWalk);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_SyncExecute", "BM_BaselineMutexFunction", "call object execute / mutex + function");
    reporter.PrintRatio("BM_SyncLife", "BM_BaselineFunctionLife", "call object life / function life");
    reporter.PrintRatio("BM_TimerOneShot/real_time", "BM_BaselineThreadJoin/real_time", "one-shot timer / thread join");
    reporter.PrintRatio("BM_JsonParse", "BM_BaselineJsonCppParse", "MediaJson parse / JsonCpp parse");
    reporter.PrintRatio("BM_JsonWalk", "BM_BaselineJsonCppWalk", "MediaJson walk / JsonCpp walk");
    benchmark::Shutdown();
    return 0;
}
