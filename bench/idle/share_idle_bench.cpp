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


#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "idle_figures.h"
#include "projection_client_internal.h"
#include "road_fixture.h"
#include "room_peer_rx.h"
#include "share_media_seams.h"
#include "share_road_fixture.h"
#include "vyra_bench_allocator.h"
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

// The shared-memory regions this process maps, by name, in KiB.
std::map<std::string, unsigned long> SharedRegions()
{
    std::map<std::string, unsigned long> regions;
    FILE *maps = std::fopen("/proc/self/maps", "r");
    if (maps == nullptr) {
        return regions;
    }
    char line[4096];
    while (std::fgets(line, sizeof line, maps) != nullptr) {
        unsigned long from = 0;
        unsigned long to = 0;
        const char *name = std::strstr(line, "_ashmem#");
        if (name == nullptr || std::sscanf(line, "%lx-%lx", &from, &to) != 2) {
            continue;
        }
        while (name > line && name[-1] != '/' && name[-1] != ' ') {
            --name;
        }
        std::string key(name);
        key.erase(key.find_last_not_of(" \n") + 1);
        regions[key] += (to - from) / 1024u;
    }
    std::fclose(maps);
    return regions;
}

idlebench::Figures Measure(const char *what)
{
    // The measuring thread wakes once for its sleep: not counted.
    const idlebench::Figures f = idlebench::Measure("self", kSeconds, 1u);
    idlebench::Print(what, f);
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
        auto rx = std::make_unique<roompeer::MediaReceiver>(ro);
        if (!rx->Start()) {
            Fail(state, "no receiver");
            return;
        }
        shareroad::StartServices(Dir());
        if (!::testing::Test::HasFailure()) {
            shareroad::StartSession(keys, rx->port());
        }
        if (::testing::Test::HasFailure()) {
            Fail(state, "the session did not start");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
        const idlebench::Figures connected = Measure("connected, idle");
        const std::map<std::string, unsigned long> connectedRegions = SharedRegions();

        shareroad::OpenShare();
        if (::testing::Test::HasFailure()) {
            Fail(state, "the share did not open");
            return;
        }
        screen.Run([](uint32_t, uint64_t) {});
        const bool shared = rx->WaitFor([](const roompeer::RxCounters &c) { return c.decoded >= kSharePictures; },
                                        kGuardMs);
        (void)ProjectionClientCloseMediaChannel();
        screen.Stop();
        if (!shared) {
            Fail(state, "the device did not see the share");
            return;
        }
        // The room device lives in this process only to be measured against: its decoder's
        // pictures are not the program's. A fresh receiver, as idle as the first was while the
        // session was connected and idle, stands in for it (nothing flows to it after the stop).
        rx->Stop();
        rx = std::make_unique<roompeer::MediaReceiver>(ro);
        if (!rx->Start()) {
            Fail(state, "no receiver");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
        const idlebench::Figures stopped = Measure("after the share stopped, idle");
        rx->Stop();

        std::printf("after the stop against connected idle: %+.1f wake-ups/s, %+.3f points of a core, %+.1f MiB "
                    "resident (goal within %.0f), %+d threads\n",
                    stopped.wakeups - connected.wakeups, stopped.cpuPct - connected.cpuPct,
                    stopped.rssMiB - connected.rssMiB, kRssSlackMiB,
                    static_cast<int>(stopped.threads) - static_cast<int>(connected.threads));
        unsigned long keptKiB = 0;
        for (const auto &[name, kib] : SharedRegions()) {
            auto it = connectedRegions.find(name);
            const unsigned long was = it == connectedRegions.end() ? 0u : it->second;
            if (kib > was) {
                std::printf("  still mapped: %s +%lu KiB\n", name.c_str(), kib - was);
                keptKiB += kib - was;
            }
        }
        std::printf("shared memory mapped after the stop against connected idle: %+.1f MiB\n", keptKiB / 1024.0);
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
    vyra_bench::AllocatorAsTheProgram();
    idlebench::RunBenchmarks(&argc, argv);
    projtest::road::PrintLinesOnFailure("SHARE_IDLE_LINES");
    if (::testing::Test::HasFailure()) {
        g_result.store(1);
    }
    benchmark::Shutdown();
    std::fflush(stdout);
    // A thread still writing to the display must reach the I/O error handler, not die of SIGPIPE.
    (void)std::signal(SIGPIPE, SIG_IGN);
    (void)XSetIOErrorHandler(EndOnLostDisplay);
    ShareScreen().StopServer();
    End();
}
