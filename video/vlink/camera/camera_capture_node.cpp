#include "camera_capture_node.h"

#include <map>
#include <mutex>

#include "vlink_log.h"

namespace {

// The class-wide background tables, one lock for the three.
struct CameraBackgroundTables {
    std::mutex mutex;
    std::map<uint32_t, uint32_t> nodeIds;
    std::map<uint32_t, BackgroundVirtualityParams> params;
    std::map<uint32_t, bool> enables;
};

CameraBackgroundTables &BackgroundTables()
{
    static CameraBackgroundTables tables;
    return tables;
}

} // namespace

CameraCaptureNode::CameraCaptureNode(uint32_t nodeId) : VideoVlinkNode(nodeId, MPP_DEV_CAMERA)
{
    m_nodeName = "CAM_" + std::to_string(nodeId);
}

int CameraCaptureNode::StopProcess()
{
    int ret = VideoVlinkNode::StopProcess();
    if (ret != 0) {
        VLINK_ERR("[%s] StopProcess failed[%u]", m_nodeName.c_str(), static_cast<unsigned>(ret));
        return 1;
    }
    uint32_t bgId = 0;
    {
        CameraBackgroundTables &tables = BackgroundTables();
        std::lock_guard<std::mutex> lock(tables.mutex);
        auto it = tables.nodeIds.find(m_nodeId);
        if (it == tables.nodeIds.end()) {
            return 0;
        }
        bgId = it->second;
        tables.nodeIds.erase(it);
    }
    NodePtr background = GetNodeByUnique<VideoVlinkNode>(bgId);
    if (background) {
        DisconnectFromNode(background, true);
        background->DisconnectFromNode(shared_from_this(), false);
        ret = background->StopProcess();
        if (ret != 0) {
            VLINK_ERR("[%s] bvNode StopProcess failed[%u]", m_nodeName.c_str(), static_cast<unsigned>(ret));
        }
        background.reset();
        DeleteNodeByUnique(bgId);
    }
    return 0;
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

int CameraCaptureNode::SetIvrParam(int index, const VyraVideoOverlayTextInfo *text)
{
    (void)index;
    (void)text;
    return 1; // no capture manager behind this camera
}

int CameraCaptureNode::CloseIvr()
{
    return 1; // no capture manager behind this camera
}

void CameraCaptureNode::SetBgVirtualNodeId(uint32_t bgNodeId, uint32_t imgNo)
{
    CameraBackgroundTables &tables = BackgroundTables();
    std::lock_guard<std::mutex> lock(tables.mutex);
    tables.nodeIds[imgNo] = bgNodeId;
}

int CameraCaptureNode::GetBgVirtualNodeId(uint32_t imgNo, uint32_t &bgNodeId)
{
    CameraBackgroundTables &tables = BackgroundTables();
    std::lock_guard<std::mutex> lock(tables.mutex);
    auto it = tables.nodeIds.find(imgNo);
    if (it == tables.nodeIds.end()) {
        VLINK_TRACE(VLINK_TRACE_ERR, "imgNo[%u] m_bgVirtualNodeMap is empty", imgNo);
        VLINK_ERR("imgNo[%u] m_bgVirtualNodeMap is empty", imgNo);
        return 1;
    }
    bgNodeId = it->second;
    return 0;
}

void CameraCaptureNode::SetBgVirtualParam(const BackgroundVirtualityParams &params, uint32_t imgNo)
{
    CameraBackgroundTables &tables = BackgroundTables();
    std::lock_guard<std::mutex> lock(tables.mutex);
    tables.params[imgNo] = params;
}

int CameraCaptureNode::GetBgVirtualParam(uint32_t imgNo, BackgroundVirtualityParams &params)
{
    CameraBackgroundTables &tables = BackgroundTables();
    std::lock_guard<std::mutex> lock(tables.mutex);
    auto it = tables.params.find(imgNo);
    if (it == tables.params.end()) {
        VLINK_TRACE(VLINK_TRACE_ERR, "imgNo[%u] m_bgVirtualparamMap is empty", imgNo);
        VLINK_ERR("imgNo[%u] m_bgVirtualparamMap is empty", imgNo);
        return 1;
    }
    params = it->second;
    return 0;
}

void CameraCaptureNode::SetBgVirtualParamEnableStatus(bool enable, uint32_t imgNo)
{
    CameraBackgroundTables &tables = BackgroundTables();
    std::lock_guard<std::mutex> lock(tables.mutex);
    tables.enables[imgNo] = enable;
}

int CameraCaptureNode::GetBgVirtualParamEnableStatus(uint32_t imgNo, bool &enable)
{
    CameraBackgroundTables &tables = BackgroundTables();
    std::lock_guard<std::mutex> lock(tables.mutex);
    auto it = tables.enables.find(imgNo);
    if (it == tables.enables.end()) {
        VLINK_TRACE(VLINK_TRACE_ERR, "imgNo[%u] m_bgVirtualEnableMap is empty", imgNo);
        VLINK_ERR("imgNo[%u] m_bgVirtualEnableMap is empty", imgNo);
        return 1;
    }
    enable = it->second;
    return 0;
}
