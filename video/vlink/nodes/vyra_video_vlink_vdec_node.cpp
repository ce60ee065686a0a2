/*
 * Passes decoded pictures from the decoder engine to the linked nodes and gives each descriptor
 * back once its buffer is released. ReceiveVdecFrame records descriptor and buffer in m_inFlight,
 * then sends the buffer on; ReleaseFrame finds the pair again by buffer and calls the engine's
 * returnFunc. m_connectMutex guards the parameters, the freeze strategy, the frame counters and
 * m_inFlight, while the start and closing flags are atomics. Watermark settings travel the same
 * links, from the stored parameters to the preview nodes.
 */
#include <cstring>

#include "vyra_video_vlink_preview_node.h"
#include "virtual_decoder_node.h"
#include "vlink_clock.h"
#include "vlink_log.h"
#include "vyra_video_adapt_common.h"

// Keeps a sliding window of arrival times: once m_maxSamples are held, the oldest goes before the
// new one is added, so the rate follows recent frames and memory stays bounded.
void FrameRateRecorder::Add(uint64_t ns)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_samples.size() >= m_maxSamples) {
        m_samples.pop_front();
    }
    m_samples.push_back(ns);
}

// Divides the number of samples by the time between the oldest and the newest. With 60 samples
// spanning 2000 ms the result is 60 * 1000 / 2000 = 30. Fewer than kMinSamples gives 0.
double FrameRateRecorder::Rate()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_samples.size() < kMinSamples) {
        return 0;
    }
    // Integer division drops fractions of a millisecond, so samples less than 1 ms apart give 0
    // here and must be caught before the division below.
    uint64_t spanMs = (m_samples.back() - m_samples.front()) / 1000000u;
    if (spanMs == 0) {
        return 0;
    }
    return static_cast<double>(m_samples.size()) * 1000.0 / static_cast<double>(spanMs);
}

VirtualDecoderNode::VirtualDecoderNode(uint32_t nodeId) : VideoVlinkNode(nodeId, MPP_DEV_VDEC)
{
    m_nodeName = "DEC_" + std::to_string(nodeId);
    VLINK_INFO("[%s] create m_nodeId[%u] success", m_nodeName.c_str(), m_nodeId);
}

VirtualDecoderNode::~VirtualDecoderNode()
{
    // Set before anything else, so a ReleaseFrame that takes the lock from now on returns without
    // touching m_inFlight or calling the engine.
    m_closing.store(true);
    VLINK_INFO("[%s] VirtualDecoderNode destory m_nodeId[%u] Enter.", m_nodeName.c_str(), m_nodeId);
    if (m_isStart.load()) {
        VLINK_WARN("[%s] m_nodeId[%u] is no closed", m_nodeName.c_str(), m_nodeId);
        VirtualDecoderNode::StopProcess();
    }
    VLINK_INFO("[%s] VirtualDecoderNode destory m_nodeId[%u] Ok.", m_nodeName.c_str(), m_nodeId);
}

int VirtualDecoderNode::StartProcess()
{
    VLINK_INFO("[%s] StartProcess DecoderNode Enter. m_nodeId[%u]", m_nodeName.c_str(), m_nodeId);
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    if (!m_isStart.load()) {
        m_isStart.store(true);
        VLINK_INFO("[%s] StartProcess DecoderNode success. m_nodeId[%u]", m_nodeName.c_str(), m_nodeId);
    }
    return 0;
}

int VirtualDecoderNode::StopProcess()
{
    VLINK_INFO("[%s] VirtualDecoderNode StopProcess m_nodeId[%u] Enter.", m_nodeName.c_str(), m_nodeId);
    VideoVlinkNode::StopProcess();
    m_isStart.store(false);
    VLINK_INFO("[%s] VirtualDecoderNode StopProcess m_nodeId[%u] Ok.", m_nodeName.c_str(), m_nodeId);
    return 0;
}

int VirtualDecoderNode::CheckParam(const tagVyraVideoVDecParam &param)
{
    if (param.imgNo > VDEC_MAX_IMGNO) {
        VLINK_ERR("[%s] invalid imgNo[%d]!", m_nodeName.c_str(), static_cast<int>(param.imgNo));
        return 1;
    }
    return 0;
}

// A refused record leaves the earlier m_param in place. The watermark is pushed only when it is
// enabled; switching it off on a running link goes through UpdateParam, which pushes on a change
// in either direction.
int VirtualDecoderNode::SetParam(const tagVyraVideoVDecParam &param)
{
    int ret = CheckParam(param);
    if (ret != 0) {
        VLINK_ERR("ret[0x%x] failed!", static_cast<unsigned>(ret));
        return ret;
    }
    bool waterMark;
    {
        std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
        m_param = param;
        waterMark = m_param.waterMarkEnable != 0;
    }
    if (waterMark) {
        SetLinkedVoWaterMarkParam();
    }
    VLINK_INFO("[%s] SetDeviceParam[%d] ok", m_nodeName.c_str(), static_cast<int>(m_nodeId));
    return 0;
}

int VirtualDecoderNode::UpdateParam(const tagVyraVideoVDecParam &param)
{
    bool changed;
    {
        std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
        // Has to run before m_param is overwritten, or nothing would ever differ. The length bound
        // lets the text fill the whole field without a terminating NUL.
        changed = param.waterMarkEnable != m_param.waterMarkEnable ||
                  std::strncmp(param.waterMarkContent, m_param.waterMarkContent, sizeof(param.waterMarkContent)) != 0;
        if (changed) {
            VLINK_TRACE(VLINK_TRACE_INF, "Update watermark, enable:%d, watermarkContent:%.*s", param.waterMarkEnable,
                        static_cast<int>(sizeof(param.waterMarkContent)), param.waterMarkContent);
        }
        m_param = param;
    }
    if (changed) {
        SetLinkedVoWaterMarkParam();
    }
    return 0;
}

// Sends the stored watermark to the directly linked preview nodes. It takes the lock itself, so
// callers need not hold it; the mutex is recursive, so they may.
void VirtualDecoderNode::SetLinkedVoWaterMarkParam()
{
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    // One byte longer than the field, so that text filling it completely still ends in NUL when
    // handed on as a C string.
    char text[sizeof(m_param.waterMarkContent) + 1];
    std::memcpy(text, m_param.waterMarkContent, sizeof(m_param.waterMarkContent));
    text[sizeof(m_param.waterMarkContent)] = '\0';
    for (const NodePtr &node : m_nextNodes) {
        if (node->GetNodeType() == MPP_DEV_PREVIEW) {
            auto preview = std::dynamic_pointer_cast<VideoPreviewNode>(node);
            if (preview) {
                preview->SetWaterMarkParam(m_param.imgNo, m_param.waterMarkEnable != 0, text);
            }
        }
    }
}

// Uses just the first strategy of the list. Clearing m_freezeDelivered makes the next received
// frame carry it; an empty list keeps the earlier strategy.
void VirtualDecoderNode::SetDecFreeze(std::vector<VyraVideoDefreezeStrategy> &strategies)
{
    if (strategies.empty()) {
        VLINK_ERR("[%s] freeze strategy is empty.", m_nodeName.c_str());
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    m_freeze = strategies.front();
    m_freezeDelivered.store(false);
}

// Runs with m_connectMutex held by ReceiveVdecFrame, which protects the lazy creation of the
// recorder and the counters here.
void VirtualDecoderNode::CalcFrameRate()
{
    if (!m_recorder) {
        m_recorder = std::make_unique<FrameRateRecorder>("FrameRateRecorder", 200);
    }
    m_recorder->Add(VlinkNowNs());
    uint64_t nowUs = VlinkNowNs() / 1000u;
    // The first frame starts the report interval, so the first rate line comes no sooner than
    // kRateReportUs later.
    if (m_frameCount == 0) {
        VLINK_INFO("[%s] Vdec revice first frame.", m_nodeName.c_str());
        m_lastReportUs = nowUs;
    }
    ++m_frameCount;
    if (nowUs - m_lastReportUs >= kRateReportUs) {
        VLINK_INFO("[%s] m_nodeId[%d]: frameNum[%d] fps[%f]", m_nodeName.c_str(), static_cast<int>(m_nodeId),
                   static_cast<int>(m_frameCount), m_recorder->Rate());
        m_lastReportUs = nowUs;
    }
}

// Returns 1 for a picture it refuses: that one is neither recorded nor sent, so ReleaseFrame will
// not return it to the engine. A result of 0 means it was recorded and passed to SendBuffer.
int VirtualDecoderNode::ReceiveVdecFrame(int decoderId, unsigned imgNo, tagOS_S_VIDEO_CODEC_IMG_INFO *info)
{
    if (!m_isStart.load()) {
        VLINK_INFO("m_nodeId[%d] is not opened", static_cast<int>(m_nodeId));
        return 1;
    }
    bool valid = true;
    if (info == nullptr) {
        VLINK_ERR_TRACE("null pMPPVideoCodecImgInfo!");
        valid = false;
    } else if (info->videoFrame == nullptr) {
        VLINK_ERR_TRACE("null pBuffer!");
        valid = false;
    } else if (decoderId >= kMaxDecoderId) {
        VLINK_ERR_TRACE("invalid vdecId[%d]!", decoderId);
        valid = false;
    }
    if (!valid) {
        VLINK_INFO("ReceiveVdecFrame param check failed vdecId[%d] imgNo[%d]", decoderId, static_cast<int>(imgNo));
        return 1;
    }
    OsvGraphicBuffer *buffer = info->videoFrame;
    {
        std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
        CalcFrameRate();
        buffer->SetSrcImgNo(m_nodeId);
        buffer->SetReleaseTarget(shared_from_this());
        // Recorded before SendBuffer, because a downstream node may release the buffer at once and
        // ReleaseFrame must then find the entry.
        m_inFlight[info] = buffer;
        // Hands the strategy to one frame only; later frames leave the descriptor's field alone
        // until SetDecFreeze clears the flag again.
        if (!m_freezeDelivered.load()) {
            info->freezeStrategy = m_freeze;
            m_freezeDelivered.store(true);
        }
        // Logs at counts 0, 1800, 3600 and so on, printed as 1, 1801, 3601.
        if (m_recvCount % 1800 == 0) {
            VLINK_INFO("dec node recv frame cnt[%u]", m_recvCount + 1);
        }
        ++m_recvCount;
    }
    // Called after the lock scope has ended, so this method does not hold the node's lock while
    // other nodes work on the picture.
    SendBuffer(buffer);
    return 0;
}

// The map is keyed by descriptor, so the buffer is found by a linear search over the values. The
// entry is erased before the engine is called; a second release of the same buffer finds no entry
// and ends at the error below.
void VirtualDecoderNode::ReleaseFrame(OsvGraphicBuffer *buffer)
{
    if (buffer == nullptr) {
        VLINK_ERR_TRACE("buffer is nullptr");
        return;
    }
    tagOS_S_VIDEO_CODEC_IMG_INFO *descriptor = nullptr;
    VlinkDecReturnFunc returnFunc;
    {
        std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
        if (m_closing.load()) {
            return;
        }
        for (auto it = m_inFlight.begin(); it != m_inFlight.end(); ++it) {
            if (it->second == buffer) {
                descriptor = it->first;
                m_inFlight.erase(it);
                break;
            }
        }
        // Copied under the lock and called after it is released, so the engine's callback does not
        // run inside this node's lock.
        returnFunc = m_param.returnFunc;
    }
    if (descriptor == nullptr) {
        VLINK_ERR_TRACE("ReleaseFrame failed");
        return;
    }
    // A nonzero result means the engine took the picture back. Zero, or no return function at all,
    // falls through to the delete.
    if (returnFunc != nullptr && returnFunc(m_nodeId, descriptor) != 0) {
        return;
    }
    // The engine did not take the picture back: its buffer goes here; the descriptor stays the
    // engine's (freeing it here would free it twice across the two libraries).
    VLINK_ERR("[%s] ReleaseFrame failed! force delete buffer!", m_nodeName.c_str());
    delete buffer;
}

size_t VirtualDecoderNode::InFlight()
{
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    return m_inFlight.size();
}
