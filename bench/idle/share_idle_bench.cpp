// Idle cost of the client with a session to the room device and nothing shared, and again after a
// share has run and been stopped: the share runs as the share road runs it (share_road_fixture.h:
// the projection library in front of the real media-control server and its plug-ins, the real
// media-process service and the real video service with every task of its shipped start list, a
// private Xvfb of 1920x1080 with the test pattern, the test peer's receiver as the room device).
//
// Each figure is read over ten seconds with nothing to do: the thread wake-ups per second
// (voluntary context switches of every thread of the process, the measuring thread's own sleep
// not counted), the share of a core (getrusage), the resident memory and the number of threads,
// with the wake-ups of each thread by name. After the stop the process must come back to its
// connected-idle figures (the goal: the same wake-ups and CPU, the resident memory within 10 MiB);
// the differences are printed as figures against the connected-idle run of the same process.
#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "projection_client_internal.h"
#include "road_fixture.h"
#include "room_peer_rx.h"
#include "share_media_seams.h"
#include "share_road_fixture.h"
#include "vyra_bench_end.h"
#include "vyra_bench_ratio.h"
#include "vyra_test_temp_dir.h"

// After the other headers: Xlib's macros (None, Status, Bool) would clash with their names.
#include <X11/Xlib.h>

namespace {

namespace shareroad = projtest::shareroad;

constexpr int kSeconds = 10;
constexpr int kSettleSeconds = 3;
constexpr int kGuardMs = 300000;
constexpr uint64_t kSharePictures = 3u * shareroad::kFps;
constexpr double kWakeupGoal = 60.0;
constexpr double kCpuGoalPct = 0.5;
constexpr double kRssSlackMiB = 10.0;

std::atomic<int> g_result{0};

vyra::test::TempDir &Dir()
{
    static vyra::test::TempDir *dir = new vyra::test::TempDir("share_idle_bench");
    return *dir;
}

projtest::PatternScreen &ShareScreen()
{
    static projtest::PatternScreen *screen = new projtest::PatternScreen();
    return *screen;
}

struct Figures {
    double wakeups = 0;
    double cpuPct = 0;
    double rssMiB = 0;
    size_t threads = 0;
    std::map<std::string, std::pair<double, int>> byName;   // wake-ups/s, threads
};

std::map<std::string, uint64_t> ThreadWakeups()
{
    std::map<std::string, uint64_t> out;
    DIR *d = opendir("/proc/self/task");
    if (d == nullptr) {
        return out;
    }
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] == '.') {
            continue;
        }
        std::ifstream status(std::string("/proc/self/task/") + e->d_name + "/status");
        std::string line;
        std::string name;
        uint64_t voluntary = 0;
        while (std::getline(status, line)) {
            if (line.rfind("Name:", 0) == 0) {
                name = line.substr(line.find_first_not_of(" \t", 5));
            } else if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                voluntary = std::stoull(line.substr(24));
            }
        }
        out[name + "/" + e->d_name] = voluntary;
    }
    closedir(d);
    return out;
}

double CpuSeconds()
{
    rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double RssMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

Figures Measure(const char *what)
{
    Figures f;
    const auto before = ThreadWakeups();
    const double cpu0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = CpuSeconds() - cpu0;
    const auto after = ThreadWakeups();
    uint64_t total = 0;
    for (const auto &[k, v] : after) {
        auto it = before.find(k);
        const uint64_t d = v - (it == before.end() ? 0 : it->second);
        total += d;
        auto &e = f.byName[k.substr(0, k.rfind('/'))];
        e.first += static_cast<double>(d) / wall;
        e.second++;
    }
    // The measuring thread wakes once for its sleep: not counted.
    f.wakeups = (static_cast<double>(total) - 1.0) / wall;
    f.cpuPct = 100.0 * cpu / wall;
    f.rssMiB = RssMiB();
    f.threads = after.size();
    std::printf("%s over %.1f s: %.1f wake-ups/s (goal %.0f: ratio %.2f), %.3f %% of a core (goal %.1f: ratio %.2f), "
                "%.1f MiB resident, %zu threads\n",
                what, wall, f.wakeups, kWakeupGoal, f.wakeups / kWakeupGoal, f.cpuPct, kCpuGoalPct,
                f.cpuPct / kCpuGoalPct, f.rssMiB, f.threads);
    for (const auto &[name, e] : f.byName) {
        if (e.first >= 0.5) {
            std::printf("  %-20s x%-3d %7.1f wake-ups/s\n", name.c_str(), e.second, e.first);
        }
    }
    return f;
}

void Fail(benchmark::State &state, const char *why)
{
    g_result.store(1);
    state.SkipWithError(why);
}

void BM_ConnectedIdleAndAfterShare(benchmark::State &state)
{
    projtest::PatternScreen &screen = ShareScreen();
    shareroad::StartScreen(screen);
    if (::testing::Test::HasFailure()) {
        Fail(state, "no Xvfb with MIT-SHM");
        return;
    }
    for (auto _ : state) {
        const roompeer::AirKeys keys = shareroad::IssuedKeys();
        roompeer::MediaReceiver::Options ro;
        ro.keys = keys;
        ro.keepFrames = 0;
        roompeer::MediaReceiver rx(ro);
        if (!rx.Start()) {
            Fail(state, "no receiver");
            return;
        }
        shareroad::StartServices(Dir());
        if (!::testing::Test::HasFailure()) {
            shareroad::StartSession(keys, rx.port());
        }
        if (::testing::Test::HasFailure()) {
            Fail(state, "the session did not start");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
        const Figures connected = Measure("connected, idle");

        shareroad::OpenShare();
        if (::testing::Test::HasFailure()) {
            Fail(state, "the share did not open");
            return;
        }
        screen.Run([](uint32_t, uint64_t) {});
        const bool shared = rx.WaitFor([](const roompeer::RxCounters &c) { return c.decoded >= kSharePictures; },
                                       kGuardMs);
        (void)ProjectionClientCloseMediaChannel();
        screen.Stop();
        if (!shared) {
            Fail(state, "the device did not see the share");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
        const Figures stopped = Measure("after the share stopped, idle");
        rx.Stop();

        std::printf("after the stop against connected idle: %+.1f wake-ups/s, %+.3f points of a core, %+.1f MiB "
                    "resident (goal within %.0f), %+d threads\n",
                    stopped.wakeups - connected.wakeups, stopped.cpuPct - connected.cpuPct,
                    stopped.rssMiB - connected.rssMiB, kRssSlackMiB,
                    static_cast<int>(stopped.threads) - static_cast<int>(connected.threads));
        for (const auto &[name, e] : stopped.byName) {
            auto it = connected.byName.find(name);
            const double was = it == connected.byName.end() ? 0.0 : it->second.first;
            const int wasThreads = it == connected.byName.end() ? 0 : it->second.second;
            if (e.second != wasThreads || e.first - was >= 1.0) {
                std::printf("  %-20s threads %d -> %d, %7.1f -> %7.1f wake-ups/s\n", name.c_str(), wasThreads,
                            e.second, was, e.first);
            }
        }
        state.counters["connected_wakeups_per_s"] = connected.wakeups;
        state.counters["connected_cpu_pct"] = connected.cpuPct;
        state.counters["stopped_wakeups_per_s"] = stopped.wakeups;
        state.counters["stopped_cpu_pct"] = stopped.cpuPct;
        state.counters["stopped_rss_delta_mib"] = stopped.rssMiB - connected.rssMiB;
    }
}

BENCHMARK(BM_ConnectedIdleAndAfterShare)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

[[noreturn]] void End()
{
    vyra::bench::EndWithoutExitHandlers(Dir().path(), g_result.load());
}

int EndOnLostDisplay(::Display *)
{
    End();
}

}  // namespace

// The services live until the program ends and its X server goes first, under the capture's
// connections: whichever thread notices it ends the program, without exit handlers.
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::PrintLoadAverage("before");
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    vyra::bench::PrintLoadAverage("after");
    projtest::road::PrintLinesOnFailure("SHARE_IDLE_LINES");
    if (::testing::Test::HasFailure()) {
        g_result.store(1);
    }
    benchmark::Shutdown();
    std::fflush(stdout);
    (void)XSetIOErrorHandler(EndOnLostDisplay);
    ShareScreen().StopServer();
    End();
}
