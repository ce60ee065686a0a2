// The desktop's short questions on one connection of the process: asked again and again (as the
// presentation check asks three times a second) they open no connection after the first, and a
// connection the server closed, a server that went away and came back, or threads asking at once
// ends no call and no process: the next answer comes from the server DISPLAY names.
#include <gtest/gtest.h>  // before the X headers, whose macros it would trip over

#include "vyra_desktop.h"
#include "window_stack.h"
#include "x11_common.h"
#include "x11_test_server.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using vyra::test::TestWindows;
using vyra::test::XvfbServer;

namespace {

std::vector<std::string> MonitorNames(int *rc)
{
    VyraDeskMonitor list[VYRA_DESK_MONITOR_MAX];
    uint32_t n = 0;
    *rc = VyraDeskGetMonitors(list, VYRA_DESK_MONITOR_MAX, &n);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < n; ++i) {
        names.push_back(list[i].name);
    }
    return names;
}

std::vector<std::string> MonitorNames()
{
    int rc = 0;
    std::vector<std::string> names = MonitorNames(&rc);
    EXPECT_EQ(VYRA_DESK_OK, rc);
    return names;
}

// Has the server close the shared connection, as it closes a client an X killer named: a pixmap
// made on it names its client.
void KillSharedClient(Display *shared)
{
    const Pixmap pixmap = XCreatePixmap(shared, DefaultRootWindow(shared), 1, 1,
                                        static_cast<unsigned>(DefaultDepth(shared, DefaultScreen(shared))));
    XSync(shared, False);
    TestWindows killer;
    ASSERT_NE(nullptr, killer.display());
    XKillClient(killer.display(), pixmap);
    killer.Sync();
}

}  // namespace

TEST(DesktopSharedDisplay, RepeatedQuestionsOpenOneConnection)
{
    XvfbServer server;
    ASSERT_TRUE(server.Start(2560, 1080, {{"P", 0, 0, 1920, 1080, true}, {"S", 1920, 0, 640, 480, false}}));
    TestWindows windows;
    const Window w = windows.Create(100, 100, 300, 200, "doc");
    const uint64_t before = vyra::desktop::DisplaysOpenedForTest();
    for (int round = 0; round < 10; ++round) {
        EXPECT_EQ((std::vector<std::string>{"P", "S"}), MonitorNames());
        VyraDeskMonitorOutput outputs[VYRA_DESK_MONITOR_MAX];
        VyraDeskMonitor monitors[VYRA_DESK_MONITOR_MAX];
        uint32_t n = 0;
        EXPECT_EQ(VYRA_DESK_OK, VyraDeskGetMonitorOutputs(monitors, outputs, VYRA_DESK_MONITOR_MAX, &n));
        EXPECT_EQ(2u, n);
        VyraDeskWindow at = 0;
        char title[VYRA_DESK_TITLE_MAX] = {0};
        EXPECT_EQ(VYRA_DESK_OK, VyraDeskTopLevelAt(150, 150, &at, title, sizeof title));
        EXPECT_EQ(static_cast<VyraDeskWindow>(w), at);
        EXPECT_STREQ("doc", title);
        EXPECT_EQ(VYRA_DESK_OK, VyraDeskTopLevelAt(2000, 300, &at, nullptr, 0u));
        EXPECT_EQ(0u, at);
        VyraDeskWindowState state{};
        EXPECT_EQ(VYRA_DESK_OK, VyraDeskGetWindowState(w, &state));
        EXPECT_EQ(1, state.visible);
        VyraDeskMonitor monitor{};
        uint32_t index = 9;
        EXPECT_EQ(VYRA_DESK_OK, VyraDeskGetWindowMonitor(w, &monitor, &index));
        EXPECT_EQ(0u, index);
        VyraDeskWindow parent = 1;
        EXPECT_EQ(VYRA_DESK_OK, VyraDeskGetParentWindow(w, &parent));
        EXPECT_EQ(0u, parent);
        auto cursor = std::make_unique<VyraDeskCursorImage>();
        EXPECT_EQ(VYRA_DESK_OK, VyraDeskGetCursorImage(cursor.get()));
    }
    EXPECT_LE(vyra::desktop::DisplaysOpenedForTest() - before, 1u) << "a connection per question";
}

// Requests the shared connection sends for one call: each one a round trip at worst. A trap of
// the X errors waits for the server only while a request of its own is unanswered.
TEST(DesktopSharedDisplay, AWindowQuestionWaitsForTheServerOnlyWhereAnAnswerIsOutstanding)
{
    XvfbServer server;
    ASSERT_TRUE(server.Start(1920, 1080, {{"only", 0, 0, 1920, 1080, true}}));
    TestWindows windows;
    std::vector<Window> made;
    for (int i = 0; i < 6; ++i) {
        made.push_back(windows.Create(40 * i, 40 * i, 200, 150, "w" + std::to_string(i)));
    }
    const auto requests = [](const std::function<void()> &call) {
        unsigned long before = 0;
        EXPECT_TRUE(vyra::desktop::WithSharedDisplay([&](Display *d) { before = NextRequest(d); }));
        call();
        unsigned long after = 0;
        EXPECT_TRUE(vyra::desktop::WithSharedDisplay([&](Display *d) { after = NextRequest(d); }));
        return after - before;
    };
    VyraDeskWindow at = 0;
    (void)requests([&] { (void)VyraDeskTopLevelAt(1900, 1000, &at, nullptr, 0u); });  // atoms named once
    const unsigned long miss = requests([&] { EXPECT_EQ(VYRA_DESK_OK, VyraDeskTopLevelAt(1900, 1000, &at, nullptr, 0u)); });
    EXPECT_EQ(0u, at);
    VyraDeskWindowState state{};
    const unsigned long one = requests([&] { EXPECT_EQ(VYRA_DESK_OK, VyraDeskGetWindowState(made[2], &state)); });
    EXPECT_EQ(1, state.visible);
    std::printf("requests: the window at a point past %zu windows %lu, one window's state %lu\n", made.size(), miss,
                one);
    EXPECT_LE(miss, 16u + 4u * made.size());
    EXPECT_LE(one, 2u);
}

// The times the calling thread gave up its processor since it started: each wait for the
// server's answer is one (a thread preempted on a busy machine counts elsewhere).
uint64_t ThreadWaits()
{
    std::FILE *f = std::fopen("/proc/thread-self/status", "r");
    if (f == nullptr) {
        return 0;
    }
    char line[256];
    unsigned long long n = 0;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::sscanf(line, "voluntary_ctxt_switches: %llu", &n) == 1) {
            break;
        }
    }
    std::fclose(f);
    return n;
}

// A desktop of every kind of top-level window: plain clients, clients framed one, two and three
// deep (and one too deep to be found), frames around nothing, unmapped and override-redirect
// windows, a client that sets a broken WM_STATE, windows with children of their own.
class StackDesk {
public:
    explicit StackDesk(TestWindows *tw) : tw_(tw), d_(tw->display()) {}

    void Make()
    {
        const Atom wmState = XInternAtom(d_, "WM_STATE", False);
        const long normal[2] = {NormalState, None};
        const long negative[2] = {-1, None};
        auto state = [&](Window w, const long *items, int n) {
            XChangeProperty(d_, w, wmState, wmState, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(items), n);
        };
        auto child = [&](Window parent, int x, int y, int w, int h, bool map = true) {
            const Window c = XCreateSimpleWindow(d_, parent, x, y, static_cast<unsigned>(w),
                                                 static_cast<unsigned>(h), 0, 0, 0);
            if (map) {
                XMapWindow(d_, c);
            }
            return c;
        };
        for (int i = 0; i < 4; ++i) {
            const Window plain = tw_->Create(40 * i, 30 * i, 300, 200, "plain " + std::to_string(i));
            (void)child(plain, 5, 5, 20, 20);
        }
        Window frame = tw_->Create(500, 100, 400, 300, "frame one");
        Window client = child(frame, 4, 24, 392, 272);
        state(client, normal, 2);
        (void)child(client, 0, 0, 10, 10);  // inside a client: not looked at
        frame = tw_->Create(900, 200, 400, 300, "frame two");
        client = child(child(frame, 2, 2, 396, 296), 2, 20, 390, 270);
        state(client, normal, 2);
        (void)child(frame, 0, 0, 396, 10);  // a decoration above the client's parent
        frame = tw_->Create(1300, 300, 400, 300, "frame three");
        client = child(child(child(frame, 1, 1, 398, 298), 1, 1, 396, 296), 1, 1, 394, 294, false);
        state(client, normal, 2);
        frame = tw_->Create(100, 600, 200, 200, "too deep");
        client = child(child(child(child(child(frame, 1, 1, 198, 198), 1, 1, 196, 196), 1, 1, 194, 194), 1, 1, 192,
                             192),
                       1, 1, 190, 190);
        state(client, normal, 2);
        const Window broken = tw_->Create(1500, 700, 200, 200, "broken state");
        state(broken, negative, 2);
        (void)child(broken, 3, 3, 50, 50);
        const Window shortState = tw_->Create(1600, 800, 200, 200, "short state");
        state(shortState, normal, 1);
        (void)tw_->Create(700, 700, 200, 200, "unmapped", false);
        (void)tw_->Create(50, 900, 200, 100, "menu", true, true);
        tw_->Sync();
    }

private:
    TestWindows *tw_;
    Display *d_;
};

// The stack read in a few waits lists what the window-by-window walk lists: the same clients in
// the same order, each shown or not and in the same place.
TEST(DesktopWindowStack, ReadAtOnceItListsWhatTheWalkWindowByWindowLists)
{
    XvfbServer server;
    ASSERT_TRUE(server.Start(1920, 1080, {{"only", 0, 0, 1920, 1080, true}}));
    TestWindows windows;
    StackDesk desk(&windows);
    desk.Make();
    std::vector<vyra::desktop::StackWindow> stack;
    bool read = false;
    std::vector<Window> walked;
    std::vector<std::pair<bool, vyra::desktop::Rect>> walkedRects;
    ASSERT_TRUE(vyra::desktop::WithSharedDisplay([&](Display *d) {
        read = vyra::desktop::ReadWindowStack(d, &stack);
        walked = vyra::desktop::TopLevelClients(d);
        for (Window w : walked) {
            XWindowAttributes attrs{};
            vyra::desktop::Rect r;
            const bool ok = XGetWindowAttributes(d, w, &attrs) != 0 && vyra::desktop::WindowRect(d, w, attrs, &r);
            walkedRects.emplace_back(ok && attrs.map_state == IsViewable, r);
        }
    }));
    ASSERT_TRUE(read);
    ASSERT_EQ(walked.size(), stack.size());
    for (size_t i = 0; i < walked.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(walked[i], stack[i].window);
        EXPECT_EQ(walkedRects[i].first, stack[i].viewable && stack[i].placed);
        if (stack[i].placed) {
            EXPECT_EQ(walkedRects[i].second.x, stack[i].rect.x);
            EXPECT_EQ(walkedRects[i].second.y, stack[i].rect.y);
            EXPECT_EQ(walkedRects[i].second.width, stack[i].rect.width);
            EXPECT_EQ(walkedRects[i].second.height, stack[i].rect.height);
        }
    }
    // Points on each kind of window, answered one at a time and all at once alike.
    const VyraDeskPoint points[] = {{10, 10},   {150, 100}, {600, 200}, {1000, 300}, {1400, 400}, {150, 650},
                                    {1550, 750}, {1650, 850}, {750, 750}, {60, 950},  {1900, 10}};
    constexpr uint32_t n = sizeof points / sizeof points[0];
    VyraDeskWindow together[n] = {};
    char title[VYRA_DESK_TITLE_MAX] = {0};
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskTopLevelsAt(points, n, together, title, sizeof title));
    EXPECT_STREQ("plain 0", title);
    for (uint32_t i = 0; i < n; ++i) {
        VyraDeskWindow alone = 1;
        ASSERT_EQ(VYRA_DESK_OK, VyraDeskTopLevelAt(points[i].x, points[i].y, &alone, nullptr, 0u));
        EXPECT_EQ(alone, together[i]) << i;
    }
    EXPECT_EQ(0u, together[n - 1]) << "the bare desktop";
    EXPECT_EQ(0u, together[8]) << "an unmapped window";
    EXPECT_NE(0u, together[2]) << "a framed client";
    VyraDeskWindow none[1];
    EXPECT_EQ(VYRA_DESK_ERR_PARAM, VyraDeskTopLevelsAt(points, 0u, none, nullptr, 0u));
    EXPECT_EQ(VYRA_DESK_ERR_PARAM, VyraDeskTopLevelsAt(points, VYRA_DESK_POINTS_MAX + 1u, none, nullptr, 0u));
    EXPECT_EQ(VYRA_DESK_ERR_PARAM, VyraDeskTopLevelsAt(nullptr, 1u, none, nullptr, 0u));
}

// The presentation check asks every second for the windows at two corners of the screen: the
// answer takes a few waits for the server, not one or more for every window on the desktop.
TEST(DesktopWindowStack, TheWindowsAtTwoPointsCostAFewWaitsHoweverManyWindowsThereAre)
{
    XvfbServer server;
    ASSERT_TRUE(server.Start(1920, 1080, {{"only", 0, 0, 1920, 1080, true}}));
    TestWindows windows;
    StackDesk desk(&windows);
    desk.Make();
    for (int i = 0; i < 12; ++i) {
        (void)windows.Create(20 * i, 500, 100, 100, "more " + std::to_string(i), i % 2 == 0);
    }
    const VyraDeskPoint corners[2] = {{1, 1}, {1918, 1078}};
    VyraDeskWindow at[2] = {};
    char title[VYRA_DESK_TITLE_MAX] = {0};
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskTopLevelsAt(corners, 2u, at, title, sizeof title));  // atoms named once
    // A loaded server answers a batch in parts (each part one more wait) when it is preempted
    // while it answers: the fewest waits of a few looks is the look's own cost.
    uint64_t least = UINT64_MAX;
    uint64_t most = 0;
    for (int round = 0; round < 20 && least > 12u; ++round) {
        const uint64_t before = ThreadWaits();
        ASSERT_EQ(VYRA_DESK_OK, VyraDeskTopLevelsAt(corners, 2u, at, title, sizeof title));
        const uint64_t waits = ThreadWaits() - before;
        least = std::min(least, waits);
        most = std::max(most, waits);
    }
    EXPECT_NE(0u, at[0]);
    EXPECT_EQ(0u, at[1]);
    std::printf("waits for the server: the windows at two points past some 40 windows, %llu to %llu\n",
                static_cast<unsigned long long>(least), static_cast<unsigned long long>(most));
    // The monitors, the root's children, the frames' states and children, the deeper trees,
    // every client's place, the title: some nine waits (the walk window by window took 237).
    EXPECT_LE(least, 24u);
}

// A child made by fork asks on a connection of its own: its parent's, which it holds too, goes on
// in step with the server.
TEST(DesktopSharedDisplay, AForkedChildLeavesItsParentsConnectionAlone)
{
    XvfbServer server;
    ASSERT_TRUE(server.Start(1920, 1080, {{"only", 0, 0, 1920, 1080, true}}));
    EXPECT_EQ((std::vector<std::string>{"only"}), MonitorNames());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int ok = 0;
        for (int i = 0; i < 5; ++i) {
            VyraDeskMonitor list[VYRA_DESK_MONITOR_MAX];
            uint32_t n = 0;
            VyraDeskWindow at = 1;
            ok += VyraDeskGetMonitors(list, VYRA_DESK_MONITOR_MAX, &n) == VYRA_DESK_OK && n == 1u &&
                          std::string(list[0].name) == "only" &&
                          VyraDeskTopLevelAt(5, 5, &at, nullptr, 0u) == VYRA_DESK_OK && at == 0u
                      ? 1
                      : 0;
        }
        _exit(ok == 5 ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const uint64_t before = vyra::desktop::DisplaysOpenedForTest();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ((std::vector<std::string>{"only"}), MonitorNames());
    }
    EXPECT_EQ(0u, vyra::desktop::DisplaysOpenedForTest() - before);
}

// The server closes the connection while it is idle (its socket hangs up), and again in the
// middle of a question: the call is asked again on a new connection, and a write to the closed
// one (a SIGPIPE, which ends a process by default) ends nothing.
TEST(DesktopSharedDisplay, AConnectionTheServerClosedIsOpenedAgain)
{
    XvfbServer server;
    ASSERT_TRUE(server.Start(1920, 1080, {{"only", 0, 0, 1920, 1080, true}}));
    EXPECT_EQ((std::vector<std::string>{"only"}), MonitorNames());
    ASSERT_TRUE(vyra::desktop::WithSharedDisplay(KillSharedClient));
    uint64_t before = vyra::desktop::DisplaysOpenedForTest();
    EXPECT_EQ((std::vector<std::string>{"only"}), MonitorNames());
    EXPECT_EQ(1u, vyra::desktop::DisplaysOpenedForTest() - before);

    before = vyra::desktop::DisplaysOpenedForTest();
    int runs = 0;
    std::vector<VyraDeskMonitor> read;
    bool ok = false;
    EXPECT_TRUE(vyra::desktop::WithSharedDisplay([&](Display *d) {
        if (++runs == 1) {
            KillSharedClient(d);
        }
        ok = vyra::desktop::ReadMonitors(d, &read);
    }));
    EXPECT_EQ(2, runs);
    EXPECT_TRUE(ok);
    ASSERT_EQ(1u, read.size());
    EXPECT_STREQ("only", read[0].name);
    EXPECT_EQ(1u, vyra::desktop::DisplaysOpenedForTest() - before);
    EXPECT_EQ((std::vector<std::string>{"only"}), MonitorNames());
}

// Threads ask at once while the server keeps closing the connection under them: every answer is
// right or the display's code (a question whose connection was closed twice), none is mixed.
TEST(DesktopSharedDisplay, ThreadsAskAtOnceWhileTheConnectionIsClosedUnderThem)
{
    XvfbServer server;
    ASSERT_TRUE(server.Start(2560, 1080, {{"P", 0, 0, 1920, 1080, true}, {"S", 1920, 0, 640, 480, false}}));
    TestWindows windows;
    const Window w = windows.Create(100, 100, 300, 200, "doc");
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<int> answered{0};
    std::vector<std::thread> askers;
    for (int t = 0; t < 4; ++t) {
        askers.emplace_back([&, t] {
            for (int i = 0; i < 60; ++i) {
                if ((i + t) % 2 == 0) {
                    int rc = 0;
                    const std::vector<std::string> names = MonitorNames(&rc);
                    if (rc == VYRA_DESK_OK) {
                        wrong += names != std::vector<std::string>{"P", "S"} ? 1 : 0;
                        ++answered;
                    } else {
                        wrong += rc != VYRA_DESK_ERR_DISPLAY ? 1 : 0;
                    }
                } else {
                    VyraDeskWindow at = 0;
                    const int rc = VyraDeskTopLevelAt(150, 150, &at, nullptr, 0u);
                    if (rc == VYRA_DESK_OK) {
                        wrong += at != static_cast<VyraDeskWindow>(w) ? 1 : 0;
                        ++answered;
                    } else {
                        wrong += rc != VYRA_DESK_ERR_DISPLAY ? 1 : 0;
                    }
                }
            }
        });
    }
    std::thread killer([&] {
        while (!stop.load()) {
            (void)vyra::desktop::WithSharedDisplay(KillSharedClient);
            std::this_thread::yield();
        }
    });
    for (std::thread &a : askers) {
        a.join();
    }
    stop = true;
    killer.join();
    EXPECT_EQ(0, wrong.load());
    EXPECT_GT(answered.load(), 0);
    EXPECT_EQ((std::vector<std::string>{"P", "S"}), MonitorNames());
}

// A server on a number of this program's own, far above the numbers servers pick for themselves,
// so that no other program's server takes it while this one is away: its calls fail with the
// display's code then, never reach a stranger.
class OwnNumberServer {
public:
    bool Start(const std::string &monitor)
    {
        // The first start looks for a free number; later ones take the same again.
        for (int i = 0; i < 20 && (name_.empty() || i == 0); ++i) {
            const std::string name =
                name_.empty() ? ":" + std::to_string(20000 + (getpid() * 7 + i) % 10000) : name_;
            if (server_.Start({"Xvfb", name, "-screen", "0", "1280x720x24", "-nolisten", "tcp", "-noreset"}, "")) {
                name_ = server_.Display();
                setenv("DISPLAY", name_.c_str(), 1);
                return vyra::test::SetTestMonitors(name_, {{monitor.c_str(), 0, 0, 1280, 720, true}});
            }
        }
        return false;
    }
    // Ends the server; DISPLAY still names it.
    void Stop()
    {
        server_.Stop();
        setenv("DISPLAY", name_.c_str(), 1);
    }

private:
    vyra::test::X11Server server_;
    std::string name_;
};

// The X server ends under a running program and comes back on the same number: while it is away
// the calls fail with the display's code and the program goes on; once it is back, the next call
// answers from it, whether a call came between (and found no server) or not (and found its
// connection hung up).
TEST(DesktopSharedDisplay, AServerThatWentAwayEndsNoCallAndItsReturnIsReached)
{
    OwnNumberServer server;
    ASSERT_TRUE(server.Start("first"));
    EXPECT_EQ((std::vector<std::string>{"first"}), MonitorNames());

    server.Stop();
    int rc = VYRA_DESK_OK;
    EXPECT_TRUE(MonitorNames(&rc).empty());
    EXPECT_EQ(VYRA_DESK_ERR_DISPLAY, rc);
    VyraDeskWindow at = 1;
    EXPECT_EQ(VYRA_DESK_ERR_DISPLAY, VyraDeskTopLevelAt(10, 10, &at, nullptr, 0u));
    EXPECT_EQ(0u, at);
    VyraDeskWindowState state{};
    EXPECT_EQ(VYRA_DESK_ERR_DISPLAY, VyraDeskGetWindowState(0x200001, &state));

    ASSERT_TRUE(server.Start("again"));
    EXPECT_EQ((std::vector<std::string>{"again"}), MonitorNames());
    server.Stop();
    ASSERT_TRUE(server.Start("third"));
    const uint64_t before = vyra::desktop::DisplaysOpenedForTest();
    EXPECT_EQ((std::vector<std::string>{"third"}), MonitorNames());
    EXPECT_EQ(1u, vyra::desktop::DisplaysOpenedForTest() - before);
}
