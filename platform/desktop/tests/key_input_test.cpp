// Keystrokes through XTest: a test client's window with the focus records the KeyPress and
// KeyRelease events the server delivers, in order, with the keysym each keycode stands for.
#include <gtest/gtest.h>  // before the X headers, whose macros it would trip over

#include "vyra_desktop.h"
#include "vyra_test_wait.h"
#include "x11_test_server.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <string>
#include <vector>

using vyra::test::TestWindows;
using vyra::test::WaitFor;

namespace {

struct Typed {
    bool press;
    KeySym sym;
    bool operator==(const Typed &o) const { return press == o.press && sym == o.sym; }
};

// A focused window of the test client that keeps its key events.
class FocusedWindow {
public:
    FocusedWindow() : window_(tw_.Create(200, 200, 300, 200, "keys"))
    {
        Display *d = tw_.display();
        XSelectInput(d, window_, KeyPressMask | KeyReleaseMask | FocusChangeMask);
        XSetInputFocus(d, window_, RevertToParent, CurrentTime);
        tw_.Sync();
    }
    ~FocusedWindow()
    {
        XDestroyWindow(tw_.display(), window_);
        tw_.Sync();
    }
    // The key events that arrived until n are there (or the wait ends).
    std::vector<Typed> Until(size_t n)
    {
        Display *d = tw_.display();
        (void)WaitFor([&] {
            while (XPending(d) > 0) {
                XEvent e;
                XNextEvent(d, &e);
                if (e.type == KeyPress || e.type == KeyRelease) {
                    seen_.push_back({e.type == KeyPress, XkbKeycodeToKeysym(d, static_cast<KeyCode>(e.xkey.keycode), 0, 0)});
                }
            }
            return seen_.size() >= n;
        });
        return seen_;
    }

private:
    TestWindows tw_;
    Window window_;
    std::vector<Typed> seen_;
};

}  // namespace

TEST(DesktopKeys, TheChordArrivesInOrderAtTheFocusedWindow)
{
    FocusedWindow w;
    const VyraDeskKey keys[] = {{0x11, 1}, {'A', 1}, {'P', 1}, {'P', 0}, {'A', 0}, {0x11, 0}};
    ASSERT_EQ(VyraDeskSendKeys(keys, 6u), VYRA_DESK_OK);
    const std::vector<Typed> expected = {{true, XK_Control_L}, {true, XK_a},  {true, XK_p},
                                         {false, XK_p},        {false, XK_a}, {false, XK_Control_L}};
    EXPECT_EQ(w.Until(6u), expected);
}

TEST(DesktopKeys, AKeyOutsideTheTableTypesNothing)
{
    FocusedWindow w;
    const VyraDeskKey keys[] = {{0x11, 1}, {0xE7, 1}, {0x11, 0}};
    EXPECT_EQ(VyraDeskSendKeys(keys, 3u), VYRA_DESK_ERR_PARAM);
    EXPECT_EQ(VyraDeskSendKeys(nullptr, 1u), VYRA_DESK_ERR_PARAM);
    EXPECT_EQ(VyraDeskSendKeys(nullptr, 0u), VYRA_DESK_OK);
    // What comes next arrives alone: nothing of the refused sequence went out before it.
    const VyraDeskKey table[] = {{'Z', 1}, {'Z', 0}, {'0', 1}, {'0', 0}, {0x0D, 1}, {0x0D, 0}, {0x26, 1}, {0x26, 0}};
    ASSERT_EQ(VyraDeskSendKeys(table, 8u), VYRA_DESK_OK);
    const std::vector<Typed> expected = {{true, XK_z},      {false, XK_z},      {true, XK_0}, {false, XK_0},
                                         {true, XK_Return}, {false, XK_Return}, {true, XK_Up}, {false, XK_Up}};
    EXPECT_EQ(w.Until(8u), expected);
}
