// The seven node function tables the engine asks for, keyed by node type, with the bind, unbind,
// destroy and dump entries. Linking goes through the source's builder; destroying stops the node,
// takes it out of the registry and forgets its builder.
#include "node_func_maps.h"

#include "builder_link.h"
#include "camera_capture_node.h"
#include "third_party_link.h"
#include "vyra_video_vlink_app_capture.h"
#include "vyra_video_vlink_preview_node.h"
#include "virtual_camera_node.h"
#include "virtual_decoder_node.h"
#include "virtual_encoder_node.h"
#include "vlink_exports_internal.h"
#include "vlink_log.h"
#include "vyra_video_vlink_test_node.h"
#include "vyra_video_vlink_third_party_capture.h"
#include "vyra_video_vlink_screen_capture_node.h"

namespace {

// The image number the engine stored for its node. A failed translation (logged by the lookup)
// fails the caller's call: read as 0 it would act on whatever node 0 is, the first camera.
bool TranslatedImgNo(unsigned nodeId, uint32_t &imgNo)
{
    return VlinkGetImgNoFromNodeId(nodeId, imgNo) == 0;
}

int VlinkBind(unsigned childNodeId, unsigned parentNodeId)
{
    uint32_t childImgNo = 0;
    uint32_t parentImgNo = 0;
    if (!TranslatedImgNo(childNodeId, childImgNo) || !TranslatedImgNo(parentNodeId, parentImgNo)) {
        VLINK_ERR("VlinkBind node[%u]->node[%u] without image number", parentNodeId, childNodeId);
        return 1;
    }
    VLINK_INFO("VlinkBind [%d]->[%d]", static_cast<int>(parentImgNo), static_cast<int>(childImgNo));
    int ret = VlinkBuilderBindVo(parentImgNo, childImgNo);
    if (ret == kVlinkNoBuilder) {
        VLINK_ERR("builder is nullptr viNode=%u voNode=%u viImgNo=%u, voImgNo=%u", parentNodeId, childNodeId,
                  parentImgNo, childImgNo);
        VLINK_ERR("builder is nullptr");
        return 1;
    }
    if (ret != 0) {
        VLINK_ERR("BindVo failed");
        return ret;
    }
    VlinkBuilderPrintLinks();
    // An outside source behind an encoder captures at the encoder's rate.
    std::shared_ptr<VideoVlinkNode> child = VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(childImgNo);
    std::shared_ptr<VideoVlinkNode> parent = VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(parentImgNo);
    if (child && parent && child->GetNodeType() == MPP_DEV_VENC && parent->GetNodeType() == MPP_DEV_THIRD_PARTY) {
        std::shared_ptr<VirtualEncoderNode> encoder = VideoVlinkNode::GetNodeByUnique<VirtualEncoderNode>(childImgNo);
        if (encoder) {
            VlinkThirdPartySetCaptureFrameRate(parent, encoder->GetEncFrameRate());
        }
    }
    return 0;
}

int VlinkUnbind(unsigned childNodeId, unsigned parentNodeId)
{
    uint32_t childImgNo = 0;
    uint32_t parentImgNo = 0;
    if (!TranslatedImgNo(childNodeId, childImgNo) || !TranslatedImgNo(parentNodeId, parentImgNo)) {
        VLINK_ERR("VlinkUnbind node[%u]->node[%u] without image number", parentNodeId, childNodeId);
        return 1;
    }
    VLINK_INFO("VlinkUnbind [%d]->[%d]", static_cast<int>(parentImgNo), static_cast<int>(childImgNo));
    int ret = VlinkBuilderUnBindVo(parentImgNo, childImgNo);
    if (ret == kVlinkNoBuilder) {
        VLINK_ERR("builder is nullptr");
        return 1;
    }
    if (ret != 0) {
        VLINK_ERR("UnBindVo failed");
        return ret;
    }
    VlinkBuilderPrintLinks();
    return 0;
}

// Stops the node of class T registered for the engine's node, removes it from the registry and
// forgets its builder; a node that is not there has closed already. Never fails.
template <typename T>
int DestroyVarietyNode(unsigned nodeId)
{
    uint32_t imgNo = 0;
    if (!TranslatedImgNo(nodeId, imgNo)) {
        return 0;
    }
    std::shared_ptr<T> node = VideoVlinkNode::GetNodeByUnique<T>(imgNo);
    if (!node) {
        VLINK_TRACE(VLINK_TRACE_INF, "node has closed");
        return 0;
    }
    node->StopProcess();
    node.reset();
    VideoVlinkNode::DeleteNodeByUnique(imgNo);
    VlinkBuilderDelete(imgNo);
    return 0;
}

int VlinkDumpVENC(void)
{
    return 0;
}

int VlinkDumpVdec(void)
{
    return 0;
}

tagVyraVideoCreateNodeFun g_createTable[] = {
    {VLINK_NODE_ENC, VlinkCreateVENC},        {VLINK_NODE_VIRTUAL_CAM, VlinkCreateVirCam},
    {VLINK_NODE_CAMERA, VlinkCreateCameraIn}, {VLINK_NODE_DEC, VlinkCreateVdec},
    {VLINK_NODE_TEST, VlinkCreateTest},       {VLINK_NODE_SCREEN, VlinkCreateScreenIn},
    {VLINK_NODE_PREVIEW, VlinkCreateVoChn},   {VLINK_NODE_THIRD_PARTY, VlinkCreateThirdPartyCapture},
    {VLINK_NODE_APP_WINDOW, VlinkCreateAppCapture},
};

#define VLINK_LINK_PAIRS(fn)                                                                           \
    {VLINK_NODE_ENC, VLINK_NODE_CAMERA, fn}, {VLINK_NODE_PREVIEW, VLINK_NODE_CAMERA, fn},              \
        {VLINK_NODE_VIRTUAL_CAM, VLINK_NODE_DEC, fn}, {VLINK_NODE_VIRTUAL_CAM, VLINK_NODE_TEST, fn},   \
        {VLINK_NODE_ENC, VLINK_NODE_TEST, fn}, {VLINK_NODE_PREVIEW, VLINK_NODE_TEST, fn},              \
        {VLINK_NODE_ENC, VLINK_NODE_SCREEN, fn}, {VLINK_NODE_ENC, VLINK_NODE_APP_WINDOW, fn},          \
        {VLINK_NODE_PREVIEW, VLINK_NODE_DEC, fn}, {VLINK_NODE_ENC, VLINK_NODE_THIRD_PARTY, fn},        \
        {VLINK_NODE_PREVIEW, VLINK_NODE_THIRD_PARTY, fn}, {VLINK_NODE_ENC, VLINK_NODE_DEC, fn}

tagVyraVideoBindNodeFun g_bindTable[] = {VLINK_LINK_PAIRS(VlinkBind)};
tagVyraVideoUnBindNodeFun g_unbindTable[] = {VLINK_LINK_PAIRS(VlinkUnbind)};

tagVyraVideoDestroyNodeFun g_destroyTable[] = {
    {VLINK_NODE_ENC, DestroyVarietyNode<VirtualEncoderNode>},
    {VLINK_NODE_VIRTUAL_CAM, DestroyVarietyNode<VirtualCameraNode>},
    {VLINK_NODE_CAMERA, DestroyVarietyNode<CameraCaptureNode>},
    {VLINK_NODE_DEC, DestroyVarietyNode<VirtualDecoderNode>},
    {VLINK_NODE_TEST, DestroyVarietyNode<TestInputInputNode>},
    {VLINK_NODE_PREVIEW, DestroyVarietyNode<VideoPreviewNode>},
    {VLINK_NODE_SCREEN, DestroyVarietyNode<ScreenCaptureNode>},
    {VLINK_NODE_THIRD_PARTY, DestroyVarietyNode<ThirdPartyCaptureNode>},
    {VLINK_NODE_APP_WINDOW, DestroyVarietyNode<AppScreenCaptureNode>},
};

tagVyraVideoUpdateNodeFun g_updateTable[] = {
    {VLINK_NODE_ENC, VlinkUpdateVENC},
    {VLINK_NODE_DEC, VlinkUpdateVdec},
    {VLINK_NODE_PREVIEW, VlinkUpdateVoChn},
};

tagVyraVideoDumpNodeFun g_dumpTable[] = {
    {VLINK_NODE_ENC, VlinkDumpVENC},
    {VLINK_NODE_DEC, VlinkDumpVdec},
};

template <typename T, size_t N>
constexpr int CountOf(T (&)[N])
{
    return static_cast<int>(N);
}

} // namespace

const VlinkFuncMaps &VlinkGetFuncMaps()
{
    static const VlinkFuncMaps maps = {
        g_createTable, CountOf(g_createTable), g_bindTable,   CountOf(g_bindTable),
        g_unbindTable, CountOf(g_unbindTable), g_destroyTable, CountOf(g_destroyTable),
        g_updateTable, CountOf(g_updateTable), g_dumpTable,   CountOf(g_dumpTable),
        nullptr,       0,
    };
    return maps;
}
