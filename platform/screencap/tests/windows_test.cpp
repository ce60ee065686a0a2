// The top-level windows against a real Xvfb without a window manager: stacking order, frame
// bounds with declared decorations, visibility, the process of each window's client (a window of
// a child process has the child's), owner, kinds, class and title, a window gone between walks,
// activation, and the walk on a fake and on a lost session.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <vector>

#include "screencap_test_server.h"
#include "screencap_test_util.h"
#include "screencap_test_windows.h"
#include "vyra_screencap.h"

using vyra::test::ForeignWindow;
using vyra::test::MakeTestWindow;
using vyra::test::Open;
using vyra::test::ScrXServer;
using vyra::test::SessionPtr;
using vyra::test::TestWindowSpec;

namespace {

std::vector<VyraScrWindow> Walk(VyraScrSession *s)
{
    std::vector<VyraScrWindow> w(64);
    uint32_t n = 0;
    EXPECT_EQ(VyraScrGetWindows(s, w.data(), static_cast<uint32_t>(w.size()), &n), VYRA_SCR_OK);
    w.resize(n);
    return w;
}

const VyraScrWindow *Find(const std::vector<VyraScrWindow> &list, Window id)
{
    auto it = std::find_if(list.begin(), list.end(), [&](const VyraScrWindow &w) { return w.id == id; });
    return it == list.end() ? nullptr : &*it;
}

int IndexOf(const std::vector<VyraScrWindow> &list, Window id)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].id == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

class ScreencapWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.Start(640, 480));
        session_ = Open();
        ASSERT_TRUE(session_ != nullptr);
    }
    ScrXServer server_;
    SessionPtr session_;
};

TEST_F(ScreencapWindows, WalkGivesStackingBoundsProcessOwnerKindsAndTexts)
{
    Display *d = server_.display();
    const Window a = MakeTestWindow(d, {10, 20, 200, 100, 0x0000FF, "Shared \xC3\xA9" "diteur", "Editor"});
    const Window dialog = MakeTestWindow(d, {50, 50, 80, 40, 0x00FF00, "Find", "Editor", a});
    const Window popup = MakeTestWindow(d, {30, 60, 40, 30, 0xFFFF00, nullptr, nullptr, None, true});
    const Window tool = MakeTestWindow(d, {0, 0, 20, 20, 0x808080, "palette", "Editor", None, false,
                                           "_NET_WM_WINDOW_TYPE_UTILITY"});
    const Window desk = MakeTestWindow(d, {0, 0, 640, 480, 0x101010, "desktop", "Desk", None, false,
                                           "_NET_WM_WINDOW_TYPE_DESKTOP"});
    XLowerWindow(d, desk);
    // Decorations a window draws itself, declared to the desktop.
    const long extents[4] = {3, 5, 20, 7};
    XChangeProperty(d, a, XInternAtom(d, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(extents), 4);
    const Window hidden = XCreateSimpleWindow(d, server_.root(), 0, 0, 50, 50, 0, 0, 0);
    XSync(d, False);
    ForeignWindow other;
    ASSERT_TRUE(other.Start(server_.Name(), {100, 40, 120, 90, 0xFF0000, "Other", "Viewer"}));

    const std::vector<VyraScrWindow> list = Walk(session_.get());
    // Topmost first: the other process's window was made last.
    ASSERT_GE(list.size(), 7u);
    EXPECT_EQ(list[0].id, other.window());
    EXPECT_LT(IndexOf(list, tool), IndexOf(list, popup));
    EXPECT_LT(IndexOf(list, popup), IndexOf(list, dialog));
    EXPECT_LT(IndexOf(list, dialog), IndexOf(list, a));
    EXPECT_LT(IndexOf(list, hidden), IndexOf(list, a));
    EXPECT_EQ(list.back().id, desk);

    const VyraScrWindow *wa = Find(list, a);
    ASSERT_NE(wa, nullptr);
    EXPECT_EQ(wa->viewable, 1);
    EXPECT_EQ(wa->x, 10 - 3);
    EXPECT_EQ(wa->y, 20 - 20);
    EXPECT_EQ(wa->width, 200 + 3 + 5);
    EXPECT_EQ(wa->height, 100 + 20 + 7);
    EXPECT_EQ(wa->pid, static_cast<int32_t>(getpid()));
    EXPECT_STREQ(wa->title, "Shared \xC3\xA9" "diteur");
    EXPECT_STREQ(wa->className, "Editor");
    EXPECT_EQ(wa->owner, 0u);
    EXPECT_EQ(wa->toolWindow, 0);

    const VyraScrWindow *wd = Find(list, dialog);
    ASSERT_NE(wd, nullptr);
    EXPECT_EQ(wd->owner, a);
    EXPECT_EQ(wd->x, 50);
    EXPECT_EQ(wd->width, 80);
    const VyraScrWindow *wp = Find(list, popup);
    ASSERT_NE(wp, nullptr);
    EXPECT_STREQ(wp->title, "");
    EXPECT_STREQ(wp->className, "");
    EXPECT_EQ(wp->pid, static_cast<int32_t>(getpid()));
    EXPECT_EQ(Find(list, tool)->toolWindow, 1);
    EXPECT_EQ(Find(list, desk)->desktop, 1);
    EXPECT_EQ(Find(list, hidden)->viewable, 0);

    const VyraScrWindow *wo = Find(list, other.window());
    ASSERT_NE(wo, nullptr);
    EXPECT_EQ(wo->pid, static_cast<int32_t>(other.pid()));
    EXPECT_NE(wo->pid, wa->pid);
    EXPECT_STREQ(wo->className, "Viewer");

    VyraScrWindow one{};
    ASSERT_EQ(VyraScrGetWindow(session_.get(), static_cast<uint32_t>(dialog), &one), VYRA_SCR_OK);
    EXPECT_EQ(one.owner, a);
    EXPECT_EQ(one.pid, wa->pid);
    ASSERT_EQ(VyraScrGetWindow(session_.get(), VyraScrRootWindow(session_.get()), &one), VYRA_SCR_OK);
    EXPECT_EQ(one.x, 0);
    EXPECT_EQ(one.y, 0);
    EXPECT_EQ(one.width, 640);
    EXPECT_EQ(one.height, 480);

    // A window gone between walks is no longer listed and cannot be read.
    other.Stop();
    XDestroyWindow(d, dialog);
    XSync(d, False);
    const std::vector<VyraScrWindow> after = Walk(session_.get());
    EXPECT_EQ(Find(after, dialog), nullptr);
    EXPECT_EQ(Find(after, other.window()), nullptr);
    EXPECT_EQ(VyraScrGetWindow(session_.get(), static_cast<uint32_t>(dialog), &one), VYRA_SCR_ERR_X);
    EXPECT_EQ(VyraScrAlive(session_.get()), 1);
}

TEST_F(ScreencapWindows, ActivationRaisesAndFocusesWithoutAWindowManager)
{
    Display *d = server_.display();
    const Window a = MakeTestWindow(d, {10, 10, 100, 100, 0x0000FF, "A", "Editor"});
    const Window b = MakeTestWindow(d, {40, 40, 100, 100, 0xFF0000, "B", "Viewer"});
    XUnmapWindow(d, a);
    XSync(d, False);
    EXPECT_EQ(Find(Walk(session_.get()), a)->viewable, 0);
    ASSERT_EQ(VyraScrActivateWindow(session_.get(), static_cast<uint32_t>(a)), VYRA_SCR_OK);
    const std::vector<VyraScrWindow> list = Walk(session_.get());
    EXPECT_LT(IndexOf(list, a), IndexOf(list, b));
    EXPECT_EQ(Find(list, a)->viewable, 1);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    EXPECT_EQ(focus, a);
    EXPECT_EQ(VyraScrActivateWindow(session_.get(), 0), VYRA_SCR_ERR_PARAM);
}

TEST_F(ScreencapWindows, FakeAndLostSessionsAndBadArguments)
{
    uint32_t n = 7;
    EXPECT_EQ(VyraScrGetWindows(session_.get(), nullptr, 0, &n), VYRA_SCR_OK);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(VyraScrGetWindows(session_.get(), nullptr, 1, &n), VYRA_SCR_ERR_PARAM);
    EXPECT_EQ(VyraScrGetWindows(nullptr, nullptr, 0, &n), VYRA_SCR_ERR_PARAM);
    VyraScrWindow w{};
    EXPECT_EQ(VyraScrGetWindow(session_.get(), 0, &w), VYRA_SCR_ERR_PARAM);

    VyraScrSession *fake = nullptr;
    ASSERT_EQ(VyraScrOpenFake(&fake), VYRA_SCR_OK);
    n = 7;
    EXPECT_EQ(VyraScrGetWindows(fake, &w, 1, &n), VYRA_SCR_OK);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(VyraScrRootWindow(fake), VYRA_SCR_FAKE_ROOT);
    // The fake's windows as set; activation moves one to the top.
    VyraScrWindow set[3] = {};
    for (uint32_t i = 0; i < 3; ++i) {
        set[i].id = 10 + i;
        set[i].x = -70000;  // whatever a window record holds
    }
    ASSERT_EQ(VyraScrFakeSetWindows(fake, set, 3), VYRA_SCR_OK);
    ASSERT_EQ(VyraScrActivateWindow(fake, 12), VYRA_SCR_OK);
    VyraScrWindow got[3] = {};
    EXPECT_EQ(VyraScrGetWindows(fake, got, 3, &n), VYRA_SCR_OK);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(got[0].id, 12u);
    EXPECT_EQ(got[0].viewable, 1);
    EXPECT_EQ(got[1].id, 10u);
    EXPECT_EQ(got[2].x, -70000);
    EXPECT_EQ(VyraScrGetWindow(fake, 11, &w), VYRA_SCR_OK);
    EXPECT_EQ(VyraScrGetWindow(fake, 99, &w), VYRA_SCR_ERR_X);
    EXPECT_EQ(VyraScrFakeSetWindows(session_.get(), set, 3), VYRA_SCR_ERR_PARAM);
    VyraScrClose(fake);

    MakeTestWindow(server_.display(), {10, 10, 100, 100, 0x0000FF, "A", "Editor"});
    server_.Kill();
    EXPECT_EQ(VyraScrGetWindows(session_.get(), &w, 1, &n), VYRA_SCR_ERR_GONE);
    EXPECT_EQ(VyraScrAlive(session_.get()), 0);
}

}  // namespace
