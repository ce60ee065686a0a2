// Window properties are set by any client on its own windows: the layer reads WM_STATE and the
// names only when they have the type, format and length they must have, whatever a client puts
// there (ASan sees any read past what the server sent).
#include <gtest/gtest.h>  // before the X headers, whose macros it would trip over

#include "vyra_desktop.h"
#include "vyra_test_wait.h"
#include "x11_test_server.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using vyra::test::TestWindows;

namespace {

// The program's private X server (started by its environment) is DISPLAY.

struct Seen {
    std::vector<VyraDeskWindow> windows;
    std::vector<std::string> titles;
};

Seen ListAll()
{
    Seen seen;
    EXPECT_EQ(VYRA_DESK_OK, VyraDeskEnumWindows(
                                [](void *ctx, VyraDeskWindow w, const char *title) {
                                    auto *s = static_cast<Seen *>(ctx);
                                    s->windows.push_back(w);
                                    s->titles.emplace_back(title);
                                    return 1;
                                },
                                &seen));
    return seen;
}

bool Listed(const Seen &seen, Window w)
{
    return std::find(seen.windows.begin(), seen.windows.end(), static_cast<VyraDeskWindow>(w)) != seen.windows.end();
}

void SetProperty(Display *d, Window w, const char *name, Atom type, int format, const std::vector<long> &items)
{
    // Xlib takes format 32 as longs, 16 as shorts and 8 as bytes.
    std::vector<unsigned char> bytes;
    std::vector<short> shorts(items.begin(), items.end());
    const unsigned char *data = reinterpret_cast<const unsigned char *>(items.data());
    if (format == 16) {
        data = reinterpret_cast<const unsigned char *>(shorts.data());
    } else if (format == 8) {
        for (long v : items) {
            bytes.push_back(static_cast<unsigned char>(v));
        }
        data = bytes.data();
    }
    XChangeProperty(d, w, XInternAtom(d, name, False), type, format, PropModeReplace, data,
                    static_cast<int>(items.size()));
}

}  // namespace

TEST(DesktopHostileProperties, WmStateCountsOnlyWithItsFormatAndLength)
{
    TestWindows tw;
    Display *d = tw.display();
    const Atom wmState = XInternAtom(d, "WM_STATE", False);
    // Unmapped windows are listed only as minimised clients: that needs a real WM_STATE.
    struct Case {
        const char *what;
        Atom type;
        int format;
        std::vector<long> items;
        bool listed;
    } const cases[] = {
        {"proper iconic state", wmState, 32, {IconicState, 0}, true},
        {"8-bit state", wmState, 8, {IconicState}, false},
        {"16-bit state", wmState, 16, {IconicState, 0}, false},
        {"one item", wmState, 32, {IconicState}, false},
        {"other type", XA_CARDINAL, 32, {IconicState, 0}, false},
    };
    std::vector<Window> made;
    for (const Case &c : cases) {
        Window w = tw.Create(10, 10, 40, 40, c.what, false);
        SetProperty(d, w, "WM_STATE", c.type, c.format, c.items);
        made.push_back(w);
    }
    tw.Sync();
    const Seen seen = ListAll();
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(cases[i].listed, Listed(seen, made[i])) << cases[i].what;
        VyraDeskWindowState state;
        ASSERT_EQ(VYRA_DESK_OK, VyraDeskGetWindowState(made[i], &state));
        EXPECT_EQ(cases[i].listed ? 1 : 0, state.visible) << cases[i].what;
    }
    for (Window w : made) {
        XDestroyWindow(d, w);
    }
    tw.Sync();
}

TEST(DesktopHostileProperties, NamesOfOtherFormatsAreNoTitles)
{
    TestWindows tw;
    Display *d = tw.display();
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Window wide = tw.Create(10, 10, 40, 40);
    SetProperty(d, wide, "_NET_WM_NAME", utf8, 32, {'a', 'b', 'c'});
    Window shortName = tw.Create(10, 10, 40, 40);
    SetProperty(d, shortName, "WM_NAME", XA_STRING, 16, {'x', 'y'});
    Window fallback = tw.Create(10, 10, 40, 40);
    SetProperty(d, fallback, "_NET_WM_NAME", utf8, 16, {'n', 'o'});
    SetProperty(d, fallback, "WM_NAME", XA_STRING, 8, {'o', 'k'});
    tw.Sync();
    const Seen seen = ListAll();
    auto title = [&](Window w) {
        auto it = std::find(seen.windows.begin(), seen.windows.end(), static_cast<VyraDeskWindow>(w));
        return it == seen.windows.end() ? std::string("<missing>") : seen.titles[it - seen.windows.begin()];
    };
    EXPECT_EQ("", title(wide));
    EXPECT_EQ("", title(shortName));
    EXPECT_EQ("ok", title(fallback));
    for (Window w : {wide, shortName, fallback}) {
        XDestroyWindow(d, w);
    }
    tw.Sync();
}

// Many windows with properties of every type, format and length, some inside frames the way a
// window manager nests clients: the walk and the state reads survive all of them.
TEST(DesktopHostileProperties, RandomPropertiesNeverReadPastTheirData)
{
    TestWindows tw;
    Display *d = tw.display();
    const char *const names[] = {"WM_STATE", "_NET_WM_NAME", "WM_NAME"};
    const Atom types[] = {XInternAtom(d, "WM_STATE", False), XInternAtom(d, "UTF8_STRING", False), XA_STRING,
                          XInternAtom(d, "COMPOUND_TEXT", False), XA_CARDINAL, XA_WINDOW};
    const int formats[] = {8, 16, 32};
    std::mt19937 rng(36);
    for (int round = 0; round < 12; ++round) {
        std::vector<Window> made;
        for (int i = 0; i < 16; ++i) {
            const bool framed = rng() % 3 == 0;
            Window top = tw.Create(static_cast<int>(rng() % 600), static_cast<int>(rng() % 400), 60, 60, "",
                                   rng() % 2 == 0);
            Window target = framed ? XCreateSimpleWindow(d, top, 0, 10, 50, 50, 0, 0, 0) : top;
            for (int p = 0; p < 3; ++p) {
                std::vector<long> items(rng() % 6);
                for (long &v : items) {
                    v = static_cast<long>(rng() % 4 == 0 ? rng() : rng() % 256);
                }
                SetProperty(d, target, names[rng() % 3], types[rng() % 6], formats[rng() % 3], items);
            }
            made.push_back(top);
        }
        tw.Sync();
        const Seen seen = ListAll();
        for (size_t i = 0; i < seen.windows.size(); ++i) {
            VyraDeskWindowState state;
            EXPECT_EQ(VYRA_DESK_OK, VyraDeskGetWindowState(seen.windows[i], &state));
            EXPECT_EQ(1, state.exists);
        }
        for (Window w : made) {
            XDestroyWindow(d, w);
        }
        tw.Sync();
    }
}

// The compositing manager's selection: asked once, then followed as its owner changes, on the
// one connection the layer keeps (the answer comes even when no new connection could be made).
TEST(DesktopCompositor, AnswerFollowsTheSelectionOwner)
{
    TestWindows tw;
    Display *d = tw.display();
    const Atom selection = XInternAtom(d, "_NET_WM_CM_S0", False);
    EXPECT_EQ(0, VyraDeskCompositingActive(-1));
    Window manager = tw.Create(0, 0, 1, 1, "", false);
    XSetSelectionOwner(d, selection, manager, CurrentTime);
    tw.Sync();
    EXPECT_TRUE(vyra::test::WaitFor([] { return VyraDeskCompositingActive(0) == 1; }));

    const std::string display = getenv("DISPLAY");
    unsetenv("DISPLAY");
    EXPECT_EQ(1, VyraDeskCompositingActive(-1));
    XDestroyWindow(d, manager);  // the manager's window goes: so does its selection
    tw.Sync();
    EXPECT_TRUE(vyra::test::WaitFor([] { return VyraDeskCompositingActive(-1) == 0; }));
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_EQ(VYRA_DESK_ERR_PARAM, VyraDeskCompositingActive(7));
}
