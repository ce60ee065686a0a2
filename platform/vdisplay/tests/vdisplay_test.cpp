// The virtual display on a private Xvfb: the monitor appears to the right of the layout on a
// second connection, goes with Destroy, and goes with the process that made it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
// After the test framework: X11's macros would clash with its names.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdlib>
#include <string>

#include "vyra_test_x11.h"
#include "vyra_vdisplay.h"

namespace {

vyra::test::X11Server *g_x = nullptr;

class XEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_x = new vyra::test::X11Server;
        ASSERT_TRUE(g_x->Start({"Xvfb", "-screen", "0", "3840x1080x24", "-nolisten", "tcp", "-noreset"}, ""));
        setenv("DISPLAY", g_x->Display().c_str(), 1);
        // One 1920x1080 screen on the left, taking over the server's output (which otherwise
        // shows as one monitor of the whole framebuffer); the kept connection holds it.
        layout_ = XOpenDisplay(nullptr);
        ASSERT_NE(layout_, nullptr);
        Window root = DefaultRootWindow(layout_);
        XRRScreenResources *res = XRRGetScreenResources(layout_, root);
        ASSERT_TRUE(res != nullptr && res->noutput > 0);
        XRRMonitorInfo *info = XRRAllocateMonitor(layout_, 1);
        info->name = XInternAtom(layout_, "M1", False);
        info->primary = True;
        info->x = 0;
        info->y = 0;
        info->width = 1920;
        info->height = 1080;
        info->mwidth = 480;
        info->mheight = 270;
        info->outputs[0] = res->outputs[0];
        XRRSetMonitor(layout_, root, info);
        XRRFreeMonitors(info);
        XRRFreeScreenResources(res);
        XSync(layout_, False);
    }
    void TearDown() override
    {
        if (layout_ != nullptr) {
            XCloseDisplay(layout_);
        }
        delete g_x;
        g_x = nullptr;
    }
private:
    Display *layout_ = nullptr;
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new XEnvironment);

// The geometry of the monitor `name` as another client sees it; false when it is not listed.
bool Find(const std::string &name, XRRMonitorInfo *out)
{
    Display *d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        return false;
    }
    int n = 0;
    XRRMonitorInfo *list = XRRGetMonitors(d, DefaultRootWindow(d), False, &n);
    bool found = false;
    for (int i = 0; list != nullptr && i < n; ++i) {
        char *s = XGetAtomName(d, list[i].name);
        if (s != nullptr && name == s) {
            *out = list[i];
            found = true;
        }
        XFree(s);
    }
    XRRFreeMonitors(list);
    XCloseDisplay(d);
    return found;
}

int Count(const std::string &name)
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

TEST(Vdisplay, CreateListsTheMonitorRightOfTheLayoutAndDestroyRemovesIt)
{
    EXPECT_EQ(VyraVdisplaySupported(), 1);
    ASSERT_EQ(VyraVdisplayCreate("VyraDisplay(App)"), VYRA_VDISPLAY_OK);
    XRRMonitorInfo m{};
    ASSERT_TRUE(Find("VyraDisplay(App)", &m));
    EXPECT_EQ(m.x, 1920);  // right of the layout, the primary's size
    EXPECT_EQ(m.y, 0);
    EXPECT_EQ(m.width, 1920);
    EXPECT_EQ(m.height, 1080);
    EXPECT_FALSE(m.primary);
    EXPECT_EQ(VyraVdisplayCreate("VyraDisplay(App)"), VYRA_VDISPLAY_ERR_EXISTS);
    EXPECT_EQ(VyraVdisplayDestroy(), VYRA_VDISPLAY_OK);
    EXPECT_FALSE(Find("VyraDisplay(App)", &m));
    EXPECT_EQ(VyraVdisplayDestroy(), VYRA_VDISPLAY_ERR_PARAM);
    EXPECT_EQ(VyraVdisplayCreate(""), VYRA_VDISPLAY_ERR_PARAM);
    EXPECT_EQ(VyraVdisplayCreate(std::string(64, 'x').c_str()), VYRA_VDISPLAY_ERR_PARAM);
}

// A display left by a process that was killed is replaced, not doubled, by the next create.
TEST(Vdisplay, KilledCreatorsMonitorIsReplacedByTheNextCreate)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        char c = VyraVdisplayCreate("VyraDisplay(App)") == VYRA_VDISPLAY_OK ? 'y' : 'n';
        (void)write(ready[1], &c, 1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    EXPECT_EQ(c, 'y');
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);

    ASSERT_EQ(VyraVdisplayCreate("VyraDisplay(App)"), VYRA_VDISPLAY_OK);
    XRRMonitorInfo m{};
    ASSERT_TRUE(Find("VyraDisplay(App)", &m));
    EXPECT_EQ(m.x, 1920);  // placed as if the stale one were not there
    EXPECT_EQ(Count("VyraDisplay(App)"), 1);
    EXPECT_EQ(VyraVdisplayDestroy(), VYRA_VDISPLAY_OK);
    EXPECT_EQ(Count("VyraDisplay(App)"), 0);
}

}  // namespace
