// The virtual-device service: its command line and units under a root of the test's own, the
// server on a temporary socket against the loopback module's double, the virtual display on a
// private Xvfb with the caller's environment, hostile clients, and a socket-activated start.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
// After the test framework: X11's macros would clash with its names.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "autorun_service.h"
#include "running_service.h"
#include "vcam_internal.h"
#include "vyra_test_exec.h"
#include "vyra_test_paths.h"
#include "vyra_test_stdout_capture.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_v4l2_loopback.h"
#include "vyra_test_x11.h"
#include "vyra_vdev.h"

namespace {

using vyra::autorun::Devices;
using vyra::autorun::Options;
using vyra::autorun::Peer;
using vyra::autorun::Verb;
using vyra::test::V4l2LoopbackDouble;

std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Records the requests; answers with fixed results.
class RecordingDevices : public Devices {
public:
    int32_t SetVisibility(int32_t visible) override { return Note("show " + std::to_string(visible), 7); }
    int32_t CreateVirtualDisplay(const std::string &name, const Peer &) override { return Note("create " + name, 0); }
    int32_t DestroyVirtualDisplay(const Peer &) override { return Note("destroy", 0); }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> g(lock_);
        return calls_;
    }

private:
    int32_t Note(const std::string &what, int32_t result)
    {
        std::lock_guard<std::mutex> g(lock_);
        calls_.push_back(what);
        return result;
    }
    std::mutex lock_;
    std::vector<std::string> calls_;
};

int RunMain(std::vector<std::string> args, Devices *devices)
{
    args.insert(args.begin(), "CorvalinkAutorunService");
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(&a[0]);
    }
    argv.push_back(nullptr);
    return vyra::autorun::Main(static_cast<int>(args.size()), argv.data(), devices);
}

// ---- Command line ---------------------------------------------------------------------------

struct WordCase {
    std::vector<std::string> words;
    Verb verb;
    int exit;  // of a run under an empty root
};

class CommandLine : public ::testing::TestWithParam<WordCase> {};

TEST_P(CommandLine, TheWordIsFoundAndEveryStartFirstDestroysTheDisplay)
{
    const WordCase &c = GetParam();
    Options o;
    ASSERT_TRUE(vyra::autorun::ParseCommandLine(c.words, &o));
    EXPECT_EQ(o.verb, c.verb);
    vyra::test::TempDir root;
    RecordingDevices devices;
    std::vector<std::string> args = c.words;
    args.insert(args.end(), {"--root", root.path()});
    EXPECT_EQ(RunMain(args, &devices), c.exit);
    ASSERT_FALSE(devices.Calls().empty());
    EXPECT_EQ(devices.Calls(), std::vector<std::string>{"destroy"});
}

INSTANTIATE_TEST_SUITE_P(
    Words, CommandLine,
    ::testing::Values(WordCase{{"/regserver"}, Verb::kRegServer, 0}, WordCase{{"-RegServer"}, Verb::kRegServer, 0},
                      // no word of its own: an unregistered start ends with the registration's error
                      WordCase{{"/RegServerX"}, Verb::kNone, 1},
                      WordCase{{"/Service", "/RegServer"}, Verb::kRegServer, 0},
                      WordCase{{"/Service"}, Verb::kService, 0},
                      WordCase{{"-UNREGSERVER"}, Verb::kUnregServer, 0},
                      WordCase{{"/RegServerPerUser"}, Verb::kRegServerPerUser, 0},
                      // the first token that names a word wins, not the first word of the list
                      WordCase{{"/UnregServerPerUser", "/RegServer"}, Verb::kUnregServerPerUser, 0},
                      WordCase{{}, Verb::kNone, 1}));

// ---- Registration ---------------------------------------------------------------------------

bool Verify(const std::string &dir, const std::vector<std::string> &units)
{
    if (access("/usr/bin/systemd-analyze", X_OK) != 0) {
        return true;
    }
    std::string cmd = "cd '" + dir + "' && /usr/bin/systemd-analyze verify";
    for (const std::string &u : units) {
        cmd += " './" + u + "'";
    }
    cmd += " > verify.log 2>&1";
    const int rc = std::system(cmd.c_str());
    const std::string log = ReadAll(dir + "/verify.log");
    std::remove((dir + "/verify.log").c_str());
    EXPECT_EQ(rc, 0) << log;
    return rc == 0;
}

TEST(Registration, ServiceThenRegServerThenUnregServerTwice)
{
    vyra::test::TempDir root;
    RecordingDevices devices;
    const std::string program = vyra_test_path(SERVICE_PROGRAM);
    char abs[4096];
    ASSERT_NE(realpath(program.c_str(), abs), nullptr);
    Options o;
    o.root = root.path();
    const std::string dir = vyra::autorun::UnitDir(o, false);
    const std::string service = dir + "/CorvalinkAutorunService.service";
    const std::string socket = dir + "/CorvalinkAutorunService.socket";
    EXPECT_EQ(vyra::autorun::RegisteredMode(o), vyra::autorun::Mode::kUnregistered);

    o.verb = Verb::kService;
    ASSERT_EQ(vyra::autorun::Register(o, abs), 0u);
    const std::string text = ReadAll(service);
    EXPECT_NE(text.find("Description=Corvalink Autorun Service"), std::string::npos) << text;
    EXPECT_NE(text.find("ExecStart=\"" + std::string(abs) + "\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Type=simple\n"), std::string::npos);
    EXPECT_NE(text.find("WantedBy=multi-user.target\n"), std::string::npos);
    EXPECT_EQ(text.find("Restart="), std::string::npos);
    char link[4096] = {};
    ASSERT_GT(readlink((dir + "/multi-user.target.wants/CorvalinkAutorunService.service").c_str(), link, sizeof link - 1), 0);
    EXPECT_STREQ(link, "/etc/systemd/system/CorvalinkAutorunService.service");
    struct stat st;
    ASSERT_EQ(stat(service.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(vyra::autorun::RegisteredMode(o), vyra::autorun::Mode::kService);
    Verify(dir, {"CorvalinkAutorunService.service"});

    o.verb = Verb::kRegServer;
    ASSERT_EQ(vyra::autorun::Register(o, abs), 0u);
    EXPECT_EQ(access((dir + "/multi-user.target.wants/CorvalinkAutorunService.service").c_str(), F_OK), -1);
    EXPECT_EQ(ReadAll(service).find("[Install]"), std::string::npos) << "started by its socket only";
    const std::string sock = ReadAll(socket);
    EXPECT_NE(sock.find("ListenStream=/run/Corvalink/vdev.sock\n"), std::string::npos) << sock;
    EXPECT_NE(sock.find("SocketMode=0666\n"), std::string::npos);
    ASSERT_GT(readlink((dir + "/sockets.target.wants/CorvalinkAutorunService.socket").c_str(), link, sizeof link - 1), 0);
    EXPECT_EQ(vyra::autorun::RegisteredMode(o), vyra::autorun::Mode::kLocalServer) << "the next start serves on demand";
    Verify(dir, {"CorvalinkAutorunService.socket", "CorvalinkAutorunService.service"});

    o.verb = Verb::kUnregServer;
    EXPECT_EQ(vyra::autorun::Register(o, abs), 0u);
    EXPECT_EQ(access(service.c_str(), F_OK), -1);
    EXPECT_EQ(access(socket.c_str(), F_OK), -1);
    EXPECT_EQ(access((dir + "/sockets.target.wants/CorvalinkAutorunService.socket").c_str(), F_OK), -1);
    EXPECT_EQ(vyra::autorun::Register(o, abs), 0u) << "nothing left to remove is success";
    EXPECT_EQ(vyra::autorun::RegisteredMode(o), vyra::autorun::Mode::kUnregistered);
}

// ---- The server on a temporary socket ---------------------------------------------------------

class CameraService : public ::testing::Test {
protected:
    void SetUp() override
    {
        dbl().Reset();
        static const auto ops = V4l2LoopbackDouble::As<vyra::vcam::SysOps>();
        vyra::vcam::SetSysOpsForTest(&ops);
        vyra::vcam::SetRootsForTest(dbl().Root(), dbl().Root(), "");
    }
    void TearDown() override
    {
        vyra::vcam::SetSysOpsForTest(nullptr);
        vyra::vcam::SetRootsForTest("", "", "");
    }
    static V4l2LoopbackDouble &dbl() { return V4l2LoopbackDouble::Get(); }
    static int32_t Show(int visible)
    {
        int32_t r = -1000;
        EXPECT_EQ(VyraVdevSetVisibility(visible, &r), VYRA_VDEV_OK);
        return r;
    }
};

TEST_F(CameraService, EveryLabelledNodeIsSwitchedAndTheLastResultReturned)
{
    vyra::test::TempDir dir;
    auto devices = vyra::autorun::MakeSystemDevices("/nonexistent");
    vyra::test::StdoutCapture capture;
    {
        vyra::autorun::RunningService server(devices.get(), Options(), dir.path());
        ASSERT_TRUE(server.Ok());
        struct stat st;
        ASSERT_EQ(stat(server.Get().Path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666u);
        ASSERT_EQ(stat((dir.path() + "/run").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0755u);

        dbl().AddNode(0, "Integrated Camera");
        EXPECT_EQ(Show(0), 0) << "no labelled node: nothing to do";
        EXPECT_EQ(dbl().Removes(), 0);
        EXPECT_TRUE(dbl().HasNode(0));

        EXPECT_EQ(Show(1), 0) << "shown with none: one is made";
        EXPECT_EQ(dbl().Adds(), 1);
        EXPECT_EQ(vyra::vcam::FindLoopbackNode(), "video1");
        EXPECT_EQ(dbl().NodeState(1).label, VYRA_VDEV_CAMERA_LABEL);
        EXPECT_EQ(Show(1), 0);
        EXPECT_EQ(dbl().Adds(), 1) << "shown already";

        dbl().AddNode(4, VYRA_VDEV_CAMERA_LABEL);
        EXPECT_EQ(Show(0), 0);
        EXPECT_FALSE(dbl().HasNode(1));
        EXPECT_FALSE(dbl().HasNode(4));
        EXPECT_TRUE(dbl().HasNode(0));

        // Two labelled nodes, the second held by a consumer: both are asked, the second's answer counts.
        dbl().AddNode(2, VYRA_VDEV_CAMERA_LABEL);
        dbl().AddNode(3, VYRA_VDEV_CAMERA_LABEL);
        dbl().SetRemoveError(3, EBUSY);
        EXPECT_EQ(Show(0), 23);
        EXPECT_FALSE(dbl().HasNode(2));
        EXPECT_TRUE(dbl().HasNode(3));
        dbl().SetRemoveError(3, EPERM);
        EXPECT_EQ(Show(0), 51);
        dbl().SetRemoveError(3, 0);

        // A service run as a user who may not use the module's control node.
        static const vyra::vcam::SysOps refusing{
            [](const char *path, int flags) {
                if (std::strstr(path, "v4l2loopback") != nullptr) {
                    errno = EACCES;
                    return -1;
                }
                return V4l2LoopbackDouble::Open(path, flags);
            },
            V4l2LoopbackDouble::Close, V4l2LoopbackDouble::Ioctl, V4l2LoopbackDouble::Write, V4l2LoopbackDouble::Poll};
        vyra::vcam::SetSysOpsForTest(&refusing);
        EXPECT_EQ(Show(1), 51) << "access denied";
        SetUp();

        dbl().Reset(false);
        EXPECT_EQ(Show(1), 0) << "no module loaded: nothing changed";
        EXPECT_EQ(dbl().Adds(), 0);
    }
    const std::string out = capture.Take();
    EXPECT_NE(out.find("client uid " + std::to_string(getuid()) + " pid " + std::to_string(getpid())), std::string::npos)
        << out;
}

// The device layer's calls as a client sends them reach the server, and the server's results
// come back to the caller as they are (the display calls' name included).
class AnsweringDevices : public Devices {
public:
    int32_t SetVisibility(int32_t visible) override { return visible != 0 ? 0 : 5; }
    int32_t CreateVirtualDisplay(const std::string &name, const Peer &) override
    {
        return name == "VyraDisplay(App)" ? 0 : -7;
    }
    int32_t DestroyVirtualDisplay(const Peer &) override { return 3; }
};

TEST(ClientCalls, EachCallReachesTheServerAndCarriesItsResult)
{
    vyra::test::TempDir dir;
    AnsweringDevices devices;
    vyra::autorun::RunningService server(&devices, Options(), dir.path());
    ASSERT_TRUE(server.Ok());
    int32_t r = 42;
    EXPECT_EQ(VyraVdevSetVisibility(1, &r), VYRA_VDEV_OK);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(VyraVdevSetVisibility(0, &r), VYRA_VDEV_OK);
    EXPECT_EQ(r, 5);
    EXPECT_EQ(VyraVdevCreateVirtualDisplay("VyraDisplay(App)", &r), VYRA_VDEV_OK);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(VyraVdevCreateVirtualDisplay("Other", &r), VYRA_VDEV_OK);
    EXPECT_EQ(r, -7);
    EXPECT_EQ(VyraVdevDestroyVirtualDisplay(&r), VYRA_VDEV_OK);
    EXPECT_EQ(r, 3);
}

TEST(SwitchResult, ErrnoToTheClientsCodes)
{
    EXPECT_EQ(vyra::vcam::SwitchResult(0), 0);
    EXPECT_EQ(vyra::vcam::SwitchResult(EBUSY), 23);
    EXPECT_EQ(vyra::vcam::SwitchResult(EACCES), 51);
    EXPECT_EQ(vyra::vcam::SwitchResult(ENODEV), 13);
    EXPECT_EQ(vyra::vcam::SwitchResult(EIO), 19);
}

// ---- Hostile clients ------------------------------------------------------------------------

int Connect(const std::string &path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// What the server sends until it closes.
std::string ReadToClose(int fd)
{
    std::string got;
    char buf[256];
    ssize_t n;
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0) {
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

TEST(HostileClients, BadRequestsAreClosedAndASilentClientBlocksNobody)
{
    vyra::test::TempDir dir;
    RecordingDevices devices;
    Options o;
    o.readMs = 300;
    vyra::autorun::RunningService server(&devices, o, dir.path());
    ASSERT_TRUE(server.Ok());
    const std::string path = server.Get().Path();

    const int silent = Connect(path);
    ASSERT_GE(silent, 0);
    struct Case {
        const char *what;
        std::string bytes;
        bool shutWrite;
    } cases[] = {
        {"oversized", std::string(5000, 'A'), false},
        {"oversized name", "VDEV1 CreateVirtualDisplay " + std::string(1025, 'n') + "\n", false},
        {"truncated", "VDEV1 SetVisib", true},
        {"unknown method", "VDEV1 Reboot now\n", false},
        {"invalid UTF-8", "VDEV1 CreateVirtualDisplay \xC3\x28\n", false},
        {"overlong UTF-8", "VDEV1 CreateVirtualDisplay \xC0\xAF\n", false},
        {"no protocol", "SetVisibility 1\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int fd = Connect(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.bytes.size()));
        if (c.shutWrite) {
            shutdown(fd, SHUT_WR);
        }
        EXPECT_EQ(ReadToClose(fd), "");
        close(fd);
    }
    // While the silent client still holds its connection, another is served.
    int32_t r = 0;
    ASSERT_EQ(VyraVdevSetVisibility(1, &r), VYRA_VDEV_OK);
    EXPECT_EQ(r, 7);
    // Several requests on one connection, each answered.
    const int fd = Connect(path);
    const std::string two = "VDEV1 CreateVirtualDisplay VyraDisplay(App)\nVDEV1 DestroyVirtualDisplay\n";
    ASSERT_EQ(send(fd, two.data(), two.size(), MSG_NOSIGNAL), static_cast<ssize_t>(two.size()));
    shutdown(fd, SHUT_WR);
    EXPECT_EQ(ReadToClose(fd), "VDEV1 0\nVDEV1 0\n");
    close(fd);
    EXPECT_EQ(devices.Calls(), (std::vector<std::string>{"show 1", "create VyraDisplay(App)", "destroy"}));
    // The silent one is dropped at its deadline.
    EXPECT_EQ(ReadToClose(silent), "");
    close(silent);
}

// ---- Child processes --------------------------------------------------------------------------

// A child started by the test, killed and reaped on every way out.
struct Child {
    pid_t pid = -1;
    ~Child()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    int Wait()
    {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) {
            return -1;
        }
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

std::string Abs(const char *relative)
{
    char abs[4096];
    return realpath(vyra_test_path(relative), abs) != nullptr ? std::string(abs) : std::string();
}

// The service started by a socket manager: it serves the socket handed over and ends when its
// last client has gone and the grace has passed.
TEST(SocketActivation, ServesTheInheritedSocketAndEndsWhenIdle)
{
    vyra::test::TempDir dir;
    const std::string path = dir.path() + "/vdev.sock";
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 8), 0);
    vyra::test::ExecList argv({Abs(SERVICE_PROGRAM), "--idle-ms", "200", "--root", dir.path()});
    // LISTEN_PID is the child's own: its digits are written in the child, into room made here.
    std::vector<std::string> env = {"LISTEN_FDS=1", "LISTEN_PID=          "};
    vyra::test::ExecList envp(env);
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    Child c;
    c.pid = fork();
    ASSERT_GE(c.pid, 0);
    if (c.pid == 0) {
        char *slot = envp.data()[1] + std::strlen("LISTEN_PID=");
        char digits[16];
        int k = 0;
        for (pid_t p = getpid(); p > 0; p /= 10) {
            digits[k++] = static_cast<char>('0' + p % 10);
        }
        for (int i = 0; i < k; ++i) {
            slot[i] = digits[k - 1 - i];
        }
        slot[k] = '\0';
        if (listener == 3) {
            fcntl(3, F_SETFD, 0);
        } else {
            dup2(listener, 3);
        }
        dup2(out[1], 1);
        execve(argv.data()[0], argv.data(), envp.data());
        _exit(127);
    }
    close(out[1]);
    close(listener);
    setenv("VYRA_VDEV_SOCKET", path.c_str(), 1);
    int32_t r = -1;
    EXPECT_EQ(VyraVdevSetVisibility(1, &r), VYRA_VDEV_OK);
    EXPECT_EQ(r, 0) << "no camera module here: nothing to switch";
    unsetenv("VYRA_VDEV_SOCKET");
    const int code = c.Wait();
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) {
        text.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    EXPECT_EQ(code, 0) << text;
    EXPECT_NE(text.find("Service started/resumed\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Service stopped\n"), std::string::npos) << text;
}

// ---- The virtual display on the caller's display ----------------------------------------------

int MonitorCount(const std::string &display, const char *name)
{
    Display *d = XOpenDisplay(display.c_str());
    if (d == nullptr) {
        return -1;
    }
    int n = 0;
    int hits = 0;
    XRRMonitorInfo *list = XRRGetMonitors(d, DefaultRootWindow(d), False, &n);
    for (int i = 0; list != nullptr && i < n; ++i) {
        char *s = XGetAtomName(d, list[i].name);
        hits += (s != nullptr && std::strcmp(s, name) == 0) ? 1 : 0;
        XFree(s);
    }
    XRRFreeMonitors(list);
    XCloseDisplay(d);
    return hits;
}

TEST(VirtualDisplay, MadeAndRemovedOnTheCallersDisplay)
{
    vyra::test::X11Server x;
    ASSERT_TRUE(x.Start({"Xvfb", "-screen", "0", "3840x1080x24", "-nolisten", "tcp", "-noreset"}, ""));
    // One 1920x1080 screen on the left in place of the server's whole-framebuffer output, held by
    // a connection kept for the test.
    Display *layout = XOpenDisplay(x.Display().c_str());
    ASSERT_NE(layout, nullptr);
    struct Close {
        Display *d;
        ~Close() { XCloseDisplay(d); }
    } closeLayout{layout};
    {
        Window root = DefaultRootWindow(layout);
        XRRScreenResources *res = XRRGetScreenResources(layout, root);
        ASSERT_TRUE(res != nullptr && res->noutput > 0);
        XRRMonitorInfo *info = XRRAllocateMonitor(layout, 1);
        info->name = XInternAtom(layout, "M1", False);
        info->primary = True;
        info->width = 1920;
        info->height = 1080;
        info->mwidth = 480;
        info->mheight = 270;
        info->outputs[0] = res->outputs[0];
        XRRSetMonitor(layout, root, info);
        XRRFreeMonitors(info);
        XRRFreeScreenResources(res);
        XSync(layout, False);
    }
    vyra::test::TempDir dir;
    auto devices = vyra::autorun::MakeSystemDevices(Abs(SERVICE_PROGRAM));
    vyra::test::StdoutCapture capture;
    {
        vyra::autorun::RunningService server(devices.get(), Options(), dir.path());
        ASSERT_TRUE(server.Ok());
        const std::string socket = "VYRA_VDEV_SOCKET=" + server.Get().Path();
        const std::string client = Abs(SERVICE_CLIENT);
        const std::vector<std::string> withDisplay = {socket, "DISPLAY=" + x.Display()};
        int code = -1;
        EXPECT_EQ(vyra::test::RunCapturingOutput({client, "CreateVirtualDisplay", "VyraDisplay(App)"}, withDisplay, &code), "0 0\n");
        EXPECT_EQ(MonitorCount(x.Display(), "VyraDisplay(App)"), 1);
        EXPECT_EQ(vyra::test::RunCapturingOutput({client, "DestroyVirtualDisplay"}, withDisplay, &code), "0 0\n");
        EXPECT_EQ(MonitorCount(x.Display(), "VyraDisplay(App)"), 0);
        EXPECT_EQ(vyra::test::RunCapturingOutput({client, "DestroyVirtualDisplay"}, withDisplay, &code), "0 0\n") << "none left is done";
        EXPECT_EQ(vyra::test::RunCapturingOutput({client, "CreateVirtualDisplay", "VyraDisplay(App)"}, {socket}, &code), "0 1\n")
            << "a caller without a display";
        EXPECT_EQ(MonitorCount(x.Display(), "VyraDisplay(App)"), 0);
        // Made again, then a start of the program itself removes it before anything else.
        EXPECT_EQ(vyra::test::RunCapturingOutput({client, "CreateVirtualDisplay", "VyraDisplay(App)"}, withDisplay, &code), "0 0\n");
        ASSERT_EQ(MonitorCount(x.Display(), "VyraDisplay(App)"), 1);
    }
    const std::string out = capture.Take();
    EXPECT_NE(out.find("DeviceIoControl success: 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("SetupDiEnumDeviceInterfaces index: "), std::string::npos) << out;
    int code = -1;
    const std::string start = vyra::test::RunCapturingOutput({Abs(SERVICE_PROGRAM), "/RegServerX", "--root", dir.path()},
                                         {"DISPLAY=" + x.Display()}, &code);
    EXPECT_EQ(code, 1) << "no registration";
    EXPECT_NE(start.find("DeviceIoControl success: 0\n"), std::string::npos) << start;
    EXPECT_EQ(MonitorCount(x.Display(), "VyraDisplay(App)"), 0);
}

}  // namespace
