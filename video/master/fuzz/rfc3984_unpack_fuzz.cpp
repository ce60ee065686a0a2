// Received RTP packets through the H.264 and H.265 depacketiser on any bytes. The first byte
// picks the protocol (bit 0: H.265), the drop switch (bit 1) and the CSRC count the packets
// are given when bit 2 is set (bits 4-7); the rest is a run of packets, each a 16-bit length
// (big-endian) and its bytes. Every buffer the object obtains or takes in must have left it
// when the channel is freed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

#include "rfc3984.h"
#include "rfc3984_internal.h"
#include "vyra_video_buffer.h"

namespace {

std::set<uint8_t *> g_live;

uint8_t *Take(size_t n)
{
    auto *p = static_cast<uint8_t *>(std::malloc(n == 0u ? 1u : n));
    g_live.insert(p);
    return p;
}

void Release(uint8_t *p)
{
    if (g_live.erase(p) != 1u) {
        std::abort(); // released twice, or never handed out
    }
    std::free(p);
}

int32_t Get(uint32_t, uint8_t **buf, uint32_t *size)
{
    *buf = Take(RFC3984_RTP_BUF_SIZE);
    *size = RFC3984_RTP_BUF_SIZE;
    return 0;
}

int32_t Rtn(uint32_t, uint8_t *buf, int32_t)
{
    Release(buf);
    return 0;
}

int32_t Snd(uint32_t, uint8_t *buf, int32_t len, uint32_t)
{
    if (buf != nullptr) {
        // What goes on must lie inside what was obtained.
        volatile uint8_t sink = len > 0 ? buf[len - 1] : 0u;
        (void)sink;
        Release(buf);
    }
    return 0;
}

// The hold-off never ends: a request stays pending instead of reaching a bus.
uint32_t Clock()
{
    return 0u;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = [] {
        JBXV_GetQueueTblPtr()[JBXV_BUFFER_QIEE].BufSize = 1u << 20;
        Rfc3984SeamSetClock(Clock);
        return true;
    }();
    (void)ready;
    if (size < 1u) {
        return 0;
    }
    const uint8_t mode = data[0];
    __atomic_store_n(&g_ulJbxvDisOneStream, (mode >> 1) & 1u, __ATOMIC_RELAXED);
    Rfc3984ChnParam p{};
    p.udwChn = 12u;
    p.udwDecNo = 1u;
    p.udwChnSwitch = 1u;
    p.eChnType = RFC3984_CHN_UNPACK;
    p.eInType = RFC3984_IN_RTP;
    p.udwProtocol = (mode & 1u) != 0u ? 3u : 2u;
    void *h = Rfc3984CreateHandle(&g_rfc3984IntfcFxns, &p);
    if (h == nullptr || g_rfc3984IntfcFxns.Rfc3984SetRtpBufFunc(h, Get, Rtn, Snd) != 0) {
        std::abort();
    }
    for (size_t at = 1u; at + 2u <= size;) {
        const size_t len = (static_cast<size_t>(data[at]) << 8) | data[at + 1];
        at += 2u;
        const size_t n = len < size - at ? len : size - at;
        uint8_t *pkt = Take(n);
        std::memcpy(pkt, data + at, n);
        if ((mode & 4u) != 0u && n > 0u) {
            pkt[0] = static_cast<uint8_t>((pkt[0] & 0xF0u) | (mode >> 4));
        }
        (void)g_rfc3984IntfcFxns.Rfc3984Process(h, pkt, static_cast<int32_t>(n), 0u, 0u, 0u);
        at += n;
    }
    if (Rfc3984FreeHandle(h) != 0u || !g_live.empty()) {
        std::abort(); // a buffer kept
    }
    return 0;
}
