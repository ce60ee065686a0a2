// The packet callbacks the FEC objects of the channels get: on the send side free buffers and
// the road of every finished packet (data or check packet) to VLCM with the send trailer; on the
// receive side free buffers, their return, and every packet the FEC decoder lets out on its way
// to the depacketiser. Also the count of new recovery failures and the decoders' ring of frame
// timestamps the FEC could not repair.
#include <atomic>
#include <cstring>

#include "jbxv_codec_ctrl.h"
#include "jbxv_stmproc_internal.h"
#include "jbxv_stmproc_legacy.h"
#include "rfc3984.h"
#include "vyra_video_buffer.h"
#include "vyra_video_msg_record.h"
#include "vyra_video_service.h"

// One row per decoder number, each row a ring of RTP timestamps of frames with a failed recovery.
// JbxvStmProcNoteEcDecErr writes it and JBXVSecGetEcDecErrTampArrayState searches it; a decoder
// number must be checked against the row count before it is used as an index.
uint32_t g_ulJbxvEcDecErr[JBXV_STMPROC_EC_DEC_ERR_DECS][JBXV_STMPROC_EC_DEC_ERR_NUM];

namespace {

// Must stay equal to the size of the four 32-bit words that JBXVStmEncSendFullRtpBuf appends,
// because both the room test and the length sent are worked out from it.
constexpr uint32_t kTrailerLen = 16u;
// The fixed part of an RTP header, without contributing sources or extensions.
constexpr uint32_t kRtpHead = 12u;
// A longer packet is only noted, not refused; the limit that refuses is the buffer size of the
// pool.
constexpr uint32_t kMaxSendLen = 2047u;
constexpr uint32_t kSecCapSec6 = 5u;
constexpr uint32_t kStnd = 4u;
constexpr uint32_t kDotLong = 153u;
constexpr uint32_t kDotErrTs = 154u;
constexpr uint32_t kDotCheck = 570u;
constexpr uint32_t kDotDiscard = 571u;
constexpr uint32_t kProtoH263 = 1u;
constexpr uint32_t kProtoH264 = 2u;
constexpr uint32_t kProtoH265 = 3u;

// Length of the latest packet over kMaxSendLen, neither a count nor a maximum; 0 until there has
// been one.
std::atomic<uint32_t> g_fecLongSend{0u};
// Bits sent per send channel through the FEC encoder's callback.
std::atomic<uint32_t> g_sentBits[JBXV_STMPROC_SEND_CHN_NUM] = {};
// While this is null, received packets skip the profile, check and discard steps and go straight
// to unpacking.
std::atomic<const StmProcDiscardFns *> g_discardFns{nullptr};
std::atomic<StmProcUnpackFn> g_h263Unpack{nullptr};

// Where each decoder's ring is written next and the last timestamp entered (VSPR only).
uint32_t g_errIdx[JBXV_STMPROC_EC_DEC_ERR_DECS];
uint32_t g_errLast[JBXV_STMPROC_EC_DEC_ERR_DECS];

// Maps a channel number to a receive channel. Receive channels are numbered from
// JBXV_STMPROC_RECV_CHN_BASE, so BASE + 3 gives index 3; a number below BASE is raised to BASE and
// gives index 0, which keeps the unsigned subtraction from wrapping.
StmProcRecvChn *RecvOf(uint32_t chnNo)
{
    const uint32_t n = chnNo < JBXV_STMPROC_RECV_CHN_BASE ? JBXV_STMPROC_RECV_CHN_BASE : chnNo;
    return JBXVStmProcGetOneRecvChnMgntByIdx(n - JBXV_STMPROC_RECV_CHN_BASE);
}

// Gives a packet back through its channel's own return function, or straight to the pool when no
// channel was found, so that the error paths do not lose the buffer.
void ReturnSend(StmProcSendChn *c, uint8_t *buf)
{
    if (c != nullptr) {
        (void)c->pfnRtnBuf(buf, RFC3984_RTP_BUF_SIZE, JBXV_BUFFER_QSEE);
    } else {
        (void)JBXVStmProcAdaptRtnBuf(buf, RFC3984_RTP_BUF_SIZE, JBXV_BUFFER_QSEE);
    }
}

// Searches the whole row, since the ring has no order by timestamp. The caller must have checked
// decNo.
bool InRing(uint32_t decNo, uint32_t ts)
{
    for (uint32_t v : g_ulJbxvEcDecErr[decNo]) {
        if (v == ts) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Only the pointer is kept, so the table must outlive its use here. Null switches the discard step
// off.
void JbxvStmProcSetDiscardFns(const StmProcDiscardFns *fns)
{
    g_discardFns.store(fns);
}

// Null brings back the built-in H.263 unpacker.
void JbxvStmProcSetH263UnpackStep(StmProcUnpackFn fn)
{
    g_h263Unpack.store(fn);
}

uint32_t JbxvStmProcFecLongSend()
{
    return g_fecLongSend.load();
}

// The total is a 32-bit count of bits and wraps: a 1000-byte packet adds 8000, and 536870912 bytes
// bring it round to where it was. Readers should work with differences.
uint32_t JbxvStmProcFecSentBits(uint32_t chnNo)
{
    return chnNo < JBXV_STMPROC_SEND_CHN_NUM ? g_sentBits[chnNo].load() : 0u;
}

// Returns 0 with a buffer, or 1 with *buffer set to null, so the encoder cannot go on with a stale
// pointer after a failure.
int32_t JBXVSecEncGetFreeRtpBuf(uint32_t chnNo, uint8_t **buffer, uint32_t *size)
{
    if (buffer == nullptr) {
        return 1;
    }
    *buffer = nullptr;
    if (chnNo >= JBXV_STMPROC_SEND_CHN_NUM) {
        VM_LOG_ERR("udwChanlNO %d, is out of range[0~11].\n", static_cast<int>(chnNo));
        return 1;
    }
    StmProcSendChn *c = JBXVStmProcGetOneSendChnMgntByIdx(chnNo);
    if (c == nullptr) {
        VM_LOG_ERR("pstSendChn is Null! udwChanlNO %d.\n", static_cast<int>(chnNo));
        return 1;
    }
    if (c->pfnGetBuf == nullptr) {
        VM_LOG_ERR("pGetBufFunc is Null! udwChanlNO %d.\n", static_cast<int>(chnNo));
        return 1;
    }
    void *b = c->pfnGetBuf(size, JBXV_BUFFER_QSEE);
    if (b == nullptr) {
        VM_LOG_ERR("a send channel get a free rtp buf fail! udwChanlNO %d udwStmType %d.\n", static_cast<int>(chnNo),
                   static_cast<int>(c->stEncConfig.udwStmType));
        return 1;
    }
    *buffer = static_cast<uint8_t *>(b);
    c->SecCtrlEncMng.SecGetBufCnt += 1u;
    return 0;
}

// Takes over the buffer whatever the result: it either travels on in the message to VLCM or goes
// back to its pool here. The caller must not touch or return it afterwards, not even when the
// result is 1.
int32_t JBXVStmEncSendFullRtpBuf(uint32_t chnNo, uint8_t *buffer, uint32_t length)
{
    if (buffer == nullptr) {
        VM_LOG_ERR("pRtpData pstSendChn is Null, udwChanlNO(%d)!\n", static_cast<int>(chnNo));
        return 1;
    }
    StmProcSendChn *c = JBXVStmProcGetOneSendChnMgntByIdx(chnNo);
    if (c == nullptr) {
        VM_LOG_ERR("udwChanlNO %d, udwChnIdx %d, pstSendChn is Null!\n", static_cast<int>(chnNo),
                   static_cast<int>(chnNo));
        ReturnSend(nullptr, buffer);
        return 1;
    }
    c->SecCtrlEncMng.SecSndBufCnt += 1u;
    // A packet of 12 bytes or fewer has no payload, so it is dropped and still reported as
    // success; 13 bytes is the shortest that goes on.
    if (length <= kRtpHead) {
        JBXVStmProcStat(14u);
        ReturnSend(c, buffer);
        return 0;
    }
    if (length > kMaxSendLen) {
        JBXV_TestDotAdd(kDotLong);
        g_fecLongSend.store(length, std::memory_order_relaxed);
    }
    g_sentBits[chnNo].fetch_add(8u * length, std::memory_order_relaxed);
    // The redundancy cycle on VSPC takes these bits off once a second.
    (void)__atomic_fetch_add(&c->SecCtrlEncMng.CycleHisBuff, static_cast<int32_t>(8u * length), __ATOMIC_RELAXED);
    (void)JBXVStmProcStmCaptureEncAfterSec(chnNo, buffer, length);
    JBXVStmProcStat(15u);
    SP_TRACE(JBXV_TRACE_DEBUG, "send: frameSeq[%u]", c->frameSeq);
    // The trailer goes into the packet's own buffer: a check packet that leaves no room for it is
    // refused rather than written past its buffer.
    if (length + kTrailerLen > JBXVStmProcAdaptGetHeapSize(JBXV_BUFFER_QSEE)) {
        VM_LOG_ERR("memcpy_sp error! udwChanlNO %d!\n", static_cast<int>(chnNo));
        ReturnSend(c, buffer);
        return 1;
    }
    // The frame number is the channel's at this moment, not one kept with the packet, so a packet
    // the encoder lets out late carries the frame then current.
    const uint32_t trailer[4] = {c->stEncConfig.udwEncNo, 0u, 0xFFFFFFFFu, c->frameSeq};
    // The trailer starts right behind the packet at any byte offset, hence a copy rather than a
    // store through a word pointer. A 1200-byte packet gets it at offset 1200 and is sent as 1216
    // bytes.
    std::memcpy(buffer + length, trailer, sizeof trailer);
    JbxvStmProcMsg msg{};
    msg.udwBufID = JBXV_BUFFER_QSEE;
    msg.MsgType = 1u;
    msg.usMsgID = MSG_APP_STMPROC_ENC_RTP_STM;
    // The message carries the address, not the contents, so after a successful send this function
    // leaves the buffer alone.
    msg.ulParam1 = reinterpret_cast<uintptr_t>(buffer);
    msg.ulParam2 = length + kTrailerLen;
    const uint32_t rc = JBXVStmProcChnSendMsgToAPP(&msg, 1u, nullptr, 0);
    // A failed send leaves the packet here, and it has to go back to the pool.
    if (rc != 0u) {
        VM_LOG_ERR("JBXVStmProcChnSendMsgToAPP error! udwChanlNO %d , udwRet %d!\n", static_cast<int>(chnNo),
                   static_cast<int>(rc));
        ReturnSend(c, buffer);
        return 1;
    }
    return 0;
}

int32_t JBXVSecDecGetFreeRtpBuf(uint32_t chnNo, uint8_t **buffer, uint32_t *length)
{
    if (buffer == nullptr) {
        return 1;
    }
    *buffer = nullptr;
    StmProcRecvChn *c = RecvOf(chnNo);
    if (c == nullptr) {
        VM_LOG_ERR("pstRecvChn is Null! udwChanlNO %d.\n", static_cast<int>(chnNo));
        return 1;
    }
    if (c->pfnGetBuf == nullptr) {
        VM_LOG_ERR("pstRecvChn->pGetBufFunc is Null! udwChanlNO %d.\n", static_cast<int>(chnNo));
        return 1;
    }
    // Checked before the pool is asked, because the failure message below reads *length.
    if (length == nullptr) {
        return 1;
    }
    void *b = c->pfnGetBuf(length, JBXV_BUFFER_QSDE);
    if (b == nullptr) {
        VM_LOG_ERR("a recv channle get a free rtp buf fail! sdwLength %d, udwChanlNO %d.\n",
                   static_cast<int>(*length), static_cast<int>(chnNo));
        return 1;
    }
    *buffer = static_cast<uint8_t *>(b);
    c->SecCtrlDecMng.SecGetBufCnt += 1u;
    return 0;
}

int32_t JBXVStmDecRtnfreeRtpBuf(uint32_t chnNo, uint8_t *buffer)
{
    StmProcRecvChn *c = RecvOf(chnNo);
    if (c == nullptr) {
        VM_LOG_ERR("udwChanlNO %d , pstRecvChn is Null!\n", static_cast<int>(chnNo));
        return 1;
    }
    // The whole buffer size of the pool is passed, since this call is given no packet length.
    const uint32_t heap = JBXVStmProcAdaptGetHeapSize(JBXV_BUFFER_QSDE);
    if (heap == 0u) {
        return 1;
    }
    (void)c->pfnRtnBuf(buffer, heap, JBXV_BUFFER_QSDE);
    // On the receive side this counts buffers handed back; packets let out for unpacking are
    // counted in SecRTPCnt.
    c->SecCtrlDecMng.SecSndBufCnt += 1u;
    return 0;
}

// Returns the failures since the previous call, by taking the stored total from the decoder's
// running total. With 5 stored and 7 reported it returns 2 and stores 7; a second call then
// returns 0. Each call uses up the difference, so a caller that drops the result loses those
// failures.
uint32_t JbxvSecGetSecFailInfo(StmProcRecvChn *recvChn, uint32_t chnNo)
{
    if (recvChn == nullptr) {
        VM_LOG_ERR("pstRecvChn is NULL, chanl(%d)!", static_cast<int>(chnNo));
        return 0u;
    }
    const StmProcFecCtrlFns *f = JbxvStmProcFecCtrlFns();
    uint32_t count = 0u;
    // Capability 5 has its own decoder and reports through the FEC control's table; the other
    // capabilities are asked through the function table of their decoder handle.
    if (recvChn->stDecConfig[kDecCfgSecCap] == kSecCapSec6) {
        if (f == nullptr || f->sec6FailedGroups == nullptr || f->sec6FailedGroups(recvChn, &count) != 0) {
            VM_LOG_ERR("sec6DecHandle NULL, chanl(%d)!", static_cast<int>(chnNo));
            return 1u;
        }
    } else {
        void *h = (f != nullptr && f->ecDecHandle != nullptr) ? f->ecDecHandle(recvChn) : nullptr;
        if (h == nullptr) {
            VM_LOG_ERR("ecDecHandle is NULL, chanl(%d)!", static_cast<int>(chnNo));
            return 1u;
        }
        // The first member of the decoder object is the pointer to its function table, so the
        // handle is read as a pointer to that pointer.
        const auto *fxns = *static_cast<const VidEcDecIntfcFxns *const *>(h);
        if (fxns == nullptr) {
            VM_LOG_ERR("ecDecHandle->pFxns is NULL");
            return 1u;
        }
        if (fxns->Control == nullptr) {
            VM_LOG_ERR("ecDecHandle->pFxns->EcDecControl is NULL");
            return 1u;
        }
        EcDecStatus st{};
        const int32_t rc = fxns->Control(h, ECDEC_GET_STATUS, &st);
        if (rc != 0) {
            VM_LOG_ERR("VidSecDecTndInfo: err ECDEC_GET_STATUS=%d!\r\n", static_cast<int>(rc));
        }
        // The decoder fills separate failure counters by type, and only the one belonging to its
        // type is used.
        count = st.uwEcType == kStnd ? st.udwStndRecFail : st.udwRsGroupErr;
    }
    // The running total is the channel's recovery-failure count that the decoder report reads.
    const uint32_t delta = count - recvChn->udwRecoverFailNum;
    recvChn->udwRecoverFailNum = count;
    return delta;
}

// Enters the channel's current frame timestamp in its decoder's ring when there are new failures.
// The timestamp comes from the channel's stream state, not from the packet in hand.
void JbxvStmProcNoteEcDecErr(StmProcRecvChn *recvChn, uint32_t newFailures)
{
    const uint32_t decNo = recvChn->stChnPublic.udwChnCdcNo;
    const uint32_t ts = recvChn->stRawStmInfo.udwCurFrmTimeStamp;
    if (newFailures == 0u || decNo >= JBXV_STMPROC_EC_DEC_ERR_DECS) {
        return;
    }
    // Several packets of one frame may report failures, and the frame should take one slot. Only
    // the last entry is compared: 9000, 9000, 12000, 9000 makes three entries, as the final 9000
    // differs from 12000.
    if (ts == g_errLast[decNo] && InRing(decNo, ts)) {
        return;
    }
    JBXV_TestDotAdd(kDotErrTs);
    g_errLast[decNo] = ts;
    JBXV_CodecSetRecvFullIFrame(decNo, 0u);
    // The index runs on freely and is reduced only for the access. It is raised first, so the
    // first entry goes to slot 1, and slot 0 is used when the index reaches the row length; from
    // then on the oldest entry is overwritten.
    g_errIdx[decNo] += 1u;
    g_ulJbxvEcDecErr[decNo][g_errIdx[decNo] % JBXV_STMPROC_EC_DEC_ERR_NUM] = ts;
}

// Returns 1 while the channel's current frame timestamp is still in the ring, and 0 once it has
// been overwritten or when the decoder number is out of range.
uint32_t JBXVSecGetEcDecErrTampArrayState(const StmProcRecvChn *recvChn)
{
    const uint32_t decNo = recvChn->stChnPublic.udwChnCdcNo;
    if (decNo >= JBXV_STMPROC_EC_DEC_ERR_DECS) {
        return 0u;
    }
    return InRing(decNo, recvChn->stRawStmInfo.udwCurFrmTimeStamp) ? 1u : 0u;
}

// Takes one packet from the FEC decoder through failure count, optional discard and unpacking by
// protocol. The packet is used up on each of these roads, so the caller must not return it; a
// discarded packet counts as success.
int32_t JBXVStmDecSndFullRtpBuf(uint32_t chnNo, uint8_t *buffer, uint32_t length, uint32_t flag)
{
    (void)flag;
    JBXVStmProcStat(18u);
    if (buffer == nullptr) {
        VM_LOG_ERR("send data address is NULL, chanl(%d)!", static_cast<int>(chnNo));
        return 1;
    }
    // Bytes 8 to 11 hold the SSRC. The word is for the trace only and keeps the packet's byte
    // order, so a little-endian machine prints it swapped.
    uint32_t word = 0u;
    if (length >= kRtpHead) {
        std::memcpy(&word, buffer + 8, sizeof word);
    }
    SP_TRACE(JBXV_TRACE_DEBUG, "recv: sec udwSsrc[%u] ", word);
    StmProcRecvChn *c = RecvOf(chnNo);
    if (c == nullptr) {
        VM_LOG_ERR("pstRecvChn is NULL, chanl(%d, %d)!", static_cast<int>(chnNo),
                   static_cast<int>(chnNo - JBXV_STMPROC_RECV_CHN_BASE));
        // The packet's pool is known without its channel: it goes back there.
        (void)JBXVStmProcAdaptRtnBuf(buffer, RFC3984_RTP_BUF_SIZE, JBXV_BUFFER_QSDE);
        return 1;
    }
    // Taken for each packet, even with the discard step off, because the call also updates the
    // channel's failure total. Skipping it would credit old failures to a later frame.
    const uint32_t failures = JbxvSecGetSecFailInfo(c, chnNo);
    (void)JBXVStmProcStmCaptureDecAfterSec(chnNo, buffer, length);
    // Loaded once, so that one packet sees a single table even if another is set meanwhile.
    const StmProcDiscardFns *d = g_discardFns.load();
    if (d != nullptr && d->setProfileIdc != nullptr) {
        d->setProfileIdc(c, buffer, length);
    }
    if (d != nullptr && d->needCheck != nullptr && d->needCheck(c)) {
        // Comes before the discard decision, so that a decision which looks in the ring already
        // finds this failure.
        JbxvStmProcNoteEcDecErr(c, failures);
        JBXV_TestDotAdd(kDotCheck);
        if (d->discard != nullptr && d->discard(c, buffer, length)) {
            JBXV_TestDotAdd(kDotDiscard);
            // The sequence number is big-endian in bytes 2 and 3: 0x12 and 0x34 give 4660.
            SP_TRACE(JBXV_TRACE_INFO, "OutputMode[%u] PreSequenceNum[%u] curSeqNum[%u] DecNo[%u]\n",
                     c->stDecConfig[kDecCfgOutputMode], c->stRunInfo.udwChnPreRtpSeqNum,
                     length >= 4u ? (static_cast<uint32_t>(buffer[2]) << 8 | buffer[3]) : 0u,
                     c->stChnPublic.udwChnCdcNo);
            JBXV_CodecSetRecvFullIFrame(c->stChnPublic.udwChnCdcNo, 0u);
            if (c->pRfc3984Handle != nullptr) {
                // The depacketiser gets a call without data in place of the discarded packet; its
                // result is only logged.
                const int32_t rc = g_rfc3984IntfcFxns.Rfc3984Process(c->pRfc3984Handle, nullptr, 0, 0u, 0u, 0u);
                if (rc != 0) {
                    VM_LOG_ERR("RTP Process error! udwDecProto(%u), sdwRet(%d).\n", c->stDecConfig[kDecCfgProto],
                               static_cast<int>(rc));
                }
            }
            (void)c->pfnRtnBuf(buffer, length, JBXV_BUFFER_QSDE);
            return 0;
        }
    }
    (void)JBXVStmProcStmCaptureDecAfterDiscard(chnNo, buffer, length);
    const uint32_t proto = c->stDecConfig[kDecCfgProto];
    int32_t rc;
    if (proto == kProtoH264 || proto == kProtoH265) {
        // The handle's own table, as the plain road calls it.
        auto *h = static_cast<Rfc3984Handle *>(c->pRfc3984Handle);
        const Rfc3984IntfcFxns *fx = (h != nullptr && h->pFxns != nullptr) ? h->pFxns : &g_rfc3984IntfcFxns;
        rc = h != nullptr ? fx->Rfc3984Process(h, buffer, static_cast<int32_t>(length), 0u, 0u, 0u) : 1;
        // Only without a handle does the packet go back here. With one, the depacketiser has taken
        // it, even if it reports an error, and a second return would put the same buffer in the
        // pool twice.
        if (c->pRfc3984Handle == nullptr) {
            (void)c->pfnRtnBuf(buffer, length, JBXV_BUFFER_QSDE);
        }
    } else if (proto == kProtoH263) {
        // The H.263 unpacker (RFC 2190 or RFC 4629 by the channel's mode) owns the packet; a
        // test may stand in for it.
        StmProcUnpackFn h263 = g_h263Unpack.load();
        rc = h263 != nullptr ? static_cast<int32_t>(h263(c, buffer, static_cast<int32_t>(length)))
                             : static_cast<int32_t>(JBXVStmProcProcessH263Rtp(c, buffer, length));
    } else {
        SP_TRACE(JBXV_TRACE_ERROR, "Abnormal Proto\n");
        (void)c->pfnRtnBuf(buffer, length, JBXV_BUFFER_QSDE);
        return 1;
    }
    // Counts each packet handed to an unpacking branch, failed ones included; discarded packets
    // and those of an unknown protocol have left before this.
    c->SecCtrlDecMng.SecRTPCnt += 1u;
    if (rc != 0) {
        VM_LOG_ERR("RTP Process error! udwDecProto(%u), sdwLength(%d), sdwRet(0x%08x).\n", proto,
                   static_cast<int>(length), static_cast<uint32_t>(rc));
    }
    return rc;
}
