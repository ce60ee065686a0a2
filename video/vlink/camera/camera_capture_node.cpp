#include "camera_capture_node.h"

CameraCaptureNode::CameraCaptureNode(uint32_t nodeId) : VideoVlinkNode(nodeId, MPP_DEV_CAMERA)
{
    m_nodeName = "CAM_" + std::to_string(nodeId);
}

int CameraCaptureNode::SetParam(const tagCameraCaptureParams &params)
{
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    m_params = params;
    return 0;
}

void CameraCaptureNode::GetParam(tagCameraCaptureParams &params)
{
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    params = m_params;
}
