// H.263+ (RFC 4629) packing of encoded frames: whole groups of blocks per packet up to the
// channel's packet length, every payload on byte boundaries (the partial byte of a group end
// goes first in the next packet), two leading zero bytes of a start code left out with P set.
#include <cstring>

#include "jbxv_stmproc_internal.h"
#include "jbxv_stmproc_legacy.h"
#include "vyra_video_buffer.h"
#include "vyra_video_enc_frame.h"

namespace {

// Cuts one encoded frame record into RTP packets and hands each to the channel's FEC encoder or to
// the send queue. The frame entry checks the record and walks the groups by their end bits to
// choose byte ranges; the packet function adds headers to one range and sends it. The ranges
// follow each other without gap or overlap, and the first failure ends the frame, with earlier
// packets already gone. Timestamp and sequence numbers live in the channel's raw stream info.
constexpr uint32_t kRtpHeader = 12u;
constexpr uint32_t kPlusHeader = 2u;
constexpr uint32_t kStagingMax = 1500u;
constexpr uint32_t kPacketBuf = 2048u;
constexpr uint32_t kMaxEndBit = 11828927u;
constexpr uint32_t kSec6Cap = 5u;
constexpr uint8_t kPayloadType = 101u;

void PutBe16(uint8_t *at, uint32_t v)
{
    at[0] = static_cast<uint8_t>(v >> 8);
    at[1] = static_cast<uint8_t>(v);
}

// One packet of frame bytes [from, to) to FEC or VLCM.
uint32_t SendPacket(StmProcSendChn *c, const uint8_t *data, uint32_t from, uint32_t to, bool marker)
{
    StmProcSendRawStmInfo &raw = c->stRawStmInfo;
    uint32_t p = 0u;
    // A range of exactly two zero bytes becomes a packet with headers only; P then tells that case
    // apart from an empty range, which is refused below.
    if (to - from >= 2u && data[from] == 0u && data[from + 1u] == 0u) {
        from += 2u;
        p = 1u;
    }
    const uint32_t len = kRtpHeader + kPlusHeader + (to - from);
    if (to <= from && p == 0u) {
        VM_LOG_ERR("udwNewRtpLen[%d] is too smaller!\n", 0);
        return 1u;
    }
    // The largest packet is 12 + 2 + 1500 = 1514 bytes, so 2048 leaves 534 for the trailer the
    // send call writes behind it.
    uint32_t size = kPacketBuf;
    auto *buf = static_cast<uint8_t *>(c->pfnGetBuf(&size, JBXV_BUFFER_QSEE));
    if (buf == nullptr) {
        VM_LOG_ERR("udwEncNO %d, fail to get a free buf for H263+ packet, size %d!", static_cast<int>(c->stEncConfig.udwEncNo),
                   static_cast<int>(size));
        return 1u;
    }
    buf[0] = 0x80u;
    buf[1] = static_cast<uint8_t>((marker ? 0x80u : 0u) | kPayloadType);
    PutBe16(buf + 2, raw.SndSeqNum);
    PutBe16(buf + 4, raw.CurFrmTimeStamp >> 16);
    PutBe16(buf + 6, raw.CurFrmTimeStamp);
    std::memset(buf + 8, 0, 4u);
    buf[12] = static_cast<uint8_t>(p << 2);
    buf[13] = 0u;
    std::memcpy(buf + kRtpHeader + kPlusHeader, data + from, to - from);
    raw.SeqNum = (raw.SeqNum + 1u) & 0xFFFFu;
    (void)JBXVStmProcStmCaptureEncBeforeSec(c->stChnPublic.udwChnID, buf, len);
    const StmProcFecCtrlFns *fec = JbxvStmProcFecCtrlFns();
    if (c->stEncConfig.udwSecCap != 0u && c->SecCtrlEncMng.pSecEncHandle != nullptr && fec != nullptr &&
        fec->encProcess != nullptr) {
        if (c->stEncConfig.udwSecCap == kSec6Cap) {
            VM_LOG_ERR("Chn[%u] SEC6 dose not support H263 or h263+\n", c->stChnPublic.udwChnID);
            (void)c->pfnRtnBuf(buf, size, JBXV_BUFFER_QSEE);
            return 1u;
        }
        // The FEC encoder owns the buffer from this call on, so it is not given back here even on
        // failure, unlike in the branch above.
        if (fec->encProcess(c, buf, len) != 0u) {
            VM_LOG_ERR("VidStmProcPackH263RawStm: udwChanlNO %d sec process a 263 rtp packet fail!",
                       static_cast<int>(c->stChnPublic.udwChnID));
            return 1u;
        }
        return 0u;
    }
    // Only this direct path advances the number written in the header. It moves on before the
    // send, so a refused packet leaves a gap in the stream.
    raw.SndSeqNum = (raw.SndSeqNum + 1u) & 0xFFFFu;
    if (JbxvStmProcSendEncRtp(c, buf, len, 0u) != 0u) {
        VM_LOG_ERR("udwEncNO %d send last h263+ rtp packet, but fail to send rtp to app!\n",
                   static_cast<int>(c->stEncConfig.udwEncNo));
        (void)c->pfnRtnBuf(buf, size, JBXV_BUFFER_QSEE);
        return 1u;
    }
    return 0u;
}

}  // namespace

uint32_t JBXVStmProcPackH263PlusRawStm(StmProcSendChn *c, uint8_t *record, int32_t totalLen)
{
    if (c == nullptr || record == nullptr || totalLen < static_cast<int32_t>(VYRA_VIDEO_H263_HEAD_LEN)) {
        VM_LOG_ERR("input args are invalid! \n");
        return 1u;
    }
    const auto *head = reinterpret_cast<const VyraVideoH263FrameHead *>(record);
    if (head->segCount > VYRA_VIDEO_H263_SEG_MAX) {
        VM_LOG_ERR("GroupNumber %d error! ChnNo %d, CdcNo %d.\n", static_cast<int>(head->segCount),
                   static_cast<int>(c->stChnPublic.udwChnID), static_cast<int>(c->stChnPublic.udwChnCdcNo));
        return 1u;
    }
    const uint32_t room = static_cast<uint32_t>(totalLen) - VYRA_VIDEO_H263_HEAD_LEN;
    // The record's own length is cut to what was really handed over. The check on totalLen above
    // keeps the room from wrapping.
    const uint32_t len = head->dataLen < room ? head->dataLen : room;
    const uint8_t *data = record + VYRA_VIDEO_H263_HEAD_LEN;
    c->stRawStmInfo.CurFrmTimeStamp = head->timeStamp;
    c->stRawStmInfo.CurFrmMark = head->one1;
    const uint32_t maxPkt = c->stRawStmInfo.H263MaxPktLen;
    if (head->segCount == 0u) {
        return 0u;
    }
    // Packets cover frame bytes [from, cut): each ends at the last whole byte before the end of
    // its last group, the partial byte going first in the next one.
    uint32_t from = 0u;
    uint32_t staged = 0u;
    uint32_t lastEnd = 0u;
    for (uint32_t i = 0; i < head->segCount; ++i) {
        // End positions count from the start of the frame, not of the group, so they may not fall.
        // Equal ones are accepted and make an empty group.
        const uint32_t end = head->seg[i].endBits;
        if (end > kMaxEndBit || end > 8u * len || end < lastEnd) {
            VM_LOG_ERR("(EncNo.%d):i=%d, CpyLth=%d,GrpSz=%d,CurDtSz=%d(%d-%d)!", static_cast<int>(c->stEncConfig.udwEncNo),
                       static_cast<int>(i), static_cast<int>(end), static_cast<int>(head->seg[i].bytes),
                       static_cast<int>(staged), static_cast<int>(lastEnd), static_cast<int>(end));
            return 1u;
        }
        // Bytes this group adds, both ends rounded up. With ends at 805 and 1613 bits that is 202
        // - 101 = 101. If a limit of 150 forces a cut, it falls at 805 / 8 = 100, and byte 100,
        // shared by both groups, opens the next packet, leaving 102 staged.
        const uint32_t bytes = (end + 7u) / 8u - (lastEnd + 7u) / 8u;
        if (i > 0u && maxPkt < bytes + staged) {
            const uint32_t cut = lastEnd / 8u;
            // Without this test a group ending inside the first unsent byte would ask for an empty
            // packet.
            if (cut > from) {
                if (SendPacket(c, data, from, cut, false) != 0u) {
                    return 1u;
                }
                from = cut;
            }
        }
        staged = (end + 7u) / 8u - from;
        // A group larger than a packet may hold goes on in follow-on packets.
        while (staged > kStagingMax) {
            if (SendPacket(c, data, from, from + kStagingMax, false) != 0u) {
                return 1u;
            }
            from += kStagingMax;
            staged -= kStagingMax;
        }
        lastEnd = end;
    }
    // Also covers data behind the last group's end. At most 1500 bytes remain afterwards, for the
    // one packet that carries the marker.
    while (len - from > kStagingMax) {
        if (SendPacket(c, data, from, from + kStagingMax, false) != 0u) {
            return 1u;
        }
        from += kStagingMax;
    }
    if (from >= len) {
        return 0u;
    }
    return SendPacket(c, data, from, len, true);
}
