// VSPC's FEC messages: the loss rate the far end sees (to the send channel's FEC control), the
// loss rate seen here (kept in the receive channel's configuration) and the one-second tick of
// the redundancy cycle.
#include <cstring>

#include "jbxv_secctrl.h"
#include "jbxv_stmproc_internal.h"
#include "stmproc_records.h"
#include "vyra_video_msg_record.h"
#include "vyra_video_stmproc.h"

namespace {

// Numbers given to JBXV_TestDotAdd at four points of the one-second tick: once per tick, once per
// active send channel, once per channel whose cycle is running and once when a cycle starts.
constexpr uint32_t kDotTick = 170u;
constexpr uint32_t kDotTickActive = 171u;
constexpr uint32_t kDotTickUpdate = 172u;
constexpr uint32_t kDotTickStart = 173u;

// Does nothing unless the type is 1 and the address is nonzero, so it can also be called for a
// message without a buffer, as JBXVStmProcReportAirEncStatue does when it finds no channel.
void GiveBack(const JbxvStmProcMsg *msg)
{
    if (msg->MsgType == 1u && msg->ulParam1 != 0u) {
        (void)JBXVStmProcAdaptRtnBuf(reinterpret_cast<void *>(msg->ulParam1), msg->ulParam2, msg->udwBufID);
    }
}

}  // namespace

// Reads the parameters in place, without a copy, so p is valid only until GiveBack; the trace that
// uses it has to stay before that call. If the FEC control refuses the rate, the function returns
// 1 and the buffer is not returned here.
uint32_t JBXVStmProcSetRemoteLostRate(JbxvStmProcMsg *msg)
{
    if (msg == nullptr || msg->ulParam1 == 0u || msg->ulParam2 < sizeof(StmProcEncParam)) {
        VM_LOG_ERR("pstEncParams is NULL\n");
        return 1u;
    }
    const auto *p = reinterpret_cast<const StmProcEncParam *>(msg->ulParam1);
    StmProcSendChn *c = JBXVStmProcGetOneSendChnMgnt(p->udwEncNo);
    if (c == nullptr) {
        VM_LOG_ERR("can't get any channel mgnt. udwCdcNo %d.\n", static_cast<int>(p->udwEncNo));
        return 1u;
    }
    const uint32_t rc = JBXVStmSecDealLstRate(c, p->udwLostRate, p->constLostNum);
    if (rc != 0u) {
        VM_LOG_ERR("JBXVStmSecCtrlEncChn error! udwCdcNo %d, ret %u.\n", static_cast<int>(p->udwEncNo), rc);
        return 1u;
    }
    SP_TRACE(JBXV_TRACE_INFO, "udwChnID %d, DstPid %d, receive rate %d, buf %d.\n",
             static_cast<int>(c->stChnPublic.udwChnID), static_cast<int>(c->stChnPublic.DstPid),
             static_cast<int>(p->udwLostRate), static_cast<int>(msg->ulParam2));
    GiveBack(msg);
    return 0u;
}

// Only stores the rate; no FEC step is started from here. As in the remote case, p points into the
// message buffer and must not be used after GiveBack.
uint32_t JBXVStmProcSetLocalLostRate(JbxvStmProcMsg *msg)
{
    if (msg == nullptr || msg->ulParam1 == 0u || msg->ulParam2 < sizeof(StmProcDecParam)) {
        VM_LOG_ERR("pstDecParams is NULL\n");
        return 1u;
    }
    const auto *p = reinterpret_cast<const StmProcDecParam *>(msg->ulParam1);
    StmProcRecvChn *c = JBXVStmProcGetOneRecvChnMgnt(p->udwDecNo);
    if (c == nullptr) {
        VM_LOG_ERR("can't get any channel mgnt. udwCdcNo %d.\n", static_cast<int>(p->udwDecNo));
        return 1u;
    }
    c->stDecConfig[kDecCfgLostRate] = p->udwRecvLostRate;
    SP_TRACE(JBXV_TRACE_INFO, "udwChnID %u, DstPid %u, receive rate %u, buf %u %u.\n", c->stChnPublic.udwChnID,
             c->stChnPublic.DstPid, p->udwRecvLostRate, static_cast<uint32_t>(msg->ulParam1 != 0u),
             msg->ulParam2);
    GiveBack(msg);
    return 0u;
}

// Each send channel is in one of two states. While bStartUpdate is 1, every tick advances its
// seconds counter and runs the redundancy update; otherwise the tick waits for history in
// CycleHisBuff and then starts the cycle. The update's result is ignored, so one failing channel
// does not stop the others, and the function returns 0 in every case.
uint32_t JBXVStmProcUpdateSecState()
{
    JBXV_TestDotAdd(kDotTick);
    for (uint32_t i = 0; i < JBXV_STMPROC_SEND_CHN_NUM; ++i) {
        StmProcSendChn *c = JBXVStmProcGetOneSendChnMgntByIdx(i);
        // A missing or inactive channel is skipped with its state untouched, so its cycle stands
        // still and goes on from the same count if it becomes active again with that state.
        if (c == nullptr || c->stChnPublic.udwChnIsActive != 1u) {
            continue;
        }
        JBXV_TestDotAdd(kDotTickActive);
        const StmProcEncConfig &cfg = c->stEncConfig;
        StmProcSecCtrlEncMng &m = c->SecCtrlEncMng;
        SP_TRACE(8u,
                 "EncNo:%d, bIsSvc:%d, udwStmType:%d, udwEncProto:%d, udwSecCap:%d, udwH264EncProfile:%d, "
                 "udwSecOpenFlag:%d.",
                 static_cast<int>(cfg.udwEncNo), static_cast<int>(cfg.bIsSvc), static_cast<int>(cfg.udwStmType),
                 static_cast<int>(cfg.udwEncProto), static_cast<int>(cfg.udwSecCap),
                 static_cast<int>(cfg.stEncCap.udwH264EncProfile), static_cast<int>(m.SecOpenFlag));
        if (m.bStartUpdate == 1u) {
            JBXV_TestDotAdd(kDotTickUpdate);
            // Advanced before the update, so the first update after a start sees 1, not 0.
            m.CurCntInS += 1u;
            (void)JBXVStmProcUpdateDynamicRednRate(c);
        } else if (__atomic_load_n(&m.CycleHisBuff, __ATOMIC_RELAXED) > 0) {
            JBXV_TestDotAdd(kDotTickStart);
            SP_TRACE(JBXV_TRACE_INFO, "udwChnID:%d, bStartUpdate:%u, sdwCycleHisBuff:%d, begin to update rs\n",
                     static_cast<int>(c->stChnPublic.udwChnID), m.bStartUpdate,
                     static_cast<int>(__atomic_load_n(&m.CycleHisBuff, __ATOMIC_RELAXED)));
            // The starting tick does no update itself. With CycleHisBuff at 3, this tick sets the
            // flag and clears both counts, and the next tick raises CurCntInS to 1 and calls the
            // update. CycleHisBuff is accessed atomically but relaxed, so it orders no other data.
            m.bStartUpdate = 1u;
            __atomic_store_n(&m.CycleHisBuff, 0, __ATOMIC_RELAXED);
            m.CurCntInS = 0u;
        }
    }
    return 0u;
}

// Serves the first active send channel of stream type 2. The search comes before the length check,
// so without such a channel even a message with no record counts as done: the buffer goes back and
// the result is 0.
uint32_t JBXVStmProcReportAirEncStatue(JbxvStmProcMsg *msg)
{
    if (msg == nullptr) {
        VM_LOG_ERR("Got null msg pointer.\n");
        return 1u;
    }
    StmProcSendChn *c = nullptr;
    for (uint32_t i = 0; i < JBXV_STMPROC_SEND_CHN_NUM && c == nullptr; ++i) {
        StmProcSendChn *s = JBXVStmProcGetOneSendChnMgntByIdx(i);
        if (s != nullptr && s->stChnPublic.udwChnIsActive == 1u && s->stEncConfig.udwStmType == 2u) {
            c = s;
        }
    }
    if (c == nullptr) {
        GiveBack(msg);
        return 0u;
    }
    if (msg->ulParam1 == 0u || msg->ulParam2 < sizeof(StmProcAirEncStatus)) {
        VM_LOG_ERR("Got null msg pointer.\n");
        return 1u;
    }
    StmProcAirEncStatus rec;
    std::memcpy(&rec, reinterpret_cast<const void *>(msg->ulParam1), sizeof rec);
    const StmProcSecCtrlEncMng &m = c->SecCtrlEncMng;
    // The encoder number comes from the channel found, replacing whatever the report carried. Size
    // and I-frame count stay as reported, and the FEC words are the channel's.
    rec.udwEncNo = c->stEncConfig.udwEncNo;
    rec.udwRR = m.TotalRednRate;
    rec.SecMaxTime = m.SecMaxTime;
    rec.SecMinTime = m.SecMinTime;
    rec.SecMeanTime = m.SecMeanTime;
    rec.SecCurTime = m.SecCurTime;
    rec.EncTotleSize = c->EncTotleSize;
    rec.SecRedBytes = m.SecRedBytes;
    SP_TRACE(JBXV_TRACE_DEBUG, "Width=%d, Height=%d, IFrameCount=%d!", static_cast<int>(rec.udwWidth),
             static_cast<int>(rec.udwHeight), static_cast<int>(rec.udwIFrameCount));
    // The send gets a copy of the message, which leaves the original's buffer words intact for
    // GiveBack.
    JbxvStmProcMsg out = *msg;
    if (JBXVStmProcChnSendMsgToAPP(&out, 0u, &rec, static_cast<int32_t>(sizeof rec)) != 0u) {
        VM_LOG_ERR("fail to send air statue msg to APP, udwEncNo %d.\n", static_cast<int>(rec.udwEncNo));
        return 1u;
    }
    GiveBack(msg);
    return 0u;
}

// The message serves only as the tick: none of its fields are read and no buffer is returned, so a
// null pointer is fine.
uint32_t JBXVStmProcCtrlOneSecondTimer(JbxvStmProcMsg *msg)
{
    (void)msg;
    return JBXVStmProcUpdateSecState() == 0u ? 0u : 1u;
}
