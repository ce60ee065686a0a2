// The AAC-LD decoder check: an AAC-LD decoder settles on the frame format it can decode (window
// type, rate, sub-frames, channels); when that differs from what the site was created with, the
// site is made again with the decoder's format, once in the site's life.
#include <cstring>

#include "acm_decoder.h"
#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "audm_log.h"
#include "auds_dec_internal.h"

namespace auddec {

namespace {

constexpr uint32_t kMaxAacldChecks = 1000u;

}  // namespace

void FillSiteParam(const Site &s, AudDecSiteParam *p)
{
    std::memset(p, 0, sizeof(*p));
    p->siteIndex = s.siteIndex;
    p->keptWord = s.keptWord;
    p->PTVal = s.payloadType;
    p->FecDecRtpPt = s.fecPayloadType;
    p->FecVer = s.fecVersion;
    p->chnNum = s.channelCount;
    p->protocol = s.protocol;
    p->decRate = s.bitRateKbps;
    p->sampleRate = s.sampleRate;
    p->enablePLC = s.enablePLC;
    p->enWinType = s.aacWinType;
    p->PktMode = s.aacPktMode;
    p->LatmBandMode = s.aacLatmBandMode;
    p->SubFrameNum = s.subFrameNum;
    p->reportProtocol = s.reportProtocol;
    p->Trans = s.protocolTrans;
    p->RedPT = s.redPayloadType;
}

void CheckDecoderInfo(Site &s)
{
    if (s.protocol != 9u || s.adaptDone != 0u || s.adaptCheckCount >= kMaxAacldChecks || s.decoderHandle == nullptr) {
        return;
    }
    ++s.adaptCheckCount;
    ACM_S_DEC_STATUS st;
    std::memset(&st, 0, sizeof(st));
    const int32_t ret = AcmDec_Control(s.decoderHandle, 0u, 0u, &st, sizeof(st));
    if (ret != 0) {
        AUDM_LOGE("[%s]Get Dec Status Failed! ret[0x%x]", Name(), static_cast<unsigned>(ret));
        return;
    }
    const AcmDecInfo &d = st.stDecInfo;
    if (d.enWinType == s.aacWinType && d.enSampleRate == s.sampleRate && d.ulSubFrameNum == s.subFrameNum &&
        d.enTrack == s.channelCount) {
        return;
    }
    s.adaptDone = 1u;
    AUDM_LOGI("[%s]DecAdapt: siteIndex[%d]", Name(), static_cast<int>(s.siteIndex));
    AUDM_LOGI("[%s]Site Info: aacldWinType[0x%x] decSampleRate[0x%x] subFrameNum[%d] decChnNum[0x%x]", Name(),
              s.aacWinType, s.sampleRate, static_cast<int>(s.subFrameNum), s.channelCount);
    AUDM_LOGI("[%s]Decoder Info: aacldWinType[0x%x] decSampleRate[0x%x] subFrameNum[%d] decChnNum[0x%x]", Name(),
              d.enWinType, d.enSampleRate, static_cast<int>(d.ulSubFrameNum), d.enTrack);
    uint32_t r = SendSimple(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, AUD_MSG_DEL_DECODER, s.siteIndex, 0);
    if (r != 0u) {
        AUDM_LOGE("[%s]DecAdapt: Send Msg To Del Dec Site Failed! siteIndex[%d]", Name(), static_cast<int>(s.siteIndex));
        return;
    }
    AudDecSiteParam p;
    FillSiteParam(s, &p);
    p.frameMs = s.frameMs;
    p.netAteEnable = s.netAteEnabled;
    p.sampleRate = d.enSampleRate;
    p.chnNum = d.enTrack;
    p.SubFrameNum = d.ulSubFrameNum;
    p.enWinType = d.enWinType;
    p.PktMode = d.enPktMode;
    // Both ends are this engine's: the record goes with its own length, no padding count.
    r = SendData(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, AUD_MSG_ADD_DECODER, &p, sizeof(p));
    if (r != 0u) {
        AUDM_LOGE("[%s]DecAdapt: Send Msg To Add Dec Site Failed! siteIndex[%d]", Name(), static_cast<int>(s.siteIndex));
        return;
    }
    AUDM_LOGI("[%s]DecAdapt: Send Msg To Add Dec Site Success! siteIndex[%d]", Name(), static_cast<int>(s.siteIndex));
}

}  // namespace auddec
