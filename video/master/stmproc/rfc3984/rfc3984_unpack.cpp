// The unpack side: loss counting and the I-frame request, single NAL unit packets, the split of
// STAP-A and H.265 aggregation packets, and the rebuilt start of a fragmented unit whose later
// fragments go on as they came (the reassembler appends their data).
#include <algorithm>
#include <cstring>

#include "jbxv_codec_ctrl.h"
#include "rfc3984_internal.h"
#include "video_master_internal.h"

namespace rfc3984 {

namespace {

// Turns received H.264 and H.265 RTP packets into packets for the consumer, renumbering them
// because splitting one packet yields several. UnPackProcessH264 and UnPackProcessH265 pass each
// packet through Admit, which checks it and carries a gap in the input numbers over into
// udwOutSeqNo. A fragmented unit left open is then given up if the packet is not a fragment, and
// the NAL type picks the handler. The fragment state and both sequence counters live in
// Rfc3984Mgnt between calls and no lock is taken here, so packets must be fed in sequence order,
// one at a time.
constexpr uint32_t kStapA = 24u;
constexpr uint32_t kFuA = 28u;
constexpr uint32_t kPacsi = 30u;
constexpr uint32_t kH265Ap = 48u;
constexpr uint32_t kH265Fu = 49u;
constexpr uint32_t kH265PrefixSei = 39u;
constexpr uint32_t kH265FirstUnsupported = 50u;
constexpr int32_t kStapUnitMax = 2036;

// What differs between the two codecs, so that splitting and reassembly share one body. fuOverhead
// is nalHead plus one in both forms, and the length sum in UnPackFuStart relies on that.
struct UnpackForm {
    bool h265;
    int32_t nalHead;    // bytes of a NAL unit header
    int32_t fuOverhead; // FU indicator/payload header and FU header
    const char *process;
    const char *fuName;
    const char *fuTrace;
};

constexpr UnpackForm kH264{false, 1, 2, "Rfc3984UnPackProcessH264", "Rfc3984UnPackFuA",
                           "Rfc3984UnPackFuA H264: SndFullRtpBuf Chn[%u] Seq[%u] timeStamp[%u] bit1M[%u]\n"};
constexpr UnpackForm kH265{true, 2, 3, "Rfc3984UnPackProcessH265", "H265UnPackFuA",
                           "Rfc3984UnPackFuA H265: SndFullRtpBuf Chn[%u] Seq[%u] timeStamp[%u] bit1M[%u]\n"};

// Hands out the current output number and advances the counter modulo 65536: at 65535 it returns
// 65535 and leaves 0. Admit must have seeded udwOutSeqNo first.
uint32_t NextOutSeq(Rfc3984Mgnt *m)
{
    const uint32_t now = m->udwOutSeqNo & 0xFFFFu;
    m->udwOutSeqNo = (now + 1u) & 0xFFFFu;
    return now;
}

// Exactly 1 means on; other non-zero values count as off. The relaxed load suffices because no
// other data is read on the strength of this switch.
bool DropFrameOn()
{
    return __atomic_load_n(&g_ulJbxvDisOneStream, __ATOMIC_RELAXED) == 1u;
}

// An open fragmented unit given up: the state cleared and the held start handed back; without
// a held start (already with the consumer) and with the drop switch on, the consumer is told to
// drop the frame. discardText: the line printed then (null: no drop hint on this path).
void BreakFu(Rfc3984Mgnt *m, bool skipSeq, const char *discardText, int32_t arg)
{
    m->audwCnt[kCntFuBroken] += 1u;
    // Leaves one output number unused, so the consumer sees a gap where the unit broke. Callers
    // pass false when packets were lost, since Admit has then already moved the counter by the
    // loss.
    if (skipSeq) {
        m->udwOutSeqNo = (m->udwOutSeqNo + 1u) & 0xFFFFu;
    }
    // The pointer is taken out of the state before Send, so the state no longer refers to a buffer
    // that has been handed over. Length 0 marks the packet as carrying nothing.
    uint8_t *held = m->pucFuBuf;
    m->pucFuBuf = nullptr;
    m->udwFuLen = 0u;
    m->bFuPending = 0u;
    m->bStartFwd = 0u;
    if (held != nullptr) {
        (void)Send(m, held, 0, 0u);
    } else if (discardText != nullptr && DropFrameOn()) {
        RFC_PRINT(m, RFC_ERROR_LEVEL, discardText, static_cast<int>(m->udwChn), static_cast<int>(arg));
        (void)Send(m, nullptr, 0, m->udwLastFrameWord);
    }
}

// Splits an aggregation packet into one packet per unit; units start at first.
int32_t UnPackStap(Rfc3984Mgnt *m, uint8_t *data, int32_t len, int32_t at, const UnpackForm &form)
{
    const int32_t payload = len - at;
    if (payload <= 0) {
        RFC_PRINT(m, RFC_ERROR_LEVEL, "Rfc3984UnPackStapA: Chn %d receive invalid stap-a packet: length(%d %d) error!\n",
                  static_cast<int>(m->udwChn), static_cast<int>(len), static_cast<int>(payload));
        Return(m, data, len);
        return static_cast<int32_t>(RFC3984_ERR_STAP);
    }
    // The least useful packet is a NAL header, a two-byte size and one byte of unit: 1+2+1 for
    // H.264, 2+2+1 for H.265. Anything shorter is dropped without an error.
    if (payload < (form.h265 ? 5 : 4)) {
        Return(m, data, len);
        return 0;
    }
    const uint32_t word = FrameWordOf(data);
    const uint32_t marker = MarkerOf(data);
    int32_t p = at + form.nalHead;
    int32_t rem = len - p; // signed: the scan never passes the packet's end
    // Each round needs a two-byte size and at least one byte after it, so one or two leftover
    // bytes end the scan normally.
    while (rem > 2) {
        const int32_t size = Be16(data + p);
        // An oversized unit is stepped over and the units behind it are still delivered, provided
        // its announced end lies inside the packet. No output number is used for it.
        if (size > kStapUnitMax) {
            RFC_PRINT(m, RFC_ERROR_LEVEL, "Rfc3984SendOneRtp: Chn %d STAP-A error!, udwNalSize = %d.\r\n",
                      static_cast<int>(m->udwChn), static_cast<int>(size));
            if (size > rem - 2) {
                break;
            }
            p += 2 + size;
            rem -= 2 + size;
            continue;
        }
        uint32_t bufSize = 0u;
        uint8_t *buf = GetRtpBuf(m, &bufSize, static_cast<uint32_t>(size) + RFC3984_RTP_HEAD_LEN);
        if (buf == nullptr) {
            RFC_PRINT(m, RFC_ERROR_LEVEL, "Rfc3984SendOneRtp: Chn %d STAP can't get a free buf for packing RTP, %d, %d, %d.\r\n",
                      static_cast<int>(m->udwChn), static_cast<int>(size), static_cast<int>(bufSize),
                      static_cast<int>(rem));
            // Units sent in earlier rounds stay sent; only the rest of the packet is lost.
            Return(m, data, len);
            return static_cast<int32_t>(RFC3984_ERR_NO_RTP_BUF);
        }
        // Must come before the memcpy of the unit, which would otherwise read beyond the packet.
        // The buffer just obtained goes back unused.
        if (size > rem - 2) {
            Return(m, buf, static_cast<int32_t>(bufSize));
            break;
        }
        std::memcpy(buf, data, RFC3984_RTP_HEAD_LEN);
        // Only the version and padding bits survive; the extension bit and CSRC count are cleared,
        // because just the fixed header is copied and the unit follows it directly.
        buf[0] = static_cast<uint8_t>(data[0] & 0xC0u);
        // The marker ends a frame, so only the final unit may carry it. With 34 bytes left and
        // units of 10 and 20, the first leaves 34-2-10=22 and goes out unmarked; the second leaves
        // 22-2-20=0 and inherits the packet's marker.
        const bool last = rem - 2 - size <= 2;
        buf[1] = static_cast<uint8_t>((data[1] & 0x7Fu) | (last && marker != 0u ? 0x80u : 0u));
        PutBe16(buf + 2, NextOutSeq(m));
        std::memcpy(buf + RFC3984_RTP_HEAD_LEN, data + p + 2, static_cast<size_t>(size));
        (void)Send(m, buf, static_cast<int32_t>(RFC3984_RTP_HEAD_LEN) + size, word);
        p += 2 + size;
        rem -= 2 + size;
    }
    m->audwCnt[kCntStapSplit] += 1u;
    Return(m, data, len);
    // A unit announced beyond the packet's end stopped the scan.
    return rem > 2 ? 1 : 0;
}

// Rebuilds the first fragment as an ordinary NAL unit packet in a new buffer and holds it until
// the next fragment arrives. Expects at least one byte of data after the FU header, which UnPackFu
// has checked.
int32_t UnPackFuStart(Rfc3984Mgnt *m, uint8_t *data, int32_t len, int32_t at, uint32_t lost, const UnpackForm &form)
{
    const uint8_t fuHead = data[at + form.fuOverhead - 1];
    // bStartFwd is still set after a unit has ended, so this is the usual way from one unit to the
    // next. It must be cleared here: UnPackFu forwards a held start only while it is 0, and a
    // stale 1 would keep the new start back.
    if (m->bStartFwd != 0u) {
        m->pucFuBuf = nullptr;
        m->udwFuLen = 0u;
        m->bFuPending = 0u;
        m->bStartFwd = 0u;
    } else if (m->bFuPending != 0u || m->pucFuBuf != nullptr) {
        RFC_PRINT(m, RFC_ERROR_LEVEL,
                  "Rfc3984UnPackFuAStart: error! Chn %d receive a start FU-A(e=%d), but pre FUs data(0x%08x) is already valid! Seq[%u] TS[%u]\n",
                  static_cast<int>(m->udwChn), static_cast<int>((fuHead >> 6) & 1u),
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(m->pucFuBuf)), Be16(data + 2), Be32(data + 4));
        BreakFu(m, lost == 0u, nullptr, 0);
    }
    // The rebuilt unit: header, NAL header and the fragment's data.
    const int32_t rebuilt = len - 4 * static_cast<int32_t>(CcOf(data)) - 1;
    // In rebuilt, the CSRC list goes and the FU header is replaced by nothing, hence the minus
    // one. An H.264 packet of 1400 bytes without CSRCs has 1386 data bytes, and 12+1+1386 gives
    // 1399.
    uint32_t bufSize = 0u;
    uint8_t *buf = GetRtpBuf(m, &bufSize, std::max<uint32_t>(RFC3984_RTP_BUF_SIZE, static_cast<uint32_t>(rebuilt)));
    if (buf == nullptr) {
        RFC_PRINT(m, RFC_ERROR_LEVEL, "Rfc3984UnPackFuAStart: error! Chn %d can't get FU-A buf! buf size %d.\n",
                  static_cast<int>(m->udwChn), static_cast<int>(bufSize));
        // No unit is open at this point, so the later fragments of this one are refused by
        // UnPackFu as having no start.
        Return(m, data, len);
        return static_cast<int32_t>(RFC3984_ERR_FU);
    }
    std::memcpy(buf, data, RFC3984_RTP_HEAD_LEN);
    buf[0] = static_cast<uint8_t>(data[0] & 0xC0u);
    PutBe16(buf + 2, NextOutSeq(m));
    uint8_t *nal = buf + RFC3984_RTP_HEAD_LEN;
    if (form.h265) {
        // Puts the original type in place of 49 and keeps the low bit, the top of the layer id. FU
        // header 0x93 holds type 19, so a first byte of 0x62 becomes 0x26.
        nal[0] = static_cast<uint8_t>(((fuHead & 0x3Fu) << 1) | (data[at] & 0x01u));
        nal[1] = data[at + 1];
    } else {
        // Importance comes from the indicator and type from the FU header: 0x7C and 0x85 give 0x60
        // | 0x05 = 0x65, an IDR slice.
        nal[0] = static_cast<uint8_t>((data[at] & 0x60u) | (fuHead & 0x1Fu));
    }
    std::memcpy(nal + form.nalHead, data + at + form.fuOverhead, static_cast<size_t>(len - at - form.fuOverhead));
    m->audwCnt[kCntFuCopy] += 1u;
    // Start and end in one fragment make a complete unit, so it goes out at once and nothing is
    // left open.
    if ((fuHead & 0x40u) != 0u) {
        (void)Send(m, buf, rebuilt, FrameWordOf(buf));
    } else {
        m->pucFuBuf = buf;
        m->udwFuLen = static_cast<uint32_t>(rebuilt);
        m->bFuPending = 1u;
    }
    Return(m, data, len);
    return 0;
}

int32_t UnPackFu(Rfc3984Mgnt *m, uint8_t *data, int32_t len, int32_t at, uint32_t lost, const UnpackForm &form)
{
    const int chn = static_cast<int>(m->udwChn);
    const int32_t payload = len - at;
    // The length is tested first because the FU header may not exist in a short packet.
    const bool start = payload > form.fuOverhead && (data[at + form.fuOverhead - 1] & 0x80u) != 0u;
    if (lost > 0u && m->bFuPending != 0u) {
        RFC_PRINT(m, RFC_ERROR_LEVEL, "Rfc3984UnPackFuA: Chn %d find lost pkt(%d), have fus, buf still not find fu-end! \n",
                  chn, static_cast<int>(lost));
        // The sequence counter is not skipped again, as Admit has added the loss. The drop hint
        // goes out only if the start had already been forwarded; otherwise handing back the held
        // start is enough.
        BreakFu(m, false, "Rfc3984UnPackFuA: Chn %d find lost pkt(%d), Discard it\n", static_cast<int32_t>(lost));
        // The start of the next unit after the gap opens that unit instead of being lost too.
        if (!start) {
            Return(m, data, len);
            return static_cast<int32_t>(RFC3984_ERR_FU);
        }
    }
    if (payload <= form.fuOverhead) {
        RFC_PRINT(m, RFC_ERROR_LEVEL,
                  form.h265 ? "H265UnPackFuA: error! Chn %d nal length (%d, %d) is invalid! \n"
                            : "Rfc3984UnPackFuA: error! Chn %d nal length (%d, %d) is invalid! \n",
                  chn, static_cast<int>(len), static_cast<int>(payload));
        Return(m, data, len);
        BreakFu(m, false, nullptr, 0);
        return static_cast<int32_t>(RFC3984_ERR_FU);
    }
    const uint8_t fuHead = data[at + form.fuOverhead - 1];
    if ((fuHead & 0x80u) != 0u) {
        return UnPackFuStart(m, data, len, at, lost, form);
    }
    // A middle or end fragment without its start cannot be used. With no loss reported, one output
    // number is skipped so that the missing unit still shows as a gap.
    if (m->bFuPending == 0u) {
        RFC_PRINT(m, RFC_ERROR_LEVEL, "Rfc3984UnPackFuA: error! Chn %d receive a mid or end FU-A(e=%d), but pre FUs data is invalid!\n",
                  chn, static_cast<int>((fuHead >> 6) & 1u));
        Return(m, data, len);
        BreakFu(m, lost == 0u, nullptr, 0);
        return static_cast<int32_t>(RFC3984_ERR_FU);
    }
    // The second fragment releases the held start. The start took its number when it was rebuilt
    // and nothing was numbered since, so the two go out as N and N+1.
    if (m->pucFuBuf != nullptr && m->bStartFwd == 0u) {
        uint8_t *start = m->pucFuBuf;
        m->pucFuBuf = nullptr;
        (void)Send(m, start, static_cast<int32_t>(m->udwFuLen), FrameWordOf(start));
        m->bStartFwd = 1u;
    }
    // Later fragments travel in their own input buffer with the FU headers intact; only the
    // sequence number is rewritten.
    PutBe16(data + 2, NextOutSeq(m));
    RFC_PRINT(m, RFC_DETAIL_LEVEL, form.fuTrace, m->udwChn, Be16(data + 2), Be32(data + 4), MarkerOf(data));
    (void)Send(m, data, len, FrameWordOf(data));
    // bStartFwd stays set here on purpose of the flow above: the next start fragment resets it.
    if ((fuHead & 0x40u) != 0u) {
        m->bFuPending = 0u;
        m->udwFuLen = 0u;
    }
    return 0;
}

// Steps common to both depacketisers: checks, frame word, loss and the I-frame request, the
// sequence bookkeeping. Returns false when the packet was refused (rc then holds the result).
bool Admit(Rfc3984Mgnt *m, uint8_t *data, int32_t len, const UnpackForm &form, uint32_t *lost, int32_t *rc)
{
    if (data == nullptr) {
        RFC_PRINT(m, RFC_ERROR_LEVEL, "%s: Chn %d pucRtpData is null!\r\n", form.process, static_cast<int>(m->udwChn));
        *rc = static_cast<int32_t>(RFC3984_ERR_NULL_DATA);
        return false;
    }
    if (len < static_cast<int32_t>(RFC3984_RTP_HEAD_LEN)) {
        VM_TRACE(JBXV_TRACE_ERROR, "sdwRtpLtn is invalid!");
        Return(m, data, len);
        *rc = static_cast<int32_t>(RFC3984_ERR_SHORT);
        return false;
    }
    // Also the frame word BreakFu uses for its drop hint, so the hint carries the value of the
    // packet being handled now.
    m->udwLastFrameWord = FrameWordOf(data);
    VM_TRACE(JBXV_TRACE_DEBUG, form.h265 ? "recv: 3984 h265 ssrc[%u]" : "recv: 3984 h264 ssrc[%u]",
             m->udwLastFrameWord);
    // The loss is counted modulo 65536: after 65534, number 1 gives 2 lost packets (65535 and 0).
    // The first packet reports none. A repeated number would give 65535, so input has to be
    // ordered and free of duplicates.
    const uint32_t seq = Be16(data + 2);
    *lost = m->udwPreSeqNo == RFC3984_NOT_SEEDED ? 0u : (seq - m->udwPreSeqNo - 1u) & 0xFFFFu;
    bool pacsiAfterGap = false;
    if (*lost > 0u) {
        bool exempt;
        if (form.h265) {
            exempt = Rfc3894IsH265VpsPkg(data, len) != 0u;
        } else {
            pacsiAfterGap = Rfc3894IsPacsiPkg(data, len) != 0u;
            exempt = pacsiAfterGap || Rfc3894IsSpsPkg(data, len) != 0u;
        }
        // Before a parameter packet the gap is only traced: no I-frame request and no entry in the
        // loss counter. The output numbers still jump by the loss, except for PACSI.
        if (exempt) {
            VM_TRACE(JBXV_TRACE_WARN, "RFC3984 DecNo %u lost %u packets before a parameter packet, PreSeqNum(%d), CurSeqNum(%d)",
                     m->udwDecNo, *lost, static_cast<int>(m->udwPreSeqNo), static_cast<int>(seq));
        } else {
            if (JBXV_GetCodecRecvFullIFrameFlag(m->udwDecNo) == 1u) {
                JBXV_CodecSetRecvFullIFrame(m->udwDecNo, 0u);
            }
            VM_TRACE(JBXV_TRACE_ERROR,
                     "RFC3984 DecNo %u check lost packets! udwLostPkt[%u], PreSeqNum(%d), CurSeqNum(%d)!",
                     m->udwDecNo, *lost, static_cast<int>(m->udwPreSeqNo), static_cast<int>(seq));
            (void)Rfc3984IFrameReq(m, 1u);
            RFC_PRINT(m, RFC_ERROR_LEVEL, "%s: DecNo %u Chn %d lost %d packets, PreSeqNum(%d), CurSeqNum(%d)!\n",
                      form.process, m->udwDecNo, static_cast<int>(m->udwChn), static_cast<int>(*lost),
                      static_cast<int>(m->udwPreSeqNo), static_cast<int>(seq));
            m->audwCnt[kCntLostPkt] += *lost;
        }
    }
    (void)Rfc3984IFrameReq(m, 0u);
    // After a gap, a PACSI packet leaves both counters alone, so the gap is measured again on the
    // next packet: last 10, PACSI 13, then 14 reports 3 lost. That packet can then trigger the
    // I-frame request.
    if (!pacsiAfterGap) {
        m->udwOutSeqNo = m->udwOutSeqNo == RFC3984_NOT_SEEDED ? seq : (m->udwOutSeqNo + *lost) & 0xFFFFu;
        m->udwPreSeqNo = seq;
    }
    const int32_t at = static_cast<int32_t>(RFC3984_RTP_HEAD_LEN + 4u * CcOf(data));
    // At least one byte must follow the NAL header, which lets the callers read the type without
    // another check. It comes after the bookkeeping, so a refused packet's number is not later
    // taken for a loss.
    if (len <= at + form.nalHead) {
        VM_TRACE(JBXV_TRACE_ERROR, "sdwRtpLtn is invalid!");
        Return(m, data, len);
        *rc = static_cast<int32_t>(RFC3984_ERR_SHORT);
        return false;
    }
    return true;
}

// A packet other than a fragment while a fragmented unit is open.
void NonFuWhilePending(Rfc3984Mgnt *m, uint32_t type, uint32_t lost, const UnpackForm &form)
{
    if (m->bFuPending == 0u && m->pucFuBuf == nullptr) {
        return;
    }
    RFC_PRINT(m, RFC_ERROR_LEVEL, "%s: Chn %d have FUs data, but now receive a Non-FU pkt, nal_type = %d!\n",
              form.process, static_cast<int>(m->udwChn), static_cast<int>(type));
    // Runs before the new packet is handled, so the consumer learns of the broken unit before it
    // receives the next one.
    BreakFu(m, lost == 0u,
            form.h265 ? "Rfc3984UnPackProcessH265: Chn %d have lost packet, Discard it!\n"
                      : "Rfc3984UnPackProcessH264: Chn %d have lost packet, Discard it!\n",
            0);
}

// Counts and gives back a packet that is not passed on. No output number is used, so the consumer
// sees no gap for it.
int32_t Refuse(Rfc3984Mgnt *m, uint8_t *data, int32_t len)
{
    m->audwCnt[kCntDiscard] += 1u;
    Return(m, data, len);
    return static_cast<int32_t>(RFC3984_ERR_UNSUPPORTED);
}

}  // namespace

int32_t UnPackProcessH264(Rfc3984Mgnt *m, uint8_t *data, int32_t len)
{
    uint32_t lost = 0u;
    int32_t rc = 0;
    if (!Admit(m, data, len, kH264, &lost, &rc)) {
        return rc;
    }
    const int32_t at = static_cast<int32_t>(RFC3984_RTP_HEAD_LEN + 4u * CcOf(data));
    const uint32_t type = data[at] & 0x1Fu;
    if (type != kFuA) {
        NonFuWhilePending(m, type, lost, kH264);
    }
    const int chn = static_cast<int>(m->udwChn);
    if (type == kStapA) {
        return UnPackStap(m, data, len, at, kH264);
    }
    // Dropped as a normal event with result 0, unlike the refused types below. It takes no output
    // number, yet a fragmented unit open at this point has already been broken off above.
    if (type == kPacsi) {
        m->audwCnt[kCntPacsi] += 1u;
        RFC_PRINT(m, RFC_DETAIL_LEVEL, "Rfc3984UnPackProcessH264: Chn %d discard rfc3984 packet mode: nal_type = %d!\n",
                  chn, static_cast<int>(type));
        Return(m, data, len);
        return 0;
    }
    if (type == kFuA) {
        return UnPackFu(m, data, len, at, lost, kH264);
    }
    // Plain NAL units. What remains beyond this test is 25 to 27, 29 and 31, which are refused.
    if (type <= 23u) {
        return SendOneRtp(m, data, len, RFC3984_IN_RTP, 0u, 0u);
    }
    RFC_PRINT(m, RFC_ERROR_LEVEL, "Rfc3984UnPackProcessH264: Chn %d don't support rfc3984 packet mode: nal_type = %d!\n",
              chn, static_cast<int>(type));
    return Refuse(m, data, len);
}

int32_t UnPackProcessH265(Rfc3984Mgnt *m, uint8_t *data, int32_t len)
{
    uint32_t lost = 0u;
    int32_t rc = 0;
    if (!Admit(m, data, len, kH265, &lost, &rc)) {
        return rc;
    }
    const int32_t at = static_cast<int32_t>(RFC3984_RTP_HEAD_LEN + 4u * CcOf(data));
    // The H.265 type sits in six bits above the lowest one: a first byte of 0x40 gives 32.
    const uint32_t type = (data[at] >> 1) & 0x3Fu;
    if (type != kH265Fu) {
        NonFuWhilePending(m, type, lost, kH265);
    }
    const int chn = static_cast<int>(m->udwChn);
    if (type == kH265Ap) {
        return UnPackStap(m, data, len, at, kH265);
    }
    if (type == kH265Fu) {
        return UnPackFu(m, data, len, at, lost, kH265);
    }
    // Prefix SEI is refused and counted as discarded, although its type is an ordinary one; other
    // types below 48 are passed on.
    if (type == kH265PrefixSei) {
        RFC_PRINT(m, RFC_NOTE_LEVEL, "Rfc3984UnPackProcessH265: Chn %d unpack a SEI packet ! Lost.\n", chn);
        return Refuse(m, data, len);
    }
    if (type >= kH265FirstUnsupported) {
        RFC_PRINT(m, RFC_ERROR_LEVEL, "Rfc3984UnPackProcessH265: Chn %d don't support rfc3984 packet mode: nal_type = %d!\n",
                  chn, static_cast<int>(type));
        return Refuse(m, data, len);
    }
    return SendOneRtp(m, data, len, RFC3984_IN_RTP, 0u, 0u);
}

}  // namespace rfc3984
