// The create and update entries of the node function tables: each turns the engine's parameter
// block for one of its nodes into the record of the graph node registered under the node's image
// number, creating the node when it is not there yet. Nodes are created and configured here, never
// connected or started: their builders do that when they are bound.
#include <cstdio>
#include <cstring>
#include <list>

#include "builder_link.h"
#include "camera_capture_node.h"
#include "jbxv_data_container.h"
#include "jbxv_print_struct.h"
#include "node_func_maps.h"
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

// The common create procedure. apply builds the node's record from the block and sets it; its
// result is the create's. A node made by this call and refusing its record is removed again; a
// node that was there before keeps its old record.
template <typename T, typename Apply>
int CreateVarietyNode(unsigned nodeId, void *compParam, Apply apply)
{
    if (compParam == nullptr) {
        std::fputs("compParam is nullpter\n", stdout);
        VLINK_ERR("null compParam! nodeId[%d].", static_cast<int>(nodeId));
        return 1;
    }
    std::string name = VlinkContainerName(nodeId);
    std::shared_ptr<DataContainer> container = DataContainer::GetInstance(name);
    uint32_t imgNo = 0;
    uint32_t portId = 0;
    if (container->GetDataByString<uint32_t>("imgNo", imgNo) != 0) {
        VLINK_ERR("[%s]GetDataByString imgNo failed!", name.c_str());
        return 1;
    }
    if (container->GetDataByString<uint32_t>("portId", portId) != 0) {
        VLINK_ERR("[%s]GetDataByString portId failed!", name.c_str());
        return 1;
    }
    VLINK_INFO("CREATE_VARIETY_NODE nodeId=%u -> imgNo=%u portId=%u", nodeId, imgNo, portId);
    bool created = false;
    std::shared_ptr<T> node = VideoVlinkNode::GetNodeByUnique<T>(imgNo);
    if (!node) {
        created = VideoVlinkNode::CreateNodeByUnique<T>(imgNo) != nullptr;
        node = VideoVlinkNode::GetNodeByUnique<T>(imgNo);
    }
    if (!node) {
        std::fputs("nodePtr still null\n", stdout);
        VLINK_ERR("nodePtr still null");
        return 1;
    }
    VLINK_INFO("CREATE_VARIETY_NODE, nodeId %d", static_cast<int>(nodeId));
    int ret = apply(*node, *static_cast<tagVyraVideoComponentParam *>(compParam), imgNo, portId);
    if (created && ret != 0) {
        node.reset();
        VideoVlinkNode::DeleteNodeByUnique(imgNo);
    }
    return ret;
}

} // namespace

int ConvertVencInfo(unsigned imgNo, VencDevInfo &info, const tagVyraVideoVEncParam &param)
{
    info.srcViPort = param.srcViPort;
    info.voPort = param.voPort;
    info.imgNo = imgNo; // never the engine's word at offset 8
    info.EncMagicNum = param.EncMagicNum;
    info.width = param.width;
    info.height = param.height;
    info.ulSrcFrameRate = param.ulSrcFrameRate;
    info.ulFrameRate = param.ulFrameRate;
    info.enableFrmCtrl = param.enableFrmCtrl;
    info.enNodeType = param.enNodeType;
    info.format = param.format;
    info.encOutFunc = param.encOutFunc;
    info.encCreateFunc = param.encCreateFunc;
    info.rect.x = param.rect[0];
    info.rect.y = param.rect[1];
    info.rect.width = param.rect[2];
    info.rect.height = param.rect[3];
    info.codecType = param.codecType;
    if (OSV_VLink_GetTraceLevel() >= VLINK_TRACE_INF) {
        VLINK_TRACE(VLINK_TRACE_INF, "%s", Jbxv::PrintStruct(info).c_str());
    }
    return 0;
}

int VlinkCreateVENC(unsigned nodeId, void *compParam)
{
    return CreateVarietyNode<VirtualEncoderNode>(
        nodeId, compParam, [](VirtualEncoderNode &node, tagVyraVideoComponentParam &block, uint32_t imgNo, uint32_t) {
            VencDevInfo info{};
            ConvertVencInfo(imgNo, info, block.venc);
            return node.SetParam(info);
        });
}

int VlinkCreateVirCam(unsigned nodeId, void *compParam)
{
    return CreateVarietyNode<VirtualCameraNode>(
        nodeId, compParam, [](VirtualCameraNode &node, tagVyraVideoComponentParam &block, uint32_t, uint32_t portId) {
            VoDevInfo info{};
            info.port = portId;
            info.width = block.virCam.width;
            info.height = block.virCam.height;
            info.frameRate = block.virCam.frameRate;
            info.voWord = block.virCam.voWord;
            info.frameSink = block.virCam.frameSink;
            VLINK_TRACE(VLINK_TRACE_INF, "VirCamInfo: w[%u] h[%u] fps[%u]", info.width, info.height, info.frameRate);
            return node.SetParam(info);
        });
}

int VlinkCreateCameraIn(unsigned nodeId, void *compParam)
{
    return CreateVarietyNode<CameraCaptureNode>(
        nodeId, compParam,
        [](CameraCaptureNode &node, tagVyraVideoComponentParam &block, uint32_t imgNo, uint32_t portId) {
            tagCameraCaptureParams params{};
            params.uiWidth = block.camera.width;
            params.uiHeight = block.camera.height;
            params.uiFrameRate = block.camera.frameRate;
            // A name that fills its field without a NUL is not taken: the camera keeps an empty name.
            size_t length = strnlen(block.camera.deviceName, sizeof(block.camera.deviceName));
            if (length == sizeof(block.camera.deviceName)) {
                VLINK_ERR("strcpy_s failed");
            } else {
                std::memcpy(params.deviceName, block.camera.deviceName, length + 1);
            }
            params.imgNo = imgNo;
            params.portId = portId;
            params.flag = 0;
            VLINK_TRACE(VLINK_TRACE_INF, "viInfo: w[%u] h[%u] fps[%u]", params.uiWidth, params.uiHeight,
                        params.uiFrameRate);
            std::printf("viInfo: w[%u] h[%u] fps[%u]\n", params.uiWidth, params.uiHeight, params.uiFrameRate);
            return node.SetParam(params);
        });
}

int VlinkCreateVdec(unsigned nodeId, void *compParam)
{
    return CreateVarietyNode<VirtualDecoderNode>(
        nodeId, compParam, [](VirtualDecoderNode &node, tagVyraVideoComponentParam &block, uint32_t, uint32_t) {
            tagVyraVideoVDecParam param = block.vdec;
            return node.SetParam(param);
        });
}

int VlinkCreateVoChn(unsigned nodeId, void *compParam)
{
    return CreateVarietyNode<VideoPreviewNode>(
        nodeId, compParam, [](VideoPreviewNode &node, tagVyraVideoComponentParam &block, uint32_t, uint32_t) {
            return node.SetParam(block.voChn);
        });
}

int VlinkCreateTest(unsigned nodeId, void *compParam)
{
    return CreateVarietyNode<TestInputInputNode>(
        nodeId, compParam,
        [](TestInputInputNode &node, tagVyraVideoComponentParam &block, uint32_t imgNo, uint32_t portId) {
            TestDevInfo info{};
            info.imgNo = imgNo;
            info.portId = portId;
            info.frameRate = block.test.frameRate;
            info.reserved = 0;
            info.pictureKind = block.test.pictureKind;
            info.width = block.test.width;
            info.height = block.test.height;
            const size_t length = strnlen(block.test.fileName, sizeof(info.fileName));
            if (length == sizeof(info.fileName)) {
                VLINK_ERR("strcpy_s fileName failed!");
                info = TestDevInfo{};
            } else {
                std::memcpy(info.fileName, block.test.fileName, length + 1);
                VLINK_TRACE(VLINK_TRACE_INF, "TestDevInfo: imgNo[%u] portId[%u] fps[%u] kind[%u] w[%u] h[%u] file[%s]",
                            info.imgNo, info.portId, info.frameRate, info.pictureKind, info.width, info.height,
                            info.fileName);
            }
            return node.SetParam(info);
        });
}

int VlinkCreateScreenIn(unsigned nodeId, void *compParam)
{
    return CreateVarietyNode<ScreenCaptureNode>(
        nodeId, compParam, [](ScreenCaptureNode &node, tagVyraVideoComponentParam &block, uint32_t imgNo, uint32_t portId) {
            ViDevInfo info{};
            info.imgNo = imgNo;
            info.portId = portId;
            info.width = block.screen.width;
            info.height = block.screen.height;
            info.frameRate = block.screen.frameRate;
            info.dstFrameRate = block.screen.frameRate;
            info.openResultNotify = block.screen.statusNotify;
            info.motionNotify = block.screen.motionNotify;
            info.contentNotify = block.screen.contentNotify;
            info.engineValue = block.screen.engineValue;
            info.extInputId = block.screen.extInputId;
            VLINK_TRACE(VLINK_TRACE_INF, "viInfo: w[%u] h[%u] fps[%u]", info.width, info.height, info.frameRate);
            return node.SetParam(info);
        });
}

int VlinkCreateThirdPartyCapture(unsigned nodeId, void *compParam)
{
    return CreateVarietyNode<ThirdPartyCaptureNode>(
        nodeId, compParam,
        [](ThirdPartyCaptureNode &node, tagVyraVideoComponentParam &block, uint32_t imgNo, uint32_t portId) {
            ThirdPartyCaptureParams params{};
            params.imgNo = imgNo;
            params.portId = portId;
            params.width = block.thirdParty.width;
            params.height = block.thirdParty.height;
            params.frameRate = block.thirdParty.frameRate;
            params.dstFrameRate = block.thirdParty.frameRate;
            params.m_thirdpartyHandler = block.thirdParty.pullFunc;
            params.statusNotify = block.thirdParty.statusNotify;
            VLINK_TRACE(VLINK_TRACE_INF, "viInfo: w[%u] h[%u] fps[%u]", params.width, params.height,
                        params.frameRate);
            return node.SetParam(params);
        });
}

int VlinkCreateAppCapture(unsigned nodeId, void *compParam)
{
    return CreateVarietyNode<AppScreenCaptureNode>(
        nodeId, compParam,
        [](AppScreenCaptureNode &node, tagVyraVideoComponentParam &block, uint32_t imgNo, uint32_t portId) {
            VLINK_INFO("appHwnd:%zu.", static_cast<size_t>(block.appWindow.windowHandle));
            AppCaptureParam param{};
            param.captureHwnd = block.appWindow.windowHandle;
            param.uiFrameRate = block.appWindow.frameRate;
            param.portId = portId;
            param.imgNo = imgNo;
            param.viPort = block.appWindow.viPort;
            return node.SetParam(param);
        });
}

int VlinkUpdateVENC(unsigned nodeId, void *compParam)
{
    if (compParam == nullptr) {
        VLINK_ERR("null compParam! encId[%u].", nodeId);
        return 1;
    }
    uint32_t imgNo = 0;
    if (VlinkGetImgNoFromNodeId(nodeId, imgNo) != 0) {
        return 1;
    }
    std::shared_ptr<VirtualEncoderNode> node = VideoVlinkNode::GetNodeByUnique<VirtualEncoderNode>(imgNo);
    if (!node) {
        VLINK_ERR("not find encoder Node! encId %u", nodeId);
        return 1;
    }
    auto &block = *static_cast<tagVyraVideoComponentParam *>(compParam);
    VencDevInfo info{};
    ConvertVencInfo(imgNo, info, block.venc);
    int ret = node->SetParam(info);
    if (ret != 0) {
        VLINK_ERR("SetParam failed");
        return ret;
    }
    uint32_t source = node->GetViNodeId();
    if (source != 0xFFFFFFFFu) {
        ret = VlinkBuilderUpdateVoParam(source, imgNo, MPP_DEV_VENC, compParam);
        if (ret != 0 && ret != kVlinkNoBuilder) {
            VLINK_ERR("UpdateVoParam failed");
            return ret;
        }
    }
    std::list<VideoVlinkNode::NodePtr> previous = node->GetPrevConnectList();
    for (const VideoVlinkNode::NodePtr &prev : previous) {
        if (prev->GetNodeType() == MPP_DEV_THIRD_PARTY) {
            VLINK_INFO("update thirdparty cap framerate:[%u]", info.ulFrameRate);
            VlinkThirdPartySetCaptureFrameRate(prev, info.ulFrameRate);
        }
    }
    return 0;
}

int VlinkUpdateVdec(unsigned nodeId, void *compParam)
{
    if (compParam == nullptr) {
        VLINK_ERR("compParam is null! node [%d].", static_cast<int>(nodeId));
        return 1;
    }
    // A missing image number fails the update rather than reaching node 0.
    uint32_t imgNo = 0;
    if (VlinkGetImgNoFromNodeId(nodeId, imgNo) != 0) {
        return 1;
    }
    std::shared_ptr<VirtualDecoderNode> node = VideoVlinkNode::GetNodeByUnique<VirtualDecoderNode>(imgNo);
    if (!node) {
        VLINK_ERR("not find OutputNode!");
        return 1;
    }
    return node->UpdateParam(static_cast<tagVyraVideoComponentParam *>(compParam)->vdec);
}

int VlinkUpdateVoChn(unsigned nodeId, void *compParam)
{
    if (compParam == nullptr) {
        VLINK_ERR("compParam is null! node [%d].", static_cast<int>(nodeId));
        return 1;
    }
    // A missing image number fails the update rather than reaching node 0.
    uint32_t imgNo = 0;
    if (VlinkGetImgNoFromNodeId(nodeId, imgNo) != 0) {
        return 1;
    }
    std::shared_ptr<VideoPreviewNode> node = VideoVlinkNode::GetNodeByUnique<VideoPreviewNode>(imgNo);
    if (!node) {
        VLINK_ERR("not find OutputNode!");
        return 1;
    }
    return node->UpdateParam(static_cast<tagVyraVideoComponentParam *>(compParam)->voChn);
}
