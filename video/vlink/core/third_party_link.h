// What the node function tables ask of the input node fed by another application's frames: the
// encoder behind it sets its capture rate (vyra_video_vlink_third_party_capture.h).
#ifndef VLINK_THIRD_PARTY_LINK_H
#define VLINK_THIRD_PARTY_LINK_H

#include <cstdint>

#include "vyra_video_vlink_node.h"

// node: a node of kind MPP_DEV_THIRD_PARTY.
void VlinkThirdPartySetCaptureFrameRate(const VideoVlinkNode::NodePtr &node, uint32_t frameRate);

#endif
