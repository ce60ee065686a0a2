// A run of received RTV packets (each a 2-byte length and its bytes, lengths up to 4095 so the
// over-long refusal is reached) through an RTV receive channel: header bytes, key-frame gate,
// losses and frame collection of any content. Every packet and frame buffer must come back
// exactly once (requests and frames cannot be sent here).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "jbxv_codec_ctrl.h"
#include "jbxv_stmproc_internal.h"
#include "jbxv_stmproc_legacy.h"
#include "vyra_video_buffer.h"

namespace {

constexpr uint32_t kDecNo = 4u;
StmProcRecvChn *g_chn = nullptr;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = [] {
        JBXV_GetQueueTblPtr()[JBXV_BUFFER_QIEE].BufSize = 1536000u;
        JbxvStmProcInitChnTables();
        int32_t idx = -1;
        g_chn = JBXVStmProcGetOneIdleRecvChnMgnt(&idx);
        g_chn->stChnPublic.udwChnID = static_cast<uint32_t>(idx) + JBXV_STMPROC_RECV_CHN_BASE;
        g_chn->stChnPublic.udwChnIsOk = 1u;
        g_chn->stChnPublic.udwChnCdcNo = kDecNo;
        auto *cfg = reinterpret_cast<JbxvDecProcCfg *>(g_chn->stDecConfig);
        cfg->udwDecNo = kDecNo;
        cfg->udwDecProto = 4u;
        return true;
    }();
    (void)once;
    g_chn->udwRtvKeyFrameSeen = 0u;
    g_chn->stRunInfo.udwFirstRtp = 0u;
    size_t at = 0;
    while (at + 2u <= size) {
        const size_t len = (static_cast<size_t>(data[at]) << 8 | data[at + 1u]) & 0xFFFu;
        at += 2u;
        if (len == 0u || at + len > size) {
            break;
        }
        auto *buf = static_cast<uint8_t *>(JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QSDE, 2048u, __func__, __LINE__));
        if (buf == nullptr) {
            break;
        }
        // A packet longer than its buffer is refused on its length before any byte is read.
        std::memcpy(buf, data + at, len < 2048u ? len : 2048u);
        (void)JBXVStmProcProcessRTVRtp(g_chn, buf, static_cast<uint32_t>(len));
        at += len;
    }
    StmProcRecvRawStmInfo &r = g_chn->stRawStmInfo;
    if (r.pucFrameBuf != nullptr) {
        (void)JBXVStmProcAdaptRtnBuf(r.pucFrameBuf, kRtvFrameBufSize, JBXV_BUFFER_QIDE);
        r.pucFrameBuf = nullptr;
        r.udwCurDataSize = 0u;
    }
    return 0;
}
