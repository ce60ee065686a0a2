// The input side of the software H.264 encoder: arrival times for the decimation, the bounded
// queue, conversion of each picture and the encode loop on the channel's looper.
#include <algorithm>
#include <cstring>

#include "codec_clock.h"
#include "codec_log.h"
#include "enc_os_adapt.h"
#include "h264_sw_encoder.h"
#include "h264_sw_internal.h"
#include "rate_feedback.h"

namespace {

constexpr uint32_t kDefaultFps = 30;
constexpr unsigned kDequeueTimeoutMs = 50;
constexpr uint32_t kSmoothingSleepMs = 5;
// The capture graph lends the encoder at most ten pictures at a time (its image pool); the
// smoothing wait never holds back for more pictures than that leaves waiting, or at a high frame
// rate (60 frames/s asks for eleven) it would wait for good while the graph waits for its pictures.
constexpr size_t kMaxSmoothingPictures = 8;
constexpr uint64_t kSlowEncodeMs = 76;
// A repeated picture goes out as a skip picture. When the screen has stood still for this many
// pictures (half a second at 30 frames/s), the still picture is encoded once more under a low
// QP ceiling, so that what the viewer keeps looking at is sharp: the finest step whose picture
// fits into a second of the stream's rate (and into one engine frame), coarser steps on the next
// repeats when it does not; the next change of the screen brings the control record's QP range
// back.
constexpr uint32_t kRefreshAfter = 15;
constexpr uint32_t kRefreshQps[] = {12, 16, 20};
constexpr uint64_t kRefreshMostBytes = 1000000;
constexpr uint32_t kDropLogSum = 1000;
constexpr uint64_t kSecondNs = 1000000000u;
// A share a rounding short of a whole one keeps its picture: pictures at exactly twice the target
// earn 0.5 and 0.5 in floating point.
constexpr double kShareSlack = 1e-6;

} // namespace

// ---- FrameRateRecorder ----------------------------------------------------------------------------

FrameRateRecorder::~FrameRateRecorder()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopped = true;
}

void FrameRateRecorder::Record(uint64_t ns)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopped) {
        return;
    }
    if (m_times.size() >= m_capacity) {
        m_times.pop_front();
    }
    m_times.push_back(ns);
}

bool FrameRateRecorder::ShouldDrop(uint32_t target)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_times.size() < 2) {
        return false;
    }
    // n arrival times span n - 1 intervals: counting n would see twice the rate in the first
    // two pictures and drop pictures that arrive exactly at the configured rate. The rate is not
    // truncated to whole pictures: a capture just under 30 a second read 29, and 15 of each 29
    // pictures kept were 15.3 a second.
    const uint64_t now = m_times.back();
    const uint64_t spanNs = now - m_times.front();
    if (spanNs < 1000000u) {
        return false; // pictures within a millisecond: no rate yet
    }
    const double measured = static_cast<double>(m_times.size() - 1) * 1e9 / static_cast<double>(spanNs);
    // Each picture earns the share of a picture the target leaves of the measured rate, and a
    // whole share keeps one: the drops spread evenly (measured 60, target 30 drops every second
    // picture; measured 30, target 25 one in six) and stay even while the measure moves by a
    // little from picture to picture, where a pattern by the picture's number jumped about.
    if (measured <= static_cast<double>(target)) {
        m_share = 1.0;
    } else {
        // A share held back by the cap below keeps the next picture the cap lets through; no
        // more is owed, or a capture's bunch after a stall would pass whole.
        m_share = std::min(2.0, m_share + static_cast<double>(target) / measured);
        if (m_share < 1.0 - kShareSlack) {
            return true;
        }
    }
    // The share spreads the drops by the rate of the last 200 arrivals, several seconds: a
    // capture that speeds up for a while (a loaded machine delivering late pictures in bunches,
    // the catch-up after a stall) had more than the configured rate pass for as long as it
    // lasted. The cap keeps every second at the configured rate.
    if (OverRate(target, now)) {
        return true;
    }
    m_share = std::max(0.0, m_share - 1.0);
    m_kept.push_back(now);
    // The cap looks back on the last target pictures kept, no more than the arrivals recorded.
    while (m_kept.size() > std::min<size_t>(target, m_capacity)) {
        m_kept.pop_front();
    }
    return false;
}

// Whether keeping a picture that arrived at now would put more than target pictures into a
// stretch of a second, less half a picture's time so that pictures coming exactly at the rate
// (a second is then target + 1 arrivals from first to last) all pass.
bool FrameRateRecorder::OverRate(uint32_t target, uint64_t now) const
{
    if (target == 0 || m_kept.size() < target) {
        return false;
    }
    const uint64_t stretchNs = kSecondNs - kSecondNs / target / 2u;
    return now - m_kept[m_kept.size() - target] < stretchNs;
}

void H264SwEncoder::ReleaseInputBuffer(tagVyraVideoCodecImgInfo *image, const VyraVideoCodecEncParam &p)
{
    if (image != nullptr && p.encCallback.inputRelease != nullptr) {
        (void)p.encCallback.inputRelease(static_cast<int>(m_channel), image);
    }
}

void H264SwEncoder::StatusDropCnt()
{
    CODEC_INFO("%s m_channelId:%u drop frame cnt %u %u %u.", "StatusDropCnt", m_channel, m_decimationDrops.load(),
               m_conversionDrops.load(), m_queueDrops.load());
    m_decimationDrops = 0;
    m_conversionDrops = 0;
    m_queueDrops = 0;
}

void H264SwEncoder::ApplyDelayData(const VyraVideoCodecEncParam &param)
{
    unsigned limit = 1, delay = 0;
    EncAdaptSoftSetSourceDelayData(param, m_screenSource, limit, delay);
    m_queueLimit = limit;
    m_smoothingMs = delay;
}

void H264SwEncoder::NoteSource(const PictureMarks &marks)
{
    if (!marks.fromScreen || m_screenSource) {
        return;
    }
    m_screenSource = true;
    ApplyDelayData(m_encParam);
    CODEC_INFO("encNo:%u shows a screen: queue limit %u, smoothing %u ms", m_channel, m_queueLimit.load(),
               m_smoothingMs.load());
}

PictureMarks PictureMarksOf(const tagVyraVideoCodecImgInfo *image)
{
    PictureMarks marks;
    auto *frame = image != nullptr ? static_cast<OsvGraphicBuffer *>(image->videoFrame) : nullptr;
    OsvGraphicBufferInfo info;
    std::memset(&info, 0, sizeof(info));
    if (frame != nullptr && frame->GetImageInfo(info) == 0) {
        marks.fromScreen = info.fromScreen != 0;
        marks.repeat = info.isRepeat != 0;
    }
    return marks;
}

int H264SwEncoder::ProcessInputBuffer(void *buffer)
{
    auto *image = static_cast<tagVyraVideoCodecImgInfo *>(buffer);
    if (!m_running || m_recreating) {
        ReleaseInputBuffer(image, m_encParam);
        return 0;
    }
    if (!m_active || !m_threadRunning) {
        CODEC_INFO("SW Encoder is not active [%u] or ready [%u]!", m_active ? 1u : 0u, m_threadRunning ? 1u : 0u);
        return -1;
    }
    const PictureMarks marks = PictureMarksOf(image);
    NoteSource(marks);
    m_recorder.Record(CodecClockGet().monotonicNs());
    if (m_decimationDrops + m_queueDrops + m_conversionDrops >= kDropLogSum) {
        StatusDropCnt();
    }
    if (m_recorder.ShouldDrop(m_encParam.frameRate)) {
        ++m_decimationDrops;
        ReleaseInputBuffer(image, m_encParam);
        return 0;
    }
    size_t limit = m_encParam.streamKind == 2 ? 1u : m_queueLimit.load();
    // The oldest waiting picture makes room: the newest is what the viewer should see.
    while (m_queue.size() >= limit) {
        tagVyraVideoCodecImgInfo *oldest = nullptr;
        if (!m_queue.dequeue(&oldest, 0)) {
            break;
        }
        if (m_overuse != nullptr) {
            m_overuse->AddFrameDropNum();
        }
        ++m_queueDrops;
        ReleaseInputBuffer(oldest, m_encParam);
    }
    if (!marks.repeat) {
        OsvFrameStageMark(OSV_FRAME_ENC_IN);
    }
    m_queue.enqueue(image);
    return 0;
}

int H264SwEncoder::ProduceH264Inargs(tagVyraVideoCodecImgInfo *image, IQV264E_INARGS &in,
                                     std::unique_ptr<OsvGraphicBuffer> &temporary)
{
    auto *frame = static_cast<OsvGraphicBuffer *>(image->videoFrame);
    if (frame == nullptr) {
        CODEC_ERR("encBuffer->videoFrame is nullptr");
        ReleaseInputBuffer(image, m_loopParam);
        return -1;
    }
    OsvGraphicBufferInfo info;
    std::memset(&info, 0, sizeof(info));
    (void)frame->GetImageInfo(info);
    OsvGraphicBuffer *source = frame;
    uint32_t rotation = info.rotation;
    if (rotation == 90 || rotation == 180 || rotation == 270) {
        bool swap = rotation != 180;
        uint32_t w = swap ? info.height : info.width;
        uint32_t h = swap ? info.width : info.height;
        temporary.reset(new (std::nothrow) OsvGraphicBuffer(w, h, AlignUp16(h), VLINK_FORMAT_I420));
        if (temporary == nullptr || !temporary->IsAllocSuccess() ||
            I420Rotation(frame, temporary.get(), rotation) != 0) {
            CODEC_ERR("I420Rotation fail!");
            ReleaseInputBuffer(image, m_loopParam);
            return -1;
        }
        source = temporary.get();
    } else {
        rotation = 0;
    }
    {
        // Both words of the size change together: the codec thread reads them under this lock.
        std::lock_guard<std::mutex> lock(m_paramMutex);
        uint32_t inW = m_inputWidth, inH = m_inputHeight;
        if (inW != 0 && inH != 0 && (inW != info.width || inH != info.height)) {
            // The next parameter update re-creates the encoder at the pictures' own size.
            CODEC_INFO("use input need recreate: [%u,%u]->[%u,%u]", inW, inH, info.width, info.height);
            m_recreateNeeded = true;
            m_inputWidth = info.width;
            m_inputHeight = info.height;
        }
    }
    OsvGraphicBuffer *encode = m_scaleBuffer.get();
    const VyraVideoCodecEncParam &p = m_loopParam;
    // A picture of the encoder's size is encoded from its own planes, whatever height its buffer
    // was allocated with: the library reads each plane by its address and stride, the picture's
    // rows only (the screen capture allocates its pictures at their own height, the scale buffer
    // at a multiple of 16). Copying it into the scale buffer first cost a picture's copy each time.
    if (source->GetWidth() == p.width && source->GetHeight() == p.height) {
        if (rotation == 0) {
            encode = source;
        } else if (I420Crop(source, m_scaleBuffer.get(), 0, 0) != 0) {
            CODEC_ERR("I420Crop fail!");
            ReleaseInputBuffer(image, m_loopParam);
            return -1;
        }
    } else {
        int rc = I420Scale(source, m_scaleBuffer.get());
        if (rc != 0) {
            CODEC_ERR("I420Scale fail! ret:%d", rc);
            ReleaseInputBuffer(image, m_loopParam);
            return -1;
        }
    }
    OsvGraphicBufferAddr addr;
    std::memset(&addr, 0, sizeof(addr));
    OsvGraphicBufferInfo encodeInfo;
    std::memset(&encodeInfo, 0, sizeof(encodeInfo));
    if (encode->GetImageAddr(addr) != 0 || encode->GetImageInfo(encodeInfo) != 0) {
        CODEC_ERR("encBuffer->videoFrame is nullptr");
        ReleaseInputBuffer(image, m_loopParam);
        return -1;
    }
    for (int i = 0; i < 3; ++i) {
        in.plane[i] = addr.addr[i];
        in.planeStride[i] = encodeInfo.stride[i];
    }
    in.forceIdr = m_idrRequested.exchange(false) ? 1u : 0u;
    in.word16 = 0;
    std::memset(in.zeroed, 0, sizeof(in.zeroed));
    in.word180 = 0;
    UpdateParamIfChanged();
    return 0;
}

// The library sees the newest control record just before the next picture; at very low rates
// the precise rate control tightens its QP limits first.
void H264SwEncoder::UpdateParamIfChanged()
{
    if (!m_paramsChanged.exchange(false)) {
        return;
    }
    IQV264E_CTRL_PARAM ctrl;
    {
        std::lock_guard<std::mutex> lock(m_paramMutex);
        (void)SwPreciseRateControl(m_ctrl, m_encParam.bitRate, m_idrRequested.load(), CommGetSystemOs(), m_channel);
        ctrl = m_ctrl;
    }
    if (m_refreshQp != 0) {
        // A still screen's refresh keeps its QP ceiling through new rates (a new range would open
        // the library afresh, an IDR picture each time).
        ctrl.maxQp = std::min(ctrl.maxQp, m_refreshQp);
        ctrl.minQp = std::min(ctrl.minQp, ctrl.maxQp);
    }
    int rc = LibControl(m_handle, &ctrl);
    if (rc != 0) {
        CODEC_ERR("IQV264E_Control failed! Ret[0x%x]", static_cast<unsigned>(rc));
    } else {
        CODEC_TRACE(JBXV_TRACE_DEBUG, "IQV264E_Control success.");
    }
}

void H264SwEncoder::RefreshQuality(uint32_t maxQp)
{
    if (maxQp == m_refreshQp || m_handle == nullptr) {
        return;
    }
    IQV264E_CTRL_PARAM ctrl;
    {
        std::lock_guard<std::mutex> lock(m_paramMutex);
        ctrl = m_ctrl;
    }
    if (maxQp != 0) {
        ctrl.maxQp = std::min(ctrl.maxQp, maxQp);
        ctrl.minQp = std::min(ctrl.minQp, ctrl.maxQp);
    }
    // A new QP range opens the library afresh: its next picture is an IDR picture.
    if (LibControl(m_handle, &ctrl) != 0) {
        CODEC_ERR("encNo:%u still screen refresh not taken", m_channel);
        return;
    }
    m_refreshQp = maxQp;
}

bool H264SwEncoder::RefreshTooLarge(uint32_t bytes) const
{
    if (!m_refreshTrying) {
        return false;
    }
    // At most a second of the stream's rate, and what the engine takes as one frame.
    const uint64_t rateBytes = uint64_t(m_loopParam.bitRate) * 1000u / 8u;
    return bytes > std::min<uint64_t>(rateBytes, kRefreshMostBytes);
}

void H264SwEncoder::RefreshEncoded()
{
    if (!m_refreshTrying) {
        return;
    }
    m_refreshTrying = false;
    if (!m_refreshDropped) {
        m_refreshDone = true; // the viewer has it; skip pictures show it from now on
        return;
    }
    m_refreshDropped = false;
    if (++m_refreshStep < sizeof(kRefreshQps) / sizeof(kRefreshQps[0])) {
        RefreshQuality(kRefreshQps[m_refreshStep]); // the next repeat tries a coarser step
        return;
    }
    // No step fitted: the still screen stays as the viewer has it, and the library's stream goes
    // on from an IDR picture of its own QP range.
    RefreshQuality(0);
    m_idrRequested = true;
    m_refreshDone = true;
}

bool H264SwEncoder::SendSkipForRepeat(tagVyraVideoCodecImgInfo *image, const PictureMarks &marks,
                                      const VyraVideoCodecEncParam &p)
{
    if (!m_screenSource) {
        return false;
    }
    if (!marks.repeat) {
        m_stillPictures = 0;
        m_refreshStep = 0;
        m_refreshDone = false;
        m_refreshTrying = false;
        RefreshQuality(0);
        return false;
    }
    if (++m_stillPictures >= kRefreshAfter && !m_refreshDone) {
        RefreshQuality(kRefreshQps[m_refreshStep]);
        m_refreshTrying = true;
        return false; // the still screen's refresh: encoded afresh at a high quality
    }
    // Skip pictures only once the refresh has reached the viewer: the library reopens when the
    // screen changes again, so its next picture is an IDR picture. A library P picture after skip
    // pictures is refused by decoders (libavcodec among them), so repeats before the refresh are
    // the library's own pictures.
    if (!m_refreshDone || m_idrRequested || !m_skips.Ready() || m_frameBuffer == nullptr) {
        return false; // a stream a skip picture cannot follow
    }
    const std::vector<uint8_t> unit = m_skips.Make();
    if (unit.empty() || unit.size() > kFrameBufferBytes) {
        return false;
    }
    std::memcpy(m_frameBuffer.get(), unit.data(), unit.size());
    m_frameLength = static_cast<uint32_t>(unit.size());
    IQV264E_NAL nal;
    std::memset(&nal, 0, sizeof(nal));
    nal.data = m_frameBuffer.get();
    nal.size = m_frameLength;
    nal.type = 1;
    nal.first = 1;
    nal.last = 1;
    SendOutputStream(&nal, 0);
    ++m_skipPictures;
    ReleaseInputBuffer(image, p);
    return true;
}

void H264SwEncoder::CodecEncThread()
{
    IQV264E_INARGS in;
    std::memset(&in, 0, sizeof(in));
    if (!m_active) {
        CODEC_ERR("SW Encoder is not active!");
        return;
    }
    m_threadRunning = true;
    const CodecClock &clock = CodecClockGet();
    while (m_loopRun) {
        std::unique_lock<std::mutex> turn(m_stopMutex);
        if (!m_loopRun) {
            break;
        }
        {
            std::lock_guard<std::mutex> lock(m_paramMutex);
            m_loopParam = m_encParam;
        }
        const VyraVideoCodecEncParam &p = m_loopParam;
        uint32_t fps = p.frameRate != 0 ? p.frameRate : kDefaultFps;
        // Smoothing: the main stream holds back until enough pictures wait to even out the pace.
        if (m_smoothingMs != 0 && p.streamKind != 2 && m_queue.size() < kMaxSmoothingPictures &&
            (m_queue.size() * 1000u) / fps < m_smoothingMs) {
            turn.unlock();
            clock.sleepMs(kSmoothingSleepMs);
            continue;
        }
        tagVyraVideoCodecImgInfo *image = nullptr;
        if (!m_queue.dequeue(&image, kDequeueTimeoutMs)) {
            continue;
        }
        if (image == nullptr) {
            CODEC_ERR("encBuffer is nullptr");
            continue;
        }
        (void)StreamQiIn(m_statistics, 0, 0);
        const PictureMarks marks = PictureMarksOf(image);
        if (SendSkipForRepeat(image, marks, p)) {
            continue;
        }
        if (!marks.repeat) {
            OsvFrameStageMark(OSV_FRAME_ENC_START);
        }
        std::unique_ptr<OsvGraphicBuffer> temporary;
        if (ProduceH264Inargs(image, in, temporary) != 0) {
            CODEC_ERR("SW Encoder ProduceH264Inargs Fail!");
            ++m_conversionDrops;
            continue;
        }
        if (p.streamKindCopy == 1 && LibFrameControl(m_handle, &m_out, &m_fc) == 1) {
            m_out.frameSize = 1;
            CODEC_INFO("FrameControl this nonforce-idr frame. uiChannelID:%u", m_channel);
            // A key frame asked for rides on the next picture that is coded: frame control drops
            // pictures while the library's buffer holds over a second of bits, i.e. right after a
            // large picture such as an earlier IDR, and a request dropped with its picture was
            // never answered (a device asks once per loss).
            if (in.forceIdr != 0) {
                m_idrRequested = true;
            }
            ++m_decimationDrops;
            ReleaseInputBuffer(image, p);
            continue;
        }
        if (m_overuse != nullptr) {
            m_overuse->FrameCaptured(clock.monotonicMs());
        }
        uint64_t t0 = clock.monotonicMs();
        int rc;
        try {
            rc = LibEncode(m_handle, &in, &m_out);
        } catch (...) {
            CODEC_ERR("H264SW encode error");
            rc = -1;
        }
        {
            // Content streams keep statistics of their last pictures against the budget.
            std::lock_guard<std::mutex> lock(m_paramMutex);
            if (m_ctrl.statisticsOff == 0) {
                SwRateStatistics(m_ctrl, m_out);
            }
        }
        if (!marks.repeat) {
            OsvFrameStageMark(OSV_FRAME_ENC_OUT);
        }
        RefreshEncoded();
        uint64_t spent = clock.monotonicMs() - t0;
        if (spent >= kSlowEncodeMs && p.streamKindCopy == 0) {
            CODEC_INFO("enc time:%u too long", static_cast<unsigned>(spent));
        }
        // The counters are final before the picture goes back: whoever waits on the release
        // reads them.
        ++m_encodeCalls;
        if (rc != 0) {
            ++m_encodeFail;
            CODEC_ERR("IQV264E_Encode failed! Ret[0x%x]", static_cast<unsigned>(rc));
        } else {
            ++m_encodeOk;
        }
        // A key frame asked for is owed until an IDR picture is out: a failed picture put nothing
        // on the wire, and a library whose rate control skips the picture (a screen stream's frame
        // skip) or codes it otherwise has not answered it either.
        if (in.forceIdr != 0 && (rc != 0 || m_out.frameType != 3)) {
            CODEC_INFO("encNo:%u the key frame asked for is not out yet: the next picture carries it", m_channel);
            m_idrRequested = true;
        }
        if (m_out.frameType == 3) {
            ++m_iFrames;
            CODEC_TRACE(JBXV_TRACE_DEBUG, "SW Encoder output I frame!");
        }
        ReleaseInputBuffer(image, p);
    }
}
