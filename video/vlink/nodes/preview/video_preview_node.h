// Local preview output. Stand-in until the render subsystem lands: the node kind and the calls the
// graph makes, with no renderer behind them.
#ifndef VIDEO_PREVIEW_NODE_H
#define VIDEO_PREVIEW_NODE_H

#include <functional>

#include "vyra_video_vlink_node.h"

struct VyraVideoDisplayWinInfo;

class VideoPreviewNode : public VideoVlinkNode {
public:
    static constexpr uint32_t kTypeTag = 0x50524556u; // "PREV"
    explicit VideoPreviewNode(uint32_t nodeId);
    int SetParam(const tagVyraVideoVoChnParam &param);
    int UpdateParam(const tagVyraVideoVoChnParam &param);
    int RenderStop(unsigned window);
    // Replaces the window-report callback of every preview node; 0.
    static int SetWinReportCb(std::function<int(VyraVideoDisplayWinInfo &)> callback);
};

#endif
