// The overlay channels and the cursor routing of the interface, with real camera, background and
// data-container objects, in the ordinary build and (through the system-kind seam) the ODM builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "background_virtuality_node.h"
#include "camera_capture_node.h"
#include "jbxv_data_container.h"
#include "screen_link.h"
#include "vlink_clock.h"
#include "vlink_test_support.h"
#include "vyra_video_adapt_common.h"
#include "vyra_video_vlink.h"

namespace {

// The engine's 1080-byte overlay block: text information from byte 36, background bytes from 52.
struct OverlayBlock {
    alignas(8) uint8_t bytes[1080];
    const VyraVideoOverlayHeader *header() const { return reinterpret_cast<const VyraVideoOverlayHeader *>(bytes); }
};

OverlayBlock MakeOverlayBlock(uint8_t seed)
{
    OverlayBlock block{};
    for (size_t i = 0; i < sizeof(block.bytes); ++i) {
        block.bytes[i] = static_cast<uint8_t>(seed + i * 7);
    }
    return block;
}

// A system kind chosen by the test, on the real clock.
int g_overlayCursorSystemOs = 2;
int OverlayCursorSystemOs()
{
    return g_overlayCursorSystemOs;
}
void OverlayCursorSleep(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
const VlinkClockSeam kOverlayCursorSeam = {OsVLinkGetTimestampNs, OverlayCursorSleep, OverlayCursorSystemOs};

class SystemKindScope {
public:
    explicit SystemKindScope(int kind)
    {
        g_overlayCursorSystemOs = kind;
        VlinkSeamSetClock(&kOverlayCursorSeam);
    }
    ~SystemKindScope() { VlinkSeamSetClock(nullptr); }
};

// The engine's container for one of its nodes, holding the image number.
void StoreNodeImage(uint32_t nodeId, uint32_t imgNo)
{
    uintptr_t handle = VyraVideoGetDataContainer(("Node[" + std::to_string(nodeId) + "]PresentParam").c_str());
    ASSERT_NE(handle, 0u);
    reinterpret_cast<DataContainer *>(handle)->SetDataByString<uint32_t>("imgNo", imgNo);
}

} // namespace

TEST(VlinkOverlay, ChannelsOfOtherTypesAreNotKept)
{
    VlinkLogCapture log;
    unsigned queId = 4;
    OverlayBlock block = MakeOverlayBlock(1);
    EXPECT_EQ(VyraVideoVlinkOverlayParamCreate(300, 41, queId, 1), 0);
    EXPECT_TRUE(log.Has("Overlay Param Create: imgNo[300], channelId[41], queId[4], vlinkOverlayType[1]"));
    EXPECT_EQ(VyraVideoVlinkOverlayParamEnable(41, false), 1);
    EXPECT_TRUE(log.Has("channel:41 not create!"));
    EXPECT_EQ(VyraVideoVlinkOverlayParamEnable(41, true), 0);
    EXPECT_EQ(VyraVideoVlinkOverlayParamSet(41, block.header(), 0, nullptr), 1);
    EXPECT_EQ(VyraVideoVlinkOverlayParamDestroy(41), 0);
}

TEST(VlinkOverlay, BackgroundChannelStoresForTheCameraAndReachesItsBackgroundNode)
{
    VlinkLogCapture log;
    unsigned queId = 0;
    OverlayBlock block = MakeOverlayBlock(9);
    ASSERT_EQ(VyraVideoVlinkOverlayParamCreate(310, 42, queId, 3), 0);

    // No camera yet: answered 0, the record and the switch wait for the camera's background node.
    EXPECT_EQ(VyraVideoVlinkOverlayParamSet(42, block.header(), 1080, nullptr), 0);
    EXPECT_TRUE(log.Has("GetNodeByUnique fail, imgNo:310 channelId:42"));
    BackgroundVirtualityParams stored{};
    ASSERT_EQ(CameraCaptureNode::GetBgVirtualParam(310, stored), 0);
    EXPECT_EQ(std::memcmp(stored.engineParams, block.bytes + 52, sizeof(stored.engineParams)), 0);
    EXPECT_EQ(VyraVideoVlinkOverlayParamEnable(42, true), 0);
    bool enabled = false;
    ASSERT_EQ(CameraCaptureNode::GetBgVirtualParamEnableStatus(310, enabled), 0);
    EXPECT_TRUE(enabled);

    // A camera without a background node: still 0.
    auto camera = std::static_pointer_cast<CameraCaptureNode>(VideoVlinkNode::CreateNodeByUnique<CameraCaptureNode>(310));
    ASSERT_TRUE(camera);
    tagCameraCaptureParams cameraParams{};
    cameraParams.uiWidth = 1280;
    cameraParams.uiHeight = 720;
    cameraParams.uiFrameRate = 30;
    std::strcpy(cameraParams.deviceName, "cam310");
    ASSERT_EQ(camera->SetParam(cameraParams), 0);
    EXPECT_EQ(VyraVideoVlinkOverlayParamSet(42, block.header(), 1080, nullptr), 0);
    EXPECT_TRUE(log.Has("GetBgVirtualNodeId fail, imgNo:310 channelId:42"));

    // With its background node: the record carries the camera's size and rate and a zero word.
    auto background = std::static_pointer_cast<BackgroundVirtualityNode>(
        VideoVlinkNode::CreateNodeByUnique<BackgroundVirtualityNode>(3100));
    ASSERT_TRUE(background);
    CameraCaptureNode::SetBgVirtualNodeId(3100, 310);
    block = MakeOverlayBlock(77);
    EXPECT_EQ(VyraVideoVlinkOverlayParamSet(42, block.header(), 1080, nullptr), 0);
    BackgroundVirtualityParams applied{};
    applied.reserved = 0xFFFFFFFFu;
    background->GetParam(applied);
    EXPECT_EQ(std::memcmp(applied.engineParams, block.bytes + 52, sizeof(applied.engineParams)), 0);
    EXPECT_EQ(applied.width, 1280u);
    EXPECT_EQ(applied.height, 720u);
    EXPECT_EQ(applied.frameRate, 30u);
    EXPECT_EQ(applied.reserved, 0u);
    EXPECT_EQ(VyraVideoVlinkOverlayParamEnable(42, true), 0);
    EXPECT_TRUE(background->IsEnabled());
    // Destroy switches the overlay off before it forgets the channel.
    EXPECT_EQ(VyraVideoVlinkOverlayParamDestroy(42), 0);
    EXPECT_FALSE(background->IsEnabled());
    ASSERT_EQ(CameraCaptureNode::GetBgVirtualParamEnableStatus(310, enabled), 0);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(VyraVideoVlinkOverlayParamSet(42, block.header(), 1080, nullptr), 1);
    EXPECT_TRUE(log.Has("channel:42 not create!"));

    // The camera's stop takes its background node (and the camera's entry for it) along.
    background.reset();
    camera->StopProcess();
    EXPECT_EQ(VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(3100), nullptr);
    uint32_t bgId = 0;
    EXPECT_EQ(CameraCaptureNode::GetBgVirtualNodeId(310, bgId), 1);
    camera.reset();
    VideoVlinkNode::DeleteNodeByUnique(310);
}

// A block shorter than what its channel kind reads is refused before a byte of it is read (the
// blocks here are exactly that long, on the heap).
TEST(VlinkOverlay, BlocksShorterThanTheirChannelReadsAreRefused)
{
    VlinkLogCapture log;
    unsigned queId = 0;
    ASSERT_EQ(VyraVideoVlinkOverlayParamCreate(340, 45, queId, 3), 0);
    ASSERT_EQ(VyraVideoVlinkOverlayParamCreate(341, 46, queId, 0), 0);
    auto camera = VideoVlinkNode::CreateNodeByUnique<CameraCaptureNode>(341);
    struct Row {
        unsigned channel;
        unsigned length;
        int result;
    };
    const Row rows[] = {
        {45, 0, 1}, {45, 52, 1}, {45, 1075, 1}, {45, 1076, 0}, {46, 0, 1}, {46, 51, 1}, {46, 52, 1 /* no manager */},
    };
    for (const Row &row : rows) {
        std::vector<uint8_t> bytes(std::max(row.length, 1u), 0x5A);
        const size_t refusals = log.Count("overlay block too short");
        EXPECT_EQ(VyraVideoVlinkOverlayParamSet(row.channel, reinterpret_cast<const VyraVideoOverlayHeader *>(bytes.data()),
                                                row.length, nullptr),
                  row.result)
            << row.channel << " " << row.length;
        const bool shortBlock = row.length < (row.channel == 45 ? 1076u : 52u);
        EXPECT_EQ(log.Count("overlay block too short"), refusals + (shortBlock ? 1 : 0)) << row.length;
    }
    BackgroundVirtualityParams stored{};
    ASSERT_EQ(CameraCaptureNode::GetBgVirtualParam(340, stored), 0);
    EXPECT_EQ(stored.engineParams[1023], 0x5A);
    EXPECT_EQ(VyraVideoVlinkOverlayParamDestroy(45), 0);
    EXPECT_EQ(VyraVideoVlinkOverlayParamDestroy(46), 1);
    camera.reset();
    VideoVlinkNode::DeleteNodeByUnique(341);
}

TEST(VlinkOverlay, TextChannelAnswersWithTheCamerasResult)
{
    VlinkLogCapture log;
    unsigned queId = 0;
    OverlayBlock block = MakeOverlayBlock(3);
    ASSERT_EQ(VyraVideoVlinkOverlayParamCreate(320, 43, queId, 0), 0);
    EXPECT_EQ(VyraVideoVlinkOverlayParamEnable(43, true), 0);
    EXPECT_EQ(VyraVideoVlinkOverlayParamEnable(43, false), 1);
    EXPECT_TRUE(log.Has("GetNodeByUnique fail, imgNo:320"));
    EXPECT_EQ(VyraVideoVlinkOverlayParamSet(43, block.header(), 1080, nullptr), 1);
    EXPECT_EQ(VyraVideoVlinkOverlayParamSet(43, nullptr, 0, nullptr), 1);
    EXPECT_TRUE(log.Has("overlay header is nullptr, channelId:43"));

    // A camera without a capture manager refuses the banner (1), and the channel passes that on.
    ASSERT_TRUE(VideoVlinkNode::CreateNodeByUnique<CameraCaptureNode>(320));
    EXPECT_EQ(VyraVideoVlinkOverlayParamSet(43, block.header(), 1080, nullptr), 1);
    EXPECT_EQ(VyraVideoVlinkOverlayParamDestroy(43), 1);
    EXPECT_EQ(VyraVideoVlinkOverlayParamDestroy(43), 0);
    EXPECT_EQ(VyraVideoVlinkOverlayParamEnable(43, false), 1);
    EXPECT_TRUE(log.Has("channel:43 not create!"));
    VideoVlinkNode::DeleteNodeByUnique(320);
}

TEST(VlinkOverlay, AChannelOfBothTypesActsOnTheBackgroundAndLosesTheTextFirst)
{
    unsigned queId = 0;
    OverlayBlock block = MakeOverlayBlock(5);
    ASSERT_EQ(VyraVideoVlinkOverlayParamCreate(330, 44, queId, 0), 0);
    ASSERT_EQ(VyraVideoVlinkOverlayParamCreate(331, 44, queId, 3), 0);
    // No camera under either number: the text channel would answer 1, the background one 0.
    EXPECT_EQ(VyraVideoVlinkOverlayParamEnable(44, false), 0);
    EXPECT_EQ(VyraVideoVlinkOverlayParamSet(44, block.header(), 1080, nullptr), 0);
    BackgroundVirtualityParams stored{};
    EXPECT_EQ(CameraCaptureNode::GetBgVirtualParam(331, stored), 0);
    EXPECT_EQ(VyraVideoVlinkOverlayParamDestroy(44), 0);
    // The background channel is still there.
    EXPECT_EQ(VyraVideoVlinkOverlayParamSet(44, block.header(), 1080, nullptr), 0);
    EXPECT_EQ(VyraVideoVlinkOverlayParamDestroy(44), 0);
    EXPECT_EQ(VyraVideoVlinkOverlayParamSet(44, block.header(), 1080, nullptr), 1);
}

TEST(VlinkCursor, MouseIdsFollowOneScreenUntilStopped)
{
    VlinkLogCapture log;
    SystemKindScope kind(2);
    StoreNodeImage(601, 98);
    StoreNodeImage(602, 97);

    EXPECT_EQ(VyraVideoMouseSetParam(5, nullptr), 1);
    EXPECT_TRUE(log.Has("mouseParam is nullptr"));
    VlinkMouseParam param{};
    param.viId = 699; // the engine never filled this node's container
    EXPECT_EQ(VyraVideoMouseSetParam(5, &param), 1);
    EXPECT_TRUE(log.Has("GetImgNoFromNodeId faild"));
    EXPECT_EQ(VyraVideoShowMouse(5, nullptr), 1);
    EXPECT_TRUE(log.Has("VyraVideoShowMouse failed! mouse[5] has not set params!"));

    // No screen node 98 yet: the parameters are kept for it, hidden or shown in the kept copy.
    param.viId = 601;
    param.strmNo = 3;
    param.isHide = 1;
    param.mouseShape = 12;
    EXPECT_EQ(VyraVideoMouseSetParam(5, &param), 0);
    EXPECT_TRUE(log.Has("save global mouse param."));
    EXPECT_EQ(VyraVideoMouseSetParam(5, &param), 0);
    VlinkMouseParam kept{};
    ASSERT_EQ(VlinkScreenGetGlobalMouseParam(98, kept), 0);
    EXPECT_EQ(kept.strmNo, 3u);
    EXPECT_EQ(kept.isHide, 1);
    EXPECT_EQ(VyraVideoShowMouse(5, nullptr), 0);
    ASSERT_EQ(VlinkScreenGetGlobalMouseParam(98, kept), 0);
    EXPECT_EQ(kept.isHide, 0);
    EXPECT_EQ(kept.mouseShape, 12u);
    EXPECT_EQ(VyraVideoHideMouse(5), 0);
    ASSERT_EQ(VlinkScreenGetGlobalMouseParam(98, kept), 0);
    EXPECT_EQ(kept.isHide, 1);
    EXPECT_EQ(VyraVideoMouseStart(5), 0);

    // Another screen only after a stop.
    param.viId = 602;
    EXPECT_EQ(VyraVideoMouseSetParam(5, &param), 1);
    EXPECT_TRUE(log.Has("VyraVideoMouseSetParam failed! Please stop mouse [5] before attach new vi"));
    EXPECT_EQ(VyraVideoMouseStop(5), 0);
    EXPECT_EQ(VyraVideoShowMouse(5, nullptr), 1);
    EXPECT_EQ(VyraVideoHideMouse(5), 1);
    EXPECT_TRUE(log.Has("VyraVideoHideMouse failed! mouse[5] has not set params!"));
    EXPECT_EQ(VyraVideoMouseSetParam(5, &param), 0);
    ASSERT_EQ(VlinkScreenGetGlobalMouseParam(97, kept), 0);
    EXPECT_EQ(VyraVideoMouseStop(5), 0);
    EXPECT_EQ(VyraVideoMouseStop(6), 0); // never set

    VyraVideoReleaseDataContainer("Node[601]PresentParam");
    VyraVideoReleaseDataContainer("Node[602]PresentParam");
    VyraVideoReleaseDataContainer("Node[699]PresentParam");
}

TEST(VlinkCursor, OdmBuildsUseTheCursorInterfaceAndLeaveTheMapAlone)
{
    VlinkLogCapture log;
    StoreNodeImage(611, 99);
    VlinkMouseParam param{};
    param.viId = 611;
    {
        SystemKindScope kind(2);
        ASSERT_EQ(VyraVideoMouseSetParam(8, &param), 0);
    }
    {
        SystemKindScope kind(8);
        // The calls go to the cursor interface, whose answers are passed on; the map of mice to
        // screens is left as it is.
        EXPECT_EQ(VyraVideoMouseSetParam(9, &param), 0);
        EXPECT_TRUE(log.Has("odm in VyraVideoMouseSetParam, mouseId[9]"));
        EXPECT_TRUE(log.Has("set mouseId[9], isIndependent[0], mouseParam mouseTypeId[252]"));
        EXPECT_EQ(VyraVideoMouseSetParam(9, nullptr), 1);
        EXPECT_EQ(VyraVideoMouseStart(9), 0);
        EXPECT_TRUE(log.Has("set mouseId[9] start"));
        EXPECT_EQ(VyraVideoShowMouse(8, nullptr), 1);
        EXPECT_TRUE(log.Has("VideoVlinkShowMouse failed!"));
        EXPECT_EQ(VyraVideoHideMouse(8), 0);
        EXPECT_TRUE(log.Has("odm in VyraVideoHideMouse, mouseId[8]"));
        EXPECT_TRUE(log.Has("change remote mouse to no show, mouseId[8]"));

        // The snapshot format check is not made in these builds.
        TagVyraVideoSnapshotStorage storage{};
        storage.format = 2;
        EXPECT_EQ(VyraVideoVlinkSnapShot(97, storage, 1), 1);
        EXPECT_FALSE(log.Has("is unsupported"));
        EXPECT_TRUE(log.Has("CapturePicture[97] failed!"));
    }
    SystemKindScope kind(2);
    EXPECT_EQ(VyraVideoShowMouse(8, nullptr), 0);
    EXPECT_EQ(VyraVideoShowMouse(9, nullptr), 1);
    EXPECT_EQ(VyraVideoMouseStop(8), 0);
    VyraVideoReleaseDataContainer("Node[611]PresentParam");
}
