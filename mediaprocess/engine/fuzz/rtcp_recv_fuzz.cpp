// One received datagram through an RTCP instance (RtcpRecvData): the compound walk and every
// handler, or the ARQ packet. The RTCP instance has two send and two receive channels, running,
// of SSRCs 1, 2, 3 and 4, with every notify set. The first input byte chooses the strict-SSRC
// flag and whether the datagram is made an ARQ packet (bytes 1 to 3 "ARQ"); the rest is the
// datagram. Notified counts never exceed what the datagram can hold, and nothing is queued for
// the transport (it has none).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_rtp_pool.h"
#include "fuzz_rtp_records.h"
#include "rtp_com_internal.h"
#include "vyra_os_lock.h"
#include "vyra_rtcp.h"
#include "vyra_rtp.h"

namespace {

OsMutex g_lock;
uint32_t g_rtcp = 0;
uint32_t g_channels[4] = {0, 0, 0, 0};
size_t g_size = 0;

void Violated(const char *what)
{
    std::fprintf(stderr, "rtcp receive: %s\n", what);
    std::abort();
}

void OnRate(void *, const RtcpRateRecord *records, uint32_t count)
{
    if (count > RTCP_RATE_RECORDS || (count != 0 && (records == nullptr || 12u + 8u * count > g_size))) {
        Violated("more rate records than the datagram holds");
    }
}
void OnFir(void *, uint32_t rtp)
{
    if (rtp != g_channels[0] && rtp != g_channels[1]) {
        Violated("a key-frame request for no send channel");
    }
}
void OnLoss(void *, uint32_t, uint32_t permille)
{
    if (permille > 1000) {
        Violated("a loss above 100 %");
    }
}
void OnStream(void *, uint32_t, uint32_t, QueueBuffer *buf, uint32_t, uint32_t, uint16_t)
{
    if (buf == nullptr || buf->len > g_size) {
        Violated("an APP view beyond the datagram");
    }
}

void Setup()
{
    if (!FuzzRtpPoolStart("fzrc", 256) || RtpInit() != 0) {
        Violated("no pool or registry");
    }
    (void)OsMutexInitRecursive(&g_lock);
    if (RtpCreateInstance(nullptr, &g_lock, RTP_COM_TYPE_RTCP, RTP_COM_DIR_SENDRECV, &g_rtcp, 0, 0) != 0) {
        Violated("no RTCP instance");
    }
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t dir = i < 2 ? RTP_COM_DIR_SEND : RTP_COM_DIR_RECV;
        if (RtpCreateInstance(nullptr, &g_lock, RTP_COM_TYPE_RTP, dir, &g_channels[i], 0x10100, 0) != 0 ||
            RtpSetSsrcValue(g_channels[i], i + 1u, 0) != 0 || RtpSetIsRunning(g_channels[i], 1) != 0 ||
            RtcpAttachRtpChannel(g_rtcp, g_channels[i]) != 0) {
            Violated("no channel");
        }
    }
    (void)RtpConfigCache(g_channels[0], RTP_CACHE_NACK);
    (void)RtcpSetTmmbrNotify(g_rtcp, OnRate);
    (void)RtcpSetTmmbnNotify(g_rtcp, OnRate);
    (void)RtcpSetFirNotify(g_rtcp, OnFir);
    (void)RtcpSetSndLostNotify(g_rtcp, OnLoss);
    std::atexit(RtpComResetForTest);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = (Setup(), true);
    (void)ready;
    if (size < 1 || size > 4097) {
        return 0;
    }
    QueueBuffer *b = FuzzRtpPacket(data + 1, static_cast<uint32_t>(size - 1));
    if (b == nullptr) {
        return 0;
    }
    const uint32_t len = b->len;
    if ((data[0] & 2u) != 0 && len >= 4) {
        std::memcpy(b->data + 1, "ARQ", 3);
    }
    g_size = len;
    (void)RtcpSetStreamNotify(g_rtcp, (data[0] & 4u) != 0 ? OnStream : nullptr);
    TransMatch m;
    std::memset(&m, 0, sizeof(m));
    m.packet = b;
    m.rtcp = data[0] & 1u;
    (void)RtcpRecvData(g_rtcp, &m);
    if (b->len != len) {
        Violated("the datagram's view was not restored");
    }
    (void)RtpApiFreeBuffer(b);
    QueueBuffer *queued = nullptr;
    if (RtcpSendData(g_rtcp, &queued) == 0) {
        Violated("a packet queued without a transport");
    }
    return 0;
}
