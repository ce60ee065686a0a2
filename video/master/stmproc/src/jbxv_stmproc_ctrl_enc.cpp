// VSPC's encoder messages: a send channel is created, updated and deleted in step with the
// codec task's encoder (the configuration goes on to VCODEC), and the settings on their way to
// the encoder (frame rate, bit rate, I-frames, FEC capability and modes, start flag, adapt mode,
// auxiliary delay) touch the channel first.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "jbxv_stmproc_internal.h"
#include "rfc3984.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_service.h"

namespace {

constexpr uint32_t kProtoH263 = 1u;
constexpr uint32_t kProtoH264 = 2u;
constexpr uint32_t kProtoH265 = 3u;
constexpr uint32_t kProtoUc264 = 5u;
constexpr uint32_t kSecCapSec6 = 5u;
constexpr uint32_t kSecCapRs = 3u;
constexpr uint32_t kRtpHead = 12u;
constexpr uint32_t kH263MaxPkt = 1200u;
constexpr uint32_t kMsPerSecond = 1000u;
constexpr uint32_t kSliceFloor = 200u;
constexpr uint32_t kSliceNetMax = 999u;
constexpr uint32_t kHeadBytesPerPacket = 50u;
constexpr uint32_t kSeqMask = 0xFFFFu;
constexpr int32_t kEncParamLen = static_cast<int32_t>(sizeof(StmProcEncParam));
constexpr int32_t kEncCfgLen = static_cast<int32_t>(sizeof(StmProcEncConfig));

std::atomic<const StmProcFecCtrlFns *> g_fecFns{nullptr};
std::atomic<const StmProcH263PackFns *> g_h263Fns{nullptr};
std::atomic<uint32_t> g_udwSecHpMode{0u};
std::atomic<uint32_t> g_udwSecCloseTime{60u};

const StmProcFecCtrlFns *Fec()
{
    return g_fecFns.load();
}

void GiveBack(const JbxvStmProcMsg *msg)
{
    if (msg->MsgType == 1u && msg->ulParam1 != 0u) {
        (void)JBXVStmProcAdaptRtnBuf(reinterpret_cast<void *>(msg->ulParam1), msg->ulParam2, msg->udwBufID);
    }
}

// A copy of the message from VSPC to VCODEC on a CPU, with a record copied into a new buffer of
// the incoming buffer type (none: the message goes on without data).
uint32_t ForwardToCodec(const JbxvStmProcMsg *msg, uint16_t msgId, uint16_t subId, uint32_t cpu, const void *data,
                        int32_t length)
{
    JbxvStmProcMsg copy = *msg;
    copy.ulSenderPid = TASKIDX_VSPC;
    copy.ulReceiverPid = TASKIDX_VCODEC;
    copy.usMsgID = msgId;
    copy.usSubMsgID = subId;
    return JBXVStmProcAdaptSendMsg(&copy, cpu, data, length);
}

const StmProcEncParam *ParamOf(const JbxvStmProcMsg *msg)
{
    return reinterpret_cast<const StmProcEncParam *>(msg->ulParam1);
}

StmProcSendChn *FindOrLog(uint32_t encNo)
{
    StmProcSendChn *c = JBXVStmProcGetOneSendChnMgnt(encNo);
    if (c == nullptr) {
        VM_LOG_ERR("can't get a send channel mgnt. udwEncNo %d.\n", static_cast<int>(encNo));
    }
    return c;
}

void Report(StmProcSendChn *c)
{
    const StmProcFecCtrlFns *f = Fec();
    if (f != nullptr && f->reportRate != nullptr && f->reportRate(c, 0u, 1u) != 0u) {
        VM_LOG_ERR("JBXVSecReportBitandFrmRate error\n");
    }
}

// Steps 6 and 7 of create and update: the frame rate the codec is to use, and the channel's
// real values.
uint32_t ApplyRates(StmProcSendChn *c, const StmProcEncConfig &cfg)
{
    c->EncFrmRateInit = cfg.udwEncFrmRate;
    const uint32_t adj = JBXVStmProcAdjustFrameRate(c);
    SP_TRACE(JBXV_TRACE_INFO,
             "udwChnID %u, AdjFrmRate %u, CfgFrmRate %u, udwEncBitRate %u, udwRefFrameNum %u, udwH264EncLevel %u.\n",
             c->stChnPublic.udwChnID, adj, cfg.udwEncFrmRate, cfg.udwEncBitRate, cfg.udwRefFrameNum,
             cfg.stEncCap.udwH264EncLevel);
    const uint32_t rate = adj != 0u ? adj : cfg.udwEncFrmRate;
    c->EncRealViFrmRate = cfg.udwViFramRate;
    c->EncRealFrmRate = rate;
    c->EncRealBitRate = cfg.udwEncBitRate;
    c->EncRealMaxSliceSize = cfg.udwMaxSliceSize;
    c->stRawStmInfo.H263MaxPktLen = kH263MaxPkt;
    return rate;
}

void FreePacker(StmProcSendChn *c)
{
    if (c->stEncConfig.udwEncProto == kProtoH263) {
        const StmProcH263PackFns *h = g_h263Fns.load();
        if (c->pH263PackHandle != nullptr && h != nullptr && h->destroy != nullptr) {
            h->destroy(c->pH263PackHandle);
        }
        c->pH263PackHandle = nullptr;
        return;
    }
    if (c->pRfc3984Handle != nullptr) {
        const uint32_t rc = Rfc3984FreeHandle(c->pRfc3984Handle);
        if (rc != 0u) {
            VM_LOG_ERR("Rfc3984FreeHandle error! EncNO %d, ret %d.\n", static_cast<int>(c->stEncConfig.udwEncNo),
                       static_cast<int>(rc));
        }
        c->pRfc3984Handle = nullptr;
    }
}

bool RefuseZeroBitRate(uint32_t encNo, uint32_t br, bool update)
{
    if (br != 0u) {
        return false;
    }
    if (update) {
        VM_LOG_ERR("Enc[%u] Config Bitrate Error! udwEncBitRate[%u]\n", encNo, br);
        SP_TRACE(JBXV_TRACE_ERROR, "Enc[%u] Config Bitrate Error! udwEncBitRate[%u]\n", encNo, br);
        VM_LOG_ERR("Enc[%u] Config Bitrate Error! udwEncBitRate[%u][%s]\n", encNo, br, "invalid parameter");
    } else {
        VM_LOG_ERR("Enc[%u] Config Bitrate Error!udwEncBitRate[%u]\n", encNo, br);
        SP_TRACE(JBXV_TRACE_ERROR, "Enc[%u] Config Bitrate Error!udwEncBitRate[%u]\n", encNo, br);
        VM_LOG_ERR("Enc[%u] Config Bitrate Error!udwEncBitRate[%u][%s]\n", encNo, br, "invalid parameter");
    }
    return true;
}

// Step 8 of create: the channel's packer. 0: made; 1: failed, channel kept; 2: failed, channel
// released.
uint32_t MakePacker(StmProcSendChn *c, uint32_t index, uint32_t rate)
{
    const StmProcEncConfig &cfg = c->stEncConfig;
    if (cfg.udwEncProto == kProtoH263) {
        const StmProcH263PackFns *h = g_h263Fns.load();
        c->pH263PackHandle = (h != nullptr && h->create != nullptr) ? h->create(c, index, kH263MaxPkt) : nullptr;
        if (c->pH263PackHandle == nullptr) {
            VM_LOG_ERR("Enc[%u] H263PACK_Create failed!\n", cfg.udwEncNo);
            SP_TRACE(JBXV_TRACE_ERROR, "Enc[%u] H263PACK_Create failed!\n", cfg.udwEncNo);
            return 1u;
        }
        return 0u;
    }
    Rfc3984ChnParam p{};
    p.udwChn = index;
    p.udwDecNo = cfg.udwEncNo;
    p.udwChnSwitch = 1u;
    p.eChnType = RFC3984_CHN_PACK;
    p.eInType = RFC3984_IN_NALU;
    p.udwProtocol = cfg.udwEncProto;
    p.udwPackFrmRate = rate;
    p.udwMaxPackSize = cfg.udwMaxSliceSize + kRtpHead;
    p.udwPayload = cfg.stEncCap.udwH264EncPT;
    p.udwRtpCC = cfg.udwRtpHeadCC;
    p.udwRfcMode = cfg.udwRTPPacketMode;
    p.bEnableFuANum = 1u;
    p.pfnPrint = JbxvStmProcPackerPrint;
    p.DebugLevel = 0u;
    c->pRfc3984Handle = Rfc3984CreateHandle(&g_rfc3984IntfcFxns, &p);
    if (c->pRfc3984Handle == nullptr) {
        VM_LOG_ERR("fail to create a rtp pack channel handle!\n");
        return 2u;
    }
    if (g_rfc3984IntfcFxns.Rfc3984SetRtpBufFunc(c->pRfc3984Handle, RFC3984GetFreeRTPBuf, RFC3984RtnFreeRTPBuf,
                                                RFC3984SendFullRTPBuf) != 0) {
        VM_LOG_ERR("Rfc3984SetRtpBufFunc error!\n");
    }
    SP_TRACE(JBXV_TRACE_DEBUG, "pRfc3984Handle Regiter Successful");
    // The released channel's packer would have used udwOldSeqNo next: the stream goes on there
    // without a gap.
    if (c->udwOldSeqNo != 0u && c->udwOldSeqNo != RFC3984_NOT_SEEDED) {
        SetOldSeqToChn(c, c->udwOldSeqNo & kSeqMask);
        VM_LOG_INFO("set oldSeq[%u] done", c->udwOldSeqNo & kSeqMask);
    }
    return 0u;
}

// Delete of a channel by a 108-byte record; the message gives id, sub id, buffer type and the
// incoming buffer.
uint32_t DeleteEnc(const JbxvStmProcMsg *msg, const StmProcEncParam &rec, uint32_t fromControl)
{
    const uint32_t encNo = rec.udwEncNo;
    StmProcSendChn *c = JBXVStmProcGetOneSendChnMgnt(encNo);
    if (c == nullptr) {
        VM_LOG_ERR("can't find the send channel mgnt, EncNO %d.\n", static_cast<int>(encNo));
        return 1u;
    }
    const uint8_t keep = static_cast<uint8_t>(rec.udwLastWord & 0xFFu);
    VM_LOG_INFO("delete encoder=%d innerReCreate[%d] bReCreate[%d]", static_cast<int>(encNo), keep,
                static_cast<int>(c->stEncConfig.bReCreate));
    const StmProcFecCtrlFns *f = Fec();
    if (f != nullptr) {
        auto del = c->stEncConfig.udwSecCap == kSecCapSec6 ? f->deleteSec6Enc : f->deleteEnc;
        const uint32_t rc = del != nullptr ? del(c) : 0u;
        if (rc != 0u) {
            VM_LOG_ERR("JBXVStmSecDeleteEnc error! EncNO %d, ret %d.\n", static_cast<int>(encNo), static_cast<int>(rc));
            SP_TRACE(JBXV_TRACE_ERROR, "JBXVStmSecDeleteEnc error! EncNO %d, ret %d.\n", static_cast<int>(encNo),
                     static_cast<int>(rc));
        }
    }
    const uint32_t seq = GetSeqNoFromChn(c);
    VM_LOG_INFO("encNo[%u] set oldSeqNo[%u]", encNo, seq);
    FreePacker(c);
    if (ForwardToCodec(msg, MSG_APP_STMPROC_M3_DELETE_ENC, static_cast<uint16_t>(encNo), c->stEncConfig.udwEncCpuId,
                       &rec, kEncParamLen) != 0u) {
        VM_LOG_ERR("send delete enc msg fail! udwEncNo %d\n", static_cast<int>(encNo));
    }
    c->stChnPublic.udwChnIsOk = 0u;
    JBXVStmProcReleaseOneSendChnMgnt(encNo, seq, keep);
    if (fromControl == 1u) {
        GiveBack(msg);
    }
    return 0u;
}

}  // namespace

void JbxvStmProcPackerPrint(const char *format, ...)
{
    char line[256];
    va_list ap;
    va_start(ap, format);
    (void)std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    SP_TRACE(JBXV_TRACE_DEBUG, "%s", line);
}

void JbxvStmProcSetFecCtrlFns(const StmProcFecCtrlFns *fns)
{
    g_fecFns.store(fns);
}

const StmProcFecCtrlFns *JbxvStmProcFecCtrlFns()
{
    return g_fecFns.load();
}

void JbxvStmProcSetH263PackFns(const StmProcH263PackFns *fns)
{
    g_h263Fns.store(fns);
}

uint32_t JbxvStmProcSecHpMode()
{
    return g_udwSecHpMode.load();
}

uint32_t JbxvStmProcSecCloseTime()
{
    return g_udwSecCloseTime.load();
}

void JbxvStmProcResetEncSettings()
{
    g_udwSecHpMode.store(0u);
}

uint32_t JBXVStmProcCreateEnc(JbxvStmProcMsg *msg)
{
    const auto *in = reinterpret_cast<const StmProcEncConfig *>(msg->ulParam1);
    StmProcEncConfig cfg = *in;
    const uint32_t encNo = cfg.udwEncNo;
    SP_TRACE(JBXV_TRACE_INFO, "VSPC 1 pstEncConfig->udwEncNo=%d", static_cast<int>(encNo));
    if (JBXVStmProcGetOneSendChnMgnt(encNo) != nullptr) {
        VM_LOG_INFO("encoder %u send channel mgnt have exit!\n", encNo);
        // The codec is told with a delete record of its own, which carries the create's
        // re-creation flag where a delete record has it.
        StmProcEncParam del{};
        del.udwEncNo = encNo;
        del.udwLastWord = cfg.bInnerReCreate & 0xFFu;
        if (DeleteEnc(msg, del, 0u) != 0u) {
            VM_LOG_ERR("JBXVStmProcDeleteEnc error.\n");
        }
    }
    int32_t index = -1;
    StmProcSendChn *c = JBXVStmProcGetOneIdleSendChnMgnt(&index);
    if (c == nullptr) {
        VM_LOG_ERR("can't get a idle send channel mgnt.\n");
        return 1u;
    }
    c->stChnPublic.udwChnID = static_cast<uint32_t>(index);
    c->stChnPublic.udwChnCdcNo = encNo;
    c->stChnPublic.udwChnType = JBXV_STMPROC_CHN_SEND;
    c->stChnPublic.udwChnIsActive = 1u;
    c->stChnPublic.udwChnIsOk = 0u;
    if (cfg.udwIFrameInterval != 0u && cfg.udwEncFrmRate != 0u) {
        cfg.udwIFrameInterval = cfg.udwEncFrmRate * (cfg.udwIFrameInterval / kMsPerSecond);
        SP_TRACE(JBXV_TRACE_INFO, "Encoder Config IFrameInterval = %d.\n", static_cast<int>(cfg.udwIFrameInterval));
    }
    if (RefuseZeroBitRate(encNo, cfg.udwEncBitRate, false)) {
        return 1u;
    }
    c->stEncConfig = cfg;
    const uint32_t rate = ApplyRates(c, cfg);
    const uint32_t made = MakePacker(c, static_cast<uint32_t>(index), rate);
    if (made == 1u) {
        return 1u;
    }
    if (made == 2u) {
        JBXVStmProcReleaseOneSendChnMgnt(encNo, 0u, 0u);
        return 1u;
    }
    StmProcEncConfig fwd = cfg;
    fwd.udwEncFrmRate = rate;
    if (fwd.udwEncProto == kProtoUc264) {
        fwd.udwEncProto = kProtoH264;
    }
    SP_TRACE(JBXV_TRACE_INFO, "pstEncConfig->udwEncNo=%d", static_cast<int>(encNo));
    if (ForwardToCodec(msg, msg->usMsgID, static_cast<uint16_t>(encNo), cfg.udwEncCpuId, &fwd, kEncCfgLen) != 0u) {
        VM_LOG_ERR("send create enc msg fail! ulReceiverPid %u!\n", static_cast<uint32_t>(TASKIDX_VCODEC));
        // What the create made goes with the channel.
        FreePacker(c);
        JBXVStmProcReleaseOneSendChnMgnt(encNo, 0u, 0u);
        return 1u;
    }
    SP_TRACE(JBXV_TRACE_INFO, "VSPC Send Creater Encoder Successful");
    const StmProcFecCtrlFns *f = Fec();
    if (cfg.udwSecCap != 0u && f != nullptr && f->createEnc != nullptr) {
        const uint32_t rc = f->createEnc(c);
        if (rc != 0u) {
            VM_LOG_ERR("JBXVStmSecCreateEnc error! ret: %d!\n", static_cast<int>(rc));
            c->SecCtrlEncMng.pSecEncHandle = nullptr;
            c->SecCtrlEncMng.SecOpenFlag = 0u;
            c->SecCtrlEncMng.EncInitFlg = 0u;
            return 1u;
        }
    } else {
        SP_TRACE(JBXV_TRACE_INFO, "Sec=0");
        std::memset(&c->SecCtrlEncMng, 0, sizeof c->SecCtrlEncMng);
    }
    Report(c);
    GiveBack(msg);
    return 0u;
}

uint32_t JBXVStmProcUpdateEnc(JbxvStmProcMsg *msg)
{
    const StmProcEncConfig cfg = *reinterpret_cast<const StmProcEncConfig *>(msg->ulParam1);
    const uint32_t encNo = cfg.udwEncNo;
    StmProcSendChn *c = FindOrLog(encNo);
    if (c == nullptr) {
        return 1u;
    }
    if (RefuseZeroBitRate(encNo, cfg.udwEncBitRate, true)) {
        return 1u;
    }
    c->stEncConfig = cfg;
    const uint32_t rate = ApplyRates(c, cfg);
    StmProcEncConfig fwd = cfg;
    fwd.udwEncFrmRate = rate;
    if (fwd.udwEncProto == kProtoUc264) {
        fwd.udwEncProto = kProtoH264;
    }
    if (ForwardToCodec(msg, msg->usMsgID, static_cast<uint16_t>(encNo), cfg.udwEncCpuId, &fwd, kEncCfgLen) != 0u) {
        VM_LOG_ERR("send create enc msg fail! ulReceiverPid %u!\n", static_cast<uint32_t>(TASKIDX_VCODEC));
        return 1u;
    }
    const StmProcFecCtrlFns *f = Fec();
    if (c->SecCtrlEncMng.SecOpenFlag == 1u && f != nullptr && f->setBitRate != nullptr &&
        f->setBitRate(c, cfg.udwEncBitRate) != 0u) {
        VM_LOG_ERR("JBXVStmSecSetBitRate failed !!!.\n");
    }
    c->SecCtrlEncMng.bStartUpdate = 0u;
    __atomic_store_n(&c->SecCtrlEncMng.CycleHisBuff, 0, __ATOMIC_RELAXED);
    c->SecCtrlEncMng.CurCntInS = 0u;
    Report(c);
    GiveBack(msg);
    return 0u;
}

uint32_t JBXVStmProcDeleteEnc(JbxvStmProcMsg *msg, uint32_t fromControl)
{
    StmProcEncParam rec;
    std::memcpy(&rec, reinterpret_cast<const void *>(msg->ulParam1), sizeof rec);
    return DeleteEnc(msg, rec, fromControl);
}

uint32_t JBXVStmProcSetEncFrameRate(JbxvStmProcMsg *msg)
{
    StmProcEncParam rec = *ParamOf(msg);
    StmProcSendChn *c = FindOrLog(rec.udwEncNo);
    if (c == nullptr) {
        return 1u;
    }
    c->EncFrmRateInit = rec.udwEncFrmRate;
    const uint32_t adj = JBXVStmProcAdjustFrameRate(c);
    SP_TRACE(JBXV_TRACE_INFO, "AdjFrmRate %u, CfgFrmRate %u.\n", adj, rec.udwEncFrmRate);
    if (adj != 0u && adj < rec.udwEncFrmRate) {
        rec.udwEncFrmRate = adj;
    }
    c->EncRealFrmRate = rec.udwEncFrmRate;
    c->stEncConfig.udwEncFrmRate = rec.udwEncFrmRate;
    if (ForwardToCodec(msg, msg->usMsgID, msg->usSubMsgID, c->stEncConfig.udwEncCpuId, &rec, kEncParamLen) != 0u) {
        VM_LOG_ERR("sen msg to m3 enc failed. udwEncNo %d\n", static_cast<int>(rec.udwEncNo));
        return 1u;
    }
    GiveBack(msg);
    return 0u;
}

uint32_t JBXVStmProcReportBitRate(uint32_t bitRate, uint32_t sliceSize)
{
    const uint32_t slice = sliceSize < kSliceFloor + 1u ? kSliceFloor : sliceSize;
    if (slice > kSliceNetMax) {
        return bitRate;
    }
    return static_cast<uint32_t>(static_cast<uint64_t>(bitRate) * (slice - kHeadBytesPerPacket) / slice);
}

uint32_t JBXVStmProcSetEncBitRate(JbxvStmProcMsg *msg)
{
    const StmProcEncParam rec = *ParamOf(msg);
    StmProcSendChn *c = FindOrLog(rec.udwEncNo);
    if (c == nullptr) {
        return 1u;
    }
    const uint32_t br = rec.udwBitRate;
    StmProcEncConfig &cfg = c->stEncConfig;
    cfg.EncOrigBitRate = br;
    cfg.udwMaxBitRate = cfg.udwMaxBitRate > br ? cfg.udwMaxBitRate : br;
    cfg.udwMinBitRate = cfg.udwMinBitRate < br ? cfg.udwMinBitRate : br;
    if (br == 0u) {
        VM_LOG_ERR("Enc[%u] Set Bitrate Error!udwEncBitRate[%u]\n", rec.udwEncNo, br);
        SP_TRACE(JBXV_TRACE_ERROR, "Enc[%u] Set Bitrate[%u] Error!\n", rec.udwEncNo, br);
        VM_LOG_ERR("Enc[%u] Set Bitrate[%u] Error![%s]\n", rec.udwEncNo, br, "invalid parameter");
        return 1u;
    }
    cfg.udwEncBitRate = br;
    const StmProcFecCtrlFns *f = Fec();
    if (c->SecCtrlEncMng.SecOpenFlag == 1u) {
        if (f == nullptr || f->setBitRate == nullptr || f->setBitRate(c, br) != 0u) {
            VM_LOG_ERR("JBXVStmSecSetBitRate failed !!!.\n");
            if (ForwardToCodec(msg, msg->usMsgID, msg->usSubMsgID, cfg.udwEncCpuId, &rec, kEncParamLen) != 0u) {
                VM_LOG_ERR("sen msg to m3 enc failed. udwEncNo %d\n", static_cast<int>(rec.udwEncNo));
                return 1u;
            }
        }
        GiveBack(msg);
        return 0u;
    }
    const uint32_t adj = JBXVStmProcAdjustFrameRate(c);
    SP_TRACE(JBXV_TRACE_INFO, "adjust fr dynamic fr = %d %d\n", static_cast<int>(adj),
             static_cast<int>(c->EncFrmRateInit));
    const uint32_t rate = adj < c->EncFrmRateInit ? adj : c->EncFrmRateInit;
    c->EncRealFrmRate = rate;
    c->EncRealBitRate = br;
    c->EncReportBitrate = JBXVStmProcReportBitRate(br, c->EncRealMaxSliceSize);
    SP_TRACE(JBXV_TRACE_INFO, "adjust fr dynamic fr = %d %d udwRtpLen = %u ReportBitrate = %u\n",
             static_cast<int>(adj), static_cast<int>(rate), c->EncRealMaxSliceSize, c->EncReportBitrate);
    const uint32_t report[4] = {c->stChnPublic.udwChnCdcNo, 0u, rate, c->EncReportBitrate};
    JbxvStmProcMsg up{};
    up.udwBufID = JBXV_BUFFER_QMSG;
    up.usMsgID = VID_SUB_UPDATE_ENC_PARAMS;
    const uint32_t rc = JBXVStmProcChnSendMsgToAPP(&up, 0u, report, static_cast<int32_t>(sizeof report));
    if (rc != 0u) {
        VM_LOG_ERR("update framerate error! ulRet %d!\n", static_cast<int>(rc));
        return 1u;
    }
    StmProcEncParam sec{};
    sec.udwEncNo = rec.udwEncNo;
    sec.udwEncFrmRate = rate;
    sec.udwBitRate = c->EncReportBitrate;
    sec.udwSecEncRefNo = 0xFFFFFFFFu;
    JbxvStmProcMsg m{};
    m.udwBufID = JBXV_BUFFER_QMSG;
    if (ForwardToCodec(&m, MSG_STMPROC_M3_SET_SEC_ENC_PARAMS, 0u, cfg.udwEncCpuId, &sec, kEncParamLen) != 0u) {
        VM_LOG_ERR("send msg to m3 enc failed. udwChnID %d\n", static_cast<int>(c->stChnPublic.udwChnID));
        return 1u;
    }
    GiveBack(msg);
    return 0u;
}

uint32_t JBXVStmProcReqEncIFrame(JbxvStmProcMsg *msg)
{
    const StmProcEncParam rec = *ParamOf(msg);
    StmProcSendChn *c = FindOrLog(rec.udwEncNo);
    if (c == nullptr) {
        return 1u;
    }
    c->IRequestNum += 1u;
    if (ForwardToCodec(msg, msg->usMsgID, msg->usSubMsgID, c->stEncConfig.udwEncCpuId, &rec, kEncParamLen) != 0u) {
        VM_LOG_ERR("sen msg to m3 enc failed. udwEncNo %d\n", static_cast<int>(rec.udwEncNo));
        return 1u;
    }
    GiveBack(msg);
    return 0u;
}

uint32_t JBXVStmProcSetEncIFrameInterval(JbxvStmProcMsg *msg)
{
    const StmProcEncParam rec = *ParamOf(msg);
    StmProcSendChn *c = FindOrLog(rec.udwEncNo);
    if (c == nullptr) {
        return 1u;
    }
    c->stEncConfig.udwIFrameInterval = rec.udwIFrameInterval;
    if (ForwardToCodec(msg, msg->usMsgID, msg->usSubMsgID, c->stEncConfig.udwEncCpuId, &rec, kEncParamLen) != 0u) {
        VM_LOG_ERR("sen msg to m3 enc failed. udwEncNo %d.\n", static_cast<int>(rec.udwEncNo));
        return 1u;
    }
    GiveBack(msg);
    return 0u;
}

uint32_t JBXVStmProcSetEncSecCap(JbxvStmProcMsg *msg)
{
    const StmProcEncParam rec = *ParamOf(msg);
    StmProcSendChn *c = JBXVStmProcGetOneSendChnMgnt(rec.udwEncNo);
    if (c == nullptr) {
        VM_LOG_ERR("can't get any channel mgnt. udwCdcNo %d.\n", static_cast<int>(rec.udwEncNo));
        return 1u;
    }
    const uint32_t pre = c->stEncConfig.udwSecCap;
    uint32_t rc = 0u;
    if (rec.udwSecCap != pre) {
        const StmProcFecCtrlFns *f = Fec();
        rc = (f != nullptr && f->setEncCap != nullptr) ? f->setEncCap(c, rec.udwSecCap) : 1u;
        if (rc != 0u) {
            VM_LOG_ERR("JBXVStmSecCtrlEncChn error! udwCdcNo %d, ret %d.\n", static_cast<int>(rec.udwEncNo),
                       static_cast<int>(rc));
            return 1u;
        }
    }
    GiveBack(msg);
    SP_TRACE(JBXV_TRACE_INFO, "ret(%d), udwPreSecCap(%u), udwSecCap(%u).\n", static_cast<int>(rc), pre,
             rec.udwSecCap);
    return 0u;
}

uint32_t JBXVStmProcIsAbleToDealSporadicLoss(const StmProcSendChn *sendChn)
{
    if (sendChn == nullptr) {
        VM_LOG_ERR("pstSendChn is Null!\n");
        return 0u;
    }
    const StmProcEncConfig &cfg = sendChn->stEncConfig;
    const bool cap = cfg.udwSecCap == kSecCapRs || cfg.udwSecCap == kSecCapSec6;
    const bool high = cfg.udwEncProto == kProtoH264 && cfg.stEncCap.udwH264EncProfile == STMPROC_H264_PROFILE_HIGH;
    const bool stream = high || cfg.udwEncProto == kProtoH265;
    return cap && stream ? 1u : 0u;
}

uint32_t JBXVStmProcSetSecHpMode(JbxvStmProcMsg *msg)
{
    SP_TRACE(JBXV_TRACE_INFO, "JBXVStmProcSetSecHpMode:set up HP SEC MODE\n");
    const uint32_t mode = msg->usSubMsgID;
    if (mode > 1u) {
        VM_LOG_ERR("JBXVStmProcSetSecHpMode err:wrong HP SEC MODE input\n");
        return 1u;
    }
    g_udwSecHpMode.store(mode);
    const StmProcFecCtrlFns *f = Fec();
    for (uint32_t i = 0; i < JBXV_STMPROC_SEND_CHN_NUM; ++i) {
        StmProcSendChn *c = JBXVStmProcGetOneSendChnMgntByIdx(i);
        if (c == nullptr || c->stChnPublic.udwChnIsActive != 1u) {
            SP_TRACE(JBXV_TRACE_DEBUG, "can't get any channel mgnt. udwCdcNo %d.\n", static_cast<int>(i));
            continue;
        }
        if (JBXVStmProcIsAbleToDealSporadicLoss(c) == 0u || f == nullptr || f->dealLstRate == nullptr) {
            continue;
        }
        const uint32_t rc = f->dealLstRate(c, 3u, 0u);
        if (rc != 0u) {
            VM_LOG_ERR("JBXVStmSecCtrlEncChn error! udwCdcNo %d, ulRet %d.\n",
                       static_cast<int>(c->stChnPublic.udwChnCdcNo), static_cast<int>(rc));
        }
    }
    GiveBack(msg);
    return 0u;
}

uint32_t JBXVStmProcSetSecCloseTime(JbxvStmProcMsg *msg)
{
    if (msg == nullptr) {
        VM_LOG_ERR("Got null msg pointer.\n");
        return 1u;
    }
    SP_TRACE(JBXV_TRACE_INFO, "JBXVStmProcSetSecCloseTime:set g_udwSecCloseTime from %u to %u\n",
             g_udwSecCloseTime.load(), static_cast<uint32_t>(msg->usSubMsgID));
    g_udwSecCloseTime.store(msg->usSubMsgID);
    GiveBack(msg);
    return 0u;
}

uint32_t JBXVStmProcSetEncStartFlag(JbxvStmProcMsg *msg)
{
    const uint32_t encNo = msg->usSubMsgID;
    StmProcSendChn *c = FindOrLog(encNo);
    if (c == nullptr) {
        return 1u;
    }
    const auto flag = static_cast<uint32_t>(msg->ulParam1);
    const StmProcFecCtrlFns *f = Fec();
    if (flag == 0u && c->stEncConfig.udwSecCap == kSecCapSec6 && f != nullptr && f->sec6ResetEnc != nullptr) {
        (void)f->sec6ResetEnc(c);
        SP_TRACE(JBXV_TRACE_INFO, "EncNo %u, StartFlag %u, JBXVStmSec6ResetEnc", encNo, flag);
    }
    JbxvStmProcMsg copy = *msg;
    copy.ulSenderPid = TASKIDX_VSPC;
    copy.ulReceiverPid = TASKIDX_VCODEC;
    if (JBXVStmProcAdaptSendMsg(&copy, c->stEncConfig.udwEncCpuId, nullptr, 0) != 0u) {
        VM_LOG_ERR("sen msg to m3 enc failed. udwEncNo %d\n", static_cast<int>(encNo));
        return 1u;
    }
    return 0u;
}

uint32_t JBXVStmProcSetFrAdaptMode(JbxvStmProcMsg *msg)
{
    SP_TRACE(JBXV_TRACE_INFO, "JBXVStmProcSetFrAdaptMode:set g_JbxvStmFrAdaptMode from %u to %u\n",
             __atomic_load_n(&g_JbxvStmFrAdaptMode, __ATOMIC_RELAXED), static_cast<uint32_t>(msg->usSubMsgID));
    __atomic_store_n(&g_JbxvStmFrAdaptMode, static_cast<uint32_t>(msg->usSubMsgID), __ATOMIC_RELAXED);
    GiveBack(msg);
    return 0u;
}

uint32_t JBXVStmProcSetIsAuxDelay(JbxvStmProcMsg *msg)
{
    if (msg == nullptr) {
        VM_LOG_ERR("message is Null!\n");
        return 1u;
    }
    SP_TRACE(JBXV_TRACE_INFO, "JBXVStmProcSetIsAuxDelay: set isAuxDelay to %u\n",
             static_cast<uint32_t>(msg->usSubMsgID));
    JbxvStmProcMsg m{};
    m.ulSenderPid = TASKIDX_VSPC;
    m.ulReceiverPid = TASKIDX_VCODEC;
    m.udwBufID = JBXV_BUFFER_BUTT;
    m.MsgType = 0u;
    m.usMsgID = MSG_APP_STMPROC_SET_IS_AUX_DELAY;
    m.usSubMsgID = msg->usSubMsgID;
    m.ulParam1 = msg->ulParam1;
    m.ulParam2 = msg->ulParam2;
    if (JBXVStmProcAdaptSendMsg(&m, JBXV_GetLocalCpuId(), nullptr, 0) != 0u) {
        VM_LOG_ERR("send msg MSG_APP_STMPROC_SET_IS_AUX_DELAY to codec failed.\n");
        return 1u;
    }
    return 0u;
}
