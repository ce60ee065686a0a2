// The decisions the receive task makes per H.264 and H.265 packet: whether a packet after a
// gap is thrown away (by its NAL type, the channel's freeze behaviour and the decode frame
// mode), the I-frames it notices and reports, and the I-frame requests it sends, at most one
// per 500 ms until an I-frame report clears the wish. Every read of a packet stays inside it.
#include <atomic>
#include <cstdint>
#include <cstring>

#include "jbxv_codec_ctrl.h"
#include "jbxv_stmproc_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_task_msg.h"

// Decides per packet from the RTP header, the NAL type and the channel's state.
// JBXVStmIsNeedCheckDiscard tells whether gap checking applies to a channel, and
// JBXVStmDecCheckDiscardPackage then picks the codec and lets Decide accept or drop the packet. A
// gap also raises an I-frame request, which JBXVStmDecReqIFrameProc spaces out in time and
// JBXVStmDecReportIFrameToApp withdraws. All of them share the channel's work words, above all the
// last accepted sequence number, so a channel's packets must pass through one at a time. The frame
// mode below is global to all channels and is read atomically.
uint32_t g_ulJbxvDecodeFrameMode = 1u;

namespace {

constexpr uint32_t kRtpHeaderLen = 12u;
constexpr uint32_t kProtoH264 = 2u;
constexpr uint32_t kProtoH265 = 3u;
// Compared with <=, so a request passes from 500 ms after the last one: 1000 to 1499 is held back,
// 1000 to 1500 goes out.
constexpr uint32_t kReqGapMs = 499u;
constexpr uint32_t kReportGapMs = 3000u;
constexpr uint32_t kMasterDiscardCpu = 4u;
constexpr uint32_t kBaselineProfile = 66u;
// Also stands for a NAL type that lies past the packet's end; it matches none of the type rules,
// so such a packet falls through to the P-frame rule.
constexpr uint32_t kFirstMbUnknown = 0xFFFFFFFFu;

// A test's setting of mirrored decoding: -1 none (main control's setting), else 0 or 1.
std::atomic<int> g_mirrorDec{-1};

const JbxvDecProcCfg &Cfg(const StmProcRecvChn *c)
{
    return *reinterpret_cast<const JbxvDecProcCfg *>(c->stDecConfig);
}

// Returns a reference, so the callers both read and update the channel's work word through it.
uint32_t &Work(StmProcRecvChn *c, uint32_t word)
{
    return c->stRunInfo.udwWork[word];
}

// The low four bits of the first byte count the CSRC entries of 4 bytes: 0x82 gives 12 + 8 = 20.
// The callers compare the result with the length before they read there.
uint32_t PayloadOffset(const uint8_t *p)
{
    return kRtpHeaderLen + 4u * (p[0] & 0x0Fu);
}

uint32_t SeqOf(const uint8_t *p)
{
    return (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// The first unsigned Exp-Golomb value of the (at most) 32 bits from `at`: unknown when the packet
// ends before it is whole.
uint32_t FirstMb(const uint8_t *p, int32_t length, uint32_t at)
{
    // Worked example: the byte 0x28 is 00101000, two leading zeros, so the code is the five bits
    // 00101; its last two bits are 1, and the result is 3 + 1 = 4. A leading 1 bit gives 0. H.265
    // slices begin with a flag instead, so there 0 just means that the flag is set.
    uint32_t bits = 0;
    uint32_t n = 0;
    for (uint32_t i = 0; i < 4u && at + i < static_cast<uint32_t>(length); ++i) {
        bits = (bits << 8) | p[at + i];
        n += 8u;
    }
    // Must come before the shift below: with no byte read that would be a shift by 32, which is
    // undefined.
    if (n == 0u) {
        return kFirstMbUnknown;
    }
    bits <<= (32u - n);
    uint32_t zeros = 0;
    while (zeros < n && (bits & (0x80000000u >> zeros)) == 0u) {
        ++zeros;
    }
    // The code needs zeros + 1 + zeros bits. With all 32 bits present at most 15 zeros pass (31
    // bits), which also keeps the shifts below in range.
    if (2u * zeros + 1u > n) {
        return kFirstMbUnknown;
    }
    const uint32_t value = zeros == 0u ? 0u : (bits >> (32u - (2u * zeros + 1u))) & ((1u << zeros) - 1u);
    return (1u << zeros) - 1u + value;
}

// Passes 1, so a request that falls into the 500 ms gap is remembered instead of lost.
void Request(StmProcRecvChn *c, uint32_t seq, uint32_t nalType)
{
    VM_LOG_WARN("stmproc dec[%u] seq[%u] nalType[%u] REQUEST_I_FRAME", Cfg(c).udwDecNo, seq, nalType);
    JBXVStmDecReqIFrameProc(c, 1u);
}

// The hard rule: thrown away on a freezing channel or outside frame mode 2.
bool HardRule(bool freeze)
{
    return freeze || __atomic_load_n(&g_ulJbxvDecodeFrameMode, __ATOMIC_RELAXED) != 2u;
}

// Returns false for "not discarded" and moves the reference number, which closes the gap: the
// packet with the next number passes without looking at its type.
bool Accept(StmProcRecvChn *c, uint32_t seq)
{
    Work(c, JBXV_RECV_WORK_LAST_ACCEPTED) = seq;
    return false;
}

// Leaves the last accepted number alone, so the gap stays open and the following packets are
// judged by their type too, until one is accepted.
bool Discard(StmProcRecvChn *c)
{
    ++c->udwDiscardNum;
    return true;
}

// An SPS (H.264) or VPS (H.265) opens an I-frame: accepted after any gap.
bool OpensIFrame(uint32_t type, bool h265)
{
    return h265 ? type == 32u : type == 7u;
}
bool HardType(uint32_t type, bool h265)
{
    // H.265: the IDR and CRA pictures (19 to 21), SPS and PPS; H.264: the IDR slice and PPS. They
    // are useful only together with the SPS or VPS that opened the I-frame, which may have been
    // lost in the gap.
    return h265 ? (type == 19u || type == 20u || type == 21u || type == 33u || type == 34u) : (type == 5u || type == 8u);
}

// Returns true when the packet is to be thrown away. Needs at least one payload byte, which both
// callers check. The order matters: next in sequence, then a parameter set that opens an I-frame,
// then the request, then the drop rules by type.
bool Decide(StmProcRecvChn *c, const uint8_t *p, int32_t length, bool freeze, bool h265)
{
    const uint32_t off = PayloadOffset(p);
    const uint32_t seq = SeqOf(p);
    const uint32_t last = Work(c, JBXV_RECV_WORK_LAST_ACCEPTED);
    // The mask handles the 16-bit wrap: after 65535 the next number is 0. A repeated or late
    // packet is not the next number either and is handled like one after a gap.
    if (seq == ((last + 1u) & 0xFFFFu)) {
        return Accept(c, seq);
    }
    const uint32_t mode = __atomic_load_n(&g_ulJbxvDecodeFrameMode, __ATOMIC_RELAXED);
    // The H.265 type is the six bits below the top bit of a two-byte header: 0x40 gives 32. The
    // H.264 type is the low five bits of one byte: 0x67 gives 7.
    const uint32_t nal = h265 ? (p[off] >> 1) & 63u : p[off] & 0x1Fu;
    const uint32_t outMode = Cfg(c).OutputMode;
    uint32_t type = nal;
    uint32_t headerEnd = off + (h265 ? 2u : 1u);
    const bool aggregate = h265 ? nal == 48u : nal == 24u;
    const bool fragment = h265 ? nal == 49u : nal == 28u;
    if (aggregate) {
        // The first unit's header after the aggregation header and the unit size.
        const uint32_t at = off + (h265 ? 4u : 3u);
        type = at < static_cast<uint32_t>(length) ? (h265 ? (p[at] >> 1) & 63u : p[at] & 0x1Fu) : kFirstMbUnknown;
        headerEnd = at + (h265 ? 2u : 1u);
    } else if (fragment) {
        // The fragment header behind the unit header carries the type of the unit that was cut up,
        // and that type decides, not 28 or 49.
        const uint32_t at = off + (h265 ? 2u : 1u);
        type = at < static_cast<uint32_t>(length) ? (h265 ? p[at] & 0x3Fu : p[at] & 0x1Fu) : kFirstMbUnknown;
        headerEnd = at + 1u;
    }
    if (OpensIFrame(type, h265)) {
        SP_TRACE(JBXV_TRACE_INFO, "Receive a %s NAL! OutputMode[%u] bFreeze[%u] FrameMode[%u] DecNo[%u] Seq[%u]\n",
                 h265 ? "VPS" : "SPS", outMode, freeze ? 1u : 0u, mode, Cfg(c).udwDecNo, seq);
        return Accept(c, seq);
    }
    // Sent for the gap itself, whether the packet is kept or not; the packets accepted above have
    // returned before this.
    Request(c, seq, nal);
    if ((h265 && type == 39u && !fragment) || (!h265 && !aggregate && !fragment && type != 1u && !HardType(type, false))) {
        // An SEI after a gap (H.265), or an H.264 type without rule.
        return Discard(c);
    }
    // Example: after a gap an H.264 IDR slice is dropped on a freezing channel in any frame mode,
    // and kept on a channel that does not freeze when the mode is 2.
    if (HardType(type, h265)) {
        const bool drop = HardRule(freeze);
        if (fragment && !h265) {
            // An IDR picture can span many fragments, so the warning is written for the first and
            // then for one in 1000.
            const uint32_t n = Work(c, JBXV_RECV_WORK_FUA_LOG)++;
            if (n % 1000u == 0u) {
                VM_LOG_WARN("Discard FuA Idr Pkt dec[%u] seq[%u] nalType[%u] REQUEST_I_FRAME", Cfg(c).udwDecNo, seq,
                            nal);
            }
        } else {
            SP_TRACE(JBXV_TRACE_INFO, "OutputMode[%u] bFreeze[%u] FrameMode[%u] Seq[%u] NaluType[%u] FirstMb[%u] DecNo[%u]\n",
                     outMode, freeze ? 1u : 0u, mode, seq, type, FirstMb(p, length, headerEnd), Cfg(c).udwDecNo);
        }
        return drop ? Discard(c) : Accept(c, seq);
    }
    // The P-frame rule.
    const uint32_t firstMb = FirstMb(p, length, headerEnd);
    // The counter stands behind the && and so counts fragments alone; one in 100 is logged.
    if (fragment && Work(c, JBXV_RECV_WORK_PFRAME_LOG)++ % 100u == 0u) {
        VM_LOG_WARN("stmproc dec[%u] seq[%u] nalType[%u] REQUEST_I_FRAME cnt[%u]", Cfg(c).udwDecNo, seq, nal,
                    Work(c, JBXV_RECV_WORK_PFRAME_LOG));
    }
    SP_TRACE(JBXV_TRACE_INFO,
             "OutputMode[%u] bFreeze[%u] FrameMode[%u] pre[%u] cur[%u] Nalu[%u] ExtType[%u] FirstMb[%u] DecNo[%u]\n",
             outMode, freeze ? 1u : 0u, mode, last, seq, nal, type, firstMb, Cfg(c).udwDecNo);
    // A freezing channel shows nothing built on a missing reference: it drops P-frame data until
    // something else closes the gap.
    if (freeze) {
        return Discard(c);
    }
    if (mode != 0u) {
        return Accept(c, seq);
    }
    // In mode 0 decoding resumes at a picture's first slice: first macroblock 0 is accepted, while
    // 4 lies within a picture and is dropped.
    return firstMb == 0u ? Accept(c, seq) : Discard(c);
}

}  // namespace

// Once called, main control's setting is no longer consulted, because nothing stores -1 again.
void JbxvStmProcSeamSetMirrorDec(bool on)
{
    g_mirrorDec.store(on ? 1 : 0);
}

bool JbxvStmProcMirrorDecOn()
{
    // Loaded once, so both tests below see the same value even when the setting changes meanwhile.
    const int forced = g_mirrorDec.load();
    return forced >= 0 ? forced == 1 : JBXV_GetIsMirrorDec() == 1u;
}

// Output mode 1 freezes regardless of the rest; mode 0 does so for the three security values or
// stream type 2. Whatever is left, other modes included, follows the mirrored-decoding setting.
bool JBXVStmIsDecOutputModeFreeze(const StmProcRecvChn *chn)
{
    const JbxvDecProcCfg &cfg = Cfg(chn);
    if (cfg.OutputMode == 1u) {
        return true;
    }
    if (cfg.OutputMode == 0u && (cfg.udwSecCap == 3u || cfg.udwSecCap == 4u || cfg.udwSecCap == 5u || cfg.streamType == 2u)) {
        return true;
    }
    return JbxvStmProcMirrorDecOn();
}

bool JBXVStmIsH264BP(const StmProcRecvChn *chn)
{
    // Rests on what JBXVStmSetH264ProfileIdc took from the last SPS it saw, so that must run
    // before this for the answer to fit the stream.
    const bool bp = chn->profileIdc == kBaselineProfile;
    SP_TRACE(JBXV_TRACE_DEBUG, "DecNo[%u] profileIdc[%u] isBP[%u]", Cfg(chn).udwDecNo, chn->profileIdc, bp ? 1u : 0u);
    return bp;
}

// Example: a channel with the full-I-frame flag, svcFlag 1 and freezing is checked on CPU 4 for
// H.264 with profile 66, but not with profile 100; with svcFlag 0 it is checked whether it freezes
// or not.
bool JBXVStmIsNeedCheckDiscard(const StmProcRecvChn *chn)
{
    const JbxvDecProcCfg &cfg = Cfg(chn);
    const uint32_t cpu = JBXV_GetLocalCpuId();
    const bool full = JBXV_GetCodecRecvFullIFrameFlag(cfg.udwDecNo) != 0u;
    const bool freeze = JBXVStmIsDecOutputModeFreeze(chn);
    bool need;
    if (cfg.udwDecProto != kProtoH264 && cfg.udwDecProto != kProtoH265) {
        need = false;
    } else if (full && cfg.svcFlag == 0u) {
        need = true;
    } else if (!freeze) {
        need = false;
    } else if (!full) {
        need = true;
    } else if (cpu != kMasterDiscardCpu) {
        need = false;
    } else {
        need = cfg.udwDecProto == kProtoH264 && JBXVStmIsH264BP(chn);
    }
    SP_TRACE(JBXV_TRACE_DEBUG, "localCpuID[%u] DecNo[%u] IsSvc[%u] isCodecFullIFrame[%u] isFreeze[%u] isNeedCheck[%u]",
             cpu, cfg.udwDecNo, cfg.svcFlag, full ? 1u : 0u, freeze ? 1u : 0u, need ? 1u : 0u);
    return need;
}

// Requests are the rule. The exception is an SVC channel whose codec has its full I-frame: there a
// request is allowed just for H.264 baseline on CPU 4.
bool JBXVStmIsNeedReqIFrame(const StmProcRecvChn *chn)
{
    const JbxvDecProcCfg &cfg = Cfg(chn);
    const uint32_t cpu = JBXV_GetLocalCpuId();
    const bool full = JBXV_GetCodecRecvFullIFrameFlag(cfg.udwDecNo) != 0u;
    bool need = true;
    if (full && cfg.svcFlag != 0u) {
        need = cpu == kMasterDiscardCpu && cfg.udwDecProto == kProtoH264 && chn->profileIdc == kBaselineProfile;
    }
    VM_LOG_ERR("localCpuID[%u] DecNo[%u] IsSvc[%u] isCodecFullIFrame[%u] isNeedReq[%u]\n", cpu, cfg.udwDecNo,
               cfg.svcFlag, full ? 1u : 0u, need ? 1u : 0u);
    return need;
}

// With request 1 the caller asks for an I-frame; with 0 it merely gives an earlier wish the chance
// to go out, and nothing happens when none is pending.
void JBXVStmDecReqIFrameProc(StmProcRecvChn *chn, uint32_t request)
{
    const uint32_t now = JBXVStmProcAdaptGetMsTime();
    const uint32_t last = Work(chn, JBXV_RECV_WORK_LAST_REQ_MS);
    // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFFF0 to
    // 0x100 it is 272.
    if (now - last <= kReqGapMs) {
        if (request == 1u) {
            chn->bNeedReqIFrame = 1u;
        }
        return;
    }
    if (request == 0u && chn->bNeedReqIFrame == 0u) {
        return;
    }
    if (!JBXVStmIsNeedReqIFrame(chn)) {
        return;
    }
    TagJbxvSmsg req{};
    req.ulBuffType = JBXV_BUFFER_BUTT;
    req.usMsgID = VID_SUB_DEC_REQ_IFRAME;
    req.ulParam1 = Cfg(chn).udwDecNo;
    // A failed send returns before the time is stored, so the next call is not held back by the
    // gap.
    if (JBXV_SendMsg(JBXV_GetLocalCpuId(), TASKIDX_VSPR, JBXV_GetLocalCpuId(), TASKIDX_VSPR, req) != 0) {
        return;
    }
    SP_TRACE(JBXV_TRACE_INFO, "Request I frame, last time [%u], new time [%u], discard num[%u].\n", last, now,
             chn->udwDiscardNum);
    Work(chn, JBXV_RECV_WORK_LAST_REQ_MS) = now;
    JBXV_GetSysTimeEx(&chn->stLastIReqTime);
    // The wish stays set after sending, so calls with 0 repeat the request at intervals of at
    // least 500 ms until a report clears it.
    chn->bNeedReqIFrame = 1u;
}

void JBXVStmDecReportIFrameToApp(StmProcRecvChn *chn)
{
    const uint32_t now = JBXVStmProcAdaptGetMsTime();
    const uint32_t last = Work(chn, JBXV_RECV_WORK_LAST_REPORT_MS);
    // Within 3000 ms of the last report nothing is changed, so a pending wish stays pending as
    // well.
    if (now - last < kReportGapMs) {
        return;
    }
    TagJbxvSmsg req{};
    req.ulBuffType = JBXV_BUFFER_BUTT;
    req.usMsgID = MSG_APP_STMPROC_DEC_REPORT_IFRAME;
    req.ulParam1 = Cfg(chn).udwDecNo;
    req.ulParam2 = JBXV_GetLocalCpuId();
    if (JBXV_SendMsg(JBXV_GetLocalCpuId(), TASKIDX_VSPR, JBXV_GetLocalCpuId(), TASKIDX_VSPR, req) != 0) {
        return;
    }
    SP_TRACE(JBXV_TRACE_INFO, "Receive I frame, Report to APP. last time [%u], new time [%u].\n", last, now);
    Work(chn, JBXV_RECV_WORK_LAST_REPORT_MS) = now;
    JBXV_GetSysTimeEx(&chn->stLastRecvIFrameTime);
    // The wish is withdrawn after the report has been sent; a failed send leaves it standing.
    chn->bNeedReqIFrame = 0u;
    Work(chn, JBXV_RECV_WORK_REPORTED) = 1u;
}

void JBXVStmH264CheckAndReportIFrame(StmProcRecvChn *chn, const uint8_t *pkt, int32_t length)
{
    // The first test guards the second, which reads the packet's first byte for the CSRC count.
    if (length < static_cast<int32_t>(kRtpHeaderLen) || static_cast<uint32_t>(length) <= PayloadOffset(pkt)) {
        SP_TRACE(JBXV_TRACE_ERROR, "pucDataLen is invalid!");
        return;
    }
    const uint32_t off = PayloadOffset(pkt);
    const uint32_t len = static_cast<uint32_t>(length);
    const uint32_t seq = SeqOf(pkt);
    const uint32_t type = pkt[off] & 0x1Fu;
    // Just the SPS is counted, so an I-frame that brings SPS, PPS and IDR slices adds one. The
    // count grows even when the report itself is held back by its time gap.
    if (type == 7u || type == 8u) {
        if (type == 7u) {
            ++chn->IFrameNum;
        }
        SP_TRACE(JBXV_TRACE_INFO, "Receive a %s NAL! CurSequence[%u] DecNo[%u]\n", type == 7u ? "SPS" : "PPS", seq,
                 Cfg(chn).udwDecNo);
        JBXVStmDecReportIFrameToApp(chn);
    } else if (type == 24u && len > off + 15u) {
        // The first unit's header follows the STAP-A header and the 2-byte size; units further
        // back are not looked at.
        const uint32_t first = pkt[off + 3u] & 0x1Fu;
        if (first == 7u || first == 8u) {
            if (first == 7u) {
                ++chn->IFrameNum;
            }
            SP_TRACE(JBXV_TRACE_INFO, "CurSequence[%u] NaluType[%u] NaluTypeA[%u]! DecNo[%u]", seq, type, first,
                     Cfg(chn).udwDecNo);
            JBXVStmDecReportIFrameToApp(chn);
        }
    } else if (type == 28u && len > off + 13u) {
        // Matches any fragment of an IDR slice, not just the first; the time gap in the report
        // keeps them from flooding the task.
        if ((pkt[off + 1u] & 0x1Fu) == 5u) {
            JBXVStmDecReportIFrameToApp(chn);
        }
    } else if (type == 5u) {
        JBXVStmDecReportIFrameToApp(chn);
    }
}

void JBXVStmH265CheckAndReportIFrame(StmProcRecvChn *chn, const uint8_t *pkt, int32_t length)
{
    // The first byte is read only when the fixed header is whole; otherwise the plain 12 serves,
    // and the length test below then rejects the packet.
    const uint32_t off = length >= static_cast<int32_t>(kRtpHeaderLen) ? PayloadOffset(pkt) : kRtpHeaderLen;
    if (static_cast<uint32_t>(length) <= off + 1u) {
        return;
    }
    const uint32_t type = (pkt[off] >> 1) & 63u;
    const uint32_t seq = SeqOf(pkt);
    if (type == 32u || type == 33u || type == 34u) {
        if (type == 32u) {
            // The VPS opens the I-frame here and is counted in place of the SPS, so a VPS, SPS and
            // PPS in a row still add one.
            ++chn->IFrameNum;
        }
        SP_TRACE(JBXV_TRACE_INFO, "Receive a %s NAL! CurSequence[%u] DecNo[%u]\n",
                 type == 32u ? "VPS" : (type == 33u ? "SPS" : "PPS"), seq, Cfg(chn).udwDecNo);
        JBXVStmDecReportIFrameToApp(chn);
    } else if (type == 48u && static_cast<uint32_t>(length) > off + 4u) {
        const uint32_t first = (pkt[off + 4u] >> 1) & 63u;
        if (first == 32u || first == 33u || first == 34u) {
            if (first == 32u) {
                ++chn->IFrameNum;
            }
            JBXVStmDecReportIFrameToApp(chn);
        }
    } else if (type >= 19u && type <= 21u) {
        JBXVStmDecReportIFrameToApp(chn);
    } else if (type == 49u && static_cast<uint32_t>(length) > off + 2u) {
        const uint32_t fu = pkt[off + 2u] & 0x3Fu;
        if (fu >= 19u && fu <= 21u) {
            JBXVStmDecReportIFrameToApp(chn);
        }
    }
}

// The profile is the byte right behind the SPS header: 0x67 0x42 gives 66, baseline. In a STAP-A
// it is taken when the SPS is the first unit; otherwise the earlier value stays.
void JBXVStmSetH264ProfileIdc(StmProcRecvChn *chn, const uint8_t *pkt, int32_t length)
{
    const uint32_t off = length >= static_cast<int32_t>(kRtpHeaderLen) ? PayloadOffset(pkt) : kRtpHeaderLen;
    if (static_cast<uint32_t>(length) <= off) {
        SP_TRACE(JBXV_TRACE_ERROR, "stmLen is invalid!");
        return;
    }
    const uint32_t type = pkt[off] & 0x1Fu;
    if (type == 7u) {
        if (static_cast<uint32_t>(length) <= off + 1u) {
            SP_TRACE(JBXV_TRACE_ERROR, "stmLen is invalid!");
            return;
        }
        chn->profileIdc = pkt[off + 1u];
        SP_TRACE(JBXV_TRACE_INFO, "Receive a SPS NAL! CurSequence[%u] DecNo[%u] SetH264ProfileIdc[%u]\n", SeqOf(pkt),
                 Cfg(chn).udwDecNo, chn->profileIdc);
    } else if (type == 24u) {
        if (static_cast<uint32_t>(length) <= off + 4u) {
            SP_TRACE(JBXV_TRACE_ERROR, "stmLen is invalid!");
            return;
        }
        const uint32_t first = pkt[off + 3u] & 0x1Fu;
        if (first == 7u) {
            chn->profileIdc = pkt[off + 4u];
            SP_TRACE(JBXV_TRACE_INFO, "CurSequence[%u] NaluType[%u] NaluTypeA[%u]! DecNo[%u] SetH264ProfileIdc[%u]",
                     SeqOf(pkt), type, first, Cfg(chn).udwDecNo, chn->profileIdc);
        }
    }
}

// False means "keep": a packet too short to judge is left to the caller, and the last accepted
// number does not move.
bool JBXVStmH264DecCheckDiscardPackage(StmProcRecvChn *chn, const uint8_t *pkt, bool freeze, int32_t length)
{
    if (length < static_cast<int32_t>(kRtpHeaderLen) || static_cast<uint32_t>(length) <= PayloadOffset(pkt)) {
        SP_TRACE(JBXV_TRACE_ERROR, "sdwLength is invalid!");
        return false;
    }
    return Decide(chn, pkt, length, freeze, false);
}

bool JBXVStmH265DecCheckDiscardPackage(StmProcRecvChn *chn, const uint8_t *pkt, bool freeze, int32_t length)
{
    if (length < static_cast<int32_t>(kRtpHeaderLen) || static_cast<uint32_t>(length) <= PayloadOffset(pkt)) {
        SP_TRACE(JBXV_TRACE_ERROR, "sdwLength is invalid!");
        return false;
    }
    return Decide(chn, pkt, length, freeze, true);
}

// Any protocol but H.265 is read as H.264, so callers should ask JBXVStmIsNeedCheckDiscard first,
// which answers false for the others.
bool JBXVStmDecCheckDiscardPackage(StmProcRecvChn *chn, const uint8_t *pkt, int32_t length)
{
    const bool freeze = JBXVStmIsDecOutputModeFreeze(chn);
    return Cfg(chn).udwDecProto == kProtoH265 ? JBXVStmH265DecCheckDiscardPackage(chn, pkt, freeze, length)
                                               : JBXVStmH264DecCheckDiscardPackage(chn, pkt, freeze, length);
}

namespace {
// The checks as the FEC decoder's output callback calls them.
bool FecNeedCheck(StmProcRecvChn *chn)
{
    return JBXVStmIsNeedCheckDiscard(chn);
}
bool FecDiscard(StmProcRecvChn *chn, const uint8_t *pkt, uint32_t length)
{
    // A length above INT32_MAX would turn negative in the cast; it is answered with false, not
    // discarded, without reading the packet.
    return length <= static_cast<uint32_t>(INT32_MAX) && JBXVStmDecCheckDiscardPackage(chn, pkt, static_cast<int32_t>(length));
}
void FecProfileIdc(StmProcRecvChn *chn, const uint8_t *pkt, uint32_t length)
{
    if (length <= static_cast<uint32_t>(INT32_MAX)) {
        JBXVStmSetH264ProfileIdc(chn, pkt, static_cast<int32_t>(length));
    }
}
// Filled by position, so the order must follow the fields of the struct. The table is static and
// stays valid for the life of the program.
const StmProcDiscardFns kFecDiscardFns = {FecNeedCheck, FecDiscard, FecProfileIdc};
} // namespace

const StmProcDiscardFns *JbxvStmDecDiscardFns()
{
    return &kFecDiscardFns;
}
