// The decoder output: the first node of a display path. Each decoded picture the engine hands in
// goes to the downstream nodes and back to the engine once the last of them released it.
#ifndef VIRTUAL_DECODER_NODE_H
#define VIRTUAL_DECODER_NODE_H

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vyra_video_vlink_node.h"

// Arrival times of the latest frames, for a frame rate.
class FrameRateRecorder {
public:
    FrameRateRecorder(const char *name, size_t maxSamples) : m_name(name), m_maxSamples(maxSamples) {}
    void Add(uint64_t ns);
    // Frames per second over the stored samples; 0 with fewer than two or a span under 1 ms.
    double Rate();

private:
    std::string m_name;
    size_t m_maxSamples;
    std::mutex m_mutex;
    std::deque<uint64_t> m_samples;
    static constexpr size_t kMinSamples = 2;
};

class VirtualDecoderNode : public VideoVlinkNode {
public:
    static constexpr uint32_t kTypeTag = 0x56444543u; // "VDEC"
    static constexpr uint32_t VDEC_MIN_IMGNO = 0;
    static constexpr uint32_t VDEC_MAX_IMGNO = 234;
    static constexpr int kMaxDecoderId = 32;
    static constexpr uint64_t kRateReportUs = 180000000;

    explicit VirtualDecoderNode(uint32_t nodeId);
    ~VirtualDecoderNode() override;

    int StartProcess() override;
    int StopProcess() override;
    void ReleaseFrame(OsvGraphicBuffer *buffer) override;
    virtual int SetParam(const tagVyraVideoVDecParam &param);
    virtual int CheckParam(const tagVyraVideoVDecParam &param);
    int UpdateParam(const tagVyraVideoVDecParam &param);
    int ReceiveVdecFrame(int decoderId, unsigned imgNo, tagOS_S_VIDEO_CODEC_IMG_INFO *info);
    void SetDecFreeze(std::vector<VyraVideoDefreezeStrategy> &strategies);
    void SetLinkedVoWaterMarkParam();
    void CalcFrameRate();
    // Pictures handed downstream and not yet given back.
    size_t InFlight();

private:
    std::unique_ptr<FrameRateRecorder> m_recorder;
    uint32_t m_frameCount = 0;
    uint64_t m_lastReportUs = 0;
    tagVyraVideoVDecParam m_param{};
    std::map<tagOS_S_VIDEO_CODEC_IMG_INFO *, OsvGraphicBuffer *> m_inFlight;
    std::atomic<bool> m_closing{false};
    VyraVideoDefreezeStrategy m_freeze{3, 0};
    std::atomic<bool> m_freezeDelivered{true};
    uint32_t m_recvCount = 0;
};

#endif
