// Virtual-camera output. Stand-in until the camera subsystem lands: the node kind and the calls
// the graph makes, with no camera device behind them.
#ifndef VIRTUAL_CAMERA_NODE_H
#define VIRTUAL_CAMERA_NODE_H

#include "vyra_video_vlink_node.h"

// The fields the graph sets; the camera subsystem completes the record.
struct VoDevInfo {
    uint32_t width;
    uint32_t height;
    uint32_t frameRate;
    uint32_t voWord; // engine value, carried through
    VlinkVoFrameSinkFunc frameSink;
};

class VirtualCameraNode : public VideoVlinkNode {
public:
    static constexpr uint32_t kTypeTag = 0x5643414Du; // "VCAM"
    explicit VirtualCameraNode(uint32_t nodeId);
    int SetParam(const VoDevInfo &info);
    void GetParam(VoDevInfo &info);
    // 1 for a null path ("fileName is nullptr") or a picture that cannot be built.
    int SendTestFrame(const char *path);

private:
    VoDevInfo m_info{};
};

#endif
