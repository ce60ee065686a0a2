// VSPC's decoder messages: a receive channel with its depacketiser (and FEC decoder where the
// stream has FEC) is created, updated and deleted in step with the codec task's decoder, and
// pause, freeze, output mode, discard mode, FEC capability and the need-report flag pass
// through it on their way to VCODEC.
#include <cstring>

#include "jbxv_stmproc_internal.h"
#include "jbxv_stmproc_legacy.h"
#include "rfc3984.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_service.h"

namespace {

// Protocol value under which both plain H.264 and UC264 streams are stored and sent on.
constexpr uint32_t kProtoH264 = 2u;
// Accepted in create and update messages only. It is replaced by 2 before the configuration is
// stored, and udwLyncUC264 in the channel keeps the difference.
constexpr uint32_t kProtoUc264 = 5u;
// The one capability value that selects the SEC6 functions. Every other nonzero value goes to the
// TND/STND/RS functions.
constexpr uint32_t kSecCapSec6 = 5u;
constexpr uint32_t kFreezeResetSub = 56000u;
// Profile a new channel starts with.
constexpr uint32_t kProfileHigh = 100u;
// Length given when the channel's frame buffer is returned on delete. The channel's own record is
// not asked for it.
constexpr uint32_t kFrameBufLen = 1536000u;
// Size in bytes of the whole configuration block sent to VCODEC, four bytes for each word.
constexpr int32_t kDecCfgLen = static_cast<int32_t>(JBXV_STMPROC_DEC_CFG_WORDS * sizeof(uint32_t));
constexpr int32_t kDecParamLen = static_cast<int32_t>(sizeof(StmProcDecParam));

// The function table is installed at run time by JBXVStmProcInit, so it is fetched at each use. It
// can be null, and so can single entries in it.
const StmProcFecCtrlFns *Fec()
{
    return JbxvStmProcFecCtrlFns();
}

// Called by handlers that are about to return 0. On a nonzero result the dispatcher returns the
// buffer, so calling this on such a path would return it twice. Messages without a buffer pass
// through untouched.
void GiveBack(const JbxvStmProcMsg *msg)
{
    if (msg->MsgType == 1u && msg->ulParam1 != 0u) {
        (void)JBXVStmProcAdaptRtnBuf(reinterpret_cast<void *>(msg->ulParam1), msg->ulParam2, msg->udwBufID);
    }
}

// Sends a copy of the message to VCODEC on the given CPU and leaves the original as it was for
// GiveBack. The caller chooses the sub id: create, update, delete and pause put the decoder number
// there, while the others keep the one received.
uint32_t Forward(const JbxvStmProcMsg *msg, uint16_t subId, uint32_t cpu, const void *data, int32_t length)
{
    JbxvStmProcMsg copy = *msg;
    copy.ulSenderPid = TASKIDX_VSPC;
    copy.ulReceiverPid = TASKIDX_VCODEC;
    copy.usSubMsgID = subId;
    return JBXVStmProcAdaptSendMsg(&copy, cpu, data, length);
}

// The FEC family of a capability: 0 none, 1 the TND/STND/RS decoders (1 to 3), 2 SEC6.
uint32_t FamilyOf(uint32_t cap)
{
    return cap == 0u ? 0u : cap == kSecCapSec6 ? 2u : 1u;
}

// A function missing from the table counts as success, so optional FEC steps can be chained and
// their results combined with OR.
uint32_t CallOr(uint32_t (*fn)(StmProcRecvChn *, uint32_t), StmProcRecvChn *c, uint32_t arg)
{
    return fn != nullptr ? fn(c, arg) : 0u;
}

// The FEC decoder of whichever family the capability names.
uint32_t DeleteFecDec(StmProcRecvChn *c, uint32_t cap)
{
    // The capability must be the one the existing decoder was made for, since it alone picks the
    // delete function. With 0 there is nothing to delete and the result is success.
    const StmProcFecCtrlFns *f = Fec();
    if (f == nullptr || cap == 0u) {
        return 0u;
    }
    auto del = cap == kSecCapSec6 ? f->deleteSec6Dec : f->deleteDec;
    return del != nullptr ? del(c) : 0u;
}

void FreeDepacketiser(StmProcRecvChn *c)
{
    if (c->pRfc3984Handle != nullptr) {
        const uint32_t rc = Rfc3984FreeHandle(c->pRfc3984Handle);
        if (rc != 0u) {
            SP_TRACE(JBXV_TRACE_ERROR, "Rfc3984FreeHandle error! DecNO %d, ret %d.\n",
                     static_cast<int>(c->stChnPublic.udwChnCdcNo), static_cast<int>(rc));
        }
        // Cleared even when freeing failed, so a later call finds null and does not free the same
        // handle again.
        c->pRfc3984Handle = nullptr;
    }
}

const StmProcDecParam *ParamOf(const JbxvStmProcMsg *msg)
{
    return reinterpret_cast<const StmProcDecParam *>(msg->ulParam1);
}

}  // namespace

// Sets up a receive channel in the order configuration, FEC decoder, depacketiser, message to
// VCODEC. Each failure undoes the earlier steps and returns 1, which leaves the message buffer to
// the dispatcher. The dispatcher holds the decoder lock throughout, so VSPR does not see a
// half-built channel.
uint32_t JBXVStmProcCreateDec(JbxvStmProcMsg *msg)
{
    uint32_t cfg[JBXV_STMPROC_DEC_CFG_WORDS];
    // Works on a local copy because several words are changed before it is stored and sent. The
    // message's own buffer stays as received.
    std::memcpy(cfg, reinterpret_cast<const void *>(msg->ulParam1), sizeof cfg);
    cfg[kDecCfgSecEnable] = 1u;
    const uint32_t decNo = cfg[kDecCfgDecNo];
    int32_t index = -1;
    StmProcRecvChn *c = JBXVStmProcGetOneIdleRecvChnMgnt(&index);
    if (c == nullptr) {
        VM_LOG_ERR("can't get a idle recv channel mgnt.\n");
        return 1u;
    }
    SP_TRACE(JBXV_TRACE_INFO, "---------- create decoder decNo=%d ------------", static_cast<int>(decNo));
    // The channel id comes from the slot in the table and is independent of the decoder number.
    // Slot 3, for example, gets the base plus 3.
    c->stChnPublic.udwChnID = static_cast<uint32_t>(index) + JBXV_STMPROC_RECV_CHN_BASE;
    SP_TRACE(JBXV_TRACE_INFO, "---------- create decoder udwChnID=%d ------------",
             static_cast<int>(c->stChnPublic.udwChnID));
    const auto *bytes = reinterpret_cast<const uint8_t *>(cfg);
    VM_LOG_INFO("create dec decNo[%d] isReCreate[%d]", static_cast<int>(decNo), bytes[kDecCfgReCreateByte]);
    // Set before anything can fail, since the failure paths below release the channel by its
    // decoder number.
    c->stChnPublic.udwChnCdcNo = decNo;
    c->stChnPublic.udwChnType = JBXV_STMPROC_CHN_RECV;
    c->stChnPublic.udwChnIsActive = 1u;
    c->stChnPublic.udwChnIsOk = 0u;
    c->udwRtvKeyFrameSeen = 0u;
    // A new channel starts as not waiting for a key frame. JBXVStmProcTransReqIFrame clears this
    // flag when the decoder asks for one.
    c->bKeyFrameRecvd = 1u;
    c->IFrameNum = 0u;
    c->IRequestNum = 0u;
    c->profileIdc = kProfileHigh;
    // A UC264 stream (5) goes on as H.264 (2), so VCODEC and the depacketiser are told 2. The flag
    // in the channel is what still marks it as UC264.
    if (cfg[kDecCfgProto] == kProtoUc264) {
        cfg[kDecCfgProto] = kProtoH264;
        c->stRunInfo.udwLyncUC264 = 1u;
        JbxvStmProcUc264ResetRecv(c);
    }
    cfg[kDecCfgSendTaskId] = TASKIDX_VSPC;
    // Has to come before createDec, which receives only the channel and so finds the configuration
    // there.
    std::memcpy(c->stDecConfig, cfg, sizeof cfg);
    const uint32_t cap = cfg[kDecCfgSecCap];
    const StmProcFecCtrlFns *f = Fec();
    if (cap != 0u && f != nullptr && f->createDec != nullptr) {
        const uint32_t rc = f->createDec(c);
        if (rc != 0u) {
            VM_LOG_ERR("JBXVStmSecCreateDec error!ret: %d!\n", static_cast<int>(rc));
            SP_TRACE(JBXV_TRACE_ERROR, "JBXVStmSecCreateDec error!ret: %d!", static_cast<int>(rc));
            JBXVStmProcReleaseOneRecvChnMgnt(decNo);
            return 1u;
        }
        SP_TRACE(JBXV_TRACE_INFO, "JBXVStmSecCreateDec success!\n");
    } else {
        // The slot may have been used before, so an old FEC state and its open flag are wiped when
        // no FEC decoder is made.
        std::memset(&c->SecCtrlDecMng, 0, sizeof c->SecCtrlDecMng);
    }
    Rfc3984ChnParam p{};
    p.udwChn = c->stChnPublic.udwChnID;
    p.udwDecNo = decNo;
    p.udwChnSwitch = 1u;
    p.eChnType = RFC3984_CHN_UNPACK;
    p.eInType = RFC3984_IN_RTP;
    p.udwProtocol = cfg[kDecCfgProto];
    p.pfnPrint = JbxvStmProcPackerPrint;
    p.DebugLevel = 0u;
    // The parameters describe the unpacking direction with RTP as input, and use the protocol
    // value after the UC264 replacement.
    c->pRfc3984Handle = Rfc3984CreateHandle(&g_rfc3984IntfcFxns, &p);
    if (c->pRfc3984Handle == nullptr) {
        VM_LOG_ERR("fail to create a rtp unpack channel handle!\n");
        // The FEC decoder was made first, so it is removed before the channel that holds it is
        // released. With capability 0 the call does nothing.
        if (DeleteFecDec(c, cap) != 0u) {
            VM_LOG_ERR("JBXVStmSecDeleteDec error!\n");
            SP_TRACE(JBXV_TRACE_ERROR, "JBXVStmSecDeleteDec error");
        }
        JBXVStmProcReleaseOneRecvChnMgnt(decNo);
        return 1u;
    }
    if (g_rfc3984IntfcFxns.Rfc3984SetRtpBufFunc(c->pRfc3984Handle, RFC3984GetFreeRTPBuf, RFC3984RtnFreeRTPBuf,
                                                RFC3984SendFullRTPBuf) != 0) {
        VM_LOG_ERR("Rfc3984SetRtpBufFunc error!\n");
    }
    VM_LOG_INFO("createdec[0x%x][0x%x][0x%x][0x%x][0x%x]SVC[%u]SEC[%u]\n", msg->MsgType,
                static_cast<uint32_t>(msg->ulParam1), msg->usMsgID, msg->usSubMsgID, msg->udwBufID,
                cfg[kDecCfgIsSvc], cap);
    // The codec is told last, when the channel is ready for the decoder's stream. The sub id is 16
    // bits wide, so only the low 16 bits of the decoder number fit in it.
    if (Forward(msg, static_cast<uint16_t>(decNo), cfg[kDecCfgCpuId], cfg, kDecCfgLen) != 0u) {
        VM_LOG_ERR("send create dec msg fail!\n");
        SP_TRACE(JBXV_TRACE_ERROR, "send create dec msg fail!");
        // What the create made goes with the channel.
        (void)DeleteFecDec(c, cap);
        FreeDepacketiser(c);
        JBXVStmProcReleaseOneRecvChnMgnt(decNo);
        return 1u;
    }
    GiveBack(msg);
    return 0u;
}

// Changes the protocol of a running TND/STND/RS decoder by switching it off, setting the new value
// and restoring the stored open flag. Results are collected with OR and do not end the sequence
// early, so the switch is restored even if setting the protocol failed.
uint32_t JBXVStmProcSec3UpdateProto(StmProcRecvChn *recvChn, uint32_t proto)
{
    const StmProcFecCtrlFns *f = Fec();
    if (f == nullptr) {
        return 0u;
    }
    uint32_t rc = CallOr(f->decSwitch, recvChn, 0u);
    rc |= CallOr(f->setDecVidPtl, recvChn, proto);
    rc |= CallOr(f->decSwitch, recvChn, recvChn->SecCtrlDecMng.udwSecOpenFlag);
    return rc;
}

// The same off, set and restore sequence through the SEC6 entries. A channel must use the version
// that matches its capability.
uint32_t JBXVStmProcSec6UpdateProto(StmProcRecvChn *recvChn, uint32_t proto)
{
    const StmProcFecCtrlFns *f = Fec();
    if (f == nullptr) {
        return 0u;
    }
    uint32_t rc = CallOr(f->sec6DecSwitch, recvChn, 0u);
    rc |= CallOr(f->sec6SetDecVidPtl, recvChn, proto);
    rc |= CallOr(f->sec6DecSwitch, recvChn, recvChn->SecCtrlDecMng.udwSecOpenFlag);
    return rc;
}

// Brings FEC and the depacketiser in line with a new configuration. It finds out what changed by
// comparing cfg with stDecConfig, so it must run before the caller overwrites the stored block.
uint32_t JBXVStmProcUpdateDecNoAirAux(StmProcRecvChn *recvChn, uint32_t *cfg)
{
    const uint32_t decNo = recvChn->stChnPublic.udwChnCdcNo;
    const uint32_t cap = cfg[kDecCfgSecCap];
    if (cap != recvChn->stDecConfig[kDecCfgSecCap]) {
        recvChn->stDecConfig[kDecCfgSecCap] = cap;
        // The enable word and the open flag both follow the capability: a change from 2 to 0
        // clears them, a change from 0 to 5 sets them.
        recvChn->stDecConfig[kDecCfgSecEnable] = cap != 0u ? 1u : 0u;
        recvChn->SecCtrlDecMng.udwSecOpenFlag = cap != 0u ? 1u : 0u;
        const StmProcFecCtrlFns *f = Fec();
        if (f == nullptr || f->ctrlDecChn == nullptr || f->ctrlDecChn(recvChn, cap) != 0u) {
            VM_LOG_ERR("Sec update Err! CdcNo %d.\n", static_cast<int>(decNo));
        }
        SP_TRACE(JBXV_TRACE_INFO, "Sec update Success! CdcNo %d.\n", static_cast<int>(decNo));
    }
    // Equal to the capability in cfg by now, whether it was just stored or had not changed. The
    // protocol step below therefore picks the functions of the new family.
    const uint32_t chnCap = recvChn->stDecConfig[kDecCfgSecCap];
    const uint32_t proto = cfg[kDecCfgProto];
    // Without FEC there is no FEC decoder to tell about the protocol, and only the depacketiser is
    // updated below.
    if (chnCap != 0u && proto != recvChn->stDecConfig[kDecCfgProto]) {
        if (chnCap == kSecCapSec6) {
            if (JBXVStmProcSec6UpdateProto(recvChn, proto) != 0u) {
                VM_LOG_ERR("sec6 proto update fail! CdcNo %d.\n", static_cast<int>(decNo));
            }
        } else if (JBXVStmProcSec3UpdateProto(recvChn, proto) != 0u) {
            VM_LOG_ERR("Sec update VidPtl failed. udwDecNo %d, DecProto %d, switch %d.\n", static_cast<int>(decNo),
                       static_cast<int>(proto), static_cast<int>(recvChn->SecCtrlDecMng.udwSecOpenFlag));
        }
    }
    return JBXVStmProcUpdateRfc3984(recvChn, cfg);
}

// Tells an existing depacketiser the new protocol without creating it again. A channel without a
// handle is passed over, and a failed control call is only logged, so the result is 0 in every
// case.
uint32_t JBXVStmProcUpdateRfc3984(StmProcRecvChn *recvChn, const uint32_t *cfg)
{
    SP_TRACE(JBXV_TRACE_INFO, "Protocal[%u], ChnID[%u]", cfg[kDecCfgProto], recvChn->stChnPublic.udwChnID);
    if (recvChn->pRfc3984Handle != nullptr) {
        Rfc3984ChnParam p{};
        p.udwProtocol = cfg[kDecCfgProto];
        const int32_t rc = g_rfc3984IntfcFxns.Rfc3984Control(recvChn->pRfc3984Handle, RFC3984_CMD_SET_PROTOCOL, &p);
        if (rc != 0) {
            VM_LOG_ERR("Rfc3984Control error! ret[0x%x]\n", static_cast<uint32_t>(rc));
        }
    }
    return 0u;
}

// The sender word is set to VSPC in the caller's array before the whole block is sent. On failure
// the message buffer is not touched here.
uint32_t JBXVStmProcUpdateDecSendMsg(uint32_t *cfg, const JbxvStmProcMsg *msg)
{
    cfg[kDecCfgSendTaskId] = TASKIDX_VSPC;
    SP_TRACE(JBXV_TRACE_INFO, "update dec[0x%x][0x%x][0x%x][0x%x][0x%x]\n", msg->MsgType,
             static_cast<uint32_t>(msg->ulParam1), msg->usMsgID, msg->usSubMsgID, msg->udwBufID);
    if (Forward(msg, static_cast<uint16_t>(cfg[kDecCfgDecNo]), cfg[kDecCfgCpuId], cfg, kDecCfgLen) != 0u) {
        VM_LOG_ERR("sen update dec msg failed. decNo %d\n", static_cast<int>(cfg[kDecCfgDecNo]));
        return 1u;
    }
    return 0u;
}

// Applies a new configuration to an existing channel and then tells VCODEC. An unknown decoder
// number gives 1 and changes nothing.
uint32_t JBXVStmProcUpdateDec(JbxvStmProcMsg *msg)
{
    uint32_t cfg[JBXV_STMPROC_DEC_CFG_WORDS];
    std::memcpy(cfg, reinterpret_cast<const void *>(msg->ulParam1), sizeof cfg);
    const uint32_t decNo = cfg[kDecCfgDecNo];
    StmProcRecvChn *c = JBXVStmProcGetOneRecvChnMgnt(decNo);
    if (c == nullptr) {
        VM_LOG_ERR("can't get a recv channel mgnt. decNo %d.\n", static_cast<int>(decNo));
        return 1u;
    }
    // Done before the comparison with the stored values. A UC264 channel has 2 stored, so an
    // update that again names 5 becomes 2 and is not taken for a change of protocol.
    if (cfg[kDecCfgProto] == kProtoUc264) {
        cfg[kDecCfgProto] = kProtoH264;
        c->stRunInfo.udwLyncUC264 = 1u;
    }
    (void)JBXVStmProcUpdateDecNoAirAux(c, cfg);
    // Stored only after the comparison above. If it came first, old and new values would be equal
    // and FEC would not follow the change.
    std::memcpy(c->stDecConfig, cfg, sizeof cfg);
    if (JBXVStmProcUpdateDecSendMsg(cfg, msg) != 0u) {
        VM_LOG_ERR("send msg 2 codec failed. decNo %d\n", static_cast<int>(decNo));
        return 1u;
    }
    GiveBack(msg);
    return 0u;
}

// Takes a channel down in the reverse order of its creation: FEC decoder, depacketiser, codec
// decoder, frame buffer, then the channel slot. Once the channel has been found, later failures
// are logged but do not stop the rest, so nothing is left half removed.
uint32_t JBXVStmProcDeleteDec(JbxvStmProcMsg *msg)
{
    if (msg->ulParam1 == 0u) {
        VM_LOG_ERR("pstDecParams is NULL\n");
        return 1u;
    }
    const StmProcDecParam rec = *ParamOf(msg);
    SP_TRACE(JBXV_TRACE_INFO, "delete decoder delete_decodId=%d", static_cast<int>(rec.udwDecNo));
    StmProcRecvChn *c = JBXVStmProcGetOneRecvChnMgnt(rec.udwDecNo);
    if (c == nullptr) {
        VM_LOG_ERR("can't find the recv channel mgnt, DecNO %d.\n", static_cast<int>(rec.udwDecNo));
        return 1u;
    }
    // The capability comes from the stored configuration, which tells which family of decoder the
    // channel has, and not from the message.
    const uint32_t rc = DeleteFecDec(c, c->stDecConfig[kDecCfgSecCap]);
    if (rc != 0u) {
        SP_TRACE(JBXV_TRACE_ERROR, "JBXVStmSecDeleteDec error! DecNO %d, ret %d.\n", static_cast<int>(rec.udwDecNo),
                 static_cast<int>(rc));
    }
    std::memset(&c->SecCtrlDecMng, 0, sizeof c->SecCtrlDecMng);
    FreeDepacketiser(c);
    // A failed send is not reported as failure: the channel's parts are already gone, and this
    // function returns the message buffer itself at the end.
    if (Forward(msg, static_cast<uint16_t>(rec.udwDecNo), c->stDecConfig[kDecCfgCpuId], &rec, kDecParamLen) != 0u) {
        VM_LOG_ERR("send delete dec msg fail! DecNO %d\n", static_cast<int>(rec.udwDecNo));
    }
    // A partly filled frame may still be attached to the channel. It is returned through the
    // channel's own function while the channel record is still valid.
    if (c->stRawStmInfo.pucFrameBuf != nullptr) {
        (void)c->pfnRtnBuf(c->stRawStmInfo.pucFrameBuf, kFrameBufLen, JBXV_BUFFER_QIDE);
        c->stRawStmInfo.pucFrameBuf = nullptr;
    }
    c->stChnPublic.udwChnIsOk = 0u;
    // Comes last because the steps above still read the capability, the CPU id and the frame
    // buffer from the channel.
    JBXVStmProcReleaseOneRecvChnMgnt(rec.udwDecNo);
    GiveBack(msg);
    return 0u;
}

// Only passes the request on. The channel is looked up to refuse unknown decoders and to learn
// which CPU the codec runs on, and nothing in it is changed.
uint32_t JBXVStmProcPauseDec(JbxvStmProcMsg *msg)
{
    if (msg->ulParam1 == 0u) {
        VM_LOG_ERR("pstDecParams is NULL\n");
        return 1u;
    }
    const StmProcDecParam rec = *ParamOf(msg);
    StmProcRecvChn *c = JBXVStmProcGetOneRecvChnMgnt(rec.udwDecNo);
    if (c == nullptr) {
        VM_LOG_ERR("can't find the recv channel mgnt, DecNO %d.\n", static_cast<int>(rec.udwDecNo));
        return 1u;
    }
    // A failed send is logged and still ends in 0, so the buffer is given back below and not by
    // the dispatcher.
    if (Forward(msg, static_cast<uint16_t>(rec.udwDecNo), c->stDecConfig[kDecCfgCpuId], &rec, kDecParamLen) != 0u) {
        VM_LOG_ERR("send pause dec msg fail! DecNO %d\n", static_cast<int>(rec.udwDecNo));
    }
    GiveBack(msg);
    return 0u;
}

uint32_t JBXVStmProcFreezeDec(JbxvStmProcMsg *msg)
{
    const StmProcDecParam rec = *ParamOf(msg);
    StmProcRecvChn *c = JBXVStmProcGetOneRecvChnMgnt(rec.udwDecNo);
    if (c == nullptr) {
        VM_LOG_ERR("can't get a send channel mgnt. udwDecNo %d.\n", static_cast<int>(rec.udwDecNo));
        return 1u;
    }
    const uint32_t cap = c->stDecConfig[kDecCfgSecCap];
    const StmProcFecCtrlFns *f = Fec();
    if (msg->usSubMsgID == kFreezeResetSub && cap != 0u && f != nullptr) {
        auto sw = cap == kSecCapSec6 ? f->sec6DecSwitch : f->decSwitch;
        const uint32_t open = c->SecCtrlDecMng.udwSecOpenFlag;
        if ((CallOr(sw, c, 0u) | CallOr(sw, c, open)) != 0u) {
            VM_LOG_ERR("Sec set dec switch failed. udwDecNo %d, switch %d.\n", static_cast<int>(rec.udwDecNo),
                       static_cast<int>(open));
        }
    }
    // Kept in the stored configuration before the send, so the channel shows the requested freeze
    // state even if the message does not get through.
    c->stDecConfig[kDecCfgFreezeFlag] = rec.udwDecFreeze;
    // The sub id goes on as received, so VCODEC can also tell the 56000 request from a plain
    // freeze.
    if (Forward(msg, msg->usSubMsgID, c->stDecConfig[kDecCfgCpuId], &rec, kDecParamLen) != 0u) {
        VM_LOG_ERR("sen msg to m3 dec failed. udwDecNo %d\n", static_cast<int>(rec.udwDecNo));
        return 1u;
    }
    GiveBack(msg);
    return 0u;
}

uint32_t JBXVStmProcSetDecOutputMode(JbxvStmProcMsg *msg)
{
    const StmProcDecParam rec = *ParamOf(msg);
    StmProcRecvChn *c = JBXVStmProcGetOneRecvChnMgnt(rec.udwDecNo);
    if (c == nullptr) {
        VM_LOG_ERR("can't get a send channel mgnt. udwDecNo %d.\n", static_cast<int>(rec.udwDecNo));
        return 1u;
    }
    // The mode is written to the stored configuration first, and the whole parameter record then
    // goes to the CPU named there.
    c->stDecConfig[kDecCfgOutputMode] = rec.udwOutputMode;
    if (Forward(msg, msg->usSubMsgID, c->stDecConfig[kDecCfgCpuId], &rec, kDecParamLen) != 0u) {
        VM_LOG_ERR("sen msg to m3 dec failed. udwDecNo %d\n", static_cast<int>(rec.udwDecNo));
        return 1u;
    }
    GiveBack(msg);
    return 0u;
}

// The mode travels in the sub id and names no decoder, so no channel is looked up and no lock is
// needed. A new message is built with MsgType 0 and no pool, and it goes to the codec on the local
// CPU.
uint32_t JBXVStmProcSetDecDiscardFrameMode(JbxvStmProcMsg *msg)
{
    if (msg == nullptr) {
        VM_LOG_ERR("message is Null!\n");
        return 1u;
    }
    SP_TRACE(JBXV_TRACE_INFO, "Set discard frame mode to %u\n", static_cast<uint32_t>(msg->usSubMsgID));
    VM_LOG_INFO("Set discard frame mode to %d.", static_cast<int>(msg->usSubMsgID));
    JbxvStmProcMsg m{};
    m.ulSenderPid = TASKIDX_VSPC;
    m.ulReceiverPid = TASKIDX_VCODEC;
    m.udwBufID = JBXV_BUFFER_BUTT;
    m.MsgType = 0u;
    m.usMsgID = MSG_APP_STMPROC_SET_DEC_DISCARD_MODE;
    m.usSubMsgID = msg->usSubMsgID;
    m.ulParam1 = msg->ulParam1;
    m.ulParam2 = msg->ulParam2;
    if (JBXVStmProcAdaptSendMsg(&m, JBXV_GetLocalCpuId(), nullptr, 0) != 0u) {
        VM_LOG_ERR("send msg MSG_APP_STMPROC_SET_DEC_DISCARD_MODE to m3 failed.\n");
        return 1u;
    }
    return 0u;
}

// Changes the FEC capability of a running channel and then tells VCODEC. The FEC side is changed
// first, and if that fails the codec is not told.
uint32_t JBXVStmProcSetDecSecCap(JbxvStmProcMsg *msg)
{
    if (msg->ulParam1 == 0u) {
        VM_LOG_ERR("pstDecParams is NULL\n");
        return 1u;
    }
    const StmProcDecParam rec = *ParamOf(msg);
    StmProcRecvChn *c = JBXVStmProcGetOneRecvChnMgnt(rec.udwDecNo);
    if (c == nullptr) {
        VM_LOG_ERR("can't get any channel mgnt. udwCdcNo %d.\n", static_cast<int>(rec.udwDecNo));
        return 1u;
    }
    const uint32_t cur = rec.udwSecCap;
    const uint32_t pre = c->stDecConfig[kDecCfgSecCap];
    // An unchanged capability skips all FEC work, but the message is still sent on to VCODEC
    // below.
    if (cur != pre) {
        c->stDecConfig[kDecCfgSecCap] = cur;
        c->stDecConfig[kDecCfgSecEnable] = cur != 0u ? 1u : 0u;
        c->SecCtrlDecMng.udwSecOpenFlag = cur != 0u ? 1u : 0u;
        // The old value has to be used for the deletion, since the stored word already holds the
        // new one. Going from 2 to 5 changes family 1 to 2, so the old decoder is deleted. Going
        // from 1 to 3 stays in family 1, and going from 2 to 0 names no new family, so both leave
        // the decoder to ctrlDecChn.
        if (pre != 0u) {
            VM_LOG_INFO("change sec pre %d cur %d.", static_cast<int>(pre), static_cast<int>(cur));
            // A change of family removes the old family's decoder before the new one is made.
            if (cur != 0u && FamilyOf(cur) != FamilyOf(pre) && DeleteFecDec(c, pre) != 0u) {
                if (pre == kSecCapSec6) {
                    VM_LOG_ERR("StmProcDeleteSec6DecChannel fail");
                } else {
                    VM_LOG_ERR("JBXVStmSec123DeleteDec fail");
                }
            }
        }
        const StmProcFecCtrlFns *f = Fec();
        // A missing function counts as failure here, unlike in CallOr, because without it the
        // stored capability would not be put into effect.
        const uint32_t rc = (f != nullptr && f->ctrlDecChn != nullptr) ? f->ctrlDecChn(c, cur) : 1u;
        if (rc != 0u) {
            VM_LOG_ERR("JBXVStmSecCtrlDecChn error! udwCdcNo %d, ret %d.\n", static_cast<int>(rec.udwDecNo),
                       static_cast<int>(rc));
            return 1u;
        }
    }
    if (Forward(msg, msg->usSubMsgID, c->stDecConfig[kDecCfgCpuId], &rec, kDecParamLen) != 0u) {
        VM_LOG_ERR("sen msg to m3 dec failed. udwCdcNo %d\n", static_cast<int>(rec.udwDecNo));
        return 1u;
    }
    GiveBack(msg);
    return 0u;
}

// Changes nothing in the channel. The lookup refuses unknown decoders and supplies the CPU id, and
// the flag itself reaches VCODEC inside the parameter record.
uint32_t JBXVStmProcSetDecNeedReport(JbxvStmProcMsg *msg)
{
    if (msg->ulParam1 == 0u) {
        VM_LOG_ERR("pstDecParams is NULL\n");
        return 1u;
    }
    const StmProcDecParam rec = *ParamOf(msg);
    StmProcRecvChn *c = JBXVStmProcGetOneRecvChnMgnt(rec.udwDecNo);
    if (c == nullptr) {
        VM_LOG_ERR("can't find the recv channel mgnt, DecNO %d.\n", static_cast<int>(rec.udwDecNo));
        return 1u;
    }
    if (Forward(msg, msg->usSubMsgID, c->stDecConfig[kDecCfgCpuId], &rec, kDecParamLen) != 0u) {
        VM_LOG_ERR("send msg MSG_APP_M3_SET_DEC_NEED_REPORT to m3 dec failed.\n");
        return 1u;
    }
    GiveBack(msg);
    return 0u;
}
