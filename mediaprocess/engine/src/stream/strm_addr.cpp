// Stream addresses. The streams of a session that bind one local address share one transport
// (counted in the session's transport table); a stream bound anew moves to the transport of its
// new address. Streams that report to one RTCP transmit address share one RTCP channel.
#include "strm_addr.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "rtp_util.h"
#include "strm_crypto.h"
#include "strm_feedback.h"
#include "vyra_mediaprocess_protocol.h"
#include "vyra_mediaprocess_toolkit.h"
#include "vyra_rtcp.h"
#include "vyra_rtp.h"
#include "vyra_rtp_com.h"

namespace {

constexpr uint32_t kAnyClass = 2;
constexpr uint32_t kMaskedLen = 64;

const char *MediaName(uint32_t type)
{
    static const char *const kNames[] = {"audio", "video", "aux"};
    return type < 3 ? kNames[type] : "unknown";
}

// The address text of a socket address, masked for a log line.
struct MaskedAddr {
    explicit MaskedAddr(const TransSockAddr &addr)
    {
        char plain[kMaskedLen] = {};
        (void)RtpUtilAddrToStr(reinterpret_cast<const sockaddr *>(&addr), plain, sizeof(plain));
        MediaIpAdapterFilterIpStr(plain, text, sizeof(text));
    }
    explicit MaskedAddr(const char *ip)
    {
        char plain[kMaskedLen] = {};
        std::memcpy(plain, ip, strnlen(ip, sizeof(plain) - 1));
        MediaIpAdapterFilterIpStr(plain, text, sizeof(text));
    }
    char text[kMaskedLen] = {};
};

// The session and channel a request names, or null (logged) with the lock still held by the
// caller.
StrmChannel *FindChannel(uint32_t userId, uint32_t strmNo, StrmSession **sessionOut)
{
    StrmUser *user = StrmGetUser(userId);
    if (user == nullptr) {
        STRM_ERR("Not found user %u", userId);
        return nullptr;
    }
    const uint32_t type = MediaProcessStrmMediaType(strmNo);
    StrmSession *session = type < STRM_SESSION_NUM ? &user->sessions[type] : nullptr;
    if (session == nullptr || session->owner == nullptr) {
        STRM_ERR("Not found a %s session", MediaName(type));
        return nullptr;
    }
    StrmChannel *channel = StrmGetChannel(strmNo);
    if (channel == nullptr || channel->session != session || channel->strmNo != strmNo) {
        STRM_ERR("Not found strmNo[%#x] channel", strmNo);
        return nullptr;
    }
    *sessionOut = session;
    return channel;
}

// A transport for the address: the one bound there already (one reference more), or a new
// one; 0 when none can be had.
uint32_t TakeTransport(StrmSession *session, const TransSockAddr &addr, const char *device)
{
    uint32_t found = 0;
    if (TransportIsSocketAddrZero(&addr, device, &found, 0, kAnyClass) == 0) {
        const uint32_t ref = RtpComRefInstance(found);
        if (ref != 0) {
            return ref;
        }
    }
    uint32_t transport = 0;
    if (RtpCreateInstance(session, session->lock, RTP_COM_TYPE_TRANSPORT, 0, &transport, 0, 0) != 0) {
        return 0;
    }
    return transport;
}

void ConfigRtcpTransport(StrmChannel *channel)
{
    if (channel->rtcpChannel == 0 || channel->rtcpTransport == 0) {
        return;
    }
    if (RtcpConfigTransport(channel->rtcpChannel, channel->rtcpTransport) != 0) {
        STRM_ERR("RtpConfigTransport  error rtcp=%#x transport=%#x", channel->rtcpChannel, channel->rtcpTransport);
        return;
    }
    (void)TransportSetPortType(channel->rtcpTransport, channel->rtcpChannel, TRANS_PORT_RTCP);
}

void Configure(StrmChannel *channel, bool rtcp)
{
    if (rtcp) {
        ConfigRtcpTransport(channel);
    } else {
        StreamChannelConfigRtpTransport(channel);
    }
}

// Traffic of the channel's instance through its (new) transport while the stream is enabled.
void SwitchOn(StrmChannel *channel, bool rtcp)
{
    if (channel->enabled == 0) {
        return;
    }
    const uint32_t transport = rtcp ? channel->rtcpTransport : channel->rtpTransport;
    const uint32_t instance = rtcp ? channel->rtcpChannel : channel->rtpInstance;
    if (transport != 0 && instance != 0) {
        (void)TransportUserControl(transport, instance, 1);
    }
}

} // namespace

void StreamChannelConfigRtcpTransport(StrmChannel *channel)
{
    ConfigRtcpTransport(channel);
}

namespace {

uint32_t BindLocal(const StrmLocalAddrReq *req, bool rtcp)
{
    const char *kind = rtcp ? "RTCP" : "RTP";
    if (req == nullptr || req->port == nullptr || *req->port == 0) {
        STRM_ERR("Bind %s local address failed, port is 0", kind);
        return 1;
    }
    StrmLock guard;
    StrmSession *session = nullptr;
    StrmChannel *channel = FindChannel(req->userId, req->strmNo, &session);
    if (channel == nullptr) {
        return 1;
    }
    TransSockAddr addr;
    std::memset(&addr, 0, sizeof(addr));
    if (RtpUtilFillSockAddr(&addr, req->ip, *req->port) != 0 || addr.sin6_family == 0) {
        STRM_ERR("All-zero listening ip!");
        return 1;
    }
    TransSockAddr &local = rtcp ? session->localRtcp : session->localRtp;
    const TransSockAddr previous = local;
    local = addr;
    TransportParam param;
    std::memset(&param, 0, sizeof(param));
    param.mode = session->localSockMode;
    param.local = addr;
    param.option = req->option;
    std::memcpy(param.device, req->device, sizeof(param.device));
    param.portMin = req->portMin;
    param.portMax = req->portMax;
    param.reuse = req->reuse;
    if (req->castType == 1) {
        param.castType = 1;
        if (RtpUtilFillSockAddr(&param.group, req->group, *req->port) != 0 || param.group.sin6_family != AF_INET ||
            (req->source[0] != '\0' && (RtpUtilFillSockAddr(&param.source, req->source, 0) != 0 ||
                                         param.source.sin6_family != AF_INET))) {
            STRM_ERR("multiCastServerAddr error!");
            return 1;
        }
    }

    uint32_t &slot = rtcp ? channel->rtcpTransport : channel->rtpTransport;
    const uint32_t rtcpFlag = rtcp ? 1u : 0u;
    uint32_t found = 0;
    const bool exists = TransportIsSocketAddrZero(&addr, req->device, &found, 0, kAnyClass) == 0;
    if (slot == 0 || !exists || found != slot) {
        const uint32_t old = slot;
        if (old != 0) {
            StreamDelSessionTransport(old, session, rtcpFlag);
            RtpDestoryInstance(&slot);
        }
        slot = TakeTransport(session, addr, req->device);
        if (slot == 0) {
            STRM_ERR(rtcp ? "strm 0x%#x Create transport error" : "Create transport error", req->strmNo);
            return 1;
        }
        if (old != 0) {
            const MaskedAddr from(previous);
            const MaskedAddr to(addr);
            STRM_INFO("strm 0x%#x %saddr update from %s to %s,transport from 0x%#x to 0x%#x", req->strmNo,
                     rtcp ? "rtcp" : "rtp", from.text, to.text, old, slot);
        }
        StreamAddSessionTransport(slot, session, rtcpFlag);
        // The wireless, BYOM and screen users' streams are air-protected on their new transport.
        const uint32_t app = session->owner->appId;
        if (!rtcp && old != 0 && (app == STRM_APP_WIREDLESS || app == STRM_APP_BYOM || app == STRM_APP_SCREEN)) {
            const uint32_t dir = MediaProcessStrmDirection(req->strmNo) == MEDIAPROCESS_DIR_RECV ? TRANS_DECRYPT
                                                                                                 : TRANS_ENCRYPT;
            (void)TransportSetEncryption(slot, dir, g_encryptionSession, StrmAirEncrytProtect);
        }
        Configure(channel, rtcp);
        SwitchOn(channel, rtcp);
    } else {
        Configure(channel, rtcp);
    }
    // The RTCP half of a stream that shares its RTP half's port leaves the socket as the RTP half
    // bound it: bound again as a unicast one, the socket would leave the group a multicast RTP
    // half joined, and the stream would receive nothing.
    const bool shared = rtcp && slot == channel->rtpTransport;
    const uint32_t ret = shared ? 0u : TransportSetLocalAddr(slot, &param);
    if (ret != 0) {
        const int err = errno;
        const MaskedAddr text(addr);
        const int family = addr.sin6_family;
        const int check = RtpUtilIsPortInUse(family, IPPROTO_UDP, *req->port) ? 1 : 0;
        STRM_ERR("Bind %s local address failed transport=%#x [%s:%d mode=%d]", kind, slot, text.text,
                static_cast<int>(*req->port), static_cast<int>(param.mode));
        STRM_ERR("Bind %s local address failed transport=%#x [%s:%d mode=%d type=%s check=%d reason=%d] %s", kind, slot,
                text.text, static_cast<int>(*req->port), static_cast<int>(param.mode),
                MediaName(session->mediaType), check, err, "STRM_ERR_BINDADDRESS");
        return ret;
    }
    *req->port = StrmTransportBoundPort(slot, *req->port);
    local.sin6_port = htons(*req->port);
    return 0;
}

uint32_t SetRemote(uint32_t userId, uint32_t strmNo, uint16_t port, const char *ip, bool rtcp)
{
    if (port == 0 || ip == nullptr) {
        return 1;
    }
    StrmLock guard;
    StrmSession *session = nullptr;
    StrmChannel *channel = FindChannel(userId, strmNo, &session);
    if (channel == nullptr) {
        return 1;
    }
    TransSockAddr addr;
    std::memset(&addr, 0, sizeof(addr));
    if (RtpUtilFillSockAddr(&addr, ip, port) != 0 || addr.sin6_family == 0) {
        STRM_ERR("All-zero remote ip!");
        return 1;
    }
    (rtcp ? session->remoteRtcp : session->remoteRtp) = addr;
    const uint32_t transport = rtcp ? channel->rtcpTransport : channel->rtpTransport;
    // RTCP of the wireless, BYOM and screen users follows the far end's address.
    const uint32_t app = session->owner->appId;
    if (rtcp && transport != 0 && channel->rtcpChannel != 0 &&
        (app == STRM_APP_WIREDLESS || app == STRM_APP_BYOM || app == STRM_APP_SCREEN)) {
        TransAutoRemote automatic;
        std::memset(&automatic, 0, sizeof(automatic));
        automatic.transport = transport;
        automatic.port = RtpComSlotOf(channel->rtcpChannel);
        automatic.addr = addr;
        automatic.flag = 1;
        (void)TransportSetAutoRemoteAddress(&automatic);
    }
    const uint32_t instance = rtcp ? channel->rtcpChannel : channel->rtpInstance;
    uint32_t ret = 0;
    if (transport != 0) {
        ret = TransportSetRemoteAddr(transport, &addr, session->rmtSockMode);
        if (ret != 0) {
            if (rtcp) {
                STRM_ERR("Update RTCP channel remote addr error %#x", strmNo);
            } else {
                STRM_ERR("Update RTP channel %#x remote addr error", strmNo);
            }
        }
    }
    (rtcp ? channel->remoteRtcpInUse : channel->remoteRtpInUse) = addr;
    if (transport != 0 && instance != 0) {
        (void)TransportAttachTxAddr(transport, RtpComSlotOf(instance), &addr);
    }
    if (!rtcp) {
        RtpResetEncryption(strmNo);
    }
    return ret;
}

} // namespace

uint16_t StrmTransportBoundPort(uint32_t transport, uint16_t requested)
{
    TransSockAddr bound;
    socklen_t len = sizeof(bound);
    std::memset(&bound, 0, sizeof(bound));
    const int sock = TransportGetSocket(transport);
    if (sock < 0 || getsockname(sock, reinterpret_cast<sockaddr *>(&bound), &len) != 0) {
        return requested;
    }
    return ntohs(bound.sin6_port);
}

bool StreamFillSetlocalAddrParam(StrmLocalAddrReq *req, uint32_t userId, uint32_t strmNo, const MediaProcessAddr &addr,
                                 uint16_t *port, uint8_t reuse, bool rtcp)
{
    std::memset(req, 0, sizeof(*req));
    req->userId = userId;
    req->strmNo = strmNo;
    req->port = port;
    req->reuse = reuse;
    req->portMin = addr.portRangeMin;
    req->portMax = addr.portRangeMax;
    const char *ip = rtcp ? addr.rtcpAddr : addr.rtpAddr;
    const size_t ipLen = strnlen(ip, MEDIAPROCESS_ADDR_TEXT_LEN);
    if (ipLen >= sizeof(req->ip)) {
        STRM_ERR("StreamFillSetlocalAddrParam strcpy_s pszAddr fail");
        return false;
    }
    std::memcpy(req->ip, ip, ipLen);
    const size_t devLen = strnlen(addr.dev, sizeof(addr.dev));
    if (devLen >= sizeof(req->device)) {
        STRM_ERR("StreamFillSetlocalAddrParam strcpy_s deviceName fail");
        return false;
    }
    std::memcpy(req->device, addr.dev, devLen);
    return true;
}

namespace {

// A bounded copy of a record's address text; empty when it does not fit.
void CopyText(char (&to)[MEDIAPROCESS_ADDR_TEXT_LEN], const char *from)
{
    const size_t len = strnlen(from, MEDIAPROCESS_ADDR_TEXT_LEN);
    std::memset(to, 0, sizeof(to));
    if (len < sizeof(to)) {
        std::memcpy(to, from, len);
    }
}

bool IsV4Multicast(const char *text)
{
    in_addr a{};
    return inet_pton(AF_INET, text, &a) == 1 && IN_MULTICAST(ntohl(a.s_addr));
}

bool IsV4Unicast(const char *text)
{
    in_addr a{};
    return inet_pton(AF_INET, text, &a) == 1 && a.s_addr != 0 && !IN_MULTICAST(ntohl(a.s_addr));
}

} // namespace

void StreamFillSetlocalCastParam(StrmLocalAddrReq *req, const MediaProcessChannelParam &p, bool rtcp)
{
    req->castType = 0;
    std::memset(req->group, 0, sizeof(req->group));
    std::memset(req->source, 0, sizeof(req->source));
    if (p.localBindOption != 1) {
        return;
    }
    char remote[MEDIAPROCESS_ADDR_TEXT_LEN];
    char member[MEDIAPROCESS_ADDR_TEXT_LEN];
    CopyText(remote, rtcp ? p.remote.rtcpAddr : p.remote.rtpAddr);
    CopyText(member, p.multiAddrNum != 0 ? (rtcp ? p.multiAddr[0].rtcpAddr : p.multiAddr[0].rtpAddr) : "");
    const char *group = nullptr;
    const char *source = nullptr;
    if (IsV4Multicast(member)) {
        group = member;
        source = remote;
    } else if (IsV4Multicast(remote)) {
        group = remote;
        source = member;
    }
    if (group == nullptr) {
        return; // a unicast half of a multicast stream (its RTCP goes to the sender itself)
    }
    req->castType = 1;
    CopyText(req->group, group);
    if (IsV4Unicast(source)) {
        CopyText(req->source, source);
    }
    const MaskedAddr g(req->group), s(req->source);
    STRM_INFO("strm %#x %s joins multicast group[%s] source[%s]", req->strmNo, rtcp ? "rtcp" : "rtp", g.text,
              s.text);
}

uint32_t StreamSsnBindLoalRtpAddr(const StrmLocalAddrReq *req)
{
    return BindLocal(req, false);
}

uint32_t StreamSsnBindLoalRtcpAddr(const StrmLocalAddrReq *req)
{
    return BindLocal(req, true);
}

uint32_t StreamSsnSetRtpRmtAddr(uint32_t userId, uint32_t strmNo, uint16_t port, const char *ip)
{
    return SetRemote(userId, strmNo, port, ip, false);
}

uint32_t StreamSsnSetRtcpRmtAddr(uint32_t userId, uint32_t strmNo, uint16_t port, const char *ip)
{
    return SetRemote(userId, strmNo, port, ip, true);
}

void StreamChannelConfigRtpTransport(StrmChannel *channel)
{
    if (channel->rtpInstance == 0) {
        return;
    }
    if (channel->rtpTransport != 0) {
        if (RtpConfigTransport(channel->rtpInstance, channel->rtpTransport) != 0) {
            STRM_ERR("Config transportl failed");
        } else {
            if (channel->remoteRtpInUse.sin6_family != 0) {
                (void)TransportAttachTxAddr(channel->rtpTransport, RtpComSlotOf(channel->rtpInstance),
                                            &channel->remoteRtpInUse);
            }
            (void)TransportSetPortType(channel->rtpTransport, channel->rtpInstance, channel->session->mediaType);
        }
    }
    if (channel->rtpMuxFlag != 0 &&
        RtpConfigTransportMultiplex(channel->rtpInstance, channel->rtpMuxId, channel->rtpMuxFlag, 0) != 0) {
        STRM_ERR("Config transportl Multiplex failed");
    }
}

uint32_t StreamSsnCreateRtcpByTxAddr(uint32_t userId, uint32_t strmNo, const char *ip, uint16_t port, uint32_t key,
                                     uint8_t flag)
{
    TransSockAddr addr;
    std::memset(&addr, 0, sizeof(addr));
    if (ip == nullptr || RtpUtilFillSockAddr(&addr, ip, port) != 0 || addr.sin6_family == 0) {
        STRM_ERR("All-zero rtcp tx ip!");
        return 1;
    }
    StrmLock guard;
    StrmUser *user = StrmGetUser(userId);
    if (user == nullptr) {
        STRM_ERR("Not found user %u", userId);
        return 1;
    }
    const uint32_t type = MediaProcessStrmMediaType(strmNo);
    if (type >= STRM_SESSION_NUM || user->sessions[type].owner == nullptr) {
        STRM_ERR("Not found session type=%u", type);
        return 1;
    }
    StrmSession *session = &user->sessions[type];
    StrmChannel *channel = StrmGetChannel(strmNo);
    if (channel == nullptr || channel->session != session) {
        STRM_ERR("get channel fail");
        return 0;
    }
    const MaskedAddr text(addr);
    if (channel->rtcpChannel != 0) {
        for (const StrmRtcpItem &item : session->rtcpItems) {
            if (item.refCount != 0 && item.rtcpChannel == channel->rtcpChannel && item.key == key &&
                item.flag == flag && std::memcmp(&item.remoteTxAddr, &addr, sizeof(addr)) == 0) {
                return 0;
            }
        }
        if (channel->enabled != 0) {
            STRM_INFO("strm 0x%x is already enable,control [rtcp:%#x]'s original trafficport decrease", strmNo,
                     channel->rtcpChannel);
            if (RtcpDettachRtpChannel(channel->rtcpChannel, channel->rtpInstance) != 0) {
                STRM_ERR("Dettach failed rtcp %#x rtp%#x", channel->rtcpChannel, channel->rtpInstance);
                return 1;
            }
            if (channel->rtcpTransport != 0) {
                (void)TransportUserControl(channel->rtcpTransport, channel->rtcpChannel, 0);
            }
        }
        const uint32_t old = channel->rtcpChannel;
        StrmFreeRtcpItem(session, old);
        channel->rtcpChannel = 0;
        STRM_INFO("StrmFreeRtcpItem success,[%s:%u] hRtcpChannel=%#x", text.text, static_cast<uint32_t>(port), old);
    }
    const uint32_t rtcp = StrmGetRtcpItem(session, &addr, key, flag);
    if (rtcp == 0) {
        STRM_ERR("StrmGetRtcpItem fail,[%s:%u]", text.text, static_cast<uint32_t>(port));
        return 0;
    }
    channel->rtcpChannel = rtcp;
    if (channel->rtpInstance != 0) {
        (void)RtpSetRtcpHandle(channel->rtpInstance, rtcp);
    }
    if (channel->enabled != 0) {
        if (RtcpAttachRtpChannel(rtcp, channel->rtpInstance) != 0) {
            STRM_ERR("attach failed rtcp %#x rtp%#x", rtcp, channel->rtpInstance);
        }
        ConfigRtcpTransport(channel);
        SwitchOn(channel, true);
        StrmSetFeedback(channel);
        strmSetCryptoChannelSession(rtcp, g_encryptionSession, session, channel);
        STRM_INFO("strm %#x is already enable,control [rtcp:%#x]'s new trafficport increase", strmNo, rtcp);
    } else if (channel->rtcpTransport != 0) {
        ConfigRtcpTransport(channel);
    }
    STRM_INFO("StrmGetRtcpItem success,[%s:%u]", text.text, static_cast<uint32_t>(port));
    return 0;
}

void StreamSetMultiplex(uint32_t strmNo, uint64_t id, uint32_t flag)
{
    StrmLock guard;
    StrmChannel *channel = StrmGetChannel(strmNo);
    if (channel == nullptr || channel->session == nullptr) {
        return;
    }
    if (channel->rtpMuxId != id) {
        const StrmUser *user = channel->session->owner;
        static const char *const kDirs[] = {"unknown", "send", "recv", "sendrecv"};
        STRM_INFO("%s strm %#x set %s rtp multiId %llu", StrmAppName(user != nullptr ? user->appId : STRM_APP_INVALID),
                 strmNo, kDirs[MediaProcessStrmDirection(strmNo) & 3u], static_cast<unsigned long long>(id));
    }
    channel->rtpMuxId = id;
    channel->rtpMuxFlag = flag;
}

uint32_t StreamSsnSetMultiplexHdr(uint32_t userId, uint32_t strmNo, uint32_t direction, uint64_t id, uint32_t flag)
{
    if (direction != MEDIAPROCESS_DIR_SEND && direction != MEDIAPROCESS_DIR_RECV) {
        return 1;
    }
    StrmLock guard;
    StrmSession *session = nullptr;
    if (FindChannel(userId, strmNo, &session) == nullptr) {
        return 1;
    }
    if (session->rtcpMuxId[direction] != id) {
        STRM_INFO("%s strm %#x set %s rtcp multiId %llu", StrmAppName(session->owner->appId), strmNo,
                 direction == MEDIAPROCESS_DIR_SEND ? "send" : "recv", static_cast<unsigned long long>(id));
    }
    session->rtcpMuxId[direction] = id;
    session->rtcpMuxFlag = flag;
    session->rtcpMuxSet = static_cast<uint8_t>(session->rtcpMuxSet | (1u << direction));
    return 0;
}

void StreamSetMultiplexToTransport(uint32_t strmNo)
{
    StrmLock guard;
    StrmChannel *channel = StrmGetChannel(strmNo);
    StrmSession *session = channel != nullptr ? channel->session : nullptr;
    if (session == nullptr || channel->strmNo != strmNo) {
        STRM_ERR("Strm[%x] set multi hdr to transport fail", strmNo);
        return;
    }
    if (channel->rtcpChannel != 0) {
        for (const uint32_t dir : {MEDIAPROCESS_DIR_SEND, MEDIAPROCESS_DIR_RECV}) {
            if ((session->rtcpMuxSet & (1u << dir)) == 0) {
                continue;
            }
            const uint64_t id = session->rtcpMuxId[dir];
            if (RtcpConfigTransportMultiplex(channel->rtcpChannel, dir, static_cast<uint32_t>(id),
                                             static_cast<uint32_t>(id >> 32), session->rtcpMuxFlag) != 0) {
                STRM_ERR("Strm[%x] set multi hdr to transport fail", strmNo);
            }
        }
    }
    if (channel->rtpInstance != 0 && channel->rtpMuxFlag != 0 &&
        RtpConfigTransportMultiplex(channel->rtpInstance, channel->rtpMuxId, channel->rtpMuxFlag, 0) != 0) {
        STRM_ERR("Strm[%x] set multi hdr to transport fail", strmNo);
    }
}

uint32_t StreamSsnSetRedirectModifyMode(uint32_t userId, uint32_t strmNo, uint32_t mode)
{
    const uint32_t type = MediaProcessStrmMediaType(strmNo);
    if (type >= STRM_SESSION_NUM) {
        STRM_ERR("error type %d", static_cast<int>(type));
        return 1;
    }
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
    if (user->appId == STRM_APP_WIREDLESS || user->appId == STRM_APP_BYOM || user->appId == STRM_APP_SCREEN ||
        mode != 1) {
        return 0;
    }
    StrmChannel *channel = StrmGetChannel(strmNo);
    if (channel == nullptr || channel->session != session || channel->rtpTransport == 0 ||
        session->remoteRtp.sin6_family == 0) {
        return 0;
    }
    uint8_t ports[STRM_CHANNEL_NUM];
    uint32_t count = 0;
    for (const StrmChannel &other : session->channels) {
        if (other.session != nullptr && other.rtpInstance != 0 && count < STRM_CHANNEL_NUM) {
            ports[count++] = static_cast<uint8_t>(RtpComSlotOf(other.rtpInstance));
        }
    }
    (void)TransportSetSpecifyAddr(channel->rtpTransport, ports, count, &session->remoteRtp);
    if (channel->rtpInstance != 0) {
        (void)TransportAttachTxAddr(channel->rtpTransport, RtpComSlotOf(channel->rtpInstance), &session->remoteRtp);
    }
    return 0;
}

uint32_t StreamSsnSetAutoRemoteAddressMode(uint32_t strmNo, uint8_t mode)
{
    StrmLock guard;
    StrmChannel *channel = StrmGetChannel(strmNo);
    if (channel == nullptr || channel->session == nullptr) {
        STRM_ERR("Not found %#x", strmNo);
        return 1;
    }
    if (channel->autoRemoteAddr == mode) {
        return 0;
    }
    channel->autoRemoteAddr = mode;
    if (channel->rtcpChannel != 0 && channel->rtcpTransport != 0) {
        TransAutoRemote param;
        std::memset(&param, 0, sizeof(param));
        param.transport = channel->rtcpTransport;
        param.port = RtpComSlotOf(channel->rtcpChannel);
        param.addr = channel->remoteRtcpInUse;
        param.flag = mode;
        (void)TransportSetAutoRemoteAddress(&param);
    }
    STRM_INFO("%#x set auto remote address %d rtp %#x rtcp %#x", strmNo, static_cast<int>(mode), channel->rtpInstance,
             channel->rtcpChannel);
    return 0;
}
