// Local preview output. Stand-in until the render subsystem lands: the node kind and the calls the
// graph makes, with no renderer behind them.
#ifndef VIDEO_PREVIEW_NODE_H
#define VIDEO_PREVIEW_NODE_H

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "vyra_video_vlink_node.h"

struct VyraVideoDisplayWinInfo;

class VideoPreviewNode : public VideoVlinkNode {
public:
    static constexpr uint32_t kTypeTag = 0x50524556u; // "PREV"
    explicit VideoPreviewNode(uint32_t nodeId);
    int SetParam(const tagVyraVideoVoChnParam &param);
    int UpdateParam(const tagVyraVideoVoChnParam &param);
    int RenderStop(unsigned window);
    // The watermark of an image number (enable false removes it).
    void SetWaterMarkParam(uint32_t imgNo, bool enable, const char *text);
    std::string GetWaterMark(uint32_t imgNo);
    // Replaces the window-report callback of every preview node; 0.
    static int SetWinReportCb(std::function<int(VyraVideoDisplayWinInfo &)> callback);

private:
    std::mutex m_waterMarkMutex;
    std::map<uint32_t, std::string> m_waterMarks;
};

#endif
