// The X11 capture layer against real Xvfb servers, and its fake server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <immintrin.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include "screencap_test_server.h"
#include "screencap_test_util.h"
#include "session.h"
#include "socket_reads.h"
#include "vyra_desktop.h"
#include "vyra_screencap.h"
#include "vyra_test_wait.h"

using vyra::test::Open;
using vyra::test::PatternPixel;
using vyra::test::Pixels;
using vyra::test::Reference;
using vyra::test::ScrXServer;
using vyra::test::SessionPtr;

namespace {

// Each test on this fixture gets its own server process of 640 by 480 pixels, painted before the
// body runs, so a test may kill or stop it, or rearrange its monitors, without touching the next.
// Tests open their session afterwards and use the server's own display connection as the other
// client.
class ScreencapX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no test runs against a server
        // that did not start.
        ASSERT_TRUE(server_.Start(640, 480));
        server_.PaintPattern();
    }
    ScrXServer server_;
};

TEST_F(ScreencapX11, SharedAndPlainCopiesEqualTheServersPicture)
{
    SessionPtr s = Open();
    // Taken once, before the loop, so both ways of copying are held to the same picture.
    const std::vector<uint32_t> ref = Reference(server_.display(), 30, 20, 300, 200);
    for (int shared : {1, 0}) {
        VyraScrUseSharedMemory(s.get(), shared);
        uint8_t *p = nullptr;
        int32_t stride = 0;
        // Starts at -1, which is neither answer, so the comparison below also proves that the call
        // filled it in.
        int32_t viaShm = -1;
        ASSERT_EQ(VyraScrCopy(s.get(), 30, 20, 300, 200, &p, &stride, &viaShm), VYRA_SCR_OK);
        EXPECT_EQ(viaShm, shared);
        EXPECT_EQ(Pixels(p, stride, 300, 200), ref);
        // Ties the copy to absolute coordinates: its first pixel must be the pattern's at (30,
        // 20). The comparison above alone would pass if both readings were off by the same amount.
        EXPECT_EQ(Pixels(p, stride, 1, 1)[0], PatternPixel(30, 20));
    }
    // A rectangle outside the root window is the server's refusal, not a crash.
    uint8_t *p = nullptr;
    int32_t stride = 0;
    // 600 + 100 reaches past the width of 640. The loop ended with shared memory off, so this is
    // the plain path's refusal; the last copy then shows that the session still works after it,
    // with shared memory back on.
    EXPECT_EQ(VyraScrCopy(s.get(), 600, 0, 100, 10, &p, &stride, nullptr), VYRA_SCR_ERR_X);
    EXPECT_EQ(VyraScrCopy(s.get(), 0, 0, 0, 10, &p, &stride, nullptr), VYRA_SCR_ERR_PARAM);
    VyraScrUseSharedMemory(s.get(), 1);
    EXPECT_EQ(VyraScrCopy(s.get(), 0, 0, 640, 480, &p, &stride, nullptr), VYRA_SCR_OK);
}

TEST(Screencap, BottomUpPassReversesRowsAndDropsTheFourthByte)
{
    const int w = 11;  // two blocks of four and three single pixels
    const int h = 3;
    std::vector<uint8_t> src(static_cast<size_t>(w) * h * 4);
    // The 132 source bytes all differ, since 7 is odd and there are fewer than 256 of them. A
    // swapped row, pixel or channel therefore cannot match by chance.
    for (size_t i = 0; i < src.size(); ++i) {
        src[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    const int dstStride = 36;  // 33 bytes of pixels and three of padding
    std::vector<uint8_t> dst(static_cast<size_t>(dstStride) * h, 0xEE);
    VyraScrBgraToBgr24BottomUp(src.data(), w * 4, dst.data(), dstStride, w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) {
                // Source row y lands in row h - 1 - y. With y = 0 and x = 1 the blue byte src[4]
                // must be at dst[2 * 36 + 3], which is dst[75].
                EXPECT_EQ(dst[static_cast<size_t>(h - 1 - y) * dstStride + 3 * x + c], src[(y * w + x) * 4 + c]);
            }
        }
        // The first padding byte sits right after the 33 pixel bytes, where a block store that
        // runs too wide would show.
        EXPECT_EQ(dst[static_cast<size_t>(y) * dstStride + 33], 0xEE);
    }
}

// Both row passes against the byte-by-byte rule at every width around the block sizes (4 and 16
// pixels), checking that nothing past the row's last byte is written.
TEST(Screencap, RowPassesAgreeWithThePlainRuleAtEveryWidth)
{
    using vyra::screencap::RowPass;
    // All three share one signature and must give identical bytes; the plain one runs on every CPU
    // and the other two need SSSE3.
    const RowPass passes[] = {vyra::screencap::BgraToBgr24RowPlain, vyra::screencap::BgraToBgr24RowSsse3,
                              vyra::screencap::BgraToBgr24RowSsse3Stream};
    for (RowPass pass : passes) {
        // Calling an SSSE3 pass on a CPU without it would end the test process with an illegal
        // instruction, so those passes are left out there.
        if (pass != vyra::screencap::BgraToBgr24RowPlain && !__builtin_cpu_supports("ssse3")) {
            continue;
        }
        // The streaming pass writes around the cache only into a 16-byte aligned row; both cases.
        for (size_t offset : {0, 1}) {
            // Up to 70 = 4 * 16 + 6 pixels, so a row can hold several large blocks, a small one
            // and single pixels, and each length of remainder occurs.
            for (int w = 1; w <= 70; ++w) {
                std::vector<uint8_t> in(static_cast<size_t>(w) * 4);
                for (size_t i = 0; i < in.size(); ++i) {
                    // Adding the width shifts the pattern from one width to the next, so bytes
                    // that fit one width do not fit its neighbour.
                    in[i] = static_cast<uint8_t>(i * 13 + w);
                }
                // 242 bytes. The most that is looked at is the offset 1 plus 210 pixel bytes plus
                // 16 guard bytes, 227 in all. The alignment makes offset 0 the aligned case and
                // offset 1 the unaligned one.
                alignas(16) uint8_t buffer[70 * 3 + 32];
                memset(buffer, 0xEE, sizeof buffer);
                uint8_t *out = buffer + offset;
                const size_t size = static_cast<size_t>(w) * 3 + 16;
                pass(in.data(), out, w);
                // Streaming stores are weakly ordered and may wait in write-combining buffers; the
                // fence drains them before the bytes are checked.
                _mm_sfence();
                for (int x = 0; x < w; ++x) {
                    for (int c = 0; c < 3; ++c) {
                        ASSERT_EQ(out[3 * x + c], in[4 * x + c]) << "width " << w << " pixel " << x;
                    }
                }
                // The 16 bytes after the row must keep their fill, which catches a last vector
                // store that covers more than the pixels left.
                for (size_t i = static_cast<size_t>(w) * 3; i < size; ++i) {
                    ASSERT_EQ(out[i], 0xEE) << "width " << w;
                }
            }
        }
    }
}

// The banded copy: every band handed to the caller once, in order, before it is turned; the
// result the server's picture bottom-up, with and without shared memory; a refused rectangle
// leaves no answer queued for the next copy.
TEST_F(ScreencapX11, BandedCopyTurnsEachBandOnceIntoTheServersPicture)
{
    SessionPtr s = Open();
    const int x = 30;
    const int y = 21;
    const int w = 301;
    const int h = 403;  // some whole bands and a short one
    // 903 bytes of pixels and 5 of padding, so a stride mistaken for the row's length slants the
    // picture and a write too far hits the fill.
    const int dstStride = w * 3 + 5;
    const std::vector<uint32_t> ref = Reference(server_.display(), x, y, w, h);
    struct Seen {
        std::vector<std::pair<int32_t, int32_t>> bands;
    };
    // It captures nothing, so it converts to the plain function pointer the call takes; what it
    // records travels through the user pointer. The first row it is given counts from the top of
    // the rectangle, before the turn.
    const VyraScrBandFn mark = [](void *user, uint8_t *pixels, int32_t, int32_t first, int32_t rows) {
        static_cast<Seen *>(user)->bands.emplace_back(first, rows);
        // Drawn into the band: must show in the turned picture.
        pixels[0] = 0x56;
        pixels[1] = 0x34;
        pixels[2] = 0x12;
    };
    for (int shared : {1, 0}) {
        SCOPED_TRACE(shared);
        VyraScrUseSharedMemory(s.get(), shared);
        std::vector<uint8_t> dst(static_cast<size_t>(dstStride) * h, 0xEE);
        Seen seen;
        ASSERT_EQ(VyraScrCopyBottomUp(s.get(), x, y, w, h, dst.data(), dstStride, mark, &seen), VYRA_SCR_OK);
        // Each band must begin where the one before ended and the last must end at h. Together
        // that rules out gaps, overlaps, repeats and a wrong order.
        int32_t next = 0;
        for (const auto &[first, rows] : seen.bands) {
            EXPECT_EQ(first, next);
            EXPECT_GT(rows, 0);
            next = first + rows;
        }
        EXPECT_EQ(next, h);
        // With shared memory the picture comes in several bands; without it the whole rectangle is
        // one band, and the function is called once.
        if (shared != 0) {
            EXPECT_GT(seen.bands.size(), 1u);
        } else {
            EXPECT_EQ(seen.bands.size(), 1u);
        }
        std::vector<uint32_t> expected = ref;
        for (const auto &band : seen.bands) {
            // The mark went into the first pixel of each band's first row, so it is expected at
            // index first * w of the top-down reference, for instance 0 for the first band.
            expected[static_cast<size_t>(band.first) * w] = 0x123456;
        }
        std::vector<uint32_t> got;
        for (int j = 0; j < h; ++j) {
            // Picture row j is stored in row h - 1 - j: the top row, j = 0, begins at byte 402 *
            // 908 = 365016. Reading it back this way yields top-down pixels that compare directly
            // with the reference.
            const uint8_t *row = dst.data() + static_cast<size_t>(h - 1 - j) * dstStride;
            for (int i = 0; i < w; ++i) {
                got.push_back((uint32_t{row[3 * i + 2]} << 16) | (uint32_t{row[3 * i + 1]} << 8) | row[3 * i]);
            }
            for (int k = w * 3; k < dstStride; ++k) {
                ASSERT_EQ(row[k], 0xEE);
            }
        }
        EXPECT_EQ(got, expected);
        // No band function: the plain picture.
        ASSERT_EQ(VyraScrCopyBottomUp(s.get(), x, y, w, h, dst.data(), dstStride, nullptr, nullptr), VYRA_SCR_OK);
        // The top-left pixel lies in the last stored row, and offset 2 is its red byte. The copy
        // before had put the mark there, so the server's own value must have replaced it.
        EXPECT_EQ(dst[static_cast<size_t>(h - 1) * dstStride + 2], (ref[0] >> 16) & 0xFF);

        // The buffer and stride are large enough for 100 by 90 pixels; only the right edge at 700
        // is outside the screen, so the refusal has to come from the server.
        EXPECT_EQ(VyraScrCopyBottomUp(s.get(), 600, 0, 100, 90, dst.data(), dstStride, nullptr, nullptr),
                  VYRA_SCR_ERR_X);
        EXPECT_EQ(VyraScrCopyBottomUp(s.get(), x, y, w, h, nullptr, dstStride, nullptr, nullptr), VYRA_SCR_ERR_PARAM);
        // 902 bytes, one less than a row of 301 pixels needs.
        EXPECT_EQ(VyraScrCopyBottomUp(s.get(), x, y, w, h, dst.data(), w * 3 - 1, nullptr, nullptr),
                  VYRA_SCR_ERR_PARAM);
        // After the refusals a full copy must work again with as many bands as before. The monitor
        // query that follows checks that replies still match their requests on this connection.
        Seen after;
        ASSERT_EQ(VyraScrCopyBottomUp(s.get(), x, y, w, h, dst.data(), dstStride, mark, &after), VYRA_SCR_OK);
        EXPECT_EQ(after.bands.size(), seen.bands.size());
        VyraScrMonitor m[4];
        uint32_t n = 0;
        EXPECT_EQ(VyraScrGetMonitors(s.get(), m, 4, &n), VYRA_SCR_OK);
    }
}

TEST(Screencap, SixteenBitScreenIsReadWithoutSharedMemory)
{
    ScrXServer server;
    ASSERT_TRUE(server.Start(320, 240, 16));
    // Colours a 5/6/5 screen holds exactly.
    auto block = [](int x, int y) -> uint32_t {
        // Every channel is either zero or full, and both ends survive the trip through 5 or 6 bits
        // without rounding.
        static const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0xFFFF00};
        // Blocks of 40 by 60 pixels: at (100, 70) the index is 2 + 2 * 1 = 4, which is black.
        return colours[(x / 40 + 2 * (y / 60)) % 6];
    };
    server.Paint(block);
    SessionPtr s = Open();
    uint8_t *p = nullptr;
    int32_t stride = 0;
    int32_t viaShm = -1;
    ASSERT_EQ(VyraScrCopy(s.get(), 0, 0, 320, 240, &p, &stride, &viaShm), VYRA_SCR_OK);
    // Shared memory was not switched off here; the session itself must fall back to the plain way
    // on a screen of this depth.
    EXPECT_EQ(viaShm, 0);
    const std::vector<uint32_t> got = Pixels(p, stride, 320, 240);
    // The steps of 7 and 9 share no factor with the block sizes 60 and 40, so the samples fall at
    // changing places within the blocks.
    for (int y = 0; y < 240; y += 7) {
        for (int x = 0; x < 320; x += 9) {
            ASSERT_EQ(got[static_cast<size_t>(y) * 320 + x], block(x, y)) << x << "," << y;
        }
    }
}

TEST_F(ScreencapX11, MonitorsCarryOurVirtualDisplaysIdAndAgreeWithTheDesktop)
{
    // The second monitor is only 240 rows high on a screen of 480, so a height taken from the
    // screen instead of the monitor would show.
    ASSERT_TRUE(server_.SetMonitors({{"DP-7", 0, 0, 320, 480, true}, {"VyraDisplay(App)", 320, 0, 320, 240, false}}));
    SessionPtr s = Open();
    VyraScrMonitor m[VYRA_SCR_MONITOR_MAX];
    uint32_t n = 0;
    ASSERT_EQ(VyraScrGetMonitors(s.get(), m, VYRA_SCR_MONITOR_MAX, &n), VYRA_SCR_OK);
    ASSERT_EQ(n, 2u);
    VyraDeskMonitor desk[VYRA_DESK_MONITOR_MAX];
    uint32_t deskCount = 0;
    // This call takes no session, so it is a separate reading of the same layout. The lists are
    // matched by name below because their order need not agree.
    ASSERT_EQ(VyraDeskGetMonitors(desk, VYRA_DESK_MONITOR_MAX, &deskCount), VYRA_DESK_OK);
    ASSERT_EQ(deskCount, n);
    for (uint32_t i = 0; i < n; ++i) {
        bool found = false;
        for (uint32_t j = 0; j < deskCount; ++j) {
            if (strcmp(desk[j].name, m[i].name) == 0) {
                found = true;
                EXPECT_EQ(desk[j].x, m[i].x);
                EXPECT_EQ(desk[j].y, m[i].y);
                EXPECT_EQ(desk[j].width, m[i].width);
                EXPECT_EQ(desk[j].height, m[i].height);
                EXPECT_EQ(desk[j].primary, m[i].primary);
            }
        }
        EXPECT_TRUE(found) << m[i].name;
        EXPECT_EQ(m[i].active, 1) << m[i].name;
        EXPECT_EQ(m[i].rotation, 0);
        if (strcmp(m[i].name, "VyraDisplay(App)") == 0) {
            // This monitor has no output and hence no EDID, so its id has to come from its name.
            EXPECT_STREQ(m[i].deviceId, "APP0001");
            EXPECT_EQ(m[i].outputs, 0u);
        } else {
            EXPECT_STREQ(m[i].deviceId, "");  // Xvfb's output has no EDID
            EXPECT_EQ(m[i].outputs, 1u);
            EXPECT_EQ(m[i].primary, 1);
        }
    }
}

// The session keeps the monitor list between queries; every layout change another client makes
// shows in the next query of the same session, also when a cursor wait read the notice first.
// The monitor check that rides with a copy: a copy only while the list is the one last asked for,
// VYRA_SCR_CHANGED with nothing written otherwise, until the list is asked for again.
TEST_F(ScreencapX11, CheckedCopyWritesOnlyWhileTheMonitorListIsTheOneLastAsked)
{
    SessionPtr s = Open();
    const int x = 10;
    const int y = 7;
    const int w = 500;
    const int h = 421;
    const int dstStride = w * 3;
    std::vector<uint8_t> plain(static_cast<size_t>(dstStride) * h);
    // The unchecked copy is the yardstick: whenever the checked one succeeds, it must deliver
    // exactly these bytes.
    ASSERT_EQ(VyraScrCopyBottomUp(s.get(), x, y, w, h, plain.data(), dstStride, nullptr, nullptr), VYRA_SCR_OK);
    VyraScrMonitor m[VYRA_SCR_MONITOR_MAX];
    uint32_t n = 0;
    const auto askMonitors = [&] { ASSERT_EQ(VyraScrGetMonitors(s.get(), m, VYRA_SCR_MONITOR_MAX, &n), VYRA_SCR_OK); };
    // Changes a property of the output but no monitor's position or size, so comparing layouts
    // would miss it; the session has to act on the notice. The change is made on the server's own
    // connection, as another client would.
    const auto changeEdid = [&] {
        Display *d = server_.display();
        XRRScreenResources *res = XRRGetScreenResources(d, server_.root());
        ASSERT_TRUE(res != nullptr && res->noutput > 0);
        const uint8_t edid[16] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x46, 0xC3, 0x35, 0x27};
        XRRChangeOutputProperty(d, res->outputs[0], XInternAtom(d, "EDID", False), XA_INTEGER, 8, PropModeReplace,
                                edid, sizeof edid);
        XRRFreeScreenResources(res);
        // Returns only once the server has handled the request, so the change is in place before
        // the session's next call.
        XSync(d, False);
    };
    struct Step {
        const char *what;
        std::function<void()> before;
        int expected;
    };
    // The order matters, since each step starts from the state the one before left. A change keeps
    // answering VYRA_SCR_CHANGED until askMonitors runs, while a copy by itself never renews the
    // list. Forbidding shared memory gives the same answer although the list is current, and
    // allowing it again needs no new query.
    const Step steps[] = {
        {"no list asked yet", [] {}, VYRA_SCR_CHANGED},
        {"list asked", askMonitors, VYRA_SCR_OK},
        {"unchanged", [] {}, VYRA_SCR_OK},
        {"another client sets a monitor", [&] { ASSERT_TRUE(server_.SetMonitors({{"DP-7", 0, 0, 320, 480, true},
                                                                                 {"DP-8", 320, 0, 320, 480, false}})); },
         VYRA_SCR_CHANGED},
        {"still not asked again", [] {}, VYRA_SCR_CHANGED},
        {"asked again", askMonitors, VYRA_SCR_OK},
        {"an output's EDID changes (a notice)", changeEdid, VYRA_SCR_CHANGED},
        {"asked after the notice", askMonitors, VYRA_SCR_OK},
        {"shared memory forbidden", [&] { VyraScrUseSharedMemory(s.get(), 0); }, VYRA_SCR_CHANGED},
        {"shared memory allowed", [&] { VyraScrUseSharedMemory(s.get(), 1); }, VYRA_SCR_OK},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.before();
        // Filled afresh for each step, so a refused copy that wrote even one byte is found.
        std::vector<uint8_t> dst(plain.size(), 0xEE);
        int32_t rows = 0;
        // Adds up the rows of all bands: 421 after a whole copy, 0 when the copy is refused before
        // the first band.
        const VyraScrBandFn count = [](void *user, uint8_t *, int32_t, int32_t, int32_t r) {
            *static_cast<int32_t *>(user) += r;
        };
        ASSERT_EQ(VyraScrCopyBottomUpChecked(s.get(), x, y, w, h, dst.data(), dstStride, count, &rows), step.expected);
        if (step.expected == VYRA_SCR_OK) {
            EXPECT_EQ(rows, h);
            EXPECT_TRUE(dst == plain);
        } else {
            EXPECT_EQ(rows, 0);
            EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t b) { return b == 0xEE; }));
        }
    }
    std::vector<uint8_t> dst(plain.size());
    EXPECT_EQ(VyraScrCopyBottomUpChecked(s.get(), x, y, w, h, nullptr, dstStride, nullptr, nullptr), VYRA_SCR_ERR_PARAM);
    EXPECT_EQ(VyraScrCopyBottomUpChecked(s.get(), x, y, w, h, dst.data(), w * 3 - 1, nullptr, nullptr),
              VYRA_SCR_ERR_PARAM);
    // A rectangle outside the screen is the server's refusal, as with the plain copy.
    EXPECT_EQ(VyraScrCopyBottomUpChecked(s.get(), 600, 0, 100, 90, dst.data(), dstStride, nullptr, nullptr),
              VYRA_SCR_ERR_X);
    server_.Kill();
    EXPECT_EQ(VyraScrCopyBottomUpChecked(s.get(), x, y, w, h, dst.data(), dstStride, nullptr, nullptr),
              VYRA_SCR_ERR_GONE);

    VyraScrSession *fake = nullptr;
    ASSERT_EQ(VyraScrOpenFake(&fake), VYRA_SCR_OK);
    // A fake session on which no monitor list was asked for answers this well-formed copy of one
    // pixel with VYRA_SCR_CHANGED.
    EXPECT_EQ(VyraScrCopyBottomUpChecked(fake, 0, 0, 1, 1, dst.data(), 3, nullptr, nullptr), VYRA_SCR_CHANGED);
    VyraScrClose(fake);
}

TEST_F(ScreencapX11, MonitorListFollowsChangesOfOtherClients)
{
    SessionPtr s = Open();
    // Puts cursor notices on the same connection as the layout notices, so that a cursor wait can
    // meet a layout notice.
    ASSERT_EQ(VyraScrWatchCursor(s.get()), VYRA_SCR_OK);
    struct Step {
        std::vector<vyra::test::ScrTestMonitor> layout;
        bool waitCursorFirst;
    };
    const Step steps[] = {
        {{{"DP-7", 0, 0, 640, 480, true}}, false},
        {{{"DP-7", 0, 0, 320, 480, true}, {"VyraDisplay(App)", 320, 0, 320, 240, false}}, false},
        {{{"DP-7", 0, 0, 320, 480, false}, {"VyraDisplay(App)", 320, 0, 320, 240, true}}, true},
        {{{"DP-7", 0, 0, 320, 480, true}, {"DP-8", 320, 0, 320, 480, false}}, false},
        {{{"DP-7", 0, 0, 640, 480, true}}, true},
    };
    VyraScrMonitor m[VYRA_SCR_MONITOR_MAX];
    uint32_t n = 0;
    // Fills the kept list first, so every step below has to replace an answer the session already
    // holds.
    ASSERT_EQ(VyraScrGetMonitors(s.get(), m, VYRA_SCR_MONITOR_MAX, &n), VYRA_SCR_OK);
    for (size_t k = 0; k < sizeof steps / sizeof steps[0]; ++k) {
        const Step &step = steps[k];
        ASSERT_TRUE(server_.SetMonitors(step.layout));
        if (step.waitCursorFirst) {
            // The result does not matter. The wait may take the layout notice off the connection
            // while looking for a cursor one, and the query after it must still see the new
            // layout.
            VyraScrWaitCursorChange(s.get(), 50);
        }
        // The first round has to notice the change, and the second must repeat the same answer
        // with nothing new to notice.
        for (int repeat = 0; repeat < 2; ++repeat) {
            ASSERT_EQ(VyraScrGetMonitors(s.get(), m, VYRA_SCR_MONITOR_MAX, &n), VYRA_SCR_OK);
            ASSERT_EQ(n, step.layout.size()) << "step " << k;
            for (const vyra::test::ScrTestMonitor &want : step.layout) {
                bool found = false;
                for (uint32_t i = 0; i < n; ++i) {
                    if (strcmp(m[i].name, want.name) == 0) {
                        found = true;
                        EXPECT_EQ(m[i].x, want.x) << "step " << k;
                        EXPECT_EQ(m[i].width, want.width) << "step " << k;
                        EXPECT_EQ(m[i].height, want.height) << "step " << k;
                        EXPECT_EQ(m[i].primary, want.primary ? 1 : 0) << "step " << k << " " << want.name;
                    }
                }
                EXPECT_TRUE(found) << "step " << k << " " << want.name;
            }
        }
    }
    // An EDID set on the output changes no monitor list, only its notice tells.
    std::vector<uint8_t> edid(128, 0);
    const uint8_t head[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x46, 0xC3, 0x35, 0x27};
    std::copy(head, head + 12, edid.begin());
    Display *d = server_.display();
    XRRScreenResources *res = XRRGetScreenResources(d, server_.root());
    ASSERT_TRUE(res != nullptr && res->noutput > 0);
    XRRChangeOutputProperty(d, res->outputs[0], XInternAtom(d, "EDID", False), XA_INTEGER, 8, PropModeReplace,
                            edid.data(), static_cast<int>(edid.size()));
    XRRFreeScreenResources(res);
    XSync(d, False);
    ASSERT_EQ(VyraScrGetMonitors(s.get(), m, VYRA_SCR_MONITOR_MAX, &n), VYRA_SCR_OK);
    // The last step left a single monitor, so the id of the first entry is the one to look at.
    ASSERT_EQ(n, 1u);
    EXPECT_STREQ(m[0].deviceId, "QVC2735");
}

// A layout that stays as it is costs no request however often the list is asked for (the
// capture asks every interval); a monitor another client sets or deletes, a change of the screen's
// size and an output's new EDID are each seen at the next ask, with one request.
TEST_F(ScreencapX11, StillLayoutAsksTheServerOnceAndEveryChangeIsSeen)
{
    SessionPtr s = Open();
    VyraScrMonitor m[VYRA_SCR_MONITOR_MAX];
    uint32_t n = 0;
    // Writes into m and n, which the checks further down read by reference, so they judge the
    // latest answer.
    const auto ask = [&] { return VyraScrGetMonitors(s.get(), m, VYRA_SCR_MONITOR_MAX, &n); };
    ASSERT_EQ(ask(), VYRA_SCR_OK);
    // The session's own count of monitor requests. It is read after the first ask, so the thirty
    // asks that follow must leave it where it is.
    const uint32_t first = s->monitorQueries.load();
    EXPECT_GE(first, 1u);
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(ask(), VYRA_SCR_OK);
    }
    EXPECT_EQ(s->monitorQueries.load(), first);
    // A still layout is answered from one look at the connection: the capture asks for it in
    // every interval of a still screen.
    {
        // Counts socket reads. Thirty asks must make at least 30, as otherwise a change could go
        // unseen, and at most 60, so two for each ask.
        vyra::test::ReadCount reads;
        for (int i = 0; i < 30; ++i) {
            ASSERT_EQ(ask(), VYRA_SCR_OK);
        }
        EXPECT_GE(reads.reads(), 30u);      // the connection is looked at each time
        EXPECT_LE(reads.reads(), 2u * 30u); // was twelve each
    }
    ASSERT_EQ(n, 1u);
    const auto findName = [&](const char *name) {
        for (uint32_t i = 0; i < n; ++i) {
            if (strcmp(m[i].name, name) == 0) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    Display *d = server_.display();
    // Each change builds on the layout left by the one before. The EDID row comes last and relies
    // on the deletion having left one monitor.
    const struct {
        const char *what;
        std::function<void()> change;
        std::function<bool()> seen;
    } changes[] = {
        {"another client sets a monitor",
         [&] { ASSERT_TRUE(server_.SetMonitors({{"DP-7", 0, 0, 320, 480, true}, {"DP-8", 320, 0, 320, 480, false}})); },
         [&] { return n == 2 && findName("DP-8") >= 0 && m[findName("DP-7")].width == 320; }},
        {"it lays one out anew",
         [&] { ASSERT_TRUE(server_.SetMonitors({{"DP-7", 0, 0, 320, 480, false}, {"DP-8", 320, 0, 320, 480, true}})); },
         [&] { return n == 2 && findName("DP-8") >= 0 && m[findName("DP-8")].primary == 1; }},
        {"it deletes one",
         [&] { ASSERT_TRUE(server_.SetMonitors({{"DP-7", 0, 0, 640, 480, true}})); },
         [&] { return n == 1 && findName("DP-7") == 0 && m[0].width == 640; }},
        {"an output's EDID",
         [&] {
             std::vector<uint8_t> edid(128, 0);
             const uint8_t head[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x46, 0xC3, 0x35, 0x27};
             std::copy(head, head + 12, edid.begin());
             XRRScreenResources *res = XRRGetScreenResources(d, server_.root());
             ASSERT_TRUE(res != nullptr && res->noutput > 0);
             XRRChangeOutputProperty(d, res->outputs[0], XInternAtom(d, "EDID", False), XA_INTEGER, 8,
                                     PropModeReplace, edid.data(), static_cast<int>(edid.size()));
             XRRFreeScreenResources(res);
             XSync(d, False);
         },
         [&] { return n == 1 && strcmp(m[0].deviceId, "QVC2735") == 0; }},
    };
    for (const auto &c : changes) {
        SCOPED_TRACE(c.what);
        c.change();
        // Read after the change was made but before the ask, so the rise checked below belongs to
        // the ask alone.
        const uint32_t before = s->monitorQueries.load();
        ASSERT_EQ(ask(), VYRA_SCR_OK);
        EXPECT_TRUE(c.seen());
        EXPECT_GE(s->monitorQueries.load(), before + 1);
        // Once the change is taken in, ten more asks must cost no request and still give the
        // changed layout.
        const uint32_t settled = s->monitorQueries.load();
        for (int i = 0; i < 10; ++i) {
            ASSERT_EQ(ask(), VYRA_SCR_OK);
        }
        EXPECT_TRUE(c.seen());
        EXPECT_EQ(s->monitorQueries.load(), settled);
    }
}

TEST_F(ScreencapX11, CursorImageHotspotSerialAndShapeNotices)
{
    SessionPtr s = Open();
    ASSERT_EQ(VyraScrWatchCursor(s.get()), VYRA_SCR_OK);
    std::vector<uint32_t> pixels(16 * 12);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Alpha runs through 255, 128 and 0, and a colour never exceeds its alpha, as
        // premultiplied pixels require. For i = 100, alpha is 128 and c is 12800 / 255 = 50, which
        // gives 0x80321910.
        const uint32_t a = (i % 3 == 0) ? 0xFF : (i % 3 == 1 ? 0x80 : 0);
        const uint32_t c = (a * (i & 0xFF)) / 255;  // premultiplied
        pixels[i] = (a << 24) | (c << 16) | ((c / 2) << 8) | (c / 3);
    }
    server_.DefineCursor(16, 12, 3, 5, pixels);
    server_.MovePointer(100, 60);
    // Shape and position are set through another connection, so this polls until both have
    // arrived. Null pixels with a capacity of 0 ask for the description alone.
    ASSERT_TRUE(vyra::test::WaitFor([&] {
        VyraScrCursorInfo info{};
        return VyraScrGetCursor(s.get(), &info, nullptr, 0) == VYRA_SCR_OK && info.width == 16 && info.x == 100;
    }, 30000));
    // The polling above has already seen the new cursor, yet the notice must still be there:
    // reading the image does not use it up.
    EXPECT_EQ(VyraScrWaitCursorChange(s.get(), 30000), 1);
    VyraScrCursorInfo info{};
    std::vector<uint32_t> got(16 * 12);
    ASSERT_EQ(VyraScrGetCursor(s.get(), &info, got.data(), static_cast<uint32_t>(got.size())), VYRA_SCR_OK);
    EXPECT_EQ(info.flags, VYRA_SCR_CURSOR_SHOWING);
    EXPECT_EQ(info.premultiplied, 1);
    EXPECT_EQ(info.xhot, 3);
    EXPECT_EQ(info.yhot, 5);
    EXPECT_EQ(info.height, 12u);
    EXPECT_EQ(info.y, 60);
    // The pixels come back as they were defined, still premultiplied, which is what the flag above
    // promises.
    EXPECT_EQ(got, pixels);
    int32_t px = 0;
    int32_t py = 0;
    ASSERT_EQ(VyraScrGetPointer(s.get(), &px, &py), VYRA_SCR_OK);
    EXPECT_EQ(px, 100);
    EXPECT_EQ(py, 60);
    const uint32_t firstSerial = info.serial;

    // A fully transparent cursor reads as hidden; its new shape is noticed.
    server_.DefineCursor(8, 8, 0, 0, std::vector<uint32_t>(64, 0));
    EXPECT_EQ(VyraScrWaitCursorChange(s.get(), 30000), 1);
    ASSERT_EQ(VyraScrGetCursor(s.get(), &info, nullptr, 0), VYRA_SCR_OK);
    EXPECT_EQ(info.flags, VYRA_SCR_CURSOR_HIDDEN);
    // The serial tells two shapes apart without comparing their pixels, so it must differ from the
    // first cursor's.
    EXPECT_NE(info.serial, firstSerial);
    // Nothing changes: no notice.
    EXPECT_EQ(VyraScrWaitCursorChange(s.get(), 50), 0);
}

// The pointer watch wakes a waiter when the pointer moves (whatever window it is over) or changes
// its shape, and not while it stands still.
TEST_F(ScreencapX11, PointerWatchWakesOnMotionAndShapeOnly)
{
    SessionPtr s = Open();
    // Without a watch a wait is refused at once instead of running into its time-out.
    EXPECT_EQ(VyraScrWaitPointerChange(s.get(), 0), VYRA_SCR_ERR_PARAM);  // nothing asked for yet
    ASSERT_EQ(VyraScrWatchPointer(s.get()), VYRA_SCR_OK);
    ASSERT_EQ(VyraScrWatchPointer(s.get()), VYRA_SCR_OK);  // asking again changes nothing
    // What came before (the fixture's own set-up) is read away: then nothing comes while still.
    while (VyraScrWaitPointerChange(s.get(), 50) == 1) {
    }
    EXPECT_EQ(VyraScrWaitPointerChange(s.get(), 50), 0);
    const struct {
        const char *what;
        std::function<void()> act;
    } changes[] = {
        {"motion", [&] { server_.MovePointer(300, 200); }},
        {"motion back", [&] { server_.MovePointer(20, 30); }},

        {"shape", [&] { server_.DefineCursor(4, 4, 1, 1, std::vector<uint32_t>(16, 0xFF102030u)); }},
    };
    for (const auto &c : changes) {
        c.act();
        // The long limit only bounds a failure; a working wait returns as soon as the notice
        // arrives.
        EXPECT_EQ(VyraScrWaitPointerChange(s.get(), 30000), 1) << c.what;
        // One action can bring more than one notice. Left unread, they would end the next row's
        // wait before its own action had any effect.
        while (VyraScrWaitPointerChange(s.get(), 50) == 1) {
        }
        EXPECT_EQ(VyraScrWaitPointerChange(s.get(), 50), 0) << c.what;
    }
}

// The caller's descriptor ends a pointer wait, on a server's session and on a fake one alike,
// as a thread that stops ends its own wait; it stays readable until the caller empties it.
TEST_F(ScreencapX11, ThePointerWaitEndsWhenTheCallersDescriptorIsReadable)
{
    SessionPtr s = Open();
    ASSERT_EQ(VyraScrWatchPointer(s.get()), VYRA_SCR_OK);
    while (VyraScrWaitPointerChange(s.get(), 50) == 1) {
    }
    VyraScrSession *fake = nullptr;
    ASSERT_EQ(VyraScrOpenFake(&fake), VYRA_SCR_OK);
    ASSERT_EQ(VyraScrWatchPointer(fake), VYRA_SCR_OK);
    // An eventfd with count 0 is not readable, so it ends no wait until something is written to
    // it.
    const int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ASSERT_GE(wake, 0);
    for (VyraScrSession *on : {s.get(), fake}) {
        EXPECT_EQ(VyraScrWaitPointerChangeOr(on, 20, wake), 0);
        std::thread stopper([wake] {
            const uint64_t one = 1;
            EXPECT_EQ(write(wake, &one, sizeof one), static_cast<ssize_t>(sizeof one));
        });
        // Ten minutes is far more than the test should take, so in practice only the descriptor
        // can end this wait. It makes no difference whether the thread writes before or after the
        // wait begins.
        EXPECT_EQ(VyraScrWaitPointerChangeOr(on, 600000, wake), 1);
        stopper.join();
        // The wait itself leaves the descriptor's count alone, so a second wait ends at once too.
        EXPECT_EQ(VyraScrWaitPointerChangeOr(on, 600000, wake), 1) << "until emptied";
        uint64_t n = 0;
        // Reading takes the whole count and sets it back to 0, after which the next wait can run
        // into its time-out again. This also readies the descriptor for the second session.
        EXPECT_EQ(read(wake, &n, sizeof n), static_cast<ssize_t>(sizeof n));
        EXPECT_EQ(VyraScrWaitPointerChangeOr(on, 20, wake), 0);
    }
    uint32_t begun = 0;
    uint32_t timedOut = 0;
    ASSERT_EQ(VyraScrFakePointerWaits(fake, &begun, &timedOut), VYRA_SCR_OK);
    // Four waits on the fake session: a time-out, two ended by the descriptor and a last time-out.
    EXPECT_EQ(begun, 4u);
    EXPECT_EQ(timedOut, 2u) << "a wait the descriptor ended is no time-out";
    close(wake);
    VyraScrClose(fake);
}

// A fake session's wait ends when its cursor is set, and counts its waits and time-outs.
TEST(ScreencapFake, PointerWaitEndsWhenTheCursorIsSet)
{
    VyraScrSession *fake = nullptr;
    ASSERT_EQ(VyraScrOpenFake(&fake), VYRA_SCR_OK);
    ASSERT_EQ(VyraScrWatchPointer(fake), VYRA_SCR_OK);
    // A wait of 0 ms only looks. It finds nothing and still counts as begun and as timed out.
    EXPECT_EQ(VyraScrWaitPointerChange(fake, 0), 0);
    VyraScrCursorInfo c{};
    c.flags = VYRA_SCR_CURSOR_SHOWING;
    c.x = 5;
    // The cursor may be set before the wait starts or during it; either way the wait must answer
    // 1, so a notice that comes early has to be kept.
    std::thread setter([&] { EXPECT_EQ(VyraScrFakeSetCursor(fake, &c, nullptr), VYRA_SCR_OK); });
    EXPECT_EQ(VyraScrWaitPointerChange(fake, 30000), 1);
    setter.join();
    // The wait before used up the notice. This third wait finds nothing, which makes three begun
    // and two timed out.
    EXPECT_EQ(VyraScrWaitPointerChange(fake, 0), 0);
    uint32_t begun = 0;
    uint32_t timedOut = 0;
    ASSERT_EQ(VyraScrFakePointerWaits(fake, &begun, &timedOut), VYRA_SCR_OK);
    EXPECT_EQ(begun, 3u);
    EXPECT_EQ(timedOut, 2u);
    VyraScrClose(fake);
}

TEST_F(ScreencapX11, LostServerFailsTheSessionNotTheProcess)
{
    SessionPtr s = Open();
    uint8_t *p = nullptr;
    int32_t stride = 0;
    ASSERT_EQ(VyraScrCopy(s.get(), 0, 0, 64, 64, &p, &stride, nullptr), VYRA_SCR_OK);
    EXPECT_EQ(VyraScrAlive(s.get()), 1);
    EXPECT_NE(VyraScrDisplay(s.get()), nullptr);
    server_.Kill();
    // Xlib by default ends the process when its connection breaks; here the loss has to come back
    // as a return code. This copy is the first call to meet it, and the calls after it must report
    // the same.
    int rc = VyraScrCopy(s.get(), 0, 0, 64, 64, &p, &stride, nullptr);
    EXPECT_EQ(rc, VYRA_SCR_ERR_GONE);
    std::vector<uint8_t> dst(64 * 64 * 3);
    EXPECT_EQ(VyraScrCopyBottomUp(s.get(), 0, 0, 64, 64, dst.data(), 64 * 3, nullptr, nullptr), VYRA_SCR_ERR_GONE);
    EXPECT_EQ(VyraScrAlive(s.get()), 0);
    // The display is no longer handed out once the session is lost, so callers have to expect null
    // here.
    EXPECT_EQ(VyraScrDisplay(s.get()), nullptr);
    VyraScrCursorInfo info{};
    EXPECT_EQ(VyraScrGetCursor(s.get(), &info, nullptr, 0), VYRA_SCR_ERR_GONE);
    VyraScrMonitor m[4];
    uint32_t n = 0;
    EXPECT_EQ(VyraScrGetMonitors(s.get(), m, 4, &n), VYRA_SCR_ERR_GONE);
}

TEST_F(ScreencapX11, LostServerFailsABandedCopy)
{
    SessionPtr s = Open();
    std::vector<uint8_t> dst(640 * 480 * 3);
    ASSERT_EQ(VyraScrCopyBottomUp(s.get(), 0, 0, 640, 480, dst.data(), 640 * 3, nullptr, nullptr), VYRA_SCR_OK);
    server_.Kill();
    // Here the banded copy is the first to meet the dead connection, where the test above lets the
    // plain copy find it. It must mark the session lost just the same, so the plain copy
    // afterwards fails too.
    EXPECT_EQ(VyraScrCopyBottomUp(s.get(), 0, 0, 640, 480, dst.data(), 640 * 3, nullptr, nullptr), VYRA_SCR_ERR_GONE);
    EXPECT_EQ(VyraScrAlive(s.get()), 0);
    uint8_t *p = nullptr;
    int32_t stride = 0;
    EXPECT_EQ(VyraScrCopy(s.get(), 0, 0, 64, 64, &p, &stride, nullptr), VYRA_SCR_ERR_GONE);
}

TEST_F(ScreencapX11, ProbeAnswersFromTheServersExtensions)
{
    EXPECT_EQ(VyraScrProbeDamageCapture(), 1);
    const std::string name = server_.Name();
    // With the server gone, the probe must answer 0 instead of failing, and opening must report
    // the missing display and leave the session pointer null.
    server_.Stop();
    EXPECT_EQ(VyraScrProbeDamageCapture(), 0);
    VyraScrSession *s = nullptr;
    EXPECT_EQ(VyraScrOpen(&s), VYRA_SCR_ERR_DISPLAY);
    EXPECT_EQ(s, nullptr);
}

TEST(Screencap, DeviceIdsFromEdidBlocks)
{
    // The first row is the shortest block that yields an id, 12 bytes. Each other row breaks one
    // condition: a byte too few, a wrong header byte, or a maker field without letters.
    struct Row {
        std::vector<uint8_t> edid;
        bool ok;
        const char *id;
    } rows[] = {
        {{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x46, 0xC3, 0x35, 0x27}, true, "QVC2735"},
        {{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x46, 0xC3, 0x35}, false, ""},        // short
        {{0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x46, 0xC3, 0x35, 0x27}, false, ""},  // header
        {{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x35, 0x27}, false, ""},  // no letters
    };
    for (const Row &r : rows) {
        // Empty beforehand, so a refused block must leave the text empty.
        char id[16] = "";
        EXPECT_EQ(vyra::screencap::EdidDeviceId(r.edid.data(), r.edid.size(), id, sizeof id), r.ok);
        EXPECT_STREQ(id, r.id);
    }
}

TEST(Screencap, FakeSessionAnswersWhatTheTestSet)
{
    VyraScrSession *raw = nullptr;
    ASSERT_EQ(VyraScrOpenFake(&raw), VYRA_SCR_OK);
    // From here the pointer owns the session and closes it, also when an assertion leaves the test
    // early.
    SessionPtr s(raw);
    EXPECT_EQ(VyraScrDisplay(s.get()), nullptr);
    VyraScrMonitor mon{};
    snprintf(mon.name, sizeof mon.name, "%s", "TYPEC");
    snprintf(mon.deviceId, sizeof mon.deviceId, "%s", "QVC2735");
    mon.width = 8;
    mon.height = 4;
    mon.rotation = 90;
    mon.active = 1;
    ASSERT_EQ(VyraScrFakeSetMonitors(s.get(), &mon, 1), VYRA_SCR_OK);
    VyraScrMonitor got[2];
    uint32_t n = 0;
    ASSERT_EQ(VyraScrGetMonitors(s.get(), got, 2, &n), VYRA_SCR_OK);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(got[0].rotation, 90);
    EXPECT_STREQ(got[0].deviceId, "QVC2735");

    std::vector<uint8_t> screen(8 * 4 * 4);
    for (size_t i = 0; i < screen.size(); ++i) {
        // Each of the 128 bytes holds its own index, so a copied byte tells where it came from.
        screen[i] = static_cast<uint8_t>(i);
    }
    ASSERT_EQ(VyraScrFakeSetScreen(s.get(), screen.data(), 8, 4, 32), VYRA_SCR_OK);
    uint8_t *p = nullptr;
    int32_t stride = 0;
    ASSERT_EQ(VyraScrCopy(s.get(), 2, 1, 4, 2, &p, &stride, nullptr), VYRA_SCR_OK);
    // The copy is packed to its own width, 4 pixels of 4 bytes, and does not keep the screen's
    // stride of 32.
    EXPECT_EQ(stride, 16);
    // Row 1 and column 2 begin at byte 1 * 32 + 2 * 4 = 40, and the byte there is 40.
    EXPECT_EQ(p[0], 32 + 8);
    p[0] = 0;  // the caller's copy: the screen keeps its pixel
    ASSERT_EQ(VyraScrCopy(s.get(), 2, 1, 4, 2, &p, &stride, nullptr), VYRA_SCR_OK);
    EXPECT_EQ(p[0], 32 + 8);
    // 6 + 4 = 10 is past the width of 8; the fake refuses it with the same code a real server's
    // refusal gives.
    EXPECT_EQ(VyraScrCopy(s.get(), 6, 0, 4, 2, &p, &stride, nullptr), VYRA_SCR_ERR_X);

    VyraScrCursorInfo c{};
    c.flags = VYRA_SCR_CURSOR_SUPPRESSED;
    c.width = 2;
    c.height = 1;
    c.monochrome = 1;
    // A monochrome cursor of 2 by 1 pixels is given four words here, twice its pixel count, and
    // the buffer that reads it back has room for all four.
    const uint32_t mask[4] = {0x00FFFFFF, 0x00FFFFFF, 0, 0};
    ASSERT_EQ(VyraScrFakeSetCursor(s.get(), &c, mask), VYRA_SCR_OK);
    VyraScrCursorInfo ci{};
    uint32_t pix[4] = {};
    ASSERT_EQ(VyraScrGetCursor(s.get(), &ci, pix, 4), VYRA_SCR_OK);
    EXPECT_EQ(ci.flags, VYRA_SCR_CURSOR_SUPPRESSED);
    EXPECT_EQ(pix[1], 0x00FFFFFFu);

    // Stands in for a killed server: later calls answer as they do on a real session whose
    // connection is lost.
    VyraScrFakeLose(s.get());
    EXPECT_EQ(VyraScrCopy(s.get(), 0, 0, 1, 1, &p, &stride, nullptr), VYRA_SCR_ERR_GONE);
}

}  // namespace
