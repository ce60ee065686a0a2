// One received datagram through a transport's classification and port matching: the first
// input byte chooses the receive multiplex length (0, 2, 4, 5) and whether the source is the
// remote host; the rest is the datagram. Three ports take RTP of two SSRCs and any RTCP.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "rtp_transport_internal.h"

namespace {

uint32_t Take(uint32_t instance, TransMatch *match)
{
    const QueueBuffer *buf = match->packet;
    if (buf->len > 4096u) {
        std::abort(); // a port never sees more than was received
    }
    if (instance == 3) {
        return 0; // the RTCP port takes anything
    }
    return buf->len >= 12 && buf->data[11] == static_cast<uint8_t>(instance) ? 0u : 1u;
}

TransportRecord *Record()
{
    auto *rec = new TransportRecord();
    std::memset(rec->muxBucket, TRANS_NO_PORT, sizeof(rec->muxBucket));
    std::memset(rec->ssrcBucket, TRANS_NO_PORT, sizeof(rec->ssrcBucket));
    for (uint32_t i = 1; i <= 3; ++i) {
        auto *port = new TrafficPort();
        port->instance = i;
        port->enable = 1;
        port->recv = Take;
        port->type = i == 3 ? TRANS_PORT_RTCP : 1;
        port->muxNext = TRANS_NO_PORT;
        port->ssrcNext = TRANS_NO_PORT;
        port->recvMuxId = i;
        rec->ports[i] = port;
        rec->recvOrder[rec->recvCount++] = static_cast<uint8_t>(i);
        TransBucketPort(rec, static_cast<uint8_t>(i), true, static_cast<uint8_t>(i));
        rec->txAddr[i].sin6_family = AF_INET;
    }
    rec->remote.sin6_family = AF_INET;
    return rec;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 4097) {
        return 0;
    }
    static TransportRecord *rec = Record();
    static const uint32_t kMux[4] = {0, 2, 4, 5};
    rec->recvMuxLen = kMux[data[0] & 3u];
    rec->ssrcOffset = 0;
    TransSockAddr source;
    std::memset(&source, 0, sizeof(source));
    source.sin6_family = AF_INET;
    if ((data[0] & 4u) != 0) {
        source.sin6_port = 1; // the remote host (address 0), another port
    } else {
        reinterpret_cast<sockaddr_in &>(source).sin_addr.s_addr = 0x0100007Fu;
    }
    std::vector<uint8_t> block(size - 1u + 8u, 0);
    std::memcpy(block.data(), data + 1, size - 1u);
    QueueBuffer buf;
    std::memset(&buf, 0, sizeof(buf));
    buf.data = block.data();
    buf.len = static_cast<uint32_t>(size - 1u);
    buf.size = static_cast<uint32_t>(block.size());
    TransProcessDatagram(rec, &buf, source);
    if (buf.offset + buf.len != size - 1u) {
        std::abort(); // the header strip moved past the datagram
    }
    return 0;
}
