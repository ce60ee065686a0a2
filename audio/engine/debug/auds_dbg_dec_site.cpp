// The decoder site report: labelled cells three to a line, in four texts sent as they are built,
// then one empty text. The values come from the site's copied state; what the decoding task does
// not keep per site prints 0.
#include "auds_dbg_dec_site.h"

#include <cstdio>
#include <string>

#include "aud_dbg_args.h"
#include "aud_dbg_reply_buf.h"
#include "auds_dbg_cells.h"

namespace {

template <size_t N>
const char *Last(const char *const (&names)[N], uint32_t i)
{
    return names[i < N ? i : N - 1u];
}

const char *const kProtocols[] = {
    "PROTOCOL_G711U",    "PROTOCOL_G711A",     "PROTOCOL_G722_48K",  "PROTOCOL_G722_56K", "PROTOCOL_G722_64K",
    "PROTOCOL_G7231",    "PROTOCOL_G728",      "PROTOCOL_G729",      "PROTOCOL_G729A",    "PROTOCOL_AAC_LD",
    "PROTOCOL_AAC_LC",   "PROTOCOL_QVA_LD",    "PROTOCOL_AMR",       "PROTOCOL_G7221_C",  "PROTOCOL_G7221_B24",
    "PROTOCOL_G7221_B32", "PROTOCOL_G719",     "PROTOCOL_OPUS",      "PROTOCOL_PCM",      "PROTOCOL_BUTT"};
const char *const kRates[] = {"SAMPLE_RATE_8k",  "SAMPLE_RATE_16k", "SAMPLE_RATE_2205k", "SAMPLE_RATE_32k",
                              "SAMPLE_RATE_441k", "SAMPLE_RATE_48K", "SAMPLE_RATE_BUTT"};
const char *const kChannels[] = {"SINGLE", "DOUBLE", "TREBLE", "FOURFOLD", "FIVEFOLD", "SIXFOLD", "CHN_BUTT"};
const char *const kG7221c[] = {"G7221C_INVERTED_SEQ", "G7221C_POSITIVE_SEQ", "G7221C_CODE_BUTT"};
const char *const kAjbModes[] = {"AJB_FIXED_MODE", "AJB_ADAPTIVE_MODE", "AJB_MODE_BUTT"};
const char *const kPktModes[] = {"AACLD_PKT_RAW",  "AACLD_PKT_ADTS", "AACLD_PKT_ADIF",
                                 "AACLD_PKT_LATM", "AACLD_PKT_HBR",  "AACLD_PKT_BUTT"};
const char *const kBands[] = {"AACLD_LATM_BAND_OUT", "AACLD_LATM_BAND_IN", "AACLD_LATM_BAND_BUTT"};
const char *const kBrModes[] = {"AACLD_BR_VBR", "AACLD_BR_CBR", "AACLD_BR_BUTT"};
const char *const kWindows[] = {"AACLD_WINDOW_LONG", "AACLD_WINDOW_SHORT", "AACLD_WINDOW_BUTT"};


// The sample-rate index of a rate in Hz (the name table's order); 6 for others.
uint32_t RateIndex(uint32_t hz)
{
    switch (hz) {
        case 8000u: return 0u;
        case 16000u: return 1u;
        case 22050u: return 2u;
        case 32000u: return 3u;
        case 44100u: return 4u;
        case 48000u: return 5u;
        default: return hz < 7u ? hz : 6u;
    }
}

}  // namespace

extern "C" {

const char *AudsDbgProtocolName(uint32_t protocol) { return Last(kProtocols, protocol); }
const char *AudsDbgSampleRateName(uint32_t index) { return index < 7u ? kRates[index] : ""; }
const char *AudsDbgChannelName(uint32_t count) { return count >= 1u && count <= 6u ? kChannels[count - 1u] : "CHN_BUTT"; }
const char *AudsDbgG7221cModeName(uint32_t mode) { return Last(kG7221c, mode); }
const char *AudsDbgAjbModeName(uint32_t mode) { return Last(kAjbModes, mode); }
const char *AudsDbgAacLdPktName(uint32_t mode) { return Last(kPktModes, mode); }
const char *AudsDbgAacLdBandName(uint32_t mode) { return Last(kBands, mode); }
const char *AudsDbgAacLdBrName(uint32_t mode) { return Last(kBrModes, mode); }
const char *AudsDbgAacLdWinName(uint32_t type) { return Last(kWindows, type); }

int32_t AudsDbgDecSiteReport(uint32_t site, const AudDecSiteView *v, uint32_t port, uint32_t hasStream, void *rc1,
                             void *rc2)
{
    AudDbgBuff b(AudStrBuffCreate(AUD_DBG_BUF_LEN));
    if (!b || v == nullptr) {
        AudDbgReply(rc1, rc2, AUD_DBG_MALLOC_FAILED);
        return -1;
    }
    AudsDbgCells c(b.get());
    const AudDecSiteCounters &k = v->counters;
    // 1. Site status.
    if (hasStream == 0u) {
        AudDbgReply(rc1, rc2, "AcmDec_Control Failed!");
    } else {
        c.U("InUse", v->inUse);
        c.U("| SiteIndex", site);
        c.Hex("| CodecPort", port);
        c.Text("DecProtocol", AudsDbgProtocolName(v->protocol));
        c.Text("| DecSampleRate", AudsDbgSampleRateName(RateIndex(v->sampleRate)));
        c.U("| DecRate(kbps)", 0u);
        c.Text("DecChnNum", AudsDbgChannelName(v->channelCount));
        c.U("| holdDec", v->hold);
        c.U("| holdCnt", k.holdDrops);
        c.U("MaxTick", 0u);
        c.U("| MinTick", 0u);
        c.U("| Is1V1A", 0u);
        c.U("NeedMix", v->muteOutput == 0u ? 1u : 0u);
        c.U("| inLoop", v->loop);
        c.U("| NeedMix", v->muteOutput == 0u ? 1u : 0u);
        c.U("continuousLostCnt", k.consecutiveLost);
        c.U("| DecAdapat", k.adaptCount);
        c.U("| GetDecInfoCnt", 0u);
        c.U("InConfCnt", 0u);
        c.U("| DefJittNum", v->defaultJitterNum);
        c.U("| volAvg", v->extVolume);
        c.Send(rc1, rc2);
    }
    // 2. Network adaptation.
    const uint32_t fec3 = v->fecVersion >= 3u ? 1u : 0u;
    c.Raw("\n**** NetATE Dec Info start ****\r\n");
    c.U("netATEEnable", v->netAteEnabled);
    c.U("| redPT", v->redPayloadType);
    c.U("| FEC3.0Enable", fec3);
    c.U("bAutoEnable", 0u);
    c.U("| volumeEnable", v->extVolumePresent);
    c.U("| volumeNum", 0u);
    c.U("volumeValue", v->extVolume);
    c.U("| rtcpSendCnt", k.rtcpSent);
    if (fec3 != 0u) {
        c.Raw("\n**** NetATE Dec FEC3 start ****\r\n");
        c.U("recvTime", 0u);
        c.U("| blockStatStartTime", 0u);
        c.U("| stableSendNum", 0u);
        c.U("unstableSendNum", 0u);
        c.U("| ipLossRate", 0u);
        c.U("| dataLossRate", 0u);
        c.U("totalDataPackLossNum", 0u);
        c.U("| ipMaxContinueLossNum", 0u);
    }
    if (site >= 1u) {
        char net[2048] = {0};
        (void)AudDecPrintSiteNetInfo(site, net, sizeof(net));
        c.Raw(net);
    }
    c.Send(rc1, rc2);
    // 3. Volumes and counters: the site keeps no volume rings here, so each ring is empty.
    for (int r = 0; r < 3; ++r) {
        AudStrBuffAppend(b.get(), "\r\nVol[%d%-15s:", r, "]");
    }
    AudStrBuffAppend(b.get(), "\n%-20s:[%u, %u, %u]\r\n", "VOL[L C R]", 0u, 0u, 0u);
    c.U("LostPktCnt[By AJB]", k.concealed);
    c.U("| RcvPktCnt", k.received);
    c.U("| RcvRtpCnt", k.rtpReceived);
    c.U("RcvFecCnt", k.fecReceived);
    c.U("| FecRecoverPktCnt", k.fecRecovered);
    c.U("| DropRtpCnt", k.dropped);
    c.U("ProRtpCnt", k.decoded);
    c.U("| beDriveCnt", k.delivered);
    c.U("| DecProCnt", k.decodeCalls);
    c.Text("G7221CCodeMode", AudsDbgG7221cModeName(0u));
    c.U("| MicMute", v->micMute);
    c.U("| PTVal", v->payloadType);
    c.U("enableFec", v->hasFec);
    c.U("| FecPTVal", v->fecPayloadType);
    c.U("| FecVer", v->fecVersion);
    c.U("EnablePLC", 0u);
    c.U("| DecDelay(10ms)", v->jitterNum);
    c.U("| FrameLen", v->frameSamples);
    c.U("packTimeLen", 0u);
    c.U("| Enable Ajb", v->ajbEnabled);
    c.Text("| AjbWorkMode", AudsDbgAjbModeName(v->hasAjb != 0u ? 1u : 0u));
    c.Hex("ssrc", v->lastSsrc);
    c.U("| lastPeriodLossRate", v->testLossRate);
    c.U("| remainMonoSampNum", v->surplusSamples);
    c.U("unStdRtpTimes", 0u);
    c.U("| expectPktSize", v->payloadBytes);
    c.U("| pktBuffPos", 0u);
    c.U("headType", v->streamHeadType);
    c.Send(rc1, rc2);
    // 4. Decoder library status: the decoder handle belongs to the decoding task, so its status
    // words are not read from here.
    c.U("rcvAdaptPktCnt", k.adaptCount);
    c.U("| decAdaptCnt", k.adaptCount);
    c.U("| codeLen", v->payloadBytes);
    c.U("rcvEq", 0u);
    c.U("| decOkCnt", k.decoded);
    c.Raw("\n\n****Start: Info From Acm Dec****\r\n");
    c.Text("enProtocol", AudsDbgProtocolName(v->protocol));
    c.U("| enSampleRate", v->sampleRate);
    c.U("| enBitrate", 0u);
    c.Hex("enTrack", v->channelCount);
    c.U("| enablePLC", 0u);
    c.F("| packTimeLen", 0.0f);
    c.U("lObjMemSize", 0u);
    c.U("| lPersistMemSize", 0u);
    c.U("| lScratchMemSize", 0u);
    c.U("lLtpPlcMemSize", 0u);
    c.U("| lPlcBaseMemSize", 0u);
    c.U("| lPlcMdctMemSize", 0u);
    c.U("enAllocMemMode", 0u);
    c.U("| frameLen", v->frameSamples);
    c.Raw("\r\n*****AAC_LD Begin*****\r\n");
    c.U("AACLDSubFrameNum", 0u);
    c.Text("| AACLDPktMode", AudsDbgAacLdPktName(0u));
    c.Text("| AACLDLatmBandMode", AudsDbgAacLdBandName(0u));
    c.Text("AACLDBRMode", AudsDbgAacLdBrName(0u));
    c.Text("| AACLDWinType", AudsDbgAacLdWinName(0u));
    c.U("| enLatmBandMode", 0u);
    c.U("enPktMode", 0u);
    c.U("| enWinType", 0u);
    c.U("| subFrameNum", 0u);
    c.U("ulObjectType", 0u);
    c.Send(rc1, rc2);
    AudDbgReply(rc1, rc2, "");
    return 0;
}

}  // extern "C"
