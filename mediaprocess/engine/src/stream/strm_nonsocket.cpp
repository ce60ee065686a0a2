// The aux session's non-socket mode.
#include "strm_nonsocket.h"

#include <cstring>

#include "rtp_pool.h"
#include "strm_addr.h"
#include "strm_model.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_rtp_com.h"

namespace {

// Carries the aux session's packets through application queues by registering callbacks on its
// transports. MediaProcessEnableSocketBypass finds the stream's user, and
// StreamSsnEnableNonSocketMode then stores the queue ids in the session and makes missing
// transports. From then on a transport calls one of the two StrmAux callbacks, and both end in
// SndRecv, which picks a queue from the ids in the session. The ids are therefore written before
// any callback is registered.
constexpr uint32_t kRtpRecv = 0;
constexpr uint32_t kRtcpRecv = 1;
constexpr uint32_t kRtpSend = 2;
constexpr uint32_t kRtcpSend = 3;

// Receive: the next packet of the receive queue, as if it came from the far end. Send: a copy
// in a buffer of the send queue's own pool, written to that queue.
uint32_t SndRecv(StrmSession *session, uint32_t op, QueueBuffer **packet, TransSockAddr *peer, bool rtcp)
{
    // On receive *packet is only an output and may be null on entry; the send branch checks it
    // separately.
    if (session == nullptr || packet == nullptr) {
        return 1;
    }
    if (op == TRANS_EXT_RECV) {
        // Queue id 0 means no queue, so the read reports nothing waiting. For example, RTCP
        // receive uses slot 1 and RTP receive slot 0.
        const uint32_t queue = session->nonSocketQueues[rtcp ? kRtcpRecv : kRtpRecv];
        *packet = queue != 0 ? RtpQueueReadOne(queue, 0) : nullptr;
        if (*packet == nullptr) {
            return 1;
        }
        if (peer != nullptr) {
            *peer = rtcp ? session->remoteRtcp : session->remoteRtp;
        }
        return 0;
    }
    if (op != TRANS_EXT_SEND || *packet == nullptr) {
        return 1;
    }
    // With rtcp set this takes slot 3, otherwise slot 2. An id of 0 leaves copy null and ends in
    // the allocation error below.
    const uint32_t queue = session->nonSocketQueues[rtcp ? kRtcpSend : kRtpSend];
    QueueBuffer *copy = queue != 0 ? OsShmAdvancedMemAllocBuffer(queue, 0) : nullptr;
    if (copy == nullptr) {
        STRM_ERR("AllocBuffer failed");
        return 1;
    }
    if (RtpApiDeepCopyBuffer(*packet, copy) != 0) {
        STRM_ERR("error copy");
        (void)OsShmAdvancedMemFreeBuffer(copy);
        return 1;
    }
    // After a successful write the copy belongs to the queue and must not be freed here; on
    // failure it is still ours. The caller's packet is left alone on every path.
    if (RtpQueueWriteOne(queue, copy) != 0) {
        STRM_ERR("error send");
        (void)OsShmAdvancedMemFreeBuffer(copy);
        return 1;
    }
    return 0;
}

// The session's transport for the channel, made when the channel has none; 0 when none can be.
uint32_t EnsureTransport(StrmSession *session, uint32_t *slot, bool rtcp)
{
    // A transport already in the slot is returned as it is, without registering it with the
    // session again.
    if (*slot != 0) {
        return *slot;
    }
    uint32_t transport = 0;
    if (RtpCreateInstance(session, session->lock, RTP_COM_TYPE_TRANSPORT, 0, &transport, 0, 0) != 0) {
        return 0;
    }
    *slot = transport;
    StreamAddSessionTransport(transport, session, rtcp ? 1u : 0u);
    return transport;
}

} // namespace

uint32_t StrmAuxRtpNonSocketSndRecv(void *owner, uint32_t, uint32_t op, QueueBuffer **packet, TransSockAddr *peer,
                                    const TransSockAddr *)
{
    return SndRecv(static_cast<StrmSession *>(owner), op, packet, peer, false);
}

uint32_t StrmAuxRtcpNonSocketSndRecv(void *owner, uint32_t, uint32_t op, QueueBuffer **packet, TransSockAddr *peer,
                                     const TransSockAddr *)
{
    return SndRecv(static_cast<StrmSession *>(owner), op, packet, peer, true);
}

uint32_t StreamSsnEnableNonSocketMode(uint32_t userId, uint32_t strmNo, uint8_t enable, const uint32_t *queues)
{
    const uint32_t type = MediaProcessStrmMediaType(strmNo);
    // After this check type is the aux index, which is used below to pick the user's session.
    if (type != MEDIAPROCESS_MEDIA_AUX) {
        STRM_ERR("Type error %u", type);
        return 1;
    }
    STRM_INFO("Enable nonsocket mode, user:%u type:%d enable:%d", userId, static_cast<int>(type),
              static_cast<int>(enable));
    StrmLock guard;
    StrmUser *user = StrmGetUser(userId);
    if (user == nullptr) {
        STRM_ERR("Not found user %u", userId);
        return 1;
    }
    StrmSession *session = &user->sessions[type];
    if (session->owner == nullptr) {
        STRM_ERR("Not found session type=%u", type);
        return 1;
    }
    StrmChannel *channel = StrmGetChannel(strmNo);
    // The channel must belong to the session found above and still carry this stream number, so
    // another session's channel is never changed.
    if (channel == nullptr || channel->session != session || channel->strmNo != strmNo) {
        STRM_ERR("Not found strm[%#x]'s channel", strmNo);
        return 1;
    }
    // Null keeps the ids stored earlier, so a call can switch the mode without passing them again.
    if (queues != nullptr) {
        std::memcpy(session->nonSocketQueues, queues, sizeof(session->nonSocketQueues));
    }
    if (channel->rtpTransport == 0) {
        const uint32_t transport = EnsureTransport(session, &channel->rtpTransport, false);
        if (transport == 0) {
            STRM_ERR("Create rtp transport error");
            return 1;
        }
        // Every stream of the session with an instance and no transport of its own shares it.
        for (StrmChannel &other : session->channels) {
            // Streams without an RTP instance have nothing to bind to the transport.
            if (other.session != session || other.rtpInstance == 0) {
                continue;
            }
            // Each stream that joins takes its own reference; one holding a different transport
            // keeps it and is not reconfigured.
            if (other.rtpTransport == 0) {
                other.rtpTransport = RtpComRefInstance(transport);
            }
            if (other.rtpTransport == transport) {
                StreamChannelConfigRtpTransport(&other);
            }
        }
    }
    (void)TransportRegSendRecv(channel->rtpTransport, enable != 0 ? StrmAuxRtpNonSocketSndRecv : nullptr);
    // A stream without an RTCP channel is done once its RTP side is set.
    if (channel->rtcpChannel != 0) {
        if (channel->rtcpTransport == 0) {
            if (EnsureTransport(session, &channel->rtcpTransport, true) == 0) {
                STRM_ERR("Create rtcp transport error");
                return 1;
            }
            StreamChannelConfigRtcpTransport(channel);
        }
        (void)TransportRegSendRecv(channel->rtcpTransport, enable != 0 ? StrmAuxRtcpNonSocketSndRecv : nullptr);
    }
    return 0;
}

extern "C" uint32_t MediaProcessEnableSocketBypass(uint32_t strmNo, uint8_t enable, const uint32_t queueIds[4])
{
    const int32_t userId = StrmGetUserIdOfStream(strmNo);
    // The id is kept signed so that zero and negative results are both rejected before the cast.
    // This failure returns 0xFFFFFFFF while later ones return 1, so callers should test for
    // nonzero.
    if (userId <= 0) {
        STRM_ERR("Get userId failed!");
        return static_cast<uint32_t>(-1);
    }
    return StreamSsnEnableNonSocketMode(static_cast<uint32_t>(userId), strmNo, enable, queueIds);
}
