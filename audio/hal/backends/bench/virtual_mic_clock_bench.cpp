// The virtual microphone's delay over a long real run: the BYOM output's frames written through
// the back end into the microphone's sink of a private sound server, on a writer clock set a
// number of ppm off the server's (the seam of the HAL's clock), while pacat records the virtual
// microphone as a meeting program does. Beside it, in the same run and on the same skewed clock,
// the same frames written straight into a second null sink with nothing following its clock: the
// creep the follower has to make up. The delay is what is written but not yet recorded (averaged
// over each second, so the writer's frames and the recorder's fragments do not count), the tenth
// second the reference; the time a stall of the writer left out (its pacing does not catch up a
// long one) is counted as written on both roads, so that only the clocks and the slips move it.
//
//   audio_hal_virtual_mic_bench [--seconds=N] [--ppm=P]   (300 s and +100 ppm by default)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "aud_hal_clock.h"
#include "ivoxel.h"
#include "vyra_audio_hal_abi.h"
#include "vyra_audiodev.h"
#include "vyra_test_pulse.h"
#include "vyra_vdev.h"
#include "win_audio_internal.h"

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kChannels = 2;
constexpr uint32_t kFrameSamples = kRate / 100;  // 10 ms
constexpr uint32_t kFrameBytes = kFrameSamples * kChannels * 2;
constexpr char kReferenceSink[] = "reference";
constexpr int kSettledSecond = 10;

int g_seconds = 300;
double g_ppm = 100.0;

int64_t RealNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// The writer's clock: ppm off the real one from its first reading on.
int64_t g_skewBase = 0;
int64_t SkewedNs()
{
    const int64_t now = RealNs();
    return g_skewBase + int64_t(double(now - g_skewBase) * (1.0 + g_ppm * 1e-6));
}
void SkewedSleepUs(uint32_t us)
{
    const double real = double(us) / (1.0 + g_ppm * 1e-6);
    timespec ts{time_t(real / 1e6), long(std::fmod(real, 1e6) * 1000.0)};
    nanosleep(&ts, nullptr);
}

// pacat recording a source to a pipe; the frames it delivered so far, counted by a thread.
class Recorder {
public:
    explicit Recorder(const std::string &source)
    {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            execlp("pacat", "pacat", "--record", ("--device=" + source).c_str(), "--raw", "--format=s16le",
                   "--rate=48000", "--channels=2", "--latency-msec=20", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        fd_ = fds[0];
        reader_ = std::thread([this] {
            char chunk[4096];
            ssize_t n;
            while ((n = read(fd_, chunk, sizeof(chunk))) > 0) {
                bytes_.fetch_add(uint64_t(n));
            }
        });
    }
    ~Recorder()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        if (reader_.joinable()) {
            reader_.join();
        }
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    int64_t Frames() const { return int64_t(bytes_.load() / (kChannels * 2)); }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::thread reader_;
    std::atomic<uint64_t> bytes_{0};
};

// One road's delay: written against recorded, looked at every 2 ms and averaged over each
// second (the writer's frames and the recorder's fragments come in steps), in frames.
struct DelayTrack {
    std::atomic<int64_t> written{0};
    double sum = 0;
    int64_t looks = 0;
    std::vector<double> seconds;
    void Look(const Recorder &r)
    {
        sum += double(written.load() - r.Frames());
        ++looks;
    }
    void EndSecond()
    {
        seconds.push_back(looks > 0 ? sum / double(looks) : 0.0);
        sum = 0;
        looks = 0;
    }
    // The furthest the delay moved from the settled second, in ms; its last move, signed.
    double WorstMs() const
    {
        double worst = 0;
        for (size_t s = kSettledSecond; s < seconds.size(); ++s) {
            worst = std::max(worst, std::abs(seconds[s] - seconds[kSettledSecond]));
        }
        return worst * 1000.0 / kRate;
    }
    double LastMs() const
    {
        return seconds.size() > size_t(kSettledSecond)
                   ? (seconds.back() - seconds[kSettledSecond]) * 1000.0 / kRate
                   : 0.0;
    }
};

std::vector<int16_t> ToneFrame(uint64_t at)
{
    std::vector<int16_t> frame(kFrameSamples * kChannels);
    for (uint32_t n = 0; n < kFrameSamples; ++n) {
        const auto v = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440.0 * double(at + n) / kRate));
        frame[2 * n] = frame[2 * n + 1] = v;
    }
    return frame;
}

PcmBackendConfig VirtualDeviceConfig()
{
    PcmBackendConfig cfg{};
    cfg.direction = AUD_PCM_DIRECT_SOURCE_PLAY;
    cfg.rate = kRate;
    cfg.channels = kChannels;
    cfg.periodSize = kFrameSamples;
    cfg.periodCount = 4;
    return cfg;
}

void BM_VirtualMicrophoneDelay(benchmark::State &state)
{
    for (auto _ : state) {
        Recorder mic(VYRA_VDEV_AUDIO_MIC);
        Recorder reference(std::string(kReferenceSink) + ".monitor");
        PcmBackendConfig cfg = VirtualDeviceConfig();
        PcmBackendHandle *h = AudioOpen(&cfg, AUD_BACKEND_WINAUDIO);
        AudioDevFormat mix{};
        int32_t err = 0;
        AudioDevStream *ref = AudioDevConnect(kReferenceSink, AUDIODEV_PLAYBACK, kRate, kChannels, &mix, &err);
        if (h == nullptr || ref == nullptr || AudioDevStart(ref, kRate, kChannels, 0, 0) != AUDIODEV_OK) {
            AudioDevClose(ref);
            AudioClose(h);
            state.SkipWithError("the virtual device or the reference sink did not open");
            return;
        }
        auto *wh = static_cast<WinAudioHandle *>(AudioGetImp(h));
        // Taken once the back end sees the recorder.
        std::vector<int16_t> hush(kFrameSamples * kChannels);
        const int64_t giveUp = RealNs() + 30000000000LL;
        while (AudioWrite(h, hush.data(), kFrameBytes) != int32_t(kFrameBytes)) {
            if (RealNs() > giveUp) {
                AudioDevClose(ref);
                AudioClose(h);
                state.SkipWithError("the virtual microphone's recorder was not seen");
                return;
            }
        }
        DelayTrack ours, bare;
        ours.written = kFrameSamples;
        std::atomic<bool> done{false};
        int64_t worstLateNs = 0;
        // How the writer stalls: the gaps between two writes longer than each of these.
        static constexpr std::array<int64_t, 5> kGapMs = {30, 50, 70, 120, 250};
        std::array<int64_t, kGapMs.size()> gaps{};
        int64_t slips = 0;
        // The follower's state as the writer leaves it after each frame, for the minute lines.
        std::atomic<int64_t> slipsNow{0};
        std::atomic<double> readingNow{0}, targetNow{0};
        std::thread writer([&] {
            uint64_t at = 0;
            int64_t last = RealNs();
            const int64_t frames = int64_t(g_seconds) * 100;
            for (int64_t k = 0; k < frames; ++k, at += kFrameSamples) {
                const std::vector<int16_t> frame = ToneFrame(at);
                const int64_t slipsBefore = wh->follow.slips;
                const int64_t deadlineBefore = wh->paceDeadlineNs;
                if (AudioWrite(h, frame.data(), kFrameBytes) != int32_t(kFrameBytes)) {
                    continue;
                }
                // A stall the pacing did not catch up leaves out that much time on both roads:
                // counted as written, so that only the clocks' parting and the slips move the
                // delay.
                const int64_t leftOutNs = wh->paceDeadlineNs - deadlineBefore - wh->paceIntervalNs;
                const int64_t leftOut = leftOutNs > 0 ? leftOutNs * int64_t(kRate) / 1000000000LL : 0;
                ours.written += kFrameSamples + (wh->follow.slips - slipsBefore) + leftOut;
                bare.written += leftOut;
                slipsNow = wh->follow.slips;
                readingNow = wh->follow.smoothedFill;
                targetNow = wh->follow.targetFill;
                // The reference: the same frame, the same moment, nothing followed.
                if (AudioDevWrite(ref, frame.data(), kFrameBytes) == AUDIODEV_OK) {
                    bare.written += kFrameSamples;
                }
                const int64_t now = RealNs();
                worstLateNs = std::max(worstLateNs, now - last);
                for (size_t g = 0; g < kGapMs.size(); ++g) {
                    gaps[g] += (now - last) > kGapMs[g] * 1000000LL ? 1 : 0;
                }
                last = now;
            }
            slips = wh->follow.slips;
            done = true;
        });
        int64_t second = RealNs() + 1000000000LL;
        while (!done) {
            ours.Look(mic);
            bare.Look(reference);
            if (RealNs() >= second) {
                second += 1000000000LL;
                ours.EndSecond();
                bare.EndSecond();
                const size_t s = ours.seconds.size();
                if (s % 30 == 0 || s == size_t(kSettledSecond) + 1) {
                    std::printf("  %4zu s: delay %+.2f ms from the settled one (unfollowed %+.2f ms), %lld slips, the "
                                "follower's reading %.1f ms (settled on %.1f ms)\n",
                                s, ours.LastMs(), bare.LastMs(), static_cast<long long>(slipsNow.load()),
                                readingNow.load() * 1000.0 / kRate, targetNow.load() * 1000.0 / kRate);
                    std::fflush(stdout);
                }
            }
            usleep(2000);
        }
        writer.join();
        AudioDevClose(ref);
        AudioClose(h);
        const double followed = ours.WorstMs(), unfollowed = bare.WorstMs();
        state.counters["worst_delay_move_ms"] = followed;
        state.counters["unfollowed_move_ms"] = unfollowed;
        state.counters["ratio_followed_to_unfollowed"] = unfollowed > 0 ? followed / unfollowed : 0.0;
        state.counters["slips"] = double(slips);
        state.counters["worst_write_gap_ms"] = double(worstLateNs) / 1e6;
        std::printf("writer %+.0f ppm off the server for %d s: the virtual microphone's delay moved at most %.2f ms "
                    "(last %+.2f ms, %lld slips); unfollowed %.2f ms (last %+.2f ms); ratio %.3f; longest gap between "
                    "writes %.1f ms\n",
                    g_ppm, g_seconds, followed, ours.LastMs(), static_cast<long long>(slips), unfollowed, bare.LastMs(),
                    unfollowed > 0 ? followed / unfollowed : 0.0, double(worstLateNs) / 1e6);
        std::printf("gaps between writes longer than");
        for (size_t g = 0; g < kGapMs.size(); ++g) {
            std::printf(" %lld ms: %lld%s", static_cast<long long>(kGapMs[g]), static_cast<long long>(gaps[g]),
                        g + 1 < kGapMs.size() ? "," : "\n");
        }
    }
}

BENCHMARK(BM_VirtualMicrophoneDelay)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    std::vector<char *> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--seconds=", 10) == 0) {
            g_seconds = std::max(30, std::atoi(argv[i] + 10));
        } else if (std::strncmp(argv[i], "--ppm=", 6) == 0) {
            g_ppm = std::atof(argv[i] + 6);
        } else {
            rest.push_back(argv[i]);
        }
    }
    int restCount = int(rest.size());
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3) {
        std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    }
    const std::string format = " rate=48000 channels=2";
    vyra::test::PulseServer pulse(
        {"load-module module-null-sink sink_name=" VYRA_VDEV_AUDIO_MIC_SINK + format,
         "load-module module-remap-source source_name=" VYRA_VDEV_AUDIO_MIC " master=" VYRA_VDEV_AUDIO_MIC_SINK ".monitor",
         "load-module module-null-sink sink_name=" + std::string(kReferenceSink) + format});
    if (!pulse.ready()) {
        std::fprintf(stderr, "no sound server\n");
        return 1;
    }
    g_skewBase = RealNs();
    AudHalClockSeam seam{SkewedNs, SkewedSleepUs};
    AudHalSetClockSeam(&seam);
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    AudHalSetClockSeam(nullptr);
    if (getloadavg(load, 3) == 3) {
        std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    }
    return 0;
}
