// The automixer's audio capability: what the configuration allows, what is switched on, the
// fence entries refreshed from the fence layer, and the 64-byte record's answers and reports.
#include <cstring>

#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "audm_xml_apa.h"
#include "audm_xml_cfg.h"
#include "auds_am_internal.h"
#include "auds_fence.h"

namespace {

// Fence types of the fence layer: 1 S-shape, 2 circle, 3 T-shape.
struct FenceEntry {
    uint32_t cap;
    uint32_t type;
};
// Refresh walks this table to turn a record entry into the type number the fence layer expects.
// AudAMSetAudioCap spells out the same three numbers in its switch, so the two places have to
// change together.
const FenceEntry kFences[3] = {{AUDS_AM_CAP_S_FENCE, 1u}, {AUDS_AM_CAP_CIRCLE_FENCE, 2u}, {AUDS_AM_CAP_T_FENCE, 3u}};

// The ceiling set by AudAMInitAudioCap. AudAMSetAudioCap reads it as a mask, so an entry that is 0
// here cannot be switched on by a message.
AudAMAudioCap g_cfgCap;
AudAMAudioCap g_cap;

// Each entry is loaded whole, but the record is not taken as one unit: a setter running at the
// same time may land between two entries. Callers work on the plain copy, which keeps Refresh away
// from the atomics.
void Snapshot(const AudAMAudioCap &src, uint32_t *out)
{
    for (uint32_t i = 0; i < AUDS_AM_CAP_NUM; ++i) {
        out[i] = src.cap[i].load(std::memory_order_relaxed);
    }
}

// The record as sent: the fence entries refreshed.
void Refresh(uint32_t *rec)
{
    // An entry of 0 means off and stays 0. One that is on becomes 1 if its fence type is available
    // and 2 if not, so rec[1] = 1 with no S-shape available goes out as 2. Refreshing again is
    // fine, because 2 is non-zero and is evaluated anew.
    for (const FenceEntry &f : kFences) {
        if (rec[f.cap] == 0u) {
            continue;
        }
        rec[f.cap] = AudFenceIsTypeAvailable(f.type) != 0u ? 1u : 2u;
    }
}

uint32_t Report(uint32_t *rec)
{
    Refresh(rec);
    AudSerMsg m = {};
    m.udwTaskID = audam::kTaskId;
    m.uwMsgID = AUDS_MSG_AUDIO_CAP;
    m.sdwParam1 = reinterpret_cast<intptr_t>(rec);
    m.sdwParam2 = static_cast<int32_t>(AUDS_AM_CAP_LEN);
    // A data message: the bus copies the 64 bytes, so no address crosses to the other task.
    return AudsSendDataMsgToAudmCtrl(&m);
}

}  // namespace

extern "C" AudAMAudioCap *AudAMGetCapInfo(void)
{
    return &g_cap;
}

extern "C" AudAMAudioCap *AudAMGetCfgCapInfo(void)
{
    return &g_cfgCap;
}

extern "C" void AudAMInitAudioCap(void)
{
    // Both records are cleared before the options are looked up. If the lookup fails, the early
    // return leaves every capability off, and the zero mask keeps later messages from switching
    // one on.
    for (uint32_t i = 0; i < AUDS_AM_CAP_NUM; ++i) {
        g_cfgCap.cap[i].store(0u);
        g_cap.cap[i].store(0u);
    }
    const AudmDnnCfg *dnn = AudmGetDnnOptions();
    if (dnn == nullptr) {
        AM_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", "AudAMInitAudioCap", "cfg");
        return;
    }
    uint32_t c[AUDS_AM_CAP_NUM] = {};
    c[AUDS_AM_CAP_SDLOCN] = AudmGetMicCheckEnable() != 0 ? 1u : 0u;
    const AudmFenceCfg *fence = AudmGetFenceCfg();
    if (fence != nullptr) {
        c[AUDS_AM_CAP_S_FENCE] = fence->sShape.present != 0u ? 1u : 0u;
        c[AUDS_AM_CAP_CIRCLE_FENCE] = fence->circle.present != 0u ? 1u : 0u;
        c[AUDS_AM_CAP_T_FENCE] = fence->tShape.present != 0u ? 1u : 0u;
    }
    // Entries 2 to 5 are allowed without consulting the configuration.
    for (uint32_t i = 2u; i <= 5u; ++i) {
        c[i] = 1u;
    }
    // Without general support the three entries keep the 0 from the initialiser, whatever their
    // own flags say.
    if (dnn->support != 0) {
        c[AUDS_AM_CAP_AI_RES] = dnn->dnnres != 0 ? 1u : 0u;
        c[AUDS_AM_CAP_AI_DENOISE] = dnn->dnndenoise != 0 ? 1u : 0u;
        c[AUDS_AM_CAP_AI_DEREVERB] = dnn->dnndereverb != 0 ? 1u : 0u;
    }
    // The watermark section's enable value 1 switches the output watermark off; 0 (also when
    // the section is absent) leaves it on.
    c[AUDS_AM_CAP_WATERMARK] = AudmGetWaterMarkEnable() == 0 ? 1u : 0u;
    const AudmApaCfg *apa = AudmGetApaCfg();
    // Stored as configured, not reduced to 0 or 1 like its neighbours. The first AudAMSetAudioCap
    // for this entry replaces it with 0 or 1.
    c[AUDS_AM_CAP_APA] = apa != nullptr ? apa->computeSupport : 0u;
    for (uint32_t i = 0; i < AUDS_AM_CAP_NUM; ++i) {
        g_cfgCap.cap[i].store(c[i]);
        g_cap.cap[i].store(c[i]);
    }
}

extern "C" void AudAMGetFenceAudioCap(uint32_t *out)
{
    if (out != nullptr) {
        Refresh(out);
    }
}

extern "C" void AudAMSetAudioCap(const AudSerMsg *msg)
{
    if (msg == nullptr) {
        AM_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", "AudAMSetAudioCap", "msgPtr");
        return;
    }
    // The unsigned conversion lets one comparison reject negative types too: -1 becomes
    // 4294967295.
    const auto type = static_cast<uint32_t>(msg->sdwParam1);
    if (type >= AUDS_AM_CAP_NUM) {
        AM_LOGW("[%s]Type Invalid %u", "AudAMSetAudioCap", type);
        return;
    }
    const uint32_t old = g_cap.cap[type].load();
    // Only a parameter of exactly 1 switches on, and only if the configuration allows it; a 2, for
    // instance, switches off.
    const uint32_t now = (g_cfgCap.cap[type].load() != 0u && msg->sdwParam2 == 1) ? 1u : 0u;
    g_cap.cap[type].store(now);
    AM_LOGI("AM SetAudioCap: %u, %u->%u", type, old, now);
    switch (type) {
    case AUDS_AM_CAP_SDLOCN:
        // The sound-source localisation task reads the reported record itself.
        break;
    case AUDS_AM_CAP_S_FENCE: AudFenceSetTypeEnabled(1u, now); break;
    case AUDS_AM_CAP_CIRCLE_FENCE: AudFenceSetTypeEnabled(2u, now); break;
    case AUDS_AM_CAP_T_FENCE: AudFenceSetTypeEnabled(3u, now); break;
    // Entries without a case of their own are stored but trigger no report.
    default: return;
    }
    uint32_t rec[AUDS_AM_CAP_NUM];
    Snapshot(g_cap, rec);
    (void)Report(rec);
}

extern "C" uint32_t AudAudioCapReport(const AudAMAudioCap *record)
{
    if (record == nullptr) {
        return AUDS_AM_ERR_NULL;
    }
    uint32_t rec[AUDS_AM_CAP_NUM];
    Snapshot(*record, rec);
    return Report(rec);
}

extern "C" int32_t AudAMGetAudioCapRsp(TagMsgBlock *osMsg)
{
    if (osMsg == nullptr) {
        return 1;
    }
    uint32_t rec[AUDS_AM_CAP_NUM];
    Snapshot(g_cap, rec);
    // The value 2 for an unavailable fence goes into this local answer only, not into g_cap.
    Refresh(rec);
    static_assert(sizeof(rec) == AUDS_AM_CAP_LEN, "capability record");
    const uint32_t r = OsMsgSynSendResp(osMsg, rec, sizeof(rec));
    AM_LOGI("AM AudAMGetAudioCapRsp, fence cap : %d--%d--%d, water mark enable : %d, ai_denoise : %d, ret : %x",
            static_cast<int>(rec[1]), static_cast<int>(rec[14]), static_cast<int>(rec[15]), static_cast<int>(rec[9]),
            static_cast<int>(rec[7]), r);
    return static_cast<int32_t>(r);
}
