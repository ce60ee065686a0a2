// Glass-to-glass latency of the client's own share chain at 1080p30: the time from a stamped test
// picture drawn on the shared Xvfb (XShmPutImage, then XSync) to the room device's decoded frame
// whose luma shows that stamp.
//
// The share runs as the share road test runs it (share_road_fixture.h): the projection library
// opens the share from the device's 21004 (1920x1080, 30 fps, 8192 kbit/s, Baseline) with the
// keys the device issued (AES-256-GCM), through the real media-control server and its plug-ins,
// the real media-process service and the real video service, which captures the screen through
// its capture graph and encodes it with its software H.264 encoder; the room device is the test
// peer's receiver (air protection opened, RFC 6184 depacketised, libavcodec), no loss on the way.
// The pattern is drawn 30 times a second; the first picture of each stamp after the share's first
// picture counts, for five seconds of share. The same-run baseline (XShmGetImage -> libx264
// ultrafast/zerolatency -> libavcodec in process) runs first on the same screen. The goal of 50 ms
// on loopback is printed beside the figures, not enforced. Where the time goes (drawn, captured,
// encoder in, encode start, encoder out, first packet at the device, last packet, decoded) is
// printed from the stage marks of the send road.
#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "glass_to_glass_baseline.h"
#include "projection_client_internal.h"
#include "road_fixture.h"
#include "room_peer_pattern.h"
#include "room_peer_rx.h"
#include "share_media_seams.h"
#include "share_road_fixture.h"
#include "vyra_bench_allocator.h"
#include "vyra_bench_end.h"
#include "vyra_test_temp_dir.h"
#include "vyra_video_adapt_common.h"
#include "vyra_video_log.h"

// After the other headers: Xlib's macros (None, Status, Bool) would clash with their names.
#include <X11/Xlib.h>

namespace {

namespace shareroad = projtest::shareroad;

const char kClientName[] = "client share chain (real services over loopback)";
// Five seconds of pictures after the first, waited for as pictures (the encoder may drop some on
// a busy machine), with a guard against a share that stops sending.
constexpr size_t kSharePictures = size_t(5 * g2g::kFps);
constexpr int kShareGuardMs = 300000;

// One counted picture: when its stamp was drawn, when the device had its first and last packet
// and when it was decoded (CLOCK_MONOTONIC microseconds).
struct Sample {
    uint64_t drawnUs = 0;
    uint64_t firstPacketUs = 0;
    uint64_t lastPacketUs = 0;
    uint64_t decodedUs = 0;
};

// The first decoded picture of each drawn stamp, from the share's first picture on.
class StampClock {
public:
    void Drawn(uint32_t stamp, uint64_t at)
    {
        std::lock_guard<std::mutex> l(mu_);
        drawn_[stamp] = at;
    }
    void Packet(const roompeer::MediaReceiver::VideoPacket &p)
    {
        std::lock_guard<std::mutex> l(mu_);
        firstPacket_.emplace(p.ts, p.arrivalUs);
    }
    void Decoded(const roompeer::RxFrame &f)
    {
        const uint64_t now = projtest::NowUs();
        const std::optional<uint32_t> s =
            roompeer::ReadStamp(f.frame.i420.data(), f.frame.width, f.frame.height, f.frame.width);
        std::lock_guard<std::mutex> l(mu_);
        if (!s) {
            return;
        }
        const auto d = drawn_.find(*s);
        if (d == drawn_.end() || !seen_.insert(*s).second) {
            return;  // the screen before the pattern, or a drawing shown again
        }
        if (!first_) {
            first_ = true;  // the share's first picture: its key frame and the encoder's start
            return;
        }
        Sample sample;
        sample.drawnUs = d->second;
        const auto p = firstPacket_.find(f.rtpTs);
        sample.firstPacketUs = p != firstPacket_.end() ? p->second : f.arrivalUs;
        sample.lastPacketUs = f.arrivalUs;
        sample.decodedUs = now;
        samples_.push_back(sample);
        cv_.notify_all();
    }
    bool WaitFor(size_t pictures, int timeoutMs)
    {
        std::unique_lock<std::mutex> l(mu_);
        return cv_.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return samples_.size() >= pictures; });
    }
    std::vector<Sample> Samples()
    {
        std::lock_guard<std::mutex> l(mu_);
        return samples_;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::map<uint32_t, uint64_t> drawn_;
    std::map<uint32_t, uint64_t> firstPacket_;  // RTP time stamp -> the picture's first packet
    std::set<uint32_t> seen_;
    bool first_ = false;
    std::vector<Sample> samples_;
};

// Where the time of the counted pictures goes: the stage marks the send road leaves (the capture
// node, the encoder's input, its start and its output) matched to each picture as the first mark of
// each stage after the one before, from its drawing to its first packet at the device, then on to
// its last packet and its decoding. Printed as the medians of the steps. A picture held back on
// the road behind later ones would be matched to their marks: its hold then shows in the step
// where the road gives it back, not where it waited.
void PrintStages(const std::vector<Sample> &samples)
{
    static const char *const kSteps[] = {"drawn -> captured", "captured -> encoder in", "encoder in -> encode start",
                                         "encode start -> encoder out", "encoder out -> first packet at device",
                                         "first -> last packet", "last packet -> decoded"};
    constexpr size_t kMarks = 1024;
    std::vector<std::vector<uint64_t>> marks(OSV_FRAME_STAGES, std::vector<uint64_t>(kMarks));
    for (uint32_t s = 0; s < OSV_FRAME_STAGES; ++s) {
        marks[s].resize(OsvFrameStageMarks(s, marks[s].data(), uint32_t(kMarks)));
    }
    std::vector<std::vector<double>> steps(sizeof(kSteps) / sizeof(kSteps[0]));
    size_t matched = 0;
    for (const Sample &x : samples) {
        std::vector<uint64_t> at{x.drawnUs};
        for (uint32_t s = 0; s < OSV_FRAME_STAGES; ++s) {
            const auto it = std::lower_bound(marks[s].begin(), marks[s].end(), at.back());
            if (it == marks[s].end() || *it > x.firstPacketUs) {
                break;
            }
            at.push_back(*it);
        }
        if (at.size() != OSV_FRAME_STAGES + 1) {
            continue;  // a mark fell out of the kept ones, or the picture went another way
        }
        ++matched;
        at.push_back(x.firstPacketUs);
        at.push_back(x.lastPacketUs);
        at.push_back(x.decodedUs);
        for (size_t i = 0; i + 1 < at.size(); ++i) {
            steps[i].push_back(double(at[i + 1] - at[i]) / 1000.0);
        }
    }
    std::printf("client share: where the time goes (medians over %zu of %zu pictures):", matched, samples.size());
    for (size_t i = 0; i < steps.size(); ++i) {
        std::printf("%s %s %.1f ms", i == 0 ? "" : ",", kSteps[i], g2g::Quantile(steps[i], 0.5));
    }
    std::printf("\n");
}

// CPU time (microseconds) of the process and of one of its threads.
uint64_t ProcessCpuUs()
{
    rusage u{};
    (void)getrusage(RUSAGE_SELF, &u);
    return uint64_t(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000u + uint64_t(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// A thread's CPU time and the times it was put on a processor (its wake-ups, near enough), from
// the scheduler's own nanosecond count.
struct ThreadRun {
    uint64_t us = 0;
    uint64_t runs = 0;
};

ThreadRun ThreadRunOf(pid_t tid)
{
    ThreadRun r;
    if (tid == 0) {
        return r;
    }
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    uint64_t ns = 0;
    uint64_t waited = 0;
    if (in >> ns >> waited >> r.runs) {
        r.us = ns / 1000u;
    }
    return r;
}

uint64_t ThreadCpuUs(pid_t tid)
{
    return ThreadRunOf(tid).us;
}

struct ThreadCpu {
    std::string name;
    uint64_t us = 0;
    uint64_t runs = 0;
};

// The process's threads by id: their names and CPU times.
std::map<pid_t, ThreadCpu> Threads()
{
    std::map<pid_t, ThreadCpu> threads;
    DIR *dir = opendir("/proc/self/task");
    if (dir == nullptr) {
        return threads;
    }
    while (dirent *e = readdir(dir)) {
        const pid_t tid = pid_t(std::atoi(e->d_name));
        if (tid <= 0) {
            continue;
        }
        std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
        ThreadCpu t;
        std::getline(comm, t.name);
        const ThreadRun r = ThreadRunOf(tid);
        t.us = r.us;
        t.runs = r.runs;
        threads[tid] = t;
    }
    closedir(dir);
    return threads;
}

// The threads of the program that took at least a twentieth of a percent of a core over the
// window, with their wake-ups a second, and the rest together.
template <typename NotOursT>
void PrintBusiestThreads(const std::map<pid_t, ThreadCpu> &before, const std::map<pid_t, ThreadCpu> &after,
                         const NotOursT &others, int ms)
{
    struct Busy {
        uint64_t used;
        uint64_t runs;
        std::string name;
        bool operator<(const Busy &o) const { return used < o.used; }
    };
    std::vector<Busy> busy;
    uint64_t restUsed = 0;
    uint64_t restRuns = 0;
    size_t restCount = 0;
    for (const auto &[tid, t] : after) {
        if (tid == others.receiver.load() || tid == others.drawer.load()) {
            continue;
        }
        const auto b = before.find(tid);
        const uint64_t used = t.us - (b != before.end() ? b->second.us : 0);
        const uint64_t runs = t.runs - (b != before.end() ? b->second.runs : 0);
        if (used * 2000u >= uint64_t(ms) * 1000u) {
            busy.push_back({used, runs, t.name});
        } else {
            restUsed += used;
            restRuns += runs;
            restCount += runs != 0 ? 1 : 0;
        }
    }
    std::sort(busy.rbegin(), busy.rend());
    std::printf("client share: the program's busiest threads while the screen is still (%% of a core, wake-ups/s):");
    for (const Busy &t : busy) {
        std::printf(" %s %.2f (%.0f)", t.name.c_str(), double(t.used) / (double(ms) * 10.0),
                    double(t.runs) * 1000.0 / double(ms));
    }
    std::printf("; %zu others woken %.2f (%.0f)\n", restCount, double(restUsed) / (double(ms) * 10.0),
                double(restRuns) * 1000.0 / double(ms));
}

// The threads that are not the program's: the room device's receiver (it decodes) and the thread
// that draws the pattern on the screen.
struct NotOurs {
    std::atomic<pid_t> receiver{0};
    std::atomic<pid_t> drawer{0};
    uint64_t CpuUs() const { return ThreadCpuUs(receiver.load()) + ThreadCpuUs(drawer.load()); }
};

// The program's share of one core over a window of ms milliseconds.
double ProgramCoreShare(const NotOurs &others, int ms)
{
    const uint64_t t0 = projtest::NowUs();
    const uint64_t all0 = ProcessCpuUs();
    const uint64_t not0 = others.CpuUs();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    const uint64_t all = ProcessCpuUs() - all0;
    const uint64_t notOurs = others.CpuUs() - not0;
    const uint64_t wall = projtest::NowUs() - t0;
    return wall == 0 ? 0.0 : double(all > notOurs ? all - notOurs : 0) / double(wall);
}

// The first picture the device decoded after a moment, with the stamp drawn last before it.
class StillWatch {
public:
    void From(uint64_t atUs)
    {
        std::lock_guard<std::mutex> l(mu_);
        fromUs_ = atUs;
    }
    void Decoded(const roompeer::RxFrame &f)
    {
        std::lock_guard<std::mutex> l(mu_);
        if (fromUs_ == 0 || have_ || projtest::NowUs() < fromUs_) {
            return;
        }
        have_ = true;
        frame_ = f.frame;
    }
    bool Take(roompeer::DecodedFrame &out)
    {
        std::lock_guard<std::mutex> l(mu_);
        out = frame_;
        return have_;
    }

private:
    std::mutex mu_;
    uint64_t fromUs_ = 0;
    bool have_ = false;
    roompeer::DecodedFrame frame_;
};

// Luma PSNR of a decoded picture against the screen as the capture converts it (the adapter
// library's conversion of the screen's 32-bit pixels): what the encoder was given to show.
double StillPsnr(projtest::PatternScreen &screen, const roompeer::DecodedFrame &shown)
{
    int stride = 0;
    const uint32_t *px = screen.Grab(stride);
    if (px == nullptr) {
        return 0;
    }
    const uint32_t bytes = uint32_t(stride) * 4u * uint32_t(g2g::kH);
    OsvGraphicBuffer argb(const_cast<uint32_t *>(px), bytes);
    OsvGraphicBufferInfo info{};
    info.width = g2g::kW;
    info.height = g2g::kH;
    info.stride[0] = uint32_t(stride) * 4u;
    info.size = bytes;
    info.format = VLINK_FORMAT_ARGB;
    OsvGraphicBuffer i420(g2g::kW, g2g::kH, VLINK_FORMAT_I420, false, true);
    OsvGraphicBufferAddr a{};
    OsvGraphicBufferInfo ii{};
    if (argb.SetImageInfo(info) != 0 || ConvertToI420(&argb, &i420) != 0 || i420.GetImageAddr(a) != 0 ||
        i420.GetImageInfo(ii) != 0) {
        return 0;
    }
    double se = 0;
    for (int y = 0; y < g2g::kH; ++y) {
        for (int x = 0; x < g2g::kW; ++x) {
            const double d = double(shown.i420[size_t(y) * g2g::kW + size_t(x)]) -
                             double(a.addr[0][size_t(y) * ii.stride[0] + size_t(x)]);
            se += d * d;
        }
    }
    return se == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(g2g::kW) * g2g::kH / se);
}

constexpr uint32_t kShippedTraceLevel = 0;
constexpr int kMovingCpuMs = 10000;
constexpr int kStillCpuMs = 30000;
constexpr int kStillPsnrMs = 2000;

vyra::test::TempDir &Dir()
{
    static vyra::test::TempDir &dir = *new vyra::test::TempDir("glass_to_glass_client");  // until the end
    return dir;
}

// The program's result, also when a thread of the services ends it (see main).
std::atomic<int> g_result{0};

void Fail(benchmark::State &state, const char *why)
{
    g_result.store(1);
    state.SkipWithError(why);
}

// The share from its opening to its stop. The services stay up until the program ends (they are
// booted once per process); the failures of the fixtures' checks are printed by GoogleTest.
void BM_ClientShare(benchmark::State &state)
{
    projtest::PatternScreen *screen = g2g::Screen();
    if (screen == nullptr) {
        Fail(state, "no Xvfb with MIT-SHM");
        return;
    }
    for (auto _ : state) {
        // The share's files (the server's library list, the video service's files), removed when
        // the program ends.
        vyra::test::TempDir &dir = Dir();
        if (setenv("DISPLAY", screen->Display().c_str(), 1) != 0) {
            Fail(state, "no environment");
            return;
        }
        const roompeer::AirKeys keys = shareroad::IssuedKeys();
        roompeer::MediaReceiver::Options ro;
        ro.keys = keys;
        ro.keepFrames = 0;
        roompeer::MediaReceiver rx(ro);
        StampClock clock;
        NotOurs others;
        StillWatch still;
        rx.OnFrame([&clock, &others, &still](const roompeer::RxFrame &f) {
            others.receiver.store(pid_t(syscall(SYS_gettid)));
            clock.Decoded(f);
            still.Decoded(f);
        });
        rx.OnVideoPacket([&clock](const roompeer::MediaReceiver::VideoPacket &p) { clock.Packet(p); });
        if (!rx.Start()) {
            Fail(state, "no receiver");
            return;
        }
        shareroad::StartServices(dir);
        if (!::testing::Test::HasFailure()) {
            shareroad::StartSession(keys, rx.port());
        }
        if (!::testing::Test::HasFailure()) {
            shareroad::OpenShare();
        }
        if (::testing::Test::HasFailure()) {
            Fail(state, "the share did not open");
            return;
        }
        screen->Run([&clock, &others](uint32_t stamp, uint64_t at) {
            others.drawer.store(pid_t(syscall(SYS_gettid)));
            clock.Drawn(stamp, at);
        });
        const bool enough = clock.WaitFor(kSharePictures, kShareGuardMs);
        // The same share of a moving screen, then of the screen left as it is: the program's
        // share of a core for each, and the picture the device shows two seconds into the still.
        // Both at the video trace level the program ships with (off): the services' fixture
        // turns the debug trace on to read its lines, which formats a line per picture.
        const uint32_t traceLevel = JBXV_GetVideoTracLevel();
        (void)JBXV_SetVideoTracLevel(kShippedTraceLevel);
        const double movingShare = ProgramCoreShare(others, kMovingCpuMs);
        screen->Stop();
        still.From(projtest::NowUs() + uint64_t(kStillPsnrMs) * 1000u);
        const std::map<pid_t, ThreadCpu> before = Threads();
        const double stillShare = ProgramCoreShare(others, kStillCpuMs);
        PrintBusiestThreads(before, Threads(), others, kStillCpuMs);
        (void)JBXV_SetVideoTracLevel(traceLevel);
        roompeer::DecodedFrame shown;
        double stillPsnr = 0;
        if (still.Take(shown) && shown.width == g2g::kW && shown.height == g2g::kH) {
            stillPsnr = StillPsnr(*screen, shown);
        }
        std::printf("client share: the program's share of a core: moving screen %.1f %% (%d s), still screen %.1f %% "
                    "(%d s, goal at most 3 %%), still / moving %.2f; luma PSNR of the still screen %.1f s in %.1f dB "
                    "(goal at least 50 dB)\n",
                    movingShare * 100.0, kMovingCpuMs / 1000, stillShare * 100.0, kStillCpuMs / 1000,
                    movingShare > 0 ? stillShare / movingShare : 0.0, kStillPsnrMs / 1000.0, stillPsnr);
        (void)ProjectionClientCloseMediaChannel();
        screen->Stop();
        rx.Stop();
        projtest::road::TapLibraryLines(false);
        const roompeer::RxCounters c = rx.Counters();
        std::printf("client share: datagrams %llu video %llu tag failures %llu gaps %llu decoded %llu decoder errors "
                    "%llu\n",
                    (unsigned long long)c.datagrams, (unsigned long long)c.videoPackets,
                    (unsigned long long)c.tagFailures, (unsigned long long)c.seqGaps, (unsigned long long)c.decoded,
                    (unsigned long long)c.decodeErrors);
        const std::vector<Sample> counted = clock.Samples();
        std::vector<double> ms;
        for (const Sample &x : counted) {
            ms.push_back(double(x.decodedUs - x.drawnUs) / 1000.0);
        }
        if (!enough || ms.empty()) {
            Fail(state, "the device did not see five seconds of the share");
            return;
        }
        PrintStages(counted);
        std::vector<double> &samples = g2g::Samples(kClientName);
        samples = ms;
        double sum = 0;
        for (double v : ms) {
            sum += v;
        }
        state.SetIterationTime(sum / double(ms.size()) / 1000.0);
        g2g::SetLatencyCounters(state, samples);
    }
}

BENCHMARK(g2g::BM_Baseline)->Name("BM_Baseline")->UseManualTime()->Iterations(g2g::kFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClientShare)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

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
// connections: whichever thread notices it ends the program, without exit handlers (the services'
// threads still run).
int main(int argc, char **argv)
{
    vyra_bench::AllocatorAsTheProgram();
    benchmark::Initialize(&argc, argv);
    g2g::RunAndReport(kClientName, "BM_ClientShare/iterations:1/manual_time", "client share chain / baseline");
    // GLASS_TO_GLASS_LINES set: the services' and the library's lines of any run, else of a failed one.
    projtest::road::PrintLinesOnFailure("GLASS_TO_GLASS_LINES");
    g_result.store(::testing::Test::HasFailure() ? 1 : 0);
    benchmark::Shutdown();
    if (projtest::PatternScreen *screen = g2g::Screen()) {
        // A thread still writing to the display must reach the I/O error handler, not die of SIGPIPE.
        (void)std::signal(SIGPIPE, SIG_IGN);
        (void)XSetIOErrorHandler(EndOnLostDisplay);
        screen->StopServer();
    }
    End();
}
