// A run of received H.263 packets (a mode byte: RFC 4629 or RFC 2190, then each packet as a 2-byte
// length and its bytes, lengths up to 4095 so the over-long refusal is reached) through an H.263
// receive channel: payload headers, SBIT/EBIT, losses and frame boundaries of any content. Every
// packet and frame buffer must come back exactly once (frames cannot be sent here).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "jbxv_stmproc_internal.h"
#include "jbxv_stmproc_legacy.h"
#include "vyra_video_buffer.h"

namespace {

constexpr uint32_t kDecNo = 6u;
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
    size_t at = 1;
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
        std::memcpy(buf, data + at, len < 2048u ? len : 2048u);
        (void)JBXVStmProcProcessH263Rtp(g_chn, buf, static_cast<uint32_t>(len));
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
