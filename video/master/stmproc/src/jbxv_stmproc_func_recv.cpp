// A packet the depacketiser of a receive channel delivers: the channel keeps the frame word
// as its frame sequence, and the packet goes on to the frame reassembly of the channel's
// protocol, which owns it from then on.
#include <atomic>
#include <cstring>

#include "jbxv_codec_ctrl.h"
#include "jbxv_stmproc_internal.h"
#include "rfc3984.h"
#include "vyra_video_buffer.h"

namespace {

constexpr uint32_t kProtoH265 = 3u;
constexpr uint32_t kDecProtoWord = offsetof(JbxvDecProcCfg, udwDecProto) / sizeof(uint32_t);
std::atomic<StmProcUnpackFn> g_unpackH264{nullptr};
std::atomic<StmProcUnpackFn> g_unpackH265{nullptr};

// The reassembly of the protocol; without one (not part of the service yet) a packet goes back
// to its pool here.
uint32_t Reassemble(StmProcRecvChn *c, uint8_t *buffer, int32_t length, bool h265)
{
    StmProcUnpackFn fn = (h265 ? g_unpackH265 : g_unpackH264).load();
    if (fn != nullptr) {
        return fn(c, buffer, length);
    }
    if (buffer != nullptr && length > 0) {
        (void)c->pfnRtnBuf(buffer, static_cast<uint32_t>(length), JBXV_BUFFER_QSDE);
    }
    return 0u;
}

}  // namespace

void JbxvStmProcSetUnpackStep(StmProcUnpackFn h264, StmProcUnpackFn h265)
{
    g_unpackH264.store(h264);
    g_unpackH265.store(h265);
}

int32_t JBXVStmProcRecvChnSendFullRTPBuf(uint32_t chnNo, uint8_t *buffer, int32_t length, uint32_t frameWord)
{
    JBXVStmProcStat(25u);
    StmProcRecvChn *c = JBXVStmProcGetOneRecvChnMgntByIdx(chnNo - JBXV_STMPROC_RECV_CHN_BASE);
    if (c == nullptr) {
        VM_LOG_ERR("udwChanlNO %d err cannot get a recv chn mgnt!\n",
                   static_cast<int>(chnNo - JBXV_STMPROC_RECV_CHN_BASE));
        return 1;
    }
    SP_TRACE(JBXV_TRACE_DEBUG, "recv: 3984 after frameSeq[%u]", frameWord);
    c->frameSeq = frameWord;
    const bool h265 = c->stDecConfig[kDecProtoWord] == kProtoH265;
    if (buffer == nullptr) {
        if (Reassemble(c, nullptr, 0, h265) != 0u) {
            VM_LOG_ERR("udwChanlNO %d JBXVStmProcUnpackH264Rtp2RawStm error!\n", static_cast<int>(chnNo));
        }
        return 0;
    }
    if (length <= 0) {
        VM_LOG_ERR("Recv udwChanlNO %d send a rtp packet, but length %d error!\n", static_cast<int>(chnNo),
                   static_cast<int>(length));
        if (__atomic_load_n(&g_ulJbxvDisOneStream, __ATOMIC_RELAXED) == 1u &&
            Reassemble(c, buffer, 0, false) != 0u) {
            SP_TRACE(JBXV_TRACE_ERROR, " JBXVStmProcUnpackH264Rtp2RawStm error!\n");
        }
        (void)c->pfnRtnBuf(buffer, RFC3984_RTP_BUF_SIZE, JBXV_BUFFER_QSDE);
        return 0;
    }
    if (Reassemble(c, buffer, length, h265) != 0u) {
        VM_LOG_ERR("udwChanlNO %d send a rtp packet, but fail to unpack to raw stm!\n", static_cast<int>(chnNo));
        return 1;
    }
    return 0;
}
