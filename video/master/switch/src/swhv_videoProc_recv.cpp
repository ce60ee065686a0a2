// The switch's receive road: every 10 ms the share queues of the remote receive channels are
// read, each packet's sequence is tracked, its header extension and padding are taken off (the
// frame sequence the extension carries kept in bytes 8..11) and a copy goes to the decoder side
// (0x203E) or, on a mouse channel, to the mouse task (0x2040). Also the key-frame tests of
// H.263, H.264 and H.265 packets.
#include <atomic>
#include <cstring>

#include "swhv_internal.h"
#include "swhv_secprocess.h"
#include "switch_seam.h"
#include "vyra_os_queue.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_os_trace.h"
#include "vyra_video_task_msg.h"

volatile uint32_t m_bSwhvExitlooptag = 0;

namespace {

// This value stands for "none" throughout: an unassigned stream, a queue handle that was not
// found, an H.265 inner type that was not read. It is also the result for an unknown message.
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
constexpr uint32_t kRtpHeaderLen = 12u;
constexpr uint8_t kExtensionBit = 0x10u;
constexpr uint8_t kPaddingBit = 0x20u;
constexpr uint8_t kMarkerBit = 0x80u;
// The same type and size must be used to take a buffer, to give it back and, for the type, in the
// message that carries it.
constexpr uint32_t kRecvBufType = 2u;
constexpr uint32_t kMouseBufType = 1u;
constexpr uint32_t kMouseCopyLimit = 24576u;
// An RTP mouse packet shorter than this is not parsed for its header; SWHV_CalculateRtpHeadLen
// then keeps the header length the caller passed in.
constexpr uint32_t kMouseRtpFloor = 40u;
constexpr uint16_t kMsgToDecoder = 0x203Eu;
constexpr uint16_t kMsgToMouse = 0x2040u;
constexpr uint32_t kThinning = 1000u;

// Reads a 16-bit field in network byte order, so the bytes 0x01 0x02 give 258. The caller must
// have checked that both bytes lie inside the packet.
uint32_t Be16(const uint8_t *p)
{
    return (static_cast<uint32_t>(p[0]) << 8) | p[1];
}

// The low four bits of the first RTP byte count the contributing sources, each 4 bytes long: 0x82
// gives 2 sources and 8 bytes. The largest result is 60.
uint32_t CsrcBytes(const uint8_t *rtp)
{
    return 4u * (rtp[0] & 0x0Fu);
}

// A packet refused per packet: its line only every 1000th time.
void ThinnedRefusal(const char *what, uint32_t length)
{
    // One counter serves all callers and all reasons. The first refusal is logged, then the
    // 1001st; the reasons of those in between do not appear.
    static std::atomic<uint32_t> n{0u};
    if (n.fetch_add(1u, std::memory_order_relaxed) % kThinning == 0u) {
        SWHV_TRACE_ERR("%s, dataLen[%u]", what, length);
    }
}

// Gives the pre-allocated buffers from `from` on back, unless the queue is going.
void CallBackFreeBuff(uint32_t stream, QueueBuffer **bufs, uint32_t from)
{
    // The poll allocates buffers beforehand only when the free callback is installed, so without
    // it there is nothing to give back.
    if (!SwhvClientFreeInstalled()) {
        return;
    }
    // The snapshot starts zeroed, so that the trace below prints a defined state even when the
    // look-up fails. When the queue is not in its normal state the pointers are left as they are.
    VyraVideoSwhvQue snap{};
    if (SwhvGetVyraVideoSwhvQue(stream, &snap) != 0u || snap.queState != SWHV_QUE_STATE_NORMAL) {
        SWHV_TRACE_ERR("queState[%u], skip freeQueue.", snap.queState);
        return;
    }
    // The caller passes the number of packets read: with 3 read, slots 0 to 2 were freed by
    // SWHV_ProcOneChnRecvBuffer and this loop starts at 3. Clearing each slot keeps a buffer from
    // being freed twice.
    for (uint32_t i = from; i < SWHV_QUE_BULK_MAX; ++i) {
        if (bufs[i] != nullptr) {
            (void)SwhvOsFreeQueueBuff(stream, bufs[i]);
            bufs[i] = nullptr;
        }
    }
}

// Sends the buffer's address, not its bytes. On true the buffer belongs to the receiving task and
// must not be touched again; on false it is still the caller's, who has to return it.
bool SendTo(uint32_t task, uint16_t msgId, uint32_t sub, void *buffer, uint32_t length, uint32_t bufType)
{
    TagJbxvSmsg req{};
    req.ulWithData = 1u;
    req.ulBuffType = bufType;
    req.usMsgID = msgId;
    // The sub-message carries just the low 8 bits of the stream number: stream 300 arrives as 44.
    req.usSubMsgID = static_cast<uint16_t>(sub & 0xFFu);
    req.ulParam1 = reinterpret_cast<uintptr_t>(buffer);
    req.ulParam2 = length;
    return JBXV_SendMsg(JBXV_GetLocalCpuId(), TASKIDX_SWHV, JBXV_GetLocalCpuId(), task, req) == 0;
}

// The H.265 rule with the packet's bound.
uint32_t H265IFrame(const uint8_t *rtp, uint32_t csrcCount, uint32_t length)
{
    const uint32_t off = kRtpHeaderLen + 4u * csrcCount;
    // At least one payload byte must follow the header and the contributing sources, as the type
    // is read from it.
    if (off + 1u > length) {
        return 0;
    }
    // The type sits in bits 1 to 6 of the first payload byte: 0x40 shifted right by one gives 32,
    // a video parameter set.
    const uint32_t type = (rtp[off] >> 1) & 63u;
    uint32_t typeA = kAllOnes;
    // Type 48 is an aggregation packet: two bytes of payload header, two bytes of size, then the
    // first inner unit. That unit's type is therefore read at offset 4, which needs 5 payload
    // bytes; a shorter packet leaves typeA at all-ones.
    if (type == 48u && off + 5u <= length) {
        typeA = (rtp[off + 4u] >> 1) & 63u;
    }
    // Just the parameter set that opens a key frame is taken as the sign. A packet holding a slice
    // of that frame alone, or a set further back in an aggregation, gives 0.
    if (type == 32u || typeA == 32u) {
        SWHV_TRACE_INFO("udwNaluType[%u], udwNaluTypeA[%u].", type, typeA);
        return 1;
    }
    return 0;
}

}  // namespace

// ---- The poll --------------------------------------------------------------------------------

uint32_t SWHV_ProcMsgFromSwitchModule(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        SWHV_TRACE_ERR("pMsg = NULL!");
        return SWHV_ERR_RECORD_MISSING;
    }
    if (msg->usMsgID == SWITCH_MSG_10MS_TIMER) {
        return SWHV_ProcVideo10msTimerMsg();
    }
    if (msg->usMsgID == SWITCH_MSG_RECV_READABLE) {
        return SwhvProcRecvReadableMsg();
    }
    SWHV_TRACE_ERR("VideoProcTask, Receive invalid msg ( Come from switch module )!");
    SWHV_TRACE_ERR("TskID = %d, MsgID = %d, SMsgID = %d, P1 = 0x%x, P2 = 0x%x",
                   static_cast<int>(msg->ulSenderTaskIndex), msg->usMsgID, msg->usSubMsgID,
                   static_cast<uint32_t>(msg->ulParam1), msg->ulParam2);
    return kAllOnes;
}

uint32_t SWHV_ProcVideo10msTimerMsg(void)
{
    return SwhvPollAndSettle();
}

// Makes one pass over the remote channels with at most one bulk read each. Trouble on one channel
// skips that channel and the pass goes on, so the result is 0 whatever happened.
uint32_t SWHV_ProcRecvBuffer(void)
{
    m_bSwhvExitlooptag = 0;
    for (uint32_t ch = 0; ch < JBXV_GetMaxRemChanNum(); ++ch) {
        SWHV_CHAN_INFO_S *chan = SWHV_GetSwhvChanInfoByChanNo(ch);
        if (chan == nullptr) {
            SWHV_TRACE_ERR("GetSwhvChanInfoByChanNo %u fail", ch);
            continue;
        }
        // A free or closed channel is passed over before its queue is looked up: the lookup
        // logs an unassigned stream, and the poll would write a line per free channel 100 times
        // a second.
        const uint32_t stream = chan->stmNO;
        if (stream == kAllOnes || chan->udwRcvChanStatus != 1u) {
            continue;
        }
        // The argument is the stream number, not the channel index, although the function's name
        // says otherwise.
        const uint32_t handle = SwhvGetSwhvShareQHandleByChanNo(stream);
        // The handles 0 and 1 are treated like all-ones: there is no queue to read.
        if (handle == kAllOnes || handle == 0u || handle == 1u) {
            continue;
        }
        // The slots start as null, which the freeing loop relies on to tell a filled slot from one
        // whose allocation was not reached.
        QueueBuffer *bufs[SWHV_QUE_BULK_MAX] = {};
        if (SwhvClientFreeInstalled()) {
            // The allocation is all or nothing. If the free callback is there without its partner,
            // or the fifth buffer fails, whatever was obtained is given back from slot 0 and the
            // channel waits for the next pass.
            bool ok = SwhvClientAllocInstalled();
            for (uint32_t i = 0; ok && i < SWHV_QUE_BULK_MAX; ++i) {
                bufs[i] = SwhvOsAllocQueueBuff(stream, false);
                ok = bufs[i] != nullptr;
            }
            if (!ok) {
                SWHV_TRACE_ERR("Try Alloc Buff Fail.");
                CallBackFreeBuff(stream, bufs, 0u);
                continue;
            }
        }
        const uint32_t n = SwhvOsReadBulkQueue(stream, false, bufs, SWHV_QUE_BULK_MAX);
        // A count above the array's size is treated like an empty read, because the loops below
        // would otherwise run past bufs.
        if (n == 0u || n > SWHV_QUE_BULK_MAX) {
            CallBackFreeBuff(stream, bufs, 0u);
            continue;
        }
        // Packets are counted as read, before any check, so those refused later are included.
        for (uint32_t i = 0; i < n; ++i) {
            SwhvCount(chan->stStat.udwPacketsPolled);
        }
        // A full batch may mean that more packets are still queued, so this is noted; a shorter
        // batch emptied what there was.
        if (n == SWHV_QUE_BULK_MAX) {
            SwhvNoteRecvLeftBehind();
        }
        if (SWHV_ProcOneChnRecvBuffer(n, bufs, chan) != 0u) {
            SWHV_TRACE(JBXV_TRACE_DEBUG, "Recv Buffer Fail.");
        }
        // The first n slots were freed while they were processed; this gives back the unused rest,
        // so the two calls together cover the array.
        CallBackFreeBuff(stream, bufs, n);
    }
    return 0;
}

// Hands each packet to the mouse or the video road and frees it whatever the outcome, as both
// roads work on a copy. The loop ends at the first null slot. The result is that of the last
// packet: a failure followed by a success returns 0.
uint32_t SWHV_ProcOneChnRecvBuffer(uint32_t count, QueueBuffer **bufs, SWHV_CHAN_INFO_S *chan)
{
    if (bufs == nullptr || chan == nullptr) {
        SWHV_TRACE_ERR("input is null!");
        return 1;
    }
    if (count == 0u || bufs[0] == nullptr) {
        return 1;
    }
    uint32_t rc = 0;
    for (uint32_t i = 0; i < count && bufs[i] != nullptr; ++i) {
        if (chan->ucIsMouseChan != 0u) {
            SWHV_TRACE(JBXV_TRACE_DEBUG, "Process remote Mouse Stream");
            rc = SWHV_ProcRemoteScreenShareMouseInfo(chan->udwChanNo, bufs[i]);
            if (rc != 0u) {
                SWHV_TRACE_ERR("Process Mouse info failed ");
            }
        } else {
            rc = SWHV_ProcRemoteSite(chan->udwChanNo, bufs[i]);
            if (rc != 0u) {
                SWHV_TRACE(JBXV_TRACE_DEBUG, "Process remote H323 site fail.");
            }
        }
        (void)SwhvOsFreeQueueBuff(chan->stmNO, bufs[i]);
        bufs[i] = nullptr;
    }
    return rc;
}

// Checks the header, follows the sequence and hands the packet on. The packet buffer remains the
// caller's in every case; what travels further is a copy.
uint32_t SWHV_ProcRemoteSite(uint32_t chanNo, QueueBuffer *buf)
{
    SWHV_CHAN_INFO_S *chan = SWHV_GetSwhvChanInfoByChanNo(chanNo);
    if (chan == nullptr) {
        return SWHV_ERR_RECORD_MISSING;
    }
    // Destinations still waiting for a key frame of this source open after 200 packets.
    SWHV_RefreshIFrameCount(chan);
    // The reads below need the 12 header bytes. A packet refused here leaves the sequence state as
    // it was, but it has already counted toward the key-frame refresh above.
    if (buf == nullptr || buf->data == nullptr || buf->len < kRtpHeaderLen) {
        ThinnedRefusal("fatal error, rtp buf is nullptr or len error", buf != nullptr ? buf->len : 0u);
        SWHV_TRACE(JBXV_TRACE_DEBUG, "fatal error, rtp buf is nullptr or len[%u] error, chanNO: %d.",
                   buf != nullptr ? buf->len : 0u, static_cast<int>(chanNo));
        return 1;
    }
    const uint8_t *p = buf->data;
    OsTraceNoteRtp(OS_TRACE_SWITCH_IN, p, buf->len);
    const uint32_t seq = Be16(p + 2);
    if (chan->udwRcvFirstPkt == 0u) {
        chan->udwRcvFirstPkt = 1;
        SWHV_TRACE_INFO("stmNo[%u] recv 1st page num[%u]", chan->stmNO, seq);
    }
    // The marker bit closes a frame in video streams, so the first packet that has it ends the
    // first frame, complete or not.
    if (chan->udwRcvFirstFrame == 0u && (p[1] & kMarkerBit) != 0u) {
        chan->udwRcvFirstFrame = 1;
        SWHV_TRACE_INFO("stmNo[%u] recv 1st fr", chan->stmNO);
    }
    const uint32_t last = chan->udwLastRcvSeq;
    // Counts breaks, not lost packets: 100 followed by 103 adds one. A repeated or late packet
    // counts too. The step from 65535 to 0 is regular, and a last value of 0 switches the test
    // off, as it also means that nothing has arrived yet.
    if (last != 0u && seq != last + 1u && !(last == 0xFFFFu && seq == 0u)) {
        SwhvCount(chan->stStat.udwDisconRtpSeqNum);
    }
    chan->udwLastRcvSeq = seq;
    SwhvStore(chan->stStat.udwLatestRtpSeqNum, seq);
    SwhvCount(chan->udwRtpPktNum);
    return SWHV_SendRtpPackageToDecoder(buf, reinterpret_cast<SWHV_RTP_HEADER *>(buf->data), chan);
}

// Copies the packet without its extension and padding. SEND comes with the length in outLen, DROP
// means padding and no payload, REFUSED a malformed or oversized packet. The out buffer must hold
// SWHV_PACKET_BUF_SIZE bytes, and the source is changed too when the extension carries a frame
// sequence.
uint32_t SwhvStripRecvPacket(uint8_t *packet, uint32_t length, uint8_t *out, uint32_t *outLen)
{
    if (packet == nullptr || out == nullptr || outLen == nullptr || length < kRtpHeaderLen) {
        return SWHV_RECV_REFUSED;
    }
    const uint32_t csrcEnd = kRtpHeaderLen + CsrcBytes(packet);
    uint32_t n = 0;
    if ((packet[0] & kExtensionBit) == 0u) {
        if (length > SWHV_PACKET_BUF_SIZE) {
            SWHV_TRACE_ERR("memcpy_s Err, srcDataLen[%u]", length);
            return SWHV_RECV_REFUSED;
        }
        std::memcpy(out, packet, length);
        n = length;
    } else {
        // The extension follows the contributing sources; its header must be inside the packet.
        if (length < 16u || length < csrcEnd + 4u) {
            ThinnedRefusal("extension header outside the packet", length);
            return SWHV_RECV_REFUSED;
        }
        // The frame sequence lies at bytes 18 and 19 after the contributing sources. A shorter
        // packet is still passed on, with bytes 8 to 11 as they came.
        if (length < csrcEnd + 20u) {
            SWHV_TRACE(JBXV_TRACE_DEBUG, "sync, seq error, dataLen[%u]", length);
        } else {
            const uint32_t frameSeq = Be16(packet + csrcEnd + 18u);
            // The number is written with its low byte first: 0x0102 becomes 02 01 00 00. It goes
            // into the source before the copy is made, so the copy carries it in place of the RTP
            // source identifier.
            const uint8_t le[4] = {static_cast<uint8_t>(frameSeq), static_cast<uint8_t>(frameSeq >> 8), 0u, 0u};
            std::memcpy(packet + 8, le, sizeof le);
            SWHV_TRACE(JBXV_TRACE_DEBUG, "realSeq[%u] seq[%u]", frameSeq, Be16(packet + 2));
        }
        // The extension gives its length in 32-bit words without its own 4-byte header. With no
        // contributing sources and a length of 4 words, the payload starts at 12 + 4 + 16 = 32.
        const uint32_t h = csrcEnd + 4u + 4u * Be16(packet + csrcEnd + 2u);
        // Nothing follows the extension: the answer is SEND with length 0, and out is not written.
        if (length <= h) {
            *outLen = 0;
            return SWHV_RECV_SEND;
        }
        const uint32_t rest = length - h;
        if (csrcEnd + rest > SWHV_PACKET_BUF_SIZE) {
            SWHV_TRACE_ERR("invalid param, destDataLen[%llu], srcDataLen[%u]",
                           static_cast<unsigned long long>(SWHV_PACKET_BUF_SIZE - csrcEnd), rest);
            return SWHV_RECV_REFUSED;
        }
        std::memcpy(out, packet, csrcEnd);
        // The copy no longer holds an extension, so its bit must go too; a reader would otherwise
        // skip payload bytes as if they were one.
        out[0] = static_cast<uint8_t>(out[0] & ~kExtensionBit);
        std::memcpy(out + csrcEnd, packet + h, rest);
        n = csrcEnd + rest;
    }
    if ((out[0] & kPaddingBit) != 0u) {
        // Padding (bandwidth probes of common senders) never reaches the depacketiser.
        const uint32_t pad = out[n - 1u];
        // The last byte tells how many padding bytes there are, itself included. With n = 100 and
        // a 12-byte header a value of 4 leaves 96, 88 leaves the bare header and 89 is refused.
        if (n <= csrcEnd || pad == 0u || pad > n - csrcEnd) {
            ThinnedRefusal("invalid padding", n);
            return SWHV_RECV_REFUSED;
        }
        n -= pad;
        out[0] = static_cast<uint8_t>(out[0] & ~kPaddingBit);
        if (n == csrcEnd) {
            return SWHV_RECV_DROP;
        }
    }
    *outLen = n;
    return SWHV_RECV_SEND;
}

// Takes a buffer, fills it through SwhvStripRecvPacket and sends it to the task named in the data
// channel. The rtp pointer must be the start of buf's data, since buf->len is taken as its length.
uint32_t SWHV_SendRtpPackageToDecoder(QueueBuffer *buf, SWHV_RTP_HEADER *rtp, SWHV_CHAN_INFO_S *chan)
{
    if (buf == nullptr) {
        SWHV_TRACE_ERR("rtpFullBuf is null!");
        return 1;
    }
    if (rtp == nullptr) {
        SWHV_TRACE_ERR("rtpHeader is null!");
        return 1;
    }
    if (chan == nullptr) {
        SWHV_TRACE_ERR("swhvChan is null!");
        return 1;
    }
    SWHV_S2V_DATA_CHAN_S *data = SwhvGetS2VDataChan(SwhvLoad(chan->udwS2VDataChanNo));
    if (data == nullptr) {
        SWHV_TRACE_ERR("pstS2VDataChan is null.");
        return SWHV_ERR_RECORD_MISSING;
    }
    // A full-size buffer is taken whatever the packet's length, so each return below can name the
    // same size.
    auto *out = static_cast<uint8_t *>(
        JBXV_GetBuffer_FuncLine(kRecvBufType, SWHV_PACKET_BUF_SIZE, __func__, static_cast<uint32_t>(__LINE__)));
    if (out == nullptr) {
        SWHV_TRACE_ERR("JBXV_GET_QSDE_BUFF failed!");
        SwhvCount(chan->stStat.udwGetVidEmpyBufFromSWHFail);
        return 1;
    }
    SwhvCount(chan->stStat.udwGetVidEmpyBufFromSWHOk);
    // The pool hands out used buffers; clearing this one keeps bytes of an earlier packet from
    // following the new one.
    std::memset(out, 0, SWHV_PACKET_BUF_SIZE);
    uint32_t length = 0;
    const uint32_t step = SwhvStripRecvPacket(reinterpret_cast<uint8_t *>(rtp), buf->len, out, &length);
    if (step != SWHV_RECV_SEND) {
        (void)JBXV_ReturnBuffer_FuncLine(out, SWHV_PACKET_BUF_SIZE, kRecvBufType, __func__,
                                         static_cast<uint32_t>(__LINE__));
        // A packet that was padding alone is handled as intended and so reported as success,
        // though nothing was sent.
        return step == SWHV_RECV_DROP ? 0u : 1u;
    }
    // From a successful send on the decoder side owns the buffer. Just the failed branch returns
    // it.
    if (!SendTo(data->uwDstTaskIdx, kMsgToDecoder, chan->stmNO, out, length, kRecvBufType)) {
        if (JBXV_ReturnBuffer_FuncLine(out, SWHV_PACKET_BUF_SIZE, kRecvBufType, __func__,
                                       static_cast<uint32_t>(__LINE__)) != 1) {
            SWHV_TRACE_ERR("return QSDE buff failed.");
        }
        SwhvCount(chan->stStat.udwSndToVidFullBufFail);
        return 1;
    }
    SwhvCount(chan->stStat.udwSndToVidFullBufOk);
    return 0;
}

// Finds where the payload of a mouse packet starts and how long it is. The header length must be
// set by the caller beforehand, as a short RTP packet leaves it unchanged. If the header would end
// past the packet, length becomes 0, so the caller must compare the header with the packet to tell
// this from an empty payload.
void SWHV_CalculateRtpHeadLen(uint32_t *length, uint32_t *headerLength, const QueueBuffer *buf, bool isRtp)
{
    if (length == nullptr || headerLength == nullptr || buf == nullptr || buf->data == nullptr) {
        return;
    }
    const uint32_t len = buf->len;
    if (!isRtp) {
        *headerLength = 0;
    } else if (len >= kMouseRtpFloor) {
        const uint8_t *p = buf->data;
        const uint32_t csrcEnd = kRtpHeaderLen + CsrcBytes(p);
        if ((p[0] & kExtensionBit) == 0u) {
            *headerLength = csrcEnd;
        } else if (csrcEnd + 4u > len) {
            // The extension's own header is past the packet: a length beyond it, which is refused.
            *headerLength = csrcEnd + 4u;
        } else {
            *headerLength = csrcEnd + 4u + 4u * Be16(p + csrcEnd + 2u);
        }
    }
    *length = *headerLength <= len ? len - *headerLength : 0u;
}

// Copies the payload of a mouse packet into a buffer of its exact length and sends that to the
// mouse task. The buffer is returned here on each failure after it was taken; after a send it is
// the receiver's.
uint32_t SWHV_ProcRemoteScreenShareMouseInfo(uint32_t chanNo, QueueBuffer *buf)
{
    SWHV_CHAN_INFO_S *chan = SWHV_GetSwhvChanInfoByChanNo(chanNo);
    SWHV_S2V_DATA_CHAN_S *data = chan != nullptr ? SwhvGetS2VDataChan(SwhvLoad(chan->udwS2VDataChanNo)) : nullptr;
    if (data == nullptr) {
        SWHV_TRACE_ERR("s2VDataChan is null.");
        return SWHV_ERR_RECORD_MISSING;
    }
    if (buf == nullptr || buf->data == nullptr) {
        return 0;
    }
    // The kind of queue decides whether the data begins with an RTP header or is bare mouse data,
    // in which case the header length is 0.
    const bool isRtp = !SwhvIsMouseNoRtpQue(SwhvGetShareQHandleByStmNo(chan->stmNO));
    uint32_t header = 0;
    uint32_t length = 0;
    SWHV_CalculateRtpHeadLen(&length, &header, buf, isRtp);
    // A header that ends exactly at the packet's end passes and yields an empty message.
    if (header > buf->len) {
        ThinnedRefusal("mouse header outside the packet", buf->len);
        return 1;
    }
    void *mouse = JBXV_GetBuffer_FuncLine(kMouseBufType, length, __func__, static_cast<uint32_t>(__LINE__));
    if (mouse == nullptr) {
        SWHV_TRACE_ERR("get mouse buff failed length:%u!", length);
        return 1;
    }
    // This test comes after the buffer was taken, so the buffer has to go back here with the
    // length it was taken with.
    if (length > kMouseCopyLimit) {
        SWHV_TRACE_ERR("memcpy_s mouseBuff->pData to mouseBuff failed! length:%u!", length);
        (void)JBXV_ReturnBuffer_FuncLine(mouse, length, kMouseBufType, __func__, static_cast<uint32_t>(__LINE__));
        return 1;
    }
    if (length > 0u) {
        std::memcpy(mouse, buf->data + header, length);
    }
    if (!SendTo(TASKIDX_VMOUSE, kMsgToMouse, chan->stmNO, mouse, length, kMouseBufType)) {
        SWHV_TRACE_ERR("send VIDEO_DATA_AUX_MOUSE_STM message from TASKIDX_SWHV to TASKIDX_VCTL failed,mouseBuff "
                       "length:%u",
                       length);
        (void)JBXV_ReturnBuffer_FuncLine(mouse, length, kMouseBufType, __func__, static_cast<uint32_t>(__LINE__));
        return 1;
    }
    return 0;
}

// ---- Key frames ------------------------------------------------------------------------------

uint32_t SWHV_IsPacketIFrame(uint8_t *rtp, uint32_t length, uint32_t protocol, uint32_t isH263Plus)
{
    // Protocol numbers run from 0 to 3; a larger one, the all-ones of an unset attribute included,
    // is not a key frame.
    if (rtp == nullptr || length == 0u || length > SWHV_PACKET_BUF_SIZE || protocol >= 4u) {
        return 0;
    }
    // With protocol 0 any packet within the length bounds counts as a key frame, which is why this
    // comes before the header check.
    if (protocol == 0u) {
        return 1;
    }
    if (length < kRtpHeaderLen) {
        return 0;
    }
    const uint32_t cc = rtp[0] & 0x0Fu;
    const uint32_t off = kRtpHeaderLen + 4u * cc;
    // The codec tests read the first payload byte at once, so it has to exist: with 2 contributing
    // sources the offset is 20 and the packet needs 21 bytes.
    if (off >= length) {
        return 0;
    }
    switch (protocol) {
    case 1:
        if (isH263Plus != 0u) {
            return 1;
        }
        // Mode A reads payload byte 1, mode B byte 4.
        if ((rtp[off] & 0x80u) == 0u) {
            // The length is checked here because SWHV_IsH263PacketIFrame gets no length and would
            // read the byte regardless.
            return off + 2u <= length ? SWHV_IsH263PacketIFrame(rtp + off, 0u) : 0u;
        }
        if ((rtp[off] & 0x40u) != 0u) {
            return 1;
        }
        return off + 5u <= length ? SWHV_IsH263PacketIFrame(rtp + off, 0u) : 0u;
    case 2:
        return SWHV_IsH264PacketIFrame(rtp, rtp + off, length, cc);
    default:
        return H265IFrame(rtp, cc, length);
    }
}

// Reads the H.263 payload header, whose top two bits choose the mode; a cleared picture-type bit
// means an intra picture. The caller must guarantee payload byte 1 for mode A and byte 4 for mode
// B.
uint32_t SWHV_IsH263PacketIFrame(uint8_t *payload, uint32_t isH263Plus)
{
    if (payload == nullptr) {
        return 0;
    }
    if (isH263Plus != 0u) {
        return 1;
    }
    if ((payload[0] & 0x80u) == 0u) {
        return (payload[1] & 0x10u) == 0u ? 1u : 0u;  // mode A
    }
    if ((payload[0] & 0x40u) != 0u) {
        return 1;  // mode C
    }
    return (payload[4] & 0x80u) == 0u ? 1u : 0u;  // mode B
}

// Looks for a sequence parameter set, type 7, directly, inside an aggregation packet or in a
// fragment. The payload pointer must point into the packet at rtp, since the bounds are worked out
// from their distance.
uint32_t SWHV_IsH264PacketIFrame(uint8_t *rtp, uint8_t *payload, uint32_t length, uint32_t csrcCount)
{
    if (rtp == nullptr || payload == nullptr) {
        return 0;
    }
    const auto off = static_cast<int64_t>(payload - rtp);
    const auto end = static_cast<int64_t>(length);
    if (off < 0 || off >= end) {
        return 0;
    }
    const uint32_t type = payload[0] & 0x1Fu;
    switch (type) {
    case 7:
        return 1;
    case 24: {
        // Counts the payload bytes after the aggregation's type byte: a 40-byte packet without
        // contributing sources has 40 - 12 - 1 = 27.
        int64_t remaining = end - static_cast<int64_t>(kRtpHeaderLen) - 4 * static_cast<int64_t>(csrcCount) - 1;
        int64_t pos = off + 1;
        // Each inner unit is a 2-byte size and then its data. The position is checked against the
        // packet's end as well, as the sizes come from the packet itself. A unit of 10 bytes moves
        // pos by 12, and even a size of 0 moves it by 2, so the loop ends.
        while (remaining >= 4 && pos + 3 <= end) {
            const int64_t size = Be16(rtp + pos);
            if ((rtp[pos + 2] & 0x1Fu) == 7u) {
                return 1;
            }
            remaining -= size + 2;
            pos += size + 2;
        }
        return 0;
    }
    case 28:
        // In a fragment the first byte says just that it is one; the type of the divided unit is
        // in the low 5 bits of the second byte.
        return off + 2 <= end && (payload[1] & 0x1Fu) == 7u ? 1u : 0u;
    case 30:
        return off + 2 <= end && (payload[1] & 0x40u) != 0u ? 1u : 0u;
    default:
        return 0;
    }
}

uint32_t SWHV_IsH265PacketIFrame(uint8_t *rtp, uint32_t csrcCount)
{
    if (rtp == nullptr) {
        return 0;
    }
    // The caller holds a whole packet buffer; the aggregation test reads 5 payload bytes.
    return H265IFrame(rtp, csrcCount, kRtpHeaderLen + 4u * csrcCount + 5u);
}
