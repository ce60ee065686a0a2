// Stream channel parameters, the channel's RTP instance, and enabling and disabling a stream:
// every value lands in the channel first and reaches the instance at once when there is one,
// else with the per-media set-up when the stream is enabled.
#include "strm_channel.h"
#include "strm_pass.h"
#include "strm_stats.h"

#include <cstring>

#include "rtp_util.h"
#include "strm_addr.h"
#include "strm_crypto.h"
#include "strm_feedback.h"
#include "strm_strategy.h"
#include "strm_timing.h"
#include "strm_keepalive.h"
#include "strm_pass.h"
#include "strm_model.h"
#include "strm_video.h"
#include "vyra_hid_link.h"
#include "vyra_mediaprocess_protocol.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_mediaprocess_toolkit.h"
#include "vyra_rtcp.h"
#include "vyra_rtp.h"
#include "vyra_rtp_com.h"
#include "vyra_rtp_transport.h"

namespace {

constexpr uint32_t kProductFixedSsrc = 2;

StrmUser *OwnerOf(const StrmChannel *channel)
{
    return channel->session != nullptr ? channel->session->owner : nullptr;
}

bool IsSend(uint32_t strmNo)
{
    return MediaProcessStrmDirection(strmNo) == MEDIAPROCESS_DIR_SEND;
}

// Payload type, bandwidth and SSRC as the channel holds them.
void ApplyCommon(const StrmChannel *channel)
{
    const uint32_t rtp = channel->rtpInstance;
    (void)RtpSetClockRate(rtp, channel->clockRate);
    (void)RtpSetPayload(rtp, channel->payloadType);
    (void)RtpSetBandwidth(rtp, channel->bandwidth);
    if (channel->ssrc != 0 || channel->ssrcFixed != 0) {
        (void)RtpSetSsrcValue(rtp, channel->ssrc, channel->ssrcFixed);
    }
}

void SetupAudio(StrmChannel *channel)
{
    StrmSetTimingHooks(channel);
    StrmSetFeedback(channel);
    ApplyCommon(channel);
    if (channel->jitterMs != 0) {
        (void)RtpUpdateJitterBuffer(channel->rtpInstance, channel->jitterMs);
    }
}

void SetupVideo(StrmChannel *channel)
{
    StrmSession *session = channel->session;
    if (IsSend(channel->strmNo) && channel->transportKind != 1) {
        (void)StrmStrgyInitTxQCtrl(&channel->txq, channel, 1);
    }
    (void)RtpConfigCache(channel->rtpInstance, StrmCacheModeOf(channel));
    if (channel->jitterMs != 0) {
        (void)RtpUpdateJitterBuffer(channel->rtpInstance, channel->jitterMs);
    }
    StrmSetTimingHooks(channel);
    StrmSetFeedback(channel);
    ApplyCommon(channel);
    StrmApplyRecvHooks(channel);
    // The aux send stream picks up where the last one stopped, so the far end sees one
    // continuing sequence across a disable and enable.
    if (session->mediaType == MEDIAPROCESS_MEDIA_AUX && IsSend(channel->strmNo) && session->auxSsrc != 0) {
        (void)RtpSetSsrcValue(channel->rtpInstance, session->auxSsrc, 0);
        (void)RtpSetOriginalTimeStamp(channel->rtpInstance, session->auxMaxTs);
        (void)RtpSetOriginalSeqNum(channel->rtpInstance, session->auxMaxSeq);
    }
}

void SwitchTransports(StrmChannel *channel, uint8_t on)
{
    if (channel->rtpTransport != 0 && channel->rtpInstance != 0) {
        (void)TransportUserControl(channel->rtpTransport, channel->rtpInstance, on);
    }
    (void)RtpSetIsRunning(channel->rtpInstance, on);
    if (channel->rtcpTransport != 0 && channel->rtcpChannel != 0) {
        (void)TransportUserControl(channel->rtcpTransport, channel->rtcpChannel, on);
    }
}

} // namespace

uint32_t StreamSetPayloadType(uint32_t strmNo, uint8_t pt)
{
    return StrmWithChannel(strmNo, 1u, [pt](StrmChannel *channel) {
        channel->payloadType = pt;
        if (channel->rtpInstance != 0) {
            return RtpSetPayload(channel->rtpInstance, pt);
        }
        return 0u;
    });
}

uint32_t StreamSetExemptPayloadType(uint32_t strmNo, uint8_t pt)
{
    return StrmWithChannel(strmNo, 1u, [pt](StrmChannel *channel) {
        channel->exemptPayloadType = pt;
        return 0u;
    });
}

uint32_t StreamSetBandwidth(uint32_t strmNo, uint32_t kbps)
{
    return StrmWithChannel(strmNo, 1u, [strmNo, kbps](StrmChannel *channel) {
        channel->bandwidth = kbps;
        StrmUser *user = channel->session->owner;
        if (IsSend(strmNo) && user != nullptr && kbps > user->maxBandwidth) {
            STRM_INFO("strm %#x bandwidth %u over user max %u", strmNo, kbps, user->maxBandwidth);
            user->maxBandwidth = kbps;
            StrgyUpdateUserLimits(user);
        }
        if (channel->rtpInstance != 0) {
            return RtpSetBandwidth(channel->rtpInstance, kbps);
        }
        return 0u;
    });
}

uint32_t StreamSetJitterAndClock(uint32_t strmNo, uint32_t jitterMs, uint32_t clockRate)
{
    return StrmWithChannel(strmNo, 1u, [jitterMs, clockRate](StrmChannel *channel) {
        channel->jitterMs = jitterMs;
        if (clockRate != 0) {
            channel->clockRate = clockRate;
        }
        if (channel->rtpInstance != 0) {
            (void)RtpUpdateJitterBuffer(channel->rtpInstance, jitterMs);
            return RtpSetClockRate(channel->rtpInstance, channel->clockRate);
        }
        return 0u;
    });
}

uint32_t StreamSetTransportKind(uint32_t strmNo, uint32_t kind)
{
    return StrmWithChannel(strmNo, 1u, [strmNo, kind](StrmChannel *channel) {
        channel->transportKind = kind;
        // The screen user's received video over the USB HID link: the key's stream goes to the
        // bound queue. A send stream's queue is its encoder's, which must not get the key's data.
        const StrmUser *user = OwnerOf(channel);
        if (kind == 1 && user != nullptr && user->appId == STRM_APP_SCREEN &&
            MediaProcessStrmMediaType(strmNo) == MEDIAPROCESS_MEDIA_VIDEO &&
            MediaProcessStrmDirection(strmNo) != MEDIAPROCESS_DIR_SEND) {
            StartHidStreamRecv(channel->boundQueue);
        }
        return 0u;
    });
}

uint32_t StreamSetRetrans(uint32_t strmNo, uint8_t nack, uint8_t arq)
{
    return StrmWithChannel(strmNo, 1u, [nack, arq](StrmChannel *channel) {
        channel->session->enableNack = nack;
        channel->session->enableArq = arq;
        // The H.460 keep-alive path carries no ARQ requests.
        if (StrmGetH460Mode() != 0) {
            STRM_INFO("h460 mode not support ARQ");
            channel->session->enableArq = 0;
        }
        return 0u;
    });
}

uint32_t StreamSetRtpBit1x(uint32_t strmNo, uint32_t direction, uint32_t extId)
{
    if (direction >= STRM_DIRECTIONS) {
        STRM_ERR("error dir %d", static_cast<int>(direction));
        return 1;
    }
    return StrmWithChannel(strmNo, 1u, [direction, extId](StrmChannel *channel) {
        channel->session->ext[direction] = extId;
        return 0u;
    });
}

uint32_t StreamSetMaxUserBandwidth(uint32_t userId, uint32_t kbps)
{
    StrmLock guard;
    StrmUser *user = StrmGetUser(userId);
    if (user == nullptr) {
        STRM_ERR("Not found userid %u", userId);
        return 1;
    }
    if (kbps != 0 || user->maxBandwidth == 0) {
        user->maxBandwidth = kbps;
        StrgyUpdateUserLimits(user);
    }
    return 0;
}

uint32_t StreamSsnSetBandwidth(uint32_t userId, uint32_t mediaType, uint32_t kbps)
{
    StrmLock guard;
    StrmUser *user = StrmGetUser(userId);
    if (user == nullptr) {
        STRM_ERR("Not found user %u", userId);
        return 1;
    }
    if (mediaType >= STRM_SESSION_NUM || user->sessions[mediaType].owner == nullptr) {
        STRM_ERR("Not found session type=%u", mediaType);
        return 1;
    }
    user->sessions[mediaType].sessionRate = kbps;
    return 0;
}

void StreamSetRecoverDelay(uint32_t strmNo, uint32_t level)
{
    (void)StrmWithChannel(strmNo, 1u, [strmNo, level](StrmChannel *channel) {
        const uint32_t rtp = channel->rtpInstance;
        if (rtp == 0) {
            return 1u;
        }
        const StrmUser *user = OwnerOf(channel);
        const bool screen = user != nullptr && user->appId == STRM_APP_SCREEN;
        const uint32_t dir = MediaProcessStrmDirection(strmNo);
        const bool recv = screen && dir == MEDIAPROCESS_DIR_RECV;
        const bool send = screen && dir == MEDIAPROCESS_DIR_SEND;
        (void)RtpSetRecoverDelayLevel(rtp, recv ? (level != 0 ? level : 100u) : 0u);
        (void)RtpSetRetransTime(rtp, send ? level : 0u, send ? 1u : 0u, send ? 1u : 0u);
        if (level == 0) {
            (void)RtpSetRecoverDelayLevelByNetAdaptCompatible(rtp);
        }
        (void)RtpSetMaxRetransNumByNetAdaptCompatible(rtp);
        return 0u;
    });
}

void StreamCreateRtpChannel(uint32_t strmNo)
{
    StrmChannel *channel = StrmGetChannel(strmNo);
    if (channel == nullptr) {
        STRM_ERR("Not found stream channel %#x", strmNo);
        return;
    }
    if (!StrmLockChannel(channel)) {
        STRM_ERR("strm[0x%x] create rtp channel fail, Channel invalid", strmNo);
        return;
    }
    if (channel->strmNo == strmNo && channel->rtpInstance == 0) {
        StrmSession *session = channel->session;
        if (RtpCreateInstance(session, session->lock, RTP_COM_TYPE_RTP, MediaProcessStrmDirection(strmNo),
                              &channel->rtpInstance, strmNo, 0) != 0) {
            STRM_ERR("strm[0x%x] Create rtp channel faild", strmNo);
            channel->rtpInstance = 0;
        } else {
            uint32_t queue = 0xFFFFFFFFu;
            StrmUser *user = session->owner;
            for (uint32_t i = 0; user != nullptr && i < user->codecQueueCount; ++i) {
                if (user->codecQueues[i].strmNo == strmNo) {
                    queue = user->codecQueues[i].queueId;
                    break;
                }
            }
            (void)RtpSetQueueId(channel->rtpInstance, queue);
        }
    }
    StrmUnlockChannel(channel);
}

uint32_t StreamSetSSRC(uint32_t strmNo, uint32_t ssrc, uint8_t fixed)
{
    return StrmWithChannel(strmNo, 1u, [strmNo, ssrc, fixed](StrmChannel *channel) {
        if (fixed == 0 && channel->ssrc == 0) {
            return 0u;
        }
        if (channel->ssrc != ssrc || channel->ssrcFixed != fixed) {
            STRM_INFO("stream:%#x, ssrc:%#x, fix:%d", strmNo, ssrc, static_cast<int>(fixed));
        }
        channel->ssrc = ssrc;
        channel->ssrcFixed = fixed;
        if (channel->rtpInstance != 0) {
            return RtpSetSsrcValue(channel->rtpInstance, ssrc, fixed);
        }
        return 0u;
    });
}

void StreamRefreshSsrc(uint32_t strmNo, uint32_t ssrc, uint8_t flag)
{
    if (strmNo < 0x10100u || strmNo > 0x101FEu || ssrc == 0 || flag == 0 || MediaProcessGetProduct() != 0) {
        return;
    }
    StrmLock guard;
    StrmChannel *channel = StrmGetChannel(strmNo);
    if (channel == nullptr || channel->session == nullptr) {
        return;
    }
    for (StrmChannel &other : channel->session->channels) {
        if (&other == channel || other.session == nullptr || !IsSend(other.strmNo) || other.ssrc != ssrc ||
            other.ssrcFixed == 0 || other.rtpInstance == 0) {
            continue;
        }
        const uint32_t ts = RtpGetMaxTs(other.rtpInstance);
        const uint32_t seq = RtpGetMaxSeq(other.rtpInstance);
        STRM_INFO("update stm %#x ssrc %#x 's seq into %u, clear %#x 's ssrc", strmNo, ssrc, seq, other.strmNo);
        if (channel->rtpInstance != 0) {
            (void)RtpSetOriginalTimeStamp(channel->rtpInstance, ts);
            (void)RtpSetOriginalSeqNum(channel->rtpInstance, seq);
        }
        (void)StreamSetSSRC(other.strmNo, 0, 1);
        return;
    }
}

void StreamDiscardRecvBuffer(uint32_t strmNo, uint32_t first, uint32_t last)
{
    STRM_INFO("video stream %#x discard buffer from %u to %u", strmNo, first, last);
    (void)StrmWithChannel(strmNo, 1u, [first, last](StrmChannel *channel) {
        if (channel->rtpInstance != 0) {
            RtpDiscardRecvBuffer(channel->rtpInstance, first, last);
        }
        return 0u;
    });
}

uint32_t StreamGetLatestRecvBuffer(uint32_t strmNo, QueueBuffer **out)
{
    return StrmWithChannel(strmNo, 1u, [out](StrmChannel *channel) {
        return channel->rtpInstance != 0 && out != nullptr ? RtpGetLatestRecvBuffer(channel->rtpInstance, out) : 1u;
    });
}

uint32_t StreamGetInstanceCounters(uint32_t strmNo, uint32_t *windowUs, uint32_t *meanUs)
{
    return StrmWithChannel(strmNo, 1u, [windowUs, meanUs](StrmChannel *channel) {
        return channel->rtpInstance != 0 ? RtpGetInstanceCounters(channel->rtpInstance, windowUs, meanUs) : 1u;
    });
}

uint32_t StreamUpdateJitterWindow(uint32_t strmNo, uint32_t *windowUs, uint32_t *meanUs)
{
    return StrmWithChannel(strmNo, 1u, [windowUs, meanUs](StrmChannel *channel) {
        return channel->rtpInstance != 0 ? RtpUpdateJitterWindow(channel->rtpInstance, windowUs, meanUs) : 1u;
    });
}

uint32_t StreamRecvBuffer(uint32_t strmNo, QueueBuffer **out, uint32_t mode)
{
    return StrmWithChannel(strmNo, 1u, [out, mode](StrmChannel *channel) {
        return channel->rtpInstance != 0 && out != nullptr ? RtpRecvBuffer(channel->rtpInstance, out, mode) : 1u;
    });
}

uint32_t StrmCacheModeOf(const StrmChannel *channel)
{
    const StrmSession *session = channel->session;
    if (session->enableNack != 0) {
        return RTP_CACHE_NACK;
    }
    if (session->enableArq != 0) {
        return RTP_CACHE_ARQ;
    }
    return channel->jitterMs != 0 ? RTP_CACHE_SORT : RTP_CACHE_ONLY;
}

bool StrmEnableSetup(StrmChannel *channel)
{
    switch (channel->session->mediaType) {
    case MEDIAPROCESS_MEDIA_AUDIO:
        SetupAudio(channel);
        return true;
    case MEDIAPROCESS_MEDIA_VIDEO:
    case MEDIAPROCESS_MEDIA_AUX:
        SetupVideo(channel);
        return true;
    default:
        return false;
    }
}

uint32_t StreamDisableStrm(uint32_t strmNo, uint32_t deleting)
{
    if (deleting == 0) {
        STRM_INFO("Disable stream:%#x", strmNo);
    }
    if (!MediaProcessStrmNoIsValid(strmNo) || StrmGetChannel(strmNo) == nullptr) {
        return 1;
    }
    if (deleting == 0 && MediaProcessGetProduct() == kProductFixedSsrc && IsSend(strmNo) &&
        MediaProcessStrmMediaType(strmNo) == MEDIAPROCESS_MEDIA_VIDEO) {
        StrmChannel *channel = StrmGetChannel(strmNo);
        if (channel != nullptr && channel->ssrcFixed != 0) {
            (void)StreamSetSSRC(strmNo, 0, 1);
        }
    }
    return StrmWithChannel(strmNo, 1u, [strmNo, deleting](StrmChannel *channel) {
        if (channel->enabled == 0) {
            if (deleting == 0) {
                STRM_INFO("stream:%#x is not enable, just return", strmNo);
            }
            return 0u;
        }
        channel->enabled = 0;
        StrmStrgyStopTxQCtrl(&channel->txq);
        StrmSession *session = channel->session;
        if (session->mediaType == MEDIAPROCESS_MEDIA_AUX && IsSend(strmNo) && channel->rtpInstance != 0) {
            session->auxSsrc = RtpGetSSRC(channel->rtpInstance);
            session->auxMaxTs = RtpGetMaxTs(channel->rtpInstance);
            session->auxMaxSeq = RtpGetMaxSeq(channel->rtpInstance);
            session->auxRemote = channel->remoteRtpInUse;
        }
        StrmUser *user = session->owner;
        const uint32_t dir = MediaProcessStrmDirection(strmNo);
        if (user != nullptr && user->enabledStreams[dir] != 0) {
            user->enabledStreams[dir] -= 1;
            StrmWakeRecvThread(); // the screen's send pass may stop riding on it
        }
        SwitchTransports(channel, 0);
        if (channel->rtpInstance != 0) {
            if (user != nullptr && user->appId != STRM_APP_CONF && user->appId != STRM_APP_RDC) {
                char dump[MEDIAPRO_LOG_LINE_LEN];
                if (RtpChannelLogPrint(channel->rtpInstance, dump, sizeof(dump)) == 0) {
                    MediaProStreamLog(MEDIAPRO_LOG_INFO, "MP", __FILE__, __LINE__, "StreamDisableStrmDebug %s", dump);
                }
            }
            (void)RtpResetStatistics(channel->rtpInstance);
            if (user != nullptr && user->appId == STRM_APP_WIREDLESS &&
                session->mediaType == MEDIAPROCESS_MEDIA_VIDEO && dir == MEDIAPROCESS_DIR_RECV) {
                (void)RtpResetSeqNum(channel->rtpInstance);
            }
        }
        return 0u;
    });
}

extern "C" {

uint32_t MediaProcessEnableStrm(uint32_t strmNo)
{
    StrmChannel *channel = StrmGetChannel(strmNo);
    if (channel == nullptr) {
        STRM_ERR("Not found stream channel %#x", strmNo);
        return 1;
    }
    STRM_INFO("StreamEnableStrm %#x RtpChannel[%#x] RtcpChannel[%#x] RtpTransport[%#x] RtcpTransport[%#x]", strmNo,
             channel->rtpInstance, channel->rtcpChannel, channel->rtpTransport, channel->rtcpTransport);
    if (!StrmLockChannel(channel)) {
        STRM_ERR("Channel invalid");
        return 1;
    }
    if (channel->strmNo != strmNo) {
        StrmUnlockChannel(channel);
        STRM_ERR("Channel invalid");
        return 1;
    }
    if (channel->enabled != 0) {
        STRM_INFO("StreamEnableStrm %#x， strm is aready enable", strmNo);
        StrmUnlockChannel(channel);
        return 0;
    }
    channel->enabled = 1;
    if (channel->rtcpChannel != 0) {
        const uint32_t ret = RtcpAttachRtpChannel(channel->rtcpChannel, channel->rtpInstance);
        if (ret != 0) {
            STRM_ERR("Attach channel failed");
            STRM_ERR("Enable %#x channel error %s", strmNo, "STRM_ERR_ENABLECHANNEL");
            RtpDestoryInstance(&channel->rtpInstance);
            channel->enabled = 0;
            StrmUnlockChannel(channel);
            return ret;
        }
    } else {
        STRM_INFO("RtcpAttachRtpChannel fail,hRtcpChannel is null");
    }
    if (OwnerOf(channel) != nullptr) {
        (void)StreamSsnSetRedirectModifyMode(OwnerOf(channel)->userId, strmNo, 1);
    }
    SwitchTransports(channel, 1);
    strmSetCryptoChannelSession(channel->rtpInstance, g_encryptionSession, channel->session, channel);
    strmSetCryptoChannelSession(channel->rtcpChannel, g_encryptionSession, channel->session, channel);
    StrmUser *user = channel->session->owner;
    if (user != nullptr) {
        user->enabledStreams[MediaProcessStrmDirection(strmNo)] += 1;
        StrmWakeRecvThread(); // the screen's send pass may ride on it from now on
    }
    if (!StrmEnableSetup(channel)) {
        STRM_ERR("Enable %#x channel error %s", strmNo, "STRM_ERR_ENABLECHANNEL");
        RtpDestoryInstance(&channel->rtpInstance);
        StrmUnlockChannel(channel);
        return 1;
    }
    StrmStartNatKeepAlive(channel->session);
    StrmStartChannelLog(channel);
    StrmUnlockChannel(channel);
    // The send pass runs while a stream is enabled: it sleeps (its thread or tick gone) without.
    StrmStartSendMachinery();
    return 0;
}

uint32_t MediaProcessDisableStrm(uint32_t strmNo)
{
    return StreamDisableStrm(strmNo, 0);
}

} // extern "C"
