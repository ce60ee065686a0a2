// The presentation pen (device message 41006): keys typed only while reverse control runs, Ctrl+A
// and Ctrl+P when a pen is seen, the pen check 200 ms later answered as 43000; and the keys as a
// test client on a private X server receives them, as it receives the device's input events
// (36102).
#include <gtest/gtest.h>

#include <json/json.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "mirror_session.h"
#include "share_test_support.h"
#include "vyra_desktop.h"
#include "vyra_test_wait.h"
#include "vyra_test_x11.h"

namespace mirrorpentest {
namespace {

using sharetest::Bytes;

std::mutex g_keysLock;
std::vector<std::pair<uint32_t, int32_t>> g_keys;

int RecordKeys(const VyraDeskKey *keys, size_t count)
{
    std::lock_guard<std::mutex> guard(g_keysLock);
    for (size_t i = 0; i < count; ++i) {
        g_keys.emplace_back(keys[i].virtualKey, keys[i].down);
    }
    return 0;
}

std::vector<std::pair<uint32_t, int32_t>> TakeKeys()
{
    std::lock_guard<std::mutex> guard(g_keysLock);
    auto out = g_keys;
    g_keys.clear();
    return out;
}

Bytes CountBody(uint32_t n)
{
    return Bytes{uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24), 0x10, 0x20, 0x30, 0x40};
}

std::vector<Json::Value> PenReports()
{
    std::vector<Json::Value> out;
    for (const sharetest::ClientMsg &m : sharetest::Sent()) {
        if (m.id != 43000u) {
            continue;
        }
        EXPECT_TRUE(m.body.empty() || m.body.back() != 0u) << "no terminating NUL";
        Json::Value root;
        std::string errors;
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        const char *text = reinterpret_cast<const char *>(m.body.data());
        EXPECT_TRUE(reader->parse(text, text + m.body.size(), &root, &errors));
        out.push_back(root);
    }
    return out;
}

class MirrorPen : public sharetest::ShareTest {
protected:
    void SetUp() override
    {
        sharetest::ShareTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        MirrorPenSeamHoldTimer(true);
        ProjectionClientSeamSetPenType(0);
        (void)TakeKeys();
        sharetest::ClearSent();
        projtest::ClearLines();
    }
    void TearDown() override
    {
        ProjectionClientReverseCtrlStop();
        ProjectionClientSeamSetPenType(0);
        MirrorPenSeamSetKeySender(nullptr);
        MirrorPenSeamHoldTimer(false);
        sharetest::ShareTest::TearDown();
    }
};

// One X server for the program's X tests, up until the program ends: threads of the services
// in this program (the video service's screen watch) open connections to whatever DISPLAY names
// while a test has it set, and a server that went away under them would end their connections
// in the middle of their work.
vyra::test::X11Server *g_xserver = nullptr;

class SharedXEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        delete g_xserver;
        g_xserver = nullptr;
    }
};
const auto *g_xenv = ::testing::AddGlobalTestEnvironment(new SharedXEnvironment);

std::string SharedXServer()
{
    if (g_xserver == nullptr) {
        g_xserver = new vyra::test::X11Server;
        if (!g_xserver->Start({"Xvfb", "-screen", "0", "800x600x24", "-nolisten", "tcp", "-noreset"}, "")) {
            delete g_xserver;
            g_xserver = nullptr;
            return std::string();
        }
    }
    return g_xserver->Display();
}

using Keys = std::vector<std::pair<uint32_t, int32_t>>;
const Keys kArrow = {{0x11u, 1}, {'A', 1}, {'A', 0}, {0x11u, 0}};
const Keys kPen = {{0x11u, 1}, {'A', 1}, {'P', 1}, {'P', 0}, {'A', 0}, {0x11u, 0}};

TEST_F(MirrorPen, KeysOnlyWhileReverseControlRunsAndThePenCheckAnswers)
{
    MirrorPenSeamSetKeySender(RecordKeys);
    // Reverse control not running: the message is ignored.
    sharetest::FeedData(41006u, CountBody(1u));
    EXPECT_TRUE(TakeKeys().empty());
    EXPECT_EQ(MirrorPenHeldIntervalForTest(), 0u) << "no pen check";
    EXPECT_TRUE(projtest::SawLine("[41006] reverse control is not running: no keys are typed"));

    ProjectionClientReverseCtrlStart();
    const struct {
        int32_t penBefore;
        int32_t penAfter;
        uint32_t count;
        const Keys *keys;
        unsigned result;
        unsigned status;
    } rows[] = {
        {0, 0, 1u, &kArrow, 1u, 1u}, // no pen before or after: the same, and none now
        {2, 2, 3u, &kPen, 1u, 0u},   // a pen: Ctrl+P too; still a pen
        {2, 5, 1u, &kPen, 1u, 0u},   // both pens, of other types
        {3, 0, 1u, &kPen, 0u, 1u},   // the pen went away
        {0, 4, 1u, &kArrow, 0u, 0u}, // a pen came
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::to_string(r.penBefore) + " -> " + std::to_string(r.penAfter));
        projtest::ClearLines();
        sharetest::ClearSent();
        MirrorPenSeamHoldTimer(true);
        ProjectionClientSeamSetPenType(r.penBefore);
        sharetest::FeedData(41006u, CountBody(r.count));
        EXPECT_EQ(TakeKeys(), *r.keys);
        EXPECT_EQ(MirrorPenHeldIntervalForTest(), 200u) << "the check is 200 ms later";
        EXPECT_EQ(projtest::CountLines("ReverseCtrlMouseToPpt num("), r.count < 2u ? 1u : 0u);
        EXPECT_TRUE(PenReports().empty()) << "nothing told before the check";
        ProjectionClientSeamSetPenType(r.penAfter);
        MirrorPenCheckTimerProc(nullptr);
        const std::vector<Json::Value> reports = PenReports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0]["result"].asUInt(), r.result);
        EXPECT_EQ(reports[0]["status"].asUInt(), r.status);
        EXPECT_EQ(reports[0].size(), 2u);
    }

    // A body without its count: refused, nothing typed.
    sharetest::FeedData(41006u, Bytes{1u, 0u});
    EXPECT_TRUE(TakeKeys().empty());
}

// The keys as an X client receives them: Ctrl, A and P in order on the window with the focus.
TEST_F(MirrorPen, TheKeysReachTheFocusedWindowOfTheXServer)
{
    const std::string display = SharedXServer();
    ASSERT_FALSE(display.empty());
    const char *previous = std::getenv("DISPLAY");
    const std::string saved = previous != nullptr ? previous : "";
    setenv("DISPLAY", display.c_str(), 1);
    Display *d = XOpenDisplay(display.c_str());
    ASSERT_NE(d, nullptr);
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, 200, 100, 0, 0, 0);
    XSelectInput(d, w, KeyPressMask | KeyReleaseMask);
    XMapWindow(d, w);
    XSync(d, False);
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XSync(d, False);

    ProjectionClientReverseCtrlStart();
    ProjectionClientSeamSetPenType(1);
    sharetest::FeedData(41006u, CountBody(1u));
    std::vector<std::pair<bool, KeySym>> seen;
    EXPECT_TRUE(vyra::test::WaitFor([&] {
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == KeyPress || e.type == KeyRelease) {
                seen.emplace_back(e.type == KeyPress,
                                  XkbKeycodeToKeysym(d, static_cast<KeyCode>(e.xkey.keycode), 0, 0));
            }
        }
        return seen.size() >= 6u;
    }));
    const std::vector<std::pair<bool, KeySym>> expected = {{true, XK_Control_L}, {true, XK_a},  {true, XK_p},
                                                           {false, XK_p},        {false, XK_a}, {false, XK_Control_L}};
    EXPECT_EQ(seen, expected);
    // Reverse control ends with the test, and its connection to the desktop with it.
    (void)ProjectionClientReverseCtrlStop();
    XCloseDisplay(d);
    if (saved.empty()) {
        unsetenv("DISPLAY");
    } else {
        setenv("DISPLAY", saved.c_str(), 1);
    }
}

// The room device's input events come as control message 36102 through the control channel's
// receive path to reverse control, which plays them on the X server only while it runs.
TEST_F(MirrorPen, TheDevicesInputEventsArePlayedWhileReverseControlRuns)
{
    const std::string display = SharedXServer();
    ASSERT_FALSE(display.empty());
    const char *previous = std::getenv("DISPLAY");
    const std::string saved = previous != nullptr ? previous : "";
    setenv("DISPLAY", display.c_str(), 1);
    Display *d = XOpenDisplay(display.c_str());
    ASSERT_NE(d, nullptr);
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 800, 600, 0, 0, 0);
    XSelectInput(d, w, ButtonPressMask | ButtonReleaseMask);
    XMapWindow(d, w);
    XSync(d, False);
    // A left press and release of the mouse at (120, 80): kind 1, action 0 and 1, button 1.
    const auto event = [](uint32_t action) {
        Bytes b(204, 0u);
        const auto put = [&b](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) {
                b[at + i] = uint8_t(v >> (8 * i));
            }
        };
        put(0, 1u);
        put(4, action);
        put(40, 120u);
        put(44, 80u);
        put(48, 1u);
        return b;
    };
    sharetest::FeedData(36102u, event(0u));  // not running: nothing
    ProjectionClientReverseCtrlStart();
    sharetest::FeedData(36102u, event(0u));
    sharetest::FeedData(36102u, event(1u));
    std::vector<std::pair<int, unsigned>> seen;
    EXPECT_TRUE(vyra::test::WaitFor([&] {
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == ButtonPress || e.type == ButtonRelease) {
                seen.emplace_back(e.type, e.xbutton.button);
                EXPECT_EQ(e.xbutton.x_root, 120);
                EXPECT_EQ(e.xbutton.y_root, 80);
            }
        }
        return seen.size() >= 2u;
    }));
    const std::vector<std::pair<int, unsigned>> expected = {{ButtonPress, 1u}, {ButtonRelease, 1u}};
    EXPECT_EQ(seen, expected) << "the press before the start was not played";
    (void)ProjectionClientReverseCtrlStop();
    XCloseDisplay(d);
    if (saved.empty()) {
        unsetenv("DISPLAY");
    } else {
        setenv("DISPLAY", saved.c_str(), 1);
    }
}

}  // namespace
}  // namespace mirrorpentest
