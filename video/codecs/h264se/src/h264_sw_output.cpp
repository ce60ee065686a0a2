// The output path of the software H.264 encoder: NAL units from inside the library's encode
// call, assembled into access units with the parameter sets in front of each IDR picture, and
// delivered to the engine.
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "codec_clock.h"
#include "codec_log.h"
#include "h264_sw_encoder.h"
#include "h264_sw_internal.h"

namespace {

// Shared by all encoders of the plug-in.
std::mutex g_dispatchMutex;
std::unordered_map<uint32_t, H264SeOutputEntry> g_dispatch;

} // namespace

void H264SeDispatchAdd(uint32_t channel, H264SeOutputEntry entry)
{
    std::lock_guard<std::mutex> lock(g_dispatchMutex);
    g_dispatch.emplace(channel, std::move(entry));
}

void H264SeDispatchRemove(uint32_t channel)
{
    std::lock_guard<std::mutex> lock(g_dispatchMutex);
    g_dispatch.erase(channel);
}

// One debug line per unit: what happened to it and the bytes assembled so far.
void H264SwEncoder::TraceNal(const char *event, const IQV264E_NAL *nal, uint32_t length) const
{
    CODEC_TRACE(JBXV_TRACE_DEBUG, "ChannelID[%u] %s, Type[%d] NalSize[%d] bFirst[%d] bLast[%d] Pri[%d] BuffSize[%d]",
                m_channel, event, static_cast<int>(nal->type), static_cast<int>(nal->size),
                static_cast<int>(nal->first), static_cast<int>(nal->last), static_cast<int>(nal->priority),
                static_cast<int>(length));
}

void H264SwEncoder::OutputStream(unsigned int channel, int, IQV264E_NAL *nal)
{
    if (nal == nullptr) {
        CODEC_TRACE(JBXV_TRACE_ERROR, "%s is NULL!", "stream");
        return;
    }
    H264SeOutputEntry entry;
    {
        std::lock_guard<std::mutex> lock(g_dispatchMutex);
        auto it = g_dispatch.find(channel);
        if (it == g_dispatch.end()) {
            return;
        }
        entry = it->second;
    }
    entry(channel, nal);
}

void H264SwEncoder::ProcessSpsAndPpsFrame(IQV264E_NAL *nal)
{
    if (nal->type == 7) {
        m_idrData.reset(new (std::nothrow) uint8_t[kParamSetBytes]());
        m_idrLength = 0;
        if (m_idrData == nullptr) {
            CODEC_ERR("mIdrData error");
            return;
        }
        TraceNal("send sps", nal, m_idrLength);
    }
    if (m_idrData == nullptr) {
        CODEC_ERR("mIdrData error");
        return;
    }
    if (nal->data == nullptr || nal->size > kParamSetBytes - m_idrLength) {
        CODEC_ERR("memcpy_sp fail !");
        return;
    }
    std::memcpy(m_idrData.get() + m_idrLength, nal->data, nal->size);
    m_idrLength += nal->size;
}

void H264SwEncoder::ProcessOutputStream(uint32_t, IQV264E_NAL *nal)
{
    (void)StreamQiOut(m_statistics, 0, 0);
    if (nal->type == 7 || nal->type == 8) {
        ProcessSpsAndPpsFrame(nal);
        return;
    }
    if (nal->type == 6 || nal->type == 14) {
        // The picture starts with the next unit kept, which then carries what starts a frame.
        m_frameStartPending = m_frameStartPending || nal->first == 1;
        CODEC_TRACE(JBXV_TRACE_DEBUG, "ChannelID[%u] discard sei, Type[%d] NalSize[%d] bFirst[%d] bLast[%d] Pri[%d]",
                    m_channel, static_cast<int>(nal->type), static_cast<int>(nal->size),
                    static_cast<int>(nal->first), static_cast<int>(nal->last), static_cast<int>(nal->priority));
        return;
    }
    if (m_frameBuffer == nullptr) {
        CODEC_ERR("stmBuffer error");
        return;
    }
    bool first = nal->first == 1 || m_frameStartPending;
    m_frameStartPending = false;
    if (first) {
        TraceNal("frame start", nal, m_frameLength);
        m_frameLength = 0;
        m_frameBroken = false;
        // An IDR picture carries the newest parameter sets in front of its first slice.
        if (nal->type == 5) {
            if (m_idrData == nullptr) {
                CODEC_ERR("memcpy IDR frame info failed");
                m_frameBroken = true;
            } else {
                std::memcpy(m_frameBuffer.get(), m_idrData.get(), m_idrLength);
                m_frameLength = m_idrLength;
            }
        }
    }
    if (nal->data == nullptr || nal->size > kFrameBufferBytes - m_frameLength) {
        CODEC_ERR("memcpy_sp fail !");
        m_frameBroken = true;
    } else if (!m_frameBroken) {
        std::memcpy(m_frameBuffer.get() + m_frameLength, nal->data, nal->size);
        m_frameLength += nal->size;
    }
    if (nal->last == 1) {
        if (m_frameBroken) {
            // A picture with a unit missing would decode wrongly and corrupt what follows it.
            CODEC_ERR("frame[%u] broken, dropped", m_frameLength);
            m_idrRequested = true;
            ReleaseStmBuffer();
            m_frameBroken = false;
            return;
        }
        if (m_screenSource && RefreshTooLarge(m_frameLength)) {
            // A still screen's refresh that does not fit goes nowhere; the library opens afresh.
            m_refreshDropped = true;
            ReleaseStmBuffer();
            return;
        }
        if (m_screenSource) {
            // Skip pictures may have been sent since this picture's IDR: its order moves past them.
            m_frameLength = m_skips.Pass(m_frameBuffer.get(), m_frameLength, kFrameBufferBytes);
        }
        SendOutputStream(nal, nal->type == 5 ? 2u : 0u);
    }
}

void H264SwEncoder::SendOutputStream(IQV264E_NAL *nal, uint32_t frameType)
{
    const VyraVideoCodecEncParam &p = m_loopParam;
    VyraVideoCodecEncStreamInfo info;
    std::memset(&info, 0, sizeof(info));
    info.pStmBuffer = m_frameBuffer.get();
    info.stmBuffSize = m_frameLength;
    uint64_t stamp = CodecClockGet().systemMs();
    static_assert(sizeof(info.rsv0) == sizeof(stamp), "the time stamp fills the two words after the length");
    std::memcpy(info.rsv0, &stamp, sizeof(stamp));
    info.imageNo = m_deviceId;
    info.eFrameType = frameType;
    SetSvcLayerType(info, *nal);
    ReportRealSize();
    if (m_overuse != nullptr) {
        m_overuse->FrameSent(CodecClockGet().monotonicMs());
    }
    if (m_frameLength > kMaxDeliveredBytes) {
        CODEC_ERR("frame[%u] too large!", m_frameLength);
        m_idrRequested = true;
    } else if (p.encCallback.encDataOutProcess == nullptr) {
        CODEC_ERR("encDataOutProcess is nullptr");
    } else {
        (void)p.encCallback.encDataOutProcess(static_cast<int>(m_channel), &info,
                                              static_cast<int>(p.updateAfterCreate));
        TraceNal("frame end", nal, m_frameLength);
    }
    ReleaseStmBuffer();
}

void H264SwEncoder::SetSvcLayerType(VyraVideoCodecEncStreamInfo &info, const IQV264E_NAL &nal) const
{
    info.temporalLayer = m_loopParam.h264SvcFlag != 0 && nal.priority < 3 ? 2u - nal.priority : 0u;
}

// Terminals that report real sizes hear of each new encode size once.
void H264SwEncoder::ReportRealSize()
{
    const VyraVideoCodecEncParam &p = m_loopParam;
    if (CommGetTermType() == 200 && (CommGetSystemOs() == 6 || CommGetSystemOs() == 7) &&
        p.encCallback.realSizeReport != nullptr && (p.width != m_reportedWidth || p.height != m_reportedHeight)) {
        m_reportedWidth = p.width;
        m_reportedHeight = p.height;
        (void)p.encCallback.realSizeReport(static_cast<int>(m_channel + 96), static_cast<int>(p.width),
                                           static_cast<int>(p.height));
    }
}
