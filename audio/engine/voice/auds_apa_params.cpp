// The AI and switch fields of the 3A state into the parameter record, and their application.
#include <cstring>

#include "apa_d_api.h"
#include "audm_log.h"
#include "audm_xml_cfg.h"
#include "auds_apa.h"

namespace {

// Copies the AI and switch settings of the 3A state into the parameter record, corrects them in a
// fixed order and sends the record to the library. The configuration's overrides come first and
// the enhancer or fence restrictions last, so the latter win. The status request at the end
// discards its answer.
constexpr int32_t kSoftTypeNoNlp = 2;
constexpr int32_t kDnsOffRateNone = 1000;
// Echo channels of the microphone arrays (M01..M23): AI denoise stays off for them.
constexpr int32_t kArrayEchoIdFirst = 10;
constexpr int32_t kArrayEchoIdLast = 18;

bool ArrayChannelActive(const AudApaChnInfo &chn)
{
    for (uint32_t i = 0; chn.echoList != nullptr && i < chn.echoCnt; ++i) {
        const AudmApaItem *item = chn.echoList[i];
        if (item != nullptr && item->echoID >= kArrayEchoIdFirst && item->echoID <= kArrayEchoIdLast) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" void AudApaApplyAiParams(void)
{
    const AudApaInfo &info = *AudApaGetState();
    const AudApaChnInfo &chn = *AudApaGetChnCtx();
    AudApaParamRecord &p = *AudApaGetParam();
    const AudmXmlCfg &cfg = *AudmGetXmlCfg();

    p.used32Ms = info.bUsed32Ms;
    p.dereverbLevelZero = info.bDereverbLevelZero;
    p.musicMode = info.bMusicMode;
    p.nsSwitch = info.bEnableAns;
    // The two residual switches are opposites, so one of them is on.
    p.resSwitch = info.bDnnRes != 0u ? 0u : 1u;
    p.aiResSwitch = info.bDnnRes;
    p.aiDenoise = info.bDnnDenoise;
    p.aiDenoiseFactor = 0.0f;
    p.aiDereverb = info.bDnnDereverb;
    p.dereverbFactor = info.dereverbFactor;
    p.kalmanSwitch = info.bAECKLEnable;
    p.howlSwitch = info.HowldtEnable;

    if (cfg.softType == kSoftTypeNoNlp) {
        p.nlpSwitch = 0;
    }
    // With AI denoise off, a configured rate still runs it at reduced strength: 300 gives a factor
    // of 0.3. The value 1000 means no such override.
    if (info.bDnnDenoise == 0u && cfg.dnn.dnsOffRate != kDnsOffRateNone && !ArrayChannelActive(chn)) {
        p.aiDenoise = 1;
        p.aiDenoiseFactor = static_cast<float>(cfg.dnn.dnsOffRate) / 1000.0f;
    }
    // Must follow the block above, which may just have set aiDenoise to 1; here it is forced off
    // again.
    if (chn.mcseMode != 0u || chn.fenceType >= 2u) {
        p.nsSwitch = 0;
        p.aiDereverb = 0;
        p.aiDenoise = 0;
    }
    if (chn.apaHandle != 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_INFO, "APA_CMD_SET_PARAMS aires[%d] aidns[%d]", p.aiResSwitch, p.aiDenoise);
        (void)ApaPreControl(chn.apaHandle, APA_CMD_SET_PARAMS, &p);
    }
    // The echo-canceller status, also without an instance: the library must answer handle 0.
    AudApaStatusRecord status;
    std::memset(&status, 0, sizeof(status));
    (void)ApaPreControl(chn.apaHandle, APA_CMD_GET_AEC_STATUS, &status);
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Set aires[%d] aidns[%d]", p.aiResSwitch, p.aiDenoise);
}
