// The voice-quality task AUDVQE and the filter state records. The estimator runs on the AUDVQE
// thread; the only other writer is the debug command that switches a channel, which goes through
// AudMosSetChnEnable and the channel mutex.
#include "aud_msg_ids.h"
#include "auds_mos.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "acm_queue.h"
#include "acm_resample.h"
#include "aud_cap_points.h"
#include "aud_absent_algos.h"
#include "aud_engine_msg.h"
#include "aud_ser_comm.h"
#include "aud_task_parse.h"
#include "audm_log.h"
#include "audm_xml_cfg.h"
#include "auds_mos_internal.h"
#include "auds_queue.h"
#include "vad_api.h"
#include "vad_internal.h"
#include "vyra_audio_common.h"
#include "vyra_os_thread.h"

namespace {

constexpr const char *kTaskName = "AUDVQE";
constexpr uint32_t kRateCode48k = 5u;
constexpr uint32_t kRateCode16k = 1u;
constexpr uint32_t kCapScores = 148u;
constexpr uint32_t kCapWindow = 149u;
constexpr uint32_t kCapWindowCopy = 150u;
constexpr uint32_t kCapRate16k = 1u; // the capture points' "16k"

// Each entry's position is the channel number that also selects the record in AudMosInfo, the flag
// in g_enable and the mutex in g_chnMu, so the order here must stay in step with the index field.
const AudMosChnDesc kChannels[AUD_MOS_CHN_NUM] = {
    {Q_MOS_ENC_L, 0u, "mos_enc_l"},
    {Q_MOS_ENC_R, 1u, "mos_enc_r"},
    {Q_MOS_AO_L_F, 2u, "mos_ao_l"},
    {Q_MOS_AO_R_F, 3u, "mos_ao_r"},
};

const AudMosOps kDefaultOps = {MosInit, MosStart, MosPushData, MosGetScore, MosRelease, VadInit, VadProcess,
                                AudMosCaptureToPoint};

AudMosInfo g_infoRecord; // 2.3 MB, zeroed with the library
AudMosInfo *const g_info = &g_infoRecord;
// Atomic copy of each record's enable field, so that AudMosIsChnEnabled and the first check in
// AudMosDetectMos can read it without the channel mutex. Both copies are written together under
// that mutex.
std::atomic<uint8_t> g_enable[AUD_MOS_CHN_NUM];
std::mutex g_chnMu[AUD_MOS_CHN_NUM];
std::mutex g_opsMu;
AudMosOps g_ops = kDefaultOps;
AcmSrc *g_src = nullptr;
bool g_ownVad = false; // the detector came from the engine's own VadInit

// Returns a copy, so a pass over the channels keeps one consistent table even if AudMosSetOps
// replaces it meanwhile, and g_opsMu is not held while the model runs.
AudMosOps Ops()
{
    std::lock_guard<std::mutex> lock(g_opsMu);
    return g_ops;
}

// The capture entry may be null in a replaced table and is then skipped; the other entries are
// called without such a check.
void Capture(const AudMosOps &ops, uint32_t point, const float *values, uint32_t count)
{
    if (ops.capture != nullptr) {
        ops.capture(point, values, count);
    }
}

// Clears the whole record, score rings and model state included, and keeps only the enable flag.
// The caller holds the channel's mutex.
void ZeroChannel(AudMosChnInfo *c)
{
    const uint8_t enable = c->enable;
    std::memset(c, 0, sizeof(*c));
    c->enable = enable;
}

// The model slots are shared by all channels. Clearing modelInit makes the next window with enough
// speech, on whichever channel, load the model files again in DealMosScore.
void ReleaseModel(const AudMosOps &ops, AudMosInfo *info)
{
    ops.mosRelease(info->model, 3u);
    info->modelInit = 0u;
}

// A failed score read or start: the channel forgets its counts and score, the model goes.
void ModelStepFailed(const AudMosOps &ops, AudMosInfo *info, AudMosChnInfo *c)
{
    c->speechFrames = 0u;
    c->vadFill = 0u;
    c->score = AudMosScore{0.0f, 0.0f, 0.0f};
    ReleaseModel(ops, info);
    AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]audio cal mos sig or bak failed", "AudMosCalculateMos");
}

// Reads the model's triple. The model need not write it: it starts from zero so that a model
// without scores reads as 0, never as the previous window's values.
bool CalSigBak(const AudMosOps &ops, AudMosInfo *info, AudMosChnInfo *c)
{
    float triple[3] = {0.0f, 0.0f, 0.0f};
    if (ops.mosGetScore(info->model, 3u, triple, 3u) != 0) {
        return false;
    }
    const float sig = triple[0];
    const float bak = triple[1];
    // The overall score is the mean of the two when that is above 3.4, otherwise the smaller of
    // sig + 0.2 and bak. For sig 3.0 and bak 3.6 the mean is 3.3, so the result is min(3.2, 3.6) =
    // 3.2; for sig 4.0 and bak 3.2 the mean 3.6 stands.
    float ovr = (sig + bak) / 2.0f;
    if (!(ovr > AUD_MOS_POOR_OVR)) {
        ovr = sig + 0.2f < bak ? sig + 0.2f : bak;
    }
    c->score = AudMosScore{sig, bak, ovr};
    // ringIndex counts up without being reduced, and the remainder picks the slot: the score with
    // index 30 overwrites slot 0. The three rings share the slot, so equal positions belong to one
    // window.
    const uint32_t slot = c->ringIndex % AUD_MOS_RING_LEN;
    c->sigRing[slot] = sig;
    c->bakRing[slot] = bak;
    c->ovrRing[slot] = ovr;
    // A zero in either value means the model gave no score, which is not reported as poor quality.
    if (sig != 0.0f && bak != 0.0f && ovr < AUD_MOS_POOR_OVR) {
        AUDS_LOG(AUDM_LOG_LEVEL_INFO, "[%s]poor voice quality, sig = %f, bak = %f, ovr = %f", "AudMosCalSigBak",
                 static_cast<double>(sig), static_cast<double>(bak), static_cast<double>(ovr));
    }
    ++c->ringIndex;
    const float values[3] = {sig, bak, ovr};
    Capture(ops, kCapScores, values, 3u);
    return true;
}

// Takes one node, converts it to 16 kHz and returns it; false when nothing came out.
bool GetSrcResult(uint32_t queId, int16_t *out)
{
    AcmQueMgr *mgr = AudGetSysQueMgr();
    uint32_t err = 0u;
    AcmQueNode *node = AcmQueGet(mgr, queId, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        return false;
    }
    // One converter is created on the first node and then kept for all channels. If creation
    // fails, the pointer stays null and the next node tries again, while the current node still
    // goes back to its queue below.
    if (g_src == nullptr) {
        // The converter's memory functions are set once per process by whoever comes first.
        (void)AcmSrc_RegMemFunc(AudioMemMalloc, AudioMemFree, IAEDebugTrace);
        g_src = AcmSrc_Create(1u, kRateCode48k, kRateCode16k, 8u, 2u);
    }
    bool ok = false;
    if (g_src != nullptr) {
        void *converted = nullptr;
        uint32_t samples = 0u;
        const uint32_t rc = AcmSrc_Process(g_src, AcmQueNodePayload(node), AUD_MOS_IN_SAMPLES, 1u, kRateCode48k,
                                           &converted, &samples, kRateCode16k);
        // The caller's buffer holds exactly 128 samples, so any other output length is rejected
        // before the copy.
        if (rc != ACM_SRC_OK || converted == nullptr || samples != AUD_MOS_OUT_SAMPLES) {
            AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]mos src failed", "AudMosGetMosSrcResult");
        } else {
            std::memcpy(out, converted, AUD_MOS_OUT_SAMPLES * sizeof(int16_t));
            ok = true;
        }
    }
    (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
    return ok;
}

// Runs when a window is full. With enough speech the window is pushed to the model and its score
// follows on later nodes through CalculateMos; otherwise a zero score enters the rings at once.
void DealMosScore(const AudMosOps &ops, AudMosInfo *info, AudMosChnInfo *c)
{
    // Reset before any of the returns below, so the next node starts a new window at offset 0 and
    // cannot write past the array.
    c->sampleCount = 0u;
    // Strictly more than 337 frames are needed: 337 counts as a quiet window, 338 goes to the
    // model.
    if (c->speechFrames > AUD_MOS_SPEECH_FRAMES) {
        ++c->speechWindows;
        c->speechFrames = 0u;
        c->vadCount = 0u;
        if (info->modelInit == 0u) {
            const char *files[3] = {AudmGetMosModelFile(0u), AudmGetMosModelFile(1u), AudmGetMosModelFile(2u)};
            if (ops.mosInit(info->model, 3u, files, 3u) != 0) {
                // The window is dropped when the model cannot be loaded. modelInit stays 0, so the
                // next window with enough speech tries the load again.
                std::memset(c->window, 0, sizeof(c->window));
                AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Init mos Failed!", "AudMosDealMosScore");
                return;
            }
            info->modelInit = 1u;
        }
        if (c->modelState == 0u) {
            c->modelState = 1u;
        }
        if (ops.mosPush(c->window, AUD_MOS_WINDOW_SAMPLES, info->model, 3u) != 0) {
            c->speechFrames = 0u;
            c->vadFill = 0u;
            c->score = AudMosScore{0.0f, 0.0f, 0.0f};
            ReleaseModel(ops, info);
            return;
        }
        Capture(ops, kCapWindow, c->window, AUD_MOS_WINDOW_SAMPLES);
        Capture(ops, kCapWindowCopy, c->window, AUD_MOS_WINDOW_SAMPLES);
        return;
    }
    c->speechFrames = 0u;
    c->vadCount = 0u;
    const uint32_t slot = c->ringIndex % AUD_MOS_RING_LEN;
    // Quiet windows take a ring slot too, so the rings keep the order of the windows; the zeros
    // mark them as unscored.
    c->sigRing[slot] = 0.0f;
    c->bakRing[slot] = 0.0f;
    c->ovrRing[slot] = 0.0f;
    ++c->ringIndex;
    ++c->quietWindows;
}

void ProcessNode(const AudMosOps &ops, AudMosInfo *info, const AudMosChnDesc &desc, AudMosChnInfo *c)
{
    int16_t pcm[AUD_MOS_OUT_SAMPLES];
    if (!GetSrcResult(desc.queId, pcm)) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]mos get src result failed", "AudMosCalculateMos");
        return;
    }
    for (uint32_t i = 0; i < AUD_MOS_OUT_SAMPLES; ++i) {
        // Scales 16-bit samples to the range -1024 to just under 1024. A window of 144000 samples
        // is exactly 1125 nodes of 128, so the last node ends at the array's end; changing either
        // size must keep the division even.
        c->window[c->sampleCount + i] = static_cast<float>(pcm[i]) / 32.0f;
    }
    c->sampleCount += AUD_MOS_OUT_SAMPLES;
    // The detector is shared by the channels and tried again on each node until it exists. Without
    // it no speech is counted, so windows end as quiet ones.
    if (info->vad == nullptr) {
        const int32_t rc = ops.vadInit(&info->vad);
        // Remembers whether the library's own VadInit made the handle, because AudMosReset may
        // pass only such a handle to VadRelease.
        g_ownVad = ops.vadInit == VadInit;
        (void)AudsSlaveLog(1, __FILE__, __LINE__, "[VAD] init result = %d", static_cast<int>(rc));
    }
    // The detector gets the 16-bit samples, not the scaled floats. vadFrame has room for 256
    // samples, two nodes; a partly filled frame carries over into the next window.
    std::memcpy(c->vadFrame + c->vadFill, pcm, sizeof(pcm));
    c->vadFill += AUD_MOS_OUT_SAMPLES;
    if (c->vadFill >= VAD_FRAME_SIZE) {
        c->vadFill = 0u;
        // Stops at 600 results per window so that vadResults cannot overflow. Frames beyond that
        // are neither stored nor counted as speech.
        if (c->vadCount < AUD_MOS_VAD_RESULTS && info->vad != nullptr) {
            float out[VAD_OUTPUT_NUM] = {0.0f, 0.0f, 0.0f, 0.0f};
            ops.vadProcess(c->vadFrame, VAD_FRAME_SIZE, info->vad, out);
            c->vadResults[c->vadCount++] = out[1];
            if (out[1] > AUD_MOS_SPEECH_PROB) {
                ++c->speechFrames;
            }
        }
    }
    if (c->sampleCount >= AUD_MOS_WINDOW_SAMPLES) {
        DealMosScore(ops, info, c);
    }
}

// One queued node of channel c; false ends the channel's loop.
bool CalculateMos(const AudMosOps &ops, AudMosInfo *info, const AudMosChnDesc &desc, AudMosChnInfo *c)
{
    switch (c->modelState) {
        case 2u:
            // Set before the read, so a failed read is not repeated and the channel goes on
            // collecting.
            c->modelState = 0u;
            if (!CalSigBak(ops, info, c)) {
                ModelStepFailed(ops, info, c);
                return true;
            }
            break;
        case 1u:
            c->modelState = 2u;
            if (ops.mosStart(info->model, 3u) != 0) {
                ModelStepFailed(ops, info, c);
                return true;
            }
            break;
        default:
            break;
    }
    ProcessNode(ops, info, desc, c);
    return true;
}

} // namespace

// The engine's capture points: the values as one mono float block of the 16 kHz side (a switched-off
// point closes its file at this write).
void AudMosCaptureToPoint(uint32_t point, const float *values, uint32_t count)
{
    const AudioCapFrameDesc desc = {kCapRate16k, AUD_CAP_FMT_FLOAT32, count, 0u, 0u};
    (void)AudioCapWriteData(point, &desc, 1u, values);
}

extern "C" AudMosInfo *AudMosGetInfo(void)
{
    return g_info;
}

extern "C" const AudMosChnDesc *AudMosGetChnDesc(uint32_t index)
{
    return index < AUD_MOS_CHN_NUM ? &kChannels[index] : nullptr;
}

extern "C" void AudMosSetChnEnable(uint32_t index, uint32_t enable)
{
    if (index >= AUD_MOS_CHN_NUM) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_chnMu[index]);
    AudMosChnInfo *c = &g_info->chn[index];
    // Only switching off clears the record; switching on an already enabled channel leaves its
    // partly filled window alone.
    if (enable == 0u) {
        ZeroChannel(c);
    }
    c->enable = enable != 0u ? 1u : 0u;
    g_enable[index].store(c->enable);
}

extern "C" void AudMosClearChn(uint32_t index, uint32_t enable)
{
    if (index >= AUD_MOS_CHN_NUM) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_chnMu[index]);
    AudMosChnInfo *c = &g_info->chn[index];
    std::memset(c, 0, sizeof(*c));
    c->enable = enable != 0u ? 1u : 0u;
    g_enable[index].store(c->enable);
}

extern "C" uint32_t AudMosIsChnEnabled(uint32_t index)
{
    return index < AUD_MOS_CHN_NUM ? g_enable[index].load() : 0u;
}

extern "C" void AudMosDetectMos(void)
{
    const AudMosOps ops = Ops();
    AcmQueMgr *mgr = AudGetSysQueMgr();
    for (uint32_t i = 0; i < AUD_MOS_CHN_NUM; ++i) {
        if (g_enable[i].load() == 0u) {
            continue;
        }
        for (;;) {
            // Locked for one node at a time, so a thread switching the channel waits for at most
            // the node in progress.
            std::lock_guard<std::mutex> lock(g_chnMu[i]);
            // Checked again under the mutex, since the channel may have been switched off and
            // zeroed after the first check. Its remaining nodes stay in the queue.
            if (g_enable[i].load() == 0u) {
                break;
            }
            uint32_t err = 0u;
            const uint32_t n = AcmQueGetNodeNum(mgr, kChannels[i].queId, &err);
            if (err != 0u || n == 0u) {
                break;
            }
            if (!CalculateMos(ops, g_info, kChannels[i], &g_info->chn[i])) {
                break;
            }
        }
    }
}

void AudMosSetOps(const AudMosOps *ops)
{
    std::lock_guard<std::mutex> lock(g_opsMu);
    g_ops = ops != nullptr ? *ops : kDefaultOps;
}

// Clearing each flag under its mutex waits for a node in progress and ends that channel's loop.
// The record is then zeroed without the locks, so no channel may be enabled or cleared until this
// returns.
void AudMosReset(void)
{
    for (uint32_t i = 0; i < AUD_MOS_CHN_NUM; ++i) {
        std::lock_guard<std::mutex> lock(g_chnMu[i]);
        g_enable[i].store(0u);
    }
    if (g_ownVad && g_info->vad != nullptr) {
        VadRelease(g_info->vad);
    }
    g_ownVad = false;
    std::memset(static_cast<void *>(g_info), 0, sizeof(*g_info));
}

extern "C" int AudVQEMsgHandler(TagMsgBlock *osMsg)
{
    if (osMsg == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Check pointer Failed ! %s is NULL ~!", "AudVQEMsgHandler", "osMsg");
        return 1;
    }
    AudSerMsg msg = {};
    const uint32_t check = AudParseTaskMsg(osMsg, &msg, "AudVQEMsgHandler", 1u);
    if (check != 0u) {
        return static_cast<int>(check);
    }
    // A message from another task is logged and answered with 0, and so is an unknown message id
    // from the expected sender, though without a log line.
    if (msg.udwTaskID != TASKIDX_AUDHALAO) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Unsupport Msg. udwTaskID[%u] uwMsgID[%u].", "AudVQEMsgHandler",
                 msg.udwTaskID, static_cast<unsigned>(msg.uwMsgID));
        return 0;
    }
    if (msg.uwMsgID == AUD_MSG_CAL_MOS) {
        AudMosDetectMos();
    }
    return 0;
}

extern "C" int AudVQETaskEntry(OsTaskInfo *self)
{
    (void)self;
    (void)OsPthreadSetName(kTaskName);
    AudmLog(AUDM_LOG_LEVEL_INFO, __FILE__, __LINE__, "[%s]Enter Aud VQE Ok", kTaskName);
    const uint32_t ret = OsMsgTaskRoutineByName(kTaskName);
    if (ret != 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]OsMsgTask VQE RoutineByName fail, return[0x%x]!", kTaskName,
                 static_cast<unsigned>(ret));
    }
    // Fetched after the message routine returns, so the release uses the table in force then. It
    // runs even if the routine failed or no model was loaded.
    const AudMosOps ops = Ops();
    ReleaseModel(ops, g_info);
    return 0;
}

// Returns a record with its six state words at zero, or null when memory runs out. The caller owns
// it and gives it back through IIRFilterDelete.
extern "C" IIRFilterState *IIRFilterCreate(int32_t type, int32_t tag)
{
    auto *record = static_cast<IIRFilterState *>(AudsMemMalloc(sizeof(IIRFilterState), __FILE__, __LINE__));
    if (record == nullptr) {
        return nullptr;
    }
    std::memset(record, 0, sizeof(*record));
    record->type = type;
    record->tag = tag;
    return record;
}

extern "C" uint32_t IIRFilterDelete(IIRFilterState *record)
{
    if (record == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Check pointer Failed ! %s is NULL ~!", "IIRFilterDelete",
                 "pIIRFilterHandle");
        return 0xEF00Au;
    }
    AudsMemFree(record, __FILE__, __LINE__);
    return 0u;
}
