// Camera input. Stand-in until the camera subsystem lands: the node kind, its record and the calls
// the graph makes, without a capture device behind them.
#ifndef CAMERA_CAPTURE_NODE_H
#define CAMERA_CAPTURE_NODE_H

#include "background_virtuality_node.h"
#include "vyra_video_vlink_node.h"

// The text banner's settings, read by the camera's capture manager.
struct VyraVideoOverlayTextInfo;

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
    // The base stop, then the camera's background node goes: unlinked, stopped, unregistered.
    int StopProcess() override;
    int SetParam(const tagCameraCaptureParams &params);
    void GetParam(tagCameraCaptureParams &params);

    // The text banner, drawn by the capture manager: its result, 1 without a manager.
    int SetIvrParam(int index, const VyraVideoOverlayTextInfo *text);
    int CloseIvr();

    // Class-wide, per camera image number: the background node behind the camera, and the
    // background record and switch that a background node created later starts with. The getters
    // answer 0 with the value, or 1 (logged) with the output unchanged.
    static void SetBgVirtualNodeId(uint32_t bgNodeId, uint32_t imgNo);
    static int GetBgVirtualNodeId(uint32_t imgNo, uint32_t &bgNodeId);
    static void SetBgVirtualParam(const BackgroundVirtualityParams &params, uint32_t imgNo);
    static int GetBgVirtualParam(uint32_t imgNo, BackgroundVirtualityParams &params);
    static void SetBgVirtualParamEnableStatus(bool enable, uint32_t imgNo);
    static int GetBgVirtualParamEnableStatus(uint32_t imgNo, bool &enable);

private:
    tagCameraCaptureParams m_params{};
};

#endif
