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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "glass_to_glass_baseline.h"
#include "projection_client_internal.h"
#include "road_fixture.h"
#include "room_peer_pattern.h"
#include "room_peer_rx.h"
#include "share_media_seams.h"
#include "share_road_fixture.h"
#include "vyra_bench_end.h"
#include "vyra_test_temp_dir.h"
#include "vyra_video_adapt_common.h"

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
        if (setenv("DISPLAY", screen->Display().c_str(), 1) != 0 ||
            setenv("PROJTEST_SHARE_MEDIA_ROWS", "audio", 1) != 0) {
            Fail(state, "no environment");
            return;
        }
        const roompeer::AirKeys keys = shareroad::IssuedKeys();
        roompeer::MediaReceiver::Options ro;
        ro.keys = keys;
        ro.keepFrames = 0;
        roompeer::MediaReceiver rx(ro);
        StampClock clock;
        rx.OnFrame([&clock](const roompeer::RxFrame &f) { clock.Decoded(f); });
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
        screen->Run([&clock](uint32_t stamp, uint64_t at) { clock.Drawn(stamp, at); });
        const bool enough = clock.WaitFor(kSharePictures, kShareGuardMs);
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
    benchmark::Initialize(&argc, argv);
    g2g::RunAndReport(kClientName, "BM_ClientShare/iterations:1/manual_time", "client share chain / baseline");
    // GLASS_TO_GLASS_LINES set: the services' and the library's lines of any run, else of a failed one.
    projtest::road::PrintLinesOnFailure("GLASS_TO_GLASS_LINES");
    g_result.store(::testing::Test::HasFailure() ? 1 : 0);
    benchmark::Shutdown();
    if (projtest::PatternScreen *screen = g2g::Screen()) {
        (void)XSetIOErrorHandler(EndOnLostDisplay);
        screen->StopServer();
    }
    End();
}
