// The share's media end to end, as a user starts it and the room device sees it: the real
// Corvalink program (the end-to-end fixture: its own Xvfb of 1920x1080 with MIT-SHM and DAMAGE,
// the signed boot list, the program folder, the peer, XTest input) boots the media-control,
// media-process and video services and loads the real screen device, video and mouse codec,
// video and mouse stream and RTP channel plug-ins, and the share's sound plug-ins over the audio
// service (with no sound server of its own the share's audio sends nothing). The user agrees,
// types the code, connects and presses Share; the test then shows its pattern full screen (colour bars, fine
// detail, a moving square and the frame-number stamp), drawn 30 times a second.
//
// The room device is the test peer: its media receiver, written from the wire formats alone,
// opens the air protection with the keys it issued, repairs with the video service's own FEC
// decoder, depacketises and decodes with libavcodec, answers with receiver reports, NACKs and
// PLIs, and writes the clear video RTP to a pcap that GStreamer decodes again. Each run of the
// table checks what the device sees (first picture an IDR, every access unit decoded, the size of
// 20007, frame rate and bit rate, the stamps in order with their luma PSNR, the pointer record
// after a pointer move), then the user stops, disconnects and leaves, and the program ends with 0
// and a log without a full message ring or a "not built" line.
//
// A pointer row runs the share with its mouse stream alone (the pointer records follow the user's
// pointer), a resize row changes the shared screen's size, a hostile row sends the program
// datagrams no sender would, and the mirror row shows the device's own pattern in the program's
// mirror window. Rows the product's road cannot carry yet stay in the table, skipped with what is
// missing; CORVALINK_E2E_PENDING=1 runs them all the same, and CORVALINK_E2E_KEEP=<folder> keeps
// a failed run's logs there.
#include <QString>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "room_peer_pattern.h"
#include "room_peer_run.h"
#include "room_peer_rx.h"
#include "room_peer_rx_fec.h"
#include "room_peer_test_util.h"
#include "room_peer_tx.h"

#include "e2e_fixture.h"
#include "x11_test_server.h"

#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>

VYRA_QT_TEST_MAIN_OFFSCREEN()

namespace {

using namespace e2e;

constexpr uint16_t kProjectPort = 2222u;  // the device's RTP port, in its media capability
constexpr int kW = 1920;
constexpr int kH = 1080;
constexpr int kFps = 30;
constexpr int kKbps = 8192;

// The video service's tasks as its shipped start list names them.
const std::vector<std::string> kVideoTasks = {"COMMON", "VCTL", "VIO",  "VCODEC", "VENCIMG", "VDECSTM",
                                              "VMOUSE", "VIMG", "VDM",  "VSPC",   "VSPS",    "VSPR",
                                              "VLCM",   "VRMS", "SWHV", "SWHV_TIMER", "VLKSYNC", "VCAP"};

// The device's answer to the share's capability: H.264 Baseline at 1920x1080, 30 frames a second
// and 8192 kbit/s, the mouse stream at 60 a second; no scaling is involved.
roompeer::EncoderSetting Setting()
{
    roompeer::EncoderSetting setting;
    setting.proto = 2;
    setting.level = 85;
    setting.profile = 64;
    setting.format = 57;
    setting.fps = kFps;
    setting.bw = kKbps;
    setting.w = kW;
    setting.h = kH;
    setting.fr = kFps;
    setting.mouseIsExist = 1;
    setting.mouseMaxFps = 60;
    return setting;
}

uint64_t NowUs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000u + uint64_t(t.tv_nsec) / 1000u;
}

// The lines of text that hold what, one a line ("" for none).
std::string LinesWith(const std::string &text, const std::string &what)
{
    std::istringstream lines(text);
    std::string line, found;
    while (std::getline(lines, line)) {
        if (line.find(what) != std::string::npos) {
            found += line + "\n";
        }
    }
    return found;
}

// The receiver's counters in a line, for a failure's message.
std::string Counted(const roompeer::RxCounters &c)
{
    std::ostringstream o;
    o << c.datagrams << " datagrams (" << c.badMux << " bad multiplex id, " << c.badRtp << " bad RTP, "
      << c.tagFailures << " not authenticated, " << c.rtcpIn << " RTCP), " << c.videoPackets << " video packets, "
      << c.accessUnits << " access units, " << c.damagedUnits << " damaged, " << c.decodeErrors
      << " decoder errors, " << c.mousePackets << " mouse packets (" << c.mouseRecords << " pointer records, "
      << c.mouseBadRecords << " other, " << c.mouseTagFailures << " not authenticated, " << c.mouseSeqGaps
      << " sequence gaps), " << c.otherPackets << " of other streams";
    if (c.haveCursor) {
        o << "; the pointer last at (" << c.lastCursor.x << ", " << c.lastCursor.y << ") style "
          << c.lastCursor.cursorId;
    }
    return o.str();
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty()) {
        return -1;
    }
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// The MD5 of every picture GStreamer decodes, in order, from the clear video RTP in the pcap (the
// pipeline's own depacketiser and decoder, each picture's I420 planes hashed as they leave it);
// an element's error fails the test and gives no pictures.
std::vector<std::string> GstPcapMd5s(const std::string &pcap)
{
    const std::string gst = "gst-launch-1.0 -q filesrc location=" + pcap +
                            " ! pcapparse dst-port=5004 ! application/x-rtp,media=video,clock-rate=90000,"
                            "encoding-name=H264,payload=96 ! rtpjitterbuffer ! rtph264depay ! h264parse ! "
                            "avdec_h264 ! videoconvert ! video/x-raw,format=I420 ! checksumsink hash=md5 sync=false";
    FILE *out = ::popen(gst.c_str(), "r");
    if (out == nullptr) {
        ADD_FAILURE() << gst;
        return {};
    }
    std::vector<std::string> md5s;
    char line[512];
    while (std::fgets(line, sizeof line, out) != nullptr) {
        std::istringstream words(line);
        std::string word, last;
        while (words >> word) {
            last = word;
        }
        if (last.size() == 32u) {
            md5s.push_back(last);
        }
    }
    if (::pclose(out) != 0) {
        ADD_FAILURE() << gst;
        return {};
    }
    return md5s;
}

// The test's picture on the shared screen: a full-screen override-redirect window that the
// pattern is drawn into 30 times a second with XShmPutImage; each stamp's draw time (after XSync)
// goes to the run's check. The picture follows the screen's size.
class PatternScreen {
public:
    ~PatternScreen() { Stop(); }

    bool Start(const std::string &display, roompeer::ShareRunCheck *check)
    {
        check_ = check;
        dpy_ = XOpenDisplay(display.c_str());
        if (dpy_ == nullptr || !XShmQueryExtension(dpy_)) {
            return false;
        }
        XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
        if (!Open()) {
            return false;
        }
        stop_ = false;
        thread_ = std::thread([this] { Run(); });
        return true;
    }
    void Stop()
    {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        Close();
        if (dpy_ != nullptr) {
            XCloseDisplay(dpy_);
            dpy_ = nullptr;
        }
    }
    // Off the screen (the user's window shows again) or back over it.
    void Show(bool on)
    {
        std::lock_guard<std::mutex> l(mu_);
        if (win_ != 0) {
            on ? (void)XMapRaised(dpy_, win_) : (void)XUnmapWindow(dpy_, win_);
            XSync(dpy_, False);
        }
        shown_ = on;
    }
    // The window takes the screen's new size before the next picture.
    void Resize(int w, int h)
    {
        std::lock_guard<std::mutex> l(mu_);
        wantW_ = w;
        wantH_ = h;
    }
    uint32_t drawn() const { return next_.load(); }
    // When the stamp was drawn (CLOCK_MONOTONIC microseconds after XSync), 0 when not among the
    // last pictures drawn.
    uint64_t DrawnAt(uint32_t stamp)
    {
        std::lock_guard<std::mutex> l(timesMu_);
        const auto it = times_.find(stamp);
        return it == times_.end() ? 0 : it->second;
    }
    // The pattern of the last stamp drawn equals the screen's pixels as the X server holds them.
    bool ScreenMatches()
    {
        std::lock_guard<std::mutex> l(mu_);
        if (!shown_ || next_ == first_) {
            return false;
        }
        XImage *img = XGetImage(dpy_, DefaultRootWindow(dpy_), 0, 0, unsigned(w_), unsigned(h_), AllPlanes, ZPixmap);
        if (img == nullptr) {
            return false;
        }
        const std::vector<uint32_t> want = roompeer::DrawPattern(next_ - 1, w_, h_);
        bool same = img->bits_per_pixel == 32;
        for (int y = 0; same && y < h_; ++y) {
            const auto *row = reinterpret_cast<const uint32_t *>(img->data + size_t(y) * size_t(img->bytes_per_line));
            for (int x = 0; x < w_; ++x) {
                if ((row[x] & 0xffffffu) != (want[size_t(y) * size_t(w_) + size_t(x)] & 0xffffffu)) {
                    same = false;
                    break;
                }
            }
        }
        XDestroyImage(img);
        return same;
    }

private:
    bool Open()
    {
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.background_pixel = BlackPixel(dpy_, DefaultScreen(dpy_));
        win_ = XCreateWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, unsigned(w_), unsigned(h_), 0, CopyFromParent,
                             InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
        gc_ = XCreateGC(dpy_, win_, 0, nullptr);
        img_ = XShmCreateImage(dpy_, DefaultVisual(dpy_, DefaultScreen(dpy_)), 24, ZPixmap, nullptr, &shm_,
                               unsigned(w_), unsigned(h_));
        if (img_ == nullptr) {
            return false;
        }
        shm_.shmid = shmget(IPC_PRIVATE, size_t(img_->bytes_per_line) * size_t(h_), IPC_CREAT | 0600);
        shm_.shmaddr = img_->data = static_cast<char *>(shmat(shm_.shmid, nullptr, 0));
        shm_.readOnly = False;
        const bool attached = shm_.shmaddr != reinterpret_cast<char *>(-1) && XShmAttach(dpy_, &shm_);
        shmctl(shm_.shmid, IPC_RMID, nullptr);
        if (!attached) {
            return false;
        }
        XMapRaised(dpy_, win_);
        XSync(dpy_, False);
        shown_ = true;
        return true;
    }
    void Close()
    {
        if (img_ != nullptr) {
            XShmDetach(dpy_, &shm_);
            XDestroyImage(img_);
            shmdt(shm_.shmaddr);
            img_ = nullptr;
        }
        if (gc_ != nullptr) {
            XFreeGC(dpy_, gc_);
            gc_ = nullptr;
        }
        if (win_ != 0) {
            XDestroyWindow(dpy_, win_);
            win_ = 0;
        }
    }
    void Run()
    {
        const uint64_t period = 1000000u / kFps;
        uint64_t due = NowUs();
        while (!stop_) {
            {
                std::lock_guard<std::mutex> l(mu_);
                if (wantW_ != 0 && (wantW_ != w_ || wantH_ != h_)) {
                    Close();
                    w_ = wantW_;
                    h_ = wantH_;
                    if (!Open()) {
                        return;
                    }
                    if (!shown_) {
                        XUnmapWindow(dpy_, win_);
                    }
                }
                const uint32_t stamp = next_;
                // Drawn in the shared image itself: a picture of the whole screen is 8 MB, thirty
                // times a second.
                roompeer::DrawPatternRows(stamp, w_, h_, reinterpret_cast<uint8_t *>(img_->data),
                                          size_t(img_->bytes_per_line));
                XShmPutImage(dpy_, win_, gc_, img_, 0, 0, 0, 0, unsigned(w_), unsigned(h_), False);
                XSync(dpy_, False);
                const uint64_t at = NowUs();
                if (check_ != nullptr) {
                    check_->Drawn(stamp, at);
                }
                {
                    std::lock_guard<std::mutex> t(timesMu_);
                    times_[stamp] = at;
                    while (times_.size() > 300u) {
                        times_.erase(times_.begin());
                    }
                }
                next_ = stamp + 1;
            }
            due += period;
            const uint64_t now = NowUs();
            if (due > now) {
                usleep(useconds_t(due - now));
            } else {
                due = now;  // behind (a loaded machine): the next picture at once, no burst
            }
        }
    }

    Display *dpy_ = nullptr;
    Window win_ = 0;
    GC gc_ = nullptr;
    XImage *img_ = nullptr;
    XShmSegmentInfo shm_{};
    int w_ = kW;
    int h_ = kH;
    int wantW_ = 0;
    int wantH_ = 0;
    bool shown_ = false;
    roompeer::ShareRunCheck *check_ = nullptr;
    std::mutex mu_;
    std::atomic<bool> stop_{false};
    std::atomic<uint32_t> next_{1};
    std::mutex timesMu_;
    std::map<uint32_t, uint64_t> times_;
    const uint32_t first_ = 1;
    std::thread thread_;
};

// Gives the X server's screen another size as a user's display settings do: the output takes a
// mode of that size (made and added to it first, since this X server offers only the mode it
// started with), then the screen follows. False when the server refuses.
bool ResizeScreen(const std::string &display, int w, int h)
{
    Display *d = XOpenDisplay(display.c_str());
    if (d == nullptr) {
        return false;
    }
    const Window root = DefaultRootWindow(d);
    bool done = false;
    XRRScreenResources *res = XRRGetScreenResources(d, root);
    XRROutputInfo *out = res != nullptr && res->noutput > 0 ? XRRGetOutputInfo(d, res, res->outputs[0]) : nullptr;
    if (out != nullptr && out->crtc != 0) {
        // A CVT-like timing at 60 Hz: the server keeps it only as the mode's description.
        std::string name = std::to_string(w) + "x" + std::to_string(h) + "_e2e";
        XRRModeInfo mode{};
        mode.width = unsigned(w);
        mode.height = unsigned(h);
        mode.hSyncStart = unsigned(w + 48);
        mode.hSyncEnd = unsigned(w + 80);
        mode.hTotal = unsigned(w + 160);
        mode.vSyncStart = unsigned(h + 3);
        mode.vSyncEnd = unsigned(h + 8);
        mode.vTotal = unsigned(h + 30);
        mode.dotClock = (unsigned long)mode.hTotal * mode.vTotal * 60u;
        mode.name = name.data();
        mode.nameLength = unsigned(name.size());
        const RRMode id = XRRCreateMode(d, root, &mode);
        RROutput output = res->outputs[0];
        if (id != 0) {
            XRRAddOutputMode(d, output, id);
            done = XRRSetCrtcConfig(d, res, out->crtc, CurrentTime, 0, 0, id, RR_Rotate_0, &output, 1) == RRSetConfigSuccess;
            if (done) {
                XRRSetScreenSize(d, root, w, h, w * 254 / 96 / 10, h * 254 / 96 / 10);
            }
        }
    }
    if (out != nullptr) {
        XRRFreeOutputInfo(out);
    }
    if (res != nullptr) {
        XRRFreeScreenResources(res);
    }
    XSync(d, False);
    XCloseDisplay(d);
    return done;
}

// The same-run baseline of the glass-to-glass figure: the test's own read of the same screen
// (XShmGetImage) -> libx264 ultrafast/zerolatency at the same size, rate and bit rate ->
// libavcodec, in process; each decoded picture's stamp against its draw time.
std::vector<double> BaselineLatencyMs(const std::string &display, PatternScreen &screen, int seconds)
{
    std::vector<double> ms;
    Display *d = XOpenDisplay(display.c_str());
    if (d == nullptr) {
        return ms;
    }
    XShmSegmentInfo shm{};
    XImage *img = XShmCreateImage(d, DefaultVisual(d, DefaultScreen(d)), 24, ZPixmap, nullptr, &shm, kW, kH);
    bool attached = false;
    if (img != nullptr) {
        shm.shmid = shmget(IPC_PRIVATE, size_t(img->bytes_per_line) * kH, IPC_CREAT | 0600);
        shm.shmaddr = img->data = static_cast<char *>(shmat(shm.shmid, nullptr, 0));
        shm.readOnly = False;
        attached = shm.shmaddr != reinterpret_cast<char *>(-1) && XShmAttach(d, &shm);
        shmctl(shm.shmid, IPC_RMID, nullptr);
    }
    roompeer::H264Encoder::Options eo;
    eo.width = kW;
    eo.height = kH;
    eo.fps = kFps;
    eo.bitrateKbps = kKbps;
    roompeer::H264Encoder enc(eo);
    roompeer::H264Decoder dec;
    const uint64_t period = 1000000u / kFps;
    const uint64_t end = NowUs() + uint64_t(seconds) * 1000000u;
    for (uint64_t due = NowUs(); attached && enc.ok() && dec.ok() && NowUs() < end; due += period) {
        XShmGetImage(d, DefaultRootWindow(d), img, 0, 0, AllPlanes);
        roompeer::Buf au;
        std::vector<roompeer::DecodedFrame> frames;
        if (enc.EncodeBgrx(reinterpret_cast<const uint32_t *>(img->data), img->bytes_per_line / 4, au) &&
            dec.Decode(au, frames)) {
            const uint64_t now = NowUs();
            for (const roompeer::DecodedFrame &f : frames) {
                const std::optional<uint32_t> stamp = roompeer::ReadStamp(f.i420.data(), f.width, f.height, f.width);
                const uint64_t drawn = stamp ? screen.DrawnAt(*stamp) : 0;
                if (drawn != 0 && drawn <= now) {
                    ms.push_back(double(now - drawn) / 1000.0);
                }
            }
        }
        const uint64_t now = NowUs();
        if (due + period > now) {
            usleep(useconds_t(due + period - now));
        }
    }
    if (attached) {
        XShmDetach(d, &shm);
    }
    if (img != nullptr) {
        XDestroyImage(img);
        shmdt(shm.shmaddr);
    }
    XCloseDisplay(d);
    return ms;
}

// One run of the table.
enum class Loss { kNone, kRandom, kBurst };
enum class Extra { kPlain, kControl, kResize, kHostile, kMirror, kMirrorViewOnly, kPointer, kFlow };
struct ShareRow {
    const char *name;
    uint32_t encryptCtr;  // the device's 31005: 1 AES-256-GCM, 0 AES-256-CBC under the fixed IV
    int seconds;          // of share
    Loss loss;
    Extra extra;
    // What the landed product road does not carry yet for this row (null: nothing).
    const char *pending;
    int dpi = 96;  // of the X display: 144 scales the program's windows by 1.5
};

class ShareMediaE2E : public ProgramE2E, public ::testing::WithParamInterface<ShareRow> {
protected:
    std::string ShotName() const override { return std::string("share_") + GetParam().name; }

    // The shipped services with the media-process service and the whole video service; the real
    // plug-ins of the share road, its sound's among them (the share microphone "Corvalink" of the
    // audio service, the audio codec and the audio stream).
    static ProgramSetup ShareSetup(bool mirror)
    {
        ProgramSetup setup;
        setup.videoTasks = kVideoTasks;
        setup.libraries =
            "<?xml version=\"1.0\"?>\n<r><lib>libvyra_mediacontrol_init_module</lib>"
            "<lib>libvyra_mediacontrol_device_screen</lib><lib>libvyra_mediacontrol_codecs_video</lib>"
            "<lib>libvyra_mediacontrol_codecs_mouse</lib><lib>libvyra_mediacontrol_stream_video</lib>"
            "<lib>libvyra_mediacontrol_stream_mouse</lib><lib>libvyra_mediacontrol_channels_rtp</lib>"
            "<lib>libvyra_mediacontrol_device_mic</lib><lib>libvyra_mediacontrol_codecs_audio</lib>"
            "<lib>libvyra_mediacontrol_stream_audio</lib></r>\n";
        // The video service's codec list: the software H.264 encoder, and for the mirror the
        // software H.264 decoder that decodes the device's picture.
        const std::string decoder =
            mirror ? "<dec><lib codecType=\"1\">" + std::string(H264SD_LIBRARY) + "</lib></dec>" : std::string();
        setup.videoFiles = {{"vyra_video_codec_lib.xml",
                             "<?xml version=\"1.0\"?>\n<codecLibs><cpu cpuId=\"0\"><enc><lib codecType=\"1\">" +
                                 std::string(H264SE_LIBRARY) + "</lib></enc>" + decoder + "</cpu></codecLibs>\n"}};
        return setup;
    }

    // The X display of 1920x1080 (or of the size given: "<width>x<height>x24"; a network of the
    // run's own where it may), and the room device started: its media keys are for the row's
    // cipher (its session answer and its 31005 say so), and it answers the share's capability
    // with its encoder setting.
    void DisplayAndDevice(const ShareRow &row, const char *screen = "1920x1080x24")
    {
        ASSERT_FALSE(tmp_.path().empty());
        if (!PrivateNetwork()) {
            std::fprintf(stderr, "note: no network namespace of its own (not root?); the machine's names are shared\n");
        }
        ASSERT_TRUE(x_.Start({"Xvfb", "-screen", "0", screen, "+extension", "MIT-SHM", "+extension", "DAMAGE",
                              "-dpi", std::to_string(row.dpi), "-nolisten", "tcp", "-noreset"},
                             ""))
            << "Xvfb did not start";
        ASSERT_TRUE(user_.Open(x_.Display())) << "no XTest on " << x_.Display();
        roompeer::SessionScript script;
        script.password = kCodeKeyText;
        script.aesMode = row.encryptCtr == 1 ? "1" : "0";
        peer_.SetSession(script);
        peer_.UseTableAnswers();
        peer_.SetAutoAnswer(30005,
                            {roompeer::DeviceMsg::Json(31005, roompeer::MediaCapsJson(row.encryptCtr, kProjectPort))});
        peer_.SetAutoAnswer(20004, {roompeer::DeviceMsg::Data(21004, roompeer::EncoderRecord(Setting()))});
        roompeer::RoomPeerOptions options;
        options.standEncrypt = true;
        ASSERT_TRUE(peer_.Start(options));
    }

    // The device's flow control (21012: 15 frames a second, 1000 kbit/s) takes hold at the
    // device: once the program has heard it, the pictures of the next seconds come at no more
    // than that rate (a little over, for the encoder's rate control), and still come. The
    // pictures are counted by when their packets reached the device's socket, not by when its
    // decoder finished them: a loaded machine's receiver decodes a backlog of the faster pictures
    // from before the change inside the window.
    void FlowControlHolds()
    {
        std::mutex arrivedMutex;
        std::vector<uint64_t> arrived;  // CLOCK_MONOTONIC microseconds of each decoded picture
        std::vector<uint32_t> stamps;   // and its 90 kHz RTP timestamp
        rx_->OnFrame([&](const roompeer::RxFrame &f) {
            std::lock_guard<std::mutex> lock(arrivedMutex);
            arrived.push_back(f.arrivalUs);
            stamps.push_back(f.rtpTs);
        });
        struct EndWatch {
            roompeer::MediaReceiver *rx;
            ~EndWatch() { rx->OnFrame(nullptr); }
        } endWatch{rx_.get()};
        const auto arrivedIn = [&](uint64_t from, uint64_t to) {
            std::lock_guard<std::mutex> lock(arrivedMutex);
            return size_t(std::count_if(arrived.begin(), arrived.end(),
                                        [&](uint64_t us) { return us >= from && us < to; }));
        };
        const auto window = [&](int seconds, double *fps, double *kbps) {
            const roompeer::RxCounters from = rx_->Counters();
            const uint64_t began = NowUs();
            Until([&] { return NowUs() - began >= uint64_t(seconds) * 1000000u; }, seconds * 1000 + 5000);
            const roompeer::RxCounters to = rx_->Counters();
            const double s = double(NowUs() - began) / 1e6;
            *fps = double(to.decoded - from.decoded) / s;
            *kbps = double(to.videoBytes - from.videoBytes) * 8.0 / s / 1000.0;
        };
        double fpsBefore = 0, kbpsBefore = 0, fpsAfter = 0, kbpsAfter = 0;
        window(2, &fpsBefore, &kbpsBefore);
        ASSERT_TRUE(peer_.SendCompact(21012, 15, 1000));
        const uint64_t asked = NowUs();
        ASSERT_TRUE(Until([&] { return ServiceLogged("Receive FrameCode FrameRate: 15, udwCodeRate: 1000"); }, kStepMs))
            << "the program did not hear the device's 21012";
        const double heardMs = double(NowUs() - asked) / 1000.0;
        window(1, &fpsAfter, &kbpsAfter);  // the change takes hold
        const uint64_t afterFrom = NowUs();
        window(3, &fpsAfter, &kbpsAfter);
        const uint64_t afterTo = NowUs();
        // What arrived in the window is decoded, however far behind the receiver runs, once a
        // picture that arrived after it is. A loaded machine's receiver, decoding on the thread
        // that reads its socket, was seen tens of seconds behind the program: the wait is for
        // that picture, with the step's bound as the net.
        const bool caughtUp = Until(
            [&] {
                std::lock_guard<std::mutex> lock(arrivedMutex);
                return !arrived.empty() && arrived.back() >= afterTo;
            },
            kStepMs);
        if (!caughtUp) {
            std::printf("[ %s ] the receiver decoded no picture that came after the window within %d s\n",
                        GetParam().name, kStepMs / 1000);
        }
        const double decodedFps = fpsAfter;
        fpsAfter = double(arrivedIn(afterFrom, afterTo)) / (double(afterTo - afterFrom) / 1e6);
        PrintFlowSeconds(arrivedMutex, arrived, stamps, asked, afterTo);
        std::printf("[ %s ] before 21012: %.1f fps, %.0f kbit/s; after (heard in the log %.0f ms after): %.1f fps "
                    "as they arrived (%.1f as decoded), %.0f kbit/s\n",
                    GetParam().name, fpsBefore, kbpsBefore, heardMs, fpsAfter, decodedFps, kbpsAfter);
        EXPECT_GT(fpsAfter, 0.0) << "no pictures after the 21012";
        EXPECT_LE(fpsAfter, 15.0 * 1.15) << "the frame rate did not follow the 21012";
        EXPECT_LE(kbpsAfter, 1000.0 * 1.3) << "the bit rate did not follow the 21012";
        EXPECT_FALSE(ServiceLogged("CheckEncParamIsCorrect error")) << "the video service refused the change";
    }

    // Per second from the 21012 on: the pictures by when they reached the device, and by the
    // capture time their RTP timestamps carry (put on the device's clock by the picture that
    // came soonest after its stamp), so that a run that fails says whether the sender stamped
    // more pictures than asked or the network handed on a backlog.
    void PrintFlowSeconds(std::mutex &m, const std::vector<uint64_t> &arrived, const std::vector<uint32_t> &stamps,
                          uint64_t fromUs, uint64_t toUs)
    {
        std::lock_guard<std::mutex> lock(m);
        if (arrived.empty()) {
            return;
        }
        std::vector<int64_t> stampUs(stamps.size());
        int64_t unwrapped = 0;
        for (size_t i = 0; i < stamps.size(); ++i) {
            unwrapped = i == 0 ? int64_t(stamps[0]) : unwrapped + int32_t(stamps[i] - stamps[i - 1]);
            stampUs[i] = unwrapped * 1000 / 90;
        }
        int64_t shift = INT64_MAX;
        for (size_t i = 0; i < arrived.size(); ++i) {
            shift = std::min(shift, int64_t(arrived[i]) - stampUs[i]);
        }
        std::string byArrival, byStamp;
        for (uint64_t s = fromUs; s + 1000000u <= toUs; s += 1000000u) {
            size_t a = 0, t = 0;
            for (size_t i = 0; i < arrived.size(); ++i) {
                a += arrived[i] >= s && arrived[i] < s + 1000000u;
                const int64_t when = stampUs[i] + shift;
                t += when >= int64_t(s) && when < int64_t(s + 1000000u);
            }
            byArrival += " " + std::to_string(a);
            byStamp += " " + std::to_string(t);
        }
        std::printf("[ %s ] pictures per second from the 21012: by arrival%s; by RTP timestamp%s\n",
                    GetParam().name, byArrival.c_str(), byStamp.c_str());
    }

    // Share: the device hears the share start and the encode parameters; their picture size.
    // The window then offers Stop (unless it is to hide while sharing: windowStays false).
    void StartShare(size_t nth, roompeer::EncodeReport *report, bool windowStays = true)
    {
        ClickButton("MainWindow", "pushButtonShare");
        ASSERT_TRUE(peer_.WaitClientMsgs(20005, nth, kStepMs)) << "no share start";
        std::optional<roompeer::ClientMsg> aux = peer_.NextClientMsg(20007, kStepMs);
        ASSERT_TRUE(aux) << "no encode parameters";
        std::optional<roompeer::EncodeReport> r = roompeer::DecodeEncodeReport(aux->body);
        ASSERT_TRUE(r);
        *report = *r;
        if (!windowStays) {
            return;
        }
        MapEntry stop;
        ASSERT_TRUE(Until([&] {
            return FindInMap(MapFile(), QStringLiteral("MainWindow"), QStringLiteral("pushButtonStop"), &stop) &&
                   stop.enabled;
        }, kStepMs));
    }

    // Stop, from the window (the pattern off the screen first): the device hears it and no video
    // arrives 500 ms after.
    void StopShare(size_t nth)
    {
        screen_.Show(false);
        ClickButton("MainWindow", "pushButtonStop");
        ASSERT_TRUE(peer_.WaitClientMsgs(20006, nth, kStepMs)) << "no share stop";
        const uint64_t stopped = NowUs();
        MapEntry share;
        ASSERT_TRUE(Until([&] {
            return FindInMap(MapFile(), QStringLiteral("MainWindow"), QStringLiteral("pushButtonShare"), &share) &&
                   share.enabled;
        }, kStepMs));
        // Half a second of quiet after the stop has been seen, then a look.
        Until([&] { return NowUs() - stopped > 500000u + 500000u; }, 5000);
        const uint64_t last = rx_->Counters().lastVideoUs;
        EXPECT_LT(last, stopped + 500000u) << "video RTP " << (last - stopped) / 1000u << " ms after the stop";
    }

    // Disconnect (it asks first), the code page, then the window's close button (it asks too):
    // the program ends the session and exits with 0, its log clean.
    void DisconnectAndLeave()
    {
        const size_t disconnects = peer_.CountClientMsgs(20001);
        ClickButton("MainWindow", "pushButtonDisConnect");
        ASSERT_NO_FATAL_FAILURE(Answer("ReConfirmationClass", "pushButtonReOK", "8_disconnect_asked"));
        ASSERT_TRUE(peer_.WaitClientMsgs(20001, disconnects + 1, kStepMs)) << "no disconnect message";
        ASSERT_TRUE(WaitLogged(QStringLiteral("disconnect ret.")));
        ASSERT_TRUE(Until([&] { return user_.MainWindowAlone(); }, kStepMs));
        ClickButton("MainWindow", "pushButtonExit");
        ASSERT_NO_FATAL_FAILURE(Answer("ExitConffirmDialogClass", "pushButtonOK", "9_exit_asked"));
        ASSERT_TRUE(program_->waitForFinished(kStepMs));
        EXPECT_EQ(program_->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program_->exitCode(), 0);
        const std::string logs = Log().toStdString() + ServiceLogs();
        EXPECT_EQ(LinesWith(logs, "Msg full("), "") << "a task's message ring ran full";
        // The encoded packets' way to the switch: no ring ran full, no packet was too long.
        EXPECT_EQ(LinesWith(logs, "] is full!!") + LinesWith(logs, " is FULL"), "") << "the VLCM ring ran full";
        EXPECT_EQ(LinesWith(logs, " out of 2k!"), "") << "an over-length packet";
        EXPECT_EQ(LinesWith(logs, " not built"), "") << "a pending body was reached";
    }

    // The receiver of the room device on its media port, with the keys it issued; checked: the
    // run's checks, the pcap and the pictures' MD5s hooked in (else pictures are only counted);
    // keep: how many decoded pictures it holds for the test to look at.
    void StartReceiver(const ShareRow &row, bool checked = true, size_t keep = 0)
    {
        const roompeer::SessionScript keys = peer_.Session();
        roompeer::MediaReceiver::Options o;
        o.address = peer_.Address();
        o.port = kProjectPort;
        o.keys.cipher = row.encryptCtr == 1 ? roompeer::kAirGcm : roompeer::kAirCbc;
        o.keys.key.assign(keys.keyBytes.begin(), keys.keyBytes.end());
        o.keys.iv.assign(keys.ivBytes.begin(), keys.ivBytes.end());
        o.keys.aad.assign(keys.aadBytes.begin(), keys.aadBytes.end());
        o.repair = roompeer::VidEcRepair::Create();
        ASSERT_TRUE(o.repair) << "no FEC decoder";
        if (checked) {
            o.pcapPath = tmp_ / "video.pcap";
        }
        o.keepFrames = keep;
        o.frameMd5s = checked && row.loss == Loss::kNone;
        // The device reports the loss its packets met before retransmission, as the system's own
        // receiver does while it asks for retransmissions: that loss opens the share's FEC.
        o.reportLossBeforeRetransmission = row.loss != Loss::kNone;
        // Once the share carries check packets the device gives its FEC decoder the first go at a
        // loss and asks only for what the check packets cannot close: on the loopback path a
        // retransmission would otherwise close every gap before the check packets of its group came.
        o.fecFirst = row.loss != Loss::kNone;
        if (row.loss == Loss::kRandom) {
            o.loss = roompeer::LossInjector::Random(0.05, 150);
        } else if (row.loss == Loss::kBurst) {
            o.loss = roompeer::LossInjector::Bursts(0.02, 4.0, 150);
        }
        roompeer::ShareRunCheck::Options co;
        co.width = kW;
        co.height = kH;
        co.reportedFps = kFps;
        co.negotiatedKbps = kKbps;
        // The share starts on the user's screen; the pattern comes over it once the share runs.
        co.fromFirstDrawn = true;
        rx_.reset();  // the port is free again for the next receiver
        rx_ = std::make_unique<roompeer::MediaReceiver>(o);
        if (checked) {
            check_ = std::make_unique<roompeer::ShareRunCheck>(co);
            check_->Attach(*rx_);
        }
        ASSERT_TRUE(rx_->Start()) << "the device's media port " << kProjectPort;
    }

    // Datagrams no sender of the share would send, to the program's RTP (and RTCP) port: short,
    // garbage, a forged tag, a foreign multiplex id.
    // Five kinds of datagram, kHostileRounds of each: one byte, garbage, an RTP packet of the
    // share's video id whose tag is forged, the same under a multiplex id of no stream, and an RTCP
    // packet too short to be one.
    static constexpr int kHostileRounds = 20;
    static constexpr uint8_t kForeignIndex = 99;
    void SendHostile(const sockaddr_in &to, const roompeer::AirKeys &keys)
    {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        std::vector<roompeer::Buf> bad;
        bad.push_back({0x00});
        bad.push_back(roompeer::Buf(700, 0xa5));
        roompeer::Buf pkt = {0x00, 0x0a, 0x80, 96, 0x12, 0x34, 0, 0, 0, 1, 1, 2, 3, 4};
        const roompeer::Buf nal = {0x65, 0x88, 0x84, 0x00};
        auto sealed = roompeer::AirSeal(keys, nal.data(), nal.size());
        ASSERT_TRUE(sealed);
        pkt.insert(pkt.end(), sealed->begin(), sealed->end());
        roompeer::Buf forged = pkt;
        forged.back() ^= 0x01;
        bad.push_back(forged);
        roompeer::Buf foreign = pkt;
        const uint16_t mux = roompeer::MakeMuxId(false, 1, kForeignIndex, false);
        foreign[0] = uint8_t(mux >> 8);
        foreign[1] = uint8_t(mux);
        bad.push_back(foreign);
        roompeer::Buf rtcp = {0x00, 0x0b, 0x81, 206, 0, 2, 0, 0, 0, 0};
        bad.push_back(rtcp);
        for (int round = 0; round < kHostileRounds; ++round) {
            for (const roompeer::Buf &b : bad) {
                (void)::sendto(fd, b.data(), b.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
            }
        }
        ::close(fd);
    }

    // What the media engine's stream log says of the program's RTP port: the datagrams no port
    // took (its "RxD" counts, summed over the lines) and the packets counted under one multiplex
    // id (its running count, the largest seen).
    struct PortTraffic {
        uint64_t dropped = 0;
        uint64_t underId = 0;
    };
    PortTraffic TrafficOf(uint16_t localPort, uint16_t muxId) const
    {
        PortTraffic t;
        std::istringstream lines(ServiceLogs());
        const std::string head = "p" + std::to_string(localPort) + " RxN ";
        const std::string id = " " + std::to_string(muxId) + ":";
        for (std::string line; std::getline(lines, line);) {
            if (line.compare(0, head.size(), head) != 0) {
                continue;
            }
            const size_t d = line.find(" RxD ");
            if (d != std::string::npos) {
                t.dropped += std::strtoull(line.c_str() + d + 5, nullptr, 10);
            }
            const size_t m = line.find(id);
            if (m != std::string::npos) {
                t.underId = std::max<uint64_t>(t.underId, std::strtoull(line.c_str() + m + id.size(), nullptr, 10));
            }
        }
        return t;
    }

    // What the program's logs say of its pointer, for a move the device did not see: the cursor
    // thread's starts, stops and counts, its failures to read or place the pointer or to hand a
    // record on, the mouse stream's and the capturer's resets and switch-overs. Which of them the
    // last lines hold tells a thread that stopped from records lost on their way.
    std::string PointerTrail() const
    {
        static const char *const kMarks[] = {"cursor",           "Cursor",        "mouse",         "Mouse",
                                             "ChangeToGDI",      "ResetCapture",  "AcquireNextFrame failed",
                                             "invalid screen",   "GetCursorInfo", "m_capturer failed",
                                             "Swhv failed",      "queue has been destroyed",
                                             "queue invalid state"};
        std::istringstream lines(ServiceLogs());
        std::vector<std::string> kept;
        for (std::string line; std::getline(lines, line);) {
            if (std::any_of(std::begin(kMarks), std::end(kMarks),
                            [&](const char *m) { return line.find(m) != std::string::npos; })) {
                kept.push_back(line.substr(0, 240));
            }
        }
        constexpr size_t kLast = 60;
        std::string out = "\n---- the program's pointer lines (" + std::to_string(kept.size()) + ", the last " +
                          std::to_string(std::min(kept.size(), kLast)) + ") ----\n";
        for (size_t i = kept.size() > kLast ? kept.size() - kLast : 0; i < kept.size(); ++i) {
            out += kept[i] + "\n";
        }
        return out;
    }

    // The mirror as a user starts it: the user opens the mirror control, the device answers
    // with its stream keys (51003) and, once the program's first report names its port, sends its
    // screen: the pattern encoded at 1280x720, 30 frames a second, with libx264 (Baseline), under
    // its own packetiser and air protection. The program's mirror window shows it scaled: its
    // stamps read back in order, its luma within 30 dB of the pattern scaled alike.
    void Mirror(bool viewOnly)
    {
        if (viewOnly) {
            // The device lets this client watch but not steer (mirror permission, view-only
            // control type) and lists none of its screens.
            ASSERT_TRUE(peer_.SendJson(36104, "{\"castAuthValue\":3,\"mirrorControlType\":2,\"projectionControlType\":0}"));
        }
        roompeer::MirrorAnswer answer;
        answer.rtpMultiplexId = roompeer::MakeMuxId(false, 1, 5, false);
        answer.rtcpMultiplexId = answer.rtpMultiplexId | 1u;
        peer_.SetAutoAnswer(50003, {roompeer::DeviceMsg::Json(51003, roompeer::MirrorResultJson(answer))});
        // The device's capabilities name its mirror control, which the share page then offers.
        std::string caps = roompeer::DeviceCapsJson();
        const std::string control = "\"controlCap\":{";
        caps.insert(caps.find(control) + control.size(), "\"mirrorProjection\":{\"isSupport\":1,\"status\":1},");
        ASSERT_TRUE(peer_.SendJson(40004, caps));
        // The device's media port, until the program's first datagram names where to send.
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(kProjectPort);
        inet_pton(AF_INET, peer_.Address().c_str(), &at.sin_addr);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
        ClickButton("MainWindow", "pushButtonmirrorControl");
        ASSERT_TRUE(peer_.WaitClientMsgs(50003, 1, kStepMs)) << "no mirror request";
        pollfd pfd{fd, POLLIN, 0};
        sockaddr_in pc{};
        socklen_t len = sizeof pc;
        uint8_t first[2048];
        const bool heard = ::poll(&pfd, 1, kStepMs) == 1 &&
                           ::recvfrom(fd, first, sizeof first, 0, reinterpret_cast<sockaddr *>(&pc), &len) > 0;
        ::close(fd);
        ASSERT_TRUE(heard) << "the program sent the device nothing after the mirror's start";
        roompeer::PatternStreamer::Options so;
        char pcAddress[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &pc.sin_addr, pcAddress, sizeof pcAddress);
        so.sender.address = pcAddress;
        so.sender.port = ntohs(pc.sin_port);
        so.sender.localAddress = peer_.Address();
        so.sender.localPort = kProjectPort;
        so.sender.keys.cipher = roompeer::kAirGcm;
        so.sender.keys.key.assign(answer.key.begin(), answer.key.end());
        so.sender.keys.iv.assign(answer.iv.begin(), answer.iv.end());
        so.sender.keys.aad.assign(answer.aad.begin(), answer.aad.end());
        so.sender.index = uint8_t((answer.rtpMultiplexId >> 3) & 0x7fu);
        so.encoder.width = 1280;
        so.encoder.height = 720;
        so.encoder.fps = kFps;
        // As a room device mirrors its screen: at the rate the program asked for in its request,
        // with one IDR at the start (and on request) rather than one a second, whose pictures
        // right after would be starved of bits by the low-delay rate control.
        so.encoder.bitrateKbps = 4096;
        so.encoder.gop = 3000;
        roompeer::PatternStreamer src(so);
        ASSERT_TRUE(src.Start());
        std::thread sending([&] { src.Run(0); });
        // The mirror window once the first picture is decoded, and in it the view the program
        // binds the picture to (the window the library is told to render into): that view as
        // the X server shows it, looked at a few times a second.
        MapEntry top;
        const bool shown = Until([&] { return FindInMap(MapFile(), QStringLiteral("MirrorShowDialogClass"), QStringLiteral("-"), &top); },
                                 kStepMs);
        unsigned long view = 0;
        const bool bound = shown && Until([&] { return RenderWindow(&view); }, kStepMs);
        Display *d = XOpenDisplay(x_.Display().c_str());
        MapEntry win;
        const bool placed = bound && d != nullptr && ViewOnScreen(d, view, &win);
        // (A failure here ends the run only after the sender has stopped, below.)
        if (viewOnly && placed) {
            TouchAsTheButtonShows(win);
        }
        std::vector<uint32_t> stamps;
        double minPsnr = 99;
        const uint64_t until = NowUs() + 4000000u;
        while (placed && NowUs() < until) {
            // The view's place, the screen's pixels and the windows above the view are read with
            // the server held, so that all three describe one moment: a window raised or shown
            // over the view between the read of the pixels and the read of the stacking (the
            // program's own panels, as it lays out its main window) was judged as the picture.
            XGrabServer(d);
            XImage *img = nullptr;
            std::vector<MapEntry> covered;
            MapEntry now = win;
            if (ViewOnScreen(d, view, &now)) {
                win = now;
                img = XGetImage(d, DefaultRootWindow(d), win.x, win.y, unsigned(win.w), unsigned(win.h), AllPlanes,
                                ZPixmap);
                if (img != nullptr) {
                    covered = CoveredParts(d, view, win);
                }
            }
            XUngrabServer(d);
            XFlush(d);
            if (img != nullptr && img->bits_per_pixel == 32) {
                const auto *px = reinterpret_cast<const uint32_t *>(img->data);
                const int stride = img->bytes_per_line / 4;
                const std::optional<uint32_t> stamp = roompeer::ReadShownStamp(px, win.w, win.h, stride, 1280, 720);
                if (stamp && (stamps.empty() || *stamp != stamps.back())) {
                    stamps.push_back(*stamp);
                    const std::vector<uint32_t> drawn = roompeer::DrawPattern(*stamp, 1280, 720);
                    // What the windows above the view cover is taken as drawn: only the picture
                    // the view shows is judged.
                    std::vector<uint32_t> shown(px, px + size_t(stride) * size_t(win.h));
                    for (const MapEntry &c : covered) {
                        for (int y = c.y - win.y; y < c.y - win.y + c.h; ++y) {
                            for (int x = c.x - win.x; x < c.x - win.x + c.w; ++x) {
                                shown[size_t(y) * size_t(stride) + size_t(x)] =
                                    drawn[size_t(y * 720 / win.h) * 1280u + size_t(x * 1280 / win.w)];
                            }
                        }
                    }
                    minPsnr = std::min(minPsnr, roompeer::ShownLumaPsnr(shown.data(), win.w, win.h, stride, drawn,
                                                                        1280, 720));
                }
            }
            if (img != nullptr) {
                XDestroyImage(img);
            }
            Until([] { return false; }, 100);
        }
        if (d != nullptr) {
            XCloseDisplay(d);
        }
        src.Stop();
        sending.join();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(shown) << "no mirror window";
        ASSERT_TRUE(bound) << "the mirror window's view was not bound to the picture";
        ASSERT_TRUE(placed) << "the mirror view " << view << " is not on the screen";
        EXPECT_GE(stamps.size(), 5u) << "the mirror window showed few of the device's pictures";
        EXPECT_TRUE(std::is_sorted(stamps.begin(), stamps.end())) << "the mirror's pictures out of order";
        EXPECT_GE(minPsnr, 30.0);
        std::printf("[ mirror ] %zu pictures read from the window, luma PSNR %.1f dB at least\n", stamps.size(),
                    minPsnr);
        // The device ends the mirror: the program closes its mirror window (which lies over the
        // main window's controls) and its decoder stream.
        ASSERT_TRUE(peer_.SendJson(51003, "{\"cmdID\":0,\"result\":0}"));
        ASSERT_TRUE(Until([&] { return !FindInMap(MapFile(), QStringLiteral("MirrorShowDialogClass"), QStringLiteral("-"), &top); },
                          kStepMs))
            << "the mirror window stayed after the device ended the mirror";
        EXPECT_TRUE(Until([&] { return ServiceLogged("[MIRROR] MediaCloseDecoder Done."); }, kStepMs))
            << "the mirror's decoder stays";
    }

    // The tool bar's touch-control button and a click in the picture agree. The user clicks the
    // left half of the picture while the button shows what the mirror's start gave it; then the
    // device reports its primary screen mirrored, the button shows touch on, and the user clicks
    // the right half. The touches of the second click follow those of the first on the control
    // channel, so once its release has arrived the first click's count is final: a press and a
    // release when the button showed on, nothing when it showed off.
    void TouchAsTheButtonShows(const MapEntry &view)
    {
        const QString bar = QStringLiteral("MirrorToolDialogClass");
        const QString button = QStringLiteral("pushButtonReverseControl");
        const QString on = QStringLiteral("143_3x.png");
        MapEntry first;
        ASSERT_TRUE(Until([&] { return FindInMap(MapFile(), bar, button, &first); }, kStepMs))
            << "no touch-control button\n" << ReadText(MapFile()).toStdString();
        const size_t heard = peer_.ClientMsgs().size();
        user_.ClickAt(view.x + view.w / 4, view.y + view.h / 2);
        MapEntry now;
        ASSERT_TRUE(FindInMap(MapFile(), bar, button, &now));
        ASSERT_EQ(first.picture, now.picture) << "the button's look changed during the click";

        ASSERT_TRUE(peer_.SendJson(
            42001, "{\"screenInfo\":{\"screenNum\":1,\"mirrorProjectScreen\":0,\"screen\":[{\"index\":0,\"property\":0}]}}"));
        ASSERT_TRUE(Until([&] { return FindInMap(MapFile(), bar, button, &now) && now.picture == on; }, kStepMs))
            << "the button does not show touch on with the primary screen mirrored: " << now.picture.toStdString();
        user_.ClickAt(view.x + view.w * 3 / 4, view.y + view.h / 2);

        // Touches by click (left or right half of the window) and action (0 press, 1 release).
        int left[3] = {};
        int right[3] = {};
        const bool heardSecond = Until(
            [&] {
                std::fill(std::begin(left), std::end(left), 0);
                std::fill(std::begin(right), std::end(right), 0);
                const std::vector<roompeer::ClientMsg> msgs = peer_.ClientMsgs();
                for (size_t i = heard; i < msgs.size(); ++i) {
                    const std::string text = msgs[i].Text();
                    const size_t x = text.find("\"x\":");
                    const size_t action = text.find("\"action\":");
                    if (msgs[i].id != 45000 || text.find("\"cmdID\":0") == std::string::npos ||
                        x == std::string::npos || action == std::string::npos) {
                        continue;
                    }
                    const int act = std::atoi(text.c_str() + action + 9);
                    if (act >= 0 && act <= 2) {
                        (std::strtod(text.c_str() + x + 4, nullptr) < view.w / 2.0 ? left : right)[act]++;
                    }
                }
                return right[1] > 0;
            },
            kStepMs);
        ASSERT_TRUE(heardSecond) << "the click with touch shown on reached no device";
        const bool wasOn = first.picture == on;
        std::printf("[ mirror ] touch-control button showed %s (%s): the click sent %d press, %d release; "
                    "shown on: %d press, %d release\n",
                    wasOn ? "on" : "off", qPrintable(first.picture), left[0], left[1], right[0], right[1]);
        EXPECT_EQ(right[0], 1);
        EXPECT_EQ(left[0], wasOn ? 1 : 0) << "the click did not do what the button showed";
        EXPECT_EQ(left[1], wasOn ? 1 : 0) << "the click did not do what the button showed";
    }

    // The window the program bound the mirror's picture to, as its library logs the binding.
    bool RenderWindow(unsigned long *view) const
    {
        const std::string logs = ServiceLogs();
        const std::string bound = "BindRender ret[0]";
        const std::string named = "set renderIndex ";
        const size_t at = logs.rfind(bound);
        const size_t name = at == std::string::npos ? at : logs.rfind(named, at);
        if (name == std::string::npos) {
            return false;
        }
        *view = std::strtoul(logs.c_str() + name + named.size(), nullptr, 10);
        return *view != 0;
    }

    // Where that window shows on the screen (its size, its place on the root window).
    static bool ViewOnScreen(Display *d, unsigned long view, MapEntry *out)
    {
        XWindowAttributes a{};
        if (XGetWindowAttributes(d, view, &a) == 0 || a.map_state != IsViewable || a.width <= 0 || a.height <= 0) {
            return false;
        }
        int x = 0;
        int y = 0;
        ::Window child = 0;
        if (XTranslateCoordinates(d, view, DefaultRootWindow(d), 0, 0, &x, &y, &child) == 0) {
            return false;
        }
        out->x = x;
        out->y = y;
        out->w = a.width;
        out->h = a.height;
        return true;
    }

    // The parts of the view (in root coordinates) that windows stacked above its own top-level
    // window cover: the mirror's floating tools lie over the picture by design, and what they
    // cover is not the device's picture.
    static std::vector<MapEntry> CoveredParts(Display *d, unsigned long view, const MapEntry &in)
    {
        std::vector<MapEntry> covered;
        ::Window root = 0, parent = 0, *kids = nullptr;
        unsigned int n = 0;
        // The view's top-level window: its ancestor whose parent is the root.
        ::Window top = view;
        for (;;) {
            ::Window *sub = nullptr;
            unsigned int m = 0;
            if (XQueryTree(d, top, &root, &parent, &sub, &m) == 0) {
                return covered;
            }
            if (sub != nullptr) {
                XFree(sub);
            }
            if (parent == root || parent == 0) {
                break;
            }
            top = parent;
        }
        if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n) == 0) {
            return covered;
        }
        bool above = false;
        for (unsigned int i = 0; i < n; ++i) {  // bottom to top
            if (kids[i] == top) {
                above = true;
                continue;
            }
            XWindowAttributes a{};
            if (!above || XGetWindowAttributes(d, kids[i], &a) == 0 || a.map_state != IsViewable) {
                continue;
            }
            const int x0 = std::max(a.x, in.x), y0 = std::max(a.y, in.y);
            const int x1 = std::min(a.x + a.width + 2 * a.border_width, in.x + in.w);
            const int y1 = std::min(a.y + a.height + 2 * a.border_width, in.y + in.h);
            if (x1 > x0 && y1 > y0) {
                MapEntry e;
                e.x = x0;
                e.y = y0;
                e.w = x1 - x0;
                e.h = y1 - y0;
                covered.push_back(e);
            }
        }
        if (kids != nullptr) {
            XFree(kids);
        }
        return covered;
    }

    void TearDown() override
    {
        screen_.Stop();
        if (rx_) {
            rx_->Stop();
        }
        ProgramE2E::TearDown();
    }

    PatternScreen screen_;
    std::unique_ptr<roompeer::ShareRunCheck> check_;
    std::unique_ptr<roompeer::MediaReceiver> rx_;
};

TEST_P(ShareMediaE2E, TheDeviceSeesTheScreenAsDrawn)
{
    const ShareRow &row = GetParam();
    // CORVALINK_E2E_PENDING=1 runs a pending row all the same (to see where the road stops).
    const char *runPending = std::getenv("CORVALINK_E2E_PENDING");
    if (row.pending != nullptr && (runPending == nullptr || std::strcmp(runPending, "1") != 0)) {
        GTEST_SKIP() << row.pending;
    }
    if (!OnPath("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed: the end-to-end run needs an X server of its own";
    }
    ASSERT_NO_FATAL_FAILURE(DisplayAndDevice(row));
    const bool mirror = row.extra == Extra::kMirror || row.extra == Extra::kMirrorViewOnly;
    ASSERT_TRUE(MakeProgramFolder(ShareSetup(mirror)));
    ASSERT_TRUE(StartProgram(x_.Display(), "1920x1080"));
    ASSERT_NO_FATAL_FAILURE(ConnectAsAUser());
    if (mirror) {
        ASSERT_NO_FATAL_FAILURE(Mirror(row.extra == Extra::kMirrorViewOnly));
        ASSERT_NO_FATAL_FAILURE(DisconnectAndLeave());
        return;
    }
    // The screen device lists the X display's screen, so the settings' screen check enables Share.
    ASSERT_TRUE(WaitLogged(QStringLiteral(" isEnable  true"))) << "the share button stays disabled";
    ASSERT_NO_FATAL_FAILURE(StartReceiver(row));

    roompeer::EncodeReport report;
    ASSERT_NO_FATAL_FAILURE(StartShare(1, &report));
    EXPECT_EQ(report.dataWidth, uint32_t(kW));
    EXPECT_EQ(report.dataHeight, uint32_t(kH));
    ASSERT_TRUE(screen_.Start(x_.Display(), check_.get()));
    // The screen shows the pattern as drawn (the reference of every decoded picture).
    ASSERT_TRUE(Until([&] { return screen_.ScreenMatches(); }, kStepMs)) << "the screen is not the pattern drawn";
    if (row.extra == Extra::kPointer) {
        // The share's pointer alone: the mouse stream's records authenticate and follow the
        // user's pointer; then the user stops, disconnects and leaves.
        const int x = kW / 4 + 3;
        const int y = kH / 3 + 5;
        // The move's time is taken before the move: the program may send its record before
        // a busy machine lets this thread read the clock again.
        const uint64_t movedAt = NowUs();
        user_.MoveTo(x, y);
        check_->PointerMoved(x, y, movedAt);
        EXPECT_TRUE(rx_->WaitFor([&](const roompeer::RxCounters &c) {
            return c.haveCursor && c.lastCursor.x == x && c.lastCursor.y == y;
        }, kStepMs)) << "no pointer record at the new position: " << Counted(rx_->Counters()) << PointerTrail();
        ASSERT_NO_FATAL_FAILURE(StopShare(1));
        screen_.Stop();
        rx_->Stop();
        const roompeer::RxCounters c = rx_->Counters();
        const roompeer::ShareRunCheck::Report r = check_->Finish(c);
        std::printf("[ %s ] %llu pointer records, the move seen after %.0f ms\n", row.name,
                    (unsigned long long)r.pointerRecords, r.pointerDelayMs.empty() ? -1.0 : r.pointerDelayMs[0]);
        EXPECT_EQ(c.tagFailures, 0u);
        EXPECT_EQ(c.mouseBadRecords, 0u);
        EXPECT_EQ(c.mouseSeqGaps, 0u);
        EXPECT_EQ(r.pointerMovesSeen, 1u) << r.pointerNote << PointerTrail();
        ASSERT_NO_FATAL_FAILURE(DisconnectAndLeave());
        return;
    }
    // Pictures arrive and decode.
    ASSERT_TRUE(rx_->WaitFor([](const roompeer::RxCounters &c) { return c.decoded >= 1; }, kStepMs))
        << "no share video decoded at the device: " << Counted(rx_->Counters());
    if (row.extra == Extra::kFlow) {
        ASSERT_NO_FATAL_FAILURE(FlowControlHolds());
        ASSERT_NO_FATAL_FAILURE(StopShare(1));
        screen_.Stop();
        rx_->Stop();
        EXPECT_EQ(rx_->Counters().tagFailures, 0u);
        EXPECT_EQ(rx_->Counters().decodeErrors, 0u);
        ASSERT_NO_FATAL_FAILURE(DisconnectAndLeave());
        return;
    }
    // The pointer moves: the mouse stream says where it is now.
    const uint64_t movedAt = NowUs();  // before the move, as above
    user_.MoveTo(kW / 3, kH / 2 + 1);
    check_->PointerMoved(kW / 3, kH / 2 + 1, movedAt);

    const uint64_t began = NowUs();
    auto shareFor = [&](int seconds) {
        const uint64_t until = NowUs() + uint64_t(seconds) * 1000000u;
        Until([&] { return NowUs() >= until; }, seconds * 1000 + 5000);
    };

    if (row.extra == Extra::kControl) {
        // 21009 and a PLI each bring an IDR within a second, the thirty pictures a second holds at
        // the share's rate: late is later by both measures, since a loaded machine stretches the
        // one (a slow encoder, the time) or the other (a receiver behind its arrivals, the
        // pictures counted). The encoder forces a key frame no sooner than its minimum distance
        // after the one it forced last (1.5 s at 30 fps, up to 9 s while its rate monitor finds
        // the stream over its bit rate, as a loaded machine's slow encoder can): the 21009, a
        // second after the share's first key frame, and the PLI, a second after the 21009's, are
        // held until then and served, and their bounds count from there.
        constexpr uint64_t kLongestForcedIdrDistanceUs = 9000000;
        uint64_t forcedIdrSeenUs = began;  // the share's first key frame came before
        for (int how = 0; how < 2; ++how) {
            shareFor(1);
            const roompeer::RxCounters before = rx_->Counters();
            const uint64_t asked = NowUs();
            ASSERT_TRUE(how == 0 ? peer_.Send(roompeer::KeyFrameRequestMsg()) : rx_->SendPli());
            uint64_t unitsUntil = 0;
            EXPECT_TRUE(rx_->WaitFor([&](const roompeer::RxCounters &c) {
                unitsUntil = c.accessUnits - before.accessUnits;
                return c.idrs > before.idrs;
            }, kStepMs));
            const uint64_t tookUs = NowUs() - asked;
            const uint64_t heldUs = forcedIdrSeenUs + kLongestForcedIdrDistanceUs > asked
                                        ? forcedIdrSeenUs + kLongestForcedIdrDistanceUs - asked
                                        : 0;
            forcedIdrSeenUs = NowUs();
            std::printf("[ control ] %s answered by an IDR after %.0f ms, %llu pictures after the request (the "
                        "encoder may hold it %.0f ms)\n",
                        how == 0 ? "21009" : "PLI", double(tookUs) / 1000.0, static_cast<unsigned long long>(unitsUntil),
                        double(heldUs) / 1000.0);
            EXPECT_TRUE(unitsUntil <= 30u + heldUs * 30u / 1000000u || tookUs <= 1000000u + heldUs)
                << (how == 0 ? "21009" : "PLI") << " answered late";
        }
    } else if (row.extra == Extra::kResize) {
        shareFor(1);
        // The screen changes size: a 20007 names it, and the pictures show the new screen within a
        // second. Outside a conference the share keeps its encode size (the local encoder's
        // maximum, which 20007 names too), so the pictures show the screen scaled into 1920x1080.
        const uint64_t resized = NowUs();
        check_->ScreenScaled(1280, 720, resized);
        screen_.Resize(1280, 720);
        ASSERT_TRUE(ResizeScreen(x_.Display(), 1280, 720)) << "the X server refused the new size";
        // The real-time report comes every 500 ms: those sent before the program saw the new
        // size still name the old one.
        std::optional<roompeer::EncodeReport> named;
        std::vector<std::string> before;
        const uint64_t until = NowUs() + uint64_t(kStepMs) * 1000u;
        while (!named && NowUs() < until) {
            const std::optional<roompeer::ClientMsg> aux = peer_.NextClientMsg(20007, int((until - NowUs()) / 1000u) + 1);
            if (!aux) {
                break;
            }
            const std::optional<roompeer::EncodeReport> r = roompeer::DecodeEncodeReport(aux->body);
            ASSERT_TRUE(r) << "a 20007 of " << aux->body.size() << " bytes";
            if (r->screenWidth == 1280u && r->screenHeight == 720u) {
                named = r;
            } else {
                before.push_back(std::to_string(r->screenWidth) + "x" + std::to_string(r->screenHeight));
            }
        }
        const uint64_t namedAt = NowUs();
        ASSERT_TRUE(named) << "no 20007 names the new screen size (" << before.size() << " name the old one)";
        std::printf("[ %s ] 20007 named the new screen %.0f ms after the resize (type %u, %zu reports before it)\n",
                    row.name, double(namedAt - resized) / 1000.0, named->type, before.size());
        EXPECT_EQ(named->width, uint32_t(kW)) << "the encode size";
        EXPECT_EQ(named->height, uint32_t(kH));
        shareFor(2);
        // The first picture of the new screen, however long a loaded machine's capture, encoder
        // and receiver take to it; late is later than a second by both measures, the time and the
        // old screen's pictures the sender made meanwhile (thirty a second at the share's rate),
        // since a loaded machine stretches the one and thins out the other.
        roompeer::ShareRunCheck::Report now = check_->Finish(rx_->Counters());
        if (now.resizes == 0u) {
            (void)Until([&] {
                now = check_->Finish(rx_->Counters());
                return now.resizes != 0u;
            }, kStepMs);
        }
        EXPECT_EQ(now.resizes, 1u) << "no picture of the new screen";
        EXPECT_GE(now.lastResizeMs, 0.0);
        std::printf("[ %s ] the new screen's first picture %.0f ms after the resize, after %llu of the old one\n",
                    row.name, now.lastResizeMs, static_cast<unsigned long long>(now.lastResizePictures));
        EXPECT_TRUE(now.lastResizeMs < 1000.0 || now.lastResizePictures <= uint64_t(kFps))
            << "the new screen came late: " << now.lastResizeMs << " ms, " << now.lastResizePictures
            << " pictures of the old screen";
    } else if (row.extra == Extra::kHostile) {
        shareFor(1);
        const std::optional<sockaddr_in> program = rx_->Source();
        ASSERT_TRUE(program) << "no source address of the share video";
        const roompeer::AirKeys k = SessionAirKeys();
        const uint64_t before = rx_->Counters().decoded;
        ASSERT_NO_FATAL_FAILURE(SendHostile(*program, k));
        // The share goes on as before.
        EXPECT_TRUE(rx_->WaitFor([&](const roompeer::RxCounters &c) { return c.decoded >= before + kFps; }, kStepMs));
        EXPECT_EQ(program_->state(), QProcess::Running);
        // The program drops and counts them. The share's channel only sends video: no port of it
        // takes an RTP packet from the device, so the forged one goes nowhere near decryption and
        // is dropped with the one-byte, garbage and foreign ones (its protection trace would show
        // only in a debug shell's session). The stream log counts them at the program's RTP port:
        // every such datagram dropped, and every one of the foreign id counted.
        const uint16_t port = ntohs(program->sin_port);
        const uint16_t foreign = roompeer::MakeMuxId(false, 1, kForeignIndex, false);
        PortTraffic seen;
        EXPECT_TRUE(Until([&] { seen = TrafficOf(port, foreign); return seen.dropped >= 4u * kHostileRounds &&
                                                                           seen.underId >= kHostileRounds; },
                          kStepMs))
            << "the stream log of port " << port << " counts " << seen.dropped << " datagrams dropped and "
            << seen.underId << " under the foreign id";
    }
    shareFor(std::max(0, row.seconds - int((NowUs() - began) / 1000000u)));
    // The key-frame requests of the share as it ran: one sent after the user stopped asks a
    // sender that has stopped.
    const roompeer::RxCounters atStop = rx_->Counters();
    const uint64_t stopAt = NowUs();
    ASSERT_NO_FATAL_FAILURE(StopShare(1));

    // The same run's baseline of the latency figure, on the clean GCM run: the pattern back on the
    // screen once the share has stopped.
    std::vector<double> baseline;
    if (row.loss == Loss::kNone && row.extra == Extra::kPlain && row.encryptCtr == 1) {
        screen_.Show(true);
        baseline = BaselineLatencyMs(x_.Display(), screen_, 3);
        screen_.Show(false);
    }
    // What the device saw of the share: one stream, one pcap.
    rx_->Stop();
    const roompeer::RxCounters c = rx_->Counters();
    const roompeer::ShareRunCheck::Report r = check_->Finish(c);
    const std::vector<std::string> live = rx_->TakeFrameMd5s();
    if (row.extra == Extra::kControl) {
        // Share again, twice in the session: pictures each time. Each share is a stream of its
        // own (its own source and timestamps), so a receiver that only counts its pictures.
        ASSERT_NO_FATAL_FAILURE(StartReceiver(row, false));
        for (size_t again = 2; again <= 3; ++again) {
            const uint64_t decoded = rx_->Counters().decoded;
            ASSERT_NO_FATAL_FAILURE(StartShare(again, &report));
            screen_.Show(true);
            EXPECT_TRUE(rx_->WaitFor([&](const roompeer::RxCounters &k) { return k.decoded > decoded + kFps; },
                                     kStepMs))
                << "no pictures at share " << again;
            ASSERT_NO_FATAL_FAILURE(StopShare(again));
        }
        rx_->Stop();
    }
    screen_.Stop();

    std::printf("[ %s ] %llu pictures decoded of %llu access units; %llu packets, %llu lost, %llu left to FEC, %llu "
                "repaired by FEC, %llu by retransmission, %llu never; %llu NACKs, %llu PLIs (%llu more for a key frame damaged on the way), %llu IDRs; %.1f fps, %.0f kbit/s at most; PSNR "
                "%.1f dB at least; residual frame loss %.2f %%; %llu recoveries by IDR (slowest %.0f ms, %llu pictures); %llu "
                "pictures the same drawing as the one before, %llu of the screen without the pattern\n",
                row.name, (unsigned long long)r.frames, (unsigned long long)r.accessUnitsSeen,
                (unsigned long long)c.videoPackets, (unsigned long long)c.dropped,
                (unsigned long long)c.leftToFec, (unsigned long long)c.repairedByFec,
                (unsigned long long)c.repairedByRetransmission, (unsigned long long)c.neverRepaired,
                (unsigned long long)c.nacksSent, (unsigned long long)c.plisSent,
                (unsigned long long)c.pliRepeats, (unsigned long long)c.idrs,
                r.fpsFromRtp, r.maxWindowKbps, r.minPsnr,
                // An access unit whose marker packet the FEC rebuilt is decoded but was not seen
                // arriving: more pictures than access units seen is no loss.
                r.accessUnitsSeen <= r.frames ? 0.0
                                              : 100.0 * double(r.accessUnitsSeen - r.frames) / double(r.accessUnitsSeen),
                (unsigned long long)c.keyRecoveries, c.maxKeyRecoveryMs, (unsigned long long)c.maxKeyRecoveryUnits,
                (unsigned long long)r.stampsRepeated,
                (unsigned long long)r.offPattern);
    if (!r.latencyMs.empty()) {
        const double median = Percentile(r.latencyMs, 0.5);
        std::printf("[ %s ] glass-to-glass %.1f ms median, %.1f ms 95th percentile (goal below 50 ms, not asserted)\n",
                    row.name, median, Percentile(r.latencyMs, 0.95));
        if (!baseline.empty()) {
            const double baseMedian = Percentile(baseline, 0.5);
            std::printf("[ %s ] baseline (XShmGetImage, libx264, libavcodec in process) %.1f ms median, %.1f ms 95th "
                        "percentile; ratio median share / baseline = %.2f\n",
                        row.name, baseMedian, Percentile(baseline, 0.95), baseMedian > 0 ? median / baseMedian : 0.0);
        }
    }
    EXPECT_TRUE(r.firstIsIdr);
    EXPECT_EQ(c.tagFailures, 0u);
    EXPECT_EQ(c.decodeErrors, 0u);
    EXPECT_EQ(r.wrongSize, 0u);
    EXPECT_EQ(r.lowPsnr, 0u) << r.minPsnr;
    // Never a picture older than the one before; the same drawing twice is the screen unchanged
    // between two pictures (the drawing thread late on a busy machine).
    EXPECT_EQ(r.stampsOutOfOrder - r.stampsRepeated, 0u) << "pictures older than the one before";
    EXPECT_GT(c.mouseRecords, 0u) << "no pointer record: " << Counted(c) << PointerTrail();
    EXPECT_EQ(r.pointerMovesSeen, r.pointerMoves)
        << "the pointer move was not seen: " << r.pointerNote << "; the device counted " << Counted(c) << PointerTrail();
    if (row.loss == Loss::kNone) {
        // Nothing lost: every check of the run holds, and GStreamer decodes the pcap alike.
        for (const std::string &f : r.faults) {
            ADD_FAILURE() << f;
        }
        std::vector<std::string> gst = GstPcapMd5s(tmp_ / "video.pcap");
        // The stop may cut the last picture short: the live decode leaves an access unit without
        // its end, GStreamer conceals what it has of it at the end of the file. That one picture,
        // at the end, is not held against the share.
        if (gst.size() == live.size() + 1u && std::equal(live.begin(), live.end(), gst.begin())) {
            std::printf("[ %s ] GStreamer also decoded the picture the stop cut short\n", row.name);
            gst.pop_back();
        }
        EXPECT_EQ(gst.size(), live.size()) << "pictures GStreamer decoded from the pcap";
        if (gst != live) {
            // Where the two decodes part tells a picture added at the end from one in the middle.
            size_t same = 0;
            while (same < gst.size() && same < live.size() && gst[same] == live[same]) {
                ++same;
            }
            size_t sameFromEnd = 0;
            while (sameFromEnd < gst.size() && sameFromEnd < live.size() &&
                   gst[gst.size() - 1 - sameFromEnd] == live[live.size() - 1 - sameFromEnd]) {
                ++sameFromEnd;
            }
            ADD_FAILURE() << "GStreamer's pictures differ from the live decode: the first " << same
                          << " are the same, and the last " << sameFromEnd << " (GStreamer " << gst.size()
                          << ", live " << live.size() << ")";
        }
    } else {
        EXPECT_GT(c.repairedByFec, 0u) << "FEC repaired nothing";
        // Each loss no repair closed while the share ran: a PLI, then a decodable IDR within a
        // second or the thirty pictures a second holds at the share's rate (a loaded machine
        // stretches one measure or the other); at the Stop only a request of the last second or
        // thirty pictures may still wait.
        const uint64_t waiting = atStop.plisSent - atStop.keyRecoveries;
        EXPECT_TRUE(waiting == 0u || (waiting == 1u && (atStop.keyWaitUnits <= 30u ||
                                                        stopAt - atStop.lastPliUs < 1000000u)))
            << "a key-frame request went unanswered: " << atStop.plisSent << " PLIs, " << atStop.keyRecoveries
            << " recoveries by IDR before the stop (" << (stopAt - atStop.lastPliUs) / 1000u
            << " ms and " << atStop.keyWaitUnits << " pictures after the last PLI)";
        EXPECT_EQ(c.lateKeyRecoveries, 0u) << "an IDR came " << c.maxKeyRecoveryUnits << " pictures ("
                                           << c.maxKeyRecoveryMs << " ms) after its PLI";
    }
    ASSERT_NO_FATAL_FAILURE(DisconnectAndLeave());
    // The share's protection reuses one IV: the program says so once per share it opened.
    const std::string warning = "share media protection uses one IV for every packet (cipher " +
                                std::to_string(row.encryptCtr == 1 ? 11 : 1) + ")";
    const std::string logs = ServiceLogs();
    if (row.loss != Loss::kNone) {
        // With the FEC open the video service's once-a-second redundancy cycle runs on its channel
        // without a failure.
        EXPECT_EQ(logs.find("set dynamic rs error!"), std::string::npos) << "the redundancy cycle failed";
        EXPECT_FALSE(std::regex_search(logs, std::regex("BR [0-9]+ out of range"))) << "a FEC table lookup failed";
    }
    size_t warnings = 0;
    for (size_t at = logs.find(warning); at != std::string::npos; at = logs.find(warning, at + 1)) {
        ++warnings;
    }
    EXPECT_EQ(warnings, row.extra == Extra::kControl ? 3u : 1u) << warning;
}

// The program as the build installs it: its boot list, video configuration and codec list, its
// media-control plug-in list and its default settings, no test module and no setting changed;
// only the device's CA is trusted and the device is the peer. The user shares: the device decodes
// the pictures; the user stops, disconnects and leaves. The share's sound goes through the audio
// service's share microphone "Corvalink": its stream starts with the share, and with no sound server
// on this display's session nothing is heard, so no audio packet reaches the device (the share with
// sound on a sound server of its own is the share audio road test).
class ShippedShareE2E : public ShareMediaE2E {
protected:
    static ProgramSetup AsShipped()
    {
        ProgramSetup setup;
        setup.asShipped = true;
        return setup;
    }
};

TEST_P(ShippedShareE2E, TheProgramAsInstalledSharesItsScreen)
{
    const ShareRow &row = GetParam();
    if (!OnPath("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed: the end-to-end run needs an X server of its own";
    }
    ASSERT_NO_FATAL_FAILURE(DisplayAndDevice(row));
    ASSERT_TRUE(MakeProgramFolder(AsShipped()));
    ASSERT_TRUE(StartProgram(x_.Display(), "1920x1080"));
    ASSERT_NO_FATAL_FAILURE(ConnectAsAUser());
    ASSERT_TRUE(WaitLogged(QStringLiteral(" isEnable  true"))) << "the share button stays disabled";
    ASSERT_NO_FATAL_FAILURE(StartReceiver(row, false));
    roompeer::EncodeReport report;
    ASSERT_NO_FATAL_FAILURE(StartShare(1, &report, false));
    ASSERT_TRUE(screen_.Start(x_.Display(), nullptr));
    screen_.Show(true);
    EXPECT_TRUE(rx_->WaitFor([](const roompeer::RxCounters &c) { return c.decoded >= kFps; }, kStepMs))
        << "no share video decoded at the device: " << Counted(rx_->Counters());
    EXPECT_TRUE(Until([&] { return ServiceLogged("start type 0 stream succ"); }, kStepMs))
        << "the share's audio stream did not start";
    EXPECT_FALSE(ServiceLogged("the share opens without audio"));
    ASSERT_NO_FATAL_FAILURE(WindowBackIfHidden());
    ASSERT_NO_FATAL_FAILURE(StopShare(1));
    rx_->Stop();
    const roompeer::RxCounters c = rx_->Counters();
    std::printf("[ %s ] %llu pictures decoded, %llu damaged, %llu decoder errors, %llu not authenticated\n", row.name,
                (unsigned long long)c.decoded, (unsigned long long)c.damagedUnits,
                (unsigned long long)c.decodeErrors, (unsigned long long)c.tagFailures);
    EXPECT_EQ(c.otherPackets, 0u) << "audio without a sound server";
    EXPECT_EQ(c.tagFailures, 0u);
    EXPECT_EQ(c.decodeErrors, 0u);
    screen_.Stop();
    ASSERT_NO_FATAL_FAILURE(DisconnectAndLeave());
    // Every key the program reads or writes on this road is an item of the shipped defaults: the
    // configuration service refuses none (a refused key is a choice lost or a value made up).
    const std::string logs = ServiceLogs();
    EXPECT_EQ(LinesWith(logs, "CONFIG_INVALID_KEY") + LinesWith(logs, "watch: key invalid"), "")
        << "a key the shipped defaults lack";
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedShareE2E,
                         ::testing::Values(ShareRow{"shipped", 1, 3, Loss::kNone, Extra::kPlain, nullptr}),
                         [](const ::testing::TestParamInfo<ShareRow> &info) { return std::string(info.param.name); });

// Two monitors side by side, the left one primary: the user chooses the second one ("Desktop 1")
// in Settings, saves and shares; the room device's pictures show what the second monitor shows (a
// plain green the test keeps above it), not the primary.
class SecondScreenShareE2E : public ShippedShareE2E {
protected:
    std::string ShotName() const override { return GetParam().name; }

    void TearDown() override
    {
        if (green_ != 0 && dpy_ != nullptr) {
            XDestroyWindow(dpy_, green_);
        }
        if (dpy_ != nullptr) {
            XCloseDisplay(dpy_);
            dpy_ = nullptr;
        }
        ShippedShareE2E::TearDown();
    }

    // A plain green window over the whole second monitor, above every other window.
    bool PaintSecondMonitor()
    {
        dpy_ = XOpenDisplay(x_.Display().c_str());
        if (dpy_ == nullptr) {
            return false;
        }
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.background_pixel = 0x00ff00u;
        green_ = XCreateWindow(dpy_, DefaultRootWindow(dpy_), kW, 0, unsigned(kW), unsigned(kH), 0, CopyFromParent,
                               InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
        XMapRaised(dpy_, green_);
        XSync(dpy_, False);
        return true;
    }

    // The share of the frame's pixels that are the green of the second monitor (BT.601 limited:
    // Y 145, U 54, V 34), looked at every 8th sample of the picture's middle.
    static double GreenShare(const roompeer::DecodedFrame &f)
    {
        const int w = f.width;
        const int h = f.height;
        if (w <= 0 || h <= 0 || f.i420.size() < size_t(w) * size_t(h) * 3u / 2u) {
            return 0.0;
        }
        const uint8_t *y = f.i420.data();
        const uint8_t *u = y + size_t(w) * size_t(h);
        const uint8_t *v = u + size_t(w / 2) * size_t(h / 2);
        size_t green = 0;
        size_t looked = 0;
        for (int r = h / 8; r < h - h / 8; r += 8) {
            for (int c = w / 8; c < w - w / 8; c += 8) {
                const size_t ci = size_t(r / 2) * size_t(w / 2) + size_t(c / 2);
                ++looked;
                if (std::abs(int(y[size_t(r) * size_t(w) + size_t(c)]) - 145) < 20 && std::abs(int(u[ci]) - 54) < 20 &&
                    std::abs(int(v[ci]) - 34) < 20) {
                    ++green;
                }
            }
        }
        return looked == 0 ? 0.0 : double(green) / double(looked);
    }

    // The share of the screen's pixels in the rectangle that are the second monitor's green.
    double GreenOnScreen(const MapEntry &r)
    {
        XImage *img = XGetImage(dpy_, DefaultRootWindow(dpy_), r.x, r.y, unsigned(r.w), unsigned(r.h), AllPlanes,
                                ZPixmap);
        if (img == nullptr) {
            return 0.0;
        }
        size_t green = 0;
        for (int y = 0; y < r.h; ++y) {
            for (int x = 0; x < r.w; ++x) {
                const unsigned long px = XGetPixel(img, x, y);
                green += ((px >> 16) & 0xffu) < 40u && ((px >> 8) & 0xffu) > 200u && (px & 0xffu) < 40u ? 1u : 0u;
            }
        }
        XDestroyImage(img);
        return r.w * r.h > 0 ? double(green) / double(r.w * r.h) : 0.0;
    }

    Display *dpy_ = nullptr;
    ::Window green_ = 0;
};

TEST_P(SecondScreenShareE2E, TheUserSharesTheSecondMonitor)
{
    const ShareRow &row = GetParam();
    if (!OnPath("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed: the end-to-end run needs an X server of its own";
    }
    ASSERT_NO_FATAL_FAILURE(DisplayAndDevice(row, "3840x1080x24"));
    ASSERT_TRUE(vyra::test::SetTestMonitors(
        x_.Display(), {{"LEFT", 0, 0, kW, kH, true}, {"RIGHT", kW, 0, kW, kH, false}}))
        << "the X server did not take two monitors";
    ASSERT_TRUE(PaintSecondMonitor());
    ASSERT_TRUE(MakeProgramFolder(AsShipped()));
    ASSERT_TRUE(StartProgram(x_.Display(), "1920x1080"));
    ASSERT_NO_FATAL_FAILURE(ConnectAsAUser());
    ASSERT_TRUE(WaitLogged(QStringLiteral(" isEnable  true"))) << "the share button stays disabled";
    // The window opened on the primary monitor, not across the two.
    MapEntry main;
    ASSERT_TRUE(FindInMap(MapFile(), QStringLiteral("MainWindow"), QStringLiteral("-"), &main));
    EXPECT_TRUE(main.x >= 0 && main.x + main.w <= kW) << "the main window stands at x " << main.x;

    // Settings: the screen row offers the second monitor; the user picks it and saves.
    ASSERT_NO_FATAL_FAILURE(ClickButton("MainWindow", "pushButtonMore"));
    ASSERT_NO_FATAL_FAILURE(ClickButton("SettingMenuDialog", "pushButtonSetting"));
    const MapEntry second = WaitForButton("SettingDialog", "pushButtonRightScreen");
    ASSERT_GT(second.w, 0) << "no \"Desktop 1\" button";
    MapEntry settings;
    ASSERT_TRUE(FindInMap(MapFile(), QStringLiteral("SettingDialog"), QStringLiteral("-"), &settings));
    // The display runs no window manager to keep Settings above the main window and the update
    // offer: the user brings it to the front before each click.
    const auto front = [&] {
        user_.Raise(user_.SizedWindow(settings.w, settings.h));
        Settle();
    };
    // Each screen's button shows that screen's picture: the second one the green that covers it.
    ASSERT_TRUE(Until([&] { return Count(QStringLiteral("snapshot finish, type: ")) >= 2; }, kStepMs))
        << "no thumbnail arrived";
    front();
    EXPECT_TRUE(Shoot("1_settings"));
    MapEntry first;
    ASSERT_TRUE(FindInMap(MapFile(), QStringLiteral("SettingDialog"), QStringLiteral("pushButtonLeftScreen"), &first));
    const MapEntry inner = [](MapEntry e) {  // inside the selection border
        e.x += e.w / 5;
        e.y += e.h / 5;
        e.w = e.w * 3 / 5;
        e.h = e.h * 3 / 5;
        return e;
    }(second);
    double seenGreen = 0.0;
    EXPECT_TRUE(Until([&] {
        front();  // the main window may come back over Settings (no window manager keeps them)
        seenGreen = GreenOnScreen(inner);
        return seenGreen > 0.8;
    }, kStepMs)) << "the second screen's button does not show its picture: " << seenGreen * 100.0 << "% green";
    EXPECT_LT(GreenOnScreen(first), 0.2) << "the primary screen's button shows the second screen";
    front();
    user_.ClickAt(second.x + second.w / 2, second.y + second.h / 2);
    ASSERT_TRUE(WaitLogged(QStringLiteral("on_pushButtonRightScreen_clicked ")));
    const MapEntry save = WaitForButton("SettingDialog", "pushButtonOK");
    ASSERT_GT(save.w, 0);
    front();
    user_.ClickAt(save.x + save.w / 2, save.y + save.h / 2);
    ASSERT_TRUE(Until([&] { return user_.SizedWindow(settings.w, settings.h).id == 0; }, kStepMs))
        << "Settings stays open";

    ASSERT_NO_FATAL_FAILURE(StartReceiver(row, false, 8));
    roompeer::EncodeReport report;
    ASSERT_NO_FATAL_FAILURE(StartShare(1, &report, false));
    XRaiseWindow(dpy_, green_);
    XSync(dpy_, False);
    // The pictures the device decodes show the second monitor's green.
    double best = 0.0;
    const bool seen = Until([&] {
        for (const roompeer::RxFrame &f : rx_->TakeFrames()) {
            best = std::max(best, GreenShare(f.frame));
        }
        return best > 0.95;
    }, kStepMs);
    Settle();
    EXPECT_TRUE(Shoot("2_sharing"));
    EXPECT_TRUE(seen) << "the device's pictures are not the second monitor: at best " << best * 100.0
                      << "% of a picture is its green; " << Counted(rx_->Counters());
    ASSERT_NO_FATAL_FAILURE(WindowBackIfHidden());
    ASSERT_NO_FATAL_FAILURE(StopShare(1));
    rx_->Stop();
    ASSERT_NO_FATAL_FAILURE(DisconnectAndLeave());
}

INSTANTIATE_TEST_SUITE_P(Shipped, SecondScreenShareE2E,
                         ::testing::Values(ShareRow{"second_screen", 1, 3, Loss::kNone, Extra::kPlain, nullptr},
                                           ShareRow{"second_screen_144", 1, 3, Loss::kNone, Extra::kPlain, nullptr, 144}),
                         [](const ::testing::TestParamInfo<ShareRow> &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Runs, ShareMediaE2E,
    ::testing::Values(ShareRow{"pointer", 1, 0, Loss::kNone, Extra::kPointer, nullptr},
                      ShareRow{"gcm_clean", 1, 20, Loss::kNone, Extra::kPlain, nullptr},
                      ShareRow{"cbc_clean", 0, 5, Loss::kNone, Extra::kPlain, nullptr},
                      // The loss runs share for 20 s and more: the video service takes a loss
                      // report at most every 4 s and the first, a second in, may have no loss
                      // yet, so the FEC opens only about 5 s into the share. Bursts are few (about
                      // one in 200 packets) and most packets of this screen are check packets,
                      // so the burst run shares longer for losses its FEC can rebuild.
                      ShareRow{"random_loss", 1, 20, Loss::kRandom, Extra::kPlain, nullptr},
                      ShareRow{"burst_loss", 1, 45, Loss::kBurst, Extra::kPlain, nullptr},
                      ShareRow{"control", 1, 6, Loss::kNone, Extra::kControl, nullptr},
                      ShareRow{"resize", 1, 4, Loss::kNone, Extra::kResize, nullptr},
                      ShareRow{"hostile", 1, 4, Loss::kNone, Extra::kHostile, nullptr},
                      ShareRow{"flow_control", 1, 0, Loss::kNone, Extra::kFlow, nullptr},
                      ShareRow{"mirror", 1, 4, Loss::kNone, Extra::kMirror, nullptr},
                      ShareRow{"mirror_view_only", 1, 4, Loss::kNone, Extra::kMirrorViewOnly, nullptr}),
    [](const ::testing::TestParamInfo<ShareRow> &info) { return std::string(info.param.name); });

}  // namespace
