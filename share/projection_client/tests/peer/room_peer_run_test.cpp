// The run checks of the room device over runs of its own pattern source into its receiver: a
// clean run passes every check, and each kind of fault a share can show (over-rate, another frame
// rate or size than reported, losses) is found and named. The paced source keeps sending until
// stopped and answers a key-frame request with an IDR.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>

#include "room_peer_run.h"
#include "room_peer_rx_wire.h"
#include "room_peer_test_util.h"

namespace {

using namespace roompeer;

AirKeys Keys()
{
    return testutil::TestKeys(kAirGcm);
}

struct RunCase {
    const char *name;
    int checkWidth, checkHeight;  // the size the device was told
    int reportedFps;
    int negotiatedKbps;
    LossInjector loss;
    const char *fault;  // a text the faults must hold; null: none at all
    // Compared with the pattern of another stamp (a picture that is not the one drawn).
    uint32_t referenceOffset = 0;
};

class RoomPeerRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(RoomPeerRun, ChecksWhatTheRunShows)
{
    const RunCase &rc = GetParam();
    // The stamp needs 1024 pixels of width; a little over 5 s of RTP time gives one whole 5 s window.
    constexpr int kW = 1280, kH = 720, kFrames = 160;
    MediaReceiver::Options ro;
    ro.keys = Keys();
    ro.keepFrames = 0;
    ro.loss = rc.loss;
    MediaReceiver rx(ro);
    ShareRunCheck::Options co;
    co.width = rc.checkWidth;
    co.height = rc.checkHeight;
    co.reportedFps = rc.reportedFps;
    co.negotiatedKbps = rc.negotiatedKbps;
    if (rc.referenceOffset != 0) {
        co.reference = [&rc](uint32_t stamp, int w, int h) { return DrawPattern(stamp + rc.referenceOffset, w, h); };
    }
    ShareRunCheck check(co);
    check.Attach(rx);
    ASSERT_TRUE(rx.Start());
    PatternStreamer::Options so;
    so.sender.port = rx.port();
    so.sender.keys = ro.keys;
    so.sender.index = 3;
    so.sender.answerNacks = false;
    so.encoder.width = kW;
    so.encoder.height = kH;
    so.encoder.gop = 60;
    so.encoder.crf = 12;
    so.encoder.preset = "veryfast";
    so.first = 7000;
    PatternStreamer src(so);
    ASSERT_TRUE(src.Start());
    for (int i = 0; i < kFrames; ++i) {
        check.Drawn(so.first + uint32_t(i), rxwire::NowUs());
        ASSERT_TRUE(src.Step());
        const uint64_t sent = src.sender().Counters().videoPackets;
        ASSERT_TRUE(rx.WaitFor([&](const RxCounters &c) { return c.videoPackets + c.dropped >= sent; }, 20000));
    }
    src.Stop();
    rx.Stop();
    const ShareRunCheck::Report r = check.Finish(rx.Counters());
    std::string faults;
    for (const std::string &f : r.faults) {
        faults += f + "; ";
    }
    if (rc.fault == nullptr) {
        EXPECT_TRUE(r.faults.empty()) << faults;
        EXPECT_EQ(r.frames, uint64_t(kFrames));
        EXPECT_EQ(r.accessUnitsSeen, uint64_t(kFrames));
        EXPECT_TRUE(r.firstIsIdr);
        EXPECT_NEAR(r.fpsFromRtp, 30.0, 0.01);
        EXPECT_NEAR(r.fpsFromRtpStep, 30.0, 0.01);
        EXPECT_EQ(r.stampsOutOfOrder, 0u);
        EXPECT_EQ(r.stampsRepeated, 0u);
        EXPECT_EQ(r.windows, 1u);
        EXPECT_GT(r.maxWindowKbps, 0.0);
        EXPECT_GE(r.minPsnr, 40.0);
        EXPECT_EQ(r.latencyMs.size(), size_t(kFrames));
    } else {
        EXPECT_NE(faults.find(rc.fault), std::string::npos) << faults;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoomPeerRun,
    ::testing::Values(RunCase{"Clean", 1280, 720, 30, 8192, LossInjector::None(), nullptr},
                      RunCase{"OverRate", 1280, 720, 30, 40, LossInjector::None(), "kbit/s in a 5 s window"},
                      RunCase{"OtherFrameRate", 1280, 720, 60, 8192, LossInjector::None(), "frame rate 30.0"},
                      RunCase{"OtherSize", 1920, 1080, 30, 8192, LossInjector::None(), "pictures of another size"},
                      RunCase{"Losses", 1280, 720, 30, 8192, LossInjector::Random(0.05, 4), "RTP sequence gaps"},
                      RunCase{"OtherPicture", 1280, 720, 30, 8192, LossInjector::None(), "below the PSNR floor", 5}),
    [](const auto &info) { return std::string(info.param.name); });

// The shared screen grows from 1280x720 to 1920x1080 mid-run: the source's next picture is an
// IDR of the new size, the check takes it once announced and names a size it was not told of.
TEST(RoomPeerRun, ResizedScreenShowsTheNewSize)
{
    struct Case {
        bool announced;
        bool clean;
    } cases[] = {{true, true}, {false, false}};
    for (const Case &cs : cases) {
        MediaReceiver::Options ro;
        ro.keys = Keys();
        ro.keepFrames = 0;
        MediaReceiver rx(ro);
        ShareRunCheck::Options co;
        co.width = 1280;
        co.height = 720;
        ShareRunCheck check(co);
        check.Attach(rx);
        ASSERT_TRUE(rx.Start());
        PatternStreamer::Options so;
        so.sender.port = rx.port();
        so.sender.keys = ro.keys;
        so.encoder.width = 1280;
        so.encoder.height = 720;
        so.encoder.crf = 12;
        PatternStreamer src(so);
        ASSERT_TRUE(src.Start());
        for (int i = 0; i < 24; ++i) {
            if (i == 12) {
                if (cs.announced) {
                    check.Resized(1920, 1080, rxwire::NowUs());
                }
                ASSERT_TRUE(src.Resize(1920, 1080));
            }
            ASSERT_TRUE(src.Step());
            ASSERT_TRUE(rx.WaitFor([&](const RxCounters &c) { return c.decoded >= uint64_t(i + 1); }, 20000));
        }
        src.Stop();
        rx.Stop();
        const RxCounters c = rx.Counters();
        const ShareRunCheck::Report r = check.Finish(c);
        EXPECT_EQ(c.idrs, 2u) << "the first picture at the new size is an IDR";
        EXPECT_EQ(c.decodeErrors, 0u);
        EXPECT_EQ(r.frames, 24u);
        if (cs.clean) {
            EXPECT_TRUE(r.faults.empty()) << r.faults.front();
            EXPECT_EQ(r.resizes, 1u);
            EXPECT_GE(r.lastResizeMs, 0.0);
        } else {
            EXPECT_EQ(r.wrongSize, 12u);
            EXPECT_EQ(r.resizes, 0u);
        }
    }
}

// Pictures of a stamp below the first one the test draws show what the screen held before the
// pattern (or after it left): they are counted apart, neither compared with a pattern nor taken
// for stamps out of order, and the pattern's pictures around them are checked as before.
TEST(RoomPeerRun, PicturesBeforeTheFirstStampAreNotThePattern)
{
    struct Case {
        uint32_t firstStamp;
        uint64_t notPattern;
        uint64_t lowPsnr;
    } cases[] = {{0, 0, 6}, {506, 6, 0}};
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.firstStamp);
        constexpr int kW = 1280, kH = 720, kFrames = 20;
        constexpr uint32_t kFirst = 500;
        MediaReceiver::Options ro;
        ro.keys = Keys();
        ro.keepFrames = 0;
        MediaReceiver rx(ro);
        ShareRunCheck::Options co;
        co.width = kW;
        co.height = kH;
        co.settleSeconds = 0;
        co.firstStamp = cs.firstStamp;
        // The stamps before 506 stand for another picture: compared, they fall below the floor.
        co.reference = [](uint32_t stamp, int w, int h) { return DrawPattern(stamp < 506 ? stamp + 3 : stamp, w, h); };
        ShareRunCheck check(co);
        check.Attach(rx);
        ASSERT_TRUE(rx.Start());
        PatternStreamer::Options so;
        so.sender.port = rx.port();
        so.sender.keys = ro.keys;
        so.encoder.width = kW;
        so.encoder.height = kH;
        so.encoder.crf = 12;
        so.first = kFirst;
        PatternStreamer src(so);
        ASSERT_TRUE(src.Start());
        for (int i = 0; i < kFrames; ++i) {
            check.Drawn(kFirst + uint32_t(i), rxwire::NowUs());
            ASSERT_TRUE(src.Step());
            ASSERT_TRUE(rx.WaitFor([&](const RxCounters &c) { return c.decoded >= uint64_t(i + 1); }, 20000));
        }
        src.Stop();
        rx.Stop();
        const ShareRunCheck::Report r = check.Finish(rx.Counters());
        EXPECT_EQ(r.frames, uint64_t(kFrames));
        EXPECT_EQ(r.notPattern, cs.notPattern);
        EXPECT_EQ(r.lowPsnr, cs.lowPsnr) << r.minPsnr;
        EXPECT_EQ(r.stampsOutOfOrder, 0u);
        EXPECT_EQ(r.latencyMs.size(), size_t(kFrames) - cs.notPattern);
    }
}

// The run's pointer check: a move the test made is answered by a record at the new position that
// arrives after it (a record there from before does not count); a move left unanswered, and a
// mouse packet holding no pointer record, are named among the faults.
TEST(RoomPeerRun, PointerMovesAreFollowedByRecordsAtTheirPosition)
{
    struct Case {
        const char *name;
        bool answerSecond;  // the second move gets a record at its position
        bool badPacket;     // a mouse packet holding something else
        const char *fault;  // a fault text, null: no pointer fault
    } cases[] = {{"answered", true, false, nullptr},
                 {"unanswered", false, false, "1 of 2 pointer moves followed by a record"},
                 {"bad packet", true, true, "1 mouse packets without a pointer record"}};
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.name);
        MediaReceiver::Options ro;
        ro.keys = Keys();
        MediaReceiver rx(ro);
        ShareRunCheck check(ShareRunCheck::Options{});
        check.Attach(rx);
        ASSERT_TRUE(rx.Start());
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        uint16_t seq = 7;
        uint64_t records = 0;
        auto send = [&](const Buf &payload, bool record) {
            testutil::SendPointerPacket(fd, rx.port(), ro.keys, 2, 1, seq++, payload);
            records += record ? 1 : 0;
            const uint64_t want = seq - 7;
            ASSERT_TRUE(rx.WaitFor([&](const RxCounters &c) { return c.mousePackets >= want; }, 20000));
        };
        // Already there before the move: not an answer to it.
        send(testutil::PointerRecordAt(1, 300, 400), true);
        check.PointerMoved(100, 200, rxwire::NowUs());
        check.PointerMoved(300, 400, rxwire::NowUs());
        send(testutil::PointerRecordAt(1, 101, 200), true);
        send(testutil::PointerRecordAt(1, 100, 200), true);
        if (cs.badPacket) {
            send(Buf(12, 0), false);
        }
        if (cs.answerSecond) {
            send(testutil::PointerRecordAt(1, 300, 400), true);
        }
        close(fd);
        rx.Stop();
        const RxCounters c = rx.Counters();
        const ShareRunCheck::Report r = check.Finish(c);
        EXPECT_EQ(r.pointerRecords, records);
        EXPECT_EQ(r.pointerMoves, 2u);
        EXPECT_EQ(r.pointerMovesSeen, cs.answerSecond ? 2u : 1u);
        EXPECT_EQ(r.pointerDelayMs.size(), r.pointerMovesSeen);
        const auto pointerFault = std::find_if(r.faults.begin(), r.faults.end(), [](const std::string &f) {
            return f.find("pointer") != std::string::npos;
        });
        if (cs.fault == nullptr) {
            EXPECT_EQ(pointerFault, r.faults.end()) << *pointerFault;
        } else {
            const bool named = std::any_of(r.faults.begin(), r.faults.end(), [&](const std::string &f) {
                return f.find(cs.fault) != std::string::npos;
            });
            EXPECT_TRUE(named) << cs.fault;
        }
    }
}

TEST(RoomPeerRunSource, PacedSourceAnswersAKeyFrameRequest)
{
    MediaReceiver::Options ro;
    ro.keys = Keys();
    ro.keepFrames = 0;
    MediaReceiver rx(ro);
    ASSERT_TRUE(rx.Start());
    PatternStreamer::Options so;
    so.sender.port = rx.port();
    so.sender.keys = ro.keys;
    so.sender.index = 9;
    so.encoder.width = 320;
    so.encoder.height = 180;
    so.encoder.gop = 100000;  // no IDR but the first, unless asked for
    std::mutex mu;
    std::vector<uint64_t> keyArrivals;
    rx.OnFrame([&](const RxFrame &f) {
        if (f.frame.key) {
            std::lock_guard<std::mutex> l(mu);
            keyArrivals.push_back(f.arrivalUs);
        }
    });
    PatternStreamer src(so);
    ASSERT_TRUE(src.Start());
    src.Run();
    ASSERT_TRUE(rx.WaitFor([](const RxCounters &c) { return c.decoded >= 5; }, 20000));
    EXPECT_EQ(rx.Counters().idrs, 1u);
    EXPECT_EQ(rx.Counters().lastPliUs, 0u);
    ASSERT_TRUE(rx.SendPli());
    EXPECT_TRUE(rx.WaitFor([](const RxCounters &c) { return c.idrs >= 2; }, 20000));
    src.Stop();
    {
        // The second key frame came after the request: it answers it.
        const RxCounters now = rx.Counters();
        std::lock_guard<std::mutex> l(mu);
        ASSERT_EQ(keyArrivals.size(), 2u);
        EXPECT_GT(now.lastPliUs, keyArrivals[0]);
        EXPECT_GE(keyArrivals[1], now.lastPliUs);
        EXPECT_GE(now.lastVideoUs, keyArrivals[1]);
    }
    EXPECT_GE(src.sender().Counters().keyRequests, 1u);
    rx.Stop();
    const RxCounters c = rx.Counters();
    EXPECT_EQ(c.decodeErrors, 0u);
    EXPECT_EQ(c.tagFailures, 0u);
    EXPECT_GE(src.sent(), c.decoded);
}

}  // namespace
