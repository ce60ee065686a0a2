// The encoder input: the last node of an encode path. Every frame that reaches it becomes a
// 128-byte VlinkEncFrameInfo handed, with one buffer reference, to the engine's per-frame
// function; the engine returns the record through VyraVideoReleaseVEncFrame.
#ifndef VIRTUAL_ENCODER_NODE_H
#define VIRTUAL_ENCODER_NODE_H

#include <functional>

#include "vyra_video_vlink_node.h"

// The encoder input's parameters.
struct VencDevInfo {
    uint32_t srcViPort;
    uint32_t voPort;
    uint32_t imgNo;
    uint32_t EncMagicNum;
    uint32_t width;
    uint32_t height;
    uint32_t ulSrcFrameRate;
    uint32_t ulFrameRate;
    uint32_t enableFrmCtrl;
    uint32_t enNodeType;
    uint32_t format; // VyraVideoVlinkFormat
    VlinkEncOutFunc encOutFunc;
    VlinkEncCreateFunc encCreateFunc;
    tagVyraVideoRect rect;
    VyraVideoCodecType codecType;
};

class VirtualEncoderNode : public VideoVlinkNode {
public:
    static constexpr uint32_t kTypeTag = 0x56454E43u; // "VENC"
    static constexpr uint32_t VO_MIN_IMGNO = 0;
    static constexpr uint32_t VO_MAX_IMGNO = 234;

    explicit VirtualEncoderNode(uint32_t nodeId);
    ~VirtualEncoderNode() override;

    int StartProcess() override;
    int StopProcess() override;
    int GetNodeResolution(uint32_t &width, uint32_t &height, uint32_t &frameRate) override;
    int HandleBuffer(OsvGraphicBuffer *buffer) override;
    virtual int SetParam(const VencDevInfo &param);
    virtual int CheckParam(const VencDevInfo &param);

    VyraVideoCodecType GetCodecType();
    uint32_t GetEncFrameRate();
    void ReleaseBuffer(OsvGraphicBuffer *buffer);
    void SetEncErrorCallBackFun(const std::function<int(int)> &handler);
    int ReportEncError(int code);
    int NotifyEncCreate();

private:
    int EncOutAfterAcquireBuffer(OsvGraphicBuffer *buffer);

    VencDevInfo m_param{};
    std::function<int(int)> m_encErrorHandler;
    uint64_t m_sequence = 0;
};

#endif
