// A run of received RTV packets (each a 2-byte length and its bytes, lengths up to 4095 so the
// over-long refusal is reached) through an RTV receive channel: header bytes, key-frame gate,
// losses and frame collection of any content. Every packet and frame buffer must come back
// exactly once (requests and frames cannot be sent here).
#include <cstddef>
#include <cstdint>

#include "jbxv_codec_ctrl.h"
#include "stmproc_recv_fuzz_support.h"

namespace {

constexpr uint32_t kDecNo = 4u;
StmProcRecvChn *g_chn = nullptr;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = [] {
        g_chn = stmproc_fuzz::OpenRecvChn(kDecNo);
        auto *cfg = reinterpret_cast<JbxvDecProcCfg *>(g_chn->stDecConfig);
        cfg->udwDecNo = kDecNo;
        cfg->udwDecProto = 4u;
        return true;
    }();
    (void)once;
    g_chn->udwRtvKeyFrameSeen = 0u;
    g_chn->stRunInfo.udwFirstRtp = 0u;
    stmproc_fuzz::FeedPackets(data, size, 0u, 0xFFFu, [](uint8_t *buf, uint32_t len) {
        (void)JBXVStmProcProcessRTVRtp(g_chn, buf, len);
    });
    stmproc_fuzz::ReturnLegacyFrame(g_chn);
    return 0;
}
