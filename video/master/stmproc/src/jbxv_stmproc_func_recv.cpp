// A packet the depacketiser of a receive channel delivers: the channel keeps the frame word
// as its frame sequence, and the packet goes on to the frame reassembly of the channel's
// protocol, which owns it from then on.
#include <atomic>
#include <cstring>

#include "jbxv_codec_ctrl.h"
#include "jbxv_stmproc_internal.h"
#include "jbxv_stmproc_legacy.h"
#include "rfc3984.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_task_msg.h"

namespace {

constexpr uint32_t kProtoH265 = 3u;
constexpr uint32_t kDecProtoWord = offsetof(JbxvDecProcCfg, udwDecProto) / sizeof(uint32_t);
std::atomic<StmProcUnpackFn> g_unpackH264{nullptr};
std::atomic<StmProcUnpackFn> g_unpackH265{nullptr};

// The frame assembly of the protocol, which owns the packet from the call on.
uint32_t Reassemble(StmProcRecvChn *c, uint8_t *buffer, int32_t length, bool h265)
{
    // A test may stand in for the frame assembly.
    StmProcUnpackFn fn = (h265 ? g_unpackH265 : g_unpackH264).load();
    if (fn != nullptr) {
        return fn(c, buffer, length);
    }
    return h265 ? JBXVStmProcUnpackH265Rtp2RawStm(c, buffer, length) : JBXVStmProcUnpackH264Rtp2RawStm(c, buffer, length);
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

// ---- The receive task's packet entry ---------------------------------------------------------

namespace {

constexpr uint32_t kProtoH264 = 2u;
constexpr uint32_t kProtoH263 = 1u;
constexpr uint32_t kProtoRtv = 4u;
constexpr uint32_t kTrailerLen = 16u;
constexpr uint32_t kMinBuffer = 29u;
constexpr uint32_t kMaxBuffer = 2048u;
constexpr uint32_t kMissThinning = 10000u;
constexpr uint32_t kSec6Cap = 5u;
constexpr uint32_t kCapRecvIn = 9600u;
constexpr uint32_t kCapRecvPlain = 9700u;
constexpr uint32_t kCapRecvKept = 9900u;
std::atomic<uint32_t> g_recvMisses{0u};

const JbxvDecProcCfg &CfgOf(const StmProcRecvChn *c)
{
    return *reinterpret_cast<const JbxvDecProcCfg *>(c->stDecConfig);
}

void GiveBack(const JbxvStmProcMsg *msg)
{
    (void)JBXVStmProcAdaptRtnBuf(reinterpret_cast<void *>(msg->ulParam1), msg->ulParam2, JBXV_BUFFER_QSDE);
}

void GiveBackTo(StmProcRecvChn *c, uint8_t *pkt, uint32_t length)
{
    if (c->pfnRtnBuf != nullptr) {
        (void)c->pfnRtnBuf(pkt, length, JBXV_BUFFER_QSDE);
    } else {
        (void)JBXVStmProcAdaptRtnBuf(pkt, length, JBXV_BUFFER_QSDE);
    }
}

uint32_t ChannelNumber(const StmProcRecvChn *c)
{
    return c->stChnPublic.udwChnID;
}

// The FEC road: the decoder gives its packets, repaired or not, to the output callback, which
// runs the discard check and the depacketiser on this task under the same lock.
uint32_t JBXVStmProcReceiveDecStmCapSend(StmProcRecvChn *c, const StmProcFecCtrlFns *fec, uint32_t decNo,
                                         uint8_t *pkt, uint32_t length)
{
    const JbxvDecProcCfg &cfg = CfgOf(c);
    constexpr uint32_t kRtpHeader = 12u;
    if (length > kRtpHeader) {
        const uint8_t nal = pkt[kRtpHeader];
        const bool sei = cfg.udwDecProto == kProtoH264 ? (nal & 0x1Fu) == 6u
                                                       : (cfg.udwDecProto == kProtoH265 && ((nal >> 1) & 0x3Fu) == 39u);
        if (sei) {
            c->stRunInfo.udwWork[JBXV_RECV_WORK_SEI_BYTES] += length;
        }
    }
    const uint32_t rc = fec->decProcess(c, pkt, length);
    if (rc != 0u) {
        JBXVStmDecReqIFrameProc(c, 1u);
        VM_LOG_WARN("stmproc dec[%u] ret[%d] REQUEST_I_FRAME", decNo, static_cast<int>(rc));
    }
    return rc;
}

}  // namespace

uint32_t JBXVStmProcReceiveDecStmCheck(StmProcRecvChn **chn, uint32_t *decNo, const JbxvStmProcMsg *msg,
                                       uint32_t *length)
{
    const uint32_t total = msg->ulParam2;
    if (total < kMinBuffer || total > kMaxBuffer) {
        SP_TRACE(JBXV_TRACE_ERROR, "rtp length %d error!\n", static_cast<int>(total));
        return 1u;
    }
    const auto *buf = reinterpret_cast<const uint8_t *>(msg->ulParam1);
    uint32_t no = 0;
    std::memcpy(&no, buf + total - kTrailerLen, sizeof no);
    *decNo = no;
    *length = total - kTrailerLen;
    StmProcRecvChn *c = JBXVStmProcGetOneRecvChnMgnt(no);
    if (c == nullptr) {
        const uint32_t n = g_recvMisses.fetch_add(1u, std::memory_order_relaxed) + 1u;
        if (n % kMissThinning == 0u) {
            VM_LOG_ERR("fail to get recv channel mgnt! udwDecNo %d errNum = %u. \n", static_cast<int>(no), n);
        }
        return 1u;
    }
    // The channel must be active; its OK word stays 0 from creation (nothing sets it), so a
    // channel main control created would refuse every packet if the entry asked for it.
    if (c->stChnPublic.udwChnIsActive != 1u) {
        VM_LOG_ERR("recv channel mgnt is Non-OK! udwDecNo %d. \n", static_cast<int>(no));
        return 1u;
    }
    *chn = c;
    return 0u;
}

uint32_t JBXVStmProcReceiveDecStm(JbxvStmProcMsg *msg)
{
    JBXVStmProcStat(16u);
    StmProcRecvChn *c = nullptr;
    uint32_t decNo = 0;
    uint32_t length = 0;
    if (msg == nullptr || msg->ulParam1 == 0u) {
        return 1u;
    }
    if (JBXVStmProcReceiveDecStmCheck(&c, &decNo, msg, &length) != 0u) {
        GiveBack(msg);
        return 1u;
    }
    auto *pkt = reinterpret_cast<uint8_t *>(msg->ulParam1);
    (void)JBXVStmProcAdaptStmCapture(kCapRecvIn, ChannelNumber(c), pkt, length);
    const JbxvDecProcCfg &cfg = CfgOf(c);
    if (cfg.udwDecProto == kProtoH264 && c->stRunInfo.udwLyncUC264 == 1u) {
        return JBXVStmProcUnPackUC264Stm(c, pkt, length);
    }
    const uint32_t seq = (static_cast<uint32_t>(pkt[2]) << 8) | pkt[3];
    StmProcRecvRunInfo &run = c->stRunInfo;
    if (run.udwChnPreRtpSeqNum != 0xFFFFFFFFu) {
        // A repeated or older packet adds nearly 65536: a debug statistic, kept as it counts.
        run.udwChnLostPktNum += (seq - run.udwChnPreRtpSeqNum - 1u) & 0xFFFFu;
        if (seq != ((run.udwChnPreRtpSeqNum + 1u) & 0xFFFFu)) {
            SP_TRACE(JBXV_TRACE_DEBUG, "JBXVStmProcReceiveDecStm: DecNo[%u], PreSeqNum(%d), CurSeqNum(%d)\n", decNo,
                     static_cast<int>(run.udwChnPreRtpSeqNum), static_cast<int>(seq));
        }
    }
    run.udwChnPreRtpSeqNum = seq;
    const StmProcFecCtrlFns *fec = JbxvStmProcFecCtrlFns();
    if (cfg.udwSecCap == kSec6Cap && run.udwWork[JBXV_RECV_WORK_SEC6_FIRST] == 0u) {
        if (fec != nullptr && fec->sec6FirstSeq != nullptr) {
            fec->sec6FirstSeq(ChannelNumber(c), static_cast<uint16_t>(seq));
        }
        run.udwWork[JBXV_RECV_WORK_SEC6_FIRST] = 1u;
    }
    if (cfg.udwDecProto == kProtoH264) {
        JBXVStmH264CheckAndReportIFrame(c, pkt, static_cast<int32_t>(length));
        JBXVStmDecReqIFrameProc(c, 0u);
    } else if (cfg.udwDecProto == kProtoH265) {
        JBXVStmH265CheckAndReportIFrame(c, pkt, static_cast<int32_t>(length));
        JBXVStmDecReqIFrameProc(c, 0u);
    }
    if (cfg.udwSecCap != 0u && c->SecCtrlDecMng.pSecDecHandle != nullptr && fec != nullptr &&
        fec->decProcess != nullptr) {
        SP_TRACE(JBXV_TRACE_DEBUG, "send rtp pstRecvChn cap[%d], udwDecNo[%u]", static_cast<int>(cfg.udwSecCap),
                 decNo);
        return JBXVStmProcReceiveDecStmCapSend(c, fec, decNo, pkt, length);
    }
    SP_TRACE(JBXV_TRACE_DEBUG, "send rtp, decHandle == nullptr pstRecvChn cap[%d], udwDecNo[%u]",
             static_cast<int>(cfg.udwSecCap), decNo);
    return JBXVStmProcReceiveDecStmSendRtp(c, msg, decNo, pkt, length);
}

uint32_t JBXVStmProcReceiveDecStmSendRtp(StmProcRecvChn *c, const JbxvStmProcMsg *, uint32_t decNo, uint8_t *pkt,
                                         uint32_t length)
{
    (void)JBXVStmProcAdaptStmCapture(kCapRecvPlain, ChannelNumber(c), pkt, length);
    const JbxvDecProcCfg &cfg = CfgOf(c);
    if (cfg.udwDecProto == kProtoH264) {
        JBXVStmSetH264ProfileIdc(c, pkt, static_cast<int32_t>(length));
    }
    const uint32_t seq = (static_cast<uint32_t>(pkt[2]) << 8) | pkt[3];
    auto *handle = static_cast<Rfc3984Handle *>(c->pRfc3984Handle);
    if (JBXVStmIsNeedCheckDiscard(c)) {
        const uint32_t last = c->stRunInfo.udwWork[JBXV_RECV_WORK_LAST_ACCEPTED];
        if (JBXVStmDecCheckDiscardPackage(c, pkt, static_cast<int32_t>(length))) {
            VM_LOG_ERR("OutputMode[%u] PreSequenceNum[%u] curSeqNum[%u] DecNo[%u]\n", cfg.OutputMode, last, seq, decNo);
            JBXV_CodecSetRecvFullIFrame(decNo, 0u);
            if (handle != nullptr && handle->pFxns != nullptr) {
                const int32_t rc = handle->pFxns->Rfc3984Process(handle, nullptr, 0, 0u, 0u, 0u);
                if (rc != 0) {
                    VM_LOG_ERR("RTP Process error! udwDecProto(%u), ulRet(%u).\n", cfg.udwDecProto,
                               static_cast<uint32_t>(rc));
                }
            }
            GiveBackTo(c, pkt, length);
            return 0u;
        }
        (void)JBXVStmProcAdaptStmCapture(kCapRecvKept, ChannelNumber(c), pkt, length);
    } else {
        c->stRunInfo.udwWork[JBXV_RECV_WORK_LAST_ACCEPTED] = seq;
    }
    uint32_t rc;
    if (cfg.udwDecProto == kProtoH264 || cfg.udwDecProto == kProtoH265) {
        if (handle == nullptr || handle->pFxns == nullptr) {
            VM_LOG_ERR("Chn%u Dec %u handle is NULL!!\n", ChannelNumber(c), decNo);
            GiveBackTo(c, pkt, length);
            return 1u;
        }
        // The depacketiser owns the packet from here on.
        rc = static_cast<uint32_t>(handle->pFxns->Rfc3984Process(handle, pkt, static_cast<int32_t>(length), 0u, 0u, 0u));
    } else if (cfg.udwDecProto == kProtoRtv) {
        rc = JBXVStmProcProcessRTVRtp(c, pkt, length);
        SP_TRACE(JBXV_TRACE_DEBUG, "RTV ulret=[0x%x]\n", rc);
    } else if (cfg.udwDecProto == kProtoH263) {
        rc = JBXVStmProcProcessH263Rtp(c, pkt, length);
    } else {
        // No depacketiser takes this protocol: the packet goes back to its pool.
        SP_TRACE(JBXV_TRACE_ERROR, "Abnormal Proto\n");
        GiveBackTo(c, pkt, length);
        rc = 1u;
    }
    if (rc != 0u) {
        VM_LOG_ERR("fail to unpacking a rtp packet! udwDecNo %u, udwDecProto %u, ulRet 0x%08x \n", decNo,
                   cfg.udwDecProto, rc);
    }
    return rc;
}
