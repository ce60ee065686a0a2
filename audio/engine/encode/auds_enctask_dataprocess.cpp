// The encode data path of a site: channel adaptation, send gain and level, resampling, buffering,
// encoding, the RTP header and its extensions, the drop-at-start rules and the hand-over to the
// switch task, with the audio FEC behind the plain path and RED or FEC3 through NetATE.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <atomic>

#include "acm_encoder.h"
#include "acm_fec.h"
#include "acm_resample.h"
#include "aud_cap_points.h"
#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "audio_swh.h"
#include "audm_log.h"
#include "audm_xml_cfg.h"
#include "auds_aimix.h"
#include "auds_aitask.h"
#include "auds_codec_stream.h"
#include "auds_enctask.h"
#include "auds_dtmf.h"
#include "enc_wire.h"
#include "vyra_audio_common.h"

namespace {

// The fixed RTP header without contributing sources. The extension writers below insert directly
// behind these 12 bytes, so they expect a packet whose payload, or an earlier block, starts there.
constexpr uint32_t kRtpHead = 12u;
// Values of EncProtocol that change the path in Process: kOpus gets a silent start, kAacLd gathers
// several sub-frames into one packet, kQvaLd stops before the encoder, and kPcm can select the
// soft client layout.
constexpr uint32_t kOpus = 17u, kAacLd = 9u, kQvaLd = 11u, kPcm = 18u;
// A raw PCM packet to a soft client: header, the one-byte-header block and a copy of the header.
constexpr uint32_t kSclientPrefix = 28u;
// The encoder writes its payload here: the 28-byte prefix plus the 12-byte header copy.
constexpr uint32_t kSclientHead = 40u;
// Upper bound for the whole soft client packet; 1960 - 40 leaves the encoder 1920 bytes of
// payload.
constexpr uint32_t kSclientMax = 1960u;
// Sample rates are indices here, not Hz; encwire::RateHz turns them into Hz. Index 0 is the 8 kHz
// the DTMF tone is produced at.
constexpr uint32_t kRate441 = 4u, kRate48 = 5u;
constexpr uint32_t kTenMs48 = 480u;
// A factor in 1/8192 units: 5799 / 8192 is about 0.708, which is -3 dB.
constexpr int32_t kMinus3dB = 5799;

// Written by AudEncSetSourceAngle and read while an extension is built. The value stands alone,
// with no other data published through it, so relaxed ordering is enough.
std::atomic<uint16_t> g_angle{0u};
uint32_t g_anglePkts = 0u;

using encwire::Get16;
using encwire::Get32;
using encwire::Put16;
using encwire::Put16Le;
using encwire::Put32;
using encwire::Put32Le;

int16_t Sat(int32_t v) { return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v)); }

// Converts the frame in place to the site's channel count; false for counts outside 1..3.
bool AdaptChannels(int16_t *pcm, uint32_t n, uint32_t from, uint32_t to)
{
    // Checked before the plane pointers are used. The frame is planar, n samples per channel, and
    // the conversion is in place, so the caller's buffer must have room for the larger of the two
    // channel counts. Equal counts match no branch below and leave the frame as it is.
    if (from < 1u || from > 3u || to < 1u || to > 3u) {
        AUDM_LOGE("[%s]ChnNum is Invalid. SrcChnNum<%u>, DstChnNum<%u>", "AudEncProChnNum", from, to);
        return false;
    }
    int16_t *c0 = pcm, *c1 = pcm + n, *c2 = pcm + 2u * n;
    const int32_t cnt = static_cast<int32_t>(n);
    if (from == 2u && to == 1u) {
        AudSum(c0, c0, c1, cnt);
    } else if (from == 3u && to == 1u) {
        AudSum(c0, c0, c1, cnt);
        AudSum(c0, c0, c2, cnt);
    } else if (from == 1u && to == 2u) {
        memcpy(c1, c0, n * sizeof(int16_t));
    } else if (from == 3u && to == 2u) {
        // The centre goes into both sides. The left sum has to come first, because the next call
        // turns plane 1 from centre into the right output.
        AudSum(c0, c0, c1, cnt);
        AudSum(c1, c1, c2, cnt);
    } else if (from == 1u && to == 3u) {
        // The mono signal goes to left and right at full level and to the centre 3 dB lower: a
        // sample of 10000 gives 7078 in c1. A factor below one cannot overflow, so no clamp is
        // needed.
        for (uint32_t i = 0; i < n; ++i) {
            c2[i] = c0[i];
            c1[i] = static_cast<int16_t>(c0[i] * kMinus3dB / 8192);
        }
    } else if (from == 2u && to == 3u) {
        // Both inputs are read before anything is written, since the right channel moves from
        // plane 1 to plane 2 and plane 1 becomes the centre. Two full-scale samples of 32767 add
        // up to 23195 + 23195 = 46390, which Sat limits to 32767.
        for (uint32_t i = 0; i < n; ++i) {
            const int32_t l = c0[i], r = c1[i];
            c2[i] = static_cast<int16_t>(r);
            c1[i] = Sat(l * kMinus3dB / 8192 + r * kMinus3dB / 8192);
        }
    }
    return true;
}

// The plane a channel of a site lives in: stereo uses planes 0 and 2.
uint32_t Plane(uint32_t channels, uint32_t ch) { return channels == 2u && ch == 1u ? 2u : ch; }

// Stores the mean power of the first channel in dB below a fixed reference, one entry per input
// frame, in a ring that AudEncAdd5285ExtToRtpHead reads back.
void SendLevel(AudEncSiteInfo &s, const int16_t *pcm, uint32_t n)
{
    double sum = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
        sum += static_cast<double>(pcm[i]) * pcm[i];
    }
    double m = n != 0u ? sum / n : 0.0;
    // The lower clamp keeps log10 away from zero on silence or an empty frame, and it sets the
    // floor of the stored value at -72.
    m = m < 79.0 ? 79.0 : (m > 1258925412.0 ? 1258925412.0 : m);
    // A mean square of 1000000, which is a steady amplitude of 1000, gives 10 * (6 - 9.1) = -31.
    // The cast cuts toward zero, and the clamps keep the result in -72..0, so it fits int8_t.
    s.sendLevel[s.sendLevelPos] = static_cast<int8_t>(static_cast<int>(10.0 * log10(m / 1258925412.0)));
    // The position now names the next slot to write, so the newest level sits one behind it; the
    // reader depends on this.
    s.sendLevelPos = (s.sendLevelPos + 1u) % AUD_ENC_LEVEL_HISTORY;
}

// The channel meters: every fifth frame each channel's meter takes the frame; its level folds
// into the channel's extremes, sum and current history entry; the history advances every 25
// updates. The first meter's level is averaged over 250 frames.
void VolCalc(AudEncSiteInfo &s, const int16_t *pcm, uint32_t samples, uint32_t channels)
{
    // Also the site's clock for ReportSite, which takes 8 ms per count.
    ++s.volFrameCnt;
    if (s.volFrameCnt % 5u == 0u) {
        // mono: left; stereo: left and right; three channels: left, centre, right.
        static const uint32_t kMeter[3][3] = {{0u, 0u, 0u}, {0u, 2u, 0u}, {0u, 1u, 2u}};
        // An unexpected channel count is metered as mono, which keeps the index into kMeter in
        // range.
        const uint32_t n = channels >= 1u && channels <= 3u ? channels : 1u;
        const uint32_t at = s.levelWriteCnt % AUD_ENC_LEVEL_ENTRIES;
        for (uint32_t c = 0; c < n; ++c) {
            // The planar frame holds stereo in planes 0 and 1, but right belongs to meter 2. Meter
            // 1 stays free for the centre of a three-channel site.
            const uint32_t m = kMeter[n - 1u][c];
            (void)AudVolumeCalc(&s.vol[m], pcm + c * samples, samples);
            const auto level = static_cast<uint8_t>(s.vol[m].bars);
            s.levelMin[m] = level < s.levelMin[m] ? level : s.levelMin[m];
            s.levelMax[m] = level > s.levelMax[m] ? level : s.levelMax[m];
            s.levelSum[m] += level;
            // A history entry keeps the highest level of its period. With one update per five
            // frames and 25 updates per entry, an entry covers 125 frames, one second at 8 ms.
            if (level > s.levelHistory[m][at]) {
                s.levelHistory[m][at] = level;
            }
        }
        if (++s.levelUpdates % 25u == 0u) {
            ++s.levelWriteCnt;
            // The entry at levelWriteCnt is still being filled, so at most AUD_ENC_LEVEL_ENTRIES -
            // 1 finished entries can wait for the log. The counters run freely and their unsigned
            // difference is the number waiting.
            if (s.levelWriteCnt - s.levelReadCnt > AUD_ENC_LEVEL_ENTRIES - 1u) {
                ++s.levelReadCnt; // the oldest unlogged entry makes room
            }
            for (uint32_t m = 0; m < 3u; ++m) {
                // The slot may still hold a level from the previous trip round the ring, and the
                // maximum above has to start from zero.
                s.levelHistory[m][s.levelWriteCnt % AUD_ENC_LEVEL_ENTRIES] = 0u;
            }
        }
    }
    // This runs on each frame although the meter moves on one in five, so a meter value is added
    // again until the next update. The divisor is therefore 250 frames, not 50 updates.
    s.volAccum += s.vol[0].level;
    if (++s.volAccumCnt == 250u) {
        s.lVolAvg = static_cast<int32_t>(s.volAccum / 250.0f);
        s.volAccum = 0.0f;
        s.volAccumCnt = 0u;
    }
}

// The site log: counters, NetATE's send status and the level histories since the last log, which
// it then clears.
void ConfLog(AudEncSiteInfo &s)
{
    JBX_NETATE_ENC_STATUS st;
    memset(&st, 0, sizeof(st));
    // Without a handle, or when the query fails, the status is all zeros and the line is still
    // logged with the site's own counters.
    if (s.NetATEHandle != nullptr && JBX_NetATE_GetEncStatus(s.NetATEHandle, &st) != 0) {
        memset(&st, 0, sizeof(st));
    }
    // Room per channel for its history digits or the four-character "0..." mark, plus two
    // separators and the terminator.
    char hist[3 * (AUD_ENC_LEVEL_ENTRIES + 1u) + 8u];
    size_t h = 0;
    for (uint32_t m = 0; m < 3u; ++m) {
        if (m != 0u) {
            hist[h++] = '|';
        }
        // A channel without entries or without any level since the last log.
        if (s.levelReadCnt == s.levelWriteCnt || s.levelMax[m] == 0u) {
            memcpy(hist + h, "0...", 4);
            h += 4;
            continue;
        }
        for (uint32_t k = s.levelReadCnt; k != s.levelWriteCnt; ++k) {
            // One hex digit per entry, so just the low four bits of a level show.
            hist[h++] = "0123456789abcdef"[s.levelHistory[m][k % AUD_ENC_LEVEL_ENTRIES] & 0x0fu];
        }
    }
    hist[h] = '\0';
    AUDM_LOGI("ES[%u, %u] PT[%u] SxRtpOK[%u] SxRtpFd[%u] SxFecOK[%u] SxFecFd[%u] SxFec3OK[%u] SxFec3Fd[%u] "
              "rcvRtcp[%d] errRtcp[%d] lostRate[%d] SxRedDepth[%u] iSendBW[%d] iSendTotalNum[%d] enEncRate[%d] "
              "SendVol[%u] VOL[%u %u %u] EncVol[%s]",
              s.SiteIndex, s.InConfCnt, s.PTVal, s.SndRtpSucTimes, s.SndRtpFailTimes, s.SndFecSucTimes,
              s.SndFecFailTimes, s.fec3TotalSendSucNum, s.fec3TotalSendFailNum, static_cast<int>(st.iRecvRtcpCnt),
              static_cast<int>(st.iErrRtcpCnt), static_cast<int>(st.iLostRate), static_cast<uint32_t>(st.iRedDepth),
              static_cast<int>(st.iSendBW), static_cast<int>(st.iSendTotalNum), static_cast<int>(s.EncRate),
              s.volumeGainLevel, static_cast<uint32_t>(s.vol[0].bars), static_cast<uint32_t>(s.vol[1].bars),
              static_cast<uint32_t>(s.vol[2].bars), hist);
    // Clears the entries just printed. The one at levelWriteCnt is left alone because VolCalc is
    // still collecting into it.
    for (uint32_t k = s.levelReadCnt; k != s.levelWriteCnt; ++k) {
        for (uint32_t m = 0; m < 3u; ++m) {
            s.levelHistory[m][k % AUD_ENC_LEVEL_ENTRIES] = 0u;
        }
    }
    s.levelReadCnt = s.levelWriteCnt;
    for (uint32_t m = 0; m < 3u; ++m) {
        // Starting values that any new level replaces: 255 for the minimum, 0 for the maximum.
        s.levelMin[m] = 255u;
        s.levelMax[m] = 0u;
    }
}

// Resamples the frame to the site's rate: the output and its samples per channel, or false.
bool Resample(AudEncSiteInfo &s, const AudEncDataInfo &in, const int16_t **out, uint32_t *outSamples)
{
    // With equal rates nothing is copied: the result points into the caller's frame and stays
    // valid just as long as that frame does.
    if (in.sampleRate == s.EncSampleRate) {
        *out = in.pcm;
        *outSamples = in.samples;
        return true;
    }
    if (s.SrcHandle == nullptr) {
        AUDM_LOGE("[%s]AcmSrcHandle is NULL SiteIndex[%d] EncSampRate[%s]", "AudEncProSrcData",
                  static_cast<int>(s.SiteIndex), AudGetSampleRateName(s.EncSampleRate));
        return false;
    }
    const int16_t *src = in.pcm;
    uint32_t srcSamples = in.samples;
    // Two planes of one 10 ms block, shared by the sites, so Resample must not run for two sites
    // at once.
    static int16_t block[2 * kTenMs48];
    if (in.sampleRate == kRate48 && s.EncSampleRate == kRate441) {
        // This site's own ring turns 8 ms frames into the 10 ms blocks the 44.1 kHz rate needs.
        const uint32_t ch = s.EncChnNum > 2u ? 2u : s.EncChnNum;
        // A frame that does not fit is left out, but a block already complete in the ring can
        // still be taken below.
        if (s.ringFill + in.samples <= AUD_ENC_INBUF_SAMPLES) {
            for (uint32_t c = 0; c < ch; ++c) {
                memcpy(&s.ring[c][s.ringFill], in.pcm + c * in.samples, in.samples * sizeof(int16_t));
            }
            s.ringFill += in.samples;
        }
        // With 8 ms frames of 384 samples this is the normal result for one frame in five. The
        // fill runs 384 (wait), 768 to 288, 672 to 192, 576 to 96, 480 to 0, so five frames give
        // four blocks. The caller stops at false and the samples stay in the ring for the next
        // call.
        if (s.ringFill < kTenMs48) {
            AUDM_LOGE("[%s]AudEnc8msDataTo10msData failed", "AudEncProSrcData");
            return false;
        }
        for (uint32_t c = 0; c < ch; ++c) {
            memcpy(&block[c * kTenMs48], s.ring[c], kTenMs48 * sizeof(int16_t));
            // The rest moves to the front, so the oldest sample is at index 0 for the next block.
            memmove(s.ring[c], &s.ring[c][kTenMs48], (s.ringFill - kTenMs48) * sizeof(int16_t));
        }
        s.ringFill -= kTenMs48;
        src = block;
        srcSamples = kTenMs48;
    }
    void *o = nullptr;
    uint32_t on = 0u;
    const uint32_t r = AcmSrc_Process(static_cast<AcmSrc *>(s.SrcHandle), src, srcSamples, s.EncChnNum,
                                      in.sampleRate, &o, &on, s.EncSampleRate);
    if (r != 0u) {
        AUDM_LOGE("[%s]Enc Acm Src Process Failed! rtn[0x%x]", "AudEncProSrcData", r);
        return false;
    }
    *out = static_cast<const int16_t *>(o);
    *outSamples = on;
    return true;
}

// A run of packets to the switch task is open (the automixer's thread only).
bool g_runOpen = false;

// Passes one finished packet on and fills in its site field. A looped site's packet goes to the
// decode task under the loop's target channel instead of the switch. The message carries the
// buffer's address, with the size of the whole structure rather than of the packet.
uint32_t SendToSwh(uint32_t site, AudSwhPktBuffer *buf)
{
    AudEncSiteInfo &s = *AudEncGetSiteInfo(site);
    AudSerMsg m = {};
    m.udwTaskID = TASKIDX_AUDAM;
    m.sdwParam1 = reinterpret_cast<intptr_t>(buf);
    m.sdwParam2 = static_cast<int32_t>(sizeof(*buf));
    if (s.inLoop != 0u) {
        buf->site = s.loopDstChannel;
        m.uwMsgID = AUD_MSG_RTP_DATA;
        const uint32_t r = AudsTransferMsg(TASKIDX_AUDAM, TASKIDX_AUDDEC, &m, 1u);
        if (r != 0u) {
            AUDM_LOGE("[%s]encoder out data send to dec task failed! ret[0x%x].", "AudSndRtpPkt", r);
        }
        return r;
    }
    buf->site = site;
    m.uwMsgID = AUDS_MSG_ENC_STREAM;
    // The run opens with the first packet that really goes to the switch task, so a round without
    // such packets, or with looped ones alone, opens none. AudEncEndRun closes it.
    if (!g_runOpen) {
        g_runOpen = true;
        AudSwhEncRunOpen();
    }
    const uint32_t r = AudsSendDataMsgToAudSwh(&m, TASKIDX_AUDAM);
    if (r != 0u) {
        AUDM_LOGE("[%s]encoder out data send to shw task failed! rtn[0x%x].", "AudSndRtpPkt", r);
    }
    return r;
}

void WriteHeader(uint8_t *p, uint32_t pt, uint16_t seq, uint32_t ts, bool marker)
{
    // Version 2 with no padding, extension or contributing sources. Whoever inserts an extension
    // later sets the 0x10 bit.
    p[0] = 0x80u;
    p[1] = static_cast<uint8_t>((marker ? 0x80u : 0u) | (pt & 0x7fu));
    Put16(p + 2, seq);
    Put32(p + 4, ts);
    Put32(p + 8, AUD_ENC_SSRC);
}

// The number of redundant blocks, or 0 when it is unknown or out of range. The limit of 10 matters
// to AudEncAdd5285ExtToRtpHead, which writes depth + 1 levels into a fixed array.
uint32_t RedDepth(const AudEncSiteInfo &s)
{
    int32_t delay = 0, depth = 0;
    if (s.NetATEHandle == nullptr || JBX_NetATE_GetRedParams(s.NetATEHandle, &delay, &depth) != 0 || depth < 0 ||
        depth >= 11) {
        return 0u;
    }
    return static_cast<uint32_t>(depth);
}

// Tells the control task how much bandwidth the site needs at its current redundancy, when that
// figure changes. It needs a valid NetATE handle, which the branch in Process that leads to
// SendRed has checked.
uint32_t ReportRedBandwidth(AudEncSiteInfo &s)
{
    int32_t delay = 0, depth = 0;
    const int32_t r = JBX_NetATE_GetRedParams(s.NetATEHandle, &delay, &depth);
    if (r != 0) {
        AUDM_LOGE("[%s]AudEncReportBandWidthNetATE  JBX_NetATE_GetRedParams Failed, rtn:[%d]", "AudEncNetAtePackFill",
                  static_cast<int>(r));
        return 0u;
    }
    uint32_t kbps;
    // Redundancy costs bandwidth in steps: at 48 kHz 64 kbps without it and 96 with it, at other
    // rates 32, 64 for depth 1 and 96 beyond.
    if (s.EncSampleRate == kRate48) {
        kbps = depth == 0 ? 64u : 96u;
    } else {
        kbps = depth == 0 ? 32u : (depth == 1 ? 64u : 96u);
    }
    // The configured limit is scaled to kbps before comparing: 80000 turns a need of 96 into 80.
    const uint32_t cap = s.NetATEParam[3] / 1000u;
    if (kbps > cap) {
        kbps = cap;
    }
    // Called per packet, so an unchanged figure must not produce another message.
    if (kbps == s.lastReportBW) {
        return 0u;
    }
    uint32_t port = 0u, channel = 0u;
    // Unlike most calls here, this one returns 0 for failure.
    if (AudsGetCodecStreamPortInfo(s.SiteIndex, AUDS_CODEC_DIRECT_ENC, &port, &channel) == 0u) {
        return AUD_ENC_ERR_PARAM;
    }
    AudEncBandwidthInfo info = {port, kbps};
    AudSerMsg m = {};
    m.udwTaskID = TASKIDX_AUDAM;
    m.uwMsgID = AUDS_MSG_ENCODE_BANDWIDTH;
    m.sdwParam1 = reinterpret_cast<intptr_t>(&info);
    m.sdwParam2 = static_cast<int32_t>(sizeof(info));
    if (AudsSendDataMsgToAudmCtrl(&m) == 0u) {
        // Recorded after a successful send, so a failed report is tried again with the next
        // packet.
        s.lastReportBW = kbps;
        AUDM_LOGI("AudEnc ReportBandWidth ulSiteIndex:[%d] codecPort:[0x%x] reportBandWidth:[%ukbps]",
                  static_cast<int>(s.SiteIndex), port, kbps);
    }
    return 0u;
}

// The level and angle block goes in first; the 12 bytes for the FEC are then placed ahead of it,
// directly behind the RTP header. Both helpers test their limits before changing anything, so
// their results can be ignored: the packet goes out without the part that did not fit.
uint32_t SendPlain(AudEncSiteInfo &s, AudSwhPktBuffer *buf)
{
    (void)AudEncAdd5285ExtToRtpHead(s.SiteIndex, buf->packet, &buf->length);
    if (s.bUseFecEnc != 0u && s.NetATEEnable == 0u) {
        (void)AudEncAddFECUnStdToRtp(s.SiteIndex, buf);
    }
    return SendToSwh(s.SiteIndex, buf);
}

// Packs redundancy into the packet in place, then adds the extension. Packing comes first because
// it sees a plain header and payload; the extension afterwards carries one level per block.
uint32_t SendRed(AudEncSiteInfo &s, AudSwhPktBuffer *buf)
{
    int32_t len = static_cast<int32_t>(buf->length);
    const int32_t r = JBX_NetATE_Send_PackRTP(s.NetATEHandle, buf->packet, &len, static_cast<int32_t>(s.NetATEEnable));
    // len comes back as the packed size, so it is checked before it becomes the packet's length.
    if (r != 0 || len <= 0 || len > static_cast<int32_t>(AUD_SWH_PKT_MAX)) {
        AUDM_LOGE("[%s]JBX_NetATE_Send_PackRTP failed! rtn[%d] sn:[%d], timestamp:[%u]", "AudEncNetAtePackFill",
                  static_cast<int>(r), static_cast<int>(Get16(buf->packet + 2)), Get32(buf->packet + 4));
        return AUD_ENC_ERR_SEND;
    }
    buf->length = static_cast<uint32_t>(len);
    (void)ReportRedBandwidth(s);
    (void)AudEncAdd5285ExtToRtpHead(s.SiteIndex, buf->packet, &buf->length);
    return SendToSwh(s.SiteIndex, buf);
}

// Feeds the packet to the FEC3 encoder and sends whatever the encoder has ready, which may be no
// packet or several. The extension goes on first, so that it is part of what the encoder receives.
uint32_t SendFec3(AudEncSiteInfo &s, AudSwhPktBuffer *buf)
{
    (void)AudEncAdd5285ExtToRtpHead(s.SiteIndex, buf->packet, &buf->length);
    if (JBX_NetATE_Fec3Encode(s.NetATEHandle, buf->packet, static_cast<int32_t>(buf->length)) != 0) {
        return AUD_ENC_ERR_SEND;
    }
    static JBX_NETATE_FEC3_PACKET out[JBX_NETATE_FEC3_MAX_OUT];
    const int32_t n = JBX_NetATE_GetFec3EncodeOutToSend(s.NetATEHandle, out, JBX_NETATE_FEC3_MAX_OUT);
    static AudSwhPktBuffer one;
    // A negative count skips the loop, and the upper bound keeps the index inside the array.
    for (int32_t i = 0; i < n && i < static_cast<int32_t>(JBX_NETATE_FEC3_MAX_OUT); ++i) {
        if (out[i].iLen <= 0 || out[i].iLen > static_cast<int32_t>(AUD_SWH_PKT_MAX)) {
            AUDM_LOGE("[%s][FEC_3]malloc fail, %d", "AudSndFec3RtpPkt", static_cast<int>(out[i].iLen));
            return AUD_ENC_ERR_NOMEM;
        }
        one.length = static_cast<uint32_t>(out[i].iLen);
        memcpy(one.packet, out[i].aucData, one.length);
        const uint32_t r = SendToSwh(s.SiteIndex, &one);
        if (r != 0u) {
            // A failed send is counted per output packet and the loop goes on; the function still
            // returns 0, so for this path the fec3 counters hold the send results.
            ++s.fec3TotalSendFailNum;
            AUDM_LOGE("[%s][FEC_3]AudSndRtpPkt() failed! ret[0x%x]", "AudSndFec3RtpPkt", r);
        } else {
            ++s.fec3TotalSendSucNum;
        }
    }
    return 0u;
}

// The in-band tone replaces every channel of the packet's input.
void InBandTone(AudEncSiteInfo &s, int16_t *in, uint32_t need)
{
    const uint32_t ch = s.EncChnNum;
    if (ch < 1u || ch > 3u) {
        AUDM_LOGE("[%s]Invalid Chn Num <%#x>", "AudEncProDtmf", ch);
        return;
    }
    // Rate indices end at 7; a larger one must not reach the conversion to Hz below.
    if (s.EncSampleRate >= 8u) {
        AUDM_LOGE("[%s]invalid Enc SampleRate,Rate=%u", "AudEncProDtmf", s.EncSampleRate);
        return;
    }
    // The tone is made at 8 kHz, so the packet's length is converted: 960 samples at 48 kHz become
    // 160. The product is taken in 64 bits so that it cannot overflow.
    const uint32_t n8 = static_cast<uint32_t>(static_cast<uint64_t>(need) * 8000u / encwire::RateHz(s.EncSampleRate));
    static int16_t tone[AUD_DTMF_TONE_SAMPLES];
    uint32_t over = 0u;
    // Without tone data the packet becomes silence instead of letting speech through, and clearing
    // EncStatus ends the tone so that later packets carry audio again.
    if (n8 == 0u || n8 > AUD_DTMF_TONE_SAMPLES || AudGetDtmfData(s.SiteIndex, n8, tone, &over) != 0u) {
        AUDM_LOGE("Get Dtmf Data Failed! ulSiteIndex[%d]", static_cast<int>(s.SiteIndex));
        memset(in, 0, need * ch * sizeof(int16_t));
        s.EncStatus = 0u;
        return;
    }
    // The tone's last stretch is still sent; the next packet is back to normal input.
    if (over != 0u) {
        s.EncStatus = 0u;
    }
    const int16_t *src = tone;
    // At index 0 the site already runs at 8 kHz and the tone is used as it is.
    if (s.EncSampleRate != 0u) {
        void *o = nullptr;
        uint32_t on = 0u;
        const uint32_t r = s.DtmfSrcHandle != nullptr
                               ? AcmSrc_Process(static_cast<AcmSrc *>(s.DtmfSrcHandle), tone, n8, 1u, 0u, &o, &on,
                                                s.EncSampleRate)
                               : AUD_ENC_ERR_NULL;
        if (r != 0u) {
            AUDM_LOGE("[%s]Acm Src Process DTMF Failed! lRet[0x%x]", "AudEncProDtmf", r);
        } else if (on != s.SendFrameLen) {
            AUDM_LOGE("[%s]Src Process DTMF Failed! ulSRCOutDataLen[%d] != ulSendFrameLen[%d]", "AudEncProDtmf",
                      static_cast<int>(on), static_cast<int>(s.SendFrameLen));
        }
        // A resampled length other than the expected one is treated like a failure, because the
        // copy below relies on the source length.
        if (r != 0u || on != s.SendFrameLen) {
            memset(in, 0, need * ch * sizeof(int16_t));
            s.EncStatus = 0u;
            return;
        }
        src = static_cast<const int16_t *>(o);
    }
    for (uint32_t c = 0; c < ch; ++c) {
        memcpy(in + c * need, src, need * sizeof(int16_t));
    }
    ++s.getDtmfCodeCnt;
    AUDM_LOGI("Get Dtmf Data Cnt[%u]", s.getDtmfCodeCnt);
}

// Sends one telephone-event packet outside the normal path: it gets no level extension and is not
// subject to the start-drop rules. It does share the site's FEC numbering with the audio packets.
uint32_t Send2833(AudEncSiteInfo &s)
{
    static AudSwhPktBuffer buf;
    memset(&buf, 0, sizeof(buf));
    const uint32_t r = AudFill2833Packet(&s, buf.packet);
    if (r != 0u) {
        AUDM_LOGE("Fill 2833 Packet Failed! ulSiteIndex[%d] lRet[0x%x]", static_cast<int>(s.SiteIndex), r);
        // The packet that could not be built still uses up one timestamp step and one sequence
        // number.
        s.TimeStamp += s.TimeStampOffset;
        ++s.RtpSeq;
        return AUD_ENC_ERR_PARAM;
    }
    buf.length = AUD_DTMF_2833_PKT_BYTES;
    if (s.bUseFecEnc != 0u && s.NetATEEnable == 0u) {
        (void)AudEncAddFECUnStdToRtp(s.SiteIndex, &buf);
    }
    const uint32_t sr = SendToSwh(s.SiteIndex, &buf);
    if (sr != 0u) {
        ++s.SndRtpFailTimes;
        ++s.snd2833RtpFailTimes;
        AUDM_LOGE("[%s]Snd 2833 Pkt failed! lRet[%#x]", "AudEncPro2833Pkt", sr);
        return AUD_ENC_ERR_SEND;
    }
    ++s.SndRtpSucTimes;
    ++s.snd2833RtpSucTimes;
    return 0u;
}

// The report is an array of 32-bit words, so floats travel as their bit pattern. memcpy does this
// without breaking the aliasing rules a pointer cast would.
float AsFloatWord(uint32_t w)
{
    float f;
    memcpy(&f, &w, sizeof(f));
    return f;
}
uint32_t FloatWord(float f)
{
    uint32_t w;
    memcpy(&w, &f, sizeof(w));
    return w;
}

// The periodic report of a site 1..39 to the switch task.
void ReportSite(AudEncSiteInfo &s)
{
    // Site 0 is not reported; the attempt just counts as failed.
    if (s.SiteIndex == 0u) {
        ++s.reportFailed;
        return;
    }
    uint32_t *w = s.report;
    // Words that are not assigned below reach the receiver as zero.
    memset(w, 0, sizeof(s.report));
    uint32_t port = 0u, channel = 0u;
    (void)AudsGetCodecStreamPortInfo(s.SiteIndex, AUDS_CODEC_DIRECT_ENC, &port, &channel);
    // The redundancy comes from the site's own FEC when that is enabled, otherwise from NetATE's
    // depth when its status can be read, otherwise it is 0.
    uint32_t red = s.bEnableFec != 0u ? s.FecMakeMode : 0u;
    uint32_t sentWord = 0u;
    if (s.NetATEHandle != nullptr) {
        JBX_NETATE_ENC_STATUS st;
        memset(&st, 0, sizeof(st));
        const int32_t r = JBX_NetATE_GetEncStatus(s.NetATEHandle, &st);
        if (r != 0) {
            AUDM_LOGE("get netate status failed, ret[%d]", static_cast<int>(r));
            AUDM_LOGE("get encoder Statistics report info failed, ret[0x%x]", static_cast<uint32_t>(r));
        } else {
            if (s.bEnableFec == 0u) {
                red = static_cast<uint32_t>(st.iRedDepth);
            }
            sentWord = static_cast<uint32_t>(st.iSendTotalNum);
        }
    }
    // Active time in ms, from one count per 8 ms input frame: 1000 frames are 8000 ms.
    const uint32_t active = s.volFrameCnt * 8u;
    w[1] = port;
    w[2] = s.SiteIndex;
    w[3] = s.EncProtocol;
    w[4] = s.EncSampleRate;
    w[5] = s.EncRate;
    w[6] = s.EncChnNum;
    w[7] = s.PTVal;
    w[8] = active;
    w[9] = red & 0xffffu;
    w[10] = s.SndRtpSucTimes;
    w[11] = static_cast<uint32_t>(static_cast<int32_t>(s.vol[0].level));
    // The cast through a signed integer keeps a negative level intact; AudEncPrintSiteNetInfo
    // turns the word back into an int.
    w[12] = FloatWord(0.0f);
    w[14] = FloatWord(s.volumeGainDB);
    // Packets per second: 400 packets in 8000 ms give 50. The 64-bit product avoids overflow on
    // long calls, and zero active time gives 0 instead of a division by zero.
    w[20] = active != 0u ? static_cast<uint32_t>(static_cast<uint64_t>(s.SndRtpSucTimes) * 1000u / active) : 0u;
    w[21] = s.EncRate;
    w[22] = sentWord;
    w[23] = red & 0xffffu;
    w[24] = s.EncRate;
    AudSerMsg m = {};
    m.udwTaskID = TASKIDX_AUDAM;
    m.uwMsgID = AUDS_MSG_REPORT_ENC_INFO;
    m.uwSubMsgID = static_cast<uint16_t>(s.SiteIndex);
    // The message points at the array inside the site, which the next report overwrites and
    // AudEncPrintSiteNetInfo also reads.
    m.sdwParam1 = reinterpret_cast<intptr_t>(w);
    m.sdwParam2 = static_cast<int32_t>(sizeof(s.report));
    const uint32_t r = AudsSendDataMsgToAudSwh(&m, TASKIDX_AUDAM);
    if (r != 0u) {
        ++s.reportFailed;
        AUDM_LOGE("Send ReportEncInfo Msg Failed! ret[0x%x]", r);
    } else {
        ++s.reportOk;
    }
}

bool IsSclient(const AudEncSiteInfo &s) { return s.EncProtocol == kPcm && AudmGetXmlCfg()->sclient != 0; }

// The one-byte-header block (0xBEDE, three words: element 1 with payload type, sequence number and
// timestamp, four zero bytes) and a copy of the header with its words in host order.
void PcmExtFillHeader(uint8_t *p)
{
    // Saved before the extension bit is set, so the copy at offset 28 describes the header as it
    // was without an extension.
    uint8_t wire[kRtpHead];
    memcpy(wire, p, kRtpHead);
    p[0] |= 0x10u;
    Put16(p + 12, 0xBEDEu);
    // The length word leaves out its own four bytes: three words are 12 bytes, one element header
    // plus 11 bytes of data.
    Put16(p + 14, 3u);
    uint8_t *e = p + 16;
    // The low half holds the length minus one, so 11 data bytes give 0x1a: one of payload type,
    // two of sequence number, four of timestamp, four of zero.
    e[0] = static_cast<uint8_t>((1u << 4) | (11u - 1u));
    // The marker bit is removed; this byte holds the payload type alone.
    e[1] = wire[1] & 0x7fu;
    memcpy(e + 2, wire + 2, 2);
    memcpy(e + 4, wire + 4, 4);
    memset(e + 8, 0, 4);
    uint8_t *copy = p + kSclientPrefix;
    copy[0] = wire[0];
    copy[1] = wire[1];
    Put16Le(copy + 2, Get16(wire + 2));
    Put32Le(copy + 4, Get32(wire + 4));
    Put32Le(copy + 8, Get32(wire + 8));
}

// Sends the block behind the 28-byte prefix in two halves, each behind its own copy of the prefix,
// the second with the marker set.
uint32_t PcmSubcontracting(AudEncSiteInfo &s, AudSwhPktBuffer *buf)
{
    // The data being split includes the 12-byte header copy, which therefore travels in the first
    // half alone. A full packet of 1960 bytes gives 1932 / 2 = 966 per half and two packets of 994
    // bytes.
    const uint32_t half = (buf->length - kSclientPrefix) / 2u;
    static AudSwhPktBuffer part;
    for (uint32_t k = 0; k < 2u; ++k) {
        memcpy(part.packet, buf->packet, kSclientPrefix);
        // Both halves share the sequence number and timestamp of the prefix, so the marker is what
        // tells them apart.
        part.packet[1] = static_cast<uint8_t>((part.packet[1] & 0x7fu) | (k == 1u ? 0x80u : 0u));
        memcpy(part.packet + kSclientPrefix, buf->packet + kSclientPrefix + k * half, half);
        part.length = half + kSclientPrefix;
        const uint32_t r = SendToSwh(s.SiteIndex, &part);
        if (r != 0u) {
            AUDM_LOGE("[%s]encoder out data send to shw task failed! rtn[0x%x].", "AudEncPcmSubcontracting", r);
            // If the first half fails, the second is not sent.
            return r;
        }
    }
    return 0u;
}

// The debug capture points of the encode path: the codec input and the payload of sites 0..11.
constexpr uint32_t kCapEncIn = 88u;
// Follows directly on the 12 input points from 88, so raising kCapSites would let the input points
// run into these.
constexpr uint32_t kCapEncOut = 100u;
constexpr uint32_t kCapSites = 12u;

void CaptureInput(const AudEncSiteInfo &s, const int16_t *in, uint32_t need)
{
    if (s.SiteIndex >= kCapSites) {
        return;
    }
    const uint32_t point = kCapEncIn + s.SiteIndex;
    // A three-channel site is captured with its first two channels.
    const uint32_t ch = s.EncChnNum >= 2u ? 2u : 1u;
    AudioCapFrameDesc desc = {};
    desc.sampleRateIndex = s.EncSampleRate;
    desc.formatIndex = AUD_CAP_FMT_16BIT;
    const bool aacld = s.EncProtocol == kAacLd;
    // For aac_ld the sub-frames are written one by one, since their channels alternate per
    // sub-frame and are not contiguous over the whole packet.
    const uint32_t frames = aacld ? s.AACLDSubFrameNum : 1u;
    const uint32_t len = aacld ? s.SendFrameLen : need;
    desc.samplesPerChannel = len;
    for (uint32_t f = 0; f < frames; ++f) {
        // aac_ld holds each sub-frame's channels one after another; the others are planar.
        const int16_t *c0 = aacld ? in + f * s.EncChnNum * len : in;
        if (ch == 1u) {
            (void)AudioCapWriteData(point, &desc, 1u, c0);
        } else {
            (void)AudioCapWriteData(point, &desc, 2u, c0, c0 + len);
        }
    }
}

void CapturePayload(const AudEncSiteInfo &s, const uint8_t *payload, uint32_t bytes)
{
    if (s.SiteIndex < kCapSites) {
        (void)AudioCapWriteRcvData(kCapEncOut + s.SiteIndex, s.EncSampleRate, payload, bytes);
    }
}

bool IsFec3(const AudEncSiteInfo &s) { return s.NetATEHandle != nullptr && s.FecVer == 3u; }

// A site that carries the shared content (the SHARE input mixed into its stream) sends from its
// first packet: the share's sound is what the PC plays, already under way when the share starts,
// and the half second the start drop holds back would be lost from it, while the picture started
// at once. Every other site hides its start as before.
bool DropsItsStart(const AudEncSiteInfo &s)
{
    const uint32_t streams = AUDIO_OUTPORT_STREAM12 - AUDIO_OUTPORT_STREAM1 + 1u;
    // The range test comes first so that a site beyond the twelve stream ports is not looked up
    // under some other port's number; such a site hides its start.
    return s.SiteIndex >= streams ||
           AudAIMixGetMapEntry(AUDIO_INPORT_SHARE, AUDIO_OUTPORT_STREAM1 + s.SiteIndex) != 1;
}

// Takes at most one packet of audio from the site's buffer and carries it through to sending. A
// return of 0 also covers the cases where nothing goes out: too little audio, a hold, an encoder
// without output, or a start rule.
uint32_t Process(AudEncSiteInfo &s)
{
    if (s.EncHandle == nullptr) {
        AUDM_LOGE("[%s]Enc Handle Is Null, Enc Process Failed!", "AudEncProcess");
        return AUD_ENC_ERR_PARAM;
    }
    // Samples per channel for one packet; aac_ld puts several sub-frames into one.
    const uint32_t need = s.EncProtocol == kAacLd ? s.SendFrameLen * s.AACLDSubFrameNum : s.SendFrameLen;
    if (need == 0u || s.WritePos < need) {
        return 0u;
    }
    static int16_t in[3 * AUD_ENC_INBUF_SAMPLES];
    const uint32_t ch = s.EncChnNum;
    if (s.EncProtocol == kAacLd) {
        const uint32_t f = s.SendFrameLen;
        for (uint32_t sub = 0; sub < s.AACLDSubFrameNum; ++sub) {
            for (uint32_t c = 0; c < ch; ++c) {
                // Orders the input by sub-frame, then by channel. In stereo the second sub-frame's
                // left channel starts at (1 * 2 + 0) * f, behind both channels of the first.
                memcpy(&in[(sub * ch + c) * f], &s.InData[Plane(ch, c)][sub * f], f * sizeof(int16_t));
            }
        }
    } else {
        for (uint32_t c = 0; c < ch; ++c) {
            memcpy(&in[c * need], s.InData[Plane(ch, c)], need * sizeof(int16_t));
        }
    }
    // InConfCnt rises further down, so the silent packets are those taken while it is 0, 1 or 2.
    // Held packets do not count toward them.
    if (s.EncProtocol == kOpus && s.InConfCnt < 3u) {
        memset(in, 0, need * sizeof(int16_t));
    }
    // The audio is removed before the hold, the tone and any failure are handled, so it is used up
    // whether or not a packet follows and the buffer cannot fill during a hold.
    for (uint32_t c = 0; c < ch; ++c) {
        int16_t *plane = s.InData[Plane(ch, c)];
        memmove(plane, plane + need, (s.WritePos - need) * sizeof(int16_t));
    }
    s.WritePos -= need;
    if (s.HoldEnc != 0u) {
        // The held audio is not sent, but its time passes: the RTP clock runs on so that the
        // far end sees a silence of the held length, not a late burst, and the first packet
        // after the hold is marked as the start of a talk spurt.
        ++s.HoldTims;
        s.TimeStamp += s.TimeStampOffset;
        s.markNextPkt = 1u;
        return 0u;
    }
    ++s.InConfCnt;
    // Logs often at the start, every 50 packets below 500, then every 3000.
    if (s.InConfCnt % 3000u == 0u || (s.InConfCnt < 500u && s.InConfCnt % 50u == 0u)) {
        ConfLog(s);
    }
    if (s.InConfCnt % AUD_ENC_REPORT_FRAMES == 0u) {
        ReportSite(s);
    }
    // The tone is put in after the audio was taken from the buffer, so the speech under it is lost
    // and does not come out later.
    if (s.EncStatus == 1u) {
        InBandTone(s, in, need);
    }
    // This comes ahead of the encoder. If the flag still stands afterwards, the encoded packet is
    // discarded further down, so tone events and audio are not sent together.
    if (s.NeedSend2833Pkt == 1u) {
        const uint32_t r = Send2833(s);
        if (r != 0u) {
            return r;
        }
    }
    // Such a site can still send events, but its audio is not encoded here.
    if (s.EncProtocol == kQvaLd) {
        return 0u;
    }
    // Taken before mute and input gain, so the capture shows the signal without them.
    CaptureInput(s, in, need);
    if (s.channelMute != 0u) {
        // Muting replaces the input and leaves the packet flow alone: sequence, timestamps and FEC
        // go on as usual.
        memset(in, 0, need * sizeof(int16_t));
    } else {
        AudDigitGain(in, static_cast<int32_t>(need), s.inputGain);
    }
    static AudSwhPktBuffer buf;
    const bool sclient = IsSclient(s);
    const uint32_t head = sclient ? kSclientHead : kRtpHead;
    // Holds the free space on the way into the encoder and the bytes written on the way out.
    uint32_t outBytes = (sclient ? kSclientMax : AUD_ENC_RTP_MAX) - head;
    const int32_t r = AcmEnc_Process(s.EncHandle, in, need, buf.packet + head, &outBytes, 0u);
    if (r != 0) {
        AUDM_LOGE("[%s]Acm Enc Process Failed! rtn[0x%x]", "AudEncUnQVALDEncProc", static_cast<uint32_t>(r));
        return AUD_ENC_ERR_ENCODE;
    }
    // Nothing has been numbered yet, so leaving here causes no gap in sequence or timestamp.
    if (outBytes == 0u || s.NeedSend2833Pkt != 0u) {
        return 0u;
    }
    CapturePayload(s, buf.packet + head, outBytes);
    // The first start rule counts input frames, not packets, and acts before a sequence number and
    // timestamp are taken. The encoder has already run, so its state is warmed up when sending
    // begins.
    if (s.streamStartCnt <= AUD_ENC_ABANDON_FRAMES) {
        ++s.abandonCnt;
        AUDM_LOGI("[%s]Abandon sending, site start cnt:%d", "AudEncSendRtp", static_cast<int>(s.streamStartCnt));
        return 0u;
    }
    // Advanced before use, so a packet carries the new value and the stored one is that of the
    // latest packet.
    s.TimeStamp += s.TimeStampOffset;
    WriteHeader(buf.packet, s.PTVal, s.RtpSeq, s.TimeStamp, s.markNextPkt != 0u);
    s.markNextPkt = 0u;
    ++s.RtpSeq;
    buf.length = head + outBytes;
    // Has to follow WriteHeader, because it copies the finished header into both the element and
    // the second header.
    if (sclient) {
        PcmExtFillHeader(buf.packet);
    }
    if (buf.length > (sclient ? kSclientMax : AUD_ENC_RTP_MAX)) {
        AUDM_LOGE("[%s]ulRTPPktBytes<%u> out of range...", "AudEncSendRtp", buf.length);
        return AUD_ENC_ERR_PARAM;
    }
    // The FEC needs the packet as numbered here, so it is copied before the send functions add
    // extensions or rewrite the header in the same buffer.
    if (s.bEnableFec != 0u) {
        memcpy(s.FecSrc, buf.packet, buf.length);
        s.FecSrcLen = buf.length;
    }
    // The second start rule counts packets that already have their sequence number and timestamp.
    // They are left out of the sending, so the far end sees the first arriving packet numbered
    // later, but they still go into the parity below.
    if (s.ulDropPktNum < AUD_ENC_DROP_PKTS && DropsItsStart(s)) {
        ++s.ulDropPktNum;
    } else {
        uint32_t sr;
        // The order of the tests decides when several modes are set: soft client first, then FEC3,
        // then RED, then the plain path.
        if (sclient) {
            sr = PcmSubcontracting(s, &buf);
        } else if (IsFec3(s)) {
            sr = SendFec3(s, &buf);
        } else if (s.NetATEEnable != 0u && s.NetATEHandle != nullptr) {
            sr = SendRed(s, &buf);
        } else {
            sr = SendPlain(s, &buf);
        }
        if (sr != 0u) {
            ++s.SndRtpFailTimes;
            AUDM_LOGE("[%s]AudSndRtpPkt() failed! rtn[%#x]", "AudEncSendRtp", sr);
            // After a failed send the packet is not given to the FEC encoder.
            return AUD_ENC_ERR_SEND;
        }
    }
    if (s.SndRtpSucTimes++ == 0u) {
        // RtpSeq has already moved on to the next packet, hence the minus one.
        AUDM_LOGI("Site[%u] Send First Rtp Pkt,sn[%u]", s.SiteIndex, static_cast<uint32_t>(s.RtpSeq - 1u));
    }
    // The parity packets protect the wire-order packet (the FEC library works in wire order).
    if (s.NetATEEnable == 0u && s.bUseFecEnc != 0u && s.bEnableFec != 0u && s.headType == 0u &&
        s.FecEncHandle != nullptr && s.FecSrcLen != 0u) {
        // A parity failure is just logged, since the audio packet itself has been dealt with by
        // then.
        const uint32_t fr = AcmFec_EncEncode(s.FecEncHandle, s.FecSrc, s.FecSrcLen);
        if (fr != 0u) {
            AUDM_LOGE("[%s]AcmFec_EncEncode() failed! rtn<%#x>", "AudEncSendRtp", fr);
        }
    }
    return 0u;
}

}  // namespace

// Prints the words of the site's last report together with a few live counters. Returns the
// characters stored without the terminator, or -1 for bad arguments. Site 0 is refused because
// ReportSite does not fill its report.
extern "C" int32_t AudEncPrintSiteNetInfo(uint32_t site, char *text, uint32_t size)
{
    if (site < 1u || site >= AUD_ENC_SITE_NUM || text == nullptr || size == 0u) {
        return -1;
    }
    const AudEncSiteInfo &s = *AudEncGetSiteInfo(site);
    const uint32_t *w = s.report;
    const int n = snprintf(text, size,
                           "protocol[%u] sampleRate[%u] rate[%u] chnNum[%u] ptVal[%u] activeTime[%u] redudancyDepth[%u] "
                           "packetsSent[%u] sndMeanSpeechLevel[%d] chr_srcSndVEL[%.2f] chr_srcAudioPktRate[%u] "
                           "reportOk[%u] reportFailed[%u] bandWidth[%u]",
                           w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], static_cast<int>(w[11]),
                           static_cast<double>(AsFloatWord(w[12])), w[20], s.reportOk, s.reportFailed,
                           s.lastReportBW);
    // snprintf returns the length the full text would have had. When 300 characters meet a size of
    // 64, the result is the 63 that fit.
    return n < 0 ? -1 : (static_cast<uint32_t>(n) >= size ? static_cast<int32_t>(size - 1u) : n);
}

extern "C" void AudEncSetSourceAngle(uint16_t angle) { g_angle.store(angle, std::memory_order_relaxed); }

// Inserts an extension with the sound direction and the send levels between the 12-byte header and
// the payload. The caller's buffer must have room for the added bytes. When nothing is enabled or
// the packet would grow too long, it returns 0 and leaves the packet unchanged.
extern "C" uint32_t AudEncAdd5285ExtToRtpHead(uint32_t site, uint8_t *rtp, uint32_t *length)
{
    AudEncSiteInfo *s = AudEncGetSiteInfo(site);
    if (s == nullptr || rtp == nullptr || length == nullptr || *length < kRtpHead) {
        return AUD_ENC_ERR_PARAM;
    }
    uint8_t el[64];
    uint32_t d = 0u;
    if (s->doaEnable != 0u) {
        const uint16_t angle = g_angle.load(std::memory_order_relaxed);
        // Elements here are an id byte, a length byte and the data: 128 with the value 1, then 129
        // with the angle, eight bytes together.
        el[d++] = 128u;
        el[d++] = 2u;
        Put16(&el[d], 1u);
        d += 2u;
        el[d++] = 129u;
        el[d++] = 2u;
        Put16(&el[d], angle);
        d += 2u;
        if (g_anglePkts++ % 20u == 0u) {
            AUDM_LOGI("usAngle[%d]", static_cast<int>(angle));
        }
    }
    if (s->volumeEnable != 0u) {
        // One level per block in the packet: with a redundancy depth of 2 that is the current
        // level and the two before it.
        const uint32_t n = s->NetATEEnable != 0u ? RedDepth(*s) + 1u : 1u;
        el[d++] = 145u;
        el[d++] = static_cast<uint8_t>(n);
        const uint8_t mask = __atomic_load_n(&s->sendVolMask, __ATOMIC_RELAXED);
        for (uint32_t i = 0; i < n; ++i) {
            // The newest levels, the latest first.
            const uint32_t at = (s->sendLevelPos + AUD_ENC_LEVEL_HISTORY - 1u - i) % AUD_ENC_LEVEL_HISTORY;
            // A mask other than zero stands in for the levels.
            el[d++] = mask != 0u ? mask : static_cast<uint8_t>(s->sendLevel[at]);
        }
    }
    if (d == 0u || d > 48u) {
        return 0u;
    }
    // Four bytes of extension head plus the elements rounded up to whole words. Eight bytes of
    // direction and three of level make d = 11, which gives 4 + 12 = 16 bytes and a length word of
    // 3.
    const uint32_t ext = 4u + 4u * ((d + 3u) / 4u);
    if (*length + ext > AUD_ENC_RTP_EXT_MAX) {
        AUDM_LOGE("[%s]ulRTPPktBytes<%u> out of range...", "AudEncAddTwoByteToRtpHead", *length + ext);
        return 0u;
    }
    const uint32_t payload = *length - kRtpHead;
    // The ranges overlap, so memmove is required, and it must come before the extension is written
    // over the old payload position.
    memmove(rtp + kRtpHead + ext, rtp + kRtpHead, payload);
    uint8_t *e = rtp + kRtpHead;
    Put16(e, AUD_ENC_EXT_PROFILE);
    Put16(e + 2, static_cast<uint16_t>((ext - 4u) / 4u));
    // Clears the whole area first, so the bytes left over after the elements are zero padding.
    memset(e + 4, 0, ext - 4u);
    memcpy(e + 4, el, d);
    rtp[0] |= 0x10u;
    const uint8_t dataMask = __atomic_load_n(&s->sendDataMask, __ATOMIC_RELAXED);
    // A data mask replaces the payload with one repeated byte, and the first byte then holds the
    // low eight bits of the payload length: 300 becomes 44.
    if (dataMask != 0u && payload != 0u) {
        memset(rtp + kRtpHead + ext, dataMask, payload);
        rtp[kRtpHead + ext] = static_cast<uint8_t>(payload);
    }
    *length += ext;
    return 0u;
}

// Moves the packet's own payload type, sequence number and timestamp into a 12-byte block behind
// the header and gives the header a second numbering. Audio, event and parity packets pass through
// here, so they form one continuous sequence on the wire while the block keeps the original
// values.
extern "C" uint32_t AudEncAddFECUnStdToRtp(uint32_t site, void *packetBuffer)
{
    AudEncSiteInfo *s = AudEncGetSiteInfo(site);
    auto *buf = static_cast<AudSwhPktBuffer *>(packetBuffer);
    if (s == nullptr || buf == nullptr || buf->length < kRtpHead) {
        return AUD_ENC_ERR_PARAM;
    }
    // Tested before any change, so on an error the packet can still be sent as it was.
    if (buf->length >= AUD_ENC_UNSTD_EXT_LIMIT) {
        AUDM_LOGE("[%s]Pkt size<%u> is too large! ulMscMemSize<%u> sizeof(AUDIO_S_RTP_HEADER_EXT)<%u>",
                  "AudEncAddFECUnStdToRtp", buf->length + 8u, static_cast<uint32_t>(sizeof(AudSwhPktBuffer)), 12u);
        return AUD_ENC_ERR_LENGTH;
    }
    uint8_t *p = buf->packet;
    // The original values must be read first, because the header fields are overwritten below.
    const uint8_t pt = p[1] & 0x7fu;
    const uint16_t seq = Get16(p + 2);
    const uint32_t ts = Get32(p + 4);
    memmove(p + 24, p + 12, buf->length - kRtpHead);
    uint8_t *e = p + 12;
    if (s->FecVer == 2u) {
        Put16(e, AUD_ENC_UNSTD_PROFILE);
        // Two words follow the block's head: the tag and payload type, the sequence number, and
        // the timestamp, 1 + 1 + 2 + 4 = 8 bytes.
        Put16(e + 2, 2u);
        e[4] = 0x68u;
        e[5] = pt;
        Put16(e + 6, seq);
        Put32(e + 8, ts);
    } else {
        // Any other version writes the values little-endian, whatever the host.
        Put16Le(e, AUD_ENC_UNSTD_PROFILE);
        Put16Le(e + 2, 2u);
        e[4] = 0x68u;
        e[5] = pt;
        Put16Le(e + 6, seq);
        Put32Le(e + 8, ts);
    }
    // The outer clock moves one step per packet, parity packets included, so it runs apart from
    // TimeStamp.
    s->ulTimeStampExt += s->TimeStampOffset;
    p[0] |= 0x10u;
    // The marker of the original packet is kept; the payload type becomes the site's.
    p[1] = static_cast<uint8_t>((p[1] & 0x80u) | (s->PTVal & 0x7fu));
    Put16(p + 2, s->uwRtpSeqExt);
    ++s->uwRtpSeqExt;
    Put32(p + 4, s->ulTimeStampExt);
    Put32(p + 8, AUD_ENC_SSRC);
    buf->length += 12u;
    return 0u;
}

// Sends a packet handed over by the FEC encoder. The site index arrives as the context value and
// is checked before use. The results are counted in the FEC counters, apart from those of the
// audio.
extern "C" int32_t AudEncFecOut(const uint8_t *packet, uint32_t length, uintptr_t site, uint32_t)
{
    if (site >= AUD_ENC_SITE_NUM) {
        AUDM_LOGE("AudEncFecOut() Failed, Bad Site Index! ulSiteIndex[%d]", static_cast<int>(site));
        return static_cast<int32_t>(AUD_ENC_ERR_PARAM);
    }
    AudEncSiteInfo &s = *AudEncGetSiteInfo(static_cast<uint32_t>(site));
    if (s.InUse == 0u) {
        AUDM_LOGE("Enc Site Isn't In Use!");
        return static_cast<int32_t>(AUD_ENC_ERR_NULL);
    }
    if (packet == nullptr || length < kRtpHead || length > AUD_SWH_PKT_MAX) {
        AUDM_LOGE("uwLength too long");
        return static_cast<int32_t>(AUD_ENC_ERR_LENGTH);
    }
    static AudSwhPktBuffer buf;
    // The source is read-only and the extensions grow the packet in place, so the work is done on
    // a copy.
    memcpy(buf.packet, packet, length);
    buf.length = length;
    (void)AudEncAdd5285ExtToRtpHead(s.SiteIndex, buf.packet, &buf.length);
    // Forces the version bits to 2 and keeps the rest, including the extension bit that may have
    // just been set.
    buf.packet[0] = static_cast<uint8_t>((buf.packet[0] & 0x3fu) | 0x80u);
    if (s.bUseFecEnc != 0u) {
        (void)AudEncAddFECUnStdToRtp(s.SiteIndex, &buf);
    }
    const uint32_t r = SendToSwh(s.SiteIndex, &buf);
    if (r != 0u) {
        ++s.SndFecFailTimes;
        AUDM_LOGE("AudSndRtpPkt() failed! lRet<%#x>", r);
        return static_cast<int32_t>(AUD_ENC_ERR_SEND);
    }
    ++s.SndFecSucTimes;
    return 0;
}

// Entry point for one frame of a site. It changes the caller's samples in place: channel
// adaptation, gain and mute all write to info->pcm. The audio is then metered, resampled and
// buffered, and Process is called to send a packet if enough has gathered.
extern "C" void AudEncProEncData(AudEncDataInfo *info)
{
    if (info == nullptr || info->pcm == nullptr) {
        return;
    }
    if (info->site >= AUD_ENC_SITE_NUM) {
        AUDM_LOGE("[%s]Invalid Site Index, Pro Enc Failed! ulSiteIndex[%d]", "AudEncProEncData",
                  static_cast<int>(info->site));
        return;
    }
    AudEncSiteInfo &s = *AudEncGetSiteInfo(info->site);
    const AudsCodecStream *st = AudsGetCodecStreamInfo(info->site, AUDS_CODEC_DIRECT_ENC);
    if (s.InUse == 0u || st == nullptr || st->started == 0u) {
        return;
    }
    // Counts the frames of a started stream, empty ones too; the first start rule in Process waits
    // on it.
    ++s.streamStartCnt;
    if (info->samples == 0u || info->samples > AUD_ENC_INBUF_SAMPLES) {
        return;
    }
    if (info->channels != s.EncChnNum) {
        // The frame is still adapted and used; the message appears for one mismatch in 500 to keep
        // the log readable.
        if (s.EncErrChnNumCnt++ % 500u == 0u) {
            AUDM_LOGE("[%s]Bad In Data ChnNum, Pro Enc Failed! SiteIndex[%u] InDataChnNum[0x%x] EncSiteChnNum[0x%x]",
                      "AudEncProEncData", s.SiteIndex, info->channels, s.EncChnNum);
        }
        if (!AdaptChannels(info->pcm, info->samples, info->channels, s.EncChnNum)) {
            return;
        }
    }
    // A copy of the descriptor, so the caller's channel count stays as given. The samples are
    // still the caller's.
    AudEncDataInfo in = *info;
    in.channels = s.EncChnNum;
    // Level 50 means no change and 0 means silence; anything above 100 is ignored.
    if (s.volumeEnable != 0u && s.volumeGainLevel != 50u && s.volumeGainLevel <= 100u) {
        if (s.volumeGainLevel == 0u) {
            memset(in.pcm, 0, in.samples * sizeof(int16_t));
        } else {
            AudDigitGain(in.pcm, static_cast<int32_t>(in.samples), s.volumeGainValue);
        }
    }
    if (s.SpkMute != 0u) {
        memset(in.pcm, 0, in.samples * in.channels * sizeof(int16_t));
    }
    // Metered after gain and mute so that the levels show what goes out, and before resampling so
    // that a frame still waiting in the ring is counted.
    VolCalc(s, in.pcm, in.samples, in.channels);
    SendLevel(s, in.pcm, in.samples);
    const int16_t *out = nullptr;
    uint32_t outSamples = 0u;
    // False is no fault when the 44.1 kHz ring is still short of a block; the frame's samples are
    // kept there.
    if (!Resample(s, in, &out, &outSamples)) {
        return;
    }
    // A frame goes in whole or not at all, so the channels stay aligned on the same WritePos.
    if (s.WritePos + outSamples > AUD_ENC_INBUF_SAMPLES) {
        ++s.InDataBufFull;
        AUDM_LOGE("[%s]InDataBuf Is Full, Pro Data Failed! SiteIndex[%d] WritePos[%d] ulSRCOutDataLen[%d]",
                  "AudEncProChnData", static_cast<int>(s.SiteIndex), static_cast<int>(s.WritePos),
                  static_cast<int>(outSamples));
        return;
    }
    for (uint32_t c = 0; c < s.EncChnNum; ++c) {
        // Resampled channels are contiguous, while InData keeps stereo in planes 0 and 2. Process
        // uses the same mapping when it reads.
        memcpy(&s.InData[Plane(s.EncChnNum, c)][s.WritePos], out + c * outSamples, outSamples * sizeof(int16_t));
    }
    s.WritePos += outSamples;
    const uint32_t r = Process(s);
    if (r != 0u) {
        AUDM_LOGE("[%s]Aud Enc Process Failed! SiteIndex[%d] rtn[0x%x]", "AudEncProEncData",
                  static_cast<int>(s.SiteIndex), r);
    }
}

// Closes the run that SendToSwh opened, to be called once the sites of a round are done. Without
// an open run it does nothing, so calling it after a round without packets, or twice, has no
// effect.
extern "C" void AudEncEndRun(void)
{
    if (g_runOpen) {
        g_runOpen = false;
        AudSwhEncRunClose();
    }
}
