// The screen capture node against a private Xvfb: frames of the monitor through its I420 pool to
// a recording node, the pool's limit and size changes, protected initialisation with injected
// capturers, the switch-over to GDI, and a node outliving its last holder.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "jbxv_data_container.h"
#include "screencap_test_server.h"
#include "vlink_test_support.h"
#include "vyra_test_wait.h"
#include "vyra_video_adapt_common.h"
#include "vyra_video_vlink.h"
#include "vyra_video_vlink_screen_capture_node.h"
#include "vyra_video_vlink_screen_capturer_DXGI.h"
#include "vyra_video_vlink_screen_capturer_GDI.h"

using vyra::test::PatternPixel;
using vyra::test::ScrXServer;
using vyra::test::WaitFor;

namespace {

// A next node that keeps every frame it gets until the test lets go of it.
class RecordingNode : public VideoVlinkNode {
public:
    static constexpr uint32_t kTypeTag = 0x52454344u;
    explicit RecordingNode(uint32_t id) : VideoVlinkNode(id, MPP_DEV_VENC) { m_isStart.store(true); }
    int HandleBuffer(OsvGraphicBuffer *buffer) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        held.push_back(buffer);
        ++received;
        return 0;
    }
    size_t Held()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return held.size();
    }
    int Received()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return received;
    }
    // Lets go of the oldest frame; a copy of its I420 bytes first when asked.
    void ReleaseOldest(std::vector<uint8_t> *copy = nullptr, OsvGraphicBufferInfo *info = nullptr)
    {
        OsvGraphicBuffer *b = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (held.empty()) {
                return;
            }
            b = held.front();
            held.pop_front();
        }
        if (copy != nullptr) {
            b->GetImageInfo(*info);
            copy->assign(b->GetData(), b->GetData() + info->size);
        }
        b->DecreaseRef();
    }
    void ReleaseAll()
    {
        while (Held() > 0) {
            ReleaseOldest();
        }
    }
    std::mutex mutex;
    std::deque<OsvGraphicBuffer *> held;
    int received = 0;
};

std::atomic<int> g_openImg{-1};
std::atomic<int> g_openStatus{-1};
void OnOpen(unsigned imgNo, unsigned status)
{
    g_openImg = static_cast<int>(imgNo);
    g_openStatus = static_cast<int>(status);
}

std::shared_ptr<ScreenCaptureNode> MakeNode(uint32_t imgNo, uint32_t fps, uint32_t w, uint32_t h)
{
    auto node = std::make_shared<ScreenCaptureNode>(imgNo);
    ViDevInfo p{};
    p.imgNo = imgNo;
    p.width = w;
    p.height = h;
    p.frameRate = fps;
    p.dstFrameRate = fps;
    p.openResultNotify = OnOpen;
    EXPECT_EQ(node->SetParam(p), 0);
    node->SetEncodeResolution(w, h, 0);
    node->SetCaptureFps(fps);
    VlinkMouseParam m{};
    m.isIndependent = 1;  // no cursor in the frames
    m.mouseBaseParam.framerate = 30;
    m.mouseInfoSendFunc = [](const void *, unsigned, unsigned) { return 0; };
    ScreenCaptureNode::SaveGlobalMouseParam(imgNo, m);
    return node;
}

class ScreenNode : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.Start(640, 480));
        server_.PaintPattern();
    }
    void TearDown() override { ScreenCaptureNode::SeamSetCapturers(nullptr, nullptr); }
    ScrXServer server_;
};

// Both capturers the node may choose: the duplication one, its first choice where the display
// has MIT-SHM and DAMAGE (as Xvfb has), and the GDI one.
class ScreenNodeCapturers : public ScreenNode, public ::testing::WithParamInterface<bool> {};

TEST_P(ScreenNodeCapturers, FramesOfTheMonitorThroughThePool)
{
    const bool duplication = GetParam();
    if (!duplication) {
        ScreenCaptureNode::SeamSetCapturers(nullptr, [] { return false; });
    }
    auto node = MakeNode(97, 30, 640, 480);
    auto sink = std::make_shared<RecordingNode>(9001);
    ASSERT_EQ(node->ConnectToNode(sink), 0);
    VlinkLogCapture log;
    ASSERT_EQ(node->StartProcess(), 0);
    EXPECT_EQ(g_openImg.load(), 97);
    EXPECT_EQ(g_openStatus.load(), 0);
    if (duplication) {
        EXPECT_NE(dynamic_cast<DXGIScreenCapturer *>(node->Capturer()), nullptr);
    } else {
        EXPECT_NE(dynamic_cast<GDIScreenCapturer *>(node->Capturer()), nullptr);
    }
    EXPECT_EQ(node->StartProcess(), 0);  // already open: nothing changes
    EXPECT_TRUE(log.Has("is already opened"));

    // The picture after I420 -> BGRA is the screen, upright.
    ASSERT_TRUE(WaitFor([&] { return sink->Held() >= 1; }, 30000));
    std::vector<uint8_t> i420;
    OsvGraphicBufferInfo info{};
    sink->ReleaseOldest(&i420, &info);
    EXPECT_EQ(info.width, 640u);
    EXPECT_EQ(info.height, 480u);
    EXPECT_EQ(info.format, uint32_t{VLINK_FORMAT_I420});
    OsvGraphicBuffer yuv(i420.data(), static_cast<uint32_t>(i420.size()));
    yuv.SetImageInfo(info);
    OsvGraphicBuffer argb(640, 480, VLINK_FORMAT_ARGB, false, true);
    ASSERT_EQ(ChangeI420ToARGB(&yuv, &argb), 0);
    OsvGraphicBufferInfo ai{};
    argb.GetImageInfo(ai);
    double err = 0;
    int n = 0;
    for (int y = 0; y < 480; y += 7) {
        for (int x = 0; x < 640; x += 7) {
            const uint8_t *p = argb.GetData() + static_cast<size_t>(y) * ai.stride[0] + 4 * x;
            err += std::abs(int(p[1]) - int((PatternPixel(x, y) >> 8) & 0xFF));
            ++n;
        }
    }
    EXPECT_LT(err / n, 12.0);

    // Three frames held downstream: the fourth is dropped, logged once; a release resumes.
    ASSERT_TRUE(WaitFor([&] { return sink->Held() >= 3; }, 30000));
    ASSERT_TRUE(WaitFor([&] { return log.Has("can't find used buffer!"); }, 30000));
    const int before = sink->Received();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(sink->Received(), before);
    EXPECT_EQ(node->ConvertBufferCount(), 3u);
    EXPECT_EQ(log.Count("can't find used buffer!"), 1u);
    sink->ReleaseOldest();
    ASSERT_TRUE(WaitFor([&] { return sink->Received() > before; }, 30000));

    // The monitor grows: the held buffers are retired, and freed once let go.
    ASSERT_TRUE(server_.SetMonitors({{"DP-1", 0, 0, 320, 240, true}}));
    ASSERT_TRUE(WaitFor([&] { return node->RetiredBufferCount() >= 3; }, 30000));
    EXPECT_TRUE(log.Has("capture size change! [640 x 480]-> [320 x 240]"));
    sink->ReleaseAll();
    ASSERT_TRUE(WaitFor(
        [&] {
            sink->ReleaseAll();
            return node->RetiredBufferCount() == 0;
        },
        30000));

    // Counted over three seconds, never faster than the set rate.
    sink->ReleaseAll();
    const uint32_t sent0 = node->SentCount();
    const auto t0 = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(3)) {
        sink->ReleaseAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const uint32_t sent = node->SentCount() - sent0;
    EXPECT_LE(sent, 99u);
    EXPECT_GE(sent, 20u);

    EXPECT_EQ(node->StopProcess(), 0);
    sink->ReleaseAll();
}
INSTANTIATE_TEST_SUITE_P(Capturers, ScreenNodeCapturers, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &i) { return i.param ? "Duplication" : "Gdi"; });

// The cursor records of a running screen node in independent mode.
std::mutex g_cursorMutex;
std::vector<VlinkCursorSendData> g_cursorRecords;
int RecordCursor(const void *data, unsigned length, unsigned)
{
    if (length == sizeof(VlinkCursorSendData)) {
        VlinkCursorSendData d;
        memcpy(&d, data, sizeof d);
        std::lock_guard<std::mutex> lock(g_cursorMutex);
        g_cursorRecords.push_back(d);
    }
    return 0;
}
size_t CursorRecordCount()
{
    std::lock_guard<std::mutex> lock(g_cursorMutex);
    return g_cursorRecords.size();
}
// Whether, from record `from` on, `n` records came in a row with the id.
bool CursorRun(size_t from, uint32_t id, size_t n)
{
    std::lock_guard<std::mutex> lock(g_cursorMutex);
    size_t run = 0;
    for (size_t i = from; i < g_cursorRecords.size(); ++i) {
        run = g_cursorRecords[i].cursorID == id ? run + 1 : 0;
        if (run >= n) {
            return true;
        }
    }
    return false;
}

// A mouse attached to a live screen node through the interface: hiding it turns the node's
// records to id 0, showing it brings its id back, and a second screen is refused until it stops.
TEST_F(ScreenNode, MouseHiddenAndShownOnALiveScreenNode)
{
    constexpr uint32_t kViId = 613;
    constexpr uint32_t kImg = 97;
    constexpr unsigned kMouse = 4;
    uintptr_t handle = VyraVideoGetDataContainer(("Node[" + std::to_string(kViId) + "]PresentParam").c_str());
    ASSERT_NE(handle, 0u);
    reinterpret_cast<DataContainer *>(handle)->SetDataByString<uint32_t>("imgNo", kImg);
    handle = VyraVideoGetDataContainer("Node[614]PresentParam");
    ASSERT_NE(handle, 0u);
    reinterpret_cast<DataContainer *>(handle)->SetDataByString<uint32_t>("imgNo", kImg + 1);
    std::vector<uint32_t> px(16 * 16, 0xFFFFFFFFu);
    server_.DefineCursor(16, 16, 1, 1, px);
    server_.MovePointer(100, 100);
    {
        std::lock_guard<std::mutex> lock(g_cursorMutex);
        g_cursorRecords.clear();
    }
    // Set while the node does not exist yet: kept for it, and taken at its start.
    VlinkMouseParam m{};
    m.viId = kViId;
    m.isIndependent = 1;
    m.mouseShape = 7;
    m.mouseBaseParam.framerate = 30;
    m.mouseInfoSendFunc = RecordCursor;
    ASSERT_EQ(VyraVideoMouseSetParam(kMouse, &m), 0);
    ASSERT_EQ(VyraVideoMouseStart(kMouse), 0);
    ASSERT_TRUE(VideoVlinkNode::CreateNodeByUnique<ScreenCaptureNode>(kImg));
    std::shared_ptr<ScreenCaptureNode> node = VideoVlinkNode::GetNodeByUnique<ScreenCaptureNode>(kImg);
    ASSERT_TRUE(node);
    ViDevInfo p{};
    p.imgNo = kImg;
    p.width = 640;
    p.height = 480;
    p.frameRate = 30;
    p.dstFrameRate = 30;
    p.openResultNotify = OnOpen;
    ASSERT_EQ(node->SetParam(p), 0);
    node->SetEncodeResolution(640, 480, 0);
    node->SetCaptureFps(30);
    auto sink = std::make_shared<RecordingNode>(9003);
    ASSERT_EQ(node->ConnectToNode(sink), 0);
    ASSERT_EQ(node->StartProcess(), 0);
    ASSERT_TRUE(WaitFor([&] { return CursorRun(0, 7, 3); }, 30000));

    ASSERT_EQ(VyraVideoHideMouse(kMouse), 0);
    VlinkMouseParam now{};
    ASSERT_EQ(node->GetMouseParam(now), 0);
    EXPECT_EQ(now.isHide, 1);
    const size_t hiddenFrom = CursorRecordCount();
    ASSERT_TRUE(WaitFor([&] { return CursorRun(hiddenFrom, 0, 10); }, 30000));

    ASSERT_EQ(VyraVideoShowMouse(kMouse, nullptr), 0);
    const size_t shownFrom = CursorRecordCount();
    ASSERT_TRUE(WaitFor([&] { return CursorRun(shownFrom, 7, 3); }, 30000));

    // Another screen for the same mouse: refused until the mouse stops.
    m.viId = 614;
    EXPECT_EQ(VyraVideoMouseSetParam(kMouse, &m), 1);
    EXPECT_EQ(VyraVideoMouseStop(kMouse), 0);
    EXPECT_EQ(VyraVideoHideMouse(kMouse), 1);
    EXPECT_EQ(node->StopProcess(), 0);
    sink->ReleaseAll();
    node.reset();
    VideoVlinkNode::DeleteNodeByUnique(kImg);
    VyraVideoReleaseDataContainer("Node[613]PresentParam");
    VyraVideoReleaseDataContainer("Node[614]PresentParam");
}

// The node's frames say they show a screen; on a still screen the capture repeats the picture,
// and the node sends the repeat in the buffer it converted the picture into, without converting
// it again (once the frame before is let go).
TEST_F(ScreenNode, RepeatsOfAStillScreenAreMarkedAndNotConvertedAgain)
{
    auto node = MakeNode(97, 30, 640, 480);
    auto sink = std::make_shared<RecordingNode>(9004);
    ASSERT_EQ(node->ConnectToNode(sink), 0);
    ASSERT_EQ(node->StartProcess(), 0);
    ASSERT_NE(dynamic_cast<DXGIScreenCapturer *>(node->Capturer()), nullptr);
    int first = -1, repeats = 0, unmarked = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            while (sink->Held() > 0) {
                std::vector<uint8_t> bytes;
                OsvGraphicBufferInfo info{};
                sink->ReleaseOldest(&bytes, &info);
                if (first < 0) {
                    first = info.isRepeat;
                }
                repeats += info.isRepeat;
                unmarked += info.fromScreen == 0 ? 1 : 0;
            }
            return repeats >= 3 && node->RepeatsNotConverted() >= 3;
        },
        30000));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(unmarked, 0);
    EXPECT_EQ(node->StopProcess(), 0);
    sink->ReleaseAll();
}

// A still screen's pictures cost the graph's pool one task each, the hand-on to the next node:
// the last release of a converted picture makes it free again where it happens (here on the
// thread that lets the sink's pictures go), instead of waking a worker for a task of its own.
TEST_F(ScreenNode, AStillScreensPicturesComeBackWithoutAPoolTask)
{
    auto node = MakeNode(97, 30, 640, 480);
    auto sink = std::make_shared<RecordingNode>(9006);
    ASSERT_EQ(node->ConnectToNode(sink), 0);
    ASSERT_EQ(node->StartProcess(), 0);
    ASSERT_NE(dynamic_cast<DXGIScreenCapturer *>(node->Capturer()), nullptr);
    // Past the first picture and its set-up tasks.
    ASSERT_TRUE(WaitFor(
        [&] {
            sink->ReleaseAll();
            return node->RepeatsNotConverted() >= 2;
        },
        30000));
    const ThreadPool &pool = VideoVlinkNode::NodeThreadPool();
    const uint64_t signals = pool.TaskSignals();
    const int received = sink->Received();
    constexpr int kPictures = 20;
    ASSERT_TRUE(WaitFor(
        [&] {
            sink->ReleaseAll();
            return sink->Received() >= received + kPictures;
        },
        30000));
    EXPECT_EQ(node->StopProcess(), 0);
    sink->ReleaseAll();
    const uint64_t tasks = pool.TaskSignals() - signals;
    const int pictures = sink->Received() - received;
    EXPECT_LE(tasks, uint64_t(pictures) + 2u) << tasks << " pool tasks for " << pictures << " pictures";
}

// The screen changes while every converted buffer is held downstream, so its new picture cannot
// go out, and then stays still: the repeats that follow carry the screen as it is now, sent as a
// change, not the picture sent before it once more (which would leave the device showing the old
// screen for as long as this one stays).
TEST_F(ScreenNode, AChangeThatFoundEveryBufferHeldGoesOutWithTheRepeatsAfterIt)
{
    auto node = MakeNode(97, 30, 640, 480);
    auto sink = std::make_shared<RecordingNode>(9005);
    ASSERT_EQ(node->ConnectToNode(sink), 0);
    ASSERT_EQ(node->StartProcess(), 0);
    ASSERT_NE(dynamic_cast<DXGIScreenCapturer *>(node->Capturer()), nullptr);
    ASSERT_TRUE(WaitFor([&] { return sink->Held() >= ScreenCaptureNode::kMaxConvertBuffers; }, 30000));
    // Green all over (luma 145 in limited range): a picture of the pattern is far from it.
    constexpr uint32_t kGreen = 0x0000FF00u;
    server_.Paint([](int, int) { return kGreen; });
    // The change is taken at the next interval; three frames handed to the node after the paint
    // include it, and none of them found a buffer.
    const uint32_t given = node->FramesGiven();
    const int received = sink->Received();
    ASSERT_TRUE(WaitFor([&] { return node->FramesGiven() >= given + 3; }, 30000));
    ASSERT_EQ(sink->Received(), received);
    sink->ReleaseAll();
    bool green = false;
    int repeatMark = -1;
    int before = 0;
    EXPECT_TRUE(WaitFor(
        [&] {
            while (!green && sink->Held() > 0) {
                std::vector<uint8_t> bytes;
                OsvGraphicBufferInfo info{};
                sink->ReleaseOldest(&bytes, &info);
                size_t near = 0;
                for (size_t i = 0; i < size_t(info.width) * info.height; i += 97) {
                    near += std::abs(int(bytes[i]) - 145) <= 4 ? 1 : 0;
                }
                green = near * 97 >= size_t(info.width) * info.height * 9 / 10;
                if (green) {
                    repeatMark = info.isRepeat;
                } else {
                    ++before;
                }
            }
            return green;
        },
        30000))
        << "the node kept sending the picture before the change (" << before << " since the buffers were let go)";
    if (green) {
        EXPECT_EQ(repeatMark, 0) << "the changed screen went out marked as a repeat";
    }
    EXPECT_EQ(node->StopProcess(), 0);
    sink->ReleaseAll();
}

TEST_F(ScreenNode, NodeOutlivesItsLastHolder)
{
    const uint32_t liveBefore = VideoVlinkNode::LiveCount();
    auto sink = std::make_shared<RecordingNode>(9002);
    {
        auto node = MakeNode(97, 30, 640, 480);
        ASSERT_EQ(node->ConnectToNode(sink), 0);
        ASSERT_EQ(node->StartProcess(), 0);
        ASSERT_TRUE(WaitFor([&] { return sink->Held() >= 2; }, 30000));
        node->StopProcess();
    }
    // The frames still held keep the node.
    EXPECT_EQ(VideoVlinkNode::LiveCount(), liveBefore + 2);
    sink->ReleaseAll();
    ASSERT_TRUE(WaitFor([&] { return VideoVlinkNode::LiveCount() == liveBefore + 1; }, 30000));
}

TEST_F(ScreenNode, ImageNumbersBelowTheScreensFail)
{
    auto node = MakeNode(96, 30, 640, 480);
    VlinkLogCapture log;
    EXPECT_EQ(node->StartProcess(), 1);
    EXPECT_TRUE(log.Has("invalid imgNo [96]"));
    EXPECT_EQ(node->ChangeToGDI(false), 1);  // closed
}

std::atomic<int> g_pointerRecords{0};
int CountPointerRecord(const void *, unsigned, unsigned)
{
    g_pointerRecords.fetch_add(1);
    return 0;
}

// The pointer's own records survive the switch-over to GDI: the capturer built anew takes the
// cursor parameters the node was last given (under the node's image number, where the cursor
// interface also keeps them for a node not yet there) and runs its own cursor thread, which
// sends again after its skip.
TEST_F(ScreenNode, PointerRecordsGoOnAfterTheSwitchOverToGdi)
{
    ScreenCaptureNode::SeamSetCapturers(nullptr, [] { return true; });
    auto node = MakeNode(97, 30, 640, 480);
    auto sink = std::make_shared<RecordingNode>(9004);
    ASSERT_EQ(node->ConnectToNode(sink), 0);
    ASSERT_EQ(node->StartProcess(), 0);
    ASSERT_NE(dynamic_cast<DXGIScreenCapturer *>(node->Capturer()), nullptr);
    VlinkMouseParam m{};
    m.isIndependent = 1;
    m.mouseBaseParam.framerate = 30;
    m.mouseInfoSendFunc = CountPointerRecord;
    ASSERT_EQ(node->SetMouseParam(m), 0);
    ASSERT_TRUE(WaitFor(
        [&] {
            sink->ReleaseAll();
            return g_pointerRecords.load() > 0;
        },
        30000))
        << "no pointer record before the switch-over";

    ASSERT_EQ(node->ChangeToGDI(false), 0);
    node->JoinSwitchOver();
    ASSERT_NE(dynamic_cast<GDIScreenCapturer *>(node->Capturer()), nullptr);
    VlinkMouseParam kept{};
    ASSERT_EQ(node->GetMouseParam(kept), 0);
    EXPECT_EQ(kept.isIndependent, 1);
    EXPECT_EQ(kept.mouseBaseParam.framerate, 30u);
    EXPECT_EQ(kept.mouseInfoSendFunc, &CountPointerRecord);
    // Past the new thread's skip, a still pointer's first second of records comes.
    const int atSwitch = g_pointerRecords.load();
    EXPECT_TRUE(WaitFor(
        [&] {
            sink->ReleaseAll();
            return g_pointerRecords.load() > atSwitch + 30;
        },
        30000))
        << "pointer records after the switch-over: " << g_pointerRecords.load() - atSwitch;
    node->StopProcess();
    sink->ReleaseAll();
}

// A duplication capturer stand-in: GDI frames, an Init that waits for the test.
class GatedCapturer : public GDIScreenCapturer {
public:
    GatedCapturer(uint32_t id, std::shared_future<void> gate) : GDIScreenCapturer(id), gate_(std::move(gate)) {}
    int Init() override
    {
        if (gate_.valid() && gate_.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            return 1;
        }
        return GDIScreenCapturer::Init();
    }
    int SetChangeToGDICallback(VlinkChangeToGdiCb cb) override
    {
        changeToGdi = std::move(cb);
        return 0;
    }
    VlinkChangeToGdiCb changeToGdi;

private:
    std::shared_future<void> gate_;
};

TEST_F(ScreenNode, ProtectedInitFallsBackToGdiAndSwitchesOver)
{
    std::promise<void> open;
    std::shared_future<void> gate = open.get_future().share();
    std::atomic<int> made{0};
    ScreenCaptureNode::SeamSetCapturers(
        [&](uint32_t id, bool duplication) -> ScreenCapturer * {
            if (!duplication) {
                return new GDIScreenCapturer(id);
            }
            ++made;
            return new GatedCapturer(id, gate);
        },
        [] { return true; });
    VlinkLogCapture log;
    auto slow = MakeNode(97, 30, 640, 480);
    ASSERT_EQ(slow->StartProcess(), 0);
    EXPECT_TRUE(log.Has("Capture init failed or timeout!"));
    EXPECT_EQ(dynamic_cast<GatedCapturer *>(slow->Capturer()), nullptr);
    EXPECT_NE(dynamic_cast<GDIScreenCapturer *>(slow->Capturer()), nullptr);
    // While that set-up hangs, another node goes straight to GDI.
    auto second = MakeNode(98, 30, 640, 480);
    ScreenCaptureNode::SaveGlobalMouseParam(98, VlinkMouseParam{0, 0, 0, 1, {30}, 0, [](const void *, unsigned, unsigned) { return 0; }});
    ASSERT_TRUE(server_.SetMonitors({{"DP-1", 0, 0, 320, 480, true}, {"DP-2", 320, 0, 320, 480, false}}));
    ASSERT_EQ(second->StartProcess(), 0);
    EXPECT_TRUE(log.Has("g_canRunProtect is false!"));
    EXPECT_EQ(dynamic_cast<GatedCapturer *>(second->Capturer()), nullptr);
    second->StopProcess();
    // The hung set-up ends; its capturer is thrown away and the next node may try again.
    open.set_value();
    auto third = MakeNode(97, 30, 640, 480);
    ASSERT_TRUE(WaitFor(
        [&] {
            third->StopProcess();
            return third->StartProcess() == 0 && dynamic_cast<GatedCapturer *>(third->Capturer()) != nullptr;
        },
        30000));
    // A set-up that answers at once is taken (the waiter is woken, not timed out).
    EXPECT_EQ(made.load() >= 2, true);

    // The duplication capturer asks for GDI twice in a row: one switch-over, frames go on.
    auto sink = std::make_shared<RecordingNode>(9003);
    ASSERT_EQ(third->ConnectToNode(sink), 0);
    auto *dup = dynamic_cast<GatedCapturer *>(third->Capturer());
    ASSERT_NE(dup, nullptr);
    VlinkChangeToGdiCb cb = dup->changeToGdi;
    ASSERT_TRUE(cb);
    EXPECT_EQ(cb(true), 1);  // frames of device memory cannot switch
    EXPECT_EQ(cb(false), 0);
    EXPECT_EQ(cb(false), 0);
    third->JoinSwitchOver();
    ASSERT_TRUE(WaitFor([&] { return dynamic_cast<GatedCapturer *>(third->Capturer()) == nullptr; }, 30000));
    const int before = sink->Received();
    ASSERT_TRUE(WaitFor(
        [&] {
            sink->ReleaseAll();
            return sink->Received() > before + 2;
        },
        30000));
    third->StopProcess();
    sink->ReleaseAll();
    slow->StopProcess();
}

// A GDI capturer whose first cursor parameters, the stored ones handed to it at set-up, wait
// for the test once it is armed.
class HeldCursorParamsCapturer : public GDIScreenCapturer {
public:
    HeldCursorParamsCapturer(uint32_t id, std::promise<void> *entered, std::shared_future<void> gate)
        : GDIScreenCapturer(id), entered_(entered), gate_(std::move(gate))
    {
    }
    int SetCaptureCursorParams(const VlinkMouseParam &param) override
    {
        if (entered_ != nullptr) {
            std::promise<void> *entered = entered_;
            entered_ = nullptr;
            entered->set_value();
            gate_.wait();
        }
        return GDIScreenCapturer::SetCaptureCursorParams(param);
    }

private:
    std::promise<void> *entered_;
    std::shared_future<void> gate_;
};

// A mouse change that comes while the switch-over to GDI replaces the capturer waits for it and
// then holds on the new capturer: the stored parameters the switch-over hands over do not
// overwrite it, and it never reaches a capturer being freed.
TEST_F(ScreenNode, AMouseChangeDuringTheSwitchOverHoldsOnTheNewCapturer)
{
    std::promise<void> entered;
    std::promise<void> open;
    std::shared_future<void> gate = open.get_future().share();
    std::atomic<bool> armed{false};
    ScreenCaptureNode::SeamSetCapturers(
        [&](uint32_t id, bool duplication) -> ScreenCapturer * {
            if (duplication) {
                return new GatedCapturer(id, std::shared_future<void>());
            }
            return new HeldCursorParamsCapturer(id, armed.exchange(false) ? &entered : nullptr, gate);
        },
        [] { return true; });
    auto node = MakeNode(97, 30, 640, 480);
    ASSERT_EQ(node->StartProcess(), 0);
    auto *dup = dynamic_cast<GatedCapturer *>(node->Capturer());
    ASSERT_NE(dup, nullptr);
    armed = true;
    ASSERT_EQ(dup->changeToGdi(false), 0);
    // The switch-over has read the stored parameters and is about to give them to the new capturer.
    ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);

    std::atomic<bool> waiting{false};
    ScreenCaptureNode::SeamOnOperationWait([&] { waiting = true; });
    VlinkMouseParam changed{};
    changed.isIndependent = 1;
    changed.mouseBaseParam.framerate = 15;
    changed.mouseInfoSendFunc = [](const void *, unsigned, unsigned) { return 0; };
    std::atomic<bool> posted{false};
    int rc = -1;
    std::thread poster([&] {
        rc = node->SetMouseParam(changed);
        posted = true;
    });
    const bool came = WaitFor([&] { return waiting.load() || posted.load(); }, 30000);
    open.set_value();
    poster.join();
    node->JoinSwitchOver();
    ScreenCaptureNode::SeamOnOperationWait(nullptr);
    ASSERT_TRUE(came);
    EXPECT_EQ(rc, 0);
    ASSERT_NE(dynamic_cast<HeldCursorParamsCapturer *>(node->Capturer()), nullptr);
    VlinkMouseParam now{};
    ASSERT_EQ(node->GetMouseParam(now), 0);
    EXPECT_EQ(now.mouseBaseParam.framerate, 15u);
    VlinkMouseParam stored{};
    ASSERT_EQ(ScreenCaptureNode::GetGlobalMouseParam(97, stored), 0);
    EXPECT_EQ(stored.mouseBaseParam.framerate, 15u);
    node->StopProcess();
}

}  // namespace
