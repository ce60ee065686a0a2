#include "background_virtuality_node.h"

#include <thread>

#include "vlink_log.h"

BackgroundVirtualityBaseNode::BackgroundVirtualityBaseNode(uint32_t nodeId) : VideoVlinkNode(nodeId, MPP_DEV_BACKGROUND)
{
    m_nodeName = "BG_" + std::to_string(nodeId);
}

int BackgroundVirtualityBaseNode::SetEnable(bool enable)
{
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    if (enable == m_enabled) {
        return 0;
    }
    m_enabled = enable;
    m_isStart.store(enable);
    return 0;
}

bool BackgroundVirtualityBaseNode::IsEnabled()
{
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    return m_enabled;
}

BackgroundVirtualityNode::BackgroundVirtualityNode(uint32_t nodeId) : BackgroundVirtualityBaseNode(nodeId) {}

int BackgroundVirtualityNode::SetParam(const BackgroundVirtualityParams &params)
{
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    m_params = params;
    return 0;
}

void BackgroundVirtualityNode::GetParam(BackgroundVirtualityParams &params)
{
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    params = m_params;
}

void BackgroundVirtualityNode::InitModeResource(std::function<void()> onReady)
{
    // There is no model to load yet: the thread reports ready at once.
    try {
        std::thread([ready = std::move(onReady)]() {
            if (ready) {
                ready();
            }
        }).detach();
    } catch (const std::system_error &) {
        VLINK_ERR("background model loader cannot be started");
    }
}
