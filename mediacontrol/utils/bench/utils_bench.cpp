// Hot paths of the media-control utilities against named baselines in the same run:
// - a call object's execution through the live-object check, against a std::function called
//   under a plain mutex (the check's own cost);
// - a call object's whole life (create, bind, run in place, destroy), against a std::function
//   made and called;
// - a one-shot timer started and stopped, against a std::thread started and joined;
// - parsing a layout text into MediaJson (document plus views), against JsonCpp alone;
// - reading every member of a parsed document through MediaJson, against Json::Value;
// - the peak resident memory of parsing a large document (about 4 MB) through GetJsonValue,
//   against JsonCpp alone: each parse runs in a child process, whose peak resident size less
//   that of a child that parses nothing is the figure.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <json/json.h>

#include <atomic>
#include <cstdio>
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

// About 4 MB: an array of stream records, as large device reports are.
std::string LargeText()
{
    std::string text = "[";
    for (int i = 0; i < 24000; ++i) {
        text += (i == 0 ? "" : ",") + std::string("{\"id\":") + std::to_string(i) +
                ",\"name\":\"stream " + std::to_string(i) +
                "\",\"enabled\":true,\"rect\":[0,0,1920,1080],\"format\":{\"width\":1920,\"height\":1080,"
                "\"fps\":60,\"codec\":\"h264\"},\"tags\":[\"a\",\"b\",\"c\"]}";
    }
    return text + "]";
}

// Peak resident kilobytes of a child process that runs work on text (the child inherits the
// parent's pages, so a child with empty work gives the base to subtract).
long ChildPeakKb(const std::string &text, bool (*work)(const std::string &))
{
    pid_t pid = fork();
    if (pid == 0) {
        _exit(work(text) ? 0 : 1);
    }
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    return usage.ru_maxrss;
}

bool ParseNothing(const std::string &)
{
    return true;
}

bool ParseMediaJson(const std::string &text)
{
    MediaJson json;
    return GetJsonValue(text, json) == 0 && json.Size() > 0;
}

bool ParseJsonCpp(const std::string &text)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    return reader->parse(text.data(), text.data() + text.size(), &value, nullptr) && value.size() > 0;
}

void PeakMemory(benchmark::State &state, bool (*work)(const std::string &))
{
    const std::string text = LargeText();
    long peakKb = 0;
    for (auto _ : state) {
        const long base = ChildPeakKb(text, ParseNothing);
        const long used = ChildPeakKb(text, work);
        if (base < 0 || used < 0) {
            state.SkipWithError("child failed");
            return;
        }
        peakKb = used - base > peakKb ? used - base : peakKb;
    }
    state.counters["peak_MB"] = static_cast<double>(peakKb) / 1024.0;
    state.counters["text_MB"] = static_cast<double>(text.size()) / (1024.0 * 1024.0);
}

void BM_JsonLargePeakMemory(benchmark::State &state)
{
    PeakMemory(state, ParseMediaJson);
}
BENCHMARK(BM_JsonLargePeakMemory)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_BaselineJsonCppLargePeakMemory(benchmark::State &state)
{
    PeakMemory(state, ParseJsonCpp);
}
BENCHMARK(BM_BaselineJsonCppLargePeakMemory)->Iterations(3)->Unit(benchmark::kMillisecond);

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
