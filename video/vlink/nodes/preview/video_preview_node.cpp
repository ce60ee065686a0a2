#include "video_preview_node.h"

#include <mutex>

namespace {
std::mutex g_winReportMutex;
std::function<int(VyraVideoDisplayWinInfo &)> g_winReportCb;
} // namespace

VideoPreviewNode::VideoPreviewNode(uint32_t nodeId) : VideoVlinkNode(nodeId, MPP_DEV_PREVIEW)
{
    m_nodeName = "VO_" + std::to_string(nodeId);
}

int VideoPreviewNode::SetParam(const tagVyraVideoVoChnParam &param)
{
    (void)param;
    return 0;
}

int VideoPreviewNode::UpdateParam(const tagVyraVideoVoChnParam &param)
{
    (void)param;
    return 0;
}

int VideoPreviewNode::RenderStop(unsigned window)
{
    (void)window;
    return 0;
}

int VideoPreviewNode::SetWinReportCb(std::function<int(VyraVideoDisplayWinInfo &)> callback)
{
    std::lock_guard<std::mutex> lock(g_winReportMutex);
    g_winReportCb = std::move(callback);
    return 0;
}

void VideoPreviewNode::SetWaterMarkParam(uint32_t imgNo, bool enable, const char *text)
{
    std::lock_guard<std::mutex> lock(m_waterMarkMutex);
    if (enable) {
        m_waterMarks[imgNo] = text != nullptr ? text : "";
    } else {
        m_waterMarks.erase(imgNo);
    }
}

std::string VideoPreviewNode::GetWaterMark(uint32_t imgNo)
{
    std::lock_guard<std::mutex> lock(m_waterMarkMutex);
    auto it = m_waterMarks.find(imgNo);
    return it != m_waterMarks.end() ? it->second : std::string();
}
