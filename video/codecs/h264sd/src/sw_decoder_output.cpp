// Pictures of a software decoder: freeze rules, the buffer pool, the send queue and the paced
// hand-over to the engine.
#include <chrono>
#include <cstring>
#include <thread>

#include "sd_log.h"
#include "sw_decoder.h"
#include "vyra_os_trace.h"
#include "vyra_video_adapt_common.h"

namespace {

// Turns a decoder library's output into pooled I420 buffers on the decode side and hands them to
// the engine from a separate output loop. A picture passes the freeze check, is copied into a
// buffer from the pool, waits in the send queue, goes out through decDataOutProcess and comes back
// through ReleaseBuffer into the pool. Locks nest in a fixed order: the state lock before the send
// or pool lock, and the send lock before the release lock before the pool lock. Taking them the
// other way round could deadlock the two threads.
uint64_t SystemNowUs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
}

// CLOCK_MONOTONIC does not jump when the wall clock is set. The sum is built in microseconds and
// cut to milliseconds: 12 s and 345678901 ns give 12345678 us, so 12345.
uint64_t MonotonicOutputMs()
{
    struct timespec ts;
    (void)clock_gettime(CLOCK_MONOTONIC, &ts);
    return (static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u) / 1000u;
}

} // namespace

void SoftwareDecoder::Push264BufferInOutputQueue(IQV264D_OUTARGS &out, int result)
{
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    // Types 0 to 2 pass through unchanged here, unlike in the H.265 path, which has to remap them.
    // Anything from 3 up becomes 4.
    uint32_t frameType = out.eFrameType < 3 ? static_cast<uint32_t>(out.eFrameType) : 4u;
    // The report goes out before the freeze rules run, so a picture dropped there is still
    // reported. Result 0 is reported as 1, any other result as 0.
    if (m_param && m_param->decCallback.reportDecFinish != nullptr) {
        (void)m_param->decCallback.reportDecFinish(m_channel, static_cast<int>(frameType), result == 0 ? 1 : 0);
    }
    VlinkImageBufferData data{};
    data.width = static_cast<uint32_t>(out.iWidth);
    data.height = static_cast<uint32_t>(out.iHeight);
    data.lumaPitch = static_cast<uint32_t>(out.iStride);
    // One stride is given for the whole picture, and I420 chroma rows are half as long: 640 gives
    // 320.
    data.chromaPitch = static_cast<uint32_t>(out.iStride) / 2u;
    data.frameType = frameType;
    data.y = out.pY;
    data.u = out.pU;
    data.v = out.pV;
    PushPicture(data, result);
}

void SoftwareDecoder::Push265BufferInOutputQueue(IH265DEC_OUTARGS &out, int result)
{
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    // The library's I, P, B as the engine counts them: 2 intra, 0 P, 1 B.
    uint32_t frameType;
    switch (out.eFrameType) {
    case 0:
        frameType = 2;
        break;
    case 1:
        frameType = 0;
        break;
    case 2:
        frameType = 1;
        break;
    default:
        frameType = 4;
        break;
    }
    if (m_param && m_param->decCallback.reportDecFinish != nullptr) {
        (void)m_param->decCallback.reportDecFinish(m_channel, static_cast<int>(frameType), result == 0 ? 1 : 0);
    }
    VlinkImageBufferData data{};
    data.width = out.uiDecWidth;
    data.height = out.uiDecHeight;
    data.lumaPitch = out.uiYStride;
    data.chromaPitch = out.uiUVStride;
    data.frameType = frameType;
    data.y = out.pucOutYUV[0];
    data.u = out.pucOutYUV[1];
    data.v = out.pucOutYUV[2];
    PushPicture(data, result);
}

// The freeze rules, then the copy into a pooled buffer (under the state lock of the caller).
void SoftwareDecoder::PushPicture(VlinkImageBufferData &data, int)
{
    // Either freeze drops the picture before it takes a pool buffer. A switch freeze asks for an
    // I-frame once per kSwDecSwitchRequestEvery drops and then restarts the count, while m_freeze
    // asks at each dropped picture.
    if (m_freeze.load() != 0 || m_switchFreeze.load() != 0) {
        if (m_switchFreeze.load() != 0) {
            uint32_t dropped = m_dropCount.fetch_add(1) + 1;
            if (dropped >= kSwDecSwitchRequestEvery) {
                m_dropCount.store(0);
                (void)RequestIFrame();
            }
        }
        if (m_freeze.load() != 0) {
            (void)RequestIFrame();
        }
        return;
    }
    m_lastOutputMs.store(MonotonicOutputMs());
    (void)DealFrameOut(data);
}

int SoftwareDecoder::DealFrameOut(VlinkImageBufferData &data)
{
    // The push methods already hold this lock on the same thread, which works because the mutex is
    // recursive.
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    // A stop is not an error: the picture is dropped and 0 returned. An empty picture gives -8
    // below, before it can set the pool size to zero.
    if (m_stopping.load() != 0) {
        CODEC_TRACE(2u, "decoder is not running");
        return 0;
    }
    if (data.width == 0 || data.height == 0) {
        return -8;
    }
    m_curWidth.store(data.width);
    m_curHeight.store(data.height);
    OsvGraphicBuffer *buffer = GetOutputBuffer(data);
    if (buffer == nullptr) {
        return -1;
    }
    OsvGraphicBufferAddr addr{};
    OsvGraphicBufferInfo info{};
    if (buffer->GetImageAddr(addr) != 0 || buffer->GetImageInfo(info) != 0 ||
        I420Copy(data.y, static_cast<int>(data.lumaPitch), data.u, static_cast<int>(data.chromaPitch), data.v,
                 static_cast<int>(data.chromaPitch), addr.addr[0], static_cast<int>(info.stride[0]), addr.addr[1],
                 static_cast<int>(info.stride[1]), addr.addr[2], static_cast<int>(info.stride[2]),
                 static_cast<int>(info.width), static_cast<int>(info.height)) != 0) {
        CODEC_ERR("DecI420Copy err.");
        delete buffer;
        return -1;
    }
    PushBuffToOutputQueue(*buffer);
    return 0;
}

// Called with the pool lock held. Recording the size in m_bufWidth and m_bufHeight is what lets
// ParkOrDestroy keep buffers of this size when they return.
OsvGraphicBuffer *SoftwareDecoder::MakeBuffer(uint32_t frameType)
{
    auto *buffer = new OsvGraphicBuffer(m_poolWidth, m_poolHeight, VLINK_FORMAT_I420, false, false);
    m_bufWidth = m_poolWidth;
    m_bufHeight = m_poolHeight;
    buffer->m_frameType = static_cast<int32_t>(frameType);
    return buffer;
}

// Reuses an idle buffer if there is one, otherwise makes a new one up to kSwDecMaxBuffers. A null
// return means that limit is reached with nothing idle, and the caller loses the picture.
OsvGraphicBuffer *SoftwareDecoder::GetOutputBuffer(VlinkImageBufferData &data)
{
    std::lock_guard<std::mutex> pool(m_poolLock);
    if (m_poolWidth == 0 || m_poolHeight == 0) {
        m_poolWidth = data.width;
        m_poolHeight = data.height;
    }
    if (data.width == m_poolWidth && data.height == m_poolHeight) {
        if (!m_idle.empty()) {
            OsvGraphicBuffer *buffer = m_idle.front();
            m_idle.pop_front();
            // A reused buffer still carries the type of its previous picture, and SendBufferToOS
            // decides on the switch freeze by this field.
            buffer->m_frameType = static_cast<int32_t>(data.frameType);
            // A buffer skipped in the send queue is parked without a size check, so one from
            // before a size change can turn up here. It is replaced instead of being filled at the
            // wrong size.
            if (buffer->GetWidth() == m_poolWidth && buffer->GetHeight() == m_poolHeight) {
                return buffer;
            }
            delete buffer;
            return MakeBuffer(data.frameType);
        }
    } else {
        // On a new size only the idle buffers can be deleted. Those queued or held by the engine
        // are sorted out when they come back, and the count starts again for the new size.
        for (OsvGraphicBuffer *b : m_idle) {
            delete b;
        }
        m_idle.clear();
        m_made = 0;
        m_poolWidth = data.width;
        m_poolHeight = data.height;
        m_bufWidth = 0;
        m_bufHeight = 0;
    }
    if (m_made >= kSwDecMaxBuffers) {
        ErrLogInterval();
        return nullptr;
    }
    ++m_made;
    return MakeBuffer(data.frameType);
}

void SoftwareDecoder::ErrLogInterval()
{
    uint32_t before = m_poolFailures++;
    // Logs the first failure and then one in a thousand, so the 1st, the 1001st and so on. The
    // counter is already raised when it is printed.
    if (before % 1000u == 0) {
        SD_ERR_T("decoder[%u] pop output buffer failed %u times, current persistSize %u!", m_logChannel,
                 m_poolFailures, m_made);
    }
}

void SoftwareDecoder::PushBuffToOutputQueue(OsvGraphicBuffer &buffer)
{
    OsTraceNote(OS_TRACE_DECODED, OS_TRACE_KEY_COUNT);
    OsvGraphicBuffer *skipped = nullptr;
    {
        std::lock_guard<std::mutex> send(m_sendLock);
        m_sendQueue.push_back(DecoderSendInfo{&buffer, SystemNowUs()});
        // A full queue gives up its oldest picture, so the decode side does not wait for room and
        // the newest picture is kept.
        if (m_sendQueue.size() > kSwDecMaxSendQueue) {
            skipped = m_sendQueue.front().buffer;
            m_sendQueue.pop_front();
        }
    }
    m_sendReady.notify_one();
    // The skipped buffer goes back to the pool after the send lock is released, and the engine
    // never sees it.
    if (skipped != nullptr) {
        std::lock_guard<std::mutex> pool(m_poolLock);
        m_idle.push_back(skipped);
    }
}

void SoftwareDecoder::OutputLoop()
{
    // Pictures go out at most one a frame interval. The interval is counted from the last
    // hand-over, and the thread sleeps on the queue itself while nothing is queued: a still
    // stream then costs this thread no wake-up at all, yet a picture after a pause goes out at
    // once, as it did when the interval had long passed.
    auto nextDue = std::chrono::steady_clock::now();
    while (m_running.load() != 0) {
        std::unique_lock<std::mutex> send(m_sendLock);
        // Whoever clears m_running must also notify m_sendReady, or a thread sleeping on an empty
        // queue would not see the stop.
        m_sendReady.wait(send, [this] { return m_running.load() == 0 || !m_sendQueue.empty(); });
        if (m_running.load() == 0) {
            break;
        }
        if (std::chrono::steady_clock::now() < nextDue) {
            send.unlock();
            std::this_thread::sleep_until(nextDue);
            // The lock was released during the sleep, so the stop flag and the queue head are
            // checked afresh.
            continue;
        }
        if (m_useDelay && m_delayMs > 0) {
            // With a delay of 20 ms, a picture queued 5 ms ago waits another 15 ms.
            uint64_t ageMs = (SystemNowUs() - m_sendQueue.front().queuedUs) / 1000u;
            if (ageMs < m_delayMs) {
                // The hold waits without the send lock, so the decode thread (and behind it
                // the engine's intake) is not held up; the head is looked at again after it.
                send.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(m_delayMs - ageMs));
                continue;
            }
        }
        // The send lock stays held through the hand-over and the pop. Otherwise
        // PushBuffToOutputQueue could skip this same head and recycle a buffer the engine already
        // has.
        OsvGraphicBuffer *buffer = m_sendQueue.front().buffer;
        (void)SendBufferToOS(*buffer);
        m_sendQueue.pop_front();
        // Counted from the end of the hand-over: with an interval of 33333 us, a callback ending
        // at 100 ms puts the next picture at about 133 ms or later.
        nextDue = std::chrono::steady_clock::now() + std::chrono::microseconds(m_frameIntervalUs.load());
    }
    {
        std::lock_guard<std::mutex> send(m_sendLock);
        ReleaseSendBuffers();
    }
    DecHandleCnt();
}

int SoftwareDecoder::SendBufferToOS(OsvGraphicBuffer &buffer)
{
    (void)StreamQiOut(m_streamQi, 0, 0);
    // This record lives on the heap because the engine keeps pointers into it after the callback.
    // ReleaseBuffer deletes it.
    auto *pic = new SwDecPicture{};
    tagOS_S_VIDEO_CODEC_IMG_INFO &img = pic->img;
    img.genId = m_genId;
    img.decHandle = m_decHandle;
    img.codecType = static_cast<uint32_t>(m_codecType);
    img.channel = m_channel;
    img.outputMs = m_lastOutputMs.load();
    img.videoFrame = &buffer;
    img.unused = -1;
    img.width = m_curWidth.load();
    img.height = m_curHeight.load();
    VyraVideoDecImgNotice &notice = pic->notice;
    notice.picture = &img;
    notice.rsv0[0] = 0;
    notice.rsv0[1] = static_cast<uint32_t>(img.outputMs);
    notice.width = img.width;
    notice.height = img.height;
    notice.rsv1[0] = 0;
    notice.rsv1[1] = 0;
    notice.rsv1[2] = 2;
    notice.rsv1[3] = 1;
    notice.rsv1[4] = 0;
    notice.profile = m_profile.load();
    // Holds off a ReleaseBuffer from another thread until the checks after the callback are done.
    // The mutex is not recursive, so the callback must not call ReleaseBuffer on this thread.
    std::unique_lock<std::mutex> release(m_releaseLock);
    OsTraceNote(OS_TRACE_HANDED_OVER, OS_TRACE_KEY_COUNT);
    int rc = m_param->decCallback.decDataOutProcess(static_cast<int>(m_channel), &notice);
    if (rc != 0) {
        // ReleaseBuffer takes the same lock, so it has to be free before the refused picture is
        // returned.
        release.unlock();
        (void)ReleaseBuffer(&img);
        return -1;
    }
    // A switchWord of 2 after the callback starts the switch freeze, unless this picture is itself
    // intra (type 2).
    if (img.switchWord == 2 && buffer.m_frameType != 2) {
        m_switchFreeze.store(1);
        img.switchWord = 3;
        // From here the engine may free the record and the buffer, so neither is touched after
        // this line.
        release.unlock();
        CODEC_TRACE(3u, "switch choose, enable freeze. channelId:%u", m_logChannel);
    }
    return 0;
}

// A 640x360 buffer that returns after the pool moved to 1280x720 is deleted, not parked. Takes the
// pool lock itself, so the caller must not hold it.
void SoftwareDecoder::ParkOrDestroy(OsvGraphicBuffer *buffer)
{
    std::lock_guard<std::mutex> pool(m_poolLock);
    if (buffer->GetWidth() == m_bufWidth && buffer->GetHeight() == m_bufHeight) {
        m_idle.push_back(buffer);
    } else {
        delete buffer;
    }
}

int SoftwareDecoder::ReleaseBuffer(tagOS_S_VIDEO_CODEC_IMG_INFO *img)
{
    if (img == nullptr) {
        SD_ERR_T("ReleaseBuffer input null.");
        return -1;
    }
    // The cast is valid only while img sits at the very start of SwDecPicture.
    auto *pic = reinterpret_cast<SwDecPicture *>(img);
    // The whole return runs under the release lock: the output thread still looks at the
    // buffer's frame type after the hand-over, and a buffer put back (or destroyed) before it
    // is done could be refilled by the decode thread meanwhile.
    std::lock_guard<std::mutex> release(m_releaseLock);
    if (pic->Buffer() != nullptr) {
        ParkOrDestroy(pic->Buffer());
        pic->img.videoFrame = nullptr;
    }
    delete pic;
    return 0;
}

// The caller holds the send lock. Queued buffers have no SwDecPicture yet, so they go straight to
// ParkOrDestroy and not through ReleaseBuffer.
void SoftwareDecoder::ReleaseSendBuffers()
{
    while (!m_sendQueue.empty()) {
        OsvGraphicBuffer *buffer = m_sendQueue.front().buffer;
        m_sendQueue.pop_front();
        if (buffer == nullptr) {
            SD_ERR_T("ReleaseBuffer null.");
            continue;
        }
        ParkOrDestroy(buffer);
    }
}

// The state lock lets a picture already in PushPicture finish first. Pictures already in the send
// queue still go out after a freeze.
void SoftwareDecoder::UpdateDecFreeze(bool freeze)
{
    SD_INFO_T("UpdateDecFreeze lock in");
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    SD_INFO_T("UpdateDecFreeze lock out");
    if (m_param) {
        m_param->decFreeze = freeze ? 1u : 0u;
    }
    m_freeze.store(freeze ? 1 : 0);
}

// Reads the flag in the parameters, which UpdateDecFreeze sets along with m_freeze. Without
// parameters the answer is false.
bool SoftwareDecoder::GetPreviewStrategy()
{
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    return m_param && m_param->decFreeze != 0;
}

size_t SoftwareDecoder::IdleCount()
{
    std::lock_guard<std::mutex> pool(m_poolLock);
    return m_idle.size();
}

// Counts buffers made since the last size change, including those queued or held by the engine.
uint32_t SoftwareDecoder::MadeCount()
{
    std::lock_guard<std::mutex> pool(m_poolLock);
    return m_made;
}

// Waits while a hand-over is in progress, since OutputLoop holds the send lock through the
// callback.
size_t SoftwareDecoder::SendQueueSize()
{
    std::lock_guard<std::mutex> send(m_sendLock);
    return m_sendQueue.size();
}
