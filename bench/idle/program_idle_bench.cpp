// The idle cost of the program as a user runs it: the real Corvalink program as the build installs
// it (its boot list, its plug-in list, its default settings) on an X display of its own and a
// PulseAudio server of its own, the room device played by the test peer, as the program's
// end-to-end runs drive it. Three stretches of rest, each after the program has settled: the code
// page (consent given, nothing typed), connected to the device with nothing shared, and connected
// again after a share of a still screen has run and been stopped. Each is read over ten seconds
// from outside, over every process the program started and every thread of them: the wake-ups per
// second (voluntary context switches from /proc), by process and thread name, the share of a core
// and the resident memory. The goals (60 wake-ups a second; after the stop, the resident memory
// within 10 MiB of the connected rest) are printed beside the figures, never enforced.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "idle_figures.h"
#include "room_peer_rx.h"
#include "vyra_bench_ratio.h"

// After the peer's headers: the fixture brings Xlib, whose macros (None, Status) clash with them.
#include "e2e_fixture.h"
#include "share_sound_source.h"
#include "vyra_test_pulse.h"

namespace {

constexpr int kSettleMs = 3000;
constexpr int kMeasureSeconds = 10;
constexpr int kShareMs = 10000;
constexpr double kRssAfterStopGoalMiB = 10.0;

// The process and every process below it, by the parent each names in /proc/<pid>/stat.
std::vector<std::string> ProcessTree(pid_t root)
{
    std::map<pid_t, std::vector<pid_t>> children;
    if (DIR *d = opendir("/proc")) {
        while (dirent *e = readdir(d)) {
            const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
            if (pid <= 0) {
                continue;
            }
            std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
            const std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            const size_t close = all.rfind(')');
            if (close == std::string::npos || close + 4 >= all.size()) {
                continue;
            }
            // After ") " come the state and the parent's pid.
            children[static_cast<pid_t>(std::atoi(all.c_str() + close + 4))].push_back(pid);
        }
        closedir(d);
    }
    std::vector<std::string> out;
    std::vector<pid_t> todo = {root};
    std::set<pid_t> seen;
    while (!todo.empty()) {
        const pid_t p = todo.back();
        todo.pop_back();
        if (!seen.insert(p).second) {
            continue;
        }
        out.push_back(std::to_string(p));
        for (pid_t c : children[p]) {
            todo.push_back(c);
        }
    }
    return out;
}

std::string ProcessName(const std::string &pid)
{
    std::ifstream comm("/proc/" + pid + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// The figures of Measure, summed over the program's processes; threads are named
// "<process>:<thread>".
idlebench::Figures MeasureTree(pid_t root, int seconds)
{
    const std::vector<std::string> pids = ProcessTree(root);
    std::map<std::string, idlebench::Sample> before;
    for (const std::string &p : pids) {
        before[p] = idlebench::Read(p);
    }
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    idlebench::Figures f;
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    uint64_t total = 0;
    uint64_t ticks = 0;
    uint64_t rssKiB = 0;
    for (const std::string &p : pids) {
        const idlebench::Sample after = idlebench::Read(p);
        const idlebench::Sample &b = before[p];
        const std::string process = ProcessName(p);
        for (const auto &[k, v] : after.wakeups) {
            auto it = b.wakeups.find(k);
            const uint64_t d = v - (it == b.wakeups.end() ? 0 : it->second);
            total += d;
            auto &e = f.byName[process + ":" + k.substr(0, k.rfind('/'))];
            e.first += static_cast<double>(d) / f.seconds;
            e.second++;
        }
        ticks += after.cpuTicks >= b.cpuTicks ? after.cpuTicks - b.cpuTicks : 0;
        rssKiB += after.rssKiB;
        f.threads += after.wakeups.size();
    }
    f.wakeups = static_cast<double>(total) / f.seconds;
    f.cpuPct = 100.0 * static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)) / f.seconds;
    f.rssMiB = static_cast<double>(rssKiB) / 1024.0;
    return f;
}

// Resident KiB of the process by what is mapped (a file's path, "[heap]", "[anon]" for the rest).
std::map<std::string, uint64_t> ResidentByMapping(pid_t pid)
{
    std::map<std::string, uint64_t> out;
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::string line;
    std::string name = "[anon]";
    while (std::getline(smaps, line)) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < 17) {
            // "start-end perms offset dev inode [path]"
            std::istringstream in(line);
            std::string range, perms, offset, dev, inode, path;
            in >> range >> perms >> offset >> dev >> inode;
            std::getline(in, path);
            const size_t at = path.find_first_not_of(' ');
            name = at == std::string::npos ? "[anon]" : path.substr(at);
        } else if (line.rfind("Rss:", 0) == 0) {
            out[name] += std::stoull(line.substr(4));
        }
    }
    return out;
}

// The mappings whose resident memory grew the most between the two readings.
void PrintGrowth(const std::map<std::string, uint64_t> &before, const std::map<std::string, uint64_t> &after)
{
    std::vector<std::pair<int64_t, std::string>> rows;
    for (const auto &[name, kib] : after) {
        auto it = before.find(name);
        const int64_t d = static_cast<int64_t>(kib) - (it == before.end() ? 0 : static_cast<int64_t>(it->second));
        if (d >= 256) {
            rows.emplace_back(d, name);
        }
    }
    std::sort(rows.rbegin(), rows.rend());
    std::printf("resident growth by mapping after the share (256 KiB or more):\n");
    for (size_t i = 0; i < rows.size() && i < 12; ++i) {
        std::printf("  %+8.1f MiB  %s\n", static_cast<double>(rows[i].first) / 1024.0, rows[i].second.c_str());
    }
}

struct Rests {
    idlebench::Figures codePage, connected, afterShare;
    std::map<std::string, uint64_t> mappedConnected, mappedAfterShare;
    size_t processes = 0;
};

class ProgramIdle : public e2e::ProgramE2E {
public:
    void TestBody() override {}
    ~ProgramIdle() override
    {
        if (rx_) {
            rx_->Stop();
        }
        ProgramE2E::TearDown();
    }

    // Empty when the three rests were measured, else why not.
    std::string Run(Rests *out)
    {
        using namespace e2e;
        if (!OnPath("Xvfb") || !OnPath("pulseaudio")) {
            return "Xvfb and pulseaudio are needed";
        }
        pulse_ = std::make_unique<vyra::test::PulseServer>(sharesound::SpeakerScript());
        if (!pulse_->ready()) {
            return "the private sound server did not start";
        }
        std::string code;
        const std::string started = StartShipped(&code);
        if (!started.empty()) {
            return started;
        }
        User::Rect win;
        ConsentToMainWindow(&win);
        if (::testing::Test::HasFailure()) {
            return "no code page";
        }
        Until([] { return false; }, kSettleMs);
        out->codePage = MeasureTree(pid_, kMeasureSeconds);
        out->processes = ProcessTree(pid_).size();

        if (!Type(win, QString::fromStdString(code).toLower().toStdString()) ||
            !peer_.WaitClientMsgs(20000, 1, kStepMs) || WaitForButton("MainWindow", "pushButtonDisConnect").w <= 0 ||
            !WaitLogged(QStringLiteral(" isEnable  true"))) {
            return "no connection";
        }
        Until([] { return false; }, kSettleMs);
        out->connected = MeasureTree(pid_, kMeasureSeconds);
        out->mappedConnected = ResidentByMapping(pid_);

        rx_ = std::make_unique<roompeer::MediaReceiver>(e2e::DeviceMediaOptions(peer_));
        if (!rx_->Start()) {
            return "no media port at the device";
        }
        ClickButton("MainWindow", "pushButtonShare");
        if (!peer_.WaitClientMsgs(20005, 1, kStepMs) ||
            !rx_->WaitFor([](const roompeer::RxCounters &c) { return c.decoded >= 10; }, kStepMs)) {
            return "no share video at the device";
        }
        Until([] { return false; }, kShareMs);
        WindowBackIfHidden();
        ClickButton("MainWindow", "pushButtonStop");
        if (::testing::Test::HasFailure() || !peer_.WaitClientMsgs(20006, 1, kStepMs)) {
            return "the share did not stop";
        }
        Until([] { return false; }, kSettleMs);
        out->afterShare = MeasureTree(pid_, kMeasureSeconds);
        out->mappedAfterShare = ResidentByMapping(pid_);
        return "";
    }

    std::string ShotName() const override { return "program_idle"; }

private:
    // Ended after the program (the base's members outlive its TearDown).
    std::unique_ptr<vyra::test::PulseServer> pulse_;
    std::unique_ptr<roompeer::MediaReceiver> rx_;
};

void SetCounters(benchmark::State &state, const char *prefix, const idlebench::Figures &f)
{
    state.counters[std::string(prefix) + "_wakeups_per_s"] = f.wakeups;
    state.counters[std::string(prefix) + "_cpu_pct"] = f.cpuPct;
    state.counters[std::string(prefix) + "_rss_mib"] = f.rssMiB;
}

void BM_ProgramAtRest(benchmark::State &state)
{
    for (auto _ : state) {
        Rests r;
        std::string why;
        {
            ProgramIdle run;
            why = run.Run(&r);
        }
        if (!why.empty()) {
            state.SkipWithError(why.c_str());
            return;
        }
        std::printf("the program's processes: %zu\n", r.processes);
        idlebench::Print("code page", r.codePage);
        idlebench::Print("connected, nothing shared", r.connected);
        idlebench::Print("connected, after a share stopped", r.afterShare);
        const double growth = r.afterShare.rssMiB - r.connected.rssMiB;
        std::printf("after the share against before it: %+.1f wake-ups/s, %+.3f %% of a core, %+.1f MiB resident "
                    "(goal at most %.0f MiB)\n",
                    r.afterShare.wakeups - r.connected.wakeups, r.afterShare.cpuPct - r.connected.cpuPct, growth,
                    kRssAfterStopGoalMiB);
        PrintGrowth(r.mappedConnected, r.mappedAfterShare);
        SetCounters(state, "code_page", r.codePage);
        SetCounters(state, "connected", r.connected);
        SetCounters(state, "after_share", r.afterShare);
        state.counters["rss_growth_mib"] = growth;
    }
}

BENCHMARK(BM_ProgramAtRest)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QCoreApplication app(argc, argv);
    idlebench::RunBenchmarks(&argc, argv);
    benchmark::Shutdown();
    return 0;
}
