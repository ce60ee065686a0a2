// The receive step of a transport: read datagrams, classify them, take address updates and
// hand media to the port that accepts it.
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

#include "rtp_pool.h"
#include "rtp_transport_internal.h"
#include "rtp_util.h"
#include "vyra_mediaprocess_toolkit.h"
#include "vyra_os_trace.h"

namespace {

constexpr uint32_t kMaxReads = 200;
constexpr uint32_t kCutLogEvery = 1000; // the first cut datagram is logged, then every 1000th
constexpr uint32_t kControlMin = 18; // an "ECEC" datagram reads up to byte 17
constexpr uint32_t kRtpSsrcOffset = 8;
constexpr uint32_t kRtcpSsrcOffset = 4;

enum class Kind { Media, Raw, Update, Drop };

uint16_t Be16(const uint8_t *p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

Kind Classify(const uint8_t *data, uint32_t len)
{
    if (len >= 4 && std::memcmp(data, "ECEC", 4) == 0) {
        if (len < kControlMin) {
            return Kind::Drop;
        }
        return Be16(data + 6) == 1 && Be16(data + 16) == 0 ? Kind::Update : Kind::Drop;
    }
    static const uint8_t kRaw1[4] = {0x00, 0x41, 0x52, 0x51};
    static const uint8_t kRaw2[4] = {0x01, 0x41, 0x4E, 0x51};
    if (len >= 4 && (std::memcmp(data, kRaw1, 4) == 0 || std::memcmp(data, kRaw2, 4) == 0)) {
        return Kind::Raw;
    }
    return Kind::Media;
}

// The remote side moved: the transport and every port with a transmit address send to the
// datagram's source from now on. Only the current remote host may move it.
void UpdateAddress(TransportRecord *rec, const TransSockAddr &source)
{
    if (rec->remote.sin6_family != 0 && !RtpUtilSameHost(rec->remote, source)) {
        char text[64] = {0};
        char masked[64] = {0};
        (void)RtpUtilAddrToStr(reinterpret_cast<const sockaddr *>(&source), text, sizeof(text));
        MediaIpAdapterFilterIpStr(text, masked, sizeof(masked));
        rec->counters.AddrRefused += 1;
        TLOG(RTP_LOG_ERROR, "address update from %s refused: not the remote host", masked);
        return;
    }
    rec->remote = source;
    for (uint32_t i = 0; i < TRANS_PORTS; ++i) {
        if (rec->txAddr[i].sin6_family != 0) {
            rec->txAddr[i] = source;
            TLOG(RTP_LOG_INFO, "update address %d", static_cast<int>(i));
        }
    }
}

bool IsRtcpPort(const TrafficPort *port)
{
    return port->type == TRANS_PORT_RTCP;
}

// Offers the packet to the enabled ports of a bucket; the index of the port that ends the
// search (an RTP port), or of the last RTCP port that took it, or TRANS_NO_PORT.
uint8_t OfferBucket(TransportRecord *rec, uint8_t head, bool mux, TransMatch &match, uint64_t muxId)
{
    uint8_t taken = TRANS_NO_PORT;
    for (uint8_t i = head; i != TRANS_NO_PORT;) {
        TrafficPort *port = rec->ports[i];
        const uint8_t next = mux ? port->muxNext : port->ssrcNext;
        const bool idOk = !mux || match.beforeDecrypt == 0 || port->recvMuxId == muxId;
        if (port->enable > 0 && port->recv != nullptr && idOk && port->recv(port->instance, &match) == 0) {
            taken = i;
            if (!IsRtcpPort(port)) {
                return i;
            }
            match.rtcp = 1;
        }
        i = next;
    }
    return taken;
}

uint8_t Match(TransportRecord *rec, TransMatch &match, uint64_t muxId, bool muxed)
{
    QueueBuffer *buf = match.packet;
    if (muxed) {
        return OfferBucket(rec, rec->muxBucket[muxId & 0xFFu], true, match, muxId);
    }
    if (rec->ssrcOffset != 0 && buf->len > rec->ssrcOffset + 4u) {
        const uint8_t taken = OfferBucket(rec, rec->ssrcBucket[buf->data[rec->ssrcOffset + 3u]], false, match, 0);
        if (taken != TRANS_NO_PORT) {
            return taken;
        }
        // A stream whose SSRC no port has taken yet is offered to every port, so that a second
        // stream sharing the socket is learned as the first was.
    }
    for (uint32_t k = 0; k < rec->recvCount; ++k) {
        const uint8_t i = rec->recvOrder[k];
        TrafficPort *port = rec->ports[i];
        if (port->enable <= 0 || port->recv == nullptr || port->recv(port->instance, &match) != 0) {
            continue;
        }
        rec->ssrcOffset = IsRtcpPort(port) ? kRtcpSsrcOffset : kRtpSsrcOffset;
        if (buf->len >= rec->ssrcOffset + 4u) {
            TransBucketPort(rec, i, false, buf->data[rec->ssrcOffset + 3u]);
        }
        return i;
    }
    return TRANS_NO_PORT;
}

void CountMux(TransportRecord *rec, uint32_t id)
{
    for (TransMuxStat &s : rec->muxStats) {
        if (s.id == id || s.id == 0) {
            s.id = id;
            s.packets += 1;
            return;
        }
    }
}

// One datagram; whether one was read.
bool ReadOne(TransportRecord *rec)
{
    if (rec->paused != 0) {
        rec->counters.IgN += 1;
        return false;
    }
    rec->counters.CalN += 1;
    if (rec->external != nullptr) {
        QueueBuffer *buf = nullptr;
        TransSockAddr source;
        std::memset(&source, 0, sizeof(source));
        const uint32_t rc = rec->external(rec->owner->owner, rec->owner->id, TRANS_EXT_RECV, &buf, &source, &rec->local);
        if (rc != 0 || buf == nullptr) {
            if (buf != nullptr) {
                (void)RtpApiFreeBuffer(buf);
            }
            rec->counters.refN += 1;
            return false;
        }
        if (!TransProcessDatagram(rec, buf, source)) {
            (void)RtpApiFreeBuffer(buf);
        }
        return true;
    }
    QueueBuffer *buf = RtpApiAllocBuffer();
    if (buf == nullptr) {
        rec->counters.LocE += 1;
        // Without a buffer the datagram is still taken off the socket and dropped: left there,
        // it keeps the socket readable and every wait of the receive thread returns at once.
        uint8_t scrap = 0;
        if (recv(rec->socket, &scrap, sizeof scrap, MSG_TRUNC | MSG_DONTWAIT) < 0) {
            return false;
        }
        rec->counters.RxDrop += 1;
        return true;
    }
    TransSockAddr source;
    std::memset(&source, 0, sizeof(source));
    socklen_t addrLen = sizeof(source);
    // MSG_TRUNC: the datagram's own length comes back even when it did not fit the buffer.
    const ssize_t n =
        recvfrom(rec->socket, buf->data, buf->len, MSG_TRUNC, reinterpret_cast<sockaddr *>(&source), &addrLen);
    if (n <= 0) {
        rec->counters.refN += 1;
        (void)RtpApiFreeBuffer(buf);
        return false;
    }
    if (static_cast<size_t>(n) > buf->len) {
        // A cut datagram is no packet: what it lost cannot be told from what it kept.
        rec->counters.Truncated += 1;
        rec->counters.RxDrop += 1;
        if (rec->counters.Truncated % kCutLogEvery == 1) {
            TLOG(RTP_LOG_ERROR, "datagram of %zd bytes does not fit %u: dropped (%u so far)", n, buf->len,
                 rec->counters.Truncated);
        }
        (void)RtpApiFreeBuffer(buf);
        return true;
    }
    buf->len = static_cast<uint32_t>(n);
    if (!TransProcessDatagram(rec, buf, source)) {
        (void)RtpApiFreeBuffer(buf); // a pushed datagram belongs to the decryption queue
    }
    return true;
}

} // namespace

namespace {

bool Decrypting(const TransportRecord *rec, const TrafficPort *port)
{
    const bool on = rec->crypt[1].func != nullptr;
    return on && (port->type != TRANS_PORT_RTCP || rec->rtcpProtect != 0);
}

// Hands a decrypted (or clear) packet to the port that takes it.
void Deliver(TransportRecord *rec, TransMatch &match, uint64_t muxId, bool muxed)
{
    match.beforeDecrypt = 0;
    match.rtcp = 0;
    const uint8_t taken = Match(rec, match, muxId, muxed);
    if (taken == TRANS_NO_PORT) {
        rec->counters.RxDrop += 1;
        return;
    }
    TrafficPort *port = rec->ports[taken];
    port->received += 1;
    port->RxNum += 1;
    // Behind a multiplex header the peer is known by its source.
    if (rec->recvMuxLen != 0 && port->peer != nullptr) {
        port->peer->addr = match.source;
    }
}

// The first enabled receive port, or none.
TrafficPort *FirstReceivePort(TransportRecord *rec)
{
    for (uint32_t k = 0; k < rec->recvCount; ++k) {
        TrafficPort *port = rec->ports[rec->recvOrder[k]];
        if (port->enable > 0) {
            return port;
        }
    }
    return nullptr;
}

} // namespace

bool TransProcessDatagram(TransportRecord *rec, QueueBuffer *buf, const TransSockAddr &source)
{
    TransMatch match;
    std::memset(&match, 0, sizeof(match));
    match.source = source;
    const Kind kind = Classify(buf->data, buf->len);
    rec->counters.RxNum += 1;
    rec->counters.RxBytes += buf->len;
    rec->windowRx += 1;
    if (kind == Kind::Update) {
        UpdateAddress(rec, match.source);
    }
    if (kind == Kind::Update || kind == Kind::Drop) {
        return false;
    }
    const uint32_t muxLen = rec->recvMuxLen;
    bool muxed = false;
    uint64_t muxId = 0;
    bool decrypt = rec->crypt[1].func != nullptr;
    if (kind == Kind::Media && (muxLen == 2 || muxLen == 4) && muxLen < buf->len) {
        muxId = muxLen == 2 ? Be16(buf->data) : (static_cast<uint32_t>(Be16(buf->data)) << 16) | Be16(buf->data + 2);
        if (muxId != 0) {
            CountMux(rec, static_cast<uint32_t>(muxId));
        }
        (void)OSBufferSeek(buf, static_cast<int32_t>(muxLen)); // the ports see the packet without the header
        muxed = true;
        for (uint8_t i = rec->muxBucket[muxId & 0xFFu]; i != TRANS_NO_PORT; i = rec->ports[i]->muxNext) {
            if (rec->ports[i]->enable > 0) {
                decrypt = Decrypting(rec, rec->ports[i]);
                break;
            }
        }
    }
    OsTraceNoteRtp(OS_TRACE_SOCKET_IN, buf->data, buf->len);
    match.packet = buf;
    if (!decrypt) {
        Deliver(rec, match, muxId, muxed);
        return false;
    }
    // Whose packet is it, before it is decrypted?
    match.beforeDecrypt = 1;
    const uint8_t owner = Match(rec, match, muxId, muxed);
    TrafficPort *port = owner != TRANS_NO_PORT ? rec->ports[owner] : nullptr;
    if (port == nullptr && rec->decryptRetry != 0) {
        port = FirstReceivePort(rec);
        if (port == nullptr) {
            rec->counters.SrcN += 1;
        }
    } else if (port == nullptr) {
        rec->counters.MacN += 1;
    }
    TransRecvOrigin origin;
    std::memset(&origin, 0, sizeof(origin));
    origin.source = source;
    origin.muxId = muxId;
    origin.muxed = muxed ? 1 : 0;
    const bool pushed = port != nullptr && TransPushCrypt(rec, port->instance, TRANS_DECRYPT, buf, &origin) == 0;
    // The oldest finished decryption may be an earlier datagram's: it goes on as it came.
    QueueBuffer *done = TransPopCrypt(rec, TRANS_DECRYPT, &origin);
    if (done != nullptr) {
        TransMatch clear;
        std::memset(&clear, 0, sizeof(clear));
        clear.packet = done;
        clear.source = origin.source;
        Deliver(rec, clear, origin.muxId, origin.muxed != 0);
        (void)RtpApiFreeBuffer(done);
    }
    return pushed;
}

extern "C" uint32_t TransportReadDataFromNetwork(uint32_t transport, uint8_t force, int waitMs)
{
    int sock = -1;
    bool block = false;
    bool external = false;
    {
        TransLocked t(transport);
        if (!t) {
            return 0;
        }
        t.rec->counters.RunCnt += 1;
        sock = t.rec->socket;
        block = t.rec->blockFlag != 0;
        external = t.rec->external != nullptr;
    }
    if (external) {
        // Datagrams come from the external function, not from the socket.
        TransLocked t(transport);
        uint32_t n = 0;
        while (t && n < kMaxReads && t.rec->external != nullptr && ReadOne(t.rec)) {
            ++n;
        }
        return n;
    }
    if (sock < 0) {
        return 0;
    }
    if (block) {
        // The wait happens without the lock.
        struct pollfd p = {sock, POLLIN, 0};
        if (poll(&p, 1, waitMs) <= 0) {
            return 0;
        }
        TransLocked t(transport);
        return t && t.rec->socket == sock && ReadOne(t.rec) ? 1u : 0u;
    }
    if (force == 0) {
        return 0;
    }
    TransLocked t(transport);
    if (!t) {
        return 0;
    }
    uint32_t n = 0;
    while (n < kMaxReads && t.rec->socket >= 0 && ReadOne(t.rec)) {
        ++n;
    }
    return n;
}
