// The damage-driven capture against real Xvfb servers: what it reports after drawing, pointer
// moves, layout changes and a lost server, and that its copies keep a picture equal to the
// server's.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "screencap_test_server.h"
#include "screencap_test_util.h"
#include "session.h"
#include "socket_reads.h"
#include "vyra_screencap.h"

using vyra::test::Open;
using vyra::test::Pixels;
using vyra::test::Reference;
using vyra::test::ScrXServer;
using vyra::test::SessionPtr;

namespace {

struct DuplCloser {
    void operator()(VyraScrDupl *d) const { VyraScrDuplDestroy(d); }
};
using DuplPtr = std::unique_ptr<VyraScrDupl, DuplCloser>;

// The monitor followed in these tests: a part of the screen, so that drawing can fall outside it.
constexpr int kX = 40;
constexpr int kY = 30;
constexpr int kW = 320;
constexpr int kH = 240;

class ScreencapDupl : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.Start(640, 480));
        server_.PaintPattern();
        // Mapped before the capture starts: an input-only window makes no damage of its own.
        server_.CursorWindow();
        session_ = Open();
        ASSERT_TRUE(session_ != nullptr);
        VyraScrDupl *d = nullptr;
        ASSERT_EQ(VyraScrDuplCreate(session_.get(), kX, kY, kW, kH, &d), VYRA_SCR_OK);
        dupl_.reset(d);
        gc_ = XCreateGC(server_.display(), server_.root(), 0, nullptr);
    }
    void TearDown() override
    {
        if (server_.display() != nullptr) {
            XFreeGC(server_.display(), gc_);
        }
    }

    // After the drawing client's own round trip, one of the capture's: every damage report of
    // that drawing has then reached the capture's connection.
    void Settle()
    {
        XSync(server_.display(), False);
        XSync(static_cast<Display *>(VyraScrDisplay(session_.get())), False);
    }

    void Fill(int x, int y, int w, int h, unsigned long pixel)
    {
        XSetForeground(server_.display(), gc_, pixel);
        XFillRectangle(server_.display(), server_.root(), gc_, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
    }

    std::vector<VyraScrRect> Dirty()
    {
        uint32_t n = 0;
        EXPECT_EQ(VyraScrDuplGetDirtyRects(dupl_.get(), nullptr, 0, &n), VYRA_SCR_OK);
        std::vector<VyraScrRect> rects(n);
        EXPECT_EQ(VyraScrDuplGetDirtyRects(dupl_.get(), rects.data(), n, &n), VYRA_SCR_OK);
        return rects;
    }

    std::vector<uint32_t> Staged()
    {
        uint8_t *p = nullptr;
        int32_t stride = 0;
        EXPECT_EQ(VyraScrDuplPixels(dupl_.get(), &p, &stride), VYRA_SCR_OK);
        return Pixels(p, stride, kW, kH);
    }

    ScrXServer server_;
    SessionPtr session_;
    DuplPtr dupl_;
    GC gc_{};
};

bool Covers(const std::vector<VyraScrRect> &rects, int x, int y)
{
    for (const VyraScrRect &r : rects) {
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
            return true;
        }
    }
    return false;
}

TEST_F(ScreencapDupl, FirstAcquireIsTheWholeMonitorThenAStillScreenTimesOut)
{
    VyraScrDuplFrameInfo info{};
    ASSERT_EQ(VyraScrDuplAcquire(dupl_.get(), 0, &info), VYRA_SCR_OK);
    EXPECT_EQ(info.accumulatedFrames, 1u);
    EXPECT_NE(info.lastPresentTime, 0u);
    EXPECT_EQ(info.totalMetadataSize, 16u);
    const std::vector<VyraScrRect> rects = Dirty();
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].left, 0);
    EXPECT_EQ(rects[0].top, 0);
    EXPECT_EQ(rects[0].right, kW);
    EXPECT_EQ(rects[0].bottom, kH);
    ASSERT_EQ(VyraScrDuplCopy(dupl_.get(), nullptr), VYRA_SCR_OK);
    EXPECT_EQ(Staged(), Reference(server_.display(), kX, kY, kW, kH));

    EXPECT_EQ(VyraScrDuplAcquire(dupl_.get(), 0, &info), VYRA_SCR_TIMEOUT);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(VyraScrDuplAcquire(dupl_.get(), 30, &info), VYRA_SCR_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(29));
}

// A still screen's acquires, the two of every capture interval, read the connection only when
// the server sent something; a drawing after them is seen by the next one.
TEST_F(ScreencapDupl, StillScreenAcquiresDoNotReadTheConnection)
{
    VyraScrDuplFrameInfo info{};
    ASSERT_EQ(VyraScrDuplAcquire(dupl_.get(), 0, &info), VYRA_SCR_OK);
    ASSERT_EQ(VyraScrDuplAcquire(dupl_.get(), 0, &info), VYRA_SCR_TIMEOUT);
    {
        vyra::test::ReadCount reads;
        for (int i = 0; i < 10; ++i) {
            ASSERT_EQ(VyraScrDuplAcquire(dupl_.get(), 0, &info), VYRA_SCR_TIMEOUT);
            ASSERT_EQ(VyraScrDuplAcquire(dupl_.get(), 1, &info), VYRA_SCR_TIMEOUT);
        }
        EXPECT_EQ(reads.reads(), 0u);  // two each before
    }
    // Read by the capture's own round trip (the reports wait in the library's queue) ...
    Fill(kX + 40, kY + 30, 20, 10, 0x00FF00);
    Settle();
    ASSERT_EQ(VyraScrDuplAcquire(dupl_.get(), 0, &info), VYRA_SCR_OK);
    EXPECT_TRUE(Covers(Dirty(), 45, 35));
    // ... or still unread on the connection.
    Fill(kX + 60, kY + 30, 20, 10, 0xFF00FF);
    XSync(server_.display(), False);
    ASSERT_EQ(VyraScrDuplAcquire(dupl_.get(), 2000, &info), VYRA_SCR_OK);  // ends with the report
    EXPECT_TRUE(Covers(Dirty(), 65, 35));
}

TEST_F(ScreencapDupl, DrawnRectangleComesAsDirtyAndItsCopyShowsIt)
{
    VyraScrDuplFrameInfo info{};
    ASSERT_EQ(VyraScrDuplAcquire(dupl_.get(), 0, &info), VYRA_SCR_OK);
    ASSERT_EQ(VyraScrDuplCopy(dupl_.get(), nullptr), VYRA_SCR_OK);
    // 100 x 50 at (200, 100) of the root; part of it lies right of the monitor.
    Fill(200, 100, 100, 50, 0x3366CC);
    Fill(kX + kW + 10, 10, 30, 30, 0xFF0000);  // outside: no report
    Settle();
    ASSERT_EQ(VyraScrDuplAcquire(dupl_.get(), 1000, &info), VYRA_SCR_OK);
    EXPECT_EQ(info.accumulatedFrames, 1u);
    const std::vector<VyraScrRect> rects = Dirty();
    ASSERT_FALSE(rects.empty());
    EXPECT_EQ(info.totalMetadataSize, 16u * rects.size());
    for (const VyraScrRect &r : rects) {
        EXPECT_GE(r.left, 200 - kX);
        EXPECT_GE(r.top, 100 - kY);
        EXPECT_LE(r.right, 300 - kX);
        EXPECT_LE(r.bottom, 150 - kY);
    }
    EXPECT_TRUE(Covers(rects, 200 - kX, 100 - kY));
    EXPECT_TRUE(Covers(rects, 299 - kX, 149 - kY));
    for (const VyraScrRect &r : rects) {
        ASSERT_EQ(VyraScrDuplCopy(dupl_.get(), &r), VYRA_SCR_OK);
    }
    EXPECT_EQ(Staged(), Reference(server_.display(), kX, kY, kW, kH));
    EXPECT_EQ(VyraScrDuplAcquire(dupl_.get(), 0, &info), VYRA_SCR_TIMEOUT);
}

// A client draws seeded random rectangles, lines and arcs, inside, across and outside the
// monitor; after every acquire the staging image, updated from the dirty rectangles alone, equals
// the server's picture bit for bit.
TEST_F(ScreencapDupl, PictureKeptFromDirtyRectanglesEqualsTheServersAfterEveryStep)
{
    VyraScrDuplFrameInfo info{};
    ASSERT_EQ(VyraScrDuplAcquire(dupl_.get(), 0, &info), VYRA_SCR_OK);
    ASSERT_EQ(VyraScrDuplCopy(dupl_.get(), nullptr), VYRA_SCR_OK);
    std::mt19937 rng(104);
    const auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Display *d = server_.display();
    for (int step = 0; step < 40; ++step) {
        SCOPED_TRACE(step);
        const int shapes = any(1, 5);
        for (int k = 0; k < shapes; ++k) {
            XSetForeground(d, gc_, static_cast<unsigned long>(any(0, 0xFFFFFF)));
            const int x = any(-20, 600);
            const int y = any(-20, 440);
            switch (any(0, 2)) {
            case 0:
                XFillRectangle(d, server_.root(), gc_, x, y, static_cast<unsigned>(any(1, 120)),
                               static_cast<unsigned>(any(1, 90)));
                break;
            case 1:
                XDrawLine(d, server_.root(), gc_, x, y, any(0, 639), any(0, 479));
                break;
            default:
                XFillArc(d, server_.root(), gc_, x, y, static_cast<unsigned>(any(2, 80)),
                         static_cast<unsigned>(any(2, 80)), 0, 360 * 64);
                break;
            }
        }
        Settle();
        const int rc = VyraScrDuplAcquire(dupl_.get(), 0, &info);
        ASSERT_TRUE(rc == VYRA_SCR_OK || rc == VYRA_SCR_TIMEOUT) << rc;
        if (rc == VYRA_SCR_OK) {
            const std::vector<VyraScrRect> rects = Dirty();
            // Every other step the whole picture when more than one rectangle came, as a
            // capturer may choose to.
            if (rects.size() > 1 && step % 2 == 0) {
                ASSERT_EQ(VyraScrDuplCopy(dupl_.get(), nullptr), VYRA_SCR_OK);
            } else {
                for (const VyraScrRect &r : rects) {
                    ASSERT_EQ(VyraScrDuplCopy(dupl_.get(), &r), VYRA_SCR_OK);
                }
            }
        }
        ASSERT_EQ(Staged(), Reference(d, kX, kY, kW, kH));
    }
}

TEST_F(ScreencapDupl, PointerMovesAndShapeChangesArePointerOnlyFrames)
{
    VyraScrDuplFrameInfo info{};
    ASSERT_EQ(VyraScrDuplAcquire(dupl_.get(), 0, &info), VYRA_SCR_OK);
    server_.MovePointer(kX + 60, kY + 70);
    Settle();  // the motion's notice is in before the acquire that does not wait
    ASSERT_EQ(VyraScrDuplAcquire(dupl_.get(), 0, &info), VYRA_SCR_OK);
    EXPECT_EQ(info.accumulatedFrames, 0u);
    EXPECT_EQ(info.totalMetadataSize, 0u);
    EXPECT_EQ(info.lastPresentTime, 0u);
    EXPECT_NE(info.lastMouseUpdateTime, 0u);
    EXPECT_EQ(info.pointerX, 60);
    EXPECT_EQ(info.pointerY, 70);
    EXPECT_EQ(Dirty().size(), 0u);
    EXPECT_EQ(VyraScrDuplAcquire(dupl_.get(), 0, &info), VYRA_SCR_TIMEOUT);

    // A new shape: one frame saying so, then still.
    server_.DefineCursor(2, 2, 0, 0, {0xFF112233, 0xFF112233, 0xFF112233, 0xFF112233});
    Settle();
    ASSERT_EQ(VyraScrDuplAcquire(dupl_.get(), 1000, &info), VYRA_SCR_OK);
    EXPECT_EQ(info.pointerShapeChanged, 1);
    EXPECT_EQ(info.pointerVisible, 1);
    EXPECT_EQ(info.totalMetadataSize, 0u);
    EXPECT_NE(info.lastMouseUpdateTime, 0u);
    EXPECT_EQ(VyraScrDuplAcquire(dupl_.get(), 0, &info), VYRA_SCR_TIMEOUT);
    // A pointer left of the monitor is reported where it is.
    server_.MovePointer(5, kY + 1);
    Settle();
    ASSERT_EQ(VyraScrDuplAcquire(dupl_.get(), 0, &info), VYRA_SCR_OK);
    EXPECT_EQ(info.pointerX, 5 - kX);
}

// A still pointer costs no round trip to the server at an acquire; one that moved is asked for
// once and reported; a warp (no notice) is found when the position is asked for again.
TEST_F(ScreencapDupl, StillPointerIsNotAskedForAtEachAcquire)
{
    session_->pointerRecheckMs = 3600000;
    VyraScrDuplFrameInfo info{};
    ASSERT_EQ(VyraScrDuplAcquire(dupl_.get(), 0, &info), VYRA_SCR_OK);
    const uint32_t queries = session_->pointerQueries.load();
    for (int32_t timeoutMs : {0, 20, 0, 20}) {
        EXPECT_EQ(VyraScrDuplAcquire(dupl_.get(), timeoutMs, &info), VYRA_SCR_TIMEOUT) << timeoutMs;
    }
    EXPECT_EQ(session_->pointerQueries.load(), queries);
    server_.MovePointer(kX + 33, kY + 44);
    Settle();
    ASSERT_EQ(VyraScrDuplAcquire(dupl_.get(), 0, &info), VYRA_SCR_OK);
    EXPECT_EQ(info.pointerX, 33);
    EXPECT_EQ(info.pointerY, 44);
    EXPECT_EQ(session_->pointerQueries.load(), queries + 1);
    EXPECT_EQ(VyraScrDuplAcquire(dupl_.get(), 0, &info), VYRA_SCR_TIMEOUT);
    XWarpPointer(server_.display(), None, server_.root(), 0, 0, 0, 0, kX + 7, kY + 9);
    Settle();
    EXPECT_EQ(VyraScrDuplAcquire(dupl_.get(), 0, &info), VYRA_SCR_TIMEOUT);  // no notice of it
    session_->pointerRecheckMs = 0;
    ASSERT_EQ(VyraScrDuplAcquire(dupl_.get(), 0, &info), VYRA_SCR_OK);
    EXPECT_EQ(info.pointerX, 7);
    EXPECT_EQ(info.pointerY, 9);
}

// A pointer that stood still a while is rechecked for warps five times less often, and a warp
// then is still found at the next recheck.
TEST_F(ScreencapDupl, APointerStillForAWhileIsRecheckedLessOften)
{
    session_->pointerRecheckMs = 20;
    session_->pointerStillMs = 300;
    VyraScrDuplFrameInfo info{};
    ASSERT_EQ(VyraScrDuplAcquire(dupl_.get(), 0, &info), VYRA_SCR_OK);
    server_.MovePointer(kX + 33, kY + 44);
    Settle();
    ASSERT_EQ(VyraScrDuplAcquire(dupl_.get(), 0, &info), VYRA_SCR_OK);
    const auto moved = std::chrono::steady_clock::now();
    const auto since = [&] { return std::chrono::steady_clock::now() - moved; };
    // Still: the acquires time out; past pointerStillMs the rechecks thin out.
    uint32_t atStill = 0;
    bool stillSeen = false;
    while (since() < std::chrono::milliseconds(1100)) {
        EXPECT_EQ(VyraScrDuplAcquire(dupl_.get(), 10, &info), VYRA_SCR_TIMEOUT);
        if (!stillSeen && since() >= std::chrono::milliseconds(400)) {
            stillSeen = true;
            atStill = session_->pointerQueries.load();
        }
    }
    ASSERT_TRUE(stillSeen);
    const uint32_t later = session_->pointerQueries.load() - atStill;
    // About 700 ms at one recheck per 100 ms (one per 20 ms before).
    EXPECT_LE(later, 10u) << "rechecks of a pointer still for a while";
    XWarpPointer(server_.display(), None, server_.root(), 0, 0, 0, 0, kX + 7, kY + 9);
    Settle();
    // The capture's acquires end at each picture's deadline, where a due recheck is made.
    int rc = VYRA_SCR_TIMEOUT;
    for (int i = 0; i < 6000 && rc == VYRA_SCR_TIMEOUT; ++i) {
        rc = VyraScrDuplAcquire(dupl_.get(), 10, &info);
    }
    ASSERT_EQ(rc, VYRA_SCR_OK);
    EXPECT_EQ(info.pointerX, 7);
    EXPECT_EQ(info.pointerY, 9);
}

// More damage than is kept between two acquires comes as its bounding box.
TEST_F(ScreencapDupl, ManyReportsBetweenAcquiresComeAsTheirBounds)
{
    VyraScrDuplFrameInfo info{};
    ASSERT_EQ(VyraScrDuplAcquire(dupl_.get(), 0, &info), VYRA_SCR_OK);
    XSetForeground(server_.display(), gc_, 0xFFFFFF);
    for (int i = 0; i < 700; ++i) {
        XDrawPoint(server_.display(), server_.root(), gc_, kX + 10 + (i * 7) % 280, kY + 20 + (i * 13) % 200);
        XFlush(server_.display());
    }
    Settle();
    ASSERT_EQ(VyraScrDuplAcquire(dupl_.get(), 0, &info), VYRA_SCR_OK);
    const std::vector<VyraScrRect> rects = Dirty();
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_LE(rects[0].left, 10);
    EXPECT_LE(rects[0].top, 20);
    EXPECT_GE(rects[0].right, 10 + 274);
    EXPECT_GE(rects[0].bottom, 20 + 195);
    ASSERT_EQ(VyraScrDuplCopy(dupl_.get(), &rects[0]), VYRA_SCR_OK);
}

TEST_F(ScreencapDupl, ScreenSizeChangeIsAccessLost)
{
    VyraScrDuplFrameInfo info{};
    ASSERT_EQ(VyraScrDuplAcquire(dupl_.get(), 0, &info), VYRA_SCR_OK);
    Display *d = server_.display();
    // The screen shrinks: its output's CRTC is switched off first (a screen smaller than a mode
    // still shown is refused), then the size set.
    XRRScreenResources *res = XRRGetScreenResources(d, server_.root());
    ASSERT_TRUE(res != nullptr && res->ncrtc > 0);
    EXPECT_EQ(XRRSetCrtcConfig(d, res, res->crtcs[0], CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0), Success);
    XRRFreeScreenResources(res);
    XRRSetScreenSize(d, server_.root(), 600, 440, 150, 110);
    Settle();
    EXPECT_EQ(VyraScrDuplAcquire(dupl_.get(), 100, &info), VYRA_SCR_ACCESS_LOST);
    EXPECT_EQ(VyraScrDuplCopy(dupl_.get(), nullptr), VYRA_SCR_ACCESS_LOST);
    // Created again, it follows the screen as it is now.
    dupl_.reset();
    VyraScrDupl *again = nullptr;
    ASSERT_EQ(VyraScrDuplCreate(session_.get(), 0, 0, 600, 440, &again), VYRA_SCR_OK);
    dupl_.reset(again);
    ASSERT_EQ(VyraScrDuplAcquire(dupl_.get(), 0, &info), VYRA_SCR_OK);
    ASSERT_EQ(VyraScrDuplCopy(dupl_.get(), nullptr), VYRA_SCR_OK);
}

TEST_F(ScreencapDupl, LostServerIsAccessLostNotTheEndOfTheProcess)
{
    VyraScrDuplFrameInfo info{};
    ASSERT_EQ(VyraScrDuplAcquire(dupl_.get(), 0, &info), VYRA_SCR_OK);
    XFreeGC(server_.display(), gc_);
    server_.Kill();
    EXPECT_EQ(VyraScrDuplAcquire(dupl_.get(), 200, &info), VYRA_SCR_ACCESS_LOST);
    EXPECT_EQ(VyraScrDuplCopy(dupl_.get(), nullptr), VYRA_SCR_ACCESS_LOST);
    EXPECT_EQ(VyraScrAlive(session_.get()), 0);
}

TEST_F(ScreencapDupl, RefusedArguments)
{
    VyraScrDupl *second = nullptr;
    EXPECT_EQ(VyraScrDuplCreate(session_.get(), 0, 0, 10, 10, &second), VYRA_SCR_ERR_PARAM);  // one per session
    SessionPtr other = Open();
    EXPECT_EQ(VyraScrDuplCreate(other.get(), 600, 0, 100, 10, &second), VYRA_SCR_ERR_PARAM);
    EXPECT_EQ(VyraScrDuplCreate(other.get(), 0, 0, 0, 10, &second), VYRA_SCR_ERR_PARAM);
    EXPECT_EQ(VyraScrDuplCreate(other.get(), 0, 0, 10, 10, nullptr), VYRA_SCR_ERR_PARAM);
    EXPECT_EQ(second, nullptr);
    const VyraScrRect outside{0, 0, kW + 1, 10};
    const VyraScrRect empty{5, 5, 5, 9};
    EXPECT_EQ(VyraScrDuplCopy(dupl_.get(), &outside), VYRA_SCR_ERR_PARAM);
    EXPECT_EQ(VyraScrDuplCopy(dupl_.get(), &empty), VYRA_SCR_ERR_PARAM);
    EXPECT_EQ(VyraScrDuplAcquire(dupl_.get(), 0, nullptr), VYRA_SCR_ERR_PARAM);
    VyraScrSession *fake = nullptr;
    ASSERT_EQ(VyraScrOpenFake(&fake), VYRA_SCR_OK);
    EXPECT_EQ(VyraScrDuplCreate(fake, 0, 0, 1, 1, &second), VYRA_SCR_ERR_PARAM);  // its screen is 0 x 0
    VyraScrClose(fake);
}

// The fake duplication answers what the test queued and copies from the fake screen.
TEST(ScreencapDuplFake, AnswersWhatWasQueued)
{
    VyraScrSession *fake = nullptr;
    ASSERT_EQ(VyraScrOpenFake(&fake), VYRA_SCR_OK);
    std::vector<uint32_t> screen(8 * 6);
    for (size_t i = 0; i < screen.size(); ++i) {
        screen[i] = 0xFF000000u | static_cast<uint32_t>(i);
    }
    ASSERT_EQ(VyraScrFakeSetScreen(fake, reinterpret_cast<const uint8_t *>(screen.data()), 8, 6, 32), VYRA_SCR_OK);
    VyraScrDupl *d = nullptr;
    ASSERT_EQ(VyraScrDuplCreate(fake, 2, 1, 4, 4, &d), VYRA_SCR_OK);
    const VyraScrRect rects[] = {{1, 1, 3, 2}, {3, 3, 9, 9}};
    ASSERT_EQ(VyraScrFakeQueueAcquire(fake, VYRA_SCR_OK, rects, 2), VYRA_SCR_OK);
    ASSERT_EQ(VyraScrFakeQueueAcquire(fake, VYRA_SCR_ACCESS_LOST, nullptr, 0), VYRA_SCR_OK);
    ASSERT_EQ(VyraScrFakeQueueAcquire(fake, VYRA_SCR_OK, nullptr, 0), VYRA_SCR_OK);
    EXPECT_EQ(VyraScrFakeQueueAcquire(fake, 7, nullptr, 0), VYRA_SCR_ERR_PARAM);
    VyraScrDuplFrameInfo info{};
    ASSERT_EQ(VyraScrDuplAcquire(d, 0, &info), VYRA_SCR_OK);
    EXPECT_EQ(info.totalMetadataSize, 32u);
    uint32_t n = 0;
    VyraScrRect got[4];
    ASSERT_EQ(VyraScrDuplGetDirtyRects(d, got, 4, &n), VYRA_SCR_OK);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(got[1].right, 4);  // clipped to the monitor
    EXPECT_EQ(VyraScrDuplAcquire(d, 0, &info), VYRA_SCR_ACCESS_LOST);
    ASSERT_EQ(VyraScrDuplAcquire(d, 0, &info), VYRA_SCR_OK);
    EXPECT_EQ(info.totalMetadataSize, 0u);  // pointer only
    EXPECT_NE(info.lastMouseUpdateTime, 0u);
    EXPECT_EQ(VyraScrDuplAcquire(d, 0, &info), VYRA_SCR_TIMEOUT);
    ASSERT_EQ(VyraScrDuplCopy(d, &rects[0]), VYRA_SCR_OK);
    uint8_t *p = nullptr;
    int32_t stride = 0;
    ASSERT_EQ(VyraScrDuplPixels(d, &p, &stride), VYRA_SCR_OK);
    uint32_t px = 0;
    memcpy(&px, p + 1 * stride + 1 * 4, 4);
    EXPECT_EQ(px, screen[(1 + 1) * 8 + (2 + 1)]);
    memcpy(&px, p, 4);
    EXPECT_EQ(px, 0u);  // not copied yet
    ASSERT_EQ(VyraScrDuplCopy(d, nullptr), VYRA_SCR_OK);
    memcpy(&px, p + 3 * stride + 3 * 4, 4);
    EXPECT_EQ(px, screen[(1 + 3) * 8 + (2 + 3)]);
    VyraScrClose(fake);  // takes the duplication with it
}

TEST(ScreencapDuplSixteenBit, ScreenOfSixteenBitsIsRefused)
{
    ScrXServer server;
    ASSERT_TRUE(server.Start(320, 240, 16));
    SessionPtr s = Open();
    VyraScrDupl *d = nullptr;
    EXPECT_EQ(VyraScrDuplCreate(s.get(), 0, 0, 320, 240, &d), VYRA_SCR_ERR_FORMAT);
    EXPECT_EQ(d, nullptr);
}

}  // namespace
