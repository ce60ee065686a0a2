// The GDI screen capturer against private Xvfb servers: frames byte for byte, widths rounded to
// 16n with crop or black columns, monitor choice by port, re-initialisation on a monitor change,
// excluded windows, the cursor at its hotspot, a 16-bit screen and a server that goes away.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "vyra_test_wait.h"

#include "screencap_test_server.h"
#include "vlink_test_support.h"
#include "vyra_desktop.h"
#include "vyra_video_adapt_common.h"
#include "cursor_capturer.h"
#include "vyra_video_vlink_screen_capturer_GDI.h"

using vyra::test::PatternPixel;
using vyra::test::ScrXServer;

namespace {

// Drops each cursor record and answers 0, for the tests that look at frame pixels alone.
int NoSend(const void *, unsigned, unsigned)
{
    return 0;
}

// A captured frame's bytes, copied out of the callback.
struct Grab {
    // Overwritten by each frame, so a test reads the latest picture only; `frames` counts how many
    // came.
    std::vector<uint8_t> bytes;
    OsvGraphicBufferInfo info{};
    int frames = 0;
};

// Sets parameters and callbacks but leaves `Init` to the caller, since some tests expect it to
// fail. The callback keeps the raw `grab` pointer, so the Grab must outlive the capturer; the
// tests declare it first for that reason.
std::unique_ptr<GDIScreenCapturer> MakeCapturer(unsigned port, Grab *grab, bool drawCursor = false)
{
    auto cap = std::make_unique<GDIScreenCapturer>(7);
    ViDevInfo p{};
    p.width = 1920;
    p.height = 1080;
    p.dstFrameRate = 30;
    cap->SetCaptureParams(p);
    cap->SetEncodeResolution(1920, 1080);
    cap->SetCaptureScreenPort(port);
    VlinkMouseParam m{};
    // The flag is the reverse of `drawCursor`: 1 leaves the cursor out of the picture, so that
    // pixels can be compared with the screen, and 0 has it drawn into the frame.
    m.isIndependent = drawCursor ? 0 : 1;
    m.mouseBaseParam.framerate = 30;
    m.mouseInfoSendFunc = NoSend;
    cap->SetCaptureCursorParams(m);
    // The callback owns the frame it is given. It reads the info first, because the copy needs its
    // size, and copies the bytes before the delete makes them invalid.
    cap->SetSendFrameCallback([grab](OsvGraphicBuffer *f) {
        f->GetImageInfo(grab->info);
        grab->bytes.assign(f->GetData(), f->GetData() + grab->info.size);
        ++grab->frames;
        delete f;
        return 0;
    });
    return cap;
}

// Pixel (x, y) of the picture (top row 0) in a bottom-up BGR24 frame.
uint32_t FramePixel(const Grab &g, int x, int y)
{
    // Rows are stored last to first: with a height of 480, y = 0 is row 479 of the buffer and y =
    // 479 is row 0.
    const size_t row = static_cast<size_t>(g.info.height - 1 - y);
    const uint8_t *p = g.bytes.data() + row * g.info.stride[0] + 3 * static_cast<size_t>(x);
    // Blue is the lowest byte in memory; the result is 0xRRGGBB, the form `PatternPixel` and the
    // literal colours are compared in.
    return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

TEST(GdiCapturer, FrameIsTheScreenInBottomUpRows)
{
    ScrXServer server;
    ASSERT_TRUE(server.Start(640, 480));
    server.PaintPattern();
    Grab g;
    auto cap = MakeCapturer(0, &g);
    ASSERT_EQ(cap->Init(), 0);
    // The callback runs inside this call, so the frame can be read as soon as it returns, with no
    // waiting.
    ASSERT_EQ(cap->ScreenCaptureProcess(), 0);
    ASSERT_EQ(g.frames, 1);
    EXPECT_EQ(g.info.width, 640u);
    EXPECT_EQ(g.info.height, 480u);
    EXPECT_EQ(g.info.stride[0], 640u * 3);
    EXPECT_EQ(g.info.format, uint32_t{VLINK_FORMAT_BGR24});
    EXPECT_EQ(g.info.rotation, 180u);
    EXPECT_EQ(g.info.isGdiFrame, 1);
    // Fixed points: the first bytes of the buffer are the screen's bottom-left pixel.
    EXPECT_EQ(g.bytes[0], PatternPixel(0, 479) & 0xFF);
    // Byte 2 is the red of that same pixel; together with byte 0 it catches red and blue being
    // swapped.
    EXPECT_EQ(g.bytes[2], (PatternPixel(0, 479) >> 16) & 0xFF);
    EXPECT_EQ(FramePixel(g, 639, 0), PatternPixel(639, 0));
    // The whole frame against the server's own picture.
    XImage *image = XGetImage(server.display(), server.root(), 0, 0, 640, 480, AllPlanes, ZPixmap);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            // The mask keeps the 24 colour bits, as the top byte of a pixel from the server
            // carries no colour. The assertion ends the test at the first wrong pixel instead of
            // reporting up to 307200 of them.
            ASSERT_EQ(FramePixel(g, x, y), static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF) << x << "," << y;
        }
    }
    XDestroyImage(image);

    // Through the adapter's conversion and back: upright and not mirrored.
    OsvGraphicBuffer src(g.bytes.data(), g.info.size);
    // The bytes alone do not tell which way up the rows run; the captured info brings the stride,
    // the rotation of 180 and the GDI mark along to the conversion.
    src.SetImageInfo(g.info);
    OsvGraphicBuffer i420(640, 480, VLINK_FORMAT_I420, false, true);
    OsvGraphicBuffer argb(640, 480, VLINK_FORMAT_ARGB, false, true);
    ASSERT_EQ(ConvertToI420(&src, &i420), 0);
    ASSERT_EQ(ChangeI420ToARGB(&i420, &argb), 0);
    OsvGraphicBufferInfo ai{};
    argb.GetImageInfo(ai);
    // Error sums over every third pixel in both directions. The conversion loses some colour, so
    // an exact comparison is not possible; instead the picture must be much nearer to the upright
    // pattern than to a turned one.
    double upright = 0;
    double flipped = 0;
    double mirrored = 0;
    for (int y = 0; y < 480; y += 3) {
        for (int x = 0; x < 640; x += 3) {
            // ARGB is stored here as blue, green, red, alpha, so p[1] is green and p[2] is red.
            const uint8_t *p = argb.GetData() + static_cast<size_t>(y) * ai.stride[0] + 4 * x;
            auto err = [&](uint32_t want) {
                return std::abs(int(p[1]) - int((want >> 8) & 0xFF));  // green: from y alone, no chroma smear
            };
            upright += err(PatternPixel(x, y));
            flipped += err(PatternPixel(x, 479 - y));
            // Adds the red error against the mirrored pattern less the red error against the true
            // one. Loss from the conversion weighs on both terms, so a clearly positive mean says
            // that left and right were kept.
            mirrored += std::abs(int(p[2]) - int((PatternPixel(639 - x, y) >> 16) & 0xFF)) -
                        std::abs(int(p[2]) - int((PatternPixel(x, y) >> 16) & 0xFF));
        }
    }
    const double n = (480 / 3) * (640 / 3);
    // Mean error per sample, in steps of 0 to 255: small against the upright pattern, large
    // against the one turned upside down.
    EXPECT_LT(upright / n, 12.0);
    EXPECT_GT(flipped / n, 40.0);
    EXPECT_GT(mirrored / n, 20.0);
}

TEST(GdiCapturer, WidthsRoundToSixteenWithCropOrBlackColumns)
{
    // One width for each direction of rounding: 1366 is 6 above 1360 (85 * 16) and is cut, while
    // 1370 is 6 below 1376 (86 * 16) and is padded.
    for (int width : {1366, 1370}) {
        ScrXServer server;
        ASSERT_TRUE(server.Start(width, 768));
        server.PaintPattern();
        Grab g;
        auto cap = MakeCapturer(0, &g);
        ASSERT_EQ(cap->Init(), 0);
        ASSERT_EQ(cap->ScreenCaptureProcess(), 0);
        if (width == 1366) {
            ASSERT_EQ(g.info.width, 1360u);  // cut 3 columns on each side
            // Frame columns 0 to 1359 show screen columns 3 to 1362, so the first and last are
            // checked for an even cut.
            for (int x : {0, 1, 700, 1359}) {
                EXPECT_EQ(FramePixel(g, x, 10), PatternPixel(x + 3, 10)) << x;
            }
        } else {
            ASSERT_EQ(g.info.width, 1376u);  // 3 black columns on each side
            for (int x : {0, 1, 2, 1373, 1374, 1375}) {
                EXPECT_EQ(FramePixel(g, x, 10), 0u) << x;
            }
            // The picture starts after the black columns: frame column 3 is screen column 0 and
            // 1372 is screen column 1369, the last.
            for (int x : {3, 700, 1372}) {
                EXPECT_EQ(FramePixel(g, x, 10), PatternPixel(x - 3, 10)) << x;
            }
        }
        EXPECT_EQ(g.info.height, 768u);
    }
}

TEST(GdiCapturer, MonitorsByPort)
{
    ScrXServer server;
    ASSERT_TRUE(server.Start(960, 480));
    ASSERT_TRUE(server.SetMonitors({{"DP-7", 0, 0, 320, 480, true}, {"VyraDisplay(App)", 320, 0, 320, 240, false}}));
    VlinkLogCapture log;
    {
        // With two monitors listed, port 1 still finds nothing: "VyraDisplay(App)" does not count
        // as a second screen, and `Init` fails instead of falling back to the primary.
        Grab g;
        auto cap = MakeCapturer(1, &g);  // no second screen
        EXPECT_EQ(cap->Init(), 1);
        EXPECT_TRUE(log.Has("GetDeviceInfo failed! m_screenPort[1]"));
    }
    ASSERT_TRUE(server.SetMonitors({{"DP-7", 0, 0, 320, 480, true},
                                    {"VyraDisplay(App)", 320, 0, 320, 240, false},
                                    {"HDMI-2", 640, 0, 320, 480, false}}));
    // The list agrees with the desktop layer's.
    VyraDeskMonitor desk[VYRA_DESK_MONITOR_MAX];
    uint32_t count = 0;
    ASSERT_EQ(VyraDeskGetMonitors(desk, VYRA_DESK_MONITOR_MAX, &count), VYRA_DESK_OK);
    ASSERT_EQ(count, 3u);
    EXPECT_STREQ(desk[0].name, "DP-7");
    // The port is not an index into the monitor list: port 1 takes "HDMI-2" although it is listed
    // third, and port 2 takes "VyraDisplay(App)". Port 3 has no monitor, so it falls back to the
    // primary with a warning.
    struct {
        unsigned port;
        const char *name;
        int left;
        bool warned;
    } rows[] = {{0, "DP-7", 0, false}, {1, "HDMI-2", 640, false}, {2, "VyraDisplay(App)", 320, false}, {3, "DP-7", 0, true}};
    for (const auto &r : rows) {
        // A new log for each row, so that a warning from one port cannot count for another.
        VlinkLogCapture portLog;
        Grab g;
        auto cap = MakeCapturer(r.port, &g);
        ASSERT_EQ(cap->Init(), 0) << r.port;
        EXPECT_STREQ(cap->ChosenMonitor().deviceName, r.name) << r.port;
        EXPECT_EQ(cap->ChosenMonitor().monitorRect.left, r.left) << r.port;
        EXPECT_EQ(portLog.Has("can't find virtual or typec display, force to primary screen! screenPort[3]"), r.warned);
        ASSERT_EQ(cap->ScreenCaptureProcess(), 0);
        EXPECT_EQ(g.info.width, 320u);
        // The fallback also changes the stored port, from 3 to 0.
        if (r.port == 3) {
            EXPECT_EQ(cap->ScreenPort(), 0u);
        }
    }
    // A monitor replaced between two frames: the capture is made again before the next copy.
    Grab g;
    auto cap = MakeCapturer(2, &g);
    ASSERT_EQ(cap->Init(), 0);
    ASSERT_EQ(cap->ScreenCaptureProcess(), 0);
    EXPECT_EQ(g.info.height, 240u);
    const uint32_t resets = cap->ResetCount();  // the port set before Init counts as a change too
    // Nothing has changed since the last frame, so this capture must not raise the count;
    // otherwise the rise checked below would prove nothing.
    ASSERT_EQ(cap->ScreenCaptureProcess(), 0);
    EXPECT_EQ(cap->ResetCount(), resets);
    // Name and position stay the same and only the size grows, from 320x240 to 640x360, so the
    // change has to be noticed by size.
    ASSERT_TRUE(server.SetMonitors({{"DP-7", 0, 0, 320, 480, true},
                                    {"VyraDisplay(App)", 320, 0, 640, 360, false},
                                    {"HDMI-2", 640, 0, 320, 480, false}}));
    ASSERT_EQ(cap->ScreenCaptureProcess(), 0);
    EXPECT_EQ(cap->ResetCount(), resets + 1);
    EXPECT_EQ(g.info.width, 640u);
    EXPECT_EQ(g.info.height, 360u);
}

TEST(GdiCapturer, ExcludedWindowsAreBlackAndTheCursorSitsOnItsHotspot)
{
    ScrXServer server;
    ASSERT_TRUE(server.Start(320, 240));
    server.PaintPattern();
    Display *d = server.display();
    XSetWindowAttributes a{};
    // Keeps any window manager from moving or framing the window, so it sits exactly at (40, 30).
    a.override_redirect = True;
    a.background_pixel = 0x00FF00;
    Window w = XCreateWindow(d, server.root(), 40, 30, 50, 40, 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWOverrideRedirect | CWBackPixel, &a);
    XMapWindow(d, w);
    // Waits until the server has handled the requests, so that the window is on the screen before
    // the first capture.
    XSync(d, False);
    Grab g;
    auto cap = MakeCapturer(0, &g);
    ASSERT_EQ(cap->Init(), 0);
    const unsigned win = static_cast<unsigned>(w);
    cap->AddFilterWindow(1, &win);
    // Two frames, to show that the exclusion lasts beyond the first. The window covers x 40 to 89
    // and y 30 to 69, so its two opposite corners are black and the pixel just left of it keeps
    // the pattern.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(cap->ScreenCaptureProcess(), 0);
        EXPECT_EQ(FramePixel(g, 40, 30), 0u);
        EXPECT_EQ(FramePixel(g, 89, 69), 0u);
        EXPECT_EQ(FramePixel(g, 39, 30), PatternPixel(39, 30));
    }
    // Once taken off the list, the window shows its own green again in the next frame.
    cap->DeleteFilterWindow(1, &win);
    ASSERT_EQ(cap->ScreenCaptureProcess(), 0);
    EXPECT_EQ(FramePixel(g, 40, 30), 0x00FF00u);

    // The cursor drawn into the frame: its hotspot pixel (5, 4) on the pointer.
    Grab c;
    auto drawing = MakeCapturer(0, &c, true);
    ASSERT_EQ(drawing->Init(), 0);
    std::vector<uint32_t> px(8 * 8, 0);
    // The single opaque pixel, at column 5 and row 4, is the hotspot itself; the other 63 are
    // fully transparent.
    px[4 * 8 + 5] = 0xFFFF0000;
    server.DefineCursor(8, 8, 5, 4, px);
    server.MovePointer(200, 150);
    ASSERT_EQ(drawing->ScreenCaptureProcess(), 0);
    EXPECT_EQ(FramePixel(c, 200, 150), 0xFF0000u);
    // The cursor's top-left corner lies at (200 - 5, 150 - 4) = (195, 146). It is transparent, so
    // the screen must show through there.
    EXPECT_EQ(FramePixel(c, 195, 146), PatternPixel(195, 146));
}

TEST(GdiCapturer, SixteenBitScreenAndALostServer)
{
    ScrXServer server;
    ASSERT_TRUE(server.Start(320, 240, 16));
    // Pure red and pure blue come back exactly from 16 bits, since a channel at its full value
    // expands to 255 again; shades in between would be rounded.
    server.Paint([](int x, int) -> uint32_t { return x < 160 ? 0xFF0000 : 0x0000FF; });
    Grab g;
    auto cap = MakeCapturer(0, &g);
    ASSERT_EQ(cap->Init(), 0);
    ASSERT_EQ(cap->ScreenCaptureProcess(), 0);
    EXPECT_EQ(FramePixel(g, 10, 10), 0xFF0000u);
    EXPECT_EQ(FramePixel(g, 300, 200), 0x0000FFu);
    server.Kill();
    VlinkLogCapture log;
    // A lost server must come back as an error each time, with the process still running: by
    // default Xlib ends the program when its connection breaks.
    EXPECT_EQ(cap->ScreenCaptureProcess(), 1);
    EXPECT_EQ(cap->ScreenCaptureProcess(), 1);
}

}  // namespace

namespace {

// The send function has no context argument, so the records are reached through this pointer. It
// must be set before the first capture.
std::vector<VlinkCursorSendData> *g_xRecords = nullptr;
int CollectX(const void *data, unsigned length, unsigned)
{
    // Data of another length is not a position record and is passed over, still with 0.
    if (length == sizeof(VlinkCursorSendData)) {
        VlinkCursorSendData d;
        memcpy(&d, data, sizeof d);
        g_xRecords->push_back(d);
    }
    return 0;
}

TEST(CursorOnXvfb, IndependentRecordsAndFrameModeShapes)
{
    ScrXServer server;
    ASSERT_TRUE(server.Start(1920, 1080));
    std::vector<uint32_t> px(16 * 16, 0xFF000000);
    // Marks the hotspot (2, 3) in white on black, so a shifted or turned shape would fail the byte
    // comparison below.
    px[3 * 16 + 2] = 0xFFFFFFFF;
    server.DefineCursor(16, 16, 2, 3, px);
    std::vector<VlinkCursorSendData> records;
    g_xRecords = &records;
    {
        CursorCapturer cap(-1);
        VlinkMouseParam p{};
        p.isIndependent = 1;
        p.mouseBaseParam.framerate = 5;
        p.mouseShape = 0x77;
        p.mouseInfoSendFunc = CollectX;
        ASSERT_EQ(cap.SetCaptureParams(p), 0);
        cap.SetPosOffset({0, 0, 1920, 1080});
        cap.SetScreenCapResolution(1920, 1080, 0);
        cap.SetEncodeResolution(1280, 720);
        // The samples the thread would skip after a start (2 x 5), taken by hand here.
        for (int i = 0; i < 3; ++i) {
            // Moves one pixel each time, so each of the three samples has a new position to send.
            server.MovePointer(960 + i, 540);
            ASSERT_EQ(cap.Capture(0), 0);
        }
        ASSERT_EQ(records.size(), 3u);
        EXPECT_EQ(records[0].cursorID, 0x77u);
        // 960 * 1280 / 1920 = 640 and 540 * 720 / 1080 = 360.
        EXPECT_EQ(records[0].PosXInVideo, 640);  // scaled to the encode size
        EXPECT_EQ(records[0].PosYInVideo, 360);
        // Hidden by the parameters: id 0, position still sent.
        p.isHide = 1;
        ASSERT_EQ(cap.SetCaptureParams(p), 0);
        server.MovePointer(100, 100);
        ASSERT_EQ(cap.Capture(0), 0);
        EXPECT_EQ(records.back().cursorID, 0u);
        // 100 * 1280 / 1920 is 66.67, and the fraction is dropped.
        EXPECT_EQ(records.back().PosXInVideo, 66);
    }
    // Frame mode: one shape per new cursor, with its pixels and hotspot.
    CursorCapturer frames(-1);
    VlinkMouseParam p{};
    p.mouseBaseParam.framerate = 30;
    p.mouseInfoSendFunc = CollectX;
    ASSERT_EQ(frames.SetCaptureParams(p), 0);
    frames.SetPosOffset({0, 0, 1920, 1080});
    frames.SetScreenCapResolution(1920, 1080, 0);
    std::vector<std::unique_ptr<MouseCursor>> shapes;
    // The first callback takes ownership of each shape through the `unique_ptr`; the second
    // ignores positions, which this part does not check.
    frames.RegisterCursorFunc([&](MouseCursor *m) { shapes.emplace_back(m); }, [](const DesktopVector &) {});
    for (int i = 0; i < 3; ++i) {
        // Three captures of an unchanged cursor must give one shape, not three.
        ASSERT_EQ(frames.Capture(1), 0);
    }
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0]->hotspot().x, 2);
    EXPECT_EQ(shapes[0]->hotspot().y, 3);
    EXPECT_EQ(memcmp(shapes[0]->image()->data(), px.data(), px.size() * 4), 0);
    std::vector<uint32_t> other(8 * 8, 0xFF00FF00);
    server.DefineCursor(8, 8, 4, 4, other);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(frames.Capture(1), 0);
    }
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[1]->image()->size().width, 8);
    EXPECT_EQ(shapes[1]->hotspot().x, 4);
    // Cleared because `records` is a local that ends with the test.
    g_xRecords = nullptr;
}

}  // namespace

namespace {

// Filled by the cursor thread and read by the test's thread, so both take the mutex for each
// access.
struct SeenRecords {
    std::mutex mutex;
    std::vector<VlinkCursorSendData> got;
};
SeenRecords *g_seen = nullptr;
int CollectSeen(const void *data, unsigned length, unsigned)
{
    if (length == sizeof(VlinkCursorSendData)) {
        std::lock_guard<std::mutex> lock(g_seen->mutex);
        // Grows the list and fills the new entry under one lock, so a reader never sees a record
        // half written.
        g_seen->got.emplace_back();
        memcpy(&g_seen->got.back(), data, length);
    }
    return 0;
}

// The cursor thread on a real server: a pointer still long enough to be waited for in one wait
// per keep-alive is followed when it moves, every time, and the thread keeps sending while it
// is still.
TEST(CursorOnXvfb, ThreadFollowsEveryMoveOfAStillPointer)
{
    ScrXServer server;
    ASSERT_TRUE(server.Start(1920, 1080));
    server.MovePointer(960, 540);
    SeenRecords seen;
    g_seen = &seen;
    {
        CursorCapturer cap(-1);
        cap.SetQuickStillWaitsForTest(1);
        VlinkMouseParam p{};
        p.isIndependent = 1;
        p.mouseBaseParam.framerate = 10;
        p.mouseShape = 0x77;
        p.mouseInfoSendFunc = CollectSeen;
        ASSERT_EQ(cap.SetCaptureParams(p), 0);
        cap.SetPosOffset({0, 0, 1920, 1080});
        cap.SetScreenCapResolution(1920, 1080, 0);
        // Same size as the screen, so positions arrive unscaled and can be compared with the
        // pointer's own.
        cap.SetEncodeResolution(1920, 1080);
        ASSERT_EQ(cap.StartCapture(), 0);
        // Looks at the newest record only: older ones may hold earlier positions.
        auto last = [&](int x, int y) {
            std::lock_guard<std::mutex> lock(seen.mutex);
            return !seen.got.empty() && seen.got.back().PosXInVideo == x && seen.got.back().PosYInVideo == y;
        };
        auto count = [&] {
            std::lock_guard<std::mutex> lock(seen.mutex);
            return seen.got.size();
        };
        for (int move = 0; move < 3; ++move) {
            // Settled: a few one-wait keep-alives in a row.
            const uint32_t waits = cap.StillWaitCount();
            // Counts from the value at the start of this round, so waits made before the last move
            // do not pass for settling after it.
            ASSERT_TRUE(vyra::test::WaitFor([&] { return cap.StillWaitCount() >= waits + 3u; }, 60000)) << move;
            const size_t before = count();
            ASSERT_TRUE(vyra::test::WaitFor([&] { return count() > before; }, 60000)) << "keep-alive, move " << move;
            // The targets are (100, 200), (137, 211) and (174, 222). All differ, so a record left
            // from an earlier move cannot satisfy the check.
            const int x = 100 + 37 * move;
            const int y = 200 + 11 * move;
            server.MovePointer(x, y);
            EXPECT_TRUE(vyra::test::WaitFor([&] { return last(x, y); }, 60000)) << "move " << move << " to " << x;
        }
        // The thread has to stop before `g_seen` is cleared and `seen` goes away, as `CollectSeen`
        // uses both without checking for null.
        cap.StopCapture();
    }
    g_seen = nullptr;
}

}  // namespace
