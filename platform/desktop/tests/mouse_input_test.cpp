// Mouse input over a window: an input-only child of our own takes the left button's press, the
// moves while it is held (also outside the window) and the release; the input window follows
// the window's size and is gone after the stop. Input comes from the XTest extension.
#include <gtest/gtest.h>  // before the X headers, whose macros it would trip over

#include "vyra_desktop.h"
#include "vyra_test_wait.h"
#include "x11_test_server.h"

#include <X11/extensions/XTest.h>

#include <mutex>
#include <vector>

using vyra::test::TestWindows;
using vyra::test::WaitFor;

namespace {

struct Seen {
    int action, x, y, width, height;
    bool operator==(const Seen &o) const
    {
        return action == o.action && x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

// Outlives the input threads of every test.
struct Recorder {
    std::mutex lock;
    std::vector<Seen> seen;
    static void Callback(void *ctx, int32_t action, int32_t x, int32_t y, int32_t w, int32_t h)
    {
        auto *r = static_cast<Recorder *>(ctx);
        std::lock_guard<std::mutex> guard(r->lock);
        r->seen.push_back({action, x, y, w, h});
    }
    std::vector<Seen> Take()
    {
        std::lock_guard<std::mutex> guard(lock);
        return seen;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(lock);
        return seen.size();
    }
};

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

void Fake(Display *d, int x, int y)
{
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XSync(d, False);
}

void Button(Display *d, unsigned button, bool down)
{
    XTestFakeButtonEvent(d, button, down ? True : False, CurrentTime);
    XSync(d, False);
}

}  // namespace

TEST(DesktopMouseInput, LeftButtonPressMovesInsideAndOutsideAndRelease)
{
    TestWindows tw;
    Display *d = tw.display();
    Window mirror = tw.Create(2100, 100, 400, 300, "mirror");
    Recorder rec;
    VyraDeskMouseInput *input = nullptr;
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskMouseInputStart(mirror, Recorder::Callback, &rec, &input));
    Window inputWindow = static_cast<Window>(VyraDeskMouseInputWindow(input));
    EXPECT_EQ(std::vector<Window>{inputWindow}, Children(d, mirror));

    Fake(d, 2150, 140);
    Button(d, 3, true);  // other buttons are not touches
    Button(d, 3, false);
    Button(d, 1, true);
    Fake(d, 2160, 145);
    Fake(d, 2600, 500);  // outside the window while held
    Button(d, 1, false);
    Fake(d, 2200, 200);  // not held: no move
    Button(d, 1, true);
    Button(d, 1, false);
    ASSERT_TRUE(WaitFor([&] { return rec.Count() >= 6; }));
    std::vector<Seen> expected = {
        {VYRA_DESK_MOUSE_PRESS, 50, 40, 400, 300},   {VYRA_DESK_MOUSE_MOVE, 60, 45, 400, 300},
        {VYRA_DESK_MOUSE_MOVE, 500, 400, 400, 300},  {VYRA_DESK_MOUSE_RELEASE, 500, 400, 400, 300},
        {VYRA_DESK_MOUSE_PRESS, 100, 100, 400, 300}, {VYRA_DESK_MOUSE_RELEASE, 100, 100, 400, 300},
    };
    EXPECT_EQ(expected, rec.Take());

    VyraDeskMouseInputStop(input);
    EXPECT_TRUE(Children(d, mirror).empty());
    XDestroyWindow(d, mirror);
    tw.Sync();
}

TEST(DesktopMouseInput, InputWindowFollowsTheWindowSize)
{
    TestWindows tw;
    Display *d = tw.display();
    Window mirror = tw.Create(2100, 100, 400, 300, "mirror");
    Recorder rec;
    VyraDeskMouseInput *input = nullptr;
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskMouseInputStart(mirror, Recorder::Callback, &rec, &input));
    XResizeWindow(d, mirror, 600, 350);
    tw.Sync();
    Window inputWindow = static_cast<Window>(VyraDeskMouseInputWindow(input));
    ASSERT_TRUE(WaitFor([&] {
        XWindowAttributes a;
        return XGetWindowAttributes(d, inputWindow, &a) != 0 && a.width == 600 && a.height == 350;
    }));
    // A press on the grown part reaches the input window with the new size.
    Fake(d, 2100 + 550, 100 + 320);
    Button(d, 1, true);
    Button(d, 1, false);
    ASSERT_TRUE(WaitFor([&] { return rec.Count() >= 2; }));
    EXPECT_EQ((Seen{VYRA_DESK_MOUSE_PRESS, 550, 320, 600, 350}), rec.Take()[0]);
    VyraDeskMouseInputStop(input);
    XDestroyWindow(d, mirror);
    tw.Sync();
}

TEST(DesktopMouseInput, RefusesMissingWindows)
{
    TestWindows tw;
    Window gone = tw.Create(0, 0, 10, 10, "gone");
    XDestroyWindow(tw.display(), gone);
    tw.Sync();
    Recorder rec;
    VyraDeskMouseInput *input = reinterpret_cast<VyraDeskMouseInput *>(1);
    EXPECT_EQ(VYRA_DESK_ERR_WINDOW, VyraDeskMouseInputStart(gone, Recorder::Callback, &rec, &input));
    EXPECT_EQ(nullptr, input);
    EXPECT_EQ(VYRA_DESK_ERR_PARAM, VyraDeskMouseInputStart(0, Recorder::Callback, &rec, &input));
    EXPECT_EQ(VYRA_DESK_ERR_PARAM, VyraDeskMouseInputStart(gone, nullptr, &rec, &input));
}
