// The node function tables as the engine uses them: look up the record of a node type, fill the
// node's container and parameter block, call the entry.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "camera_capture_node.h"
#include "jbxv_data_container.h"
#include "vyra_video_vlink_preview_node.h"
#include "virtual_camera_node.h"
#include "virtual_decoder_node.h"
#include "virtual_encoder_node.h"
#include "vyra_video_vlink_app_capture.h"
#include "camera_test_support.h"
#include "vlink_test_support.h"
#include "vyra_video_vlink_builder.h"
#include "vyra_video_vlink.h"

namespace {

VlinkCreateNodeFunc CreateEntry(uint32_t type)
{
    tagVyraVideoCreateNodeFun *table = nullptr;
    int count = 0;
    VyraVideoGetCreateNodeFuncMap(&table, &count);
    for (int i = 0; i < count; ++i) {
        if (table[i].nodeType == type) {
            return table[i].func;
        }
    }
    return nullptr;
}

VlinkDestroyNodeFunc DestroyEntry(uint32_t type)
{
    tagVyraVideoDestroyNodeFun *table = nullptr;
    int count = 0;
    VyraVideoGetDestroyNodeFuncMap(&table, &count);
    for (int i = 0; i < count; ++i) {
        if (table[i].nodeType == type) {
            return table[i].func;
        }
    }
    return nullptr;
}

VlinkCreateNodeFunc UpdateEntry(uint32_t type)
{
    tagVyraVideoUpdateNodeFun *table = nullptr;
    int count = 0;
    VyraVideoGetUpdateNodeFuncMap(&table, &count);
    for (int i = 0; i < count; ++i) {
        if (table[i].nodeType == type) {
            return table[i].func;
        }
    }
    return nullptr;
}

// The engine's container of one of its nodes, released when the test ends.
class EngineNode {
public:
    EngineNode(unsigned nodeId, uint32_t imgNo, bool withPort = true) : m_name(Name(nodeId))
    {
        auto *container = reinterpret_cast<DataContainer *>(VyraVideoGetDataContainer(m_name.c_str()));
        container->SetDataByString<uint32_t>("imgNo", imgNo);
        if (withPort) {
            container->SetDataByString<uint32_t>("portId", 1);
        }
    }
    ~EngineNode() { VyraVideoReleaseDataContainer(m_name.c_str()); }
    static std::string Name(unsigned nodeId) { return "Node[" + std::to_string(nodeId) + "]PresentParam"; }

private:
    std::string m_name;
};

unsigned MapsEncOut(unsigned, unsigned, unsigned, void *)
{
    return 1;
}
unsigned MapsEncCreate(unsigned, unsigned, unsigned)
{
    return 0;
}

std::unique_ptr<tagVyraVideoComponentParam> EncoderBlock(uint32_t frameRate)
{
    auto block = std::make_unique<tagVyraVideoComponentParam>();
    std::memset(block.get(), 0, sizeof(*block));
    block->venc.srcViPort = 97;
    block->venc.voPort = 4;
    block->venc.voWord = 999; // never taken for the image number
    block->venc.EncMagicNum = 0x5A5A;
    block->venc.width = 1280;
    block->venc.height = 720;
    block->venc.ulFrameRate = frameRate;
    block->venc.rect[2] = 1280;
    block->venc.enNodeType = 12;
    block->venc.encOutFunc = MapsEncOut;
    block->venc.encCreateFunc = MapsEncCreate;
    block->venc.codecType = 1;
    return block;
}

} // namespace

TEST(VlinkNodeFuncMaps, EncoderCreateUpdateAndDestroy)
{
    VlinkLogCapture log;
    EngineNode engineNode(400, 200);
    VlinkCreateNodeFunc create = CreateEntry(VLINK_NODE_ENC);
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(CreateEntry(11), nullptr); // the engine's UVC class has no entry

    auto block = EncoderBlock(25);
    EXPECT_EQ(create(400, nullptr), 1);
    EXPECT_TRUE(log.Has("null compParam! nodeId[400]."));
    ASSERT_EQ(create(400, block.get()), 0);
    EXPECT_TRUE(log.Has("CREATE_VARIETY_NODE nodeId=400 -> imgNo=200 portId=1"));
    std::shared_ptr<VirtualEncoderNode> node = VideoVlinkNode::GetNodeByUnique<VirtualEncoderNode>(200);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->GetEncFrameRate(), 25u);
    uint32_t width = 0, height = 0, frameRate = 0;
    node->GetNodeResolution(width, height, frameRate);
    EXPECT_EQ(width, 1280u);
    // A second create configures the same node.
    block = EncoderBlock(30);
    ASSERT_EQ(create(400, block.get()), 0);
    EXPECT_EQ(VideoVlinkNode::GetNodeByUnique<VirtualEncoderNode>(200), node);
    EXPECT_EQ(node->GetEncFrameRate(), 30u);

    // Updates: a new rate taken; a refused record leaves the node as it was.
    VlinkCreateNodeFunc update = UpdateEntry(VLINK_NODE_ENC);
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update(400, nullptr), 1);
    EXPECT_TRUE(log.Has("null compParam! encId[400]."));
    block = EncoderBlock(15);
    EXPECT_EQ(update(400, block.get()), 0);
    EXPECT_EQ(node->GetEncFrameRate(), 15u);
    block->venc.encOutFunc = nullptr;
    EXPECT_EQ(update(400, block.get()), 1);
    EXPECT_TRUE(log.Has("SetParam failed"));
    EXPECT_EQ(node->GetEncFrameRate(), 15u);
    {
        EngineNode other(401, 201);
        EXPECT_EQ(update(401, EncoderBlock(15).get()), 1);
        EXPECT_TRUE(log.Has("not find encoder Node! encId 401"));
    }

    // Destroy stops and unregisters; a second destroy finds the node closed and still answers 0.
    VlinkDestroyNodeFunc destroy = DestroyEntry(VLINK_NODE_ENC);
    ASSERT_NE(destroy, nullptr);
    node.reset();
    EXPECT_EQ(destroy(400), 0);
    EXPECT_EQ(VideoVlinkNode::GetNodeByUnique<VirtualEncoderNode>(200), nullptr);
    EXPECT_EQ(destroy(400), 0);
}

TEST(VlinkNodeFuncMaps, CreateFailuresLeaveNoNewNodeAndKeepAnOldOne)
{
    VlinkLogCapture log;
    VlinkCreateNodeFunc create = CreateEntry(VLINK_NODE_ENC);
    auto refused = EncoderBlock(25);
    refused->venc.encOutFunc = nullptr;
    {
        EngineNode engineNode(402, 202);
        EXPECT_EQ(create(402, refused.get()), 1);
        EXPECT_EQ(VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(202), nullptr);
        // An existing node keeps its record when a later create is refused.
        ASSERT_EQ(create(402, EncoderBlock(25).get()), 0);
        EXPECT_EQ(create(402, refused.get()), 1);
        std::shared_ptr<VirtualEncoderNode> node = VideoVlinkNode::GetNodeByUnique<VirtualEncoderNode>(202);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->GetEncFrameRate(), 25u);
        // Another class under the number: no node to configure.
        EXPECT_EQ(CreateEntry(VLINK_NODE_DEC)(402, EncoderBlock(25).get()), 1);
        EXPECT_TRUE(log.Has("nodePtr still null"));
        node.reset();
        EXPECT_EQ(DestroyEntry(VLINK_NODE_ENC)(402), 0);
    }
    // The container's values are the engine's promise: without them nothing is made.
    {
        EngineNode noPort(403, 203, false);
        EXPECT_EQ(create(403, EncoderBlock(25).get()), 1);
        EXPECT_TRUE(log.Has("[Node[403]PresentParam]GetDataByString portId failed!"));
    }
    EXPECT_EQ(create(404, EncoderBlock(25).get()), 1);
    EXPECT_TRUE(log.Has("[Node[404]PresentParam]GetDataByString imgNo failed!"));
    VyraVideoReleaseDataContainer("Node[404]PresentParam");
    EXPECT_EQ(VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(203), nullptr);
}

TEST(VlinkNodeFuncMaps, DecoderCameraPreviewAndVirtualCameraRecords)
{
    VlinkLogCapture log;
    auto block = std::make_unique<tagVyraVideoComponentParam>();

    // Decoder output: the record passed on whole; a refused image number leaves nothing behind.
    EngineNode decoderNode(410, 30);
    std::memset(block.get(), 0, sizeof(*block));
    block->vdec.imgNo = 235;
    EXPECT_EQ(CreateEntry(VLINK_NODE_DEC)(410, block.get()), 1);
    EXPECT_EQ(VideoVlinkNode::GetNodeByUnique<VirtualDecoderNode>(30), nullptr);
    block->vdec.imgNo = 30;
    EXPECT_EQ(CreateEntry(VLINK_NODE_DEC)(410, block.get()), 0);
    EXPECT_NE(VideoVlinkNode::GetNodeByUnique<VirtualDecoderNode>(30), nullptr);
    EXPECT_EQ(UpdateEntry(VLINK_NODE_DEC)(410, nullptr), 1);
    EXPECT_TRUE(log.Has("compParam is null! node [410]."));
    EXPECT_EQ(UpdateEntry(VLINK_NODE_DEC)(410, block.get()), 0);

    // Camera: sizes, rate, container values, and a name only when it ends inside its field.
    EngineNode cameraNode(411, 31);
    std::memset(block.get(), 0, sizeof(*block));
    block->camera.width = 640;
    block->camera.height = 480;
    block->camera.frameRate = 15;
    std::strcpy(block->camera.deviceName, "/dev/video0");
    ASSERT_EQ(CreateEntry(VLINK_NODE_CAMERA)(411, block.get()), 0);
    auto camera = VideoVlinkNode::GetNodeByUnique<CameraCaptureNode>(31);
    ASSERT_TRUE(camera);
    tagCameraCaptureParams params{};
    camera->GetParam(params);
    EXPECT_EQ(params.uiWidth, 640u);
    EXPECT_EQ(params.uiFrameRate, 15u);
    EXPECT_STREQ(params.deviceName, "/dev/video0");
    EXPECT_EQ(params.imgNo, 31u);
    EXPECT_EQ(params.portId, 1u);
    // A name that fills its field is not taken; the camera refuses a request without one and
    // keeps the one it has.
    std::memset(block->camera.deviceName, 'c', sizeof(block->camera.deviceName));
    EXPECT_EQ(CreateEntry(VLINK_NODE_CAMERA)(411, block.get()), 1);
    EXPECT_TRUE(log.Has("strcpy_s failed"));
    EXPECT_TRUE(log.Has("CameraCaptureNode CheckParam failed!"));
    camera->GetParam(params);
    EXPECT_STREQ(params.deviceName, "/dev/video0");

    // Virtual camera and preview.
    EngineNode virCamNode(412, 32);
    std::memset(block.get(), 0, sizeof(*block));
    block->virCam.width = 1920;
    block->virCam.height = 1080;
    block->virCam.frameRate = 30;
    block->virCam.voWord = 77;
    block->virCam.frameSink = [](unsigned, void *) { return 0; };
    ASSERT_EQ(CreateEntry(VLINK_NODE_VIRTUAL_CAM)(412, block.get()), 0);
    VoDevInfo info{};
    VideoVlinkNode::GetNodeByUnique<VirtualCameraNode>(32)->GetParam(info);
    EXPECT_EQ(info.width, 1920u);
    EXPECT_EQ(info.frameRate, 30u);
    EXPECT_EQ(info.voWord, 77u);
    EXPECT_EQ(info.port, 1u); // the port from the node's container
    EngineNode previewNode(413, 33);
    ASSERT_EQ(CreateEntry(VLINK_NODE_PREVIEW)(413, block.get()), 0);
    EXPECT_EQ(UpdateEntry(VLINK_NODE_PREVIEW)(413, block.get()), 0);
    {
        EngineNode absent(414, 34);
        EXPECT_EQ(UpdateEntry(VLINK_NODE_PREVIEW)(414, block.get()), 1);
        EXPECT_TRUE(log.Has("not find OutputNode!"));
    }

    camera.reset();
    struct Destroyed {
        unsigned nodeId;
        uint32_t type;
        uint32_t imgNo;
    };
    const Destroyed destroyed[] = {{410, VLINK_NODE_DEC, 30}, {411, VLINK_NODE_CAMERA, 31},
                                   {412, VLINK_NODE_VIRTUAL_CAM, 32}, {413, VLINK_NODE_PREVIEW, 33}};
    for (const Destroyed &d : destroyed) {
        EXPECT_EQ(DestroyEntry(d.type)(d.nodeId), 0);
        EXPECT_EQ(VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(d.imgNo), nullptr) << d.type;
    }
}

// The application-window node from the engine's block (window at offset 308, frame rate at 8,
// vi port at 0): refused without a window or a rate, leaving no node behind; made, configured and
// destroyed otherwise.
TEST(VlinkNodeFuncMaps, ApplicationWindowNodeAndLinksWithoutASource)
{
    VlinkLogCapture log;
    auto block = std::make_unique<tagVyraVideoComponentParam>();
    std::memset(block.get(), 0, sizeof(*block));
    EngineNode engineNode(420, 97);
    EXPECT_EQ(CreateEntry(VLINK_NODE_APP_WINDOW)(420, block.get()), 1);
    EXPECT_TRUE(log.Has("appHwnd:0."));
    EXPECT_TRUE(log.Has("captureHwnd is nullptr."));
    EXPECT_EQ(VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(97), nullptr);
    auto *words = reinterpret_cast<uint32_t *>(block.get());
    words[308 / 4] = 0x400007;
    EXPECT_EQ(CreateEntry(VLINK_NODE_APP_WINDOW)(420, block.get()), 1);
    EXPECT_TRUE(log.Has("uiFrameRate is not legal."));
    EXPECT_EQ(VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(97), nullptr);
    words[8 / 4] = 25;
    words[0] = 3;
    EXPECT_EQ(CreateEntry(VLINK_NODE_APP_WINDOW)(420, block.get()), 0);
    EXPECT_TRUE(log.Has("appHwnd:4194311."));
    EXPECT_TRUE(log.Has("AppScreenCaptureNode::SetParam success, fps[25]"));
    {
        auto app = VideoVlinkNode::GetNodeByUnique<AppScreenCaptureNode>(97);
        ASSERT_NE(app, nullptr);
        EXPECT_EQ(app->GetNodeType(), MPP_DEV_APP_CAPTURE);
        EXPECT_EQ(app->GetNodeName(), "SCREEN_97");
        EXPECT_FALSE(app->IsOpen());
    }
    EXPECT_EQ(DestroyEntry(VLINK_NODE_APP_WINDOW)(420), 0);
    EXPECT_EQ(VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(97), nullptr);
    EXPECT_EQ(DestroyEntry(VLINK_NODE_APP_WINDOW)(420), 0);

    tagVyraVideoBindNodeFun *bind = nullptr;
    tagVyraVideoUnBindNodeFun *unbind = nullptr;
    tagVyraVideoDumpNodeFun *dump = nullptr;
    int count = 0;
    ASSERT_EQ(VyraVideoGetBindNodeFuncMap(&bind, &count), 0);
    ASSERT_EQ(VyraVideoGetUnBindNodeFuncMap(&unbind, &count), 0);
    EngineNode encoderNode(421, 205);
    EXPECT_EQ(bind[6].func(421, 420), 1); // (encoder, screen)
    EXPECT_TRUE(log.Has("VlinkBind [97]->[205]"));
    EXPECT_TRUE(log.Has("builder is nullptr viNode=420 voNode=421 viImgNo=97, voImgNo=205"));
    EXPECT_EQ(unbind[6].func(421, 420), 1);
    EXPECT_TRUE(log.Has("VlinkUnbind [97]->[205]"));
    ASSERT_EQ(VyraVideoGetDumpNodeFuncMap(&dump, &count), 0);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(dump[i].func(), 0);
    }
}

// An engine node without an image number in its container names no node: every call on it fails
// (destroy answers 0) and never reaches whatever node has image number 0.
TEST(VlinkNodeFuncMaps, FailedTranslationsLeaveNodeZeroAlone)
{
    VlinkLogCapture log;
    tagVyraVideoBindNodeFun *bind = nullptr;
    tagVyraVideoUnBindNodeFun *unbind = nullptr;
    int count = 0;
    ASSERT_EQ(VyraVideoGetBindNodeFuncMap(&bind, &count), 0);
    ASSERT_EQ(VyraVideoGetUnBindNodeFuncMap(&unbind, &count), 0);
    auto block = std::make_unique<tagVyraVideoComponentParam>();
    std::memset(block.get(), 0, sizeof(*block));

    struct Row {
        const char *what;
        uint32_t zeroType; // the node made under image number 0
        std::function<int()> call;
        int result;
    };
    const Row rows[] = {
        {"bind, child unknown", VLINK_NODE_CAMERA, [&] { return bind[0].func(431, 430); }, 1},
        {"bind, parent unknown", VLINK_NODE_CAMERA, [&] { return bind[0].func(430, 431); }, 1},
        {"unbind, child unknown", VLINK_NODE_CAMERA, [&] { return unbind[0].func(431, 430); }, 1},
        {"destroy camera", VLINK_NODE_CAMERA, [&] { return DestroyEntry(VLINK_NODE_CAMERA)(431); }, 0},
        {"destroy preview", VLINK_NODE_PREVIEW, [&] { return DestroyEntry(VLINK_NODE_PREVIEW)(431); }, 0},
        {"update preview", VLINK_NODE_PREVIEW, [&] { return UpdateEntry(VLINK_NODE_PREVIEW)(431, block.get()); }, 1},
        {"destroy decoder", VLINK_NODE_DEC, [&] { return DestroyEntry(VLINK_NODE_DEC)(431); }, 0},
    };
    for (const Row &row : rows) {
        EngineNode zero(430, 0);
        std::memset(block.get(), 0, sizeof(*block));
        if (row.zeroType == VLINK_NODE_CAMERA) {
            // A camera takes a request with a size and a camera id only.
            block->camera.width = 640;
            block->camera.height = 480;
            std::strcpy(block->camera.deviceName, "cam0");
        }
        ASSERT_EQ(CreateEntry(row.zeroType)(430, block.get()), 0) << row.what;
        std::memset(block.get(), 0, sizeof(*block));
        VideoVlinkNode::NodePtr before = VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(0);
        EXPECT_EQ(row.call(), row.result) << row.what;
        EXPECT_TRUE(log.Has("[Node[431]PresentParam]GetDataByString imgNo failed!")) << row.what;
        EXPECT_EQ(VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(0), before) << row.what;
        EXPECT_EQ(VlinkBuilderFactory::GetInstance().GetBuilderNoCreate(0), nullptr) << row.what;
        before.reset();
        VideoVlinkNode::DeleteNodeByUnique(0);
        VyraVideoReleaseDataContainer("Node[431]PresentParam");
    }
}

// The camera's chain goes through one background node made at its first bind; a decoded stream
// links straight to its sinks. Both through the bind and unbind tables, with their link strings.
TEST(VlinkNodeFuncMaps, CameraAndDecoderChains)
{
    VlinkLogCapture log;
    // The camera starts when the chain is bound: a capturer of the test's stands behind it.
    CountingCapturer::Counts counts;
    CameraCaptureNode::SetProxyFactoryForTest([&counts] { return std::make_unique<CountingCapturer>(counts); });
    struct FactoryReset {
        ~FactoryReset() { CameraCaptureNode::SetProxyFactoryForTest(nullptr); }
    } factoryReset;
    tagVyraVideoBindNodeFun *bind = nullptr;
    tagVyraVideoUnBindNodeFun *unbind = nullptr;
    int count = 0;
    ASSERT_EQ(VyraVideoGetBindNodeFuncMap(&bind, &count), 0);
    ASSERT_EQ(VyraVideoGetUnBindNodeFuncMap(&unbind, &count), 0);
    auto find = [&](uint32_t child, uint32_t parent) {
        for (int i = 0; i < count; ++i) {
            if (bind[i].childNodeType == child && bind[i].parentNodeType == parent) {
                return std::make_pair(bind[i].func, unbind[i].func);
            }
        }
        return std::make_pair(VlinkBindNodeFunc{}, VlinkBindNodeFunc{});
    };
    auto block = std::make_unique<tagVyraVideoComponentParam>();
    std::memset(block.get(), 0, sizeof(*block));
    block->camera.width = 1280;
    block->camera.height = 720;
    block->camera.frameRate = 30;
    std::strcpy(block->camera.deviceName, "cam60");
    EngineNode camera(440, 60);
    ASSERT_EQ(CreateEntry(VLINK_NODE_CAMERA)(440, block.get()), 0);
    EngineNode decoder(441, 61);
    std::memset(block.get(), 0, sizeof(*block));
    ASSERT_EQ(CreateEntry(VLINK_NODE_DEC)(441, block.get()), 0);
    EngineNode enc1(442, 62);
    EngineNode enc2(443, 63);
    ASSERT_EQ(CreateEntry(VLINK_NODE_ENC)(442, EncoderBlock(25).get()), 0);
    ASSERT_EQ(CreateEntry(VLINK_NODE_ENC)(443, EncoderBlock(25).get()), 0);
    EngineNode preview(444, 64);
    std::memset(block.get(), 0, sizeof(*block));
    ASSERT_EQ(CreateEntry(VLINK_NODE_PREVIEW)(444, block.get()), 0);

    const uint32_t bg = VlinkBuilder::GenNodeId() + 1; // the background node's id
    const std::string bgName = "BG_VIR_" + std::to_string(bg);
    auto camEnc = find(VLINK_NODE_ENC, VLINK_NODE_CAMERA);
    auto camPreview = find(VLINK_NODE_PREVIEW, VLINK_NODE_CAMERA);
    auto decEnc = find(VLINK_NODE_ENC, VLINK_NODE_DEC);
    ASSERT_EQ(camEnc.first(442, 440), 0);
    EXPECT_EQ(VlinkBuilderFactory::GetInstance().PrintLink(), "{CAM_60->(" + bgName + ") " + bgName + "->(ENC_62) } ");
    EXPECT_TRUE(log.Has("VlinkCameraBuilder::BindVo bgVirtualNodeId :" + std::to_string(bg) + " m_viNodeId:60"));
    std::shared_ptr<BackgroundVirtualityNode> background = VideoVlinkNode::GetNodeByUnique<BackgroundVirtualityNode>(bg);
    ASSERT_TRUE(background);
    BackgroundVirtualityParams params{};
    background->GetParam(params);
    EXPECT_EQ(params.width, 1280u);
    EXPECT_EQ(params.frameRate, 30u);
    ASSERT_EQ(camPreview.first(444, 440), 0);
    ASSERT_EQ(decEnc.first(443, 441), 0);
    EXPECT_EQ(VlinkBuilderFactory::GetInstance().PrintLink(),
              "{CAM_60->(" + bgName + ") " + bgName + "->(ENC_62,VO_64) } {DEC_61->(ENC_63) } ");

    ASSERT_EQ(camEnc.second(442, 440), 0);
    ASSERT_EQ(camPreview.second(444, 440), 0);
    ASSERT_EQ(decEnc.second(443, 441), 0);
    EXPECT_EQ(decEnc.second(443, 441), 1);
    EXPECT_TRUE(log.Has("can't find link! vi[61] vo[63]"));
    // The background node stays until its camera goes.
    EXPECT_EQ(VlinkBuilderFactory::GetInstance().PrintLink(), "{CAM_60->(" + bgName + ") } {} ");
    background.reset();
    for (auto [type, id] : {std::pair<uint32_t, unsigned>{VLINK_NODE_ENC, 442}, {VLINK_NODE_ENC, 443},
                            {VLINK_NODE_PREVIEW, 444}, {VLINK_NODE_DEC, 441}, {VLINK_NODE_CAMERA, 440}}) {
        EXPECT_EQ(DestroyEntry(type)(id), 0) << id;
    }
    EXPECT_EQ(VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(bg), nullptr);
    EXPECT_EQ(VlinkBuilderFactory::GetInstance().PrintLink(), "");
}
