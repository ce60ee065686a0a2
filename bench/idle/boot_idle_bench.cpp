// Idle cost of the shipped system as the program boots it: every service of the signed boot list
// (log, configuration, key management, inspection, device management, diagnostics, certificates,
// media process, video, media control, management) started by vyra_boot_run on a private Xvfb of
// 1920x1080, nothing connected and nothing to do. Read from outside the process, as a user's
// tools see it: the thread wake-ups per second (voluntary context switches of every thread in
// /proc/<pid>/task), the share of a core (utime + stime of /proc/<pid>/stat) and the resident
// memory, with the wake-ups of each thread by name. The counters are set against the goals of an
// idle program (60 wake-ups a second, half a per cent of a core); the load average is printed.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "idle_figures.h"
#include "vyra_bench_ratio.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_x11.h"

extern char **environ;

namespace {

constexpr int kSettleSeconds = 5;
constexpr int kSeconds = 10;

// The boot program as a child, its output on a pipe, ended by SIGINT (its clean stop) and, if
// it does not go, SIGKILL.
class BootRun {
public:
    bool Start(const std::string &display, const std::string &storage)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            return false;
        }
        std::vector<std::string> args = {BOOT_RUN_PROGRAM, "--config", BOOT_RUN_CONFIG, "--storage", storage,
                                         "--seconds", std::to_string(kSettleSeconds + kSeconds + 120)};
        std::vector<char *> argv;
        for (std::string &a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char **e = environ; *e != nullptr; ++e) {
            if (std::string(*e).rfind("DISPLAY=", 0) != 0) {
                env.push_back(*e);
            }
        }
        if (!display.empty()) {
            env.push_back("DISPLAY=" + display);
        }
        std::vector<char *> envp;
        for (std::string &e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out_ = fds[0];
        return pid_ > 0;
    }
    // Reads the output until the line that says the boot is done ("Running for"); false when the
    // program ends first.
    bool WaitBooted()
    {
        std::string text;
        char buf[4096];
        for (;;) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 120000) <= 0) {
                return false;
            }
            ssize_t n = read(out_, buf, sizeof buf);
            if (n <= 0) {
                return false;
            }
            text.append(buf, static_cast<size_t>(n));
            if (text.find("Running for") != std::string::npos) {
                // The rest of its output is not read: keep the pipe from filling.
                std::thread([fd = out_] {
                    char sink[4096];
                    while (read(fd, sink, sizeof sink) > 0) {
                    }
                }).detach();
                out_ = -1;
                return true;
            }
        }
    }
    pid_t Pid() const { return pid_; }
    ~BootRun()
    {
        if (pid_ <= 0) {
            return;
        }
        kill(pid_, SIGINT);
        for (int i = 0; i < 200; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid_, SIGKILL);
        (void)waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

void BM_ShippedBootIdleNotConnected(benchmark::State &state)
{
    vyra::test::X11Server x;
    if (!x.Start({"Xvfb", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"}, "")) {
        state.SkipWithError("no Xvfb");
        return;
    }
    vyra::test::TempDir storage;
    BootRun run;
    if (!run.Start(x.Display(), storage.path()) || !run.WaitBooted()) {
        state.SkipWithError("the boot did not finish");
        return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));   // start-up work settles
    for (auto _ : state) {
        const idlebench::Figures f = idlebench::Measure(std::to_string(run.Pid()), kSeconds, 0u);
        state.counters["wakeups_per_s"] = f.wakeups;
        state.counters["cpu_pct_of_core"] = f.cpuPct;
        state.counters["rss_mib"] = f.rssMiB;
        idlebench::Print("shipped boot, not connected,", f);
    }
}

BENCHMARK(BM_ShippedBootIdleNotConnected)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    idlebench::RunBenchmarks(&argc, argv);
    std::fflush(stdout);
    return 0;
}
