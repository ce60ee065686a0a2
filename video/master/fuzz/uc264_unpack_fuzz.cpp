// A run of received UC264 packets (each a 2-byte length and its bytes) through a UC264 receive
// channel with the real depacketiser and frame assembly behind it: layers, losses, PACSI and
// STAP-A units of any content. Every packet and frame buffer must come back exactly once
// (requests and frames cannot be sent here).
#include <cstddef>
#include <cstdint>

#include "jbxv_codec_ctrl.h"
#include "stmproc_recv_fuzz_support.h"

namespace {

constexpr uint32_t kDecNo = 3u;
StmProcRecvChn *g_chn = nullptr;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = [] {
        g_chn = stmproc_fuzz::OpenRecvChn(kDecNo);
        auto *cfg = reinterpret_cast<JbxvDecProcCfg *>(g_chn->stDecConfig);
        cfg->udwDecNo = kDecNo;
        cfg->udwDecProto = 2u;
        g_chn->stRunInfo.udwLyncUC264 = 1u;
        g_chn->pRfc3984Handle = stmproc_fuzz::Depacketiser(g_chn->stChnPublic.udwChnID, kDecNo, 2u, 122u);
        return true;
    }();
    (void)once;
    JbxvStmProcUc264ResetRecv(g_chn);
    // Lengths stay within the stream buffer.
    stmproc_fuzz::FeedPackets(data, size, 0u, 0x7FFu, [](uint8_t *buf, uint32_t len) {
        (void)JBXVStmProcUnPackUC264Stm(g_chn, buf, len);
    });
    // The frame in assembly goes back between inputs.
    (void)JBXVStmProcUnpackH264Rtp2RawStm(g_chn, nullptr, 0);
    return 0;
}
