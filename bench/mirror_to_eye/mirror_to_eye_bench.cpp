// The mirrored picture at the user's eye: from the room device painting a picture to the picture
// being visible in the PC's window, on the program's mirror receive road and on a plain player in
// the same run, at 1:1 and scaled.
//
// The device is the test peer: its test pattern encoded with libx264 (Baseline, 1280x720, 30 fps,
// one IDR at the start) and sent as air-protected RTP, one picture every 33 ms. "Painted" is when
// the device starts encoding a picture; "visible" is when the grabber (XGetImage of the window's
// stamp band on a private Xvfb, read as fast as it goes on a thread apart from the device's) first
// reads that picture's stamp. Between them, each road's time is printed by stage: the player's as
// far as it can be seen from outside, the program's by the points of its own picture trace
// (socket, jitter buffer, switch, stream task, depacketiser, decoder in and out, hand-over,
// preview node, window).
//   - program: the projection library opens the mirror's decoder stream, the real media-control
//     server with its plug-ins, the real media-process service and the booted video service
//     (main control, switch, stream and codec tasks, the software H.264 decoder plug-in) take it,
//     and the stream's preview renders into the window.
//   - player: the same stream opened with OpenSSL, depacketised and decoded by libavcodec (the
//     test peer's receiver), converted and scaled to the window's pixels by libswscale and drawn
//     with XPutImage.
// The figures (median and 95th percentile of each, their ratio from the device's paint and from its
// send) are printed with the load average; nothing is enforced. The goal is a program within 1.5
// times the player. After the program's last size the device stops painting and the program's
// wake-ups per thread are read over a few seconds of a still mirror.
#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "mirror_cast.h"
#include "mirror_picture_road.h"
#include "mirror_session.h"
#include "projection_client_capture.h"
#include "projection_client_capture_stream.h"
#include "projection_client_internal.h"
#include "road_fixture.h"
#include "room_peer_pattern.h"
#include "room_peer_run.h"
#include "room_peer_rx.h"
#include "room_peer_tx.h"
#include "rtp_channel_interface.h"
#include "session_links.h"
#include "share_media_seams.h"
#include "vyra_bench_ratio.h"
#include "vyra_mediacontrol_client.h"
#include "vyra_os_trace.h"
#include "vyra_bench_end.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"
#include "vyra_test_x11.h"
#include "idle_figures.h"

extern "C" {
#include <libswscale/swscale.h>
}

// Last: the X headers' macros (None, Status, Bool ...) would change the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace fixture = projtest::road;

using projtest::mirrorpicture::DeviceOptions;
using projtest::mirrorpicture::kHeight;
using projtest::mirrorpicture::kMuxIndex;
using projtest::mirrorpicture::kWidth;

constexpr int kFps = 30;
constexpr int kPictures = 150;  // measured per road and size, after the warm-up
constexpr int kWarmUp = 30;
constexpr int kWaitMs = 30000;
constexpr double kGoalRatio = 1.5;
constexpr int kStillSeconds = 3;

struct Size {
    const char *name;
    int w;
    int h;
};
const Size kSizes[] = {{"scaled", 960, 540}, {"1to1", kWidth, kHeight}};

uint64_t NowUs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

// A window of the application on the private display, and the grabber that reads it.
struct Window {
    Display *dpy = nullptr;
    ::Window id = 0;
    int w = 0;
    int h = 0;

    bool Open(int width, int height)
    {
        w = width;
        h = height;
        dpy = XOpenDisplay(nullptr);
        if (dpy == nullptr) {
            return false;
        }
        const int screen = DefaultScreen(dpy);
        id = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 0, 0, unsigned(w), unsigned(h), 0,
                                 BlackPixel(dpy, screen), BlackPixel(dpy, screen));
        XMapWindow(dpy, id);
        XSync(dpy, False);
        return true;
    }
    // The stamp the window shows now (nullopt: none readable). Only the band of the window that
    // holds the stamp is read, so that a grab costs little beside the roads it measures.
    std::optional<uint32_t> Shown()
    {
        const int band = std::min(h, (roompeer::kStampY + roompeer::kStampBlock) * h / kHeight + 2);
        XImage *img = XGetImage(dpy, id, 0, 0, unsigned(w), unsigned(band), AllPlanes, ZPixmap);
        if (img == nullptr) {
            return std::nullopt;
        }
        std::optional<uint32_t> s;
        if (img->bits_per_pixel == 32) {
            // The reader scales by the whole window's size and reads inside the band only.
            s = roompeer::ReadShownStamp(reinterpret_cast<const uint32_t *>(img->data), w, h, img->bytes_per_line / 4,
                                         kWidth, kHeight);
        }
        XDestroyImage(img);
        return s;
    }
    ~Window()
    {
        if (dpy != nullptr) {
            XDestroyWindow(dpy, id);
            XCloseDisplay(dpy);
        }
    }
};

// When each picture passed each point of its way that can be seen from outside the road: painted
// (the device starts encoding it), sent (its last packet left the device), and for the player
// arrived (its last packet read from the socket), decoded, drawn (XPutImage done); visible (the
// grabber first read it). Points are noted from several threads.
enum Point {
    kPainted,
    kSent,
    // The program's own points, as its trace notes them (OS_TRACE_*, in their order).
    kSocket,
    kJitterOut,
    kSwitchIn,
    kStreamIn,
    kDepackIn,
    kDecoderIn,
    kDecodedOut,
    kHandedOver,
    kRenderIn,
    kPresented,
    // The player's.
    kArrived,
    kDecoded,
    kDrawn,
    kVisible,
    kPoints
};
const char *const kPointNames[kPoints] = {"painted",   "sent",        "socket",     "jitter out", "switch in",
                                          "stream task", "depacketiser", "decoder in", "decoded", "handed over",
                                          "preview node", "presented",  "arrived",    "decoded",    "drawn",
                                          "visible"};
static_assert(kPresented - kSocket + 1 == OS_TRACE_VIDEO_POINTS, "one bench point per video trace point");

class Timeline {
public:
    void Note(Point p, uint32_t stamp, uint64_t at)
    {
        std::lock_guard<std::mutex> l(mu_);
        at_[stamp][p] = at;
    }
    // Keeps the latest time of the point (a picture passed a packet point with its last packet).
    void NoteLatest(Point p, uint32_t stamp, uint64_t at)
    {
        std::lock_guard<std::mutex> l(mu_);
        uint64_t &t = at_[stamp][p];
        t = std::max(t, at);
    }
    // The first stamp painted.
    std::optional<uint32_t> FirstPainted() const
    {
        std::lock_guard<std::mutex> l(mu_);
        for (const auto &[stamp, at] : at_) {
            if (at.count(kPainted) != 0u) {
                return stamp;
            }
        }
        return std::nullopt;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> l(mu_);
        at_.clear();
    }
    // Painted -> visible of every picture that was seen (ms).
    std::vector<double> Latencies() const { return Between(kPainted, kVisible); }
    // The times between two points (ms) of the pictures that passed both, in order.
    std::vector<double> Between(Point from, Point to) const
    {
        std::lock_guard<std::mutex> l(mu_);
        std::vector<double> ms;
        for (const auto &[stamp, at] : at_) {
            auto f = at.find(from);
            auto t = at.find(to);
            if (f != at.end() && t != at.end() && t->second >= f->second) {
                ms.push_back(double(t->second - f->second) / 1000.0);
            }
        }
        return ms;
    }
    bool Has(Point p) const
    {
        std::lock_guard<std::mutex> l(mu_);
        for (const auto &[stamp, at] : at_) {
            if (at.count(p) != 0u) {
                return true;
            }
        }
        return false;
    }

private:
    mutable std::mutex mu_;
    std::map<uint32_t, std::map<Point, uint64_t>> at_;
};

double Quantile(std::vector<double> v, double q);

// The median time between each point and the next one the road shows, as one line.
std::string StageLine(const Timeline &t)
{
    std::string line;
    Point from = kPainted;
    for (int p = kSent; p < kPoints; ++p) {
        if (!t.Has(Point(p))) {
            continue;
        }
        char part[96];
        std::snprintf(part, sizeof part, "%s%s -> %s %.1f ms", line.empty() ? "" : ", ", kPointNames[from],
                      kPointNames[p], Quantile(t.Between(from, Point(p)), 0.5));
        line += part;
        from = Point(p);
    }
    return line;
}

// Paint -> visible of each picture: the device paints one picture every frame time on a thread
// of its own (its encoder takes a good part of a frame time), while the grabber reads the window
// all along and notes when each stamp first shows; so a picture that shows while the device
// encodes the next one is seen when it shows, whichever road drew it. A stamp that a later one
// overtook before the grabber saw it is not counted.
void Measure(roompeer::PatternStreamer &device, Window &window, int pictures, Timeline &timeline)
{
    std::atomic<bool> painting{true};
    std::atomic<uint32_t> lastPainted{0};
    std::thread painter([&] {
        const uint64_t period = 1000000u / kFps;
        uint64_t next = NowUs();
        for (int i = 0; i < pictures; ++i) {
            const timespec at{time_t(next / 1000000u), long(next % 1000000u) * 1000L};
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
            }
            const uint64_t now = NowUs();
            const std::optional<uint32_t> s = device.Step();
            if (s) {
                timeline.Note(kPainted, *s, now);
                timeline.Note(kSent, *s, NowUs());
                lastPainted.store(*s);
            }
            next += period;
        }
        painting.store(false);
    });
    std::set<uint32_t> seen;
    const uint64_t guard = NowUs() + uint64_t(kWaitMs) * 1000u;
    uint32_t last = 0;
    while (NowUs() < guard) {
        const std::optional<uint32_t> shown = window.Shown();
        if (shown && *shown != 0u && seen.insert(*shown).second) {
            timeline.Note(kVisible, *shown, NowUs());
            last = std::max(last, *shown);
        }
        if (!painting.load() && lastPainted.load() != 0u && last >= lastPainted.load()) {
            break;
        }
    }
    painter.join();
}

double Quantile(std::vector<double> v, double q)
{
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

std::map<std::string, std::vector<double>> &Samples()
{
    static auto *s = new std::map<std::string, std::vector<double>>();
    return *s;
}

std::map<std::string, std::string> &Stages()
{
    static auto *s = new std::map<std::string, std::string>();
    return *s;
}

std::map<std::string, std::vector<double>> &FromSend()
{
    static auto *s = new std::map<std::string, std::vector<double>>();
    return *s;
}

void Report(benchmark::State &state, const std::string &name, const Timeline &timeline)
{
    const std::vector<double> ms = timeline.Latencies();
    Samples()[name] = ms;
    FromSend()[name] = timeline.Between(kSent, kVisible);
    Stages()[name] = StageLine(timeline);
    state.SetIterationTime(Quantile(ms, 0.5) / 1000.0);
    state.counters["median_ms"] = Quantile(ms, 0.5);
    state.counters["p95_ms"] = Quantile(ms, 0.95);
    state.counters["pictures"] = double(ms.size());
}

// The program's trace of the measured pictures into the timeline: a packet point by the RTP
// timestamp the device gave the stamp, a picture point by its count from the first measured
// picture on (the road was empty when the trace started). The number of notes per point is
// printed with the stages, so that a point that saw more or fewer pictures than were sent shows.
std::string AddProgramTrace(Timeline &timeline, uint32_t firstStamp)
{
    std::vector<OsTraceEntry> notes(OS_TRACE_CAPACITY);
    notes.resize(OsTraceRead(notes.data(), uint32_t(notes.size())));
    uint32_t count[OS_TRACE_VIDEO_POINTS] = {};
    for (const OsTraceEntry &e : notes) {
        if (e.point >= OS_TRACE_VIDEO_POINTS) {
            continue;  // a received audio stream's
        }
        const Point p = Point(kSocket + int(e.point));
        const bool packet = e.point <= OS_TRACE_DEPACK_IN;
        const uint32_t stamp = packet ? e.key / (90000u / kFps) + 1u : firstStamp + e.key;
        timeline.NoteLatest(p, stamp, e.atUs);
        ++count[e.point];
    }
    std::string line;
    for (uint32_t i = 0; i < OS_TRACE_VIDEO_POINTS; ++i) {
        line += (i == 0 ? "" : ", ") + std::string(kPointNames[kSocket + int(i)]) + " " + std::to_string(count[i]);
    }
    return line;
}

std::optional<idlebench::Figures> &Still()
{
    static auto *s = new std::optional<idlebench::Figures>();
    return *s;
}

std::map<std::string, std::string> &Counts()
{
    static auto *s = new std::map<std::string, std::string>();
    return *s;
}

// ---- the plain player ----

// Draws each decoded picture into the window with XPutImage on a connection of its own.
class Player {
public:
    Player(const Window &window, Timeline &timeline)
        : w_(window.w), h_(window.h), target_(window.id), timeline_(timeline)
    {
    }
    ~Player()
    {
        sws_freeContext(sws_);
        if (dpy_ != nullptr) {
            XFreeGC(dpy_, gc_);
            XCloseDisplay(dpy_);
        }
    }
    bool Open()
    {
        dpy_ = XOpenDisplay(nullptr);
        if (dpy_ == nullptr) {
            return false;
        }
        gc_ = XCreateGC(dpy_, target_, 0, nullptr);
        return true;
    }
    void Show(const roompeer::RxFrame &rx)
    {
        const uint64_t decoded = NowUs();
        const roompeer::DecodedFrame &f = rx.frame;
        if (f.width <= 0 || f.height <= 0 || f.i420.size() < size_t(f.width) * size_t(f.height) * 3u / 2u) {
            return;
        }
        const std::optional<uint32_t> stamp = roompeer::ReadStamp(f.i420.data(), f.width, f.height, f.width);
        // libswscale converts and scales to the window's pixels, as a player does.
        sws_ = sws_getCachedContext(sws_, f.width, f.height, AV_PIX_FMT_YUV420P, w_, h_, AV_PIX_FMT_BGR0,
                                    SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
        if (sws_ == nullptr) {
            return;
        }
        px_.resize(size_t(w_) * size_t(h_));
        const uint8_t *src[3] = {f.i420.data(), f.i420.data() + size_t(f.width) * size_t(f.height),
                                 f.i420.data() + size_t(f.width) * size_t(f.height) * 5u / 4u};
        const int srcStride[3] = {f.width, f.width / 2, f.width / 2};
        uint8_t *dst[1] = {reinterpret_cast<uint8_t *>(px_.data())};
        const int dstStride[1] = {w_ * 4};
        (void)sws_scale(sws_, src, srcStride, 0, f.height, dst, dstStride);
        XImage *img = XCreateImage(dpy_, DefaultVisual(dpy_, DefaultScreen(dpy_)), 24, ZPixmap, 0,
                                   reinterpret_cast<char *>(px_.data()), unsigned(w_), unsigned(h_), 32, w_ * 4);
        if (img == nullptr) {
            return;
        }
        XPutImage(dpy_, target_, gc_, img, 0, 0, 0, 0, unsigned(w_), unsigned(h_));
        XSync(dpy_, False);
        if (stamp) {
            timeline_.Note(kArrived, *stamp, rx.arrivalUs);
            timeline_.Note(kDecoded, *stamp, decoded);
            timeline_.Note(kDrawn, *stamp, NowUs());
        }
        img->data = nullptr;  // the pixels stay ours
        XDestroyImage(img);
    }

private:
    int w_;
    int h_;
    ::Window target_;
    Timeline &timeline_;
    Display *dpy_ = nullptr;
    GC gc_{};
    SwsContext *sws_ = nullptr;
    std::vector<uint32_t> px_;
};

std::atomic<int> g_result{0};

void Fail(benchmark::State &state, const char *why)
{
    g_result.store(1);
    state.SkipWithError(why);
}

void BM_Player(benchmark::State &state, Size size)
{
    for (auto _ : state) {
        Window window;
        if (!window.Open(size.w, size.h)) {
            Fail(state, "no window");
            return;
        }
        Timeline timeline;
        Player player(window, timeline);
        if (!player.Open()) {
            Fail(state, "no player connection");
            return;
        }
        const roompeer::AirKeys keys = fixture::CountingKeys(0xC0u, 0x20u, 0x30u);
        roompeer::MediaReceiver::Options ro;
        ro.keys = keys;
        ro.keepFrames = 0;
        roompeer::MediaReceiver rx(ro);
        rx.OnFrame([&player](const roompeer::RxFrame &f) { player.Show(f); });
        if (!rx.Start()) {
            Fail(state, "no receiver");
            return;
        }
        roompeer::PatternStreamer device(DeviceOptions(keys, rx.port()));
        if (!device.Start()) {
            Fail(state, "no device");
            return;
        }
        Measure(device, window, kWarmUp, timeline);
        timeline.Clear();
        Measure(device, window, kPictures, timeline);
        device.Stop();
        rx.Stop();
        if (timeline.Latencies().empty()) {
            Fail(state, "the player showed no picture");
            return;
        }
        Report(state, std::string("player/") + size.name, timeline);
    }
}

// ---- the program's mirror receive road ----

vyra::test::TempDir &Dir()
{
    static vyra::test::TempDir &dir = *new vyra::test::TempDir("mirror_to_eye");  // until the end
    return dir;
}

// The services, the session and the mirror's decoder stream, opened once per program; the
// device that feeds it.
struct Road {
    uint32_t stream = MEDIA_ID_NONE;
    std::unique_ptr<roompeer::PatternStreamer> device;
};

Road *OpenRoad()
{
    static Road *road = nullptr;
    static bool tried = false;
    if (tried) {
        return road;
    }
    tried = true;
    projtest::mirrorpicture::StartRoad(Dir());
    if (::testing::Test::HasFailure()) {
        return nullptr;
    }
    const uint16_t local = fixture::FreePair();
    const roompeer::AirKeys keys = fixture::CountingKeys(0xC0u, 0x20u, 0x30u);
    auto r = std::make_unique<Road>();
    r->device = std::make_unique<roompeer::PatternStreamer>(DeviceOptions(keys, local));
    if (local == 0u || !r->device->Start()) {
        return nullptr;
    }
    fixture::StartSession("127.0.0.1", local, "127.0.0.9", r->device->sender().localPort());
    if (::testing::Test::HasFailure()) {
        return nullptr;
    }
    ProjectionClientSetEncryptFlag(1u);
    (void)fixture::OpenMirror(keys, kMuxIndex);
    r->stream = ProjectionClientGetStreamId(MIRROR_VIDEO);
    if (::testing::Test::HasFailure() || r->stream == MEDIA_ID_NONE ||
        !vyra::test::WaitFor([local] { return fixture::ProgramHoldsPort(local); }, kWaitMs)) {
        return nullptr;
    }
    road = r.release();
    return road;
}

void BM_Program(benchmark::State &state, Size size)
{
    for (auto _ : state) {
        Road *road = OpenRoad();
        if (road == nullptr) {
            Fail(state, "the mirror's road did not open");
            return;
        }
        Window window;
        if (!window.Open(size.w, size.h)) {
            Fail(state, "no window");
            return;
        }
        VyraMediaPreviewInfo preview;
        std::memset(&preview, 0, sizeof(preview));
        preview.streamId = road->stream;
        preview.renderTarget = window.id;
        preview.width = uint32_t(size.w);
        preview.height = uint32_t(size.h);
        uint64_t bytes = 0u;
        if (VyraMediaStartStreamPreview(road->stream, &preview, &bytes) != 0) {
            Fail(state, "no preview");
            return;
        }
        roompeer::PatternStreamer &device = *road->device;
        if (!fixture::StepUntilRunning(road->stream, [&] { (void)device.Step(); }, kWaitMs)) {
            Fail(state, "the video service decoded no picture");
            return;
        }
        Timeline timeline;
        Measure(device, window, kWarmUp, timeline);
        timeline.Clear();
        OsTraceStart();
        Measure(device, window, kPictures, timeline);
        OsTraceStop();
        if (std::strcmp(size.name, kSizes[std::size(kSizes) - 1].name) == 0) {
            // The device paints nothing now: the mirror shows a still picture. One wake-up is
            // the measuring thread's own sleep.
            Still() = idlebench::Measure("self", kStillSeconds, 1u);
        }
        VyraMediaStopStreamPreview(road->stream);
        if (const std::optional<uint32_t> first = timeline.FirstPainted()) {
            Counts()[std::string("program/") + size.name] = AddProgramTrace(timeline, *first);
        }
        if (timeline.Latencies().empty()) {
            Fail(state, "the window showed no picture");
            return;
        }
        Report(state, std::string("program/") + size.name, timeline);
    }
}

[[noreturn]] void End()
{
    vyra::bench::EndWithoutExitHandlers(Dir().path(), g_result.load());
}

int EndOnLostDisplay(::Display *)
{
    End();
}

}  // namespace

// The services live until the program ends; it ends without exit handlers (their threads still
// run), after its X server.
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (XInitThreads() == 0) {
        return 1;
    }
    vyra::test::X11Server x;
    if (!x.Start({"Xvfb", "-screen", "0", "1920x1080x24", "+extension", "MIT-SHM", "-nolisten", "tcp", "-noreset"},
                 "")) {
        std::printf("no Xvfb\n");
        return 1;
    }
    setenv("DISPLAY", x.Display().c_str(), 1);
    for (const Size &s : kSizes) {
        benchmark::RegisterBenchmark((std::string("BM_Player/") + s.name).c_str(), BM_Player, s)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_Program/") + s.name).c_str(), BM_Program, s)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double load[3] = {};
    if (getloadavg(load, 3) != 3) {
        load[0] = load[1] = load[2] = -1;
    }
    std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    for (const auto &[name, v] : Samples()) {
        std::printf("%s: device paint -> visible over %zu pictures: median %.1f ms, 95th percentile %.1f ms\n",
                    name.c_str(), v.size(), Quantile(v, 0.5), Quantile(v, 0.95));
        std::printf("%s: by stage (medians): %s\n", name.c_str(), Stages()[name].c_str());
        if (Counts().count(name) != 0u) {
            std::printf("%s: notes per point: %s\n", name.c_str(), Counts()[name].c_str());
        }
    }
    for (const Size &s : kSizes) {
        const std::vector<double> &p = Samples()[std::string("player/") + s.name];
        const std::vector<double> &o = Samples()[std::string("program/") + s.name];
        if (!p.empty() && !o.empty()) {
            std::printf("ratio median program / player %s = %.2f (goal at most %.1f, not enforced)\n", s.name,
                        Quantile(o, 0.5) / Quantile(p, 0.5), kGoalRatio);
        }
        // The same from the device's send on: the device's encoder is the same for both roads, and
        // left in it would hide what the roads themselves take.
        const std::vector<double> &ps = FromSend()[std::string("player/") + s.name];
        const std::vector<double> &os = FromSend()[std::string("program/") + s.name];
        if (!ps.empty() && !os.empty()) {
            std::printf("sent -> visible %s: program median %.1f ms, player median %.1f ms, ratio %.2f (goal at most "
                        "%.1f, not enforced)\n",
                        s.name, Quantile(os, 0.5), Quantile(ps, 0.5), Quantile(os, 0.5) / Quantile(ps, 0.5),
                        kGoalRatio);
        }
    }
    if (Still()) {
        idlebench::Print("still mirror (the whole benchmark process: services, program road, device)", *Still());
    }
    fixture::PrintLinesOnFailure("MIRROR_TO_EYE_LINES");
    if (::testing::Test::HasFailure()) {
        g_result.store(1);
    }
    benchmark::Shutdown();
    // The renderer's connection notices the server's end: whichever thread does ends the program.
    (void)std::signal(SIGPIPE, SIG_IGN);  // a write to the gone display fails instead of ending us
    (void)XSetIOErrorHandler(EndOnLostDisplay);
    x.Stop();
    End();
}
