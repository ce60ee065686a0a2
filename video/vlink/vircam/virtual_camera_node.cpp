#include "virtual_camera_node.h"

#include <cstring>

#include "camera_log.h"
#include "vyra_video_adapt_common.h"

namespace {

std::atomic<VirtualCameraNode::ClockUs> g_clock{nullptr};

uint64_t NowUs()
{
    VirtualCameraNode::ClockUs clock = g_clock.load();
    return clock != nullptr ? clock() : OsVLinkGetTimestampUs();
}

} // namespace

void VirtualCameraNode::SetClockForTest(ClockUs clock) { g_clock.store(clock); }

VirtualCameraNode::VirtualCameraNode(uint32_t nodeId) : VideoVlinkNode(nodeId, MPP_DEV_VIRTUAL_CAM)
{
    m_nodeName = "VIRCAM_" + std::to_string(nodeId);
    CAMERA_INFO("[%s] create m_nodeId[%u] success", m_nodeName.c_str(), nodeId);
}

VirtualCameraNode::~VirtualCameraNode()
{
    if (m_isStart.load()) {
        CAMERA_WARN("m_nodeId[%d] is no closed", static_cast<int>(m_nodeId));
        (void)StopProcess();
        m_isStart.store(false);
    }
    delete m_testBuffer;
    delete[] m_testPicture;
    CAMERA_INFO("[%s] destroy m_nodeId[%u] success", m_nodeName.c_str(), m_nodeId);
}

int VirtualCameraNode::CheckParam(const VoDevInfo &info)
{
    if (info.virtualOutFunc == nullptr && info.frameSink == nullptr) {
        CAMERA_ERR("virtualOutFunc is nullptr!");
        return 1;
    }
    if (info.width == 0 || info.height == 0) {
        CAMERA_ERR("invalid width [%u] or height [%u]!", info.width, info.height);
        return 1;
    }
    return 0;
}

int VirtualCameraNode::SetParam(const VoDevInfo &info)
{
    int ret = CheckParam(info);
    if (ret != 0) {
        CAMERA_ERR("ret[0x%x] failed!", static_cast<unsigned>(ret));
        return 1;
    }
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    m_info = info;
    CAMERA_INFO("VirCamNode[%u] connect to vo port[%u] success", m_nodeId, m_info.port);
    return 0;
}

void VirtualCameraNode::GetParam(VoDevInfo &info)
{
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    info = m_info;
}

int VirtualCameraNode::StartProcess()
{
    if (VideoVlinkNode::StartProcess() != 0) {
        CAMERA_ERR("[%s] StartProcess failed[%u]", m_nodeName.c_str(), 1u);
        return 1;
    }
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    if (m_isStart.exchange(true)) {
        VLINK_TRACE(VLINK_TRACE_INF, "m_nodeId[%d] is already opened", static_cast<int>(m_nodeId));
    }
    return 0;
}

int VirtualCameraNode::StopProcess()
{
    if (VideoVlinkNode::StopProcess() != 0) {
        CAMERA_ERR("[%s] StopProcess failed[%u]", m_nodeName.c_str(), 1u);
        return 1;
    }
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    m_isStart.store(false);
    return 0;
}

int VirtualCameraNode::CallOut(VdmVirCamFrameInfo &record)
{
    const uint32_t length = sizeof record;
    if (m_info.virtualOutFunc != nullptr) {
        return m_info.virtualOutFunc(m_info.port, &record, length, &record, length);
    }
    return m_info.frameSink(m_info.voWord, &record);
}

int VirtualCameraNode::HandleBuffer(OsvGraphicBuffer *buffer)
{
    if (buffer == nullptr) {
        CAMERA_ERR("[%s] m_nodeId[%u] buffer is nullptr", m_nodeName.c_str(), m_nodeId);
        return 1;
    }
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    if (!m_isStart.load()) {
        CAMERA_ERR("m_nodeId[%d] is not inited or opened!", static_cast<int>(m_nodeId));
        return 1; // refused: the graph drops the reference it handed over
    }
    if (m_info.virtualOutFunc == nullptr && m_info.frameSink == nullptr) {
        CAMERA_ERR("virtualOutFunc is nullptr!");
        return 1;
    }
    m_liveRecord = VdmVirCamFrameInfo{};
    m_liveRecord.pstVideoFrame = buffer;
    m_liveRecord.timeStampUs = NowUs();
    m_liveTimeUs.store(m_liveRecord.timeStampUs);
    // The receiver works on the frame during the call only.
    int ret = CallOut(m_liveRecord);
    m_liveRecord.pstVideoFrame = nullptr;
    buffer->DecreaseRef();
    if (ret != 0) {
        if (m_failCount % kFailureLogEvery == 0) {
            CAMERA_ERR("[%s] VirCam[%u] Process buffer failed!", m_nodeName.c_str(), m_nodeId);
        }
        ++m_failCount;
    } else {
        m_failCount = 0;
    }
    m_testCount.store(0);
    return 0;
}

int VirtualCameraNode::CreateTestFrame(const char *fileName)
{
    delete m_testBuffer;
    m_testBuffer = nullptr;
    delete[] m_testPicture;
    m_testPicture = nullptr;
    m_testRecord.pstVideoFrame = nullptr;
    uint8_t *block = nullptr;
    if (TransDat2Yuv(fileName, &block, kTestWidth, kTestHeight) != 0 || block == nullptr) {
        CAMERA_ERR("[%s] TransDat2Yuv failed!", m_nodeName.c_str());
        delete[] block;
        return 1;
    }
    auto *buffer = new (std::nothrow) OsvGraphicBuffer(block, kTestPictureSize);
    if (buffer == nullptr) {
        delete[] block;
        return 1;
    }
    OsvGraphicBufferInfo info{};
    info.width = kTestWidth;
    info.height = kTestHeight;
    info.stride[0] = kTestWidth;
    info.stride[1] = kTestWidth / 2;
    info.stride[2] = kTestWidth / 2;
    info.size = kTestPictureSize;
    (void)buffer->SetImageInfo(info);
    OsvGraphicBufferAddr addr{};
    addr.addr[0] = block;
    addr.addr[1] = block + kTestWidth * kTestHeight;
    addr.addr[2] = addr.addr[1] + kTestWidth * kTestHeight / 4;
    if (buffer->SetImageAddr(addr) != 0) {
        CAMERA_ERR("[%s] SetImageAddr failed!", m_nodeName.c_str());
        delete buffer;
        delete[] block;
        return 1;
    }
    m_testBuffer = buffer;
    m_testPicture = block;
    m_testRecord.pstVideoFrame = buffer;
    return 0;
}

int VirtualCameraNode::SendTestFrame(const char *fileName)
{
    if (fileName == nullptr) {
        CAMERA_ERR("fileName is nullptr");
        return 1;
    }
    VoDevInfo info;
    GetParam(info);
    if (info.virtualOutFunc == nullptr && info.frameSink == nullptr) {
        return 1;
    }
    if (m_testBuffer == nullptr || m_testPicture == nullptr || m_testRecord.pstVideoFrame == nullptr) {
        if (CreateTestFrame(fileName) != 0) {
            return 1;
        }
    }
    m_testRecord.timeStampUs = NowUs();
    const uint64_t live = m_liveTimeUs.load();
    if (live != 0 && m_testRecord.timeStampUs - live <= kLiveFreshUs) {
        VLINK_TRACE(VLINK_TRACE_WRN, "[%s] Dont need to send test frame!", m_nodeName.c_str());
        return 0;
    }
    const uint32_t length = sizeof m_testRecord;
    int ret = info.virtualOutFunc != nullptr
                  ? info.virtualOutFunc(info.port, &m_testRecord, length, &m_testRecord, length)
                  : info.frameSink(info.voWord, &m_testRecord);
    if (ret != 0) {
        CAMERA_ERR("[%s] VirCam Process Test buffer failed!", m_nodeName.c_str());
    }
    uint32_t count = m_testCount.fetch_add(1);
    if (count % kTestLogEvery == 0) {
        CAMERA_INFO("[%s] SendTestFrame success [%u]!", m_nodeName.c_str(), count);
    }
    return 0;
}
