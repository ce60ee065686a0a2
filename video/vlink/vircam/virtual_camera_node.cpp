#include "virtual_camera_node.h"

#include "vlink_log.h"

VirtualCameraNode::VirtualCameraNode(uint32_t nodeId) : VideoVlinkNode(nodeId, MPP_DEV_VIRTUAL_CAM)
{
    m_nodeName = "VCAM_" + std::to_string(nodeId);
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
