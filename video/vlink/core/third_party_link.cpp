#include "third_party_link.h"

void VlinkThirdPartySetCaptureFrameRate(const VideoVlinkNode::NodePtr &node, uint32_t frameRate)
{
    (void)node;
    (void)frameRate;
}
