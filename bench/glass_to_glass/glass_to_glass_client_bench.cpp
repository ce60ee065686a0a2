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
// on loopback is printed beside the figures, not enforced: most of the client's figure is its
// software encoder's rate smoothing, which is the product's behaviour.
#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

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

// After the other headers: Xlib's macros (None, Status, Bool) would clash with their names.
#include <X11/Xlib.h>

namespace {

namespace shareroad = projtest::shareroad;

const char kClientName[] = "client share chain (real services over loopback)";
// Five seconds of pictures after the first, waited for as pictures (the encoder may drop some on
// a busy machine), with a guard against a share that stops sending.
constexpr size_t kSharePictures = size_t(5 * g2g::kFps);
constexpr int kShareGuardMs = 300000;

// The first decoded picture of each drawn stamp, from the share's first picture on.
class StampClock {
public:
    void Drawn(uint32_t stamp, uint64_t at)
    {
        std::lock_guard<std::mutex> l(mu_);
        drawn_[stamp] = at;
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
        ms_.push_back(double(now - d->second) / 1000.0);
        cv_.notify_all();
    }
    bool WaitFor(size_t pictures, int timeoutMs)
    {
        std::unique_lock<std::mutex> l(mu_);
        return cv_.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return ms_.size() >= pictures; });
    }
    std::vector<double> Latencies()
    {
        std::lock_guard<std::mutex> l(mu_);
        return ms_;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::map<uint32_t, uint64_t> drawn_;
    std::set<uint32_t> seen_;
    bool first_ = false;
    std::vector<double> ms_;
};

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
        const std::vector<double> ms = clock.Latencies();
        if (!enough || ms.empty()) {
            Fail(state, "the device did not see five seconds of the share");
            return;
        }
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
