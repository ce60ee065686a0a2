// The source node of one local camera: owns the capture manager (capturer and conversion to
// I420), wraps every converted frame in a buffer without copying it and fans it out to the nodes
// after it; the block comes back to the manager when the last holder lets go. The class also
// keeps, per camera image number, the background node attached to the camera and the background
// request and switch that node starts with.
#ifndef CAMERA_CAPTURE_NODE_H
#define CAMERA_CAPTURE_NODE_H

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "background_virtuality_node.h"
#include "camera_capture_records.h"
#include "dev_capture_manager.h"
#include "vyra_video_vlink_node.h"

// The text banner's settings, read by the camera's capture manager.
struct VyraVideoOverlayTextInfo;

class CameraCaptureNode : public VideoVlinkNode {
public:
    static constexpr uint32_t kTypeTag = 0x43414D52u; // "CAMR"
    // The wait of a stop for frames still held downstream.
    static constexpr uint32_t kBufferWaitMs = 300;

    explicit CameraCaptureNode(uint32_t nodeId);
    ~CameraCaptureNode() override;

    int StartProcess() override;
    // The base stop, then the camera's background node goes (unlinked, stopped, unregistered);
    // the camera itself stops only when at most one consumer is left.
    int StopProcess() override;
    int ConnectToNode(NodePtr next) override;
    int DisconnectFromNode(NodePtr other, bool isNext) override;
    // On a pool thread when the last holder drops a frame. Never takes the node lock: a stop
    // waits for these with the node lock held.
    void ReleaseFrame(OsvGraphicBuffer *buffer) override;
    virtual int SetParam(const tagCameraCaptureParams &params);

    // Width and height within 3840 x 2160 either way round, and a camera id.
    static int CheckParam(const tagCameraCaptureParams &params);
    int SetCameraInfo(const char *cameraId);
    void GetParam(tagCameraCaptureParams &params);
    int Init();
    int OnCaptureCbkFrame(_JBX_V_FRAME &frame);
    int SendEncFrame(OsvGraphicBuffer *buffer);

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

    // The capturer every camera node's manager gets from now on (null: the camera layer's).
    using ProxyFactory = std::function<std::unique_ptr<IDevCaptureProxy>()>;
    static void SetProxyFactoryForTest(ProxyFactory factory);
    int BufferCountForTest() const { return m_bufferCnt.load(); }

private:
    void RestartCapture();

    std::unique_ptr<DevCaptureManager> m_manager;
    std::condition_variable m_bufferCond;
    std::mutex m_nodeLock;
    bool m_firstFrame = true;
    std::atomic<int> m_bufferCnt{0};
    std::string m_cameraId;
    tagCameraCaptureParams m_params{};
};

#endif
