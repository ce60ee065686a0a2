// Camera input. Stand-in until the camera subsystem lands: the node kind, its record and the calls
// the graph makes, without a capture device behind them.
#ifndef CAMERA_CAPTURE_NODE_H
#define CAMERA_CAPTURE_NODE_H

#include "vyra_video_vlink_node.h"

// The fields the graph sets; the camera subsystem completes the record.
struct tagCameraCaptureParams {
    uint32_t uiWidth;
    uint32_t uiHeight;
    uint32_t uiFrameRate;
    char deviceName[192];
    uint32_t imgNo;
    uint32_t portId;
    uint8_t flag;
};

class CameraCaptureNode : public VideoVlinkNode {
public:
    static constexpr uint32_t kTypeTag = 0x43414D52u; // "CAMR"
    explicit CameraCaptureNode(uint32_t nodeId);
    int SetParam(const tagCameraCaptureParams &params);
    void GetParam(tagCameraCaptureParams &params);

private:
    tagCameraCaptureParams m_params{};
};

#endif
