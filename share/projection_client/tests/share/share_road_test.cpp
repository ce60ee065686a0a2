// The PC's share video on the real send road. The library opens a share as a room device's 21004
// leaves it: the media service started, the video stream from the screen input through the video
// encoder to the RTP channel, the mouse stream, each with its encoder and RTP documents, the air
// protection record of the device's keys and a local port of 2222-2231. The real media-control
// server makes the streams from the real screen device, video and mouse codec, video and mouse
// stream and RTP channel plug-ins; the real media-process service sends the packets; the real
// video service, booted with every task of its shipped start list, captures a private Xvfb
// through its capture graph and encodes it with its software H.264 encoder. The road runs without
// the audio service: the share opens without its sound.
//
// The room device's part is the test peer's own receiver: it opens the air protection with the
// keys the device issued, depacketises and decodes the share video with libavcodec, and checks the
// run as the device sees it (first picture an IDR, no decoder error, the size of 20007, the stamps
// of the pattern drawn on the screen in order, luma PSNR). The device's 21004 is handed to the
// library as the control channel hands it on; 20007's size is the test's own derivation from that
// record and the Xvfb screen (1920x1080: no scaling). Each case ends with the share's stop while
// the screen goes on changing, timed on a wire in front of the device's receiver.
//
// The screen, the services, the session and the share's opening are the share road fixture's
// (share_road_fixture.h), which the glass-to-glass benchmark of the client's chain runs too.
#include <algorithm>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "projection_client_capture.h"
#include "projection_client_capture_stream.h"
#include "projection_client_internal.h"
#include "projection_client_monitor.h"
#include "room_peer.h"
#include "room_peer_run.h"
#include "room_peer_rx.h"
#include "room_peer_rx_fec.h"
#include "room_peer_rx_wire.h"
#include "road_fixture.h"
#include "session_links.h"
#include "share_media_seams.h"
#include "share_road_fixture.h"
#include "vyra_test_fresh_process.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

// After the other headers: Xlib's macros (None, Status, Bool) would clash with their names.
#include <X11/Xlib.h>

namespace {

using projtest::NowUs;
using projtest::PatternScreen;
using namespace projtest::shareroad;
namespace road = projtest::road;

constexpr int kW = kWidth;
constexpr int kH = kHeight;

// Gives the X server's screen another size as a user's display settings do: a mode of that size
// is made and added to its output first (the server offers only the mode it started with), then
// the output takes it, which is quick (the screen changes between two pictures or so).
std::string AddScreenMode(const std::string &display, int w, int h)
{
    const std::string name = std::to_string(w) + "x" + std::to_string(h) + "_road";
    const std::string x = "xrandr -display " + display;
    const std::string timing = std::to_string(double(w + 160) * (h + 30) * 60 / 1e6) + " " + std::to_string(w) +
                               " " + std::to_string(w + 48) + " " + std::to_string(w + 80) + " " +
                               std::to_string(w + 160) + " " + std::to_string(h) + " " + std::to_string(h + 3) + " " +
                               std::to_string(h + 8) + " " + std::to_string(h + 30);
    const bool made = std::system((x + " --newmode " + name + " " + timing + " && " + x + " --addmode screen " + name)
                                      .c_str()) == 0;
    return made ? name : std::string();
}

bool TakeScreenMode(const std::string &display, const std::string &mode, int w, int h)
{
    return std::system(("xrandr -display " + display + " --output screen --mode " + mode + " --fb " +
                        std::to_string(w) + "x" + std::to_string(h))
                           .c_str()) == 0;
}

// ---- the device's network port ----

// The wire in front of the device's receiver: the share's datagrams are taken off as they arrive
// (the arrival of each video datagram counted and timed) and handed on to the receiver, whose
// RTCP goes back to the share's port the same way. The receiver decodes and compares every
// picture and can fall seconds behind, its socket holding what it has not read yet; the wire
// tells when the device was sent a datagram, however late the receiver gets to it.
class DeviceWire {
public:
    struct Seen {
        uint64_t video = 0;
        uint64_t lastVideoUs = 0;  // 0: none yet
        uint64_t otherRtp = 0;     // the share's other RTP (the mouse pointer's)
    };

    ~DeviceWire() { Stop(); }

    bool Start(uint16_t receiverPort, uint8_t videoSlot)
    {
        videoSlot_ = videoSlot;
        outer_ = roompeer::rxwire::OpenUdp("127.0.0.1", 0, 8 << 20, port_);
        inner_ = roompeer::rxwire::OpenUdp("127.0.0.1", 0, 8 << 20, innerPort_);
        mark_ = roompeer::rxwire::OpenUdp("127.0.0.1", 0, 1 << 16, markPort_);
        if (outer_ < 0 || inner_ < 0 || mark_ < 0) {
            return false;
        }
        const sockaddr_in receiver = Loopback(receiverPort);
        if (connect(inner_, reinterpret_cast<const sockaddr *>(&receiver), sizeof receiver) != 0) {
            return false;
        }
        thread_ = std::thread([this] { Run(); });
        return true;
    }
    void Stop()
    {
        stop_.store(true);
        if (thread_.joinable()) {
            thread_.join();
        }
        for (int *fd : {&outer_, &inner_, &mark_}) {
            if (*fd >= 0) {
                close(*fd);
                *fd = -1;
            }
        }
    }
    // Where the share sends: the device's media port.
    uint16_t port() const { return port_; }

    // Sends a datagram of the test's own into the wire and waits until the wire has taken it off:
    // every datagram that arrived before it has been taken off too.
    bool Mark(int timeoutMs)
    {
        std::unique_lock<std::mutex> l(mu_);
        const uint64_t want = marks_ + 1u;
        l.unlock();
        const sockaddr_in to = Loopback(port_);
        const uint8_t byte = 0u;
        if (sendto(mark_, &byte, 1u, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 1) {
            return false;
        }
        l.lock();
        return cv_.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return marks_ >= want; });
    }
    Seen Video()
    {
        std::lock_guard<std::mutex> l(mu_);
        return seen_;
    }

private:
    static sockaddr_in Loopback(uint16_t port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    void Run()
    {
        std::vector<uint8_t> buf(65536);
        while (!stop_.load()) {
            pollfd fds[2] = {{outer_, POLLIN, 0}, {inner_, POLLIN, 0}};
            if (poll(fds, 2, 50) <= 0) {
                continue;
            }
            // Everything waiting on the device's port is taken off before anything is handed on.
            for (;;) {
                sockaddr_in from{};
                socklen_t fl = sizeof from;
                const ssize_t n = recvfrom(outer_, buf.data(), buf.size(), MSG_DONTWAIT,
                                           reinterpret_cast<sockaddr *>(&from), &fl);
                if (n < 0) {
                    break;
                }
                const uint64_t at = NowUs();
                std::lock_guard<std::mutex> l(mu_);
                if (ntohs(from.sin_port) == markPort_) {
                    ++marks_;
                    cv_.notify_all();
                    continue;
                }
                share_ = from;
                haveShare_ = true;
                const std::optional<roompeer::MuxId> mux = roompeer::ParseMuxId(buf.data(), size_t(n));
                if (mux && !mux->rtcp && mux->slot == videoSlot_) {
                    ++seen_.video;
                    seen_.lastVideoUs = at;
                } else if (mux && !mux->rtcp) {
                    ++seen_.otherRtp;
                }
                (void)send(inner_, buf.data(), size_t(n), 0);
            }
            for (;;) {
                const ssize_t n = recv(inner_, buf.data(), buf.size(), MSG_DONTWAIT);
                if (n < 0) {
                    break;
                }
                std::lock_guard<std::mutex> l(mu_);
                if (haveShare_) {
                    (void)sendto(outer_, buf.data(), size_t(n), 0, reinterpret_cast<const sockaddr *>(&share_),
                                 sizeof share_);
                }
            }
        }
    }

    int outer_ = -1;
    int inner_ = -1;
    int mark_ = -1;
    uint16_t port_ = 0;
    uint16_t innerPort_ = 0;
    uint16_t markPort_ = 0;
    uint8_t videoSlot_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mu_;
    std::condition_variable cv_;
    uint64_t marks_ = 0;
    sockaddr_in share_{};
    bool haveShare_ = false;
    Seen seen_;
};

// ---- the road ----

// The share stops while the screen goes on changing: the streams are freed when the stop
// returns, no video datagram reaches the device after that (the screen changes 15 more times
// meanwhile, half a second of its pictures); nor does the pointer's RTP. Whatever the device's
// receiver still holds unread was sent before. How long after the stop's start the last video
// came is printed, not asserted: a stop that takes long on a busy machine is no fault.
void StopShare(DeviceWire &wire, PatternScreen &screen)
{
    const uint64_t stopAt = NowUs();
    EXPECT_EQ(ProjectionClientCloseMediaChannel(), 0u);
    const uint64_t returnedAt = NowUs();
    EXPECT_EQ(ProjectionClientGetStreamId(WIRELESS_VIDEO), MEDIA_ID_NONE);
    EXPECT_EQ(ProjectionClientGetStreamId(WIRELESS_MOUSE), MEDIA_ID_NONE);
    ASSERT_TRUE(wire.Mark(kWaitMs)) << "the device's port";
    const DeviceWire::Seen atReturn = wire.Video();
    const uint32_t drawn = screen.drawn();
    ASSERT_TRUE(vyra::test::WaitFor([&] { return screen.drawn() >= drawn + 15u; }, kWaitMs)) << "the screen";
    ASSERT_TRUE(wire.Mark(kWaitMs)) << "the device's port";
    const DeviceWire::Seen later = wire.Video();
    EXPECT_EQ(later.video, atReturn.video) << "video datagrams reached the device after the stop returned";
    EXPECT_EQ(later.otherRtp, atReturn.otherRtp) << "RTP reached the device after the stop returned";
    std::printf("stop took %llu ms, last video %lld ms after its start\n",
                (unsigned long long)(returnedAt - stopAt) / 1000u,
                atReturn.lastVideoUs == 0u ? -1ll : ((long long)atReturn.lastVideoUs - (long long)stopAt) / 1000);
}

// The shared screen lives until the child ends: the video service's capture keeps connections
// to its server, which is ended only once the verdict is settled (see EndRoad).
PatternScreen *g_screen = nullptr;

// What the room device must see of the share: nothing beyond the opening; the pictures (IDR
// first, authenticated, gap-free, decodable, of 20007's size, the screen's pixels, the mouse
// stream); and their pace as well (the device's frame and bit rate, and 20007 telling the device
// what it negotiated and what it decodes).
enum class Checks { Opening, Pictures, Pace, Resize };

// The screen takes 1280x720 while the share runs: the screen device reports the new size, the
// library's screen list follows it (the media event of the new resolution), its screen watch
// updates the share, and the policy report (20007 of type 1) names the new screen while the
// encode size stays the local encoder's maximum the share keeps outside a conference. The
// device's pictures keep that size and show the new screen scaled into them.
// Stops the screen's painter when the road leaves its scope, however it leaves.
struct StopsPainting {
    PatternScreen &screen;
    ~StopsPainting() { screen.Stop(); }
};

void FollowTheNewSize(PatternScreen &screen, roompeer::MediaReceiver &rx, roompeer::ShareRunCheck &check)
{
    ASSERT_TRUE(rx.WaitFor([](const roompeer::RxCounters &c) { return c.decoded >= uint64_t(kFps); }, kWaitMs))
        << "no pictures before the resize";
    const std::string mode = AddScreenMode(screen.Display(), 1280, 720);
    ASSERT_FALSE(mode.empty()) << "the X server refused a mode of the new size";
    check.ScreenScaled(1280, 720, NowUs());
    screen.DrawAt(1280, 720);
    ASSERT_TRUE(TakeScreenMode(screen.Display(), mode, 1280, 720)) << "the X server refused the new size";
    auto listed = [](uint32_t w, uint32_t h) {
        ScreenSizeRecord s{};
        (void)ProjectionClientGetScreenSize(&s);
        return s.currentWidth == w && s.currentHeight == h && s.mainWidth == w && s.mainHeight == h;
    };
    ASSERT_TRUE(vyra::test::WaitFor([&] { return listed(1280u, 720u); }, kWaitMs))
        << "the library's screen list did not follow the screen";
    // The screen watch's tick, as its 300 ms timer gives it while the share runs.
    SetAirStatus(PROJECTION_C_STATUS_SEND);
    ProjectionClientScreenSizeTick();
    CtrlAuxParameter policy{};
    ASSERT_EQ(GetActualEncodeParams(1u, &policy), 0u);
    EXPECT_EQ(policy.screenWidth, 1280u);
    EXPECT_EQ(policy.screenHeight, 720u);
    EXPECT_EQ(policy.encodeWidth, uint32_t(kW)) << "the encode size";
    EXPECT_EQ(policy.encodeHeight, uint32_t(kH));
    EXPECT_EQ(ProjectionClientGetGlbCfg()->encodeWidth, uint32_t(kW));
    // The sender has taken the new screen: pictures of drawings until now may have been grabbed
    // while the X server switched modes.
    check.ScreenChangeTaken(NowUs());
    // Two seconds of pictures after the list followed (a count of pictures, never a time).
    const uint64_t decoded = rx.Counters().decoded;
    EXPECT_TRUE(rx.WaitFor([&](const roompeer::RxCounters &c) { return c.decoded >= decoded + uint64_t(2 * kFps); },
                           kWaitMs));
}

void ShareRoad(Checks checks)
{
    vyra::test::TempDir &dir = *new vyra::test::TempDir("share_road");  // kept until the child ends
    g_screen = new PatternScreen;
    PatternScreen &screen = *g_screen;
    ASSERT_NO_FATAL_FAILURE(StartScreen(screen));

    const roompeer::AirKeys keys = IssuedKeys();
    roompeer::MediaReceiver::Options ro;
    ro.keys = keys;
    ro.keepFrames = 0;
    ro.backlog = true;  // its checks may run far behind the share on a busy machine
    ro.pcapPath = dir / "share.pcap";
    roompeer::MediaReceiver rx(ro);
    roompeer::ShareRunCheck::Options co;
    co.width = kW;
    co.height = kH;
    co.reportedFps = kFps;
    co.negotiatedKbps = kKbps;
    roompeer::ShareRunCheck check(co);
    check.Attach(rx);
    ASSERT_TRUE(rx.Start());
    DeviceWire wire;
    ASSERT_TRUE(wire.Start(rx.port(), ro.videoSlot));

    StartServices(dir);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    StartSession(keys, wire.port());
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    road::TapLibraryLines(true);
    // The screen device lists the Xvfb screen, once the video service has reported it.
    ASSERT_TRUE(SharedScreenListed());

    const roompeer::Bytes setting = DeviceEncoderSetting();
    uint32_t ask20007 = 1u;
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    ASSERT_EQ(ProjectionClientSetMediaCapsParams(reinterpret_cast<const uint8_t *>(setting.data()), &ask20007, m->confState), 0u);
    if (checks == Checks::Pace) {
        // The policy report the control channel sends right after 21004 (20007 of type 1): the
        // device's format 57 on the 1920x1080 screen at its 30 frames/s, its data size, the screen.
        CtrlAuxParameter policy{};
        ASSERT_EQ(GetActualEncodeParams(1u, &policy), 0u);
        const uint32_t words[] = {policy.format,     policy.frameRate, policy.encodeWidth, policy.encodeHeight,
                                  policy.type,       policy.dataFrameRate, policy.dataWidth, policy.dataHeight,
                                  policy.screenWidth, policy.screenHeight};
        const uint32_t derived[] = {0u, kFps, kW, kH, 1u, kFps, kW, kH, kW, kH};
        for (size_t i = 0; i < 10u; ++i) {
            EXPECT_EQ(words[i], derived[i]) << "word " << i << " of the policy 20007";
        }
    }
    ASSERT_EQ(ProjectionClientOpenMediaChannel(m->mediaHandle.load(), m->confState), 0u);
    EXPECT_NE(ProjectionClientGetStreamId(WIRELESS_VIDEO), MEDIA_ID_NONE);
    EXPECT_NE(ProjectionClientGetStreamId(WIRELESS_MOUSE), MEDIA_ID_NONE);

    screen.Run([&check](uint32_t stamp, uint64_t at) { check.Drawn(stamp, at); });
    // A failed assertion returns at once: the painter, which reports each drawing to the check,
    // stops before the check and the device's receiver go.
    const StopsPainting painting{screen};
    // The service's RTCP reaches the device from the share's port (its receiver reports): the
    // channel runs and sends where the device's socket is.
    EXPECT_TRUE(rx.WaitFor([](const roompeer::RxCounters &c) { return c.rtcpIn > 0u; }, kWaitMs))
        << "no RTCP from the share's channel";
    if (checks != Checks::Opening) {
        // 20 s of share at 30 fps, waited for as decoded pictures (a guard only, never asserted).
        // (When the road runs, a busy machine may drop pictures at the encoder: a count of pictures
        // is waited for, never a rate.)
        bool enough = false;
        if (checks == Checks::Resize) {
            ASSERT_NO_FATAL_FAILURE(FollowTheNewSize(screen, rx, check));
            enough = true;
        } else {
            enough = rx.WaitFor([](const roompeer::RxCounters &c) { return c.decoded >= uint64_t(20 * kFps); },
                                300000);
        }
        // The real-time report (20007 of type 0) while the pictures come: what the encoder sends.
        CtrlAuxParameter live{};
        if (checks == Checks::Pace) {
            EXPECT_EQ(GetActualEncodeParams(0u, &live), 0u);
        }
        StopShare(wire, screen);
        screen.Stop();
        const roompeer::RxCounters c = rx.Counters();
        rx.Stop();
        const roompeer::ShareRunCheck::Report r = check.Finish(c);
        std::printf("datagrams %llu video %llu mouse %llu tag failures %llu gaps %llu units %llu decoded %llu\n",
                    (unsigned long long)c.datagrams, (unsigned long long)c.videoPackets,
                    (unsigned long long)c.mousePackets, (unsigned long long)c.tagFailures,
                    (unsigned long long)c.seqGaps, (unsigned long long)c.accessUnits, (unsigned long long)c.decoded);
        // Which unit came without a picture, and what the receiver made of it: what tells a unit the
        // stop cut from one lost on the way or left in the decoder.
        std::printf("%llu units before the first picture (the stream reached the device after its first key frame)\n",
                    (unsigned long long)r.unitsBeforeFirstPicture);
        for (const std::string &u : r.unitsWithoutPicture) {
            std::printf("without a picture: %s\n", u.c_str());
        }
        if (!r.latencyMs.empty()) {
            // Drawn on the screen to its last packet at the device: printed, never asserted.
            std::vector<double> ms = r.latencyMs;
            std::sort(ms.begin(), ms.end());
            std::printf("latency drawn to the device over %zu pictures: median %.1f ms, 95th percentile %.1f ms\n",
                        ms.size(), ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)]);
        }
        EXPECT_TRUE(enough) << "the device decoded " << c.decoded << " pictures";
        EXPECT_TRUE(r.firstIsIdr);
        EXPECT_EQ(c.tagFailures, 0u);
        EXPECT_EQ(c.decodeErrors, 0u);
        EXPECT_EQ(c.seqGaps, 0u);
        EXPECT_EQ(r.wrongSize, 0u) << "pictures of another size than 20007's " << kW << "x" << kH;
        EXPECT_EQ(r.unreadableStamps, 0u);
        if (checks == Checks::Resize) {
            EXPECT_EQ(r.resizes, 1u) << "no picture of the new screen";
            // A picture taken while the screen changed shows neither screen whole (the new
            // pattern in a corner of the old screen): how many depends on how soon the capture
            // followed, so they are counted apart; every picture before and after is whole.
            std::printf("%llu pictures below the floor while the screen changed size\n",
                        (unsigned long long)r.lowPsnrChanging);
            EXPECT_EQ(r.lowPsnr, 0u) << "lowest luma PSNR " << r.minPsnr;
        } else {
            EXPECT_EQ(r.lowPsnr, 0u) << "lowest luma PSNR " << r.minPsnr;
        }
        EXPECT_GT(c.mousePackets, 0u) << "no authenticated mouse packet";
        EXPECT_EQ(c.mouseTagFailures, 0u);
        if (checks == Checks::Pace) {
            // The pace of the RTP timestamps: the step between two pictures is the negotiated
            // frame rate's. (Over the whole run a busy machine's stall of the encoder lowers the
            // rate without changing the pace.) The same drawing twice is the screen unchanged
            // between two pictures, which a drawing thread behind on a busy machine gives too.
            std::printf("pace %.1f frames/s by the timestamps' step (%.1f over the run), %llu of %llu pictures "
                        "not newer than the one before (%llu the same drawing), at most %.0f kbit/s; 20007: format "
                        "%u %ux%u at %u frames/s\n",
                        r.fpsFromRtpStep, r.fpsFromRtp, (unsigned long long)r.stampsOutOfOrder,
                        (unsigned long long)r.frames, (unsigned long long)r.stampsRepeated, r.maxWindowKbps,
                        live.format, live.encodeWidth, live.encodeHeight, live.frameRate);
            EXPECT_GE(r.fpsFromRtpStep, 0.8 * kFps);
            EXPECT_LE(r.fpsFromRtpStep, 1.2 * kFps);
            // The bit rate against the negotiated one, and every other check of the run.
            for (const std::string &f : r.faults) {
                if (f.rfind("stamps:", 0) != 0 && f.rfind("frame rate", 0) != 0) {
                    ADD_FAILURE() << f;
                }
            }
            // 20007 tells the device what it decodes: the size of its pictures, and the encoder's
            // own count of pictures a second, which a busy machine lowers but which never passes
            // the negotiated pace (nor reads 0 while pictures come).
            EXPECT_EQ(live.format, 57u);
            EXPECT_EQ(live.encodeWidth, uint32_t(kW));
            EXPECT_EQ(live.encodeHeight, uint32_t(kH));
            EXPECT_GT(live.frameRate, 0u);
            EXPECT_LE(double(live.frameRate), 1.2 * kFps);
            EXPECT_EQ(live.type, 0u);
            EXPECT_EQ(live.screenWidth, uint32_t(kW));
            EXPECT_EQ(live.screenHeight, uint32_t(kH));
        }
    } else {
        StopShare(wire, screen);
        screen.Stop();
        rx.Stop();
        (void)check.Finish(rx.Counters());
    }
    wire.Stop();
    road::TapLibraryLines(false);
}

// The end of a road's child: its lines on a failure, then its verdict. The X server goes first,
// under the capture's connections; whichever of the child's threads notices it first ends the
// child with the same verdict.
int EndOnLostDisplay(::Display *)
{
    vyra::test::EndFreshProcess();
}

[[noreturn]] void EndRoad()
{
    road::PrintLinesOnFailure("SHARE_ROAD_LINES");
    if (g_screen != nullptr) {
        // The display's end is how the child ends: a thread of the program that still writes to
        // it must see the write fail and reach the I/O error handler, not die of SIGPIPE.
        (void)std::signal(SIGPIPE, SIG_IGN);
        (void)XSetIOErrorHandler(EndOnLostDisplay);
        g_screen->StopServer();
    }
    vyra::test::EndFreshProcess();
}

// One road in a child process of its own (the video service and the screen live until it ends).
void RunRoad(Checks checks)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ShareRoad(checks);
            EndRoad();
        },
        ::testing::ExitedWithCode(0), "");
}

// The share opens as the product opens it: the screen device lists the Xvfb screen, the local
// port comes from the service's range, the video and mouse streams are made from the real
// plug-ins and run, the share's channel talks to the device's socket, and the share closes.
TEST(ShareRoad, TheShareOpensThroughTheRealServicesAndPlugIns)
{
    RunRoad(Checks::Opening);
}

// The shared screen takes another size while the share runs: the library's screen list and its
// screen watch follow it, 20007 names it, and the device's pictures show the new screen.
TEST(ShareRoad, TheShareFollowsTheScreensNewSize)
{
    RunRoad(Checks::Resize);
}

// The room device receives, opens, depacketises and decodes the shared screen: first picture an
// IDR, every packet authenticated, no sequence gap, no decoder error, the size of 20007, the
// pattern's stamps readable at a luma PSNR of 40 dB after the first second, and the mouse
// stream's packets authenticate.
TEST(ShareRoad, TheRoomDeviceDecodesTheSharedScreen)
{
    RunRoad(Checks::Pictures);
}

// The pace the room device expects: the step of the RTP timestamps within 20 % of the negotiated
// 30 frames/s and the bit rate within the negotiated one; 20007 of the policy is the device's own
// 21004 on this screen, and the real-time one names the size the device decodes and a rate that
// never passes the negotiated one.
TEST(ShareRoad, TheSharedScreenComesAtTheNegotiatedPace)
{
    RunRoad(Checks::Pace);
}

// ---- the share's FEC under loss ----

// The share on a lossy path to a device that reports its loss as the system's own receiver does
// (before retransmission) and repairs with the FEC decoders: the reported loss reaches the
// share's encoder, whose FEC opens, and its check packets rebuild packets the path lost. The
// device hands a gap on at once (no wait for the retransmission), so the repairs are FEC's.
void ShareRoadWithLoss()
{
    vyra::test::TempDir &dir = *new vyra::test::TempDir("share_road_fec");  // kept until the child ends
    g_screen = new PatternScreen;
    PatternScreen &screen = *g_screen;
    ASSERT_NO_FATAL_FAILURE(StartScreen(screen));

    const roompeer::AirKeys keys = IssuedKeys();
    const std::shared_ptr<roompeer::VidEcRepair> repair = roompeer::VidEcRepair::Create();
    ASSERT_NE(repair, nullptr);
    roompeer::MediaReceiver::Options ro;
    ro.keys = keys;
    ro.keepFrames = 0;
    ro.backlog = true;  // its checks may run far behind the share on a busy machine
    ro.repair = repair;
    ro.loss = roompeer::LossInjector::Random(0.05, 150u);
    ro.holdMs = 0;
    ro.reportLossBeforeRetransmission = true;
    roompeer::MediaReceiver rx(ro);
    roompeer::ShareRunCheck::Options co;
    co.width = kW;
    co.height = kH;
    co.reportedFps = kFps;
    co.negotiatedKbps = kKbps;
    roompeer::ShareRunCheck check(co);
    check.Attach(rx);
    ASSERT_TRUE(rx.Start());

    StartServices(dir);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    StartSession(keys, rx.port());
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    ASSERT_NO_FATAL_FAILURE(OpenShare());
    screen.Run([&check](uint32_t stamp, uint64_t at) { check.Drawn(stamp, at); });
    const StopsPainting painting{screen};

    // The first loss report opens FEC within the engine's one-second adjustment; the check
    // packets then come with the pictures and rebuild what the path drops (a guard only).
    const bool repaired = rx.WaitFor(
        [&](const roompeer::RxCounters &c) { return repair->checks() > 0u && c.repairedByFec > 0u; }, 300000);
    screen.Stop();
    const roompeer::RxCounters c = rx.Counters();
    rx.Stop();
    (void)check.Finish(c);
    std::printf("video %llu dropped %llu check packets %llu repaired by FEC %llu by retransmission %llu never %llu "
                "reports %llu nacks %llu decoded %llu decoder errors %llu key recoveries %llu\n",
                (unsigned long long)c.videoPackets, (unsigned long long)c.dropped,
                (unsigned long long)repair->checks(), (unsigned long long)c.repairedByFec,
                (unsigned long long)c.repairedByRetransmission, (unsigned long long)c.neverRepaired,
                (unsigned long long)c.reportsSent, (unsigned long long)c.nacksSent, (unsigned long long)c.decoded,
                (unsigned long long)c.decodeErrors, (unsigned long long)c.keyRecoveries);
    EXPECT_TRUE(repaired) << "check packets " << repair->checks() << ", repaired by FEC " << c.repairedByFec;
    EXPECT_GT(c.dropped, 0u);
    EXPECT_EQ(c.tagFailures, 0u);
    EXPECT_EQ(c.decodeErrors, 0u) << "a picture handed to the decoder failed";
    EXPECT_EQ(ProjectionClientCloseMediaChannel(), 0u);
    road::TapLibraryLines(false);
}

TEST(ShareRoad, TheDevicesReportedLossOpensTheSharesFecAndItRepairs)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ShareRoadWithLoss();
            EndRoad();
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
