// Reverse control on a private X server with two monitors, the primary one right of the other:
// the room device's mouse, touch and key events (control message 36102) as a test client's
// window over the screen receives them, the pointer where XQueryPointer finds it, the
// encoded mouse hidden and shown again through the media-control service, and nothing played
// before the share starts or after it stops, with nothing left held.
#include <gtest/gtest.h>  // before the X headers, whose macros it would trip over

#include <json/json.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "media_service_stand_in.h"
#include "mirror_session.h"
#include "projection_client_capture_stream.h"
#include "projection_client_monitor.h"
#include "projection_env.h"
#include "reverse_ctrl.h"
#include "reverse_ctrl_event.h"
#include "vyra_test_wait.h"
#include "x11_test_server.h"

namespace reversectrltest {
namespace {

using vyra::test::WaitFor;
using vyra::test::XvfbServer;

constexpr int kPrimaryX = 1920;  // the primary monitor's place on the X screen

XvfbServer *g_server = nullptr;

class XServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_server = new XvfbServer;
        ASSERT_TRUE(g_server->Start(3840, 1080, {{"P", kPrimaryX, 0, 1920, 1080, true}, {"L", 0, 0, 1920, 1080, false}}));
    }
    void TearDown() override
    {
        delete g_server;
        g_server = nullptr;
    }
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new XServerEnvironment);

using Seen = vyra::test::InputSeen;

// The device's event record.
struct Event {
    uint8_t b[REVERSE_CTRL_EVENT_LEN] = {0};
    void Put(uint32_t at, uint32_t v)
    {
        b[at] = uint8_t(v);
        b[at + 1] = uint8_t(v >> 8);
        b[at + 2] = uint8_t(v >> 16);
        b[at + 3] = uint8_t(v >> 24);
    }
    uint32_t Send(uint32_t len = REVERSE_CTRL_EVENT_LEN) const { return ProjectionClientReverseCtrlNotify(b, len); }
};

Event Mouse(uint32_t action, int32_t x, int32_t y, uint32_t buttons = 0u, int32_t steps = 0)
{
    Event e;
    e.Put(REVERSE_CTRL_OFF_KIND, REVERSE_CTRL_KIND_MOUSE);
    e.Put(REVERSE_CTRL_OFF_ACTION, action);
    e.Put(REVERSE_CTRL_OFF_WHEEL, static_cast<uint32_t>(steps));
    e.Put(REVERSE_CTRL_OFF_X, static_cast<uint32_t>(x));
    e.Put(REVERSE_CTRL_OFF_Y, static_cast<uint32_t>(y));
    e.Put(REVERSE_CTRL_OFF_BUTTONS, buttons);
    return e;
}

Event Key(uint32_t action, uint32_t keyNumber)
{
    Event e;
    e.Put(REVERSE_CTRL_OFF_KIND, REVERSE_CTRL_KIND_KEYBOARD);
    e.Put(REVERSE_CTRL_OFF_ACTION, action);
    e.Put(REVERSE_CTRL_OFF_X, 0xABCDu);
    e.Put(REVERSE_CTRL_OFF_Y, keyNumber);
    return e;
}

Event Touch(uint32_t action, std::vector<std::pair<uint32_t, uint32_t>> points)
{
    Event e;
    e.Put(REVERSE_CTRL_OFF_KIND, REVERSE_CTRL_KIND_TOUCH);
    e.Put(REVERSE_CTRL_OFF_ACTION, action);
    for (size_t i = 0; i < points.size(); ++i) {
        e.Put(REVERSE_CTRL_OFF_TOUCH_X + 4u * i, points[i].first);
        e.Put(REVERSE_CTRL_OFF_TOUCH_Y + 4u * i, points[i].second);
    }
    e.Put(REVERSE_CTRL_OFF_POINTS, static_cast<uint32_t>(points.size()));
    return e;
}

// The test client: a window over both monitors with the focus; Num Lock set by the test.
class Client : public vyra::test::InputRecorder {
public:
    Client() : InputRecorder(0, 0, 3840, 1080) {}
    bool PointerAt(int x, int y)
    {
        const bool ok = InputRecorder::PointerAt(x, y);
        int px = -1;
        int py = -1;
        unsigned mask = 0;
        Pointer(&px, &py, &mask);
        EXPECT_TRUE(ok) << px << "," << py << " is not " << x << "," << y;
        return ok;
    }
    void NumLock(bool on)
    {
        Display *d = display();
        const unsigned mask = XkbKeysymToModifiers(d, XK_Num_Lock);
        XkbLockModifiers(d, XkbUseCoreKbd, mask, on ? mask : 0u);
        XSync(d, False);
    }
};

const Seen kP1{ButtonPress, 1}, kR1{ButtonRelease, 1}, kP3{ButtonPress, 3}, kR3{ButtonRelease, 3};

class ReverseCtrl : public projtest::EngineTest {
protected:
    void SetUp() override
    {
        projtest::EngineTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ReverseCtrlSeamHoldMouseHideTimer(true);
        projtest::media::Reset();
    }
    void TearDown() override
    {
        (void)ProjectionClientReverseCtrlStop();
        ReverseCtrlSeamHoldMouseHideTimer(false);
        projtest::EngineTest::TearDown();
    }
};

TEST_F(ReverseCtrl, NothingIsPlayedOutsideTheShareAndNothingStaysHeldAfterIt)
{
    Client c;
    // The library is up, but no share runs: the device drives nothing.
    ASSERT_EQ(Mouse(REVERSE_CTRL_ACTION_MOVE, 10, 10).Send(), 0u);
    ASSERT_EQ(Mouse(REVERSE_CTRL_ACTION_DOWN, 10, 10, REVERSE_CTRL_BUTTON_LEFT).Send(), 0u);
    ASSERT_EQ(Key(REVERSE_CTRL_ACTION_DOWN, 30).Send(), 0u);
    EXPECT_TRUE(c.All().empty());
    EXPECT_TRUE(projtest::SawLine("reverse control is not running: event 1 ignored"));

    ProjectionClientReverseCtrlStart();
    ASSERT_EQ(Mouse(REVERSE_CTRL_ACTION_MOVE, 100, 200).Send(), 0u);
    EXPECT_TRUE(c.PointerAt(kPrimaryX + 100, 200)) << "desktop points count from the primary monitor";
    // A drag held, Escape's last press, Ctrl without its release: all up when the share stops.
    ASSERT_EQ(Touch(REVERSE_CTRL_ACTION_DOWN, {{300, 300}}).Send(), 0u);
    ASSERT_EQ(Touch(REVERSE_CTRL_ACTION_MOVE, {{330, 300}}).Send(), 0u);
    ASSERT_EQ(Key(REVERSE_CTRL_ACTION_DOWN, 1).Send(), 0u);
    ASSERT_EQ(Key(REVERSE_CTRL_ACTION_DOWN, 29).Send(), 0u);
    const KeyCode esc = c.Code(XK_Escape);
    const KeyCode ctrl = c.Code(XK_Control_L);
    EXPECT_EQ(c.All(), (std::vector<Seen>{kP1, {KeyPress, esc}, {KeyRelease, esc}, {KeyPress, esc}, {KeyPress, ctrl}}));
    EXPECT_EQ(ProjectionClientReverseCtrlStop(), 0u);
    std::vector<Seen> released = c.All();
    std::sort(released.begin(), released.end(),
              [](const Seen &a, const Seen &b) { return a.type != b.type ? a.type < b.type : a.detail < b.detail; });
    std::vector<Seen> expected = {{KeyRelease, esc}, {KeyRelease, ctrl}, kR1};
    std::sort(expected.begin(), expected.end(),
              [](const Seen &a, const Seen &b) { return a.type != b.type ? a.type < b.type : a.detail < b.detail; });
    EXPECT_EQ(released, expected);
    int x = 0;
    int y = 0;
    unsigned mask = 0;
    c.Pointer(&x, &y, &mask);
    EXPECT_EQ(mask & (Button1Mask | ControlMask), 0u);
    // Stopped: nothing again.
    ASSERT_EQ(Mouse(REVERSE_CTRL_ACTION_MOVE, 700, 700).Send(), 0u);
    ASSERT_EQ(Mouse(REVERSE_CTRL_ACTION_DOWN, 700, 700, REVERSE_CTRL_BUTTON_RIGHT).Send(), 0u);
    EXPECT_TRUE(c.All().empty());
    c.Pointer(&x, &y, &mask);
    EXPECT_EQ(x, kPrimaryX + 330);
}

TEST_F(ReverseCtrl, MouseEventsTable)
{
    Client c;
    ProjectionClientReverseCtrlStart();
    const struct {
        const char *what;
        Event ev;
        uint32_t len;
        std::vector<Seen> seen;
        int rootX, rootY;  // the pointer after it (-1: unchanged)
    } rows[] = {
        {"move", Mouse(REVERSE_CTRL_ACTION_MOVE, 640, 480), REVERSE_CTRL_EVENT_LEN, {}, kPrimaryX + 640, 480},
        {"move 7", Mouse(REVERSE_CTRL_ACTION_MOVE2, 641, 481), REVERSE_CTRL_EVENT_LEN, {}, kPrimaryX + 641, 481},
        {"left press", Mouse(REVERSE_CTRL_ACTION_DOWN, 10, 20, 1u), REVERSE_CTRL_EVENT_LEN, {kP1}, kPrimaryX + 10, 20},
        {"left release", Mouse(REVERSE_CTRL_ACTION_UP2, 11, 21, 1u), REVERSE_CTRL_EVENT_LEN, {kR1}, kPrimaryX + 11, 21},
        {"right", Mouse(REVERSE_CTRL_ACTION_DOWN2, 12, 22, 2u), REVERSE_CTRL_EVENT_LEN, {kP3}, kPrimaryX + 12, 22},
        {"right up", Mouse(REVERSE_CTRL_ACTION_UP, 12, 22, 2u), REVERSE_CTRL_EVENT_LEN, {kR3}, kPrimaryX + 12, 22},
        {"middle", Mouse(REVERSE_CTRL_ACTION_DOWN, 13, 23, 4u), REVERSE_CTRL_EVENT_LEN,
         {{ButtonPress, 2}}, kPrimaryX + 13, 23},
        {"middle up", Mouse(REVERSE_CTRL_ACTION_UP, 13, 23, 4u), REVERSE_CTRL_EVENT_LEN,
         {{ButtonRelease, 2}}, kPrimaryX + 13, 23},
        {"two buttons at once", Mouse(REVERSE_CTRL_ACTION_DOWN, 50, 50, 3u), REVERSE_CTRL_EVENT_LEN, {}, -1, -1},
        {"wheel up one step", Mouse(REVERSE_CTRL_ACTION_WHEEL_UP, 0, 0, 0u, 1), REVERSE_CTRL_EVENT_LEN,
         {{ButtonPress, 4}, {ButtonRelease, 4}, {ButtonPress, 4}, {ButtonRelease, 4}}, -1, -1},
        {"wheel down two steps", Mouse(REVERSE_CTRL_ACTION_WHEEL_DOWN, 0, 0, 0u, 2), REVERSE_CTRL_EVENT_LEN,
         {{ButtonPress, 5}, {ButtonRelease, 5}, {ButtonPress, 5}, {ButtonRelease, 5},
          {ButtonPress, 5}, {ButtonRelease, 5}, {ButtonPress, 5}, {ButtonRelease, 5}}, -1, -1},
        {"wheel down minus one step", Mouse(REVERSE_CTRL_ACTION_WHEEL_DOWN, 0, 0, 0u, -1), REVERSE_CTRL_EVENT_LEN,
         {{ButtonPress, 4}, {ButtonRelease, 4}, {ButtonPress, 4}, {ButtonRelease, 4}}, -1, -1},
        {"unknown action", Mouse(9u, 900, 900), REVERSE_CTRL_EVENT_LEN, {}, -1, -1},
        // Left of the primary monitor: the other monitor.
        {"negative x", Mouse(REVERSE_CTRL_ACTION_MOVE, -1000, 5), REVERSE_CTRL_EVENT_LEN, {}, kPrimaryX - 1000, 5},
        // (x + left) x 65536 needs more than 32 bits: still the point, kept on the screen.
        {"x 32768", Mouse(REVERSE_CTRL_ACTION_MOVE, 1919 - kPrimaryX + 32768, 7), REVERSE_CTRL_EVENT_LEN, {}, 3839, 7},
        {"x 40000 y 70000", Mouse(REVERSE_CTRL_ACTION_MOVE, 40000, 70000), REVERSE_CTRL_EVENT_LEN, {}, 3839, 1079},
        {"x 1000 y 999", Mouse(REVERSE_CTRL_ACTION_MOVE, 1000, 999), REVERSE_CTRL_EVENT_LEN, {}, kPrimaryX + 1000, 999},
        // A body longer than the record is ignored; a short one is zero-padded (action 0, no
        // button: nothing).
        {"205 bytes", Mouse(REVERSE_CTRL_ACTION_MOVE, 5, 5), REVERSE_CTRL_EVENT_LEN + 1u, {}, -1, -1},
        {"8 bytes", Mouse(REVERSE_CTRL_ACTION_DOWN, 5, 5, 1u), 8u, {}, -1, -1},
    };
    int lastX = 0;
    int lastY = 0;
    unsigned mask = 0;
    c.Pointer(&lastX, &lastY, &mask);
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        uint8_t body[REVERSE_CTRL_EVENT_LEN + 1u] = {0};
        std::memcpy(body, r.ev.b, REVERSE_CTRL_EVENT_LEN);
        ASSERT_EQ(ProjectionClientReverseCtrlNotify(body, r.len), 0u);
        EXPECT_EQ(c.All(), r.seen);
        if (r.rootX >= 0) {
            EXPECT_TRUE(c.PointerAt(r.rootX, r.rootY));
            lastX = r.rootX;
            lastY = r.rootY;
        } else {
            int x = 0;
            int y = 0;
            c.Pointer(&x, &y, &mask);
            EXPECT_EQ(x, lastX);
            EXPECT_EQ(y, lastY);
        }
    }
    EXPECT_EQ(ProjectionClientReverseCtrlNotify(nullptr, 0u), 0u);
}

// The encoded-mouse switch requests to the media-control service since the last look.
// The pointer switches the share's mouse stream was sent so far, in order (the record stays).
std::vector<uint32_t> MouseSwitchesSoFar()
{
    projtest::media::Barrier();
    std::vector<uint32_t> out;
    for (const projtest::media::Call &call : projtest::media::CallsOf(0x700022u)) {
        out.push_back(projtest::media::ParseJson(call.text)["enable"].asUInt());
    }
    return out;
}

std::vector<uint32_t> MouseSwitches()
{
    projtest::media::Barrier();
    std::vector<uint32_t> out;
    for (const projtest::media::Call &call : projtest::media::CallsOf(0x700022u)) {
        const Json::Value v = projtest::media::ParseJson(call.text);
        EXPECT_EQ(v["cmd"].asString(), "showEncMouse");
        EXPECT_NE(call.text.find('\n'), std::string::npos) << "styled text";
        out.push_back(v["enable"].asUInt());
    }
    projtest::media::Reset();
    return out;
}

TEST_F(ReverseCtrl, TouchesArePlayedAsMouseGestures)
{
    Client c;
    ProjectionClientReverseCtrlStart();
    using P = std::vector<std::pair<uint32_t, uint32_t>>;
    const uint32_t D = REVERSE_CTRL_ACTION_DOWN, U = REVERSE_CTRL_ACTION_UP, M = REVERSE_CTRL_ACTION_MOVE;
    // A tap: a click where the finger was; the pointer of the share hidden on the touch and
    // shown again 800 ms after it.
    ASSERT_EQ(Touch(D, P{{400, 300}}).Send(), 0u);
    EXPECT_EQ(MouseSwitches(), (std::vector<uint32_t>{0u}));
    ASSERT_EQ(Touch(U, P{{400, 300}}).Send(), 0u);
    EXPECT_EQ(c.All(), (std::vector<Seen>{kP1, kR1}));
    EXPECT_TRUE(c.PointerAt(kPrimaryX + 400, 300));
    EXPECT_EQ(ReverseCtrlHeldMouseHideMsForTest(), 800u);
    EXPECT_TRUE(ReverseCtrlMouseHideRunningForTest());
    EXPECT_TRUE(MouseSwitches().empty()) << "shown only when the time is up";
    ReverseCtrlFireMouseHideForTest();
    EXPECT_EQ(MouseSwitches(), (std::vector<uint32_t>{1u}));
    EXPECT_FALSE(ReverseCtrlMouseHideRunningForTest());

    // A second tap within 349 normalised units (10 px of 1920 are 341, 5 px of 1080 are 303): a
    // double click.
    ASSERT_EQ(Touch(D, P{{410, 305}}).Send(), 0u);
    ASSERT_EQ(Touch(U, P{{410, 305}}).Send(), 0u);
    EXPECT_EQ(c.All(), (std::vector<Seen>{kP1, kR1, kP1, kR1}));
    // 11 px further is more than 349 units: a single click.
    ASSERT_EQ(Touch(D, P{{421, 305}}).Send(), 0u);
    ASSERT_EQ(Touch(U, P{{421, 305}}).Send(), 0u);
    EXPECT_EQ(c.All(), (std::vector<Seen>{kP1, kR1}));

    // A drag: tiny moves ignored, past 10 px the left button goes down, the moves follow, the up
    // releases it and clicks.
    ASSERT_EQ(Touch(D, P{{800, 500}}).Send(), 0u);
    ASSERT_EQ(Touch(M, P{{803, 502}}).Send(), 0u);
    ASSERT_EQ(Touch(M, P{{810, 500}}).Send(), 0u);  // 10 px: not yet
    EXPECT_TRUE(c.All().empty());
    ASSERT_EQ(Touch(M, P{{811, 500}}).Send(), 0u);
    EXPECT_EQ(c.All(), (std::vector<Seen>{kP1}));
    EXPECT_TRUE(c.PointerAt(kPrimaryX + 811, 500));
    ASSERT_EQ(Touch(M, P{{900, 600}}).Send(), 0u);
    EXPECT_TRUE(c.PointerAt(kPrimaryX + 900, 600));
    ASSERT_EQ(Touch(U, P{{900, 600}}).Send(), 0u);
    EXPECT_EQ(c.All(), (std::vector<Seen>{kR1, kP1, kR1}));

    // A long press: a right click.
    ASSERT_EQ(Touch(D, P{{200, 900}}).Send(), 0u);
    ASSERT_EQ(Touch(REVERSE_CTRL_ACTION_LONG_PRESS, P{{200, 900}}).Send(), 0u);
    ASSERT_EQ(Touch(M, P{{205, 905}}).Send(), 0u);  // moves of 9 px or less keep it
    ASSERT_EQ(Touch(U, P{{205, 905}}).Send(), 0u);
    EXPECT_EQ(c.All(), (std::vector<Seen>{kP3, kR3}));
    // A long press moved 10 px is a plain tap (no drag yet either).
    ASSERT_EQ(Touch(D, P{{1200, 900}}).Send(), 0u);
    ASSERT_EQ(Touch(REVERSE_CTRL_ACTION_LONG_PRESS, P{{1200, 900}}).Send(), 0u);
    ASSERT_EQ(Touch(M, P{{1200, 910}}).Send(), 0u);
    EXPECT_TRUE(c.All().empty());
    ASSERT_EQ(Touch(U, P{{1200, 910}}).Send(), 0u);
    EXPECT_EQ(c.All(), (std::vector<Seen>{kP1, kR1}));

    // A pinch: the first two-finger move measures, every sixth change is Ctrl + one wheel click
    // (spreading: up, closing: down). The fingers' coordinates are unsigned: the second left of
    // and above the first.
    const KeyCode ctrl = c.Code(XK_Control_L);
    ASSERT_EQ(Touch(D, P{{1000, 500}}).Send(), 0u);
    for (uint32_t i = 0; i <= 6u; ++i) {
        ASSERT_EQ(Touch(M, P{{1000 + 10 * i, 500}, {900 - 10 * i, 400}}).Send(), 0u);
        if (i == 5u) {
            EXPECT_TRUE(c.All().empty()) << "five changes";
        }
    }
    EXPECT_EQ(c.All(), (std::vector<Seen>{{KeyPress, ctrl}, {ButtonPress, 4}, {ButtonRelease, 4}, {KeyRelease, ctrl}}));
    for (uint32_t i = 1; i <= 6u; ++i) {
        ASSERT_EQ(Touch(M, P{{1060 - 5 * i, 500}, {840 + 5 * i, 400}}).Send(), 0u);
    }
    EXPECT_EQ(c.All(), (std::vector<Seen>{{KeyPress, ctrl}, {ButtonPress, 5}, {ButtonRelease, 5}, {KeyRelease, ctrl}}));
    // Three fingers and unknown kinds do nothing.
    Event odd = Touch(M, P{{1, 1}, {2, 2}, {3, 3}});
    ASSERT_EQ(odd.Send(), 0u);
    odd.Put(REVERSE_CTRL_OFF_KIND, 9u);
    ASSERT_EQ(odd.Send(), 0u);
}

// The share's pointer is shown again by the real timer once a touch is over; a touch that
// begins before stops it.
TEST_F(ReverseCtrl, TheMouseHideTimerShowsThePointerAfterTheTouch)
{
    ReverseCtrlSeamHoldMouseHideTimer(false);
    Client c;
    ProjectionClientReverseCtrlStart();
    using P = std::vector<std::pair<uint32_t, uint32_t>>;
    ASSERT_EQ(Touch(REVERSE_CTRL_ACTION_DOWN, P{{400, 300}}).Send(), 0u);
    ASSERT_EQ(Touch(REVERSE_CTRL_ACTION_UP, P{{400, 300}}).Send(), 0u);
    EXPECT_TRUE(ReverseCtrlMouseHideRunningForTest());
    ASSERT_EQ(Touch(REVERSE_CTRL_ACTION_DOWN, P{{400, 300}}).Send(), 0u);
    EXPECT_FALSE(ReverseCtrlMouseHideRunningForTest()) << "stopped by the next touch";
    ASSERT_EQ(Touch(REVERSE_CTRL_ACTION_UP, P{{400, 300}}).Send(), 0u);
    // The timer's switch comes on the timer's thread: the record is read without being cleared,
    // so a switch that arrives while it is read is not lost.
    std::vector<uint32_t> seen;
    EXPECT_TRUE(WaitFor([&] {
        seen = MouseSwitchesSoFar();
        return !seen.empty() && seen.back() == 1u;
    }));
    EXPECT_EQ(seen, (std::vector<uint32_t>{0u, 0u, 1u}));
    EXPECT_TRUE(WaitFor([] { return !ReverseCtrlMouseHideRunningForTest(); }));
    projtest::media::Reset();
}

// The device asks to focus the presentation: a click at the top middle of the shared screen,
// only while reverse control runs.
TEST_F(ReverseCtrl, FocusingThePresentationClicksTheTopMiddleOfTheScreen)
{
    Client c;
    ReverseCtrlMoveMouseToPos();
    EXPECT_TRUE(c.All().empty());
    ProjectionClientReverseCtrlStart();
    ReverseCtrlMoveMouseToPos();
    EXPECT_EQ(c.All(), (std::vector<Seen>{kP1, kR1}));
    EXPECT_TRUE(c.PointerAt(kPrimaryX + 960, 1));
    EXPECT_TRUE(projtest::SawLine("ReverseCtrlMoveMouseToPos X:(960), Y:(1)"));
}

// Key number -> the keysym the window receives (through the keycode the server's map gives it).
const struct {
    uint32_t key;
    KeySym sym;
} kKeys[] = {
    {1, XK_Escape}, {59, XK_F1}, {60, XK_F2}, {61, XK_F3}, {62, XK_F4}, {63, XK_F5}, {64, XK_F6}, {65, XK_F7},
    {66, XK_F8}, {67, XK_F9}, {68, XK_F10}, {87, XK_F11}, {88, XK_F12}, {99, XK_Print}, {70, XK_Scroll_Lock},
    {119, XK_Pause}, {41, XK_grave}, {2, XK_1}, {3, XK_2}, {4, XK_3}, {5, XK_4}, {6, XK_5}, {7, XK_6},
    {8, XK_7}, {9, XK_8}, {10, XK_9}, {11, XK_0}, {12, XK_minus}, {13, XK_equal}, {14, XK_BackSpace},
    {110, XK_Insert}, {102, XK_Home}, {104, XK_Prior}, {69, XK_Num_Lock}, {98, XK_KP_Divide},
    {55, XK_KP_Multiply}, {74, XK_KP_Subtract}, {15, XK_Tab}, {16, XK_q}, {17, XK_w}, {18, XK_e}, {19, XK_r},
    {20, XK_t}, {21, XK_y}, {22, XK_u}, {23, XK_i}, {24, XK_o}, {25, XK_p}, {26, XK_bracketleft},
    {27, XK_bracketright}, {43, XK_backslash}, {111, XK_Delete}, {107, XK_End}, {109, XK_Next}, {71, XK_KP_7},
    {72, XK_KP_8}, {73, XK_KP_9}, {78, XK_KP_Add}, {58, XK_Caps_Lock}, {30, XK_a}, {31, XK_s}, {32, XK_d},
    {33, XK_f}, {34, XK_g}, {35, XK_h}, {36, XK_j}, {37, XK_k}, {38, XK_l}, {39, XK_semicolon},
    {40, XK_apostrophe}, {28, XK_Return}, {75, XK_KP_4}, {76, XK_KP_5}, {200, XK_Clear}, {77, XK_KP_6},
    {42, XK_Shift_L}, {44, XK_z}, {45, XK_x}, {46, XK_c}, {47, XK_v}, {48, XK_b}, {49, XK_n}, {50, XK_m},
    {51, XK_comma}, {52, XK_period}, {53, XK_slash}, {54, XK_Shift_R}, {103, XK_Up}, {79, XK_KP_1},
    {80, XK_KP_2}, {81, XK_KP_3}, {96, XK_Return}, {29, XK_Control_L}, {125, XK_Super_L}, {56, XK_Alt_L},
    {57, XK_space}, {100, XK_Alt_L}, {126, XK_Super_R}, {127, XK_Menu}, {97, XK_Control_L}, {105, XK_Left},
    {108, XK_Down}, {106, XK_Right}, {82, XK_KP_0}, {83, XK_KP_Decimal},
};

TEST_F(ReverseCtrl, EveryKeyOfTheTableWithNumLockOn)
{
    Client c;
    ProjectionClientReverseCtrlStart();
    const uint32_t(*rows)[2] = nullptr;
    ASSERT_EQ(ReverseCtrlKeyTable(&rows), sizeof(kKeys) / sizeof(kKeys[0]));
    for (const auto &k : kKeys) {
        SCOPED_TRACE(std::to_string(k.key));
        if (k.key == 200u) {
            continue;  // keypad 5 without Num Lock: the keyboard has no Clear key (see below)
        }
        c.NumLock(true);  // the Num Lock key of the table toggles it
        const KeyCode code = c.Code(k.sym);
        ASSERT_NE(code, 0);
        ASSERT_EQ(Key(REVERSE_CTRL_ACTION_DOWN2, k.key).Send(), 0u);
        ASSERT_EQ(Key(REVERSE_CTRL_ACTION_UP2, k.key).Send(), 0u);
        const std::vector<Seen> expected =
            k.key == 1u ? std::vector<Seen>{{KeyPress, code}, {KeyRelease, code}, {KeyPress, code}, {KeyRelease, code}}
                        : std::vector<Seen>{{KeyPress, code}, {KeyRelease, code}};
        EXPECT_EQ(c.All(), expected);
    }
    c.NumLock(true);
    // Numbers outside the table and other actions: nothing.
    for (uint32_t key : {0u, 84u, 199u, 201u, 0xFFFFFFFFu}) {
        ASSERT_EQ(Key(REVERSE_CTRL_ACTION_DOWN, key).Send(), 0u);
    }
    ASSERT_EQ(Key(REVERSE_CTRL_ACTION_MOVE, 30u).Send(), 0u);
    EXPECT_TRUE(c.All().empty());
    EXPECT_FALSE(projtest::SawLine("udwScanCode")) << "the keys typed are not logged";
}

TEST_F(ReverseCtrl, WithNumLockOffTheKeypadIsTheNavigationKeys)
{
    Client c;
    ProjectionClientReverseCtrlStart();
    c.NumLock(false);
    const struct {
        uint32_t key;
        KeySym sym;
    } rows[] = {{71, XK_Home}, {72, XK_Up}, {73, XK_Prior}, {75, XK_Left}, {77, XK_Right}, {79, XK_End},
                {80, XK_Down}, {81, XK_Next}, {82, XK_Insert}, {83, XK_Delete}, {74, XK_KP_Subtract},
                {78, XK_KP_Add}};
    for (const auto &r : rows) {
        SCOPED_TRACE(std::to_string(r.key));
        ASSERT_EQ(Key(REVERSE_CTRL_ACTION_DOWN, r.key).Send(), 0u);
        ASSERT_EQ(Key(REVERSE_CTRL_ACTION_UP, r.key).Send(), 0u);
        const KeyCode code = c.Code(r.sym);
        EXPECT_EQ(c.All(), (std::vector<Seen>{{KeyPress, code}, {KeyRelease, code}}));
    }
    // Keypad 5 is Clear, which this keyboard lacks: bound to a spare key while held.
    ASSERT_EQ(Key(REVERSE_CTRL_ACTION_DOWN, 76u).Send(), 0u);
    std::vector<Seen> got = c.All();
    ASSERT_EQ(got.size(), 1u);
    int per = 0;
    KeySym *syms = XGetKeyboardMapping(c.display(), static_cast<KeyCode>(got[0].detail), 1, &per);
    ASSERT_NE(syms, nullptr);
    EXPECT_EQ(syms[0], static_cast<KeySym>(XK_Clear));
    XFree(syms);
    ASSERT_EQ(Key(REVERSE_CTRL_ACTION_UP, 76u).Send(), 0u);
    EXPECT_EQ(c.All(), (std::vector<Seen>{{KeyRelease, got[0].detail}}));
    syms = XGetKeyboardMapping(c.display(), static_cast<KeyCode>(got[0].detail), 1, &per);
    ASSERT_NE(syms, nullptr);
    EXPECT_EQ(syms[0], static_cast<KeySym>(NoSymbol));
    XFree(syms);
    // On again: 80 is keypad 2.
    c.NumLock(true);
    ASSERT_EQ(Key(REVERSE_CTRL_ACTION_DOWN, 80u).Send(), 0u);
    ASSERT_EQ(Key(REVERSE_CTRL_ACTION_UP, 80u).Send(), 0u);
    const KeyCode kp2 = c.Code(XK_KP_2);
    EXPECT_NE(kp2, c.Code(XK_Down));
    EXPECT_EQ(c.All(), (std::vector<Seen>{{KeyPress, kp2}, {KeyRelease, kp2}}));
}

// The chosen display screen's origin is added: a screen left of the primary one.
TEST_F(ReverseCtrl, PointsOfTheChosenDisplayScreenCountFromItsOrigin)
{
    Client c;
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    ASSERT_NE(cfg, nullptr);
    const std::string list = R"({"deviceNum": 2, "deviceInfo": [
        {"deviceId": 1, "screenId": 1, "linkState": 1, "resolution": {"width": 1920, "height": 1080}, "posX": 0, "posY": 0},
        {"deviceId": 2, "screenId": 2, "linkState": 1, "resolution": {"width": 1920, "height": 1080},
         "posX": 4294965376, "posY": 0, "isSupportExtendDisplay": true}]})";
    ASSERT_TRUE(ScreenInfoManager::GetInstance().RefreshFrom(list.c_str(), list.size(), 0u));
    cfg->screenNum = 2u;
    cfg->displayScreen = 2u;
    ASSERT_EQ(ProjectionClientGetDisplayScreenId(), 2u);
    ProjectionClientReverseCtrlStart();
    ASSERT_EQ(Mouse(REVERSE_CTRL_ACTION_MOVE, 100, 200).Send(), 0u);
    EXPECT_TRUE(c.PointerAt(100, 200));
    ASSERT_EQ(Touch(REVERSE_CTRL_ACTION_DOWN, {{50, 60}}).Send(), 0u);
    ASSERT_EQ(Touch(REVERSE_CTRL_ACTION_UP, {{50, 60}}).Send(), 0u);
    EXPECT_EQ(c.All(), (std::vector<Seen>{kP1, kR1}));
    EXPECT_TRUE(c.PointerAt(50, 60));
    cfg->screenNum = 1u;
    cfg->displayScreen = 0u;
    ScreenInfoManager::GetInstance().ClearForTest();
}

}  // namespace
}  // namespace reversectrltest
