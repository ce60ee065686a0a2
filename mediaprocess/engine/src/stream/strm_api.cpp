// The engine's exported stream operations that the stream model serves on its own: adding a
// stream to a user, binding it to its codec queue, deleting it, and the packet buffer calls
// the RTP channel plug-in makes in its own process.
#include <atomic>
#include <cstring>

#include "rtp_pool.h"
#include "strm_channel.h"
#include "strm_model.h"
#include "strm_pass.h"
#include "vyra_mediaprocess_protocol.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_mediaprocess_toolkit.h"
#include "vyra_os_queue.h"
#include "vyra_rtp.h"
#include "vyra_rtp_com.h"
#include "vyra_rtp_packet.h"

namespace {

// Serves the stream calls that need nothing beyond the stream model: a stream is attached to a
// user's session, tied to a queue, fed or read packet by packet, and finally torn down. Structural
// changes to users run under StrmLock, while work on one stream's packets or its release runs
// under that channel's own lock. Packets cross the interface as deep copies, so caller and engine
// do not share a buffer. Three atomic counters track the buffers that clients take and return
// directly.
constexpr uint32_t kWriteMax = 64;
constexpr uint32_t kReadMax = 128;
constexpr uint32_t kAllocFailLogEvery = 1000;

// The client's pool buffers: taken, refused, given back.
std::atomic<uint32_t> g_allocated{0};
std::atomic<uint32_t> g_allocFailed{0};
std::atomic<uint32_t> g_freed{0};
// Largest run of missing packets passed on as lost. A packet older than the last one read gives a
// wrapped gap far above this and is thereby left out.
constexpr uint16_t kMaxReportedGap = 255;

} // namespace

extern "C" {

// Adding is idempotent: a stream number that already has a channel returns 0 before userId is
// looked at. Otherwise the session for the stream's media type is obtained first, since the
// channel is allocated inside it.
uint32_t MediaProcessAddStrmToUser(uint32_t userId, uint32_t strmNo)
{
    if (!MediaProcessStrmNoIsValid(strmNo)) {
        STRM_ERR("Stream No invaild %#x", strmNo);
        return 1;
    }
    if (StrmGetChannel(strmNo) != nullptr) {
        STRM_INFO("Stream %#x already added ", strmNo);
        return 0;
    }
    StrmUser *user = StrmGetUser(userId);
    if (user == nullptr) {
        STRM_ERR("Not found userid %u", userId);
        return 1;
    }
    StrmLock guard;
    // Tested under the lock because the user was looked up before it was taken and may have been
    // released in between.
    if (user->inUse == 0) {
        STRM_ERR("Not found userid %u", userId);
        return 1;
    }
    const uint32_t type = MediaProcessStrmMediaType(strmNo);
    StrmSession *session = StrmAllocSession(user, type);
    if (session == nullptr) {
        STRM_ERR("StrmAllocSession failed userid=%d, type=%#x", static_cast<int>(userId), type);
        return 1;
    }
    return StrmAllocChannel(session, strmNo) != nullptr ? 0u : 1u;
}

// Resolves the owner from the stream number, then takes the lock for the channel lookup and the
// binding. An owner id of 0 or below counts as no user and fails with 1.
uint32_t MediaProcessBindStrmToQueue(uint32_t strmNo, uint32_t queueId, uint8_t queueFlag)
{
    STRM_INFO("StreamBindStrmToQueue strmNo %#x, codecQueue %#x[%d]", strmNo, queueId, queueFlag);
    const int32_t userId = StrmGetUserIdOfStream(strmNo);
    StrmLock guard;
    StrmUser *user = userId > 0 ? StrmGetUser(static_cast<uint32_t>(userId)) : nullptr;
    StrmChannel *channel = StrmGetChannel(strmNo);
    if (user == nullptr || channel == nullptr) {
        STRM_ERR("[%-5d][%s]Not found userid %u\r\n", __LINE__, __func__, static_cast<uint32_t>(userId));
        return 1;
    }
    const uint32_t rc = StrmBindQueue(user, channel, queueId, queueFlag);
    if (rc == 0) {
        StrmWakeRecvThread(); // a sleeping send pass learns of the queue it is to read
    }
    return rc;
}

// An unknown stream returns 0, so deleting twice is harmless to the caller. The control queue is
// detached and the stream disabled before the channel is freed; a failed disable is logged and the
// release still goes on.
uint32_t MediaProcessDelStrm(uint32_t strmNo)
{
    StrmChannel *channel = StrmGetChannel(strmNo);
    if (channel == nullptr) {
        return 0;
    }
    STRM_INFO("Delete stream:%#x", strmNo);
    (void)StreamSsnDetachAppCtrlQueue(strmNo);
    if (StreamDisableStrm(strmNo, 1) != 0) {
        STRM_ERR("StreamDisableStrm failed");
    }
    if (StrmLockChannel(channel)) {
        // The channel was looked up without its lock, so it may meanwhile have been freed or given
        // to another stream; the number is compared again before freeing.
        if (channel->strmNo == strmNo) {
            StrmFreeChannel(channel);
        }
        StrmUnlockChannel(channel);
    }
    return 0;
}

// Sends copies, so the caller keeps ownership of bufs. A packet that cannot be allocated, copied
// or sent is dropped on its own and the rest go on, so 0 does not mean that every packet was sent.
uint32_t MediaProcessWriteRtpBuffer(uint32_t strmNo, QueueBuffer **bufs, uint32_t count)
{
    // Too many packets refuse the whole call before anything is sent, whereas the read call below
    // cuts its capacity down instead.
    if (count > kWriteMax) {
        return 1;
    }
    if (bufs == nullptr) {
        return 0;
    }
    for (uint32_t i = 0; i < count; ++i) {
        QueueBuffer *copy = RtpApiAllocBuffer();
        if (copy == nullptr) {
            STRM_ERR("alloc buffer error");
            continue;
        }
        if (RtpApiDeepCopyBuffer(bufs[i], copy) != 0) {
            STRM_ERR("error stream %#x", strmNo);
            (void)RtpApiFreeBuffer(copy);
            continue;
        }
        // The copy is freed here just when sending fails; after a success this function must not
        // touch it again.
        if (StreamSendBuffer(strmNo, copy) != 0) {
            (void)RtpApiFreeBuffer(copy);
        }
    }
    return 0;
}

void MediaProcessSetRecvReadableNotice(MediaProcessRecvReadableFunc notice)
{
    RtpSetRecvReadableNotice(notice);
}

// Takes up to 128 packets from the stream under the channel lock, checks their sequence numbers,
// copies them into the caller's buffers and then releases them. The result counts packets taken
// from the stream, including those whose copy failed.
uint32_t MediaProcessReadRtpBuffer(uint32_t strmNo, QueueBuffer **bufs, uint32_t capacity)
{
    if (capacity > kReadMax) {
        capacity = kReadMax;
    }
    StrmChannel *channel = StrmGetChannel(strmNo);
    if (channel == nullptr || bufs == nullptr) {
        return 0;
    }
    QueueBuffer *packets[kReadMax];
    uint32_t count = 0;
    uint32_t boundQueue = 0;
    if (!StrmLockChannel(channel)) {
        return 0;
    }
    if (channel->strmNo == strmNo) {
        // An installed hook replaces the RTP instance as the source. Its count is clamped because
        // the loops below index arrays by it.
        if (channel->readHook != nullptr) {
            count = channel->readHook(strmNo, packets, capacity);
            count = count > capacity ? capacity : count;
        } else if (channel->rtpInstance != 0) {
            while (count < capacity && RtpRecvBuffer(channel->rtpInstance, &packets[count], RTP_READ_RELEASED) == 0) {
                ++count;
            }
        }
        for (uint32_t i = 0; i < count; ++i) {
            RtpHeaderFields header;
            if (packets[i] == nullptr || RtpHeaderUnpack(packets[i]->data, packets[i]->len, &header) != 0) {
                continue;
            }
            const uint16_t seq = header.seq;
            // The cast makes the successor of 65535 equal 0, so the normal wrap is not seen as a
            // gap.
            const uint16_t expected = static_cast<uint16_t>(channel->lastReadSeq + 1u);
            if (seq != 0 && seq != expected) {
                if (packets[i]->forcedMark != 0) {
                    MediaProStreamLog(MEDIAPRO_LOG_ERROR, "MP", __FILE__, __LINE__,
                                      "[%-5d][%s]stream %#x write to video seq no continue ,pre %u,cur %u, video "
                                      "peek this\r\n",
                                      __LINE__, __func__, strmNo, channel->lastReadSeq, seq);
                    // Packets missing between the two numbers, modulo 65536: last 10 and current
                    // 14 give 3, while last 10 and current 9 give 65534, which is not reported.
                    const uint16_t gap = static_cast<uint16_t>(seq - channel->lastReadSeq - 1u);
                    if (gap <= kMaxReportedGap) {
                        (void)RtpRecvContinueLostNum(channel->rtpInstance, gap);
                    }
                } else {
                    STRM_ERR("stream %#x write to video seq no continue ,pre %u,cur %u", strmNo, channel->lastReadSeq,
                            seq);
                }
            }
            channel->lastReadSeq = seq;
        }
        boundQueue = channel->boundQueue;
    }
    // Copied under the lock: the packets are still the receive cache's, whose FEC judgement
    // marks and reads them on the receive thread and the tick.
    bool copied[kReadMax];
    for (uint32_t i = 0; i < count; ++i) {
        copied[i] = packets[i] != nullptr && bufs[i] != nullptr && RtpApiDeepCopyBuffer(packets[i], bufs[i]) == 0;
    }
    StrmUnlockChannel(channel);
    for (uint32_t i = 0; i < count; ++i) {
        if (!copied[i]) {
            STRM_ERR("error copy");
        }
        if (boundQueue != 0) {
            // Done after the unlock from the saved queue id, so the channel is no longer needed
            // here.
            RtpQueueCountDelivery(boundQueue, copied[i]);
        }
        if (packets[i] != nullptr) {
            (void)RtpApiFreeBuffer(packets[i]);
        }
    }
    return count;
}

QueueBuffer *MediaProcessAllocateRtpBuffer(void)
{
    QueueBuffer *buf = RtpApiAllocBuffer();
    if (buf != nullptr) {
        g_allocated.fetch_add(1, std::memory_order_relaxed);
        return buf;
    }
    const uint32_t failed = g_allocFailed.fetch_add(1, std::memory_order_relaxed) + 1;
    // Logs on failures 1000, 2000 and so on, which keeps an exhausted pool from flooding the log.
    if (failed % kAllocFailLogEvery == 0) {
        STRM_ERR("video malloc buffer succ[%u], free buffer[%u], malloc failed[%u]", g_allocated.load(),
                 g_freed.load(), failed);
    }
    return nullptr;
}

uint32_t MediaProcessFreeRtpBuffer(QueueBuffer *buf)
{
    if (buf == nullptr) {
        STRM_ERR("StrmFreeRtpBuffer buff is NULL");
        return 1;
    }
    (void)RtpApiFreeBuffer(buf);
    g_freed.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

} // extern "C"
