// 1080p60 x264 stream: time per picture from the intake of its access unit to the engine's
// callback through the plug-in (two-slot intake, decode thread, copy into a pooled buffer, paced
// output thread) against the bare library call on the same units; and the per-picture copy
// (I420Copy) against a plain three-plane memcpy. Run pinned: taskset -c <cpu> h264sd_bench.
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "decoder_manager.h"
#include "sw_codec_callbacks.h"
#include "vyra_bench_ratio.h"
#include "vyra_video_adapt_common.h"
#include "x264_stream.h"

namespace {

// One second of 1080p60 video; both decoder benchmarks run over these same 60 pictures.
constexpr int kW = 1920, kH = 1080, kFrames = 60;

// The static local is built on the first call and shared afterwards. main calls this before any
// benchmark, so the x264 encode is not part of a measured time.
const h264d_test::Stream &Stream()
{
    static const h264d_test::Stream stream = [] {
        h264d_test::StreamSettings s;
        s.preset = "veryfast";
        s.profile = "high";
        s.width = kW;
        s.height = kH;
        s.frames = kFrames;
        return h264d_test::MakeStream(s);
    }();
    return stream;
}

// accessUnits holds start offsets, and the last unit runs to the end of the stream. With starts 0,
// 900, 1500 and 2000 bytes in all, unit 1 is bytes 900 to 1499 and unit 2 is 1500 to 1999. Both
// decoder benchmarks make this copy inside their timed loop, so it weighs on both.
std::vector<uint8_t> Au(size_t i)
{
    const auto &s = Stream();
    size_t b = s.accessUnits[i], e = i + 1 < s.accessUnits.size() ? s.accessUnits[i + 1] : s.bytes.size();
    return std::vector<uint8_t>(s.bytes.begin() + b, s.bytes.begin() + e);
}

// Discards the library's messages so that printing them does not add to the time.
void QuietLog(void *, int32_t, const char *, ...) {}

void BM_Library(benchmark::State &state)
{
    const H264DecEntries &lib = SwDecH264Entries();
    int64_t pictures = 0;
    for (auto _ : state) {
        void *handle = nullptr;
        IQV264D_INIT_PARAM p{};
        p.iRsolutionInterval = 30;
        p.mallocFxn = SoftwareGuardMalloc;
        p.freeFxn = SoftwareGuardFree;
        p.logFxn = QuietLog;
        lib.create(&handle, &p);
        for (size_t i = 0; i < Stream().accessUnits.size(); ++i) {
            std::vector<uint8_t> au = Au(i);
            for (const NalSpan &span : SplitChunk(au.data(), au.size())) {
                // The library takes one NAL unit per call, so each access unit is split first.
                // Parameter sets produce no picture, which is why pictures are counted from the
                // output flag and not from the calls.
                IQV264D_INARGS in{au.data() + span.offset, int32_t(span.length), 1};
                IQV264D_OUTARGS out{};
                lib.decode(handle, &in, &out);
                pictures += out.iHasPicture != 0 ? 1 : 0;
            }
        }
        lib.del(handle);
    }
    state.SetItemsProcessed(pictures);
}
// Real time is needed for comparison with the plug-in, whose work happens on other threads and
// would be missing from this thread's CPU time. These options also end up in the name that main
// looks up.
BENCHMARK(BM_Library)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The engine: counts pictures, gives them back from its own thread.
struct BenchEngine {
    // Guards held and count, which the output callback, the releasing thread and the benchmark
    // loop all use.
    std::mutex mutex;
    std::condition_variable cond;
    std::deque<tagOS_S_VIDEO_CODEC_IMG_INFO *> held;
    int64_t count = 0;
    bool quit = false;
};
BenchEngine g_engine;

// Only queues the picture and counts it; the buffer is given back later by the releasing thread,
// so the plug-in's callback returns quickly.
int Out(int, VyraVideoDecImgNotice *img)
{
    std::lock_guard<std::mutex> lock(g_engine.mutex);
    g_engine.held.push_back(img->picture);
    ++g_engine.count;
    // Two threads may wait on this one condition, the releaser for a picture and the benchmark for
    // a higher count, so both have to be woken.
    g_engine.cond.notify_all();
    return 0;
}
int Notify(unsigned, int) { return 0; }
int Finish(unsigned, int, int) { return 0; }
int Anno(int, int, int, uintptr_t) { return 0; }

// Arg 1: with the 100 ms output hold (off on this platform).
void BM_Plugin(benchmark::State &state)
{
    SwDecSeamSetUseDelay(state.range(0) != 0);
    g_engine.quit = false;
    {
        std::lock_guard<std::mutex> lock(g_engine.mutex);
        // The engine is global and outlives a run, so pictures of the previous argument must not
        // be counted again.
        g_engine.count = 0;
    }
    std::thread releaser([] {
        std::unique_lock<std::mutex> lock(g_engine.mutex);
        while (!g_engine.quit) {
            g_engine.cond.wait(lock, [] { return g_engine.quit || !g_engine.held.empty(); });
            while (!g_engine.held.empty()) {
                auto *img = g_engine.held.front();
                g_engine.held.pop_front();
                // The lock is dropped during the release so that the output callback can deliver
                // the next picture meanwhile, and taken again before the queue is looked at.
                lock.unlock();
                DecoderManager::GetInstance().DecoderReleaseBuffer(img);
                lock.lock();
            }
        }
    });
    int64_t pictures = 0;
    for (auto _ : state) {
        VyraVideoCodecDecParam p{};
        p.codecType = 1;
        p.channel = 3;
        p.decCallback = {Out, Notify, Finish, Anno, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
        p.maxWidth = kW;
        p.maxHeight = kH;
        void *handle = nullptr;
        DecoderManager::GetInstance().CreateDecoder(&handle, &p);
        for (size_t i = 0; i < Stream().accessUnits.size(); ++i) {
            int64_t before;
            {
                std::lock_guard<std::mutex> lock(g_engine.mutex);
                // Read before the unit is handed in. A picture that arrives before the wait starts
                // then still makes count > before true and is not missed.
                before = g_engine.count;
            }
            std::vector<uint8_t> au = Au(i);
            DecoderManager::GetInstance().DecoderProcessBuffer(au.data(), unsigned(au.size()), &p);
            std::unique_lock<std::mutex> lock(g_engine.mutex);
            // Waits for a picture before feeding the next unit, so pictures are timed one after
            // another rather than overlapped. A unit that yields none costs the full two seconds.
            g_engine.cond.wait_for(lock, std::chrono::seconds(2), [&] { return g_engine.count > before; });
        }
        DecoderManager::GetInstance().DeleteDecoder(3);
        std::lock_guard<std::mutex> lock(g_engine.mutex);
        // Assigned and not added, because the count already runs on across iterations.
        pictures = g_engine.count;
    }
    {
        std::lock_guard<std::mutex> lock(g_engine.mutex);
        // Set under the lock, so the releaser cannot check the flag, miss the wake-up and then
        // sleep for good.
        g_engine.quit = true;
        g_engine.cond.notify_all();
    }
    releaser.join();
    SwDecSeamSetUseDelay(false);
    state.SetItemsProcessed(pictures);
}
BENCHMARK(BM_Plugin)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Planes {
    // A 1080p I420 picture: 2073600 luma bytes and 518400 for each chroma plane. Filling them also
    // touches the memory before timing starts.
    Planes() : y(size_t(kW) * kH, 30), u(size_t(kW) * kH / 4, 90), v(size_t(kW) * kH / 4, 150) {}
    std::vector<uint8_t> y, u, v;
};

void BM_I420Copy(benchmark::State &state)
{
    Planes src, dst;
    for (auto _ : state) {
        // Each stride equals its plane's width, so both copies move the same contiguous bytes and
        // differ only in how they do it.
        I420Copy(src.y.data(), kW, src.u.data(), kW / 2, src.v.data(), kW / 2, dst.y.data(), kW, dst.u.data(),
                 kW / 2, dst.v.data(), kW / 2, kW, kH);
        // Keeps the compiler from dropping a copy whose result is never read.
        benchmark::DoNotOptimize(dst.y.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_I420Copy);

void BM_Memcpy(benchmark::State &state)
{
    Planes src, dst;
    for (auto _ : state) {
        std::memcpy(dst.y.data(), src.y.data(), src.y.size());
        std::memcpy(dst.u.data(), src.u.data(), src.u.size());
        std::memcpy(dst.v.data(), src.v.data(), src.v.size());
        benchmark::DoNotOptimize(dst.y.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Memcpy);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // The stream is made before any timing.
    if (!Stream().error.empty() || Stream().accessUnits.empty()) {
        std::fprintf(stderr, "no stream: %s\n", Stream().error.c_str());
        return 1;
    }
    vyra::bench::RatioReporter reporter(vyra::bench::RatioReporter::Measure::kPerItem);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Time per picture: above 1 the plug-in's path costs more than the bare call.
    const char *tag = "/iterations:1/real_time";
    reporter.PrintRatio(std::string("BM_Plugin/0") + tag, std::string("BM_Library") + tag,
                        "intake to hand-over per picture, plug-in / library");
    reporter.PrintRatio(std::string("BM_Plugin/1") + tag, std::string("BM_Library") + tag,
                        "intake to hand-over per picture with the 100 ms hold, plug-in / library");
    reporter.PrintRatio("BM_I420Copy", "BM_Memcpy", "1080p copy per picture, I420Copy / memcpy");
    benchmark::Shutdown();
    return 0;
}
