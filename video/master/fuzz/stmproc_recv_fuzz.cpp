// One received packet of any length and content through the receive task's entry with a
// receive channel, its depacketiser and the frame assembly: the first byte picks the protocol,
// the output mode, the decode frame mode, the FEC capability and whether the decoder holds a full
// I-frame; the second whether the trailer names the channel's decoder and the stream type (the
// frame end rule); the rest is the packet. Every packet and frame buffer must come back exactly
// once, whatever is decided (a lost or doubled one shows at exit; frames cannot be sent here).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "jbxv_codec_ctrl.h"
#include "stmproc_recv_fuzz_support.h"

namespace {

constexpr uint32_t kDecNo = 3u;
uint32_t g_clock = 100000u;

uint32_t Clock()
{
    return g_clock;
}

StmProcRecvChn *g_chn = nullptr;
void *g_handles[2] = {nullptr, nullptr};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = [] {
        // The frame buffers' size, as the memory file gives it (the depacketiser bounds by it).
        JBXV_GetQueueTblPtr()[JBXV_BUFFER_QIEE].BufSize = 1536000u;
        JbxvStmProcInitChnTables();
        JbxvStmProcSeamSetClock(Clock);
        int32_t idx = -1;
        g_chn = JBXVStmProcGetOneIdleRecvChnMgnt(&idx);
        g_chn->stChnPublic.udwChnIsOk = 1u;
        g_chn->stChnPublic.udwChnCdcNo = kDecNo;
        g_handles[0] = stmproc_fuzz::Depacketiser(g_chn->stChnPublic.udwChnID, kDecNo, 2u, 96u);
        g_handles[1] = stmproc_fuzz::Depacketiser(g_chn->stChnPublic.udwChnID, kDecNo, 3u, 96u);
        return true;
    }();
    (void)once;
    if (size < 2u || size - 2u + 16u > 4096u) {
        return 0;
    }
    const uint8_t sel = data[0];
    auto *cfg = reinterpret_cast<JbxvDecProcCfg *>(g_chn->stDecConfig);
    cfg->udwDecNo = kDecNo;
    cfg->udwDecProto = (sel & 1u) != 0u ? 3u : 2u;
    cfg->streamType = (data[1] >> 1) & 3u;
    g_chn->pRfc3984Handle = g_handles[sel & 1u];
    cfg->OutputMode = (sel >> 1) % 3u;
    cfg->udwSecCap = (sel & 0x20u) != 0u ? 3u : 0u;
    __atomic_store_n(&g_ulJbxvDecodeFrameMode, (sel >> 3) % 3u, __ATOMIC_RELAXED);
    JBXV_SetCodecRecvFullIFrameFlag(kDecNo, (sel >> 6) & 1u);
    g_clock += (sel & 0x80u) != 0u ? 600u : 10u;
    const size_t len = size - 2u;
    const uint32_t total = static_cast<uint32_t>(len + 16u);
    auto *buf = static_cast<uint8_t *>(JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QSDE, total, __func__, __LINE__));
    if (buf == nullptr) {
        return 0;
    }
    std::memcpy(buf, data + 2, len);
    uint32_t trailer[4] = {(data[1] & 1u) != 0u ? kDecNo : data[1], 0u, 0xFFFFFFFFu, 0u};
    std::memcpy(buf + len, trailer, sizeof trailer);
    JbxvStmProcMsg msg{};
    msg.ulParam1 = reinterpret_cast<uintptr_t>(buf);
    msg.ulParam2 = total;
    msg.udwBufID = JBXV_BUFFER_QSDE;
    msg.MsgType = 1u;
    (void)JBXVStmProcReceiveDecStm(&msg);
    return 0;
}
