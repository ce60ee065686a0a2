// The three buffer callbacks every payload packer channel gets, and the road of a finished
// packet of a send channel: the frame sequence in bytes 8-11, the 16-byte send trailer behind
// the packet in its own buffer and message 0x6021 to VLCM, without a copy.
#include <atomic>
#include <cstring>

#include "jbxv_stmproc_internal.h"
#include "rfc3984.h"
#include "vyra_video_buffer.h"
#include "vyra_video_service.h"

namespace {

constexpr uint32_t kTrailerLen = 16u;
constexpr uint32_t kMaxSendLen = 2047u;
constexpr uint32_t kThinTrailer = 1000u;
constexpr uint16_t kMsgEncRtpStm = 0x6021u;
constexpr uint32_t kMaxH263Payload = 2019u;
constexpr uint8_t kH263PayloadType = 34u;
// The longest packet above 2047 bytes a send channel has passed on (a debug word).
std::atomic<uint32_t> g_overLongSend{0u};
std::atomic<uint32_t> g_trailerRefused{0u};

bool Invalid(uint32_t chnNo)
{
    return chnNo >= JBXV_STMPROC_CHN_NUM;
}

bool IsRecv(uint32_t chnNo)
{
    return chnNo >= JBXV_STMPROC_RECV_CHN_BASE;
}

// A channel with FEC encoding hands the packet to its FEC encoder, which owns it from then on
// (its check and data packets come back through the FEC callbacks).
bool ToFec(StmProcSendChn *c, uint8_t *buffer, uint32_t len, uint32_t *rc)
{
    const StmProcFecCtrlFns *f = JbxvStmProcFecCtrlFns();
    if (c->stEncConfig.udwSecCap == 0u || c->SecCtrlEncMng.pSecEncHandle == nullptr || f == nullptr ||
        f->encProcess == nullptr) {
        return false;
    }
    *rc = f->encProcess(c, buffer, len) != 0u ? 1u : 0u;
    return true;
}

// The send trailer behind the packet in its own buffer and the packet to VLCM; a packet that
// leaves no room for the trailer is refused rather than written past its buffer.
uint32_t Deliver(StmProcSendChn *c, uint32_t sendIndex, uint8_t *buffer, uint32_t len, uint32_t frameSeq)
{
    const uint32_t room = JBXVStmProcAdaptGetHeapSize(JBXV_BUFFER_QSEE);
    if (len + kTrailerLen > room) {
        if (g_trailerRefused.fetch_add(1u, std::memory_order_relaxed) % kThinTrailer == 0u) {
            VM_LOG_ERR("udwChanlNO %d memcpy_sp fail!\n", static_cast<int>(sendIndex));
        }
        (void)c->pfnRtnBuf(buffer, len, JBXV_BUFFER_QSEE);
        return 1u;
    }
    if (JbxvStmProcSendEncRtp(c, buffer, len, frameSeq) != 0u) {
        VM_LOG_ERR("udwChanlNO %d send a rtp packet, but fail to send rtp to app!\n", static_cast<int>(sendIndex));
        (void)c->pfnRtnBuf(buffer, len, JBXV_BUFFER_QSEE);
        return 1u;
    }
    return 0u;
}

}  // namespace

uint32_t JbxvStmProcSendEncRtp(const StmProcSendChn *sendChn, uint8_t *buffer, uint32_t len, uint32_t frameSeq)
{
    const uint32_t trailer[4] = {sendChn->stEncConfig.udwEncNo, 0u, 0xFFFFFFFFu, frameSeq};
    std::memcpy(buffer + len, trailer, sizeof trailer);
    JbxvStmProcMsg msg;
    std::memset(&msg, 0, sizeof msg);
    msg.udwBufID = JBXV_BUFFER_QSEE;
    msg.MsgType = 1u;
    msg.usMsgID = kMsgEncRtpStm;
    msg.ulParam1 = reinterpret_cast<uintptr_t>(buffer);
    msg.ulParam2 = len + kTrailerLen;
    return JBXVStmProcChnSendMsgToAPP(&msg, 1u, nullptr, 0);
}

int32_t RFC3984GetFreeRTPBuf(uint32_t chnNo, uint8_t **buffer, uint32_t *size)
{
    if (buffer == nullptr) {
        return 1;
    }
    *buffer = nullptr;
    if (Invalid(chnNo)) {
        VM_LOG_ERR("udwChanlNO %d error!\n", static_cast<int>(chnNo));
        return 1;
    }
    void *buf = nullptr;
    if (IsRecv(chnNo)) {
        StmProcRecvChn *c = JBXVStmProcGetOneRecvChnMgntByIdx(chnNo - JBXV_STMPROC_RECV_CHN_BASE);
        if (c == nullptr) {
            VM_LOG_ERR("a recv channle get a send chan magnt idx! udwChanlNO %d.\n", static_cast<int>(chnNo));
            return 1;
        }
        buf = c->pfnGetBuf(size, JBXV_BUFFER_QSDE);
        if (buf == nullptr) {
            VM_LOG_ERR("a recv channle get a free rtp buf fail! udwChanlNO %d.\n", static_cast<int>(chnNo));
            return 1;
        }
    } else {
        StmProcSendChn *c = JBXVStmProcGetOneSendChnMgntByIdx(chnNo);
        if (c == nullptr) {
            VM_LOG_ERR("a send channle get a send chan magnt idx! udwChanlNO %d.\n", static_cast<int>(chnNo));
            return 1;
        }
        buf = c->pfnGetBuf(size, JBXV_BUFFER_QSEE);
        if (buf == nullptr) {
            VM_LOG_ERR("a send channel get a free rtp buf fail! udwChanlNO %d.\n", static_cast<int>(chnNo));
            return 1;
        }
    }
    *buffer = static_cast<uint8_t *>(buf);
    return 0;
}

int32_t RFC3984RtnFreeRTPBuf(uint32_t chnNo, uint8_t *buffer, int32_t length)
{
    if (Invalid(chnNo)) {
        VM_LOG_ERR("udwChanlNO %d error! len: %d, buf may be lost!\n", static_cast<int>(chnNo),
                   static_cast<int>(length));
        return 1;
    }
    if (!IsRecv(chnNo)) {
        // A pack channel's inputs are pieces of the encoded frame, which VSPS gives back whole.
        return 0;
    }
    StmProcRecvChn *c = JBXVStmProcGetOneRecvChnMgntByIdx(chnNo - JBXV_STMPROC_RECV_CHN_BASE);
    const uint32_t len = length <= 0 ? RFC3984_RTP_BUF_SIZE : static_cast<uint32_t>(length);
    (void)c->pfnRtnBuf(buffer, len, JBXV_BUFFER_QSDE);
    return 0;
}

int32_t RFC3984SendFullRTPBuf(uint32_t chnNo, uint8_t *buffer, int32_t length, uint32_t frameWord)
{
    if (Invalid(chnNo)) {
        VM_LOG_ERR("udwChanlNO %d error!\n", static_cast<int>(chnNo));
        return 1;
    }
    if (IsRecv(chnNo)) {
        return JBXVStmProcRecvChnSendFullRTPBuf(chnNo, buffer, length, frameWord);
    }
    SP_TRACE(JBXV_TRACE_DEBUG, "--------Regiter RFC3984 Send Pake sdwLength=%d--------", static_cast<int>(length));
    const uint32_t rc = RFC3984SendChnSendFullRTPBuf(chnNo, buffer, length);
    if (rc != 0u) {
        SP_TRACE(JBXV_TRACE_ERROR, " RFC3984SendChnSendFullRTPBuf error!\n");
    }
    return static_cast<int32_t>(rc);
}

uint32_t RFC3984SendChnSendFullRTPBuf(uint32_t sendIndex, uint8_t *buffer, int32_t length)
{
    StmProcSendChn *c = JBXVStmProcGetOneSendChnMgntByIdx(sendIndex);
    if (c == nullptr) {
        VM_LOG_ERR("udwChanlNO %d err cannot get a send chn mgnt!\n", static_cast<int>(sendIndex));
        return 1u;
    }
    if (c->pRfc3984Handle != nullptr) {
        Rfc3984ChnParam frame{};
        frame.frameSeq = c->frameSeq;
        const int32_t ret = g_rfc3984IntfcFxns.Rfc3984Control(c->pRfc3984Handle, RFC3984_CMD_GET_FRAME_SEQ, &frame);
        if (length >= static_cast<int32_t>(RFC3984_RTP_HEAD_LEN)) {
            std::memcpy(buffer + 8, &c->frameSeq, sizeof c->frameSeq);
        }
        SP_TRACE(JBXV_TRACE_DEBUG, "send: 3984 frameSeq[%u] ret[%d] chnIdx[%u]", c->frameSeq, static_cast<int>(ret),
                 sendIndex);
    }
    if (length <= 0) {
        VM_LOG_ERR("Send udwChanlNO %d send a rtp packet, but length %d error!\n", static_cast<int>(sendIndex),
                   static_cast<int>(length));
        (void)c->pfnRtnBuf(buffer, RFC3984_RTP_BUF_SIZE, JBXV_BUFFER_QSEE);
        return 1u;
    }
    const auto len = static_cast<uint32_t>(length);
    if (len > kMaxSendLen) {
        g_overLongSend.store(len, std::memory_order_relaxed);
    }
    uint32_t rc = 0u;
    (void)JBXVStmProcStmCaptureEncBeforeSec(sendIndex, buffer, len);
    JBXVStmProcStat(12u);
    if (ToFec(c, buffer, len, &rc)) {
        return rc;
    }
    (void)JBXVStmProcStmCaptureEncAfterSec(sendIndex, buffer, len);
    return Deliver(c, sendIndex, buffer, len, c->frameSeq);
}

void JBXVStmH263PackSend(StmProcSendChn *sendChn, const uint8_t *data, uint32_t length, uint32_t marker)
{
    if (sendChn == nullptr) {
        VM_LOG_ERR("pstSendChn is NULL!\n");
        SP_TRACE(JBXV_TRACE_ERROR, "JBXVStmH263PackSend pstSendChn is NULL!");
        return;
    }
    const uint32_t chn = sendChn->stChnPublic.udwChnID;
    if (data == nullptr) {
        VM_LOG_ERR("ChanlNO[%u] pucDataBuf is NULL!\n", chn);
        SP_TRACE(JBXV_TRACE_ERROR, "JBXVStmH263PackSend ChanlNO[%u] pucDataBuf is NULL!", chn);
        return;
    }
    if (length < 1u || length > kMaxH263Payload) {
        VM_LOG_ERR("Send udwChanlNO %d send a rtp packet, but length[%u] error!\n", static_cast<int>(chn), length);
        SP_TRACE(JBXV_TRACE_ERROR, "JBXVStmH263PackSend length[%u] error!", length);
        return;
    }
    uint32_t size = RFC3984_RTP_BUF_SIZE;
    auto *buf = static_cast<uint8_t *>(sendChn->pfnGetBuf(&size, JBXV_BUFFER_QSEE));
    if (buf == nullptr) {
        VM_LOG_ERR("ChanlNO[%u] get QSEE buffer failed!\n", chn);
        SP_TRACE(JBXV_TRACE_ERROR, "JBXVStmH263PackSend ChanlNO[%u] get QSEE buffer failed!", chn);
        return;
    }
    const uint32_t heap = JBXVStmProcAdaptGetHeapSize(JBXV_BUFFER_QSEE);
    if (heap < RFC3984_RTP_HEAD_LEN + length) {
        VM_LOG_ERR("memcpy_sp fail! heapSize[%u]\n", heap);
        (void)sendChn->pfnRtnBuf(buf, RFC3984_RTP_BUF_SIZE, JBXV_BUFFER_QSEE);
        return;
    }
    StmProcSendRawStmInfo &raw = sendChn->stRawStmInfo;
    raw.SeqNum = (raw.SeqNum + 1u) & 0xFFFFu;
    buf[0] = 0x80u;
    buf[1] = static_cast<uint8_t>((marker != 0u ? 0x80u : 0u) | kH263PayloadType);
    buf[2] = static_cast<uint8_t>(raw.SeqNum >> 8);
    buf[3] = static_cast<uint8_t>(raw.SeqNum);
    buf[4] = static_cast<uint8_t>(raw.CurFrmTimeStamp >> 24);
    buf[5] = static_cast<uint8_t>(raw.CurFrmTimeStamp >> 16);
    buf[6] = static_cast<uint8_t>(raw.CurFrmTimeStamp >> 8);
    buf[7] = static_cast<uint8_t>(raw.CurFrmTimeStamp);
    std::memset(buf + 8, 0, 4u);
    std::memcpy(buf + RFC3984_RTP_HEAD_LEN, data, length);
    const uint32_t len = RFC3984_RTP_HEAD_LEN + length;
    (void)JBXVStmProcStmCaptureEncBeforeSec(chn, buf, len);
    JBXVStmProcStat(12u);
    uint32_t rc = 0u;
    if (ToFec(sendChn, buf, len, &rc)) {
        if (rc != 0u) {
            VM_LOG_ERR("udwChanlNO %d sec enc a rtp packet fail!\n", static_cast<int>(chn));
        }
        return;
    }
    (void)JBXVStmProcStmCaptureEncAfterSec(chn, buf, len);
    (void)Deliver(sendChn, chn, buf, len, sendChn->frameSeq);
}

uint32_t JbxvStmProcOverLongSend()
{
    return g_overLongSend.load();
}
