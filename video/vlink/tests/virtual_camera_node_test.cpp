// The virtual camera output with a recording output function: the frame records it hands over,
// the failure log's thinning, the test picture's rules on the test's clock, and the frame
// references on every path with a real camera node in front of it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "camera_capture_node.h"
#include "camera_test_support.h"
#include "virtual_camera_node.h"
#include "vlink_test_support.h"
#include "vyra_test_paths.h"

namespace {

std::atomic<uint64_t> g_nowUs{0};
uint64_t TestClock() { return g_nowUs.load(); }

struct Handed {
    uint32_t port;
    uint32_t length;
    bool sameRecord;
    VdmVirCamFrameInfo record;
};
std::mutex g_handedLock;
std::vector<Handed> g_handed;
// What RecordingOut answers the node: the tests use 0 for success and 1 for a refusal. The call is
// recorded either way.
std::atomic<int> g_result{0};

int RecordingOut(uint32_t port, void *record, uint32_t length, void *record2, uint32_t length2)
{
    std::lock_guard<std::mutex> g(g_handedLock);
    // The output gets the record and its length twice; sameRecord holds only if both the pointers
    // and the lengths agree. The raw length is kept as well, so a test can compare it with the
    // struct's size.
    Handed h{port, length, record == record2 && length == length2, {}};
    // Copied because the record is only looked at later, after the call has returned. The smaller
    // of the two sizes bounds the copy: a shorter record leaves the remaining bytes zero, a longer
    // one is cut off.
    std::memcpy(&h.record, record, std::min<size_t>(length, sizeof h.record));
    g_handed.push_back(h);
    return g_result.load();
}

// Takes g_handedLock itself, so it must not be called by a thread that already holds it: the mutex
// is not recursive.
size_t HandedCount()
{
    std::lock_guard<std::mutex> g(g_handedLock);
    return g_handed.size();
}

class VirtualCameraTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            std::lock_guard<std::mutex> g(g_handedLock);
            g_handed.clear();
        }
        g_result = 0;
        // The time stamps expected below build on this start: one step of 33333 gives 5033333.
        g_nowUs = 5000000;
        // Set before the node exists, so the node has no chance to read another clock first.
        // TearDown puts the default back only after the node is deleted.
        VirtualCameraNode::SetClockForTest(TestClock);
        VideoVlinkNode::CreateNodeByUnique<VirtualCameraNode>(52);
        node = VideoVlinkNode::GetNodeByUnique<VirtualCameraNode>(52);
        VoDevInfo info{};
        info.port = 52;
        info.width = 1920;
        info.height = 1080;
        info.virtualOutFunc = RecordingOut;
        // A fatal failure here makes gtest skip the test body, but TearDown still runs.
        ASSERT_EQ(node->SetParam(info), 0);
        ASSERT_EQ(node->StartProcess(), 0);
    }
    void TearDown() override
    {
        node->StopProcess();
        // The fixture's own reference goes first, so that it does not keep the node alive past the
        // deletion by id.
        node.reset();
        VideoVlinkNode::DeleteNodeByUnique(52);
        VirtualCameraNode::SetClockForTest(nullptr);
    }
    // One live frame straight into the node, with the reference a sender hands over.
    int Live(OsvGraphicBuffer &buffer)
    {
        // HandleBuffer uses up one reference, so one is added for each call. The count goes from 0
        // to 1 and must be back at 0 when the call returns.
        buffer.IncreaseRef();
        return node->HandleBuffer(&buffer);
    }
    std::shared_ptr<VirtualCameraNode> node;
};

// Each bad description breaks one rule only: the first has a size but no output function, the
// second a function but width 0. Both must return 1 and leave the values from SetUp in force.
TEST_F(VirtualCameraTest, DescriptionChecksKeepThePreviousOne)
{
    VlinkLogCapture log;
    VoDevInfo none{};
    none.width = 1280;
    none.height = 720;
    EXPECT_EQ(node->SetParam(none), 1);
    EXPECT_TRUE(log.Has("virtualOutFunc is nullptr!"));
    VoDevInfo flat{};
    flat.height = 720;
    flat.virtualOutFunc = RecordingOut;
    EXPECT_EQ(node->SetParam(flat), 1);
    EXPECT_TRUE(log.Has("invalid width [0] or height [720]!"));
    EXPECT_TRUE(log.Has("ret[0x1] failed!"));
    VoDevInfo kept{};
    node->GetParam(kept);
    EXPECT_EQ(kept.width, 1920u);
    EXPECT_EQ(kept.port, 52u);
}

TEST_F(VirtualCameraTest, LiveFramesGoOutAsRecordsOfTheirOwnSize)
{
    std::vector<uint8_t> block(64 * 48 * 3 / 2);
    OsvGraphicBuffer buffer(block.data(), static_cast<uint32_t>(block.size()));
    for (int i = 0; i < 3; ++i) {
        g_nowUs += 33333;
        ASSERT_EQ(Live(buffer), 0);
        EXPECT_EQ(buffer.GetRefCount(), 0u); // the node's reference is gone after the call
    }
    std::lock_guard<std::mutex> g(g_handedLock);
    ASSERT_EQ(g_handed.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(g_handed[i].port, 52u);
        EXPECT_EQ(g_handed[i].length, sizeof(VdmVirCamFrameInfo));
        EXPECT_TRUE(g_handed[i].sameRecord);
        EXPECT_EQ(g_handed[i].record.pstVideoFrame, &buffer);
        // With i = 0, 1, 2 this is 5033333, 5066666 and 5099999: the clock's value at the moment
        // each frame was handed in.
        EXPECT_EQ(g_handed[i].record.timeStampUs, 5000000u + 33333u * (i + 1));
        if (i > 0) {
            EXPECT_GT(g_handed[i].record.timeStampUs, g_handed[i - 1].record.timeStampUs);
        }
    }
}

TEST_F(VirtualCameraTest, FailuresAreLoggedFirstAndEvery600thUntilOneSucceeds)
{
    std::vector<uint8_t> block(16);
    OsvGraphicBuffer buffer(block.data(), 16);
    VlinkLogCapture log;
    g_result = 1;
    for (int i = 0; i < 1201; ++i) {
        // HandleBuffer still returns 0 when the output refuses the frame, so the log is the only
        // place where the failure shows.
        ASSERT_EQ(Live(buffer), 0);
    }
    EXPECT_EQ(log.Count("VirCam[52] Process buffer failed!"), 3u); // failures 1, 601, 1201
    g_result = 0;
    // One success resets the failure count. The next failure is then a first one and is logged at
    // once; without the reset it would be number 1202 and stay silent.
    ASSERT_EQ(Live(buffer), 0);
    g_result = 1;
    ASSERT_EQ(Live(buffer), 0);
    EXPECT_EQ(log.Count("VirCam[52] Process buffer failed!"), 4u); // counted from 0 again
    EXPECT_EQ(buffer.GetRefCount(), 0u);
}

TEST_F(VirtualCameraTest, TestPictureOnlyWhenNoLiveFrameWentOutForASecond)
{
    const std::string dir = vyra::test::MakeTempDir();
    const std::string picture = dir + "/test.yuv";
    const std::string shortPicture = dir + "/short.yuv";
    std::vector<uint8_t> bars = ColourBars(1920, 1080);
    ASSERT_EQ(bars.size(), 3110400u);
    // The stream is a temporary that is closed at the end of the statement, so the whole picture
    // is on disk before the node opens it.
    std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char *>(bars.data()), bars.size());
    // One byte short, 3110399 instead of 3110400: the node must refuse it and hand nothing over.
    std::ofstream(shortPicture, std::ios::binary).write(reinterpret_cast<const char *>(bars.data()), bars.size() - 1);
    VlinkLogCapture log;
    EXPECT_EQ(node->SendTestFrame(nullptr), 1);
    EXPECT_TRUE(log.Has("fileName is nullptr"));
    EXPECT_EQ(node->SendTestFrame(shortPicture.c_str()), 1);
    EXPECT_TRUE(log.Has("[VIRCAM_52] TransDat2Yuv failed!"));
    EXPECT_EQ(HandedCount(), 0u);

    // Before any live frame: sent, and the first send is logged.
    EXPECT_EQ(node->SendTestFrame(picture.c_str()), 0);
    ASSERT_EQ(HandedCount(), 1u);
    EXPECT_TRUE(log.Has("[VIRCAM_52] SendTestFrame success [0]!"));
    OsvGraphicBuffer *testBuffer = nullptr;
    {
        // Locked only for this block. The output function takes the same mutex, so holding it
        // across the next send would block that send.
        std::lock_guard<std::mutex> g(g_handedLock);
        testBuffer = g_handed[0].record.pstVideoFrame;
        EXPECT_EQ(g_handed[0].length, sizeof(VdmVirCamFrameInfo));
        EXPECT_EQ(g_handed[0].record.timeStampUs, 5000000u);
    }
    OsvGraphicBufferAddr addr{};
    ASSERT_EQ(testBuffer->GetImageAddr(addr), 0);
    EXPECT_EQ(std::memcmp(addr.addr[0], bars.data(), bars.size()), 0);
    EXPECT_EQ(node->SendTestFrame(picture.c_str()), 0); // the second: not logged
    EXPECT_EQ(log.Count("SendTestFrame success"), 1u);

    std::vector<uint8_t> block(16);
    OsvGraphicBuffer live(block.data(), 16);
    ASSERT_EQ(Live(live), 0);
    const size_t afterLive = HandedCount();
    g_nowUs += 500000; // 0.5 s after the live frame: nothing
    // A test picture held back also returns 0; only the unchanged number of records shows that
    // nothing went out.
    EXPECT_EQ(node->SendTestFrame(picture.c_str()), 0);
    EXPECT_EQ(HandedCount(), afterLive);
    g_nowUs += 1000000; // 1.5 s after it: sent, logged with the count started again
    EXPECT_EQ(node->SendTestFrame(picture.c_str()), 0);
    EXPECT_EQ(HandedCount(), afterLive + 1);
    EXPECT_EQ(log.Count("[VIRCAM_52] SendTestFrame success [0]!"), 2u);
    {
        std::lock_guard<std::mutex> g(g_handedLock);
        EXPECT_EQ(g_handed.back().record.pstVideoFrame, testBuffer); // the same picture every time
    }
    vyra::test::RemoveTree(dir);
}

// The placeholder picture the build installs for BYOM in the program folder: with no live frame
// it goes out whole as the test frame, its planes where an I420 picture has them.
TEST_F(VirtualCameraTest, TheInstalledPlaceholderGoesOutWholeAsTheTestFrame)
{
    std::ifstream in(INSTALLED_PLACEHOLDER, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> picture((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr size_t kLuma = 1920u * 1080u;
    // A file that is missing or cut short fails here: a missing one reads as 0 bytes, while
    // 2073600 * 3 / 2 = 3110400 are needed.
    ASSERT_EQ(picture.size(), kLuma * 3u / 2u) << INSTALLED_PLACEHOLDER;
    EXPECT_EQ(node->SendTestFrame(INSTALLED_PLACEHOLDER), 0);
    std::lock_guard<std::mutex> g(g_handedLock);
    ASSERT_EQ(g_handed.size(), 1u);
    ASSERT_NE(g_handed[0].record.pstVideoFrame, nullptr);
    OsvGraphicBufferAddr addr{};
    ASSERT_EQ(g_handed[0].record.pstVideoFrame->GetImageAddr(addr), 0);
    EXPECT_EQ(addr.addr[1], addr.addr[0] + kLuma);
    // The second plane starts at byte 2073600 and the third 518400 bytes later, at 2592000. With
    // the planes in one run, the single compare below covers the whole picture.
    EXPECT_EQ(addr.addr[2], addr.addr[1] + kLuma / 4u);
    EXPECT_EQ(std::memcmp(addr.addr[0], picture.data(), picture.size()), 0);
}

TEST_F(VirtualCameraTest, CameraFramesComeBackOnEveryPath)
{
    CountingCapturer::Counts counts;
    // The factory keeps a reference to the local counts, so it has to be removed before this test
    // returns.
    CameraCaptureNode::SetProxyFactoryForTest([&counts] { return std::make_unique<CountingCapturer>(counts); });
    VideoVlinkNode::CreateNodeByUnique<CameraCaptureNode>(60);
    auto camera = VideoVlinkNode::GetNodeByUnique<CameraCaptureNode>(60);
    camera->ConnectToNode(node);
    node->ConnectFromNode(camera);
    tagCameraCaptureParams p{};
    p.uiWidth = 64;
    p.uiHeight = 48;
    p.uiFrameRate = 30;
    std::strcpy(p.deviceName, "cam");
    p.imgNo = 60;
    ASSERT_EQ(camera->SetParam(p), 0);
    ASSERT_EQ(camera->StartProcess(), 0);
    std::vector<uint8_t> i420 = ColourBars(64, 48);
    auto deliver = [&] {
        _JBX_V_FRAME f{};
        f.format = JBXV_IMAGE_I420;
        f.width = 64;
        f.height = 48;
        f.data = i420.data();
        f.size = static_cast<int32_t>(i420.size());
        return DeliverFrame(counts, f);
    };
    struct Row {
        const char *name;
        bool open;
        int outResult;
        // How many output calls three delivered frames should cause. A refused frame counts too,
        // because RecordingOut stores the record before it answers.
        size_t handed;
    };
    // The closed row has to come last: it stops the node, which is started again only after the
    // loop.
    for (const Row &r : {Row{"handed over", true, 0, 3}, Row{"refused by the receiver", true, 1, 3},
                         Row{"the node closed", false, 0, 0}}) {
        SCOPED_TRACE(r.name);
        {
            std::lock_guard<std::mutex> g(g_handedLock);
            g_handed.clear();
        }
        g_result = r.outResult;
        if (!r.open) {
            node->StopProcess();
        }
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(deliver(), 0);
        }
        // Every frame's block goes back to the camera, whatever became of it here.
        ASSERT_TRUE(WaitUntil([&] { return camera->BufferCountForTest() == 0; }));
        EXPECT_EQ(HandedCount(), r.handed);
    }
    node->StartProcess();
    EXPECT_EQ(camera->StopProcess(), 0);
    // The qualified name calls the base class's version directly, bypassing virtual dispatch. The
    // link was made from both ends, so it is undone from both ends before the camera is deleted.
    camera->VideoVlinkNode::DisconnectFromNode(node, true);
    node->DisconnectFromNode(camera, false);
    camera.reset();
    VideoVlinkNode::DeleteNodeByUnique(60);
    CameraCaptureNode::SetProxyFactoryForTest(nullptr);
}

} // namespace
