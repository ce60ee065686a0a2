#include "virtual_camera_node.h"

#include "vlink_log.h"

VirtualCameraNode::VirtualCameraNode(uint32_t nodeId) : VideoVlinkNode(nodeId, MPP_DEV_VIRTUAL_CAM)
{
    m_nodeName = "VCAM_" + std::to_string(nodeId);
}

int VirtualCameraNode::SetParam(const VoDevInfo &info)
{
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    m_info = info;
    return 0;
}

void VirtualCameraNode::GetParam(VoDevInfo &info)
{
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    info = m_info;
}

int VirtualCameraNode::SendTestFrame(const char *path)
{
    if (path == nullptr) {
        VLINK_ERR("fileName is nullptr");
        return 1;
    }
    // No camera device to show it on yet.
    return 1;
}
