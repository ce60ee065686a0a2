// The video processing's view of a stream channel: the hooks it installs and the adapters that
// carry the RTP instance's callbacks to them.
#include "strm_video.h"

#include <atomic>

#include "vyra_mediaprocess_protocol.h"
#include "vyra_mediaprocess_toolkit.h"
#include "vyra_rtp.h"

namespace {

std::atomic<uint32_t (*)(const uint8_t *, uint32_t)> g_judge{nullptr};

template <typename Change>
uint32_t WithVideoChannel(uint32_t strmNo, Change change)
{
    if (!MediaProcessStrmNoIsValid(strmNo)) {
        return 1;
    }
    return StrmWithChannel(strmNo, 1u, [&change](StrmChannel *channel) {
        change(channel);
        return 0u;
    });
}

// The channel of an instance of the session; null when none holds it. Runs under the instance's
// lock, which is the stream lock.
StrmChannel *ChannelOfInstance(void *owner, uint32_t handle)
{
    auto *session = static_cast<StrmSession *>(owner);
    if (session == nullptr) {
        return nullptr;
    }
    for (StrmChannel &channel : session->channels) {
        if (channel.session != nullptr && channel.rtpInstance == handle) {
            return &channel;
        }
    }
    return nullptr;
}

int32_t RecoveryAdapter(void *owner, uint32_t handle, QueueBuffer *start, uint32_t *words, uint32_t room)
{
    StrmLock guard;
    StrmChannel *channel = ChannelOfInstance(owner, handle);
    if (channel == nullptr || channel->recvRecoveryHook == nullptr) {
        return -1; // the instance chooses the numbers itself
    }
    return channel->recvRecoveryHook(channel->strmNo, start, words, room);
}

void AfterSortAdapter(void *owner, uint32_t handle, QueueBuffer *packet)
{
    StrmLock guard;
    StrmChannel *channel = ChannelOfInstance(owner, handle);
    if (channel != nullptr && channel->afterSortHook != nullptr) {
        channel->afterSortHook(channel->strmNo, packet);
    }
}

uint32_t FindIFrame(QueueBuffer *buf, void *user)
{
    auto judge = g_judge.load(std::memory_order_acquire);
    if (judge != nullptr && buf != nullptr && judge(buf->data, buf->len) != 0) {
        *static_cast<bool *>(user) = true;
        return 1;
    }
    return 0;
}

} // namespace

uint32_t StrmSetPacketHook(uint32_t strmNo, StrmPacketHook hook)
{
    return WithVideoChannel(strmNo, [hook](StrmChannel *channel) { channel->packetHook = hook; });
}

uint32_t StrmSetReadHook(uint32_t strmNo, StrmReadHook hook)
{
    return WithVideoChannel(strmNo, [hook](StrmChannel *channel) { channel->readHook = hook; });
}

uint32_t StrmSetRecvRecoveryHook(uint32_t strmNo, StrmRecoveryHook hook)
{
    return WithVideoChannel(strmNo, [hook](StrmChannel *channel) {
        channel->recvRecoveryHook = hook;
        StrmApplyRecvHooks(channel);
    });
}

uint32_t StrmSetAfterSortHook(uint32_t strmNo, StrmAfterSortHook hook)
{
    return WithVideoChannel(strmNo, [hook](StrmChannel *channel) {
        channel->afterSortHook = hook;
        StrmApplyRecvHooks(channel);
    });
}

void StrmApplyRecvHooks(StrmChannel *channel)
{
    if (channel->rtpInstance == 0) {
        return;
    }
    (void)RtpSetCreateRecvRecovery(channel->rtpInstance,
                                   channel->recvRecoveryHook != nullptr ? RecoveryAdapter : nullptr);
    (void)RtpSetAfterSortHook(channel->rtpInstance, channel->afterSortHook != nullptr ? AfterSortAdapter : nullptr);
}

void StrmSetIFrameJudge(uint32_t (*judge)(const uint8_t *packet, uint32_t len))
{
    g_judge.store(judge, std::memory_order_release);
    RtpSetIFrameHook(judge);
}

bool StrmRecvBufferHasIFrame(uint32_t strmNo)
{
    bool found = false;
    (void)WithVideoChannel(strmNo, [&found](StrmChannel *channel) {
        if (channel->rtpInstance != 0) {
            (void)RtpGetRecvBuffer(channel->rtpInstance, FindIFrame, &found);
        }
    });
    return found;
}
