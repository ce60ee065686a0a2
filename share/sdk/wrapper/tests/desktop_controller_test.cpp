// The desktop controller on a private Xvfb with three monitors (primary first): which
// operations it overrides, what SetSharingInfo tells the projection library for windows on each
// monitor and for unusable windows, the capture protection of the mirror window's top window,
// the mouse input window that follows the touch switch, and the watch that stops sharing when
// the shared window goes away. The projection library's calls are recorded through the seam.
#include <gtest/gtest.h>  // before the X headers, whose macros it would trip over

#include "client_folders.h"
#include "corvalink_projection_records.h"
#include "vtable_slot.h"
#include "vyra_test_wait.h"
#include "windows_share_service_controller.h"
#include "vyra_os_timer.h"
#include "x11_test_server.h"

#include <X11/extensions/XTest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

using device::vyra::CorvalinkInfo;
using device::vyra::DesktopLibrarySeam;
using device::vyra::HwndInfo;
using device::vyra::ShareServiceController;
using device::vyra::WindowsShareServiceController;
using vyra::test::SlotOf;
using vyra::test::TestWindows;
using vyra::test::WaitFor;

namespace {

// What the projection library was asked; the seam's calls may come from the watch and input
// threads, so the record is locked and never destroyed.
struct LibraryCalls {
    std::mutex lock;
    std::vector<uint32_t> displayScreens;
    std::vector<CorvalinkStartSharingInfo> sharingInfos;
    std::vector<corvalink::wrapper::MirrorTouchRecord> touches;
    std::vector<uintptr_t> binds;
    uint32_t sharingResult = 0;

    void Clear()
    {
        std::lock_guard<std::mutex> guard(lock);
        displayScreens.clear();
        sharingInfos.clear();
        touches.clear();
        binds.clear();
        sharingResult = 0;
    }
};
// Each controller lives on the heap: a std::mutex has no destructor the thread checker sees, so
// a controller built later on the same stack spot would pass for the one before it, its locks
// taken in another order.
std::unique_ptr<WindowsShareServiceController> NewController()
{
    return std::make_unique<WindowsShareServiceController>();
}

LibraryCalls &Calls()
{
    static auto *calls = new LibraryCalls;
    return *calls;
}

const DesktopLibrarySeam kRecordingLibrary = {
    [] { return 0u; },
    [](uint32_t screen) {
        std::lock_guard<std::mutex> guard(Calls().lock);
        Calls().displayScreens.push_back(screen);
        return 0u;
    },
    [](const CorvalinkStartSharingInfo *info) {
        std::lock_guard<std::mutex> guard(Calls().lock);
        Calls().sharingInfos.push_back(*info);
        return Calls().sharingResult;
    },
    [](uintptr_t window) {
        std::lock_guard<std::mutex> guard(Calls().lock);
        Calls().binds.push_back(window);
        return 0u;
    },
    [](uintptr_t) { return 0u; },
    [](const uint8_t touch[CORVALINK_TOUCH_EVENT_LEN]) {
        corvalink::wrapper::MirrorTouchRecord record;
        memcpy(&record, touch, sizeof(record));
        std::lock_guard<std::mutex> guard(Calls().lock);
        Calls().touches.push_back(record);
        return 0u;
    },
};

vyra::test::XvfbServer *g_server = nullptr;

class DesktopEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        (void)device::vyra::SetDesktopLibrarySeamForTest(kRecordingLibrary);
        // The service platform's boot starts the timer thread the long-touch timer runs on.
        ASSERT_EQ(0, OsStartTimerTask(nullptr, nullptr));
        g_server = new vyra::test::XvfbServer;
        ASSERT_TRUE(g_server->Start(3000, 800,
                                    {{"P", 0, 0, 1000, 800, true},
                                     {"S", 1000, 0, 1000, 800, false},
                                     {"T", 2000, 0, 1000, 800, false}}));
    }
    void TearDown() override
    {
        delete g_server;
        g_server = nullptr;
    }
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new DesktopEnvironment);

// A controller whose StopSharing only counts (the base one would ask the library).
class CountingController : public WindowsShareServiceController {
public:
    int StopSharing() override
    {
        stops.fetch_add(1);
        return 0;
    }
    std::atomic<int> stops{0};
};

// The controller that the base-class entries of the table are read from.
class PlainController : public ShareServiceController {
};

void **VtableOf(const void *object)
{
    void **table = nullptr;
    memcpy(&table, object, sizeof(table));
    return table;
}

CorvalinkInfo WindowInfo(unsigned long window)
{
    CorvalinkInfo info{};
    info.shareType = 1;
    info.hwnd = reinterpret_cast<device::vyra::HWND>(static_cast<uintptr_t>(window));
    info.screenChoice = 0;
    return info;
}

std::vector<Window> Children(Display *d, Window w)
{
    Window root = None;
    Window parent = None;
    Window *children = nullptr;
    unsigned int n = 0;
    std::vector<Window> out;
    if (XQueryTree(d, w, &root, &parent, &children, &n) != 0) {
        out.assign(children, children + n);
        if (children != nullptr) {
            XFree(children);
        }
    }
    return out;
}

bool HasInputOnlyChild(Display *d, Window w)
{
    for (Window child : Children(d, w)) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, child, &a) != 0 && a.c_class == InputOnly) {
            return true;
        }
    }
    return false;
}

}  // namespace

TEST(DesktopControllerSlots, OverridesExactlyTheDesktopOperations)
{
    struct Row {
        size_t slot;
        size_t got;
    };
    using W = WindowsShareServiceController;
    const Row rows[] = {
        {1, SlotOf(&W::Destory)},
        {15, SlotOf(&W::GetHwnd)},
        {16, SlotOf(&W::SetSharingInfo)},
        {41, SlotOf(&W::BindRender)},
        {42, SlotOf(&W::UnBindRender)},
        {46, SlotOf(&W::CorvalinkMirrorTouchSwitch)},
        {58, SlotOf(&W::ApplyArdenhallVerifyCode)},
        {59, SlotOf(&W::StartArdenhallUploadLog)},
        {64, SlotOf(&W::GetConfigFolderPath)},
        {65, SlotOf(&W::GetWorkFolderPath)},
        {66, SlotOf(&W::GetLogFolderPath)},
        {71, SlotOf(&W::OperBeforeSetScreenShotStateCallback)},
        {72, SlotOf(&W::OperBeforeMirrorCtlStatusCallback)},
        {73, SlotOf(&W::DetectShareHandle)},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(r.slot, r.got);
    }

    // Every other operation is the base's own: compare the two tables entry by entry. The
    // destructor pair (2, 3) differs in any subclass.
    const std::set<size_t> overridden = {1, 2, 3, 15, 16, 41, 42, 46, 58, 59, 64, 65, 66, 71, 72, 73};
    auto *desktop = new WindowsShareServiceController;
    auto *plain = new PlainController;
    void **desktopTable = VtableOf(desktop);
    void **plainTable = VtableOf(plain);
    for (size_t slot = 0; slot <= 73; ++slot) {
        if (slot == 2 || slot == 3) {
            continue;
        }
        EXPECT_EQ(overridden.count(slot) == 1, desktopTable[slot] != plainTable[slot]) << "slot " << slot;
    }
    delete plain;
    delete desktop;
}

TEST(DesktopControllerSharing, WindowOnEachMonitorAndUnusableWindows)
{
    TestWindows tw;
    Window hidden = tw.Create(100, 100, 200, 200, "hidden", false);
    struct Case {
        const char *what;
        unsigned long window;
        int result;
        std::vector<uint32_t> screens;  // told to the library
        bool forwarded;                 // CorvalinkSetStartSharingInfo called
    } cases[] = {
        {"primary monitor", tw.Create(100, 100, 300, 200, "on P"), 0, {0u}, true},
        {"second monitor", tw.Create(1200, 100, 300, 200, "on S"), 0, {1u}, true},
        {"third monitor", tw.Create(2200, 100, 300, 200, "on T"), 6, {}, false},
        {"no such window", 0x7ffff0ul, 5, {}, false},
        {"unmapped window", hidden, 5, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Calls().Clear();
        auto owner = NewController();
        WindowsShareServiceController &controller = *owner;
        CorvalinkInfo info = WindowInfo(c.window);
        EXPECT_EQ(c.result, controller.SetSharingInfo(info));
        std::lock_guard<std::mutex> guard(Calls().lock);
        EXPECT_EQ(c.screens, Calls().displayScreens);
        ASSERT_EQ(c.forwarded ? 1u : 0u, Calls().sharingInfos.size());
        if (c.forwarded) {
            EXPECT_EQ(1u, Calls().sharingInfos[0].shareType);
            EXPECT_EQ(static_cast<uintptr_t>(c.window), Calls().sharingInfos[0].window);
        }
        // Stored before the checks, whatever they found.
        EXPECT_EQ(c.window, controller.SharedWindowForTest());
        EXPECT_TRUE(controller.SharingWindowForTest());
    }
}

TEST(DesktopControllerSharing, ScreenSharingAndRangeChecks)
{
    struct Case {
        int shareType;
        int screenChoice;
        uint32_t libraryResult;
        int result;
        size_t forwarded;
    } cases[] = {
        {0, 0, 0u, 0, 1}, {0, 2, 0u, 0, 1}, {0, 3, 0u, 2, 0}, {2, 0, 0u, 2, 0}, {-1, 0, 0u, 2, 0},
        {0, 1, 9u, 7, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.shareType << "/" << c.screenChoice);
        Calls().Clear();
        Calls().sharingResult = c.libraryResult;
        auto owner = NewController();
        WindowsShareServiceController &controller = *owner;
        CorvalinkInfo info{};
        info.shareType = c.shareType;
        info.screenChoice = c.screenChoice;
        EXPECT_EQ(c.result, controller.SetSharingInfo(info));
        std::lock_guard<std::mutex> guard(Calls().lock);
        EXPECT_EQ(c.forwarded, Calls().sharingInfos.size());
        EXPECT_TRUE(Calls().displayScreens.empty());
        EXPECT_FALSE(controller.SharingWindowForTest());
    }
    Calls().Clear();
}

TEST(DesktopControllerSharing, ScreenAfterWindowClearsTheWindowFlag)
{
    TestWindows tw;
    Window w = tw.Create(100, 100, 300, 200, "shared");
    auto owner = NewController();
    WindowsShareServiceController &controller = *owner;
    CorvalinkInfo window = WindowInfo(w);
    ASSERT_EQ(0, controller.SetSharingInfo(window));
    EXPECT_TRUE(controller.SharingWindowForTest());
    CorvalinkInfo screen{};
    ASSERT_EQ(0, controller.SetSharingInfo(screen));
    EXPECT_FALSE(controller.SharingWindowForTest());
    // Without a shared window the watch does not run.
    controller.DetectShareHandle();
    EXPECT_FALSE(controller.WatchRunningForTest());
}

TEST(DesktopControllerWatch, ClosedWindowStopsSharingAndDestoryEndsTheWatch)
{
    TestWindows tw;
    Window w = tw.Create(100, 100, 300, 200, "watched");
    CountingController controller;
    CorvalinkInfo info = WindowInfo(w);
    ASSERT_EQ(0, controller.SetSharingInfo(info));
    controller.DetectShareHandle();
    EXPECT_TRUE(controller.WatchRunningForTest());
    XUnmapWindow(tw.display(), w);
    tw.Sync();
    EXPECT_TRUE(WaitFor([&] { return controller.stops.load() == 1; }));

    // A new watch for a live window ends with Destory, which also forgets the window.
    Window other = tw.Create(1200, 100, 300, 200, "other");
    CorvalinkInfo second = WindowInfo(other);
    ASSERT_EQ(0, controller.SetSharingInfo(second));
    controller.DetectShareHandle();
    EXPECT_TRUE(controller.WatchRunningForTest());
    EXPECT_EQ(0, controller.Destory());
    EXPECT_FALSE(controller.WatchRunningForTest());
    EXPECT_FALSE(controller.SharingWindowForTest());
    EXPECT_EQ(0u, controller.SharedWindowForTest());
    EXPECT_EQ(1, controller.stops.load());
}

TEST(DesktopControllerWatch, ControllerDestroyedWhileWatching)
{
    TestWindows tw;
    Window w = tw.Create(100, 100, 300, 200, "watched");
    auto *controller = new CountingController;
    CorvalinkInfo info = WindowInfo(w);
    ASSERT_EQ(0, controller->SetSharingInfo(info));
    controller->DetectShareHandle();
    ASSERT_TRUE(controller->WatchRunningForTest());
    delete controller;
    // The window closing after the controller is gone reaches nothing.
    XDestroyWindow(tw.display(), w);
    tw.Sync();
}

TEST(DesktopControllerWindows, GetHwndListsTitledWindows)
{
    TestWindows tw;
    Window titled = tw.Create(100, 100, 300, 200, "Listed \xe7\xaa\x97\xe5\x8f\xa3");
    Window untitled = tw.Create(100, 100, 300, 200, "");
    auto owner = NewController();
    WindowsShareServiceController &controller = *owner;
    HwndInfo info{};
    EXPECT_EQ(0, controller.GetHwnd(info));
    std::vector<uintptr_t> listed;
    for (uint32_t i = 0; i < info.numOfWnd; ++i) {
        listed.push_back(reinterpret_cast<uintptr_t>(info.hwndList[i]));
    }
    EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), static_cast<uintptr_t>(titled)));
    EXPECT_EQ(listed.end(), std::find(listed.begin(), listed.end(), static_cast<uintptr_t>(untitled)));
}

TEST(DesktopControllerMirror, CaptureProtectionFollowsTheDeviceOnTheBoundParent)
{
    TestWindows tw;
    Display *d = tw.display();
    Window top = tw.Create(100, 100, 600, 400, "mirror top");
    Window mirror = XCreateSimpleWindow(d, top, 0, 0, 600, 400, 0, 0, 0);
    XMapWindow(d, mirror);
    tw.Sync();
    auto owner = NewController();
    WindowsShareServiceController &controller = *owner;
    ASSERT_EQ(0, controller.CorvalinkMirrorTouchSwitch(false));
    // Protected from the start.
    ASSERT_EQ(0, controller.BindRender(mirror));
    EXPECT_EQ(VYRA_DESK_AFFINITY_EXCLUDE, VyraDeskGetCaptureAffinity(top));

    CorvalinkMirrorStatus status{};  // the library's mirror status record
    struct Case {
        uint32_t id;
        uint32_t param1;
        uint32_t screenShotState;  // the mirror status's eighth value
        bool withData;
        uint32_t affinity;
        bool consumed;
    } cases[] = {
        {208u, 1u, 0u, false, VYRA_DESK_AFFINITY_NONE, true},
        {208u, 0u, 0u, false, VYRA_DESK_AFFINITY_EXCLUDE, true},
        {204u, 0u, 1u, true, VYRA_DESK_AFFINITY_NONE, false},
        {204u, 0u, 0u, true, VYRA_DESK_AFFINITY_EXCLUDE, false},
        {208u, 1u, 0u, false, VYRA_DESK_AFFINITY_NONE, true},
        {204u, 0u, 0u, false, VYRA_DESK_AFFINITY_NONE, true},  // no record: consumed, nothing changes
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " " << c.param1 << " " << c.screenShotState);
        status.screenShotState = static_cast<int32_t>(c.screenShotState);
        bool consumed = false;
        controller.OperationBeforeCallback(c.id, c.param1, 0u, c.withData ? &status : nullptr, consumed);
        EXPECT_EQ(c.consumed, consumed);
        EXPECT_EQ(c.affinity, VyraDeskGetCaptureAffinity(top));
        EXPECT_EQ(VYRA_DESK_AFFINITY_NONE, VyraDeskGetCaptureAffinity(mirror));
    }
    ASSERT_EQ(0, controller.UnBindRender(mirror));
    // Unbound: the state is kept for the next binding but no window is touched.
    bool consumed = false;
    controller.OperationBeforeCallback(208u, 0u, 0u, nullptr, consumed);
    EXPECT_EQ(VYRA_DESK_AFFINITY_NONE, VyraDeskGetCaptureAffinity(top));
    ASSERT_EQ(0, controller.BindRender(mirror));
    EXPECT_EQ(VYRA_DESK_AFFINITY_EXCLUDE, VyraDeskGetCaptureAffinity(top));
    ASSERT_EQ(0, controller.UnBindRender(mirror));
    XDestroyWindow(d, top);
    tw.Sync();
}

// The protection belongs to the binding: the top window outlives it (hidden, shown again for
// the next mirror), and a binding under another top window, or the controller's end, takes the
// protection away from the old one.
TEST(DesktopControllerMirror, CaptureProtectionLeavesWithTheBinding)
{
    TestWindows tw;
    Display *d = tw.display();
    Window firstTop = tw.Create(100, 100, 600, 400, "first mirror top");
    Window first = XCreateSimpleWindow(d, firstTop, 0, 0, 600, 400, 0, 0, 0);
    Window secondTop = tw.Create(800, 100, 600, 400, "second mirror top");
    Window second = XCreateSimpleWindow(d, secondTop, 0, 0, 600, 400, 0, 0, 0);
    XMapWindow(d, first);
    XMapWindow(d, second);
    tw.Sync();
    {
        auto owner = NewController();
        WindowsShareServiceController &controller = *owner;
        ASSERT_EQ(0, controller.CorvalinkMirrorTouchSwitch(false));
        ASSERT_EQ(0, controller.BindRender(first));
        ASSERT_EQ(VYRA_DESK_AFFINITY_EXCLUDE, VyraDeskGetCaptureAffinity(firstTop));
        ASSERT_EQ(0, controller.UnBindRender(first));
        EXPECT_EQ(VYRA_DESK_AFFINITY_NONE, VyraDeskGetCaptureAffinity(firstTop));

        // A second binding without an unbinding moves the protection to its own top window.
        ASSERT_EQ(0, controller.BindRender(first));
        ASSERT_EQ(0, controller.BindRender(second));
        EXPECT_EQ(VYRA_DESK_AFFINITY_NONE, VyraDeskGetCaptureAffinity(firstTop));
        EXPECT_EQ(VYRA_DESK_AFFINITY_EXCLUDE, VyraDeskGetCaptureAffinity(secondTop));
        // The same top window bound again keeps it.
        ASSERT_EQ(0, controller.BindRender(second));
        EXPECT_EQ(VYRA_DESK_AFFINITY_EXCLUDE, VyraDeskGetCaptureAffinity(secondTop));
    }
    // The controller ended while bound.
    EXPECT_EQ(VYRA_DESK_AFFINITY_NONE, VyraDeskGetCaptureAffinity(secondTop));
    XDestroyWindow(d, firstTop);
    XDestroyWindow(d, secondTop);
    tw.Sync();
}

TEST(DesktopControllerMirror, InputWindowFollowsTheTouchSwitch)
{
    TestWindows tw;
    Display *d = tw.display();
    Window top = tw.Create(1100, 100, 600, 400, "mirror top");
    Window mirror = XCreateSimpleWindow(d, top, 0, 0, 600, 400, 0, 0, 0);
    XMapWindow(d, mirror);
    tw.Sync();
    Calls().Clear();
    auto owner = NewController();
    WindowsShareServiceController &controller = *owner;
    ASSERT_EQ(0, controller.BindRender(mirror));
    {
        std::lock_guard<std::mutex> guard(Calls().lock);
        EXPECT_EQ(std::vector<uintptr_t>{mirror}, Calls().binds);
    }
    EXPECT_TRUE(HasInputOnlyChild(d, mirror));

    // A click on the mirror becomes a press, a move and a release at the same point.
    XTestFakeMotionEvent(d, -1, 1100 + 50, 100 + 40, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    ASSERT_TRUE(WaitFor([] {
        std::lock_guard<std::mutex> guard(Calls().lock);
        return !Calls().touches.empty() && Calls().touches.back().action == corvalink::wrapper::kTouchRelease;
    }));
    {
        std::lock_guard<std::mutex> guard(Calls().lock);
        const auto &t = Calls().touches;
        ASSERT_GE(t.size(), 3u);
        EXPECT_EQ(corvalink::wrapper::kTouchPress, t.front().action);
        EXPECT_EQ(1, t.front().count);
        EXPECT_EQ(600, t.front().width);
        EXPECT_EQ(400, t.front().height);
        EXPECT_EQ(50.0f, t.front().x);
        EXPECT_EQ(40.0f, t.front().y);
        EXPECT_EQ(corvalink::wrapper::kTouchMove, t[t.size() - 2].action);
        EXPECT_EQ(static_cast<int32_t>(t.size()), t.back().count);
        EXPECT_EQ(t.back().count, t.back().countAgain);
    }

    struct Step {
        bool on;
        bool inputWindow;
    } steps[] = {{false, false}, {false, false}, {true, true}, {true, true}, {false, false}};
    for (const Step &s : steps) {
        EXPECT_EQ(0, controller.CorvalinkMirrorTouchSwitch(s.on));
        EXPECT_EQ(s.inputWindow, HasInputOnlyChild(d, mirror)) << s.on;
    }
    // The switch keeps its value across bindings.
    ASSERT_EQ(0, controller.UnBindRender(mirror));
    ASSERT_EQ(0, controller.BindRender(mirror));
    EXPECT_FALSE(HasInputOnlyChild(d, mirror));
    EXPECT_EQ(0, controller.CorvalinkMirrorTouchSwitch(true));
    EXPECT_TRUE(HasInputOnlyChild(d, mirror));
    ASSERT_EQ(0, controller.UnBindRender(mirror));
    EXPECT_FALSE(HasInputOnlyChild(d, mirror));
    // Switching on without a bound window needs no input window and succeeds.
    EXPECT_EQ(0, controller.CorvalinkMirrorTouchSwitch(true));
    XDestroyWindow(d, top);
    tw.Sync();
}

TEST(DesktopControllerMirror, HeldButtonRepeatsTheLastPoint)
{
    TestWindows tw;
    Display *d = tw.display();
    Window mirror = tw.Create(2100, 100, 400, 300, "held");
    Calls().Clear();
    auto owner = NewController();
    WindowsShareServiceController &controller = *owner;
    ASSERT_EQ(0, controller.BindRender(mirror));
    XTestFakeMotionEvent(d, -1, 2100 + 30, 100 + 20, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XSync(d, False);
    auto moves = [] {
        std::lock_guard<std::mutex> guard(Calls().lock);
        return std::count_if(Calls().touches.begin(), Calls().touches.end(),
                             [](const corvalink::wrapper::MirrorTouchRecord &t) {
                                 return t.action == corvalink::wrapper::kTouchMove;
                             });
    };
    // The long-touch timer sends the pressed point again while the button is held.
    EXPECT_TRUE(WaitFor([&] { return moves() >= 3; }));
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    ASSERT_TRUE(WaitFor([] {
        std::lock_guard<std::mutex> guard(Calls().lock);
        return !Calls().touches.empty() && Calls().touches.back().action == corvalink::wrapper::kTouchRelease;
    }));
    ASSERT_EQ(0, controller.UnBindRender(mirror));
    std::lock_guard<std::mutex> guard(Calls().lock);
    const auto &t = Calls().touches;
    ASSERT_GE(t.size(), 5u);
    EXPECT_EQ(corvalink::wrapper::kTouchPress, t.front().action);
    for (size_t i = 0; i < t.size(); ++i) {
        EXPECT_EQ(static_cast<int32_t>(i + 1), t[i].count);
        EXPECT_EQ(30.0f, t[i].x);
        EXPECT_EQ(20.0f, t[i].y);
    }
}

// The input goes away while the button is held down on the mirror: the device keeps the point it
// was last sent (no move or release at a corner) and the long-touch repeats stop.
TEST(DesktopControllerMirror, InputRemovedUnderAHeldButtonSendsNothingMore)
{
    enum class Removal { Unbind, TouchOff };
    for (Removal removal : {Removal::Unbind, Removal::TouchOff}) {
        TestWindows tw;
        Display *d = tw.display();
        Window mirror = tw.Create(2100, 100, 400, 300, "held away");
        Calls().Clear();
        auto owner = NewController();
        WindowsShareServiceController &controller = *owner;
        ASSERT_EQ(0, controller.CorvalinkMirrorTouchSwitch(true));
        ASSERT_EQ(0, controller.BindRender(mirror));
        XTestFakeMotionEvent(d, -1, 2100 + 30, 100 + 20, CurrentTime);
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XSync(d, False);
        ASSERT_TRUE(WaitFor([] {
            std::lock_guard<std::mutex> guard(Calls().lock);
            return Calls().touches.size() >= 2u;  // the press and a long-touch repeat
        }));
        if (removal == Removal::Unbind) {
            ASSERT_EQ(0, controller.UnBindRender(mirror));
        } else {
            ASSERT_EQ(0, controller.CorvalinkMirrorTouchSwitch(false));
        }
        size_t sent = 0;
        {
            std::lock_guard<std::mutex> guard(Calls().lock);
            sent = Calls().touches.size();
            for (const auto &t : Calls().touches) {
                EXPECT_NE(corvalink::wrapper::kTouchRelease, t.action) << static_cast<int>(removal);
                EXPECT_EQ(30.0f, t.x) << static_cast<int>(removal);
                EXPECT_EQ(20.0f, t.y) << static_cast<int>(removal);
            }
        }
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XSync(d, False);
        if (removal == Removal::TouchOff) {
            ASSERT_EQ(0, controller.UnBindRender(mirror));
        }
        // The timer is gone with the binding: what was sent is all that is ever sent.
        std::lock_guard<std::mutex> guard(Calls().lock);
        EXPECT_EQ(sent, Calls().touches.size()) << static_cast<int>(removal);
    }
}

// A second binding without an unbinding of the first: the input window follows to the new
// mirror window and leaves the old one.
TEST(DesktopControllerMirror, SecondBindingMovesTheInputWindow)
{
    TestWindows tw;
    Display *d = tw.display();
    Window first = tw.Create(1100, 100, 300, 200, "first mirror");
    Window second = tw.Create(1500, 100, 300, 200, "second mirror");
    auto owner = NewController();
    WindowsShareServiceController &controller = *owner;
    ASSERT_EQ(0, controller.CorvalinkMirrorTouchSwitch(true));
    ASSERT_EQ(0, controller.BindRender(first));
    EXPECT_TRUE(HasInputOnlyChild(d, first));
    ASSERT_EQ(0, controller.BindRender(second));
    EXPECT_TRUE(HasInputOnlyChild(d, second));
    EXPECT_FALSE(HasInputOnlyChild(d, first));
    ASSERT_EQ(0, controller.UnBindRender(second));
    EXPECT_FALSE(HasInputOnlyChild(d, second));
}

TEST(DesktopControllerMirror, TouchSwitchOnAVanishedWindowFails)
{
    TestWindows tw;
    Display *d = tw.display();
    Window top = tw.Create(100, 100, 300, 200, "gone");
    auto owner = NewController();
    WindowsShareServiceController &controller = *owner;
    ASSERT_EQ(0, controller.CorvalinkMirrorTouchSwitch(false));
    ASSERT_EQ(0, controller.BindRender(top));
    XDestroyWindow(d, top);
    tw.Sync();
    EXPECT_EQ(1, controller.CorvalinkMirrorTouchSwitch(true));
    ASSERT_EQ(0, controller.UnBindRender(top));
}

TEST(DesktopControllerInstance, TheSdkCreatesTheDesktopController)
{
    ShareServiceController *instance = ShareServiceController::GetInstance();
    ASSERT_NE(nullptr, instance);
    EXPECT_NE(nullptr, dynamic_cast<WindowsShareServiceController *>(instance));
    EXPECT_EQ(instance, ShareServiceController::GetInstance());
}

TEST(DesktopControllerFolders, WhereThePathsRuleSays)
{
    // The test program's folder is writable: a portable install keeps everything beside it.
    const vyra::client::ClientFolders rule = vyra::client::ClientFoldersOfProcess();
    auto owner = NewController();
    WindowsShareServiceController &controller = *owner;
    std::string config = controller.GetConfigFolderPath();
    ASSERT_GT(config.size(), strlen("/config"));
    EXPECT_EQ("/config", config.substr(config.size() - 7));
    EXPECT_EQ(rule.programDir + "config", config);
    EXPECT_EQ(rule.programDir + "log/", controller.GetLogFolderPath());
    EXPECT_EQ(rule.programDir, controller.GetWorkFolderPath());
}

TEST(DesktopControllerFolders, ReadOnlyInstallKeepsSettingsAndLogInTheUsersFolders)
{
    struct Row {
        bool writable;
        const char *stateHome;
        const char *configHome;
        std::string user;
        std::string sdkLog;
    } rows[] = {
        {true, "/x/state", "/x/config", "/opt/corvalink/", "/opt/corvalink/log/"},
        {false, "/x/state", "/x/config", "/x/config/Corvalink/", "/x/state/Corvalink/sdklog/"},
        // Relative XDG values are ignored: the home fallbacks stand.
        {false, "state", "", "/home/u/.config/Corvalink/", "/home/u/.local/state/Corvalink/sdklog/"},
    };
    for (const Row &r : rows) {
        auto env = [&r](const char *name) -> std::string {
            const std::string n = name;
            if (n == "XDG_STATE_HOME") {
                return r.stateHome;
            }
            if (n == "XDG_CONFIG_HOME") {
                return r.configHome;
            }
            return n == "HOME" ? "/home/u" : "";
        };
        const vyra::client::ClientFolders f = vyra::client::ClientFoldersResolve("/opt/corvalink", env, r.writable);
        EXPECT_EQ("/opt/corvalink/config/", f.configDir) << r.writable;
        EXPECT_EQ(r.user, f.userDir) << r.writable << r.stateHome;
        EXPECT_EQ(r.sdkLog, f.sdkLogDir) << r.writable << r.stateHome;
    }
}
