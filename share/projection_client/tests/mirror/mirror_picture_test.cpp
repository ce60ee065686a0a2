// The mirrored picture on the booted video service. The library opens the mirror's decoder stream
// with the mirror keys as a session leaves them; the real media-control server (with its
// initialiser) makes it from the real video decode stream, video decoder and RTP channel plug-ins,
// the real media-process service binds its port, and the real video service takes the decoder:
// main control creates it, the switch reads the decoder's input queue, the stream tasks put the
// frames together and the codec task decodes them with the software H.264 decoder plug-in, whose
// format report makes the stream run; the preview into the application's window on a private Xvfb
// starts the display. The room device is the test peer: its test pattern encoded with libx264
// (Baseline, 1280x720, 30 fps) and sent as air-protected RTP to the PC's port. The window stage
// grabs the window with XGetImage: the stamps it shows come in order and each shown picture is
// within 30 dB luma PSNR of the pattern scaled to the window, or, for a picture the device itself
// sent below that (libavcodec's decode of what it sent), no worse than the device's picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "mirror_cast.h"
#include "mirror_picture_road.h"
#include "mirror_session.h"
#include "projection_client_capture.h"
#include "projection_client_capture_stream.h"
#include "projection_client_internal.h"
#include "road_fixture.h"
#include "room_peer_pattern.h"
#include "room_peer_run.h"
#include "room_peer_rx.h"
#include "room_peer_tx.h"
#include "rtp_channel_interface.h"
#include "session_links.h"
#include "share_media_seams.h"
#include "video_service_boot.h"
#include "vyra_mediacontrol_client.h"
#include "vyra_os_msg.h"
#include "vyra_test_command.h"
#include "vyra_test_paths.h"
#include "vyra_test_fresh_process.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"
#include "vyra_test_x11.h"

// Last: the X headers' macros (None, Status, Bool ...) would change the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace fixture = projtest::road;

constexpr int kWaitMs = 30000;
constexpr int kWindowWidth = 960;  // the application's window: the render scales
constexpr int kWindowHeight = 540;
constexpr double kPsnrMin = 30.0;
constexpr char kDisplayVariable[] = "MIRROR_PICTURE_DISPLAY";
constexpr int kShownWanted = 10;  // distinct stamps the window must show

// ---- the application's window on the private display ----

struct AppWindow {
    Display *dpy = nullptr;
    ::Window id = 0;

    bool Open()
    {
        dpy = XOpenDisplay(nullptr);
        if (dpy == nullptr) {
            return false;
        }
        const int screen = DefaultScreen(dpy);
        id = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 0, 0, kWindowWidth, kWindowHeight, 0,
                                 BlackPixel(dpy, screen), BlackPixel(dpy, screen));
        XMapWindow(dpy, id);
        XSync(dpy, False);
        return true;
    }
    // What the window shows, as 32-bit 0x00RRGGBB pixels.
    std::vector<uint32_t> Grab()
    {
        std::vector<uint32_t> px;
        XImage *img = XGetImage(dpy, id, 0, 0, kWindowWidth, kWindowHeight, AllPlanes, ZPixmap);
        if (img == nullptr) {
            return px;
        }
        px.resize(size_t(kWindowWidth) * kWindowHeight);
        for (int y = 0; y < kWindowHeight; ++y) {
            for (int x = 0; x < kWindowWidth; ++x) {
                px[size_t(y) * kWindowWidth + x] = uint32_t(XGetPixel(img, x, y)) & 0x00FFFFFFu;
            }
        }
        XDestroyImage(img);
        return px;
    }
    ~AppWindow()
    {
        if (dpy != nullptr) {
            XCloseDisplay(dpy);
        }
    }
};

// ---- the road ----

using projtest::mirrorpicture::kHeight;
using projtest::mirrorpicture::kMuxIndex;
using projtest::mirrorpicture::kWidth;
using projtest::mirrorpicture::StartRoad;

struct Shown {
    uint32_t stamp;
    double psnr;
    std::optional<double> sent;  // the device's own picture of the stamp against the pattern
};

// What the device itself sent, decoded by libavcodec: the luma PSNR of each stamp's picture
// against the pattern. The device's low-delay rate control starves the first pictures after an
// IDR (the stream's first ones start near 28 dB and climb over a few pictures); a window that
// shows such a picture faithfully is not at fault for its quality.
class SentQuality {
public:
    void Add(const roompeer::Buf &accessUnit)
    {
        std::vector<roompeer::DecodedFrame> frames;
        (void)decoder_.Decode(accessUnit, frames);
        for (const roompeer::DecodedFrame &f : frames) {
            const std::optional<uint32_t> stamp = roompeer::ReadStamp(f.i420.data(), f.width, f.height, f.width);
            if (!stamp) {
                continue;
            }
            const std::vector<uint32_t> drawn = roompeer::DrawPattern(*stamp, f.width, f.height);
            const double psnr = roompeer::LumaPsnr(f.i420.data(), f.width, drawn, f.width, f.height,
                                                   roompeer::LumaFormOf(f.colorspace, f.range));
            std::lock_guard<std::mutex> lock(mutex_);
            psnr_[*stamp] = psnr;
        }
    }
    std::optional<double> Of(uint32_t stamp)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = psnr_.find(stamp);
        return it == psnr_.end() ? std::nullopt : std::optional<double>(it->second);
    }

private:
    roompeer::H264Decoder decoder_;
    std::mutex mutex_;
    std::map<uint32_t, double> psnr_;
};

// What a run does once the pattern shows.
enum class Then {
    kNothing,
    kLose,      // a picture the device never repairs (it answers no retransmission request) is
                // lost, and the window shows the pattern whole again
    kOneAlone,  // the device sends one picture and no other, and the window shows it
};

void ExpectPatternInWindow(roompeer::PatternStreamer &device, AppWindow &window, SentQuality &sent,
                           uint32_t fromStamp = 0u);
void LoseAPictureAndRecover(roompeer::PatternStreamer &device, AppWindow &window, SentQuality &sent);
void ExpectAPictureAloneShown(roompeer::PatternStreamer &device, AppWindow &window);

// The device's pattern in the window, then what then asks for.
void MirrorPictureReachesTheWindow(Then then)
{
    const bool lose = then == Then::kLose;
    vyra::test::TempDir dir("mirror_picture");
    ASSERT_NE(XInitThreads(), 0);
    AppWindow window;
    ASSERT_TRUE(window.Open()) << "the application's window on " << (getenv("DISPLAY") ? getenv("DISPLAY") : "no display");

    StartRoad(dir);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    const uint16_t local = fixture::FreePair();
    ASSERT_NE(local, 0u);
    // The mirror keys the session left: key, IV and AAD of counting bytes.
    const roompeer::AirKeys keys = fixture::CountingKeys(0xC0u, 0x20u, 0x30u);
    roompeer::PatternStreamer::Options po = projtest::mirrorpicture::DeviceOptions(keys, local);
    po.sender.answerNacks = !lose;
    // The key frames the loss asks for come mid-stream, where the low-delay rate control starves
    // them of bits (26-27 dB): a constant quality keeps every picture within the bound.
    po.encoder.crf = lose ? 20 : -1;
    SentQuality sent;
    po.sent = [&sent](uint32_t, const roompeer::Buf &accessUnit) { sent.Add(accessUnit); };
    roompeer::PatternStreamer device(po);
    ASSERT_TRUE(device.Start()) << "the device's sender";
    fixture::StartSession("127.0.0.1", local, "127.0.0.9", device.sender().localPort());
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    fixture::TapLibraryLines(true);
    ProjectionClientSetEncryptFlag(1u);
    (void)fixture::OpenMirror(keys, kMuxIndex);
    ASSERT_FALSE(::testing::Test::HasFailure());
    const uint32_t stream = ProjectionClientGetStreamId(MIRROR_VIDEO);
    ASSERT_NE(stream, MEDIA_ID_NONE);
    ASSERT_TRUE(vyra::test::WaitFor([local] { return fixture::ProgramHoldsPort(local); }, kWaitMs))
        << "the service bound no port";

    // The application's surface shows the stream: the preview into the window.
    VyraMediaPreviewInfo preview;
    std::memset(&preview, 0, sizeof(preview));
    preview.streamId = stream;
    preview.renderTarget = window.id;
    preview.width = kWindowWidth;
    preview.height = kWindowHeight;
    uint64_t size = 0u;
    ASSERT_EQ(VyraMediaStartStreamPreview(stream, &preview, &size), 0) << "the preview";

    // The device sends its pattern, one picture after the other. The stream runs once the video
    // service has decoded its pictures: the decoder's format report reaches the stream's decoder
    // control through main control, the video client and the media-control initialiser.
    ASSERT_TRUE(fixture::StepUntilRunning(stream, [&] { (void)device.Step(); }, kWaitMs))
        << "the video service decoded no picture of the device's stream (state " << fixture::StreamState(stream) << ")";

    ExpectPatternInWindow(device, window, sent);
    if (lose && !::testing::Test::HasFailure()) {
        LoseAPictureAndRecover(device, window, sent);
    }
    if (then == Then::kOneAlone && !::testing::Test::HasFailure()) {
        ExpectAPictureAloneShown(device, window);
    }

    VyraMediaStopStreamPreview(stream);
    EXPECT_EQ(ProjectionClientCloseMirrorChannel(), 0u);
    EXPECT_EQ(ProjectionClientGetStreamId(MIRROR_VIDEO), MEDIA_ID_NONE);
    EXPECT_TRUE(vyra::test::WaitFor([local] { return !fixture::ProgramHoldsPort(local); }, kWaitMs))
        << "the service kept the stream's port";
    device.Stop();
    fixture::TapLibraryLines(false);
}

// Two datagrams of a picture are lost and never sent again: the picture and those that refer to
// it cannot be decoded whole until a key frame. The video service asks the far end for one: the
// device gets a key-frame request (PLI or FIR) on its RTCP, its next picture is an IDR, and the
// window shows the pattern whole again from that picture on.
void LoseAPictureAndRecover(roompeer::PatternStreamer &device, AppWindow &window, SentQuality &sent)
{
    const uint64_t before = device.sender().Counters().keyRequests;
    device.sender().DropVideo(2u);
    ASSERT_TRUE(vyra::test::WaitFor(
        [&] {
            (void)device.Step();
            return device.sender().Counters().keyRequests > before;
        },
        kWaitMs))
        << "the device got no key-frame request after the lost picture";
    const std::optional<uint32_t> idr = device.Step();
    ASSERT_TRUE(idr.has_value()) << "the device's key frame";
    ExpectPatternInWindow(device, window, sent, *idr);
}

// A picture is complete when its last packet (the one with the marker) arrives: the window shows
// it although no picture follows it.
void ExpectAPictureAloneShown(roompeer::PatternStreamer &device, AppWindow &window)
{
    const std::optional<uint32_t> alone = device.Step();
    ASSERT_TRUE(alone.has_value()) << "the device's picture";
    std::optional<uint32_t> last;
    EXPECT_TRUE(vyra::test::WaitFor(
        [&] {
            const std::vector<uint32_t> px = window.Grab();
            if (!px.empty()) {
                last = roompeer::ReadShownStamp(px.data(), kWindowWidth, kWindowHeight, kWindowWidth, kWidth, kHeight);
            }
            return last == alone;
        },
        kWaitMs))
        << "the window shows stamp " << (last ? std::to_string(*last) : std::string("none")) << ", not the last picture "
        << *alone << " the device sent";
}

// The window shows the device's pattern: enough distinct stamps in order, each shown picture
// within the PSNR bound of the pattern scaled to the window, or as good as the device's own
// picture where that is below the bound (each stamp compared once). Stamps below fromStamp
// (pictures shown before it was sent) are passed over.
void ExpectPatternInWindow(roompeer::PatternStreamer &device, AppWindow &window, SentQuality &sent,
                           uint32_t fromStamp)
{
    std::vector<Shown> shown;
    bool outOfOrder = false;
    ASSERT_TRUE(vyra::test::WaitFor(
        [&] {
            (void)device.Step();
            const std::vector<uint32_t> px = window.Grab();
            if (px.empty()) {
                return false;
            }
            const std::optional<uint32_t> s =
                roompeer::ReadShownStamp(px.data(), kWindowWidth, kWindowHeight, kWindowWidth, kWidth, kHeight);
            // A black window reads as stamp 0, which the device never sends (it counts from 1).
            if (!s || *s == 0u || *s < fromStamp || (!shown.empty() && shown.back().stamp == *s)) {
                return false;
            }
            if (!shown.empty() && *s < shown.back().stamp) {
                outOfOrder = true;
            }
            const std::vector<uint32_t> drawn = roompeer::DrawPattern(*s, kWidth, kHeight);
            shown.push_back({*s,
                             roompeer::ShownLumaPsnr(px.data(), kWindowWidth, kWindowHeight, kWindowWidth, drawn,
                                                     kWidth, kHeight),
                             sent.Of(*s)});
            return shown.size() >= size_t(kShownWanted);
        },
        kWaitMs))
        << "the window showed " << shown.size() << " stamps of the device's pattern";
    // Every shown stamp with its PSNR and what the device repaired: a low one among them tells a
    // picture drawn half of two (its neighbours fine) from a stream that lost its quality.
    std::string all;
    for (const Shown &s : shown) {
        char one[64];
        if (s.sent) {
            std::snprintf(one, sizeof one, " %u:%.1f(sent %.1f)", unsigned(s.stamp), s.psnr, *s.sent);
        } else {
            std::snprintf(one, sizeof one, " %u:%.1f(sent unknown)", unsigned(s.stamp), s.psnr);
        }
        all += one;
    }
    const roompeer::TxCounters c = device.sender().Counters();
    all += "; the device resent " + std::to_string(c.resent) + " of " + std::to_string(c.nacked) +
           " packets asked for, " + std::to_string(c.keyRequests) + " key-frame requests";
    EXPECT_FALSE(outOfOrder) << "the stamps came out of order:" << all;
    for (const Shown &s : shown) {
        // A picture the device itself made below the bound (its stream's first ones) is held to
        // the device's own quality: the window shows it no worse than libavcodec decodes it at
        // its full size (the window's scaling averages part of the coding noise away, about 2 dB
        // at the start of the stream).
        const double floor = s.sent ? std::min(kPsnrMin, *s.sent) : kPsnrMin;
        EXPECT_GE(s.psnr, floor) << "stamp " << s.stamp << " of the shown stamps (stamp:dB in the window)" << all;
    }
}

// The run in a fresh process of its own, on a private display the test's process starts.
void RunOnPrivateDisplay(Then then)
{
    if (!vyra::test::HaveCommand("Xvfb")) {
        GTEST_SKIP() << "Xvfb shows the application's window";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The display outlives the run's process, which ends without its destructors: the test's
    // process starts it (the run's process, which runs this body again, finds it in DISPLAY).
    vyra::test::X11Server x;
    if (!::testing::internal::InDeathTestChild()) {
        ASSERT_TRUE(x.Start({"Xvfb", "-screen", "0", "1280x720x24", "+extension", "MIT-SHM", "-nolisten", "tcp",
                             "-noreset"},
                            ""))
            << "Xvfb";
        // The test environment clears DISPLAY in every process it starts: the run's process
        // takes it from a name of the test's own.
        setenv(kDisplayVariable, x.Display().c_str(), 1);
    } else if (const char *display = std::getenv(kDisplayVariable); display != nullptr) {
        setenv("DISPLAY", display, 1);
    }
    EXPECT_EXIT(
        {
            fixture::AddToReport(projtest::realvideo::PrintLines);
            MirrorPictureReachesTheWindow(then);
            fixture::PrintLinesOnFailure();
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(MirrorPicture, TheDevicesPatternIsShownInTheWindowThroughTheBootedVideoService)
{
    RunOnPrivateDisplay(Then::kNothing);
}

TEST(MirrorPicture, ALostPictureNobodyRepairsAsksTheDeviceForAKeyFrameAndThePictureIsWholeAgain)
{
    RunOnPrivateDisplay(Then::kLose);
}

TEST(MirrorPicture, APictureIsShownWhenItsLastPacketArrivesWithoutWaitingForTheNext)
{
    RunOnPrivateDisplay(Then::kOneAlone);
}

}  // namespace
