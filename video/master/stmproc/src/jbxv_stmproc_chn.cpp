// The send and receive channel tables: idle values, taking an idle channel, finding one by
// codec number, releasing, replacing the buffer functions, and the receive counters.
#include <cstring>

#include "jbxv_codec_ctrl.h"
#include "jbxv_stmproc_internal.h"
#include "rfc3984.h"
#include "sec6_objects.h"

// A receive channel keeps the decoder configuration as it came, the codec control's record.
static_assert(sizeof(JbxvDecProcCfg) == JBXV_STMPROC_DEC_CFG_WORDS * sizeof(uint32_t), "decoder configuration words");

// The two tables own the channel records. The functions below hand out pointers into them, so a
// pointer kept past a release refers to a cleared record or to the slot's next user.
StmProcSendChnMgnt g_stmProcSendChnMgnt;
StmProcRecvChnMgnt g_stmProcRecvChnMgnt;

namespace {

// All ones stands for "none" in fields where a plain 0 would look like a real value.
constexpr uint32_t kIdle = 0xFFFFFFFFu;

void SendIdle(StmProcSendChn &c)
{
    c.stChnPublic.udwChnIsActive = 0u;
    c.stChnPublic.udwChnIsOk = 0u;
    c.stChnPublic.DstPid = kIdle;
    c.stRawStmInfo.PreRtpNaluType = kIdle;
    c.EncTotleSize = 0u;
}

// Sets the fields whose idle value is not simply left to the clearing. The receive release repeats
// the non-zero ones, since its memset turns them into 0.
void RecvIdle(StmProcRecvChn &c)
{
    c.stChnPublic.udwChnIsActive = 0u;
    c.stChnPublic.udwChnIsOk = 0u;
    c.stChnPublic.DstPid = kIdle;
    c.stRawStmInfo.udwPreRtpNaluType = kIdle;
    c.stRunInfo.udwChnPreRtpSeqNum = kIdle;
    c.stRunInfo.udwIdleWord[0] = kIdle;
    c.stRunInfo.udwIdleWord[1] = kIdle;
    c.stRawStmInfo.udwIdleZero = 0u;
    c.udwDecReportTick = 0u;
}

// The whole record cleared but its two buffer functions.
template <typename Chn>
void ClearKeepingFunctions(Chn &c)
{
    // Saved around the memset because TakeIdle does not set them: without this, the slot's next
    // user would find null buffer functions.
    JbxvStmProcGetBufFn get = c.pfnGetBuf;
    JbxvStmProcRtnBufFn rtn = c.pfnRtnBuf;
    std::memset(&c, 0, sizeof c);
    c.pfnGetBuf = get;
    c.pfnRtnBuf = rtn;
}

// Takes the first slot in table order whose active flag is not 1, and reports its index, or null
// and -1 when the table is full. It does not set udwChnCdcNo, which the lookups and releases match
// on, so that is left to the caller.
template <typename Chn>
Chn *TakeIdle(Chn *chns, uint32_t count, uint32_t firstNo, uint32_t &usedNum, int32_t *index)
{
    for (uint32_t i = 0; i < count; ++i) {
        if (chns[i].stChnPublic.udwChnIsActive != 1u) {
            chns[i].stChnPublic.udwChnIsActive = 1u;
            // Written again although the table setup did so already, because a release clears the
            // number and type. The number is the base plus the slot, so slot 2 of the receive
            // table gets JBXV_STMPROC_RECV_CHN_BASE + 2.
            chns[i].stChnPublic.udwChnID = firstNo + i;
            // A first number of 0 identifies the send table, which holds as long as the receive
            // base is not 0.
            chns[i].stChnPublic.udwChnType = firstNo == 0u ? JBXV_STMPROC_CHN_SEND : JBXV_STMPROC_CHN_RECV;
            usedNum += 1u;
            if (index != nullptr) {
                *index = static_cast<int32_t>(i);
            }
            return &chns[i];
        }
    }
    if (index != nullptr) {
        *index = -1;
    }
    return nullptr;
}

// The debug shell sets the switch while VSPR reads it.
bool RecvTimesOn()
{
    return __atomic_load_n(&g_udwDbgFlage[JBXV_STMPROC_DBG_RECV_COUNT], __ATOMIC_RELAXED) != 0u;
}

}  // namespace

void JbxvStmProcInitChnTables()
{
    // Clears the records without freeing what a channel in use may still point to, so this belongs
    // before the first channel is taken.
    std::memset(&g_stmProcSendChnMgnt, 0, sizeof g_stmProcSendChnMgnt);
    std::memset(&g_stmProcRecvChnMgnt, 0, sizeof g_stmProcRecvChnMgnt);
    JBXVStmProcClearSec6EncObjs();
    // The memset above wiped the length too; reading it back keeps a value that was set before
    // this call.
    g_stmProcSendChnMgnt.udwMaxNaluLen = static_cast<uint32_t>(GetMaxNaluLenFromXml());
    for (uint32_t i = 0; i < JBXV_STMPROC_SEND_CHN_NUM; ++i) {
        StmProcSendChn &c = g_stmProcSendChnMgnt.astSendChn[i];
        SendIdle(c);
        c.stChnPublic.udwChnID = i;
        c.stChnPublic.udwChnType = JBXV_STMPROC_CHN_SEND;
        c.pfnGetBuf = JBXVStmProcAdaptGetBuf;
        c.pfnRtnBuf = JBXVStmProcAdaptRtnBuf;
    }
    for (uint32_t i = 0; i < JBXV_STMPROC_RECV_CHN_NUM; ++i) {
        StmProcRecvChn &c = g_stmProcRecvChnMgnt.astRecvChn[i];
        RecvIdle(c);
        c.stChnPublic.udwChnID = JBXV_STMPROC_RECV_CHN_BASE + i;
        c.stChnPublic.udwChnType = JBXV_STMPROC_CHN_RECV;
        c.pfnGetBuf = JBXVStmProcAdaptGetBuf;
        c.pfnRtnBuf = JBXVStmProcAdaptRtnBuf;
    }
}

StmProcSendChn *JBXVStmProcGetOneIdleSendChnMgnt(int32_t *index)
{
    return TakeIdle(g_stmProcSendChnMgnt.astSendChn, JBXV_STMPROC_SEND_CHN_NUM, 0u, g_stmProcSendChnMgnt.udwChnUsedNum,
                    index);
}

StmProcRecvChn *JBXVStmProcGetOneIdleRecvChnMgnt(int32_t *index)
{
    // A local index is used so that the trace can show it even when the caller passes null.
    int32_t idx = -1;
    StmProcRecvChn *c = TakeIdle(g_stmProcRecvChnMgnt.astRecvChn, JBXV_STMPROC_RECV_CHN_NUM,
                                 JBXV_STMPROC_RECV_CHN_BASE, g_stmProcRecvChnMgnt.udwChnUsedNum, &idx);
    if (c != nullptr) {
        SP_TRACE(JBXV_TRACE_INFO, "---------- create_codecId=%d ----------\n", idx);
    }
    if (index != nullptr) {
        *index = idx;
    }
    return c;
}

// Releases the active channels with this codec number; the loop does not stop at the first, and
// the used count drops once per channel released. An unknown number changes nothing.
void JBXVStmProcReleaseOneSendChnMgnt(uint32_t encNo, uint32_t seqNo, uint8_t keepSeq)
{
    for (StmProcSendChn &c : g_stmProcSendChnMgnt.astSendChn) {
        if (c.stChnPublic.udwChnIsActive != 1u || c.stChnPublic.udwChnCdcNo != encNo) {
            continue;
        }
        g_stmProcSendChnMgnt.udwChnUsedNum -= 1u;
        ClearKeepingFunctions(c);
        // Stored after the clearing, which would otherwise wipe it. With keepSeq 0 the old
        // sequence number stays 0.
        if (keepSeq != 0u) {
            c.udwOldSeqNo = seqNo;
        }
        c.stChnPublic.udwChnIsActive = 0u;
        c.stChnPublic.udwChnIsOk = 0u;
        c.stChnPublic.DstPid = kIdle;
    }
}

void JBXVStmProcReleaseOneRecvChnMgnt(uint32_t decNo)
{
    for (StmProcRecvChn &c : g_stmProcRecvChnMgnt.astRecvChn) {
        if (c.stChnPublic.udwChnIsActive != 1u || c.stChnPublic.udwChnCdcNo != decNo) {
            continue;
        }
        // Reached just for an active slot, so releasing the same number twice does not lower the
        // count a second time.
        g_stmProcRecvChnMgnt.udwChnUsedNum -= 1u;
        ClearKeepingFunctions(c);
        SP_TRACE(JBXV_TRACE_INFO, "set decoder_codeId=%d inactive", static_cast<int>(decNo));
        c.stChnPublic.udwChnIsActive = 0u;
        c.stChnPublic.udwChnIsOk = 0u;
        c.stChnPublic.DstPid = kIdle;
        c.stRawStmInfo.udwPreRtpNaluType = kIdle;
        c.stRunInfo.udwChnPreRtpSeqNum = kIdle;
        c.stRunInfo.udwIdleWord[0] = kIdle;
        c.stRunInfo.udwIdleWord[1] = kIdle;
    }
}

StmProcSendChn *JBXVStmProcGetOneSendChnMgnt(uint32_t encNo)
{
    // The search runs to the end, so the last match would win if two active channels shared a
    // number; the receive lookup below returns the first.
    StmProcSendChn *found = nullptr;
    for (StmProcSendChn &c : g_stmProcSendChnMgnt.astSendChn) {
        if (c.stChnPublic.udwChnIsActive == 1u && c.stChnPublic.udwChnCdcNo == encNo) {
            found = &c;
        }
    }
    return found;
}

StmProcRecvChn *JBXVStmProcGetOneRecvChnMgnt(uint32_t decNo)
{
    for (StmProcRecvChn &c : g_stmProcRecvChnMgnt.astRecvChn) {
        if (c.stChnPublic.udwChnIsActive == 1u && c.stChnPublic.udwChnCdcNo == decNo) {
            return &c;
        }
    }
    return nullptr;
}

StmProcSendChn *JBXVStmProcGetOneSendChnMgntByIdx(uint32_t index)
{
    // Checks the range but not the active flag, so the channel returned may be idle.
    return index < JBXV_STMPROC_SEND_CHN_NUM ? &g_stmProcSendChnMgnt.astSendChn[index] : nullptr;
}

StmProcRecvChn *JBXVStmProcGetOneRecvChnMgntByIdx(uint32_t index)
{
    return index < JBXV_STMPROC_RECV_CHN_NUM ? &g_stmProcRecvChnMgnt.astRecvChn[index] : nullptr;
}

// Replaces both functions in all channels, active or idle, or in none if either is null. The pair
// survives a release, but JbxvStmProcInitChnTables puts the defaults back.
uint32_t JBXVStmProcRegFunx(JbxvStmProcGetBufFn getBuf, JbxvStmProcRtnBufFn rtnBuf)
{
    if (getBuf == nullptr || rtnBuf == nullptr) {
        VM_LOG_ERR("input funx pointer is NULL!\n");
        return 1u;
    }
    for (StmProcSendChn &c : g_stmProcSendChnMgnt.astSendChn) {
        c.pfnGetBuf = getBuf;
        c.pfnRtnBuf = rtnBuf;
    }
    for (StmProcRecvChn &c : g_stmProcRecvChnMgnt.astRecvChn) {
        c.pfnGetBuf = getBuf;
        c.pfnRtnBuf = rtnBuf;
    }
    return 0u;
}

// Counts one reception in a ring of time slots and, with the debug switch on, also notes its time.
// The ring moves one slot per call at most, however long the gap, so a slot covers at least
// JBXV_STMPROC_RECV_SLOT_MS and not a fixed span.
void JBXVStmProcRecvRecodeFrmNum(StmProcRecvChn *recvChn)
{
    if (recvChn == nullptr) {
        VM_LOG_ERR("RecvChn is NULL! \n");
        return;
    }
    StmProcRecvCount &rc = recvChn->stRecvCount;
    // Slot age is taken by unsigned subtraction, which survives a clock wrap: from 0xFFFFFFF0 to
    // 0x10 gives 0x20, so 32 ms.
    const uint32_t now = JBXVStmProcAdaptGetMsTime();
    if (rc.udwInitFlag == 0u) {
        std::memset(rc.audwSlotCnt, 0, sizeof rc.audwSlotCnt);
        rc.udwInitFlag = 1u;
        rc.udwSlotTime = now;
    } else if (now - rc.udwSlotTime >= JBXV_STMPROC_RECV_SLOT_MS) {
        rc.udwRecodeIdx = rc.udwRecodeIdx >= JBXV_STMPROC_RECV_SLOT_NUM - 1u ? 0u : rc.udwRecodeIdx + 1u;
        // The slot still holds its count from the previous round of the ring, so it is emptied
        // before it is counted in again.
        rc.audwSlotCnt[rc.udwRecodeIdx] = 0u;
        rc.udwSlotTime = now;
    }
    // The advance above already wraps the index; this catches a bad one on the calls that do not
    // advance, before it is used to write.
    if (rc.udwRecodeIdx >= JBXV_STMPROC_RECV_SLOT_NUM) {
        SP_TRACE(JBXV_TRACE_WARN, "ch %u recode pkt num error, udwRecodeIdx %u.\n", recvChn->stChnPublic.udwChnID,
                 rc.udwRecodeIdx);
        rc.udwRecodeIdx = 0u;
    }
    rc.audwSlotCnt[rc.udwRecodeIdx] += 1u;
    if (RecvTimesOn()) {
        // An index out of range restarts at 0, so the write below stays inside the array.
        rc.udwFrmTimeIdx = rc.udwFrmTimeIdx < JBXV_STMPROC_RECV_TIME_NUM ? rc.udwFrmTimeIdx : 0u;
        rc.audwFrmTime[rc.udwFrmTimeIdx] = now;
        rc.udwFrmTimeIdx = (rc.udwFrmTimeIdx + 1u) % JBXV_STMPROC_RECV_TIME_NUM;
    }
}

void JBXVStmProcRecvRecodePktTime(StmProcRecvChn *recvChn)
{
    if (recvChn == nullptr) {
        VM_LOG_ERR("RecvChn is NULL! \n");
        return;
    }
    // Packet times exist just for debugging, so nothing is recorded with the switch off, whereas
    // the slot counts above go on regardless.
    if (!RecvTimesOn()) {
        return;
    }
    StmProcRecvCount &rc = recvChn->stRecvCount;
    rc.udwPktTimeIdx = rc.udwPktTimeIdx < JBXV_STMPROC_RECV_TIME_NUM ? rc.udwPktTimeIdx : 0u;
    rc.audwPktTime[rc.udwPktTimeIdx] = JBXVStmProcAdaptGetMsTime();
    // Wraps to 0 after the last entry, so the array holds the latest JBXV_STMPROC_RECV_TIME_NUM
    // times and the index points at the oldest once it is full.
    rc.udwPktTimeIdx = (rc.udwPktTimeIdx + 1u) % JBXV_STMPROC_RECV_TIME_NUM;
}

// Gives 0 when there is no channel or no packer handle, which a caller cannot tell from a real
// sequence number of 0.
uint32_t GetSeqNoFromChn(const StmProcSendChn *sendChn)
{
    if (sendChn == nullptr || sendChn->pRfc3984Handle == nullptr) {
        return 0u;
    }
    return Rfc3984GetPackSeqNo(sendChn->pRfc3984Handle);
}

void SetOldSeqToChn(StmProcSendChn *sendChn, uint32_t seq)
{
    // Without a packer handle the number is dropped silently, so the handle has to exist before
    // this is called.
    if (sendChn != nullptr && sendChn->pRfc3984Handle != nullptr) {
        Rfc3984SetPackSeqNo(sendChn->pRfc3984Handle, seq);
    }
}
