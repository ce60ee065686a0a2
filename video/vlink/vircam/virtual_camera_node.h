// The virtual-camera output: every frame that reaches it goes, by one synchronous call, to the
// engine's virtual output function and on to the device manager's virtual camera; when no live
// frame went out for a second, the graph API can make it send a fixed test picture instead.
#ifndef VIRTUAL_CAMERA_NODE_H
#define VIRTUAL_CAMERA_NODE_H

#include <atomic>
#include <cstdint>
#include <map>

#include "vyra_video_vdm_interface.h"
#include "vyra_video_vlink_node.h"

// The virtual output function: (port, record, length, record again, length again); 0 handed over.
typedef int (*VlinkVirtualOutFunc)(uint32_t port, void *record, uint32_t length, void *record2, uint32_t length2);

// The output description. In-process only: every field the graph API and the node name; the
// engine's frame sink stands in for the output function when the engine gives only that.
struct VoDevInfo {
    uint32_t port; // video output port
    uint32_t width;
    uint32_t height;
    std::map<uint32_t, uint32_t> portMap; // kept, not used
    VlinkVirtualOutFunc virtualOutFunc;
    uint32_t frameRate;
    uint32_t voWord;                 // engine value, handed to the frame sink
    VlinkVoFrameSinkFunc frameSink;  // the engine's sink: (vo word, record)
};

class VirtualCameraNode : public VideoVlinkNode {
public:
    static constexpr uint32_t kTypeTag = 0x5643414Du; // "VCAM"
    static constexpr uint32_t kTestWidth = 1920;
    static constexpr uint32_t kTestHeight = 1080;
    static constexpr uint32_t kTestPictureSize = kTestWidth * kTestHeight * 3 / 2;
    // A live frame younger than this makes a test frame unnecessary.
    static constexpr uint64_t kLiveFreshUs = 1000000;
    static constexpr uint32_t kFailureLogEvery = 600;
    static constexpr uint32_t kTestLogEvery = 60;

    explicit VirtualCameraNode(uint32_t nodeId);
    ~VirtualCameraNode() override;

    static int CheckParam(const VoDevInfo &info);
    virtual int SetParam(const VoDevInfo &info);
    void GetParam(VoDevInfo &info);
    int StartProcess() override;
    int StopProcess() override;
    // Takes the frame's reference on every path and drops it after the hand-over.
    int HandleBuffer(OsvGraphicBuffer *buffer) override;
    int CreateTestFrame(const char *fileName);
    // 1 for a null path ("fileName is nullptr") or a picture that cannot be built.
    int SendTestFrame(const char *fileName);

    // The clock of the hand-over time stamps (null: OsVLinkGetTimestampUs).
    using ClockUs = uint64_t (*)();
    static void SetClockForTest(ClockUs clock);

private:
    int CallOut(VdmVirCamFrameInfo &record);

    VoDevInfo m_info{};
    VdmVirCamFrameInfo m_liveRecord{};
    // Read by a test-frame sender on another thread without the node lock.
    std::atomic<uint64_t> m_liveTimeUs{0};
    uint32_t m_failCount = 0;
    OsvGraphicBuffer *m_testBuffer = nullptr;
    VdmVirCamFrameInfo m_testRecord{};
    uint8_t *m_testPicture = nullptr;
    std::atomic<uint32_t> m_testCount{0};
};

#endif
