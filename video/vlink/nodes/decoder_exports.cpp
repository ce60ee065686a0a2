// The decoded-picture functions of the interface.
#include "virtual_decoder_node.h"
#include "vlink_exports_internal.h"
#include "vlink_log.h"
#include "vyra_video_adapt_common.h"
#include "vyra_video_vlink.h"

extern "C" {

int VyraVideoReceiveVDecFrame(unsigned decId, unsigned imgNo, void *imgInfo)
{
    if (imgInfo == nullptr) {
        VLINK_ERR("null pData! portId[%d], decId[%d].", static_cast<int>(imgNo), static_cast<int>(decId));
        return 1;
    }
    auto *info = static_cast<tagOS_S_VIDEO_CODEC_IMG_INFO *>(imgInfo);
    VLINK_TRACE(VLINK_TRACE_INF, "VyraVideoReceiveVDecFrame is Received! imgNo[%u] timeStamp[%llu]", imgNo,
                static_cast<unsigned long long>(OsVLinkGetTimestampUs()));
    if (VlinkIsOdmBuild()) {
        imgNo = info->imgNo;
    }
    std::shared_ptr<VirtualDecoderNode> node = VideoVlinkNode::GetNodeByUnique<VirtualDecoderNode>(imgNo);
    if (!node) {
        VLINK_TRACE(VLINK_TRACE_WRN, "Node[%d] is not existed!", static_cast<int>(imgNo));
        return 1;
    }
    int ret = node->ReceiveVdecFrame(static_cast<int>(decId), imgNo, info);
    if (ret != 0) {
        VLINK_ERR("VLink_ReceiveVDecFrame failed! ret[0x%x], decId[%d], portId[%d].", static_cast<unsigned>(ret),
                  static_cast<int>(decId), static_cast<int>(imgNo));
    }
    return ret;
}

int VyraVideoVlinkFreezeLastFrame(unsigned inEngNo, bool reserved, std::vector<VyraVideoDefreezeStrategy> &strategies)
{
    (void)reserved;
    std::shared_ptr<VirtualDecoderNode> node = VideoVlinkNode::GetNodeByUnique<VirtualDecoderNode>(inEngNo);
    if (!node) {
        VLINK_ERR("decnode of inEngNo:%u is null.", inEngNo);
        return 1;
    }
    node->SetDecFreeze(strategies);
    return 0;
}

} // extern "C"
