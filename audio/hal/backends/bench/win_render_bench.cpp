// The render path of the sound-server back end against the sound server's own player: three
// seconds of 10 ms stereo 16-bit frames written into a private server's null sink, and the same
// three seconds played by pacat --latency-msec=40, in the same run. Per frame of audio: the
// writing thread's wake-ups, the whole process's, and the CPU time, with the ratios to pacat.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ivoxel.h"
#include "vyra_audio_hal_abi.h"
#include "vyra_test_pulse.h"

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kFrameSamples = 480;  // 10 ms
constexpr uint32_t kFrameBytes = kFrameSamples * 2 * 2;
constexpr uint32_t kFrames = 300;  // three seconds

vyra::test::PulseServer *g_pulse = nullptr;
std::string g_toneFile;

struct Usage {
    double cpuMs = 0;
    double switches = 0;
};

Usage Of(const rusage &u)
{
    Usage r;
    r.cpuMs = (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
    r.switches = static_cast<double>(u.ru_nvcsw + u.ru_nivcsw);
    return r;
}

Usage Now(int who)
{
    rusage u{};
    getrusage(who, &u);
    return Of(u);
}

// The calling thread's context switches, from its status file.
double ThreadSwitches()
{
    std::ifstream status("/proc/thread-self/status");
    std::string line;
    double n = 0;
    while (std::getline(status, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
            n += std::atof(line.substr(line.find(':') + 1).c_str());
        }
    }
    return n;
}

std::vector<int16_t> ToneFrame()
{
    std::vector<int16_t> frame(kFrameSamples * 2);
    for (uint32_t n = 0; n < kFrameSamples; ++n) {
        frame[2 * n] = frame[2 * n + 1] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 1000.0 * n / kRate));
    }
    return frame;
}

struct Figures {
    double threadWakes = 0, processWakes = 0, cpuMs = 0;
    int runs = 0;
};
Figures g_ours, g_pacat;

void BM_BackendRender(benchmark::State &state)
{
    PcmBackendConfig cfg{};
    cfg.direction = AUD_PCM_DIRECT_OUT;
    cfg.rate = kRate;
    cfg.channels = 2;
    cfg.periodSize = kFrameSamples;
    cfg.periodCount = 4;
    cfg.address[0] = 's';
    cfg.address[1] = 'p';
    cfg.address[2] = 'k';
    const std::vector<int16_t> frame = ToneFrame();
    for (auto _ : state) {
        state.PauseTiming();
        PcmBackendHandle *h = AudioOpen(&cfg, AUD_BACKEND_WINAUDIO);
        if (h == nullptr) {
            state.SkipWithError("open failed");
            return;
        }
        state.ResumeTiming();
        const Usage before = Now(RUSAGE_SELF);
        const double threadBefore = ThreadSwitches();
        for (uint32_t f = 0; f < kFrames; ++f) {
            if (AudioWrite(h, frame.data(), kFrameBytes) != static_cast<int32_t>(kFrameBytes)) {
                --f;  // not taken: offered again
            }
        }
        const double threadAfter = ThreadSwitches();
        const Usage after = Now(RUSAGE_SELF);
        state.PauseTiming();
        AudioClose(h);
        state.ResumeTiming();
        g_ours.threadWakes += (threadAfter - threadBefore) / kFrames;
        g_ours.processWakes += (after.switches - before.switches) / kFrames;
        g_ours.cpuMs += after.cpuMs - before.cpuMs;
        g_ours.runs++;
    }
    state.counters["thread_wakes_per_frame"] = g_ours.threadWakes / g_ours.runs;
    state.counters["process_wakes_per_frame"] = g_ours.processWakes / g_ours.runs;
    state.counters["cpu_ms"] = g_ours.cpuMs / g_ours.runs;
}

void BM_Pacat40(benchmark::State &state)
{
    for (auto _ : state) {
        const Usage before = Now(RUSAGE_CHILDREN);
        pid_t pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, 1);
                dup2(null, 2);
            }
            execlp("pacat", "pacat", "--latency-msec=40", "--raw", "--format=s16le", "--rate=48000", "--channels=2",
                   "--device=spk", g_toneFile.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("pacat failed");
            return;
        }
        const Usage after = Now(RUSAGE_CHILDREN);
        g_pacat.processWakes += (after.switches - before.switches) / kFrames;
        g_pacat.cpuMs += after.cpuMs - before.cpuMs;
        g_pacat.runs++;
    }
    state.counters["process_wakes_per_frame"] = g_pacat.processWakes / g_pacat.runs;
    state.counters["cpu_ms"] = g_pacat.cpuMs / g_pacat.runs;
}

BENCHMARK(BM_BackendRender)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pacat40)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3) {
        std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    }
    vyra::test::PulseServer pulse({"load-module module-null-sink sink_name=spk rate=48000 channels=2"});
    if (!pulse.ready()) {
        std::fprintf(stderr, "no sound server\n");
        return 1;
    }
    g_pulse = &pulse;
    g_toneFile = pulse.dir() + "/tone.raw";
    {
        const std::vector<int16_t> frame = ToneFrame();
        std::ofstream out(g_toneFile, std::ios::binary);
        for (uint32_t f = 0; f < kFrames; ++f) {
            out.write(reinterpret_cast<const char *>(frame.data()), kFrameBytes);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (g_ours.runs > 0 && g_pacat.runs > 0) {
        const double ours = g_ours.cpuMs / g_ours.runs, base = g_pacat.cpuMs / g_pacat.runs;
        std::printf("render thread wake-ups per 10 ms frame: %.2f (whole process %.2f; pacat %.2f)\n",
                    g_ours.threadWakes / g_ours.runs, g_ours.processWakes / g_ours.runs,
                    g_pacat.processWakes / g_pacat.runs);
        std::printf("ratio CPU back end / pacat --latency-msec=40 = %.2f (%.1f ms / %.1f ms for 3 s of audio)\n",
                    base > 0 ? ours / base : 0.0, ours, base);
    }
    if (getloadavg(load, 3) == 3) {
        std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    }
    return 0;
}
