// The output node that shows video in windows of the PC: one output channel of up to forty
// sub-windows, each showing the frames of one image number through a render manager of its own.
// Frames are paced per terminal type and system kind (directly in arrival order, through a
// jitter buffer, through per-window render threads or through an 8-frame delay line); first
// frames of decoded pictures are reported to the engine.
#ifndef VYRA_VIDEO_VLINK_PREVIEW_NODE_H
#define VYRA_VIDEO_VLINK_PREVIEW_NODE_H

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "osv_jitter_buffer.h"
#include "vyra_video_vlink_node.h"

struct VyraVideoDisplayWinInfo;
class DevRenderManager;
class RenderThreadMng;
struct RenderFrameMarks;

class VideoPreviewNode : public VideoVlinkNode {
public:
    static constexpr uint32_t kTypeTag = 0x50524556u; // "PREV"
    static constexpr size_t kDelayFrames = 8;

    explicit VideoPreviewNode(uint32_t nodeId);
    ~VideoPreviewNode() override;
    int StartProcess() override;
    int StopProcess() override;
    int HandleBuffer(OsvGraphicBuffer *buffer) override;
    virtual int SetParam(const tagVyraVideoVoChnParam &param);
    void GetParam(tagVyraVideoVoChnParam &param);
    int UpdateParam(const tagVyraVideoVoChnParam &param);
    int RenderStop(unsigned window);
    // The watermark of an image number (enable false removes it).
    void SetWaterMarkParam(uint32_t imgNo, bool enable, const char *text);
    std::string GetWaterMark(uint32_t imgNo);
    int IsNeedCreate(uint32_t window);
    // Replaces the window-report callback of every preview node; 0.
    static int SetWinReportCb(std::function<int(VyraVideoDisplayWinInfo &)> callback);

private:
    struct RenderParam {
        uint32_t imgNo = 0;
        uint32_t frameCount = 0;
        DevRenderManager *manager = nullptr;
        std::deque<OsvGraphicBuffer *> delay;
    };

    int RenderCreate(uint32_t window);
    int RenderSetParam(uint32_t window, uint32_t flag);
    int RenderDelete(uint32_t window);
    int HandleBufferKit(OsvGraphicBuffer *frame);
    int HandleBufferOhKit(OsvGraphicBuffer *frame);
    int PushBufferToJitterBuffer(OsvGraphicBuffer *frame);
    int RenderBuffer(OsvGraphicBuffer *frame);
    void DealBufferInfo(DevRenderManager *manager, OsvGraphicBuffer *frame);
    void FirstFrameStep(uint32_t window, RenderParam &rp);
    bool UsesRenderThreads() const;
    bool UsesDelayLine() const;
    void ReleaseDelayLine(RenderParam &rp);

    tagVyraVideoVoChnParam m_chnParam{};
    std::map<uint32_t, RenderParam> m_winMap;
    std::mutex m_waterMarkMutex;
    std::map<uint32_t, std::string> m_waterMarks;
    std::set<uint32_t> m_created;
    std::map<DevRenderManager *, std::unique_ptr<RenderThreadMng>> m_renderThreads;
    int m_termType = 0;
    int m_osKind = 0;
    bool m_jitterOn = false;
    std::unique_ptr<VideoJitterBuffer> m_jitter;
    std::atomic<uint32_t> m_jitterIn{0};
    std::atomic<uint32_t> m_jitterSent{0};
    std::atomic<uint32_t> m_jitterReturned{0};
    std::mutex m_ctrlMutex;
    std::deque<OsvGraphicBuffer *> m_ctrlFifo;
    int32_t m_displayMode = 1;
};

#endif
