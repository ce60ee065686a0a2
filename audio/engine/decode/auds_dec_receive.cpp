// The decode task's receive path: a packet from its arrival message to the site's jitter buffer
// (the payload-type check, the drop decisions, padding, CSRCs and header extensions taken off,
// the recovery profile, the timestamps and the FEC decoder's output).
#include <cstring>

#include "acm_fec.h"
#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "aud_ser_comm.h"
#include "aud_wire.h"
#include "audm_log.h"
#include "audm_xml_cfg.h"
#include "auds_codec_stream.h"
#include "auds_dec_internal.h"
#include "vyra_os_trace.h"

namespace auddec {

namespace {

constexpr uint16_t kProfileRecovery = 0x4857u; // what the far end names it
constexpr uint16_t kProfileRecoveryOwn = 0x5156u; // what our own sender writes
// The whole 16-bit value is compared in RecoveryRtpHdr, so a profile such as 0x1001 does not
// match.
constexpr uint16_t kProfileTwoByte = 0x1000u;
constexpr uint8_t kVolumeElement = 0x91u;

// One buffer for every site, filled and edited in place while AudDecProAudioData holds Lock(). The
// pointer passed on to the later steps points into it.
uint8_t g_rx[kRxMax];
// ProFecOut's working copy. It is separate from g_rx because ProFecOut can be handed a pointer
// into g_rx itself.
uint8_t g_fecOut[AUD_DEC_PKT_BUF];
uint32_t g_unuseLogCount = 0u;

using audwire::Get16;
using audwire::Get32;
using audwire::Put16;
using audwire::Put32;
// The top bit of byte 1 is the RTP marker, masked off here. Code that writes a new type has to put
// that bit back.
uint32_t Pt(const uint8_t *p)
{
    return p[1] & 0x7Fu;
}
// Yields 0 to 15, so a CSRC list takes at most 60 bytes. It reads p[0], so the packet must hold at
// least one byte.
uint32_t Cc(const uint8_t *p)
{
    return p[0] & 0x0Fu;
}

}  // namespace

// The fixed header and its CSRC list fit in the packet.
bool HeaderFits(const uint8_t *p, uint32_t len)
{
    // The first test guards the second, which reads p[0]. With a count of 3 the packet needs 12 +
    // 12 = 24 bytes.
    return len >= kRtpHdrLen && len >= kRtpHdrLen + 4u * Cc(p);
}

namespace {

// Cuts count bytes out at offset at and closes the gap by moving the tail down. On error both the
// packet and the length are left as they were.
uint32_t RemoveBytes(uint8_t *p, uint32_t *len, uint32_t at, uint32_t count)
{
    if (at + count > *len) {
        AUDM_LOGE("[%s]Secure Function Check Failed  !. \r\n", Name());
        return AUD_DEC_ERR_COPY;
    }
    // Source and destination overlap whenever the tail is longer than the gap, so memcpy would not
    // do.
    std::memmove(p + at, p + at + count, *len - at - count);
    *len -= count;
    return 0u;
}

// ---- Receive: drop decision and payload-type adaptation ---------------------------------------

void RtpNotMatchPt(Site &s, uint32_t pt)
{
    // The drop is counted here, so the caller must not count it a second time.
    AUDM_LOGE("[%s]PT<%u> is not match", Name(), pt);
    ++s.counters.dropped;
    ++s.counters.ptMismatch;
    ++s.ptMismatchRun;
    // The first 30 mismatches in a row only drop the packet; the 31st goes on to look for a
    // decoder that fits. DropRtp clears the run when it accepts a packet outside loop mode, so a
    // few stray packets cause no switch.
    if (s.ptMismatchRun < 31u) {
        return;
    }
    const AudDecCodecCap *found = nullptr;
    // A capability whose main type matches wins over one that matches only by its RED type, which
    // is why the table is walked twice.
    for (const AudDecCodecCap &c : g_caps[s.siteIndex]) {
        if (c.valid == 1u && c.param.PTVal == pt) {
            found = &c;
            break;
        }
    }
    if (found == nullptr) {
        for (const AudDecCodecCap &c : g_caps[s.siteIndex]) {
            if (c.valid == 1u && c.param.RedPT == pt) {
                found = &c;
                break;
            }
        }
    }
    if (found == nullptr) {
        AUDM_LOGE("[%s]DecAdapatPT error!!! uwSiteIndex[%d] RTP_PT[%d] DecSitePT[%d] RedPT[%d]", Name(),
                  static_cast<int>(s.siteIndex), static_cast<int>(pt), static_cast<int>(s.payloadType),
                  static_cast<int>(s.redPayloadType));
    } else {
        const uint32_t site = s.siteIndex;
        const uint32_t oldPt = s.payloadType;
        // The old decoder's delete message goes out before the add. If it can't be sent, no add is
        // sent either.
        uint32_t r = SendSimple(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, AUD_MSG_DEL_DECODER, site, 0);
        if (r != 0u) {
            AUDM_LOGE("[%s]DecAdapatPT: Send Msg To Del Site Failed! ulSiteIndex[%d] lRet[0x%x]", Name(),
                      static_cast<int>(site), r);
        } else {
            const AudDecSiteParam &c = found->param;
            AudDecSiteParam p;
            // The structure is sent as raw bytes, so fields not set below, and any gaps between
            // them, must hold zero.
            std::memset(&p, 0, sizeof(p));
            p.siteIndex = c.siteIndex;
            p.keptWord = c.keptWord;
            p.PTVal = c.PTVal;
            p.useFecDec = c.useFecDec;
            p.FecDecRtpPt = c.FecDecRtpPt;
            p.netAteEnable = c.netAteEnable;
            p.RedPT = c.RedPT;
            p.protocol = c.protocol;
            p.sampleRate = c.sampleRate;
            p.chnNum = c.chnNum;
            p.decRate = c.decRate;
            // Loss concealment is switched on whatever the capability entry says; the other fields
            // set here are copied from it.
            p.enablePLC = 1u;
            p.frameMs = c.frameMs;
            p.rsv16 = c.rsv16;
            p.SubFrameNum = c.SubFrameNum;
            p.enWinType = c.enWinType;
            p.PktMode = c.PktMode;
            p.LatmBandMode = c.LatmBandMode;
            p.g7221Mode = c.g7221Mode;
            p.reportProtocol = c.reportProtocol;
            p.Trans = c.Trans;
            AUDM_LOGI("[%s]AudDecAdapatPT WinType:%d, LatmBandMode:%d, PktMode:%d, SubFrameNum:%d", Name(),
                      static_cast<int>(p.enWinType), static_cast<int>(p.LatmBandMode), static_cast<int>(p.PktMode),
                      static_cast<int>(p.SubFrameNum));
            r = SendData(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, AUD_MSG_ADD_DECODER, &p, sizeof(p));
            if (r != 0u) {
                AUDM_LOGE("[%s]DecAdapatPT: Send Msg To Add Dec Site Failed! ulSiteIndex[%d] lRet[0x%x]", Name(),
                          static_cast<int>(site), r);
            } else if ((r = SendSimple(TASKIDX_AUDMCTRL, TASKIDX_AUDMCTRL, AUD_MSG_DEC_HOLD, site, 0)) != 0u) {
                AUDM_LOGE("AudmTransferMsg fail, ret[0x%x]", r);
            } else {
                AUDM_LOGI("DecAdapatPT: Send Msg To Add Dec Site Success! ulSiteIndex[%d], pt[%d]->pt[%d]",
                          static_cast<int>(site), static_cast<int>(oldPt), static_cast<int>(pt));
            }
        }
    }
    // Cleared even when no capability matched or a send failed, so another 31 mismatches must pass
    // before the next attempt and the control task is not flooded.
    ++s.counters.adaptCount;
    s.ptMismatchRun = 0u;
}

// Simulates packet loss for tests. The choice depends on the sequence number alone, so the same
// packets are lost on each run.
bool LossTestDrops(const Site &s, uint16_t seq)
{
    if (s.testDropEnable != 1u || s.testLossRate == 0u) {
        return false;
    }
    const uint32_t rate = s.testLossRate;
    if (rate > 80u) {
        AUDM_LOGE("[%s]Do Not Support This LossRate[%u], Only Support[1, 80]", Name(), rate);
        return false;
    }
    // Multiples of ten drop a burst out of every ten numbers: at 30, those ending in 1, 2 and 3
    // are lost.
    if (rate % 10u == 0u) {
        const uint32_t r = seq % 10u;
        return r >= 1u && r <= rate / 10u;
    }
    // Other rates drop single packets spread evenly: at 5, 100 / 5 = 20, so sequence numbers 1,
    // 21, 41 and so on are lost.
    return seq % (100u / rate) == 1u;
}

// True when the packet is dropped.
bool DropRtp(Site &s, uint32_t pt, uint16_t seq)
{
    bool checks = true;
    // A looped site takes any payload type. When the type differs from fecMediaPt the control task
    // is told of the new one, and the packet goes through without being counted in rtpReceived.
    if (s.loop != 0u) {
        if (pt != s.fecMediaPt) {
            const uint32_t r = SendSimple(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, AUD_MSG_RESET_DECFEC_PT, s.siteIndex,
                                          static_cast<int32_t>(pt));
            if (r != 0u) {
                AUDM_LOGE("[%s]DecAdapatPT: Send Msg To reset fecPt value Failed! ulSiteIndex[%d] lRet[0x%x]", Name(),
                          static_cast<int>(s.siteIndex), r);
            }
            return false;
        }
        checks = false;
    } else if (pt != s.payloadType && pt != s.redPayloadType) {
        // FEC packets pass with their own counter and skip the loss test. They also end a mismatch
        // run, since they show that the stream still belongs to this site.
        if (pt == s.fecPayloadType) {
            ++s.counters.fecReceived;
            s.ptMismatchRun = 0u;
            if (s.firstFecLogged == 0u) {
                s.firstFecLogged = 1u;
                AUDM_LOGI("Site[%u] Rcv First Fec Pkt", s.siteIndex);
            }
            return false;
        }
        RtpNotMatchPt(s, pt);
        return true;
    }
    // A test loss returns before the counters below, so it appears neither in rtpReceived nor in
    // dropped.
    if (checks && LossTestDrops(s, seq)) {
        return true;
    }
    s.ptMismatchRun = 0u;
    ++s.counters.rtpReceived;
    if (s.firstRtpLogged == 0u) {
        s.firstRtpLogged = 1u;
        AUDM_LOGI("Site[%u] Rcv First Rtp Pkt, sn[%u]", s.siteIndex, static_cast<uint32_t>(seq));
    }
    return false;
}

// Padding (bounded by what follows the header) taken off, the P bit cleared.
bool StripPadding(uint8_t *p, uint32_t *len)
{
    if ((p[0] & 0x20u) == 0u) {
        return true;
    }
    const uint32_t hdr = kRtpHdrLen + 4u * Cc(p);
    // The last byte holds the padding length, itself included. Reading it needs a non-empty
    // packet, which the caller's HeaderFits check ensures.
    const uint32_t pad = p[*len - 1u];
    // Zero is invalid because the count includes its own byte. A count that would eat into the
    // fixed header or the CSRC list is refused too. With 60 bytes and a last byte of 4, 56 remain.
    if (pad == 0u || hdr + pad > *len) {
        AUDM_LOGE("[%s]bad rtp padding[%u], size[%u]", Name(), pad, *len);
        return false;
    }
    *len -= pad;
    // If the bit stayed set, a later reader would take the last payload byte for a padding length.
    p[0] = static_cast<uint8_t>(p[0] & ~0x20u);
    return true;
}

// Walks the extension's elements, each an id byte, a length byte and then the data, until the
// volume element or the end. The site's volume fields keep their old values when none is found.
void ScanVolume(Site &s, const uint8_t *ext, uint32_t size)
{
    uint32_t i = 0u;
    while (i + 2u <= size) {
        const uint8_t id = ext[i];
        if (id == 0u) { // padding between elements
            ++i;
            continue;
        }
        const uint32_t dlen = ext[i + 1u];
        if (id == kVolumeElement) {
            // The element must lie wholly inside the extension, because its last byte is read
            // next.
            if (dlen <= 11u && dlen > 0u && i + 2u + dlen <= size) {
                s.extVolumePresent = 1u;
                s.extVolumeLen = dlen;
                // The volume is the last data byte. For an element at 0 with length 2 the data is
                // ext[2] and ext[3], and ext[3] is taken.
                s.extVolume = ext[i + 1u + dlen];
                AUDM_LOGI("dec chnnl[%d] volumeValue[%d]", static_cast<int>(s.siteIndex), static_cast<int>(s.extVolume));
            }
            // The scan ends at the first volume element, even one whose length was refused.
            return;
        }
        // Skipped elements need no bounds check: one that claims to run past the end just ends the
        // loop.
        i += 2u + dlen;
    }
}

// The inverse of RateHz over the indexes 0 to 7. A result of 8 means no match, which
// AdaptGxDecoder refuses.
uint32_t RateEnumOf(uint32_t hz)
{
    for (uint32_t e = 0; e < 8u; ++e) {
        if (RateHz(e) == hz) {
            return e;
        }
    }
    return 8u;
}

// Replaces the packet's timestamp with one rebuilt from the sequence numbers, for protocols 2 to 4
// and 9; the others keep theirs. It measures from s.lastSeq, so callers must update that field
// afterwards.
uint32_t GetTimeStamp(Site &s, uint8_t *p, uint16_t seq)
{
    if (!((s.protocol >= 2u && s.protocol <= 4u) || s.protocol == 9u)) {
        return 0u;
    }
    if (s.sampleRate > 7u) {
        AUDM_LOGE("decSampleRate[%d]", static_cast<int>(s.sampleRate));
        return 1u;
    }
    // The first packet has nothing to be measured against, so it gets the current rebuiltTs
    // unchanged.
    int32_t d = 0;
    if (s.haveLastSeq != 0u) {
        d = static_cast<int32_t>(seq) - static_cast<int32_t>(s.lastSeq);
        // Undoes the 16-bit wrap. Sequence 2 after 65534 gives -65532, corrected to 4; 65535 after
        // 1 gives 65534, corrected to -2, a late packet.
        if (d >= 60001) {
            d -= 65536;
        } else if (d < -60000) {
            d += 65536;
        }
    }
    // Protocol 9 counts in sub-frames of 10 ms: at 48000 Hz with 2 sub-frames a packet advances 48
    // * 2 * 10 = 960 samples. The others advance by the site's frame length.
    const int32_t inc = s.protocol == 9u
                            ? d * static_cast<int32_t>(s.subFrameNum * (RateHz(s.sampleRate) / 1000u) * 10u)
                            : d * static_cast<int32_t>(s.frameSamples);
    // The unsigned sum also works for a negative increment, and wraps as RTP timestamps do.
    const uint32_t ts = s.rebuiltTs + static_cast<uint32_t>(inc);
    s.rebuiltTs = ts;
    Put32(p + 4, ts);
    return 0u;
}

// Watches the sender's timestamp step for a packet length unlike the site's, then rebuilds the
// timestamp where the protocol calls for it.
void CommonFecOut(Site &s, uint8_t *p)
{
    // Both values must be read before GetTimeStamp overwrites the timestamp in the packet.
    const uint16_t seq = Get16(p + 2);
    const uint32_t ts = Get32(p + 4);
    // A step says something about packet length only between neighbours. The cast lets 0 follow
    // 65535.
    if (s.haveLastSeq != 0u && static_cast<uint16_t>(s.lastSeq + 1u) == seq) {
        uint32_t step = ts - s.lastTs;
        // For these protocols the step is doubled before it is compared with frameSamples: 160 on
        // the wire counts as 320.
        if (s.protocol >= 2u && s.protocol <= 4u) {
            step *= 2u;
        }
        if (step > s.maxStep && step < 0x10000u) {
            s.maxStep = step;
        }
        // A normal step, or one unlike the step before, restarts the count. An odd step must
        // therefore come four times in a row: the first sets 3, the next two count down to 1, and
        // the fourth asks for a new decoder.
        if (step == s.frameSamples || step != s.prevStep) {
            s.stepCountdown = 3u;
        } else if (s.stepCountdown > 0u) {
            if (s.stepCountdown == 1u) {
                const uint32_t r = AdaptGxDecoder(s.siteIndex, step);
                if (r != 0u) {
                    AUDM_LOGE("[%s]Aud Dec Adapat Decoder Failed! rtn[0x%x]", Name(), r);
                }
                // Rearmed whether or not the request went out, so while the step stays odd the
                // next request comes three packets later.
                s.stepCountdown = 3u;
            } else {
                --s.stepCountdown;
            }
        }
        s.prevStep = step;
        s.lastStep = step;
    }
    // Keeps the sender's timestamp, not the rebuilt one, or the step would measure our own
    // arithmetic.
    s.lastTs = ts;
    if (GetTimeStamp(s, p, seq) != 0u) {
        AUDM_LOGE("AudDecGetTimeStamp Failed! rtn[0x%x]", 1u);
    }
    s.lastSeq = seq;
    s.haveLastSeq = 1u;
}

// Like CommonFecOut, but an odd packet length is reported to another task instead of changing the
// decoder from here.
void AacldFecOut(Site &s, uint8_t *p)
{
    const uint16_t seq = Get16(p + 2);
    const uint32_t ts = Get32(p + 4);
    if (s.haveLastSeq != 0u && static_cast<uint16_t>(s.lastSeq + 1u) == seq) {
        const uint32_t step = ts - s.lastTs;
        // The expected step covers all sub-frames of a packet. The tick test thins out the reports
        // while a mismatch lasts.
        if (step != s.frameSamples * s.subFrameNum && s.tickCount % 100u == 0u) {
            const uint32_t info[4] = {s.siteIndex, step, s.frameSamples, s.subFrameNum};
            const uint32_t r = SendData(TASKIDX_AUDCTRL, TASKIDX_AUDAM, AUD_MSG_AAC_LD_PKT_INFO, info, sizeof(info));
            if (r != 0u) {
                AUDM_LOGE("[%s]Notify AAC_LD RTP Pkt Failed! rtn[0x%x]", Name(), r);
            }
        }
    }
    s.lastTs = ts;
    (void)GetTimeStamp(s, p, seq);
    s.lastSeq = seq;
    s.haveLastSeq = 1u;
}

// For a trace of where a stream's time goes: the audio the buffer holds as it stores a packet
// (its current total delay less the packet's net delay), the margin a late packet has.
void NoteDepth(Site &s)
{
    JbxRunParams run;
    // The trace switch is tested first, so the jitter buffer is not queried when tracing is off.
    if (OsTraceOn() != 0 && JBX_JB_GetRunParams(s.ajbHandle, &run) == JBX_JB_OK) {
        const int32_t ms = run.lCurDelay - run.lNetDelay;
        OsTraceNote(OS_TRACE_AUDIO_DEPTH, ms > 0 ? static_cast<uint32_t>(ms) : 0u);
    }
}

uint32_t AjbAddRtpPkt(Site &s, const uint8_t *p, uint32_t len)
{
    if (s.ajbHandle == nullptr || p == nullptr || len < kRtpHdrLen) {
        AUDM_LOGE("[%s]AudDecAjbAddRtpPkt Failed! Bad pktSize:[%d] < MinPktSize:[%d]", Name(), static_cast<int>(len),
                  static_cast<int>(kRtpHdrLen));
        return 1u;
    }
    // One allocation holds the record and, straight after it, the packet bytes. pucPacket points
    // inside it and must not be freed by itself.
    auto *rec = static_cast<JbxPacket *>(Alloc(sizeof(JbxPacket) + len));
    if (rec == nullptr) {
        AUDM_LOGE("[%s]Malloc PJBX_PACKET_STRU Failed!", Name());
        return 1u;
    }
    std::memset(rec, 0, sizeof(*rec));
    rec->pucPacket = reinterpret_cast<uint8_t *>(rec + 1);
    std::memcpy(rec->pucPacket, p, len);
    rec->ulPacketLen = len;
    rec->ulSsrc = Get32(p + 8);
    rec->usSeqNum = Get16(p + 2);
    // The wider field gets the plain 16-bit number, with no count of wraps added.
    rec->ulSeqNum = rec->usSeqNum;
    rec->ulTimestamp = Get32(p + 4);
    rec->ucPayloadType = static_cast<uint8_t>(Pt(p));
    rec->ulPayloadType = Pt(p);
    rec->ulCsrcCount = Cc(p);
    rec->ulArrivalMs = NowMs();
    const int32_t r = JBX_JB_AddPacket(s.ajbHandle, rec);
    if (r == JBX_JB_OK) {
        NoteDepth(s);
        return 0u;
    }
    // This answer is treated as success: the buffer is set up again from the site's rate, channels
    // and protocol, and InsertIntoJb counts the packet as inserted.
    if (r == JBX_JB_REINIT) {
        AUDM_LOGI("[%s]JBX_JB_AddPacket JBX_JB_RE_INIT!", Name());
        (void)AjbInit(s.ajbHandle, s.sampleRate, s.channelCount, s.protocol);
        return 0u;
    }
    AUDM_LOGE("[%s]JBX_JB_AddPacket Failed! rtn:[%d]", Name(), static_cast<int>(r));
    return 1u;
}

uint32_t ProcRtpData(Site &s, const uint8_t *p, uint32_t len)
{
    // A packet with a bare header and no payload is refused, unlike in AjbAddRtpPkt, which accepts
    // exactly kRtpHdrLen bytes.
    if (p == nullptr || s.jbHandle == nullptr || len <= kRtpHdrLen || len > 2048u) {
        return AUD_DEC_ERR_PARAM;
    }
    uint32_t err = 0u;
    AudioJitBufNode *node = AudioJitBufGetEmptyBuffer(s.jbHandle, &err);
    if (node == nullptr) {
        AUDM_LOGE("[%s]AudioJitBufGetEmptyBuffer failed!  ErrCode[%#x].\r\n", Name(), err);
        return AUD_DEC_ERR_JB;
    }
    // The node has been taken from the buffer's empty ones, so both early exits from here must
    // give it back or the supply would shrink.
    if (node->pucData == nullptr) {
        AUDM_LOGE("[%s]Bad JitNode Data Buff! \r\n", Name());
        (void)AudioJitBufReturnEmptyBuffer(s.jbHandle, node);
        return AUD_DEC_ERR_PARAM;
    }
    if (len > AUDIOJITBUF_NODE_BYTES) {
        (void)AudioJitBufReturnEmptyBuffer(s.jbHandle, node);
        return AUD_DEC_ERR_NODE_COPY;
    }
    std::memcpy(node->pucData, p, len);
    node->udwLen = len;
    const uint32_t r = AudioJitBufSortPacket(s.jbHandle, node);
    if (r != 0u) {
        AUDM_LOGE("[%s]Sort Jit Buf Failed! rtn[%#x]", Name(), r);
        return AUD_DEC_ERR_JB;
    }
    return 0u;
}

}  // namespace

// The CSRC list removed so that the payload follows the fixed header (the decoders read it there).
uint32_t DropCsrcs(uint8_t *p, uint32_t *len)
{
    const uint32_t cc = Cc(p);
    if (cc == 0u) {
        return 0u;
    }
    const uint32_t r = RemoveBytes(p, len, kRtpHdrLen, 4u * cc);
    if (r == 0u) {
        // The count is cleared only once the list is gone, so that Cc() agrees with the bytes. The
        // version, padding and extension bits stay.
        p[0] = static_cast<uint8_t>(p[0] & 0xF0u);
    }
    return r;
}

// Decides whether the extension carries the original header fields. It must be asked before
// RecoveryRtpHdr, which removes the extension.
bool IsRecoveryExt(const Site &s, const uint8_t *p, uint32_t len)
{
    if ((p[0] & 0x10u) == 0u || s.fecVersion != 2u) {
        return false;
    }
    const uint32_t at = kRtpHdrLen + 4u * Cc(p);
    // Five bytes are the extension's 4-byte header and the first data byte, the marker tested
    // below.
    if (len < at + 5u) {
        return false;
    }
    const uint16_t profile = Get16(p + at);
    return (profile == kProfileRecovery || profile == kProfileRecoveryOwn) && p[at + 4u] == 'h';
}

// Opus timestamps count at 48 kHz whatever the stream's sample rate; the jitter buffer and the
// packet-time check count in the site's samples. The step from the previous packet (signed, so a
// late packet lands before it) is scaled to the site's rate; Opus frame lengths are multiples of
// 2.5 ms, which every Opus rate divides exactly.
void OpusToSiteClock(Site &s, uint8_t *p)
{
    const uint32_t hz = RateHz(s.sampleRate);
    if (hz == 48000u || hz == 0u) {
        return;
    }
    const uint32_t in = Get32(p + 4);
    uint32_t out;
    // The first packet is scaled from its absolute value, with a 64-bit product to avoid overflow:
    // at 16000 Hz, 960000 becomes 320000. Later ones use steps, because scaling absolute values
    // would jump when the 32-bit input wraps.
    if (s.opusTsSeen == 0u) {
        out = static_cast<uint32_t>(static_cast<uint64_t>(in) * hz / 48000u);
        s.opusTsSeen = 1u;
    } else {
        // The signed difference handles both wrap and late packets: at 16000 Hz, 960 becomes 320
        // and -960 becomes -320.
        const int64_t step = static_cast<int32_t>(in - s.opusTsIn);
        out = s.opusTsOut + static_cast<uint32_t>(step * static_cast<int64_t>(hz) / 48000);
    }
    // Input and output are stored as a pair, since the next step is measured from one and added to
    // the other.
    s.opusTsIn = in;
    s.opusTsOut = out;
    Put32(p + 4, out);
}

void OpusDecAdapt(Site &s, const uint8_t *p)
{
    const uint16_t seq = Get16(p + 2);
    const uint32_t ts = Get32(p + 4);
    const uint32_t step = ts - s.lastTs;
    // Only steps of 960 or 320 between neighbours count, and only when they differ from the site's
    // frame length. From a countdown of 3 the third such packet in a row asks for the new decoder;
    // anything else restarts the count.
    if (s.haveLastSeq != 0u && static_cast<uint16_t>(s.lastSeq + 1u) == seq && step != s.frameSamples &&
        (step == 960u || step == 320u)) {
        if (s.stepCountdown > 1u) {
            --s.stepCountdown;
        } else {
            s.lastStep = step;
            const uint32_t r = AdaptGxDecoder(s.siteIndex, step);
            if (r != 0u) {
                AUDM_LOGE("[%s]Aud Dec Adapat Decoder Failed! rtn[0x%x]", Name(), r);
            }
            s.stepCountdown = 3u;
        }
    } else {
        s.stepCountdown = 3u;
    }
    s.lastTs = ts;
    s.lastSeq = seq;
    s.haveLastSeq = 1u;
}

// Removes the header extension, first copying the original type, sequence number and timestamp out
// of it when restore is set. The work is done on a local length, so *length changes only on
// success.
uint32_t RecoveryRtpHdr(uint32_t *length, uint8_t *p, Site &s, bool restore)
{
    uint32_t len = *length;
    if (!HeaderFits(p, len)) {
        return AUD_DEC_ERR_PARAM;
    }
    // Noted even for packets without an extension, because ProFecOut stamps it on recovered
    // packets.
    s.lastSsrc = Get32(p + 8);
    if ((p[0] & 0x10u) == 0u) {
        return 0u;
    }
    const uint32_t at = kRtpHdrLen + 4u * Cc(p);
    if (len < at + 4u) {
        return AUD_DEC_ERR;
    }
    // The extension length is in 32-bit words and leaves out its own 4-byte header.
    const uint32_t words = Get16(p + at + 2u);
    if (restore) {
        if (len <= 24u) {
            AUDM_LOGE("[%s]ulRtpPktSize<%u> is too little", Name(), len);
            return AUD_DEC_ERR_PARAM;
        }
        // The recovery extension has exactly 2 words: 4 header bytes plus 8 data bytes make the 12
        // removed below.
        if (words != 2u || len < at + 12u) {
            AUDM_LOGE("[%s]pstRtpHdrExt->length<%u> is Not Match! uwExtLen<%u>", Name(), words, 2u);
            return AUD_DEC_ERR_PARAM;
        }
        const uint8_t *e = p + at + 4u;
        // The marker bit stays that of the outer header; only the 7-bit type comes from the
        // extension.
        p[1] = static_cast<uint8_t>((p[1] & 0x80u) | (e[1] & 0x7Fu));
        Put16(p + 2, Get16(e + 2));
        Put32(p + 4, Get32(e + 4));
        // This must follow the copies above, because the move overwrites the extension's bytes.
        const uint32_t r = RemoveBytes(p, &len, at, 12u);
        if (r != 0u) {
            return r;
        }
    } else {
        // With 3 words, 4 + 12 = 16 bytes are removed.
        const uint32_t size = 4u + 4u * words;
        if (len < at + size) {
            return AUD_DEC_ERR;
        }
        if (s.protocol == 17u && Get16(p + at) == kProfileTwoByte && words >= 2u) {
            ScanVolume(s, p + at + 4u, size - 4u);
        }
        const uint32_t r = RemoveBytes(p, &len, at, size);
        if (r != 0u) {
            return r;
        }
    }
    *length = len;
    ++s.counters.extPackets;
    return 0u;
}

// Both paths return 0 on success, so jbInserted counts stored packets whichever buffer the site
// uses.
uint32_t InsertIntoJb(Site &s, const uint8_t *packet, uint32_t length)
{
    const uint32_t r = s.ajbEnabled != 0u ? AjbAddRtpPkt(s, packet, length) : ProcRtpData(s, packet, length);
    if (r == 0u) {
        ++s.counters.jbInserted;
    }
    return r;
}

// Takes one media packet, received or rebuilt by FEC, fixes its SSRC and timestamps and stores it
// in the site's jitter buffer. A non-zero recovered marks a rebuilt packet.
int32_t ProFecOut(const uint8_t *packet, uint32_t length, uintptr_t site, uint32_t recovered)
{
    uint32_t r = 0u;
    // The index is tested first because a later branch of this chain uses it on g_sites.
    if (site >= AUD_DEC_SITE_NUM) {
        AUDM_LOGE("Invalid Site Index, Pro Audio Data Failed! uwSiteIndex[%d]", static_cast<int>(site));
        r = AUD_DEC_ERR_PARAM;
    } else if (length <= kRtpHdrLen || length > AUD_DEC_PKT_BUF) {
        AUDM_LOGE("Rtp Pkt Size[%u] is Out of Range(12-%u]", length, AUD_DEC_PKT_BUF);
        r = AUD_DEC_ERR_PARAM;
    } else if (packet == nullptr) {
        r = AUD_DEC_ERR_PARAM;
    } else if (g_sites[site].inUse == 0u) {
        AUDM_LOGE("Site Unuse,Pro Audio Data Failed! uwSiteIndex[%d]", static_cast<int>(site));
        r = AUD_DEC_ERR_PARAM;
    }
    if (r != 0u) {
        AUDM_LOGE("AudDecProFecNormalCheck Failed! rtn[0x%x]", r);
        return static_cast<int32_t>(r);
    }
    Site &s = g_sites[site];
    if (s.loop == 0u && Pt(packet) != s.payloadType) {
        AUDM_LOGE("Bad Audio Data, Drop!!! uwSiteIndex[%d] RTP_PT[%d] DecSitePT[%d]", static_cast<int>(site),
                  static_cast<int>(Pt(packet)), static_cast<int>(s.payloadType));
        ++s.counters.dropped;
        AUDM_LOGE("AudDecProFecNormalCheck Failed! rtn[0x%x]", AUD_DEC_ERR_PARAM);
        return static_cast<int32_t>(AUD_DEC_ERR_PARAM);
    }
    // The steps below rewrite header fields, so they work on a copy and leave the caller's const
    // packet alone. The length was bounded by the buffer size above.
    std::memcpy(g_fecOut, packet, length);
    uint8_t *p = g_fecOut;
    if (recovered != 0u) {
        ++s.counters.fecRecovered;
        // A rebuilt packet takes the stream's last known SSRC in place of whatever its own field
        // holds.
        Put32(p + 8, s.lastSsrc);
    } else {
        s.lastSsrc = Get32(p + 8);
    }
    if ((s.ajbEnabled != 0u && s.ajbHandle == nullptr) || (s.ajbEnabled == 0u && s.jbHandle == nullptr)) {
        AUDM_LOGE(s.ajbEnabled != 0u ? "ACM AJB Is NULL,Pro Audio Data Failed! uwSiteIndex[%d]"
                                     : "Jitt Buff Handle Is NULL,Pro Audio Data Failed! uwSiteIndex[%d]",
                  static_cast<int>(site));
        AUDM_LOGE("AudDecProFecNormalCheck Failed! rtn[0x%x]", AUD_DEC_ERR_PARAM);
        return static_cast<int32_t>(AUD_DEC_ERR_PARAM);
    }
    // The protocol picks the timestamp handling. Those not listed, such as 18, are stored with the
    // timestamp they came with.
    const uint32_t pr = s.protocol;
    if (pr <= 4u || pr == 6u || pr == 8u || (pr >= 13u && pr <= 16u)) {
        CommonFecOut(s, p);
    } else if (pr == 9u) {
        AacldFecOut(s, p);
    } else if (pr == 17u) {
        OpusToSiteClock(s, p);
    }
    if (InsertIntoJb(s, p, length) != 0u) {
        AUDM_LOGE("add rtp package to Jitt Buff Failed! rtn[0x%x]", AUD_DEC_ERR_JB);
        ++s.counters.dropped;
        return static_cast<int32_t>(AUD_DEC_ERR_JB);
    }
    return 0;
}

// Replaces a site's decoder by sending a delete and then an add with the new frame length. Both
// are messages, so success means they were sent, not that the decoder has changed.
uint32_t AdaptGxDecoder(uint32_t site, uint32_t step)
{
    Site &s = g_sites[site];
    uint32_t r = SendSimple(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, AUD_MSG_DEL_DECODER, site, 0);
    if (r != 0u) {
        AUDM_LOGE("[%s]DecAdapt: Send Msg To Del Dec Site Failed! siteIndex[%d]", Name(), static_cast<int>(site));
        return AUD_DEC_ERR_PARAM;
    }
    AudDecSiteParam p;
    FillSiteParam(s, &p);
    p.siteIndex = site;
    if (s.protocol == 17u) {
        // Takes the step as 20 ms of audio: 960 / 20 * 1000 = 48000 Hz, and 320 gives 16000 Hz.
        const uint32_t hz = step / 20u * 1000u;
        const uint32_t e = RateEnumOf(hz);
        AUDM_LOGI("opus Dec Adapat [%u]to[%u] ", s.sampleRate, e);
        p.sampleRate = e;
        p.netAteEnable = s.netAteEnabled;
    }
    if (p.sampleRate >= 8u) {
        AUDM_LOGE("invalid Dec SampleRate,Rate=%u", p.sampleRate);
        return AUD_DEC_ERR_PARAM;
    }
    const uint32_t hz = RateHz(p.sampleRate);
    // The frame length in milliseconds: a step of 320 at 16000 Hz gives 20. Above 30 ms
    // concealment is turned off; exactly 30 keeps it.
    p.frameMs = static_cast<float>(step) * 1000.0f / static_cast<float>(hz);
    if (p.frameMs > 30.0f) {
        p.enablePLC = 0u;
    }
    r = SendData(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, AUD_MSG_ADD_DECODER, &p, sizeof(p));
    if (r != 0u) {
        AUDM_LOGE("[%s]DecAdapt: Send Msg To Add Dec Site Failed! siteIndex[%d]", Name(), static_cast<int>(site));
        return AUD_DEC_ERR_PARAM;
    }
    AUDM_LOGI("[%s]DecAdapt: Send Msg To Add Dec Site Success! siteIndex[%d]", Name(), static_cast<int>(site));
    return 0u;
}

}  // namespace auddec

using namespace auddec;

namespace {

bool NormalCheck(uint32_t site, uint32_t sender)
{
    if (site >= AUD_DEC_SITE_NUM) {
        AUDM_LOGE("[%s]Invalid Site Index, Pro Audio Data Failed! ulSiteIndex[%d]", Name(), static_cast<int>(site));
        return false;
    }
    Site &s = g_sites[site];
    if (s.inUse == 0u) {
        // The counter is shared by all sites, and the 1st, 251st, 501st and so on are logged.
        if (g_unuseLogCount++ % 250u == 0u) {
            AUDM_LOGE("[%s]Site Unuse,Pro Audio Data Failed! ulSiteIndex[%u]", Name(), site);
        }
        return false;
    }
    if (s.hold != 0u) {
        ++s.counters.holdDrops;
        if (s.counters.holdDrops % 250u == 1u) {
            AUDM_LOGI("audioengine dec hold: siteIndex[%d] decProtocol[%s] holdCnt[%d]", static_cast<int>(site),
                      AudGetProtocolName(s.protocol), static_cast<int>(s.counters.holdDrops));
        }
        return false;
    }
    // A looped site accepts packets from the TASKIDX_AUDAM task alone, and any other site refuses
    // them, so loop audio and network audio don't mix.
    return s.loop != 0u ? sender == TASKIDX_AUDAM : sender != TASKIDX_AUDAM;
}

}  // namespace

extern "C" void AudDecProAudioData(const AudSerMsg *msg)
{
    // The block holds a 4-byte site index, a 4-byte packet length and then the packet, so 9 bytes
    // is the least with any packet data. The subtraction dataLen - 8 below relies on that minimum.
    const auto *rec = static_cast<const uint8_t *>(AudSerMsgBlock(msg, 9u));
    if (rec == nullptr) {
        AUDM_LOGE("[%s]pstMsg->sdwParam1 Is NULL, Pro Audio Data Failed!, msgSize:%u", Name(),
                  msg != nullptr ? static_cast<uint32_t>(msg->sdwParam2) : 0u);
        return;
    }
    // Held until the function returns: it covers the shared buffers, the site state and the calls
    // made from here.
    std::lock_guard<std::recursive_mutex> lock(Lock());
    const uint32_t dataLen = static_cast<uint32_t>(msg->sdwParam2);
    uint32_t site = 0u;
    uint32_t len = 0u;
    // Copied rather than read through a cast pointer, which would need an aligned block.
    std::memcpy(&site, rec, 4);
    std::memcpy(&len, rec + 4, 4);
    // The inner length is bounded by what the message carries, and the header (with its CSRC
    // list) must fit before anything in it is read.
    if (len > dataLen - 8u || len > kRxMax) {
        AUDM_LOGE("[%s]rtp pkt size[%u] beyond msg size[%u]", Name(), len, dataLen);
        // The index has not been checked yet at this point, so it is tested before the counter is
        // touched.
        if (site < AUD_DEC_SITE_NUM) {
            ++g_sites[site].counters.dropped;
        }
        return;
    }
    if (!NormalCheck(site, msg->udwTaskID)) {
        return;
    }
    Site &s = g_sites[site];
    ++s.counters.received;
    std::memcpy(g_rx, rec + 8, len);
    uint8_t *p = g_rx;
    OsTraceNoteRtp(OS_TRACE_AUDIO_DECODER_IN, p, len);
    if (!HeaderFits(p, len) || (p[0] >> 6) != 2u) {
        AUDM_LOGE("[%s]bad rtp pkt, size[%u]", Name(), len);
        ++s.counters.dropped;
        return;
    }
    // Both come from the outer header, before a recovery extension can replace them.
    const uint32_t pt = Pt(p);
    const uint16_t seq = Get16(p + 2);
    if (DropRtp(s, pt, seq)) {
        AUDM_LOGI("[%s]dec rtp pkt[%d] drop[%d]", Name(), static_cast<int>(seq), 1);
        return;
    }
    // With this handle active the packet is handed over whole, padding and extensions included,
    // and the steps below are skipped.
    if (s.netAteEnabled != 0u && s.netAteHandle != nullptr) {
        int32_t value = 0;
        const int32_t r = JBX_NetATE_Recv_PutRTP(s.netAteHandle, p, static_cast<int32_t>(len), NowMs(),
                                                 static_cast<int32_t>(s.netAteEnabled), &value);
        if (r != JBX_NETATE_OK && s.counters.received % 250u == 1u) {
            AUDM_LOGE("[%s]JBX_NetATE_Recv_PutRTP lRet:[%d]", Name(), static_cast<int>(r));
        }
        if (value != 0) {
            const uint32_t sr = SendSimple(TASKIDX_AUDDEC, TASKIDX_AUDAM, AUD_MSG_TOTAL_DELAY_BITRATE, site, value);
            if (sr != 0u) {
                AUDM_LOGE("[%s]NotifyEncTotalDelay  AudsTransferMsg Failed!!! rtn[%d]", Name(), static_cast<int>(sr));
            }
        }
        return;
    }
    RtpRcvRecord(seq);
    // Padding goes first because it sits at the very end: the length checks on the extension then
    // count real bytes only.
    if (!StripPadding(p, &len)) {
        ++s.counters.dropped;
        return;
    }
    const bool restore = IsRecoveryExt(s, p, len);
    if (RecoveryRtpHdr(&len, p, s, restore) != 0u || DropCsrcs(p, &len) != 0u) {
        ++s.counters.dropped;
        return;
    }
    // This protocol skips the FEC decoder and goes straight to the jitter buffer, marked as not
    // recovered.
    if (s.protocol == 18u) {
        (void)ProFecOut(p, len, site, 0u);
        return;
    }
    // Inside the projection client the far end may label media with another type: written back
    // to the site's type, but never an FEC or RED packet (those would be decoded as audio).
    const AudmXmlCfg *cfg = AudmGetXmlCfg();
    // Read again because RecoveryRtpHdr may have put the original type back since pt was taken.
    const uint32_t now = Pt(p);
    if (cfg != nullptr && cfg->isCorvalink != 0 && now != s.payloadType && now != s.fecPayloadType &&
        now != s.redPayloadType) {
        p[1] = static_cast<uint8_t>((p[1] & 0x80u) | (s.payloadType & 0x7Fu));
    }
    // A failure here is logged but not added to the dropped counter.
    const uint32_t r = AcmFec_DecDecode(s.fecHandle, p, len);
    if (r != 0u) {
        AUDM_LOGE("[%s]AcmFec_DecDecode() failed! ret<%#x>", Name(), r);
    }
}
