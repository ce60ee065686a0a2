// Configuring a stream: the channel record a client sends applied in a fixed order (parameters,
// RTP instance, RTCP channel, local ports bound as a pair, remote addresses, SSRC), the video
// side's channel and parameter record, and the hooks the video processing sets on a channel.
#include <cstring>

#include "rtp_util.h"
#include "strm_addr.h"
#include "strm_channel.h"
#include "strm_keepalive.h"
#include "strm_crypto.h"
#include "strm_model.h"
#include "strm_strategy.h"
#include "strm_video.h"
#include "vyra_mediaprocess_protocol.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_mediaprocess_toolkit.h"
#include "vyra_rtcp.h"
#include "vyra_rtp.h"

namespace {

// Applies a client's channel record to one stream and writes back into it what was used: the local
// ports, a jitter buffer length where it is overridden, and the modify mode.
// MediaProcessConfigParameter drives the work. It logs the record, hands video and aux streams to
// ConfigureVideo, sets up the RTP and RTCP sides, and binds the ports through BindPortPair before
// the remote addresses and SSRC are set. Setter results are dropped, so its return value is 1 only
// for a null record, a stream without a user, or a port pair that could not be bound.
constexpr uint32_t kSendJitterMs = 2000;
constexpr uint32_t kPairRounds = 10;
constexpr uint32_t kMaskedLen = 64;

// Holds an address as MediaIpAdapterFilterIpStr renders it for the log. The constructor copies the
// full MEDIAPROCESS_ADDR_TEXT_LEN bytes and ends the copy itself, so ip must point to an array of
// that length but needs no terminator of its own.
struct Masked {
    explicit Masked(const char *ip)
    {
        char plain[MEDIAPROCESS_ADDR_TEXT_LEN];
        std::memcpy(plain, ip, sizeof(plain));
        plain[sizeof(plain) - 1] = '\0';
        MediaIpAdapterFilterIpStr(plain, text, sizeof(text));
    }
    char text[kMaskedLen] = {};
};

void LogRecord(uint32_t strmNo, uint32_t userId, const MediaProcessChannelParam &p)
{
    STRM_INFO("config stream[%#x] param, userId[%u]", strmNo, userId);
    STRM_INFO("payload[%u] DtmfPayload[%u] ulSsrc[%u] bFixed[%d] bitrate[%u] LineBitrate[%u] jitterbufferMs[%u] "
             "sample[%u] retransTime[%u] snpInterval[%u]",
             p.payload, p.DtmfPayload, p.ulSsrc, p.bFixed, p.bitrate, p.LineBitrate, p.jitterbufferMs, p.sample,
             p.retransTime, p.snpInterval);
    STRM_INFO("snpSwitch[%d] extendId[%u] arq[%d] nack[%d] antiLoss[%d] vidProt[%d]", p.snpSwitch, p.extendId, p.arq,
             p.nack, static_cast<int>(p.antiLoss), static_cast<int>(p.vidProt));
    const Masked lRtp(p.local.rtpAddr), lRtcp(p.local.rtcpAddr), rRtp(p.remote.rtpAddr), rRtcp(p.remote.rtcpAddr);
    // The device name may fill its array without a terminator, so a copy is ended by force before
    // %s reads it.
    char dev[MEDIAPROCESS_ADDR_TEXT_LEN];
    std::memcpy(dev, p.local.dev, sizeof(dev));
    dev[sizeof(dev) - 1] = '\0';
    STRM_INFO("localRtpAddr[%s:%u] localRtcpAddr[%s:%u] portRange[%u-%u]remoteRtpAddr[%s:%u] remoteRtcpAddr[%s:%u] "
             "autoRemote[%d] dev[%s]",
             lRtp.text, p.local.rtpPort, lRtcp.text, p.local.rtcpPort, p.local.portRangeMin, p.local.portRangeMax,
             rRtp.text, p.remote.rtpPort, rRtcp.text, p.remote.rtcpPort, p.autoRemote, dev);
    STRM_INFO("rtpMultiLen[%u] rtpMultiId[%llu] rtcpTxMultiLen[%u] rtcpTxMultiId[%llu] rtcpRxMultiLen[%u] "
             "rtcpRxMultiId[%llu] modifyMode[%d] svcMaxSsrc[%u] svcMinSsrc[%u]",
             p.rtpMultiLen, static_cast<unsigned long long>(p.rtpMultiId), p.rtcpTxMultiLen,
             static_cast<unsigned long long>(p.rtcpTxMultiId), p.rtcpRxMultiLen,
             static_cast<unsigned long long>(p.rtcpRxMultiId), static_cast<int>(p.modifyMode), p.svcMaxSsrc,
             p.svcMinSsrc);
    // The count comes from the client, so it is capped at the array length before it bounds the
    // loop.
    const uint32_t multi = p.multiAddrNum < MEDIAPROCESS_MULTI_ADDR_MAX ? p.multiAddrNum : MEDIAPROCESS_MULTI_ADDR_MAX;
    for (uint32_t i = 0; i < multi; ++i) {
        const Masked mRtp(p.multiAddr[i].rtpAddr), mRtcp(p.multiAddr[i].rtcpAddr);
        STRM_INFO("multi[%d] RtpAddr[%s:%u] RtcpAddr[%s:%u]", static_cast<int>(i), mRtp.text, p.multiAddr[i].rtpPort,
                 mRtcp.text, p.multiAddr[i].rtcpPort);
    }
}

// Maps the record's level to the value the video side takes: 0 gives 2, 1 gives 3, 2 gives 5, and
// anything from 3 up gives 0.
uint32_t AntiLossOf(uint32_t antiLoss)
{
    static const uint32_t kLevels[] = {2, 3, 5};
    return antiLoss < 3 ? kLevels[antiLoss] : 0u;
}

// Fills the video side's own parameter record from the channel record. When the video channel
// cannot be set up it logs and returns without telling the caller, which goes on configuring the
// RTP side.
void ConfigureVideo(uint32_t strmNo, const MediaProcessChannelParam &p)
{
    if (VidInitProcChannel(strmNo) != 0) {
        STRM_ERR("VidInitProcChannel failed strmNo:[%u]!", strmNo);
        return;
    }
    // Zeroed first, so any field not assigned below reaches VidConfigureParam as 0.
    VidCfgParam cfg;
    std::memset(&cfg, 0, sizeof(cfg));
    cfg.strmNo = strmNo;
    cfg.proto = p.vidProt;
    cfg.payload = p.payload;
    cfg.dtmfPayload = p.DtmfPayload;
    cfg.ssrc = p.ulSsrc;
    cfg.isFixed = p.bFixed;
    cfg.bitrate = p.bitrate;
    cfg.lineBitrate = p.LineBitrate;
    cfg.jbms = p.jitterbufferMs;
    cfg.sample = p.sample;
    cfg.extendId = p.extendId;
    cfg.arq = p.arq;
    cfg.nack = p.nack;
    cfg.antiloss = AntiLossOf(p.antiLoss);
    cfg.streamType = MediaProcessStrmMediaType(strmNo);
    (void)VidConfigureParam(&cfg);
}

// The bind flag of the product: always in mode 0, as the record asks in mode 1, never in 2.
uint8_t BindFlag(const MediaProcessChannelParam &p)
{
    switch (MediaProcessGetProduct()) {
    case 0:
        return 1;
    case 1:
        return p.localBindOption == 1 ? 1 : 0;
    default:
        return 0;
    }
}

// Binds RTP and then RTCP d ports apart, moving on to the next pair while the two do not come
// out d apart; 0 when a pair was bound, 1 when ten rounds found none (the record then holds an
// RTP port equal to the RTCP port, as bound last).
uint32_t BindPortPair(uint32_t userId, uint32_t strmNo, MediaProcessChannelParam *p)
{
    // The distance is signed and taken once from the ports asked for, so each round keeps the same
    // spacing: RTP 5000 with RTCP 5001 gives d = -1.
    const int32_t d = static_cast<int32_t>(p->local.rtpPort) - static_cast<int32_t>(p->local.rtcpPort);
    const uint8_t reuse = BindFlag(*p);
    uint16_t rtp = p->local.rtpPort;
    uint16_t rtcp = p->local.rtcpPort;
    for (uint32_t round = 0; round < kPairRounds; ++round) {
        StrmLocalAddrReq req;
        // The port goes in by address, so the bind can hand back another one than was asked for. A
        // request that cannot be filled ends the search at once, with the record's ports as the
        // previous round left them.
        if (!StreamFillSetlocalAddrParam(&req, userId, strmNo, p->local, &rtp, reuse, false)) {
            return 1;
        }
        StreamFillSetlocalCastParam(&req, *p, false);
        const uint32_t rtpRet = StreamSsnBindLoalRtpAddr(&req);
        // RTCP is derived from the RTP port as it stands after the RTP bind, not from the record:
        // 5000 with d = -1 gives 5001. The cast wraps at 16 bits, so 65535 gives 0, whose distance
        // then fails the test below.
        rtcp = static_cast<uint16_t>(static_cast<int32_t>(rtp) - d);
        if (!StreamFillSetlocalAddrParam(&req, userId, strmNo, p->local, &rtcp, reuse, true)) {
            return 1;
        }
        StreamFillSetlocalCastParam(&req, *p, true);
        req.option = p->rtcpAddrOption;
        const uint32_t rtcpRet = StreamSsnBindLoalRtcpAddr(&req);
        // Written back in every completed round, bound or not, because the caller's record has to
        // show the ports last tried.
        p->local.rtpPort = rtp;
        p->local.rtcpPort = rtcp;
        // Both binds must succeed and the ports must still be d apart, since either bind may have
        // changed its port.
        if (rtpRet == 0 && rtcpRet == 0 && static_cast<int32_t>(rtp) - static_cast<int32_t>(rtcp) == d) {
            return 0;
        }
        // The next round starts from this round's RTCP port: after 5000 and 5001 it tries 5001 and
        // 5002.
        rtp = rtcp;
    }
    // Reported as a failure: a stream started on these ports would send from a port it does
    // not hold.
    p->local.rtpPort = p->local.rtcpPort;
    STRM_ERR("strm %#x no port pair %d apart bound in %u rounds", strmNo, static_cast<int>(d), kPairRounds);
    return 1;
}

} // namespace

extern "C" uint32_t MediaProcessConfigParameter(uint32_t strmNo, MediaProcessChannelParam *p)
{
    const int32_t user = StrmGetUserIdOfStream(strmNo);
    // Nothing has been touched yet on this path, so a stream without a user leaves both the stream
    // and the record unchanged.
    if (p == nullptr || user <= 0) {
        return 1;
    }
    const uint32_t userId = static_cast<uint32_t>(user);
    // Logged before any step below rewrites a field, so the log shows what the client sent.
    LogRecord(strmNo, userId, *p);
    const uint32_t type = MediaProcessStrmMediaType(strmNo);
    const uint32_t dir = MediaProcessStrmDirection(strmNo);
    // This runs before the jitter override further down, so the video side gets the client's
    // jitterbufferMs while the RTP channel may get 2000.
    if (type == MEDIAPROCESS_MEDIA_VIDEO || type == MEDIAPROCESS_MEDIA_AUX) {
        ConfigureVideo(strmNo, *p);
    }
    (void)StreamSetTransportKind(strmNo, p->transportKind);
    (void)StreamSetPayloadType(strmNo, p->payload);
    (void)StreamSetMaxUserBandwidth(userId, p->LineBitrate);
    // Only a receive stream also sets the bandwidth of its session; the stream's own bandwidth is
    // set in both branches.
    if (dir == MEDIAPROCESS_DIR_RECV) {
        (void)StreamSsnSetBandwidth(userId, type, p->sessionBandwidth);
        (void)StreamSetBandwidth(strmNo, p->bitrate);
    } else {
        (void)StreamSetBandwidth(strmNo, p->bitrate);
        // A video or aux sender gets 2000 ms whatever the client asked for, and the new value
        // stays in the record. Audio senders and receive streams keep the client's value.
        if (dir == MEDIAPROCESS_DIR_SEND && type != MEDIAPROCESS_MEDIA_AUDIO) {
            p->jitterbufferMs = kSendJitterMs;
        }
    }
    StreamCreateRtpChannel(strmNo);
    (void)StreamSetJitterAndClock(strmNo, p->jitterbufferMs, p->sample);
    (void)StreamSetRtpBit1x(strmNo, dir, p->extendId);
    (void)StreamSetRetrans(strmNo, p->nack, p->arq);
    // A length of 0 means no multiplex header for that direction, and the setter is not called.
    if (p->rtcpTxMultiLen != 0) {
        (void)StreamSsnSetMultiplexHdr(userId, strmNo, MEDIAPROCESS_DIR_SEND, p->rtcpTxMultiId, p->rtcpTxMultiLen);
    }
    if (p->rtcpRxMultiLen != 0) {
        (void)StreamSsnSetMultiplexHdr(userId, strmNo, MEDIAPROCESS_DIR_RECV, p->rtcpRxMultiId, p->rtcpRxMultiLen);
    }
    StreamSetMultiplex(strmNo, p->rtpMultiId, p->rtpMultiLen);
    StreamSetAntiPktLoss(strmNo, p->antiLoss);
    // Copied and ended by force, as the field may lack a terminator. The copy is used twice, for
    // creating the RTCP channel here and for the remote address after the bind.
    char remoteRtcp[MEDIAPROCESS_ADDR_TEXT_LEN];
    std::memcpy(remoteRtcp, p->remote.rtcpAddr, sizeof(remoteRtcp));
    remoteRtcp[sizeof(remoteRtcp) - 1] = '\0';
    (void)StreamSsnCreateRtcpByTxAddr(userId, strmNo, remoteRtcp, p->remote.rtcpPort, p->local.rtcpPort,
                                      p->rtcpByTxAddr);

    // A failed bind does not stop the configuration: the remaining steps still run and the failure
    // is returned at the very end.
    const uint32_t result = BindPortPair(userId, strmNo, p);

    char remoteRtp[MEDIAPROCESS_ADDR_TEXT_LEN];
    std::memcpy(remoteRtp, p->remote.rtpAddr, sizeof(remoteRtp));
    remoteRtp[sizeof(remoteRtp) - 1] = '\0';
    // Port 0 means the client gave no remote address, so the current one is left alone. The RTCP
    // address below follows the same rule.
    if (p->remote.rtpPort != 0) {
        (void)StreamSsnSetRtpRmtAddr(userId, strmNo, p->remote.rtpPort, remoteRtp);
    }
    if (p->remote.rtcpPort != 0) {
        (void)StreamSsnSetRtcpRmtAddr(userId, strmNo, p->remote.rtcpPort, remoteRtcp);
    }
    (void)StreamSsnConfigSnp(userId, p->snpSwitch != 0 ? p->snpInterval : 0u);
    StreamSetMultiplexToTransport(strmNo);
    (void)StreamSetSSRC(strmNo, p->ulSsrc, p->bFixed);
    StreamRefreshSsrc(strmNo, p->ulSsrc, p->bFixed);
    StreamSetSvcFlag(strmNo, p->bFixed);
    (void)StreamSsnSetRestrictSsrc(userId, strmNo, p->svcMaxSsrc, p->svcMinSsrc);
    // The client's modify mode is overwritten with 1, both in the record and in the session.
    p->modifyMode = 1;
    (void)StreamSsnSetRedirectModifyMode(userId, strmNo, 1);
    (void)StreamSsnSetAutoRemoteAddressMode(strmNo, p->autoRemote);
    StreamSetRecoverDelay(strmNo, p->retransTime);
    // The RTCP channel handle is read and used under the channel lock, so it cannot be swapped by
    // another holder of that lock between the test and the call.
    if (dir == MEDIAPROCESS_DIR_RECV) {
        StrmChannel *channel = StrmGetChannel(strmNo);
        if (StrmLockChannel(channel)) {
            if (channel->rtcpChannel != 0) {
                (void)RtcpSetAntiLoss(channel->rtcpChannel, p->antiLoss);
            }
            StrmUnlockChannel(channel);
        }
    }
    return result;
}
