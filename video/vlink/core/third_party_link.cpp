#include "third_party_link.h"

#include "vyra_video_vlink_third_party_capture.h"

void VlinkThirdPartySetCaptureFrameRate(const VideoVlinkNode::NodePtr &node, uint32_t frameRate)
{
    std::shared_ptr<ThirdPartyCaptureNode> source =
        node ? VideoVlinkNode::GetNodeByUnique<ThirdPartyCaptureNode>(node->GetNodeId()) : nullptr;
    if (source) {
        source->SetCaptureFrameRate(frameRate);
    }
}
