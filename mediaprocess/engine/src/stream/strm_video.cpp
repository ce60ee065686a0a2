// The video processing's view of a stream channel. The processing itself comes with the video
// engine; until then a video channel is accepted with its parameters logged and kept by nobody.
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

int32_t RecoveryAdapter(void *owner, uint32_t handle, QueueBuffer *, uint32_t *, uint32_t)
{
    (void)handle;
    auto *session = static_cast<StrmSession *>(owner);
    if (session == nullptr) {
        return -1;
    }
    StrmLock guard;
    for (StrmChannel &channel : session->channels) {
        if (channel.session != nullptr && channel.rtpInstance == handle && channel.recvRecoveryHook != nullptr) {
            channel.recvRecoveryHook(channel.strmNo);
            break;
        }
    }
    return -1; // the instance chooses the numbers itself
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

uint32_t VidInitProcChannel(uint32_t strmNo)
{
    STRM_INFO("[%s][%d]:VidInitProcChannel in [%u]", __func__, __LINE__, strmNo);
    if (!MediaProcessStrmNoIsVideo(strmNo)) {
        STRM_ERR("[%s][%d]:this rtp channel is not video channel", __func__, __LINE__);
        return 1;
    }
    const uint32_t dir = MediaProcessStrmDirection(strmNo);
    return dir == MEDIAPROCESS_DIR_SEND || dir == MEDIAPROCESS_DIR_RECV ? 0u : 1u;
}

uint32_t VidConfigureParam(const VidCfgParam *cfg)
{
    STRM_INFO("[%s][%d]:ConfigureParam in", __func__, __LINE__);
    if (cfg == nullptr) {
        STRM_ERR("[%s][%d]:VidConfigureParam, but vidCfgParam is null!", __func__, __LINE__);
        return 1;
    }
    STRM_INFO("[%s][%d]:vid, stmno[%x], proto[%d] dir[%x], pram payload[%u], dtmfPayload[%u], ssrc[%u], isFixed[%d]\n"
             "bitrate[%u], lineBitrate[%u], jbms[%u], sample[%u], extendId[%u], arq[%d]antiloss[%d], streamType[%u]",
             __func__, __LINE__, cfg->strmNo, static_cast<int>(cfg->proto), MediaProcessStrmDirection(cfg->strmNo),
             cfg->payload, cfg->dtmfPayload, cfg->ssrc, cfg->isFixed, cfg->bitrate, cfg->lineBitrate, cfg->jbms,
             cfg->sample, cfg->extendId, cfg->arq, static_cast<int>(cfg->antiloss), cfg->streamType);
    STRM_INFO("[%s][%d]:VidConfigureParam success!", __func__, __LINE__);
    return 0;
}

uint32_t StrmSetPacketHook(uint32_t strmNo, StrmPacketHook hook)
{
    return WithVideoChannel(strmNo, [hook](StrmChannel *channel) { channel->packetHook = hook; });
}

uint32_t StrmSetReadHook(uint32_t strmNo, StrmReadHook hook)
{
    return WithVideoChannel(strmNo, [hook](StrmChannel *channel) { channel->readHook = hook; });
}

uint32_t StrmSetRecvRecoveryHook(uint32_t strmNo, void (*hook)(uint32_t strmNo))
{
    return WithVideoChannel(strmNo, [hook](StrmChannel *channel) {
        channel->recvRecoveryHook = hook;
        if (channel->rtpInstance != 0) {
            (void)RtpSetCreateRecvRecovery(channel->rtpInstance, hook != nullptr ? RecoveryAdapter : nullptr);
        }
    });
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
