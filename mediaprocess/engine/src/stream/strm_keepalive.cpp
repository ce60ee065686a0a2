// H.460 keep-alive: configured per session by request, sent by the session's own stream timer
// through the first send stream's RTP transport.
#include "strm_keepalive.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <netinet/in.h>

#include "rtp_util.h"
#include "strm_task.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_rtp.h"
#include "vyra_rtp_packet.h"
#include "vyra_rtp_transport.h"

namespace {

// The one mode in which StrmSessionH460KeepAlive sends; in any other mode its timer ticks do
// nothing.
constexpr uint32_t kH460Sending = 2;
constexpr uint32_t kMsPerSecond = 1000;
constexpr uint32_t kMuxLen = 4;

// Atomic because it is read and set without StrmLock; relaxed order is enough, as no other data is
// published through it.
std::atomic<uint32_t> g_h460Mode{0};

// The names are indexed by media type, so their order must follow the type numbers and there must
// be one for each session type.
const char *MediaName(uint32_t type)
{
    static const char *const kNames[] = {"audio", "video", "aux"};
    return type < STRM_SESSION_NUM ? kNames[type] : "unknown";
}

// The timer's word names the session: user id and media type.
void KeepAliveTick(uint32_t arg, void *, uint32_t)
{
    // The word is (user id << 8) | media type: 0x502 is user 5, type 2. Looking the user up again
    // under the lock, instead of keeping a session pointer in the timer, lets a late tick find
    // that the user or session is gone.
    StrmLock guard;
    StrmUser *user = StrmGetUser(arg >> 8);
    const uint32_t type = arg & 0xFFu;
    if (user == nullptr || type >= STRM_SESSION_NUM || user->sessions[type].owner == nullptr) {
        return;
    }
    StrmSessionH460KeepAlive(&user->sessions[type]);
}

// The NAT timer's tick: nothing once the interval was switched off.
void NatTick(uint32_t arg, void *, uint32_t)
{
    // Same word as in KeepAliveTick. The interval is tested again because a tick may already be
    // waiting for the lock while StreamSsnConfigSnp sets it to 0.
    StrmLock guard;
    StrmUser *user = StrmGetUser(arg >> 8);
    const uint32_t type = arg & 0xFFu;
    if (user == nullptr || type >= STRM_SESSION_NUM || user->sessions[type].owner == nullptr ||
        user->sessions[type].natKeepAliveMs == 0) {
        return;
    }
    StrmSessionNatKeepAlive(&user->sessions[type]);
}

// The first two are modes written into the packet, the last two select a transport counter. Their
// numbers overlap with the directions swapped (1 is "nothing received" but the "sent" window), so
// they must not be interchanged.
constexpr uint32_t kNatNothingReceived = 1;
constexpr uint32_t kNatNothingSent = 2;
constexpr uint32_t kWindowSent = 1;
constexpr uint32_t kWindowReceived = 2;

// The keep-alive packet names the local address and port the far end should send to.
void SendNat(uint32_t transport, const TransSockAddr &local, uint16_t portCode, uint16_t mode)
{
    // Address and port are copied in network byte order, as the socket address holds them. For a
    // non-IPv4 address just the port is filled in and the address word stays zero.
    RtpEcecInfo info;
    std::memset(&info, 0, sizeof(info));
    info.state = mode;
    if (local.sin6_family == AF_INET) {
        const auto &in = reinterpret_cast<const sockaddr_in &>(local);
        std::memcpy(info.word, &in.sin_addr.s_addr, sizeof(info.word));
        std::memcpy(info.pair, &in.sin_port, sizeof(info.pair));
    } else {
        std::memcpy(info.pair, &local.sin6_port, sizeof(info.pair));
    }
    info.value = portCode;
    uint8_t packet[RTP_ECEC_LEN];
    // A packet that was not packed to its full length is not sent.
    if (RtpPackEcec(packet, sizeof(packet), &info) == RTP_ECEC_LEN) {
        (void)TransportSendRaw(transport, packet, sizeof(packet));
    }
}

// Takes the port in host byte order and leaves the address part alone.
void SetPort(TransSockAddr *addr, uint16_t port)
{
    if (addr->sin6_family == AF_INET) {
        reinterpret_cast<sockaddr_in *>(addr)->sin_port = htons(port);
    } else {
        addr->sin6_port = htons(port);
    }
}

} // namespace

uint32_t StrmGetH460Mode()
{
    return g_h460Mode.load(std::memory_order_relaxed);
}

void StrmSetH460Mode(uint32_t mode)
{
    g_h460Mode.store(mode, std::memory_order_relaxed);
}

uint32_t StreamSsnConfigSnp(uint32_t userId, uint32_t intervalSeconds)
{
    StrmLock guard;
    StrmUser *user = StrmGetUser(userId);
    if (user == nullptr) {
        STRM_ERR("Not found user %u", userId);
        return 1;
    }
    // Stores the interval in milliseconds (20 becomes 20000) for sessions that are set up; the
    // others are skipped. No timer is started here: StrmStartNatKeepAlive does that.
    for (StrmSession &session : user->sessions) {
        if (session.owner != nullptr) {
            session.natKeepAliveMs = intervalSeconds * kMsPerSecond;
            if (intervalSeconds == 0) {
                StrmDeleteTimer(&session.natTimer); // the next enable with an interval starts it again
            }
        }
    }
    return 0;
}

// Everything is checked before the session is touched, so a refused record leaves the previous
// settings and timer working.
uint32_t StreamSsnConfigKeepAlive(uint32_t userId, uint32_t mediaType, const MediaProcessKeepAliveParam *param)
{
    if (param == nullptr) {
        return 1;
    }
    char ip[sizeof(param->addr)];
    std::memcpy(ip, param->addr, sizeof(ip));
    // The record's text may fill its whole array, so the copy is terminated before it is used as a
    // string.
    ip[sizeof(ip) - 1] = '\0';
    StrmLock guard;
    StrmUser *user = StrmGetUser(userId);
    if (user == nullptr) {
        STRM_ERR("Lock user:%u failed!", userId);
        return 1;
    }
    if (mediaType >= STRM_SESSION_NUM || user->sessions[mediaType].owner == nullptr) {
        STRM_ERR("Lock session type=%u failed!", mediaType);
        return 1;
    }
    StrmSession *session = &user->sessions[mediaType];
    TransSockAddr addr;
    std::memset(&addr, 0, sizeof(addr));
    if (RtpUtilFillSockAddr(&addr, ip, param->port) != 0 || addr.sin6_family == 0) {
        STRM_ERR("All-zero listening ip!");
        return 1;
    }
    char masked[64] = {};
    MediaIpAdapterFilterIpStr(ip, masked, sizeof(masked));
    STRM_INFO("Config keep alive, user=%u type=%s Interval=%u pt=%u multi:%u Rmt:%s:%u", userId,
              MediaName(mediaType), param->Interval, param->pt, param->multi, masked, param->port);
    session->h460Remote = addr;
    session->h460PayloadType = param->pt;
    session->h460MuxId = param->multi;
    // The old timer goes first; otherwise its handle would be overwritten and it would keep
    // ticking beside the new one.
    StrmDeleteTimer(&session->h460Timer);
    if (param->Interval != 0) {
        session->h460Timer = StrmCreateTimer(KeepAliveTick, param->Interval * kMsPerSecond,
                                             (userId << 8) | mediaType, nullptr, 0);
    }
    return 0;
}

// Builds a bare RTP header with no payload, preceded by the multiplex id if one is set, and sends
// it from the first send channel. If that channel has no RTP transport, no other channel is tried.
void StrmSessionH460KeepAlive(StrmSession *session)
{
    if (session == nullptr || StrmGetH460Mode() != kH460Sending) {
        return;
    }
    StrmChannel *sender = nullptr;
    for (StrmChannel &channel : session->channels) {
        if (channel.session != nullptr && MediaProcessStrmDirection(channel.strmNo) == MEDIAPROCESS_DIR_SEND) {
            sender = &channel;
            break;
        }
    }
    if (sender == nullptr || sender->rtpTransport == 0) {
        return;
    }
    const uint32_t ssrc = sender->rtpInstance != 0 ? RtpGetSSRC(sender->rtpInstance) : 0u;
    uint8_t packet[kMuxLen + RTP_HEADER_LEN];
    uint32_t len = 0;
    // The id goes out high byte first: 0x01020304 gives 01 02 03 04. Id 0 means no prefix, and the
    // packet is then the header alone.
    if (session->h460MuxId != 0) {
        for (uint32_t i = 0; i < kMuxLen; ++i) {
            packet[len++] = static_cast<uint8_t>(session->h460MuxId >> (24 - 8 * i));
        }
    }
    session->h460Seq += 1;
    // 0x80 is RTP version 2 without padding, extension or contributing sources. The mask keeps the
    // marker bit clear, the low 16 bits of the counter are the sequence number, and the timestamp
    // stays 0.
    const uint8_t header[RTP_HEADER_LEN] = {0x80,
                                            static_cast<uint8_t>(session->h460PayloadType & 0x7Fu),
                                            static_cast<uint8_t>(session->h460Seq >> 8),
                                            static_cast<uint8_t>(session->h460Seq),
                                            0,
                                            0,
                                            0,
                                            0,
                                            static_cast<uint8_t>(ssrc >> 24),
                                            static_cast<uint8_t>(ssrc >> 16),
                                            static_cast<uint8_t>(ssrc >> 8),
                                            static_cast<uint8_t>(ssrc)};
    std::memcpy(packet + len, header, sizeof(header));
    len += RTP_HEADER_LEN;
    // The address comes from the session's remote RTP address and a nonzero configured port
    // replaces its port. This works on a copy, so the media destination is unchanged.
    TransSockAddr to = session->remoteRtp;
    const uint16_t port = session->h460Remote.sin6_family == AF_INET
                              ? ntohs(reinterpret_cast<const sockaddr_in *>(&session->h460Remote)->sin_port)
                              : ntohs(session->h460Remote.sin6_port);
    if (port != 0) {
        SetPort(&to, port);
    }
    (void)TransportSendRawto(sender->rtpTransport, packet, len, &to);
}

// A nonzero natTimer means one is running, so enabling more streams of the session adds no second
// timer. The first keep-alive is sent directly because the timer fires only after a full interval.
void StrmStartNatKeepAlive(StrmSession *session)
{
    if (session == nullptr || session->owner == nullptr || session->natKeepAliveMs == 0 || session->natTimer != 0) {
        return;
    }
    StrmSessionNatKeepAlive(session);
    session->natTimer = StrmCreateTimer(NatTick, session->natKeepAliveMs,
                                        (session->owner->userId << 8) | session->mediaType, nullptr, 0);
}

void StrmSessionNatKeepAlive(StrmSession *session)
{
    if (session == nullptr || session->owner == nullptr) {
        return;
    }
    // Port code of the packet: 3 for audio RTP and 1 for the other media, with 1 added for RTCP,
    // giving 4 and 2.
    const uint16_t code = session->mediaType == MEDIAPROCESS_MEDIA_AUDIO ? 3 : 1;
    for (const StrmTransportEntry &entry : session->rtpTransports) {
        if (entry.refCount == 0 || entry.transport == 0) {
            continue;
        }
        uint32_t mode = kNatNothingReceived;
        // The sent counter is read only if something was received. Traffic both ways gives mode 0,
        // and no packet is needed on that transport.
        if (TransportReadWindow(entry.transport, kWindowReceived) != 0) {
            mode = TransportReadWindow(entry.transport, kWindowSent) == 0 ? kNatNothingSent : 0u;
        }
        if (mode != 0) {
            SendNat(entry.transport, session->localRtp, code, static_cast<uint16_t>(mode));
        }
    }
    for (const StrmTransportEntry &entry : session->rtcpTransports) {
        if (entry.refCount == 0 || entry.transport == 0) {
            continue;
        }
        // Unlike RTP there is no mode 0 here: every RTCP transport in use gets a packet on each
        // round.
        const uint32_t mode =
            TransportReadWindow(entry.transport, kWindowReceived) != 0 ? kNatNothingSent : kNatNothingReceived;
        SendNat(entry.transport, session->localRtcp, static_cast<uint16_t>(code + 1), static_cast<uint16_t>(mode));
    }
}

extern "C" uint32_t MediaProcessConfigKeepAlive(uint32_t strmNo, const MediaProcessKeepAliveParam *param)
{
    const int32_t userId = StrmGetUserIdOfStream(strmNo);
    if (userId <= 0) {
        STRM_ERR("Get userId failed!");
        return static_cast<uint32_t>(-1);
    }
    // The mode is one for the whole engine, not per stream, and is set before the timer is created
    // so that the first tick already finds sending enabled.
    StrmSetH460Mode(kH460Sending);
    return StreamSsnConfigKeepAlive(static_cast<uint32_t>(userId), MediaProcessStrmMediaType(strmNo), param);
}
