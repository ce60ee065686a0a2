// The base of the desktop input node: the input's parameters and the no-stream watchdog, a thread
// that reports to the engine (status 3) when an input sends no first frame in time.
#ifndef VIRTUAL_VI_NODE_H
#define VIRTUAL_VI_NODE_H

#include <atomic>
#include <thread>

#include "vyra_video_vlink_node.h"

// The input's parameters.
struct ViDevInfo {
    uint32_t imgNo;
    uint32_t portId;
    uint32_t width;
    uint32_t height;
    uint32_t frameRate;
    uint32_t dstFrameRate;
    VlinkViStatusFunc openResultNotify;
    VlinkViStatusFunc motionNotify;
    VlinkViStatusFunc contentNotify;
    uint32_t engineValue;
    uint32_t extInputId;
};

class VirtualViNode : public VideoVlinkNode {
public:
    static constexpr uint32_t kNoStreamPollMs = 16;
    static constexpr uint64_t kNoStreamMsKind4 = 2000;
    static constexpr uint64_t kNoStreamMs = 5000;
    static constexpr uint64_t kReplacementWindowMs = 500;

    // Throws nothing; a watchdog that cannot be started leaves IsUsable() false.
    VirtualViNode(uint32_t nodeId, bool checkNoStream);
    ~VirtualViNode() override;

    virtual int SetParam(const ViDevInfo &param);
    int CheckParam(const ViDevInfo &param);
    void BufferOut();
    void StartCheckNoStream();
    void SetCodecType(VyraVideoCodecType type) { m_codecType.store(type); }
    bool IsUsable() const { return m_watchdog.joinable(); }
    // True until the first frame went out or the watchdog gave up.
    bool IsWaiting() const { return m_isWaiting.load(); }

protected:
    ViDevInfo m_param{};

private:
    void BufferCheckThreadFunc();

    std::atomic<VyraVideoCodecType> m_codecType{14};
    std::atomic<bool> m_isWaiting{true};
    std::atomic<bool> m_isCheck;
    std::atomic<uint64_t> m_lastFrameMs;
    std::atomic<bool> m_paramSet{false};
    std::thread m_watchdog;
};

// The input most recently destroyed after its parameters were set.
struct VlinkLastClosedInput {
    uint64_t destroyMs;
    VyraVideoCodecType codecType;
    uint32_t uniqueId;
};
// Tests: watchdogs made while set fail to start, as when the system has no thread to give.
void VlinkSeamRefuseWatchdog(bool refuse);

VlinkLastClosedInput VlinkGetLastClosedInput();
void VlinkSetLastClosedInput(const VlinkLastClosedInput &record);

#endif
