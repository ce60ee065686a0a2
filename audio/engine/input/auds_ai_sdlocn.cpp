// The input task's feed of the localisation task: the microphones switched on in the
// sound-localisation section, from their 32-bit staging, one node per step.
#include <cstring>

#include "aud_msg_ids.h"
#include "audm_xml_apa.h"
#include "audm_xml_cfg.h"
#include "auds_ai_internal.h"
#include "auds_ctrltask.h"
#include "auds_queue.h"
#include "vyra_audio_msg.h"

namespace audai {

namespace {
}  // namespace

void SendMicDataToSdlocn()
{
    if (AudmGetMicCheckEnable() == 0) {
        return;
    }
    AudmMicCheckCfg cfg = {};
    AudmCopyMicCheckCfg(&cfg);
    // The localisation task reads as many planes as its configured microphone count.
    const uint32_t count =
        cfg.allMicNum <= 0 ? 0u : (cfg.allMicNum > static_cast<int32_t>(AUDM_MIC_NUM) ? AUDM_MIC_NUM : cfg.allMicNum);
    AcmQueMgr *mgr = AudGetSysQueMgr();
    uint32_t err = ACM_QUE_ERR_UNSET;
    AcmQueNode *node = AcmQueGet(mgr, Q_RAW_SD_MIC_E, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        AI_LOGE("[%s]Get SDLOCN MIC EMPTY QUEUE FAILED, queErr[0x%x]", "AudAISendMicDataToSdlocn", err);
        return;
    }
    if (AudsGetQueTable()[node->ownerQueue].nodeSize < count * kMaecPlaneSamples * 4u) {
        AI_LOGE("[%s]memcpy failed [%d]", "AudAISendMicDataToSdlocn", -1);
        (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
        return;
    }
    auto *planes = static_cast<int32_t *>(AcmQueNodePayload(node));
    uint32_t k = 0;
    for (uint32_t m = 0; m < AUDM_MIC_NUM && k < count; ++m) {
        if (cfg.selectMic[m] != 0u) {
            std::memcpy(planes + static_cast<size_t>(k) * kMaecPlaneSamples, MicStaging(m), kMaecPlaneSamples * 4u);
            ++k;
        }
    }
    // Fewer switched-on microphones than planes leave the rest silent.
    if (k < count) {
        std::memset(planes + static_cast<size_t>(k) * kMaecPlaneSamples, 0,
                    static_cast<size_t>(count - k) * kMaecPlaneSamples * 4u);
    }
    node->channels = count;
    node->samples = kMaecPlaneSamples;
    node->user1 = kWorkRateHz;
    node->user2 = Task().ulAIProCnt.load(std::memory_order_relaxed);
    const uint32_t posted = AcmQuePost(mgr, node, Q_MIC_SDLOCN_IN_F);
    if (posted != ACM_QUE_OK) {
        (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
        AI_LOGE("[%s]Post SDLOCN In Data To MAEC Failed! ret[0x%x]", "AudAISendMicDataToSdlocn", posted);
        return;
    }
    // The localisation task takes its data messages in the timer's name.
    const uint32_t sent = Send(TASKIDX_AUDTIMER, TASKIDX_AUDSL, AUD_MSG_SDLOCN_WRITE, 0, 0);
    if (sent != 0u) {
        AI_LOGE("[%s]AI Snd Msg To SDLocn failed,ret[0x%x]", "AudAISendMicDataToSdlocn", sent);
    }
}

}  // namespace audai
