// Virtual-camera output. Stand-in until the camera subsystem lands: the node kind and the calls
// the graph makes, with no camera device behind them.
#ifndef VIRTUAL_CAMERA_NODE_H
#define VIRTUAL_CAMERA_NODE_H

#include "vyra_video_vlink_node.h"

class VirtualCameraNode : public VideoVlinkNode {
public:
    static constexpr uint32_t kTypeTag = 0x5643414Du; // "VCAM"
    explicit VirtualCameraNode(uint32_t nodeId);
    // 1 for a null path ("fileName is nullptr") or a picture that cannot be built.
    int SendTestFrame(const char *path);
};

#endif
