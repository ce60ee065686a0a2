// The local VAD: while the user has muted the microphone, 16 ms blocks of the processed
// microphone at 16 kHz go through the speech detector, and every 50 voiced blocks remind the
// engine manager (and through it the user) that they are talking into a muted microphone.
#include <atomic>
#include <cstring>

#include "acm_resample.h"
#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "audm_log.h"
#include "auds_agc.h"
#include "auds_automixer.h"
#include "auds_queue.h"
#include "vad_api.h"
#include "vad_internal.h"

namespace {

// These are rate codes handed to the resampler, not frequencies in hertz.
constexpr uint32_t kRate16k = 1u, kRate48k = 5u;
constexpr float kProbThreshold = 0.7f;

AudAMVadStatus g_vad;
// Null means RnnDetect does the scoring. The pointer is atomic so that another thread can swap the
// detector while blocks are being processed.
std::atomic<AudVadDetectFunc> g_detect{nullptr};

// The second output is taken as the speech probability. The array starts at zero, so an output
// left unwritten reads as unvoiced.
float RnnDetect(void *handle, const int16_t *block)
{
    float out[VAD_OUTPUT_NUM] = {};
    VadProcess(block, AUDS_VAD_BLOCK, handle, out);
    return out[1];
}

// Sends 1 after a run of voiced blocks and 0 after a run of unvoiced ones. The send result is
// dropped, so the report counters count attempts, not deliveries.
void Report(int32_t speech)
{
    AudSerMsg m = {};
    m.udwTaskID = TASKIDX_AUDAM;
    m.uwMsgID = AUDM_E_MSG_LOCAL_VAD;
    m.sdwParam1 = speech;
    (void)AudsSendSimpleMsgToAudmCtrl(&m);
}

// One 16 ms block's verdict. The count of voiced blocks runs from the last report, apart from
// the history ring: a talker who keeps speaking into a muted microphone keeps being reminded.
void Account(bool voiced)
{
    AudAMVadStatus &v = g_vad;
    const uint32_t slot = v.ringPos % v.ringSize;
    v.ring[slot] = voiced ? 1u : 0u;
    v.ringPos = (v.ringPos + 1u) % v.ringSize;
    // Unvoiced blocks do not clear a partial count: with a threshold of 50, 30 voiced blocks, a
    // pause and 20 more still raise a report.
    if (voiced) {
        v.voicedCount += 1u;
        if (v.voicedCount >= v.voicedThreshold) {
            v.voicedCount = 0u;
            Report(1);
            // The plain read inside the atomic store relies on the detecting thread being the sole
            // writer; the atomic part serves readers on other threads.
            __atomic_store_n(&v.vadReportCount, v.vadReportCount + 1u, __ATOMIC_RELAXED);
        }
        return;
    }
    if (v.voicedCount >= v.voicedThreshold) {
        v.voicedCount = 0u;
    }
    // This total runs on through voiced blocks, so silence reports come at its multiples (50, 100,
    // ...), not after an unbroken silence.
    v.silenceBlocks += 1u;
    if (v.silenceBlocks % v.voicedThreshold == 0u) {
        Report(0);
        __atomic_store_n(&v.silenceReportCount, v.silenceReportCount + 1u, __ATOMIC_RELAXED);
    }
}

}  // namespace

extern "C" void AudVadSetDetector(AudVadDetectFunc fn)
{
    g_detect.store(fn);
}

extern "C" uint32_t AudAMLocalVadInit(void)
{
    // Must come before the memset, which would otherwise wipe the old handle and ring pointers and
    // leak both.
    AudAMLocalVadDeInit();
    std::memset(&g_vad, 0, sizeof(g_vad));
    g_vad.ringSize = AUDS_VAD_RING_LEN;
    g_vad.voicedThreshold = AUDS_VAD_VOICED_THRESHOLD;
    g_vad.probThreshold = kProbThreshold;
    g_vad.ring = static_cast<uint8_t *>(AudsMemMalloc(AUDS_VAD_RING_ALLOC, __FILE__, __LINE__));
    if (g_vad.ring == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Malloc Mem Failed! size=%d", __FUNCTION__,
                 static_cast<int>(AUDS_VAD_RING_ALLOC));
        // The ring stays null here, which makes AudVadVoiceDetect return at its first check.
        return AUDS_AGC_ERR_LIB;
    }
    std::memset(g_vad.ring, 0, AUDS_VAD_RING_ALLOC);
    g_vad.localVadSwitch = 1u;
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Vad Init OK");
    return 0u;
}

// Starts the voiced count and history afresh but keeps the detector handle, the buffered samples
// and the report totals.
extern "C" void AudAMLocalVadReset(void)
{
    if (g_vad.ring != nullptr) {
        std::memset(g_vad.ring, 0, AUDS_VAD_RING_ALLOC);
    }
    g_vad.ringPos = 0u;
    g_vad.voicedCount = 0u;
    g_vad.created = 0u;
}

extern "C" void AudAMLocalVadDeInit(void)
{
    // Both pointers are nulled after release, so a second call does nothing.
    if (g_vad.handle != nullptr) {
        VadRelease(g_vad.handle);
        g_vad.handle = nullptr;
    }
    if (g_vad.ring != nullptr) {
        AudsMemFree(g_vad.ring, __FILE__, __LINE__);
        g_vad.ring = nullptr;
    }
}

extern "C" AudAMVadStatus *AudAMGetVadStatusInfo(void)
{
    return &g_vad;
}

extern "C" uint32_t AudAMVadReportCount(void)
{
    return __atomic_load_n(&g_vad.vadReportCount, __ATOMIC_RELAXED);
}

extern "C" uint32_t AudAMVadSilenceReportCount(void)
{
    return __atomic_load_n(&g_vad.silenceReportCount, __ATOMIC_RELAXED);
}

extern "C" float AudAMVadLastProb(void)
{
    // The generic __atomic_load is used because __atomic_load_n does not accept a float.
    float p = 0.0f;
    __atomic_load(&g_vad.lastProb, &p, __ATOMIC_RELAXED);
    return p;
}

extern "C" void AudVadVoiceDetect(const int16_t *data, void *resampler)
{
    AudAMVadStatus &v = g_vad;
    if (data == nullptr || resampler == nullptr || v.ring == nullptr) {
        AUDM_CHECK_PTR_LOG(data == nullptr ? "data" : "resampler");
        return;
    }
    // The detector is created on the first frame, not in Init. Failed attempts are counted, and
    // after the limit no more are made until Init clears the count.
    if (v.handle == nullptr && v.initFailCnt < AUDS_VAD_MAX_INIT_FAILS) {
        const int32_t r = VadInit(&v.handle);
        AUDS_LOG(AUDM_LOG_LEVEL_INFO, "[VAD] init result = %d", static_cast<int>(r));
        if (v.handle != nullptr) {
            v.created = 1u;
        }
    }
    if (v.handle == nullptr) {
        if (v.initFailCnt < AUDS_VAD_MAX_INIT_FAILS) {
            v.initFailCnt += 1u;
            AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s][VAD] init failed VadHandle is null ptr", __FUNCTION__);
        }
        return;
    }
    void *out = nullptr;
    uint32_t outSamples = 0;
    const uint32_t r = AcmSrc_Process(static_cast<AcmSrc *>(resampler), data, AudAMGetSampleNum(), 1u, kRate48k,
                                      &out, &outSamples, kRate16k);
    if (r != 0u || out == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "AcmSrc_Process fail lRet = %d", static_cast<int>(r));
        return;
    }
    // What does not fit is dropped. The subtraction cannot wrap, because the loop below leaves
    // less than one block behind.
    if (outSamples > AUDS_VAD_BUF_SAMPLES - v.bufSamples) {
        outSamples = AUDS_VAD_BUF_SAMPLES - v.bufSamples;
    }
    std::memcpy(&v.buf[v.bufSamples], out, static_cast<size_t>(outSamples) * 2u);
    v.bufSamples += outSamples;
    // Loaded once, so the null test and the call see the same pointer and one call never mixes
    // detectors.
    AudVadDetectFunc detect = g_detect.load();
    uint32_t pos = 0;
    while (v.bufSamples - pos >= AUDS_VAD_BLOCK) {
        float p = detect != nullptr ? detect(v.handle, &v.buf[pos]) : RnnDetect(v.handle, &v.buf[pos]);
        __atomic_store(&v.lastProb, &p, __ATOMIC_RELAXED);
        Account(p > v.probThreshold);
        pos += AUDS_VAD_BLOCK;
    }
    // Carries the incomplete block over to the next call; memmove is needed because the two ranges
    // may overlap. With 256-sample blocks and 160 new samples per call, the second call scores one
    // block and keeps 64.
    std::memmove(v.buf, &v.buf[pos], static_cast<size_t>(v.bufSamples - pos) * 2u);
    v.bufSamples -= pos;
}
