/*
 * Hands incoming frames to an external encoder through callbacks kept in the node's parameters.
 * SetParam has to come first, since StartProcess announces the encoder through encCreateFunc and
 * fails without it. HandleBuffer then wraps a frame in a heap record and passes it to encOutFunc.
 * Errors travel the other way, through ReportEncError to a registered handler. The parameters, the
 * handler and the frame sequence share m_connectMutex.
 */
#include <cstdlib>
#include <cstring>

#include "virtual_encoder_node.h"
#include "vlink_log.h"
#include "vyra_video_adapt_common.h"

VirtualEncoderNode::VirtualEncoderNode(uint32_t nodeId) : VideoVlinkNode(nodeId, MPP_DEV_VENC)
{
    m_nodeName = "ENC_" + std::to_string(nodeId);
    VLINK_INFO("[%s] create m_nodeId[%u] success", m_nodeName.c_str(), m_nodeId);
}

VirtualEncoderNode::~VirtualEncoderNode()
{
    VLINK_INFO("[%s] VirtualEncoderNode destory m_nodeId[%u] Enter.", m_nodeName.c_str(), m_nodeId);
    if (m_isStart.load()) {
        VLINK_WARN("[%s] m_nodeId[%u] is no closed", m_nodeName.c_str(), m_nodeId);
        // Named with its class because virtual dispatch in a destructor reaches no further than
        // this class anyway; the call shows which version runs.
        VirtualEncoderNode::StopProcess();
        m_isStart.store(false);
    }
    VLINK_INFO("[%s] VirtualEncoderNode destory m_nodeId[%u] Ok.", m_nodeName.c_str(), m_nodeId);
}

// Both callbacks are mandatory, so a record that passes can be used for creation and for output.
// An imgNo equal to VO_MAX_IMGNO is accepted.
int VirtualEncoderNode::CheckParam(const VencDevInfo &param)
{
    if (param.imgNo > VO_MAX_IMGNO) {
        VLINK_ERR_TRACE("[%s] invalid imgNo[%d]!", m_nodeName.c_str(), static_cast<int>(param.imgNo));
        return 1;
    }
    if (param.encOutFunc == nullptr || param.encCreateFunc == nullptr) {
        VLINK_ERR_TRACE("[%s] m_nodeId[%u] encOutFunc or encCreateFunc is nullptr!", m_nodeName.c_str(), m_nodeId);
        return 1;
    }
    return 0;
}

int VirtualEncoderNode::SetParam(const VencDevInfo &param)
{
    int ret = CheckParam(param);
    if (ret != 0) {
        VLINK_ERR("ret[0x%x] failed!", static_cast<unsigned>(ret));
        return ret;
    }
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    m_param = param;
    // The requirement changes only when both sides are known. With 1920 x 0, m_param takes the new
    // values but m_requirement keeps its former size.
    if (param.width != 0 && param.height != 0) {
        m_requirement.width = param.width;
        m_requirement.height = param.height;
    }
    VLINK_INFO("[%s] SetDeviceParam[%d] ok", m_nodeName.c_str(), static_cast<int>(m_nodeId));
    return 0;
}

// Called by StartProcess with the lock held, so encCreateFunc runs inside it. The mutex is
// recursive: the callback may call this node's getters on the same thread, but waiting there for
// another thread that needs the lock would deadlock.
int VirtualEncoderNode::NotifyEncCreate()
{
    if (m_param.encCreateFunc == nullptr) {
        VLINK_ERR_TRACE("encCreateFunc is nullptr");
        return 1;
    }
    return static_cast<int>(m_param.encCreateFunc(m_param.imgNo, m_param.EncMagicNum, m_param.enNodeType));
}

// The base start runs on every call, even for a node already started, while the encoder is
// announced only on the change from stopped to started. If that fails, m_isStart stays false and a
// later call tries again.
int VirtualEncoderNode::StartProcess()
{
    VLINK_INFO("[%s] StartProcess Enter. Venc[%u] portId[%u] ", m_nodeName.c_str(), m_nodeId, m_param.voPort);
    VideoVlinkNode::StartProcess();
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    if (m_isStart.load()) {
        return 0;
    }
    int ret = NotifyEncCreate();
    if (ret != 0) {
        VLINK_ERR("Venc[%u] NotifyEncCreate failed", m_nodeId);
        return ret;
    }
    m_isStart.store(true);
    VLINK_INFO("[%s] StartProcess Venc[%u] portId[%u] ok", m_nodeName.c_str(), m_nodeId, m_param.voPort);
    return 0;
}

int VirtualEncoderNode::StopProcess()
{
    VLINK_INFO("[%s] VirtualEncoderNode StopProcess m_nodeId[%u] Enter.", m_nodeName.c_str(), m_nodeId);
    VideoVlinkNode::StopProcess();
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    if (m_isStart.load()) {
        if (m_param.voPort != 1) {
            VLINK_INFO("CloseVoDevice m_param.voPort[%u]", m_param.voPort);
        }
        // After this a new StartProcess announces the encoder once more.
        m_isStart.store(false);
        VLINK_INFO("[%s] VirtualEncoderNode StopProcess m_nodeId[%u] Ok.", m_nodeName.c_str(), m_nodeId);
    }
    return 0;
}

// Reports the configured values, not m_requirement, so width and height can be 0 when SetParam
// received no size.
int VirtualEncoderNode::GetNodeResolution(uint32_t &width, uint32_t &height, uint32_t &frameRate)
{
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    width = m_param.width;
    height = m_param.height;
    frameRate = m_param.ulFrameRate;
    return 0;
}

VyraVideoCodecType VirtualEncoderNode::GetCodecType()
{
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    return m_param.codecType;
}

uint32_t VirtualEncoderNode::GetEncFrameRate()
{
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    return m_param.ulFrameRate;
}

void VirtualEncoderNode::ReleaseBuffer(OsvGraphicBuffer *buffer)
{
    if (buffer == nullptr) {
        VLINK_ERR("m_uniqueId[%u] buffer is nullptr", m_nodeId);
        return;
    }
    buffer->DecreaseRef();
}

// An empty handler is refused, so a registered one can be replaced here but not removed.
void VirtualEncoderNode::SetEncErrorCallBackFun(const std::function<int(int)> &handler)
{
    if (!handler) {
        VLINK_ERR_TRACE("funcPtr is nullptr");
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    m_encErrorHandler = handler;
}

// Works on a copy taken under the lock, so the handler runs unlocked and may register another one.
// Its result is dropped, and without a handler the code is ignored; the return is 0 either way.
int VirtualEncoderNode::ReportEncError(int code)
{
    std::function<int(int)> handler;
    {
        std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
        handler = m_encErrorHandler;
    }
    if (handler) {
        handler(code);
    }
    return 0;
}

// Runs with m_connectMutex held by HandleBuffer, which keeps m_param and m_sequence consistent
// within one record. The record belongs to this method until encOutFunc accepts it.
int VirtualEncoderNode::EncOutAfterAcquireBuffer(OsvGraphicBuffer *buffer)
{
    auto *record = static_cast<VlinkEncFrameInfo *>(std::calloc(1, sizeof(VlinkEncFrameInfo)));
    if (record == nullptr) {
        VLINK_ERR_TRACE("data is nullptr");
        return 1;
    }
    record->imgNo = m_param.imgNo;
    record->enNodeType = m_param.enNodeType;
    record->EncMagicNum = m_param.EncMagicNum;
    record->buffer = buffer;
    record->srcViPort = m_param.srcViPort;
    // Advances before the hand-over, so a refused frame still uses up a number: if 7 is refused,
    // the next record carries 8.
    record->sequence = m_sequence++;
    record->handOverUs = OsVLinkGetTimestampUs();
    if (m_param.encOutFunc == nullptr) {
        VLINK_ERR_TRACE("m_param.encOutFunc is nullptr");
        std::free(record);
        return 1;
    }
    unsigned ret = m_param.encOutFunc(m_param.imgNo, m_param.EncMagicNum, m_param.enNodeType, record);
    // The callback reports success as 1, unlike this class's own methods, where 0 is success. On 1
    // the record now belongs to the receiver and must not be freed here; any other value leaves it
    // with this method.
    if (ret != 1) {
        VLINK_ERR_TRACE("encOutFunc failed ret[%d]", static_cast<int>(ret));
        std::free(record);
        return 1;
    }
    return 0;
}

// Holds the lock across the callback, so frames reach encOutFunc one at a time. The buffer's
// reference count is not changed on this path; ReleaseBuffer is where one reference is dropped.
int VirtualEncoderNode::HandleBuffer(OsvGraphicBuffer *buffer)
{
    if (buffer == nullptr) {
        VLINK_ERR("[%s] m_nodeId[%u] buffer is nullptr", m_nodeName.c_str(), m_nodeId);
        return 1;
    }
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    if (EncOutAfterAcquireBuffer(buffer) != 0) {
        VLINK_ERR("[%s] EncOutAfterAcquireBuffer failed", m_nodeName.c_str());
        return 1;
    }
    return 0;
}
