// Input nodes: shared lookups, the picture description, capture notifications and forwarders.
#include "osv_vi_node.h"

#include <cstring>

#include "osv_log.h"
#include "osv_node_table.h"
#include "osv_port_config.h"
#include "osv_run_ctrl.h"
#include "osv_vlink_binding.h"
#include "vyra_video_os_callbacks.h"
#include "vyra_video_device_info.h"
#include "vyra_video_task_msg.h"

namespace {

constexpr const char *kModuleSource = "vyra_video_vi_process";
constexpr uint16_t kMsgCaptureStatus = 0x204Fu;
constexpr uint16_t kMsgMotion = 0x2050u;
constexpr uint16_t kMsgCaptureContent = 0x2051u;
constexpr unsigned kOverlayTypeMax = 5u;
constexpr uint32_t kLayerCastIn = 9u;
// The layer's overlay kinds 0..5 as the library's.
constexpr AdaptOverlayType kOverlayMap[kOverlayTypeMax + 1] = {0, 1, 0, 3, 2, 4};

int NotifyMainControl(uint16_t msgId, unsigned port, unsigned value)
{
    TagJbxvSmsg request{};
    request.ulWithData = 1u;
    request.ulBuffType = 1u;
    request.usMsgID = msgId;
    request.usSubMsgID = 0u;
    request.ulParam1 = port;
    request.ulParam2 = value;
    const uint32_t cpu = JBXV_GetLocalCpuId();
    return JBXV_SendMsg(cpu, TASKIDX_VIO, cpu, TASKIDX_VCTL, request);
}

} // namespace

int VyraVideoGetViNodeParam(unsigned node, unsigned *viPort, tagOS_S_VI_PARAM **viParam, const uint32_t **viTable)
{
    if (viTable == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "null viTab!");
        return 1;
    }
    if (viParam == nullptr || viPort == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "null viNewParam!");
        return 1;
    }
    int ret = OsvGetViPortByNode(node, viPort);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "GetViPortByNode is failed! viNode is [%d].", static_cast<int>(node));
        return ret;
    }
    *viParam = PortConfig::Instance().GetViNewParamByPort(*viPort);
    *viTable = OsGetViTableByPort(*viPort);
    if (*viParam == nullptr || *viTable == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "GetViNewParamByPort is failed! viPort is [%d].", static_cast<int>(*viPort));
        return 1;
    }
    return 0;
}

int VyraVideoGetInputPortByNode(unsigned node, unsigned *port)
{
    if (port == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "null videoPort!");
        return 1;
    }
    const OsvNodeProp *prop = OsGetNodePropByIdx(node);
    if (prop == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "null nodeProp!");
        return 1;
    }
    switch (prop->enNodeType) {
    case 0:
    case 1:
        *port = node;
        return 0;
    case 2:
        *port = node - 17u;
        return 0;
    case 3:
        *port = node - 27u;
        return 0;
    case 4:
    case 5:
    case 6:
        *port = node - 62u;
        return 0;
    case 7:
    case 9:
        *port = node - 101u;
        return 0;
    default:
        OSV_TRACE(OSV_TRACE_ERROR, "no match nodeType! nodeType is [%d].", static_cast<int>(prop->enNodeType));
        return 1;
    }
}

int VyraVideoReFreshViNodeParam(unsigned node, const tagOS_S_VI_PARAM *viParam, const uint32_t *viTable)
{
    if (viParam == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "null viNewParam!");
        return 1;
    }
    if (viTable == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "null viTab!");
        return 1;
    }
    OsvNodeProp *prop = OsGetNodePropByIdx(node);
    if (prop == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "null nodeProp!");
        return 1;
    }
    const BVM_VideoPixel &pixel = viParam->stFormat.stPixel;
    OsvNodePortProp &cur = prop->stCurProp;
    cur.ulScanWord = static_cast<uint32_t>(pixel.bInterlace) | (static_cast<uint32_t>(pixel.bPsf) << 8);
    cur.enPixel = pixel.enPixel;
    cur.ulWidth = pixel.ulWidth;
    cur.ulHeight = pixel.ulHeight;
    cur.ulFrameRate = pixel.ulFrameRate;
    cur.ulFormat = viTable[3];
    cur.enColorDepth = pixel.enColorDepth;
    cur.enColorSpace = pixel.enColorSpace;
    cur.enColorGamut = pixel.enColorGamut;
    cur.enDynamicRange = pixel.enDynamicRange;
    prop->stPrevProp = cur;
    prop->ulImgNo = viParam->ulImgNo;
    static_assert(sizeof prop->aucTestPic == sizeof viParam->stTestPic, "test picture block");
    std::memcpy(prop->aucTestPic, &viParam->stTestPic, sizeof prop->aucTestPic);
    return 0;
}

int VyraVideoCreateCastIn(unsigned node)
{
    tagVyraVideoComponentParam param;
    std::memset(static_cast<void *>(&param), 0, sizeof param);
    unsigned viPort = 0;
    tagOS_S_VI_PARAM *vi = nullptr;
    const uint32_t *viTab = nullptr;
    int ret = VyraVideoGetViNodeParam(node, &viPort, &vi, &viTab);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "GetViNodeParam failed! viNode is [%d].", static_cast<int>(node));
        return ret;
    }
    VlinkScreenComponent &cast = param.screen;
    const BVM_VideoPixel &pixel = vi->stFormat.stPixel;
    cast.reserved0[0] = viPort;
    cast.reserved0[1] = OS_GetDataAuxInKey();
    cast.frameRate = pixel.ulFrameRate;
    cast.width = pixel.ulWidth;
    cast.height = pixel.ulHeight;
    cast.engineValue = vi->ulExtra3;
    cast.extInputId = static_cast<uint32_t>(vi->lExtra5);
    cast.statusNotify = VyraVideoViCaptureStatusNotify;
    cast.motionNotify = VyraVideoViMotionNotify;
    cast.contentNotify = VyraVideoViCaptureContentNotify;
    OSV_TRACE(OSV_TRACE_INFO, "compParam: width[%d] height[%d] frameRate[%u]", static_cast<int>(cast.width),
              static_cast<int>(cast.height), cast.frameRate);
    OsvNodeProp *prop = OsGetNodePropByIdx(node);
    if (prop == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "null nodeProp!");
        return 1;
    }
    prop->enNodeType = kLayerCastIn;
    ret = VlinkCreateNode(node, &param);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "VlinkCreateNode is Failed! viNode is [%d].", static_cast<int>(node));
        return ret;
    }
    if (VyraVideoReFreshViNodeParam(node, vi, viTab) != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "ReFreshViNodeParam is Failed! viNode is [%d].", static_cast<int>(node));
        return 1;
    }
    return 0;
}

void VyraVideoViCaptureStatusNotify(unsigned port, unsigned status)
{
    int ret = NotifyMainControl(kMsgCaptureStatus, port, status);
    OSV_MODULE_LOG(kModuleSource, 3, "send VIDEO_SCREEN_CAPTURE_STATUS ret=%d, viPort=%u status=%u", ret, port, status);
}

void VyraVideoViMotionNotify(unsigned port, unsigned status)
{
    int ret = NotifyMainControl(kMsgMotion, port, status);
    OSV_MODULE_LOG(kModuleSource, 3, "send VIDEO_SCREEN_VI_MOTION ret=%d, viPort=%u status=%u", ret, port, status);
}

void VyraVideoViCaptureContentNotify(unsigned port, unsigned type)
{
    int ret = NotifyMainControl(kMsgCaptureContent, port, type);
    OSV_MODULE_LOG(kModuleSource, 3, "send VIDEO_SCREEN_VI_CAPTURE_CONTENT ret=%d, viPort=%u type=%u", ret, port, type);
}

int VyraVideoGetQueHandleFromDataAuxInAdapt(unsigned node, unsigned *queHandle)
{
    if (queHandle == nullptr) {
        return 1;
    }
    int ret = OsvVlink::VyraVideoVlinkGetQueHandle(node, *queHandle);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "VyraVideoViGetQueHandle failed , ret[%d].", ret);
        return 1;
    }
    OSV_TRACE(OSV_TRACE_INFO, "VyraVideoViGetQueHandle success , node[%d], queHandle[%d].", static_cast<int>(node),
              static_cast<int>(*queHandle));
    return 0;
}

int VyraVideoViFreezeAppShareNodeInAdapt(unsigned node, bool freeze, std::vector<VyraVideoDefreezeStrategy> &strategies)
{
    int ret = OsvVlink::VyraVideoVlinkFreezeLastFrame(node, freeze, strategies);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "freezeLastFrame failed , ret[%d].", ret);
        return 1;
    }
    OSV_TRACE(OSV_TRACE_INFO, "freezeLastFrame success , node[%d]", static_cast<int>(node));
    return 0;
}

int VyraVideoViAddFilterWindowInAdapt(unsigned imgNo, unsigned count, unsigned *windows)
{
    int ret = OsvVlink::VyraVideoVlinkAddFilterWindow(imgNo, count, windows);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "VyraVideoVlinkAddFilterWindow failed , ret[%d].", ret);
        return 1;
    }
    OSV_TRACE(OSV_TRACE_INFO, "VyraVideoVlinkAddFilterWindow success , imgNo[%u]", imgNo);
    return 0;
}

int VyraVideoViDeleteFilterWindowInAdapt(unsigned imgNo, unsigned count, unsigned *windows)
{
    int ret = OsvVlink::VyraVideoVlinkDeleteFilterWindow(imgNo, count, windows);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "VyraVideoVlinkDeleteFilterWindow failed , ret[%d].", ret);
        return 1;
    }
    OSV_TRACE(OSV_TRACE_INFO, "VyraVideoVlinkDeleteFilterWindow success , imgNo[%u]", imgNo);
    return 0;
}

int VyraVideoSetAnnotationStatusAppShareNodeInAdapt(unsigned node, int status, bool enable)
{
    int ret = OsvVlink::VyraVideoVlinkSetAnnotationStatus(node, status, enable);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "SetAnnotationStatus failed , ret[%d].", ret);
        return 1;
    }
    OSV_TRACE(OSV_TRACE_INFO, "SetAnnotationStatus success , node[%d]", static_cast<int>(node));
    return 0;
}

int VyraVideoReFreshAppShareNodeParamInAdapt(unsigned node, tagVyraVideoAppPositionParam position)
{
    int ret = OsvVlink::VyraVideoVlinkSetAppPositionParam(node, position);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "setAppPositionParam failed , ret[%d].", ret);
        return 1;
    }
    OSV_TRACE(OSV_TRACE_INFO, "SetAppPositionParam success , node[%u]", node);
    return 0;
}

int VyraVideoOverlayParamCreateInNode(unsigned node, unsigned channelId, unsigned *queId, unsigned overlayType)
{
    OSV_MODULE_LOG(kModuleSource, 3, "banner: overlayType[%d]", static_cast<int>(overlayType));
    if (overlayType > kOverlayTypeMax) {
        OSV_TRACE(OSV_TRACE_ERROR, "overlayType[%d] error", static_cast<int>(overlayType));
        return 1;
    }
    if (queId == nullptr) {
        return 1;
    }
    const AdaptOverlayType type = kOverlayMap[overlayType];
    if (OsvVlink::VyraVideoVlinkOverlayParamCreate(node, channelId, *queId, type) != 0) {
        OSV_MODULE_LOG(kModuleSource, 1, "banner: VyraVideoVlinkOverlayParamCreate error");
        return 1;
    }
    OSV_MODULE_LOG(kModuleSource, 3,
                   "banner: OverlayParamCreateNode success, node[%u] type[%d], channelId[%u], queId[%u].", node,
                   static_cast<int>(type), channelId, *queId);
    return 0;
}

int VyraVideoOverlayParamDestroyInNode(unsigned channelId)
{
    int ret = OsvVlink::VyraVideoVlinkOverlayParamDestroy(channelId);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "destroy queId is failed");
        return ret;
    }
    OSV_TRACE(OSV_TRACE_INFO, "OverlayParamDestroyNode success.channelId[%u]", channelId);
    return 0;
}

int VyraVideoOverlayParamEnableInNode(unsigned channelId, bool enable)
{
    int ret = OsvVlink::VyraVideoVlinkOverlayParamEnable(channelId, enable);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "enable queId is failed");
        return ret;
    }
    OSV_TRACE(OSV_TRACE_INFO, "OverlayParamEnableNode success,channelId[%u],enable[%u]", channelId,
              enable ? 1u : 0u);
    return 0;
}

int VyraVideoOverlayParamUpdateInNode(unsigned channelId, const VyraVideoOverlayHeader *header, unsigned length,
                                      unsigned char *data)
{
    int ret = OsvVlink::VyraVideoVlinkOverlayParamSet(channelId, header, length, data);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "VyraVideoVlinkOverlayParamSet failed");
        return ret;
    }
    OSV_TRACE(OSV_TRACE_INFO, "VyraVideoVlinkOverlayParamSet success,channelId[%u]", channelId);
    return 0;
}
