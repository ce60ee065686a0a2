// The preview node on the real graph core, with renderers of the test's own behind its render
// managers: window sets, parameters, first-frame reports and the paths per system kind.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "background_virtuality_node.h"
#include "render_fakes.h"
#include "vlink_clock.h"
#include "vlink_test_support.h"
#include "vyra_video_adapt_common.h"
#include "vyra_video_notify.h"
#include "vyra_video_vlink_preview_node.h"
#include "vyra_video_vlink_render_manager.h"

namespace {

FakeRenderLog g_pvLog;
int g_pvSystemOs = 2;

std::unique_ptr<IDevRenderStreamProxy> MakePvFake(int32_t)
{
    return std::unique_ptr<IDevRenderStreamProxy>(new FakeRenderer(g_pvLog, 0));
}

uint64_t PvNowNs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}
void PvSleep(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
int PvSystemOs()
{
    return g_pvSystemOs;
}
const VlinkClockSeam kPvSeam = {&PvNowNs, &PvSleep, &PvSystemOs};

struct PvSub {
    uint32_t window;
    uint32_t imgNo;
    uint8_t flag;
};

tagVyraVideoVoChnParam PvChannel(std::initializer_list<PvSub> subs, uint32_t carriedA = 0xA7, uint32_t carriedB = 0xB7)
{
    VyraVideoVoChnLayout layout{};
    layout.head[6] = carriedA;
    layout.carriedB = carriedB;
    for (const PvSub &s : subs) {
        VyraVideoVoSubWin &w = layout.subWin[layout.subWinNum++];
        w.window = s.window;
        w.imgNo = s.imgNo;
        w.viPort = s.imgNo + 1;
        w.flag = s.flag;
    }
    tagVyraVideoVoChnParam p{};
    std::memcpy(p.bytes, &layout, sizeof layout);
    return p;
}

class PreviewNodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_pvLog.Reset();
        live_ = OsvGraphicBuffer::LiveCount();
        DevRenderManager::SeamSetProxyFactory(&MakePvFake);
        VlinkSeamSetClock(&kPvSeam);
        CommSetTermType(201);
        g_pvSystemOs = 2;
    }
    void TearDown() override
    {
        node_.reset();
        VideoVlinkNode::DeleteNodeByUnique(kId);
        VideoVlinkNode::DeleteNodeByUnique(kBgId);
        VideoVlinkNode::DeleteNodeByUnique(kSinkId);
        VideoPreviewNode::SetWinReportCb(nullptr);
        DevRenderManager::SeamSetProxyFactory(nullptr);
        VlinkSeamSetClock(nullptr);
        CommSetTermType(201);
        EXPECT_EQ(g_pvLog.live, 0);
        EXPECT_EQ(OsvGraphicBuffer::LiveCount(), live_);
    }
    std::shared_ptr<VideoPreviewNode> Make()
    {
        VideoVlinkNode::CreateNodeByUnique<VideoPreviewNode>(kId);
        node_ = VideoVlinkNode::GetNodeByUnique<VideoPreviewNode>(kId);
        return node_;
    }
    size_t Frames()
    {
        std::lock_guard<std::mutex> lock(g_pvLog.mutex);
        return g_pvLog.frameImgNos.size();
    }
    std::vector<JbxvRenderParams> ParamsOf(uint32_t window)
    {
        std::lock_guard<std::mutex> lock(g_pvLog.mutex);
        std::vector<JbxvRenderParams> out;
        for (const auto &p : g_pvLog.params) {
            if (p.first == window) {
                out.push_back(p.second);
            }
        }
        return out;
    }
    static constexpr uint32_t kId = 4321;
    static constexpr uint32_t kBgId = 4322;
    static constexpr uint32_t kSinkId = 4323;
    std::shared_ptr<VideoPreviewNode> node_;
    uint32_t live_ = 0;
};

TEST_F(PreviewNodeTest, ThreeWindowsWithTheSecondFailingServeTheOtherTwo)
{
    VlinkLogCapture log;
    g_pvLog.failWindows.insert(0x200002);
    auto node = Make();
    EXPECT_EQ(node->GetNodeName(), "VO_4321");
    EXPECT_EQ(node->GetNodeType(), MPP_DEV_PREVIEW);
    node->SetParam(PvChannel({{0x200001, 50, 0}, {0x200002, 50, 0}, {0x200003, 50, 1}}));
    EXPECT_EQ(node->StartProcess(), 0);
    EXPECT_EQ(log.Count("RenderCreate[0x200002] fail"), 1u);
    EXPECT_EQ(node->IsNeedCreate(0x200002), 1);
    EXPECT_EQ(node->IsNeedCreate(0x200003), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(node->HandleBuffer(MakeTestFrame(50)), 0);
        // One render thread per window: wait until both drew this frame.
        ASSERT_TRUE(g_pvLog.WaitFor([&] { return g_pvLog.frameImgNos.size() == static_cast<size_t>(2 * (i + 1)); }));
    }
    {
        std::lock_guard<std::mutex> lock(g_pvLog.mutex);
        std::set<uint32_t> windows(g_pvLog.frameWindows.begin(), g_pvLog.frameWindows.end());
        EXPECT_EQ(windows, (std::set<uint32_t>{0x200001, 0x200003}));
    }
    EXPECT_EQ(node->HandleBuffer(MakeTestFrame(51)), 0); // no window shows 51: released
    EXPECT_EQ(node->HandleBuffer(nullptr), 1);
    EXPECT_TRUE(log.Has("buffer is null"));
    EXPECT_EQ(node->StopProcess(), 0);
    EXPECT_EQ(g_pvLog.live, 0);
}

TEST_F(PreviewNodeTest, UpdateParamKeepsCreatesAndDeletesWindows)
{
    VlinkLogCapture log;
    auto node = Make();
    node->SetParam(PvChannel({{0x300001, 60, 0}, {0x300002, 61, 0}}));
    ASSERT_EQ(node->StartProcess(), 0);
    EXPECT_EQ(g_pvLog.inits.size(), 2u);
    ASSERT_EQ(node->UpdateParam(PvChannel({{0x300002, 62, 0}, {0x300003, 63, 0}})), 0);
    EXPECT_TRUE(log.Has("Delete old handle[0x300001]"));
    EXPECT_EQ(g_pvLog.inits, (std::vector<uint32_t>{0x300001, 0x300002, 0x300003})) << "0x300002 is kept, not made again";
    EXPECT_EQ(ParamsOf(0x300002).size(), 2u);
    EXPECT_EQ(node->IsNeedCreate(0x300001), 1);
    // A stopped and started node creates what it lacks only: no second manager for a window.
    node->UpdateParam(PvChannel({{0x300002, 62, 0}, {0x300003, 63, 0}, {0x300004, 64, 0}}));
    EXPECT_EQ(g_pvLog.inits.size(), 4u);
    EXPECT_EQ(node->StartProcess(), 0); // started already: nothing
    EXPECT_EQ(g_pvLog.inits.size(), 4u);
    EXPECT_EQ(node->HandleBuffer(MakeTestFrame(62)), 0);
    ASSERT_TRUE(g_pvLog.WaitFor([] { return g_pvLog.frameImgNos.size() == 1; }));
    EXPECT_EQ(g_pvLog.frameWindows[0], 0x300002u);
    EXPECT_EQ(node->RenderStop(0x300002), 0);
    EXPECT_EQ(node->RenderStop(0x999999), 0);
    EXPECT_EQ(node->StopProcess(), 0);
    EXPECT_EQ(g_pvLog.live, 0);
}

TEST_F(PreviewNodeTest, FirstFramesOfDecodedPicturesAreReported)
{
    std::mutex mutex;
    std::vector<VyraVideoDisplayWinInfo> reports;
    VideoPreviewNode::SetWinReportCb([&](VyraVideoDisplayWinInfo &info) {
        std::lock_guard<std::mutex> lock(mutex);
        reports.push_back(info);
        return 0;
    });
    auto node = Make();
    node->SetParam(PvChannel({{0x310001, 158, 0}, {0x310002, 185, 0}, {0x310003, 186, 0}, {0x310004, 100, 0}}));
    ASSERT_EQ(node->StartProcess(), 0);
    for (uint32_t img : {158u, 185u, 186u, 100u, 158u, 185u}) {
        node->HandleBuffer(MakeTestFrame(img));
    }
    ASSERT_TRUE(g_pvLog.WaitFor([] { return g_pvLog.frameImgNos.size() == 6; }));
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].viPortId, 69u);
    EXPECT_EQ(reports[0].surfaceId, 0x310001u);
    EXPECT_EQ(reports[0].isDec, 1);
    EXPECT_EQ(reports[0].reportType, 0u);
    EXPECT_EQ(reports[1].viPortId, 96u);
    EXPECT_EQ(reports[1].surfaceId, 0x310002u);
    for (uint8_t b : reports[0].reserved0) {
        EXPECT_EQ(b, 0);
    }
}

TEST_F(PreviewNodeTest, KindOneCropsImageTwentyFiveOnceItsNumberIsKnown)
{
    g_pvSystemOs = 1;
    auto node = Make();
    node->SetParam(PvChannel({{0x320001, 25, 1}, {0x320002, 26, 0}}));
    ASSERT_EQ(node->StartProcess(), 0);
    ASSERT_EQ(ParamsOf(0x320001).size(), 1u);
    EXPECT_EQ(ParamsOf(0x320001)[0].aspectRatioMode, 1); // sent before the image number is kept
    EXPECT_EQ(ParamsOf(0x320001)[0].subWindowFlag, 1u);
    EXPECT_EQ(ParamsOf(0x320001)[0].carriedA, 0xA7u);
    EXPECT_EQ(ParamsOf(0x320001)[0].carriedB, 0xB7u);
    node->UpdateParam(PvChannel({{0x320001, 25, 0}, {0x320002, 26, 0}}));
    EXPECT_EQ(ParamsOf(0x320001).back().aspectRatioMode, 2);
    EXPECT_EQ(ParamsOf(0x320001).back().subWindowFlag, 0u);
    EXPECT_EQ(ParamsOf(0x320002).back().aspectRatioMode, 1);
    node->SetWaterMarkParam(25, true, "Room 7");
    EXPECT_EQ(ParamsOf(0x320001).back().aspectRatioMode, 2);
    EXPECT_EQ(ParamsOf(0x320001).back().waterMarkEnable, 1);
    EXPECT_STREQ(ParamsOf(0x320001).back().waterMarkText, "Room 7");
    EXPECT_EQ(ParamsOf(0x320002).size(), 2u) << "a watermark of 25 does not touch 26";
    VlinkLogCapture log;
    node->SetWaterMarkParam(26, true, std::string(300, 'w').c_str());
    EXPECT_EQ(ParamsOf(0x320002).back().waterMarkEnable, 1);
    EXPECT_STREQ(ParamsOf(0x320002).back().waterMarkText, "");
    EXPECT_TRUE(log.Has("strcpy_s failed"));
    node->SetWaterMarkParam(25, false, nullptr);
    EXPECT_EQ(ParamsOf(0x320001).back().waterMarkEnable, 0);
    node->StopProcess();
}

TEST_F(PreviewNodeTest, KindNineSwitchesTheDisplayModeWithTheFramesShape)
{
    VlinkLogCapture log;
    CommSetTermType(200);
    g_pvSystemOs = 9;
    auto node = Make();
    node->SetParam(PvChannel({{0x330001, 70, 0}}));
    ASSERT_EQ(node->StartProcess(), 0);
    EXPECT_EQ(ParamsOf(0x330001).back().aspectRatioMode, 0);
    node->HandleBuffer(MakeTestFrame(70, 720, 1280)); // through the jitter buffer
    ASSERT_TRUE(g_pvLog.WaitFor([] { return g_pvLog.frameImgNos.size() == 1; }));
    EXPECT_EQ(ParamsOf(0x330001).back().aspectRatioMode, 1);
    node->HandleBuffer(MakeTestFrame(70, 720, 1280));
    ASSERT_TRUE(g_pvLog.WaitFor([] { return g_pvLog.frameImgNos.size() == 2; }));
    node->HandleBuffer(MakeTestFrame(70, 1280, 720));
    ASSERT_TRUE(g_pvLog.WaitFor([] { return g_pvLog.frameImgNos.size() == 3; }));
    EXPECT_EQ(ParamsOf(0x330001).back().aspectRatioMode, 0);
    EXPECT_EQ(log.Count("new display mode[1]"), 1u);
    EXPECT_EQ(log.Count("new display mode[0]"), 1u);
    node->StopProcess();
    node_.reset();
    node.reset();
    VideoVlinkNode::DeleteNodeByUnique(kId);
    EXPECT_TRUE(log.Has("jitter stop. in[3] send[3] return[3]"));
}

TEST_F(PreviewNodeTest, KindSixShowsEachWindowEightFramesLate)
{
    g_pvSystemOs = 6;
    auto node = Make();
    node->SetParam(PvChannel({{0x340001, 160, 0}}));
    ASSERT_EQ(node->StartProcess(), 0);
    std::vector<OsvGraphicBuffer *> frames;
    for (int i = 0; i < 8; ++i) {
        frames.push_back(MakeTestFrame(160, 64 + 2 * i, 32));
        node->HandleBuffer(frames.back());
    }
    EXPECT_EQ(Frames(), 0u);
    node->HandleBuffer(MakeTestFrame(160, 200, 32));
    ASSERT_EQ(Frames(), 1u);
    EXPECT_EQ(g_pvLog.frameWidths[0], 64u) << "the 9th frame draws the 1st";
    EXPECT_EQ(OsvGraphicBuffer::LiveCount(), live_ + 8);
    EXPECT_EQ(node->RenderStop(0x340001), 0);
    EXPECT_EQ(OsvGraphicBuffer::LiveCount(), live_) << "the stop releases the 8 held frames";
    node->HandleBuffer(MakeTestFrame(100)); // outside the delayed numbers: nothing shows 100
    node->StopProcess();
}

// A background node whose replacement runs when enabled, without an engine behind it.
class RunningBackground : public BackgroundVirtualityBaseNode {
public:
    static constexpr uint32_t kTypeTag = 0x52424744u; // "RBGD"
    explicit RunningBackground(uint32_t id) : BackgroundVirtualityBaseNode(id) {}
    int Start() override
    {
        m_running = true;
        return 0;
    }
    int Stop() override
    {
        m_running = false;
        return 0;
    }
    int Overlayer(OsvGraphicBuffer *) override { return 1; }
};

TEST_F(PreviewNodeTest, KindTwoMarksFramesOfARunningBackgroundNodeWithoutTouchingTheFrame)
{
    auto node = Make();
    node->SetParam(PvChannel({{0x350001, kBgId, 0}}));
    ASSERT_EQ(node->StartProcess(), 0);
    VideoVlinkNode::CreateNodeByUnique<RunningBackground>(kBgId);
    auto bg = VideoVlinkNode::GetNodeByUnique<RunningBackground>(kBgId);
    VideoVlinkNode::CreateNodeByUnique<VlinkHoldingSink>(kSinkId);
    auto sink = VideoVlinkNode::GetNodeByUnique<VlinkHoldingSink>(kSinkId);
    ASSERT_TRUE(bg && sink);
    ASSERT_EQ(bg->ConnectToNode(node), 0);
    ASSERT_EQ(node->ConnectFromNode(bg), 0);
    ASSERT_EQ(bg->ConnectToNode(sink), 0);
    ASSERT_EQ(sink->ConnectFromNode(bg), 0);
    for (bool running : {false, true}) {
        bg->SetEnable(running);
        OsvGraphicBuffer *frame = MakeTestFrame(kBgId);
        OsvGraphicBufferInfo before{};
        frame->GetImageInfo(before);
        const size_t drawn = Frames();
        ASSERT_EQ(bg->SendBuffer(frame), 0);
        frame->DecreaseRef();
        ASSERT_TRUE(g_pvLog.WaitFor([&] { return g_pvLog.frameImgNos.size() == drawn + 1; }));
        {
            std::lock_guard<std::mutex> lock(g_pvLog.mutex);
            EXPECT_EQ(g_pvLog.marks.back().mark, running ? kRenderBackgroundMark : 0) << running;
        }
        // The other node downstream sees the frame as the producer made it.
        for (int i = 0; i < 2000 && sink->Held() == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(sink->Held(), 1u);
        OsvGraphicBufferInfo after{};
        sink->Newest()->GetImageInfo(after);
        EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
        sink->ReleaseOldest();
    }
    bg->DisconnectFromNode(node, true);
    bg->DisconnectFromNode(sink, true);
    node->StopProcess();
    bg.reset();
    sink.reset();
}

TEST_F(PreviewNodeTest, DestroyingAStartedNodeStopsIt)
{
    VlinkLogCapture log;
    auto node = Make();
    node->SetParam(PvChannel({{0x360001, 80, 0}}));
    ASSERT_EQ(node->StartProcess(), 0);
    node->HandleBuffer(MakeTestFrame(80));
    node_.reset();
    node.reset();
    VideoVlinkNode::DeleteNodeByUnique(kId);
    EXPECT_TRUE(log.Has("m_nodeId[4321] is no closed"));
    EXPECT_EQ(g_pvLog.live, 0);
}

} // namespace
