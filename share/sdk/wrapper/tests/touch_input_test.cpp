// Mirror touch records: press, thinned moves, clamped release, long-touch repeats, counters,
// and whole records when input and timer threads run at once. The clock is the test's.
#include "touch_input.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace corvalink::wrapper;

namespace {

struct Harness {
    std::mutex lock;
    std::vector<MirrorTouchRecord> sent;
    std::vector<bool> timer;  // start (true) and stop (false) requests
    std::vector<std::string> lines;
    uint64_t now = 1000;
    int pauses = 0;
    TouchInput input{TouchInput::Hooks{
        [this](const MirrorTouchRecord &r) {
            std::lock_guard<std::mutex> guard(lock);
            sent.push_back(r);
        },
        [this](bool run) { timer.push_back(run); },
        [this] { return now; },
        [this] { ++pauses; },
        [this](int, const char *, const std::string &line) {
            std::lock_guard<std::mutex> guard(lock);
            lines.push_back(line);
        },
    }};
};

void ExpectRecord(const MirrorTouchRecord &r, int action, float x, float y, int count, int w = 400, int h = 300)
{
    EXPECT_EQ(w, r.width);
    EXPECT_EQ(h, r.height);
    EXPECT_EQ(action, r.action);
    EXPECT_FLOAT_EQ(x, r.x);
    EXPECT_FLOAT_EQ(y, r.y);
    EXPECT_EQ(count, r.count);
    EXPECT_EQ(count, r.countAgain);
    EXPECT_EQ(0u, r.reserved);
}

}  // namespace

TEST(MirrorTouch, PressSendsAndStartsTheLongTouchTimer)
{
    Harness h;
    h.input.Press(50, 40, 400, 300);
    ASSERT_EQ(1u, h.sent.size());
    ExpectRecord(h.sent[0], kTouchPress, 50, 40, 1);
    EXPECT_EQ(std::vector<bool>{true}, h.timer);
    EXPECT_TRUE(h.input.Pressed());
    EXPECT_EQ("mouseaction 0 , touchEvent.size{400,300} ,touchEvent.point{50.000000,40.000000}, mirrorCount 1",
              h.lines[0]);
}

TEST(MirrorTouch, MovesWithinSixteenMsAndThirtyPixelsAreSkipped)
{
    struct Case {
        uint64_t afterMs;
        float dx, dy;
        bool sent;
    } cases[] = {
        {15, 29, 0, false},  // soon and near
        {15, 18, 24, false}, // 18² + 24² = 900: still within 30 pixels
        {16, 31, 0, true},   // late enough and far enough
        {16, 0, 0, true},    // late enough, not moved
        {0, 31, 0, true},    // at once but far
        {15, 30, 1, true},   // 901: no longer within
        {15, 0, 30, false},  // 900: within
    };
    for (const Case &c : cases) {
        Harness h;
        h.input.Press(100, 100, 400, 300);
        h.now += c.afterMs;
        h.input.Move(100 + c.dx, 100 + c.dy);
        EXPECT_EQ(c.sent ? 2u : 1u, h.sent.size()) << c.afterMs << " ms " << c.dx << "," << c.dy;
        if (c.sent) {
            ExpectRecord(h.sent[1], kTouchMove, 100 + c.dx, 100 + c.dy, 2);
        }
    }
}

TEST(MirrorTouch, SkippedMovesAreMeasuredFromTheLastSentEvent)
{
    Harness h;
    h.input.Press(0, 0, 400, 300);
    for (int i = 1; i <= 20; ++i) {  // one pixel per ms: sent each 16 ms
        h.now += 1;
        h.input.Move(static_cast<float>(i), 0);
    }
    ASSERT_EQ(2u, h.sent.size());
    ExpectRecord(h.sent[1], kTouchMove, 16, 0, 2);
}

TEST(MirrorTouch, ReleaseIsClampedAndSendsAMoveThenARelease)
{
    struct Case {
        float x, y, cx, cy;
    } cases[] = {
        {500, 400, 400, 300}, {-20, 150, 0, 150}, {200, -1, 200, 0}, {120, 80, 120, 80},
    };
    for (const Case &c : cases) {
        Harness h;
        h.input.Press(10, 10, 400, 300);
        h.input.Release(c.x, c.y);
        ASSERT_EQ(3u, h.sent.size());
        ExpectRecord(h.sent[1], kTouchMove, c.cx, c.cy, 2);
        ExpectRecord(h.sent[2], kTouchRelease, c.cx, c.cy, 3);
        EXPECT_EQ(1, h.pauses);
        EXPECT_EQ((std::vector<bool>{true, false}), h.timer);
        EXPECT_FALSE(h.input.Pressed());
        // Not pressed any more: moves, releases and ticks send nothing.
        h.input.Move(300, 300);
        h.input.Release(1, 1);
        h.input.LongTouchTick();
        EXPECT_EQ(3u, h.sent.size());
    }
}

TEST(MirrorTouch, HoldingStillRepeatsTheLastPointEachTick)
{
    Harness h;
    h.input.Press(10, 20, 400, 300);
    h.now += 40;
    h.input.Move(60, 20);
    h.input.LongTouchTick();
    h.input.LongTouchTick();
    ASSERT_EQ(4u, h.sent.size());
    ExpectRecord(h.sent[2], kTouchMove, 60, 20, 3);
    ExpectRecord(h.sent[3], kTouchMove, 60, 20, 4);
    h.input.Release(60, 20);
    EXPECT_EQ(6u, h.sent.size());
    // A new binding counts from 0 again; a new press takes the new size.
    h.input.ResetCounter();
    h.input.Press(1, 2, 640, 480);
    ExpectRecord(h.sent[6], kTouchPress, 1, 2, 1, 640, 480);
}

TEST(MirrorTouch, InputAndTimerThreadsSendWholeRecordsInCounterOrder)
{
    Harness h;
    h.input.Press(0, 0, 400, 300);
    std::atomic<bool> stop{false};
    std::thread ticker([&] {
        while (!stop.load()) {
            h.input.LongTouchTick();
        }
    });
    for (int i = 1; i <= 2000; ++i) {
        h.now += 16;
        h.input.Move(static_cast<float>(i % 400), static_cast<float>(i % 300));
    }
    stop.store(true);
    ticker.join();
    std::lock_guard<std::mutex> guard(h.lock);
    for (size_t i = 0; i < h.sent.size(); ++i) {
        ASSERT_EQ(static_cast<int>(i + 1), h.sent[i].count);
        ASSERT_EQ(h.sent[i].count, h.sent[i].countAgain);
        // Every point is one the input gave: x and y of the same move.
        if (i > 0) {
            bool whole = false;
            for (int k = 1; k <= 2000 && !whole; ++k) {
                whole = h.sent[i].x == static_cast<float>(k % 400) && h.sent[i].y == static_cast<float>(k % 300);
            }
            ASSERT_TRUE(whole) << h.sent[i].x << "," << h.sent[i].y;
        }
    }
    EXPECT_GE(h.sent.size(), 2001u);
}

TEST(MirrorTouch, CancelUnderAHeldButtonSendsNothingAndStopsTheRepeats)
{
    Harness h;
    h.input.Press(50, 40, 400, 300);
    h.input.LongTouchTick();
    ASSERT_EQ(2u, h.sent.size());
    h.input.Cancel();
    EXPECT_EQ(2u, h.sent.size());
    EXPECT_EQ((std::vector<bool>{true, false}), h.timer);
    EXPECT_FALSE(h.input.Pressed());
    // A tick already on its way, a late move or release of the lost button: nothing more.
    h.input.LongTouchTick();
    h.input.Move(300, 200);
    h.input.Release(0, 0);
    EXPECT_EQ(2u, h.sent.size());
    // Cancelling with nothing pressed asks the timer nothing.
    h.input.Cancel();
    EXPECT_EQ((std::vector<bool>{true, false}), h.timer);
}
