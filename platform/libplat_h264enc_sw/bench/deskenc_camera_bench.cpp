// The encoder library on camera-like pictures (a textured scene panning by fractions of a sample
// with and without a sensor's noise, and ffmpeg's mandelbrot zoom) as it ships, beside the desktop
// encoder on its own as it codes a screen of that size and x264 (ultrafast, zerolatency), at four
// rates on the same pictures: at 960x540 the desktop encoder and its x264 row on one thread, and
// the zoom again at 1280x720, which the desktop encoder codes on several threads (half the
// processors it may run on, at most four), as does x264 (sliced threads) in those rows. The
// library's camera road codes both sizes on those threads, and so x264 is given as many beside
// it. Each row gives its achieved rate and mean luma PSNR, all streams decoded by libavcodec;
// printed per scene are the Bjøntegaard rate difference against x264 and the ratios of the time
// per picture, on the clock and in processor time of all the process's threads (x264's over the
// encoder's: above 1 is faster than x264), and the load average around the runs. The library and
// x264 also code twice as many pictures, timed and judged only over the second half: the camera
// road on its own, the library having moved the stream in the first.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <utility>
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

// The threads of a row: the screen's (one below 720p) or the camera road's (from 640x360 on).
int ThreadsOf(int scene, bool cameraRoad)
{
    return kScenes[scene].threaded || (cameraRoad && kScenes[scene].w * kScenes[scene].h >= 640 * 360) ? LibraryThreads() : 1;
}

// Processor time of all the process's threads: the encoders' own threads are counted too.
double ProcessCpuMs()
{
    timespec t{};
    (void)clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// The scene's pictures, those of the whole-stream rows (the first kPictures) and those of the
// rows that time the camera road once the library has taken it (twice as many), of one scene at a
// time (the rows run scene by scene).
struct ScenePictures {
    int scene = -1;
    std::vector<std::vector<uint8_t>> first, all;
};

const ScenePictures &PicturesOf(int scene)
{
    static ScenePictures kept;
    if (kept.scene != scene) {
        kept = ScenePictures();
        kept.scene = scene;
        const Scene &sc = kScenes[scene];
        if (sc.noise < 0) {
            kept.all = desk_test::MandelbrotPictures(sc.w, sc.h, 2 * kPictures);
        } else {
            desk_test::CameraScene cam(sc.w, sc.h, sc.noise);
            kept.all.resize(2 * kPictures);
            for (int n = 0; n < 2 * kPictures; ++n) {
                cam.Draw(n, kept.all[static_cast<size_t>(n)]);
            }
        }
        if (kept.all.size() == static_cast<size_t>(2 * kPictures)) {
            kept.first.assign(kept.all.begin(), kept.all.begin() + kPictures);
        }
    }
    return kept;
}

// Codes one picture after another; `before` is told each picture's index first.
using Code = std::function<std::vector<std::vector<uint8_t>>(const std::vector<std::vector<uint8_t>> &, const Scene &, int,
                                                             uint32_t, const std::function<void(size_t)> &)>;

// One row: the scene and rate of its arguments coded by `code`, timed, then judged. A whole-stream
// row codes the scene's first kPictures and is timed throughout; a late row codes twice as many
// and is timed and judged from picture kPictures on (the library has moved the stream by then).
void Row(benchmark::State &state, bool late, bool cameraRoad, const Code &code)
{
    const int scene = static_cast<int>(state.range(0));
    const uint32_t kbps = static_cast<uint32_t>(state.range(1));
    const ScenePictures &pics = PicturesOf(scene);
    if (pics.first.empty()) {
        state.SkipWithError("ffmpeg's mandelbrot source could not be read");
        return;
    }
    const std::vector<std::vector<uint8_t>> &coded = late ? pics.all : pics.first;
    const size_t from = late ? static_cast<size_t>(kPictures) : 0;
    const Scene &sc = kScenes[scene];
    std::vector<std::vector<uint8_t>> units;
    double cpuMs = 0;
    for (auto _ : state) {
        double cpuFrom = ProcessCpuMs();
        auto wallFrom = std::chrono::steady_clock::now();
        units = code(coded, sc, ThreadsOf(scene, cameraRoad), kbps, [&](size_t n) {
            if (n == from) {
                cpuFrom = ProcessCpuMs();
                wallFrom = std::chrono::steady_clock::now();
            }
        });
        cpuMs += ProcessCpuMs() - cpuFrom;
        if (late) {
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - wallFrom).count());
        }
    }
    state.counters["cpu_ms"] = cpuMs / static_cast<double>(state.iterations());
    // The stream's digest beside the scene's name: a change meant to keep the output shows it kept.
    uint64_t digest = 1469598103934665603ull;
    for (const auto &u : units) {
        for (uint8_t b : u) {
            digest = (digest ^ b) * 1099511628211ull;
        }
    }
    char label[64];
    std::snprintf(label, sizeof(label), "%s stream %016llx", sc.name, static_cast<unsigned long long>(digest));
    state.SetLabel(label);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPictures);
    const desk_test::RatePoint point = desk_test::JudgeUnits(units, coded, sc.w, sc.h, from);
    state.counters["kbps"] = point.kbps;
    state.counters["psnr"] = point.psnr;
}

std::vector<std::vector<uint8_t>> CodeLibrary(const std::vector<std::vector<uint8_t>> &pics, const Scene &sc, int,
                                              uint32_t kbps, const std::function<void(size_t)> &before)
{
    return desk_test::LibraryAtRate(pics, sc.w, sc.h, kbps, 0, before).units;
}

std::vector<std::vector<uint8_t>> CodeDesk(const std::vector<std::vector<uint8_t>> &pics, const Scene &sc, int threads,
                                           uint32_t kbps, const std::function<void(size_t)> &before)
{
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
        before(units.size());
        enc.Encode(desk_test::PictureOf(p, c.width, c.height), false, 0, 0, out);
        units.push_back(out.bytes);
    }
    return units;
}

std::vector<std::vector<uint8_t>> CodeX264(const std::vector<std::vector<uint8_t>> &pics, const Scene &sc, int threads,
                                           uint32_t kbps, const std::function<void(size_t)> &before)
{
    return desk_test::X264AtRate(pics, sc.w, sc.h, kbps, kMinQp, threads, before);
}

// The rows, scene by scene (each scene's pictures are made once): the library, the desktop
// encoder and x264 over the whole stream; the library and x264 again from the library's move on.
void RegisterRows()
{
    struct Kind {
        const char *name;
        bool late;
        bool cameraRoad; // x264 and the desktop encoder on the camera road's threads
        Code code;
    };
    const Kind kinds[] = {{"BM_Library", false, true, CodeLibrary},    {"BM_X264Camera", false, true, CodeX264},
                          {"BM_Desk", false, false, CodeDesk},         {"BM_X264", false, false, CodeX264},
                          {"BM_LibraryLate", true, true, CodeLibrary}, {"BM_X264Late", true, true, CodeX264}};
    for (int scene = 0; scene < kSceneCount; ++scene) {
        for (const Kind &k : kinds) {
            for (uint32_t kbps : kRates) {
                auto *b = benchmark::RegisterBenchmark(k.name, [k](benchmark::State &state) { Row(state, k.late, k.cameraRoad, k.code); });
                b->Args({scene, static_cast<int64_t>(kbps)})->Iterations(1)->Unit(benchmark::kMillisecond);
                if (k.late) {
                    b->UseManualTime();
                } else {
                    b->UseRealTime();
                }
            }
        }
    }
}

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
    // summed over the scene's rates; `ref` is x264's row of the same pictures and timing.
    void PrintScene(const std::string &row, const std::string &ref, const char *what, int scene, bool cameraRoad) const
    {
        const char *timing = ref == "BM_X264Late" ? "/iterations:1/manual_time" : "/iterations:1/real_time";
        std::vector<desk_test::RatePoint> ours, theirs;
        double oursNs = 0, refNs = 0, oursCpu = 0, refCpu = 0;
        for (uint32_t kbps : kRates) {
            const std::string args = "/" + std::to_string(scene) + "/" + std::to_string(kbps) + timing;
            auto a = m_points.find(row + args), b = m_points.find(ref + args);
            if (a == m_points.end() || b == m_points.end()) {
                return;
            }
            ours.push_back(a->second);
            theirs.push_back(b->second);
            oursNs += Time(row + args);
            refNs += Time(ref + args);
            oursCpu += Cpu(row + args);
            refCpu += Cpu(ref + args);
        }
        // Curves that do not overlap in PSNR have no rate difference: their ranges are printed.
        char bd[128];
        const double bdRate = desk_test::BdRate(ours, theirs);
        if (std::isnan(bdRate)) {
            auto range = [](std::vector<desk_test::RatePoint> v) {
                std::sort(v.begin(), v.end(), [](const auto &a, const auto &b) { return a.psnr < b.psnr; });
                return std::make_pair(v.front().psnr, v.back().psnr);
            };
            const auto o = range(ours), t = range(theirs);
            std::snprintf(bd, sizeof(bd), "not defined, no common PSNR (%.2f-%.2f dB, x264 %.2f-%.2f dB)", o.first, o.second, t.first,
                          t.second);
        } else {
            std::snprintf(bd, sizeof(bd), "%+.1f %%", bdRate);
        }
        std::printf("%s (%d thread%s, x264 as many), %s: BD-rate against x264 ultrafast %s, speed against x264 "
                    "ultrafast %.2f (processor time %.2f)\n",
                    kScenes[scene].name, ThreadsOf(scene, cameraRoad), ThreadsOf(scene, cameraRoad) > 1 ? "s" : "", what, bd,
                    oursNs > 0 ? refNs / oursNs : 0.0, oursCpu > 0 ? refCpu / oursCpu : 0.0);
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
    RegisterRows();
    CameraReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int scene = 0; scene < kSceneCount; ++scene) {
        reporter.PrintScene("BM_Library", "BM_X264Camera", "the library as it ships (one thread in its first second)", scene,
                            true);
        reporter.PrintScene("BM_Desk", "BM_X264", "the desktop encoder alone, as on a screen", scene, false);
        reporter.PrintScene("BM_LibraryLate", "BM_X264Late", "the camera road once taken (seconds 4 to 8)", scene, true);
    }
    vyra::bench::PrintLoadAverage("after");
    benchmark::Shutdown();
    return 0;
}
