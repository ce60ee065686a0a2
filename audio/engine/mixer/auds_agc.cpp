// The automixer's gain control: the conference AGC instances with their thresholds, the fence
// AGC whose thresholds follow the microphone gains, and the fast AGC that stands in for the
// conference AGC while it is active.
#include <cstring>
#include <mutex>

#include "agc_api.h"
#include "agc_activity.h"
#include "aud_engine_msg.h"
#include "aud_cap_points.h"
#include "audm_log.h"
#include "audm_xml_cfg.h"
#include "auds_agc.h"
#include "auds_automixer.h"
#include "auds_queue.h"
#include "fagc_api.h"

namespace {

// Keeps the gain control instances, flags and work mode in one global record that AudAgcInit fills
// and AudAgcDeInit empties. A conference frame enters AudAgcProcess, must match the work channel
// number, and goes to the fast AGC if that is active, otherwise to the instance ConfInstance picks
// by channels and rate. Fence frames go straight to their own instance without the lock. The
// average gain, status and control calls choose through ConfInstance under the same mutex as the
// frames, so they see an instance between two frames and not during one.
constexpr uint32_t kRate16k = 1u, kRate48k = 5u;
constexpr int16_t kConfUpper = 16000, kConfLower = 12000, kConfMiddle = 14000;
constexpr int16_t kFenceUpper = 8000, kFenceLower = 6000, kFenceMiddle = 7000;
constexpr uint32_t kConfMaxGainIdx = 3u, kFenceMaxGainIdx = 6u;
// The conference instances count speech from a smoothed mean level of 120 (about -48 dBFS): at
// the object's own 300 a talker at -40 dBFS moved the gain in a few loud syllables only, and it
// took twice a reference AGC's time to rise. A room's noise floor and the microphones' hiss stay
// below it.
constexpr int32_t kConfActivity = 60;
constexpr uint32_t kCapFagc = 72u;

// Static storage starts zeroed, so the first AudAgcInit finds null handles and has nothing to
// release.
AudAMFagcInfo g_agc;
// The conference instances' parameter blocks and the record's handles and work mode: the
// automixer's per-frame calls take it, and so does the control entry the debug commands reach
// from their own thread, so a parameter write never lands in the middle of a frame.
std::mutex g_paramMu;

#define AGC_LOGE(...) AUDS_LOG(AUDM_LOG_LEVEL_ERR, __VA_ARGS__)
#define AGC_LOGI(...) AUDS_LOG(AUDM_LOG_LEVEL_INFO, __VA_ARGS__)

// Thresholds, max gain and the doubled smoothing value of one instance: 0, or the first failure.
uint32_t SetParam(void *handle, int16_t upper, int16_t lower, int16_t middle, uint32_t maxGainIdx)
{
    // The set commands below all receive this whole record, so it is filled from the instance
    // first and fields not changed here keep their current values.
    AgcStatus st = {};
    if (AgcControl(handle, AGC_CMD_GET_STATUS, &st) != AGC_OK) {
        AGC_LOGE("[%s]Get Agc Status Failed!", "AudAMAgcParam");
        return AUDS_AGC_ERR_LIB;
    }
    st.upperLevel = upper;
    st.lowerLevel = lower;
    st.middleLevel = middle;
    if (AgcControl(handle, AGC_CMD_SET_LEVELS, &st) != AGC_OK) {
        AGC_LOGE("[%s]Set Effect Level Failed!", "AudAMAgcParam");
        return AUDS_AGC_ERR_LIB;
    }
    st.maxGainIdx = maxGainIdx;
    if (AgcControl(handle, AGC_CMD_SET_MAX_GAIN_IDX, &st) != AGC_OK) {
        AGC_LOGE("[%s]Set Max Gain Failed!", "AudAMAgcParam");
        return AUDS_AGC_ERR_LIB;
    }
    // Doubles the value just read from the instance, not a constant, so this function is meant to
    // run once per new instance; a second run would start from the already doubled factor.
    st.riseFactor = static_cast<int16_t>(st.riseFactor * 2);
    if (AgcControl(handle, AGC_CMD_SET_SMOOTH, &st) != AGC_OK) {
        AGC_LOGE("[%s]Set Smooth Factor Failed!", "AudAMAgcParam");
        return AUDS_AGC_ERR_LIB;
    }
    return 0u;
}

// Releases whatever exists, so it serves both a full shutdown and a creation that stopped halfway.
// The caller holds g_paramMu.
void DeleteConf()
{
    AudAMFagcInfo &a = g_agc;
    void **pairs[4][2] = {{&a.monoAgc, &a.monoAgcMem},
                          {&a.mono16kAgc, &a.mono16kAgcMem},
                          {&a.stereoAgc, &a.stereoAgcMem},
                          {&a.fenceAgc, &a.fenceAgcMem}};
    for (auto &p : pairs) {
        // AudAgcDelete logs an error for a null handle, and null is normal here after a partial
        // creation. Both pointers are cleared afterwards, so a second call does nothing.
        if (*p[0] != nullptr) {
            AudAgcDelete(*p[0], *p[1]);
        }
        *p[0] = nullptr;
        *p[1] = nullptr;
    }
}

// Builds the four instances in table order, all or none: the first failure deletes those already
// made. Expects the slots to be null on entry, since it overwrites them without a release.
uint32_t CreateConfAgc()
{
    AudAMFagcInfo &a = g_agc;
    // Each frame length covers 8 ms: 384 samples at 48 kHz and 128 at 16 kHz, counted per channel.
    struct Row {
        void **handle;
        void **mem;
        uint32_t chn, rate, frame;
        bool fence;
        const char *fail;
    } rows[] = {
        {&a.monoAgc, &a.monoAgcMem, 1u, kRate48k, 384u, false, "[%s]Create Mono Agc Failed!"},
        {&a.mono16kAgc, &a.mono16kAgcMem, 1u, kRate16k, 128u, false, "[%s]Create Mono 16K Agc Failed!"},
        {&a.stereoAgc, &a.stereoAgcMem, 2u, kRate48k, 384u, false, "[%s]Create Stereo Agc Failed!"},
        {&a.fenceAgc, &a.fenceAgcMem, 1u, kRate48k, 384u, true, "[%s]Create Mono 16K Agc Failed!"},
    };
    for (const Row &r : rows) {
        *r.handle = AudAgcCreate(r.chn, r.rate, r.frame, r.mem);
        // The fence instance needs only its parameters. A conference instance must also accept the
        // activity threshold, and a failure of either step is folded into 1 so that both kinds
        // compare against 0.
        const bool ok = *r.handle != nullptr &&
                        (r.fence ? SetParam(*r.handle, kFenceUpper, kFenceLower, kFenceMiddle, kFenceMaxGainIdx)
                                 : (SetParam(*r.handle, kConfUpper, kConfLower, kConfMiddle, kConfMaxGainIdx) == 0u &&
                                    AgcSetActivityThreshold(*r.handle, kConfActivity) == AGC_OK
                                        ? 0u
                                        : 1u)) == 0u;
        if (!ok) {
            AGC_LOGE(r.fail, "AudAgcCreateConfAgc");
            DeleteConf();
            return AUDS_AGC_ERR_LIB;
        }
    }
    // Packs both levels into one word: 16000 is 0x3E80 and 12000 is 0x2EE0, giving 0x2EE03E80.
    // These three fields record what was set and do not steer the instances.
    a.confLevels = static_cast<uint32_t>(kConfUpper) | (static_cast<uint32_t>(kConfLower) << 16);
    a.confMiddle = static_cast<uint32_t>(kConfMiddle);
    a.confMaxGainIdx = kConfMaxGainIdx;
    AGC_LOGI("[%s]Create Conf Agc Sussess.", "AudAgcCreateConfAgc");
    return 0u;
}

// Returns 0 both when the fast AGC is running and when it is switched off; a missing configuration
// counts as switched off. Only a refused creation is an error.
uint32_t CreateFagc()
{
    AudAMFagcInfo &a = g_agc;
    const AudmFagcCfg *cfg = AudmGetFagcCfg();
    a.fagcEnable = cfg != nullptr ? cfg->enable : 0u;
    if (a.fagcEnable == 0u) {
        a.fagcActive = 0u;
        return 0u;
    }
    const uint32_t params = FAGC_PARAMS(cfg->target, cfg->compressGain);
    int32_t err = 0;
    a.fagcMono = FAGCCreate(1u, FAGC_RATE_48K, 1u, params, cfg->limit, &err);
    if (a.fagcMono == nullptr) {
        AGC_LOGE("Create AGC-mono failed[%d]", static_cast<int>(err));
        return AUDS_AGC_ERR_LIB;
    }
    a.fagcStereo = FAGCCreate(1u, FAGC_RATE_48K, 2u, params, cfg->limit, &err);
    if (a.fagcStereo == nullptr) {
        // Mono and stereo exist together or not at all, so the mono instance goes when the stereo
        // one fails.
        FAGCDelete(a.fagcMono);
        a.fagcMono = nullptr;
        AGC_LOGE("Create AGC-stereo failed[%d]", static_cast<int>(err));
        return AUDS_AGC_ERR_LIB;
    }
    // Set last, once both instances exist: AudAgcProcess takes this flag as its licence to use
    // either handle without a null check.
    a.fagcActive = 1u;
    return 0u;
}

// Any channel number other than 2 selects a mono instance, and the rate matters for mono only. The
// result is null before a successful init. The caller holds g_paramMu, so the instance cannot be
// deleted while in use.
void *ConfInstance(uint32_t chnNum, uint32_t rateEnum)
{
    if (chnNum == 2u) {
        return g_agc.stereoAgc;
    }
    return rateEnum == kRate16k ? g_agc.mono16kAgc : g_agc.monoAgc;
}

}  // namespace

// Asks the library how much memory the instance needs, allocates it here and creates the instance
// inside it. On success the caller owns the handle and the block, and must give both to
// AudAgcDelete. On failure the result is null and workMem is left unwritten.
extern "C" void *AudAgcCreate(uint32_t chnNum, uint32_t rateEnum, uint32_t frameLen, void **workMem)
{
    if (workMem == nullptr) {
        AUDM_CHECK_PTR_LOG("pvManualBase");
        return nullptr;
    }
    if (chnNum > AGC_MAX_CHANNELS) {
        AGC_LOGE("[%s]Invalid ChnNum Num, Don't Support! chnNum = %d", __FUNCTION__, static_cast<int>(chnNum));
        return nullptr;
    }
    uint32_t size = 0;
    const uint32_t q = AgcGetMemSize(rateEnum, chnNum, &size);
    if (q != AGC_OK) {
        AGC_LOGE("[%s]Alg Process Failed! ret=0x%x", __FUNCTION__, q);
        return nullptr;
    }
    void *mem = AudsMemMalloc(size, __FILE__, __LINE__);
    if (mem == nullptr) {
        AGC_LOGE("[%s]Malloc Mem Failed! size=%d", __FUNCTION__, static_cast<int>(size));
        return nullptr;
    }
    std::memset(mem, 0, size);
    // The initialiser is positional, so these values must stay in the field order of
    // AgcCreateParam.
    AgcCreateParam p = {size, frameLen, chnNum, mem, rateEnum, AGC_MEM_CALLER};
    uint32_t err = 0;
    void *h = AgcCreate(&p, &err);
    if (h == nullptr) {
        AGC_LOGE("[%s]Create AGC Failed! Alg Process enErrorCode=0x%x", __FUNCTION__, err);
        // The caller has not been given this pointer yet, so nobody else could free it.
        AudsMemFree(mem, __FILE__, __LINE__);
        return nullptr;
    }
    *workMem = mem;
    AGC_LOGI("[%s]Create AGC Success! chnNum = %d", __FUNCTION__, static_cast<int>(chnNum));
    return h;
}

// Deletes the instance before its memory, because the instance lives in that block and must not be
// touched once it is freed. With either pointer null nothing is released.
extern "C" void AudAgcDelete(void *handle, void *workMem)
{
    if (handle == nullptr) {
        AUDM_CHECK_PTR_LOG("handle");
        return;
    }
    if (workMem == nullptr) {
        AUDM_CHECK_PTR_LOG("pvManualBase");
        return;
    }
    (void)AgcDelete(handle);
    AudsMemFree(workMem, __FILE__, __LINE__);
}

namespace {

// Shared by init and shutdown, both of which already hold g_paramMu; std::mutex is not recursive,
// so locking again here would hang. Cleared handles make repeated calls harmless.
void DeInitLocked()
{
    DeleteConf();
    if (g_agc.fagcMono != nullptr) {
        FAGCDelete(g_agc.fagcMono);
        g_agc.fagcMono = nullptr;
    }
    if (g_agc.fagcStereo != nullptr) {
        FAGCDelete(g_agc.fagcStereo);
        g_agc.fagcStereo = nullptr;
    }
    // Cleared with the handles, under the same lock, so no conference frame is sent to a deleted
    // fast AGC.
    g_agc.fagcActive = 0u;
}

}  // namespace

// Can be called again to rebuild everything with the current configuration. If the fast AGC fails,
// the conference instances stay allocated until AudAgcDeInit or the next init releases them.
extern "C" uint32_t AudAgcInit(void)
{
    std::lock_guard<std::mutex> lock(g_paramMu);
    // Must come before the memset, which would wipe the only pointers to earlier instances and
    // leak them.
    DeInitLocked();
    std::memset(&g_agc, 0, sizeof(g_agc));
    if (CreateConfAgc() != 0u) {
        return AUDS_AGC_ERR_LIB;
    }
    if (CreateFagc() != 0u) {
        // Fast-AGC settings it refuses (a target outside 0..15 dB, say) are a fault of the
        // configuration: the automixer's init fails and says so rather than levelling the
        // microphone with another gain control than the one configured.
        (void)AudsSlaveLog(3, __FILE__, __LINE__, "Create AGC failed");
        return AUDS_AGC_ERR_LIB;
    }
    g_agc.bEnableAgc = 1u;
    // Work starts in mono; stereo frames are refused until AudAgcSetWorkChnNum(2).
    g_agc.enWorkChnNum = 1u;
    AGC_LOGI("[%s]Create AGC Success! Enable=%d Chn=%d", "AudAgcInit", 1, 1);
    return 0u;
}

extern "C" void AudAgcDeInit(void)
{
    std::lock_guard<std::mutex> lock(g_paramMu);
    DeInitLocked();
}

// Processes one conference frame of n samples per channel. The argument checks need no shared
// state and run before the lock; the lock is then held to the end, so the mode and the chosen
// instance cannot change within a frame.
extern "C" uint32_t AudAgcProcess(uint32_t chnNum, const int16_t *in, uint32_t rateEnum, uint32_t n, int16_t *out)
{
    if (in == nullptr || out == nullptr) {
        AUDM_CHECK_PTR_LOG(in == nullptr ? "pwInData" : "pwOutData");
        return AUDS_AGC_ERR_NULL;
    }
    if (chnNum > 2u) {
        AGC_LOGE("[%s]No Support ChnNum Agc, chnNum=%d", __FUNCTION__, static_cast<int>(chnNum));
        return AUDS_AGC_ERR_CHN;
    }
    std::lock_guard<std::mutex> lock(g_paramMu);
    // A frame that arrives with the old channel number after a mode change is refused, not passed
    // to an instance of another layout.
    if (chnNum != g_agc.enWorkChnNum) {
        AGC_LOGE("[%s]Invalid ChnNum,AGC Process Failed! enWorkChnNum=%d chnNum=%d", __FUNCTION__,
                 static_cast<int>(g_agc.enWorkChnNum), static_cast<int>(chnNum));
        return AUDS_AGC_ERR_PARAM;
    }
    if (g_agc.fagcActive != 0u) {
        void *f = chnNum == 2u ? g_agc.fagcStereo : g_agc.fagcMono;
        const int32_t r = FAGCProcess(f, in, out, n);
        if (r != FAGC_OK) {
            AGC_LOGE("[%s]FAGCProcess failed. ret[%d]", __FUNCTION__, static_cast<int>(r));
            // Fast AGC failures pass the library's own code through, so a caller should test for
            // nonzero rather than for the AUDS_AGC_ERR values alone.
            return static_cast<uint32_t>(r);
        }
        // Reached only after a successful frame; input and output are captured as a pair.
        if (AudioCapIsOpen(kCapFagc) != 0u) {
            const void *bufs[2] = {in, out};
            AudioCapFrameDesc d = {kRate48k, 0u, 384u, 0u, 0u};
            AudioCapWriteFrames(kCapFagc, &d, 2u, bufs);
        }
        return 0u;
    }
    void *h = ConfInstance(chnNum, rateEnum);
    if (h == nullptr) {
        AGC_LOGE("[%s]Get AGC Handle Failed! enWorkChnNum=%d chnNum=%d, AGC Process Failed!", __FUNCTION__,
                 static_cast<int>(g_agc.enWorkChnNum), static_cast<int>(chnNum));
        return AUDS_AGC_ERR_PARAM;
    }
    // The library takes the total over all channels: a stereo frame with n = 384 is passed as 768
    // samples.
    return AgcProcess(h, in, chnNum * n, out) == AGC_OK ? 0u : AUDS_AGC_ERR_LIB;
}

// Unlike AudAgcProcess this takes no lock, so it must not overlap AudAgcInit or AudAgcDeInit,
// which delete the fence instance. The length is the plain sample count, as the instance is mono.
extern "C" uint32_t AudFenceAgcProcess(const int16_t *in, uint32_t samples, int16_t *out)
{
    if (in == nullptr || out == nullptr) {
        AUDM_CHECK_PTR_LOG(in == nullptr ? "pwInData" : "pwOutData");
        return AUDS_AGC_ERR_NULL;
    }
    if (g_agc.fenceAgc == nullptr) {
        AGC_LOGE("[%s]Get AGC Handle Failed! Fence AGC Process Failed!", __FUNCTION__);
        return AUDS_AGC_ERR_PARAM;
    }
    return AgcProcess(g_agc.fenceAgc, in, samples, out) == AGC_OK ? 0u : AUDS_AGC_ERR_LIB;
}

// Scales the fence thresholds from their base values, not from the current ones, so repeated calls
// do not accumulate. A factor of 0.5 gives 4000, 3000 and 3500.
extern "C" uint32_t AudFenceSetAgcParam(float factor)
{
    if (g_agc.fenceAgc == nullptr) {
        AGC_LOGE("[%s]Get AGC Handle Failed! Fence AGC Process Failed!", __FUNCTION__);
        return AUDS_AGC_ERR_PARAM;
    }
    // At the limit of 4 the upper level is 32000, which still fits int16_t; 4.1 would give 32800
    // and overflow. A NaN fails the comparison and also becomes 4.
    const float x = factor < AUDS_AGC_FENCE_FACTOR_MAX ? factor : AUDS_AGC_FENCE_FACTOR_MAX;
    // Only the three thresholds are written: the record is not read back first.
    AgcStatus st = {};
    st.upperLevel = static_cast<int16_t>(static_cast<int32_t>(8000.0f * x));
    st.lowerLevel = static_cast<int16_t>(static_cast<int32_t>(6000.0f * x));
    st.middleLevel = static_cast<int16_t>(static_cast<int32_t>(7000.0f * x));
    if (AgcControl(g_agc.fenceAgc, AGC_CMD_SET_LEVELS, &st) != AGC_OK) {
        AGC_LOGE("[%s]Set Effect Level Failed!", __FUNCTION__);
        return AUDS_AGC_ERR_PARAM;
    }
    AGC_LOGI("SetAgcParam success, agcfactorGain=%f", static_cast<double>(x));
    return 0u;
}

// Only stores the switch. AudAgcGetActiveStatus reads it, while AudAgcProcess does not, so this
// call alone does not stop a frame from being processed.
extern "C" uint32_t AudAgcEnable(uint32_t state)
{
    if (g_agc.bEnableAgc == state) {
        AGC_LOGI("[%s]Cur AGC Enable Status is %d, don't Set!", __FUNCTION__, static_cast<int>(state));
        return 0u;
    }
    g_agc.bEnableAgc = state;
    AGC_LOGI("AGC Status Is Change, bEnableAgc=%d", static_cast<int>(state));
    return 0u;
}

// Takes effect between two frames, because AudAgcProcess holds the same lock. The same number
// again is a success without change.
extern "C" uint32_t AudAgcSetWorkChnNum(uint32_t chnNum)
{
    // 3 is accepted as a mode, but no frame can match it: AudAgcProcess refuses channel numbers
    // above 2, and 1 or 2 then differ from the work number.
    if (chnNum > 3u) {
        AGC_LOGE("[%s]Bad ChnNum[%d], Set AGC ChnNum Failed!", __FUNCTION__, static_cast<int>(chnNum));
        return AUDS_AGC_ERR_PARAM;
    }
    std::lock_guard<std::mutex> lock(g_paramMu);
    if (chnNum == g_agc.enWorkChnNum) {
        AGC_LOGI("[%s]Cur AGC enWorkChnNum[0x%x], don't Set!", __FUNCTION__, chnNum);
        return 0u;
    }
    g_agc.enWorkChnNum = chnNum;
    AGC_LOGI("[%s]AGC ChnNum Status Is Change, chnNum=%d", __FUNCTION__, static_cast<int>(chnNum));
    return 0u;
}

// Reads the conference instance of the current work mode, even while the fast AGC handles the
// frames. A raw value of 16384 comes out as 0.5. The output is set to 0 for an unusable mode or a
// failed read, but left untouched when the instance is missing.
extern "C" uint32_t AudAgcGetAvgGain(float *gain, uint32_t rateEnum)
{
    if (gain == nullptr) {
        AUDM_CHECK_PTR_LOG("pfGain");
        return AUDS_AGC_ERR_PARAM;
    }
    std::lock_guard<std::mutex> lock(g_paramMu);
    if (g_agc.enWorkChnNum != 1u && g_agc.enWorkChnNum != 2u) {
        *gain = 0.0f;
        AGC_LOGE("[%s]Invalid AGC Work Mode[0x%x], Get AVG GAIN Failed!", __FUNCTION__, g_agc.enWorkChnNum);
        return AUDS_AGC_ERR_NULL;
    }
    void *h = ConfInstance(g_agc.enWorkChnNum, rateEnum);
    if (h == nullptr) {
        AGC_LOGE("[%s]Invalid AGC Handle, Get Avg Gain Failed! enWorkChnNum[0x%x]", __FUNCTION__,
                 g_agc.enWorkChnNum);
        return AUDS_AGC_ERR_LIB;
    }
    AgcStatus st = {};
    const uint32_t r = AgcControl(h, AGC_CMD_GET_AVG_GAIN, &st);
    if (r != AGC_OK) {
        *gain = 0.0f;
        AGC_LOGE("[%s]Get Avg Gain Failed! ret[0x%x]", __FUNCTION__, r);
        return AUDS_AGC_ERR_NULL;
    }
    // The average gain is Q15.
    *gain = static_cast<float>(st.avgGain) / 32768.0f;
    return 0u;
}

// Hands out the live record, not a copy, and takes no lock: fields may change between two reads,
// and the handles in it stay owned by this module.
extern "C" AudAMFagcInfo *AudAMGetFagcInfo(void)
{
    return &g_agc;
}

extern "C" uint32_t AudAgcGetActiveStatus(AgcStatus *status, uint32_t *channels)
{
    std::lock_guard<std::mutex> lock(g_paramMu);
    // Every work mode other than 2 is reported as mono. The channel count is written before the
    // instance is looked up, so the caller gets it even when the result is AGC_ERR_NULL.
    const uint32_t chn = g_agc.enWorkChnNum == 2u ? 2u : 1u;
    if (channels != nullptr) {
        *channels = chn;
    }
    // A switched-off AGC is treated like a missing one, so its status is not read.
    void *h = g_agc.bEnableAgc != 0u ? ConfInstance(chn, kRate48k) : nullptr;
    return h != nullptr ? AgcControl(h, AGC_CMD_GET_STATUS, status) : AGC_ERR_NULL;
}

// Passes a raw library command through, so a set command changes the running instance from the
// next frame on.
extern "C" uint32_t AudAmAgcControl(uint32_t command, AgcStatus *status)
{
    // AudAMGetSampleRate is called with this lock held, so it must not call back into a function
    // here that takes g_paramMu.
    std::lock_guard<std::mutex> lock(g_paramMu);
    // The conference instance the automixer's frames run through now.
    void *h = ConfInstance(g_agc.enWorkChnNum == 2u ? 2u : 1u, AudAMGetSampleRate());
    return h != nullptr ? AgcControl(h, command, status) : AGC_ERR_NULL;
}
