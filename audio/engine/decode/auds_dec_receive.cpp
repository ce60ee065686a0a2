// The decode task's data paths: a received packet from its arrival message to the site's
// jitter buffer, and one output period per site on every output tick with the receive reports.
#include <cstring>

#include "acm_decoder.h"
#include "acm_fec.h"
#include "aud_cap_points.h"
#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "aud_ser_comm.h"
#include "audm_log.h"
#include "audm_xml_cfg.h"
#include "auds_codec_stream.h"
#include "auds_dec_internal.h"
#include "auds_queue.h"

namespace auddec {

constexpr uint32_t kCapDecIn = 112u;  // + site: the decoder's input
constexpr uint32_t kCapDecOut = 75u;  // + site: the decoded PCM

namespace {

constexpr uint32_t kHdr = 12u;
constexpr uint16_t kProfileRecovery = 0x4857u; // what the far end names it
constexpr uint16_t kProfileRecoveryOwn = 0x5156u; // what our own sender writes
constexpr uint16_t kProfileTwoByte = 0x1000u;
constexpr uint8_t kVolumeElement = 0x91u;

AudDecOutTapFunc g_tap = nullptr;
uint8_t g_rx[kRxMax];
uint8_t g_fecOut[AUD_DEC_PKT_BUF];
uint32_t g_unuseLogCount = 0u;

uint16_t Be16(const uint8_t *p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
uint32_t Be32(const uint8_t *p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
void PutBe16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
void PutBe32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
uint32_t Pt(const uint8_t *p)
{
    return p[1] & 0x7Fu;
}
uint32_t Cc(const uint8_t *p)
{
    return p[0] & 0x0Fu;
}

// The fixed header and its CSRC list fit in the packet.
bool HeaderFits(const uint8_t *p, uint32_t len)
{
    return len >= kHdr && len >= kHdr + 4u * Cc(p);
}

uint32_t RemoveBytes(uint8_t *p, uint32_t *len, uint32_t at, uint32_t count)
{
    if (at + count > *len) {
        AUDM_LOGE("[%s]Secure Function Check Failed  !. \r\n", Name());
        return AUD_DEC_ERR_COPY;
    }
    std::memmove(p + at, p + at + count, *len - at - count);
    *len -= count;
    return 0u;
}

// ---- Receive: drop decision and payload-type adaptation ---------------------------------------

void RtpNotMatchPt(Site &s, uint32_t pt)
{
    AUDM_LOGE("[%s]PT<%u> is not match", Name(), pt);
    ++s.counters.dropped;
    ++s.counters.ptMismatch;
    ++s.ptMismatchRun;
    if (s.ptMismatchRun < 31u) {
        return;
    }
    const AudDecCodecCap *found = nullptr;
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
        uint32_t r = SendSimple(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, AUD_MSG_DEL_DECODER, site, 0);
        if (r != 0u) {
            AUDM_LOGE("[%s]DecAdapatPT: Send Msg To Del Site Failed! ulSiteIndex[%d] lRet[0x%x]", Name(),
                      static_cast<int>(site), r);
        } else {
            const AudDecSiteParam &c = found->param;
            AudDecSiteParam p;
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
    ++s.counters.adaptCount;
    s.ptMismatchRun = 0u;
}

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
    if (rate % 10u == 0u) {
        const uint32_t r = seq % 10u;
        return r >= 1u && r <= rate / 10u;
    }
    return seq % (100u / rate) == 1u;
}

// True when the packet is dropped.
bool DropRtp(Site &s, uint32_t pt, uint16_t seq)
{
    bool checks = true;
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
    const uint32_t hdr = kHdr + 4u * Cc(p);
    const uint32_t pad = p[*len - 1u];
    if (pad == 0u || hdr + pad > *len) {
        AUDM_LOGE("[%s]bad rtp padding[%u], size[%u]", Name(), pad, *len);
        return false;
    }
    *len -= pad;
    p[0] = static_cast<uint8_t>(p[0] & ~0x20u);
    return true;
}

// The CSRC list removed so that the payload follows the fixed header (the decoders read it there).
uint32_t DropCsrcs(uint8_t *p, uint32_t *len)
{
    const uint32_t cc = Cc(p);
    if (cc == 0u) {
        return 0u;
    }
    const uint32_t r = RemoveBytes(p, len, kHdr, 4u * cc);
    if (r == 0u) {
        p[0] = static_cast<uint8_t>(p[0] & 0xF0u);
    }
    return r;
}

bool IsRecoveryExt(const Site &s, const uint8_t *p, uint32_t len)
{
    if ((p[0] & 0x10u) == 0u || s.fecVersion != 2u) {
        return false;
    }
    const uint32_t at = kHdr + 4u * Cc(p);
    if (len < at + 5u) {
        return false;
    }
    const uint16_t profile = Be16(p + at);
    return (profile == kProfileRecovery || profile == kProfileRecoveryOwn) && p[at + 4u] == 'h';
}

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
            if (dlen <= 11u && dlen > 0u && i + 2u + dlen <= size) {
                s.extVolumePresent = 1u;
                s.extVolumeLen = dlen;
                s.extVolume = ext[i + 1u + dlen];
                AUDM_LOGI("dec chnnl[%d] volumeValue[%d]", static_cast<int>(s.siteIndex), static_cast<int>(s.extVolume));
            }
            return;
        }
        i += 2u + dlen;
    }
}

void RecordFirstPlay(Site &s)
{
    if (s.firstPlayCount++ == 0u) {
        AUDM_LOGI("decsite[%d] first play", static_cast<int>(s.siteIndex));
    }
}

uint32_t RateEnumOf(uint32_t hz)
{
    for (uint32_t e = 0; e < 8u; ++e) {
        if (RateHz(e) == hz) {
            return e;
        }
    }
    return 8u;
}

uint32_t GetTimeStamp(Site &s, uint8_t *p, uint16_t seq)
{
    if (!((s.protocol >= 2u && s.protocol <= 4u) || s.protocol == 9u)) {
        return 0u;
    }
    if (s.sampleRate > 7u) {
        AUDM_LOGE("decSampleRate[%d]", static_cast<int>(s.sampleRate));
        return 1u;
    }
    int32_t d = 0;
    if (s.haveLastSeq != 0u) {
        d = static_cast<int32_t>(seq) - static_cast<int32_t>(s.lastSeq);
        if (d >= 60001) {
            d -= 65536;
        } else if (d < -60000) {
            d += 65536;
        }
    }
    const int32_t inc = s.protocol == 9u
                            ? d * static_cast<int32_t>(s.subFrameNum * (RateHz(s.sampleRate) / 1000u) * 10u)
                            : d * static_cast<int32_t>(s.frameSamples);
    const uint32_t ts = s.rebuiltTs + static_cast<uint32_t>(inc);
    s.rebuiltTs = ts;
    PutBe32(p + 4, ts);
    return 0u;
}

void CommonFecOut(Site &s, uint8_t *p)
{
    const uint16_t seq = Be16(p + 2);
    const uint32_t ts = Be32(p + 4);
    if (s.haveLastSeq != 0u && static_cast<uint16_t>(s.lastSeq + 1u) == seq) {
        uint32_t step = ts - s.lastTs;
        if (s.protocol >= 2u && s.protocol <= 4u) {
            step *= 2u;
        }
        if (step > s.maxStep && step < 0x10000u) {
            s.maxStep = step;
        }
        if (step == s.frameSamples || step != s.prevStep) {
            s.stepCountdown = 3u;
        } else if (s.stepCountdown > 0u) {
            if (s.stepCountdown == 1u) {
                const uint32_t r = AdaptGxDecoder(s.siteIndex, step);
                if (r != 0u) {
                    AUDM_LOGE("[%s]Aud Dec Adapat Decoder Failed! rtn[0x%x]", Name(), r);
                }
                s.stepCountdown = 3u;
            } else {
                --s.stepCountdown;
            }
        }
        s.prevStep = step;
        s.lastStep = step;
    }
    s.lastTs = ts;
    if (GetTimeStamp(s, p, seq) != 0u) {
        AUDM_LOGE("AudDecGetTimeStamp Failed! rtn[0x%x]", 1u);
    }
    s.lastSeq = seq;
    s.haveLastSeq = 1u;
}

void AacldFecOut(Site &s, uint8_t *p)
{
    const uint16_t seq = Be16(p + 2);
    const uint32_t ts = Be32(p + 4);
    if (s.haveLastSeq != 0u && static_cast<uint16_t>(s.lastSeq + 1u) == seq) {
        const uint32_t step = ts - s.lastTs;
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

uint32_t AjbAddRtpPkt(Site &s, const uint8_t *p, uint32_t len)
{
    if (s.ajbHandle == nullptr || p == nullptr || len < kHdr) {
        AUDM_LOGE("[%s]AudDecAjbAddRtpPkt Failed! Bad pktSize:[%d] < MinPktSize:[%d]", Name(), static_cast<int>(len),
                  static_cast<int>(kHdr));
        return 1u;
    }
    auto *rec = static_cast<JbxPacket *>(Alloc(sizeof(JbxPacket) + len));
    if (rec == nullptr) {
        AUDM_LOGE("[%s]Malloc PJBX_PACKET_STRU Failed!", Name());
        return 1u;
    }
    std::memset(rec, 0, sizeof(*rec));
    rec->pucPacket = reinterpret_cast<uint8_t *>(rec + 1);
    std::memcpy(rec->pucPacket, p, len);
    rec->ulPacketLen = len;
    rec->ulSsrc = Be32(p + 8);
    rec->usSeqNum = Be16(p + 2);
    rec->ulSeqNum = rec->usSeqNum;
    rec->ulTimestamp = Be32(p + 4);
    rec->ucPayloadType = static_cast<uint8_t>(Pt(p));
    rec->ulPayloadType = Pt(p);
    rec->ulCsrcCount = Cc(p);
    rec->ulArrivalMs = NowMs();
    const int32_t r = JBX_JB_AddPacket(s.ajbHandle, rec);
    if (r == JBX_JB_OK) {
        return 0u;
    }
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
    if (p == nullptr || s.jbHandle == nullptr || len <= kHdr || len > 2048u) {
        return AUD_DEC_ERR_PARAM;
    }
    uint32_t err = 0u;
    AudioJitBufNode *node = AudioJitBufGetEmptyBuffer(s.jbHandle, &err);
    if (node == nullptr) {
        AUDM_LOGE("[%s]AudioJitBufGetEmptyBuffer failed!  ErrCode[%#x].\r\n", Name(), err);
        return AUD_DEC_ERR_JB;
    }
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

JBX_NETATE_PARAMS NetAteParamsOf(const Site &s)
{
    JBX_NETATE_PARAMS p = {};
    const int32_t frame = s.sampleRate == 1u ? 320 : 960;
    p.iAutoEnable = 1;
    p.iInitBitRate = 64000;
    p.iMinBitRate = 7000;
    p.iMaxBitRate = 120000;
    p.iMaxPacketSize = frame;
    p.iMinPacketSize = frame;
    p.iRedDepth = 0;
    p.iMaxRedDepth = 10;
    p.iBurstCoverage = 950;
    p.iLongLossThreshold = 50;
    return p;
}

void NetAtePrintf(int32_t level, const char *text)
{
    if (text != nullptr) {
        AUDM_LOGI("[NetATE][%d]%s", static_cast<int>(level), text);
    }
}
int32_t ReturnZero(int32_t, const JBX_NETATE_CODEC_INFO *)
{
    return 0;
}

// ---- Output ------------------------------------------------------------------------------------

void SendDecodeErr()
{
    const uint32_t words[3] = {1u, 1u, 128u};
    const uint32_t r = SendData(TASKIDX_AUDCTRL, TASKIDX_AUDMCTRL, AUDS_MSG_DECODE_ERR, words, sizeof(words));
    if (r != 0u) {
        AUDM_LOGE("[%s]Report Dec ERR Info Failed!, rtn[0x%x]", Name(), r);
    }
}

// Decodes (or conceals) one frame of the site into out; samples per channel into *samples.
uint32_t DecProcess(Site &s, const uint8_t *payload, uint32_t len, uint32_t lost, int16_t *out, uint32_t *samples)
{
    *samples = 0u;
    if (s.decoderHandle == nullptr) {
        AUDM_LOGE("[%s]Acm Dec Handle Is NULL, Dec Process Failed! SiteIndex[%d]", Name(), static_cast<int>(s.siteIndex));
        return AUD_DEC_ERR_PARAM;
    }
    const bool isLost = lost == 1u;
    if (isLost) {
        ++s.counters.consecutiveLost;
        if (s.counters.consecutiveLost > s.counters.maxConsecutiveLost) {
            s.counters.maxConsecutiveLost = s.counters.consecutiveLost;
        }
        if (s.counters.consecutiveLost > 30u) {
            s.muteOutput = 1u;
        }
    } else {
        s.counters.consecutiveLost = 0u;
        s.muteOutput = 0u;
        s.lastGoodLen = len < AUD_DEC_PKT_BUF ? len : AUD_DEC_PKT_BUF;
        if (payload != nullptr && s.lastGoodLen > 0u) {
            std::memcpy(s.lastGood, payload, s.lastGoodLen);
        }
        s.lastGoodValid = 1u;
    }
    const bool hadGood = s.lastGoodValid != 0u;
    // The decoder's input as it came (capture point 112 + site).
    // Written on every frame while off too: a point switched off closes its files there.
    if (payload != nullptr && len > 0u) {
        (void)AudioCapWriteRcvData(kCapDecIn + s.siteIndex, s.sampleRate, payload, len);
    }
    ++s.counters.decodeCalls;
    uint32_t n = 0u;
    AcmDecLostInfo info = {isLost ? 1u : 0u, 0u};
    int32_t r;
    if (isLost) {
        ++s.counters.concealed;
        const uint32_t bytes = hadGood ? s.lastGoodLen : len;
        r = AcmDec_Process(s.decoderHandle, s.lastGood, bytes, out, &n, &info);
    } else {
        ++s.counters.decoded;
        r = AcmDec_Process(s.decoderHandle, payload, len, out, &n, &info);
    }
    if (isLost) {
        s.lastGoodValid = 0u;
    } else if (lost != 0u) {
        s.lastGoodValid = 0u;
    }
    if (r != 0) {
        if (isLost) {
            AUDM_LOGE("[%s]Acm Dec Process Failed! bIsLostPkt[%d] rtn[0x%x]", Name(), 1, static_cast<unsigned>(r));
        } else {
            AUDM_LOGE("[%s]Acm Dec Process Failed! bIsLostPkt[%d] InputDataSize[%d] rtn[0x%x]", Name(), 0,
                      static_cast<int>(len), static_cast<unsigned>(r));
        }
        ++s.counters.decodeErrors;
        CheckDecoderInfo(s);
        SendDecodeErr();
        return AUD_DEC_ERR_JB;
    }
    const uint32_t ch = s.channelCount == 0u ? 1u : s.channelCount;
    n /= ch;
    s.lastDecodedSamples = n;
    // The Opus row hands out the codec's interleaved frames; every other row is planar (one
    // channel after the other), which is what the buffers and the delivery expect.
    if (s.protocol == 17u && ch > 1u && static_cast<uint64_t>(n) * ch <= s.deliverCap) {
        std::memcpy(s.deliver, out, static_cast<size_t>(n) * ch * sizeof(int16_t));
        for (uint32_t c = 0; c < ch; ++c) {
            for (uint32_t i = 0; i < n; ++i) {
                out[static_cast<size_t>(c) * n + i] = s.deliver[static_cast<size_t>(i) * ch + c];
            }
        }
    }
    // A lost frame is silence only while the site has never decoded one: the saved packet is
    // forgotten after every concealment, and taking that as "nothing to conceal from" dropped
    // the second of two lost frames to silence, a click between two concealed frames.
    if ((s.protocol == 17u && s.counters.decodeCalls <= 3u) || (isLost && !hadGood && s.counters.decoded == 0u)) {
        std::memset(out, 0, static_cast<size_t>(n) * ch * sizeof(int16_t));
    }
    // The decoded frame (capture point 75 + site), the second channel after the first.
    {
        AudioCapFrameDesc desc = {};
        desc.sampleRateIndex = s.sampleRate;
        desc.formatIndex = AUD_CAP_FMT_16BIT;
        desc.samplesPerChannel = n;
        if (ch == 1u) {
            (void)AudioCapWriteData(kCapDecOut + s.siteIndex, &desc, 1u, out);
        } else {
            (void)AudioCapWriteData(kCapDecOut + s.siteIndex, &desc, 2u, out, out + n);
        }
    }
    CheckDecoderInfo(s);
    if (!isLost) {
        RecordFirstPlay(s);
    }
    *samples = n;
    return 0u;
}

Site *SiteOfAjb(const void *handle)
{
    for (Site &s : g_sites) {
        if (s.inUse != 0u && s.ajbHandle != nullptr && s.ajbHandle == handle) {
            return &s;
        }
    }
    return nullptr;
}

int16_t Saturate(int32_t v)
{
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

void Deliver(Site &s, const int16_t *pcm, uint32_t samples)
{
    const uint32_t ch = s.channelCount == 0u ? 1u : (s.channelCount > 2u ? 2u : s.channelCount);
    const int16_t *src = pcm;
    uint32_t outN = samples;
    if (s.muteOutput != 0u) {
        // The frame lives in the site's own buffers: zeroing it in place is safe.
        std::memset(const_cast<int16_t *>(pcm), 0, static_cast<size_t>(samples) * ch * sizeof(int16_t));
    }
    if (s.sampleRate != g_glb.outRate) {
        if (s.srcHandle == nullptr) {
            AUDM_LOGE("[%s]Invalid Src handle, SiteIndex[%u]", Name(), s.siteIndex);
            AUDM_LOGE("[%s]dec site[%d] out data pre process failed, rtn[0x%x]", Name(), static_cast<int>(s.siteIndex),
                      AUD_DEC_ERR_PARAM);
            return;
        }
        void *out = nullptr;
        const uint32_t r = AcmSrc_Process(s.srcHandle, pcm, samples, ch, s.sampleRate, &out, &outN, g_glb.outRate);
        if (r != 0u || out == nullptr) {
            AUDM_LOGE("[%s]Src failed, SiteIndex[%u], decSampleRate[0x%x] monoSampleNum[%d]", Name(), s.siteIndex,
                      s.sampleRate, static_cast<int>(samples));
            AUDM_LOGE("[%s]dec site[%d] out data pre process failed, rtn[0x%x]", Name(), static_cast<int>(s.siteIndex), r);
            return;
        }
        src = static_cast<const int16_t *>(out);
    }
    if (static_cast<uint64_t>(outN) * ch > s.deliverCap) {
        AUDM_LOGE("[%s]to out buf failed, SiteIndex[%u], decSampleRate[0x%x] monoSamples[%d]", Name(), s.siteIndex,
                  s.sampleRate, static_cast<int>(outN));
        return;
    }
    if (src != s.deliver) {
        std::memmove(s.deliver, src, static_cast<size_t>(outN) * ch * sizeof(int16_t));
    }
    // Level of the first channel: the mean magnitude, averaged over 250 periods.
    uint64_t sum = 0u;
    for (uint32_t i = 0; i < outN; ++i) {
        const int32_t v = s.deliver[i];
        sum += static_cast<uint64_t>(v < 0 ? -v : v);
    }
    s.levelSum += outN > 0u ? static_cast<uint32_t>(sum / outN) : 0u;
    if (++s.levelCount >= 250u) {
        s.levelAverage = static_cast<float>(s.levelSum) / 250.0f;
        s.levelSum = 0u;
        s.levelCount = 0u;
    }
    if (s.outputGain != AUD_DEC_GAIN_UNITY) {
        for (uint32_t i = 0; i < outN * ch; ++i) {
            s.deliver[i] = Saturate((static_cast<int32_t>(s.deliver[i]) * static_cast<int32_t>(s.outputGain)) >> 13);
        }
    }
    ++s.counters.delivered;
    s.counters.deliveredSamples += outN;
    if (g_tap != nullptr) {
        g_tap(s.siteIndex, ch, s.deliver, outN);
    }
    const uint32_t r = AudsDecodeSiteOutDataSendOut(s.siteIndex, ch, s.deliver, outN);
    if (r != 0u) {
        AUDM_LOGE("[%s]dec site[%d] out data send out failed, rtn[%#x]", Name(), static_cast<int>(s.siteIndex), r);
    }
    // Once, after start-up: a backlog of more than three frames in the site's output-matrix queue
    // is dropped so that the site does not play late for the rest of the call.
    AcmQueMgr *mgr = AudGetSysQueMgr();
    if (s.outTickCount == 300u && mgr != nullptr && s.siteIndex < AUD_DEC_SITE_NUM) {
        const uint32_t q = Q_DEC_OUT01_AO_MATRIX_F + s.siteIndex;
        uint32_t err = 0u;
        if (AcmQueGetNodeNum(mgr, q, &err) > 3u) {
            (void)AcmQueClear(mgr, q, __FILE__, __LINE__);
        }
    }
}

void CalcLossInfo(Site &s)
{
    const uint32_t periodRtp = s.counters.rtpReceived - s.prevRtpReceived;
    if (s.netAteEnabled != 0u && s.netAteHandle != nullptr) {
        JBX_NETATE_DEC_STATUS st = {};
        if (JBX_NetATE_GetDecStatus(s.netAteHandle, &st) == JBX_NETATE_OK) {
            s.totalLost = static_cast<uint32_t>(st.iRecvLostNum);
            s.lossRate = static_cast<uint32_t>(st.iLostRate / 10);
        }
    } else if (s.netAteEnabled != 0u) {
        AUDM_LOGE("[%s]packet loss information cannot be calculated", Name());
    } else {
        s.periodLost = (s.counters.fecRecovered - s.prevFecRecovered) + (s.counters.concealed - s.prevConcealed);
        s.totalLost = s.counters.fecRecovered + s.counters.concealed;
        s.lossRate = periodRtp == 0u ? 100u : (s.periodLost * 100u / periodRtp > 100u ? 100u : s.periodLost * 100u / periodRtp);
    }
    s.prevRtpReceived = s.counters.rtpReceived;
    s.prevFecRecovered = s.counters.fecRecovered;
    s.prevConcealed = s.counters.concealed;
}

void PutF(uint32_t *w, float f)
{
    std::memcpy(w, &f, sizeof(f));
}

void ReportDecInfo(Site &s)
{
    if (s.siteIndex == 0u || s.siteIndex >= AUD_DEC_SITE_NUM) {
        ++s.reportFailed;
        return;
    }
    CalcLossInfo(s);
    uint32_t *w = s.report;
    w[0] = 0u;
    w[1] = AudsGetCodecStreamPort(s.siteIndex, AUDS_CODEC_DIRECT_DEC);
    w[2] = s.siteIndex;
    w[3] = s.protocolTrans != 0u ? s.reportProtocol : s.protocol;
    w[4] = s.sampleRate;
    w[5] = s.bitRateKbps;
    w[6] = s.channelCount;
    w[7] = s.payloadType;
    w[8] = s.lossRate;
    w[9] = s.totalLost;
    w[10] = w[11] = w[12] = w[13] = 0u;
    if (s.ajbHandle != nullptr) {
        JbxRunParams rp = {};
        if (JBX_JB_GetRunParams(s.ajbHandle, &rp) == JBX_JB_OK) {
            w[10] = static_cast<uint32_t>(rp.lCurDelay < 0 ? -rp.lCurDelay : rp.lCurDelay);
            w[11] = static_cast<uint32_t>(rp.dAveNetDelay < 0 ? -rp.dAveNetDelay : rp.dAveNetDelay);
            w[12] = static_cast<uint32_t>(rp.dAveJitter);
            w[13] = static_cast<uint32_t>(rp.lCurJitter);
        } else {
            AUDM_LOGE("[%s]get ajb run params failed! ret[%d]", Name(), -1);
        }
    }
    PutF(&w[14], s.levelAverage < 0 ? -s.levelAverage : s.levelAverage);
    w[15] = 0u;
    const uint64_t rcv = s.counters.received;
    const uint64_t last = s.lastDecodedSamples;
    std::memcpy(&w[16], &rcv, 8);
    std::memcpy(&w[18], &last, 8);
    w[20] = static_cast<uint32_t>(static_cast<double>(s.counters.received) * 0.02);
    w[21] = static_cast<uint32_t>(static_cast<double>(s.lastDecodedSamples) * 0.02);
    PutF(&w[22], s.counters.received == 0u ? 0.0f
                                           : static_cast<float>(s.counters.concealed) * 100.0f /
                                                 static_cast<float>(s.counters.received));
    PutF(&w[23], static_cast<float>(w[8]));
    w[24] = s.counters.concealed;
    w[25] = w[9];
    w[26] = s.counters.maxConsecutiveLost;
    w[27] = s.maxStep;
    w[28] = w[12];
    w[29] = w[11];
    w[30] = w[32] = w[35] = w[36] = 0u;
    w[31] = s.counters.jbInserted + s.counters.fecRecovered;
    if (s.ajbHandle != nullptr) {
        JbxStatisticsInfo si = {};
        if (JBX_JB_GetStatisticsInfo(s.ajbHandle, &si) == JBX_JB_OK) {
            w[33] = si.ulTooLateTotal;
            PutF(&w[34], si.fMaxTotalLossRate);
        }
    }
    w[37] = s.counters.dropped;
    w[38] = s.counters.decodeErrors;
    w[39] = s.bitRateKbps;
    w[40] = s.counters.ptMismatch;
    w[60] = w[61] = w[62] = 0u;
    w[72] = w[73] = w[74] = 0u;
    const uint32_t r = SendData(TASKIDX_AUDDEC, TASKIDX_AUDSWH, AUDS_MSG_REPORT_DEC_INFO, w,
                                AUD_DEC_REPORT_WORDS * 4u, static_cast<uint16_t>(s.siteIndex));
    if (r != 0u) {
        ++s.reportFailed;
        AUDM_LOGE("Send ReportDecInfo Msg Failed! ret[%d]", static_cast<int>(r));
    }
    ++s.reportOk;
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
    const uint32_t in = Be32(p + 4);
    uint32_t out;
    if (s.opusTsSeen == 0u) {
        out = static_cast<uint32_t>(static_cast<uint64_t>(in) * hz / 48000u);
        s.opusTsSeen = 1u;
    } else {
        const int64_t step = static_cast<int32_t>(in - s.opusTsIn);
        out = s.opusTsOut + static_cast<uint32_t>(step * static_cast<int64_t>(hz) / 48000);
    }
    s.opusTsIn = in;
    s.opusTsOut = out;
    PutBe32(p + 4, out);
}

void OpusDecAdapt(Site &s, const uint8_t *p)
{
    const uint16_t seq = Be16(p + 2);
    const uint32_t ts = Be32(p + 4);
    const uint32_t step = ts - s.lastTs;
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

void NetAteService(Site &s)
{
    if (s.netAteHandle == nullptr) {
        return;
    }
    if (s.tickCount % 25u == 0u) {
        struct {
            uint32_t site;
            uint32_t length;
            uint8_t bytes[1924 + 128];
        } rec = {};
        int32_t len = 0;
        int32_t ver = 0;
        if (JBX_NetATE_Recv_GetRTCP(s.netAteHandle, rec.bytes, &len, &ver) == JBX_NETATE_OK && len > 0 && len <= 1924) {
            ++s.counters.rtcpSent;
            rec.site = s.siteIndex;
            rec.length = static_cast<uint32_t>(len);
            const uint32_t data = 8u + static_cast<uint32_t>(len);
            const uint32_t rounded = (data + 127u) / 128u * 128u;
            const uint16_t sub = static_cast<uint16_t>((rounded - data) << 8);
            const uint32_t r = SendData(TASKIDX_AUDAM, TASKIDX_AUDSWH, AUDS_MSG_RTCP_STREAM, &rec, rounded, sub);
            if (r != 0u) {
                AUDM_LOGE("[%s]trans rtcp data msg to swh failed, ret:0x%x", Name(), r);
            }
        }
    }
    int32_t delay = 0;
    if (JBX_NetATE_GetTotalDelay(s.netAteHandle, &delay) == JBX_NETATE_OK && delay != 0) {
        (void)SendSimple(TASKIDX_AUDDEC, TASKIDX_AUDAM, AUD_MSG_TOTAL_DELAY_PACKAPP, s.siteIndex, delay);
    }
    int32_t lf[2] = {0, 0};
    uint8_t *pkt = s.packetBuffer;
    if (JBX_NetATE_Recv_GetRTP(s.netAteHandle, pkt, lf) != JBX_NETATE_OK || lf[1] == 0 || lf[0] <= 0 ||
        lf[0] > static_cast<int32_t>(AUD_DEC_PKT_BUF)) {
        return;
    }
    uint32_t len = static_cast<uint32_t>(lf[0]);
    if (!HeaderFits(pkt, len)) {
        ++s.counters.dropped;
        return;
    }
    if (s.protocol == 17u) {
        OpusToSiteClock(s, pkt);
        OpusDecAdapt(s, pkt);
    }
    const bool restore = IsRecoveryExt(s, pkt, len);
    if (RecoveryRtpHdr(&len, pkt, s, restore) != 0u || DropCsrcs(pkt, &len) != 0u) {
        AUDM_LOGE("[%s]Failed to Recovery Rtp Header! rtn<%#x>", Name(), AUD_DEC_ERR_PARAM);
        ++s.counters.dropped;
        return;
    }
    if ((s.ajbEnabled != 0u && s.ajbHandle == nullptr) || (s.ajbEnabled == 0u && s.jbHandle == nullptr)) {
        AUDM_LOGE(s.ajbEnabled != 0u ? "[%s]ACM AJB Is NULL,Pro Audio Data Failed! uwSiteIndex[%d]"
                                     : "[%s]Jitt Buff Handle Is NULL,Pro Audio Data Failed! uwSiteIndex[%d]",
                  Name(), static_cast<int>(s.siteIndex));
        ++s.counters.dropped;
        return;
    }
    const uint32_t r = InsertIntoJb(s, pkt, len);
    if (r != 0u) {
        AUDM_LOGE("[%s]AudDecProcNetATEJBOutData Jitt Buff Pro Err, Pro Audio Data Failed! rtn[0x%x]", Name(), r);
        ++s.counters.dropped;
    }
}

// One period of PCM of the site into *pcm / *samples (0 samples: nothing to deliver).
void ReadPeriod(Site &s, uint32_t N, const int16_t **pcm, uint32_t *samples)
{
    *samples = 0u;
    if (s.ajbHandle != nullptr) {
        const int32_t st = JBX_JB_CheckBufStatus(s.ajbHandle);
        if (st == JBX_JB_REINIT) {
            const int32_t r = AjbInit(s.ajbHandle, s.sampleRate, s.channelCount, s.protocol);
            AUDM_LOGI("[%s]aud dec ajb init, ret:%d", Name(), static_cast<int>(r));
        } else if (st != JBX_JB_OK) {
            AUDM_LOGE("[%s]ajb status check failed, ret[%d]", Name(), static_cast<int>(st));
        }
        int16_t *out = nullptr;
        uint32_t n = 0u;
        const int32_t r = JBX_JB_GetPcmData(s.ajbHandle, &out, &n);
        if (r != JBX_JB_OK || out == nullptr) {
            AUDM_LOGE("[%s]AudDecGetPcmData()  JBX_JB_GetPcmData Failed, enRet[%#x]", Name(), static_cast<unsigned>(r));
            return;
        }
        if (n < N) {
            AUDM_LOGE("[%s]uwDecOutSampleNum<%u> < ulTimerSampleNum<%u>", Name(), n, N);
            return;
        }
        // The buffer's output is planar; copy it into the site's work buffer so that muting and
        // the delivery work on the site's own memory.
        const uint32_t ch = s.channelCount == 0u ? 1u : s.channelCount;
        if (static_cast<uint64_t>(n) * ch > kMaxDecodeSamples) {
            AUDM_LOGE("[%s]to out buf failed, SiteIndex[%u], decSampleRate[0x%x] monoSamples[%d]", Name(), s.siteIndex,
                      s.sampleRate, static_cast<int>(n));
            return;
        }
        std::memcpy(s.work, out, static_cast<size_t>(n) * ch * sizeof(int16_t));
        s.surplusSamples += n - N;
        *pcm = s.work;
        *samples = n;
        return;
    }
    uint32_t len = 0u;
    const uint32_t got = AudioJitBufGetPacket(s.jbHandle, s.packetBuffer, sizeof(s.packetBuffer), &len);
    uint32_t n = 0u;
    uint32_t r;
    if (got == 0u && len > 0u) {
        if (len <= kHdr) {
            AUDM_LOGE("[%s]Bad Rtp Pkt Size, ulRtpPktSize[%u]", Name(), len);
            return;
        }
        r = DecProcess(s, s.packetBuffer + kHdr, len - kHdr, 0u, s.work, &n);
    } else {
        r = DecProcess(s, nullptr, s.frameSamples, 1u, s.work, &n);
    }
    if (r != 0u) {
        return;
    }
    if (n < N) {
        AUDM_LOGE("[%s]%s:ulDecOutSampleNum<%u> < ulTimerSampleNum<%u>", Name(), got == 0u ? "good_frame" : "bad_frame", n,
                  N);
        return;
    }
    s.surplusSamples += n - N;
    *pcm = s.work;
    *samples = n;
}

}  // namespace

uint32_t RecoveryRtpHdr(uint32_t *length, uint8_t *p, Site &s, bool restore)
{
    uint32_t len = *length;
    if (!HeaderFits(p, len)) {
        return AUD_DEC_ERR_PARAM;
    }
    s.lastSsrc = Be32(p + 8);
    if ((p[0] & 0x10u) == 0u) {
        return 0u;
    }
    const uint32_t at = kHdr + 4u * Cc(p);
    if (len < at + 4u) {
        return AUD_DEC_ERR;
    }
    const uint32_t words = Be16(p + at + 2u);
    if (restore) {
        if (len <= 24u) {
            AUDM_LOGE("[%s]ulRtpPktSize<%u> is too little", Name(), len);
            return AUD_DEC_ERR_PARAM;
        }
        if (words != 2u || len < at + 12u) {
            AUDM_LOGE("[%s]pstRtpHdrExt->length<%u> is Not Match! uwExtLen<%u>", Name(), words, 2u);
            return AUD_DEC_ERR_PARAM;
        }
        const uint8_t *e = p + at + 4u;
        p[1] = static_cast<uint8_t>((p[1] & 0x80u) | (e[1] & 0x7Fu));
        PutBe16(p + 2, Be16(e + 2));
        PutBe32(p + 4, Be32(e + 4));
        const uint32_t r = RemoveBytes(p, &len, at, 12u);
        if (r != 0u) {
            return r;
        }
    } else {
        const uint32_t size = 4u + 4u * words;
        if (len < at + size) {
            return AUD_DEC_ERR;
        }
        if (s.protocol == 17u && Be16(p + at) == kProfileTwoByte && words >= 2u) {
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

uint32_t InsertIntoJb(Site &s, const uint8_t *packet, uint32_t length)
{
    const uint32_t r = s.ajbEnabled != 0u ? AjbAddRtpPkt(s, packet, length) : ProcRtpData(s, packet, length);
    if (r == 0u) {
        ++s.counters.jbInserted;
    }
    return r;
}

int32_t ProFecOut(const uint8_t *packet, uint32_t length, uintptr_t site, uint32_t recovered)
{
    uint32_t r = 0u;
    if (site >= AUD_DEC_SITE_NUM) {
        AUDM_LOGE("Invalid Site Index, Pro Audio Data Failed! uwSiteIndex[%d]", static_cast<int>(site));
        r = AUD_DEC_ERR_PARAM;
    } else if (length <= kHdr || length > AUD_DEC_PKT_BUF) {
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
    std::memcpy(g_fecOut, packet, length);
    uint8_t *p = g_fecOut;
    if (recovered != 0u) {
        ++s.counters.fecRecovered;
        PutBe32(p + 8, s.lastSsrc);
    } else {
        s.lastSsrc = Be32(p + 8);
    }
    if ((s.ajbEnabled != 0u && s.ajbHandle == nullptr) || (s.ajbEnabled == 0u && s.jbHandle == nullptr)) {
        AUDM_LOGE(s.ajbEnabled != 0u ? "ACM AJB Is NULL,Pro Audio Data Failed! uwSiteIndex[%d]"
                                     : "Jitt Buff Handle Is NULL,Pro Audio Data Failed! uwSiteIndex[%d]",
                  static_cast<int>(site));
        AUDM_LOGE("AudDecProFecNormalCheck Failed! rtn[0x%x]", AUD_DEC_ERR_PARAM);
        return static_cast<int32_t>(AUD_DEC_ERR_PARAM);
    }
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

uint32_t NetAteInit(uint32_t site)
{
    if (site >= AUD_DEC_SITE_NUM) {
        AUDM_LOGE("ulSiteIndex[%d]", static_cast<int>(site));
        return AUD_DEC_ERR_PARAM;
    }
    Site &s = g_sites[site];
    if (s.sampleRate != 1u && s.sampleRate != 5u) {
        AUDM_LOGE("NetATE Unsurport SampleRate:[%d]", static_cast<int>(s.sampleRate));
        return 1u;
    }
    s.netAteBuffer = Alloc(JBX_NETATE_MEM_SIZE);
    if (s.netAteBuffer == nullptr) {
        AUDM_LOGE("AudDecNetATEInitStru fail, return[%d]", static_cast<int>(AUD_DEC_ERR_ALLOC));
        return 1u;
    }
    std::memset(s.netAteBuffer, 0, JBX_NETATE_MEM_SIZE);
    JBX_NETATE_INIT &in = s.netAteParams;
    in.iChannel = static_cast<int32_t>(site);
    in.iLogLevel = 1;
    in.pfGetCodec = AudDecGetRecvCodec;
    in.pfSetCodec = ReturnZero;
    in.pfGetTime = NowMs;
    in.pfPrint = NetAtePrintf;
    in.pMem = s.netAteBuffer;
    in.ucFec3Flag = s.fecVersion == 3u ? 1u : 0u;
    int32_t r = JBX_NetATE_Recv_Init(&s.netAteHandle, &in);
    if (r != JBX_NETATE_OK || s.netAteHandle == nullptr) {
        AUDM_LOGE("AudDecNetATEInit failed iRet:[%d]", static_cast<int>(r));
        NetAteRelease(s);
        return 1u;
    }
    const JBX_NETATE_PARAMS prm = NetAteParamsOf(s);
    if ((r = JBX_NetATE_SetParams(s.netAteHandle, &prm)) != JBX_NETATE_OK) {
        AUDM_LOGE("AudDecNetATEInit JBX_NetATE_SetParams failed, ulSiteIndex:[%u] iRet:[%d] iAutoEnable:[%d], iRedDepth:[%d]",
                  site, static_cast<int>(r), static_cast<int>(prm.iAutoEnable), static_cast<int>(prm.iRedDepth));
        NetAteRelease(s);
        return 1u;
    }
    if ((r = JBX_NetATE_SetRedPt(s.netAteHandle, static_cast<int32_t>(s.redPayloadType))) != JBX_NETATE_OK) {
        AUDM_LOGE("AudDecNetATEInit JBX_NetATE_SetRedPt failed, ulSiteIndex:[%u] iRet:[%d] pt:[%d]", site,
                  static_cast<int>(r), static_cast<int>(s.redPayloadType));
        NetAteRelease(s);
        return 1u;
    }
    if ((r = JBX_NetATE_CreateFec3DecodeHandle(s.netAteHandle)) != JBX_NETATE_OK) {
        AUDM_LOGE("AudDecNetATEInit JBX_NetATE_CreateFec3DecodeHandle failed iRet:[%d]", static_cast<int>(r));
        NetAteRelease(s);
        return 1u;
    }
    return 0u;
}

void NetAteRelease(Site &s)
{
    if (s.netAteHandle != nullptr) {
        (void)JBX_NetATE_DeleteFec3DecodeHandle(s.netAteHandle);
        s.netAteHandle = nullptr;
    }
    Free(s.netAteBuffer);
    s.netAteBuffer = nullptr;
}

uint32_t NetAteReset(uint32_t site)
{
    if (site >= AUD_DEC_SITE_NUM || g_sites[site].netAteHandle == nullptr) {
        return 0u;
    }
    Site &s = g_sites[site];
    int32_t r = JBX_NetATE_Recv_Init(&s.netAteHandle, &s.netAteParams);
    const JBX_NETATE_PARAMS prm = NetAteParamsOf(s);
    if (r == JBX_NETATE_OK) {
        r = JBX_NetATE_SetParams(s.netAteHandle, &prm);
    }
    if (r == JBX_NETATE_OK) {
        r = JBX_NetATE_SetRedPt(s.netAteHandle, static_cast<int32_t>(s.redPayloadType));
    }
    if (r == JBX_NETATE_OK) {
        r = JBX_NetATE_ResetFec3DecodeHandle(s.netAteHandle);
    }
    if (r != JBX_NETATE_OK) {
        AUDM_LOGE("AudDecNetATEReset failed, ulSiteIndex:[%u] iRet:[%d]", site, static_cast<int>(r));
        NetAteRelease(s);
        s.netAteEnabled = 0u;
        return 1u;
    }
    return 0u;
}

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

int32_t AjbDecode(void *user, JbxDecodeRecord *rec)
{
    if (rec == nullptr) {
        return static_cast<int32_t>(AUD_DEC_ERR_PARAM);
    }
    Site *s = SiteOfAjb(user);
    if (s == nullptr) {
        AUDM_LOGE("[%s]Can't Get Dec Site, Dec Process Failed!", Name());
        return static_cast<int32_t>(AUD_DEC_ERR_PARAM);
    }
    const uint8_t *payload = nullptr;
    uint32_t len = 0u;
    if (rec->ulLost == 0u) {
        if (rec->pucPacket == nullptr || rec->ulPacketLen < kHdr) {
            return static_cast<int32_t>(AUD_DEC_ERR_PARAM);
        }
        payload = rec->pucPacket + kHdr;
        len = rec->ulPacketLen - kHdr;
    } else {
        len = s->frameSamples;
    }
    uint32_t n = 0u;
    const uint32_t r = DecProcess(*s, payload, len, rec->ulLost, s->work, &n);
    if (r != 0u) {
        AUDM_LOGE("[%s]AUDDecAjbDec AudDecProcess Failed! lRet:[%d]", Name(), static_cast<int>(r));
        return 1;
    }
    const uint32_t ch = s->channelCount == 0u ? 1u : s->channelCount;
    if (n > JBX_JB_DEC_OUT_SAMPLES || rec->psOutput == nullptr) {
        return 1;
    }
    // Planar, one channel right after the other, as the buffer reads it back.
    std::memcpy(rec->psOutput, s->work, static_cast<size_t>(n) * ch * sizeof(int16_t));
    rec->ulOutputLen = n;
    rec->ucDecoded = 1u;
    return 0;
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
    return s.loop != 0u ? sender == TASKIDX_AUDAM : sender != TASKIDX_AUDAM;
}

}  // namespace

extern "C" void AudDecProAudioData(const AudSerMsg *msg)
{
    const auto *rec = static_cast<const uint8_t *>(AudSerMsgBlock(msg, 9u));
    if (rec == nullptr) {
        AUDM_LOGE("[%s]pstMsg->sdwParam1 Is NULL, Pro Audio Data Failed!, msgSize:%u", Name(),
                  msg != nullptr ? static_cast<uint32_t>(msg->sdwParam2) : 0u);
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(Lock());
    const uint32_t dataLen = static_cast<uint32_t>(msg->sdwParam2);
    uint32_t site = 0u;
    uint32_t len = 0u;
    std::memcpy(&site, rec, 4);
    std::memcpy(&len, rec + 4, 4);
    // The inner length is bounded by what the message carries, and the header (with its CSRC
    // list) must fit before anything in it is read.
    if (len > dataLen - 8u || len > kRxMax) {
        AUDM_LOGE("[%s]rtp pkt size[%u] beyond msg size[%u]", Name(), len, dataLen);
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
    if (!HeaderFits(p, len) || (p[0] >> 6) != 2u) {
        AUDM_LOGE("[%s]bad rtp pkt, size[%u]", Name(), len);
        ++s.counters.dropped;
        return;
    }
    const uint32_t pt = Pt(p);
    const uint16_t seq = Be16(p + 2);
    if (DropRtp(s, pt, seq)) {
        AUDM_LOGI("[%s]dec rtp pkt[%d] drop[%d]", Name(), static_cast<int>(seq), 1);
        return;
    }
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
    if (!StripPadding(p, &len)) {
        ++s.counters.dropped;
        return;
    }
    const bool restore = IsRecoveryExt(s, p, len);
    if (RecoveryRtpHdr(&len, p, s, restore) != 0u || DropCsrcs(p, &len) != 0u) {
        ++s.counters.dropped;
        return;
    }
    if (s.protocol == 18u) {
        (void)ProFecOut(p, len, site, 0u);
        return;
    }
    // Inside the projection client the far end may label media with another type: written back
    // to the site's type, but never an FEC or RED packet (those would be decoded as audio).
    const AudmXmlCfg *cfg = AudmGetXmlCfg();
    const uint32_t now = Pt(p);
    if (cfg != nullptr && cfg->isCorvalink != 0 && now != s.payloadType && now != s.fecPayloadType &&
        now != s.redPayloadType) {
        p[1] = static_cast<uint8_t>((p[1] & 0x80u) | (s.payloadType & 0x7Fu));
    }
    const uint32_t r = AcmFec_DecDecode(s.fecHandle, p, len);
    if (r != 0u) {
        AUDM_LOGE("[%s]AcmFec_DecDecode() failed! ret<%#x>", Name(), r);
    }
}

extern "C" void AudDecGetOutData(const AudSerMsg *msg)
{
    if (msg == nullptr || msg->uwMsgID != AUD_MSG_DEC_GET_DATA_TIMER) {
        AUDM_LOGE("[%s]Unknow Msg, Get Dec Out Data Failed! SendTsk[0x%x] MsgID[0x%x]", Name(),
                  msg != nullptr ? msg->udwTaskID : 0u, msg != nullptr ? static_cast<unsigned>(msg->uwMsgID) : 0u);
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(Lock());
    ++g_glb.tick;
    uint32_t active = 0u;
    for (const Site &s : g_sites) {
        active += s.inUse != 0u ? 1u : 0u;
    }
    g_glb.activeSites = active;
    for (Site &s : g_sites) {
        if (s.inUse == 0u) {
            continue;
        }
        if (s.ajbHandle == nullptr && s.jbHandle == nullptr) {
            AUDM_LOGE("[%s]ACM AJB/JittBuff Isn't Init, Get Data Failed! SiteIndex[%d]", Name(), static_cast<int>(s.siteIndex));
            continue;
        }
        if (s.streamHeadType == 2u) {
            continue;
        }
        ++s.tickCount;
        if (s.tickCount % 7500u == 0u || (s.tickCount < 1250u && s.tickCount % 125u == 0u)) {
            StatsLine(s);
        }
        if (s.tickCount % 125u == 0u && s.loop == 0u) {
            ReportDecInfo(s);
        }
        if (s.netAteEnabled != 0u) {
            NetAteService(s);
        }
        if (active > 1u) {
            (void)JBX_JB_SetAiPlcActive(0u);
        }
        ++s.outTickCount;
        const uint32_t N = RateHz(s.sampleRate) * (g_glb.outFrame == 1u ? 10u : 8u) / 1000u;
        if (s.surplusSamples > N) {
            s.surplusSamples -= N;
            continue;
        }
        const int16_t *pcm = nullptr;
        uint32_t samples = 0u;
        ReadPeriod(s, N, &pcm, &samples);
        if (samples == 0u || pcm == nullptr) {
            continue;
        }
        Deliver(s, pcm, samples);
    }
}

extern "C" void AudDecSetOutTap(AudDecOutTapFunc tap)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    g_tap = tap;
}
