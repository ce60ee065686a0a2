// The accessibility tree through the real bus launcher and registry of a private session, with
// an accessible application of the test embedded in it and windows on a private X server: a
// window found as its application's element, names and ids read, applications that answer
// nothing or badly passed over, and focus changes counted until the watch stops.
#include <gtest/gtest.h>  // before the X headers, whose macros it would trip over

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>

#include "a11y_test_session.h"
#include "vyra_a11y.h"
#include "vyra_test_wait.h"
#include "x11_test_server.h"

namespace a11ytreetest {
namespace {

using vyra::test::A11yApp;
using vyra::test::A11yNode;
using vyra::test::WaitFor;

vyra::test::XvfbServer *g_x = nullptr;

class XEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_x = new vyra::test::XvfbServer;
        ASSERT_TRUE(g_x->Start(1920, 1080, {{"P", 0, 0, 1920, 1080, true}}));
    }
    void TearDown() override
    {
        delete g_x;
        g_x = nullptr;
    }
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new XEnvironment);

constexpr const char *kRoot = "/org/a11y/atspi/accessible/root";

// A window of this process (or of pid) with the title.
Window MakeWindow(vyra::test::TestWindows &tw, const std::string &title, long pid)
{
    const Window w = tw.Create(0, 0, 1920, 1080, title);
    if (pid != 0) {
        XChangeProperty(tw.display(), w, XInternAtom(tw.display(), "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<unsigned char *>(&pid), 1);
    }
    tw.Sync();
    return w;
}

class A11yTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session_.Start());
        ASSERT_EQ(VyraA11yOpen(&a11y_), VYRA_A11Y_OK);
    }
    void TearDown() override
    {
        VyraA11yClose(a11y_);
        session_.Stop();
    }

    vyra::test::A11ySession session_;
    VyraA11y *a11y_ = nullptr;
};

// A presentation program with two windows: the slide show and the editor.
std::vector<A11yNode> Presentation()
{
    return {
        {kRoot, "slides", "", {1, 2}},
        {"/app/show", "Slide Show - deck", "", {3, 4}},
        {"/app/editor", "deck - Editor", "", {5}},
        {"/app/show/notes", "Notes", "NotesPane", {}},
        {"/app/show/slide", "Slide 1", "SlideShowPane", {}},
        {"/app/editor/pane", "Presenter", "PresenterViewSlidePane", {}},
    };
}

TEST_F(A11yTree, AWindowIsItsApplicationsElementNamedAsIt)
{
    A11yApp other;
    ASSERT_TRUE(other.Start(session_.A11yBusAddress(), {{kRoot, "other", "", {1}}, {"/o/w", "Another window", "", {}}}));
    A11yApp app;
    ASSERT_TRUE(app.Start(session_.A11yBusAddress(), Presentation()));
    vyra::test::TestWindows tw;
    const struct {
        const char *title;
        const char *path;
        const char *childId;      // looked for among the element's children
        const char *childPath;    // null: none has it
    } rows[] = {
        {"Slide Show - deck", "/app/show", "SlideShowPane", "/app/show/slide"},
        {"Slide Show - deck", "/app/show", "PresenterViewSlidePane", nullptr},
        {"deck - Editor", "/app/editor", "PresenterViewSlidePane", "/app/editor/pane"},
        {"deck - Editor", "/app/editor", "", nullptr},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.title) + " / " + r.childId);
        // Both applications are of this process: the one whose windows bear the title is it.
        const Window w = MakeWindow(tw, r.title, getpid());
        VyraA11yElement e{};
        ASSERT_EQ(VyraA11yElementFromWindow(a11y_, w, &e), VYRA_A11Y_OK);
        EXPECT_STREQ(e.path, r.path);
        EXPECT_EQ(std::string(e.bus), app.UniqueName());
        char name[VYRA_A11Y_TEXT_MAX];
        ASSERT_EQ(VyraA11yGetName(a11y_, &e, name, sizeof name), VYRA_A11Y_OK);
        EXPECT_STREQ(name, r.title);
        VyraA11yElement child{};
        const int rc = VyraA11yFindChild(a11y_, &e, r.childId, &child);
        if (r.childPath != nullptr) {
            ASSERT_EQ(rc, VYRA_A11Y_OK);
            EXPECT_STREQ(child.path, r.childPath);
        } else {
            EXPECT_EQ(rc, VYRA_A11Y_ERR_NOT_FOUND);
        }
        XDestroyWindow(tw.display(), w);
        tw.Sync();
    }
    // Cut names: the buffer's size bounds what is written.
    const Window w = MakeWindow(tw, "Slide Show - deck", getpid());
    VyraA11yElement e{};
    ASSERT_EQ(VyraA11yElementFromWindow(a11y_, w, &e), VYRA_A11Y_OK);
    char small[6];
    ASSERT_EQ(VyraA11yGetName(a11y_, &e, small, sizeof small), VYRA_A11Y_OK);
    EXPECT_STREQ(small, "Slide");
}

TEST_F(A11yTree, WindowsOfNoApplicationAreNotFound)
{
    A11yApp app;
    ASSERT_TRUE(app.Start(session_.A11yBusAddress(), Presentation()));
    vyra::test::TestWindows tw;
    VyraA11yElement e{};
    // Another process's window, a window naming no process, a window that is gone, no window.
    EXPECT_EQ(VyraA11yElementFromWindow(a11y_, MakeWindow(tw, "Slide Show - deck", getpid() + 100000), &e),
              VYRA_A11Y_ERR_NOT_FOUND);
    EXPECT_EQ(VyraA11yElementFromWindow(a11y_, MakeWindow(tw, "Slide Show - deck", 0), &e), VYRA_A11Y_ERR_NOT_FOUND);
    const Window gone = MakeWindow(tw, "Slide Show - deck", getpid());
    XDestroyWindow(tw.display(), gone);
    tw.Sync();
    EXPECT_EQ(VyraA11yElementFromWindow(a11y_, gone, &e), VYRA_A11Y_ERR_NOT_FOUND);
    EXPECT_EQ(VyraA11yElementFromWindow(a11y_, 0, &e), VYRA_A11Y_ERR_PARAM);
    // An application with two windows, neither named as this one.
    EXPECT_EQ(VyraA11yElementFromWindow(a11y_, MakeWindow(tw, "Untitled", getpid()), &e), VYRA_A11Y_ERR_NOT_FOUND);
    // Elements that are no references at all.
    VyraA11yElement bad{};
    std::strcpy(bad.bus, "not a bus name");
    std::strcpy(bad.path, "/x");
    char name[8];
    EXPECT_EQ(VyraA11yGetName(a11y_, &bad, name, sizeof name), VYRA_A11Y_ERR_PARAM);
    std::memset(bad.bus, 'a', sizeof bad.bus);  // no NUL
    EXPECT_EQ(VyraA11yFindChild(a11y_, &bad, "x", &e), VYRA_A11Y_ERR_PARAM);
}

TEST_F(A11yTree, AnApplicationThatAnswersNothingIsPassedOver)
{
    A11yApp mute;
    ASSERT_TRUE(mute.Start(session_.A11yBusAddress(), Presentation(), true));
    A11yApp app;
    ASSERT_TRUE(app.Start(session_.A11yBusAddress(), Presentation()));
    vyra::test::TestWindows tw;
    const Window w = MakeWindow(tw, "deck - Editor", getpid());
    VyraA11yElement e{};
    ASSERT_EQ(VyraA11yElementFromWindow(a11y_, w, &e), VYRA_A11Y_OK);
    EXPECT_EQ(std::string(e.bus), app.UniqueName());
    // The silent application's own element does not answer: a result, not a hang.
    VyraA11yElement silent{};
    std::strcpy(silent.bus, mute.UniqueName().c_str());
    std::strcpy(silent.path, "/app/show");
    char name[32];
    EXPECT_EQ(VyraA11yGetName(a11y_, &silent, name, sizeof name), VYRA_A11Y_ERR_NOT_FOUND);
    EXPECT_EQ(VyraA11yFindChild(a11y_, &silent, "SlideShowPane", &e), VYRA_A11Y_ERR_REPLY);
}

std::atomic<uint32_t> g_focus{0u};
void CountFocus(void *ctx)
{
    EXPECT_EQ(ctx, &g_focus);
    g_focus.fetch_add(1u);
}

TEST_F(A11yTree, FocusChangesAreCountedWhileWatched)
{
    g_focus.store(0u);
    A11yApp app;
    ASSERT_TRUE(app.Start(session_.A11yBusAddress(), Presentation()));
    ASSERT_EQ(VyraA11yFocusWatchStart(a11y_, CountFocus, &g_focus), VYRA_A11Y_OK);
    EXPECT_EQ(VyraA11yFocusWatchStart(a11y_, CountFocus, &g_focus), VYRA_A11Y_ERR_PARAM) << "one watch per handle";
    app.SendFocus(4);
    app.SendFocus(5);
    ASSERT_TRUE(WaitFor([] { return g_focus.load() == 2u; }));
    ASSERT_EQ(VyraA11yFocusWatchStop(a11y_), VYRA_A11Y_OK);
    app.SendFocus(4);
    // Proof that the signal went out before the count is read again: a call the application
    // answers after it (one connection keeps its order).
    const uint32_t calls = app.Calls();
    vyra::test::TestWindows tw;
    VyraA11yElement e{};
    ASSERT_EQ(VyraA11yElementFromWindow(a11y_, MakeWindow(tw, "deck - Editor", getpid()), &e), VYRA_A11Y_OK);
    EXPECT_GT(app.Calls(), calls);
    EXPECT_EQ(g_focus.load(), 2u);
    // A watch again after a stop, ended by the close.
    ASSERT_EQ(VyraA11yFocusWatchStart(a11y_, CountFocus, &g_focus), VYRA_A11Y_OK);
    app.SendFocus(4);
    ASSERT_TRUE(WaitFor([] { return g_focus.load() == 3u; }));
}

TEST(A11yBus, WithoutASessionBusNothingOpens)
{
    const char *was = getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string saved = was != nullptr ? was : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vyra-a11y-test-bus", 1);
    VyraA11y *a = nullptr;
    EXPECT_EQ(VyraA11yOpen(&a), VYRA_A11Y_ERR_BUS);
    EXPECT_EQ(a, nullptr);
    if (was != nullptr) {
        setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
    } else {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    EXPECT_EQ(VyraA11yOpen(nullptr), VYRA_A11Y_ERR_PARAM);
    VyraA11yClose(nullptr);
}

}  // namespace
}  // namespace a11ytreetest
