// The render API, the render manager and its render thread, and the adapter's choice and switch
// of renderers, with renderers of the test's own behind them.
#include <gtest/gtest.h>

#include <thread>

#include "render_fakes.h"
#include "vlink_test_support.h"
#include "vyra_test_fresh_process.h"
#include "vyra_test_refuse_threads.h"
#include "vyra_video_vlink_render.h"
#include "vyra_video_vlink_render_manager.h"
#include "vyra_video_vlink_render_win_adapter.h"

namespace {

FakeRenderLog g_log;
int g_initResult = 0;
std::deque<int> g_results;

std::unique_ptr<IDevRenderStreamProxy> MakeFake(int32_t)
{
    return std::unique_ptr<IDevRenderStreamProxy>(new FakeRenderer(g_log, g_initResult, g_results));
}

class RenderManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_log.Reset();
        g_initResult = 0;
        g_results.clear();
        live_ = OsvGraphicBuffer::LiveCount();
        DevRenderManager::SeamSetProxyFactory(&MakeFake);
    }
    void TearDown() override
    {
        DevRenderManager::SeamSetProxyFactory(nullptr);
        EXPECT_EQ(OsvGraphicBuffer::LiveCount(), live_);
        EXPECT_EQ(g_log.live, 0);
    }
    static tagOS_S_SOFT_VO_CHN_PARAM Channel(uint32_t window, int32_t mode = JBXV_RENDER_AUTO)
    {
        tagOS_S_SOFT_VO_CHN_PARAM p{};
        p.renderMode = mode;
        p.window = window;
        return p;
    }
    uint32_t live_ = 0;
};

TEST_F(RenderManagerTest, NullManagerRows)
{
    VlinkLogCapture log;
    OsvGraphicBuffer *frame = MakeTestFrame(1);
    EXPECT_EQ(VyraVideoRenderFrame(nullptr, frame), 0);
    EXPECT_TRUE(log.Has("DevRenderManager is null"));
    EXPECT_EQ(VyraVideoRenderStop(nullptr), 0);
    JbxvRenderParams params{};
    EXPECT_EQ(VyraVideoRenderSetParams(nullptr, params), 0);
    EXPECT_EQ(VyraVideoRenderDelete(nullptr), 0);
    EXPECT_EQ(frame->GetRefCount(), 1u); // the caller's reference stays the caller's
    frame->DecreaseRef();
}

TEST_F(RenderManagerTest, CreateFailureLeavesTheOutPlaceAndNothingBehind)
{
    g_initResult = -1;
    tagOS_S_SOFT_VO_CHN_PARAM p = Channel(0x400001);
    auto *marker = reinterpret_cast<DevRenderManager *>(0x1234);
    DevRenderManager *out = marker;
    EXPECT_EQ(VyraVideoRenderCreate(&p, &out), -1);
    EXPECT_EQ(out, marker);
    EXPECT_EQ(VyraVideoRenderCreate(nullptr, &out), -1);
    EXPECT_EQ(out, marker);
}

TEST_F(RenderManagerTest, FirstFrameLoggedOnceAndDeleteLeavesAnEmptyManager)
{
    VlinkLogCapture log;
    g_results = {-2, 0};
    tagOS_S_SOFT_VO_CHN_PARAM p = Channel(0x400002);
    DevRenderManager *m = nullptr;
    ASSERT_EQ(VyraVideoRenderCreate(&p, &m), 0);
    OsvGraphicBuffer *frame = MakeTestFrame(7);
    EXPECT_EQ(VyraVideoRenderFrame(m, frame), -2);
    EXPECT_EQ(VyraVideoRenderFrame(m, frame), 0);
    EXPECT_EQ(log.Count("m_window 4194306 render first frame"), 1u);
    JbxvRenderParams params{};
    params.aspectRatioMode = 4;
    EXPECT_EQ(VyraVideoRenderSetParams(m, params), 0);
    ASSERT_EQ(m->RenderDelete(), 0);
    EXPECT_EQ(VyraVideoRenderFrame(m, frame), -1);
    EXPECT_EQ(VyraVideoRenderSetParams(m, params), -1);
    EXPECT_EQ(VyraVideoRenderStop(m), 0);
    EXPECT_TRUE(log.Has("m_renderProxy is nullptr"));
    EXPECT_EQ(VyraVideoRenderDelete(m), 0);
    EXPECT_EQ(frame->GetRefCount(), 1u);
    frame->DecreaseRef();
}

TEST_F(RenderManagerTest, BusyRenderThreadDropsTheOldestBeyondThreeAndReleasesEveryFrame)
{
    VlinkLogCapture log;
    tagOS_S_SOFT_VO_CHN_PARAM p = Channel(0x400003);
    DevRenderManager *m = nullptr;
    ASSERT_EQ(VyraVideoRenderCreate(&p, &m), 0);
    {
        RenderThreadMng thread(m);
        g_log.SetGate(false);
        thread.RenderPushBuffer(MakeTestFrame(100));
        // The thread is now drawing frame 100 and held at the gate.
        ASSERT_TRUE(g_log.WaitFor([] { return g_log.waitingAtGate == 1; }));
        for (uint32_t i = 1; i <= 5; ++i) {
            thread.RenderPushBuffer(MakeTestFrame(100 + i));
        }
        g_log.SetGate(true);
        ASSERT_TRUE(g_log.WaitFor([] { return g_log.frameImgNos.size() == 4; }));
        EXPECT_EQ(log.Count("renderthread drop frms."), 2u);
        std::lock_guard<std::mutex> lock(g_log.mutex);
        EXPECT_EQ(g_log.frameImgNos, (std::vector<uint32_t>{100, 103, 104, 105}));
    }
    // After the thread stopped, a pushed frame is let go at once (checked by the live count).
    VyraVideoRenderDelete(m);
}

// A render thread the system refuses: made without an exception leaving it, and a frame pushed
// to it is let go at once instead of waiting in a queue nobody reads. A fresh process: the
// refusal lasts.
TEST_F(RenderManagerTest, ARefusedRenderThreadLetsPushedFramesGo)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            tagOS_S_SOFT_VO_CHN_PARAM p = Channel(0x400005);
            DevRenderManager *m = nullptr;
            ASSERT_EQ(VyraVideoRenderCreate(&p, &m), 0);
            ASSERT_TRUE(vyra::test::RefuseNewThreads());
            {
                RenderThreadMng thread(m);
                thread.RenderPushBuffer(MakeTestFrame(9));
                EXPECT_EQ(OsvGraphicBuffer::LiveCount(), live_);
            }
            EXPECT_TRUE(g_log.frameImgNos.empty());
            VyraVideoRenderDelete(m);
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(RenderManagerTest, StoppedThreadReleasesQueuedFramesAndDestroyWaitsForTheFrameBeingDrawn)
{
    tagOS_S_SOFT_VO_CHN_PARAM p = Channel(0x400004);
    DevRenderManager *m = nullptr;
    ASSERT_EQ(VyraVideoRenderCreate(&p, &m), 0);
    g_log.SetGate(false);
    OsvGraphicBuffer *frame = MakeTestFrame(5);
    std::atomic<int> drawn{99};
    std::thread drawer([&] { drawn = VyraVideoRenderFrame(m, frame); });
    ASSERT_TRUE(g_log.WaitFor([] { return g_log.waitingAtGate == 1; }));
    std::atomic<bool> deleted{false};
    std::thread deleter([&] {
        VyraVideoRenderDelete(m);
        deleted = true;
    });
    // The delete waits on the manager lock the drawing holds; it cannot finish before the gate.
    EXPECT_FALSE(deleted.load());
    g_log.SetGate(true);
    drawer.join();
    deleter.join();
    EXPECT_EQ(drawn.load(), 0);
    EXPECT_TRUE(deleted.load());
    EXPECT_EQ(g_log.live, 0);
    frame->DecreaseRef();

    ASSERT_EQ(VyraVideoRenderCreate(&p, &m), 0);
    {
        RenderThreadMng thread(m);
        g_log.SetGate(false);
        thread.RenderPushBuffer(MakeTestFrame(6));
        ASSERT_TRUE(g_log.WaitFor([] { return g_log.waitingAtGate == 1; }));
        thread.RenderPushBuffer(MakeTestFrame(7));
        thread.RenderPushBuffer(MakeTestFrame(8));
        g_log.SetGate(true);
    }
    VyraVideoRenderDelete(m);
}

TEST_F(RenderManagerTest, HundredFramesFromTwoThreadsThenDelete)
{
    tagOS_S_SOFT_VO_CHN_PARAM p = Channel(0x400005);
    DevRenderManager *m = nullptr;
    ASSERT_EQ(VyraVideoRenderCreate(&p, &m), 0);
    auto feed = [m](uint32_t base) {
        for (uint32_t i = 0; i < 50; ++i) {
            OsvGraphicBuffer *f = MakeTestFrame(base + i);
            VyraVideoRenderFrame(m, f);
            f->DecreaseRef();
        }
    };
    std::thread a(feed, 1000);
    std::thread b(feed, 2000);
    a.join();
    b.join();
    EXPECT_EQ(g_log.frameImgNos.size(), 100u);
    VyraVideoRenderDelete(m);
}

// ---- The adapter ----------------------------------------------------------------------------

struct AdapterPlan {
    int d3d11;
    int d3d9;
    int gdi;
    std::deque<int> d3d9Results;
    std::deque<int> d3d11Results;
};
AdapterPlan g_plan;
FakeRenderLog g_adapterLog;

std::unique_ptr<IDevRenderStreamProxy> PlanD3d11()
{
    return std::unique_ptr<IDevRenderStreamProxy>(new FakeRenderer(g_adapterLog, g_plan.d3d11, g_plan.d3d11Results));
}
std::unique_ptr<IDevRenderStreamProxy> PlanD3d9()
{
    return std::unique_ptr<IDevRenderStreamProxy>(new FakeRenderer(g_adapterLog, g_plan.d3d9, g_plan.d3d9Results));
}
std::unique_ptr<IDevRenderStreamProxy> PlanGdi()
{
    return std::unique_ptr<IDevRenderStreamProxy>(new FakeRenderer(g_adapterLog, g_plan.gdi));
}
const DevRenderWinAdapter::Factory kPlanFactory = {&PlanD3d11, &PlanD3d9, &PlanGdi};

class RenderAdapterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_adapterLog.Reset();
        g_plan = AdapterPlan{0, 0, 0, {}, {}};
        DevRenderWinAdapter::SeamSetFactory(&kPlanFactory);
    }
    void TearDown() override
    {
        DevRenderWinAdapter::SeamSetFactory(nullptr);
        EXPECT_EQ(g_adapterLog.live, 0);
    }
};

TEST_F(RenderAdapterTest, FallbackTable)
{
    struct Row {
        const char *name;
        int32_t mode;
        int d3d11, d3d9;
        size_t slot;
        int32_t modeAfter;
        size_t d3d11Lines, d3d9Lines;
    } rows[] = {
        {"first choice works", 13, 0, 0, 0, 13, 0, 0},
        {"first fails", 13, -1, 0, 1, 11, 1, 0},
        {"both fail", 13, -1, -1, 2, 10, 1, 1},
        {"second asked for and fails", 11, 0, -1, 1, 10, 0, 1},
        {"mode 12 is the processor renderer", 12, 0, 0, 0, 10, 0, 0},
        {"mode 10", 10, 0, 0, 0, 10, 0, 0},
    };
    for (const Row &row : rows) {
        VlinkLogCapture log;
        g_plan.d3d11 = row.d3d11;
        g_plan.d3d9 = row.d3d9;
        DevRenderWinAdapter adapter;
        tagOS_S_SOFT_VO_CHN_PARAM p{};
        p.renderMode = row.mode;
        p.window = 0x500000;
        EXPECT_EQ(adapter.Init(&p), 0) << row.name;
        EXPECT_EQ(adapter.CurrentIndex(), row.slot) << row.name;
        EXPECT_EQ(adapter.CurrentMode(), row.modeAfter) << row.name;
        EXPECT_EQ(log.Count("D3d11 Init Failed: Change Mode "), row.d3d11Lines) << row.name;
        EXPECT_EQ(log.Count("D3d9 Init Failed: Change Mode "), row.d3d9Lines) << row.name;
        for (size_t i = 0; i <= row.slot; ++i) {
            EXPECT_NE(adapter.Slot(i), nullptr) << row.name << ": a failed renderer stays in its slot";
        }
    }
    g_plan.gdi = -1;
    g_plan.d3d11 = -1;
    g_plan.d3d9 = -1;
    DevRenderWinAdapter adapter;
    tagOS_S_SOFT_VO_CHN_PARAM p{};
    p.renderMode = 13;
    p.window = 0x500000;
    EXPECT_EQ(adapter.Init(&p), -1);
    OsvGraphicBuffer *frame = MakeTestFrame(1);
    EXPECT_EQ(adapter.RenderFrame(frame), -1);
    frame->DecreaseRef();
}

TEST_F(RenderAdapterTest, ThirtyFirstStatusErrorSwitchesToTheProcessorRendererWithTheLatestParameters)
{
    std::deque<int> results(30, -2);
    results.push_back(0); // a success resets the count
    results.push_back(-3); // a vanished window neither counts nor resets
    for (int i = 0; i < 30; ++i) {
        results.push_back(-2);
    }
    results.push_back(-3);
    results.push_back(-2); // the 31st in a row
    g_plan = AdapterPlan{-1, 0, 0, results, {}};
    VlinkLogCapture log;
    DevRenderWinAdapter adapter;
    tagOS_S_SOFT_VO_CHN_PARAM p{};
    p.renderMode = 13;
    p.window = 0x500001;
    ASSERT_EQ(adapter.Init(&p), 0);
    ASSERT_EQ(adapter.CurrentIndex(), 1u);
    JbxvRenderParams params{};
    params.aspectRatioMode = 5;
    params.waterMarkEnable = 1;
    std::strcpy(params.waterMarkText, "latest");
    ASSERT_EQ(adapter.RenderSetParams(params), 0);
    OsvGraphicBuffer *frame = MakeTestFrame(3);
    for (size_t i = 0; i + 1 < results.size(); ++i) {
        EXPECT_EQ(adapter.RenderFrame(frame), results[i]) << i;
        ASSERT_EQ(adapter.CurrentIndex(), 1u) << "no switch at frame " << i;
    }
    EXPECT_EQ(adapter.RenderFrame(frame), -2); // the frame's own result, not the switch's
    EXPECT_EQ(adapter.CurrentIndex(), 2u);
    EXPECT_EQ(adapter.CurrentMode(), 10);
    EXPECT_EQ(adapter.Slot(1), nullptr);
    EXPECT_EQ(log.Count("Render ERR Change To GDI MODE"), 1u);
    auto *gdi = static_cast<FakeRenderer *>(adapter.Slot(2));
    ASSERT_NE(gdi, nullptr);
    EXPECT_EQ(gdi->Param().renderMode, 10);
    EXPECT_EQ(gdi->Param().params.aspectRatioMode, 5);
    EXPECT_STREQ(gdi->Param().params.waterMarkText, "latest");
    EXPECT_EQ(adapter.RenderFrame(frame), 0); // drawn by the processor renderer
    frame->DecreaseRef();
}

TEST_F(RenderAdapterTest, FirstChoiceFailingToDrawIsReportedNotSwitched)
{
    g_plan = AdapterPlan{0, 0, 0, {}, std::deque<int>(32, -2)};
    VlinkLogCapture log;
    DevRenderWinAdapter adapter;
    tagOS_S_SOFT_VO_CHN_PARAM p{};
    p.renderMode = 13;
    p.window = 0x500002;
    ASSERT_EQ(adapter.Init(&p), 0);
    OsvGraphicBuffer *frame = MakeTestFrame(3);
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(adapter.RenderFrame(frame), -2);
    }
    EXPECT_EQ(log.Count("is invalid"), 0u);
    EXPECT_EQ(adapter.RenderFrame(frame), -2);
    EXPECT_EQ(log.Count("is invalid"), 1u);
    EXPECT_EQ(adapter.RenderFrame(frame), -2);
    EXPECT_EQ(log.Count("is invalid"), 2u);
    EXPECT_EQ(adapter.CurrentIndex(), 0u);
    EXPECT_EQ(adapter.RenderFrame(frame), 0);
    frame->DecreaseRef();
}

} // namespace
