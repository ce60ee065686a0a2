// The main road as a user walks it, end to end: the real Corvalink program on an X display of
// its own (Xvfb), the room device played by the test peer on a loopback address, and the user's
// keyboard and mouse played by synthetic X input (XTest). On its first start the user agrees to
// the terms; the user types the device's projection code, the program discovers the device and
// connects, and the share page shows; the user disconnects (and confirms); the user connects
// once more and this time the device ends the session, which brings the code page back with its
// notice; a third time the user leaves from the share page, and the program ends the session and
// the SDK once. The road runs at 96 DPI (scale 1.0) and at 144 DPI (scale 1.5), and once more
// against a device whose authority the program does not know: the certificate prompt shows, the
// user trusts the certificate and the program connects. Every control is clicked where the
// program reports it (its widget map, CORVALINK_WIDGET_MAP), never at a fixed point. Every step is
// observed through what the peer received and the lines the program logged, with generous waits,
// and photographed into <build>/gui_shots/e2e_<scale>_<step>.png.
//
// The media-control service of the program loads, from the program folder's library list, the
// test-only module that lists the X display as this computer's screen: the share page then
// enables its share button. Sharing itself does not start here, since no stream plug-in exists
// yet to carry it.
//
// Beside the shipped services the program boots the video service's main control (from a boot list
// the test signs): the video capability the media-control service puts into the screen list is
// main control's own answer, which the road reads in the services' log files.
//
// The program runs from a program folder of its own (a copy of the built program beside a copy
// of its configuration folder, with the peer's test CA as its trusted CA), with a home, state
// and runtime folder of its own. The test takes a network namespace of its own when it can (as
// root), so the program's per-user and machine-wide single-instance names and the peer's
// addresses meet nothing else running on the machine.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "master_test_support.h"
#include "private_screensaver.h"
#include "room_peer.h"
#include "signing_util.h"
#include "vyra_test_qt.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_x11.h"

// Last: Xlib's macros (Status, None, Bool) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include "vyra_test_paths.h"

VYRA_QT_TEST_MAIN_OFFSCREEN()

namespace {


// Generous: a loaded machine runs the sanitized program and its services slowly.
constexpr int kStartMs = 120000;
constexpr int kStepMs = 60000;
// How long a key may take to reach the window before it counts as lost and is sent again.
constexpr int kKeyMs = 10000;

// The key bits the projection code carries: the device's connection password is their text.
constexpr uint64_t kCodeKey = 42;          // "101010"
constexpr char kCodeKeyText[] = "101010";
constexpr uint32_t kProjectPort = 3456u;  // the device's RTP port, in its media capability

// The shipped boot list's media-control service, and the video service's line the test adds.
constexpr char kMediaControlService[] = "RedarOdeDivOra ";
constexpr char kVideoServiceLine[] = "VIDEO libvyra_video_master VyraVideoTaskMain 1 0";

// The encoder setting the device answers the share's capability with.
roompeer::EncoderSetting Setting()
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

std::string HexOf(const std::string &bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        char two[3];
        std::snprintf(two, sizeof(two), "%02x", static_cast<unsigned>(c));
        out += two;
    }
    return out;
}

// What the program's media-control module recorded, one request a line: the requests without
// their documents, the documents and protection lines by stream.
struct ShareRecord {
    std::string text;
    std::vector<std::string> script;

    void Read(const QString &file)
    {
        QFile in(file);
        text = in.open(QIODevice::ReadOnly) ? in.readAll().toStdString() : std::string();
        script.clear();
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind("param ", 0) == 0) {
                script.push_back(line.substr(0, line.find(' ', line.find(' ', 6) + 1)));
            } else if (line.rfind("crypto ", 0) == 0) {
                script.push_back(line.substr(0, line.find(' ', 7)));
            } else if (line.rfind("encoder capability", 0) != 0 && line.rfind("device info", 0) != 0) {
                script.push_back(line);
            }
        }
    }
    int Count(const std::string &prefix) const
    {
        return static_cast<int>(std::count_if(script.begin(), script.end(),
                                              [&](const std::string &l) { return l.rfind(prefix, 0) == 0; }));
    }
    // The n-th word (from 0) of a line.
    static std::string Word(const std::string &line, int n)
    {
        std::istringstream words(line);
        std::string w;
        for (int i = 0; i <= n && (words >> w); ++i) {
        }
        return w;
    }
    // The first line that begins with prefix, "" for none.
    std::string First(const std::string &prefix) const
    {
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind(prefix, 0) == 0) {
                return line;
            }
        }
        return std::string();
    }
    std::string Doc(const std::string &stream, const std::string &type) const
    {
        const std::string prefix = "param " + stream + " " + type + " ";
        const std::string line = First(prefix);
        return line.empty() ? line : line.substr(prefix.size());
    }
    std::string Crypto(const std::string &stream) const { return First("crypto " + stream + " "); }
};

// The eight-capital projection code of a device at 127.0.0.n: the address's octets (first octet
// lowest) and the key above, written in base 26.
std::string CodeForLoopback(uint32_t n)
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
bool Until(const std::function<bool()> &cond, int ms)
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

bool OnPath(const char *program)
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
bool PrivateNetwork()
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

QString ReadText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool WriteText(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// Copies a folder tree (files and folders only).
bool CopyTree(const QString &from, const QString &to)
{
    QDir src(from);
    if (!src.exists() || !QDir().mkpath(to)) {
        return false;
    }
    for (const QFileInfo &e : src.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + e.fileName();
        if (e.isDir() ? !CopyTree(e.filePath(), target) : !QFile::copy(e.filePath(), target)) {
            return false;
        }
    }
    return true;
}

// One line of the program's widget map: a window ("-" as name) or a named button in it, in
// screen coordinates.
struct MapEntry {
    QString window;
    QString name;
    int x = 0, y = 0, w = 0, h = 0;
    bool enabled = false;
};

// The entry of the named button (or "-": the window itself) of the named window in the map
// file; false when the map has none (yet).
bool FindInMap(const QString &mapFile, const QString &window, const QString &name, MapEntry *out)
{
    for (const QString &line : ReadText(mapFile).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() == 7 && f[0] == window && f[1] == name) {
            *out = MapEntry{f[0], f[1], f[2].toInt(), f[3].toInt(), f[4].toInt(), f[5].toInt(), f[6] == QLatin1String("1")};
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
    };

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
            XWindowAttributes a;
            if (XGetWindowAttributes(dpy_, children[i], &a) == 0 || a.map_state != IsViewable) {
                continue;
            }
            XClassHint hint{nullptr, nullptr};
            bool ours = false;
            if (XGetClassHint(dpy_, children[i], &hint) != 0) {
                ours = hint.res_class != nullptr && std::strcmp(hint.res_class, "Corvalink") == 0;
                XFree(hint.res_name);
                XFree(hint.res_class);
            }
            const bool fits = w == 0 ? a.width * a.height > best.w * best.h : (a.width == w && a.height == h);
            viewable += ours ? 1 : 0;
            if (ours && fits) {
                best = Rect{children[i], a.x, a.y, a.width, a.height};
            }
        }
        XFree(children);
        return alone && viewable != 1 ? Rect() : best;
    }

    Display *dpy_ = nullptr;
};

struct RoadCase {
    const char *name;
    int dpi;
    bool certificatePrompt; // the device's authority is not installed: prompt, Trust, connected
};

class RoadE2E : public ::testing::TestWithParam<RoadCase> {
protected:
    void TearDown() override
    {
        // A step that waited in vain on a program still running: where each of its threads
        // stands tells a hang from a lost input; one that ended tells how it ended.
        const QByteArray state = HasFailure() ? ProgramState() : QByteArray();
        if (program_ != nullptr && program_->state() != QProcess::NotRunning) {
            program_->kill();
            program_->waitForFinished(kStepMs);
        }
        if (pid_ > 0 && ::kill(pid_, 0) == 0 && program_ != nullptr && program_->state() == QProcess::NotRunning) {
            ::kill(pid_, SIGKILL);  // one QProcess took for gone (a stopped program) goes as well
        }
        if (HasFailure()) {
            std::fprintf(stderr, "---- program log (tail) ----\n%s\n---- program output (tail) ----\n%s\n",
                         Log().right(12000).toUtf8().constData(),
                         ReadText(QString::fromStdString(tmp_ / "program.out")).right(6000).toUtf8().constData());
            std::fprintf(stderr, "---- program state ----\n%s\n", state.constData());
        }
        peer_.Stop();
    }

    // The program's exit, or the stacks of all its threads while it still runs (when a debugger
    // is at hand).
    QByteArray ProgramState() const
    {
        if (program_ == nullptr || pid_ <= 0) {
            return "not started";
        }
        // The process itself, not the QProcess view of it: a stopped program counts as gone there.
        if (::kill(pid_, 0) != 0) {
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
                               .arg(QLatin1String(GetParam().name), QLatin1String(step)));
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

    // The program folder of this run: the built program, its configuration folder, the peer's
    // CA as the one trusted CA, and the settings the road needs.
    bool MakeProgramFolder()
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
                return false;
            }
        }
        if (!BootVideoService(prog)) {
            return false;
        }
        // The new-version prompt for the peer's version ("V8.00.1.10") was seen and put aside
        // before, so it does not stand over the share page; the window stays while sharing, so
        // it can be photographed. The peer's CA is trusted unless the road goes through the
        // certificate prompt.
        // The media-control service loads the test-only module beside its own: it lists one
        // screen of the X display's size (no screen plug-in exists yet).
        const bool modules = WriteText(prog + QStringLiteral("/config/mediacontrol/library/library.xml"),
                                       "<?xml version=\"1.0\"?>\n<r><lib>libvyra_mediacontrol_init_module</lib>"
                                       "<lib>projtest_share_media</lib></r>\n");
        return modules &&
               (GetParam().certificatePrompt ||
                WriteText(prog + QStringLiteral("/config/ca/ca.pem"), QByteArray::fromStdString(peer_.CaPem()))) &&
               WriteText(prog + QStringLiteral("/APConfig.ini"),
                         "[SYSTEM]\nupgrade-checked=true\nupgrade-version=V8.00.1.10\n"
                         "hide-window-after-share=false\n");
    }

    // The video service joins the program's services: its main control alone (the capability
    // queries of the media-control service are its own; no stream, codec or device task serves
    // them), with the shipped video files, from a boot list of the shipped services and the video
    // service before the media-control service that asks it. The list is signed with a key of
    // this run, which the program is pointed at (outside its configuration folder).
    bool BootVideoService(const QString &prog)
    {
        namespace fs = std::filesystem;
        const std::string cfg = prog.toStdString() + "/config";
        std::error_code ec;
        fs::remove_all(cfg + "/video", ec);
        if (ec) {
            return false;
        }
        (void)video_master_test::WriteServiceConfig(cfg, SHIPPED_VIDEO_CONFIG_DIR, {"VCTL"});
        std::ifstream shipped(cfg + "/os/bootfile");
        std::string list, line;
        bool placed = false;
        while (std::getline(shipped, line)) {
            if (!placed && line.rfind(kMediaControlService, 0) == 0) {
                list += std::string(kVideoServiceLine) + "\n";
                placed = true;
            }
            list += line + "\n";
        }
        if (!placed) {
            return false;
        }
        fs::create_directories(tmp_ / "keys", ec);
        bootKeyFile_ = tmp_ / "keys/boot_pub.pem";
        signing::Key key = signing::MakeKey(signing::Scheme::kEd25519);
        signing::WritePublicKey(key.get(), bootKeyFile_);
        signing::WriteSigned(key.get(), signing::Scheme::kEd25519, cfg + "/os/bootfile", list);
        return true;
    }

    // What the program's services wrote to their log files so far (the log service saves what it
    // holds every few seconds).
    std::string ServiceLogs() const
    {
        namespace fs = std::filesystem;
        std::string all;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(tmp_ / "prog/log", ec), end; !ec && it != end; it.increment(ec)) {
            if (it->is_regular_file(ec)) {
                std::ifstream in(it->path(), std::ios::binary);
                all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
        }
        return all;
    }
    bool ServiceLogged(const std::string &text) const { return ServiceLogs().find(text) != std::string::npos; }

    // screen: the X display's size ("<width>x<height>"), the one screen the media-control
    // service's test module lists.
    bool StartProgram(const std::string &display, const std::string &screen)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString root = QString::fromStdString(tmp_.path());
        env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display));
        env.insert(QStringLiteral("PROJTEST_SHARE_MEDIA_SCREEN"), QString::fromStdString(screen));
        env.insert(QStringLiteral("PROJTEST_SHARE_MEDIA_RECORD"), MediaRecordFile());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), root + QStringLiteral("/state"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/run"));
        env.insert(QStringLiteral("TMPDIR"), root);
        env.insert(QStringLiteral("CORVALINK_WIDGET_MAP"), MapFile());
        env.insert(QStringLiteral("VYRA_BOOT_PUBLIC_KEY"), QString::fromStdString(bootKeyFile_));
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
        program_ = std::make_unique<QProcess>();
        program_->setProcessEnvironment(env);
        program_->setProcessChannelMode(QProcess::MergedChannels);
        program_->setStandardOutputFile(QString::fromStdString(tmp_ / "program.out"));
        program_->start(QString::fromStdString(tmp_ / "prog/Corvalink"), QStringList());
        const bool started = program_->waitForStarted(kStepMs);
        pid_ = started ? static_cast<pid_t>(program_->processId()) : 0;
        return started;
    }

    // Ended in reverse order: the user's connection before the X server, both after the program.
    vyra::test::TempDir tmp_{"corvalink_e2e"};
    roompeer::RoomPeer peer_;
    vyra::test::X11Server x_;
    User user_;
    std::unique_ptr<vyra::test::PrivateBus> bus_;
    std::unique_ptr<QProcess> program_;
    pid_t pid_ = 0;
    std::string bootKeyFile_; // the public half of the key the boot list is signed with
    mutable QString logText_; // the log's lines read so far
    mutable qint64 logRead_ = 0;
};

TEST_P(RoadE2E, UserConnectsByCodeDisconnectsThenTheDeviceEndsOneSessionAndTheUserLeavesAnother)
{
    const RoadCase &road = GetParam();
    if (!OnPath("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed: the end-to-end road needs an X server of its own";
    }
    ASSERT_FALSE(tmp_.path().empty());
    if (!PrivateNetwork()) {
        std::fprintf(stderr, "note: no network namespace of its own (not root?); the machine's names are shared\n");
    }
    // A screen of the same physical size at either density.
    const std::string screen = road.dpi == 144 ? "1200x1050x24" : "800x700x24";
    ASSERT_TRUE(x_.Start({"Xvfb", "-screen", "0", screen, "-dpi", std::to_string(road.dpi), "-nolisten", "tcp",
                          "-noreset"},
                         ""))
        << "Xvfb did not start";
    ASSERT_TRUE(user_.Open(x_.Display())) << "no XTest on " << x_.Display();

    // The room device: its password is the key text the code carries.
    roompeer::SessionScript script;
    script.password = kCodeKeyText;
    peer_.SetSession(script);
    peer_.UseTableAnswers();
    // Its media capability asks for GCM and names its RTP port; it answers the share's
    // capability with its encoder setting.
    peer_.SetAutoAnswer(30005, {roompeer::DeviceMsg::Json(31005, roompeer::MediaCapsJson(1u, kProjectPort))});
    peer_.SetAutoAnswer(20004, {roompeer::DeviceMsg::Data(21004, roompeer::EncoderRecord(Setting()))});
    roompeer::RoomPeerOptions options;
    options.standEncrypt = true;  // the keys, IV and AAD as bytes of their own
    ASSERT_TRUE(peer_.Start(options));
    const std::string code = CodeForLoopback(peer_.AddressIndex());

    ASSERT_TRUE(MakeProgramFolder());
    ASSERT_TRUE(StartProgram(x_.Display(), screen.substr(0, screen.rfind('x'))));

    // Start: the SDK created (services booted from the signed list), the code page shown.
    ASSERT_TRUE(WaitLogged(QStringLiteral("Init sdk ret= 0"), kStartMs));
    // The log service keeps its files in the SDK's log folder the program named (beside it).
    EXPECT_TRUE(QFileInfo(QString::fromStdString(tmp_ / "prog/log/vyralog")).isDir());
    // The video service booted with the others: its main control runs its loop.
    EXPECT_TRUE(Until([&] { return ServiceLogged("Video Main control Task Init OK"); }, kStepMs))
        << "no video service";
    // The first start asks for consent; the user agrees, and the code page shows.
    ASSERT_TRUE(WaitLogged(QStringLiteral("\"LicenseAgreementDialog\" QEvent::Show"), kStartMs));
    ASSERT_NO_FATAL_FAILURE(Answer("LicenseAgreementDialog", "pushButtonReOK", "0_consent"));
    User::Rect win;
    ASSERT_TRUE(Until([&] { win = user_.MainWindow(); return win.id != 0 && win.h > win.w; }, kStepMs))
        << "no main window after the consent";
    Settle();
    EXPECT_TRUE(Shoot("1_code_page"));

    // The user types the code in lower case: discovery, then the connection to the device.
    win = user_.MainWindow();
    const std::string typed = QString::fromStdString(code).toLower().toStdString();
    ASSERT_TRUE(Type(win, typed.substr(0, 7))) << code;
    ASSERT_TRUE(Until([&] { return Count(QStringLiteral(" keyPressEvent ")) == 7; }, kStepMs)) << code;
    Settle();
    EXPECT_TRUE(Shoot("2_code_typed"));
    ASSERT_TRUE(Type(win, typed.substr(7))) << code;
    ASSERT_TRUE(WaitLogged(QStringLiteral("start discover"))) << code;
    ASSERT_TRUE(WaitLogged(QStringLiteral("receive onDiscorver")));
    if (road.certificatePrompt) {
        // The device's certificate is refused for its authority, which the program does not
        // know: the prompt says so (not "expired"), and the user trusts this certificate.
        ASSERT_TRUE(WaitLogged(QStringLiteral("HandCheckTLSFailed")));
        ASSERT_NO_FATAL_FAILURE(Answer("CertUpdateDialog", "pushButtonTrust", "3a_certificate_prompt"));
        EXPECT_TRUE(Logged(QStringLiteral("certificate refused, reason 1")));
        EXPECT_TRUE(WaitLogged(QStringLiteral("slotReconnect isSetSTL")));
    }
    ASSERT_TRUE(peer_.WaitHttpRequests(roompeer::kActionSession, 1, kStepMs)) << "no session request";
    EXPECT_TRUE(Shoot("3_discovered"));
    ASSERT_TRUE(peer_.WaitClientMsgs(20000, 1, kStepMs)) << "no connect message";
    EXPECT_TRUE(peer_.ClientMsgs().front().transmitIdOk);

    // Connected: the share page.
    ASSERT_TRUE(WaitLogged(QStringLiteral("recv msg from EvtHandler")));
    ASSERT_GT(WaitForButton("MainWindow", "pushButtonDisConnect").w, 0);
    Settle();
    EXPECT_TRUE(Shoot("4_share_page"));

    if (road.certificatePrompt) {
        // The user leaves from the share page: the session ends and the program with it.
        const size_t disconnects = peer_.CountClientMsgs(20001);
        ClickButton("MainWindow", "pushButtonExit");
        ASSERT_NO_FATAL_FAILURE(Answer("ExitConffirmDialogClass", "pushButtonOK", "8_exit_asked"));
        ASSERT_TRUE(peer_.WaitClientMsgs(20001, disconnects + 1, kStepMs)) << "no disconnect message at exit";
        ASSERT_TRUE(program_->waitForFinished(kStepMs));
        EXPECT_EQ(program_->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program_->exitCode(), 0);
        return;
    }

    // Share: the media-control service lists the X display as this computer's screen, so the
    // settings' screen check enables the share button.
    ASSERT_TRUE(WaitLogged(QStringLiteral(" isEnable  true")));
    // The screen list carries the video capability the media-control service asked the video
    // service for: the video service's main control answered its queries, and none failed.
    EXPECT_TRUE(Until([&] { return ServiceLogged("VyraVideoGetCapability g_isBgResourceReady:0"); }, kStepMs))
        << "main control answered no capability query";
    EXPECT_FALSE(ServiceLogged("VyraVideoGetCapability error cap type"));
    EXPECT_FALSE(Logged(QStringLiteral(" not any screen ! ")));
    MapEntry share;
    ASSERT_TRUE(FindInMap(MapFile(), QStringLiteral("MainWindow"), QStringLiteral("pushButtonShare"), &share))
        << ReadText(MapFile()).toStdString();
    EXPECT_TRUE(share.enabled);
    Settle();
    EXPECT_TRUE(Shoot("4b_share_enabled"));

    // Share: the device hears the share start and the negotiated media parameters, which the
    // test derives from its encoder setting, the X display's size and the encoder the
    // media-control module lists (2560 x 1440 at 30 frames a second).
    const uint32_t screenW = road.dpi == 144 ? 1200u : 800u;
    const uint32_t screenH = road.dpi == 144 ? 1050u : 700u;
    ClickButton("MainWindow", "pushButtonShare");
    ASSERT_TRUE(peer_.WaitClientMsgs(20014, 1, kStepMs)) << "no share request";
    std::optional<roompeer::ClientMsg> submit = peer_.NextClientMsg(20004, kStepMs);
    ASSERT_TRUE(submit) << "no capability";
    std::optional<roompeer::CapabilityBody> caps = roompeer::DecodeCapabilityBody(submit->body);
    ASSERT_TRUE(caps) << submit->body.size();
    EXPECT_EQ(caps->bandwidth, 30000u);
    EXPECT_EQ(caps->frameRate, 15u);
    EXPECT_EQ(caps->customPicFormatCount, 1u);
    EXPECT_EQ(caps->customPicFormat[0].maxWidth, 2560u);
    EXPECT_EQ(caps->customPicFormat[0].maxHeight, 1440u);
    EXPECT_EQ(caps->customPicFormat[0].frameRate, 30u);
    EXPECT_EQ(caps->dataWidth, screenW);
    EXPECT_EQ(caps->dataHeight, screenH);
    EXPECT_EQ(caps->h264Num, 2u);
    EXPECT_EQ(caps->h264HwNum, 0u) << "no hardware encoder listed";
    EXPECT_TRUE(caps->zeroGaps);
    ASSERT_TRUE(peer_.WaitClientMsgs(20005, 1, kStepMs)) << "no share start";
    std::optional<roompeer::ClientMsg> aux = peer_.NextClientMsg(20007, kStepMs);
    ASSERT_TRUE(aux) << "no encode parameters";
    std::optional<roompeer::EncodeReport> report = roompeer::DecodeEncodeReport(aux->body);
    ASSERT_TRUE(report);
    roompeer::EncodeReport expected;
    expected.format = 0;
    expected.frameRate = 30u;
    expected.width = 2560u;
    expected.height = 1440u;
    expected.type = 1;
    expected.dataFrameRate = Setting().fr;
    expected.dataWidth = Setting().w;
    expected.dataHeight = Setting().h;
    expected.screenWidth = screenW;
    expected.screenHeight = screenH;
    EXPECT_TRUE(*report == expected)
        << report->format << " " << report->frameRate << " " << report->width << "x" << report->height << " "
        << report->type << " " << report->dataFrameRate << " " << report->dataWidth << "x" << report->dataHeight
        << " " << report->screenWidth << "x" << report->screenHeight;
    std::optional<roompeer::ClientMsg> screenType = peer_.NextClientMsg(20018, kStepMs);
    ASSERT_TRUE(screenType) << "no screen type";
    std::optional<roompeer::ScreenTypeEvent> event = roompeer::DecodeScreenTypeEvent(screenType->body);
    ASSERT_TRUE(event) << screenType->Text();
    EXPECT_EQ(event->name, "screen_type");
    EXPECT_EQ(event->type, 0u);

    // The window says so.
    ASSERT_TRUE(WaitLogged(QStringLiteral(" m_DeviceCapablility.isSupportMirrorControl ")));
    MapEntry stop;
    ASSERT_TRUE(Until([&] {
        return FindInMap(MapFile(), QStringLiteral("MainWindow"), QStringLiteral("pushButtonStop"), &stop) &&
               stop.enabled;
    }, kStepMs)) << ReadText(MapFile()).toStdString();
    Settle();
    EXPECT_TRUE(Shoot("4c_sharing"));

    // The media-control module saw the video stream from the screen-input source, then the
    // mouse, each given its documents and the air record with the device's keys, then started.
    ShareRecord media;
    ASSERT_TRUE(Until([&] { media.Read(MediaRecordFile()); return media.Count("start ") >= 2; }, kStepMs))
        << media.text;
    // The display stream of the listed screen the start-up made, then the session's local port
    // (the range's first one, granted), then the streams.
    ASSERT_GE(media.script.size(), 3u);
    EXPECT_EQ(media.script[0].rfind("create 0x41a0000 device 0x1170001 ", 0), 0u) << media.text;
    EXPECT_EQ(media.script[1], "local address 127.0.0.1 2222");
    const std::string v = media.Word(media.script[2], 4);
    ASSERT_EQ(media.script[2], "create 0x4010000 source 0x1170000 " + v) << media.text;
    const auto created = std::find_if(media.script.begin(), media.script.end(), [](const std::string &l) {
        return l.rfind("create 0x40b0000 ", 0) == 0;
    });
    ASSERT_NE(created, media.script.end()) << media.text;
    const std::string mo = media.Word(*created, 2);
    const std::vector<std::string> order = {"param " + v + " 0x2020000", "param " + v + " 0x3000000",
                                            "crypto " + v,               "start " + v,
                                            "create 0x40b0000 " + mo,    "param " + mo + " 0x2050000",
                                            "param " + mo + " 0x3000000", "crypto " + mo,
                                            "start " + mo};
    size_t at = 0;
    for (const std::string &want : order) {
        while (at < media.script.size() && media.script[at] != want) {
            ++at;
        }
        ASSERT_LT(at, media.script.size()) << "missing or out of order: " << want << "\n" << media.text;
    }
    const roompeer::SessionScript keys = peer_.Session();
    for (const std::string &stream : {v, mo}) {
        SCOPED_TRACE(stream);
        const std::string rtp = media.Doc(stream, "0x3000000");
        const QJsonObject doc = QJsonDocument::fromJson(QByteArray::fromStdString(rtp)).object();
        EXPECT_EQ(doc["remoteRtp"].toObject()["addressStr"].toString().toStdString(), peer_.Address()) << rtp;
        EXPECT_EQ(doc["remoteRtp"].toObject()["port"].toInt(), int(kProjectPort)) << rtp;
        EXPECT_EQ(doc["localRtp"].toObject()["port"].toInt(), 2222) << rtp;
        const std::string crypto = media.Crypto(stream);
        EXPECT_EQ(crypto.rfind("crypto " + stream + " type 3 key 11 ", 0), 0u) << crypto;
        EXPECT_NE(crypto.find(" 32 " + HexOf(keys.keyBytes) + " key 11 "), std::string::npos) << crypto;
        EXPECT_NE(crypto.find(" iv " + HexOf(keys.ivBytes) + " aad " + HexOf(keys.aadBytes)), std::string::npos)
            << crypto;
    }

    // Stop: the device hears it, every stream is stopped and freed, the share page comes back.
    ClickButton("MainWindow", "pushButtonStop");
    ASSERT_TRUE(peer_.WaitClientMsgs(20006, 1, kStepMs)) << "no share stop";
    ASSERT_TRUE(Until([&] {
        media.Read(MediaRecordFile());
        return media.Count("free " + v) == 1 && media.Count("free " + mo) == 1;
    }, kStepMs)) << media.text;
    EXPECT_EQ(media.Count("stop " + v), 1);
    EXPECT_EQ(media.Count("stop " + mo), 1);
    ASSERT_TRUE(Until([&] {
        return FindInMap(MapFile(), QStringLiteral("MainWindow"), QStringLiteral("pushButtonShare"), &share) &&
               share.enabled;
    }, kStepMs));
    Settle();
    EXPECT_TRUE(Shoot("4d_share_stopped"));

    // Disconnect, from the window: it asks first.
    ClickButton("MainWindow", "pushButtonDisConnect");
    ASSERT_TRUE(WaitLogged(QStringLiteral("\"ReConfirmationClass\" QEvent::Show")));
    EXPECT_EQ(peer_.CountClientMsgs(20005), 1u) << "one share";
    ASSERT_NO_FATAL_FAILURE(Answer("ReConfirmationClass", "pushButtonReOK", "5_disconnect_asked"));
    ASSERT_TRUE(WaitLogged(QStringLiteral("start disconnect")));
    ASSERT_TRUE(peer_.WaitClientMsgs(20001, 1, kStepMs)) << "no disconnect message";
    ASSERT_TRUE(WaitLogged(QStringLiteral("disconnect ret.")));
    Settle();
    EXPECT_TRUE(Shoot("6_code_page_again"));

    // Once more, and this time the device ends the session: the code page with its notice.
    win = user_.MainWindow();
    ASSERT_TRUE(Type(win, typed)) << code;
    ASSERT_TRUE(peer_.WaitClientMsgs(20000, 2, kStepMs)) << "no second connect message";
    ASSERT_TRUE(Until([&] { return Count(QStringLiteral("recv msg from EvtHandler")) == 2; }, kStepMs));
    const int codePages = Count(QStringLiteral(" isP2PEnable win init "));
    ASSERT_TRUE(peer_.SendCompact(21005));
    ASSERT_TRUE(WaitLogged(QStringLiteral("disconnect form server")));
    ASSERT_TRUE(Until([&] { return Count(QStringLiteral(" isP2PEnable win init ")) > codePages; }, kStepMs));
    Settle();
    EXPECT_TRUE(Shoot("7_device_ended"));

    // Once more, and the user leaves from the share page through the window's close button (it
    // asks first): sharing stopped, the device disconnected, the program waits for the device's
    // answer (which ends the wait at once), ends the SDK once, releases the controller and exits
    // with 0. Keys wait until the notice has gone.
    ASSERT_TRUE(Until([&] { return user_.MainWindowAlone(); }, kStepMs)) << "the notice stays";
    win = user_.MainWindow();
    ASSERT_TRUE(Type(win, typed)) << code;
    ASSERT_TRUE(peer_.WaitClientMsgs(20000, 3, kStepMs)) << "no third connect message";
    ASSERT_TRUE(Until([&] { return Count(QStringLiteral("recv msg from EvtHandler")) == 3; }, kStepMs));
    const size_t disconnects = peer_.CountClientMsgs(20001);
    ClickButton("MainWindow", "pushButtonExit");
    ASSERT_TRUE(WaitLogged(QStringLiteral("\"ExitConffirmDialogClass\" QEvent::Show")));
    ASSERT_NO_FATAL_FAILURE(Answer("ExitConffirmDialogClass", "pushButtonOK", "8_exit_asked"));
    ASSERT_TRUE(peer_.WaitClientMsgs(20001, disconnects + 1, kStepMs)) << "no disconnect message at exit";
    ASSERT_TRUE(program_->waitForFinished(kStepMs));
    EXPECT_EQ(program_->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program_->exitCode(), 0);
    EXPECT_TRUE(Logged(QStringLiteral("exitProtect: disconnected")));
    EXPECT_FALSE(Logged(QStringLiteral("exitProtect: no disconnect result")));
    EXPECT_TRUE(Logged(QStringLiteral("EndApp!")));
    // The window's own end found the controller already released.
    EXPECT_EQ(Count(QStringLiteral(" mShareServiceController protect ")), 1);
}

INSTANTIATE_TEST_SUITE_P(Roads, RoadE2E,
                         ::testing::Values(RoadCase{"scale_1_0", 96, false}, RoadCase{"scale_1_5", 144, false},
                                           RoadCase{"certificate", 96, true}),
                         [](const ::testing::TestParamInfo<RoadCase> &info) { return std::string(info.param.name); });

}  // namespace
