// The fixture of the program's end-to-end runs: the real Corvalink program on an X display of its
// own (Xvfb), the room device played by the test peer on a loopback address, and the user's
// keyboard and mouse played by synthetic X input (XTest). Every control is clicked where the
// program reports it (its widget map, CORVALINK_WIDGET_MAP), never at a fixed point; every step
// is observed through what the peer received and the lines the program logged, with generous
// waits, and photographed into <build>/gui_shots/e2e_<run>_<step>.png.
//
// The program runs from a program folder of its own (a copy of the built program beside a copy
// of its configuration folder, with the peer's test CA as its trusted CA), with a home, state
// and runtime folder of its own, and boots its services from the shipped boot list (signed again
// by the test with a key of the run's own only when a run adds a service to it). A test
// takes a network namespace of its own when it can (as root), so the program's per-user and
// machine-wide single-instance names and the peer's addresses meet nothing else running on the
// machine.
#ifndef CORVALINK_E2E_FIXTURE_H
#define CORVALINK_E2E_FIXTURE_H

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "master_test_support.h"
#include "private_screensaver.h"
#include "room_peer.h"
#include "room_peer_rx.h"
#include "service_log_reader.h"
#include "signing_util.h"
#include "vyra_test_hex.h"
#include "vyra_test_qt.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_x11.h"

// Last: Xlib's macros (Status, None, Bool) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include "vyra_test_paths.h"

namespace e2e {

// Generous: a loaded machine runs the sanitized program and its services slowly.
constexpr int kStartMs = 120000;
constexpr int kStepMs = 60000;
// How long a key may take to reach the window before it counts as lost and is sent again.
constexpr int kKeyMs = 10000;

// The key bits the projection code carries: the device's connection password is their text.
constexpr uint64_t kCodeKey = 42;          // "101010"
constexpr char kCodeKeyText[] = "101010";

// The shipped boot list's media-control service, and the media-process and video services that
// the shipped list starts before it (the share's RTP engine and video engine).
constexpr char kMediaControlService[] = "RedarOdeDivOra ";
constexpr char kMediaProcessServiceLine[] = "MediaProcess libvyra_mediaprocess_proc_server VyraMediaProcessTaskMain 1 0";
constexpr char kVideoServiceLine[] = "VIDEO libvyra_video_master VyraVideoTaskMain 1 0";

using vyra::test::HexOf;

// The device's RTP port in the road's media capability.
constexpr uint32_t kRoadProjectPort = 3456u;

// The encoder setting the road's device answers the share's capability with.
inline roompeer::EncoderSetting RoadEncoderSetting()
{
    roompeer::EncoderSetting setting;
    setting.proto = 1;
    setting.level = 85;
    setting.profile = 8;
    setting.fps = 30;
    setting.bw = 4096;
    setting.w = 1280;
    setting.h = 720;
    setting.fr = 15;
    return setting;
}

// The eight-capital projection code of a device at 127.0.0.n: the address's octets (first octet
// lowest) and the key above, written in base 26.
inline std::string CodeForLoopback(uint32_t n)
{
    uint64_t v = 127u | (static_cast<uint64_t>(n) << 24) | (kCodeKey << 32);
    std::string code(8, 'A');
    for (int i = 7; i >= 0; --i) {
        code[static_cast<size_t>(i)] = static_cast<char>('A' + v % 26u);
        v /= 26u;
    }
    return code;
}

// Waits until cond holds, at most ms, letting this process's events run; it looks every 20 ms
// at the most. Each look reads the program's log, and the program (sanitized, on few cores)
// needs the CPU more than the test needs to notice a line a few milliseconds sooner.
inline bool Until(const std::function<bool()> &cond, int ms)
{
    constexpr qint64 kLookMs = 20;
    QElapsedTimer last;
    return vyra::test::QtWaitFor(
        [&] {
            if (last.isValid() && last.elapsed() < kLookMs) {
                usleep(static_cast<useconds_t>(kLookMs - last.elapsed()) * 1000);
            }
            last.start();
            return cond();
        },
        ms);
}

inline bool OnPath(const char *program)
{
    const char *path = std::getenv("PATH");
    QStringList dirs = QString::fromLocal8Bit(path != nullptr ? path : "/usr/bin:/bin").split(QLatin1Char(':'));
    for (const QString &d : dirs) {
        if (!d.isEmpty() && ::access((d + QLatin1Char('/') + QLatin1String(program)).toLocal8Bit().constData(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

// A network namespace of this thread's own with its loopback up: what the test starts from here
// on (X server, peer, program) shares it. False when the process may not make one.
inline bool PrivateNetwork()
{
    if (::unshare(CLONE_NEWNET) != 0) {
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        return false;
    }
    struct ifreq ifr;
    std::memset(&ifr, 0, sizeof(ifr));
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
    ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP | IFF_RUNNING);
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
    ::close(fd);
    return up;
}

inline QString ReadText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

inline bool WriteText(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// Copies a folder tree (files and folders only).
inline bool CopyTree(const QString &from, const QString &to)
{
    QDir src(from);
    if (!src.exists() || !QDir().mkpath(to)) {
        return false;
    }
    for (const QFileInfo &e : src.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + e.fileName();
        // The build's folder is live while tests run beside this one: an entry gone since the
        // listing is no part of the program.
        if ((e.isDir() ? !CopyTree(e.filePath(), target) : !QFile::copy(e.filePath(), target)) &&
            QFileInfo::exists(e.filePath())) {
            std::fprintf(stderr, "cannot copy %s to %s\n", qPrintable(e.filePath()), qPrintable(target));
            return false;
        }
    }
    return true;
}

// One line of the program's widget map: a window ("-" as name) or a named button, list box or
// label in it, in screen coordinates, with its state (a tick's 1 or 0, a list box's chosen row,
// "label", "-") and its text (the window's title, the button's or label's text, the list box's
// chosen text).
struct MapEntry {
    QString window;
    QString name;
    int x = 0, y = 0, w = 0, h = 0;
    bool enabled = false;
    QString state;
    QString text;
    QString picture;  // the image file its style sheet names, "-" for none
};

// Every entry of the map file, in its order.
inline std::vector<MapEntry> MapEntries(const QString &mapFile)
{
    std::vector<MapEntry> entries;
    for (const QString &line : ReadText(mapFile).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() == 10) {
            entries.push_back(MapEntry{f[0], f[1], f[2].toInt(), f[3].toInt(), f[4].toInt(), f[5].toInt(),
                                       f[6] == QLatin1String("1"), f[7], f[8], f[9]});
        }
    }
    return entries;
}

// The entry of the named button (or "-": the window itself) of the named window in the map
// file; false when the map has none (yet).
inline bool FindInMap(const QString &mapFile, const QString &window, const QString &name, MapEntry *out)
{
    for (const MapEntry &e : MapEntries(mapFile)) {
        if (e.window == window && e.name == name) {
            *out = e;
            return true;
        }
    }
    return false;
}

// The user's side of the X display: finding the program's window, synthetic input, photographs.

class User {
public:
    bool Open(const std::string &display)
    {
        dpy_ = XOpenDisplay(display.c_str());
        if (dpy_ == nullptr) {
            return false;
        }
        // A window the program replaced between a look-up and its use is no reason to end the
        // test: the next look-up finds the new one.
        XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
        int event = 0, error = 0, major = 0, minor = 0;
        return XTestQueryExtension(dpy_, &event, &error, &major, &minor) == True;
    }
    ~User()
    {
        if (dpy_ != nullptr) {
            XCloseDisplay(dpy_);
        }
    }

    struct Rect {
        Window id = 0;
        int x = 0, y = 0, w = 0, h = 0;
        Window frame = 0;  // the top-level window that holds it (its own id without a window manager)
    };

    // The user's connection, for a look at the windows' properties.
    Display *display() const { return dpy_; }

    // The largest viewable top-level window of the program (the main window; the program's
    // other windows are smaller), or none.
    Rect MainWindow() { return Find(0, 0); }
    // The program's viewable top-level window of that size (a question it asks), or none.
    Rect SizedWindow(int w, int h) { return Find(w, h); }
    // Whether the main window is the program's only viewable window (no toast, no question).
    bool MainWindowAlone() { return Find(0, 0, true).id != 0; }

    // A left click at the screen point (x, y).
    void ClickAt(int x, int y)
    {
        // As a hand does: the pointer arrives and rests a moment, the button goes down and up.
        XTestFakeMotionEvent(dpy_, -1, x, y, 0);
        XSync(dpy_, False);
        usleep(150 * 1000);
        XTestFakeButtonEvent(dpy_, 1, True, 0);
        XSync(dpy_, False);
        usleep(80 * 1000);
        XTestFakeButtonEvent(dpy_, 1, False, 0);
        XSync(dpy_, False);
    }

    // Puts the window above the program's others, as a window manager keeps a dialog above the
    // window it belongs to (the display runs none).
    void Raise(const Rect &r)
    {
        XRaiseWindow(dpy_, r.frame != 0 ? r.frame : r.id);
        XSync(dpy_, False);
    }

    // Turns the mouse wheel once at the screen point (x, y): away from the user (up) or towards.
    void WheelAt(int x, int y, bool up)
    {
        XTestFakeMotionEvent(dpy_, -1, x, y, 0);
        XSync(dpy_, False);
        usleep(150 * 1000);
        const unsigned button = up ? 4u : 5u;
        XTestFakeButtonEvent(dpy_, button, True, 0);
        XTestFakeButtonEvent(dpy_, button, False, 0);
        XSync(dpy_, False);
    }

    // Makes the display's desktop one with a system tray, as a panel does: this connection owns
    // the screen's tray selection and announces it (the icons that ask to dock are not drawn).
    bool HoldSystemTray()
    {
        trayOwner_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), -1, -1, 1, 1, 0, 0, 0);
        return OwnSystemTray(dpy_, trayOwner_);
    }

    // The screen's tray selection taken for the window and announced to the clients, as a panel
    // announces its notification area; false when the selection is another's.
    static bool OwnSystemTray(Display *d, Window owner)
    {
        const Window root = DefaultRootWindow(d);
        const Atom selection = XInternAtom(d, "_NET_SYSTEM_TRAY_S0", False);
        XSetSelectionOwner(d, selection, owner, CurrentTime);
        if (XGetSelectionOwner(d, selection) != owner) {
            return false;
        }
        XEvent ev;
        std::memset(&ev, 0, sizeof(ev));
        ev.xclient.type = ClientMessage;
        ev.xclient.window = root;
        ev.xclient.message_type = XInternAtom(d, "MANAGER", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = CurrentTime;
        ev.xclient.data.l[1] = static_cast<long>(selection);
        ev.xclient.data.l[2] = static_cast<long>(owner);
        XSendEvent(d, root, False, StructureNotifyMask, &ev);
        XSync(d, False);
        return true;
    }

    // A key pressed and released on the focused window, with the modifier key held when one is
    // named.
    void Press(KeySym sym, KeySym modifier = NoSymbol)
    {
        const KeyCode held = modifier != NoSymbol ? XKeysymToKeycode(dpy_, modifier) : 0;
        const KeyCode code = XKeysymToKeycode(dpy_, sym);
        if (held != 0) {
            XTestFakeKeyEvent(dpy_, held, True, 0);
        }
        XTestFakeKeyEvent(dpy_, code, True, 0);
        XTestFakeKeyEvent(dpy_, code, False, 0);
        if (held != 0) {
            XTestFakeKeyEvent(dpy_, held, False, 0);
        }
        XSync(dpy_, False);
    }

    // Moves the pointer to the screen point (x, y), as a hand does.
    void MoveTo(int x, int y)
    {
        XTestFakeMotionEvent(dpy_, -1, x, y, 0);
        XSync(dpy_, False);
    }

    // Puts the pointer over the window and the keyboard focus on it, and waits until the server
    // reports the focus there: a window that has only just been mapped refuses the focus, and
    // keys sent meanwhile go to no window.
    bool Focus(const Rect &r)
    {
        XTestFakeMotionEvent(dpy_, -1, r.x + r.w / 2, r.y + r.h / 3, 0);
        for (int i = 0; i < 50; ++i) {
            XSetInputFocus(dpy_, r.id, RevertToPointerRoot, CurrentTime);
            XSync(dpy_, False);
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(dpy_, &focus, &revert);
            if (focus == r.id) {
                return true;
            }
            usleep(100 * 1000);
        }
        return false;
    }

    // Presses and releases the key of one character; letters go as the lower-case keys a user
    // presses.
    void Key(char c)
    {
        const KeySym sym = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
                               ? static_cast<KeySym>(XK_a + (std::tolower(static_cast<unsigned char>(c)) - 'a'))
                               : static_cast<KeySym>(static_cast<unsigned char>(c));
        const KeyCode code = XKeysymToKeycode(dpy_, sym);
        XTestFakeKeyEvent(dpy_, code, True, 0);
        XTestFakeKeyEvent(dpy_, code, False, 0);
        XSync(dpy_, False);
    }

    // The whole screen as a PNG file.
    bool Shoot(const QString &file)
    {
        Window root = DefaultRootWindow(dpy_);
        XWindowAttributes a;
        if (XGetWindowAttributes(dpy_, root, &a) == 0) {
            return false;
        }
        XImage *img = XGetImage(dpy_, root, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                                AllPlanes, ZPixmap);
        if (img == nullptr) {
            return false;
        }
        bool saved = false;
        if (img->bits_per_pixel == 32) {
            const QImage shot(reinterpret_cast<const uchar *>(img->data), img->width, img->height,
                              img->bytes_per_line, QImage::Format_RGB32);
            QDir().mkpath(QFileInfo(file).absolutePath());
            saved = shot.save(file, "PNG");
        }
        XDestroyImage(img);
        return saved;
    }

private:
    // The program's window a top-level window of the display stands for: itself, or under a
    // window manager the client window inside the frame the manager made for it (none when the
    // top-level window holds no window of the program).
    Window ClientOf(Window top, int depth = 0)
    {
        XClassHint hint{nullptr, nullptr};
        if (XGetClassHint(dpy_, top, &hint) != 0) {
            const bool ours = hint.res_class != nullptr && std::strcmp(hint.res_class, "Corvalink") == 0;
            XFree(hint.res_name);
            XFree(hint.res_class);
            return ours ? top : 0;
        }
        if (depth >= 3) {
            return 0;
        }
        Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        Window found = 0;
        if (XQueryTree(dpy_, top, &root, &parent, &children, &n) != 0) {
            for (unsigned i = 0; i < n && found == 0; ++i) {
                found = ClientOf(children[i], depth + 1);
            }
            XFree(children);
        }
        return found;
    }

    // The largest of the program's viewable windows, or the one of the size w x h; with alone,
    // none when there is more than one.
    Rect Find(int w, int h, bool alone = false)
    {
        Rect best;
        int viewable = 0;
        Window root = DefaultRootWindow(dpy_), parent = 0, *children = nullptr;
        unsigned n = 0;
        if (XQueryTree(dpy_, root, &root, &parent, &children, &n) == 0) {
            return best;
        }
        for (unsigned i = 0; i < n; ++i) {
            XWindowAttributes top;
            if (XGetWindowAttributes(dpy_, children[i], &top) == 0 || top.map_state != IsViewable) {
                continue;
            }
            const Window client = ClientOf(children[i]);
            XWindowAttributes a;
            if (client == 0 || XGetWindowAttributes(dpy_, client, &a) == 0 || a.map_state != IsViewable) {
                continue;
            }
            int x = a.x, y = a.y;
            Window child = 0;
            if (client != children[i]) {
                (void)XTranslateCoordinates(dpy_, client, root, 0, 0, &x, &y, &child);
            }
            const bool fits = w == 0 ? a.width * a.height > best.w * best.h : (a.width == w && a.height == h);
            ++viewable;
            if (fits) {
                best = Rect{client, x, y, a.width, a.height, children[i]};
            }
        }
        XFree(children);
        return alone && viewable != 1 ? Rect() : best;
    }

    Display *dpy_ = nullptr;
    Window trayOwner_ = 0;
};

// A compositing manager that draws client-side shadows (xcompmgr -c) on the display, up once it
// holds the screen's compositor selection; ended with the object.
class CompositingManager {
public:
    ~CompositingManager()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(30000);
        }
    }

    // user: a connection to the display, to see the selection taken.
    bool Start(const std::string &display, Display *user)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start(QStringLiteral("xcompmgr"), {QStringLiteral("-c")});
        if (!process_.waitForStarted(30000)) {
            return false;
        }
        const Atom selection = XInternAtom(user, "_NET_WM_CM_S0", False);
        return vyra::test::QtWaitFor([&] { return XGetSelectionOwner(user, selection) != None; }, 60000);
    }

private:
    QProcess process_;
};

// The keys the device issued for the session, as its air protection takes them (AES-GCM).
inline roompeer::AirKeys SessionAirKeys(const roompeer::RoomPeer &peer)
{
    const roompeer::SessionScript keys = peer.Session();
    roompeer::AirKeys k;
    k.cipher = roompeer::kAirGcm;
    k.key.assign(keys.keyBytes.begin(), keys.keyBytes.end());
    k.iv.assign(keys.ivBytes.begin(), keys.ivBytes.end());
    k.aad.assign(keys.aadBytes.begin(), keys.aadBytes.end());
    return k;
}

// The room device's media receiver on the road's RTP port with those keys, keeping no pictures.
inline roompeer::MediaReceiver::Options DeviceMediaOptions(const roompeer::RoomPeer &peer)
{
    roompeer::MediaReceiver::Options o;
    o.address = peer.Address();
    o.port = kRoadProjectPort;
    o.keys = SessionAirKeys(peer);
    o.keepFrames = 0;
    return o;
}

// What a run's program folder holds beside the shipped program: the services its boot list must
// hold (before the media-control service; a line the shipped list already has is not added
// again), the video service's tasks, the media-control service's library list, and whether the
// peer's CA is the trusted one.
struct ProgramSetup {
    std::vector<std::string> services = {kMediaProcessServiceLine, kVideoServiceLine};
    std::vector<std::string> videoTasks = {"VCTL"};
    std::string libraries;
    bool trustPeerCa = true;
    // More files of the video service's configuration folder (name, text).
    std::vector<std::pair<std::string, std::string>> videoFiles;
    // The program folder exactly as the build installs it (its boot list, video configuration,
    // plug-in list, codec list and default settings): only the peer's CA is added as the trusted
    // one; the fields above are not used.
    bool asShipped = false;
    // With asShipped: the services (process names) left out of the shipped boot list, which is
    // then signed with a key of this run.
    std::vector<std::string> withoutServices;
};

class ProgramE2E : public ::testing::Test {
protected:
    // The name of the run in its photographs' file names.
    virtual std::string ShotName() const = 0;

    void TearDown() override
    {
        // A step that waited in vain on a program still running: where each of its threads
        // stands tells a hang from a lost input; one that ended tells how it ended.
        const QByteArray state = HasFailure() ? ProgramState() : QByteArray();
        // The program is signalled only while its QProcess still holds it: once that has reaped
        // it, its number is free, and on a machine that starts processes by the thousand it soon
        // belongs to another (another test program, killed in its first second).
        if (program_ != nullptr && program_->state() != QProcess::NotRunning) {
            program_->kill();
            program_->waitForFinished(kStepMs);
        }
        if (HasFailure()) {
            std::fprintf(stderr, "---- program log (tail) ----\n%s\n---- program output (tail) ----\n%s\n",
                         Log().right(12000).toUtf8().constData(),
                         ReadText(QString::fromStdString(tmp_ / "program.out")).right(6000).toUtf8().constData());
            std::fprintf(stderr, "---- program state ----\n%s\n", state.constData());
            // CORVALINK_E2E_KEEP=<folder>: the run's program folder and state (the logs of the
            // program and its services) are kept there for a closer look.
            const char *keep = std::getenv("CORVALINK_E2E_KEEP");
            if (keep != nullptr && *keep != '\0') {
                const QString to = QString::fromLocal8Bit(keep) + QLatin1Char('/') +
                                   QString::fromStdString(::testing::UnitTest::GetInstance()->current_test_info()->name())
                                       .replace(QLatin1Char('/'), QLatin1Char('_'));
                (void)CopyTree(QString::fromStdString(tmp_ / "prog/log"), to + QStringLiteral("/log"));
                (void)CopyTree(QString::fromStdString(tmp_ / "state"), to + QStringLiteral("/state"));
            }
        }
        peer_.Stop();
    }

    // The road's start: a network of the test's own where it may have one, an X display of the
    // density's own (the same physical size at 96 and 144 DPI: its "<width>x<height>x24" in
    // *screen), the user's connection to it, and the room device with the road's answers (its
    // password is the key text the code carries; its media capability asks for GCM and names its
    // RTP port; it answers the share's capability with the road's encoder setting), whose code
    // goes to *code. Fatal failures end the test.
    void StartDisplayAndDevice(int dpi, std::string *screen, std::string *code)
    {
        ASSERT_FALSE(tmp_.path().empty());
        if (!PrivateNetwork()) {
            std::fprintf(stderr, "note: no network namespace of its own (not root?); the machine's names are shared\n");
        }
        *screen = dpi == 144 ? "1200x1050x24" : "800x700x24";
        ASSERT_TRUE(x_.Start({"Xvfb", "-screen", "0", *screen, "-dpi", std::to_string(dpi), "-nolisten", "tcp",
                              "-noreset"},
                             ""))
            << "Xvfb did not start";
        ASSERT_TRUE(user_.Open(x_.Display())) << "no XTest on " << x_.Display();
        ASSERT_NO_FATAL_FAILURE(StartDevice(code));
    }

    // The room device of StartDisplayAndDevice alone, for a run on an X server of its own kind.
    void StartDevice(std::string *code)
    {
        roompeer::SessionScript script;
        script.password = kCodeKeyText;
        peer_.SetSession(script);
        peer_.UseTableAnswers();
        peer_.SetAutoAnswer(30005,
                            {roompeer::DeviceMsg::Json(31005, roompeer::MediaCapsJson(1u, kRoadProjectPort))});
        peer_.SetAutoAnswer(20004, {roompeer::DeviceMsg::Data(21004, roompeer::EncoderRecord(RoadEncoderSetting()))});
        roompeer::RoomPeerOptions options;
        options.standEncrypt = true;  // the keys, IV and AAD as bytes of their own
        ASSERT_TRUE(peer_.Start(options));
        *code = CodeForLoopback(peer_.AddressIndex());
    }

    // The program's exit, or the stacks of all its threads while it still runs (when a debugger
    // is at hand).
    QByteArray ProgramState() const
    {
        if (program_ == nullptr || pid_ <= 0) {
            return "not started";
        }
        // Reaped, its number may be another process's by now; until then it is the program's.
        if (program_->state() == QProcess::NotRunning || ::kill(pid_, 0) != 0) {
            return QStringLiteral("ended: %1, status %2")
                .arg(program_->exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed") : QStringLiteral("exit"))
                .arg(program_->exitCode())
                .toUtf8();
        }
        if (!OnPath("gdb")) {
            return "still running (no gdb on PATH for its stacks)";
        }
        QProcess gdb;
        gdb.setProcessChannelMode(QProcess::MergedChannels);
        gdb.start(QStringLiteral("gdb"), {QStringLiteral("-nx"), QStringLiteral("-batch"), QStringLiteral("-p"),
                                          QString::number(pid_), QStringLiteral("-ex"),
                                          QStringLiteral("thread apply all bt 16")});
        if (!gdb.waitForFinished(kStepMs)) {
            gdb.kill();
            gdb.waitForFinished(kStepMs);
        }
        // The stacks' frames only: the debugger's notes about symbol files are many.
        QByteArray frames;
        for (const QByteArray &line : gdb.readAll().split('\n')) {
            if (line.startsWith("Thread ") || line.startsWith('#')) {
                frames += line.left(300) + '\n';
            }
        }
        return "still running; its threads:\n" + frames.right(60000);
    }

    // The program's log as written so far. Each look reads only the whole lines added since the
    // last one (a line being written waits for its end); a log that shrank is read anew.
    const QString &Log() const
    {
        QFile f(QString::fromStdString(tmp_ / "state/Corvalink/log/Corvalink.log"));
        if (!f.open(QIODevice::ReadOnly)) {
            return logText_;
        }
        if (f.size() < logRead_) {
            logText_.clear();
            logRead_ = 0;
        }
        if (f.size() > logRead_ && f.seek(logRead_)) {
            const QByteArray more = f.readAll();
            const int end = more.lastIndexOf('\n') + 1;
            logText_ += QString::fromUtf8(more.constData(), end);
            logRead_ += end;
        }
        return logText_;
    }
    bool Logged(const QString &line) const { return Log().contains(line); }
    int Count(const QString &line) const { return Log().count(line); }

    // Types text into the window one key at a time, each seen by the window before the next: a
    // key the window never received (focus still on its way) is sent again, once the focus is
    // there; a key that arrived is never sent twice.
    bool Type(const User::Rect &win, const std::string &text)
    {
        for (char c : text) {
            const int before = Count(QStringLiteral(" keyPressEvent "));
            bool seen = false;
            for (int attempt = 0; attempt < 3 && !seen; ++attempt) {
                if (!user_.Focus(win)) {
                    continue;
                }
                user_.Key(c);
                seen = Until([&] { return Count(QStringLiteral(" keyPressEvent ")) > before; }, kKeyMs);
            }
            if (!seen) {
                return false;
            }
        }
        return true;
    }
    bool WaitLogged(const QString &line, int ms = kStepMs) const
    {
        return Until([&] { return Logged(line); }, ms);
    }
    // Lets the program paint what it just changed before a photograph.
    static void Settle() { Until([] { return false; }, 700); }
    bool Shoot(const char *step)
    {
        return user_.Shoot((QString::fromUtf8(E2E_SHOTS_DIR) + QStringLiteral("/e2e_%1_%2.png"))
                               .arg(QString::fromStdString(ShotName()), QLatin1String(step)));
    }

    QString MapFile() const { return QString::fromStdString(tmp_ / "widgets.map"); }
    QString MediaRecordFile() const { return QString::fromStdString(tmp_ / "media_record.txt"); }

    // Waits until the named window shows on the X display where the program says it is, with
    // the named button visible and enabled in it; that button's entry.
    MapEntry WaitForButton(const char *window, const char *name, int ms = kStepMs)
    {
        MapEntry win, button;
        const bool found = Until(
            [&] {
                return FindInMap(MapFile(), QLatin1String(window), QStringLiteral("-"), &win) &&
                       FindInMap(MapFile(), QLatin1String(window), QLatin1String(name), &button) && button.enabled &&
                       user_.SizedWindow(win.w, win.h).id != 0;
            },
            ms);
        EXPECT_TRUE(found) << window << " / " << name << "\n" << ReadText(MapFile()).toStdString();
        return found ? button : MapEntry();
    }

    // Clicks the middle of the named button of the named window, once it shows.
    void ClickButton(const char *window, const char *name)
    {
        const MapEntry b = WaitForButton(window, name);
        ASSERT_GT(b.w, 0) << window << " / " << name;
        user_.ClickAt(b.x + b.w / 2, b.y + b.h / 2);
    }

    // The program's question: waits for it, photographs it and presses its button.
    void Answer(const char *window, const char *button, const char *shot)
    {
        ASSERT_GT(WaitForButton(window, button).w, 0) << shot;
        Settle();
        EXPECT_TRUE(Shoot(shot));
        ClickButton(window, button);
    }

    // The program folder of this run: the built program, its configuration folder, the boot list
    // and media-control library list of the setup, the peer's CA as the one trusted CA (unless
    // the run goes through the certificate prompt), and the settings every run needs.
    bool MakeProgramFolder(const ProgramSetup &setup)
    {
        const QString prog = QString::fromStdString(tmp_ / "prog");
        const QString built = QString::fromUtf8(CORVALINK_PROGRAM);
        const QString builtDir = QFileInfo(built).absolutePath();
        if (!QDir().mkpath(prog) || !CopyTree(builtDir + QStringLiteral("/config"), prog + QStringLiteral("/config"))) {
            return false;
        }
        for (const QString &name : {QStringLiteral("Corvalink"), QStringLiteral("WfdSupport.so")}) {
            const QString from = builtDir + QLatin1Char('/') + name;
            const QString to = prog + QLatin1Char('/') + name;
            if (QFile::exists(from) && ::link(from.toLocal8Bit().constData(), to.toLocal8Bit().constData()) != 0 &&
                !QFile::copy(from, to)) {
                std::fprintf(stderr, "cannot place %s in %s\n", qPrintable(from), qPrintable(prog));
                return false;
            }
        }
        if (setup.asShipped) {
            return WriteText(prog + QStringLiteral("/config/ca/ca.pem"), QByteArray::fromStdString(peer_.CaPem())) &&
                   LeaveOutServices(prog, setup.withoutServices);
        }
        if (!BootServices(prog, setup)) {
            return false;
        }
        // The new-version prompt for the peer's version ("V8.00.1.10") was seen and put aside
        // before, so it does not stand over the share page; the window stays while sharing, so
        // it can be photographed.
        const bool modules = WriteText(prog + QStringLiteral("/config/mediacontrol/library/library.xml"),
                                       QByteArray::fromStdString(setup.libraries));
        return modules &&
               (!setup.trustPeerCa ||
                WriteText(prog + QStringLiteral("/config/ca/ca.pem"), QByteArray::fromStdString(peer_.CaPem()))) &&
               WriteText(prog + QStringLiteral("/APConfig.ini"),
                         "[SYSTEM]\nupgrade-checked=true\nupgrade-version=V8.00.1.10\n"
                         "hide-window-after-share=false\n");
    }

    // The services of the setup that the shipped list lacks join it, before the media-control
    // service that asks them; the video service runs with the tasks of the setup and the shipped
    // video files. The shipped list must start the media-process and video services itself (the
    // product shares nothing otherwise), and it boots as shipped, under its own signature, unless
    // the setup adds a line: then the list is signed with a key of this run, which the program is
    // pointed at (outside its configuration folder).
    bool BootServices(const QString &prog, const ProgramSetup &setup)
    {
        namespace fs = std::filesystem;
        const std::string cfg = prog.toStdString() + "/config";
        std::error_code ec;
        fs::remove_all(cfg + "/video", ec);
        if (ec) {
            return false;
        }
        (void)video_master_test::WriteServiceConfig(cfg, SHIPPED_VIDEO_CONFIG_DIR, setup.videoTasks);
        for (const auto &file : setup.videoFiles) {
            std::ofstream(cfg + "/video/" + file.first) << file.second;
        }
        std::vector<std::string> lines;
        {
            std::ifstream shipped(cfg + "/os/bootfile");
            for (std::string line; std::getline(shipped, line);) {
                lines.push_back(line);
            }
        }
        const auto has = [&](const std::string &l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
        if (!has(kMediaProcessServiceLine) || !has(kVideoServiceLine)) {
            ADD_FAILURE() << "the shipped boot list does not start the media-process and video services";
            return false;
        }
        std::string list;
        bool placed = false;
        bool added = false;
        for (const std::string &line : lines) {
            if (!placed && line.rfind(kMediaControlService, 0) == 0) {
                for (const std::string &service : setup.services) {
                    if (!has(service)) {
                        list += service + "\n";
                        added = true;
                    }
                }
                placed = true;
            }
            list += line + "\n";
        }
        if (!placed) {
            return false;
        }
        if (!added) {
            return true;  // the shipped list and its signature, as installed
        }
        SignBootList(cfg, list);
        return true;
    }

    // The boot list as shipped less the lines of the named processes, signed with a key of this
    // run; nothing changes for an empty list of names.
    bool LeaveOutServices(const QString &prog, const std::vector<std::string> &names)
    {
        if (names.empty()) {
            return true;
        }
        const std::string cfg = prog.toStdString() + "/config";
        std::ifstream shipped(cfg + "/os/bootfile");
        std::string list;
        size_t left = 0;
        for (std::string line; std::getline(shipped, line);) {
            const bool drop = std::any_of(names.begin(), names.end(),
                                          [&](const std::string &n) { return line.rfind(n + " ", 0) == 0; });
            left += drop ? 1u : 0u;
            if (!drop) {
                list += line + "\n";
            }
        }
        if (left != names.size()) {
            ADD_FAILURE() << "the shipped boot list does not start every service to leave out";
            return false;
        }
        SignBootList(cfg, list);
        return true;
    }

    // Writes the boot list signed with a key of this run, which the program is pointed at.
    void SignBootList(const std::string &cfg, const std::string &list)
    {
        std::error_code ec;
        std::filesystem::create_directories(tmp_ / "keys", ec);
        bootKeyFile_ = tmp_ / "keys/boot_pub.pem";
        signing::Key key = signing::MakeKey(signing::Scheme::kEd25519);
        signing::WritePublicKey(key.get(), bootKeyFile_);
        signing::WriteSigned(key.get(), signing::Scheme::kEd25519, cfg + "/os/bootfile", list);
    }

    // What the program's services wrote to their log files so far (the log service saves what it
    // holds every few seconds), file after file in the folder's order.
    std::string ServiceLogs() const { return serviceLogs_.All(); }
    bool ServiceLogged(const std::string &text) const { return serviceLogs_.Holds(text); }

    // screen: the X display's size ("<width>x<height>"), the one screen the media-control
    // service's test module lists (when the library list names it); env: more of the program's
    // environment.
    bool StartProgram(const std::string &display, const std::string &screen,
                      const std::vector<std::pair<QString, QString>> &env0 = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString root = QString::fromStdString(tmp_.path());
        env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display));
        env.insert(QStringLiteral("PROJTEST_SHARE_MEDIA_SCREEN"), QString::fromStdString(screen));
        env.insert(QStringLiteral("PROJTEST_SHARE_MEDIA_RECORD"), MediaRecordFile());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        for (const auto &e : env0) {
            env.insert(e.first, e.second);
        }
        env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), root + QStringLiteral("/state"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/run"));
        env.insert(QStringLiteral("TMPDIR"), root);
        env.insert(QStringLiteral("CORVALINK_WIDGET_MAP"), MapFile());
        if (!bootKeyFile_.empty()) {
            env.insert(QStringLiteral("VYRA_BOOT_PUBLIC_KEY"), QString::fromStdString(bootKeyFile_));
        } else {
            env.remove(QStringLiteral("VYRA_BOOT_PUBLIC_KEY"));  // the key installed beside the boot library
        }
        // A session bus of its own, as on a desktop. Without one the bus library would start one
        // through the X display by forking the program, threads and all, which under
        // AddressSanitizer can leave the child stopped on an allocator lock for good.
        bus_ = std::make_unique<vyra::test::PrivateBus>();
        if (!bus_->Start()) {
            return false;
        }
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLocal8Bit(std::getenv("DBUS_SESSION_BUS_ADDRESS")));
        unsetenv("DBUS_SESSION_BUS_ADDRESS");  // the bus is the program's, not this test's
        for (const char *d : {"home", "state", "config", "data", "run"}) {
            QDir().mkpath(root + QLatin1Char('/') + QLatin1String(d));
        }
        QFile::setPermissions(root + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                 QFileDevice::ExeOwner);
        env_ = env;
        program_ = std::make_unique<QProcess>();
        program_->setProcessEnvironment(env);
        program_->setProcessChannelMode(QProcess::MergedChannels);
        program_->setStandardOutputFile(QString::fromStdString(tmp_ / "program.out"));
        program_->start(QString::fromStdString(tmp_ / "prog/Corvalink"), QStringList());
        const bool started = program_->waitForStarted(kStepMs);
        pid_ = started ? static_cast<pid_t>(program_->processId()) : 0;
        return started;
    }

    // The user starts the program once more while it runs, as from the desktop's menu: the
    // running program brings its window back and the new one ends. True when it ended with 0.
    bool StartAgain()
    {
        QProcess again;
        again.setProcessEnvironment(env_);
        again.setProcessChannelMode(QProcess::MergedChannels);
        again.setStandardOutputFile(QString::fromStdString(tmp_ / "program_again.out"));
        again.start(QString::fromStdString(tmp_ / "prog/Corvalink"), QStringList());
        if (!again.waitForStarted(kStepMs) || !again.waitForFinished(kStepMs)) {
            again.kill();
            again.waitForFinished(kStepMs);
            return false;
        }
        return again.exitStatus() == QProcess::NormalExit && again.exitCode() == 0;
    }

    // The window hides once a share runs where no system tray is to come back from; the user
    // brings it back as the desktop offers, by starting the program again.
    void WindowBackIfHidden()
    {
        MapEntry win;
        if (FindInMap(MapFile(), QStringLiteral("MainWindow"), QStringLiteral("-"), &win) &&
            user_.SizedWindow(win.w, win.h).id != 0) {
            return;
        }
        ASSERT_TRUE(StartAgain()) << ReadText(QString::fromStdString(tmp_ / "program_again.out")).toStdString();
        ASSERT_TRUE(Until([&] {
            return FindInMap(MapFile(), QStringLiteral("MainWindow"), QStringLiteral("-"), &win) &&
                   user_.SizedWindow(win.w, win.h).id != 0;
        }, kStepMs)) << "the window did not come back";
    }

    // The program's first start, once it runs: the SDK up, the consent agreed, the main window
    // (taller than wide: the code page) on the display, into *win.
    void ConsentToMainWindow(User::Rect *win)
    {
        ASSERT_TRUE(WaitLogged(QStringLiteral("Init sdk ret= 0"), kStartMs));
        ASSERT_TRUE(WaitLogged(QStringLiteral("\"LicenseAgreementDialog\" QEvent::Show"), kStartMs));
        ASSERT_NO_FATAL_FAILURE(Answer("LicenseAgreementDialog", "pushButtonReOK", "0_consent"));
        ASSERT_TRUE(Until([&] { *win = user_.MainWindow(); return win->id != 0 && win->h > win->w; }, kStepMs))
            << "no main window after the consent";
    }

    // Consent, the code typed as a user types it, the connection: the connected page with its
    // Disconnect button.
    void ConsentAndConnect(const std::string &code)
    {
        User::Rect win;
        ASSERT_NO_FATAL_FAILURE(ConsentToMainWindow(&win));
        ASSERT_TRUE(Type(win, QString::fromStdString(code).toLower().toStdString()));
        ASSERT_TRUE(peer_.WaitClientMsgs(20000, 1, kStepMs)) << "no connect message";
        ASSERT_GT(WaitForButton("MainWindow", "pushButtonDisConnect").w, 0);
    }

    // The same with the code of the device peer at its loopback address.
    void ConnectAsAUser() { ConsentAndConnect(CodeForLoopback(peer_.AddressIndex())); }

    // For programs that drive the road outside a test (the benchmarks): the display and the device,
    // the program folder as the build installs it, the program started and connected by the user,
    // its Share button enabled. Empty when it is, else why not.
    std::string StartShippedAndConnect()
    {
        std::string code;
        const std::string started = StartShipped(&code);
        if (!started.empty()) {
            return started;
        }
        ConsentAndConnect(code);
        if (::testing::Test::HasFailure() || !WaitLogged(QStringLiteral(" isEnable  true"))) {
            return "no connection";
        }
        return "";
    }

    // The display and the device, the program folder as the build installs it, the program
    // started (nothing clicked yet); the device's code into *code. Empty when it is, else why not.
    std::string StartShipped(std::string *code)
    {
        std::string screen;
        StartDisplayAndDevice(96, &screen, code);
        ProgramSetup setup;
        setup.asShipped = true;
        if (::testing::Test::HasFailure() || !MakeProgramFolder(setup) ||
            !StartProgram(x_.Display(), screen.substr(0, screen.rfind('x')))) {
            return "the program did not start";
        }
        return "";
    }

    // The keys the device issued for the session, and its media receiver on the road's port.
    roompeer::AirKeys SessionAirKeys() const { return e2e::SessionAirKeys(peer_); }
    roompeer::MediaReceiver::Options DeviceMediaOptions() const { return e2e::DeviceMediaOptions(peer_); }

    // Ended in reverse order: the user's connection before the X server, both after the program.
    vyra::test::TempDir tmp_{"corvalink_e2e"};
    roompeer::RoomPeer peer_;
    vyra::test::X11Server x_;
    User user_;
    std::unique_ptr<vyra::test::PrivateBus> bus_;
    std::unique_ptr<QProcess> program_;
    pid_t pid_ = 0;
    QProcessEnvironment env_;  // the program's environment, for a second start
    std::string bootKeyFile_; // the public half of the run's key the boot list is signed with ("": the shipped one)
    mutable QString logText_; // the log's lines read so far
    mutable qint64 logRead_ = 0;
    mutable ServiceLogReader serviceLogs_{tmp_ / "prog/log"};  // the services' log files as read so far
};

}  // namespace e2e

#endif  // CORVALINK_E2E_FIXTURE_H
