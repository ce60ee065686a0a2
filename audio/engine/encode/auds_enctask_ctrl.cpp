// The encoder sites' control messages: the table of ids and handlers the automixer task
// dispatches, and the received RTCP of the NetATE sites.
#include <math.h>
#include <string.h>

#include "acm_fec.h"
#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "aud_ser_comm.h"
#include "audm_log.h"
#include "auds_codec_stream.h"
#include "auds_ctrltask.h"
#include "auds_dtmf.h"
#include "auds_enctask.h"
#include "auds_enctask_internal.h"
#include "vyra_audio_common.h"

namespace encsite {
namespace {

// ---- Handlers --------------------------------------------------------------------------------

uint32_t HAdd(AudSerMsg *m) { return AddEncoder(m); }
uint32_t HDel(AudSerMsg *m) { return DelEncoder(m); }

// Stores param2 in SpkMute as it came. This is a different field from channelMute, which
// HChannelMute writes, so the two mutes do not overwrite each other.
uint32_t HMulMute(AudSerMsg *m)
{
    AudEncSiteInfo *s = SiteOf(P1(m), "AudEncSetMulMute");
    if (s == nullptr) {
        return AUD_ENC_ERR_PARAM;
    }
    s->SpkMute = P2(m);
    AUDM_LOGI("Site[%u] Spk Out Quite[%u]", s->SiteIndex, s->SpkMute);
    return 0u;
}

// Takes a dial request in three steps: copy and bound the block, find the site by the codec port
// inside it, then route by dial type. The site index is filled in here from that lookup, so
// whatever index the sender put in the block is ignored.
uint32_t HDtmf(AudSerMsg *m)
{
    // The block is read only as far as the message says it reaches.
    const void *block = AudSerMsgBlock(m, AUD_DTMF_INFO_HEAD);
    if (block == nullptr) {
        AUDM_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", "AudEncProDTMFInfo", "pstData");
        return AUD_ENC_ERR_NULL_DATA;
    }
    AudDialNumInfo info;
    // Zeroed first because the block may be shorter than the structure; fields past its end then
    // read as zero instead of stack contents.
    memset(&info, 0, sizeof(info));
    const size_t len = static_cast<size_t>(m->sdwParam2) < sizeof(info) ? static_cast<size_t>(m->sdwParam2) : sizeof(info);
    memcpy(&info, block, len);
    // numLen may not claim more than the bytes copied behind the head. The subtraction relies on
    // len being at least AUD_DTMF_INFO_HEAD, the minimum asked of AudSerMsgBlock above.
    if (info.numLen > len - AUD_DTMF_INFO_HEAD) {
        AUDM_LOGE("[%s]numLen(%u) is invalid!", "AudEncProDTMFInfo", info.numLen);
        return AUD_ENC_ERR_PARAM;
    }
    AudEncSiteInfo *s = SiteOfPort(info.codecPort, "AudEncProDTMFInfo");
    if (s == nullptr) {
        return AUD_ENC_ERR_PARAM;
    }
    info.siteIndex = s->SiteIndex;
    AUDM_LOGI("site[%u] recive a DMTF number, type[%u]", s->SiteIndex, info.enDialUpType);
    uint32_t r;
    // Type 1 goes out as RFC 2833 events and raises NeedSend2833Pkt; type 0 is saved through
    // AudSaveDtmfNo and sets EncStatus instead. Other types touch neither flag.
    if (info.enDialUpType == 1u) {
        r = AudPro2833DtmfInfo(&info);
        s->NeedSend2833Pkt = 1u;
    } else if (info.enDialUpType == 0u) {
        r = AudSaveDtmfNo(&info);
        s->EncStatus = 1u;
    } else {
        AUDM_LOGE("Invalid Dtmf Dial Type, dialUpType[0x%x]", info.enDialUpType);
        r = AUD_ENC_ERR_PARAM;
    }
    return r;
}

uint32_t HEncrypt(AudSerMsg *m)
{
    AudEncSiteInfo *s = SiteOf(P1(m), "AudEncProSiteEncrypt");
    if (s == nullptr) {
        return AUD_ENC_ERR_PARAM;
    }
    s->bRTPEncrypt = P2(m);
    return 0u;
}

// Param1 is a codec port here, not a site index, so the lookup goes through SiteOfPort. The switch
// is reduced to 0 or 1; bEnableFec, the state set through HFecCtrl, is left alone.
uint32_t HFecSwitch(AudSerMsg *m)
{
    AudEncSiteInfo *s = SiteOfPort(P1(m), "AudEncProFecSwitch");
    if (s == nullptr) {
        return AUD_ENC_ERR_PARAM;
    }
    s->bUseFecEnc = P2(m) != 0u ? 1u : 0u;
    AUDM_LOGI("fec switch[%u] for port[0x%x] success, encodeChannel[%d]", P2(m), P1(m), static_cast<int>(s->SiteIndex));
    return 0u;
}

uint32_t HHold(AudSerMsg *m)
{
    AudEncSiteInfo *s = SiteOf(P1(m), "AudEncProHoldStatus");
    if (s == nullptr) {
        return AUD_ENC_ERR_PARAM;
    }
    s->HoldEnc = P2(m);
    AUDM_LOGI("Hold Enc, Site[%u] Hold[%u]", s->SiteIndex, s->HoldEnc);
    return 0u;
}

// Recomputes the AAC-LD time-stamp step from a packet's measured span. The report counts only if
// the site runs AAC-LD with the same frame length; a report for another configuration is refused
// and the step stays as it was.
uint32_t HAacLdPkt(AudSerMsg *m)
{
    const AudEncAacLdPktInfo *d = DataOf<AudEncAacLdPktInfo>(m, "AudEncProAACLDPktInfo");
    if (d == nullptr) {
        return AUD_ENC_ERR_NULL_DATA;
    }
    AudEncSiteInfo *s = SiteOf(d->site, "AudEncProAACLDPktInfo");
    // The null test must come first, as the later terms read the site, and the zero test on
    // frameCount protects the division below.
    if (s == nullptr || s->EncProtocol != kAacLd || s->SendFrameLen != d->frameLen || d->frameCount == 0u) {
        return AUD_ENC_ERR_PARAM;
    }
    // Ticks per frame times the frames the site packs together. A span of 1920 over 4 frames with
    // AACLDSubFrameNum 2 gives 480 x 2 = 960. The division comes first and drops its remainder:
    // 1000 over 3 frames counts as 333 per frame.
    const uint32_t step = d->timestampSpan / d->frameCount * s->AACLDSubFrameNum;
    if (step != s->TimeStampOffset) {
        AUDM_LOGI("[%s]Update AAC_LD Site[%u] TimeStamp[%u -> %u]", "AudEncProAACLDPktInfo", s->SiteIndex,
                  s->TimeStampOffset, step);
        s->TimeStampOffset = step;
    }
    return 0u;
}

// Sets the packet duration of the G.711, G.722 and G.728 sites: param2 zero means 20 ms, anything
// else 40 ms. Other codecs are refused with their packet settings unchanged.
uint32_t HPackTime(AudSerMsg *m)
{
    AudEncSiteInfo *s = SiteOf(P1(m), "AudSetEncPackTimeLen");
    if (s == nullptr) {
        return AUD_ENC_ERR_PARAM;
    }
    switch (s->EncProtocol) {
    case kG711u: case kG711a: case kG722_48: case kG722_56: case kG722_64: case kG728: {
        const uint32_t ms = P2(m) == 0u ? 20u : 40u;
        // The step counts an 8 kHz RTP clock whatever the sampling rate: 20 ms is 160 ticks. RTP
        // keeps that clock for G.722 too, although it samples at 16 kHz, so this must not be
        // derived from EncSampleRate.
        s->TimeStampOffset = ms == 20u ? 160u : 320u;
        // The frame length does follow the sampling rate: 20 ms at 16000 Hz is 320 samples per
        // channel, while the time-stamp step stays 160.
        s->SendFrameLen = ms * RateHz(s->EncSampleRate) / 1000u;
        SetSendTimeLen(*s);
        return 0u;
    }
    default:
        AUDM_LOGE("[%s]UnSupport Protocol, Get Time Stamp Offset Failed! EncProtocol[0x%x]", "AudSetEncPackTimeLen",
                  s->EncProtocol);
        return AUD_ENC_ERR_PARAM;
    }
}

uint32_t HDelayPackApp(AudSerMsg *m)
{
    AudEncSiteInfo *s = SiteOf(P1(m), "AudEncSetTotalDelayPackApp");
    // The delay is tested in its signed form, so negative values are refused too; read as unsigned
    // they would pass as huge delays.
    if (s == nullptr || m->sdwParam2 <= 0 || s->NetATEHandle == nullptr) {
        return AUD_ENC_ERR_PARAM;
    }
    ++s->RcvDelayPackAPPCnt;
    (void)JBX_NetATE_SetTotalDelay(s->NetATEHandle, m->sdwParam2);
    return 0u;
}

uint32_t HDelayBitrate(AudSerMsg *m)
{
    AudEncSiteInfo *s = SiteOf(P1(m), "AudEncSetTotalDelayBitrate");
    if (s == nullptr || m->sdwParam2 <= 0) {
        return AUD_ENC_ERR_PARAM;
    }
    // A site without NetATE is accepted but not counted, whereas HDelayPackApp refuses it.
    if (s->NetATEHandle != nullptr) {
        ++s->RecvDelayBitrateCnt;
    }
    return 0u;
}

uint32_t HInputGain(AudSerMsg *m)
{
    AudEncSiteInfo *s = SiteOf(P1(m), "AudEncProInPutChannelGain");
    if (s == nullptr) {
        return AUD_ENC_ERR_PARAM;
    }
    // The gain is signed, so it is taken straight from sdwParam2 and not through the unsigned P2.
    s->inputGain = static_cast<int32_t>(m->sdwParam2);
    return 0u;
}

uint32_t HChannelMute(AudSerMsg *m)
{
    AudEncSiteInfo *s = SiteOf(P1(m), "AudEncProChannelMute");
    if (s == nullptr) {
        return AUD_ENC_ERR_PARAM;
    }
    s->channelMute = P2(m);
    return 0u;
}

// Changes the frame format shared by the module, not that of one site. All checks come before the
// three globals are written, so a refused message leaves the old rate, frame mode and sample count
// together.
uint32_t HRateFrame(AudSerMsg *m)
{
    const uint32_t n = AudGetFrameSampleNum(P1(m), P2(m));
    if ((P1(m) != 1u && P1(m) != 5u) || P2(m) > 2u || n == 0u) {
        AUDM_LOGE("[%s]Auds EncTask Get Sample Num Failed!", "AudsENCSetSampleRateAndFrameLen");
        return AUD_ENC_ERR_PARAM;
    }
    g_rateMode = P1(m);
    g_frameMode = P2(m);
    g_frameSamples = n;
    return 0u;
}

uint32_t HRemoteLoss(AudSerMsg *m)
{
    const AudEncLossInfo *d = DataOf<AudEncLossInfo>(m, "AudsEncProRemotePacketLossMsg");
    if (d == nullptr) {
        return AUD_ENC_ERR_NULL_DATA;
    }
    // SetFec takes the on or off decision and checks the site; this handler only unpacks the
    // report and logs a failure.
    const uint32_t r = SetFec(d->site, d->lossPercent);
    if (r != 0u) {
        AUDM_LOGE("[%s]set enc fec for remote packet loss msg failed, ret[0x%x]", "AudsEncProRemotePacketLossMsg", r);
    }
    return r;
}

// Param1 names the encoder's port and param2 the decoder's; the sub id switches the loop on or
// off. Both ports must resolve to channels 0..39 even when switching off, since the destination
// channel is rewritten either way.
uint32_t HStreamLoop(AudSerMsg *m)
{
    const int32_t enc = AudsGetCodecStreamChannel(P1(m), AUDS_CODEC_DIRECT_ENC);
    const int32_t dec = AudsGetCodecStreamChannel(P2(m), AUDS_CODEC_DIRECT_DEC);
    if (enc < 0 || enc >= static_cast<int32_t>(AUD_ENC_SITE_NUM) || dec < 0 ||
        dec >= static_cast<int32_t>(AUD_ENC_SITE_NUM)) {
        AUDM_LOGE("invalid srcPort[0x%x] encodeChannel[%d] or dstPort[0x%x] decodeChannel[%d]", P1(m),
                  static_cast<int>(enc), P2(m), static_cast<int>(dec));
        return AUD_ENC_ERR_PARAM;
    }
    (*AudEncGetSiteInfo(static_cast<uint32_t>(enc))).inLoop = m->uwSubMsgID != 0u ? 1u : 0u;
    (*AudEncGetSiteInfo(static_cast<uint32_t>(enc))).loopDstChannel = static_cast<uint32_t>(dec);
    return 0u;
}

// Reads or sets the FEC encoder's mode. A read answers by writing into the message's own block, so
// the sender finds the result there and not in the return value, which AudEncProCtrlMsg drops.
uint32_t HFecCtrl(AudSerMsg *m)
{
    auto *d = static_cast<AudEncFecCtrlInfo *>(AudSerMsgBlock(m, sizeof(AudEncFecCtrlInfo)));
    if (d == nullptr) {
        AUDM_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", "AudEncFecCtrl", "pstData");
        return AUD_ENC_ERR_NULL_DATA;
    }
    AudEncSiteInfo *s = SiteOf(d->site, "AudEncFecCtrl");
    if (s == nullptr) {
        return AUD_ENC_ERR_PARAM;
    }
    uint32_t ret = 0u;
    if (s->FecEncHandle == nullptr) {
        AUDM_LOGE("[%s]AcmFecEncHndl is NULL, Fec Ctrl Failed! ulSiteIndex[%d]", "AudEncFecCtrl",
                  static_cast<int>(d->site));
        ret = AUD_ENC_ERR_FEC;
    } else if (d->cmd == ACM_FEC_CMD_SET || d->cmd == ACM_FEC_CMD_GET) {
        AcmFecEncMode mode = {d->enable, d->makeMode};
        const uint32_t r = AcmFec_EncControl(s->FecEncHandle, d->cmd, &mode);
        if (r != 0u) {
            AUDM_LOGE("[%s]AcmFec_EncCtrl() Failed. lRet<%d>", "AudEncFecCtrl", static_cast<int>(r));
            ret = AUD_ENC_ERR_FEC;
        } else if (d->cmd == ACM_FEC_CMD_SET) {
            // The site's copy is changed only after the FEC encoder has accepted the mode, so a
            // failed set leaves the record matching the encoder.
            s->bEnableFec = d->enable;
            s->FecMakeMode = d->makeMode;
        } else {
            d->enable = mode.modeWord;
            d->makeMode = mode.makeMode;
        }
    } else {
        AUDM_LOGE("[%s]Invalid Cmd <%#x>", "AudEncFecCtrl", d->cmd);
        ret = AUD_ENC_ERR_NULL;
    }
    if (ret != 0u) {
        AUDM_LOGE("enc fec ctrl failed, ret:0x%x", ret);
    }
    return ret;
}

// Turns a linear level into dB and a fixed-point factor, with 50 as the neutral level: 50 gives 0
// dB, 100 about +6.02 dB and 25 about -6.02 dB.
uint32_t HSendGain(AudSerMsg *m)
{
    AudEncSiteInfo *s = SiteOfPort(P1(m), "AudEncProChannelGain");
    if (s == nullptr) {
        return AUD_ENC_ERR_PARAM;
    }
    const uint32_t v = P2(m);
    s->volumeGainLevel = v;
    if (v != 0u) {
        s->volumeGainDB = static_cast<float>(20.0 * log10(static_cast<double>(v) / 50.0));
        s->volumeGainValue = AudioGetGainValQ13(s->volumeGainDB);
    } else {
        // Level 0 cannot go through the logarithm. It selects unity gain, 0 dB and 8192 (1.0 in
        // Q13), not silence.
        s->volumeGainDB = 0.0f;
        s->volumeGainValue = 8192;
    }
    AUDM_LOGI("encodeChannel[%d], gain[%d]", static_cast<int>(s->SiteIndex), static_cast<int>(v));
    return 0u;
}

// A switch of a site named by its port: param2 goes into the field.
uint32_t SetPortWord(AudSerMsg *m, uint32_t AudEncSiteInfo::*field, const char *func)
{
    AudEncSiteInfo *s = SiteOfPort(P1(m), func);
    if (s == nullptr) {
        return AUD_ENC_ERR_PARAM;
    }
    s->*field = P2(m);
    return 0u;
}

// The member pointer picks the field, so this handler and HDoaEnable share one lookup and one
// store; the string is the function name handed to the lookup.
uint32_t HVolumeEnable(AudSerMsg *m) { return SetPortWord(m, &AudEncSiteInfo::volumeEnable, "AudEncProVolumeEnable"); }
uint32_t HDoaEnable(AudSerMsg *m) { return SetPortWord(m, &AudEncSiteInfo::doaEnable, "AudEncProDoaEnable"); }

// Selects one of two NetATE rate presets and applies it at once. Only the value 24 picks the
// higher one; every other value falls back to the lower.
uint32_t HNetAteMinRate(AudSerMsg *m)
{
    AudEncSiteInfo *s = SiteOfPort(P1(m), "AudSetEncNetAteMinRate");
    if (s == nullptr) {
        return AUD_ENC_ERR_PARAM;
    }
    if (s->NetATEEnable == 0u || s->NetATEHandle == nullptr) {
        AUDM_LOGE("siteIndex[%d] netAte not support", static_cast<int>(s->SiteIndex));
        return AUD_ENC_ERR_PARAM;
    }
    AUDM_LOGI("user set siteIndex[%d] netAte minRate:%u", static_cast<int>(s->SiteIndex), P2(m));
    if (P2(m) == 24u) {
        s->NetATEParam[2] = 24000u;
        s->NetATEParam[3] = 300000u;
    } else {
        s->NetATEParam[2] = 7000u;
        s->NetATEParam[3] = 120000u;
    }
    // NetAteInitParam gets the whole site record, so the two parameters above have to be stored
    // before this call to take effect.
    return NetAteInitParam(*s) == 0 ? 0u : AUD_ENC_ERR_PARAM;
}

// Starts or stops a site's outgoing stream, then tells the switch task. Unlike the other port
// handlers it returns 0 without a log line when the port has no encoder channel.
uint32_t HStreamStart(AudSerMsg *m)
{
    const int32_t c = AudsGetCodecStreamChannel(P1(m), AUDS_CODEC_DIRECT_ENC);
    if (c < 0 || c >= static_cast<int32_t>(AUD_ENC_SITE_NUM)) {
        return 0u;
    }
    const uint32_t started = P2(m) != 0u ? 1u : 0u;
    // A nonzero result ends the handling here, before the counters change and before the switch
    // task hears of the start or stop.
    if (AudsSetEncodeStreamStart(P1(m), started) != 0u) {
        return 0u;
    }
    AudEncSiteInfo &s = *AudEncGetSiteInfo(static_cast<uint32_t>(c));
    // The frame count restarts on a stop as well as on a start; asrStartCnt below counts starts
    // only, and only for head type 1.
    s.streamStartCnt = 0u;
    if (s.headType == 1u && started != 0u) {
        ++s.asrStartCnt;
        AUDM_LOGI("asr count:%d", static_cast<int>(s.asrStartCnt));
    }
    AudSerMsg out = {};
    out.udwTaskID = TASKIDX_AUDAM;
    out.uwMsgID = AUD_MSG_OUT_STREAM_START;
    // The message goes on under the same id but with other content: param1 is now the encoder
    // channel instead of the port, and param2 is reduced to 0 or 1.
    out.sdwParam1 = c;
    out.sdwParam2 = static_cast<int32_t>(started);
    const uint32_t r = AudsTransferMsg(TASKIDX_AUDAM, TASKIDX_AUDSWH, &out, 0u);
    if (r != 0u) {
        AUDM_LOGE("[%s]send stream start to swh failed, ret[0x%x]", "AudEncSetStreamStart", r);
        return r;
    }
    AUDM_LOGI("set enc stream start[%u] success, portId[0x%x]", started, P1(m));
    return 0u;
}

uint32_t HHeadType(AudSerMsg *m)
{
    AudEncSiteInfo *s = SiteOfPort(P1(m), "AudEncSetStreamHeadType");
    if (s == nullptr) {
        return AUD_ENC_ERR_PARAM;
    }
    // Atomic so that a reader on another thread gets a whole value. Relaxed order is enough for a
    // single word, but it publishes no other field of the site along with it.
    __atomic_store_n(&s->headType, P2(m), __ATOMIC_RELAXED);
    return 0u;
}

struct Entry {
    uint16_t id;
    uint32_t (*handler)(AudSerMsg *);
};
// Searched from the top and the first match wins, so each id may appear once; a second entry for
// the same id would not be reached.
const Entry kTable[] = {
    {AUD_MSG_ADD_ENCODER, HAdd},
    {AUD_MSG_DEL_ENCODER, HDel},
    {AUD_MSG_CHAN_MIC_MUTE, HMulMute},
    {AUD_MSG_AUTH_DTMF_NO, HDtmf},
    {AUD_MSG_NOTIFY_SITE_ENCRYPE, HEncrypt},
    {AUD_MSG_FEC_SWITCH, HFecSwitch},
    {AUD_MSG_ENC_HOLD, HHold},
    {AUD_MSG_AAC_LD_PKT_INFO, HAacLdPkt},
    {AUD_MSG_ENC_PACK_TIMELEN, HPackTime},
    {AUD_MSG_TOTAL_DELAY_PACKAPP, HDelayPackApp},
    {AUD_MSG_TOTAL_DELAY_BITRATE, HDelayBitrate},
    {AUD_MSG_INPUT_CHANNEL_GAIN, HInputGain},
    {AUD_MSG_CHANNEL_MUTE, HChannelMute},
    {AUD_MSG_SET_SAMPLERATE_AND_FRAMELEN, HRateFrame},
    {AUD_MSG_REMOTE_PKT_LOSS, HRemoteLoss},
    {AUD_MSG_STREAM_LOOP, HStreamLoop},
    {AUD_MSG_FEC_ENC_CTRL, HFecCtrl},
    {AUD_MSG_SET_ENC_SEND_GAIN, HSendGain},
    {AUD_MSG_VOLUME_ENABLE, HVolumeEnable},
    {AUD_MSG_DOA_ENABLE, HDoaEnable},
    {AUD_MSG_SET_NETATE_MIN_RATE, HNetAteMinRate},
    {AUD_MSG_OUT_STREAM_START, HStreamStart},
    {AUD_MSG_SET_STREAM_HEAD_TYPE, HHeadType},
};
// Makes adding or dropping an entry a deliberate step: the number here has to change with the
// table. It does not check that ids and handlers are paired correctly.
static_assert(sizeof(kTable) / sizeof(kTable[0]) == 23, "the control table has 23 entries");

}  // namespace
}  // namespace encsite

using namespace encsite;

// Finds the handler by message id and runs it. The handler's result is dropped: 0 means the id
// belongs to this table, not that the change was made, and AUD_ENC_ERR_UNKNOWN means no handler
// ran.
extern "C" uint32_t AudEncProCtrlMsg(AudSerMsg *msg)
{
    if (NullMsg(msg, "AudEncProCtrlMsg")) {
        return AUD_ENC_ERR_NULL_DATA;
    }
    for (const Entry &e : kTable) {
        if (e.id == msg->uwMsgID) {
            (void)e.handler(msg);
            return 0u;
        }
    }
    return AUD_ENC_ERR_UNKNOWN;
}

// Passes a received RTCP packet to the site's NetATE instance. It is an entry point of its own,
// outside the control table, and does return its failures. The block holds the site in bytes 0..3,
// the packet length in 4..7 and the packet from byte 8.
extern "C" uint32_t AudRecvRtcpMsg(AudSerMsg *msg)
{
    if (NullMsg(msg, "AudRecvRtcpMsg")) {
        return AUD_ENC_ERR_NULL_DATA;
    }
    const auto *d = static_cast<const uint8_t *>(AudSerMsgBlock(msg, 8u));
    if (d == nullptr) {
        AUDM_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", "AudRecvRtcpMsg", "pstData");
        return AUD_ENC_ERR_NULL_DATA;
    }
    uint32_t site = 0u, length = 0u;
    // Copied bytewise because the block is only a byte pointer here, with no alignment promised
    // for a 32-bit read.
    memcpy(&site, d, 4);
    memcpy(&length, d + 4, 4);
    // The inner length must fit the block: a block of 60 bytes allows at most 52. The block's
    // minimum of 8 bytes, requested above, is what keeps the subtraction from wrapping round.
    if (length > static_cast<uint32_t>(msg->sdwParam2) - 8u) {
        AUDM_LOGE("[%s]Bad Length[%u], ulSiteIndex[%u]", "AudRecvRtcpMsg", length, site);
        return AUD_ENC_ERR_LENGTH;
    }
    // The range test has to come first, as the second half looks into the site's record. A null
    // handle means the site does not run NetATE.
    if (site >= AUD_ENC_SITE_NUM || AudEncGetSiteInfo(site)->NetATEHandle == nullptr) {
        AUDM_LOGE("[%s]Site Isn't In Use NetATE, ulSiteIndex[%d]", "AudRecvRtcpMsg", static_cast<int>(site));
        return AUD_ENC_ERR_PARAM;
    }
    AudEncSiteInfo &s = *AudEncGetSiteInfo(site);
    // Counted before parsing, so RecvRtcpCnt includes the packets that ParseErrRtcpCnt counts as
    // failed.
    ++s.RecvRtcpCnt;
    int32_t handled = 0;
    const int32_t r = JBX_NetATE_Recv_PutRTCP(s.NetATEHandle, d + 8, static_cast<int32_t>(length), &handled);
    if (r != 0) {
        ++s.ParseErrRtcpCnt;
        AUDM_LOGE("[%s]JBX_NetATE_Recv_PutRTCP Failed! lRet:[%d] ulSiteIndex[%d]", "AudRecvRtcpMsg",
                  static_cast<int>(r), static_cast<int>(site));
        return AUD_ENC_ERR_PARAM;
    }
    return 0u;
}

