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
#include "fuzz_rtp_records.h"
#include "rtp_com_internal.h"
#include "rtp_instance_internal.h"
#include "rtp_util.h"
#include "vyra_os_lock.h"
#include "vyra_rtp.h"

namespace {

OsMutex g_lock;

void Violated(const char *what)
{
    std::fprintf(stderr, "rtp receive: %s\n", what);
    std::abort();
}

void Setup()
{
    if (!FuzzRtpPoolStart("fzrr", 512) || RtpInit() != 0) {
        Violated("no pool or registry");
    }
    (void)OsMutexInitRecursive(&g_lock);
    RtpUtilSetClockForTest(FuzzRtpClock);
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
    const uint32_t before = FuzzRtpOutstanding();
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
    FuzzRtpWalkRecords(data, size, 1, [id, readMode](uint8_t code, const uint8_t *bytes, uint32_t len) {
        const uint8_t op = code % 4u;
        if (op == 0) {
            FuzzRtpRecvDatagram(id, bytes, len);
        } else if (op == 1) {
            RtpTransportTick(id, FuzzRtpWord(bytes, len) % 3000000u);
        } else if (op == 2) {
            QueueBuffer *b = nullptr;
            for (int k = 0; k < 64 && RtpRecvBuffer(id, &b, readMode) == 0; ++k) {
                if (readMode != RTP_READ_PEEK) {
                    (void)RtpApiFreeBuffer(b);
                }
            }
        } else {
            FuzzRtpNowUs() += FuzzRtpWord(bytes, len) % 5000u * 1000;
        }
    });
    RtpDestoryInstance(&id);
    if (FuzzRtpOutstanding() != before) {
        Violated("buffers kept after the instance ended");
    }
    return 0;
}
