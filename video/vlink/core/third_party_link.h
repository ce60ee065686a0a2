// What the node function tables ask of the input node fed by another application's frames: the
// encoder behind it sets its capture rate. The node comes with the outside-source capture; until
// then no node of that kind exists and there is nothing to set.
#ifndef VLINK_THIRD_PARTY_LINK_H
#define VLINK_THIRD_PARTY_LINK_H

#include <cstdint>

#include "vyra_video_vlink_node.h"

// node: a node of kind MPP_DEV_THIRD_PARTY.
void VlinkThirdPartySetCaptureFrameRate(const VideoVlinkNode::NodePtr &node, uint32_t frameRate);

#endif
