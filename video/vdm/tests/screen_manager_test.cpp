// The screen manager against a private Xvfb whose monitors the test lays out with RandR, with
// the recording engine behind the real interface; the test drives the 300 ms passes itself.
#include <gtest/gtest.h>
#include <unistd.h>
// After the test framework: X11's macros (None, Bool, ...) would clash with its names.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstring>
#include <string>
#include <vector>

#include "screen_manager.h"
#include "virtual_display.h"
#include "vyra_vdisplay.h"
#include "vdm_internal.h"
#include "vdm_test_engine.h"
#include "vyra_video_adapt_common.h"
#include "vyra_test_temp_dir.h"
#include "running_service.h"
#include "vyra_test_paths.h"
#include "vyra_vdev.h"
#include "vyra_test_x11.h"

namespace {

// The display stands in the program's start-up environment: the virtual-device service reads
// its caller's display from there.
class XEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_FALSE(vyra::test::RerunWithOwnDisplay({"Xvfb", "-screen", "0", "3840x1080x24", "-nolisten", "tcp",
                                                      "-noreset"})
                         .empty());
    }
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new XEnvironment);

uint32_t Word(const std::vector<uint8_t> &b, size_t off)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + off, sizeof v);
    return v;
}

// A report as the test compares it: id, port and, for a format report, w x h @ x,y and plug.
std::string Shown(const RecordedMsg &m)
{
    std::string s = (m.id == VIDEO_HDMI_VI_PLUG_STATUS ? "plug " : m.id == VIDEO_HDMI_VI_PORT_INFO ? "fmt " : "msg ") +
                    std::to_string(m.port);
    if (m.id == VIDEO_HDMI_VI_PORT_INFO) {
        s += " " + std::to_string(Word(m.bytes, 32)) + "x" + std::to_string(Word(m.bytes, 36)) + "@" +
             std::to_string(static_cast<int32_t>(Word(m.bytes, 44))) + "," +
             std::to_string(static_cast<int32_t>(Word(m.bytes, 48))) + " p" + std::to_string(Word(m.bytes, 16));
    }
    return s;
}

std::vector<std::string> Reports()
{
    std::vector<std::string> out;
    for (const RecordedMsg &m : TestEngine::Get().Msgs()) {
        out.push_back(Shown(m));
    }
    TestEngine::Get().Reset();
    return out;
}

// The test's monitors, made on a connection it holds for their life.
class Monitors {
public:
    Monitors() : d_(XOpenDisplay(nullptr)) {}
    ~Monitors()
    {
        if (d_ != nullptr) {
            for (const std::string &n : names_) {
                Delete(n);
            }
            XCloseDisplay(d_);
        }
    }
    bool ok() const { return d_ != nullptr; }
    // The first monitor made takes over the server's output (else it shows as a whole-screen
    // monitor of its own).
    void Set(const std::string &name, int x, int y, int w, int h, bool primary)
    {
        Window root = DefaultRootWindow(d_);
        // The server refuses an output that a monitor of the same name still holds: the old
        // monitor goes first.
        if (std::find(names_.begin(), names_.end(), name) != names_.end()) {
            Delete(name);
        }
        XRRScreenResources *res = XRRGetScreenResources(d_, root);
        bool takeOutput = names_.empty() || name == names_.front();
        XRRMonitorInfo *info = XRRAllocateMonitor(d_, takeOutput && res != nullptr && res->noutput > 0 ? 1 : 0);
        info->name = XInternAtom(d_, name.c_str(), False);
        info->primary = primary ? True : False;
        info->automatic = False;
        info->x = x;
        info->y = y;
        info->width = w;
        info->height = h;
        info->mwidth = w / 4;
        info->mheight = h / 4;
        if (info->noutput > 0) {
            info->outputs[0] = res->outputs[0];
        }
        XRRSetMonitor(d_, root, info);
        XRRFreeMonitors(info);
        if (res != nullptr) {
            XRRFreeScreenResources(res);
        }
        XSync(d_, False);
        if (std::find(names_.begin(), names_.end(), name) == names_.end()) {
            names_.push_back(name);
        }
    }
    void Delete(const std::string &name)
    {
        XRRDeleteMonitor(d_, DefaultRootWindow(d_), XInternAtom(d_, name.c_str(), False));
        XSync(d_, False);
    }
    void Forget(const std::string &name)
    {
        Delete(name);
        names_.erase(std::remove(names_.begin(), names_.end(), name), names_.end());
    }

private:
    Display *d_;
    std::vector<std::string> names_;
};

class ScreenManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mon_.ok());
        VdmScreenSeamSetManual(true);
        VdmSeamResetInterface();
        VdmScreenSeamReset();
        TestEngine::Get().Reset();
        VdmSeamSetLogTap(TestEngine::Tap);
        (void)VdmSeamSetSleep([](uint32_t) {});
        CommSetTermType(200);  // the screen side only
        mon_.Set("M1", 0, 0, 1920, 1080, true);
    }
    void TearDown() override
    {
        VdmSeamResetInterface();
        VdmScreenSeamReset();
        EXPECT_EQ(TestEngine::Get().Outstanding(), 0);
        VdmSeamSetLogTap(nullptr);
        (void)VdmSeamSetSleep(nullptr);
        CommSetTermType(201);
        VdmScreenSeamSetManual(false);
    }
    void Init()
    {
        ASSERT_EQ(TestEngine::Get().Init(), 0);
        TestEngine::Get().Reset();
    }
    static void Pass() { ScreenManager::GetInstance()->MonitorPass(); }
    static bool HasLine(const std::string &text)
    {
        auto lines = TestEngine::Get().Lines();
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
    static std::string Fmt(unsigned port, int w, int h, int x, int y, int plug = 1)
    {
        return "fmt " + std::to_string(port) + " " + std::to_string(w) + "x" + std::to_string(h) + "@" +
               std::to_string(x) + "," + std::to_string(y) + " p" + std::to_string(plug);
    }

    Monitors mon_;
};

TEST_F(ScreenManagerTest, OneMonitorIsSlotZeroOnPorts49And97)
{
    Init();
    Pass();
    EXPECT_EQ(Reports(), (std::vector<std::string>{"plug 49", "plug 97", Fmt(49, 1920, 1080, 0, 0),
                                                   Fmt(97, 1920, 1080, 0, 0)}));
    Pass();
    EXPECT_TRUE(Reports().empty());  // nothing changed
    VideoVdmViInfo e = VdmSeamViEntry(97u);
    EXPECT_EQ(e.deviceType, 8u);
    EXPECT_EQ(e.colorDepth, 2u);
    // Xvfb's mode runs at 60 Hz or reports none: never the 59 the slot rounds up.
    EXPECT_NE(ScreenManager::GetInstance()->Slot(0).fps, 59u);
}

// A pass asks the server for the screen list only after the server announced a change of the
// screens: passes over an unchanged desktop cost no requests (each would wake the monitor
// thread), and the change is still seen on the next pass.
TEST_F(ScreenManagerTest, ScreenListIsReadAgainOnlyAfterTheServerAnnouncesAChange)
{
    Init();
    Pass();
    (void)Reports();
    ScreenManager *m = ScreenManager::GetInstance();
    const uint32_t reads = m->ScreenReads();
    for (int i = 0; i < 5; ++i) {
        Pass();
    }
    EXPECT_EQ(m->ScreenReads(), reads);
    EXPECT_TRUE(Reports().empty());

    mon_.Set("M2", 1920, 0, 1280, 720, false);
    Pass();
    EXPECT_EQ(m->ScreenReads(), reads + 1u);
    EXPECT_EQ(Reports(), (std::vector<std::string>{"plug 50", "plug 98", Fmt(50, 1280, 720, 1920, 0),
                                                   Fmt(98, 1280, 720, 1920, 0)}));
    Pass();
    EXPECT_EQ(m->ScreenReads(), reads + 1u);
    mon_.Forget("M2");
    Pass();
    EXPECT_EQ(m->ScreenReads(), reads + 2u);
    EXPECT_EQ(VdmGetViPortStatus(98u), 0);
}

TEST_F(ScreenManagerTest, SecondPrimaryTakesSlotZeroAndADuplicateIsSkipped)
{
    mon_.Set("M1", 0, 0, 1920, 1080, false);
    mon_.Set("M2", 1920, 0, 1280, 720, true);
    mon_.Set("M3", 0, 0, 1920, 1080, false);
    Init();
    Pass();
    auto lines = TestEngine::Get().Lines();
    EXPECT_EQ(Reports(), (std::vector<std::string>{"plug 49", "plug 97", Fmt(49, 1280, 720, 1920, 0),
                                                   Fmt(97, 1280, 720, 1920, 0), "plug 50", "plug 98",
                                                   Fmt(50, 1920, 1080, 0, 0), Fmt(98, 1920, 1080, 0, 0)}));
    // The enumeration index of the duplicate follows the server's order of M1 and M3.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string &l) {
        return l == "screen [1] coordinates same" || l == "screen [2] coordinates same";
    }));

    // The second monitor goes: its slot's ports are pulled out.
    mon_.Forget("M2");
    mon_.Forget("M3");
    mon_.Set("M1", 0, 0, 1920, 1080, true);
    Pass();
    auto r = Reports();
    EXPECT_NE(std::find(r.begin(), r.end(), Fmt(97, 1920, 1080, 0, 0)), r.end());
    EXPECT_NE(std::find(r.begin(), r.end(), "plug 98"), r.end());  // the pull-out of 98
    EXPECT_EQ(VdmGetViPortStatus(98u), 0);
    EXPECT_EQ(VdmGetViPortStatus(50u), 0);
}

TEST_F(ScreenManagerTest, VirtualDisplayOnSlotTwoCloneAndRemoval)
{
    Init();
    // Port 99 is plugged by the virtual display, never by the screen manager.
    ASSERT_EQ(VideoVdm::VideoViPortPlugCallBack(99u, 8u, "", "", true), 0);
    Pass();
    (void)Reports();
    mon_.Set("VyraDisplay(App)", 1920, 0, 1920, 1080, false);
    Pass();
    // Port 51 is never plugged: its reports are refused; 99's arrives.
    EXPECT_EQ(Reports(), (std::vector<std::string>{Fmt(99, 1920, 1080, 1920, 0)}));
    EXPECT_EQ(ScreenManager::GetInstance()->VirtualIdx(), 2);
    EXPECT_EQ(ScreenManager::GetInstance()->Slot(1).isUsed, 0u);

    // Moved onto the primary's position: one report 32 larger, then the true size.
    mon_.Set("VyraDisplay(App)", 0, 0, 1920, 1080, false);
    Pass();
    EXPECT_EQ(Reports(), (std::vector<std::string>{Fmt(99, 1952, 1112, 0, 0)}));
    Pass();
    EXPECT_EQ(Reports(), (std::vector<std::string>{Fmt(99, 1920, 1080, 0, 0)}));

    // Gone: a format report with plug 5 instead of a pull-out.
    mon_.Forget("VyraDisplay(App)");
    Pass();
    EXPECT_EQ(Reports(), (std::vector<std::string>{Fmt(99, 0, 0, 0, 0, 5)}));
    EXPECT_EQ(VdmGetViPortStatus(99u), 1);
}

TEST_F(ScreenManagerTest, ScreensAreReportedOnThePassAfterRegistration)
{
    for (int i = 0; i < 3; ++i) {
        Pass();
    }
    EXPECT_TRUE(TestEngine::Get().Msgs().empty());
    EXPECT_TRUE(HasLine("vdmCallback has not been registered!"));
    Init();
    Pass();
    EXPECT_EQ(Reports().size(), 4u);
}

// The real monitor thread: it reports on its own and ends with VideoDeviceDeinit.
TEST_F(ScreenManagerTest, MonitorThreadReportsAndStopsAtDeinit)
{
    VdmScreenSeamSetManual(false);
    ASSERT_EQ(TestEngine::Get().Init(), 0);
    bool seen = false;
    for (int i = 0; i < 3000 && !seen; ++i) {  // up to 30 s
        for (const RecordedMsg &m : TestEngine::Get().Msgs()) {
            seen = seen || (m.id == VIDEO_HDMI_VI_PORT_INFO && m.port == 97u);
        }
        if (!seen) {
            usleep(10000);
        }
    }
    EXPECT_TRUE(seen);
    VideoDeviceDeinit();
    TestEngine::Get().closed = true;
    mon_.Set("M1", 0, 0, 1280, 720, true);
    usleep(100000);  // a pass would fall in here if the thread still ran
    EXPECT_EQ(TestEngine::Get().callsWhileClosed.load(), 0);
}

}  // namespace

namespace {

// A creation the test holds until it lets it go; it makes the real screen when released.
std::mutex g_slowLock;
std::condition_variable g_slowCv;
bool g_slowRelease = false;
std::atomic<int> g_creates{0};
std::atomic<int> g_destroys{0};

int SlowCreate()
{
    std::unique_lock<std::mutex> g(g_slowLock);
    g_slowCv.wait(g, [] { return g_slowRelease; });
    ++g_creates;
    return VyraVdisplayCreate("VyraDisplay(App)");
}

int CountingDestroy()
{
    ++g_destroys;
    return VyraVdisplayDestroy();
}

int MonitorCount(const std::string &name)
{
    Display *d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        return -1;
    }
    int n = 0;
    int hits = 0;
    XRRMonitorInfo *list = XRRGetMonitors(d, DefaultRootWindow(d), False, &n);
    for (int i = 0; list != nullptr && i < n; ++i) {
        char *s = XGetAtomName(d, list[i].name);
        hits += (s != nullptr && name == s) ? 1 : 0;
        XFree(s);
    }
    XRRFreeMonitors(list);
    XCloseDisplay(d);
    return hits;
}

class VirtualDisplayTest : public ScreenManagerTest {
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        VdmVirtualDisplaySeamReset();
    }
    void TearDown() override
    {
        VdmVirtualDisplaySeamReset();
        (void)VdmVirtualDisplaySeamSetOps(VdmVirtualDisplayOps{nullptr, nullptr});
        (void)VdmVirtualDisplaySeamSetTimeout(0u);
        ScreenManagerTest::TearDown();
        EXPECT_EQ(MonitorCount("VyraDisplay(App)"), 0);
    }
};

TEST_F(VirtualDisplayTest, TerminalTypeCameraHasNoVirtualDisplay)
{
    CommSetTermType(201);
    ASSERT_EQ(TestEngine::Get().Init(), 0);
    for (const RecordedMsg &m : TestEngine::Get().Msgs()) {
        EXPECT_NE(m.port, 99u);
    }
    EXPECT_EQ(VideoOpenViPort(99u), 0);
    EXPECT_EQ(VyraVideoGetExtendDisplayId(), 0u);
    EXPECT_EQ(MonitorCount("VyraDisplay(App)"), 0);
    EXPECT_EQ(VideoCloseViPort(99u), 0);
}

TEST_F(VirtualDisplayTest, OpenAndCloseThroughPort99)
{
    ASSERT_EQ(TestEngine::Get().Init(), 0);
    auto r = Reports();
    EXPECT_EQ(std::count(r.begin(), r.end(), "plug 99"), 1);  // the driver is there: plugged once
    Pass();
    (void)Reports();

    EXPECT_EQ(VideoOpenViPort(99u), 0);
    EXPECT_EQ(MonitorCount("VyraDisplay(App)"), 1);
    EXPECT_EQ(VyraVideoGetExtendDisplayId(), 2u);
    EXPECT_EQ(VideoVdm::VirtualDisplayManager::GetInstance()->OpenVirtualDisplay(), 0);
    EXPECT_TRUE(HasLine("VirtualDisplay has been open!"));
    EXPECT_EQ(MonitorCount("VyraDisplay(App)"), 1);
    Pass();
    EXPECT_EQ(Reports(), (std::vector<std::string>{Fmt(99, 1920, 1080, 1920, 0)}));
    Pass();
    EXPECT_TRUE(Reports().empty());

    EXPECT_EQ(VideoCloseViPort(99u), 0);
    EXPECT_EQ(MonitorCount("VyraDisplay(App)"), 0);
    EXPECT_EQ(VyraVideoGetExtendDisplayId(), 0u);
    Pass();
    EXPECT_EQ(Reports(), (std::vector<std::string>{Fmt(99, 0, 0, 0, 0, 5)}));
    EXPECT_EQ(VideoVdm::VirtualDisplayManager::GetInstance()->CloseVirtualDisplay(), 0);
    EXPECT_TRUE(HasLine("VirtualDisplay has been close!"));
}

TEST_F(VirtualDisplayTest, SlowCreationTimesOutAndItsLateScreenIsRemoved)
{
    g_slowRelease = false;
    g_creates = 0;
    g_destroys = 0;
    (void)VdmVirtualDisplaySeamSetOps(VdmVirtualDisplayOps{SlowCreate, CountingDestroy});
    (void)VdmVirtualDisplaySeamSetTimeout(100u);
    Init();
    auto *vd = VideoVdm::VirtualDisplayManager::GetInstance();
    EXPECT_EQ(vd->OpenVirtualDisplay(), 1);
    EXPECT_TRUE(HasLine("OpenVirtualDisplay timeout!"));
    EXPECT_EQ(vd->OpenVirtualDisplay(), 1);
    EXPECT_TRUE(HasLine("load thread is not finish!"));
    EXPECT_EQ(vd->GetId(), 0u);
    {
        std::lock_guard<std::mutex> g(g_slowLock);
        g_slowRelease = true;
    }
    g_slowCv.notify_all();
    for (int i = 0; i < 3000 && g_destroys.load() == 0; ++i) {  // up to 30 s
        usleep(10000);
    }
    EXPECT_EQ(g_creates.load(), 1);
    EXPECT_EQ(g_destroys.load(), 1);
    EXPECT_EQ(MonitorCount("VyraDisplay(App)"), 0);
    EXPECT_EQ(vd->GetId(), 0u);
}

}  // namespace

namespace {

// The virtual-device service's program, by its absolute path: it runs the display requests.
std::string ServiceProgram()
{
    char abs[4096];
    return realpath(vyra_test_path(SERVICE_PROGRAM), abs) != nullptr ? std::string(abs) : std::string();
}

// A user who is not an administrator: the virtual-device service (its server in this process,
// its display requests run by the service's program on this program's display) creates and
// removes the virtual display; without the service the open fails and nothing is made. An
// administrator whose own creation fails falls back to the service and reports success whatever
// it answers: the screen passes report what exists.
TEST_F(VirtualDisplayTest, ServicePathForOtherUsersAndTheAdministratorsFallback)
{
    vyra::test::TempDir dir;
    const int admin = VdmSeamSetAdmin(0);
    Init();
    auto *vd = VideoVdm::VirtualDisplayManager::GetInstance();
    {
        auto devices = vyra::autorun::MakeSystemDevices(ServiceProgram());
        vyra::autorun::RunningService service(devices.get(), vyra::autorun::Options(), dir.path());
        ASSERT_TRUE(service.Ok());
        EXPECT_EQ(vd->OpenVirtualDisplay(), 0);
        EXPECT_EQ(MonitorCount("VyraDisplay(App)"), 1);
        EXPECT_EQ(vd->GetId(), 2u);
        EXPECT_TRUE(HasLine("normal user create virtual display"));
        EXPECT_TRUE(HasLine("CreateVirtualDisplayNormal success"));
        EXPECT_EQ(vd->CloseVirtualDisplay(), 0);
        EXPECT_EQ(MonitorCount("VyraDisplay(App)"), 0);
        EXPECT_TRUE(HasLine("DestroyVirtualDisplayNormal success"));
    }
    {
        // The service's display request cannot run: it answers 1, the open fails, nothing exists.
        auto devices = vyra::autorun::MakeSystemDevices("/nonexistent");
        vyra::autorun::RunningService service(devices.get(), vyra::autorun::Options(), dir.path());
        ASSERT_TRUE(service.Ok());
        EXPECT_EQ(vd->OpenVirtualDisplay(), 1);
        EXPECT_TRUE(HasLine("CreateVirtualDisplayNormal, ret [0x1][refused by the service]"));
        EXPECT_EQ(vd->GetId(), 0u);
        EXPECT_EQ(MonitorCount("VyraDisplay(App)"), 0);
    }
    {
        // The administrator's own creation fails: the service is asked and makes the display,
        // and the open succeeds.
        auto devices = vyra::autorun::MakeSystemDevices(ServiceProgram());
        vyra::autorun::RunningService service(devices.get(), vyra::autorun::Options(), dir.path());
        ASSERT_TRUE(service.Ok());
        (void)VdmSeamSetAdmin(1);
        (void)VdmVirtualDisplaySeamSetOps(VdmVirtualDisplayOps{[] { return 1; }, [] { return 0; }});
        EXPECT_EQ(vd->OpenVirtualDisplay(), 0);
        EXPECT_EQ(MonitorCount("VyraDisplay(App)"), 1);
        EXPECT_EQ(vd->GetId(), 2u);
        EXPECT_EQ(vd->CloseVirtualDisplay(), 0);  // its own removal "succeeded": the service's display stays
        int32_t r = -1;
        EXPECT_EQ(VyraVdevDestroyVirtualDisplay(&r), VYRA_VDEV_OK);
        EXPECT_EQ(r, 0);
        (void)VdmVirtualDisplaySeamSetOps(VdmVirtualDisplayOps{nullptr, nullptr});
    }
    (void)VdmSeamSetAdmin(admin);
}

TEST_F(VirtualDisplayTest, OtherUserWithoutTheServiceGetsNoVirtualDisplay)
{
    vyra::test::TempDir dir;
    setenv("VYRA_VDEV_SOCKET", (dir.path() + "/none.sock").c_str(), 1);
    const int admin = VdmSeamSetAdmin(0);
    Init();
    auto *vd = VideoVdm::VirtualDisplayManager::GetInstance();
    EXPECT_EQ(vd->OpenVirtualDisplay(), 1);
    EXPECT_TRUE(HasLine("virtual display CoCreateInstance failed! errno [0xfffffffe][virtual-device service not "
                        "reachable]"));
    EXPECT_EQ(vd->GetId(), 0u);
    EXPECT_EQ(MonitorCount("VyraDisplay(App)"), 0);
    (void)VdmSeamSetAdmin(admin);
    unsetenv("VYRA_VDEV_SOCKET");
}

}  // namespace
