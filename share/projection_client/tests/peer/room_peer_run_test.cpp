// The run checks of the room device over runs of its own pattern source into its receiver: a
// clean run passes every check, and each kind of fault a share can show (over-rate, another frame
// rate or size than reported, losses) is found and named. The paced source keeps sending until
// stopped and answers a key-frame request with an IDR.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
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
                      // Each unit seen without a picture is named with what became of it.
                      RunCase{"LossesNamed", 1280, 720, 30, 8192, LossInjector::Random(0.002, 4),
                              "packets arrived, handed on as"},
                      RunCase{"OtherPicture", 1280, 720, 30, 8192, LossInjector::None(), "below the PSNR floor", 5}),
    [](const auto &info) { return std::string(info.param.name); });

// A share starts on the user's screen and the pattern comes over it later, and the test takes the
// pattern off again before it stops: the pictures of stamps never drawn then show another screen.
// A check told so compares and orders only the pictures of drawn stamps and counts its settle time
// from the first of them; a check not told so finds the other screen's pictures below the floor.
TEST(RoomPeerRun, PicturesOfTheScreenWithoutThePatternAreLeftOut)
{
    struct Case {
        const char *name;
        bool fromFirstDrawn;
    } cases[] = {{"told", true}, {"not told", false}};
    constexpr int kFrames = 60, kShownFrom = 10, kShownUntil = 50;
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.name);
        MediaReceiver::Options ro;
        ro.keys = Keys();
        ro.keepFrames = 0;
        MediaReceiver rx(ro);
        ShareRunCheck::Options co;
        co.width = 1280;
        co.height = 720;
        co.fromFirstDrawn = cs.fromFirstDrawn;
        // A short settle time: the pictures before the pattern would be compared if it counted
        // from the first picture.
        co.settleSeconds = 0.1;
        PatternStreamer::Options so;
        so.first = 500;
        // The screen without the pattern is not the picture of its stamp.
        const uint32_t shownFrom = so.first + kShownFrom, shownUntil = so.first + kShownUntil;
        co.reference = [&](uint32_t stamp, int w, int h) {
            return DrawPattern(stamp >= shownFrom && stamp < shownUntil ? stamp : stamp + 5, w, h);
        };
        ShareRunCheck check(co);
        check.Attach(rx);
        ASSERT_TRUE(rx.Start());
        so.sender.port = rx.port();
        so.sender.keys = ro.keys;
        so.encoder.width = 1280;
        so.encoder.height = 720;
        so.encoder.crf = 12;
        PatternStreamer src(so);
        ASSERT_TRUE(src.Start());
        for (int i = 0; i < kFrames; ++i) {
            if (i >= kShownFrom && i < kShownUntil) {
                check.Drawn(so.first + uint32_t(i), rxwire::NowUs());
            }
            ASSERT_TRUE(src.Step());
            ASSERT_TRUE(rx.WaitFor([&](const RxCounters &c) { return c.decoded >= uint64_t(i + 1); }, 20000));
        }
        src.Stop();
        rx.Stop();
        const ShareRunCheck::Report r = check.Finish(rx.Counters());
        EXPECT_EQ(r.frames, uint64_t(kFrames));
        EXPECT_EQ(r.latencyMs.size(), size_t(kShownUntil - kShownFrom));
        if (cs.fromFirstDrawn) {
            EXPECT_TRUE(r.faults.empty()) << r.faults.front();
            EXPECT_EQ(r.offPattern, uint64_t(kFrames - kShownUntil));
            EXPECT_EQ(r.lowPsnr, 0u);
        } else {
            // Every picture off the pattern after the settle time.
            EXPECT_EQ(r.lowPsnr, uint64_t(kFrames - (kShownUntil - kShownFrom) - 3));
            EXPECT_EQ(r.offPattern, 0u);
        }
    }
}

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

// The pattern drawn at sw x sh as a sender that scales its screen into pictures of dw x dh shows
// it (bilinear, per colour). The columns' taps are worked out once and the rows read through plain
// pointers: the test's own code is compiled without optimisation, where every element access is a
// checked call, and this scaling of each 1920x1080 picture was two fifths of the test's time.
std::vector<uint32_t> ScaledUp(const std::vector<uint32_t> &src, int sw, int sh, int dw, int dh)
{
    std::vector<uint32_t> out(size_t(dw) * size_t(dh));
    const size_t columns = static_cast<size_t>(dw);
    std::vector<int> xs0(columns), xs1(columns);
    std::vector<double> wxs(columns);
    for (int x = 0; x < dw; ++x) {
        const double fx = std::max(0.0, (x + 0.5) * sw / dw - 0.5);
        xs0[size_t(x)] = std::min(int(fx), sw - 1);
        xs1[size_t(x)] = std::min(xs0[size_t(x)] + 1, sw - 1);
        wxs[size_t(x)] = fx - xs0[size_t(x)];
    }
    const int *x0s = xs0.data(), *x1s = xs1.data();
    const double *wx = wxs.data();
    for (int y = 0; y < dh; ++y) {
        const double fy = std::max(0.0, (y + 0.5) * sh / dh - 0.5);
        const int y0 = std::min(int(fy), sh - 1), y1 = std::min(y0 + 1, sh - 1);
        const double wy = fy - y0;
        const uint32_t *r0 = src.data() + size_t(y0) * size_t(sw), *r1 = src.data() + size_t(y1) * size_t(sw);
        uint32_t *o = out.data() + size_t(y) * size_t(dw);
        for (int x = 0; x < dw; ++x) {
            const uint32_t a = r0[x0s[x]], b = r0[x1s[x]], d = r1[x0s[x]], e = r1[x1s[x]];
            const double w = wx[x];
            uint32_t p = 0;
            for (int c = 0; c < 24; c += 8) {
                const double v = (double((a >> c) & 255u) * (1 - w) + double((b >> c) & 255u) * w) * (1 - wy) +
                                 (double((d >> c) & 255u) * (1 - w) + double((e >> c) & 255u) * w) * wy;
                p |= uint32_t(std::lround(v)) << c;
            }
            o[x] = p;
        }
    }
    return out;
}

// The shared screen shrinks from 1920x1080 to 1280x720 mid-run while the pictures keep their
// 1920x1080 (the sender scales the screen into them): announced, the check reads the new screen's
// stamps and pixels through the scale and counts the resize; unannounced, each of those pictures
// fails as unreadable or unlike its pattern; announced while the pictures go on showing the old
// screen, no resize is counted. Pictures taken while the change was under way (the new screen in
// a corner of the old one) are counted apart, not as pictures below the floor.
TEST(RoomPeerRun, ScaledScreenIsReadThroughTheScale)
{
    struct Case {
        bool announced;
        bool scaledSent;
        int cornerPictures;  // sent after the announcement, before the scaled ones
    } cases[] = {{true, true, 0}, {false, true, 0}, {true, false, 0}, {true, true, 2}};
    for (const Case &cs : cases) {
        SCOPED_TRACE(std::string(cs.announced ? "announced" : "unannounced") + (cs.scaledSent ? ", scaled" : ", old") +
                     (cs.cornerPictures != 0 ? ", corner pictures first" : ""));
        MediaReceiver::Options ro;
        ro.keys = Keys();
        ro.keepFrames = 0;
        MediaReceiver rx(ro);
        ShareRunCheck::Options co;
        co.width = 1920;
        co.height = 1080;
        co.settleSeconds = 0;
        ShareRunCheck check(co);
        check.Attach(rx);
        ASSERT_TRUE(rx.Start());
        bool scaledNow = false;
        bool cornerNow = false;
        PatternStreamer::Options so;
        so.sender.port = rx.port();
        so.sender.keys = ro.keys;
        so.encoder.width = 1920;
        so.encoder.height = 1080;
        so.encoder.crf = 12;
        so.picture = [&scaledNow, &cornerNow](uint32_t stamp, int w, int h) {
            if (cornerNow) {
                // The screen has its new size, the capture still the old one.
                std::vector<uint32_t> px(size_t(w) * size_t(h), 0u);
                const std::vector<uint32_t> small = DrawPattern(stamp, 1280, 720);
                for (int y = 0; y < 720; ++y) {
                    std::copy(small.begin() + y * 1280, small.begin() + (y + 1) * 1280, px.begin() + y * w);
                }
                return px;
            }
            return scaledNow ? ScaledUp(DrawPattern(stamp, 1280, 720), 1280, 720, w, h) : DrawPattern(stamp, w, h);
        };
        PatternStreamer src(so);
        ASSERT_TRUE(src.Start());
        for (int i = 0; i < 16; ++i) {
            if (i == 8) {
                if (cs.announced) {
                    check.ScreenScaled(1280, 720, rxwire::NowUs());
                }
                scaledNow = cs.scaledSent;
            }
            cornerNow = i >= 8 && i < 8 + cs.cornerPictures;
            ASSERT_TRUE(src.Step());
            ASSERT_TRUE(rx.WaitFor([&](const RxCounters &c) { return c.decoded >= uint64_t(i + 1); }, 20000));
        }
        src.Stop();
        rx.Stop();
        const ShareRunCheck::Report r = check.Finish(rx.Counters());
        std::printf("lowest luma PSNR %.1f dB; %llu pictures below the floor while the size changed, %llu unreadable\n",
                    r.minPsnr, (unsigned long long)r.lowPsnrChanging, (unsigned long long)r.unreadableStamps);
        EXPECT_EQ(r.frames, 16u);
        EXPECT_EQ(r.wrongSize, 0u);
        if (cs.announced && cs.scaledSent) {
            EXPECT_TRUE(r.faults.empty()) << r.faults.front();
            EXPECT_EQ(r.lowPsnr, 0u);
            EXPECT_EQ(r.lowPsnrChanging + r.unreadableStamps, uint64_t(cs.cornerPictures));
            EXPECT_EQ(r.resizes, 1u);
            EXPECT_GE(r.lastResizeMs, 0.0);
            EXPECT_EQ(r.lastResizePictures, uint64_t(cs.cornerPictures)) << "the old screen's pictures after the change";
        } else if (cs.scaledSent) {
            EXPECT_EQ(r.lowPsnr + r.unreadableStamps, 8u) << "the scaled pictures taken for the old screen's";
            EXPECT_EQ(r.resizes, 0u);
        } else {
            EXPECT_EQ(r.unreadableStamps, 0u);
            EXPECT_EQ(r.resizes, 0u);
        }
    }
}

// A screen change the X server carries out while the sender already shows the new size: after
// the first picture of the new screen, two more are grabbed half switched (the lower half still
// the old screen). When the test marks the moment the sender took the change, those drawings
// count as taken while the screen changed; without the mark they are pictures below the floor.
TEST(RoomPeerRun, DrawingsBeforeTheSenderTookTheChangeCountAsChanging)
{
    for (const bool taken : {true, false}) {
        SCOPED_TRACE(taken ? "change taken after the half pictures" : "no mark");
        MediaReceiver::Options ro;
        ro.keys = Keys();
        ro.keepFrames = 0;
        MediaReceiver rx(ro);
        ShareRunCheck::Options co;
        co.width = 1920;
        co.height = 1080;
        co.settleSeconds = 0;
        ShareRunCheck check(co);
        check.Attach(rx);
        ASSERT_TRUE(rx.Start());
        bool scaledNow = false;
        bool halfNow = false;
        PatternStreamer::Options so;
        so.sender.port = rx.port();
        so.sender.keys = ro.keys;
        so.encoder.width = 1920;
        so.encoder.height = 1080;
        so.encoder.crf = 12;
        so.picture = [&scaledNow, &halfNow](uint32_t stamp, int w, int h) {
            if (!scaledNow) {
                return DrawPattern(stamp, w, h);
            }
            std::vector<uint32_t> px = ScaledUp(DrawPattern(stamp, 1280, 720), 1280, 720, w, h);
            if (halfNow) {
                const std::vector<uint32_t> old = DrawPattern(stamp + 1000u, w, h);
                std::copy(old.begin() + size_t(h / 2) * size_t(w), old.end(), px.begin() + size_t(h / 2) * size_t(w));
            }
            return px;
        };
        PatternStreamer src(so);
        ASSERT_TRUE(src.Start());
        for (int i = 0; i < 16; ++i) {
            if (i == 8) {
                check.ScreenScaled(1280, 720, rxwire::NowUs());
                scaledNow = true;
            }
            halfNow = i == 9 || i == 10;
            // Every picture is a drawing of its own, drawn as it is sent.
            const std::optional<uint32_t> stamp = src.Step();
            ASSERT_TRUE(stamp);
            check.Drawn(*stamp, rxwire::NowUs());
            ASSERT_TRUE(rx.WaitFor([&](const RxCounters &c) { return c.decoded >= uint64_t(i + 1); }, 20000));
            if (i == 10 && taken) {
                check.ScreenChangeTaken(rxwire::NowUs());
            }
        }
        src.Stop();
        rx.Stop();
        const ShareRunCheck::Report r = check.Finish(rx.Counters());
        std::printf("lowest luma PSNR %.1f dB; %llu below the floor while changing, %llu unreadable\n", r.minPsnr,
                    (unsigned long long)r.lowPsnrChanging, (unsigned long long)r.unreadableStamps);
        EXPECT_EQ(r.frames, 16u);
        EXPECT_EQ(r.unreadableStamps, 0u);
        EXPECT_EQ(r.resizes, 1u);
        if (taken) {
            EXPECT_EQ(r.lowPsnr, 0u) << "lowest luma PSNR " << r.minPsnr;
            EXPECT_EQ(r.lowPsnrChanging, 2u);
        } else {
            EXPECT_EQ(r.lowPsnr, 2u);
            EXPECT_FALSE(r.faults.empty());
        }
    }
}

// The run's pointer check: a move the test made is answered by a record at the new position that
// arrives after it (a record there from before does not count), also when the record came before
// the test announced the move; a move left unanswered, and a mouse packet holding no pointer
// record, are named among the faults.
TEST(RoomPeerRun, PointerMovesAreFollowedByRecordsAtTheirPosition)
{
    struct Case {
        const char *name;
        bool answerSecond;    // the second move gets a record at its position
        bool badPacket;       // a mouse packet holding something else
        bool announceLate;    // the second move is announced only after its record came
        const char *fault;    // a fault text, null: no pointer fault
    } cases[] = {{"answered", true, false, false, nullptr},
                 {"unanswered", false, false, false, "1 of 2 pointer moves followed by a record"},
                 {"bad packet", true, true, false, "1 mouse packets without a pointer record"},
                 {"answered before announced", true, false, true, nullptr},
                 {"unanswered, announced late", false, false, true, "1 of 2 pointer moves followed by a record"}};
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
        const uint64_t secondAt = rxwire::NowUs();
        if (!cs.announceLate) {
            check.PointerMoved(300, 400, secondAt);
        }
        send(testutil::PointerRecordAt(1, 101, 200), true);
        send(testutil::PointerRecordAt(1, 100, 200), true);
        if (cs.badPacket) {
            send(Buf(12, 0), false);
        }
        if (cs.answerSecond) {
            send(testutil::PointerRecordAt(1, 300, 400), true);
        }
        if (cs.announceLate) {
            check.PointerMoved(300, 400, secondAt);
        }
        close(fd);
        rx.Stop();
        const RxCounters c = rx.Counters();
        const ShareRunCheck::Report r = check.Finish(c);
        EXPECT_EQ(r.pointerRecords, records);
        EXPECT_EQ(r.pointerMoves, 2u);
        EXPECT_EQ(r.pointerMovesSeen, cs.answerSecond ? 2u : 1u);
        EXPECT_EQ(r.pointerDelayMs.size(), r.pointerMovesSeen);
        // An unanswered move names the record nearest to an answer: the one there from before.
        EXPECT_EQ(r.pointerNote.find("a record at (300, 400) arrived") != std::string::npos, !cs.answerSecond)
            << r.pointerNote;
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

// A share's first packets may go nowhere (the sender's path to the device opens after its
// encoder began): the device's stream then begins with pictures that refer to a key frame it never
// saw, which it drops until the key frame the sender then sends. Those are no pictures lost; a
// unit lost once pictures came still is, and is named.
TEST(RoomPeerRun, PicturesBeforeTheFirstKeyFrameTheDeviceSawAreNotLost)
{
    constexpr int kW = 1280, kH = 720, kLeading = 2, kAfter = 12;
    MediaReceiver::Options ro;
    ro.keys = Keys();
    ro.keepFrames = 0;
    MediaReceiver rx(ro);
    ShareRunCheck::Options co;
    co.width = kW;
    co.height = kH;
    ShareRunCheck check(co);
    check.Attach(rx);
    ASSERT_TRUE(rx.Start());
    MediaSender::Options so;
    so.port = rx.port();
    so.keys = ro.keys;
    so.index = 4;
    so.answerNacks = false;
    MediaSender tx(so);
    ASSERT_TRUE(tx.Start());
    H264Encoder::Options eo;
    eo.width = kW;
    eo.height = kH;
    eo.gop = 100000;  // no IDR but the first, unless asked for
    H264Encoder enc(eo);
    ASSERT_TRUE(enc.ok());
    uint32_t stamp = 500;
    auto next = [&](bool send) {
        const std::vector<uint32_t> px = DrawPattern(stamp, kW, kH);
        Buf au;
        ASSERT_TRUE(enc.EncodeBgrx(px.data(), kW, au));
        check.Drawn(stamp, rxwire::NowUs());
        const uint32_t ts = (stamp - 500u) * 3000u;
        ++stamp;
        if (!send) {
            return;
        }
        ASSERT_TRUE(tx.SendVideo(au, ts));
        const uint64_t sent = tx.Counters().videoPackets;
        ASSERT_TRUE(rx.WaitFor([&](const RxCounters &c) { return c.videoPackets >= sent; }, 20000));
    };
    ASSERT_NO_FATAL_FAILURE(next(false));  // the key frame that went nowhere
    for (int i = 0; i < kLeading; ++i) {
        ASSERT_NO_FATAL_FAILURE(next(true));
    }
    enc.ForceKeyFrame();
    for (int i = 0; i < kAfter; ++i) {
        ASSERT_NO_FATAL_FAILURE(next(true));
    }
    tx.Stop();
    rx.Stop();
    const RxCounters c = rx.Counters();
    const ShareRunCheck::Report r = check.Finish(c);
    std::string faults;
    for (const std::string &f : r.faults) {
        faults += f + "; ";
    }
    EXPECT_EQ(c.damagedUnits, uint64_t(kLeading));
    EXPECT_EQ(r.accessUnitsSeen, uint64_t(kLeading + kAfter));
    EXPECT_EQ(r.unitsBeforeFirstPicture, uint64_t(kLeading));
    EXPECT_EQ(r.frames, uint64_t(kAfter));
    EXPECT_TRUE(r.firstIsIdr);
    EXPECT_TRUE(r.unitsWithoutPicture.empty()) << r.unitsWithoutPicture.front();
    EXPECT_TRUE(std::none_of(r.faults.begin(), r.faults.end(),
                             [](const std::string &f) { return f.find("access units seen") != std::string::npos; }))
        << faults;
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
