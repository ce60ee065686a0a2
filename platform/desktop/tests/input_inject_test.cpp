// Input injected for a remote user, as a test client on the server sees it: the pointer where
// XQueryPointer finds it (desktop points count from the primary monitor, which here is not the
// leftmost one), buttons and wheel clicks on a window of the client, keys at the focused window,
// a keysym the keyboard lacks bound only while it is held, Num Lock read back, and nothing held
// once the injector closes.
#include <gtest/gtest.h>  // before the X headers, whose macros it would trip over

#include "vyra_desktop.h"
#include "vyra_test_wait.h"
#include "x11_test_server.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using vyra::test::TestWindows;
using vyra::test::WaitFor;

namespace {

using InjectGot = vyra::test::InputSeen;

// A window over the primary monitor (at 1920, 0 on this server) with the focus.
struct InjectRecorder : vyra::test::InputRecorder {
    InjectRecorder() : InputRecorder(1920, 0, 1920, 1080) {}
};

struct OpenInjector {
    VyraDeskInjector *inj = nullptr;
    OpenInjector() { EXPECT_EQ(VyraDeskInjectorOpen(&inj), VYRA_DESK_OK); }
    ~OpenInjector() { VyraDeskInjectorClose(inj); }
};

}  // namespace

TEST(DesktopInject, DesktopPointsCountFromThePrimaryMonitorAndStayOnTheScreen)
{
    InjectRecorder r;
    OpenInjector i;
    ASSERT_NE(i.inj, nullptr);
    int32_t w = 0;
    int32_t h = 0;
    ASSERT_EQ(VyraDeskInjectorPrimarySize(i.inj, &w, &h), VYRA_DESK_OK);
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
    const struct {
        int64_t x, y;
        int rootX, rootY;
    } rows[] = {
        {100, 200, 2020, 200},            // on the primary monitor, right of monitor B
        {-1910, 5, 10, 5},                // left of the primary: monitor B at the screen's corner
        {2000, 300, 3920, 300},           // right of it: monitor C
        {1LL << 33, 1LL << 33, 4479, 1079},  // far beyond: the screen's last pixel
        {-(1LL << 40), -5, 0, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::to_string(row.x) + "," + std::to_string(row.y));
        ASSERT_EQ(VyraDeskInjectMove(i.inj, row.x, row.y), VYRA_DESK_OK);
        int x = -1;
        int y = -1;
        unsigned mask = 0;
        EXPECT_TRUE(WaitFor([&] {
            r.Pointer(&x, &y, &mask);
            return x == row.rootX && y == row.rootY;
        })) << x << "," << y;
    }
}

TEST(DesktopInject, ButtonsAndWheelClicksReachTheWindowUnderThePointer)
{
    InjectRecorder r;
    OpenInjector i;
    ASSERT_NE(i.inj, nullptr);
    ASSERT_EQ(VyraDeskInjectMove(i.inj, 500, 500), VYRA_DESK_OK);
    r.Clear();
    ASSERT_EQ(VyraDeskInjectButton(i.inj, VYRA_DESK_BUTTON_LEFT, 1), VYRA_DESK_OK);
    EXPECT_TRUE(WaitFor([&] { return VyraDeskInjectButtonHeld(i.inj, VYRA_DESK_BUTTON_LEFT) == 1; }));
    EXPECT_EQ(VyraDeskInjectButtonHeld(i.inj, VYRA_DESK_BUTTON_RIGHT), 0);
    ASSERT_EQ(VyraDeskInjectButton(i.inj, VYRA_DESK_BUTTON_LEFT, 0), VYRA_DESK_OK);
    EXPECT_EQ(VyraDeskInjectButtonHeld(i.inj, VYRA_DESK_BUTTON_LEFT), 0);
    ASSERT_EQ(VyraDeskInjectButton(i.inj, VYRA_DESK_BUTTON_RIGHT, 1), VYRA_DESK_OK);
    ASSERT_EQ(VyraDeskInjectButton(i.inj, VYRA_DESK_BUTTON_RIGHT, 0), VYRA_DESK_OK);
    ASSERT_EQ(VyraDeskInjectButton(i.inj, VYRA_DESK_BUTTON_MIDDLE, 1), VYRA_DESK_OK);
    ASSERT_EQ(VyraDeskInjectButton(i.inj, VYRA_DESK_BUTTON_MIDDLE, 0), VYRA_DESK_OK);
    EXPECT_EQ(VyraDeskInjectButton(i.inj, 4, 1), VYRA_DESK_ERR_PARAM);
    ASSERT_EQ(VyraDeskInjectWheel(i.inj, 2), VYRA_DESK_OK);
    ASSERT_EQ(VyraDeskInjectWheel(i.inj, -1), VYRA_DESK_OK);
    std::vector<InjectGot> expected = {{ButtonPress, 1}, {ButtonRelease, 1}, {ButtonPress, 3}, {ButtonRelease, 3},
                                 {ButtonPress, 2}, {ButtonRelease, 2}, {ButtonPress, 4}, {ButtonRelease, 4},
                                 {ButtonPress, 4}, {ButtonRelease, 4}, {ButtonPress, 5}, {ButtonRelease, 5}};
    EXPECT_EQ(r.Until(expected.size()), expected);
    // A turn of any size is bounded.
    r.Clear();
    ASSERT_EQ(VyraDeskInjectWheel(i.inj, INT32_MIN), VYRA_DESK_OK);
    ASSERT_EQ(VyraDeskInjectButton(i.inj, VYRA_DESK_BUTTON_LEFT, 1), VYRA_DESK_OK);
    ASSERT_EQ(VyraDeskInjectButton(i.inj, VYRA_DESK_BUTTON_LEFT, 0), VYRA_DESK_OK);
    const std::vector<InjectGot> got = r.Until(2u * VYRA_DESK_WHEEL_CLICKS_MAX + 2u);
    ASSERT_EQ(got.size(), 2u * VYRA_DESK_WHEEL_CLICKS_MAX + 2u);
    EXPECT_EQ(got[2u * VYRA_DESK_WHEEL_CLICKS_MAX - 1u], (InjectGot{ButtonRelease, 5}));
    EXPECT_EQ(got.back(), (InjectGot{ButtonRelease, 1}));
}

TEST(DesktopInject, AKeysymTheKeyboardLacksIsBoundWhileItsKeyIsHeld)
{
    InjectRecorder r;
    OpenInjector i;
    ASSERT_NE(i.inj, nullptr);
    Display *d = r.display();
    ASSERT_EQ(XKeysymToKeycode(d, XK_Clear), 0) << "the test server's keyboard has a Clear key";
    r.Clear();
    ASSERT_EQ(VyraDeskInjectKey(i.inj, 0x0C, 1), VYRA_DESK_OK);
    std::vector<InjectGot> got = r.Until(1u);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, KeyPress);
    const KeyCode spare = static_cast<KeyCode>(got[0].detail);
    EXPECT_EQ(r.FirstSym(spare), static_cast<KeySym>(XK_Clear)) << "bound while held";
    ASSERT_EQ(VyraDeskInjectKey(i.inj, 0x0C, 0), VYRA_DESK_OK);
    got = r.Until(2u);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], (InjectGot{KeyRelease, spare}));
    EXPECT_EQ(r.FirstSym(spare), static_cast<KeySym>(NoSymbol)) << "unbound after the release";
    // A release of a key never pressed sends nothing; a code outside the table is refused.
    EXPECT_EQ(VyraDeskInjectKey(i.inj, 0x0C, 0), VYRA_DESK_OK);
    EXPECT_EQ(VyraDeskInjectKey(i.inj, 0xE7, 1), VYRA_DESK_ERR_PARAM);
    ASSERT_EQ(VyraDeskInjectKey(i.inj, 'Q', 1), VYRA_DESK_OK);
    ASSERT_EQ(VyraDeskInjectKey(i.inj, 'Q', 0), VYRA_DESK_OK);
    got = r.Until(4u);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[2], (InjectGot{KeyPress, XKeysymToKeycode(d, XK_q)}));
}

TEST(DesktopInject, NumLockIsReadFromTheLockedModifiers)
{
    InjectRecorder r;
    OpenInjector i;
    ASSERT_NE(i.inj, nullptr);
    Display *d = r.display();
    const unsigned mask = XkbKeysymToModifiers(d, XK_Num_Lock);
    ASSERT_NE(mask, 0u);
    ASSERT_TRUE(XkbLockModifiers(d, XkbUseCoreKbd, mask, mask));
    XSync(d, False);
    EXPECT_EQ(VyraDeskInjectNumLock(i.inj), 1);
    ASSERT_TRUE(XkbLockModifiers(d, XkbUseCoreKbd, mask, 0));
    XSync(d, False);
    EXPECT_EQ(VyraDeskInjectNumLock(i.inj), 0);
}

TEST(DesktopInject, ClosingReleasesWhatTheInjectorHolds)
{
    InjectRecorder r;
    Display *d = r.display();
    VyraDeskInjector *inj = nullptr;
    ASSERT_EQ(VyraDeskInjectorOpen(&inj), VYRA_DESK_OK);
    ASSERT_EQ(VyraDeskInjectMove(inj, 700, 700), VYRA_DESK_OK);
    r.Clear();
    ASSERT_EQ(VyraDeskInjectButton(inj, VYRA_DESK_BUTTON_LEFT, 1), VYRA_DESK_OK);
    ASSERT_EQ(VyraDeskInjectKey(inj, 0x11, 1), VYRA_DESK_OK);
    ASSERT_EQ(VyraDeskInjectKey(inj, 0x0C, 1), VYRA_DESK_OK);
    std::vector<InjectGot> got = r.Until(3u);
    ASSERT_EQ(got.size(), 3u);
    const unsigned spare = got[2].detail;
    VyraDeskInjectorClose(inj);
    got = r.Until(6u);
    ASSERT_EQ(got.size(), 6u);
    const std::vector<InjectGot> released(got.begin() + 3, got.end());
    const std::vector<InjectGot> expected = {{ButtonRelease, 1}, {KeyRelease, XKeysymToKeycode(d, XK_Control_L)},
                                       {KeyRelease, spare}};
    // The keys go up in keycode order.
    std::vector<InjectGot> sortedExpected = expected;
    if (sortedExpected[1].detail > sortedExpected[2].detail) {
        std::swap(sortedExpected[1], sortedExpected[2]);
    }
    EXPECT_EQ(released, sortedExpected);
    int x = 0;
    int y = 0;
    unsigned buttons = 0;
    r.Pointer(&x, &y, &buttons);
    EXPECT_EQ(buttons & (Button1Mask | ControlMask), 0u);
    EXPECT_EQ(r.FirstSym(static_cast<KeyCode>(spare)), static_cast<KeySym>(NoSymbol));
}

TEST(DesktopInject, TheTopLevelWindowAtADesktopPointIsTheTopmostHoldingIt)
{
    InjectRecorder r;  // covers the primary monitor, titled "input"
    TestWindows tw;
    const Window top = tw.Create(1920 + 100, 100, 300, 200, "PowerPoint Slide Show - deck");
    VyraDeskWindow w = 0;
    char title[16];
    ASSERT_EQ(VyraDeskTopLevelAt(150, 150, &w, title, sizeof title), VYRA_DESK_OK);
    EXPECT_EQ(w, top);
    EXPECT_STREQ(title, "PowerPoint Slid") << "cut to the buffer";
    ASSERT_EQ(VyraDeskTopLevelAt(5, 5, &w, title, sizeof title), VYRA_DESK_OK);
    EXPECT_NE(w, 0u);
    EXPECT_STREQ(title, "input");
    ASSERT_EQ(VyraDeskTopLevelAt(-1900, 5, &w, nullptr, 0u), VYRA_DESK_OK);
    EXPECT_EQ(w, 0u) << "monitor B shows only the desktop";
    EXPECT_EQ(VyraDeskTopLevelAt(0, 0, nullptr, nullptr, 0u), VYRA_DESK_ERR_PARAM);
}

// A server that goes away fails the injector's calls; the process goes on.
TEST(DesktopInject, AServerThatGoesAwayLeavesTheProcessRunning)
{
    const std::string saved = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
    auto server = std::make_unique<vyra::test::X11Server>();
    ASSERT_TRUE(server->Start({"Xvfb", "-screen", "0", "640x480x24", "-nolisten", "tcp", "-noreset"}, ""));
    setenv("DISPLAY", server->Display().c_str(), 1);
    VyraDeskInjector *inj = nullptr;
    ASSERT_EQ(VyraDeskInjectorOpen(&inj), VYRA_DESK_OK);
    ASSERT_EQ(VyraDeskInjectButton(inj, VYRA_DESK_BUTTON_LEFT, 1), VYRA_DESK_OK);
    server.reset();
    setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_EQ(VyraDeskInjectButtonHeld(inj, VYRA_DESK_BUTTON_LEFT), 0);
    EXPECT_EQ(VyraDeskInjectMove(inj, 10, 10), VYRA_DESK_ERR_DISPLAY);
    EXPECT_EQ(VyraDeskInjectKey(inj, 'A', 1), VYRA_DESK_ERR_DISPLAY);
    EXPECT_EQ(VyraDeskInjectReleaseAll(inj), VYRA_DESK_ERR_DISPLAY);
    VyraDeskInjectorClose(inj);
}

TEST(DesktopCursor, ThePictureOfTheCursorShownIsCopiedPixelByPixel)
{
    vyra::test::TestWindows tw;
    Display *d = tw.display();
    XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, 100, 100);  // over the bare root
    std::vector<uint32_t> pixels(24 * 10);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = i % 3 == 0 ? 0xFFFF0000u : i % 3 == 1 ? 0x80004000u : 0u;
    }
    const Cursor first = vyra::test::DefineRootCursor(d, 24, 10, pixels);
    auto img = std::make_unique<VyraDeskCursorImage>();
    ASSERT_TRUE(WaitFor([&] { return VyraDeskGetCursorImage(img.get()) == VYRA_DESK_OK && img->width == 24; }));
    EXPECT_EQ(img->height, 10);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), img->argb));
    const uint32_t serial = img->serial;
    // A cursor larger than the copy is cut to its top-left part.
    std::vector<uint32_t> big(200 * 150, 0xFF00FF00u);
    big[5 * 200 + 7] = 0xFF0000FFu;
    const Cursor second = vyra::test::DefineRootCursor(d, 200, 150, big);
    ASSERT_TRUE(WaitFor([&] { return VyraDeskGetCursorImage(img.get()) == VYRA_DESK_OK && img->serial != serial; }));
    EXPECT_EQ(img->width, VYRA_DESK_CURSOR_MAX);
    EXPECT_EQ(img->height, VYRA_DESK_CURSOR_MAX);
    EXPECT_EQ(img->argb[5 * VYRA_DESK_CURSOR_MAX + 7], 0xFF0000FFu);
    EXPECT_EQ(img->argb[VYRA_DESK_CURSOR_MAX * VYRA_DESK_CURSOR_MAX - 1], 0xFF00FF00u);
    XUndefineCursor(d, DefaultRootWindow(d));
    XFreeCursor(d, first);
    XFreeCursor(d, second);
    XSync(d, False);
    EXPECT_EQ(VyraDeskGetCursorImage(nullptr), VYRA_DESK_ERR_PARAM);
}
