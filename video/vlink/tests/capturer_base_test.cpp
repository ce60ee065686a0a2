// The capturer base's capture thread on a simulated clock, and snapshots into a real
// shared-memory queue (an X server's screen and a fake desktop turned by 90 degrees).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "screen_session.h"
#include "screencap_test_server.h"
#include "vlink_clock.h"
#include "vlink_test_support.h"
#include "vyra_os_queue.h"
#include "vyra_test_shm.h"
#include "vyra_test_wait.h"
#include "vyra_video_vlink.h"
#include "vyra_video_vlink_screen_capture_node.h"
#include "vyra_video_vlink_screen_capturer_DXGI.h"
#include "vyra_video_vlink_screen_capturer_GDI.h"

namespace {

std::atomic<uint64_t> g_simNs{0};
std::atomic<uint64_t> g_simSleeps{0};
const VlinkClockSeam kSimClock = {[] { return g_simNs.load(); },
                                  [](uint32_t ms) {
                                      ++g_simSleeps;
                                      g_simNs.fetch_add(uint64_t{ms} * 1000000);
                                  },
                                  [] { return 2; }};

// A capturer whose frames only note the simulated time they ran at.
class PacedCapturer : public ScreenCapturer {
public:
    PacedCapturer() : ScreenCapturer(5) {}
    int Init() override { return 0; }
    int StartCapture() override { return 0; }
    int StopCapture() override { return 0; }
    int SetChangeToGDICallback(VlinkChangeToGdiCb) override { return 0; }
    int ReleaseFrame(void *) override { return 0; }
    int HandleEncError(int) override { return 0; }
    int CapturePictureImp(TagVyraVideoSnapshotStorage) override { return 0; }
    void AddFilterWindow(unsigned, const unsigned *) override {}
    void DeleteFilterWindow(unsigned, const unsigned *) override {}
    int ScreenCaptureProcess() override
    {
        times.push_back(g_simNs.load());
        g_simNs.fetch_add(frameNs);
        if (pauseAt != 0 && times.size() == pauseAt) {
            m_paused.store(true);
            pausedSince = g_simNs.load();
        }
        if (times.size() >= stopAfter) {
            m_running.store(false);
        }
        return 0;
    }
    void Run()
    {
        m_running.store(true);
        result = ScreenCaptureThreadFunc();
    }
    void ForceRate(uint32_t rate) { m_captureParam.dstFrameRate = rate; }
    void Resume() { m_paused.store(false); }
    bool Paused() const { return m_paused.load(); }

    std::vector<uint64_t> times;
    uint64_t frameNs = 5000000;  // what a frame takes
    size_t stopAfter = 301;
    size_t pauseAt = 0;
    uint64_t pausedSince = 0;
    int result = 0;
};

TEST(CapturerBase, ThirtyFramesASecondKeepTheirIntervalPlusFourMicroseconds)
{
    // Slow frames, and frames quicker than the millisecond by which a rounded-down sleep may wake
    // before the deadline (such a frame must not count as ahead of the schedule).
    for (uint64_t frameNs : {uint64_t{5000000}, uint64_t{200000}, uint64_t{0}}) {
        g_simNs = 1000000000ULL;
        VlinkSeamSetClock(&kSimClock);
        PacedCapturer cap;
        cap.frameNs = frameNs;
        ViDevInfo p{};
        p.width = 640;
        p.height = 480;
        p.dstFrameRate = 30;
        ASSERT_EQ(cap.SetCaptureParams(p), 0);
        cap.Run();
        VlinkSeamSetClock(nullptr);
        EXPECT_EQ(cap.result, 0);
        ASSERT_EQ(cap.times.size(), 301u);
        // 1 000 000 / 30 + 4 = 33 337.33 us a frame on average; the whole-millisecond sleeps never
        // let a frame run early.
        const double meanUs = (cap.times.back() - cap.times.front()) / 300.0 / 1000.0;
        EXPECT_NEAR(meanUs, 33337.33, 4.0) << "frames of " << frameNs << " ns";
        for (size_t i = 1; i < cap.times.size(); ++i) {
            ASSERT_GE(cap.times[i] - cap.times[i - 1], 32000000u) << "frame " << i << ", frames of " << frameNs << " ns";
        }
    }
}

TEST(CapturerBase, NoRateEndsAtOnceAndAPauseResynchronises)
{
    VlinkLogCapture log;
    PacedCapturer none;
    none.Run();
    EXPECT_EQ(none.result, -1);
    EXPECT_TRUE(none.times.empty());
    EXPECT_TRUE(log.Has("dstFrameRate is 0, stop screen capturing"));
    EXPECT_FALSE(log.Has("change to SYSTEM_AWAYMODE_REQUIRED State"));

    g_simNs = 1000000000ULL;
    VlinkSeamSetClock(&kSimClock);
    PacedCapturer cap;
    cap.ForceRate(60);
    cap.pauseAt = 10;
    cap.stopAfter = 20;
    std::thread resumer([&] {
        // One simulated second of pause, counted in the thread's own 3 ms idles.
        while (!cap.Paused() || g_simNs.load() - cap.pausedSince < 1000000000ULL) {
            std::this_thread::yield();
        }
        cap.Resume();
    });
    cap.Run();
    resumer.join();
    VlinkSeamSetClock(nullptr);
    ASSERT_EQ(cap.times.size(), 20u);
    EXPECT_GE(cap.times[10] - cap.times[9], 1000000000ULL);
    // No burst to catch up: the schedule starts again from the first frame after the pause
    // (which ran on a deadline of before the pause and so comes at once), then keeps the interval.
    for (size_t i = 12; i < 20; ++i) {
        EXPECT_GE(cap.times[i] - cap.times[i - 1], 16000000ULL) << i;
    }
    EXPECT_TRUE(log.Has("change to SYSTEM_AWAYMODE_CANCELED State"));
}

// A screen that changes at times of its own, captured the way the duplication capturer does: a
// change already there is taken at once (the picture shows the latest one), else the interval
// waits for the next until 1 ms before its deadline and then sends the last picture again.
class ChangingScreen : public PacedCapturer {
public:
    int ScreenCaptureProcess() override
    {
        const uint64_t now = g_simNs.load();
        const uint64_t waitEnd = uint64_t(m_nextDeadlineNs) - 1000000;
        const bool held = next < changes.size() && changes[next] <= now;
        if (next < changes.size() && changes[next] > now) {
            if (changes[next] > waitEnd) {
                g_simNs.store(std::max(now, waitEnd));
                m_intervalPicture = IntervalPicture::kRepeat;
                ++repeats;
                return Done();
            }
            g_simNs.store(changes[next]);
        } else if (next >= changes.size()) {
            g_simNs.store(std::max(now, waitEnd));
            m_intervalPicture = IntervalPicture::kRepeat;
            ++repeats;
            return Done();
        }
        while (next + 1 < changes.size() && changes[next + 1] <= g_simNs.load()) {
            ++next;
        }
        m_intervalPicture = held ? IntervalPicture::kHeldChange : IntervalPicture::kChange;
        lagsNs.push_back(g_simNs.load() - changes[next]);
        pictures.push_back(g_simNs.load());
        ++next;
        g_simNs.fetch_add(2000000);  // the copy
        return Done();
    }

    void SnapshotWaits(bool waits) { m_snapshotsWaiting.store(waits ? 1 : 0); }

    std::vector<uint64_t> changes;
    uint64_t endNs = 0;
    std::vector<uint64_t> lagsNs;  // of each fresh picture, from the change it shows
    std::vector<uint64_t> pictures;
    size_t repeats = 0;

private:
    size_t next = 0;
    int Done()
    {
        if (g_simNs.load() >= endNs) {
            m_running.store(false);
        }
        return 0;
    }
};

TEST(CapturerBase, ChangesAreTakenWhenTheyComeAtTheRateAndAStillScreenRepeatsAtIt)
{
    struct Case {
        const char *what;
        uint64_t firstChangeAfterNs;  // from the capture's start
        uint64_t periodNs;
        size_t late;      // the change that comes late (the ones after keep their times)
        uint64_t lateNs;  // by how much
    };
    // A screen drawn at the frame rate, its first change at several points of an interval, with a
    // change held up (two changes then fall into one interval: the first two, as when the first
    // drawing of a moving screen takes long); one drawn a little slower; one drawn faster than
    // the rate can carry.
    const Case cases[] = {{"30 fps, change 10 ms into the interval", 10000000, 33333333, 0, 0},
                          {"30 fps, change 33 ms into the interval", 33000000, 33333333, 0, 0},
                          {"30 fps, the first change 30 ms late", 10000000, 33333333, 0, 30000000},
                          {"30 fps, one change 20 ms late", 10000000, 33333333, 20, 20000000},
                          {"30 fps, one change 30 ms late", 25000000, 33333333, 20, 30000000},
                          {"29.97 fps, one change 25 ms late", 20000000, 33366700, 20, 25000000},
                          {"100 fps", 1000000, 10000000, 0, 0}};
    constexpr uint64_t kIntervalNs = 33337333;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_simNs = 1000000000ULL;
        VlinkSeamSetClock(&kSimClock);
        ChangingScreen cap;
        // Five seconds of drawing, then five still.
        for (uint64_t t = c.firstChangeAfterNs; t < 5000000000ULL; t += c.periodNs) {
            cap.changes.push_back(g_simNs.load() + t + (cap.changes.size() == c.late ? c.lateNs : 0));
        }
        cap.endNs = g_simNs.load() + 10000000000ULL;
        ViDevInfo p{};
        p.width = 640;
        p.height = 480;
        p.dstFrameRate = 30;
        ASSERT_EQ(cap.SetCaptureParams(p), 0);
        cap.Run();
        VlinkSeamSetClock(nullptr);
        ASSERT_GT(cap.lagsNs.size(), 100u);
        if (c.periodNs >= 33333333) {
            // A change held up costs at most one picture, and from half a second after it on every
            // change is taken when it comes: none waits for a later interval.
            EXPECT_GE(cap.lagsNs.size() + 1, cap.changes.size());
            for (size_t i = c.late + 15; i < cap.lagsNs.size(); ++i) {
                ASSERT_LE(cap.lagsNs[i], 1000000u) << "picture " << i;
            }
        }
        // Never more fresh pictures than the rate carries over time, and any 31 of them span at
        // least 27 intervals (the allowances to catch up).
        EXPECT_LE(cap.pictures.size(), 5u * 30u + 5u);
        for (size_t i = 30; i < cap.pictures.size(); ++i) {
            ASSERT_GE(cap.pictures[i] - cap.pictures[i - 30], 27 * kIntervalNs) << "picture " << i;
        }
        // The still five seconds: the last picture again every interval (one more or less at the ends).
        EXPECT_NEAR(double(cap.repeats), 5.0 * 30.0, 3.0);
    }
}

// A screen drawn faster than the rate gets the frame rate and no more: any stretch holds at most
// one picture beyond what the rate carries, and once a change is always waiting when an interval
// begins, every two pictures are an interval apart; each picture shows the latest drawing.
TEST(CapturerBase, AScreenDrawnFasterThanTheRateGetsTheRateAndNoMore)
{
    constexpr uint64_t kIntervalNs = 33337333;
    for (uint64_t periodNs : {uint64_t{1000000}, uint64_t{10000000}, uint64_t{20000000}, uint64_t{31000000}}) {
        SCOPED_TRACE(periodNs);
        g_simNs = 1000000000ULL;
        VlinkSeamSetClock(&kSimClock);
        ChangingScreen cap;
        for (uint64_t t = 5000000; t < 5000000000ULL; t += periodNs) {
            cap.changes.push_back(g_simNs.load() + t);
        }
        cap.endNs = g_simNs.load() + 5000000000ULL;
        ViDevInfo p{};
        p.width = 640;
        p.height = 480;
        p.dstFrameRate = 30;
        ASSERT_EQ(cap.SetCaptureParams(p), 0);
        cap.Run();
        VlinkSeamSetClock(nullptr);
        ASSERT_GT(cap.pictures.size(), 100u);
        EXPECT_LE(cap.pictures.size(), 5u * 30u + 1u);
        for (size_t i = 0; i < cap.pictures.size(); ++i) {
            for (size_t j = i + 2; j < cap.pictures.size(); ++j) {
                ASSERT_GE(cap.pictures[j] - cap.pictures[i], (j - i - 1) * kIntervalNs) << "pictures " << i << " to " << j;
            }
        }
        // The first two may come closer: the screen's first change is taken when it comes. A
        // screen drawn a little faster than the rate is followed at its own phase for a few
        // pictures first.
        for (size_t i = periodNs <= 20000000 ? 2 : 30; i < cap.pictures.size(); ++i) {
            ASSERT_GE(cap.pictures[i] - cap.pictures[i - 1], kIntervalNs) << "picture " << i;
        }
        // While the drawing goes on.
        for (size_t i = 0; i < cap.lagsNs.size() && cap.pictures[i] < cap.changes.back(); ++i) {
            ASSERT_LT(cap.lagsNs[i], periodNs) << "picture " << i;
        }
    }
}

// A snapshot queue of buffers of one size class, in a map of this process.
// A still screen's interval is its wait for a change and the repeat at its end: the thread
// sleeps nowhere else, unless a snapshot is trying for the frame lock, which then gets a gap
// after each repeat.
TEST(CapturerBase, AStillScreensIntervalSleepsOnlyInItsWaitUnlessASnapshotWaits)
{
    for (bool snapshot : {false, true}) {
        SCOPED_TRACE(snapshot ? "a snapshot waits" : "no snapshot");
        g_simNs = 1000000000ULL;
        g_simSleeps = 0;
        VlinkSeamSetClock(&kSimClock);
        ChangingScreen cap;
        cap.SnapshotWaits(snapshot);
        cap.endNs = g_simNs.load() + 5000000000ULL;
        ViDevInfo p{};
        p.width = 640;
        p.height = 480;
        p.dstFrameRate = 30;
        ASSERT_EQ(cap.SetCaptureParams(p), 0);
        cap.Run();
        VlinkSeamSetClock(nullptr);
        EXPECT_NEAR(double(cap.repeats), 5.0 * 30.0, 3.0);
        if (snapshot) {
            EXPECT_GE(g_simSleeps.load() + 1, cap.repeats);
        } else {
            EXPECT_EQ(g_simSleeps.load(), 0u);
        }
    }
}

class SnapshotQueue {
public:
    explicit SnapshotQueue(uint32_t sizeClass, uint32_t count = 2)
    {
        prefix_ = "scrsnap" + std::to_string(getpid());
        ok_ = OsShmAdvancedQueueServerInit(prefix_.c_str()) != nullptr;
        OsShmQueueDesc desc{};
        desc.sizeClass = sizeClass;
        desc.count = count;
        ok_ = ok_ && OsShmAdvancedBuffCreateQueue(&desc, &id_) == 0 && OsShmAdvancedInitQueue(id_, "snap") == 0 &&
              OsShmAdvancedActivateQueue(id_, 1) == 0;
        count_ = count;
    }
    ~SnapshotQueue()
    {
        OsShmAdvancedQueueDeinit(nullptr);
        vyratest::UnlinkShmWithPrefix(prefix_);
    }
    bool ok() const { return ok_; }
    uint32_t id() const { return id_; }
    // Buffers the pool can hand out now (given back at once).
    uint32_t Free()
    {
        std::vector<QueueBuffer *> taken;
        while (QueueBuffer *b = OsShmAdvancedMemAllocBuffer(id_, 0)) {
            taken.push_back(b);
        }
        for (QueueBuffer *b : taken) {
            OsShmAdvancedMemFreeBuffer(b);
        }
        return static_cast<uint32_t>(taken.size());
    }
    uint32_t count_ = 0;

private:
    std::string prefix_;
    bool ok_ = false;
    uint32_t id_ = 0;
};

struct Picture {
    VyraVideoImgHeaderWire header{};
    std::vector<uint8_t> pixels;
};

bool ReadPicture(uint32_t queue, Picture *out)
{
    QueueBuffer *b = nullptr;
    if (OsShmAdvancedReadBulkQueue(queue, 0, &b, 1) != 1) {
        return false;
    }
    memcpy(&out->header, b->data, sizeof out->header);
    out->pixels.assign(b->data + 40, b->data + b->len);
    OsShmAdvancedMemFreeBuffer(b);
    return true;
}

template <typename Capturer = GDIScreenCapturer>
std::unique_ptr<Capturer> SnapshotCapturer(uint32_t rate)
{
    auto cap = std::make_unique<Capturer>(97);
    ViDevInfo p{};
    p.width = 640;
    p.height = 480;
    p.dstFrameRate = rate;
    cap->SetCaptureParams(p);
    VlinkMouseParam m{};
    m.isIndependent = 1;
    m.mouseBaseParam.framerate = 30;
    m.mouseInfoSendFunc = [](const void *, unsigned, unsigned) { return 0; };
    cap->SetCaptureCursorParams(m);
    cap->SetSendFrameCallback([](OsvGraphicBuffer *f) {
        delete f;
        return 0;
    });
    return cap;
}

TEST(CapturerSnapshot, PictureLandsInTheQueueWithAnAddressFreeHeader)
{
    vyra::test::ScrXServer server;
    ASSERT_TRUE(server.Start(640, 480));
    server.PaintPattern();
    SnapshotQueue queue(11);  // 2 MiB buffers
    ASSERT_TRUE(queue.ok());
    auto cap = SnapshotCapturer(60);
    TagVyraVideoSnapshotStorage storage{};
    storage.queId = queue.id();
    storage.format = 3;
    ASSERT_EQ(cap->CapturePictureImp(storage), 0);
    Picture pic;
    ASSERT_TRUE(ReadPicture(queue.id(), &pic));
    EXPECT_EQ(pic.header.length, 640u * 480 * 4);
    EXPECT_EQ(pic.header.width, 640u);
    EXPECT_EQ(pic.header.height, 480u);
    EXPECT_EQ(pic.header.imgFormat, 3u);
    EXPECT_EQ(pic.header.inUse, 1u);
    EXPECT_EQ(pic.header.valid, 1);
    EXPECT_EQ(pic.header.size, 640u * 480 * 4);
    EXPECT_EQ(pic.header.dataAddr, 0u);
    ASSERT_EQ(pic.pixels.size(), 640u * 480 * 4);
    // Upright: green follows the rows of the pattern.
    for (int y : {5, 240, 470}) {
        const int g = pic.pixels[(static_cast<size_t>(y) * 640 + 100) * 4 + 1];
        EXPECT_NEAR(g, int((vyra::test::PatternPixel(100, y) >> 8) & 0xFF), 12) << y;
    }

    // While the capture thread runs at 60 frames a second, every snapshot of the still screen
    // is the same picture.
    ASSERT_EQ(cap->Init(), 0);
    ASSERT_EQ(cap->StartCapture(), 0);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(cap->CapturePictureImp(storage), 0);
        Picture again;
        ASSERT_TRUE(ReadPicture(queue.id(), &again));
        EXPECT_EQ(again.pixels, pic.pixels) << i;
    }
    cap->StopCapture();

    // A picture larger than a queue buffer: refused, and the buffer is given back.
    SnapshotQueue small(0, 3);  // 1 KiB buffers, in a map of its own
    ASSERT_TRUE(small.ok());
    VlinkLogCapture log;
    storage.queId = small.id();
    storage.width = 32;
    storage.height = 32;
    EXPECT_EQ(cap->CapturePictureImp(storage), 1);
    EXPECT_TRUE(log.Has("memcpy failed, buffLen["));
    EXPECT_EQ(small.Free(), 3u);
}

// The duplication capturer's pictures: before its capture runs from two intervals of its own
// (the second image used), while it runs from the frame it keeps, never beside the capture thread.
TEST(CapturerSnapshot, DuplicationPicturesBeforeAndWhileCapturing)
{
    vyra::test::ScrXServer server;
    ASSERT_TRUE(server.Start(640, 480));
    server.PaintPattern();
    SnapshotQueue queue(11);
    ASSERT_TRUE(queue.ok());
    auto cap = SnapshotCapturer<DXGIScreenCapturer>(60);
    ASSERT_EQ(cap->Init(), 0);
    TagVyraVideoSnapshotStorage storage{};
    storage.queId = queue.id();
    storage.format = 3;
    ASSERT_EQ(cap->CapturePictureImp(storage), 0);
    Picture pic;
    ASSERT_TRUE(ReadPicture(queue.id(), &pic));
    EXPECT_EQ(pic.header.width, 640u);
    EXPECT_EQ(pic.header.height, 480u);
    EXPECT_EQ(pic.header.dataAddr, 0u);
    ASSERT_EQ(pic.pixels.size(), 640u * 480 * 4);
    for (int y : {0, 240, 479}) {
        for (int x : {0, 333, 639}) {
            const uint8_t *p = pic.pixels.data() + (static_cast<size_t>(y) * 640 + x) * 4;
            const uint32_t rgb = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
            EXPECT_EQ(rgb, vyra::test::PatternPixel(x, y)) << x << "," << y;
        }
    }
    // Snapshots taken while the capture starts and runs: the same picture every time.
    ASSERT_EQ(cap->StartCapture(), 0);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(cap->CapturePictureImp(storage), 0);
        Picture again;
        ASSERT_TRUE(ReadPicture(queue.id(), &again));
        EXPECT_EQ(again.pixels, pic.pixels) << i;
    }
    // A smaller request is the picture scaled.
    storage.width = 320;
    storage.height = 240;
    ASSERT_EQ(cap->CapturePictureImp(storage), 0);
    Picture small;
    ASSERT_TRUE(ReadPicture(queue.id(), &small));
    EXPECT_EQ(small.header.width, 320u);
    EXPECT_EQ(small.pixels.size(), 320u * 240 * 4);
    cap->StopCapture();
}

TEST(CapturerSnapshot, TurnedMonitorFitsInsideThePicture)
{
    VyraScrSession *fake = nullptr;
    ASSERT_EQ(VyraScrOpenFake(&fake), VYRA_SCR_OK);
    VyraScrMonitor m{};
    snprintf(m.name, sizeof m.name, "%s", "DSI-1");
    m.width = 64;
    m.height = 32;
    m.primary = 1;
    m.active = 1;
    m.rotation = 90;
    VyraScrFakeSetMonitors(fake, &m, 1);
    std::vector<uint32_t> screen(64 * 32, 0xFFFFFFFF);
    VyraScrFakeSetScreen(fake, reinterpret_cast<const uint8_t *>(screen.data()), 64, 32, 256);
    VlinkScreenSeamSetSessionOpener([](void *ctx) { return static_cast<VyraScrSession *>(ctx); },
                                    [](void *, VyraScrSession *) {}, fake);
    {
        SnapshotQueue queue(3);
        ASSERT_TRUE(queue.ok());
        auto cap = SnapshotCapturer(30);
        TagVyraVideoSnapshotStorage storage{};
        storage.queId = queue.id();
        storage.width = 40;
        storage.height = 40;
        ASSERT_EQ(cap->CapturePictureImp(storage), 0);
        Picture pic;
        ASSERT_TRUE(ReadPicture(queue.id(), &pic));
        ASSERT_EQ(pic.pixels.size(), 40u * 40 * 4);
        // 64 x 32 scaled by 40/64 into 40 x 20, centred: rows 10..29 white, the rest black.
        auto at = [&](int x, int y) { return pic.pixels[(static_cast<size_t>(y) * 40 + x) * 4 + 1]; };
        EXPECT_EQ(at(20, 5), 0);
        EXPECT_GT(at(20, 20), 200);
        EXPECT_GT(at(0, 12), 200);
        EXPECT_GT(at(39, 27), 200);
        EXPECT_EQ(at(20, 34), 0);
    }
    VlinkScreenSeamSetSessionOpener(nullptr, nullptr, nullptr);
    VyraScrClose(fake);
}

// The duplication capturer's pictures of a monitor whose images come turned: a quarter turn made
// upright and fitted between black bars, or scaled as it is when the request is tall enough; a
// half turn turned back; a request of 0 x 0 the captured size.
TEST(CapturerSnapshot, DuplicationPicturesOfTurnedMonitors)
{
    struct Case {
        int rotation;
        uint32_t monW, monH;     // the duplication's image
        uint32_t reqW, reqH;     // the request (0: the image's size)
        uint32_t sizeClass;
        uint32_t picW, picH;     // the picture written
        uint32_t barLeft;        // first column of the picture's content; 0 without bars
        uint32_t barWidth;       // columns of content
        // Which of the image's two halves (left red, right blue) shows at the content's top-left
        // and bottom-right, by the picture's coordinates: 'r' or 'b'.
        char topLeft, bottomRight;
    };
    const Case cases[] = {
        // Upright: the image's left half becomes the top half; 1080 x (720 / 1920) = 405 wide.
        {90, 1920, 1080, 1280, 720, 12, 1280, 720, 437, 405, 'r', 'b'},
        // A request 1920 high: the image scaled unturned over the whole picture.
        {90, 1920, 1080, 100, 1920, 10, 100, 1920, 0, 100, 'r', 'b'},
        // Half a turn: the image's right half shows on the left.
        {180, 64, 32, 0, 0, 4, 64, 32, 0, 64, 'b', 'r'},
        {0, 64, 32, 0, 0, 4, 64, 32, 0, 64, 'r', 'b'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rotation * 10000 + c.reqH);
        VyraScrSession *fake = nullptr;
        ASSERT_EQ(VyraScrOpenFake(&fake), VYRA_SCR_OK);
        VyraScrMonitor m{};
        snprintf(m.name, sizeof m.name, "%s", "DSI-1");
        m.width = static_cast<int32_t>(c.monW);
        m.height = static_cast<int32_t>(c.monH);
        m.primary = 1;
        m.active = 1;
        m.rotation = c.rotation;
        VyraScrFakeSetMonitors(fake, &m, 1);
        std::vector<uint32_t> screen(static_cast<size_t>(c.monW) * c.monH);
        for (uint32_t y = 0; y < c.monH; ++y) {
            for (uint32_t x = 0; x < c.monW; ++x) {
                screen[static_cast<size_t>(y) * c.monW + x] = x < c.monW / 2 ? 0xFFFF0000u : 0xFF0000FFu;
            }
        }
        VyraScrFakeSetScreen(fake, reinterpret_cast<const uint8_t *>(screen.data()), m.width, m.height,
                             m.width * 4);
        VlinkScreenSeamSetSessionOpener([](void *ctx) { return static_cast<VyraScrSession *>(ctx); },
                                        [](void *, VyraScrSession *) {}, fake);
        {
            SnapshotQueue queue(c.sizeClass);
            ASSERT_TRUE(queue.ok());
            auto cap = SnapshotCapturer<DXGIScreenCapturer>(30);
            ASSERT_EQ(cap->Init(), 0);
            // The two intervals of a capture that is not running yet: the second image is used.
            const VyraScrRect whole{0, 0, m.width, m.height};
            VyraScrFakeQueueAcquire(fake, VYRA_SCR_OK, &whole, 1);
            VyraScrFakeQueueAcquire(fake, VYRA_SCR_OK, &whole, 1);
            TagVyraVideoSnapshotStorage storage{};
            storage.queId = queue.id();
            storage.width = c.reqW;
            storage.height = c.reqH;
            storage.format = 3;
            ASSERT_EQ(cap->CapturePictureImp(storage), 0);
            Picture pic;
            ASSERT_TRUE(ReadPicture(queue.id(), &pic));
            EXPECT_EQ(pic.header.width, c.picW);
            EXPECT_EQ(pic.header.height, c.picH);
            ASSERT_EQ(pic.pixels.size(), static_cast<size_t>(c.picW) * c.picH * 4);
            auto px = [&](uint32_t x, uint32_t y) { return pic.pixels.data() + (static_cast<size_t>(y) * c.picW + x) * 4; };
            auto colour = [&](uint32_t x, uint32_t y) {
                const uint8_t *p = px(x, y);
                if (p[2] > 200 && p[0] < 60) {
                    return 'r';
                }
                if (p[0] > 200 && p[2] < 60) {
                    return 'b';
                }
                return '?';
            };
            const uint32_t right = c.barLeft + c.barWidth - 1;
            EXPECT_EQ(colour(c.barLeft + 2, 2), c.topLeft);
            EXPECT_EQ(colour(right - 2, c.picH - 3), c.bottomRight);
            EXPECT_EQ(colour(c.barLeft + 2, c.picH - 3), c.rotation == 90 && c.barLeft != 0 ? c.bottomRight : c.topLeft);
            if (c.barLeft != 0) {
                // Zero bars on both sides, content right inside them.
                for (uint32_t y : {0u, c.picH / 2, c.picH - 1}) {
                    EXPECT_EQ(memcmp(px(c.barLeft - 1, y), "\0\0\0\0", 4), 0) << y;
                    EXPECT_EQ(memcmp(px(right + 1, y), "\0\0\0\0", 4), 0) << y;
                    EXPECT_EQ(memcmp(px(0, y), "\0\0\0\0", 4), 0) << y;
                    EXPECT_EQ(memcmp(px(c.picW - 1, y), "\0\0\0\0", 4), 0) << y;
                    EXPECT_NE(colour(c.barLeft, y), '?') << y;
                    EXPECT_NE(colour(right, y), '?') << y;
                }
            }
        }
        VlinkScreenSeamSetSessionOpener(nullptr, nullptr, nullptr);
        VyraScrClose(fake);
    }
}

std::mutex g_snapTraceMutex;
std::vector<std::string> g_snapTrace;
void SnapshotTraceSink(int, const char *text)
{
    std::lock_guard<std::mutex> lock(g_snapTraceMutex);
    g_snapTrace.emplace_back(text);
}
bool SnapshotTraceHas(const std::string &text)
{
    std::lock_guard<std::mutex> lock(g_snapTraceMutex);
    for (const std::string &line : g_snapTrace) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The engine's snapshot call on a one-monitor server: the second-screen aliases, the node made for
// the one picture, the fall-back from the second screen to the first only for such a node, and the
// caller's number in the failure line.
TEST(CapturerSnapshot, TheLibrarysSnapshotFindsItsScreenNode)
{
    vyra::test::ScrXServer server;
    ASSERT_TRUE(server.Start(640, 480));
    server.PaintPattern();
    SnapshotQueue queue(11);
    ASSERT_TRUE(queue.ok());
    ASSERT_EQ(OS_VLink_Debug_TraceRegister(0, SnapshotTraceSink), 0);
    ASSERT_EQ(OS_VLink_Debug_SetTraceLevel(3), 0);
    struct Case {
        int registered;  // image number of a registered screen node, or -1
        unsigned asked;
        int result;
        bool fellBack;
        const char *line;
    };
    const Case cases[] = {
        {-1, 106, 0, false, "snapshot: vi[97] ok! queId["},
        {-1, 107, 0, true, "snapshot: vi[97] ok! queId["},
        {-1, 96, 1, false, "CapturePicture[96] failed!"},
        {98, 107, 1, false, "CapturePicture[107] failed!"},
        {97, 97, 0, false, "snapshot: vi[97] ok! queId["},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.asked);
        {
            std::lock_guard<std::mutex> lock(g_snapTraceMutex);
            g_snapTrace.clear();
        }
        VlinkLogCapture log;
        if (c.registered >= 0) {
            ASSERT_TRUE(VideoVlinkNode::CreateNodeByUnique<ScreenCaptureNode>(static_cast<uint32_t>(c.registered)));
        }
        TagVyraVideoSnapshotStorage storage{};
        storage.width = 640;
        storage.height = 480;
        storage.queId = queue.id();
        storage.format = 3;
        EXPECT_EQ(VyraVideoVlinkSnapShot(c.asked, storage, 1), c.result);
        EXPECT_EQ(log.Has("snapshot cast2 failed! change to snapshot cast1 !"), c.fellBack);
        EXPECT_TRUE(log.Has(c.line) || SnapshotTraceHas(c.line)) << c.line;
        Picture pic;
        const bool delivered = ReadPicture(queue.id(), &pic);
        EXPECT_EQ(delivered, c.result == 0);
        if (delivered) {
            EXPECT_EQ(pic.header.width, 640u);
            EXPECT_EQ(pic.header.height, 480u);
            ASSERT_EQ(pic.pixels.size(), 640u * 480 * 4);
            const int g = pic.pixels[(static_cast<size_t>(240) * 640 + 100) * 4 + 1];
            EXPECT_NEAR(g, int((vyra::test::PatternPixel(100, 240) >> 8) & 0xFF), 12);
        }
        if (c.registered >= 0) {
            EXPECT_EQ(VideoVlinkNode::DeleteNodeByUnique(static_cast<uint32_t>(c.registered)), 0);
        }
    }
    EXPECT_EQ(queue.Free(), queue.count_);
    OS_VLink_Debug_SetTraceLevel(0);
}

}  // namespace
