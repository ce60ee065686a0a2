#include "rtp_video_callback.h"

#include <mutex>
#include <unordered_map>

#include "rtp_log.h"
#include "vyra_os_queue.h"
#include "vyra_video_interface.h"

namespace {
const char *const kUnit = "RtpVideoCallback";

std::mutex g_videoQueueLock;
std::unordered_map<uint32_t, uint32_t> g_videoQueues;

template <typename F>
VyraVideoRtpBufferFunc AsBufferFunc(F *function)
{
    // The video service calls each address with its own call's arguments.
    return reinterpret_cast<VyraVideoRtpBufferFunc>(function);
}
} // namespace

void RtpVideoMapQueue(uint32_t codecQueue, uint32_t strmNo)
{
    std::lock_guard<std::mutex> guard(g_videoQueueLock);
    g_videoQueues[codecQueue] = strmNo;
}

void RtpVideoUnmapQueue(uint32_t codecQueue)
{
    std::lock_guard<std::mutex> guard(g_videoQueueLock);
    g_videoQueues.erase(codecQueue);
}

uint32_t RtpVideoFindQueueStream(uint32_t codecQueue)
{
    std::lock_guard<std::mutex> guard(g_videoQueueLock);
    auto it = g_videoQueues.find(codecQueue);
    return it != g_videoQueues.end() ? it->second : 0u;
}

void RtpVideoOnReadable(uint32_t strmNo)
{
    // Only the streams the video engine reads wake it (audio and data streams have their own
    // readers).
    bool video = false;
    {
        std::lock_guard<std::mutex> guard(g_videoQueueLock);
        for (const auto &entry : g_videoQueues) {
            if (entry.second == strmNo) {
                video = true;
                break;
            }
        }
    }
    if (video) {
        OsQueueWakeReadable();
    }
}

uint32_t RtpVideoReadRtpBuffer(uint32_t queueId, QueueBuffer **bufs, uint32_t capacity)
{
    return VyraMediaProcessReadRtpBuffer(RtpVideoFindQueueStream(queueId), bufs, capacity);
}

uint32_t RtpVideoWriteRtpBuffer(uint32_t queueId, QueueBuffer **bufs, uint32_t count)
{
    return VyraMediaProcessWriteRtpBuffer(RtpVideoFindQueueStream(queueId), bufs, count);
}

QueueBuffer *RtpVideoAllocateRtpBuffer(void)
{
    return VyraMediaProcessAllocateRtpBuffer();
}

uint32_t RtpVideoFreeRtpBuffer(QueueBuffer *buf)
{
    return VyraMediaProcessFreeRtpBuffer(buf);
}

int RtpSetVideoCallback()
{
    VyraVideoCallback callback;
    callback.notifyFunc = nullptr;
    callback.readRtpBuffer = AsBufferFunc(RtpVideoReadRtpBuffer);
    callback.writeRtpBuffer = AsBufferFunc(RtpVideoWriteRtpBuffer);
    callback.allocRtpBuffer = AsBufferFunc(RtpVideoAllocateRtpBuffer);
    callback.freeRtpBuffer = AsBufferFunc(RtpVideoFreeRtpBuffer);
    const int ret = VyraVideoSetCallback(callback);
    if (ret != 0) {
        RTP_LOG(ERROR, "SetVideoCallback", kUnit, "set video callback error[%#x]", static_cast<unsigned>(ret));
        return ret;
    }
    // The video engine reads a packet as soon as the receive cache lets it go; its poll stays
    // for whatever the notice misses.
    VyraMediaProcessSetRecvReadableNotice(RtpVideoOnReadable);
    return ret;
}
