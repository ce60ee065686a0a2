// The encoder library on camera-like pictures (a textured scene panning by fractions of a sample
// with and without a sensor's noise, and ffmpeg's mandelbrot zoom) as it ships, beside the desktop
// encoder on its own (what coded every single-layer stream before such pictures moved to
// OpenH264's camera mode) and x264 (ultrafast, zerolatency), at four rates on the same pictures:
// at 960x540 all on one thread, and the zoom again at 1280x720, which the library codes on
// several threads (half the processors it may run on, at most four), as do the desktop encoder
// and x264 (sliced threads) in those rows. Each row gives its achieved rate and mean luma PSNR,
// all streams decoded by libavcodec; printed per scene are the Bjøntegaard rate difference
// against x264 and the ratios of the time per picture, on the clock and in processor time of all
// the process's threads (x264's over the encoder's: above 1 is faster than x264), and the load
// average around the runs.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "deskenc/encoder.h"
#include "deskenc_camera_scene.h"
#include "vyra_bench_ratio.h"

namespace {

constexpr int kPictures = 120;
constexpr int kMinQp = 10;
const uint32_t kRates[] = {600, 1200, 2000, 3500};

struct Scene {
    const char *name;
    int w, h;
    int noise;      // of the drawn pan; -1: ffmpeg's mandelbrot
    bool threaded;  // coded on the library's threads
};
const Scene kScenes[] = {{"NoisyPan", 960, 540, 2, false},
                         {"SmoothPan", 960, 540, 0, false},
                         {"Mandelbrot", 960, 540, -1, false},
                         {"Mandelbrot720", 1280, 720, -1, true}};
constexpr int kSceneCount = 4;

// The threads the encoder library codes a 720p picture on: half the processors this process may
// run on, at most four (one when pinned to one core).
int LibraryThreads()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    const int usable = sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::max(1, std::min(4, usable / 2));
}

int ThreadsOf(int scene)
{
    return kScenes[scene].threaded ? LibraryThreads() : 1;
}

// Processor time of all the process's threads: the encoders' own threads are counted too.
double ProcessCpuMs()
{
    timespec t{};
    (void)clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

const std::vector<std::vector<uint8_t>> &Pictures(int scene)
{
    static std::map<int, std::vector<std::vector<uint8_t>>> all;
    auto &v = all[scene];
    const Scene &sc = kScenes[scene];
    if (v.empty()) {
        if (sc.noise < 0) {
            v = desk_test::MandelbrotPictures(sc.w, sc.h, kPictures);
        } else {
            desk_test::CameraScene cam(sc.w, sc.h, sc.noise);
            v.resize(kPictures);
            for (int n = 0; n < kPictures; ++n) {
                cam.Draw(n, v[static_cast<size_t>(n)]);
            }
        }
    }
    return v;
}

bool Skip(benchmark::State &state, int scene)
{
    if (Pictures(scene).size() != static_cast<size_t>(kPictures)) {
        state.SkipWithError("ffmpeg's mandelbrot source could not be read");
        return true;
    }
    return false;
}

// One row: the scene and rate of its arguments coded by `code`, timed, then judged.
template <typename Code>
void Row(benchmark::State &state, Code code)
{
    const int scene = static_cast<int>(state.range(0));
    const uint32_t kbps = static_cast<uint32_t>(state.range(1));
    if (Skip(state, scene)) {
        return;
    }
    const Scene &sc = kScenes[scene];
    std::vector<std::vector<uint8_t>> units;
    double cpuMs = 0;
    for (auto _ : state) {
        const double start = ProcessCpuMs();
        units = code(Pictures(scene), sc, ThreadsOf(scene), kbps);
        cpuMs += ProcessCpuMs() - start;
    }
    state.counters["cpu_ms"] = cpuMs / static_cast<double>(state.iterations());
    state.SetLabel(sc.name);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPictures);
    const desk_test::RatePoint point = desk_test::JudgeUnits(units, Pictures(scene), sc.w, sc.h);
    state.counters["kbps"] = point.kbps;
    state.counters["psnr"] = point.psnr;
}

void BM_Library(benchmark::State &state)
{
    int held = 0;
    Row(state, [&held](const std::vector<std::vector<uint8_t>> &pics, const Scene &sc, int, uint32_t kbps) {
        desk_test::LibraryRun run = desk_test::LibraryAtRate(pics, sc.w, sc.h, kbps);
        held = run.held;
        return run.units;
    });
    state.counters["held"] = held;
}

void BM_Desk(benchmark::State &state)
{
    Row(state, [](const std::vector<std::vector<uint8_t>> &pics, const Scene &sc, int threads, uint32_t kbps) {
        std::vector<std::vector<uint8_t>> units;
        deskenc::Encoder enc;
        deskenc::Config c;
        c.width = sc.w;
        c.height = sc.h;
        c.bitRate = c.maxBitRate = kbps * 1000u;
        c.minQp = kMinQp;
        c.maxQp = 51;
        c.threads = threads;
        enc.Open(c);
        deskenc::Output out;
        for (const auto &p : pics) {
            enc.Encode(desk_test::PictureOf(p, c.width, c.height), false, 0, 0, out);
            units.push_back(out.bytes);
        }
        return units;
    });
}

void BM_X264(benchmark::State &state)
{
    Row(state, [](const std::vector<std::vector<uint8_t>> &pics, const Scene &sc, int threads, uint32_t kbps) {
        return desk_test::X264AtRate(pics, sc.w, sc.h, kbps, kMinQp, threads);
    });
}

void Points(benchmark::internal::Benchmark *b)
{
    for (int scene = 0; scene < kSceneCount; ++scene) {
        for (uint32_t kbps : kRates) {
            b->Args({scene, static_cast<int64_t>(kbps)});
        }
    }
}
BENCHMARK(BM_Library)->Apply(Points)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Desk)->Apply(Points)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_X264)->Apply(Points)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each row's rate, PSNR and time per picture for the comparison printed after the runs.
class CameraReporter : public vyra::bench::RatioReporter {
public:
    CameraReporter() : RatioReporter(Measure::kPerItem) {}
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            auto psnr = r.counters.find("psnr"), kbps = r.counters.find("kbps"), cpu = r.counters.find("cpu_ms");
            if (!r.error_occurred && psnr != r.counters.end() && kbps != r.counters.end()) {
                m_points[r.benchmark_name()] = {kbps->second.value, psnr->second.value};
            }
            if (!r.error_occurred && cpu != r.counters.end()) {
                m_cpuMs[r.benchmark_name()] = cpu->second.value;
            }
        }
        RatioReporter::ReportRuns(runs);
    }
    // BD-rate against x264 and x264's time over the row's (on the clock and in processor time),
    // summed over the scene's rates.
    void PrintScene(const std::string &row, int scene) const
    {
        std::vector<desk_test::RatePoint> ours, ref;
        double oursNs = 0, refNs = 0, oursCpu = 0, refCpu = 0;
        for (uint32_t kbps : kRates) {
            const std::string args = "/" + std::to_string(scene) + "/" + std::to_string(kbps) + "/iterations:1/real_time";
            auto a = m_points.find(row + args), b = m_points.find("BM_X264" + args);
            if (a == m_points.end() || b == m_points.end()) {
                return;
            }
            ours.push_back(a->second);
            ref.push_back(b->second);
            oursNs += Time(row + args);
            refNs += Time("BM_X264" + args);
            oursCpu += Cpu(row + args);
            refCpu += Cpu("BM_X264" + args);
        }
        std::printf("%s (%d thread%s), %s: BD-rate against x264 ultrafast %+.1f %%, speed against x264 ultrafast %.2f "
                    "(processor time %.2f)\n",
                    kScenes[scene].name, ThreadsOf(scene), ThreadsOf(scene) > 1 ? "s" : "", row == "BM_Library" ? "the library as it ships" : "the desktop encoder alone",
                    desk_test::BdRate(ours, ref), oursNs > 0 ? refNs / oursNs : 0.0, oursCpu > 0 ? refCpu / oursCpu : 0.0);
    }

private:
    double Cpu(const std::string &name) const
    {
        auto it = m_cpuMs.find(name);
        return it == m_cpuMs.end() ? 0.0 : it->second;
    }
    std::map<std::string, desk_test::RatePoint> m_points;
    std::map<std::string, double> m_cpuMs;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::PrintLoadAverage("before");
    CameraReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int scene = 0; scene < kSceneCount; ++scene) {
        reporter.PrintScene("BM_Library", scene);
        reporter.PrintScene("BM_Desk", scene);
    }
    vyra::bench::PrintLoadAverage("after");
    benchmark::Shutdown();
    return 0;
}
