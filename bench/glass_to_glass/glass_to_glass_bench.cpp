// Glass-to-glass latency of a shared 1080p30 screen: the time from a stamped test picture drawn
// on a private Xvfb (XShmPutImage, then XSync) to the decoded frame whose luma shows that stamp.
//
// Baseline: the same screen read in process (XShmGetImage) -> libx264 ultrafast/zerolatency at
// 1920x1080, 30 fps, 8192 kbit/s -> libavcodec.
// Peer chain: the same capture and encoder, then the room-device peer's sender (RFC 6184 RTP,
// AES-256-GCM air protection, multiplex id) over loopback UDP into its receiver (open,
// depacketise, decode with libavcodec).
// The client's own share path is measured by the end-to-end run once its chain is in place; the
// goal of 50 ms on loopback is printed beside the figures, not enforced.
#include <benchmark/benchmark.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "room_peer_pattern.h"
#include "room_peer_rx.h"
#include "room_peer_tx.h"
#include "vyra_bench_ratio.h"
#include "vyra_test_x11.h"

// After the peer's headers: Xlib's macros (None, Status, Bool) would clash with their names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace {

using namespace roompeer;

constexpr int kW = 1920;
constexpr int kH = 1080;
constexpr int kFrames = 120;

uint64_t NowUs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000u + uint64_t(t.tv_nsec) / 1000u;
}

// A shared-memory image of the whole screen.
struct ShmImage {
    XImage *img = nullptr;
    XShmSegmentInfo seg{};
    bool Make(Display *d)
    {
        img = XShmCreateImage(d, DefaultVisual(d, DefaultScreen(d)), 24, ZPixmap, nullptr, &seg, kW, kH);
        if (img == nullptr || img->bits_per_pixel != 32) {
            return false;
        }
        seg.shmid = shmget(IPC_PRIVATE, size_t(img->bytes_per_line) * size_t(kH), IPC_CREAT | 0600);
        if (seg.shmid < 0) {
            return false;
        }
        seg.shmaddr = img->data = static_cast<char *>(shmat(seg.shmid, nullptr, 0));
        shmctl(seg.shmid, IPC_RMID, nullptr);
        seg.readOnly = False;
        return seg.shmaddr != reinterpret_cast<char *>(-1) && XShmAttach(d, &seg) != 0;
    }
    void Free(Display *d)
    {
        if (img != nullptr) {
            XShmDetach(d, &seg);
            img->data = nullptr;
            XDestroyImage(img);
            shmdt(seg.shmaddr);
            img = nullptr;
        }
    }
    uint32_t *Pixels() { return reinterpret_cast<uint32_t *>(img->data); }
    int Stride() const { return img->bytes_per_line / 4; }
};

// The shared screen: an Xvfb of the run's size with a full-screen override-redirect window the
// pattern is drawn into, and the reader's image of the root window.
class Screen {
public:
    bool Start()
    {
        if (!server_.Start({"Xvfb", "-screen", "0", "1920x1080x24", "+extension", "MIT-SHM", "-nolisten", "tcp"},
                           "")) {
            return false;
        }
        d_ = XOpenDisplay(server_.Display().c_str());
        if (d_ == nullptr || !XShmQueryExtension(d_)) {
            return false;
        }
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.event_mask = StructureNotifyMask;
        const int s = DefaultScreen(d_);
        win_ = XCreateWindow(d_, RootWindow(d_, s), 0, 0, kW, kH, 0, 24, InputOutput, DefaultVisual(d_, s),
                             CWOverrideRedirect | CWEventMask, &a);
        gc_ = XCreateGC(d_, win_, 0, nullptr);
        XMapRaised(d_, win_);
        XEvent e;
        do {
            XNextEvent(d_, &e);
        } while (e.type != MapNotify);
        return draw_.Make(d_) && read_.Make(d_);
    }
    ~Screen()
    {
        if (d_ != nullptr) {
            draw_.Free(d_);
            read_.Free(d_);
            if (gc_ != nullptr) {
                XFreeGC(d_, gc_);
            }
            XCloseDisplay(d_);
        }
    }
    // Draws the picture of one stamp; the time once the server has it on screen.
    uint64_t Draw(const std::vector<uint32_t> &px)
    {
        uint32_t *dst = draw_.Pixels();
        for (int y = 0; y < kH; ++y) {
            std::copy(px.begin() + long(y) * kW, px.begin() + long(y + 1) * kW, dst + size_t(y) * size_t(draw_.Stride()));
        }
        XShmPutImage(d_, win_, gc_, draw_.img, 0, 0, 0, 0, kW, kH, False);
        XSync(d_, False);
        return NowUs();
    }
    // The screen as a sharing client reads it.
    const uint32_t *Grab(int &stride)
    {
        XShmGetImage(d_, RootWindow(d_, DefaultScreen(d_)), read_.img, 0, 0, AllPlanes);
        stride = read_.Stride();
        return read_.Pixels();
    }

private:
    vyra::test::X11Server server_;
    Display *d_ = nullptr;
    Window win_ = 0;
    GC gc_ = nullptr;
    ShmImage draw_;
    ShmImage read_;
};

struct Run {
    std::unique_ptr<Screen> screen;
    bool ok = false;
};

Run &Shared()
{
    static Run r;
    static bool made = false;
    if (!made) {
        made = true;
        r.screen = std::make_unique<Screen>();
        r.ok = r.screen->Start();
    }
    return r;
}

H264Encoder::Options EncoderOptions()
{
    H264Encoder::Options o;
    o.width = kW;
    o.height = kH;
    o.fps = 30;
    o.bitrateKbps = 8192;
    o.gop = 30;
    o.profile = "baseline";
    o.preset = "ultrafast";
    o.tune = "zerolatency";
    return o;
}

const char kBaselineName[] = "baseline (XShmGetImage, libx264, libavcodec in process)";
const char kPeerName[] = "peer chain (air-protected RTP over loopback)";
std::map<std::string, std::vector<double>> g_samples;  // latency in ms per path

// Draws the picture of frame n (made before the clock starts: the time runs from the moment
// the server has it).
uint64_t DrawFrame(Run &r, uint32_t n)
{
    return r.screen->Draw(DrawPattern(n, kW, kH));
}

// Draws frame n, takes the screen as the client's capture does and encodes it: false when the
// encoder fails; `drawn` is when the server had the picture.
bool DrawGrabEncode(Run &r, H264Encoder &enc, uint32_t n, uint64_t &drawn, Buf &au)
{
    drawn = DrawFrame(r, n);
    int stride = 0;
    const uint32_t *px = r.screen->Grab(stride);
    return enc.EncodeBgrx(px, stride, au);
}

void BM_Baseline(benchmark::State &state)
{
    Run &r = Shared();
    H264Encoder enc(EncoderOptions());
    H264Decoder dec;
    if (!r.ok || !enc.ok() || !dec.ok()) {
        state.SkipWithError("no Xvfb, libx264 or libavcodec");
        return;
    }
    std::vector<double> &samples = g_samples[kBaselineName];
    uint32_t n = 1;
    for (auto _ : state) {
        uint64_t drawn = 0;
        Buf au;
        std::vector<DecodedFrame> frames;
        if (!DrawGrabEncode(r, enc, n, drawn, au) || !dec.Decode(au, frames) || frames.size() != 1 ||
            ReadStamp(frames[0].i420.data(), kW, kH, kW) != n) {
            state.SkipWithError("the decoded frame does not show the drawn stamp");
            return;
        }
        const double ms = double(NowUs() - drawn) / 1000.0;
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        ++n;
    }
}

void BM_PeerChain(benchmark::State &state)
{
    Run &r = Shared();
    H264Encoder enc(EncoderOptions());
    if (!r.ok || !enc.ok()) {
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
        const uint64_t now = NowUs();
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
    std::vector<double> &samples = g_samples[kPeerName];
    uint32_t n = 1;
    for (auto _ : state) {
        uint64_t drawn = 0;
        Buf au;
        if (!DrawGrabEncode(r, enc, n, drawn, au) || !tx.SendVideo(au, 3000 * n)) {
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
}

BENCHMARK(BM_Baseline)->UseManualTime()->Iterations(kFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerChain)->UseManualTime()->Iterations(kFrames)->Unit(benchmark::kMillisecond);

double Quantile(std::vector<double> v, double q)
{
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5));
    return v[i];
}

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double baseMedian = Quantile(g_samples[kBaselineName], 0.5);
    for (const auto &[name, v] : g_samples) {
        const double med = Quantile(v, 0.5);
        std::printf("%s: glass-to-glass at 1080p30 over %zu frames: median %.1f ms, 95th percentile %.1f ms "
                    "(goal below 50 ms on loopback, not enforced)\n",
                    name.c_str(), v.size(), med, Quantile(v, 0.95));
    }
    const std::vector<double> &peer = g_samples[kPeerName];
    if (baseMedian > 0 && !peer.empty()) {
        std::printf("ratio median peer chain / baseline = %.2f\n", Quantile(peer, 0.5) / baseMedian);
    }
    reporter.PrintRatio("BM_PeerChain/iterations:120/manual_time", "BM_Baseline/iterations:120/manual_time",
                        "mean peer chain / baseline");
    Shared().screen.reset();
    benchmark::Shutdown();
    return 0;
}
