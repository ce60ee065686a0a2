// A run of received UC264 packets (each a 2-byte length and its bytes) through a UC264 receive
// channel with the real depacketiser and frame assembly behind it: layers, losses, PACSI and
// STAP-A units of any content. Every packet and frame buffer must come back exactly once
// (requests and frames cannot be sent here).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "jbxv_codec_ctrl.h"
#include "jbxv_stmproc_internal.h"
#include "jbxv_stmproc_legacy.h"
#include "rfc3984.h"
#include "vyra_video_buffer.h"

namespace {

constexpr uint32_t kDecNo = 3u;
StmProcRecvChn *g_chn = nullptr;

void *Depacketiser(uint32_t chn)
{
    Rfc3984ChnParam p{};
    p.udwChn = chn;
    p.udwDecNo = kDecNo;
    p.udwChnSwitch = 1u;
    p.eChnType = RFC3984_CHN_UNPACK;
    p.eInType = RFC3984_IN_RTP;
    p.udwProtocol = 2u;
    p.udwPackFrmRate = 30u;
    p.udwMaxPackSize = 1212u;
    p.udwPayload = 122u;
    p.udwRfcMode = JBXV_RFC_MODE_FUA_SINGLE;
    void *h = Rfc3984CreateHandle(&g_rfc3984IntfcFxns, &p);
    if (h == nullptr ||
        g_rfc3984IntfcFxns.Rfc3984SetRtpBufFunc(h, RFC3984GetFreeRTPBuf, RFC3984RtnFreeRTPBuf, RFC3984SendFullRTPBuf) !=
            0) {
        std::abort();
    }
    return h;
}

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
        cfg->udwDecProto = 2u;
        g_chn->stRunInfo.udwLyncUC264 = 1u;
        g_chn->pRfc3984Handle = Depacketiser(g_chn->stChnPublic.udwChnID);
        return true;
    }();
    (void)once;
    JbxvStmProcUc264ResetRecv(g_chn);
    size_t at = 0;
    while (at + 2u <= size) {
        const size_t len = (static_cast<size_t>(data[at]) << 8 | data[at + 1u]) & 0x7FFu;
        at += 2u;
        if (len == 0u || at + len > size) {
            break;
        }
        auto *buf = static_cast<uint8_t *>(JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QSDE, 2048u, __func__, __LINE__));
        if (buf == nullptr) {
            break;
        }
        std::memcpy(buf, data + at, len);
        (void)JBXVStmProcUnPackUC264Stm(g_chn, buf, static_cast<uint32_t>(len));
        at += len;
    }
    // The frame in assembly goes back between inputs.
    (void)JBXVStmProcUnpackH264Rtp2RawStm(g_chn, nullptr, 0);
    return 0;
}
