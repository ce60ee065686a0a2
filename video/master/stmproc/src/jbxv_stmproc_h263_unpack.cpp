// Received H.263 (RFC 2190 modes A, B and C) and H.263+ (RFC 4629) packets appended at bit level
// to a decoder frame: each payload's first SBIT and last EBIT bits left out, a frame sent to the
// decoder when the next picture start code arrives. Receive task only, under the decoder lock.
#include <cstring>

#include "jbxv_stmproc_internal.h"
#include "jbxv_stmproc_legacy.h"
#include "vyra_video_buffer.h"

namespace {

// Takes one received packet at a time, finds the payload behind its headers and joins it to the
// frame held in the channel. The entry function at the end checks the packet, compares sequence
// numbers, parses the payload header, opens or closes the frame buffer and then appends the bits,
// in that order. One struct on the stack carries the packet's facts between the steps, while frame
// buffer, write position and timestamp stay in the channel between calls. The packet is given back
// on success and on failure alike.
constexpr uint32_t kRtpHeader = 12u;
constexpr uint32_t kFrameHeaderBits = 320u;
constexpr uint32_t kFrameHeaderLen = 40u;
constexpr uint32_t kMaxFrameBits = 12288000u;
constexpr uint32_t kPlusMode = 1u;

// What one packet carries into the frame.
struct H263Facts {
    uint32_t sbit = 0u;
    uint32_t ebit = 0u;
    // Points into the packet itself, so it is valid only until the packet is given back. With
    // length 0 there is nothing to append and it may be null.
    uint8_t *data = nullptr;
    uint32_t length = 0u;
    uint32_t f = 0u;
    uint32_t p = 0u;
    bool lost = false;
};

uint32_t Be32(const uint8_t *p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

void GiveBack(StmProcRecvChn *c, uint8_t *pkt, uint32_t length)
{
    (void)c->pfnRtnBuf(pkt, length, JBXV_BUFFER_QSDE);
}

// Detaches the frame: the null buffer pointer is what makes the buffer step fetch a fresh one for
// the next data.
void CloseFrame(StmProcRecvChn *c)
{
    StmProcRecvRawStmInfo &r = c->stRawStmInfo;
    if (r.pucFrameBuf != nullptr) {
        (void)c->pfnRtnBuf(r.pucFrameBuf, kRtvFrameBufSize, JBXV_BUFFER_QIDE);
        r.pucFrameBuf = nullptr;
    }
    r.udwCurDataSize = 0u;
    r.udwCurDataBits = 0u;
    r.udwWrBitOff = 0u;
}

// Copies `bits` bits from bit `from` of `src` to bit `to` of `dst`, the bits around them kept.
void CopyBits(uint8_t *dst, uint32_t to, const uint8_t *src, uint32_t from, uint32_t bits)
{
    for (uint32_t i = 0; i < bits; ++i) {
        const uint32_t s = from + i;
        const uint32_t d = to + i;
        // Bits count from the top of each byte. Target bit 325 lies in byte 40 under mask 0x80 >>
        // 5 = 0x04, so the five bits before it stay.
        const uint8_t mask = static_cast<uint8_t>(0x80u >> (d % 8u));
        if (((src[s / 8u] >> (7u - s % 8u)) & 1u) != 0u) {
            dst[d / 8u] = static_cast<uint8_t>(dst[d / 8u] | mask);
        } else {
            dst[d / 8u] = static_cast<uint8_t>(dst[d / 8u] & ~mask);
        }
    }
}

}  // namespace

// Must run first, since the later steps read the 12 header bytes without checking for them. A
// rejected packet never reaches the sequence check, so its number can show up as a gap at the next
// packet.
uint32_t JBXVStmProcProcessH263CheckParam(StmProcRecvChn *c, const uint8_t *pkt, uint32_t length)
{
    const uint32_t max = JBXVStmProcAdaptGetHeapSize(JBXV_BUFFER_QSDE);
    if (max == 0u) {
        return 1u;
    }
    if (length > max) {
        VM_LOG_ERR("RecvChnNO(%u), DecNo(%u) Error! RtpLth(%u) > Max(%u).\n", c->stChnPublic.udwChnID,
                   c->stDecConfig[kDecCfgDecNo], length, max);
        return 1u;
    }
    if (length < kRtpHeader) {
        VM_LOG_ERR("RecvChnNO(%u), DecNo(%u) h263 packet of %u bytes has no RTP header.\n", c->stChnPublic.udwChnID,
                   c->stDecConfig[kDecCfgDecNo], length);
        return 1u;
    }
    if ((pkt[0] & 0x10u) != 0u) {
        SP_TRACE(JBXV_TRACE_ERROR, "RecvChnNO(%d), DecNo(%d) RTP Header use X, discard this packet.\n",
                 static_cast<int>(c->stChnPublic.udwChnID), static_cast<int>(c->stDecConfig[kDecCfgDecNo]));
        return 1u;
    }
    return 0u;
}

uint32_t JBXVStmProcProcessH263CheckLoss(StmProcRecvChn *c, const uint8_t *pkt, H263Facts *f)
{
    StmProcRecvRunInfo &run = c->stRunInfo;
    const uint32_t seq = (static_cast<uint32_t>(pkt[2]) << 8) | pkt[3];
    if (run.udwFirstRtp == 0u) {
        run.udwFirstRtp = 1u;
    } else if (seq != ((run.udwPreRtpSeqNum + 1u) & 0xFFFFu)) {
        // Any number but the previous plus one counts, a repeated or late packet too, and a gap
        // adds one whatever its width: 10 after 7 adds 1. The mask lets 0 follow 65535.
        f->lost = true;
        run.udwLostPktNum += 1u;
        VM_LOG_ERR("RecvChnNO(%d), DecNo(%d) lost packet, PreSeq(%d), CurSeq(%d).\n",
                   static_cast<int>(c->stChnPublic.udwChnID), static_cast<int>(c->stDecConfig[kDecCfgDecNo]),
                   static_cast<int>(run.udwPreRtpSeqNum), static_cast<int>(seq));
    }
    run.udwPreRtpSeqNum = seq;
    return 0u;
}

uint32_t JBXVStmProcProcessH263PlusPreUnpack(StmProcRecvChn *c, uint8_t *pkt, H263Facts *f, uint32_t length)
{
    const uint32_t off = kRtpHeader + 4u * (pkt[0] & 0x0Fu);
    if (off + 2u > length) {
        VM_LOG_ERR("RecvChnNO(%u), DecNo(%u) h263+ data len(%u, %u) error.\n", c->stChnPublic.udwChnID,
                   c->stDecConfig[kDecCfgDecNo], length, off + 2u);
        f->length = 0u;
        return 0u;
    }
    uint8_t *h = pkt + off;
    const bool pBit = (h[0] & 0x04u) != 0u;
    const uint32_t vrc = (h[0] & 0x02u) != 0u ? 1u : 0u;
    // Six bits across two bytes: 0x01 and 0x08 give 32 + 1 = 33 bytes of extra picture header.
    const uint32_t plen = ((h[0] & 0x01u) << 5) | (h[1] >> 3);
    // The VRC byte and an extra picture header are no picture data: skipped.
    const uint32_t start = off + 2u + vrc + plen;
    f->sbit = 0u;
    f->ebit = plen == 0u ? h[1] & 7u : 0u;
    if (start > length) {
        VM_LOG_ERR("RecvChnNO(%u), DecNo(%u) h263+ data len(%u, %u) error.\n", c->stChnPublic.udwChnID,
                   c->stDecConfig[kDecCfgDecNo], length, start);
        f->length = 0u;
        return 0u;
    }
    // The two bytes before the data belong to headers already read above, so they can be
    // overwritten in place. Payload 80 02 becomes 00 00 80 02, and the buffer step needs those
    // zeros to recognise a picture start.
    if (pBit) {
        // The two zero bytes the sender left out of the start code, in front of the data.
        pkt[start - 2u] = 0u;
        pkt[start - 1u] = 0u;
        f->data = pkt + start - 2u;
        f->length = length - start + 2u;
    } else {
        f->data = pkt + start;
        f->length = length - start;
    }
    return 0u;
}

uint32_t JBXVStmProcProcessH263NormalPreUnpack(StmProcRecvChn *c, uint8_t *pkt, H263Facts *f, uint32_t length)
{
    const uint32_t off = kRtpHeader + 4u * (pkt[0] & 0x0Fu);
    if (off >= length) {
        VM_LOG_ERR("RecvChnNO(%u), DecNo(%u) h263 MODE A(F=%u)/B(P=%u)/C data len(%u, %u) error.\n",
                   c->stChnPublic.udwChnID, c->stDecConfig[kDecCfgDecNo], 0u, 0u, length, off);
        f->length = 0u;
        return 0u;
    }
    const uint8_t b = pkt[off];
    // Byte 0x93 gives F 1, P 0, SBIT 2 and EBIT 3, and with them the 8-byte header of mode B.
    f->f = b >> 7;
    f->p = (b >> 6) & 1u;
    f->sbit = (b >> 3) & 7u;
    f->ebit = b & 7u;
    const uint32_t header = f->f == 0u ? 4u : (f->p == 0u ? 8u : 12u);
    // At least one payload byte must follow the header. A failure is told by length 0, as the
    // entry function ignores the return value.
    if (off + header >= length) {
        VM_LOG_ERR("RecvChnNO(%u), DecNo(%u) h263 MODE A(F=%u)/B(P=%u)/C data len(%u, %u) error.\n",
                   c->stChnPublic.udwChnID, c->stDecConfig[kDecCfgDecNo], f->f, f->p, length, off + header);
        f->length = 0u;
        return 0u;
    }
    f->data = pkt + off + header;
    f->length = length - off - header;
    return 0u;
}

uint32_t JBXVStmProcProcessH263PreUnpack(StmProcRecvChn *c, uint8_t *pkt, H263Facts *f, uint32_t length)
{
    return c->stDecConfig[kDecCfgRtpPacketMode] == kPlusMode ? JBXVStmProcProcessH263PlusPreUnpack(c, pkt, f, length)
                                                             : JBXVStmProcProcessH263NormalPreUnpack(c, pkt, f, length);
}

uint32_t JBXVStmProcProcessH263ProcBuffer(StmProcRecvChn *c, const uint8_t *pkt, const H263Facts *f)
{
    StmProcRecvRawStmInfo &r = c->stRawStmInfo;
    const uint32_t ts = Be32(pkt + 4);
    const uint8_t *d = f->data;
    // The picture start code has 22 bits, 16 zeros and then 100000. The two low bits of the third
    // byte belong to what follows, so 0x80 to 0x83 all match. The length test comes first because
    // data may be null.
    const bool pictureStart = f->length >= 3u && d[0] == 0u && d[1] == 0u && d[2] >= 0x80u && d[2] <= 0x83u;
    const uint32_t chn = c->stChnPublic.udwChnID;
    const uint32_t decNo = c->stDecConfig[kDecCfgDecNo];
    if (pictureStart && r.pucFrameBuf != nullptr) {
        if ((r.udwCurDataBits & 7u) != 0u) {
            VM_LOG_ERR("whole frame raw stm len error! RecvChnNO(%d), DecNo(%d), DataSize(%d, %d).\n",
                       static_cast<int>(chn), static_cast<int>(decNo), static_cast<int>(r.udwCurDataSize),
                       static_cast<int>(r.udwCurDataBits));
        }
        // Still the timestamp of the last packet before this one, as the new value is stored only
        // further down. With 6000 here and 9000 arriving, the decoder send gets 3000.
        const uint32_t cur = r.udwCurFrmTimeStamp;
        if (JBXVStmProcSendRawStm2Dec(c, ts >= cur ? ts - cur : cur - ts) != 0u) {
            VM_LOG_ERR("fail to send raw stm to dec! RecvChnNO(%d), DecNo(%d).\n", static_cast<int>(chn),
                       static_cast<int>(decNo));
        }
        CloseFrame(c);
    }
    // Reached without a picture start too, when a packet comes while no frame is open, even one
    // with no payload.
    if (r.pucFrameBuf == nullptr) {
        uint32_t size = kRtvFrameBufSize;
        r.pucFrameBuf = static_cast<uint8_t *>(c->pfnGetBuf(&size, JBXV_BUFFER_QIDE));
        if (r.pucFrameBuf == nullptr) {
            VM_LOG_ERR("get frm raw stm buf failed! udwDecNo %d.\n", static_cast<int>(decNo));
            return 1u;
        }
        std::memset(r.pucFrameBuf, 0, kFrameHeaderLen);
        r.udwCurDataSize = kFrameHeaderLen;
        r.udwCurDataBits = kFrameHeaderBits;
        r.udwWrBitOff = kFrameHeaderBits;
    }
    r.udwCurFrmTimeStamp = ts;
    r.udwCurFrmMark = (pkt[1] & 0x80u) != 0u ? 1u : 0u;
    return 0u;
}

uint32_t JBXVStmProcUnpackH263Rtp2RawStm(StmProcRecvChn *c, const H263Facts *f)
{
    StmProcRecvRawStmInfo &r = c->stRawStmInfo;
    const uint32_t len = f->length;
    // Keeps the subtraction below from wrapping: one byte with SBIT 5 and EBIT 4 has 8 < 9 bits,
    // adds nothing and is no error.
    if (8u * len < f->sbit + f->ebit) {
        return 0u;
    }
    const uint32_t bits = 8u * len - f->sbit - f->ebit;
    // Besides the whole payload, one byte is kept in reserve, since a start inside a byte or the
    // padding after a loss moves the end on by one: from offset 325, in byte 40, 100 bytes can
    // reach byte 140. On refusal nothing is written and the frame stays open.
    if (static_cast<uint64_t>(r.udwCurDataBits) + bits > kMaxFrameBits ||
        r.udwWrBitOff / 8u + static_cast<uint64_t>(len) + 1u >= kRtvFrameBufSize + 1u) {
        VM_LOG_ERR("fail to unpack H263 rtp to raw stm, frame raw stm size[%d] is to big! curSize[%u] DecNo %d.\n",
                   static_cast<int>(len), r.udwCurDataSize, static_cast<int>(c->stDecConfig[kDecCfgDecNo]));
        return 1u;
    }
    uint32_t added;
    if (f->lost) {
        SP_TRACE(JBXV_TRACE_INFO, "have lost packet %d, sbit = %d, ebit = %d, bitoff = %d.\n",
                 static_cast<int>(c->stRunInfo.udwLostPktNum), static_cast<int>(f->sbit), static_cast<int>(f->ebit),
                 static_cast<int>(r.udwWrBitOff));
        const uint32_t pad = (8u - r.udwWrBitOff % 8u) % 8u;
        if (pad != 0u) {
            // The padding bits are zeros, not what the buffer held.
            CopyBits(r.pucFrameBuf, r.udwWrBitOff, reinterpret_cast<const uint8_t *>("\0"), 0u, pad);
        }
        r.udwCurDataBits += pad;
        r.udwWrBitOff += pad;
        std::memcpy(r.pucFrameBuf + r.udwWrBitOff / 8u, f->data, len);
        // Whole bytes were copied, so the SBIT bits of the first byte count as data here. Only
        // EBIT comes off: 100 bytes with EBIT 3 add 797 bits.
        added = 8u * len - f->ebit;
    } else {
        CopyBits(r.pucFrameBuf, r.udwWrBitOff, f->data, f->sbit, bits);
        added = bits;
    }
    r.udwCurDataBits += added;
    r.udwWrBitOff += added;
    // The bits behind the write position are no data: zeros, not what the buffer held before.
    if (r.udwWrBitOff % 8u != 0u) {
        // With 5 bits used in the last byte, 0xFF >> 5 = 0x07 clears the lower three, which after
        // a byte copy are the EBIT bits.
        r.pucFrameBuf[r.udwWrBitOff / 8u] =
            static_cast<uint8_t>(r.pucFrameBuf[r.udwWrBitOff / 8u] & ~(0xFFu >> (r.udwWrBitOff % 8u)));
    }
    r.udwCurDataSize = (r.udwCurDataBits + 7u) / 8u;
    return 0u;
}

uint32_t JBXVStmProcProcessH263Rtp(StmProcRecvChn *c, uint8_t *pkt, uint32_t length)
{
    if (JBXVStmProcProcessH263CheckParam(c, pkt, length) != 0u) {
        SP_TRACE(JBXV_TRACE_ERROR, "JBXVStmProcProcessH263CheckParam fail \n");
        GiveBack(c, pkt, length);
        return 1u;
    }
    H263Facts f;
    (void)JBXVStmProcProcessH263CheckLoss(c, pkt, &f);
    (void)JBXVStmProcProcessH263PreUnpack(c, pkt, &f, length);
    // Runs for a packet without usable payload too, so that its timestamp and marker are stored.
    // It must precede the append, which needs an open buffer.
    if (JBXVStmProcProcessH263ProcBuffer(c, pkt, &f) != 0u) {
        SP_TRACE(JBXV_TRACE_ERROR, "JBXVStmProcProcessH263ProcBuffer fail \n");
        GiveBack(c, pkt, length);
        return 1u;
    }
    uint32_t rc = 0u;
    if (f.length != 0u) {
        rc = JBXVStmProcUnpackH263Rtp2RawStm(c, &f);
    }
    GiveBack(c, pkt, length);
    return rc;
}
