// The duplication screen capturer against private Xvfb servers: frames of the monitor's 32-bit
// picture kept up to date from damage alone, repeat frames of a still screen, monitor choice by
// port, re-creation after a layout change, excluded windows, a 16-bit screen, a server that goes
// away, and the fast-motion evaluation.
#include <gtest/gtest.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "screen_session.h"
#include "vlink_clock.h"
#include "screencap_test_server.h"
#include "vlink_test_support.h"
#include "vyra_desktop.h"
#include "vyra_test_wait.h"
#include "vyra_video_vlink_screen_capturer_DXGI.h"

using vyra::test::PatternPixel;
using vyra::test::ScrXServer;

// Named: the test program is built as one unit, beside the GDI capturer's test.
namespace dxgi_capturer_test {

int NoSend(const void *, unsigned, unsigned)
{
    return 0;
}

// The frames a capturer handed on, copied out of the callback.
struct Grab {
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, the fourth byte masked
    OsvGraphicBufferInfo info{};
    int frames = 0;
    int repeats = 0;
};

std::unique_ptr<DXGIScreenCapturer> MakeCapturer(unsigned port, Grab *grab, uint32_t fps = 30,
                                                 bool drawCursor = false)
{
    auto cap = std::make_unique<DXGIScreenCapturer>(9);
    ViDevInfo p{};
    p.width = 1920;
    p.height = 1080;
    p.dstFrameRate = fps;
    cap->SetCaptureParams(p);
    cap->SetEncodeResolution(1920, 1080);
    cap->SetCaptureScreenPort(port);
    VlinkMouseParam m{};
    m.isIndependent = drawCursor ? 0 : 1;
    m.mouseBaseParam.framerate = fps;
    m.mouseInfoSendFunc = NoSend;
    cap->SetCaptureCursorParams(m);
    cap->SetSendFrameCallback([grab](OsvGraphicBuffer *f) {
        f->GetImageInfo(grab->info);
        const auto *px = reinterpret_cast<const uint32_t *>(f->GetData());
        grab->pixels.assign(px, px + grab->info.size / 4);
        for (uint32_t &v : grab->pixels) {
            v &= 0xFFFFFF;
        }
        ++grab->frames;
        grab->repeats += grab->info.isRepeat;
        delete f;
        return 0;
    });
    return cap;
}

// The root rectangle as the server holds it.
std::vector<uint32_t> Root(Display *d, int x, int y, int w, int h)
{
    XImage *image = XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                              AllPlanes, ZPixmap);
    std::vector<uint32_t> out;
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            out.push_back(static_cast<uint32_t>(XGetPixel(image, i, j)) & 0xFFFFFF);
        }
    }
    XDestroyImage(image);
    return out;
}

// Runs intervals until a new (not repeated) frame equals the server's picture, at most `limit`.
bool CaptureUntilEqual(DXGIScreenCapturer &cap, Grab &g, Display *d, int x, int y, int w, int h, int limit = 200)
{
    const std::vector<uint32_t> want = Root(d, x, y, w, h);
    for (int i = 0; i < limit; ++i) {
        if (cap.ScreenCaptureProcess() == 0 && g.info.isRepeat == 0 && g.pixels == want) {
            return true;
        }
    }
    return false;
}

TEST(DxgiCapturer, FramesAreTheMonitorsPictureAndFollowDrawing)
{
    ScrXServer server;
    ASSERT_TRUE(server.Start(640, 480));
    server.PaintPattern();
    Grab g;
    auto cap = MakeCapturer(0, &g);
    ASSERT_EQ(cap->Init(), 0);
    ASSERT_EQ(cap->ScreenCaptureProcess(), 0);
    ASSERT_EQ(g.frames, 1);
    EXPECT_EQ(g.info.width, 640u);
    EXPECT_EQ(g.info.height, 480u);
    EXPECT_EQ(g.info.stride[0], 640u * 4);
    EXPECT_EQ(g.info.size, 640u * 480 * 4);
    EXPECT_EQ(g.info.format, uint32_t{VLINK_FORMAT_ARGB});
    EXPECT_EQ(g.info.rotation, 0u);
    EXPECT_EQ(g.info.isRepeat, 0);
    EXPECT_EQ(g.pixels, Root(server.display(), 0, 0, 640, 480));

    // A 100 x 50 rectangle drawn by another client shows in a following frame.
    Display *d = server.display();
    GC gc = XCreateGC(d, server.root(), 0, nullptr);
    XSetForeground(d, gc, 0x3366CC);
    XFillRectangle(d, server.root(), gc, 200, 100, 100, 50);
    XSync(d, False);
    ASSERT_TRUE(CaptureUntilEqual(*cap, g, d, 0, 0, 640, 480));
    EXPECT_EQ(g.pixels[100 * 640 + 200], 0x3366CCu);

    // Random drawing: after every step the frame, kept up from the changed parts alone, is the
    // server's picture.
    std::mt19937 rng(7);
    const auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int step = 0; step < 20; ++step) {
        SCOPED_TRACE(step);
        for (int k = any(1, 4); k > 0; --k) {
            XSetForeground(d, gc, static_cast<unsigned long>(any(0, 0xFFFFFF)));
            XFillRectangle(d, server.root(), gc, any(-10, 620), any(-10, 460), static_cast<unsigned>(any(1, 200)),
                           static_cast<unsigned>(any(1, 150)));
        }
        XSync(d, False);
        ASSERT_TRUE(CaptureUntilEqual(*cap, g, d, 0, 0, 640, 480));
    }
    XFreeGC(d, gc);
}

TEST(DxgiCapturer, StillScreenResendsTheLastFrameFlaggedAsRepeat)
{
    ScrXServer server;
    ASSERT_TRUE(server.Start(320, 240));
    server.PaintPattern();
    VlinkLogCapture log;
    Grab g;
    auto cap = MakeCapturer(0, &g);
    ASSERT_EQ(cap->Init(), 0);
    ASSERT_EQ(cap->ScreenCaptureProcess(), 0);
    const std::vector<uint32_t> first = g.pixels;
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(cap->ScreenCaptureProcess(), 0);
        EXPECT_EQ(g.info.isRepeat, 1);
        EXPECT_EQ(g.pixels, first);
    }
    EXPECT_EQ(g.frames, 6);
    EXPECT_EQ(g.repeats, 5);
    EXPECT_EQ(cap->AcquireTimeouts(), 5u);
    EXPECT_EQ(log.Count("DXGI AcquireNextFrame timeout!"), 1u);
    EXPECT_EQ(log.Count("dxgi : send["), 1u);
}

// Started, on a still screen: the worker hands on repeat frames at about the set rate.
TEST(DxgiCapturer, RunningCaptureRepeatsAStillScreenAtItsRate)
{
    ScrXServer server;
    ASSERT_TRUE(server.Start(320, 240));
    server.PaintPattern();
    std::atomic<int> frames{0};
    std::atomic<int> repeats{0};
    // The thread each kind of picture was delivered on: a fresh one through the send thread, a
    // repeat with nothing before it pending from the capture thread itself. A repeat that comes
    // while the first picture is still on its way (a busy machine's slow send thread) keeps its
    // place behind it on the send thread; once that has gone nothing is pending on a still screen.
    std::mutex namesLock;
    std::set<std::string> freshOn;
    std::vector<std::string> repeatOn;  // in the order delivered
    Grab unused;
    auto cap = MakeCapturer(0, &unused);
    cap->SetSendFrameCallback([&](OsvGraphicBuffer *f) {
        OsvGraphicBufferInfo info{};
        f->GetImageInfo(info);
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        {
            std::lock_guard<std::mutex> lock(namesLock);
            if (info.isRepeat != 0) {
                repeatOn.emplace_back(name);
            } else {
                freshOn.insert(name);
            }
        }
        ++frames;
        repeats += info.isRepeat;
        delete f;
        return 0;
    });
    ASSERT_EQ(cap->Init(), 0);
    ASSERT_EQ(cap->StartCapture(), 0);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return frames.load() >= 1; }, 30000));
    const int before = frames.load();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const int sent = frames.load() - before;
    EXPECT_EQ(cap->StopCapture(), 0);
    // 60 at the set rate; a busy machine may fall behind, never ahead.
    EXPECT_LE(sent, 66);
    EXPECT_GE(sent, 12);
    EXPECT_GE(repeats.load(), sent - 1);
    EXPECT_EQ(freshOn, std::set<std::string>{"Dxgi_Send"});
    const auto own = std::find(repeatOn.begin(), repeatOn.end(), std::string("ScreenCapSendBu"));
    ASSERT_NE(own, repeatOn.end()) << "no repeat from the capture thread";
    EXPECT_EQ(std::count(repeatOn.begin(), own, std::string("Dxgi_Send")), own - repeatOn.begin());
    EXPECT_EQ(std::count(own, repeatOn.end(), std::string("ScreenCapSendBu")), repeatOn.end() - own)
        << "a repeat went through the send thread with nothing pending before it";
}

// What a running capture's callback saw: the fresh (grabbed) pictures with the time each reached
// the node and the pixel at the top-left corner, and the repeats.
struct Deliveries {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<uint64_t> freshNs;
    uint32_t lastCorner = 0;
    int repeats = 0;

    VlinkSendFrameCb Callback()
    {
        return [this](OsvGraphicBuffer *f) {
            OsvGraphicBufferInfo info{};
            f->GetImageInfo(info);
            const uint64_t now = VlinkNowNs();
            {
                std::lock_guard<std::mutex> hold(lock);
                if (info.isRepeat != 0) {
                    ++repeats;
                } else {
                    freshNs.push_back(now);
                    lastCorner = *reinterpret_cast<const uint32_t *>(f->GetData()) & 0xFFFFFF;
                }
            }
            changed.notify_all();
            delete f;
            return 0;
        };
    }
    bool WaitUntil(const std::function<bool()> &done)
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(60), done);
    }
};

// The library's clock with the capture thread's sleeps counted: the real monotonic clock and
// sleep behind it, the system kind as it was.
std::atomic<uint64_t> g_captureSleeps{0};
std::atomic<bool> g_captureAsleep{false};
std::atomic<int> g_systemOs{0};
bool OnCaptureThread()
{
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return std::strcmp(name, "ScreenCapSendBu") == 0;
}
uint64_t MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}
const VlinkClockSeam kSleepCountingClock = {MonotonicNs,
                                            [](uint32_t ms) {
                                                const bool capture = OnCaptureThread();
                                                if (capture) {
                                                    ++g_captureSleeps;
                                                    g_captureAsleep.store(true);
                                                }
                                                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                                                if (capture) {
                                                    g_captureAsleep.store(false);
                                                }
                                            },
                                            [] { return g_systemOs.load(); }};
struct SleepsCounted {
    SleepsCounted()
    {
        g_systemOs.store(VlinkSystemOs());
        g_captureSleeps.store(0);
        VlinkSeamSetClock(&kSleepCountingClock);
    }
    ~SleepsCounted() { VlinkSeamSetClock(nullptr); }
};

// A running capture grabs the screen only when it changes: a still screen gets repeats and no
// grab at all, a drawing is grabbed at once rather than at the next tick of a clock of its own,
// and drawing without a pause is grabbed at no more than the frame rate.
TEST(DxgiCapturer, RunningCaptureGrabsChangesAtOnceAndAStillScreenNever)
{
    SleepsCounted clock;
    ScrXServer server;
    ASSERT_TRUE(server.Start(320, 240));
    server.PaintPattern();
    constexpr uint32_t kFps = 30;
    const double periodNs = 1e9 / kFps + 4000;
    Deliveries seen;
    Grab unused;
    auto cap = MakeCapturer(0, &unused, kFps);
    cap->SetSendFrameCallback(seen.Callback());
    ASSERT_EQ(cap->Init(), 0);
    ASSERT_EQ(cap->StartCapture(), 0);
    struct Stop {
        DXGIScreenCapturer *cap;
        ~Stop() { cap->StopCapture(); }
    } stop{cap.get()};
    ASSERT_TRUE(seen.WaitUntil([&] { return !seen.freshNs.empty() && seen.repeats > 0; }));

    // Still: the window runs for 60 repeats (two seconds at the rate), measured on our clock.
    size_t grabsBefore = 0;
    int repeatsBefore = 0;
    {
        std::lock_guard<std::mutex> hold(seen.lock);
        grabsBefore = seen.freshNs.size();
        repeatsBefore = seen.repeats;
    }
    const auto stillFrom = std::chrono::steady_clock::now();
    ASSERT_TRUE(seen.WaitUntil([&] { return seen.repeats >= repeatsBefore + 60; }));
    const double stillSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - stillFrom).count();
    {
        std::lock_guard<std::mutex> hold(seen.lock);
        EXPECT_EQ(seen.freshNs.size(), grabsBefore) << "grabs of a still screen over " << stillSeconds << " s";
        std::printf("still screen: %zu grabs and %d repeats in %.2f s\n", seen.freshNs.size() - grabsBefore,
                    seen.repeats - repeatsBefore, stillSeconds);
    }

    // Drawings one at a time, each made while the capture waits on a still screen (just after a
    // repeat, where a capture on a fixed clock has the longest way to its next tick). Each is
    // taken in that wait: when the drawing is done the capture thread is not in a sleep that
    // began before it (a capture on a clock of its own would be sleeping to its next tick; one
    // that took the drawing may already sleep its interval after it), and each drawing is one
    // picture. The times from the drawer's XSync to the picture at the node are printed.
    Display *d = server.display();
    GC gc = XCreateGC(d, server.root(), 0, nullptr);
    std::vector<double> latencyMs;
    for (uint32_t i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        int repeatsNow = 0;
        {
            std::lock_guard<std::mutex> hold(seen.lock);
            repeatsNow = seen.repeats;
        }
        ASSERT_TRUE(seen.WaitUntil([&] { return seen.repeats > repeatsNow; }));
        size_t grabsNow = 0;
        {
            std::lock_guard<std::mutex> hold(seen.lock);
            grabsNow = seen.freshNs.size();
        }
        const uint64_t sleepsBefore = g_captureSleeps.load();
        const uint32_t colour = 0x102030u + i * 0x050301u;
        XSetForeground(d, gc, colour);
        XFillRectangle(d, server.root(), gc, 0, 0, 40, 40);
        XSync(d, False);
        const uint64_t synced = VlinkNowNs();
        const bool asleep = g_captureAsleep.load();
        EXPECT_FALSE(asleep && g_captureSleeps.load() == sleepsBefore) << "the capture slept through the drawing";
        ASSERT_TRUE(seen.WaitUntil([&] { return seen.lastCorner == colour; }));
        std::lock_guard<std::mutex> hold(seen.lock);
        EXPECT_EQ(seen.freshNs.size(), grabsNow + 1) << "one drawing, one picture";
        latencyMs.push_back(static_cast<double>(static_cast<int64_t>(seen.freshNs.back() - synced)) / 1e6);
    }
    std::vector<double> sorted = latencyMs;
    std::sort(sorted.begin(), sorted.end());
    const double periodMs = periodNs / 1e6;
    std::printf("XSync to grabbed picture: median %.2f ms, max %.2f ms (frame period %.2f ms)\n",
                sorted[sorted.size() / 2], sorted.back(), periodMs);

    // Drawing without a pause from a client of its own: 62 grabs, at the rate and no more. The
    // capture's schedule keeps any stretch to one picture more than the rate carries (a change
    // that waited for its interval starts a whole interval after the last picture began; one that
    // came during the wait may catch up with a lagging screen), so the k-th picture after the
    // drawing began was taken at least k - 2 intervals after it began, and it reached the node
    // later still. Delays of the node's delivery only loosen that bound, so it holds on a loaded
    // machine too, where the gaps between deliveries say nothing of the capture's pace.
    size_t from = 0;
    {
        std::lock_guard<std::mutex> hold(seen.lock);
        from = seen.freshNs.size();
    }
    std::atomic<bool> drawing{true};
    const uint64_t drawingFrom = VlinkNowNs();
    std::thread drawer([&] {
        Display *own = XOpenDisplay(server.Name().c_str());
        if (own == nullptr) {
            return;
        }
        GC ownGc = XCreateGC(own, DefaultRootWindow(own), 0, nullptr);
        for (uint32_t n = 0; drawing.load(); ++n) {
            XSetForeground(own, ownGc, (n & 1) != 0 ? 0xC0FFEEu : 0x0BADF0u);
            XFillRectangle(own, DefaultRootWindow(own), ownGc, 100, 100, 50, 50);
            XSync(own, False);
        }
        XFreeGC(own, ownGc);
        XCloseDisplay(own);
    });
    const bool enough = seen.WaitUntil([&] { return seen.freshNs.size() >= from + 62; });
    drawing.store(false);
    drawer.join();
    XFreeGC(d, gc);
    ASSERT_TRUE(enough);
    std::vector<uint64_t> grabs;
    {
        std::lock_guard<std::mutex> hold(seen.lock);
        grabs.assign(seen.freshNs.begin() + static_cast<long>(from), seen.freshNs.begin() + static_cast<long>(from) + 62);
    }
    for (size_t k = 1; k <= grabs.size(); ++k) {
        const double sinceNs = static_cast<double>(grabs[k - 1] - drawingFrom);
        ASSERT_LE(static_cast<double>(k), sinceNs / periodNs + 2) << "picture " << k << " after " << sinceNs / 1e6 << " ms";
    }
    const double spanNs = static_cast<double>(grabs.back() - grabs[1]);
    std::printf("drawing without a pause: %.2f grabs/s at the node (ceiling %u)\n", 60 / (spanNs / 1e9), kFps);
}

TEST(DxgiCapturer, MonitorChosenByPort)
{
    ScrXServer server;
    ASSERT_TRUE(server.Start(640, 480));
    server.PaintPattern();
    ASSERT_TRUE(server.SetMonitors({{"DP-7", 0, 0, 320, 480, true}, {"VyraDisplay(App)", 320, 0, 320, 240, false}}));
    struct Case {
        unsigned port;
        int init;
        VlinkRect rect;
        unsigned portAfter;
    };
    const Case cases[] = {
        {0, 0, {0, 0, 320, 480}, 0},
        {1, 0, {320, 0, 640, 240}, 1},  // the first attached screen that is not the primary
        {2, 0, {320, 0, 640, 240}, 2},
        {3, 0, {0, 0, 320, 480}, 0},    // no Type-C display: the primary, and the port stays 0
        {4, 1, {}, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.port);
        Grab g;
        auto cap = MakeCapturer(c.port, &g);
        ASSERT_EQ(cap->Init(), c.init);
        EXPECT_EQ(cap->ScreenPort(), c.portAfter);
        if (c.init != 0) {
            continue;
        }
        EXPECT_EQ(cap->MonitorRect().left, c.rect.left);
        EXPECT_EQ(cap->MonitorRect().right, c.rect.right);
        EXPECT_EQ(cap->MonitorRect().bottom, c.rect.bottom);
        ASSERT_EQ(cap->ScreenCaptureProcess(), 0);
        EXPECT_EQ(g.pixels, Root(server.display(), c.rect.left, c.rect.top, c.rect.right - c.rect.left,
                                 c.rect.bottom - c.rect.top));
    }
    // Our virtual display mirrored on the primary: port 2 takes the primary and becomes 0.
    ASSERT_TRUE(server.SetMonitors({{"DP-7", 0, 0, 640, 480, true}, {"VyraDisplay(App)", 0, 0, 640, 480, false}}));
    Grab g;
    auto clone = MakeCapturer(2, &g);
    ASSERT_EQ(clone->Init(), 0);
    EXPECT_EQ(clone->ScreenPort(), 0u);
    EXPECT_EQ(clone->MonitorRect().right, 640);
    // One screen only: port 1 finds nothing.
    ASSERT_TRUE(server.SetMonitors({{"DP-7", 0, 0, 640, 480, true}}));
    auto second = MakeCapturer(1, &g);
    EXPECT_NE(second->Init(), 0);
}

// The shared second monitor unplugged while its capture runs: the next interval hands on the
// primary monitor's picture instead of nothing, and the second monitor's again once it is back.
TEST(DxgiCapturer, UnpluggedSecondMonitorHasThePrimaryStandInUntilItIsBack)
{
    ScrXServer server;
    ASSERT_TRUE(server.Start(640, 480));
    server.PaintPattern();
    ASSERT_TRUE(server.SetMonitors({{"DP-7", 0, 0, 320, 480, true}, {"DP-8", 320, 0, 320, 240, false}}));
    Grab g;
    auto cap = MakeCapturer(1, &g);
    ASSERT_EQ(cap->Init(), 0);
    ASSERT_TRUE(CaptureUntilEqual(*cap, g, server.display(), 320, 0, 320, 240));

    ASSERT_TRUE(server.SetMonitors({{"DP-7", 0, 0, 320, 480, true}}));
    EXPECT_EQ(cap->ScreenCaptureProcess(), 0) << "the unplug left the capture without a picture";
    EXPECT_TRUE(cap->CapturingStandIn());
    EXPECT_EQ(cap->ScreenPort(), 1u) << "the chosen monitor is forgotten";
    EXPECT_EQ(g.info.width, 320u);
    EXPECT_EQ(g.info.height, 480u);
    EXPECT_EQ(g.info.isRepeat, 0);
    EXPECT_TRUE(g.pixels == Root(server.display(), 0, 0, 320, 480)) << "not the primary's picture";

    ASSERT_TRUE(server.SetMonitors({{"DP-7", 0, 0, 320, 480, true}, {"DP-8", 320, 0, 320, 240, false}}));
    EXPECT_EQ(cap->ScreenCaptureProcess(), 0);
    EXPECT_FALSE(cap->CapturingStandIn());
    EXPECT_EQ(cap->MonitorRect().left, 320);
    EXPECT_EQ(g.info.isRepeat, 0);
    EXPECT_TRUE(g.pixels == Root(server.display(), 320, 0, 320, 240)) << "the second monitor is not back";
}

TEST(DxgiCapturer, LayoutChangeSetsUpAgainAtTheNewSize)
{
    ScrXServer server;
    ASSERT_TRUE(server.Start(640, 480));
    server.PaintPattern();
    ASSERT_TRUE(server.SetMonitors({{"DP-7", 0, 0, 640, 480, true}}));
    Grab g;
    auto cap = MakeCapturer(0, &g);
    ASSERT_EQ(cap->Init(), 0);
    ASSERT_EQ(cap->ScreenCaptureProcess(), 0);
    EXPECT_EQ(g.info.width, 640u);
    ASSERT_TRUE(server.SetMonitors({{"DP-7", 0, 0, 320, 480, true}, {"DP-8", 320, 0, 320, 480, false}}));
    ASSERT_EQ(cap->ScreenCaptureProcess(), 0);
    EXPECT_EQ(cap->Resets(), 1u);
    EXPECT_EQ(g.info.width, 320u);
    EXPECT_EQ(g.info.isRepeat, 0);
    EXPECT_EQ(g.pixels, Root(server.display(), 0, 0, 320, 480));
}

TEST(DxgiCapturer, ExcludedWindowIsBlackAndComesBack)
{
    ScrXServer server;
    ASSERT_TRUE(server.Start(320, 240));
    server.PaintPattern();
    Display *d = server.display();
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = 0x00FF00;
    Window w = XCreateWindow(d, server.root(), 40, 30, 50, 40, 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWOverrideRedirect | CWBackPixel, &a);
    XMapWindow(d, w);
    XSync(d, False);
    Grab g;
    auto cap = MakeCapturer(0, &g);
    ASSERT_EQ(cap->Init(), 0);
    const unsigned win = static_cast<unsigned>(w);
    cap->AddFilterWindow(1, &win);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(cap->ScreenCaptureProcess(), 0);
        EXPECT_EQ(g.pixels[30 * 320 + 40], 0u);
        EXPECT_EQ(g.pixels[69 * 320 + 89], 0u);
        EXPECT_EQ(g.pixels[30 * 320 + 39], PatternPixel(39, 30));
    }
    cap->DeleteFilterWindow(1, &win);
    ASSERT_EQ(cap->ScreenCaptureProcess(), 0);
    EXPECT_EQ(g.pixels[30 * 320 + 40], 0x00FF00u);
    EXPECT_EQ(g.pixels, Root(d, 0, 0, 320, 240));
}

TEST(DxgiCapturer, SixteenBitScreenFailsSetUpAndALostServerFailsIntervals)
{
    {
        ScrXServer server;
        ASSERT_TRUE(server.Start(320, 240, 16));
        Grab g;
        auto cap = MakeCapturer(0, &g);
        EXPECT_NE(cap->Init(), 0);
    }
    ScrXServer server;
    ASSERT_TRUE(server.Start(320, 240));
    server.PaintPattern();
    Grab g;
    auto cap = MakeCapturer(0, &g);
    ASSERT_EQ(cap->Init(), 0);
    ASSERT_EQ(cap->ScreenCaptureProcess(), 0);
    server.Kill();
    for (int i = 0; i < 6; ++i) {
        EXPECT_NE(cap->ScreenCaptureProcess(), 0);
    }
    EXPECT_EQ(g.frames, 1);
}

std::atomic<uint64_t> g_simNs{0};
const VlinkClockSeam kSimClock = {[] { return g_simNs.load(); },
                                  [](uint32_t ms) { g_simNs.fetch_add(uint64_t{ms} * 1000000); },
                                  [] { return 2; }};

// The server's picture with an opaque square cursor of `size` drawn with its top-left at (x, y).
std::vector<uint32_t> WithCursor(std::vector<uint32_t> picture, int w, int h, int x, int y, int size, uint32_t rgb)
{
    for (int j = std::max(y, 0); j < std::min(y + size, h); ++j) {
        for (int i = std::max(x, 0); i < std::min(x + size, w); ++i) {
            picture[static_cast<size_t>(j) * w + i] = rgb;
        }
    }
    return picture;
}

// Runs intervals until a new frame equals `want`, at most `limit`.
bool CaptureUntil(DXGIScreenCapturer &cap, Grab &g, const std::vector<uint32_t> &want, int limit = 200)
{
    for (int i = 0; i < limit; ++i) {
        if (cap.ScreenCaptureProcess() == 0 && g.info.isRepeat == 0 && g.pixels == want) {
            return true;
        }
    }
    return false;
}

// The pointer drawn into the frames: each frame shows it once at its place and the desktop where
// it was before; drawing under it keeps it on top; a hidden pointer is not drawn; switching to the
// independent cursor in the first second wipes it by a whole copy, later sets the capture up anew.
TEST(DxgiCapturer, PointerDrawnOnceAndItsOldPlaceRestored)
{
    ScrXServer server;
    ASSERT_TRUE(server.Start(320, 240));
    server.PaintPattern();
    Display *d = server.display();
    constexpr int kSize = 8;
    constexpr int kHot = 2;
    constexpr uint32_t kGreen = 0x00FF00;
    const std::vector<uint32_t> opaque(kSize * kSize, 0xFF000000u | kGreen);
    server.DefineCursor(kSize, kSize, kHot, kHot, opaque);
    server.MovePointer(100, 100);
    g_simNs = 5000000000ULL;
    VlinkSeamSetClock(&kSimClock);
    Grab g;
    auto cap = MakeCapturer(0, &g, 30, true);
    ASSERT_EQ(cap->Init(), 0);
    ASSERT_EQ(cap->ScreenCaptureProcess(), 0);
    EXPECT_EQ(g.pixels, WithCursor(Root(d, 0, 0, 320, 240), 320, 240, 98, 98, kSize, kGreen));
    EXPECT_TRUE(cap->CursorAreaSaved());

    // Pointer-only motion over the still screen, also half off its edges.
    const std::pair<int, int> moves[] = {{200, 150}, {203, 152}, {5, 5}, {318, 238}, {0, 0}, {160, 120}};
    for (const auto &[x, y] : moves) {
        SCOPED_TRACE(x * 1000 + y);
        server.MovePointer(x, y);
        ASSERT_TRUE(CaptureUntil(*cap, g, WithCursor(Root(d, 0, 0, 320, 240), 320, 240, x - kHot, y - kHot, kSize, kGreen)));
        EXPECT_EQ(cap->SavedCursorRect().left, std::max(x - kHot, 0));
    }

    // Drawing under and around the pointer: the new picture, the pointer on top.
    GC gc = XCreateGC(d, server.root(), 0, nullptr);
    XSetForeground(d, gc, 0x884422);
    XFillRectangle(d, server.root(), gc, 150, 110, 30, 30);
    XSync(d, False);
    ASSERT_TRUE(CaptureUntil(*cap, g, WithCursor(Root(d, 0, 0, 320, 240), 320, 240, 158, 118, kSize, kGreen)));
    server.MovePointer(60, 60);
    ASSERT_TRUE(CaptureUntil(*cap, g, WithCursor(Root(d, 0, 0, 320, 240), 320, 240, 58, 58, kSize, kGreen)));

    // A fully transparent cursor: the duplication reports it hidden, nothing is drawn.
    server.DefineCursor(kSize, kSize, kHot, kHot, std::vector<uint32_t>(kSize * kSize, 0));
    ASSERT_TRUE(CaptureUntil(*cap, g, Root(d, 0, 0, 320, 240)));
    EXPECT_FALSE(cap->CursorAreaSaved());
    server.DefineCursor(kSize, kSize, kHot, kHot, opaque);
    ASSERT_TRUE(CaptureUntil(*cap, g, WithCursor(Root(d, 0, 0, 320, 240), 320, 240, 58, 58, kSize, kGreen)));

    // To the independent cursor half a second after set-up: no new set-up, the next interval is a
    // whole copy without the pointer.
    const uint32_t resets = cap->Resets();
    VlinkMouseParam m{};
    cap->GetCaptureCursorParams(m);
    m.isIndependent = 1;
    g_simNs += 500000000ULL;
    ASSERT_EQ(cap->SetCaptureCursorParams(m), 0);
    EXPECT_FALSE(cap->CursorAreaSaved());
    ASSERT_EQ(cap->ScreenCaptureProcess(), 0);
    EXPECT_EQ(g.info.isRepeat, 0);
    EXPECT_EQ(g.pixels, Root(d, 0, 0, 320, 240));
    EXPECT_EQ(cap->Resets(), resets);
    // Back to drawing, and to independent again a second later: the capture is set up anew.
    m.isIndependent = 0;
    ASSERT_EQ(cap->SetCaptureCursorParams(m), 0);
    EXPECT_EQ(cap->Resets(), resets);
    g_simNs += 1000000000ULL;
    m.isIndependent = 1;
    ASSERT_EQ(cap->SetCaptureCursorParams(m), 0);
    ASSERT_EQ(cap->ScreenCaptureProcess(), 0);
    EXPECT_EQ(cap->Resets(), resets + 1);
    EXPECT_EQ(g.pixels, Root(d, 0, 0, 320, 240));
    VlinkSeamSetClock(nullptr);
    XFreeGC(d, gc);
}

// Switches the cursor to independent mode as a frame is about to draw the pointer: where a
// control thread may change it after the frame looked at the mode.
class ModeSwitchingCapturer : public DXGIScreenCapturer {
public:
    using DXGIScreenCapturer::DXGIScreenCapturer;
    VlinkMouseParam switchTo{};
    bool armed = false;

protected:
    void BeforeCursorDraw() override
    {
        if (armed) {
            armed = false;
            SetCaptureCursorParams(switchTo);
        }
    }
};

std::atomic<int> g_independentRecords{0};
int CountIndependentRecord(const void *, unsigned, unsigned)
{
    g_independentRecords.fetch_add(1);
    return 0;
}

// Once the cursor is independent its records are the cursor thread's alone, scaled to the
// encoded picture: a frame caught by the change between its look at the mode and its drawing
// samples nothing, sends nothing and draws no pointer; the next frame is the desktop alone.
TEST(DxgiCapturer, ASwitchToTheIndependentCursorAsAFrameDrawsItTakesNothingFromTheCursorState)
{
    ScrXServer server;
    ASSERT_TRUE(server.Start(320, 240));
    server.PaintPattern();
    Display *d = server.display();
    constexpr int kSize = 8;
    constexpr int kHot = 2;
    constexpr uint32_t kGreen = 0x00FF00;
    server.DefineCursor(kSize, kSize, kHot, kHot, std::vector<uint32_t>(kSize * kSize, 0xFF000000u | kGreen));
    server.MovePointer(100, 100);
    g_simNs = 5000000000ULL;
    VlinkSeamSetClock(&kSimClock);
    Grab g;
    ModeSwitchingCapturer cap(9);
    ViDevInfo p{};
    p.width = 1920;
    p.height = 1080;
    p.dstFrameRate = 30;
    cap.SetCaptureParams(p);
    cap.SetEncodeResolution(1920, 1080);
    cap.SetCaptureScreenPort(0);
    VlinkMouseParam m{};
    m.isIndependent = 0;
    m.mouseBaseParam.framerate = 30;
    m.mouseInfoSendFunc = CountIndependentRecord;
    cap.SetCaptureCursorParams(m);
    cap.SetSendFrameCallback([&g](OsvGraphicBuffer *f) {
        f->GetImageInfo(g.info);
        const auto *px = reinterpret_cast<const uint32_t *>(f->GetData());
        g.pixels.assign(px, px + g.info.size / 4);
        for (uint32_t &v : g.pixels) {
            v &= 0xFFFFFF;
        }
        delete f;
        return 0;
    });
    ASSERT_EQ(cap.Init(), 0);
    ASSERT_TRUE(CaptureUntil(cap, g, WithCursor(Root(d, 0, 0, 320, 240), 320, 240, 98, 98, kSize, kGreen)));
    ASSERT_TRUE(cap.CursorAreaSaved());

    g_independentRecords = 0;
    cap.switchTo = m;
    cap.switchTo.isIndependent = 1;
    cap.armed = true;
    server.MovePointer(200, 150);
    for (int i = 0; i < 200 && cap.armed; ++i) {
        cap.ScreenCaptureProcess();
    }
    ASSERT_FALSE(cap.armed) << "no frame came to draw the pointer";
    EXPECT_EQ(g_independentRecords.load(), 0) << "pointer records sent by the frame, not scaled";
    EXPECT_FALSE(cap.CursorAreaSaved());
    EXPECT_TRUE(CaptureUntil(cap, g, Root(d, 0, 0, 320, 240)));
    EXPECT_EQ(g_independentRecords.load(), 0);
    VlinkSeamSetClock(nullptr);
}

// Access lost on a fake duplication: four in a row answered by setting it up again, the fifth
// asks for GDI at once; a refused switch is asked again, an accepted one once; an acquired frame
// starts the count over.
TEST(DxgiCapturer, AccessLostLadderEndsInOneGdiRequest)
{
    VyraScrSession *fake = nullptr;
    ASSERT_EQ(VyraScrOpenFake(&fake), VYRA_SCR_OK);
    VyraScrMonitor m{};
    snprintf(m.name, sizeof m.name, "%s", "DSI-1");
    m.width = 64;
    m.height = 32;
    m.primary = 1;
    m.active = 1;
    ASSERT_EQ(VyraScrFakeSetMonitors(fake, &m, 1), VYRA_SCR_OK);
    std::vector<uint32_t> screen(64 * 32, 0xFF336699u);
    ASSERT_EQ(VyraScrFakeSetScreen(fake, reinterpret_cast<const uint8_t *>(screen.data()), 64, 32, 256), VYRA_SCR_OK);
    VlinkScreenSeamSetSessionOpener([](void *ctx) { return static_cast<VyraScrSession *>(ctx); },
                                    [](void *, VyraScrSession *) {}, fake);
    {
        Grab g;
        auto cap = MakeCapturer(0, &g);
        ASSERT_EQ(cap->Init(), 0);
        int asked = 0;
        int answer = 1;
        cap->SetChangeToGDICallback([&](bool gpu) {
            EXPECT_FALSE(gpu);
            ++asked;
            return answer;
        });
        const VyraScrRect whole{0, 0, 64, 32};
        struct Step {
            int result;   // queued for the interval's first acquire
            int rc;       // the interval's result
            int asked;    // GDI requests so far
            int answer;   // what the next request answers
        };
        const Step steps[] = {
            {VYRA_SCR_OK, 0, 0, 1},
            {VYRA_SCR_ACCESS_LOST, 1, 0, 1}, {VYRA_SCR_ACCESS_LOST, 1, 0, 1}, {VYRA_SCR_ACCESS_LOST, 1, 0, 1},
            {VYRA_SCR_ACCESS_LOST, 1, 0, 1},
            {VYRA_SCR_OK, 0, 0, 1},  // an acquired frame: the count starts over
            {VYRA_SCR_ACCESS_LOST, 1, 0, 1}, {VYRA_SCR_ACCESS_LOST, 1, 0, 1}, {VYRA_SCR_ACCESS_LOST, 1, 0, 1},
            {VYRA_SCR_ACCESS_LOST, 1, 0, 1},
            {VYRA_SCR_ACCESS_LOST, 1, 1, 1},  // the fifth: GDI asked at once, and refused
            {VYRA_SCR_ACCESS_LOST, 1, 2, 0},  // asked again, refused again; the next is accepted
            {VYRA_SCR_ACCESS_LOST, 1, 3, 0},  // accepted
            {VYRA_SCR_ACCESS_LOST, 1, 3, 0},  // an accepted switch is asked for once
        };
        for (size_t k = 0; k < sizeof steps / sizeof steps[0]; ++k) {
            const Step &st = steps[k];
            SCOPED_TRACE(k);
            ASSERT_EQ(VyraScrFakeQueueAcquire(fake, st.result, st.result == VYRA_SCR_OK ? &whole : nullptr,
                                              st.result == VYRA_SCR_OK ? 1 : 0),
                      VYRA_SCR_OK);
            EXPECT_EQ(cap->ScreenCaptureProcess(), st.rc);
            EXPECT_EQ(asked, st.asked);
            answer = st.answer;
        }
        EXPECT_EQ(g.frames, 2);
        EXPECT_EQ(g.pixels[0], 0x336699u);
    }
    VlinkScreenSeamSetSessionOpener(nullptr, nullptr, nullptr);
    VyraScrClose(fake);
}

// A fake server with one monitor of one colour, the capturers' sessions opened on it.
struct FakeMonitor {
    VyraScrSession *fake = nullptr;
    int w;
    int h;
    FakeMonitor(int width, int height, int rotation) : w(width), h(height)
    {
        VyraScrOpenFake(&fake);
        VyraScrMonitor m{};
        snprintf(m.name, sizeof m.name, "%s", "DSI-1");
        m.width = w;
        m.height = h;
        m.primary = 1;
        m.active = 1;
        m.rotation = rotation;
        VyraScrFakeSetMonitors(fake, &m, 1);
        Fill(0xFF000000u);
        VlinkScreenSeamSetSessionOpener([](void *ctx) { return static_cast<VyraScrSession *>(ctx); },
                                        [](void *, VyraScrSession *) {}, fake);
    }
    ~FakeMonitor()
    {
        VlinkScreenSeamSetSessionOpener(nullptr, nullptr, nullptr);
        VyraScrClose(fake);
    }
    void Fill(uint32_t argb)
    {
        std::vector<uint32_t> screen(static_cast<size_t>(w) * h, argb);
        VyraScrFakeSetScreen(fake, reinterpret_cast<const uint8_t *>(screen.data()), w, h, w * 4);
    }
    std::pair<uint32_t, uint32_t> Copies() const
    {
        uint32_t whole = 0;
        uint32_t rects = 0;
        VyraScrFakeCopyCounts(fake, &whole, &rects);
        return {whole, rects};
    }
};

// Which changes are copied whole and which alone: one rectangle up to a quarter of the monitor
// alone, one pixel more or two rectangles whole (yet only the rectangles reach the frame), a
// turned monitor always whole.
TEST(DxgiCapturer, CopyPolicyByAreaCountAndRotation)
{
    struct Row {
        int rotation;
        std::vector<VyraScrRect> rects;
        uint32_t whole;     // whole copies of the interval
        uint32_t single;    // one-rectangle copies
        bool frameWhole;    // the whole frame takes the new picture
    };
    // 64 x 32: a quarter is 512 pixels.
    const Row rows[] = {
        {0, {{8, 8, 40, 24}}, 0, 1, false},                  // 32 x 16 = 512
        {0, {{8, 8, 35, 27}}, 1, 0, false},                  // 27 x 19 = 513
        {0, {{0, 0, 4, 4}, {60, 28, 64, 32}}, 1, 0, false},  // two small ones
        {0, {{0, 0, 64, 32}}, 1, 0, true},                   // the whole monitor
        {180, {{2, 2, 6, 6}}, 1, 0, true},                   // turned
        {90, {{2, 2, 6, 6}}, 1, 0, true},
    };
    for (size_t k = 0; k < sizeof rows / sizeof rows[0]; ++k) {
        const Row &row = rows[k];
        SCOPED_TRACE(k);
        FakeMonitor fm(64, 32, row.rotation);
        Grab g;
        auto cap = MakeCapturer(0, &g);
        ASSERT_EQ(cap->Init(), 0);
        const VyraScrRect whole{0, 0, 64, 32};
        ASSERT_EQ(VyraScrFakeQueueAcquire(fm.fake, VYRA_SCR_OK, &whole, 1), VYRA_SCR_OK);
        ASSERT_EQ(cap->ScreenCaptureProcess(), 0);
        EXPECT_EQ(g.info.rotation, static_cast<uint32_t>(row.rotation));
        const auto before = fm.Copies();
        fm.Fill(0xFF123456u);
        ASSERT_EQ(VyraScrFakeQueueAcquire(fm.fake, VYRA_SCR_OK, row.rects.data(), static_cast<uint32_t>(row.rects.size())),
                  VYRA_SCR_OK);
        ASSERT_EQ(cap->ScreenCaptureProcess(), 0);
        const auto after = fm.Copies();
        EXPECT_EQ(after.first - before.first, row.whole);
        EXPECT_EQ(after.second - before.second, row.single);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 64; ++x) {
                bool inside = row.frameWhole;
                for (const VyraScrRect &r : row.rects) {
                    inside = inside || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
                }
                ASSERT_EQ(g.pixels[static_cast<size_t>(y) * 64 + x], inside ? 0x123456u : 0u) << x << "," << y;
            }
        }
    }
}

// Another desktop holding the screen while the duplication is set up again: four tries with three
// pauses of 300 ms, the last frame resent in each; a fourth refusal fails the try, and when a full
// set-up is refused too GDI is asked for.
TEST(DxgiCapturer, WithheldScreenWaitedOutWithResends)
{
    struct Case {
        uint32_t denied;   // set-ups refused after the lost access
        int rc;            // the interval's result
        int repeats;       // last frames resent meanwhile
        uint64_t pausedMs;
        int gdi;           // GDI requests
    };
    const Case cases[] = {
        {3, 1, 3, 900, 0},   // the fourth try succeeds: set up again, no fall-back
        {8, 1, 3, 1800, 1},  // four refused, then the full set-up's four: GDI
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.denied);
        FakeMonitor fm(64, 32, 0);
        g_simNs = 1000000000ULL;
        VlinkSeamSetClock(&kSimClock);
        Grab g;
        auto cap = MakeCapturer(0, &g);
        int gdi = 0;
        cap->SetChangeToGDICallback([&gdi](bool) {
            ++gdi;
            return 0;
        });
        ASSERT_EQ(cap->Init(), 0);
        const VyraScrRect whole{0, 0, 64, 32};
        ASSERT_EQ(VyraScrFakeQueueAcquire(fm.fake, VYRA_SCR_OK, &whole, 1), VYRA_SCR_OK);
        ASSERT_EQ(cap->ScreenCaptureProcess(), 0);
        ASSERT_EQ(VyraScrFakeQueueAcquire(fm.fake, VYRA_SCR_ACCESS_LOST, nullptr, 0), VYRA_SCR_OK);
        ASSERT_EQ(VyraScrFakeDenyCreates(fm.fake, c.denied), VYRA_SCR_OK);
        const uint64_t start = g_simNs.load();
        EXPECT_EQ(cap->ScreenCaptureProcess(), c.rc);
        EXPECT_EQ(g.repeats, c.repeats);
        EXPECT_EQ(g.frames, 1 + c.repeats);
        EXPECT_EQ((g_simNs.load() - start) / 1000000, c.pausedMs);
        EXPECT_EQ(gdi, c.gdi);
        VlinkSeamSetClock(nullptr);
    }
}

// The fast-motion evaluation fed change percentages directly: the window, thresholds, the veto of
// still entries and the delayed report.
TEST(DxgiCapturer, FastMotionStateAndItsReports)
{
    struct Case {
        uint32_t fps;
        std::vector<std::pair<uint32_t, int>> feed;  // percent, times
        bool state;
        bool reported;
        std::vector<VyraVideoVlinkViMotionState> calls;
    };
    const Case cases[] = {
        // 30 fps: a window of 60; the state turns to 1 at 59 entries, and the report (already 1) stays.
        {30, {{100, 59}}, true, true, {VYRA_VIDEO_VI_MOTION_FAST}},
        // Still afterwards: three still entries veto motion; the report follows after more than 60.
        {30, {{100, 60}, {0, 3}}, false, true, {VYRA_VIDEO_VI_MOTION_FAST}},
        {30, {{100, 60}, {0, 63}}, false, false, {VYRA_VIDEO_VI_MOTION_FAST, VYRA_VIDEO_VI_MOTION_STILL}},
        // 60 fps: a window of 120, four still entries needed for the veto.
        {60, {{100, 119}}, true, true, {VYRA_VIDEO_VI_MOTION_FAST}},
        {60, {{100, 120}, {0, 3}}, true, true, {VYRA_VIDEO_VI_MOTION_FAST}},
        {60, {{100, 120}, {0, 4}}, false, true, {VYRA_VIDEO_VI_MOTION_FAST}},
        // 5 fps: a window of 10 and no evaluation; 1 at 9 entries, 0 again at 10.
        {5, {{100, 9}}, true, true, {VYRA_VIDEO_VI_MOTION_FAST}},
        {5, {{100, 10}}, false, true, {VYRA_VIDEO_VI_MOTION_FAST, VYRA_VIDEO_VI_MOTION_STILL}},
    };
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        const Case &c = cases[k];
        SCOPED_TRACE(k);
        Grab g;
        auto cap = MakeCapturer(0, &g, c.fps);
        std::vector<VyraVideoVlinkViMotionState> calls;
        cap->RegisterViMotionCallback([&calls](VyraVideoVlinkViMotionState s) { calls.push_back(s); });
        for (const auto &[percent, times] : c.feed) {
            for (int i = 0; i < times; ++i) {
                cap->EvaluateMotion(percent, true);
            }
        }
        EXPECT_EQ(cap->FastMotionState(), c.state);
        EXPECT_EQ(cap->ReportedFastMotionState(), c.reported);
        EXPECT_EQ(calls, c.calls);
        // Without valid rectangles nothing is counted.
        cap->EvaluateMotion(100, false);
        EXPECT_EQ(cap->FastMotionState(), c.state);
    }
}

}  // namespace dxgi_capturer_test
