// The pack side: single NAL unit packets, STAP-A aggregation through the link of held units,
// and FU-A (H.264) and FU (H.265) fragmentation, with the packing decision between them.
#include <algorithm>
#include <cstring>

#include "rfc3984_internal.h"
#include "video_master_internal.h"
#include "vyra_video_stmproc.h"

namespace rfc3984 {

namespace {

// H.264 keeps its type in the low five bits of the first byte, so 24 and 28 are ORed in directly;
// the H.265 type sits one bit higher, so 49 is shifted left by one when written.
constexpr uint32_t kStapA = 24u;
constexpr uint32_t kFuA = 28u;
constexpr uint32_t kH265Fu = 49u;
// Data bytes a fragment may carry into a 2048-byte buffer (header, FU bytes and CSRCs aside).
constexpr int32_t kFuACopyMax = 2034;
// One less than the H.264 bound because three FU bytes precede the data: 2048 - 12 - 3 = 2033.
constexpr int32_t kH265FuCopyMax = 2033;
constexpr int32_t kSingleCopyMax = 2036;
// A STAP-A group's accounting starts here (header and indicator).
constexpr int32_t kStapStart = 13;

// The H.265 fragmentation mode is left out here; PackProcess tests for it separately because it
// also selects another FU layout.
bool IsFuAMode(uint32_t mode)
{
    return mode == JBXV_RFC_MODE_FUA_STAPA || mode == JBXV_RFC_MODE_FUA_SINGLE || mode == JBXV_RFC_MODE_FUA_SINGLE_7;
}

// JBXV_RFC_MODE_FUA_STAPA is in both mode tests, so in that mode large units are fragmented and
// small ones aggregated.
bool IsStapMode(uint32_t mode)
{
    return mode == JBXV_RFC_MODE_FUA_STAPA || mode == JBXV_RFC_MODE_SINGLE_STAPA;
}

// Bytes in front of the NAL unit: 0 for a bare unit, else 12 plus 4 for each CSRC, so a CSRC count
// of 2 gives 20. For RTP input the first byte is read, so the caller must have checked the length.
int32_t HeadLenOf(uint32_t inType, const uint8_t *data)
{
    return inType == RFC3984_IN_RTP ? static_cast<int32_t>(RFC3984_RTP_HEAD_LEN + 4u * CcOf(data)) : 0;
}

void SeedSeq(Rfc3984Mgnt *m, const uint8_t *data, uint32_t inType)
{
    // The mark lies outside the 16-bit range, so no real sequence number can be taken for it. RTP
    // input lets the output continue from the number of the first packet; bare units start at 0.
    // Once seeded, further calls change nothing.
    uint32_t &seq = m->stPackParams.udwPackSeqNo;
    if (seq == RFC3984_NOT_SEEDED) {
        seq = inType == RFC3984_IN_RTP ? Be16(data + 2) : 0u;
    }
}

// Hands out the current number and stores the following one, wrapping in 16 bits: 65535 is
// returned and 0 stored. SeedSeq must have run before, or the mark itself would be masked to 65535
// and used.
uint32_t NextSeq(Rfc3984Mgnt *m)
{
    uint32_t &seq = m->stPackParams.udwPackSeqNo;
    const uint32_t now = seq & 0xFFFFu;
    seq = (now + 1u) & 0xFFFFu;
    return now;
}

// The fixed header of a packet built from the template (bare NAL units) or from the input's
// own header (RTP input); CSRC words are left zero.
void WriteHead(Rfc3984Mgnt *m, uint8_t *buf, const uint8_t *input, uint32_t inType, uint32_t timestamp,
               uint32_t marker)
{
    // The caller's buffer must have room for 12 + 4 * cc bytes. Each call uses up a sequence
    // number, so it belongs after the point where a packet can still be given up.
    const uint32_t cc = m->stPackParams.udwCurRtpCC;
    std::memcpy(buf, inType == RFC3984_IN_RTP ? input : m->aucRtpHead, RFC3984_RTP_HEAD_LEN);
    // Overwrites the whole first byte with version 2 and this packet's CSRC count, so padding and
    // extension flags of a copied input header are not carried over.
    buf[0] = static_cast<uint8_t>(0x80u | cc);
    buf[1] = static_cast<uint8_t>((buf[1] & 0x7Fu) | (marker != 0u ? 0x80u : 0u));
    PutBe16(buf + 2, NextSeq(m));
    // For RTP input the timestamp came along with the copied header, and the argument is not used.
    if (inType != RFC3984_IN_RTP) {
        PutBe32(buf + 4, timestamp);
    }
    std::memset(buf + RFC3984_RTP_HEAD_LEN, 0, 4u * cc);
}

void ResetCc(Rfc3984Mgnt *m)
{
    m->stPackParams.udwCurRtpCC = m->stPackParams.udwRtpCC;
}

// ---- Aggregation --------------------------------------------------------------------------

const uint8_t *NalOf(const Rfc3984LinkEntry &e)
{
    return e.pucBuf + HeadLenOf(e.eInType, e.pucBuf);
}

// Returns every held unit from the k-th of the link on.
void ReturnHeld(Rfc3984Mgnt *m, int32_t from)
{
    // The index counts from the read offset and wraps at 128. Units before it have already left
    // the link, so starting lower would hand their buffers back twice.
    RFC3984_PACKET_LINK &l = m->stLink;
    for (int32_t k = from; k < l.sdwPackNum; ++k) {
        Rfc3984LinkEntry &e = l.astEntry[(l.udwStartOffset + static_cast<uint32_t>(k)) % RFC3984_LINK_NUM];
        Return(m, e.pucBuf, e.sdwBufLen);
        e.pucBuf = nullptr;
    }
}

// Builds one aggregation packet from n neighbouring units and returns each input buffer once it is
// copied. If no output buffer is granted, the units stay untouched in the link and PackLinkBufProc
// has to return them.
int32_t PackStapRtp(Rfc3984Mgnt *m, int32_t first, int32_t n, int32_t accounting, int32_t bytes)
{
    RFC3984_PACKET_LINK &l = m->stLink;
    auto entry = [&](int32_t k) -> Rfc3984LinkEntry & {
        return l.astEntry[(l.udwStartOffset + static_cast<uint32_t>(k)) % RFC3984_LINK_NUM];
    };
    uint32_t size = 0u;
    // The accounting figure omits the 2-byte size field of each unit, while bytes includes it.
    // Without CSRCs, units of 100 and 200 give 313 + 16 = 329 against 317, but ten units of 20
    // give 229 against 233, so the larger one is requested.
    const uint32_t need = static_cast<uint32_t>(std::max(accounting + 16, bytes));
    uint8_t *buf = GetRtpBuf(m, &size, need);
    if (buf == nullptr) {
        RFC_PRINT(m, RFC_ERROR_LEVEL, "Rfc3984PackLinkBufProc: Chn %d can't get free rtp buf of %d %d stap pkt! %d, %d, %d.\n",
                  static_cast<int>(m->udwChn), static_cast<int>(need), static_cast<int>(n), static_cast<int>(size),
                  static_cast<int>(first), l.sdwPackNum);
        return static_cast<int32_t>(RFC3984_ERR_NO_RTP_BUF);
    }
    m->pucStapBuf = buf;
    const Rfc3984LinkEntry &e0 = entry(first);
    // One header, and so one sequence number, serves the whole group. The timestamp is that of the
    // first unit, which works because PackStap flushes the link when the timestamp changes.
    WriteHead(m, buf, e0.pucBuf, e0.eInType, e0.udwTimeStamp, e0.udwMarker);
    uint32_t at = RFC3984_RTP_HEAD_LEN + 4u * m->stPackParams.udwCurRtpCC;
    uint8_t *indicator = buf + at;
    const uint8_t nal0 = NalOf(e0)[0];
    *indicator = static_cast<uint8_t>((nal0 & 0xE0u) | kStapA);
    at += 1u;
    m->udwStapNalNum = 0u;
    for (int32_t k = first; k < first + n; ++k) {
        Rfc3984LinkEntry &e = entry(k);
        const uint8_t *nal = NalOf(e);
        PutBe16(buf + at, static_cast<uint32_t>(e.sdwNalLen));
        std::memcpy(buf + at + 2u, nal, static_cast<size_t>(e.sdwNalLen));
        at += 2u + static_cast<uint32_t>(e.sdwNalLen);
        // The indicator carries the highest NRI of the group, and the F bit if one unit has it.
        // Units starting with 0x67 and 0x41 give NRI 3 and the indicator 0x78.
        const uint32_t nri = std::max<uint32_t>(*indicator & 0x60u, nal[0] & 0x60u);
        *indicator = static_cast<uint8_t>((*indicator & 0x80u) | (nal[0] & 0x80u) | nri | kStapA);
        // Rewritten for each unit, so the packet ends up with the marker of the last one.
        buf[1] = static_cast<uint8_t>((buf[1] & 0x7Fu) | (e.udwMarker != 0u ? 0x80u : 0u));
        m->udwStapNalNum += 1u;
        Return(m, e.pucBuf, e.sdwBufLen);
        e.pucBuf = nullptr;
    }
    m->udwStapLen = at;
    (void)Send(m, buf, static_cast<int32_t>(at), 0u);
    m->pucStapBuf = nullptr;
    return 0;
}

// Sends a group in the cheapest form: a lone unit as a single NAL unit packet, two or more as
// STAP-A. An empty group arises when the first unit is too big even for a fresh group; it is
// logged, and the caller then opens a group with that unit.
int32_t CloseGroup(Rfc3984Mgnt *m, int32_t first, int32_t n, int32_t accounting, int32_t bytes)
{
    RFC3984_PACKET_LINK &l = m->stLink;
    if (n == 0) {
        RFC_PRINT(m, RFC_ERROR_LEVEL, "Rfc3984PackLinkBufProc: Chn %d process link buf error! %d, %d, %d.\n",
                  static_cast<int>(m->udwChn), static_cast<int>(first), l.sdwPackNum, l.sdwPackLen);
        return 0;
    }
    if (n == 1) {
        Rfc3984LinkEntry &e = l.astEntry[(l.udwStartOffset + static_cast<uint32_t>(first)) % RFC3984_LINK_NUM];
        uint8_t *buf = e.pucBuf;
        // SendOneRtp gives the buffer away on success and on failure, so the link must forget it
        // first.
        e.pucBuf = nullptr;
        return SendOneRtp(m, buf, e.sdwBufLen, e.eInType, e.udwTimeStamp, e.udwMarker);
    }
    return PackStapRtp(m, first, n, accounting, bytes);
}

// Resets the bookkeeping alone; the held buffers must already have been sent or returned, or they
// would be lost.
void EmptyLink(Rfc3984Mgnt *m)
{
    RFC3984_PACKET_LINK &l = m->stLink;
    l.sdwPackNum = 0;
    l.sdwPackLen = 0;
    l.udwStartOffset = 0u;
    l.udwMaxOffset = 0u;
    ResetCc(m);
    m->pucStapBuf = nullptr;
    m->udwStapLen = 0u;
    m->udwStapNalNum = 0u;
}

// Holds the unit in the link and sends nothing until the timestamp changes, the size limit is
// reached or another kind of packet has to go out. The result therefore concerns units flushed
// during this call, not the one just stored.
int32_t PackStap(Rfc3984Mgnt *m, uint8_t *data, int32_t len, int32_t payload)
{
    RFC3984_PACKET_LINK &l = m->stLink;
    Rfc3984PackParams &pp = m->stPackParams;
    const int32_t limit = std::min(static_cast<int32_t>(m->udwMaxPackSize) - static_cast<int32_t>(RFC3984_RTP_HEAD_LEN),
                                   GetMaxNaluLenFromXml());
    // Equal read and write offsets with units held mean a full ring: after 128 units the write
    // index has wrapped to 0. The held units are then flushed and the new one is handed back
    // unsent.
    if (l.sdwPackNum >= static_cast<int32_t>(RFC3984_LINK_NUM) || l.udwMaxOffset >= RFC3984_LINK_NUM ||
        l.udwStartOffset >= RFC3984_LINK_NUM || (l.sdwPackNum > 0 && l.udwMaxOffset == l.udwStartOffset)) {
        RFC_PRINT(m, RFC_ERROR_LEVEL, "Rfc3984PackProcess: Chn %d Packet link error! MaxOffset %d, StartOffset %d, PackNum %d.\r\n",
                  static_cast<int>(m->udwChn), static_cast<int>(l.udwMaxOffset), static_cast<int>(l.udwStartOffset),
                  l.sdwPackNum);
        (void)PackLinkBufProc(m);
        Return(m, data, len);
        return static_cast<int32_t>(RFC3984_ERR_LINK_FULL);
    }
    int32_t rc = 0;
    // Units of different timestamps must not share a packet. The flush empties the link, so the
    // size test below is then skipped and this result is kept.
    if (l.sdwPackNum > 0 && pp.udwCurTimeStamp != pp.udwPreTimeStamp) {
        rc = PackLinkBufProc(m);
    }
    if (l.sdwPackNum > 0 && l.sdwPackLen + payload > limit) {
        rc = PackLinkBufProc(m);
    }
    Rfc3984LinkEntry &e = l.astEntry[l.udwMaxOffset];
    e.pucBuf = data;
    e.sdwBufLen = len;
    e.sdwNalLen = payload;
    // Timestamp and marker are stored with the unit because by the time it is sent, the channel's
    // current values may belong to a later input.
    e.udwTimeStamp = pp.udwCurTimeStamp;
    e.udwMarker = pp.udwCurMarker;
    e.eInType = m->eInType;
    l.udwMaxOffset = (l.udwMaxOffset + 1u) % RFC3984_LINK_NUM;
    l.sdwPackNum += 1;
    l.sdwPackLen += payload;
    // Reached when the unit alone exceeds the configured NAL limit. With a packet size of 1456 and
    // a configured limit of 1000, a unit of 1200 is stored and sent at once.
    if (l.sdwPackLen > limit) {
        rc = PackLinkBufProc(m);
    }
    return rc;
}

// ---- Fragmentation ------------------------------------------------------------------------

struct FuForm {
    int32_t nalHead;  // bytes of the NAL unit header, not sent
    int32_t overhead; // FU bytes in front of each fragment
    // Holds for a packet without CSRCs; PackFu takes off 4 bytes for each CSRC.
    int32_t copyMax;
    const char *fnName;
};

// The one-byte H.264 header is replaced by two FU bytes, the two-byte H.265 header by three. Both
// carry the original type, from which a receiver rebuilds the header.
constexpr FuForm kH264Fu{1, 2, kFuACopyMax, "Rfc3984PackFuARtp"};
constexpr FuForm kH265FuForm{2, 3, kH265FuCopyMax, "H265PackFuARtp"};

// An H.264 unit starting with 0x65 gives 0x7C 0x85 in its first fragment; an H.265 unit starting
// with 0x26 gives 0x62, its unchanged second byte, and 0x93.
void WriteFuBytes(uint8_t *at, const uint8_t *nal, bool h265, bool start, bool end)
{
    const uint8_t se = static_cast<uint8_t>((start ? 0x80u : 0u) | (end ? 0x40u : 0u));
    if (h265) {
        at[0] = static_cast<uint8_t>((nal[0] & 0x81u) | (kH265Fu << 1));
        at[1] = nal[1];
        at[2] = static_cast<uint8_t>(se | ((nal[0] >> 1) & 0x3Fu));
    } else {
        at[0] = static_cast<uint8_t>((nal[0] & 0x60u) | kFuA);
        at[1] = static_cast<uint8_t>(se | (nal[0] & 0x1Fu));
    }
}

// The whole unit as one single NAL unit packet: 1 when it went out, else 0.
int32_t AsSingle(Rfc3984Mgnt *m, uint8_t *data, int32_t len)
{
    // SendOneRtp disposes of the input buffer in either case, so PackFu must not return it again
    // after this call.
    const Rfc3984PackParams &pp = m->stPackParams;
    return SendOneRtp(m, data, len, m->eInType, pp.udwCurTimeStamp, pp.udwCurMarker) == 0 ? 1 : 0;
}

// Splits one unit into nearly even fragments and returns how many packets went out, 0 meaning
// failure. The input buffer has left on every path, so the caller must not touch it afterwards.
int32_t PackFu(Rfc3984Mgnt *m, uint8_t *data, int32_t len, uint32_t fuaNum, const FuForm &form, bool h265)
{
    Rfc3984PackParams &pp = m->stPackParams;
    const int32_t h = HeadLenOf(m->eInType, data);
    if (len <= h + form.nalHead) {
        RFC_PRINT(m, RFC_ERROR_LEVEL, "Rfc3984PackFuARtp: Chn %d rtp data len %d error.\n", static_cast<int>(m->udwChn),
                  static_cast<int>(len));
        Return(m, data, len);
        return 0;
    }
    const uint8_t *nal = data + h;
    const int32_t total = len - h - form.nalHead;
    const int32_t cc = static_cast<int32_t>(pp.udwCurRtpCC);
    // One bound for H.264 and H.265: a fragment packet is at most 3 bytes over the packet size
    // (the rounding below gives a fragment one byte over the even share, and the FU bytes come
    // on top). The H.265 FU carries one byte more than the H.264 FU-A, so its share is one less.
    int32_t limit = static_cast<int32_t>(m->udwMaxPackSize) - 4 * cc - static_cast<int32_t>(RFC3984_RTP_HEAD_LEN) -
                    (form.overhead - kH264Fu.overhead);
    // Keeps the divisions below off a zero or negative share: a packet size of 14 with one CSRC
    // gives 14 - 4 - 12 = -2.
    if (limit <= 0) {
        limit = total;
    }
    int32_t num;
    // The requested count is taken if its even share stays within the limit. For 4000 bytes and a
    // limit of 1444, a request for 3 is accepted (1333), while 2 is refused (2000) and the count
    // is computed as 5443 / 1444 = 3.
    if (fuaNum > 0u && limit >= total / static_cast<int32_t>(fuaNum)) {
        num = static_cast<int32_t>(fuaNum);
    } else {
        num = std::max(1, (total + limit - 1) / limit);
    }
    RFC_PRINT(m, RFC_DETAIL_LEVEL,
              "Rfc3984PackFuARtp: Chn %d, bEnableFuANum:%d FuANum:%d PktDataLen:%d SliceLen:%d PktNum:%d TimeStmp:%u.\n",
              static_cast<int>(m->udwChn), static_cast<int>(m->bEnableFuANum), static_cast<int>(fuaNum),
              static_cast<int>(total), static_cast<int>(limit), static_cast<int>(num), pp.udwCurTimeStamp);
    if (num == 1) {
        return AsSingle(m, data, len);
    }
    const uint8_t *src = nal + form.nalHead;
    const int32_t head = static_cast<int32_t>(RFC3984_RTP_HEAD_LEN) + 4 * cc;
    int32_t left = total;
    int32_t sent = 0;
    for (int32_t i = 0; i < num && left > 0; ++i) {
        const int32_t k = num - i;
        // The share is recomputed from what is left: 3000 bytes in 3 parts give 1001, 1001 and
        // 998. The extra byte can use up short data early, as 4 bytes in 3 parts go out as 2 and
        // 2, which is why the end is also recognised by size == left.
        const int32_t size = k < 2 ? left : std::min(left, (left + k / 2) / k + 1);
        uint32_t bufSize = 0u;
        uint8_t *buf = GetRtpBuf(m, &bufSize, static_cast<uint32_t>(size + form.overhead + head));
        // The copy bound applies even if a larger buffer was granted; such a fragment is handled
        // as if there were no buffer.
        if (buf != nullptr && size > form.copyMax - 4 * cc) {
            Return(m, buf, static_cast<int32_t>(bufSize));
            buf = nullptr;
        }
        if (buf == nullptr) {
            RFC_PRINT(m, RFC_ERROR_LEVEL, "Rfc3984PackFuARtp: Chn %d can't get free rtp buf of no. %d fu-a pkt! %d, %d, %d.\n",
                      static_cast<int>(m->udwChn), static_cast<int>(i), static_cast<int>(size), static_cast<int>(left),
                      static_cast<int>(num));
            // Nothing has gone out yet, so the unit can still be sent whole. After the first
            // fragment this is no longer possible.
            if (i == 0) {
                return AsSingle(m, data, len);
            }
            // No sequence number was used and src and left have not moved, so the bytes are shared
            // among the turns that remain.
            continue;
        }
        const bool last = i == num - 1 || size == left;
        // The marker flags the end of a frame, so fragments before the last one carry 0 whatever
        // the input had.
        WriteHead(m, buf, data, m->eInType, pp.udwCurTimeStamp, last ? pp.udwCurMarker : 0u);
        WriteFuBytes(buf + head, nal, h265, i == 0, last);
        std::memcpy(buf + head + form.overhead, src, static_cast<size_t>(size));
        (void)Send(m, buf, head + form.overhead + size, FrameWordOf(buf));
        sent += 1;
        src += size;
        left -= size;
        if (last) {
            break;
        }
    }
    ResetCc(m);
    // The fragments are copied straight from this buffer, so it can go back no earlier than here.
    Return(m, data, len);
    return sent;
}

}  // namespace

// ---- Entries of the pack side -------------------------------------------------------------

int32_t SendOneRtp(Rfc3984Mgnt *m, uint8_t *data, int32_t len, uint32_t inType, uint32_t timestamp, uint32_t marker)
{
    // On a channel that does not pack, the received buffer itself is renumbered in place and sent
    // on without a copy. Send takes it over, so this path ends without a Return.
    if (m->eChnType != RFC3984_CHN_PACK) {
        if (inType != RFC3984_IN_RTP) {
            RFC_PRINT(m, RFC_ERROR_LEVEL, "Rfc3984SendOneRtp: Chn %d curr input type is %d, pucBuf is NULL.\r\n",
                      static_cast<int>(m->udwChn), static_cast<int>(inType));
            Return(m, data, len);
            return static_cast<int32_t>(RFC3984_ERR_NULL_DATA);
        }
        if (m->udwOutSeqNo == RFC3984_NOT_SEEDED) {
            m->udwOutSeqNo = Be16(data + 2);
        }
        PutBe16(data + 2, m->udwOutSeqNo);
        m->udwOutSeqNo = (m->udwOutSeqNo + 1u) & 0xFFFFu;
        (void)Send(m, data, len, FrameWordOf(data));
        return 0;
    }
    SeedSeq(m, data, inType);
    const uint32_t need =
        std::max<uint32_t>(RFC3984_RTP_BUF_SIZE, static_cast<uint32_t>(len) + (inType == RFC3984_IN_RTP ? 0u : 12u));
    uint32_t size = 0u;
    uint8_t *buf = GetRtpBuf(m, &size, need);
    if (buf == nullptr) {
        RFC_PRINT(m, RFC_ERROR_LEVEL,
                  "Rfc3984SendOneRtp: Chn %d curr input type is %d, but can't get a free buf for packing RTP, %d, %d %d.\r\n",
                  static_cast<int>(m->udwChn), static_cast<int>(inType), static_cast<int>(len), static_cast<int>(size),
                  static_cast<int>(need));
        Return(m, data, len);
        return static_cast<int32_t>(RFC3984_ERR_NO_RTP_BUF);
    }
    int32_t pktLen;
    // An RTP packet is copied whole and gets just a new sequence number; its own timestamp, marker
    // and CSRC words stay, and the arguments for them are not used.
    if (inType == RFC3984_IN_RTP) {
        std::memcpy(buf, data, static_cast<size_t>(len));
        PutBe16(buf + 2, NextSeq(m));
        pktLen = len;
    } else {
        const int32_t cc = static_cast<int32_t>(m->stPackParams.udwCurRtpCC);
        // Keeps header and data within 2048 bytes, the least that was requested: two CSRCs allow
        // 2028 data bytes after a 20-byte header. Testing before WriteHead means that a refused
        // unit uses no sequence number.
        if (len > kSingleCopyMax - 4 * cc) {
            VM_LOG_ERR("memcpy_sp fail !");
            Return(m, buf, static_cast<int32_t>(size));
            Return(m, data, len);
            ResetCc(m);
            return static_cast<int32_t>(RFC3984_ERR_COPY);
        }
        WriteHead(m, buf, data, inType, timestamp, marker);
        const int32_t head = static_cast<int32_t>(RFC3984_RTP_HEAD_LEN) + 4 * cc;
        std::memcpy(buf + head, data, static_cast<size_t>(len));
        pktLen = head + len;
    }
    (void)Send(m, buf, pktLen, FrameWordOf(buf));
    Return(m, data, len);
    ResetCc(m);
    return 0;
}

// Walks the held units in order, gathers as many as fit into a group and closes it when the next
// one does not. The link is empty afterwards on every path, and the result is that of the last
// group closed.
int32_t PackLinkBufProc(Rfc3984Mgnt *m)
{
    RFC3984_PACKET_LINK &l = m->stLink;
    const int32_t cc = static_cast<int32_t>(m->stPackParams.udwCurRtpCC);
    const int32_t capacity =
        static_cast<int32_t>(m->udwMaxPackSize) - 4 * cc - static_cast<int32_t>(RFC3984_RTP_HEAD_LEN);
    const int32_t count = std::min(l.sdwPackNum, static_cast<int32_t>(RFC3984_LINK_NUM));
    int32_t rc = 0;
    int32_t first = 0;
    int32_t n = 0;
    int32_t accounting = kStapStart;
    int32_t bytes = kStapStart + 4 * cc; // what the packet really holds, with the size fields
    for (int32_t k = 0; k < count; ++k) {
        const Rfc3984LinkEntry &e = l.astEntry[(l.udwStartOffset + static_cast<uint32_t>(k)) % RFC3984_LINK_NUM];
        // PackStap adds up bare lengths, while a group starts at 13, so one flush can give several
        // packets. At size 1456 without CSRCs, units of 700 and 735 pass there (1435 of 1444), but
        // 13 + 1435 = 1448 is too much here and each goes out alone. The second test bounds the
        // real packet, size fields included, by 2048.
        const bool fits = accounting + e.sdwNalLen <= capacity &&
                          bytes + 2 + e.sdwNalLen <= static_cast<int32_t>(RFC3984_RTP_BUF_SIZE);
        if (!fits) {
            rc = CloseGroup(m, first, n, accounting, bytes);
            // A failed group of several units still owns its buffers, so these and all units
            // behind them are returned. A failed single unit was already returned by SendOneRtp,
            // and the walk goes on.
            if (rc == static_cast<int32_t>(RFC3984_ERR_NO_RTP_BUF) && n > 1) {
                ReturnHeld(m, first);
                EmptyLink(m);
                return rc;
            }
            first = k;
            n = 0;
            accounting = kStapStart;
            bytes = kStapStart + 4 * cc;
        }
        n += 1;
        accounting += e.sdwNalLen;
        bytes += 2 + e.sdwNalLen;
    }
    if (n > 0) {
        rc = CloseGroup(m, first, n, accounting, bytes);
        if (rc == static_cast<int32_t>(RFC3984_ERR_NO_RTP_BUF) && n > 1) {
            ReturnHeld(m, first);
        }
    }
    EmptyLink(m);
    return rc;
}

// Chooses between fragmenting, holding for aggregation and sending alone. On return the input
// buffer has been sent on, handed back or stored in the link, so the caller no longer owns it.
int32_t PackProcess(Rfc3984Mgnt *m, uint8_t *data, int32_t len, uint32_t fuaNum)
{
    Rfc3984PackParams &pp = m->stPackParams;
    int32_t payload = len;
    if (m->eInType == RFC3984_IN_RTP) {
        // An input shorter than the fixed header is given h = len, so the test below rejects it
        // without reading a CSRC count from it.
        const int32_t h = len >= static_cast<int32_t>(RFC3984_RTP_HEAD_LEN) ? HeadLenOf(RFC3984_IN_RTP, data) : len;
        if (len <= h) {
            RFC_PRINT(m, RFC_ERROR_LEVEL, "Rfc3984PackFuARtp: Chn %d rtp data len %d error.\n",
                      static_cast<int>(m->udwChn), static_cast<int>(len));
            Return(m, data, len);
            return static_cast<int32_t>(RFC3984_ERR_IN_LEN);
        }
        payload = len - h;
    }
    SeedSeq(m, data, m->eInType);
    const int32_t limit = static_cast<int32_t>(m->udwMaxPackSize) - static_cast<int32_t>(RFC3984_RTP_HEAD_LEN);
    const uint32_t mode = pp.udwRfcMode;
    // With the fragment count enabled, units of any size take this path; PackFu still sends one
    // whole when a single fragment would do.
    const bool large = payload > limit || m->bEnableFuANum == 1u;
    if (large && (IsFuAMode(mode) || mode == JBXV_RFC_MODE_H265_FU)) {
        // Held units are older than this one and must take their sequence numbers first, or the
        // stream would go out of order.
        int32_t rc = m->stLink.sdwPackNum > 0 ? PackLinkBufProc(m) : 0;
        const bool h265 = mode == JBXV_RFC_MODE_H265_FU;
        if (PackFu(m, data, len, fuaNum, h265 ? kH265FuForm : kH264Fu, h265) == 0) {
            RFC_PRINT(m, RFC_ERROR_LEVEL,
                      h265 ? "Rfc3984PackProcess: Chn %d Packet H265 FU-A fail! sdwRtnVal(%d)\r\n"
                           : "Rfc3984PackProcess: Chn %d Packet FU-A fail! sdwRtnVal(%d)\r\n",
                      static_cast<int>(m->udwChn), 0);
            rc = static_cast<int32_t>(RFC3984_ERR_FUA_NONE);
        }
        return rc;
    }
    // A payload equal to the limit is neither large nor aggregated: at size 1456 a bare unit of
    // 1444 fills a single packet exactly. Large units in modes without fragmentation also fall
    // through to SendOneRtp.
    if (payload < limit && IsStapMode(mode)) {
        return PackStap(m, data, len, payload);
    }
    if (m->stLink.sdwPackNum > 0) {
        (void)PackLinkBufProc(m);
    }
    return SendOneRtp(m, data, len, m->eInType, pp.udwCurTimeStamp, pp.udwCurMarker);
}

}  // namespace rfc3984
