// Received datagrams through a receive RTP instance as its transport hands them over
// (RtpRecvData), with ticks, reads and clock steps between them. The first input byte chooses the
// cache mode (0..4), the extension check and a fixed SSRC; then records follow: an operation
// byte, a 16-bit length and that many bytes: 0 a datagram, 1 a tick of the bytes' microseconds,
// 2 a read in the mode of the first byte, 3 a clock step of the bytes' milliseconds. Every input
// ends with the instance destroyed and every buffer it held back in the pool.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "fuzz_rtp_pool.h"
#include "rtp_com_internal.h"
#include "rtp_instance_internal.h"
#include "rtp_util.h"
#include "vyra_os_lock.h"
#include "vyra_rtp.h"

namespace {

OsMutex g_lock;
int64_t g_nowUs = 1000000000;

void Clock(struct timespec *now)
{
    now->tv_sec = g_nowUs / 1000000;
    now->tv_nsec = (g_nowUs % 1000000) * 1000;
}

void Violated(const char *what)
{
    std::fprintf(stderr, "rtp receive: %s\n", what);
    std::abort();
}

uint32_t Outstanding()
{
    const RtpPoolCounters c = RtpPoolGetCounters();
    return c.primaryOk + c.backupOk - c.totalFree;
}

uint32_t Word(const uint8_t *p, uint32_t len)
{
    uint32_t v = 0;
    for (uint32_t i = 0; i < len && i < 4; ++i) {
        v = (v << 8) | p[i];
    }
    return v;
}

void Setup()
{
    if (!FuzzRtpPoolStart("fzrr", 512) || RtpInit() != 0) {
        Violated("no pool or registry");
    }
    (void)OsMutexInitRecursive(&g_lock);
    RtpUtilSetClockForTest(Clock);
    std::atexit(RtpComResetForTest);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = (Setup(), true);
    (void)ready;
    if (size < 1 || size > 65536) {
        return 0;
    }
    const uint32_t before = Outstanding();
    uint32_t id = 0;
    if (RtpCreateInstance(nullptr, &g_lock, RTP_COM_TYPE_RTP, RTP_COM_DIR_RECV, &id, 0x10200, 0) != 0) {
        Violated("no instance");
    }
    const uint8_t options = data[0];
    (void)RtpConfigCache(id, options % 5u);
    (void)RtpSetExtensionCheck(id, (options & 0x08u) != 0 ? 1 : 0);
    if ((options & 0x10u) != 0) {
        (void)RtpSetSsrcValue(id, 0x11223344u, 1);
    }
    const uint32_t readMode = (options >> 5) & 3u;
    size_t at = 1;
    while (at + 3 <= size) {
        const uint8_t op = data[at] % 4u;
        uint32_t len = (uint32_t{data[at + 1]} << 8) | data[at + 2];
        at += 3;
        if (len > size - at) {
            len = static_cast<uint32_t>(size - at);
        }
        const uint8_t *bytes = data + at;
        at += len;
        if (op == 0) {
            QueueBuffer *b = RtpApiAllocBuffer();
            if (b == nullptr) {
                continue;
            }
            if (len > b->len) {
                len = b->len;
            }
            std::memcpy(b->data, bytes, len);
            b->len = len;
            TransMatch m;
            std::memset(&m, 0, sizeof(m));
            m.packet = b;
            (void)RtpRecvData(id, &m);
            (void)RtpApiFreeBuffer(b);
        } else if (op == 1) {
            RtpTransportTick(id, Word(bytes, len) % 3000000u);
        } else if (op == 2) {
            QueueBuffer *b = nullptr;
            for (int k = 0; k < 64 && RtpRecvBuffer(id, &b, readMode) == 0; ++k) {
                if (readMode != RTP_READ_PEEK) {
                    (void)RtpApiFreeBuffer(b);
                }
            }
        } else {
            g_nowUs += Word(bytes, len) % 5000u * 1000;
        }
    }
    RtpDestoryInstance(&id);
    if (Outstanding() != before) {
        Violated("buffers kept after the instance ended");
    }
    return 0;
}
