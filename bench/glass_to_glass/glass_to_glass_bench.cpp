// Glass-to-glass latency of a shared 1080p30 screen: the time from a stamped test picture drawn
// on a private Xvfb (XShmPutImage, then XSync) to the decoded frame whose luma shows that stamp.
//
// Baseline: the same screen read in process (XShmGetImage) -> libx264 ultrafast/zerolatency at
// 1920x1080, 30 fps, 8192 kbit/s -> libavcodec (glass_to_glass_baseline.h).
// Peer chain: the same capture and encoder, then the room-device peer's sender (RFC 6184 RTP,
// AES-256-GCM air protection, multiplex id) over loopback UDP into its receiver (open,
// depacketise, decode with libavcodec).
// The client's own share chain is measured by glass_to_glass_client_bench; the goal of 50 ms on
// loopback is printed beside the figures, not enforced.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>

#include "glass_to_glass_baseline.h"
#include "room_peer_pattern.h"
#include "room_peer_rx.h"
#include "room_peer_tx.h"

namespace {

using namespace roompeer;
using g2g::kH;
using g2g::kW;

const char kPeerName[] = "peer chain (air-protected RTP over loopback)";

void BM_PeerChain(benchmark::State &state)
{
    projtest::PatternScreen *screen = g2g::Screen();
    H264Encoder enc(g2g::EncoderOptions());
    if (screen == nullptr || !enc.ok()) {
        state.SkipWithError("no Xvfb or libx264");
        return;
    }
    AirKeys keys;
    keys.cipher = kAirGcm;
    keys.key.assign(32, 0x5a);
    keys.iv.assign(16, 0x11);
    keys.aad.assign(16, 0x22);
    MediaReceiver::Options ro;
    ro.keys = keys;
    ro.keepFrames = 0;
    MediaReceiver rx(ro);
    std::mutex mu;
    std::condition_variable cv;
    std::map<uint32_t, uint64_t> decodedAt;  // stamp -> time
    rx.OnFrame([&](const RxFrame &f) {
        const std::optional<uint32_t> s = ReadStamp(f.frame.i420.data(), f.frame.width, f.frame.height, f.frame.width);
        const uint64_t now = projtest::NowUs();
        std::lock_guard<std::mutex> l(mu);
        if (s) {
            decodedAt[*s] = now;
        }
        cv.notify_all();
    });
    if (!rx.Start()) {
        state.SkipWithError("no receiver");
        return;
    }
    MediaSender::Options so;
    so.port = rx.port();
    so.keys = keys;
    so.index = 1;
    MediaSender tx(so);
    if (!tx.Start()) {
        state.SkipWithError("no sender");
        return;
    }
    std::vector<double> &samples = g2g::Samples(kPeerName);
    uint32_t n = 1;
    if (!g2g::WarmUp(*screen, enc, n, [&](const Buf &au, uint32_t i) { return tx.SendVideo(au, 3000 * i); })) {
        state.SkipWithError("encode or send failed");
        return;
    }
    for (auto _ : state) {
        uint64_t drawn = 0;
        Buf au;
        if (!g2g::DrawGrabEncode(*screen, enc, n, drawn, au) || !tx.SendVideo(au, 3000 * n)) {
            state.SkipWithError("encode or send failed");
            return;
        }
        std::unique_lock<std::mutex> l(mu);
        if (!cv.wait_for(l, std::chrono::seconds(20), [&] { return decodedAt.count(n) != 0; })) {
            state.SkipWithError("the drawn stamp never came out of the receiver");
            return;
        }
        const double ms = double(decodedAt[n] - drawn) / 1000.0;
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        ++n;
    }
    g2g::SetLatencyCounters(state, samples);
}

BENCHMARK(g2g::BM_Baseline)->Name("BM_Baseline")->UseManualTime()->Iterations(g2g::kFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerChain)->UseManualTime()->Iterations(g2g::kFrames)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    g2g::RunAndReport(kPeerName, "BM_PeerChain/iterations:120/manual_time", "peer chain / baseline");
    benchmark::Shutdown();
    return 0;
}
