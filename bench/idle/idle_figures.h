// The idle figures of a process as the system shows them: the voluntary context switches of each
// of its threads (its wake-ups), its share of a core and its resident memory, read from /proc,
// and the table that prints them by thread name.
#ifndef VYRA_BENCH_IDLE_FIGURES_H
#define VYRA_BENCH_IDLE_FIGURES_H

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "vyra_bench_ratio.h"

namespace idlebench {

constexpr double kWakeupGoal = 60.0;   // wake-ups a second of a program at rest
constexpr double kCpuGoalPct = 0.5;    // per cent of a core

// What /proc says of a process at one moment ("self" or a pid).
struct Sample {
    std::map<std::string, uint64_t> wakeups;   // voluntary switches by "name/tid"
    std::map<std::string, uint64_t> runNs;     // time on a CPU by "name/tid" (schedstat), in ns
    uint64_t cpuTicks = 0;                     // utime + stime, in clock ticks
    uint64_t rssKiB = 0;
};

inline Sample Read(const std::string &pid = "self")
{
    Sample s;
    const std::string base = "/proc/" + pid;
    if (DIR *d = opendir((base + "/task").c_str())) {
        while (dirent *e = readdir(d)) {
            if (e->d_name[0] == '.') {
                continue;
            }
            std::ifstream status(base + "/task/" + e->d_name + "/status");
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
            s.wakeups[name + "/" + e->d_name] = voluntary;
            std::ifstream sched(base + "/task/" + e->d_name + "/schedstat");
            uint64_t ns = 0;
            if (sched >> ns) {
                s.runNs[name + "/" + e->d_name] = ns;
            }
        }
        closedir(d);
    }
    std::ifstream stat(base + "/stat");
    const std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command name (which may hold spaces) start after its ')'.
    const size_t close = all.rfind(')');
    if (close != std::string::npos && close + 2 < all.size()) {
        std::istringstream rest(all.substr(close + 2));
        std::string field;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14 || i == 15) {
                s.cpuTicks += std::stoull(field);
            }
        }
    }
    std::ifstream status(base + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            s.rssKiB = std::stoull(line.substr(6));
        }
    }
    return s;
}

// The figures over a stretch of rest.
struct Figures {
    double seconds = 0;
    double wakeups = 0;   // per second
    double cpuPct = 0;
    // The same share of a core from the threads' run time, to the nanosecond where the clock
    // ticks above count in 10 ms steps (threads that ended within the stretch are left out).
    double runPct = 0;
    double rssMiB = 0;
    size_t threads = 0;
    std::map<std::string, std::pair<double, int>> byName;   // wake-ups a second, threads
    std::map<std::string, double> runPctByName;             // per cent of a core
};

// Waits `seconds` and gives the figures of the process over them; `ownWakeups` of them are the
// measuring thread's own (its sleep), not counted.
inline Figures Measure(const std::string &pid, int seconds, uint64_t ownWakeups)
{
    Figures f;
    const Sample before = Read(pid);
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const Sample after = Read(pid);
    uint64_t total = 0;
    for (const auto &[k, v] : after.wakeups) {
        auto it = before.wakeups.find(k);
        const uint64_t d = v - (it == before.wakeups.end() ? 0 : it->second);
        total += d;
        auto &e = f.byName[k.substr(0, k.rfind('/'))];
        e.first += static_cast<double>(d) / f.seconds;
        e.second++;
    }
    uint64_t runNs = 0;
    for (const auto &[k, v] : after.runNs) {
        auto it = before.runNs.find(k);
        const uint64_t d = v - (it == before.runNs.end() ? 0 : it->second);
        runNs += d;
        f.runPctByName[k.substr(0, k.rfind('/'))] += 100.0 * static_cast<double>(d) / 1e9 / f.seconds;
    }
    f.runPct = 100.0 * static_cast<double>(runNs) / 1e9 / f.seconds;
    f.wakeups = (static_cast<double>(total > ownWakeups ? total - ownWakeups : 0)) / f.seconds;
    f.cpuPct = 100.0 * static_cast<double>(after.cpuTicks - before.cpuTicks) /
               static_cast<double>(sysconf(_SC_CLK_TCK)) / f.seconds;
    f.rssMiB = static_cast<double>(after.rssKiB) / 1024.0;
    f.threads = after.wakeups.size();
    return f;
}

// One line of totals against the goals, then every thread name that woke (with `all`, every
// one, those that slept throughout too, so the list shows what runs).
inline void Print(const char *what, const Figures &f, bool all = false)
{
    std::printf("%s over %.1f s: %.1f wake-ups/s (goal %.0f: ratio %.2f), %.3f %% of a core (goal %.1f: ratio %.2f), "
                "%.1f MiB resident, %zu threads; %.3f %% of a core by the threads' run time\n",
                what, f.seconds, f.wakeups, kWakeupGoal, f.wakeups / kWakeupGoal, f.cpuPct, kCpuGoalPct,
                f.cpuPct / kCpuGoalPct, f.rssMiB, f.threads, f.runPct);
    for (const auto &[name, e] : f.byName) {
        auto run = f.runPctByName.find(name);
        const double pct = run == f.runPctByName.end() ? 0.0 : run->second;
        if (all || e.first >= 0.05 || pct >= 0.005) {
            std::printf("  %-20s x%-3d %7.1f wake-ups/s %7.3f %% of a core\n", name.c_str(), e.second, e.first, pct);
        }
    }
}

// Runs the program's benchmarks between two prints of the load average.
inline void RunBenchmarks(int *argc, char **argv)
{
    benchmark::Initialize(argc, argv);
    vyra::bench::PrintLoadAverage("before");
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    vyra::bench::PrintLoadAverage("after");
}

}  // namespace idlebench

#endif
