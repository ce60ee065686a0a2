// The share window list and the window watch on a private X server with two monitors:
// B (left) and A (primary, right).
#include <gtest/gtest.h>  // before the X headers, whose macros it would trip over

#include "vyra_test_wait.h"
#include "window_list.h"
#include "window_watch.h"
#include "x11_test_server.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

using namespace corvalink::wrapper;
using vyra::test::TestWindows;
using vyra::test::WaitFor;

namespace {

vyra::test::XvfbServer *g_server = nullptr;

class XServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_server = new vyra::test::XvfbServer;
        ASSERT_TRUE(g_server->Start(3840, 1080, {{"A", 1920, 0, 1920, 1080, true}, {"B", 0, 0, 1920, 1080, false}}));
    }
    void TearDown() override
    {
        delete g_server;
        g_server = nullptr;
    }
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new XServerEnvironment);

// Log lines of every thread; outlives the watch threads.
struct Lines {
    std::mutex lock;
    std::vector<std::string> lines;
    LogFn Fn()
    {
        return [this](int, const char *, const std::string &line) {
            std::lock_guard<std::mutex> guard(lock);
            lines.push_back(line);
        };
    }
    size_t Count(const std::string &line)
    {
        std::lock_guard<std::mutex> guard(lock);
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
    }
};

}  // namespace

TEST(ShareWindowList, FilterTakesTitledWindowsUpToOneHundred)
{
    Lines log;
    VyraDeskWindow list[kMaxShareWindows] = {};
    uint32_t count = 0;
    WindowListFilter filter(list, &count, log.Fn());
    struct Case {
        const char *title;
        bool listed;
    } cases[] = {
        {"Editor", true}, {"", false}, {"Program Manager", false}, {"PROGRAM manager", false},
        {"Program Manager 2", true}, {nullptr, false},
    };
    VyraDeskWindow id = 0x200001;
    for (const Case &c : cases) {
        uint32_t before = count;
        EXPECT_TRUE(filter.Offer(id, c.title));
        EXPECT_EQ(before + (c.listed ? 1 : 0), count) << (c.title ? c.title : "(null)");
        ++id;
    }
    EXPECT_EQ(0x200001u, list[0]);
    EXPECT_EQ(0x200005u, list[1]);
    EXPECT_EQ(1u, log.Count("numd: 0, title:Editor"));
    EXPECT_EQ(4u, log.Count("szWindowText null or program manager"));

    // A long title is cut at a character boundary below 256 bytes.
    std::string longTitle(253, 'x');
    longTitle += u8"é€";  // 2 + 3 bytes: the euro sign would cross the limit
    filter.Offer(0x300000, longTitle.c_str());
    EXPECT_EQ(1u, log.Count("numd: 2, title:" + std::string(253, 'x') + u8"é"));

    // Without a list every window is only logged.
    uint32_t none = 0;
    WindowListFilter noList(nullptr, &none, log.Fn());
    EXPECT_TRUE(noList.Offer(1, "Editor"));
    EXPECT_EQ(1u, log.Count("hwndList null"));
}

TEST(ShareWindowList, TheHundredAndFirstWindowEndsTheWalk)
{
    TestWindows tw;
    std::vector<Window> made;
    for (int i = 0; i < 101; ++i) {
        made.push_back(tw.Create(10 + i, 10, 20, 20, "window " + std::to_string(i)));
    }
    Window untitled = tw.Create(5, 5, 20, 20);
    Lines log;
    VyraDeskWindow list[kMaxShareWindows] = {};
    uint32_t count = 0;
    ListShareWindows(list, &count, log.Fn());
    EXPECT_EQ(kMaxShareWindows, count);
    EXPECT_EQ(1u, log.Count("hwndList numOfWnd up to most"));
    EXPECT_EQ(1u, log.Count("IEnumWindowProc Error!"));
    EXPECT_EQ(1u, log.Count("szWindowText null or program manager"));  // the untitled one, on top
    EXPECT_EQ(made[100], list[0]);  // topmost first
    EXPECT_EQ(made[1], list[99]);
    for (Window w : made) {
        XDestroyWindow(tw.display(), w);
    }
    XDestroyWindow(tw.display(), untitled);
    tw.Sync();
}

namespace {

struct WatchHarness {
    Lines log;
    std::mutex lock;
    std::vector<int> screens;
    std::atomic<int> stops{0};
    std::shared_ptr<ShareWindowWatch::Shared> shared = std::make_shared<ShareWindowWatch::Shared>();
    ShareWindowWatch::Hooks Hooks()
    {
        return {[this](int screen) {
                    std::lock_guard<std::mutex> guard(lock);
                    screens.push_back(screen);
                },
                [this] { stops.fetch_add(1); }, log.Fn()};
    }
    std::vector<int> Screens()
    {
        std::lock_guard<std::mutex> guard(lock);
        return screens;
    }
};

}  // namespace

TEST(ShareWindowWatchTest, MoveToTheOtherMonitorOnceThenCloseStopsSharing)
{
    TestWindows tw;
    Window w = tw.Create(2000, 100, 300, 300, "shared");  // on A, the primary
    auto h = std::make_shared<WatchHarness>();
    h->shared->sharingWindow = true;
    h->shared->onPrimary = true;
    ShareWindowWatch watch(h->shared, h->Hooks());
    ASSERT_TRUE(watch.Start(w));
    XMoveWindow(tw.display(), w, 100, 100);  // to B
    tw.Sync();
    ASSERT_TRUE(WaitFor([&] { return h->Screens().size() == 1; }));
    EXPECT_EQ(std::vector<int>{1}, h->Screens());
    EXPECT_FALSE(h->shared->onPrimary.load());
    EXPECT_EQ(1u, h->log.Count("screenType=1, isPrimyScreen=0"));
    EXPECT_EQ(1u, h->log.Count("need reset display screen"));
    // Moving within B changes nothing.
    XMoveWindow(tw.display(), w, 300, 200);
    tw.Sync();
    XUnmapWindow(tw.display(), w);
    tw.Sync();
    ASSERT_TRUE(WaitFor([&] { return h->stops.load() == 1; }));
    EXPECT_EQ(std::vector<int>{1}, h->Screens());
    EXPECT_EQ(1u, h->log.Count("wnd close,stop capture"));
    watch.Stop();
    EXPECT_EQ(1u, h->log.Count("close thread ok"));
    XDestroyWindow(tw.display(), w);
    tw.Sync();
}

TEST(ShareWindowWatchTest, StopEndsTheThreadWithoutStoppingSharing)
{
    TestWindows tw;
    Window w = tw.Create(2000, 100, 300, 300, "shared");
    auto h = std::make_shared<WatchHarness>();
    h->shared->sharingWindow = true;
    ShareWindowWatch watch(h->shared, h->Hooks());
    ASSERT_TRUE(watch.Start(w));
    ASSERT_TRUE(WaitFor([&] { return h->log.Count("start thread") == 1; }));
    watch.Stop();
    EXPECT_FALSE(watch.Running());
    EXPECT_EQ(1u, h->log.Count("close thread"));
    EXPECT_EQ(1u, h->log.Count("close thread ok"));
    EXPECT_EQ(0, h->stops.load());
    // Clearing the controller's flag ends a watch too.
    ASSERT_TRUE(watch.Start(w));
    h->shared->sharingWindow = false;
    watch.Stop();
    EXPECT_EQ(0, h->stops.load());
    // A window that is already gone stops sharing at once.
    XDestroyWindow(tw.display(), w);
    tw.Sync();
    h->shared->sharingWindow = true;
    ASSERT_TRUE(watch.Start(w));
    ASSERT_TRUE(WaitFor([&] { return h->stops.load() == 1; }));
    watch.Stop();
}

TEST(ShareWindowWatchTest, AThreadThatDoesNotEndInTimeIsLoggedAndLeft)
{
    TestWindows tw;
    Window w = tw.Create(100, 100, 300, 300, "shared");  // on B: the first query wants screen 1
    auto h = std::make_shared<WatchHarness>();
    h->shared->sharingWindow = true;
    h->shared->onPrimary = true;
    // The library call hangs until the test lets it go.
    auto gate = std::make_shared<std::atomic<bool>>(false);
    auto entered = std::make_shared<std::atomic<bool>>(false);
    auto held = std::make_shared<int>(0);  // one count for each copy of the hooks
    ShareWindowWatch::Hooks hooks = h->Hooks();
    hooks.setDisplayScreen = [gate, entered, held](int) {
        entered->store(true);
        while (!gate->load()) {
            std::this_thread::yield();
        }
    };
    {
        ShareWindowWatch watch(h->shared, hooks);
        watch.SetJoinTimeoutForTest(20);
        ASSERT_TRUE(watch.Start(w));
        ASSERT_TRUE(WaitFor([&] { return entered->load(); }));
        watch.Stop();
        EXPECT_EQ(1u, h->log.Count("close thread over 3s"));
        EXPECT_EQ(0u, h->log.Count("close thread ok"));
        EXPECT_FALSE(watch.Running());
    }
    hooks = ShareWindowWatch::Hooks{};
    EXPECT_EQ(2, held.use_count());  // the test's and the left thread's
    // The watch is gone; the left thread ends by itself once the call returns.
    gate->store(true);
    ASSERT_TRUE(WaitFor([&] { return held.use_count() == 1; }));
    EXPECT_EQ(0, h->stops.load());
    XDestroyWindow(tw.display(), w);
    tw.Sync();
}
