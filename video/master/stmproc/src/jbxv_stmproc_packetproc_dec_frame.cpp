// The packets the depacketiser passes on for an H.264 or H.265 receive channel collected into
// decoder frames: each NAL unit behind a 4-byte start code (fragments appended without one) in
// one frame buffer with a 40-byte header, the frame's start and end decided per packet, each
// finished frame sent to the decoder-stream task as 0x601D. Every buffer goes back on every path.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "jbxv_codec_ctrl.h"
#include "jbxv_stmproc_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_task_msg.h"
#include "vyra_video_vdm_interface.h"

namespace {

// Turns a run of RTP packets into whole frames. PreProcess reads the facts of a packet, Collect
// decides whether it starts a frame, and the packet then opens a buffer in
// JBXVStmProcUnpackRtp2RawStmBegin or is appended in JBXVStmProcUnpackRtp2RawStmNotBegin. A frame
// goes to the decoder when its marker arrives, where FrameEnds trusts the marker, or else when the
// next frame starts. The channel's stRawStmInfo holds the state between packets: a non-null
// pucFrameBuf means a frame is open, and udwCurDataSize is the write position, counted with the
// 40-byte header.
constexpr uint32_t kRtpHeaderLen = 12u;
constexpr uint32_t kFrameHeaderLen = 40u;
constexpr uint32_t kFrameBufSize = 1536000u;
constexpr uint32_t kProtoH264 = 2u;
constexpr uint32_t kProtoH265 = 3u;
constexpr uint32_t kPacsi = 30u;
// PreProcess's third result beside 0 and 1: the packet buffer has already gone back, so the caller
// must not return it a second time.
constexpr uint32_t kConsumed = 0x4000001u;
constexpr uint32_t kThinDrops = 1000u;
constexpr uint32_t kMarkerOs = 8u;
constexpr uint16_t kMsgToDecoder = 0x601Du;
const uint8_t kStartCode[4] = {0u, 0u, 0u, 1u};

// Shared by all channels, so the thinned log counts drops across them; hence atomic.
std::atomic<uint32_t> g_dropLogs{0u};

const JbxvDecProcCfg &Cfg(const StmProcRecvChn *c)
{
    return *reinterpret_cast<const JbxvDecProcCfg *>(c->stDecConfig);
}

uint32_t Be32(const uint8_t *p)
{
    // The casts come before the shifts because a byte of 0x80 or more shifted by 24 would overflow
    // a signed int.
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// Copied byte by byte in the host's order, so the target needs no alignment.
void PutU32(uint8_t *at, uint32_t v)
{
    std::memcpy(at, &v, sizeof v);
}
void PutU16(uint8_t *at, uint32_t v)
{
    const auto w = static_cast<uint16_t>(v);
    std::memcpy(at, &w, sizeof w);
}

// Hands a packet back to the channel's buffer pool; a negative length is passed on as 0 rather
// than as a huge unsigned number.
void ReturnPacket(StmProcRecvChn *c, uint8_t *pkt, int32_t length)
{
    (void)c->pfnRtnBuf(pkt, static_cast<uint32_t>(length > 0 ? length : 0), JBXV_BUFFER_QSDE);
}

// What PreProcess learns about one packet. `outer` is the type in the packet's own header, `inner`
// that of the unit inside an aggregate or a fragment; for a single unit both are the same.
struct PacketFacts {
    bool fu = false;
    uint32_t inner = 0;
    uint32_t csrc = 0;
    uint32_t timestamp = 0;
    // Bytes between the RTP header and a fragment's data: 2 for H.264, 3 for H.265, 0 when the
    // packet is no fragment.
    uint32_t fuHeader = 0;
    uint32_t marker = 0;
    uint32_t outer = 0;
    uint32_t tsDiff = 0;
    bool frameStart = true;
};

// The parameter-set lengths recorded for an inner type.
void RecordLength(StmProcRecvChn *c, uint32_t inner, uint32_t len)
{
    // The lengths end up in the frame header. Closing or sending a frame does not clear them, so a
    // frame without parameter sets carries the lengths noted last.
    StmProcRecvRawStmInfo &r = c->stRawStmInfo;
    if (inner == 7u || inner == 33u) {
        r.udwSpsLen = len;
    } else if (inner == 8u || inner == 34u) {
        r.udwPpsLen = len;
    } else if (inner == 32u) {
        r.udwVpsLen = len;
    }
}

// Gives the open frame back unsent. Clearing the pointer makes a second call harmless; the
// timestamp and mark are left for the caller to reset.
void CloseFrame(StmProcRecvChn *c)
{
    StmProcRecvRawStmInfo &r = c->stRawStmInfo;
    if (r.pucFrameBuf != nullptr) {
        (void)c->pfnRtnBuf(r.pucFrameBuf, kFrameBufSize, JBXV_BUFFER_QIDE);
        r.pucFrameBuf = nullptr;
    }
    r.udwCurDataSize = 0u;
}

// Returns 0 with the facts filled in, 1 when the packet is unusable and still the caller's to
// return, or kConsumed when it has been returned here.
uint32_t PreProcess(StmProcRecvChn *c, uint8_t *pkt, int32_t length, PacketFacts *f)
{
    const uint32_t proto = Cfg(c).udwDecProto;
    if (proto != kProtoH264 && proto != kProtoH265) {
        VM_LOG_ERR("Not supported proto %u!", proto);
        return 1u;
    }
    const auto len = static_cast<uint32_t>(length);
    if (len < kRtpHeaderLen) {
        return 1u;
    }
    f->csrc = 4u * (pkt[0] & 0x0Fu);
    const uint32_t off = kRtpHeaderLen + f->csrc;
    if (off >= len) {
        return 1u;
    }
    f->timestamp = Be32(pkt + 4);
    f->marker = (pkt[1] & 0x80u) != 0u ? 1u : 0u;
    const bool h265 = proto == kProtoH265;
    f->outer = h265 ? (pkt[off] >> 1) & 63u : pkt[off] & 0x1Fu;
    f->inner = f->outer;
    // Yields -1 past the packet's end, so a truncated aggregate or fragment gets inner type 0
    // instead of a read beyond the buffer.
    auto at = [&](uint32_t i) -> int32_t { return off + i < len ? pkt[off + i] : -1; };
    if (!h265 && f->outer == 24u) {
        f->inner = at(3) >= 0 ? static_cast<uint32_t>(at(3)) & 0x1Fu : 0u;
    } else if (!h265 && f->outer == 28u) {
        f->fu = true;
        f->fuHeader = 2u;
        f->inner = at(1) >= 0 ? static_cast<uint32_t>(at(1)) & 0x1Fu : 0u;
    } else if (h265 && f->outer == 48u) {
        f->inner = at(4) >= 0 ? (static_cast<uint32_t>(at(4)) >> 1) & 63u : 0u;
    } else if (h265 && f->outer == 49u) {
        f->fu = true;
        f->fuHeader = 3u;
        f->inner = at(2) >= 0 ? static_cast<uint32_t>(at(2)) & 0x3Fu : 0u;
    }
    const uint32_t cur = c->stRawStmInfo.udwCurFrmTimeStamp;
    // The distance in either direction, taken before Collect moves the current timestamp: 93000
    // against 90000 gives 3000. After a dropped frame the current value is 0, and the difference
    // is the whole timestamp.
    f->tsDiff = f->timestamp >= cur ? f->timestamp - cur : cur - f->timestamp;
    // A PACSI unit describes the units next to it and holds no picture data for the decoder, so it
    // ends here.
    if (!h265 && f->outer == kPacsi) {
        SP_TRACE(JBXV_TRACE_DEBUG, "JBXVStmProcUnpackH264Rtp2RawStm: Chn %d receive a PACSI prefix NALU, discard!\n",
                 static_cast<int>(c->stChnPublic.udwChnID));
        ReturnPacket(c, pkt, length);
        return kConsumed;
    }
    return 0u;
}

// Whether the marker bit may close a frame at once. Where it may not, for instance stream type 0
// with udwSecCap 1, the frame stays open until the start of the next one sends it.
bool FrameEnds(const StmProcRecvChn *c, uint32_t marker)
{
    if (JbxvStmProcMirrorDecOn() || VideoVdmGetSystemOs() == kMarkerOs) {
        return marker != 0u;
    }
    const JbxvDecProcCfg &cfg = Cfg(c);
    switch (cfg.streamType) {
    case 2u:
    case 3u:
        return marker != 0u;
    case 0u:
        return marker != 0u && (cfg.udwSecCap == 3u || cfg.udwSecCap == 4u || cfg.udwSecCap == 5u);
    default:
        return false;
    }
}

// The shared body of both protocols after pre-processing.
uint32_t Collect(StmProcRecvChn *c, uint8_t *pkt, int32_t length, PacketFacts &f, bool h265)
{
    StmProcRecvRawStmInfo &r = c->stRawStmInfo;
    if (f.inner == 5u || (h265 && f.inner >= 19u && f.inner <= 21u)) {
        JBXV_GetSysTimeEx(&c->stRunInfo.stLastIFTime);
    }
    const bool paramStart = h265 ? f.inner == 32u : f.inner == 7u;
    // A new parameter set while a frame is open whose last packet had no marker: that frame's end
    // is missing, so it is given back instead of being sent.
    if (paramStart && r.pucFrameBuf != nullptr && r.udwLastFlag == 0u) {
        if (r.udwLastByte != 0u || JBXV_GetCodecRecvFullIFrameFlag(Cfg(c).udwDecNo) != 0u) {
            VM_LOG_WARN("Haven't recv mark package of pre frame, discard current RawStmBuf!");
        } else {
            VM_LOG_WARN("Codec haven't recv I frame yet, current RawStmBuf should be sent!");
        }
        CloseFrame(c);
        r.udwCurFrmTimeStamp = 0u;
        r.udwCurFrmMark = 0u;
    }
    // Stored after the test above, which needs the marker of the packet before this one.
    r.udwLastFlag = f.marker;
    uint32_t start = 1u;
    const uint32_t rc = h265 ? JBXVStmProcH265CheckFrameStart(f.outer, r.udwPreRtpNaluType, f.csrc, pkt, &start,
                                                              static_cast<uint32_t>(length))
                             : JBXVStmProcCheckFrameStart(f.outer, r.udwPreRtpNaluType, f.csrc, pkt, &start,
                                                          static_cast<uint32_t>(length));
    if (rc != 0u) {
        VM_LOG_ERR("fail to check Frame Start!\n");
    }
    f.frameStart = start != 0u;
    // A fragment continues its unit: the type the next packet is judged against is the unit's
    // (a fragmented SEI before an IDR would otherwise part the IDR from its access unit).
    r.udwPreRtpNaluType = f.fu ? f.inner : f.outer;
    // Remembers whether this packet belonged to an I-frame or its parameter sets; the check at the
    // next parameter set reads it.
    r.udwLastByte = h265 ? (f.inner >= 19u && f.inner <= 21u) || (f.inner >= 32u && f.inner <= 34u)
                         : (f.inner == 5u || f.inner == 7u || f.inner == 8u);
    // Appending needs both an open frame and a packet that continues it. With no frame open, even
    // a packet that is no frame start goes to Begin.
    if (r.pucFrameBuf != nullptr && !f.frameStart) {
        (void)JBXVStmProcUnpackRtp2RawStmNotBegin(c, pkt, length, &f.fu, f.inner, f.csrc, f.fuHeader);
    } else {
        uint32_t result = 0;
        if (JBXVStmProcUnpackRtp2RawStmBegin(c, pkt, length, f.frameStart ? 1u : 0u, f.fu, f.inner, f.csrc,
                                             f.timestamp, f.marker, &result) != 0u) {
            // Begin has already returned the packet buffer on this path.
            return 1u;
        }
    }
    // The pointer is tested again because either step above may have closed the frame on an error.
    if (FrameEnds(c, f.marker) && r.pucFrameBuf != nullptr) {
        if (JBXVStmProcSendRawStm2Dec(c, f.tsDiff) != 0u) {
            VM_LOG_ERR(h265 ? "JBXVStmProcUnpackH265Rtp2RawStm: fail to send raw stm to dec!\n"
                            : "JBXVStmProcUnpackH264Rtp2RawStm: fail to send raw stm to dec!\n");
        }
        r.pucFrameBuf = nullptr;
        // The sender leaves the size as it is on success, so it is reset here; otherwise the next
        // frame would inherit a stale write position.
        r.udwCurDataSize = 0u;
        r.udwCurFrmTimeStamp = f.timestamp;
        r.udwCurFrmMark = f.marker;
    }
    return 0u;
}

// Run when the depacketiser reports a loss in place of a packet. Resetting the timestamp, mark and
// last marker lets the next packet begin from a fresh state; the loss is counted even when no
// frame was open.
void DropOpenFrame(StmProcRecvChn *c, bool everyTime)
{
    StmProcRecvRawStmInfo &r = c->stRawStmInfo;
    CloseFrame(c);
    r.udwCurFrmTimeStamp = 0u;
    r.udwCurFrmMark = 0u;
    r.udwLastFlag = 0u;
    ++r.udwLostFrameNum;
    // Counted before the branch, so the drops that are logged every time also advance the count
    // that thins the others.
    const uint32_t n = g_dropLogs.fetch_add(1u, std::memory_order_relaxed);
    if (everyTime) {
        VM_LOG_WARN("Check not full frame stm! Discard it!LostNum[%d]\n", static_cast<int>(r.udwLostFrameNum));
    } else if (n % kThinDrops == 0u) {
        VM_LOG_WARN("Check not full frame stm!Discard it!LostNum[%d]\n", static_cast<int>(r.udwLostFrameNum));
    }
}

}  // namespace

uint32_t JBXVStmProcCheckFrameStart(uint32_t outer, uint32_t pre, uint32_t csrc, const uint8_t *pkt, uint32_t *start,
                                    uint32_t length)
{
    if (pkt == nullptr || start == nullptr) {
        return 1u;
    }
    // Offset of the first slice-header byte, behind a one-byte unit header or a fragment's two
    // bytes. That header begins with the first macroblock number in Exp-Golomb code, where 0 is a
    // single 1 bit, so a set top bit marks a picture's first slice.
    const uint32_t at = kRtpHeaderLen + csrc + (outer == 28u ? 2u : 1u);
    auto firstBit = [&]() { return (pkt[at] & 0x80u) != 0u; };
    // The parameter sets and the SEI are exempt because their rules look at the previous type
    // alone and do not read that byte.
    if (outer != 7u && outer != 8u && outer != 6u && at >= length) {
        SP_TRACE(JBXV_TRACE_DEBUG, "length is invalid!");
        *start = 0u;
        return 0u;
    }
    bool s;
    switch (outer) {
    case 7u:
        // Keeps an access unit together. For types 1, 7, 8, 5 the SPS follows a slice and starts a
        // frame; the PPS after 7 and the IDR slice after 8 do not.
        s = pre != 6u && pre != 7u && pre != 8u;
        break;
    case 8u:
        s = pre != 7u && pre != 8u;
        break;
    case 5u:
        // An IDR slice starts a frame by itself when no parameter set or SEI came before it. Its
        // second slice follows type 5 but has a first macroblock above 0, so it continues.
        s = pre != 6u && pre != 7u && pre != 8u && firstBit();
        break;
    case 6u:
        s = false;
        break;
    case 28u:
        // Both the start bit in the fragment header and the first-slice bit must be set: 0x85
        // followed by 0x88 starts a frame, 0x05 followed by anything does not.
        s = (pkt[at - 1u] & 0x80u) != 0u && firstBit();
        break;
    default:
        s = firstBit();
        break;
    }
    *start = s ? 1u : 0u;
    return 0u;
}

uint32_t JBXVStmProcH265CheckFrameStart(uint32_t outer, uint32_t pre, uint32_t csrc, const uint8_t *pkt,
                                        uint32_t *start, uint32_t length)
{
    if (pkt == nullptr || start == nullptr) {
        return 1u;
    }
    // A prefix SEI belongs to the access unit it leads, as an H.264 SEI does: it never starts a
    // frame and does not end the parameter sets' run (else a picture after a prefix SEI would be
    // sent apart from its parameter sets).
    const bool preParam = pre == 32u || pre == 33u || pre == 34u || pre == 39u;
    // One byte further than for H.264, since the unit header has two bytes. The top bit there is
    // the flag for the first slice segment of a picture.
    const uint32_t at = kRtpHeaderLen + csrc + (outer == 49u ? 3u : 2u);
    // A packet that ends before the slice header is treated as no start; the three parameter-set
    // types are judged without it.
    const bool has = at < length;
    bool s;
    if (outer == 39u) {
        s = false;
    } else if (outer == 32u || outer == 33u || outer == 34u) {
        // After a slice of type 1 a VPS starts a frame; the SPS, PPS and IDR behind it follow a
        // parameter set and so join that frame.
        s = !preParam;
    } else if (outer >= 19u && outer <= 21u) {
        s = !preParam && has && (pkt[at] & 0x80u) != 0u;
    } else if (outer == 49u) {
        s = has && (pkt[at - 1u] & 0x80u) != 0u && (pkt[at] & 0x80u) != 0u;
    } else {
        s = has && (pkt[at] & 0x80u) != 0u;
    }
    *start = s ? 1u : 0u;
    return 0u;
}

uint32_t JBXVStmProcUnpackRtp2RawStmBegin(StmProcRecvChn *c, uint8_t *pkt, int32_t length, uint32_t frameStart,
                                          bool fu, uint32_t inner, uint32_t csrc, uint32_t timestamp, uint32_t marker,
                                          uint32_t *result)
{
    StmProcRecvRawStmInfo &r = c->stRawStmInfo;
    *result = 0u;
    // The new packet starts a frame, so the one still open is complete: it is sent first, with the
    // distance between the two timestamps.
    if (frameStart != 0u && r.pucFrameBuf != nullptr) {
        const uint32_t cur = r.udwCurFrmTimeStamp;
        if (JBXVStmProcSendRawStm2Dec(c, timestamp >= cur ? timestamp - cur : cur - timestamp) != 0u) {
            VM_LOG_ERR("JBXVStmProcUnpackRtp2RawStmBegin: fail to send raw stm to dec!\n");
            *result = 1u;
        }
        // The sender has already handed the buffer over or given it back, so it is merely
        // forgotten here, not returned.
        r.pucFrameBuf = nullptr;
        r.udwCurDataSize = 0u;
        r.udwCurFrmTimeStamp = timestamp;
        r.udwCurFrmMark = 0u;
    }
    if (fu) {
        // A middle or last fragment cannot open a frame.
        VM_LOG_ERR("JBXVStmProcUnpackRtp2RawStmBegin: error! a fu-a pkt found in start of frame! udwDecNo %d, "
                   "\nudwTimeStamp %d, udwCurFrmTimeStamp %d, pktNum %d.\n",
                   static_cast<int>(Cfg(c).udwDecNo), static_cast<int>(timestamp),
                   static_cast<int>(r.udwCurFrmTimeStamp), static_cast<int>((pkt[2] << 8) | pkt[3]));
        ReturnPacket(c, pkt, length);
        return 1u;
    }
    // Passed by address: the size wanted goes in, and the call can change it.
    uint32_t size = kFrameBufSize;
    auto *frame = static_cast<uint8_t *>(c->pfnGetBuf(&size, JBXV_BUFFER_QIDE));
    if (frame == nullptr) {
        ReturnPacket(c, pkt, length);
        // Without a buffer the packet is lost and what depends on it cannot be decoded, so an
        // I-frame is wished for with 1, which is remembered even inside the time gap.
        JBXVStmDecReqIFrameProc(c, 1u);
        VM_LOG_WARN("stmproc dec[%u] REQUEST_I_FRAME", Cfg(c).udwDecNo);
        return 1u;
    }
    // Passes 0: it asks for nothing new, but every opened frame thereby gives an earlier I-frame
    // wish its chance to go out.
    JBXVStmDecReqIFrameProc(c, 0u);
    r.pucFrameBuf = frame;
    r.udwCurFrmMark = marker;
    std::memcpy(frame + kFrameHeaderLen, kStartCode, sizeof kStartCode);
    // Signed, so a packet no longer than its header shows up as 0 or less and is caught before the
    // copy.
    const int32_t payload = length - static_cast<int32_t>(kRtpHeaderLen + csrc);
    if (payload <= 0) {
        VM_LOG_ERR("JBXVStmProcUnpackRtp2RawStmBegin: rtp packet length %u error. udwDecNo %u.\n",
                   static_cast<uint32_t>(length), Cfg(c).udwDecNo);
        // Closes the frame just opened; the failure is told through `result` while the return
        // value stays 0.
        CloseFrame(c);
        *result = 1u;
        ReturnPacket(c, pkt, length);
        return 0u;
    }
    RecordLength(c, inner, static_cast<uint32_t>(payload));
    std::memcpy(frame + kFrameHeaderLen + 4u, pkt + kRtpHeaderLen + csrc, static_cast<size_t>(payload));
    // Counts the header and start code too: 1000 payload bytes give 1044, which is where the next
    // packet is written.
    r.udwCurDataSize = static_cast<uint32_t>(payload) + kFrameHeaderLen + 4u;
    ReturnPacket(c, pkt, length);
    return 0u;
}

uint32_t JBXVStmProcUnpackRtp2RawStmNotBegin(StmProcRecvChn *c, uint8_t *pkt, int32_t length, const bool *fu,
                                             uint32_t inner, uint32_t csrc, uint32_t fuHeader)
{
    JBXVStmProcStat(27u);
    StmProcRecvRawStmInfo &r = c->stRawStmInfo;
    // For a fragment its own headers are skipped as well, so the data joins the unit already in
    // the buffer: without CSRC entries 14 bytes for H.264, 15 for H.265.
    const uint32_t skip = kRtpHeaderLen + csrc + (*fu ? fuHeader : 0u);
    const int64_t bytes = static_cast<int64_t>(length) - skip;
    const uint32_t extra = *fu ? 0u : 4u;
    // Checked before anything is written, in 64 bits so the sum cannot wrap. At 1535000 a whole
    // unit of 1000 bytes needs 1536004 and is refused, while a fragment of 1000 bytes fits
    // exactly.
    if (bytes <= 0 || r.udwCurDataSize + static_cast<uint64_t>(bytes) + extra > kFrameBufSize) {
        if (bytes > 0) {
            VM_LOG_ERR("JBXVStmProcUnpackRtp2RawStmNotBegin: frm raw stm is too big, exceed %d! udwDecNo %d.\n",
                       static_cast<int>(kFrameBufSize), static_cast<int>(Cfg(c).udwDecNo));
        }
        // The whole frame goes, not just this packet, since what follows could not be joined to a
        // frame with a hole.
        CloseFrame(c);
        ReturnPacket(c, pkt, length);
        return 1u;
    }
    uint8_t *frame = r.pucFrameBuf;
    // A start code and a recorded length are for whole units; a fragment continues one, and a
    // start code there would split it.
    if (!*fu) {
        std::memcpy(frame + r.udwCurDataSize, kStartCode, sizeof kStartCode);
        r.udwCurDataSize += 4u;
        RecordLength(c, inner, static_cast<uint32_t>(bytes));
    }
    std::memcpy(frame + r.udwCurDataSize, pkt + skip, static_cast<size_t>(bytes));
    r.udwCurDataSize += static_cast<uint32_t>(bytes);
    ReturnPacket(c, pkt, length);
    return 0u;
}

// Takes the open frame in every case: on success the decoder task owns it, on failure it has been
// given back, and pucFrameBuf is null either way.
uint32_t JBXVStmProcSendRawStm2Dec(StmProcRecvChn *c, uint32_t tsDiff)
{
    StmProcRecvRawStmInfo &r = c->stRawStmInfo;
    JBXVStmProcRecvRecodeFrmNum(c);
    if (r.udwCurDataSize == 0u) {
        VM_LOG_ERR("udwCurDataSize is zero!\n");
        if (r.pucFrameBuf != nullptr) {
            CloseFrame(c);
            VM_LOG_ERR("RecvChn %d decNo %d fail to send raw stm! size is 0, buf return fail.\n",
                       static_cast<int>(c->stChnPublic.udwChnID), static_cast<int>(Cfg(c).udwDecNo));
        }
        return 1u;
    }
    // Advanced before the send, so a frame that fails to go out leaves a gap in the numbers.
    ++c->stRunInfo.udwFrameNo;
    uint8_t *h = r.pucFrameBuf;
    // Fixed offsets in the 40 bytes kept free in front of the data; changing one needs the same
    // change in the reader of the message.
    PutU32(h + 0, Cfg(c).udwDecNo);
    PutU32(h + 4, 0u);
    PutU32(h + 8, r.udwCurFrmTimeStamp);
    PutU32(h + 12, r.udwCurFrmMark);
    PutU32(h + 16, tsDiff);
    PutU32(h + 20, c->stRunInfo.udwFrameNo);
    PutU16(h + 24, r.udwSpsLen);
    PutU16(h + 26, r.udwPpsLen);
    PutU16(h + 28, r.udwVpsLen);
    PutU32(h + 36, c->frameSeq);
    SP_TRACE(JBXV_TRACE_DEBUG, "recv: raw frameSeq[%u]", c->frameSeq);
    JbxvStmProcMsg msg{};
    msg.ulSenderPid = TASKIDX_VSPR;
    msg.ulReceiverPid = TASKIDX_VDECSTM;
    msg.udwBufID = JBXV_BUFFER_QIDE;
    msg.MsgType = 1u;
    msg.usMsgID = kMsgToDecoder;
    // The message carries the buffer's address, not a copy, and the length beside it includes the
    // header.
    msg.ulParam1 = reinterpret_cast<uintptr_t>(h);
    msg.ulParam2 = r.udwCurDataSize;
    if (JBXVStmProcAdaptSendMsg(&msg, JBXV_GetLocalCpuId(), nullptr, 0) != 0u) {
        CloseFrame(c);
        VM_LOG_ERR("RecvChn %d decNo %d fail to send raw stm to dec %d", static_cast<int>(c->stChnPublic.udwChnID),
                   static_cast<int>(Cfg(c).udwDecNo), static_cast<int>(TASKIDX_VDECSTM));
        return 1u;
    }
    // The decoder task owns the frame now.
    r.pucFrameBuf = nullptr;
    return 0u;
}

// Returns the packet buffer or passes it to a step that does. A null or empty packet is the sign
// of a loss and drops the open frame.
uint32_t JBXVStmProcUnpackH264Rtp2RawStm(StmProcRecvChn *c, uint8_t *pkt, int32_t length)
{
    if (pkt == nullptr || length <= 0) {
        DropOpenFrame(c, false);
        return 0u;
    }
    PacketFacts f;
    const uint32_t pre = PreProcess(c, pkt, length, &f);
    if (pre == kConsumed) {
        return 0u;
    }
    // On this result PreProcess has left the buffer alone, so it is returned here.
    if (pre != 0u) {
        ReturnPacket(c, pkt, length);
        return 1u;
    }
    return Collect(c, pkt, length, f, false);
}

// Same path as for H.264, but each dropped frame is logged. PreProcess takes the protocol from the
// channel's configuration and Collect from the entry called, so the caller must pick the entry
// that matches udwDecProto.
uint32_t JBXVStmProcUnpackH265Rtp2RawStm(StmProcRecvChn *c, uint8_t *pkt, int32_t length)
{
    if (pkt == nullptr || length <= 0) {
        DropOpenFrame(c, true);
        return 0u;
    }
    PacketFacts f;
    const uint32_t pre = PreProcess(c, pkt, length, &f);
    if (pre == kConsumed) {
        return 0u;
    }
    if (pre != 0u) {
        VM_LOG_ERR("JBXVStmProcUnpackH265Rtp2RawStm: input args invalid!.\n");
        ReturnPacket(c, pkt, length);
        return 1u;
    }
    return Collect(c, pkt, length, f, true);
}
