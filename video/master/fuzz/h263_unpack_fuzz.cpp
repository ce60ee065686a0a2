// A run of received H.263 packets (a mode byte: RFC 4629 or RFC 2190, then each packet as a 2-byte
// length and its bytes, lengths up to 4095 so the over-long refusal is reached) through an H.263
// receive channel: payload headers, SBIT/EBIT, losses and frame boundaries of any content. Every
// packet and frame buffer must come back exactly once (frames cannot be sent here).
#include <cstddef>
#include <cstdint>

#include "stmproc_recv_fuzz_support.h"

namespace {

constexpr uint32_t kDecNo = 6u;
StmProcRecvChn *g_chn = nullptr;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = [] {
        g_chn = stmproc_fuzz::OpenRecvChn(kDecNo);
        g_chn->stDecConfig[kDecCfgDecNo] = kDecNo;
        g_chn->stDecConfig[kDecCfgProto] = 1u;
        return true;
    }();
    (void)once;
    if (size < 1u) {
        return 0;
    }
    g_chn->stDecConfig[kDecCfgRtpPacketMode] = data[0] & 1u;
    g_chn->stRunInfo.udwFirstRtp = 0u;
    stmproc_fuzz::FeedPackets(data, size, 1u, 0xFFFu, [](uint8_t *buf, uint32_t len) {
        (void)JBXVStmProcProcessH263Rtp(g_chn, buf, len);
    });
    stmproc_fuzz::ReturnLegacyFrame(g_chn);
    return 0;
}
