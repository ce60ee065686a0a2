// Cursor blending, the cursor capturer's records and shapes over a fake desktop, and the pacing
// loop on a simulated clock.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

#include "capture_pacer.h"
#include "cursor_capturer.h"
#include "mouse_cursor.h"
#include "screen_session.h"
#include "vlink_clock.h"
#include "vlink_test_support.h"
#include "vyra_test_wait.h"

namespace {

// ---- pixel routines ----------------------------------------------------------------------------

std::vector<uint32_t> Turn(const std::vector<uint32_t> &src, int w, int h, int type)
{
    std::vector<uint32_t> dst(src.size());
    RotateRGBA(reinterpret_cast<const uint8_t *>(src.data()), reinterpret_cast<uint8_t *>(dst.data()), w, h, type);
    return dst;
}

TEST(CursorPixels, RotateTurnsAsStated)
{
    // 3 x 2:  a b c
    //         d e f
    const std::vector<uint32_t> src = {'a', 'b', 'c', 'd', 'e', 'f'};
    EXPECT_EQ(Turn(src, 3, 2, 1), (std::vector<uint32_t>{'c', 'f', 'b', 'e', 'a', 'd'}));  // counter-clockwise
    EXPECT_EQ(Turn(src, 3, 2, 2), (std::vector<uint32_t>{'f', 'e', 'd', 'c', 'b', 'a'}));
    EXPECT_EQ(Turn(src, 3, 2, 3), (std::vector<uint32_t>{'d', 'a', 'e', 'b', 'f', 'c'}));  // clockwise
    EXPECT_EQ(Turn(Turn(src, 3, 2, 1), 2, 3, 3), src);
}

TEST(CursorPixels, AlphaBlendTable)
{
    struct Row {
        uint32_t dest;
        uint32_t src;
        uint32_t out;
    } rows[] = {
        {0x11223344, 0x00FFFFFF, 0x11223344},  // alpha 0 keeps the pixel (even with colour)
        {0x11223344, 0xFF102030, 0xFF102030},  // alpha 255 copies all four bytes
        {0x7F808080, 0x80402010, 0x7F7F5F4F},  // 128 * 127 / 255 = 63, + 64, 32, 16; alpha kept
    };
    for (const Row &r : rows) {
        uint32_t d = r.dest;
        AlphaBlend(reinterpret_cast<uint8_t *>(&d), 4, reinterpret_cast<const uint8_t *>(&r.src), 4, DesktopSize(1, 1));
        EXPECT_EQ(d, r.out) << std::hex << r.dest << " " << r.src;
    }
}

TEST(CursorPixels, MaskCursorsAndTransparency)
{
    // 2 x 2 mask image: AND on top, XOR below. Pixel 0: AND white, XOR set -> inverting (opaque
    // black); pixel 1: AND white, XOR clear -> transparent, outlined white next to pixel 0;
    // pixel 2: AND black, XOR 0 -> opaque black; pixel 3: AND black, XOR white -> opaque white.
    const uint32_t mask[8] = {0x00FFFFFF, 0x00FFFFFF, 0, 0, 0x00FFFFFF, 0, 0, 0x00FFFFFF};
    const std::vector<uint32_t> image = MaskCursorToImage(mask, 2, 2);
    EXPECT_EQ(image, (std::vector<uint32_t>{0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}));
    const uint32_t clear[4] = {0x00FFFFFF, 0x00FFFFFF, 0, 0};
    EXPECT_TRUE(AllMaskTransparent(clear, 2, 2));
    EXPECT_FALSE(AllMaskTransparent(mask, 2, 4));
    EXPECT_TRUE(AllMaskTransparent(mask, 2, 1));
    VlinkGuid g{0x1234ABCD, 0x0102, 0xA0B0, {1, 2, 3, 4, 5, 6, 7, 0xFF}};
    EXPECT_EQ(GenerateGuid(g), "1234ABCD-0102-A0B0-0102-0304050607FF");
}

MouseCursor *RandomCursor(std::mt19937 &rng, int cw, int ch, const DesktopVector &hot)
{
    auto *image = new BasicDesktopFrame(DesktopSize(cw, ch));
    auto *p = reinterpret_cast<uint32_t *>(image->data());
    std::uniform_int_distribution<uint32_t> any;
    for (int i = 0; i < cw * ch; ++i) {
        const uint32_t a = std::uniform_int_distribution<uint32_t>(0, 3)(rng) == 0 ? 0 : (any(rng) & 0xFF);
        const uint32_t c = any(rng);
        const uint32_t r = ((c >> 16) & 0xFF) * a / 255;
        const uint32_t g = ((c >> 8) & 0xFF) * a / 255;
        const uint32_t b = (c & 0xFF) * a / 255;
        p[i] = (a << 24) | (r << 16) | (g << 8) | b;
    }
    return new MouseCursor(image, hot);
}

// Blending into a frame stored turned gives the turned blend of the upright frame.
TEST(CursorBlend, TurnedFrameEqualsTurnedBlend)
{
    std::mt19937 rng(7);
    const int W = 40;
    const int H = 24;
    for (int trial = 0; trial < 60; ++trial) {
        const int cw = std::uniform_int_distribution<int>(1, 20)(rng);
        const int ch = std::uniform_int_distribution<int>(1, 20)(rng);
        const DesktopVector hot(std::uniform_int_distribution<int>(0, cw - 1)(rng),
                                std::uniform_int_distribution<int>(0, ch - 1)(rng));
        std::unique_ptr<MouseCursor> cursor(RandomCursor(rng, cw, ch, hot));
        // Positions partly outside on every side included.
        const DesktopVector pos(std::uniform_int_distribution<int>(-15, W + 10)(rng),
                                std::uniform_int_distribution<int>(-15, H + 10)(rng));
        std::vector<uint32_t> upright(static_cast<size_t>(W) * H);
        for (auto &v : upright) {
            v = std::uniform_int_distribution<uint32_t>()(rng) | 0xFF000000;
        }
        std::vector<uint32_t> blended = upright;
        {
            std::shared_ptr<DesktopFrame> f =
                std::make_shared<DesktopFrame>(DesktopSize(W, H), W * 4, reinterpret_cast<uint8_t *>(blended.data()), nullptr);
            DesktopFrameWithCursor fc(f, *cursor, pos, DesktopRect(), true);
            fc.Blend(*cursor, JBXV_ROTATION_0);
        }
        const struct {
            JbxvRotationAngle angle;
            int type;
        } turns[] = {{JBXV_ROTATION_90, 1}, {JBXV_ROTATION_180, 2}, {JBXV_ROTATION_270, 3}};
        for (const auto &t : turns) {
            std::vector<uint32_t> stored = Turn(upright, W, H, t.type);
            std::shared_ptr<DesktopFrame> f = std::make_shared<DesktopFrame>(
                DesktopSize(W, H), W * 4, reinterpret_cast<uint8_t *>(stored.data()), nullptr);
            DesktopFrameWithCursor fc(f, *cursor, pos, DesktopRect(), true);
            fc.Blend(*cursor, t.angle);
            ASSERT_EQ(stored, Turn(blended, W, H, t.type))
                << "trial " << trial << " angle " << t.angle << " pos " << pos.x << "," << pos.y << " cursor " << cw
                << "x" << ch;
        }
    }
}

TEST(CursorBlend, RegionsBackupAndNegativeStarts)
{
    std::mt19937 rng(3);
    std::unique_ptr<MouseCursor> cursor(RandomCursor(rng, 8, 8, DesktopVector(2, 2)));
    std::vector<uint32_t> px(16 * 16, 0xFF000000);
    std::shared_ptr<DesktopFrame> f =
        std::make_shared<DesktopFrame>(DesktopSize(16, 16), 64, reinterpret_cast<uint8_t *>(px.data()), nullptr);
    f->mutable_updated_region()->AddRect(DesktopRect(0, 0, 1, 1));
    DesktopFrameWithCursor fc(f, *cursor, DesktopVector(1, 12), DesktopRect(5, 5, 6, 6), false);
    // Placed at position - hotspot and clipped; the old and the new cursor rectangles are updated.
    EXPECT_TRUE(fc.cursorRect().Equals(DesktopRect(0, 10, 7, 16)));
    EXPECT_EQ(fc.cursorOrigin().x, -1);
    EXPECT_TRUE(f->updated_region().IsEmpty());
    DesktopRegion expected(DesktopRect(0, 0, 1, 1));
    expected.AddRect(DesktopRect(0, 10, 7, 16));
    expected.AddRect(DesktopRect(5, 5, 6, 6));
    EXPECT_TRUE(fc.updated_region().Equals(expected));
    std::vector<uint32_t> backup(7 * 6);
    fc.BackupRegion(reinterpret_cast<uint8_t *>(backup.data()));
    EXPECT_EQ(backup, std::vector<uint32_t>(42, 0xFF000000));

    // A smaller cursor than the one placed starts left of its image: logged, clamped, and the
    // block stays inside it.
    VlinkLogCapture log;
    std::unique_ptr<MouseCursor> small(RandomCursor(rng, 3, 3, DesktopVector(0, 0)));
    fc.Blend(*small, JBXV_ROTATION_90);
    EXPECT_TRUE(log.Has("mouseLeft is negative number = -5"));  // 3 + (-1) - 7
    fc.Blend(*small, JBXV_ROTATION_180);
    EXPECT_TRUE(log.Has("mouseLeft is negative number = -3"));  // 3 + 10 - 16
}

// ---- the capturer over a fake desktop ---------------------------------------------------------

class FakeDesk {
public:
    FakeDesk()
    {
        VyraScrOpenFake(&session_);
        VlinkScreenSeamSetSessionOpener([](void *ctx) { return static_cast<FakeDesk *>(ctx)->session_; },
                                        [](void *, VyraScrSession *) {}, this);
    }
    ~FakeDesk()
    {
        VlinkScreenSeamSetSessionOpener(nullptr, nullptr, nullptr);
        VyraScrClose(session_);
    }
    void Set(int32_t flags, uint32_t serial, int32_t x, int32_t y, bool monochrome = false,
             const std::vector<uint32_t> &pixels = {})
    {
        VyraScrCursorInfo c{};
        c.flags = flags;
        c.serial = serial;
        c.x = x;
        c.y = y;
        c.monochrome = monochrome ? 1 : 0;
        c.premultiplied = monochrome ? 0 : 1;
        c.width = pixels.empty() ? 0 : 2;
        c.height = pixels.empty() ? 0 : static_cast<uint32_t>(pixels.size() / (monochrome ? 4 : 2));
        VyraScrFakeSetCursor(session_, &c, pixels.empty() ? nullptr : pixels.data());
    }
    VyraScrSession *session_ = nullptr;
};

struct Records {
    std::mutex mutex;
    std::vector<VlinkCursorSendData> got;
    std::vector<uint64_t> at;
};
Records *g_records = nullptr;

int Collect(const void *data, unsigned length, unsigned strmNo)
{
    EXPECT_EQ(length, 28u);
    EXPECT_EQ(strmNo, 9u);
    VlinkCursorSendData d;
    memcpy(&d, data, sizeof d);
    std::lock_guard<std::mutex> lock(g_records->mutex);
    g_records->got.push_back(d);
    g_records->at.push_back(VlinkNowNs());
    return 0;
}

VlinkMouseParam IndependentParams(uint32_t rate)
{
    VlinkMouseParam p{};
    p.strmNo = 9;
    p.isIndependent = 1;
    p.mouseBaseParam.framerate = rate;
    p.mouseShape = 0x55;
    p.mouseInfoSendFunc = Collect;
    return p;
}

void Place(CursorCapturer &c, int encodeW = 1920, int encodeH = 1080)
{
    c.SetPosOffset({100, 0, 2020, 1080});
    c.SetScreenCapResolution(1920, 1080, 0);
    c.SetEncodeResolution(static_cast<uint32_t>(encodeW), static_cast<uint32_t>(encodeH));
}

TEST(CursorCapture, RecordBytesAndParameterChecks)
{
    FakeDesk desk;
    Records records;
    g_records = &records;
    CursorCapturer c(-1);
    VlinkMouseParam p = IndependentParams(60);
    VlinkLogCapture log;
    p.mouseBaseParam.framerate = 0;
    EXPECT_EQ(c.SetCaptureParams(p), 1);
    p.mouseBaseParam.framerate = 61;
    EXPECT_EQ(c.SetCaptureParams(p), 1);
    EXPECT_TRUE(log.Has("Invalid framerate [61]"));
    p.mouseBaseParam.framerate = 60;
    p.mouseInfoSendFunc = nullptr;
    EXPECT_EQ(c.SetCaptureParams(p), 1);
    EXPECT_EQ(c.SetCaptureParams(IndependentParams(60)), 0);
    Place(c, 1280, 720);
    desk.Set(VYRA_SCR_CURSOR_SHOWING, 1, 100 + 960, 540);
    ASSERT_EQ(c.Capture(0), 0);
    ASSERT_EQ(records.got.size(), 1u);
    const uint8_t expected[28] = {0x55, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x02, 0x68, 0x01,
                                  0,    0, 0, 0, 32, 0, 32, 0, 32, 0, 128, 0};  // (640, 360) scaled
    EXPECT_EQ(memcmp(&records.got[0], expected, 28), 0);
    // Without a captured size every sample fails before any record.
    CursorCapturer unsized(-1);
    unsized.SetCaptureParams(IndependentParams(60));
    EXPECT_EQ(unsized.Capture(0), 1);
    EXPECT_TRUE(log.Has("invalid screen Width[0] height[0]"));
    EXPECT_EQ(records.got.size(), 1u);
    g_records = nullptr;
}

struct Step {
    int32_t flags;
    int32_t x;  // relative to the monitor
    int32_t y;
    uint32_t id;
    int16_t sentX;
};

struct SequenceCase {
    const char *name;
    int encodeWidth;
    bool monochromeTransparent;
    std::vector<Step> steps;
    int repeatLast;  // the last step is repeated this many times more, each expecting its id
};

TEST(CursorCapture, HoldOffTransparencyAndEdgesAsATable)
{
    std::vector<Step> holdOff = {{VYRA_SCR_CURSOR_SUPPRESSED, 10, 10, 0, 10}};
    for (int i = 0; i < 45; ++i) {
        holdOff.push_back({VYRA_SCR_CURSOR_SHOWING, 10, 10, 0, 10});  // still: hidden however long
    }
    for (int i = 0; i < 1; ++i) {
        holdOff.push_back({VYRA_SCR_CURSOR_SHOWING, 11, 10, 0x55, 11});  // moved and 40 passed
    }
    std::vector<Step> movedEarly = {{VYRA_SCR_CURSOR_SUPPRESSED, 10, 10, 0, 10}};
    for (int i = 1; i < 40; ++i) {
        movedEarly.push_back({VYRA_SCR_CURSOR_SHOWING, 10 + i, 10, 0, static_cast<int16_t>(10 + i)});
    }
    movedEarly.push_back({VYRA_SCR_CURSOR_SHOWING, 60, 10, 0x55, 60});  // the 40th showing sample
    std::vector<Step> transparent;
    for (int i = 1; i <= 64; ++i) {
        transparent.push_back({VYRA_SCR_CURSOR_SHOWING, 5, 5, i == 64 ? 0u : 0x55u, 5});
    }
    const std::vector<SequenceCase> cases = {
        {"hold-off until moved", 1920, false, holdOff, 0},
        {"hold-off for 40 samples", 1920, false, movedEarly, 0},
        {"only every 64th sample checks the mask", 1920, true, transparent, 0},
        {"hidden system cursor", 1920, false, {{VYRA_SCR_CURSOR_HIDDEN, 5, 5, 0, 5}}, 0},
        {"1088 holds x to 1080",
         1088,
         false,
         {{VYRA_SCR_CURSOR_SHOWING, 1085 * 1920 / 1088, 5, 0x55, 1080}},
         0},
        // Left of the monitor: outside, and never moved onto its right edge.
        {"left of the monitor", 1088, false, {{VYRA_SCR_CURSOR_SHOWING, -30, 5, 0, -17}}, 0},
        {"above the monitor", 1920, false, {{VYRA_SCR_CURSOR_SHOWING, 5, -3, 0, 5}}, 0},
    };
    for (const SequenceCase &c : cases) {
        FakeDesk desk;
        Records records;
        g_records = &records;
        CursorCapturer cap(-1);
        cap.SetCaptureParams(IndependentParams(30));
        Place(cap, c.encodeWidth, 1080);
        const std::vector<uint32_t> clearMask = {0x00FFFFFF, 0x00FFFFFF, 0, 0};
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step &s = c.steps[i];
            desk.Set(s.flags, 1, 100 + s.x, s.y, c.monochromeTransparent, c.monochromeTransparent ? clearMask
                                                                                                   : std::vector<uint32_t>{});
            ASSERT_EQ(cap.Capture(0), 0) << c.name << " step " << i;
            ASSERT_EQ(records.got.size(), i + 1) << c.name;
            EXPECT_EQ(records.got[i].cursorID, s.id) << c.name << " step " << i;
            EXPECT_EQ(records.got[i].PosXInVideo, s.sentX) << c.name << " step " << i;
        }
        if (std::string(c.name) == "left of the monitor" || std::string(c.name) == "above the monitor") {
            EXPECT_EQ(cap.OutScreenCount(), 1u) << c.name;
        }
        g_records = nullptr;
    }
}

TEST(CursorCapture, FrameModeShapes)
{
    FakeDesk desk;
    CursorCapturer cap(-1);
    VlinkMouseParam p = IndependentParams(30);
    p.isIndependent = 0;
    cap.SetCaptureParams(p);
    Place(cap);
    std::vector<std::unique_ptr<MouseCursor>> shapes;
    std::vector<DesktopVector> positions;
    cap.RegisterCursorFunc([&](MouseCursor *m) { shapes.emplace_back(m); },
                           [&](const DesktopVector &v) { positions.push_back(v); });
    const std::vector<uint32_t> px = {0xFF112233, 0x80404040, 0, 0xFFFFFFFF};
    desk.Set(VYRA_SCR_CURSOR_SHOWING, 7, 150, 40, false, px);
    ASSERT_EQ(cap.Capture(1), 0);
    ASSERT_EQ(cap.Capture(1), 0);  // same handle: no new shape
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(memcmp(shapes[0]->image()->data(), px.data(), 16), 0);
    EXPECT_EQ(positions.back().x, 50);  // unscaled, relative to the monitor
    desk.Set(VYRA_SCR_CURSOR_SHOWING, 8, 150, 40, false, px);
    cap.Capture(1);
    EXPECT_EQ(shapes.size(), 2u);
    desk.Set(VYRA_SCR_CURSOR_HIDDEN, 8, 150, 40, false, px);
    cap.Capture(1);
    cap.Capture(1);
    ASSERT_EQ(shapes.size(), 3u);  // the standard arrow, once
    EXPECT_EQ(shapes[2]->image()->size().width, kStandardArrowSize);
    EXPECT_EQ(memcmp(shapes[2]->image()->data(), StandardArrow().data(), 4 * 32 * 32), 0);
    desk.Set(VYRA_SCR_CURSOR_SUPPRESSED, 8, 150, 40, false, px);
    cap.Capture(1);
    ASSERT_EQ(shapes.size(), 4u);
    EXPECT_EQ(shapes[3]->image()->size().width, 0);
    EXPECT_EQ(shapes[3]->hotspot().x, 0);
    // A monochrome cursor is built from its masks.
    const std::vector<uint32_t> mask = {0x00FFFFFF, 0x00FFFFFF, 0, 0, 0x00FFFFFF, 0, 0, 0x00FFFFFF};
    desk.Set(VYRA_SCR_CURSOR_SHOWING, 9, 150, 40, true, mask);
    cap.Capture(1);
    ASSERT_EQ(shapes.size(), 5u);
    EXPECT_EQ(shapes[4]->image()->size().height, 2);
    EXPECT_EQ(reinterpret_cast<const uint32_t *>(shapes[4]->image()->data())[3], 0xFFFFFFFFu);
}

// ---- pacing on a simulated clock ---------------------------------------------------------------

std::atomic<uint64_t> g_fakeNs{0};
std::atomic<uint64_t> g_fakeSleeps{0};
const VlinkClockSeam kFakeClock = {[] { return g_fakeNs.load(); },
                                   [](uint32_t ms) {
                                       g_fakeSleeps.fetch_add(1);
                                       g_fakeNs.fetch_add(uint64_t{ms} * 1000000);
                                   },
                                   [] { return 2; }};

TEST(CapturePacer, TicksOnScheduleOverTenSimulatedSeconds)
{
    for (uint32_t rate : {30u, 60u}) {
        g_fakeNs = 5000000000ULL;
        g_fakeSleeps = 0;
        VlinkSeamSetClock(&kFakeClock);
        std::atomic<uint8_t> running{1};
        std::vector<uint64_t> ticks;
        const uint64_t start = g_fakeNs.load();
        VlinkRunPacedLoop(
            running, [rate] { return rate; },
            [&] {
                ticks.push_back(g_fakeNs.load() - start);
                if (g_fakeNs.load() - start >= 10000000000ULL) {
                    running = 0;
                }
            });
        VlinkSeamSetClock(nullptr);
        ASSERT_EQ(ticks.size(), 10 * rate + 1) << rate;
        // The thread wakes once per interval: one sleep to the next tick, not steps towards it.
        EXPECT_LE(g_fakeSleeps.load(), 10 * rate) << rate;
        for (size_t k = 0; k < ticks.size(); ++k) {
            // Tick k at k / rate seconds (the schedule never drifts), at most 1 ms late.
            const double ideal = static_cast<double>(k) * 1e9 / rate;
            EXPECT_GE(static_cast<double>(ticks[k]), ideal - 2) << rate << " tick " << k;
            EXPECT_LT(static_cast<double>(ticks[k]), ideal + 1e6 + 2) << rate << " tick " << k;
        }
    }
}

TEST(CursorCapture, IndependentThreadSkipsTwoSecondsOfSamples)
{
    FakeDesk desk;
    desk.Set(VYRA_SCR_CURSOR_SHOWING, 1, 150, 40);
    Records records;
    g_records = &records;
    g_fakeNs = 1000000000ULL;
    VlinkSeamSetClock(&kFakeClock);
    const uint64_t start = g_fakeNs.load();
    {
        CursorCapturer cap(-1);
        cap.SetCaptureParams(IndependentParams(10));
        Place(cap);
        ASSERT_EQ(cap.StartCapture(), 0);
        ASSERT_TRUE(vyra::test::WaitFor(
            [&] {
                std::lock_guard<std::mutex> lock(records.mutex);
                return records.got.size() >= 3;
            },
            30000));
        cap.StopCapture();
        EXPECT_FALSE(cap.IsRunning());
    }
    VlinkSeamSetClock(nullptr);
    // 20 samples (2 x 10) skipped: the first record at 2 s, then every 100 ms.
    EXPECT_GE(records.at[0] - start, 2000000000ULL);
    EXPECT_LT(records.at[0] - start, 2001000000ULL);
    EXPECT_GE(records.at[1] - records.at[0], 99000000ULL);
    EXPECT_LE(records.at[1] - records.at[0], 101000000ULL);
    g_records = nullptr;
}

// A pointer that stands still is not sampled on every tick: after a second of identical records
// the thread waits for it to change (sending the same record again once a second); a pointer that
// moves is followed at once, and again sampled on every tick; a warp, which brings no notice, is
// found within a slice of the wait.
TEST(CursorCapture, StillPointerIsNotSampledAndAMovingOneIsFollowed)
{
    FakeDesk desk;
    desk.Set(VYRA_SCR_CURSOR_SHOWING, 1, 150, 40);
    Records records;
    g_records = &records;
    g_fakeNs = 1000000000ULL;
    VlinkSeamSetClock(&kFakeClock);
    auto count = [&] {
        std::lock_guard<std::mutex> lock(records.mutex);
        return records.got.size();
    };
    auto waits = [&](uint32_t *timedOut) {
        uint32_t begun = 0;
        VyraScrFakePointerWaits(desk.session_, &begun, timedOut);
        return begun;
    };
    {
        CursorCapturer cap(-1);
        cap.SetCaptureParams(IndependentParams(10));
        Place(cap);
        ASSERT_EQ(cap.StartCapture(), 0);
        // Twenty skipped samples, then ten identical records; then the wait for a change.
        uint32_t timedOut = 0;
        ASSERT_TRUE(vyra::test::WaitFor([&] { return waits(&timedOut) >= 1; }, 30000));
        const size_t still = count();
        EXPECT_GE(still, 11u);
        const uint32_t firstTimeouts = timedOut;
        ASSERT_TRUE(vyra::test::WaitFor([&] { return waits(&timedOut) >= firstTimeouts + 3; }, 30000));
        // While still: a record only for each keep-alive (every kStillSlices time-outs).
        const size_t during = count() - still;
        EXPECT_LE(during, (timedOut - firstTimeouts) / CursorCapturer::kStillSlices + 1);
        {
            std::lock_guard<std::mutex> lock(records.mutex);
            for (size_t i = still - 1; i < records.got.size(); ++i) {
                EXPECT_EQ(memcmp(&records.got[i], &records.got[still - 1], sizeof records.got[i]), 0) << i;
            }
        }
        // Each move is followed.
        const int32_t moves[][2] = {{400, 300}, {401, 300}, {900, 700}};
        for (const auto &m : moves) {
            desk.Set(VYRA_SCR_CURSOR_SHOWING, 1, m[0], m[1]);
            ASSERT_TRUE(vyra::test::WaitFor(
                [&] {
                    std::lock_guard<std::mutex> lock(records.mutex);
                    const VlinkCursorSendData &last = records.got.back();
                    return last.PosXInVideo == m[0] - 100 && last.PosYInVideo == m[1];
                },
                30000))
                << m[0];
        }
        // A warp (no notice) is found at the end of the slice it came in, not at the keep-alive.
        const uint32_t waitsBefore = cap.StillWaitCount();
        ASSERT_TRUE(vyra::test::WaitFor([&] { return cap.StillWaitCount() > waitsBefore; }, 30000));
        waits(&timedOut);
        const uint32_t warpedAt = timedOut;
        VyraScrFakeWarpPointer(desk.session_, 700, 500);
        ASSERT_TRUE(vyra::test::WaitFor(
            [&] {
                std::lock_guard<std::mutex> lock(records.mutex);
                const VlinkCursorSendData &last = records.got.back();
                return last.PosXInVideo == 600 && last.PosYInVideo == 500;
            },
            30000));
        waits(&timedOut);
        EXPECT_LE(timedOut - warpedAt, 2u);
        EXPECT_GE(cap.StillWaitCount(), 1u);
        cap.StopCapture();
    }
    VlinkSeamSetClock(nullptr);
    g_records = nullptr;
}

}  // namespace

namespace {

// Once the pointer has stood still for a few keep-alives, the thread waits from one keep-alive
// to the next in one wait (two wake-ups a second, where a wait in tenth-of-a-second slices took
// twenty), still sends the keep-alive, still finds a warp at the end of that wait, and a stop
// ends the wait at once instead of at its end.
TEST(CursorCapture, APointerStillForAWhileIsWaitedForInOneWaitPerKeepAlive)
{
    FakeDesk desk;
    desk.Set(VYRA_SCR_CURSOR_SHOWING, 1, 150, 40);
    Records records;
    g_records = &records;
    // The samples between the waits pass on the fake clock; the waits take their real time.
    g_fakeNs = 1000000000ULL;
    VlinkSeamSetClock(&kFakeClock);
    auto count = [&] {
        std::lock_guard<std::mutex> lock(records.mutex);
        return records.got.size();
    };
    auto waits = [&](uint32_t *timedOut) {
        uint32_t begun = 0;
        VyraScrFakePointerWaits(desk.session_, &begun, timedOut);
        return begun;
    };
    {
        CursorCapturer cap(-1);
        cap.SetQuickStillWaitsForTest(1);
        cap.SetCaptureParams(IndependentParams(10));
        Place(cap);
        ASSERT_EQ(cap.StartCapture(), 0);
        // The first still wait in slices; from the second on, one wait per keep-alive.
        ASSERT_TRUE(vyra::test::WaitFor([&] { return cap.StillWaitCount() >= 2u; }, 60000));
        uint32_t timedOut = 0;
        const uint32_t begun = waits(&timedOut);
        const size_t sent = count();
        ASSERT_TRUE(vyra::test::WaitFor([&] { return count() >= sent + 2u; }, 60000));
        uint32_t timedOutAfter = 0;
        const uint32_t begunAfter = waits(&timedOutAfter);
        EXPECT_LE(begunAfter - begun, 3u) << "waits for two keep-alives";
        // A warp is found at the end of the wait it came in.
        VyraScrFakeWarpPointer(desk.session_, 700, 500);
        ASSERT_TRUE(vyra::test::WaitFor(
            [&] {
                std::lock_guard<std::mutex> lock(records.mutex);
                const VlinkCursorSendData &last = records.got.back();
                return last.PosXInVideo == 600 && last.PosYInVideo == 500;
            },
            60000));
        // Still again, settled again; the stop comes just after a wait began.
        const uint32_t settledFrom = cap.StillWaitCount();
        ASSERT_TRUE(vyra::test::WaitFor([&] { return cap.StillWaitCount() >= settledFrom + 2u; }, 60000));
        uint32_t before = 0;
        const uint32_t begunBefore = waits(&before);
        ASSERT_TRUE(vyra::test::WaitFor([&] { return waits(&before) > begunBefore; }, 60000));
        const uint32_t stopBegun = waits(&before);
        cap.StopCapture();
        uint32_t after = 0;
        EXPECT_EQ(waits(&after), stopBegun) << "no wait after the stop";
        EXPECT_EQ(after, before) << "the wait under way was ended by the stop, not by its time-out";
    }
    VlinkSeamSetClock(nullptr);
    g_records = nullptr;
}

}  // namespace
