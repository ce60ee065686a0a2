// Monitors, the window list, window state, the shared-window watch and capture exclusion on a
// private X server with three monitors: B (left), A (primary, middle), C (small, right).
#include <gtest/gtest.h>  // before the X headers, whose macros it would trip over

#include "vyra_desktop.h"
#include "x11_test_server.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using vyra::test::TestWindows;
using vyra::test::XvfbServer;

namespace {

XvfbServer *g_server = nullptr;

class XServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_server = new XvfbServer;
        ASSERT_TRUE(g_server->Start(4480, 1080,
                                    {{"A", 1920, 0, 1920, 1080, true},
                                     {"B", 0, 0, 1920, 1080, false},
                                     {"C", 3840, 0, 640, 480, false}}));
    }
    void TearDown() override
    {
        delete g_server;
        g_server = nullptr;
    }
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new XServerEnvironment);

std::vector<std::string> MonitorNames()
{
    VyraDeskMonitor list[VYRA_DESK_MONITOR_MAX];
    uint32_t n = 0;
    EXPECT_EQ(VYRA_DESK_OK, VyraDeskGetMonitors(list, VYRA_DESK_MONITOR_MAX, &n));
    std::vector<std::string> names;
    for (uint32_t i = 0; i < n; ++i) {
        names.push_back(list[i].name);
    }
    return names;
}

using Listed = std::vector<std::pair<VyraDeskWindow, std::string>>;

Listed ListWindows()
{
    Listed listed;
    EXPECT_EQ(VYRA_DESK_OK, VyraDeskEnumWindows(
                                [](void *ctx, VyraDeskWindow w, const char *title) {
                                    static_cast<Listed *>(ctx)->emplace_back(w, title);
                                    return 1;
                                },
                                &listed));
    return listed;
}

}  // namespace

TEST(DesktopMonitors, PrimaryFirstThenServerOrderWithGeometry)
{
    VyraDeskMonitor list[VYRA_DESK_MONITOR_MAX];
    uint32_t n = 0;
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskGetMonitors(list, VYRA_DESK_MONITOR_MAX, &n));
    ASSERT_EQ(3u, n);
    EXPECT_STREQ("A", list[0].name);
    EXPECT_EQ(1, list[0].primary);
    EXPECT_EQ(1920, list[0].x);
    std::vector<std::string> rest = {list[1].name, list[2].name};
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ((std::vector<std::string>{"B", "C"}), rest);
    for (uint32_t i = 1; i < n; ++i) {
        EXPECT_EQ(0, list[i].primary);
    }
    // A short array takes the first monitors only.
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskGetMonitors(list, 1, &n));
    EXPECT_EQ(1u, n);
    EXPECT_STREQ("A", list[0].name);
    EXPECT_EQ(VYRA_DESK_ERR_PARAM, VyraDeskGetMonitors(list, 1, nullptr));
}

// The monitor "A" took over the server's one output; "B" and "C" have none, so they show
// through their own names, at the rate of the server's one CRTC, whose picture holds them. Xvfb's
// output runs a mode whose refresh rate the call computes.
TEST(DesktopMonitors, OutputsAlignWithTheMonitorList)
{
    VyraDeskMonitor mon[VYRA_DESK_MONITOR_MAX];
    VyraDeskMonitorOutput out[VYRA_DESK_MONITOR_MAX];
    uint32_t n = 0;
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskGetMonitorOutputs(mon, out, VYRA_DESK_MONITOR_MAX, &n));
    ASSERT_EQ(3u, n);
    EXPECT_STREQ("A", mon[0].name);
    EXPECT_STRNE("A", out[0].output);
    EXPECT_NE('\0', out[0].output[0]);
    EXPECT_GE(out[0].refresh, 0);
    for (uint32_t i = 0; i < n; ++i) {
        EXPECT_EQ(1, out[i].active) << mon[i].name;
        if (i > 0) {
            EXPECT_STREQ(mon[i].name, out[i].output);
            EXPECT_EQ(out[0].refresh, out[i].refresh) << mon[i].name;
        }
    }
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskGetMonitorOutputs(mon, out, 1, &n));
    EXPECT_EQ(1u, n);
    EXPECT_EQ(VYRA_DESK_ERR_PARAM, VyraDeskGetMonitorOutputs(nullptr, out, 1, &n));
    EXPECT_EQ(VYRA_DESK_ERR_PARAM, VyraDeskGetMonitorOutputs(mon, out, 1, nullptr));
}

TEST(DesktopWindows, ListsMappedApplicationWindowsTopmostFirstWithUtf8Titles)
{
    TestWindows tw;
    Window plain = tw.Create(10, 10, 50, 50, "Plain ICCCM name", true, false, false);
    Window unicode = tw.Create(20, 20, 50, 50, u8"Präsentation — 会议记录");
    Window unmapped = tw.Create(30, 30, 50, 50, "Never mapped", false);
    Window popup = tw.Create(40, 40, 50, 50, "Popup menu", true, true);
    Window untitled = tw.Create(50, 50, 50, 50);

    Listed listed = ListWindows();
    auto pos = [&](Window w) {
        return std::find_if(listed.begin(), listed.end(), [&](const auto &e) { return e.first == w; }) -
               listed.begin();
    };
    ASSERT_LT(pos(plain), static_cast<long>(listed.size()));
    ASSERT_LT(pos(unicode), static_cast<long>(listed.size()));
    EXPECT_EQ("Plain ICCCM name", listed[static_cast<size_t>(pos(plain))].second);
    EXPECT_EQ(u8"Präsentation — 会议记录", listed[static_cast<size_t>(pos(unicode))].second);
    // Created later stands higher: the walk goes from the top down.
    EXPECT_LT(pos(untitled), pos(unicode));
    EXPECT_LT(pos(unicode), pos(plain));
    EXPECT_EQ("", listed[static_cast<size_t>(pos(untitled))].second);
    EXPECT_EQ(static_cast<long>(listed.size()), pos(unmapped));
    EXPECT_EQ(static_cast<long>(listed.size()), pos(popup));

    // The visitor ends the walk.
    int seen = 0;
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskEnumWindows(
                                [](void *ctx, VyraDeskWindow, const char *) {
                                    ++*static_cast<int *>(ctx);
                                    return 0;
                                },
                                &seen));
    EXPECT_EQ(1, seen);
    for (Window w : {plain, unicode, unmapped, popup, untitled}) {
        XDestroyWindow(tw.display(), w);
    }
    tw.Sync();
}

TEST(DesktopWindows, StateOfMappedUnmappedDestroyedAndForeignIds)
{
    TestWindows tw;
    Window mapped = tw.Create(10, 10, 50, 50, "mapped");
    Window unmapped = tw.Create(10, 10, 50, 50, "unmapped", false);
    Window destroyed = tw.Create(10, 10, 50, 50, "destroyed");
    XDestroyWindow(tw.display(), destroyed);
    tw.Sync();
    struct Case {
        VyraDeskWindow window;
        VyraDeskWindowState expected;
    } cases[] = {
        {mapped, {1, 1, 1}},
        {unmapped, {1, 0, 1}},
        {destroyed, {0, 0, 0}},
        {0, {0, 0, 0}},
        {0x1FFFFFFFFull, {0, 0, 0}},  // wider than any X id
    };
    for (const Case &c : cases) {
        VyraDeskWindowState s{7, 7, 7};
        ASSERT_EQ(VYRA_DESK_OK, VyraDeskGetWindowState(c.window, &s));
        EXPECT_EQ(c.expected.exists, s.exists) << std::hex << c.window;
        EXPECT_EQ(c.expected.visible, s.visible) << std::hex << c.window;
        EXPECT_EQ(c.expected.enabled, s.enabled) << std::hex << c.window;
    }
    XDestroyWindow(tw.display(), mapped);
    XDestroyWindow(tw.display(), unmapped);
    tw.Sync();
}

TEST(DesktopWindows, ParentOfChildAndTopLevelWindows)
{
    TestWindows tw;
    Display *d = tw.display();
    Window top = tw.Create(10, 10, 200, 200, "top");
    Window child = XCreateSimpleWindow(d, top, 0, 0, 50, 50, 0, 0, 0);
    Window grandchild = XCreateSimpleWindow(d, child, 0, 0, 10, 10, 0, 0, 0);
    // A client framed by a window manager: the frame is a child of the root, the client has
    // the manager's state property.
    Window frame = tw.Create(300, 10, 200, 200, "frame");
    Window framed = XCreateSimpleWindow(d, frame, 0, 20, 200, 180, 0, 0, 0);
    long normal[2] = {NormalState, None};
    Atom wmState = XInternAtom(d, "WM_STATE", False);
    XChangeProperty(d, framed, wmState, wmState, 32, PropModeReplace, reinterpret_cast<unsigned char *>(normal), 2);
    tw.Sync();
    struct Case {
        Window window;
        VyraDeskWindow parent;
    } cases[] = {{top, 0}, {child, top}, {grandchild, child}, {framed, 0}};
    for (const Case &c : cases) {
        VyraDeskWindow parent = 99;
        ASSERT_EQ(VYRA_DESK_OK, VyraDeskGetParentWindow(c.window, &parent));
        EXPECT_EQ(c.parent, parent) << std::hex << c.window;
    }
    XDestroyWindow(d, top);
    XDestroyWindow(d, frame);
    tw.Sync();
    VyraDeskWindow parent = 99;
    EXPECT_EQ(VYRA_DESK_ERR_WINDOW, VyraDeskGetParentWindow(child, &parent));
    EXPECT_EQ(VYRA_DESK_ERR_PARAM, VyraDeskGetParentWindow(0, &parent));
}

TEST(DesktopWindows, MonitorOfAWindowIsTheOneHoldingMostOfIt)
{
    TestWindows tw;
    struct Case {
        int x, y, w, h;
        const char *monitor;
    } cases[] = {
        {2000, 100, 300, 300, "A"},
        {100, 100, 300, 300, "B"},
        {1800, 100, 300, 300, "A"},  // 120 px on B, 180 px on A
        {3700, 100, 300, 300, "C"},  // 140 px on A, 160 px on C
        {4300, 500, 100, 100, "C"},  // just below C, on no monitor: the nearest
    };
    std::vector<std::string> names = MonitorNames();
    for (const Case &c : cases) {
        Window w = tw.Create(c.x, c.y, c.w, c.h, "placed");
        VyraDeskMonitor m{};
        uint32_t index = 99;
        ASSERT_EQ(VYRA_DESK_OK, VyraDeskGetWindowMonitor(w, &m, &index));
        EXPECT_STREQ(c.monitor, m.name) << c.x;
        EXPECT_EQ(c.monitor, names[index]) << c.x;
        XDestroyWindow(tw.display(), w);
        tw.Sync();
    }
    Window gone = tw.Create(0, 0, 10, 10, "gone");
    XDestroyWindow(tw.display(), gone);
    tw.Sync();
    EXPECT_EQ(VYRA_DESK_ERR_WINDOW, VyraDeskGetWindowMonitor(gone, nullptr, nullptr));
}

TEST(DesktopWatch, SeesMovesAcrossMonitorsUnmapAndDestroy)
{
    TestWindows tw;
    Window w = tw.Create(100, 100, 300, 300, "shared");
    VyraDeskWatch *watch = nullptr;
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskWatchOpen(w, &watch));
    VyraDeskWindowState s{};
    int32_t onPrimary = -1;
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskWatchQuery(watch, &s, &onPrimary));
    EXPECT_EQ(1, s.visible);
    EXPECT_EQ(0, onPrimary);

    XMoveWindow(tw.display(), w, 2200, 100);
    tw.Sync();
    // The change wakes the wait long before its time-out.
    EXPECT_EQ(1, VyraDeskWatchWait(watch, 60000));
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskWatchQuery(watch, &s, &onPrimary));
    EXPECT_EQ(1, onPrimary);

    EXPECT_EQ(0, VyraDeskWatchWait(watch, 0));  // nothing happened since

    XUnmapWindow(tw.display(), w);
    tw.Sync();
    EXPECT_EQ(1, VyraDeskWatchWait(watch, 60000));
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskWatchQuery(watch, &s, &onPrimary));
    EXPECT_EQ(1, s.exists);
    EXPECT_EQ(0, s.visible);

    XDestroyWindow(tw.display(), w);
    tw.Sync();
    EXPECT_EQ(1, VyraDeskWatchWait(watch, 60000));
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskWatchQuery(watch, &s, &onPrimary));
    EXPECT_EQ(0, s.exists);
    VyraDeskWatchClose(watch);
}

TEST(DesktopCaptureExclusion, TableAndBlackenedExcludedWindows)
{
    TestWindows tw;
    Window excluded = tw.Create(10, 20, 30, 40, "excluded");
    Window hidden = tw.Create(100, 20, 30, 40, "hidden excluded");
    XUnmapWindow(tw.display(), hidden);
    // A minimised client: unmapped with the window manager's iconic state, nothing of it shown.
    Window minimised = tw.Create(150, 20, 30, 40, "minimised excluded");
    XUnmapWindow(tw.display(), minimised);
    const Atom wmState = XInternAtom(tw.display(), "WM_STATE", False);
    const long iconic[2] = {IconicState, 0};
    XChangeProperty(tw.display(), minimised, wmState, wmState, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(iconic), 2);
    tw.Sync();

    EXPECT_EQ(VYRA_DESK_AFFINITY_NONE, VyraDeskGetCaptureAffinity(excluded));
    const uint32_t before = VyraDeskExcludedCount();
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskSetCaptureAffinity(excluded, VYRA_DESK_AFFINITY_EXCLUDE));
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskSetCaptureAffinity(hidden, VYRA_DESK_AFFINITY_EXCLUDE));
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskSetCaptureAffinity(minimised, VYRA_DESK_AFFINITY_EXCLUDE));
    EXPECT_EQ(before + 3, VyraDeskExcludedCount());
    EXPECT_EQ(VYRA_DESK_AFFINITY_EXCLUDE, VyraDeskGetCaptureAffinity(excluded));
    EXPECT_EQ(VYRA_DESK_ERR_PARAM, VyraDeskSetCaptureAffinity(excluded, 2));
    EXPECT_EQ(VYRA_DESK_ERR_PARAM, VyraDeskSetCaptureAffinity(0, VYRA_DESK_AFFINITY_EXCLUDE));

    // A capture of the area (0,0)-(200,100), every pixel white; blanked over a connection of the
    // library's own and over the caller's.
    const int width = 200;
    const int height = 100;
    std::vector<uint8_t> image(width * height * 4, 0xFF);
    auto pixel = [&](int x, int y) { return image[static_cast<size_t>(y * width + x) * 4]; };
    Display *caller = XOpenDisplay(nullptr);
    ASSERT_NE(caller, nullptr);
    for (Display *on : {static_cast<Display *>(nullptr), caller}) {
        std::fill(image.begin(), image.end(), 0xFF);
        ASSERT_EQ(VYRA_DESK_OK, on == nullptr ? VyraDeskBlankExcluded(image.data(), 0, 0, width, height, width * 4)
                                              : VyraDeskBlankExcludedOn(on, image.data(), 0, 0, width, height,
                                                                        width * 4));
        EXPECT_EQ(0, pixel(10, 20));
        EXPECT_EQ(0, pixel(39, 59));
        EXPECT_EQ(0xFF, pixel(40, 59));
        EXPECT_EQ(0xFF, pixel(39, 60));
        EXPECT_EQ(0xFF, pixel(9, 20));
        EXPECT_EQ(0xFF, pixel(110, 30));  // unmapped: nothing of it is on the screen
        EXPECT_EQ(0xFF, pixel(160, 30));  // minimised: neither
    }
    EXPECT_EQ(VYRA_DESK_ERR_PARAM, VyraDeskBlankExcludedOn(nullptr, image.data(), 0, 0, width, height, width * 4));
    EXPECT_EQ(VYRA_DESK_ERR_PARAM, VyraDeskBlankExcludedOn(caller, image.data(), 0, 0, width, height, width * 4 - 1));
    XCloseDisplay(caller);

    // Allowing capture again forgets the window.
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskSetCaptureAffinity(excluded, VYRA_DESK_AFFINITY_NONE));
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskSetCaptureAffinity(hidden, VYRA_DESK_AFFINITY_NONE));
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskSetCaptureAffinity(minimised, VYRA_DESK_AFFINITY_NONE));
    EXPECT_EQ(before, VyraDeskExcludedCount());
    std::fill(image.begin(), image.end(), 0xFF);
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskBlankExcluded(image.data(), 0, 0, width, height, width * 4));
    EXPECT_EQ(0xFF, pixel(10, 20));
    XDestroyWindow(tw.display(), excluded);
    XDestroyWindow(tw.display(), hidden);
    XDestroyWindow(tw.display(), minimised);
    tw.Sync();
}

TEST(DesktopCaptureExclusion, EntriesLeaveWithTheirWindows)
{
    TestWindows tw;
    Window kept = tw.Create(10, 20, 30, 40, "kept");
    Window closed = tw.Create(100, 20, 30, 40, "closed");
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskSetCaptureAffinity(kept, VYRA_DESK_AFFINITY_EXCLUDE_FROM_CAPTURE));
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskSetCaptureAffinity(closed, VYRA_DESK_AFFINITY_EXCLUDE_FROM_CAPTURE));
    XDestroyWindow(tw.display(), closed);
    tw.Sync();
    std::vector<uint8_t> image(64 * 64 * 4, 0xFF);
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskBlankExcluded(image.data(), 0, 0, 64, 64, 64 * 4));
    // The id of a closed window may come back for any window: it is no longer excluded.
    EXPECT_EQ(VYRA_DESK_AFFINITY_NONE, VyraDeskGetCaptureAffinity(closed));
    EXPECT_EQ(VYRA_DESK_AFFINITY_EXCLUDE_FROM_CAPTURE, VyraDeskGetCaptureAffinity(kept));
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskSetCaptureAffinity(kept, VYRA_DESK_AFFINITY_NONE));
    XDestroyWindow(tw.display(), kept);
    tw.Sync();
}
